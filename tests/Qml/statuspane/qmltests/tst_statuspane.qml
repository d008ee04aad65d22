import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The vehicle-status pane over a fake connection: when it asks for the status
// list, what each row and the details show, which vehicle stays selected, and
// what a double-click asks for.
StatusPaneTestCase {
    id: testCase
    name: "StatusPane"

    property var host: null
    property var pane: null

    Component {
        id: hostComponent
        Window {
            width: 384
            height: 640
            color: "black"
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function prepare() {
        tevConnection.replyTimeoutMs = 30000
        tevConnection.isConnected = true
        tevConnection.linkState = 3
        tevConnection.clearCalls()
        nvrFileManager.clear()
        host = createTemporaryObject(hostComponent, testCase)
        host.show()
        var component = Qt.createComponent("qrc:/Qml/TEVStatusPane.qml")
        compare(component.status, Component.Ready, component.errorString())
        pane = component.createObject(host.contentItem, { width: host.width, height: host.height })
        verify(pane)
        tryVerify(function() { return host.visible }, 10000)
        waitForRendering(host.contentItem, 10000)
    }

    function tidy() {
        if (pane && pane.monitorWindow)
            pane.monitorWindow.close()
        // Before its window, which would leave it without a parent to lay out in.
        if (pane)
            pane.destroy()
        pane = null
        wait(0)
        tevConnection.isConnected = false
        tevConnection.linkState = 0
    }

    function statusRequests() {
        return tevConnection.callsOf("getStatusList").length
    }

    function tick() {
        pane.pollTimer.triggered()
    }

    function minutesAgo(minutes) {
        return new Date(Date.now() - minutes * 60000)
    }

    function rowItem(index) {
        var list = child(host, "vehicleList")
        list.forceLayout()
        var item = list.itemAtIndex(index)
        verify(item, "row " + index)
        return item
    }

    function textOf(name) {
        return child(host, name).text
    }

    function test_pollsEveryFiveSeconds() {
        verify(pane.pollTimer.running)
        verify(pane.pollTimer.repeat)
        compare(pane.pollTimer.interval, 5000)
    }

    function test_pollingGate() {
        tick()
        compare(statusRequests(), 1, "shown and connected: asks")
        verify(pane.requestPending)
        tick()
        tick()
        compare(statusRequests(), 1, "nothing more while the answer is pending")

        tevConnection.replyStatusList([])
        verify(!pane.requestPending, "the answer clears the mark")
        tick()
        compare(statusRequests(), 2)

        pane.visible = false
        tevConnection.replyStatusList([])
        tick()
        compare(statusRequests(), 2, "hidden: nothing")
        pane.visible = true

        tevConnection.isConnected = false
        tick()
        compare(statusRequests(), 2, "disconnected: nothing")
        tevConnection.isConnected = true
        tick()
        compare(statusRequests(), 3)
    }

    function test_lostAnswerDoesNotStopPolling_data() {
        return [
            { tag: "link dropped and made again", drop: function() {
                tevConnection.isConnected = false
                tevConnection.linkState = 0
                tevConnection.linkState = 1
                tevConnection.linkState = 2
                tevConnection.linkState = 3
                tevConnection.isConnected = true
            } },
            { tag: "link state change only", drop: function() {
                tevConnection.linkState = 1
                tevConnection.linkState = 3
            } },
            { tag: "connected flag change only", drop: function() {
                tevConnection.isConnected = false
                tevConnection.isConnected = true
            } }
        ]
    }

    function test_lostAnswerDoesNotStopPolling(data) {
        tick()
        compare(statusRequests(), 1)
        verify(pane.requestPending)
        // The answer is lost with the link; the pane asks again on the new one.
        data.drop()
        verify(!pane.requestPending)
        tick()
        compare(statusRequests(), 2)
    }

    function test_rowTexts_data() {
        return [
            { tag: "connected, rate 0", status: { connected: true }, text: "Connected", white: true },
            { tag: "connected, completed", status: { connected: true, completed: true }, text: "Complete", white: true },
            { tag: "connected, files remaining", status: { connected: true, progressFilesRemaining: 4 }, text: "", white: true },
            { tag: "rate 1023", status: { connected: true, progressLastRate: 1023 }, text: "1023.00 B/s", white: true },
            { tag: "rate 1048576", status: { connected: true, progressLastRate: 1048576 }, text: "1.00 MB/s", white: true },
            { tag: "seen 36 hours ago", status: { connected: false, lastConnected: minutesAgo(2160) },
              text: "Last seen 2 days ago", white: false },
            { tag: "seen 10 minutes ago", status: { connected: false, lastConnected: minutesAgo(10) },
              text: "Last seen today", white: false },
            { tag: "never seen", status: { connected: false }, text: "Never seen", white: false }
        ]
    }

    function test_rowTexts(data) {
        var status = data.status
        status.vehicleName = "BUS-7"
        tevConnection.replyStatusList([status])
        var row = rowItem(0)
        compare(row.statusText, data.text)
        var texts = []
        for (var i = 0; i < row.children.length; ++i) {
            if (row.children[i].text !== undefined) {
                texts.push(row.children[i].text)
                compare(Qt.colorEqual(row.children[i].color, data.white ? "white" : "gray"), true, "row colour")
            }
        }
        compare(texts, ["BUS-7", data.text])
    }

    function test_details() {
        tevConnection.replyStatusList([
            { vehicleName: "BUS-1", connected: true, status: "Downloading 3 files", firmware: "4.2.1",
              lastConnected: new Date(2020, 2, 31, 13, 5, 9), progressProgress: 25, progressTotalDownload: 200 },
            { vehicleName: "BUS-2", connected: false, lastCompleted: new Date(2021, 0, 2, 0, 7, 0) }
        ])
        compare(pane.selectedIndex, -1, "nothing chosen yet")
        mouseClick(rowItem(0))
        compare(pane.selectedName, "BUS-1")
        compare(textOf("detailName"), "BUS-1")
        compare(textOf("detailConnected"), "Connected: True")
        compare(textOf("detailLastConnection"), "Last Connection: 3/31/2020 1:05:09 PM")
        compare(textOf("detailLastCompleted"), "Last Completed: Never")
        compare(textOf("detailFirmware"), "Firmware: 4.2.1")
        compare(textOf("detailStatus"), "Downloading 3 files")
        compare(child(host, "downloadProgress").value, 12.5)
        compare(textOf("connectionText"), "Storage connection status: Connected")

        mouseClick(rowItem(1))
        compare(textOf("detailConnected"), "Connected: False")
        compare(textOf("detailLastConnection"), "Last Connection: Never")
        compare(textOf("detailLastCompleted"), "Last Completed: 1/2/2021 12:07:00 AM")
        compare(child(host, "downloadProgress").value, 0)

        tevConnection.isConnected = false
        compare(textOf("connectionText"), "Storage connection status: Disconnected")
    }

    function fleet(names) {
        return names.map(function(name) { return { vehicleName: name, connected: true } })
    }

    function test_selectionKeptByName() {
        tevConnection.replyStatusList(fleet(["Alpha", "Bravo", "Charlie"]))
        mouseClick(rowItem(1))
        compare(pane.selectedName, "Bravo")
        tevConnection.replyStatusList(fleet(["Aaron", "Alpha", "Bravo", "Charlie"]))
        compare(pane.selectedIndex, 2, "the vehicle, not the row number, stays selected")
        compare(textOf("detailName"), "Bravo")
        tevConnection.replyStatusList(fleet(["Alpha", "Charlie"]))
        compare(pane.selectedIndex, -1, "a vehicle gone leaves nothing selected")
        compare(textOf("detailName"), "")
    }

    function test_searchField() {
        tevConnection.replyStatusList(fleet(["Alpha", "bravo-2", "Bravo-1", "Charlie"]))
        mouseClick(rowItem(3))
        var input = inputOf(child(host, "searchField"))
        input.text = "b"
        compare(pane.selectedIndex, 1, "the first name beginning with the text, case ignored")
        input.text = "bravo-1"
        compare(pane.selectedName, "Bravo-1")
        tevConnection.replyStatusList(fleet(["Bravo-1", "Zed", "bravo-1x"]))
        compare(pane.selectedIndex, 0)
        pane.searchText = "zulu"
        tevConnection.replyStatusList(fleet(["Alpha", "Bravo-1"]))
        compare(pane.selectedIndex, 0, "no match: the first row")
    }

    function test_listReplacementKeepsScroll() {
        var names = []
        for (var i = 0; i < 60; ++i)
            names.push("BUS-" + (100 + i))
        tevConnection.replyStatusList(fleet(names))
        var list = child(host, "vehicleList")
        list.contentY = 300
        tevConnection.replyStatusList(fleet(names))
        compare(list.contentY, 300)
    }

    function test_doubleClickAsksForVehicleDays() {
        tevConnection.replyStatusList(fleet(["Alpha", "Bravo"]))
        pane.searchFilter.startTime = new Date(2020, 0, 1)
        mouseDoubleClickSequence(rowItem(1))
        var asked = tevConnection.callsOf("getRecordDays")
        compare(asked.length, 1)
        compare(asked[0].hasFilter, true)
        compare(asked[0].dvrName, "Bravo")
        compare(asked[0].startValid, false, "the filter was cleared first")
        compare(asked[0].endValid, false)
        compare(pane.selectedName, "Bravo")
    }

    function test_opensMonitor() {
        tevConnection.replyStatusList([
            { vehicleName: "BUS-1", connected: true, progressLastRate: 1536, status: "Downloading",
              lastConnected: minutesAgo(1), progressProgress: 60, progressTotalDownload: 100, firmware: "4.2.1" },
            { vehicleName: "BUS-2", connected: true, completed: true },
            { vehicleName: "BUS-3", connected: true },
            { vehicleName: "BUS-4", connected: false, lastConnected: minutesAgo(2160) },
            { vehicleName: "BUS-5", connected: false }
        ])
        mouseClick(rowItem(0))
        waitForRendering(host.contentItem, 10000)
        screenshot(host, "status-pane")

        mouseClick(child(host, "scheduledDownloadsButton"))
        var monitor = pane.monitorWindow
        verify(monitor, "monitor window open")
        tryVerify(function() { return monitor.visible }, 10000)
        compare(monitor.width, 800)
        compare(monitor.height, 600)
        compare(monitor.title, oemManager.productName)
        compare(monitor.modality, Qt.ApplicationModal)
        verify(monitor.scheduledDownloads)
        compare(monitor.scheduledDownloads.statusPane, pane)
        monitor.close()
        tryVerify(function() { return pane.monitorWindow === null }, 10000)
    }
}
