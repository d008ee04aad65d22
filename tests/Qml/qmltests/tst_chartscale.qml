import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml/Charts/ChartScale.js" as ChartScale

GuardedTestCase {
    name: "ChartScale"

    function test_raiseSymmetricMax_data() {
        return [
            { tag: "3.4 raises the scale to 4", current: 2, values: [3.4, 0, 0], expected: 4 },
            { tag: "values inside keep it", current: 2, values: [1.9, -1.5, 0.2], expected: 2 },
            { tag: "the maximum itself keeps it", current: 2, values: [2, -2, 2], expected: 2 },
            { tag: "a negative value counts by its size", current: 2, values: [0, -2.1, 1], expected: 3 },
            { tag: "a whole number above", current: 2, values: [3, 0, 0], expected: 3 },
            { tag: "it never shrinks", current: 5, values: [0.1, 0.1, 0.1], expected: 5 },
            { tag: "missing values are ignored", current: 2, values: [NaN, undefined, 1], expected: 2 }
        ]
    }

    function test_raiseSymmetricMax(data) {
        compare(ChartScale.raiseSymmetricMax(data.current, data.values), data.expected)
    }

    function test_symmetricScale_data() {
        return [
            { tag: "start at 2", max: 2, start: -2, steps: 4, labels: ["-2", "-1", "0", "1", "2"] },
            { tag: "raised to 4", max: 4, start: -4, steps: 8, labels: ["-4", "-3", "-2", "-1", "0", "1", "2", "3", "4"] }
        ]
    }

    function test_symmetricScale(data) {
        var scale = ChartScale.symmetricScale(data.max, 1)
        compare(scale.start, data.start)
        compare(scale.stepWidth, 1)
        compare(scale.steps, data.steps)
        compare(ChartScale.scaleEnd(scale), data.max)
        compare(ChartScale.scaleLabels(scale), data.labels)
    }

    function test_niceScale_data() {
        return [
            { tag: "counts up to 7", low: 0, high: 7, start: 0, stepWidth: 1, steps: 7 },
            { tag: "exactly 10 steps of 10", low: 0, high: 100, start: 0, stepWidth: 10, steps: 10 },
            { tag: "just above takes the next step", low: 0, high: 101, start: 0, stepWidth: 20, steps: 6 },
            { tag: "nothing to show", low: 0, high: 0, start: 0, stepWidth: 1, steps: 1 },
            { tag: "fractions", low: 0, high: 0.35, start: 0, stepWidth: 0.05, steps: 7 },
            { tag: "negative values", low: -3, high: 7, start: -3, stepWidth: 1, steps: 10 }
        ]
    }

    function test_niceScale(data) {
        var scale = ChartScale.niceScale(data.low, data.high, 10)
        fuzzyCompare(scale.start, data.start, 1e-9)
        fuzzyCompare(scale.stepWidth, data.stepWidth, 1e-9)
        compare(scale.steps, data.steps)
        verify(ChartScale.scaleEnd(scale) >= data.high - 1e-9)
    }

    function test_scaleLabelsTakeTheStepsDecimals() {
        compare(ChartScale.scaleLabels({ start: 0, stepWidth: 0.05, steps: 2 }), ["0.00", "0.05", "0.10"])
        compare(ChartScale.scaleLabels({ start: -1, stepWidth: 0.5, steps: 2 }), ["-1.0", "-0.5", "0.0"])
    }

    function test_valueToY_data() {
        return [
            { tag: "top of the scale", value: 2, y: 10 },
            { tag: "bottom of the scale", value: -2, y: 110 },
            { tag: "zero in the middle", value: 0, y: 60 },
            { tag: "above is held at the top", value: 5, y: 10 },
            { tag: "below is held at the bottom", value: -7, y: 110 }
        ]
    }

    function test_valueToY(data) {
        compare(ChartScale.valueToY(data.value, ChartScale.symmetricScale(2, 1), 10, 100), data.y)
    }

    function test_indexToX() {
        compare(ChartScale.indexToX(0, 50, 20, 98), 20)
        compare(ChartScale.indexToX(49, 50, 20, 98), 118)
        compare(ChartScale.indexToX(0, 1, 20, 98), 20)
    }

    function test_appendSampleKeepsTheLastSamples() {
        var window = []
        for (var i = 0; i < 60; ++i)
            window = ChartScale.appendSample(window, i, 50)
        compare(window.length, 50)
        compare(window[0], 10)
        compare(window[49], 59)

        var before = [1, 2]
        var after = ChartScale.appendSample(before, 3, 50)
        compare(before, [1, 2], "the given list is left as it was")
        compare(after, [1, 2, 3])
    }

    function test_shouldRepaint_data() {
        return [
            { tag: "the first sample", last: -1, now: 5, expected: true },
            { tag: "within the interval", last: 1000, now: 1500, expected: false },
            { tag: "exactly the interval", last: 1000, now: 2000, expected: false },
            { tag: "more than the interval", last: 1000, now: 2001, expected: true }
        ]
    }

    function test_shouldRepaint(data) {
        compare(ChartScale.shouldRepaint(data.last, data.now, 1000), data.expected)
    }

    function test_pieSlices() {
        var slices = ChartScale.pieSlices([1, 1, 2], 1)
        compare(slices.length, 3)
        fuzzyCompare(slices[0].start, -Math.PI / 2, 1e-9)
        fuzzyCompare(slices[0].fraction, 0.25, 1e-9)
        fuzzyCompare(slices[2].fraction, 0.5, 1e-9)
        fuzzyCompare(slices[1].start, slices[0].end, 1e-9)
        fuzzyCompare(slices[2].end, 3 * Math.PI / 2, 1e-9)

        var half = ChartScale.pieSlices([1, 1, 2], 0.5)
        fuzzyCompare(half[2].end - half[0].start, Math.PI, 1e-9)

        var empty = ChartScale.pieSlices([0, -3, NaN], 1)
        compare(empty.length, 3)
        for (var i = 0; i < empty.length; ++i)
            compare(empty[i].end, empty[i].start, "no value draws no slice")
    }

    function test_barLayoutKeepsBarsInsideTheirGroup() {
        var layout = ChartScale.barLayout(2, 3, 10, 200, 2, 6)
        compare(layout.groupWidth, 100)
        compare(layout.barX(0, 0), 16)
        verify(layout.barX(0, 2) + layout.barWidth <= 10 + 100 - 6 + 1e-9)
        compare(layout.barX(1, 0), 116)
    }
}
