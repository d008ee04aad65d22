.pragma library

// Scale and layout arithmetic of the chart components. A scale is
// {start, stepWidth, steps}: its lines lie at start + i * stepWidth, i = 0..steps.

function isNumber(value) {
    return typeof value === "number" && isFinite(value)
}

/// The symmetric maximum after new samples: the largest absolute value,
/// rounded up to a whole number, once it exceeds the current maximum.
function raiseSymmetricMax(currentMax, values) {
    var largest = 0
    for (var i = 0; i < values.length; ++i) {
        if (isNumber(values[i]))
            largest = Math.max(largest, Math.abs(values[i]))
    }
    return largest > currentMax ? Math.ceil(largest) : currentMax
}

/// -max to +max in steps of stepWidth.
function symmetricScale(max, stepWidth) {
    var width = stepWidth > 0 ? stepWidth : 1
    var top = max > 0 ? max : width
    return { start: -top, stepWidth: width, steps: Math.round(2 * top / width) }
}

/// A scale from 0 (or below, for negative data) with a step of 1, 2 or 5
/// times a power of ten and at most maxSteps steps.
function niceScale(minValue, maxValue, maxSteps) {
    var low = Math.min(0, isNumber(minValue) ? minValue : 0)
    var high = Math.max(0, isNumber(maxValue) ? maxValue : 0)
    var limit = maxSteps > 0 ? maxSteps : 10
    var range = high - low
    if (range <= 0)
        return { start: 0, stepWidth: 1, steps: 1 }
    var magnitude = Math.pow(10, Math.floor(Math.log(range / limit) / Math.LN10))
    var factors = [1, 2, 5, 10]
    var stepWidth = magnitude * 10
    for (var i = 0; i < factors.length; ++i) {
        var candidate = magnitude * factors[i]
        if (Math.ceil(high / candidate) - Math.floor(low / candidate) <= limit) {
            stepWidth = candidate
            break
        }
    }
    var start = Math.floor(low / stepWidth) * stepWidth
    var steps = Math.ceil(high / stepWidth) - Math.floor(low / stepWidth)
    return { start: start, stepWidth: stepWidth, steps: Math.max(steps, 1) }
}

function scaleEnd(scale) {
    return scale.start + scale.steps * scale.stepWidth
}

/// Decimals needed to write the step width exactly (at most 6).
function decimalsOf(stepWidth) {
    for (var d = 0; d < 6; ++d) {
        var scaled = stepWidth * Math.pow(10, d)
        if (Math.abs(scaled - Math.round(scaled)) < 1e-9)
            return d
    }
    return 6
}

/// The text of every scale line, bottom to top.
function scaleLabels(scale) {
    var decimals = decimalsOf(scale.stepWidth)
    var labels = []
    for (var i = 0; i <= scale.steps; ++i) {
        var value = scale.start + i * scale.stepWidth
        if (Math.abs(value) < 1e-12)
            value = 0
        labels.push(value.toFixed(decimals))
    }
    return labels
}

/// The vertical pixel of a value in an area [top, top + height]; values
/// outside the scale are held at its edges.
function valueToY(value, scale, top, height) {
    var span = scale.steps * scale.stepWidth
    if (!(span > 0))
        return top + height
    var fraction = (value - scale.start) / span
    fraction = Math.max(0, Math.min(1, fraction))
    return top + height - fraction * height
}

/// The horizontal pixel of sample `index` of `count` points across the width.
function indexToX(index, count, left, width) {
    if (count <= 1)
        return left
    return left + index * width / (count - 1)
}

/// A copy of the list with the value appended and the oldest entries
/// dropped beyond `limit`.
function appendSample(list, value, limit) {
    var next = list ? list.slice(0) : []
    next.push(value)
    if (limit > 0 && next.length > limit)
        next.splice(0, next.length - limit)
    return next
}

/// Whether a new sample repaints: the first one always does, later ones once
/// more than `interval` ms have passed since the last repaint.
function shouldRepaint(lastRepaintMs, nowMs, interval) {
    if (lastRepaintMs === undefined || lastRepaintMs === null || lastRepaintMs < 0)
        return true
    return nowMs - lastRepaintMs > interval
}

/// Bars of `datasetCount` series in `groupCount` groups across a width:
/// {groupWidth, barWidth, barX(group, dataset)}.
function barLayout(groupCount, datasetCount, left, width, barSpacing, groupSpacing) {
    var groups = Math.max(groupCount, 1)
    var sets = Math.max(datasetCount, 1)
    var groupWidth = width / groups
    var inner = Math.max(groupWidth - 2 * groupSpacing - (sets - 1) * barSpacing, sets)
    var barWidth = inner / sets
    return {
        groupWidth: groupWidth,
        barWidth: barWidth,
        barX: function(group, dataset) {
            return left + group * groupWidth + groupSpacing + dataset * (barWidth + barSpacing)
        }
    }
}

/// Slices of a pie, clockwise from the top, as {start, end} angles in
/// radians; `progress` (0..1) draws only that part of the circle. Negative
/// and missing values count as 0.
function pieSlices(values, progress) {
    var total = 0
    var i
    for (i = 0; i < values.length; ++i) {
        if (isNumber(values[i]) && values[i] > 0)
            total += values[i]
    }
    var slices = []
    var angle = -Math.PI / 2
    var sweep = 2 * Math.PI * (progress === undefined ? 1 : Math.max(0, Math.min(1, progress)))
    for (i = 0; i < values.length; ++i) {
        var value = isNumber(values[i]) && values[i] > 0 ? values[i] : 0
        var part = total > 0 ? value / total * sweep : 0
        slices.push({ start: angle, end: angle + part, fraction: total > 0 ? value / total : 0 })
        angle += part
    }
    return slices
}
