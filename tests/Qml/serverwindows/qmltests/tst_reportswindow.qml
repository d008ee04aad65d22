import QtQuick 2.15
import QtTest 1.15

// The reports window: the report filter of each choice, the tabs, tables and graphs
// of the answer, the CSV export through the real report writer and a request that
// is never answered.
ServerTestCase {
    id: testCase
    name: "ReportsWindow"

    readonly property var fullRows: [
        { dvrName: "BUS-1", driverName: "Ann", speedEvents: 2, accelEvents: 3, buttonEvents: 1 },
        { dvrName: "BUS-2", driverName: "Bob", speedEvents: 7, accelEvents: 1, buttonEvents: 0 },
        { dvrName: "BUS-3", driverName: "Cleo", speedEvents: 4, accelEvents: 6, buttonEvents: 2 },
        { dvrName: "BUS-4", driverName: "Dirk", speedEvents: 0, accelEvents: 2, buttonEvents: 5 }
    ]
    readonly property var rankingRows: [
        { driverName: "Bob", rank: 1, speedEvents: 7, accelEvents: 1, buttonEvents: 0 },
        { driverName: "Cleo", rank: 2, speedEvents: 4, accelEvents: 6, buttonEvents: 2 },
        { driverName: "Ann", rank: 3, speedEvents: 2, accelEvents: 3, buttonEvents: 1 }
    ]

    function prepare() {
        serverTest.clearExportMessages()
    }

    function openReports() {
        var window = openWindow("ReportsWindow.qml", testCase)
        tevConnection.replyDvrNames(["BUS-1", "BUS-2"])
        tevConnection.replyDriverNames(["Ann", "Bob"])
        tevConnection.replyClassifications([{ id: 3, name: "Reviewed" }, { id: 8, name: "Accident" }])
        return window
    }

    /// Builds the report and returns the filter the connection was given.
    function build(window) {
        tevConnection.clearCalls()
        var before = new Date()
        mouseClick(child(window, "buildReportButton"))
        var after = new Date()
        compare(tevConnection.calls.length, 1, "one request")
        var call = lastCall("generateReport")
        verify(call.hasFilter)
        verify(child(window, "reportOverlay").visible, "the overlay covers the window")
        verify(!child(window, "reportContent").enabled, "the window is disabled")
        call.filter.before = before
        call.filter.after = after
        return call.filter
    }

    function compareChoices(filter, expected) {
        var names = ["reportType", "rankingField", "rankFilter", "dvrName", "driverName", "classificationId", "description"]
        for (var i = 0; i < names.length; ++i)
            compare(filter[names[i]], expected[names[i]], names[i])
    }

    readonly property var fullDetailDefaults: ({
        reportType: 0, rankingField: 0, rankFilter: 0, dvrName: "", driverName: "", classificationId: -1, description: ""
    })

    function withChanges(base, changes) {
        var result = {}
        for (var name in base)
            result[name] = base[name]
        for (var change in changes)
            result[change] = changes[change]
        return result
    }

    function daysBefore(date, days) {
        var start = new Date(date.getTime())
        start.setDate(start.getDate() - days)
        return start
    }

    function test_opensAndAsksForTheNames() {
        tevConnection.clearCalls()
        var window = openWindow("ReportsWindow.qml", testCase)
        compare(window.title, "Reports")
        compare(window.width, 1024)
        compare(window.height, 768)
        compare(window.minimumWidth, 768)
        compare(window.minimumHeight, 300)
        compare(window.modality, Qt.ApplicationModal)
        compare(tevConnection.calls.map(function(c) { return c.call }),
                ["getDvrNames", "getDriverNames", "getClassifications"])
        tevConnection.replyDvrNames(["BUS-1"])
        tevConnection.replyClassifications([{ id: 3, name: "Reviewed" }])
        compare(child(window, "vehicleChoice").listModel.length, 2)
        compare(child(window, "vehicleChoice").selectedText, "<All Vehicles>")
        compare(child(window, "driverChoice").selectedText, "<All Drivers>", "before the names arrive")
        compare(child(window, "tagChoice").listModel[1].value, 3)
        compare(child(window, "tagChoice").selectedText, "<All Classifications>")
        compare(child(window, "timeChoice").selectedText, "Previous 24 hours")
        compare(child(window, "reportTypeChoice").selectedText, "Full Detail")
        // Nothing to show or save before the first report.
        verify(!child(window, "fullResultsTab").visible)
        verify(!child(window, "barGraphTab").visible)
        verify(!child(window, "exportButton").enabled)
    }

    function test_fullDetailPeriods_data() {
        return [
            { tag: "Previous 24 hours", row: 0, days: 1 },
            { tag: "Previous 7 days", row: 1, days: 7 },
            { tag: "Previous 30 days", row: 2, days: 30 },
            { tag: "Previous 60 days", row: 3, days: 60 }
        ]
    }

    // Every choice on its first entry: only the type and the two times.
    function test_fullDetailPeriods(data) {
        var window = openReports()
        chooseRow(child(window, "timeChoice"), data.row)
        compare(child(window, "timeChoice").selectedText, data.tag)
        var filter = build(window)
        compareChoices(filter, fullDetailDefaults)
        verify(filter.endTime.getTime() >= filter.before.getTime() && filter.endTime.getTime() <= filter.after.getTime(),
               "the end is now")
        sameTime(filter.startTime, daysBefore(filter.endTime, data.days), "start")
    }

    function test_fullDetailChoices() {
        var window = openReports()
        chooseRow(child(window, "driverChoice"), 2)
        chooseRow(child(window, "vehicleChoice"), 1)
        chooseRow(child(window, "tagChoice"), 2)
        child(window, "noteField").text = "late"
        var filter = build(window)
        compareChoices(filter, withChanges(fullDetailDefaults, {
            driverName: "Bob", dvrName: "BUS-1", classificationId: 8, description: "late"
        }))
        // Back on the first entries, with the note emptied: nothing of them is sent.
        tevConnection.replyReport([])
        chooseRow(child(window, "driverChoice"), 0)
        chooseRow(child(window, "vehicleChoice"), 0)
        chooseRow(child(window, "tagChoice"), 0)
        child(window, "noteField").text = ""
        compareChoices(build(window), fullDetailDefaults)
    }

    function test_customPeriod() {
        var window = openReports()
        chooseRow(child(window, "timeChoice"), 4)
        compare(child(window, "timeChoice").selectedText, "Custom")
        verify(child(window, "startDate").visible)
        child(window, "startDate").selectedDate = new Date(2023, 0, 9)
        child(window, "startTime").setSelectedTime(7, 5, "AM")
        child(window, "endDate").selectedDate = new Date(2023, 1, 2)
        child(window, "endTime").setSelectedTime(12, 30, "PM")
        var filter = build(window)
        sameTime(filter.startTime, new Date(2023, 0, 9, 7, 5), "start")
        sameTime(filter.endTime, new Date(2023, 1, 2, 12, 30), "end")
    }

    function test_driverRanking_data() {
        return [
            { tag: "All, All", eventRow: 0, rankRow: 0, rankingField: 1, rankFilter: 0 },
            { tag: "Speed, Top 10", eventRow: 1, rankRow: 1, rankingField: 2, rankFilter: 1 },
            { tag: "Acceleration, Bottom 10", eventRow: 2, rankRow: 2, rankingField: 3, rankFilter: 2 },
            { tag: "Driver, Top 10", eventRow: 3, rankRow: 1, rankingField: 4, rankFilter: 1 }
        ]
    }

    function test_driverRanking(data) {
        var window = openReports()
        // Choices of the full detail report are left out of a ranking.
        chooseRow(child(window, "driverChoice"), 1)
        chooseRow(child(window, "vehicleChoice"), 2)
        chooseRow(child(window, "tagChoice"), 1)
        child(window, "noteField").text = "late"
        chooseRow(child(window, "reportTypeChoice"), 1)
        verify(!child(window, "driverChoice").visible)
        verify(child(window, "eventTypeChoice").visible)
        chooseRow(child(window, "eventTypeChoice"), data.eventRow)
        chooseRow(child(window, "rankFilterChoice"), data.rankRow)
        var filter = build(window)
        compareChoices(filter, withChanges(fullDetailDefaults, {
            reportType: 1, rankingField: data.rankingField, rankFilter: data.rankFilter
        }))
        sameTime(filter.startTime, daysBefore(filter.endTime, 1), "start")
    }

    /// Clicks a tab once the tab row has placed the tabs of the report on show.
    function clickTab(window, name) {
        waitForRendering(window.contentItem, 10000)
        var tab = child(window, name)
        verify(tab.visible, name + " shown")
        mouseClick(tab)
        compare(window.shownTab, tab.tab)
    }

    function cellTexts(table) {
        var texts = []
        var items = [table]
        while (items.length > 0) {
            var item = items.shift()
            if (item.text !== undefined && item.visible && String(item.text).length > 0)
                texts.push(String(item.text))
            for (var i = 0; i < item.children.length; ++i)
                items.push(item.children[i])
        }
        return texts
    }

    function columnTitles(table) {
        var titles = []
        for (var i = 0; i < table.columnCount; ++i)
            titles.push(table.getColumn(i).title)
        return titles
    }

    function test_reportShown_data() {
        return [
            { tag: "full detail", typeRow: 0, rows: fullRows, tabs: ["fullResultsTab", "barGraphTab", "pieGraphTab"],
              hidden: ["rankingResultsTab"], table: "fullTable",
              titles: ["Vehicle Name", "Driver", "All Events", "Speed Events", "GForce Events", "Button Events"],
              cells: ["BUS-3", "Cleo", "12", "4", "6", "2"], pie: [13, 12, 8] },
            { tag: "driver ranking", typeRow: 1, rows: rankingRows, tabs: ["rankingResultsTab", "barGraphTab"],
              hidden: ["fullResultsTab", "pieGraphTab"], table: "rankingTable",
              titles: ["Rank", "Driver", "All Events", "Speed Events", "GForce Events", "Button Events"],
              cells: ["2", "Cleo", "12", "4", "6", "2"], pie: [] }
        ]
    }

    function test_reportShown(data) {
        var window = openReports()
        chooseRow(child(window, "reportTypeChoice"), data.typeRow)
        build(window)
        tevConnection.replyReport(data.rows)
        verify(!child(window, "reportOverlay").visible, "the overlay is hidden")
        verify(child(window, "reportContent").enabled)
        for (var i = 0; i < data.tabs.length; ++i)
            verify(child(window, data.tabs[i]).visible, data.tabs[i] + " enabled")
        for (var j = 0; j < data.hidden.length; ++j)
            verify(!child(window, data.hidden[j]).visible, data.hidden[j] + " hidden")
        var table = child(window, data.table)
        verify(table.visible, "the results are shown first")
        compare(table.rowCount, data.rows.length)
        compare(columnTitles(table), data.titles)
        waitForRendering(window.contentItem, 10000)
        var texts = cellTexts(table)
        for (var c = 0; c < data.cells.length; ++c)
            verify(texts.indexOf(data.cells[c]) >= 0, "cell " + data.cells[c] + " in " + texts.join("|"))

        var bars = child(window, "barChart")
        compare(bars.labels, data.rows.map(function(r) { return r.driverName }))
        compare(bars.datasets[0].data, data.rows.map(function(r) { return r.speedEvents }))
        compare(bars.datasets[1].data, data.rows.map(function(r) { return r.accelEvents }))
        compare(bars.datasets[2].data, data.rows.map(function(r) { return r.buttonEvents }))
        compare(child(window, "pieChart").values, data.pie)
        clickTab(window, "barGraphTab")
        verify(bars.visible)
        verify(!table.visible)
        verify(child(window, "exportButton").enabled)
    }

    // The tabs follow the report type chosen when the answer arrives.
    function test_typeChangedWhileWaiting() {
        var window = openReports()
        build(window)
        child(window, "reportTypeChoice").value = 1
        tevConnection.replyReport(rankingRows)
        verify(child(window, "rankingResultsTab").visible)
        verify(!child(window, "pieGraphTab").visible)
        verify(child(window, "rankingTable").visible)
        compare(child(window, "rankingTable").rowCount, 3)
        compare(child(window, "fullTable").rowCount, 0)
    }

    // A new answer replaces the tabs of the previous one.
    function test_secondReportReplacesTheFirst() {
        var window = openReports()
        build(window)
        tevConnection.replyReport(fullRows)
        clickTab(window, "pieGraphTab")
        verify(child(window, "pieChart").visible)
        chooseRow(child(window, "reportTypeChoice"), 1)
        build(window)
        tevConnection.replyReport(rankingRows)
        verify(!child(window, "pieGraphTab").visible)
        verify(!child(window, "fullResultsTab").visible)
        verify(child(window, "rankingTable").visible)
        verify(!child(window, "pieChart").visible)
    }

    function test_exportDialog() {
        var window = openReports()
        var dialog = findChild(window, "exportDialog")
        verify(dialog)
        compare(dialog.title, "Save File")
        compare(dialog.nameFilters, ["CSV files (*.csv)"])
        verify(!dialog.selectExisting, "a save dialog")
    }

    function test_csvExport_data() {
        return [
            { tag: "full detail", typeRow: 0, rows: fullRows, file: "report-full-detail.csv",
              text: "Vehicle Name,Driver,All Events,Speed Events,GForce Events,Button Events\n" +
                    "BUS-1,Ann,6,2,3,1\nBUS-2,Bob,8,7,1,0\nBUS-3,Cleo,12,4,6,2\nBUS-4,Dirk,7,0,2,5\n" },
            { tag: "driver ranking", typeRow: 1, rows: rankingRows, file: "report-driver-ranking.csv",
              text: "Rank,Driver,All Events,Speed Events,GForce Events,Button Events\n" +
                    "1,Bob,8,7,1,0\n2,Cleo,12,4,6,2\n3,Ann,6,2,3,1\n" },
            { tag: "no rows", typeRow: 0, rows: [], file: "report-empty.csv",
              text: "Vehicle Name,Driver,All Events,Speed Events,GForce Events,Button Events\n" }
        ]
    }

    function test_csvExport(data) {
        var window = openReports()
        chooseRow(child(window, "reportTypeChoice"), data.typeRow)
        build(window)
        tevConnection.replyReport(data.rows)
        var path = serverTest.artifactDir + "/" + data.file
        verify(serverTest.removeFile(path))
        window.exportTo("file://" + path)
        compare(serverTest.readFile(path), data.text)
        compare(serverTest.exportMessages.length, 1)
        compare(serverTest.exportMessages[0].success, true)
        compare(serverTest.exportMessages[0].message, "Report exported successfully")
        compare(window.messageText, "")
    }

    function test_failedExportIsReported() {
        var window = openReports()
        build(window)
        tevConnection.replyReport(fullRows)
        var path = serverTest.artifactDir + "/no such folder/report.csv"
        window.exportTo("file://" + path)
        verify(!serverTest.fileExists(path))
        compare(serverTest.exportMessages.length, 1)
        compare(serverTest.exportMessages[0].success, false)
        compare(serverTest.exportMessages[0].message, "Could not export report")
        compare(window.messageText, "Could not export report")
        verify(child(window, "messageText").visible)
        screenshot(window, "reports-window-export-failed")
    }

    function test_unansweredReportTimesOut_data() {
        return [
            { tag: "connected", connected: true },
            // Without a link the request is dropped by the connection.
            { tag: "not connected", connected: false }
        ]
    }

    function test_unansweredReportTimesOut(data) {
        var window = openReports()
        tevConnection.isConnected = data.connected
        compare(tevConnection.replyTimeoutMs, 800, "the fake's short reply limit")
        build(window)
        screenshot(window, "reports-window-waiting")
        tryVerify(function() { return !child(window, "reportOverlay").visible }, 10000, "the overlay goes")
        verify(child(window, "reportContent").enabled, "the window can be used again")
        compare(window.messageText, window.replyTimeoutText)
        verify(child(window, "messageText").visible)
        screenshot(window, "reports-window-timed-out")
        // The next report clears the message; an answer in time shows it as usual.
        build(window)
        compare(window.messageText, "")
        tevConnection.replyReport(fullRows)
        verify(!child(window, "reportOverlay").visible)
        verify(child(window, "fullTable").visible)
        compare(window.messageText, "")
    }

    function waitForChart(chart) {
        tryVerify(function() { return chart.progress === 1 }, 10000, chart.objectName + " drawn")
    }

    function test_screenshots() {
        var window = openReports()
        chooseRow(child(window, "driverChoice"), 1)
        build(window)
        tevConnection.replyReport(fullRows)
        screenshot(window, "reports-window-full-detail")
        clickTab(window, "barGraphTab")
        waitForChart(child(window, "barChart"))
        screenshot(window, "reports-window-bar-graph")
        clickTab(window, "pieGraphTab")
        waitForChart(child(window, "pieChart"))
        screenshot(window, "reports-window-pie-graph")

        chooseRow(child(window, "reportTypeChoice"), 1)
        chooseRow(child(window, "eventTypeChoice"), 1)
        chooseRow(child(window, "rankFilterChoice"), 1)
        build(window)
        tevConnection.replyReport(rankingRows)
        screenshot(window, "reports-window-ranking")
        clickTab(window, "barGraphTab")
        waitForChart(child(window, "barChart"))
        screenshot(window, "reports-window-ranking-bar-graph")
        chooseRow(child(window, "timeChoice"), 4)
        mouseClick(child(window, "startDate"))
        screenshot(window, "reports-window-custom-calendar")
    }
}
