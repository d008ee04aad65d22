import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import net.varnetsoftware.nvr 1.0
import ".."
import "../Controls"
import "ScheduledDownloadsLogic.js" as Logic

// The storage server's scheduled downloads, 50 to a page: searched by vehicle and
// time, added and removed. The page is covered while it waits for the server; a
// request left unanswered for the connection's reply limit uncovers it again.
Item {
    id: page

    /// The vehicle-status pane: a played recording goes through it, and its
    /// filter shows the recording's day in the file list.
    property var statusPane: null
    property int totalResults: 0
    property int currentPage: 1
    readonly property int pageCount: Logic.pageCount(totalResults)
    /// The rows on show, in the table's order.
    property var rows: []
    property var vehicleChoices: []
    /// The text of the cover while a request waits; empty when none does.
    property string busyText: ""
    readonly property bool busy: busyText !== ""
    /// A line about the last request that went wrong.
    property string message: ""
    readonly property alias searchFilter: sdFilter
    readonly property alias table: table
    readonly property alias confirmWindow: confirmWindow
    readonly property alias requestTimer: requestTimer

    Component.onCompleted: {
        tevConnection.getDvrNames()
        var now = new Date()
        addDate.selectedDate = now
        addStart.selectedTime = new Date(now.getTime() - 3600 * 1000)
        addEnd.selectedTime = now
        search(1)
    }

    function showBusy(text) {
        message = ""
        busyText = text
        requestTimer.restart()
    }

    function hideBusy() {
        requestTimer.stop()
        busyText = ""
    }

    function noAnswer() {
        hideBusy()
        message = Logic.noAnswerText
    }

    function search(pageNumber) {
        currentPage = pageNumber
        var values = Logic.searchValues(pageNumber,
                                        vehicleFilterBox.checked, vehicleFilter.selectedText,
                                        timeFilterBox.checked, startDate.selectedDate, startTime.selectedTime,
                                        endDate.selectedDate, endTime.selectedTime)
        sdFilter.clear()
        sdFilter.firstResult = values.firstResult
        sdFilter.resultsPerPage = values.resultsPerPage
        if (values.dvrName !== undefined)
            sdFilter.dvrName = values.dvrName
        if (values.startTime !== undefined) {
            sdFilter.startTime = values.startTime
            sdFilter.endTime = values.endTime
        }
        showBusy("Loading Scheduled Downloads")
        tevConnection.getScheduledDownloads(sdFilter)
    }

    function refresh() {
        search(1)
    }

    function stepPage(delta) {
        var next = Logic.steppedPage(currentPage, delta, pageCount)
        if (next > 0)
            search(next)
    }

    function pageTyped(text) {
        var wanted = Logic.typedPage(text, currentPage, pageCount)
        if (wanted > 0)
            search(wanted)
        else
            pageField.text = String(Logic.pageFieldValue(currentPage, totalResults))
    }

    function addDownload() {
        var vehicle = addVehicle.selectedText
        if (vehicle === "") {
            message = "Please choose a vehicle."
            return
        }
        showBusy("Adding Scheduled Download")
        tevConnection.addScheduledDownload(vehicle,
                                           Logic.atTimeOfDay(addDate.selectedDate, addStart.selectedTime),
                                           Logic.atTimeOfDay(addDate.selectedDate, addEnd.selectedTime))
    }

    function selectedRows() {
        var selected = []
        table.selection.forEach(function(index) {
            if (index >= 0 && index < rows.length)
                selected.push(rows[index])
        })
        return selected
    }

    function askRemove() {
        if (selectedRows().length === 0)
            return
        confirmWindow.show()
    }

    function removeSelected() {
        confirmWindow.close()
        var selected = selectedRows()
        if (selected.length === 0)
            return
        showBusy("Removing Scheduled Downloads")
        tevConnection.removeScheduledDownloads(selected)
    }

    /// A downloaded row plays its recording and the file list turns to that day.
    function playRow(index) {
        var row = index >= 0 && index < rows.length ? rows[index] : null
        if (!row || !row.isDownloaded)
            return
        var file = nvrFileManager.createTevFile(row.filePath)
        if (statusPane && file)
            statusPane.playFile(file)
        if (!statusPane)
            return
        var day = Logic.dayWindow(row.startTime)
        if (isNaN(day.start.getTime()))
            statusPane.showVehicleDays(row.vehicleName)
        else
            statusPane.showVehicleDay(row.vehicleName, day.start, day.end)
    }

    SDSearchFilter {
        id: sdFilter
    }

    Timer {
        id: requestTimer
        interval: tevConnection.replyTimeoutMs
        onTriggered: page.noAnswer()
    }

    Connections {
        target: tevConnection
        function onSdListReceived(sdList, totalResults) {
            page.totalResults = totalResults
            page.rows = Logic.sortedRows(sdList)
            table.selection.clear()
            page.hideBusy()
        }
        function onDvrNamesReceived(dvrNameList) {
            page.vehicleChoices = dvrNameList
        }
        function onDownloadScheduledReceived() {
            page.hideBusy()
            if (vehicleFilter.selectedText === addVehicle.selectedText)
                page.search(page.currentPage)
        }
        function onDownloadsRemovedReceived() {
            page.search(page.currentPage)
        }
    }

    component FieldLabel: Text {
        color: "white"
        font.pointSize: 10
        verticalAlignment: Text.AlignVCenter
        height: 26
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.margins: 8
        enabled: !page.busy

        Row {
            id: searchPanel
            anchors.left: parent.left
            anchors.top: parent.top
            spacing: 6
            z: 2

            CustomCheckBox {
                id: vehicleFilterBox
                objectName: "vehicleFilterBox"
                anchors.verticalCenter: parent.verticalCenter
                checkText: "Filter by vehicle"
                labelColor: "white"
                indicatorColor: oemManager.accentColor
                width: checkWidth
            }
            CustomComboBox {
                id: vehicleFilter
                objectName: "vehicleFilter"
                comboWidth: 130
                dropDownHeight: 160
                listModel: page.vehicleChoices
            }
            CustomCheckBox {
                id: timeFilterBox
                objectName: "timeFilterBox"
                anchors.verticalCenter: parent.verticalCenter
                checkText: "Filter by date/time"
                labelColor: "white"
                indicatorColor: oemManager.accentColor
                width: checkWidth
            }
            Column {
                spacing: 4
                Row {
                    spacing: 4
                    FieldLabel { text: "Start"; width: 32 }
                    Datepicker {
                        id: startDate
                        objectName: "startDate"
                        dateFormat: "MM/dd/yyyy"
                        offsetY: 330
                    }
                    NiceTimePicker {
                        id: startTime
                        objectName: "startTime"
                    }
                }
                Row {
                    spacing: 4
                    FieldLabel { text: "End"; width: 32 }
                    Datepicker {
                        id: endDate
                        objectName: "endDate"
                        calButType: "End"
                        dateFormat: "MM/dd/yyyy"
                        offsetY: 297
                    }
                    NiceTimePicker {
                        id: endTime
                        objectName: "endTime"
                        selectedTime: {
                            var now = new Date()
                            return new Date(now.getFullYear(), now.getMonth(), now.getDate(), 23, 59, 59, 0)
                        }
                    }
                }
            }
            CustomButton {
                objectName: "refreshButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Refresh"
                buttonWidth: 80
                onButtonClicked: page.refresh()
            }
        }

        TableView {
            id: table
            objectName: "scheduledTable"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: searchPanel.bottom
            anchors.topMargin: 8
            anchors.bottom: pagingRow.top
            anchors.bottomMargin: 8
            model: page.rows.map(Logic.rowTexts)
            selectionMode: SelectionMode.ExtendedSelection
            alternatingRowColors: false
            style: Style.tableViewStyle
            onDoubleClicked: page.playRow(row)

            TableViewColumn { role: "vehicle"; title: "Vehicle"; width: 200 }
            TableViewColumn { role: "date"; title: "Date"; width: 110 }
            TableViewColumn { role: "start"; title: "Start"; width: 90 }
            TableViewColumn { role: "end"; title: "End"; width: 90 }
            TableViewColumn { role: "status"; title: "Status"; width: 150 }
        }

        Row {
            id: pagingRow
            anchors.left: parent.left
            anchors.bottom: messageText.top
            anchors.bottomMargin: 4
            spacing: 6
            height: 27

            CustomImageButton {
                objectName: "previousPageButton"
                text: "<"
                onButtonClicked: page.stepPage(-1)
            }
            CustomTextField {
                id: pageField
                objectName: "pageField"
                width: 50
                textFieldwidth: 50
                validator: IntValidator { bottom: 0 }
                text: String(Logic.pageFieldValue(page.currentPage, page.totalResults))
                onEditingFinished: page.pageTyped(text)
            }
            FieldLabel {
                objectName: "pageCountText"
                height: 27
                text: "of " + page.pageCount
            }
            CustomImageButton {
                objectName: "nextPageButton"
                text: ">"
                onButtonClicked: page.stepPage(1)
            }
        }

        CustomButton {
            objectName: "removeButton"
            anchors.right: parent.right
            anchors.verticalCenter: pagingRow.verticalCenter
            text: "Remove Selected"
            buttonWidth: 130
            onButtonClicked: page.askRemove()
        }

        Text {
            id: messageText
            objectName: "messageText"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: addPanel.top
            anchors.bottomMargin: 6
            height: 18
            text: page.message
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "#FF8080"
        }

        Rectangle {
            id: addPanel
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 40
            color: "transparent"
            border.color: oemManager.lightGray

            Row {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                FieldLabel { text: "Vehicle" }
                CustomComboBox {
                    id: addVehicle
                    objectName: "addVehicle"
                    comboWidth: 140
                    dropDownHeight: 160
                    listModel: page.vehicleChoices
                }
                FieldLabel { text: "Date" }
                Datepicker {
                    id: addDate
                    objectName: "addDate"
                    calButType: "End"
                    dateFormat: "MM/dd/yyyy"
                }
                FieldLabel { text: "Start" }
                NiceTimePicker {
                    id: addStart
                    objectName: "addStart"
                }
                FieldLabel { text: "End" }
                NiceTimePicker {
                    id: addEnd
                    objectName: "addEnd"
                }
                CustomButton {
                    objectName: "addButton"
                    text: "Add"
                    buttonWidth: 70
                    onButtonClicked: page.addDownload()
                }
            }
        }
    }

    Rectangle {
        id: overlay
        objectName: "busyOverlay"
        anchors.fill: parent
        visible: page.busy
        color: "#A0000000"
        z: 10

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel.accepted = true
        }
        Text {
            objectName: "busyText"
            anchors.centerIn: parent
            text: page.busyText
            textFormat: Text.PlainText
            color: "white"
            font.pointSize: 14
        }
    }

    Window {
        id: confirmWindow
        objectName: "confirmWindow"
        title: "Confirm Delete"
        width: 300
        height: 100
        flags: Qt.Dialog
        modality: Qt.ApplicationModal
        color: oemManager.darkGray

        Text {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            wrapMode: Text.Wrap
            color: "white"
            font.pointSize: 10
            text: "Permanently delete these records?"
        }
        Row {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            spacing: 8
            CustomButton {
                objectName: "confirmYes"
                text: "Yes"
                buttonWidth: 70
                onButtonClicked: page.removeSelected()
            }
            CustomButton {
                objectName: "confirmNo"
                text: "No"
                buttonWidth: 70
                onButtonClicked: confirmWindow.close()
            }
        }
    }
}
