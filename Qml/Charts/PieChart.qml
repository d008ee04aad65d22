import QtQuick 2.15
import "ChartPaint.js" as ChartPaint

// A pie of `values` in `colors`, drawn clockwise from the top; the
// animation sweeps it open.
ChartCanvas {
    id: pieChart

    property var values: []
    property var colors: []
    property var segmentStrokeColor: "white"

    animationDuration: 1000
    animationEasing: Easing.Linear

    onValuesChanged: redraw()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        if (colors.length > 0)
            ChartPaint.drawPie(ctx, width, height, values, colors, progress, segmentStrokeColor)
    }
}
