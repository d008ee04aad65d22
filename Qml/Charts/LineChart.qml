import QtQuick 2.15
import "ChartScale.js" as ChartScale
import "ChartPaint.js" as ChartPaint

// A rolling line chart: the last `sampleCount` samples of each series on a
// scale from -scaleMax to +scaleMax that grows with the samples. Repaints
// after new samples are at most one per `repaintInterval` ms; the first
// sample (also after clear()) always repaints.
ChartCanvas {
    id: lineChart

    property var seriesColors: []
    property var seriesData: []
    property int sampleCount: 50
    property real initialScaleMax: 2
    property real scaleMax: initialScaleMax
    property real scaleStepWidth: 1
    property int repaintInterval: 0
    property real lineWidth: 1
    readonly property var chartScale: ChartScale.symmetricScale(scaleMax, scaleStepWidth)

    property real __lastRepaint: -1

    /// One value per series.
    function appendSample(values) {
        scaleMax = ChartScale.raiseSymmetricMax(scaleMax, values)
        var next = []
        for (var i = 0; i < seriesColors.length; ++i) {
            var old = i < seriesData.length ? seriesData[i] : []
            next.push(ChartScale.appendSample(old, i < values.length ? values[i] : NaN, sampleCount))
        }
        seriesData = next
        var now = Date.now()
        if (ChartScale.shouldRepaint(__lastRepaint, now, repaintInterval)) {
            __lastRepaint = now
            requestPaint()
        }
    }

    /// Empties every series and puts the scale back to its start.
    function clear() {
        var empty = []
        for (var i = 0; i < seriesColors.length; ++i)
            empty.push([])
        seriesData = empty
        scaleMax = initialScaleMax
        __lastRepaint = -1
        requestPaint()
    }

    labels: {
        var empty = []
        for (var i = 0; i < sampleCount; ++i)
            empty.push("")
        return empty
    }

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var options = paintOptions()
        var area = ChartPaint.plotArea(ctx, width, height, chartScale, labels, options)
        ChartPaint.drawScale(ctx, area, chartScale, labels, sampleCount, false, options)
        for (var i = 0; i < seriesData.length && i < seriesColors.length; ++i)
            ChartPaint.drawLineSeries(ctx, area, chartScale, seriesData[i], sampleCount, seriesColors[i], lineWidth)
    }
}
