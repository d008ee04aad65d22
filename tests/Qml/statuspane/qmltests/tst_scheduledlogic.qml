import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/TevMonitor/ScheduledDownloadsLogic.js" as Logic

// Paging, order, texts and search values of the scheduled-downloads page, as tables.
StatusPaneTestCase {
    name: "ScheduledLogic"

    function test_paging_data() {
        return [
            { tag: "no rows", total: 0, pages: 0, field: 0 },
            { tag: "one row", total: 1, pages: 1, field: 1 },
            { tag: "one full page", total: 50, pages: 1, field: 1 },
            { tag: "one past a page", total: 51, pages: 2, field: 1 },
            { tag: "120 rows", total: 120, pages: 3, field: 1 },
            { tag: "no total", total: undefined, pages: 0, field: 0 }
        ]
    }

    function test_paging(data) {
        compare(Logic.pageCount(data.total), data.pages)
        compare(Logic.pageFieldValue(1, data.total), data.field)
    }

    function test_firstResult_data() {
        return [
            { tag: "page 1", page: 1, first: 0 },
            { tag: "page 2", page: 2, first: 50 },
            { tag: "page 3", page: 3, first: 100 }
        ]
    }

    function test_firstResult(data) {
        compare(Logic.firstResult(data.page), data.first)
    }

    function test_steppedPage_data() {
        return [
            { tag: "forward", page: 1, delta: 1, count: 3, next: 2 },
            { tag: "back", page: 3, delta: -1, count: 3, next: 2 },
            { tag: "past the last", page: 3, delta: 1, count: 3, next: -1 },
            { tag: "before the first", page: 1, delta: -1, count: 3, next: -1 },
            { tag: "no pages", page: 1, delta: 1, count: 0, next: -1 }
        ]
    }

    function test_steppedPage(data) {
        compare(Logic.steppedPage(data.page, data.delta, data.count), data.next)
    }

    function test_typedPage_data() {
        return [
            { tag: "another page", text: "3", page: 1, count: 3, wanted: 3 },
            { tag: "with blanks", text: " 2 ", page: 1, count: 3, wanted: 2 },
            { tag: "the page on show", text: "1", page: 1, count: 3, wanted: -1 },
            { tag: "past the last", text: "4", page: 1, count: 3, wanted: -1 },
            { tag: "zero", text: "0", page: 1, count: 3, wanted: -1 },
            { tag: "negative", text: "-2", page: 3, count: 3, wanted: -1 },
            { tag: "not a number", text: "two", page: 1, count: 3, wanted: -1 },
            { tag: "empty", text: "", page: 1, count: 3, wanted: -1 },
            { tag: "no pages", text: "1", page: 1, count: 0, wanted: -1 }
        ]
    }

    function test_typedPage(data) {
        compare(Logic.typedPage(data.text, data.page, data.count), data.wanted)
    }

    function row(name, downloaded, start, fileStart) {
        return { vehicleName: name, isDownloaded: downloaded, startTime: start, endTime: start,
                 fileStartTime: fileStart, fileEndTime: fileStart, statusString: downloaded ? "Downloaded" : "Scheduled" }
    }

    function test_sortedRows_data() {
        var t = function(hour) { return new Date(2024, 4, 6, hour, 0, 0) }
        return [
            { tag: "waiting rows first, each group by start",
              rows: [row("d2", true, t(1), t(9)), row("w2", false, t(8), null), row("d1", true, t(12), t(7)),
                     row("w1", false, t(3), null)],
              order: ["w1", "w2", "d1", "d2"] },
            { tag: "downloaded rows by the file's start, not the window's",
              rows: [row("late window", true, t(1), t(10)), row("early window", true, t(5), t(2))],
              order: ["early window", "late window"] },
            { tag: "equal times keep their order",
              rows: [row("b", false, t(4), null), row("a", false, t(4), null), row("c", false, t(4), null)],
              order: ["b", "a", "c"] },
            { tag: "rows without a time first in their group",
              rows: [row("timed", false, t(4), null), row("untimed", false, new Date(NaN), null),
                     row("downloaded", true, t(1), null)],
              order: ["untimed", "timed", "downloaded"] },
            { tag: "no rows", rows: [], order: [] }
        ]
    }

    function test_sortedRows(data) {
        var names = Logic.sortedRows(data.rows).map(function(r) { return r.vehicleName })
        compare(names, data.order)
    }

    function test_rowTexts() {
        var waiting = row("BUS-1", false, new Date(2024, 10, 5, 20, 30, 0), new Date(2024, 0, 1, 1, 0, 0))
        waiting.endTime = new Date(2024, 10, 5, 21, 45, 0)
        var texts = Logic.rowTexts(waiting)
        compare(texts.vehicle, "BUS-1")
        compare(texts.date, "11/05/2024")
        compare(texts.start, "8:30 pm")
        compare(texts.end, "9:45 pm")
        compare(texts.status, "Scheduled")

        var downloaded = row("BUS-2", true, new Date(2024, 10, 5, 20, 30, 0), new Date(2023, 5, 15, 10, 15, 0))
        downloaded.fileEndTime = new Date(2023, 5, 15, 10, 30, 0)
        texts = Logic.rowTexts(downloaded)
        compare(texts.date, "06/15/2023")
        compare(texts.start, "10:15 am")
        compare(texts.end, "10:30 am")

        var untimed = row("BUS-3", true, null, null)
        texts = Logic.rowTexts(untimed)
        compare(texts.date, "")
        compare(texts.start, "")
    }

    function test_dayWindow() {
        var day = Logic.dayWindow(new Date(2024, 1, 29, 17, 45, 12))
        compare(day.start.getTime(), new Date(2024, 1, 29, 0, 0, 0, 0).getTime())
        compare(day.end.getTime(), new Date(2024, 1, 29, 23, 59, 59, 0).getTime())
    }

    function test_searchValues_data() {
        var startDate = new Date(2024, 4, 6, 15, 0, 0)
        var startTime = new Date(2000, 0, 1, 8, 5, 30, 400)
        var endDate = new Date(2024, 4, 7, 1, 0, 0)
        var endTime = new Date(1999, 11, 31, 17, 45, 10)
        return [
            { tag: "no boxes ticked", page: 1, byVehicle: false, byTime: false,
              expected: { firstResult: 0, resultsPerPage: 50 } },
            { tag: "vehicle only", page: 3, byVehicle: true, byTime: false,
              expected: { firstResult: 100, resultsPerPage: 50, dvrName: "BUS-2" } },
            { tag: "time only", page: 2, byVehicle: false, byTime: true,
              expected: { firstResult: 50, resultsPerPage: 50,
                          startTime: new Date(2024, 4, 6, 8, 5, 30), endTime: new Date(2024, 4, 7, 17, 45, 10) } },
            { tag: "both", page: 1, byVehicle: true, byTime: true,
              expected: { firstResult: 0, resultsPerPage: 50, dvrName: "BUS-2",
                          startTime: new Date(2024, 4, 6, 8, 5, 30), endTime: new Date(2024, 4, 7, 17, 45, 10) } }
        ].map(function(entry) {
            entry.args = [startDate, startTime, endDate, endTime]
            return entry
        })
    }

    function test_searchValues(data) {
        var values = Logic.searchValues(data.page, data.byVehicle, "BUS-2", data.byTime,
                                        data.args[0], data.args[1], data.args[2], data.args[3])
        compare(Object.keys(values).sort(), Object.keys(data.expected).sort())
        compare(values.firstResult, data.expected.firstResult)
        compare(values.resultsPerPage, data.expected.resultsPerPage)
        compare(values.dvrName, data.expected.dvrName)
        if (data.byTime) {
            compare(values.startTime.getTime(), data.expected.startTime.getTime())
            compare(values.endTime.getTime(), data.expected.endTime.getTime())
        }
    }
}
