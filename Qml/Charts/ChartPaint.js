.pragma library
.import "ChartScale.js" as ChartScale

// Drawing of the chart components on a Canvas 2D context.

function fontText(options) {
    return options.scaleFontSize + "px \"" + options.scaleFontFamily + "\""
}

/// The plot area left after the scale labels: {left, top, width, height};
/// `options.topReserve` keeps room above it (for values over the bars).
function plotArea(ctx, width, height, scale, xLabels, options) {
    ctx.font = fontText(options)
    var labels = ChartScale.scaleLabels(scale)
    var labelWidth = 0
    for (var i = 0; i < labels.length; ++i)
        labelWidth = Math.max(labelWidth, ctx.measureText(labels[i]).width)
    var hasXLabels = false
    for (var j = 0; xLabels && j < xLabels.length; ++j) {
        if (String(xLabels[j]).length > 0) {
            hasXLabels = true
            break
        }
    }
    var half = Math.ceil(options.scaleFontSize / 2)
    var left = Math.ceil(labelWidth) + 8
    var bottom = hasXLabels ? options.scaleFontSize + 8 : half
    var top = half + (options.topReserve || 0)
    return {
        left: left,
        top: top,
        width: Math.max(width - left - 4, 1),
        height: Math.max(height - top - bottom, 1)
    }
}

function line(ctx, x1, y1, x2, y2) {
    ctx.beginPath()
    ctx.moveTo(x1, y1)
    ctx.lineTo(x2, y2)
    ctx.stroke()
}

/// Horizontal scale and grid lines with their labels, and the x labels
/// centred under `xCount` positions (`centred`: under bar groups).
function drawScale(ctx, area, scale, xLabels, xCount, centred, options) {
    var labels = ChartScale.scaleLabels(scale)
    ctx.font = fontText(options)
    ctx.lineWidth = 1
    ctx.fillStyle = options.scaleFontColor
    ctx.textAlign = "right"
    ctx.textBaseline = "middle"
    for (var i = 0; i <= scale.steps; ++i) {
        var y = Math.round(ChartScale.valueToY(scale.start + i * scale.stepWidth, scale, area.top, area.height)) + 0.5
        ctx.strokeStyle = i === 0 ? options.scaleLineColor : options.scaleGridLineColor
        if (i === 0 || options.scaleShowGridLines)
            line(ctx, area.left, y, area.left + area.width, y)
        ctx.fillText(labels[i], area.left - 6, y)
    }
    ctx.strokeStyle = options.scaleLineColor
    line(ctx, area.left + 0.5, area.top, area.left + 0.5, area.top + area.height)
    if (options.scaleShowGridLines && xCount > 1) {
        ctx.strokeStyle = options.scaleGridLineColor
        for (var k = 1; k < xCount; ++k) {
            var x = Math.round(centred ? area.left + k * area.width / xCount
                                       : ChartScale.indexToX(k, xCount, area.left, area.width)) + 0.5
            line(ctx, x, area.top, x, area.top + area.height)
        }
    }
    ctx.textAlign = "center"
    ctx.textBaseline = "top"
    for (var j = 0; xLabels && j < xLabels.length && j < xCount; ++j) {
        var text = String(xLabels[j])
        if (text.length === 0)
            continue
        var lx = centred ? area.left + (j + 0.5) * area.width / xCount
                         : ChartScale.indexToX(j, xCount, area.left, area.width)
        ctx.fillText(text, lx, area.top + area.height + 4)
    }
}

/// One series as straight lines through its points, without dots or fill.
/// Points of odd-width lines sit on pixel centres, so flat runs stay sharp.
function drawLineSeries(ctx, area, scale, data, pointCount, color, lineWidth) {
    if (!data || data.length < 1)
        return
    ctx.save()
    ctx.beginPath()
    ctx.rect(area.left, area.top - 1, area.width + 1, area.height + 2)
    ctx.clip()
    ctx.strokeStyle = color
    ctx.lineWidth = lineWidth
    ctx.beginPath()
    var started = false
    for (var i = 0; i < data.length; ++i) {
        if (!ChartScale.isNumber(data[i]))
            continue
        var x = ChartScale.indexToX(i, pointCount, area.left, area.width)
        var y = ChartScale.valueToY(data[i], scale, area.top, area.height)
        if (lineWidth % 2 === 1)
            y = Math.round(y) + 0.5
        if (started) {
            ctx.lineTo(x, y)
        } else {
            ctx.moveTo(x, y)
            started = true
        }
    }
    ctx.stroke()
    ctx.restore()
}

/// Grouped bars growing with `progress`; with `showValues` each value stands
/// above its bar.
function drawBars(ctx, area, scale, datasets, groupCount, progress, showValues, options) {
    var layout = ChartScale.barLayout(groupCount, datasets.length, area.left, area.width,
                                      options.barValueSpacing, options.barDatasetSpacing)
    var zeroY = ChartScale.valueToY(0, scale, area.top, area.height)
    ctx.font = fontText(options)
    ctx.textAlign = "center"
    ctx.textBaseline = "bottom"
    for (var d = 0; d < datasets.length; ++d) {
        var dataset = datasets[d]
        var data = dataset.data || []
        for (var g = 0; g < groupCount && g < data.length; ++g) {
            if (!ChartScale.isNumber(data[g]))
                continue
            var valueY = ChartScale.valueToY(data[g], scale, area.top, area.height)
            var y = zeroY + (valueY - zeroY) * progress
            var x = layout.barX(g, d)
            ctx.fillStyle = dataset.fillColor
            ctx.fillRect(x, Math.min(y, zeroY), layout.barWidth, Math.abs(zeroY - y))
            if (dataset.strokeColor) {
                ctx.strokeStyle = dataset.strokeColor
                ctx.lineWidth = 1
                ctx.strokeRect(x + 0.5, Math.min(y, zeroY) + 0.5, layout.barWidth - 1, Math.abs(zeroY - y))
            }
            if (showValues && progress >= 1) {
                ctx.fillStyle = options.valueFontColor
                ctx.fillText(String(data[g]), x + layout.barWidth / 2, Math.min(y, zeroY) - 2)
            }
        }
    }
}

/// Slices from the top, clockwise, separated by `strokeColor` lines.
function drawPie(ctx, width, height, values, colors, progress, strokeColor) {
    var radius = Math.max(Math.min(width, height) / 2 - 4, 1)
    var cx = width / 2
    var cy = height / 2
    var slices = ChartScale.pieSlices(values, progress)
    for (var i = 0; i < slices.length; ++i) {
        if (slices[i].end <= slices[i].start)
            continue
        ctx.beginPath()
        ctx.moveTo(cx, cy)
        ctx.arc(cx, cy, radius, slices[i].start, slices[i].end, false)
        ctx.closePath()
        ctx.fillStyle = colors[i % colors.length]
        ctx.fill()
        if (strokeColor) {
            ctx.strokeStyle = strokeColor
            ctx.lineWidth = 2
            ctx.stroke()
        }
    }
}
