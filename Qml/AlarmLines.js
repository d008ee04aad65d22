.pragma library

// Layout of the alarm lines on the time bar: where each alarm event of a
// recording lies along the bar, in which colour, and on which of the stacked
// levels, so that events of different kinds over the same time stay visible.

// Alarm kinds as the recording header stores them (AlarmEvent.TamsilAlarmType).
var InputSensor = 7
var GSensor = 9
var HighSpeed = 13
var FatalGSensor = 16
var PedestrianWarning = 25
var LaneDeparture = 26
var ForwardCollisionWarning = 27
var HeadwayWarning = 28

var minimumWidth = 8
var maximumLevel = 8
var barHeight = 12

var inputColors = ["#5555ff", "#ff55ff", "#55ffff", "#ffffff"]

/// {kind, color} of an event: kind orders the lines, 0 for kinds without a colour.
function alarmKind(type, value) {
    switch (type) {
    case InputSensor:
        var input = Number(value)
        if (input === 0 || input === 1 || input === 2 || input === 3)
            return { kind: input + 1, color: inputColors[input] }
        return { kind: 5, color: "#55ff55" }
    case GSensor:
    case FatalGSensor:
        return { kind: 6, color: "#ff5555" }
    case HighSpeed:
        return { kind: 7, color: "#ffff55" }
    case ForwardCollisionWarning:
    case HeadwayWarning:
    case LaneDeparture:
    case PedestrianWarning:
        return { kind: 8, color: "#000075" }
    default:
        return { kind: 0, color: "#000000" }
    }
}

function isTime(ms) {
    return typeof ms === "number" && isFinite(ms)
}

/// Milliseconds since the epoch of a date value; NaN for a missing or invalid one.
function timeOf(date) {
    if (date === undefined || date === null)
        return NaN
    var ms = date instanceof Date ? date.getTime() : Number(date)
    return isTime(ms) ? ms : NaN
}

/// Where a time lies along the bar. A recording without a span (start equal
/// to end, or times unknown) puts every event at the bar's start.
function position(ms, startMs, durationMs, width) {
    if (!(durationMs > 0) || !isTime(ms))
        return 0
    return (ms - startMs) / durationMs * width
}

/// Open intervals that share any stretch. Equal spans overlap too: lines of
/// different kinds over the same time would otherwise hide one another.
function overlaps(a, b) {
    return a.x < b.end && b.x < a.end
}

/// The rectangles of the alarm lines of a recording.
/// events: [{type, value, start, end}] with start and end as Date or ms (an
/// invalid one stands for the recording's own start or end).
/// Returns [{x, width, y, height, level, kind, color}] in drawing order.
function layout(events, recordingStart, recordingEnd, barWidth) {
    var startMs = timeOf(recordingStart)
    var endMs = timeOf(recordingEnd)
    var durationMs = isTime(startMs) && isTime(endMs) ? endMs - startMs : NaN
    var width = barWidth > 0 ? barWidth : 0
    var lines = []
    var i
    for (i = 0; events && i < events.length; ++i) {
        var event = events[i]
        var s = timeOf(event.start)
        var e = timeOf(event.end)
        if (!isTime(s))
            s = startMs
        if (!isTime(e))
            e = endMs
        var x = position(s, startMs, durationMs, width)
        var xEnd = position(e, startMs, durationMs, width)
        if (xEnd - x < minimumWidth)
            xEnd = x + minimumWidth
        var kind = alarmKind(Number(event.type), event.value)
        lines.push({ x: x, end: xEnd, kind: kind.kind, color: kind.color, level: 0, order: i })
    }

    lines.sort(function(a, b) {
        if (a.kind !== b.kind)
            return a.kind - b.kind
        if (a.x !== b.x)
            return a.x - b.x
        return a.order - b.order
    })

    var highest = 0
    for (i = 0; i < lines.length; ++i) {
        var line = lines[i]
        var moved = true
        while (moved && line.level < maximumLevel) {
            moved = false
            for (var j = 0; j < i; ++j) {
                var other = lines[j]
                if (other.level === line.level && other.kind !== line.kind && overlaps(line, other)) {
                    ++line.level
                    moved = true
                    break
                }
            }
        }
        highest = Math.max(highest, line.level)
    }

    var lineHeight = barHeight / (highest + 1)
    var result = []
    for (i = 0; i < lines.length; ++i) {
        var l = lines[i]
        result.push({
            x: l.x,
            width: l.end - l.x,
            y: lineHeight * l.level,
            height: lineHeight,
            level: l.level,
            kind: l.kind,
            color: l.color
        })
    }
    return result
}

/// The alarm events of a recording header as plain objects for layout().
function eventsOf(header) {
    var events = []
    if (!header || !header.alarmEvents)
        return events
    var list = header.alarmEvents
    for (var i = 0; i < list.length; ++i) {
        var event = list[i]
        if (!event)
            continue
        events.push({ type: event.type, value: event.value, start: event.startTime, end: event.endTime })
    }
    return events
}
