import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import "qrc:/Qml/TevMonitor/ScheduledDownloadsLogic.js" as Logic

// The monitor window's scheduled downloads over a fake connection: the pages and
// their requests, the order of the rows, the search filter, adding and removing
// with the confirmation, a request left unanswered, and playing a downloaded row.
StatusPaneTestCase {
    id: testCase
    name: "ScheduledDownloads"

    property var host: null
    property var pane: null
    property var monitor: null
    property var page: null

    Component {
        id: hostComponent
        Window {
            width: 384
            height: 640
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function prepare() {
        tevConnection.replyTimeoutMs = 30000
        tevConnection.isConnected = true
        tevConnection.clearCalls()
        nvrFileManager.clear()
    }

    /// The pane (not shown, so that it asks for nothing) and the monitor it opens.
    function openMonitor() {
        host = createTemporaryObject(hostComponent, testCase)
        var component = Qt.createComponent("qrc:/Qml/TEVStatusPane.qml")
        compare(component.status, Component.Ready, component.errorString())
        pane = component.createObject(host.contentItem, { width: host.width, height: host.height })
        verify(pane)
        monitor = pane.openMonitor()
        verify(monitor, "monitor window")
        tryVerify(function() { return monitor.visible }, 10000)
        tryVerify(function() { return monitor.scheduledDownloads !== null }, 10000, "page loaded")
        page = monitor.scheduledDownloads
        waitForRendering(monitor.contentItem, 10000)
        return page
    }

    function tidy() {
        if (monitor) {
            if (page && page.confirmWindow.visible)
                page.confirmWindow.close()
            monitor.close()
        }
        monitor = null
        page = null
        // Before its window, which would leave it without a parent to lay out in.
        if (pane)
            pane.destroy()
        pane = null
        wait(0)
        tevConnection.replyTimeoutMs = 30000
        tevConnection.isConnected = false
    }

    function item(name) {
        var found = findChild(monitor.contentItem, name)
        verify(found, "item " + name)
        return found
    }

    function searches() {
        return tevConnection.callsOf("getScheduledDownloads")
    }

    function lastSearch() {
        var all = searches()
        verify(all.length > 0, "a search was sent")
        return all[all.length - 1]
    }

    function at(hour, minute) {
        return new Date(2024, 4, 6, hour, minute || 0, 0)
    }

    function waiting(name, start) {
        return { vehicleName: name, status: 0, startTime: start, endTime: new Date(start.getTime() + 3600000) }
    }

    function downloaded(name, start, fileName) {
        return { vehicleName: name, status: 1, startTime: start, endTime: new Date(start.getTime() + 3600000),
                 filePath: "D:\\video\\" + fileName }
    }

    function rowsOf(count) {
        var rows = []
        for (var i = 0; i < count; ++i)
            rows.push(waiting("BUS-" + i, at(0, i)))
        return rows
    }

    function answerSearch(rows, total) {
        tevConnection.replySdList(rows, total)
        verify(!page.busy, "the answer uncovers the page")
    }

    function tableRow(index) {
        var list = page.table.__listView
        list.forceLayout()
        var row = list.itemAtIndex(index)
        verify(row, "table row " + index)
        return row.mapToItem(page.table, 20, row.height / 2)
    }

    function clickRow(index, modifiers) {
        var point = tableRow(index)
        mouseClick(page.table, point.x, point.y, Qt.LeftButton, modifiers || Qt.NoModifier)
    }

    /// A page number entered in the page field, as its editing finishes.
    function setPageField(text) {
        var field = item("pageField")
        field.text = text
        field.editingFinished()
    }

    function test_startsWithNamesAndFirstPage() {
        var before = new Date()
        openMonitor()
        compare(tevConnection.callsOf("getDvrNames").length, 1)
        compare(searches().length, 1)
        var first = lastSearch()
        compare(first.firstResult, 0)
        compare(first.resultsPerPage, 50)
        compare(first.dvrName, "")
        compare(first.startValid, false)
        compare(first.endValid, false)
        compare(first.dlOnly, false, "any status")
        verify(page.busy)
        compare(item("busyText").text, "Loading Scheduled Downloads")
        verify(item("busyOverlay").visible)
        verify(!item("refreshButton").enabled, "the page is disabled behind the cover")

        var start = item("addStart").selectedTime.getTime()
        var end = item("addEnd").selectedTime.getTime()
        verify(Math.abs(end - before.getTime()) < 60000, "add panel ends now")
        verify(Math.abs(end - start - 3600000) < 1000, "and starts an hour before")

        answerSearch([], 0)
        verify(!item("busyOverlay").visible)
        verify(item("refreshButton").enabled)
        compare(inputOf(item("pageField")).text, "0")
        compare(item("pageCountText").text, "of 0")
        mouseClick(item("nextPageButton"))
        mouseClick(item("previousPageButton"))
        compare(searches().length, 1, "no page to move to")
    }

    function test_pagesOf120Rows() {
        openMonitor()
        answerSearch(rowsOf(50), 120)
        compare(item("pageCountText").text, "of 3")
        compare(inputOf(item("pageField")).text, "1")

        mouseClick(item("nextPageButton"))
        compare(lastSearch().firstResult, 50)
        answerSearch(rowsOf(50), 120)
        compare(inputOf(item("pageField")).text, "2")

        setPageField("3")
        compare(searches().length, 3)
        compare(lastSearch().firstResult, 100, "the third page")
        compare(lastSearch().resultsPerPage, 50)
        answerSearch(rowsOf(20), 120)
        compare(inputOf(item("pageField")).text, "3")
        compare(page.table.rowCount, 20)

        mouseClick(item("nextPageButton"))
        compare(searches().length, 3, "no page after the last")
        setPageField("3")
        setPageField("4")
        setPageField("0")
        compare(searches().length, 3, "the page on show and pages outside 1 to 3 are not loaded")
        compare(inputOf(item("pageField")).text, "3")

        mouseClick(item("previousPageButton"))
        compare(lastSearch().firstResult, 50)
        answerSearch(rowsOf(50), 120)
        mouseClick(item("refreshButton"))
        compare(lastSearch().firstResult, 0, "Refresh goes back to the first page")
    }

    function test_rowsSorted() {
        openMonitor()
        answerSearch([
            downloaded("D-late", at(1), "BUS-240506-090000-091500-x.nvr"),
            waiting("W-late", at(14)),
            downloaded("D-early", at(23), "BUS-240506-070000-071500-x.nvr"),
            waiting("W-early", at(8, 30))
        ], 4)
        var model = page.table.model
        compare(model.map(function(r) { return r.vehicle }), ["W-early", "W-late", "D-early", "D-late"])
        compare(model[0].date, "05/06/2024")
        compare(model[0].start, "8:30 am")
        compare(model[0].end, "9:30 am")
        compare(model[0].status, "Scheduled")
        compare(model[2].start, "7:00 am", "a downloaded row shows its file's times")
        compare(model[2].end, "7:15 am")
        compare(model[2].status, "Downloaded")
        waitForRendering(monitor.contentItem, 10000)
        screenshot(monitor, "scheduled-downloads")
    }

    function test_searchFilter_data() {
        return [
            { tag: "no box ticked", vehicle: false, time: false },
            { tag: "vehicle", vehicle: true, time: false },
            { tag: "date/time", vehicle: false, time: true },
            { tag: "both", vehicle: true, time: true }
        ]
    }

    function test_searchFilter(data) {
        openMonitor()
        tevConnection.replyDvrNames(["Alpha", "Bravo"])
        answerSearch([], 0)
        item("vehicleFilter").value = 1
        item("startDate").selectedDate = new Date(2024, 4, 6, 13, 0, 0)
        item("startTime").selectedTime = new Date(2000, 0, 1, 8, 15, 30)
        item("endDate").selectedDate = new Date(2024, 4, 8, 2, 0, 0)
        item("endTime").selectedTime = new Date(2000, 0, 1, 17, 45, 5)
        if (data.vehicle)
            mouseClick(item("vehicleFilterBox"))
        if (data.time)
            mouseClick(item("timeFilterBox"))
        mouseClick(item("refreshButton"))
        var sent = lastSearch()
        compare(sent.firstResult, 0)
        compare(sent.resultsPerPage, 50)
        compare(sent.dvrName, data.vehicle ? "Bravo" : "")
        compare(sent.startValid, data.time)
        compare(sent.endValid, data.time)
        if (data.time) {
            compare(sent.startTime.getTime(), new Date(2024, 4, 6, 8, 15, 30).getTime())
            compare(sent.endTime.getTime(), new Date(2024, 4, 8, 17, 45, 5).getTime())
        }
    }

    function test_add_data() {
        return [
            { tag: "same vehicle as the search: searched again", searchVehicle: 1, again: true },
            { tag: "another vehicle: not searched", searchVehicle: 0, again: false }
        ]
    }

    function test_add(data) {
        openMonitor()
        tevConnection.replyDvrNames(["Alpha", "Bravo"])
        answerSearch(rowsOf(50), 120)
        mouseClick(item("nextPageButton"))
        answerSearch(rowsOf(50), 120)
        item("vehicleFilter").value = data.searchVehicle
        item("addVehicle").value = 1
        item("addDate").selectedDate = new Date(2024, 6, 1, 22, 0, 0)
        item("addStart").selectedTime = new Date(2000, 0, 1, 9, 30, 0)
        item("addEnd").selectedTime = new Date(2000, 0, 1, 10, 45, 15)
        var before = searches().length
        mouseClick(item("addButton"))
        var added = tevConnection.callsOf("addScheduledDownload")
        compare(added.length, 1)
        compare(added[0].vehicle, "Bravo")
        compare(added[0].startTime.getTime(), new Date(2024, 6, 1, 9, 30, 0).getTime())
        compare(added[0].endTime.getTime(), new Date(2024, 6, 1, 10, 45, 15).getTime())
        verify(page.busy)
        compare(item("busyText").text, "Adding Scheduled Download")

        tevConnection.replyDownloadScheduled()
        compare(searches().length, before + (data.again ? 1 : 0))
        if (data.again) {
            compare(lastSearch().firstResult, 50, "the current page again")
            compare(item("busyText").text, "Loading Scheduled Downloads")
            answerSearch(rowsOf(50), 120)
        } else {
            verify(!page.busy)
        }
    }

    function test_removeWithConfirmation() {
        openMonitor()
        answerSearch([waiting("A", at(1)), waiting("B", at(2)), waiting("C", at(3))], 3)
        mouseClick(item("removeButton"))
        verify(!page.confirmWindow.visible, "nothing selected: nothing to confirm")

        clickRow(0)
        clickRow(2, Qt.ControlModifier)
        compare(page.table.selection.count, 2)
        mouseClick(item("removeButton"))
        var confirm = page.confirmWindow
        tryVerify(function() { return confirm.visible }, 10000)
        compare(confirm.title, "Confirm Delete")
        waitForRendering(confirm.contentItem, 10000)
        mouseClick(findChild(confirm.contentItem, "confirmNo"))
        tryVerify(function() { return !confirm.visible }, 10000)
        compare(tevConnection.callsOf("removeScheduledDownloads").length, 0, "No removes nothing")

        mouseClick(item("removeButton"))
        tryVerify(function() { return confirm.visible }, 10000)
        waitForRendering(confirm.contentItem, 10000)
        mouseClick(findChild(confirm.contentItem, "confirmYes"))
        tryVerify(function() { return !confirm.visible }, 10000)
        var removed = tevConnection.callsOf("removeScheduledDownloads")
        compare(removed.length, 1)
        compare(removed[0].vehicles, ["A", "C"])
        compare(item("busyText").text, "Removing Scheduled Downloads")

        var before = searches().length
        tevConnection.replyDownloadsRemoved()
        compare(searches().length, before + 1, "the page is searched again")
        compare(lastSearch().firstResult, 0)
        answerSearch([waiting("B", at(2))], 1)
    }

    function test_unansweredRequest_data() {
        return [
            { tag: "search", start: function() {} , text: "Loading Scheduled Downloads" },
            { tag: "add", start: function() {
                answerSearch([], 0)
                tevConnection.replyDvrNames(["Alpha"])
                mouseClick(item("addButton"))
            }, text: "Adding Scheduled Download" },
            { tag: "remove", start: function() {
                answerSearch([waiting("A", at(1))], 1)
                clickRow(0)
                mouseClick(item("removeButton"))
                tryVerify(function() { return page.confirmWindow.visible }, 10000)
                waitForRendering(page.confirmWindow.contentItem, 10000)
                mouseClick(findChild(page.confirmWindow.contentItem, "confirmYes"))
            }, text: "Removing Scheduled Downloads" }
        ]
    }

    function test_unansweredRequest(data) {
        tevConnection.replyTimeoutMs = 400
        openMonitor()
        data.start()
        verify(page.busy)
        compare(item("busyText").text, data.text)
        compare(page.requestTimer.interval, 400, "the connection's reply limit")
        tryVerify(function() { return !page.busy }, 10000, "uncovered after the reply limit")
        verify(item("refreshButton").enabled)
        compare(item("messageText").text, Logic.noAnswerText)
        waitForRendering(monitor.contentItem, 10000)
        screenshot(monitor, "scheduled-downloads-no-answer-" + data.tag)

        mouseClick(item("refreshButton"))
        compare(item("messageText").text, "", "a new request clears the line")
        answerSearch([], 0)
    }

    function test_answerInTimeKeepsQuiet() {
        tevConnection.replyTimeoutMs = 400
        openMonitor()
        answerSearch([], 0)
        verify(!page.requestTimer.running, "an answer stops the reply limit")
        compare(item("messageText").text, "")
    }

    function test_doubleClickPlaysDownloadedRow() {
        openMonitor()
        var played = createTemporaryObject(spyComponent, testCase, { target: pane, signalName: "playFile" })
        answerSearch([
            waiting("BUS-1", at(8)),
            downloaded("BUS-2", new Date(2024, 4, 6, 23, 30, 0), "BUS2-240507-001500-003000-x.nvr")
        ], 2)
        var firstPoint = tableRow(0)
        mouseDoubleClickSequence(page.table, firstPoint.x, firstPoint.y)
        compare(played.count, 0, "a row not downloaded does nothing")
        compare(nvrFileManager.createdPaths.length, 0)
        compare(tevConnection.callsOf("getRecordDays").length, 0)

        var point = tableRow(1)
        mouseDoubleClickSequence(page.table, point.x, point.y)
        compare(nvrFileManager.createdPaths, ["D:\\video\\BUS2-240507-001500-003000-x.nvr"])
        compare(played.count, 1)
        compare(played.signalArguments[0][0].fileName, "BUS2-240507-001500-003000-x.nvr")
        var asked = tevConnection.callsOf("getRecordDays")
        compare(asked.length, 1)
        compare(asked[0].dvrName, "BUS-2")
        compare(asked[0].startTime.getTime(), new Date(2024, 4, 6, 0, 0, 0).getTime(), "the scheduled start's day")
        compare(asked[0].endTime.getTime(), new Date(2024, 4, 6, 23, 59, 59).getTime())
    }
}
