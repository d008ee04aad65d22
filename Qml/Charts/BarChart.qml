import QtQuick 2.15
import "ChartScale.js" as ChartScale
import "ChartPaint.js" as ChartPaint

// Grouped bars: one group per label, one bar per dataset
// ({fillColor, strokeColor (optional), data: one value per label}), on a
// scale from 0 chosen to fit the values.
ChartCanvas {
    id: barChart

    property var datasets: []
    property bool showValues: true
    property int maxScaleSteps: 10
    readonly property var chartScale: {
        var low = 0
        var high = 0
        for (var d = 0; d < datasets.length; ++d) {
            var data = datasets[d].data || []
            for (var i = 0; i < data.length; ++i) {
                if (ChartScale.isNumber(data[i])) {
                    low = Math.min(low, data[i])
                    high = Math.max(high, data[i])
                }
            }
        }
        // No more steps than their labels have room for.
        var room = Math.floor((height - 3 * scaleFontSize) / (scaleFontSize * 1.5))
        return ChartScale.niceScale(low, high, Math.max(1, Math.min(maxScaleSteps, room)))
    }

    animationDuration: 1000
    animationEasing: Easing.OutBounce

    onDatasetsChanged: redraw()
    onLabelsChanged: redraw()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var options = paintOptions()
        if (showValues)
            options.topReserve = scaleFontSize + 2
        var groups = labels ? labels.length : 0
        var area = ChartPaint.plotArea(ctx, width, height, chartScale, labels, options)
        ChartPaint.drawScale(ctx, area, chartScale, labels, groups, true, options)
        ChartPaint.drawBars(ctx, area, chartScale, datasets, groups, progress, showValues, options)
    }
}
