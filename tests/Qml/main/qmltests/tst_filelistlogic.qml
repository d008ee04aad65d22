import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml/FileListLogic.js" as Logic

MainTestCase {
    name: "FileListLogic"

    function test_sizeText_data() {
        return [
            { tag: "nothing", bytes: 0, text: "0 Byte" },
            { tag: "one byte", bytes: 1, text: "1.00 Bytes" },
            { tag: "500 bytes", bytes: 500, text: "500.00 Bytes" },
            { tag: "just below a KB", bytes: 1023, text: "1023.00 Bytes" },
            { tag: "one KB", bytes: 1024, text: "1.00 KB" },
            { tag: "1536 bytes", bytes: 1536, text: "1.50 KB" },
            { tag: "exactly one MB", bytes: 1048576, text: "1.00 MB" },
            { tag: "exactly one GB", bytes: 1073741824, text: "1.00 GB" },
            { tag: "exactly one TB", bytes: 1099511627776, text: "1.00 TB" },
            { tag: "a recording", bytes: 52428800, text: "50.00 MB" },
            { tag: "beyond TB stays in TB", bytes: 1125899906842624, text: "1024.00 TB" },
            { tag: "negative", bytes: -5, text: "0 Byte" },
            { tag: "not a number", bytes: NaN, text: "0 Byte" },
            { tag: "missing", bytes: undefined, text: "0 Byte" }
        ]
    }

    function test_sizeText(data) {
        compare(Logic.sizeText(data.bytes), data.text)
    }

    // Day arrows: from the first day back to the last, after the last to the first;
    // a day that is not in the list goes to the last (back) or the first (forward).
    function test_dayArrows_data() {
        return [
            { tag: "first, back", index: 0, count: 3, previous: 2, next: 1 },
            { tag: "middle", index: 1, count: 3, previous: 0, next: 2 },
            { tag: "last", index: 2, count: 3, previous: 1, next: 0 },
            { tag: "not in the list", index: -1, count: 3, previous: 2, next: 0 },
            { tag: "one day", index: 0, count: 1, previous: 0, next: 0 },
            { tag: "one day, not on it", index: -1, count: 1, previous: 0, next: 0 },
            { tag: "no days", index: -1, count: 0, previous: -1, next: -1 },
            { tag: "stale index", index: 5, count: 3, previous: 2, next: 0 }
        ]
    }

    function test_dayArrows(data) {
        compare(Logic.previousDayIndex(data.index, data.count), data.previous, "back")
        compare(Logic.nextDayIndex(data.index, data.count), data.next, "forward")
    }

    function test_dateIndex_data() {
        var days = [day(2019, 3, 4), day(2019, 3, 5), day(2019, 3, 7)]
        return [
            { tag: "same day, other time", dates: days, date: new Date(2019, 2, 5, 23, 59, 59), index: 1 },
            { tag: "first", dates: days, date: day(2019, 3, 4), index: 0 },
            { tag: "absent", dates: days, date: day(2019, 3, 6), index: -1 },
            { tag: "same day of another month", dates: days, date: day(2019, 4, 5), index: -1 },
            { tag: "invalid date", dates: days, date: new Date(NaN), index: -1 },
            { tag: "no list", dates: undefined, date: day(2019, 3, 4), index: -1 }
        ]
    }

    function test_dateIndex(data) {
        compare(Logic.dateIndex(data.dates, data.date), data.index)
    }

    // "No Files" follows the value: the first day of the epoch in local time, in
    // whatever language the day would be written.
    function test_serverDayText_data() {
        return [
            { tag: "epoch day", date: new Date(1970, 0, 1, 0, 0, 0), text: "No Files" },
            { tag: "epoch day, late", date: new Date(1970, 0, 1, 23, 0, 0), text: "No Files" },
            { tag: "invalid", date: new Date(NaN), text: "No Files" },
            { tag: "the day after", date: new Date(1970, 0, 2), text: Qt.formatDate(new Date(1970, 0, 2), "ddd MMM d yyyy") },
            { tag: "a recording day", date: day(2019, 3, 5), text: Qt.formatDate(day(2019, 3, 5), "ddd MMM d yyyy") }
        ]
    }

    function test_serverDayText(data) {
        compare(Logic.serverDayText(data.date), data.text)
    }

    function test_dayTexts() {
        compare(Logic.dayText(day(2019, 3, 5)), "Tue Mar 5 2019")
        compare(Logic.dayText(new Date(NaN)), "")
        compare(Logic.dateColumnText(new Date(2019, 2, 5, 8, 15)), "3/5/2019")
        compare(Logic.dateColumnText(new Date(2019, 11, 25)), "12/25/2019")
        compare(Logic.dateColumnText(new Date(NaN)), "")
    }

    function test_driverText_data() {
        return [
            { tag: "both", driver: "J. Jansen", id: "D-777", text: "J. Jansen (D-777)" },
            { tag: "name only", driver: "J. Jansen", id: "", text: "J. Jansen" },
            { tag: "id only", driver: "", id: "D-777", text: "D-777" },
            { tag: "neither", driver: "", id: "", text: "" },
            { tag: "missing", driver: undefined, id: null, text: "" }
        ]
    }

    function test_driverText(data) {
        compare(Logic.driverText(data.driver, data.id), data.text)
    }

    // Rows match without "file://", without regard to case and with the "/" before
    // a drive letter ignored; the first match wins.
    function test_indexOfPath_data() {
        return [
            { tag: "plain path", path: "/media/card/A.nvr", index: 0 },
            { tag: "file URL", path: "file:///media/card/B.nvr", index: 1 },
            { tag: "other case, first match", path: "file:///MEDIA/CARD/b.NVR", index: 1 },
            { tag: "drive letter URL", path: "file:///C:/clips/C.nvr", index: 2 },
            { tag: "drive letter, lower case", path: "/c:/clips/c.nvr", index: 2 },
            { tag: "blanks around", path: "  file:///media/card/A.nvr ", index: 0 },
            { tag: "absent", path: "/media/card/D.nvr", index: -1 },
            { tag: "folder of a row", path: "/media/card", index: -1 },
            { tag: "empty", path: "", index: -1 },
            { tag: "undefined", path: undefined, index: -1 },
            { tag: "escaped URL", path: "file:///media/my%20card/%3Cb%3E%23%25.nvr", index: 4 },
            { tag: "escapes in a path are its own", path: "/media/my%20card/%3Cb%3E%23%25.nvr", index: -1 }
        ]
    }

    function test_indexOfPath(data) {
        var rows = ["/media/card/A.nvr", "/media/card/B.nvr", "C:/clips/C.nvr", "/media/card/b.nvr",
                    "/media/my card/<b>#%.nvr"]
        compare(Logic.indexOfPath(rows, data.path), data.index)
    }

    function test_localPath_data() {
        return [
            { tag: "path", text: "/media/card/a b.nvr", path: "/media/card/a b.nvr" },
            { tag: "URL", text: "file:///media/card/a%20b.nvr", path: "/media/card/a b.nvr" },
            { tag: "URL with markup and signs", text: "file:///tmp/%3Cb%3Eclips/%23%3F%25.nvr", path: "/tmp/<b>clips/#?%.nvr" },
            { tag: "drive letter URL", text: "file:///C:/clips", path: "/C:/clips" },
            { tag: "malformed escape", text: "file:///a/%zz", path: "/a/%zz" },
            { tag: "blanks", text: "  /media/card ", path: "/media/card" },
            { tag: "nothing", text: undefined, path: "" }
        ]
    }

    function test_localPath(data) {
        compare(Logic.localPath(data.text), data.path)
    }

    function test_rowNavigation_data() {
        return [
            { tag: "first row", index: 0, count: 3, next: 1, previous: 2 },
            { tag: "middle row", index: 1, count: 3, next: 2, previous: 0 },
            { tag: "last row wraps", index: 2, count: 3, next: 0, previous: 1 },
            { tag: "only row", index: 0, count: 1, next: 0, previous: 0 },
            { tag: "not in the table", index: -1, count: 3, next: -1, previous: -1 },
            { tag: "empty table", index: -1, count: 0, next: -1, previous: -1 },
            { tag: "stale row", index: 3, count: 3, next: -1, previous: -1 }
        ]
    }

    function test_rowNavigation(data) {
        compare(Logic.nextRowIndex(data.index, data.count), data.next, "next")
        compare(Logic.previousRowIndex(data.index, data.count), data.previous, "previous")
    }

    function test_shiftSelectionRange_data() {
        function flags(selectedRows) {
            var result = []
            for (var i = 0; i < 10; ++i)
                result.push(selectedRows.indexOf(i) >= 0)
            return result
        }
        return [
            { tag: "row 2 selected, click row 7", flags: flags([2]), clicked: 7, from: 3, to: 7 },
            { tag: "the first selected row above counts", flags: flags([2, 5]), clicked: 7, from: 3, to: 7 },
            { tag: "rows below do not count", flags: flags([8]), clicked: 7, from: 7, to: 7 },
            { tag: "nothing selected", flags: flags([]), clicked: 7, from: 7, to: 7 },
            { tag: "neighbour selected", flags: flags([6]), clicked: 7, from: 7, to: 7 },
            { tag: "clicked row itself", flags: flags([7]), clicked: 7, from: 7, to: 7 },
            { tag: "first row", flags: flags([0]), clicked: 0, from: 0, to: 0 }
        ]
    }

    function test_shiftSelectionRange(data) {
        var range = Logic.shiftSelectionRange(data.flags, data.clicked)
        compare(range.from, data.from, "from")
        compare(range.to, data.to, "to")
    }
}
