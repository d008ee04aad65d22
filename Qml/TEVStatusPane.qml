import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import net.varnetsoftware.nvr 1.0
import "."
import "Controls"
import "TevStatusText.js" as StatusText

// The download status of every vehicle on the storage server, asked for every
// five seconds while the pane is shown and the link is up. Opens the monitor
// window with the scheduled downloads.
Rectangle {
    id: pane

    /// The last status list, one `TevStatus` per vehicle.
    property var statusList: []
    /// A status request is waiting for its answer; a change of the link clears
    /// it, so that a lost answer never stops the polling.
    property bool requestPending: false
    property string selectedName: ""
    readonly property int selectedIndex: vehicleList.currentIndex
    readonly property var selectedStatus: selectedIndex >= 0 && selectedIndex < statusList.length
                                          ? statusList[selectedIndex] : null
    /// The time the texts are reckoned from, renewed with every list.
    property date now: new Date()
    /// The search filter of the recording days asked for from here.
    readonly property alias searchFilter: paneFilter
    property alias searchText: searchField.text
    readonly property alias pollTimer: pollTimer
    /// The monitor window while it is open.
    property var monitorWindow: null

    /// A recording chosen in the monitor window is to be played.
    signal playFile(var file)

    color: oemManager.darkGray

    function poll() {
        if (!StatusText.shouldRequest(pane.visible, tevConnection.isConnected, requestPending))
            return false
        requestPending = true
        tevConnection.getStatusList()
        return true
    }

    function names(list) {
        var result = []
        for (var i = 0; i < list.length; ++i)
            result.push(list[i].vehicleName)
        return result
    }

    function applySelection() {
        var index = StatusText.selectionIndex(names(statusList), searchField.text, selectedName)
        vehicleList.currentIndex = index
        if (index >= 0)
            selectedName = statusList[index].vehicleName
    }

    function replaceList(list) {
        var scroll = vehicleList.contentY
        now = new Date()
        statusList = list ? list : []
        applySelection()
        vehicleList.contentY = Math.max(0, Math.min(scroll, vehicleList.contentHeight - vehicleList.height))
    }

    function select(index) {
        if (index < 0 || index >= statusList.length)
            return
        vehicleList.currentIndex = index
        selectedName = statusList[index].vehicleName
    }

    // clear() keeps the times, and a day asked for from the monitor window would
    // otherwise narrow every later request of the pane.
    function resetFilter(name) {
        paneFilter.clear()
        paneFilter.startTime = new Date(NaN)
        paneFilter.endTime = new Date(NaN)
        paneFilter.dvrName = name
    }

    /// The file list shows the recording days of the vehicle.
    function showVehicleDays(name) {
        resetFilter(name)
        tevConnection.getRecordDays(paneFilter)
    }

    /// The file list shows the recording days of one vehicle's local day.
    function showVehicleDay(name, startTime, endTime) {
        resetFilter(name)
        paneFilter.startTime = startTime
        paneFilter.endTime = endTime
        tevConnection.getRecordDays(paneFilter)
    }

    function openMonitor() {
        if (monitorWindow)
            return monitorWindow
        var component = Qt.createComponent("TevMonitor/TevMonitorWindow.qml")
        if (component.status !== Component.Ready) {
            console.warn("Cannot open the monitor window:", component.errorString())
            return null
        }
        var window = component.createObject(pane, { statusPane: pane })
        if (!window)
            return null
        monitorWindow = window
        window.visibleChanged.connect(function() {
            if (!window.visible) {
                if (monitorWindow === window)
                    monitorWindow = null
                window.destroy()
            }
        })
        window.show()
        return window
    }

    FileSearchFilter {
        id: paneFilter
    }

    Timer {
        id: pollTimer
        interval: StatusText.pollIntervalMs
        repeat: true
        running: true
        onTriggered: pane.poll()
    }

    Connections {
        target: tevConnection
        function onStatusListReceived(statusList) {
            pane.requestPending = false
            pane.replaceList(statusList)
        }
        function onIsConnectedChanged() { pane.requestPending = false }
        function onLinkStateChanged() { pane.requestPending = false }
    }

    Column {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 6

        Text {
            objectName: "connectionText"
            text: StatusText.connectionText(tevConnection.isConnected)
            textFormat: Text.PlainText
            color: "white"
            font.pointSize: 10
        }
        CustomButton {
            objectName: "scheduledDownloadsButton"
            text: "Scheduled Downloads"
            buttonWidth: 180
            onButtonClicked: pane.openMonitor()
        }
    }

    Rectangle {
        id: listFrame
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: searchRow.top
        anchors.margins: 8
        color: "transparent"
        border.color: oemManager.lightGray

        ListView {
            id: vehicleList
            objectName: "vehicleList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            currentIndex: -1
            model: pane.statusList
            boundsBehavior: Flickable.StopAtBounds
            highlightFollowsCurrentItem: false

            delegate: Rectangle {
                objectName: "vehicleRow"
                readonly property string statusText: StatusText.statusText(modelData, pane.now)
                width: vehicleList.width
                height: 22
                color: index === vehicleList.currentIndex ? oemManager.accentColor : "transparent"

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 6
                    anchors.right: rowStatus.left
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.vehicleName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: modelData.connected ? "white" : "gray"
                }
                Text {
                    id: rowStatus
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.statusText
                    textFormat: Text.PlainText
                    color: modelData.connected ? "white" : "gray"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: pane.select(index)
                    onDoubleClicked: {
                        pane.select(index)
                        pane.showVehicleDays(modelData.vehicleName)
                    }
                }
            }
        }
    }

    Row {
        id: searchRow
        anchors.left: parent.left
        anchors.bottom: details.top
        anchors.margins: 8
        spacing: 6
        height: 26

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Search:"
            color: "white"
        }
        CustomTextField {
            id: searchField
            objectName: "searchField"
            textFieldwidth: 200
            width: 200
            onTextChanged: if (text.length > 0) pane.applySelection()
        }
    }

    Column {
        id: details
        objectName: "details"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        spacing: 4

        readonly property var status: pane.selectedStatus

        Text {
            objectName: "detailName"
            width: parent.width
            text: details.status ? details.status.vehicleName : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pointSize: 16
        }
        Text {
            objectName: "detailConnected"
            text: "Connected: " + (details.status ? (details.status.connected ? "True" : "False") : "")
            color: "white"
        }
        Text {
            objectName: "detailLastConnection"
            text: "Last Connection: " + (details.status
                                         ? StatusText.dateTimeText(details.status.lastConnected, "Never") : "")
            color: "white"
        }
        Text {
            objectName: "detailLastCompleted"
            text: "Last Completed: " + (details.status
                                        ? StatusText.dateTimeText(details.status.lastCompleted, "Never") : "")
            color: "white"
        }
        Text {
            objectName: "detailFirmware"
            width: parent.width
            text: "Firmware: " + (details.status ? details.status.firmware : "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
        }
        Text {
            text: "Download progress:"
            color: "white"
        }
        ProgressBar {
            id: progressBar
            objectName: "downloadProgress"
            width: parent.width
            minimumValue: 0
            maximumValue: 100
            value: details.status ? StatusText.progressPercent(details.status.progressProgress,
                                                               details.status.progressTotalDownload) : 0
            style: Style.indtProgressStyle
        }
        Text {
            text: "Status:"
            color: "white"
        }
        Text {
            objectName: "detailStatus"
            width: parent.width
            text: details.status ? details.status.status : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
        }
    }
}
