import QtQuick 2.15
import QtTest 1.15
import net.varnetsoftware.nvr 1.0
import "qrc:/Qml/AlarmLines.js" as AlarmLines
import "../common"

PlayerTestCase {
    name: "AlarmLines"

    readonly property var start: new Date(2019, 2, 5, 8, 15, 0)
    readonly property var end: new Date(2019, 2, 5, 8, 16, 40)   // 100 s

    function at(seconds) {
        return new Date(start.getTime() + seconds * 1000)
    }

    function test_kindsMatchTheRecordingHeader() {
        compare(AlarmLines.InputSensor, AlarmEvent.InputSensor)
        compare(AlarmLines.GSensor, AlarmEvent.GSensor)
        compare(AlarmLines.FatalGSensor, AlarmEvent.FatalGSensor)
        compare(AlarmLines.HighSpeed, AlarmEvent.HighSpeed)
        compare(AlarmLines.ForwardCollisionWarning, AlarmEvent.ForwardCollisionWarning)
        compare(AlarmLines.HeadwayWarning, AlarmEvent.HeadwayWarning)
        compare(AlarmLines.LaneDeparture, AlarmEvent.LaneDeparture)
        compare(AlarmLines.PedestrianWarning, AlarmEvent.PedestrianWarning)
    }

    function test_kind_data() {
        return [
            { tag: "input 0", type: AlarmEvent.InputSensor, value: 0, kind: 1, color: "#5555ff" },
            { tag: "input 1", type: AlarmEvent.InputSensor, value: 1, kind: 2, color: "#ff55ff" },
            { tag: "input 2", type: AlarmEvent.InputSensor, value: 2, kind: 3, color: "#55ffff" },
            { tag: "input 3", type: AlarmEvent.InputSensor, value: 3, kind: 4, color: "#ffffff" },
            { tag: "panic input", type: AlarmEvent.InputSensor, value: 4, kind: 5, color: "#55ff55" },
            { tag: "input without value", type: AlarmEvent.InputSensor, value: undefined, kind: 5, color: "#55ff55" },
            { tag: "g-sensor", type: AlarmEvent.GSensor, value: 0, kind: 6, color: "#ff5555" },
            { tag: "fatal g-sensor", type: AlarmEvent.FatalGSensor, value: 0, kind: 6, color: "#ff5555" },
            { tag: "high speed", type: AlarmEvent.HighSpeed, value: 0, kind: 7, color: "#ffff55" },
            { tag: "fcw", type: AlarmEvent.ForwardCollisionWarning, value: 0, kind: 8, color: "#000075" },
            { tag: "headway", type: AlarmEvent.HeadwayWarning, value: 0, kind: 8, color: "#000075" },
            { tag: "lane", type: AlarmEvent.LaneDeparture, value: 0, kind: 8, color: "#000075" },
            { tag: "pedestrian", type: AlarmEvent.PedestrianWarning, value: 0, kind: 8, color: "#000075" },
            { tag: "video loss", type: AlarmEvent.VideoLoss, value: 0, kind: 0, color: "#000000" },
            { tag: "unknown number", type: 99, value: 0, kind: 0, color: "#000000" }
        ]
    }

    function test_kind(data) {
        var kind = AlarmLines.alarmKind(data.type, data.value)
        compare(kind.kind, data.kind)
        compare(kind.color, data.color)
    }

    // events: [type, value, startSeconds|null, endSeconds|null]; lines: [x, width, level] in sorted order.
    function test_layout_data() {
        var input = AlarmEvent.InputSensor, g = AlarmEvent.GSensor, speed = AlarmEvent.HighSpeed
        return [
            { tag: "one event", width: 1000, events: [[g, 0, 10, 30]], lines: [[100, 200, 0]], highest: 0 },
            { tag: "no end runs to the bar's end", width: 1000, events: [[g, 0, 40, null]], lines: [[400, 600, 0]], highest: 0 },
            { tag: "no start begins at the bar's start", width: 1000, events: [[g, 0, null, 20]], lines: [[0, 200, 0]], highest: 0 },
            { tag: "short line widened to 8", width: 1000, events: [[g, 0, 50, 50.1]], lines: [[500, 8, 0]], highest: 0 },
            { tag: "different kinds, same span", width: 1000, events: [[g, 0, 10, 30], [speed, 0, 10, 30]],
              lines: [[100, 200, 0], [100, 200, 1]], highest: 1 },
            { tag: "same kind, same span", width: 1000, events: [[g, 0, 10, 30], [g, 0, 10, 30]],
              lines: [[100, 200, 0], [100, 200, 0]], highest: 0 },
            { tag: "different kinds apart", width: 1000, events: [[g, 0, 10, 20], [speed, 0, 50, 60]],
              lines: [[100, 100, 0], [500, 100, 0]], highest: 0 },
            { tag: "touching lines do not overlap", width: 1000, events: [[g, 0, 10, 20], [speed, 0, 20, 30]],
              lines: [[100, 100, 0], [200, 100, 0]], highest: 0 },
            { tag: "sorted by kind, then start", width: 1000,
              events: [[speed, 0, 0, 10], [input, 1, 50, 60], [input, 1, 20, 30], [g, 0, 5, 15]],
              lines: [[200, 100, 0], [500, 100, 0], [50, 100, 0], [0, 100, 1]], highest: 1 },
            { tag: "nested span overlaps", width: 1000, events: [[g, 0, 10, 90], [speed, 0, 40, 50]],
              lines: [[100, 800, 0], [400, 100, 1]], highest: 1 },
            { tag: "third kind climbs two levels", width: 1000,
              events: [[input, 0, 0, 100], [g, 0, 0, 100], [speed, 0, 0, 100]],
              lines: [[0, 1000, 0], [0, 1000, 1], [0, 1000, 2]], highest: 2 },
            { tag: "nine kinds on nine levels", width: 1000,
              events: [[input, 0, 0, 100], [input, 1, 0, 100], [input, 2, 0, 100], [input, 3, 0, 100],
                       [input, 7, 0, 100], [g, 0, 0, 100], [speed, 0, 0, 100], [AlarmEvent.LaneDeparture, 0, 0, 100],
                       [99, 0, 0, 100], [AlarmEvent.VideoLoss, 0, 0, 100]],
              lines: [[0, 1000, 0], [0, 1000, 0], [0, 1000, 1], [0, 1000, 2], [0, 1000, 3], [0, 1000, 4],
                      [0, 1000, 5], [0, 1000, 6], [0, 1000, 7], [0, 1000, 8]], highest: 8 }
        ]
    }

    function test_layout(data) {
        var events = data.events.map(function(e) {
            return { type: e[0], value: e[1], start: e[2] === null ? new Date(NaN) : at(e[2]),
                     end: e[3] === null ? new Date(NaN) : at(e[3]) }
        })
        var lines = AlarmLines.layout(events, start, end, data.width)
        compare(lines.length, data.lines.length)
        var height = 12 / (data.highest + 1)
        for (var i = 0; i < lines.length; ++i) {
            fuzzyCompare(lines[i].x, data.lines[i][0], 1e-9, "x of line " + i)
            fuzzyCompare(lines[i].width, data.lines[i][1], 1e-9, "width of line " + i)
            compare(lines[i].level, data.lines[i][2], "level of line " + i)
            fuzzyCompare(lines[i].height, height, 1e-9)
            fuzzyCompare(lines[i].y, height * data.lines[i][2], 1e-9)
        }
    }

    // A recording whose start equals its end, or whose times are unknown, has no
    // span to divide by: every line sits at the bar's start, 8 pixels wide.
    function test_recordingWithoutSpan_data() {
        return [
            { tag: "start equals end", start: start, end: start },
            { tag: "end before start", start: end, end: start },
            { tag: "unknown start", start: new Date(NaN), end: end },
            { tag: "unknown times", start: null, end: null }
        ]
    }

    function test_recordingWithoutSpan(data) {
        var events = [{ type: AlarmEvent.GSensor, value: 0, start: at(10), end: at(20) },
                      { type: AlarmEvent.HighSpeed, value: 0, start: new Date(NaN), end: new Date(NaN) }]
        var lines = AlarmLines.layout(events, data.start, data.end, 500)
        compare(lines.length, 2)
        for (var i = 0; i < lines.length; ++i) {
            compare(lines[i].x, 0)
            compare(lines[i].width, 8)
            verify(isFinite(lines[i].y) && isFinite(lines[i].height))
        }
    }

    function test_noEvents() {
        compare(AlarmLines.layout([], start, end, 500).length, 0)
        compare(AlarmLines.layout(null, start, end, 500).length, 0)
        compare(AlarmLines.eventsOf(null).length, 0)
    }
}
