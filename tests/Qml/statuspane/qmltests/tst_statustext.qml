import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/TevStatusText.js" as StatusText

// The texts of the vehicle-status pane and its polling rule, as tables.
StatusPaneTestCase {
    name: "StatusText"

    readonly property date now: new Date(2024, 5, 15, 12, 0, 0)

    function minutesAgo(minutes) {
        return new Date(now.getTime() - minutes * 60000)
    }

    function test_rateText_data() {
        return [
            { tag: "zero", rate: 0, text: "0.00 B/s" },
            { tag: "below a kilobyte", rate: 1023, text: "1023.00 B/s" },
            { tag: "one kilobyte", rate: 1024, text: "1.00 KB/s" },
            { tag: "one and a half kilobytes", rate: 1536, text: "1.50 KB/s" },
            { tag: "one megabyte", rate: 1048576, text: "1.00 MB/s" },
            { tag: "just below a megabyte", rate: 1048575, text: "1024.00 KB/s" },
            { tag: "one gigabyte", rate: 1073741824, text: "1.00 GB/s" },
            { tag: "beyond the largest unit", rate: 5 * 1099511627776, text: "5120.00 GB/s" },
            { tag: "fraction of a byte", rate: 0.5, text: "0.50 B/s" },
            { tag: "no number", rate: NaN, text: "0.00 B/s" }
        ]
    }

    function test_rateText(data) {
        compare(StatusText.rateText(data.rate), data.text)
    }

    function test_lastSeenText_data() {
        return [
            { tag: "ten minutes", minutes: 10, text: "Last seen today" },
            { tag: "eleven hours", minutes: 11 * 60, text: "Last seen today" },
            { tag: "half a day rounds up", minutes: 720, text: "Last seen 1 day ago" },
            { tag: "one day", minutes: 1440, text: "Last seen 1 day ago" },
            { tag: "36 hours", minutes: 2160, text: "Last seen 2 days ago" },
            { tag: "365 days", minutes: 365 * 1440, text: "Last seen 365 days ago" },
            { tag: "366 days", minutes: 366 * 1440, text: "Last seen years ago" },
            { tag: "clock ahead of ours", minutes: -3 * 1440, text: "Last seen today" },
            { tag: "never seen", minutes: undefined, text: "Never seen" }
        ]
    }

    function test_lastSeenText(data) {
        var seen = data.minutes === undefined ? undefined : minutesAgo(data.minutes)
        compare(StatusText.lastSeenText(seen, now), data.text)
    }

    function test_lastSeenOfNoTime_data() {
        return [
            { tag: "invalid date", value: new Date(NaN) },
            { tag: "null", value: null },
            { tag: "undefined", value: undefined },
            { tag: "empty text", value: "" },
            { tag: "garbage text", value: "not a time" }
        ]
    }

    function test_lastSeenOfNoTime(data) {
        compare(StatusText.lastSeenText(data.value, now), "Never seen")
        verify(StatusText.lastSeenText(data.value, now).indexOf("NaN") < 0)
    }

    function status(changes) {
        var result = { vehicleName: "BUS-1", connected: true, progressLastRate: 0,
                       progressFilesRemaining: 0, completed: false, lastConnected: minutesAgo(5) }
        for (var key in changes)
            result[key] = changes[key]
        return result
    }

    function test_statusText_data() {
        return [
            { tag: "connected, idle", changes: {}, text: "Connected" },
            { tag: "completed", changes: { completed: true }, text: "Complete" },
            { tag: "files remaining, no rate", changes: { progressFilesRemaining: 3, completed: true }, text: "" },
            { tag: "rate before everything", changes: { progressLastRate: 1536, progressFilesRemaining: 3,
                                                        completed: true }, text: "1.50 KB/s" },
            { tag: "not connected", changes: { connected: false, progressLastRate: 1536, completed: true,
                                               lastConnected: minutesAgo(2160) }, text: "Last seen 2 days ago" },
            { tag: "not connected, never seen", changes: { connected: false, lastConnected: new Date(NaN) },
              text: "Never seen" }
        ]
    }

    function test_statusText(data) {
        compare(StatusText.statusText(status(data.changes), now), data.text)
    }

    function test_shouldRequest_data() {
        return [
            { tag: "shown, connected, free", visible: true, connected: true, pending: false, request: true },
            { tag: "hidden", visible: false, connected: true, pending: false, request: false },
            { tag: "disconnected", visible: true, connected: false, pending: false, request: false },
            { tag: "pending", visible: true, connected: true, pending: true, request: false },
            { tag: "nothing", visible: false, connected: false, pending: true, request: false }
        ]
    }

    function test_shouldRequest(data) {
        compare(StatusText.shouldRequest(data.visible, data.connected, data.pending), data.request)
    }

    function test_selectionIndex_data() {
        var names = ["Alpha", "beta", "Bravo", "charlie"]
        return [
            { tag: "search, case ignored", names: names, search: "BR", previous: "Alpha", index: 2 },
            { tag: "search, first of several", names: names, search: "b", previous: "charlie", index: 1 },
            { tag: "search without match: first row", names: names, search: "zulu", previous: "beta", index: 0 },
            { tag: "search inside a name does not match", names: names, search: "lph", previous: "", index: 0 },
            { tag: "no search: kept by name", names: ["x", "Bravo", "Alpha"], search: "", previous: "Alpha", index: 2 },
            { tag: "no search: name gone", names: names, search: "", previous: "delta", index: -1 },
            { tag: "no search, nothing chosen", names: names, search: "", previous: "", index: -1 },
            { tag: "empty list", names: [], search: "a", previous: "Alpha", index: -1 }
        ]
    }

    function test_selectionIndex(data) {
        compare(StatusText.selectionIndex(data.names, data.search, data.previous), data.index)
    }

    function test_progressPercent_data() {
        return [
            { tag: "half", progress: 50, total: 100, percent: 50 },
            { tag: "large totals", progress: 3221225472, total: 4294967296, percent: 75 },
            { tag: "no total", progress: 50, total: 0, percent: 0 },
            { tag: "past the total", progress: 150, total: 100, percent: 100 }
        ]
    }

    function test_progressPercent(data) {
        compare(StatusText.progressPercent(data.progress, data.total), data.percent)
    }

    function test_dateTimeText_data() {
        return [
            { tag: "afternoon", value: new Date(2020, 2, 31, 13, 5, 9), text: "3/31/2020 1:05:09 PM" },
            { tag: "invalid", value: new Date(NaN), text: "Never" },
            { tag: "none", value: null, text: "Never" }
        ]
    }

    function test_dateTimeText(data) {
        compare(StatusText.dateTimeText(data.value, "Never"), data.text)
    }

    function test_connectionText() {
        compare(StatusText.connectionText(true), "Storage connection status: Connected")
        compare(StatusText.connectionText(false), "Storage connection status: Disconnected")
    }
}
