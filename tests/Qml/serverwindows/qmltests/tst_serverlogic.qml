import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/SearchLogic.js" as SearchLogic
import "qrc:/Qml/ReportLogic.js" as ReportLogic

// The preset periods, the filters of the search and reports windows and the report
// rows as tables and graphs, as tables. Times are local (Europe/Amsterdam in the
// test run); 31 March 2024 is the day the clocks go forward.
ServerTestCase {
    name: "ServerLogic"

    readonly property var now: new Date(2024, 2, 31, 14, 25, 36, 500)

    function at(y, m, d, h, min, s, ms) {
        return new Date(y, m - 1, d, h || 0, min || 0, s || 0, ms || 0)
    }

    function comparePeriod(period, start, end) {
        if (start === null) {
            compare(period, null)
            return
        }
        verify(period !== null, "a period")
        sameTime(period.start, start, "start")
        sameTime(period.end, end, "end")
    }

    function test_searchPreset_data() {
        var leapDay = at(2024, 3, 1, 10, 0)
        return [
            { tag: "any time", preset: 0, now: now, start: null },
            { tag: "today", preset: 1, now: now, start: at(2024, 3, 31), end: at(2024, 3, 31, 23, 59, 59, 999) },
            { tag: "yesterday", preset: 2, now: now, start: at(2024, 3, 30), end: at(2024, 3, 30, 23, 59, 59, 999) },
            { tag: "previous 7 days", preset: 3, now: now, start: at(2024, 3, 24), end: at(2024, 3, 31, 23, 59, 59, 999) },
            { tag: "yesterday of the 1st of March", preset: 2, now: leapDay, start: at(2024, 2, 29),
              end: at(2024, 2, 29, 23, 59, 59, 999) },
            { tag: "7 days over the year's start", preset: 3, now: at(2025, 1, 3, 0, 0, 1), start: at(2024, 12, 27),
              end: at(2025, 1, 3, 23, 59, 59, 999) },
            { tag: "unknown preset", preset: 9, now: now, start: null }
        ]
    }

    function test_searchPreset(data) {
        comparePeriod(SearchLogic.presetWindow(data.preset, data.now), data.start, data.end)
    }

    function searchChoices(changes) {
        var choices = {
            driverValue: -1, driverText: "<All Drivers>",
            vehicleValue: -1, vehicleText: "<All Vehicles>",
            custom: false, preset: 0,
            customStart: at(2024, 3, 2, 8, 30), customEnd: at(2024, 3, 5, 17, 45),
            classificationValue: -1, description: "",
            gForce: false, panicButton: false, speed: false, parking: false
        }
        for (var name in changes)
            choices[name] = changes[name]
        return choices
    }

    function test_searchFilterValues_data() {
        return [
            { tag: "every choice on all", changes: {}, values: { classificationId: -1 } },
            { tag: "a driver", changes: { driverValue: 2, driverText: "Ann" },
              values: { driverName: "Ann", classificationId: -1 } },
            // The first vehicle of the server's list has the value 0.
            { tag: "the first vehicle", changes: { vehicleValue: 0, vehicleText: "BUS-1" },
              values: { dvrName: "BUS-1", classificationId: -1 } },
            { tag: "a classification", changes: { classificationValue: 7 }, values: { classificationId: 7 } },
            { tag: "a description", changes: { description: "brake test" },
              values: { description: "brake test", classificationId: -1 } },
            { tag: "today", changes: { preset: 1 },
              values: { startTime: at(2024, 3, 31), endTime: at(2024, 3, 31, 23, 59, 59, 999), classificationId: -1 } },
            { tag: "custom period", changes: { custom: true, preset: 1 },
              values: { startTime: at(2024, 3, 2, 8, 30), endTime: at(2024, 3, 5, 17, 45), classificationId: -1 } },
            { tag: "custom period without an end", changes: { custom: true, customEnd: new Date(NaN) },
              values: { classificationId: -1 } },
            { tag: "G-Force", changes: { gForce: true }, values: { searchAccelEvents: true, classificationId: -1 } },
            { tag: "Panic Button", changes: { panicButton: true }, values: { searchDriverEvents: true, classificationId: -1 } },
            { tag: "Speed", changes: { speed: true }, values: { searchSpeedEvents: true, classificationId: -1 } },
            { tag: "only Parking", changes: { parking: true }, values: { includeParkingFiles: true, classificationId: -1 } }
        ]
    }

    function compareValues(actual, expected) {
        compare(Object.keys(actual).sort(), Object.keys(expected).sort(), "the names set")
        for (var name in expected) {
            if (expected[name] instanceof Date)
                sameTime(actual[name], expected[name], name)
            else
                compare(actual[name], expected[name], name)
        }
    }

    function test_searchFilterValues(data) {
        compareValues(SearchLogic.searchFilterValues(searchChoices(data.changes), now), data.values)
    }

    function test_reportPreset_data() {
        return [
            { tag: "previous 24 hours", index: 0, start: at(2024, 3, 30, 14, 25, 36, 500) },
            // Calendar days: an hour less than 7 x 24 hours over the change of the clocks.
            { tag: "previous 7 days", index: 1, start: at(2024, 3, 24, 14, 25, 36, 500) },
            { tag: "previous 30 days", index: 2, start: at(2024, 3, 1, 14, 25, 36, 500) },
            { tag: "previous 60 days", index: 3, start: at(2024, 1, 31, 14, 25, 36, 500) },
            { tag: "custom", index: 4, start: null }
        ]
    }

    function test_reportPreset(data) {
        comparePeriod(ReportLogic.presetWindow(data.index, now), data.start, now)
    }

    function reportChoices(changes) {
        var choices = {
            reportType: ReportLogic.FullDetail, timeIndex: 1,
            customStart: at(2024, 3, 2, 8, 30), customEnd: at(2024, 3, 5, 17, 45),
            driverValue: -1, driverText: "<All Drivers>",
            vehicleValue: -1, vehicleText: "<All Vehicles>",
            classificationValue: -1, note: "",
            eventTypeIndex: 0, rankFilterIndex: 0
        }
        for (var name in changes)
            choices[name] = changes[name]
        return choices
    }

    function test_reportFilterValues_data() {
        var weekStart = at(2024, 3, 24, 14, 25, 36, 500)
        return [
            { tag: "full detail, every choice on its first entry", changes: {},
              values: { reportType: 0, startTime: weekStart, endTime: now } },
            { tag: "full detail, every choice made",
              changes: { driverValue: 1, driverText: "Ann", vehicleValue: 0, vehicleText: "BUS-1",
                         classificationValue: 4, note: "late" },
              values: { reportType: 0, startTime: weekStart, endTime: now, driverName: "Ann", dvrName: "BUS-1",
                        classificationId: 4, description: "late" } },
            { tag: "full detail, custom period", changes: { timeIndex: 4 },
              values: { reportType: 0, startTime: at(2024, 3, 2, 8, 30), endTime: at(2024, 3, 5, 17, 45) } },
            { tag: "ranking of all events", changes: { reportType: 1 },
              values: { reportType: 1, startTime: weekStart, endTime: now, rankingField: 1, rankFilter: 0 } },
            { tag: "ranking ignores driver, vehicle, tag and note",
              changes: { reportType: 1, eventTypeIndex: 1, rankFilterIndex: 1, driverValue: 1, driverText: "Ann",
                         vehicleValue: 0, vehicleText: "BUS-1", classificationValue: 4, note: "late" },
              values: { reportType: 1, startTime: weekStart, endTime: now, rankingField: 2, rankFilter: 1 } },
            { tag: "bottom 10 by driver events", changes: { reportType: 1, eventTypeIndex: 3, rankFilterIndex: 2, timeIndex: 0 },
              values: { reportType: 1, startTime: at(2024, 3, 30, 14, 25, 36, 500), endTime: now, rankingField: 4,
                        rankFilter: 2 } },
            { tag: "ranking by acceleration", changes: { reportType: 1, eventTypeIndex: 2 },
              values: { reportType: 1, startTime: weekStart, endTime: now, rankingField: 3, rankFilter: 0 } }
        ]
    }

    function test_reportFilterValues(data) {
        compareValues(ReportLogic.reportFilterValues(reportChoices(data.changes), now), data.values)
    }

    function test_columns_data() {
        return [
            { tag: "full detail", type: 0,
              titles: ["Vehicle Name", "Driver", "All Events", "Speed Events", "GForce Events", "Button Events"],
              roles: ["dvrName", "driverName", "allEvents", "speedEvents", "accelEvents", "buttonEvents"] },
            { tag: "driver ranking", type: 1,
              titles: ["Rank", "Driver", "All Events", "Speed Events", "GForce Events", "Button Events"],
              roles: ["rank", "driverName", "allEvents", "speedEvents", "accelEvents", "buttonEvents"] }
        ]
    }

    function test_columns(data) {
        var columns = ReportLogic.columns(data.type)
        compare(columns.map(function(c) { return c.title }), data.titles)
        compare(columns.map(function(c) { return c.role }), data.roles)
    }

    readonly property var rows: [
        { dvrName: "BUS-1", driverName: "Ann", rank: 1, speedEvents: 2, accelEvents: 3, buttonEvents: 1 },
        { dvrName: "BUS-2", driverName: "Bob", rank: 2, speedEvents: 0, accelEvents: 5, buttonEvents: 0 },
        null,
        { dvrName: "BUS-3", driverName: "", rank: 3, speedEvents: 4, accelEvents: 0, buttonEvents: 7 }
    ]

    function test_tableRows() {
        var table = ReportLogic.tableRows(rows)
        compare(table.length, 3, "a missing row is left out")
        compare(table[0], { dvrName: "BUS-1", driverName: "Ann", rank: 1, allEvents: 6, speedEvents: 2, accelEvents: 3,
                            buttonEvents: 1 })
        compare(table[1].allEvents, 5)
        compare(table[2].allEvents, 11)
        compare(table[2].driverName, "")
        compare(ReportLogic.tableRows([]), [])
    }

    function test_barData() {
        var bars = ReportLogic.barData(rows)
        compare(bars.labels, ["Ann", "Bob", ""])
        compare(bars.datasets.length, 3)
        compare(bars.datasets.map(function(d) { return d.fillColor }),
                ["rgba(51,153,255,1)", "rgba(230,184,0,1)", "rgba(204,0,0,1)"])
        compare(bars.datasets[0].data, [2, 0, 4], "speed")
        compare(bars.datasets[1].data, [3, 5, 0], "acceleration")
        compare(bars.datasets[2].data, [1, 0, 7], "button")
        compare(ReportLogic.legend, [{ text: "Speed", color: "#3399FF" }, { text: "Accel", color: "#E6B800" },
                                     { text: "Driver", color: "#CC0000" }])
    }

    function test_pieData() {
        var pie = ReportLogic.pieData(rows)
        compare(pie.values, [6, 8, 8])
        compare(pie.colors, ["rgba(51,153,255,1)", "rgba(230,184,0,1)", "rgba(204,0,0,1)"])
        compare(ReportLogic.pieData([]).values, [0, 0, 0])
    }

    function test_tabs_data() {
        return [
            { tag: "full detail", type: 0,
              tabs: { fullResults: true, rankingResults: false, barGraph: true, pieGraph: true, shown: "fullResults" } },
            { tag: "driver ranking", type: 1,
              tabs: { fullResults: false, rankingResults: true, barGraph: true, pieGraph: false, shown: "rankingResults" } }
        ]
    }

    function test_tabs(data) {
        compare(ReportLogic.tabsFor(data.type), data.tabs)
    }
}
