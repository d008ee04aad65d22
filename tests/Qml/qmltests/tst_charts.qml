import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml/Charts"

Item {
    id: root
    width: 400
    height: 300

    // The pane's dark background, so that the lines keep their colours.
    Rectangle { anchors.fill: parent; color: "black" }

    LineChart {
        id: lineChart
        width: 300
        height: 120
        seriesColors: ["rgba(255,51,51,1)", "rgba(0,255,0,1)", "rgba(0,150,250,1)"]
        sampleCount: 50
        initialScaleMax: 2
        repaintInterval: 1000
    }

    BarChart {
        id: barChart
        y: 130
        width: 150
        height: 150
        animationDuration: 0
        labels: ["Driver"]
        datasets: [{ fillColor: "rgba(51,153,255,1)", data: [8] }]
    }

    PieChart {
        id: pieChart
        x: 200
        y: 130
        width: 150
        height: 150
        animationDuration: 0
        values: [3]
        colors: ["rgba(204,0,0,1)"]
    }

    SignalSpy {
        id: linePainted
        target: lineChart
        signalName: "painted"
    }

    GuardedTestCase {
        name: "Charts"

        function prepare() {
            lineChart.clear()
        }

        function test_samplesRaiseTheScaleAndRollOff() {
            lineChart.appendSample([3.4, -1, 0.5])
            compare(lineChart.scaleMax, 4, "an acceleration of 3.4 raises the scale to 4")
            compare(lineChart.chartScale.start, -4)
            compare(lineChart.chartScale.steps, 8)
            for (var i = 0; i < 60; ++i)
                lineChart.appendSample([i / 100, 0, 0])
            compare(lineChart.seriesData.length, 3)
            compare(lineChart.seriesData[0].length, 50)
            fuzzyCompare(lineChart.seriesData[0][49], 0.59, 1e-9)
            compare(lineChart.scaleMax, 4, "smaller samples keep the raised scale")
        }

        function test_clearEmptiesTheSeriesAndResetsTheScale() {
            lineChart.appendSample([5, 5, 5])
            lineChart.clear()
            compare(lineChart.scaleMax, 2)
            for (var i = 0; i < 3; ++i)
                compare(lineChart.seriesData[i].length, 0)
        }

        function test_lineIsDrawnAtItsValue() {
            linePainted.clear()
            for (var i = 0; i < 50; ++i)
                lineChart.appendSample([0, 2, -2])
            linePainted.wait(20000)
            var image = grabImage(lineChart)
            var x = Math.round(lineChart.width * 0.7)
            var found = { red: false, green: false, blue: false }
            for (var y = 0; y < lineChart.height; ++y) {
                var pixel = image.pixel(x, y)
                // Colour channels of a grabbed pixel run from 0 to 1.
                if (pixel.r > 0.8 && pixel.g < 0.5 && pixel.b < 0.5 && Math.abs(y - lineChart.height / 2) < 4)
                    found.red = true
                if (pixel.g > 0.8 && pixel.r < 0.3 && y < lineChart.height / 4)
                    found.green = true
                if (pixel.b > 0.8 && pixel.r < 0.3 && y > lineChart.height * 3 / 4)
                    found.blue = true
            }
            verify(found.red, "the x series at 0 lies in the middle")
            verify(found.green, "the y series at +2 lies at the top")
            verify(found.blue, "the z series at -2 lies at the bottom")
        }

        function test_barAndPieAreDrawn() {
            barChart.redraw()
            pieChart.redraw()
            tryVerify(function() {
                var bar = grabImage(barChart).pixel(Math.round(barChart.width / 2), Math.round(barChart.height * 0.6))
                return bar.b > 0.8 && bar.r < 0.4
            }, 3000, "the bar fills the middle of its group")
            tryVerify(function() {
                var slice = grabImage(pieChart).pixel(Math.round(pieChart.width / 2) + 10, Math.round(pieChart.height / 2) + 10)
                return slice.r > 0.7 && slice.g < 0.25
            }, 3000, "a single value fills the pie")
        }
    }
}
