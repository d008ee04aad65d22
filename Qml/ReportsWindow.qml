import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import QtQuick.Dialogs 1.3
import net.varnetsoftware.nvr 1.0
import "."
import "Controls"
import "Charts"
import "ReportLogic.js" as ReportLogic

// Event reports of the storage server: full detail per vehicle and driver, or
// drivers ranked by their events; as tables and graphs, and saved as CSV.
Window {
    id: reportsWindow
    objectName: "reportsWindow"

    property TevReportFilter filter: TevReportFilter {}
    property var driverChoices: []
    property var vehicleChoices: []
    property var classificationChoices: []

    /// The rows of the report on show, as received.
    property var reportRows: []
    /// The type of the report on show; -1 before the first one.
    property int resultType: -1
    /// The tab on show: "fullResults", "rankingResults", "barGraph" or "pieGraph".
    property string shownTab: ""
    property var enabledTabs: ({})
    readonly property bool waiting: overlay.visible
    /// The last problem to tell the user (no answer in time, export failed).
    property string messageText: ""

    readonly property int chosenType: reportTypeChoice.value
    readonly property string replyTimeoutText: "The storage server did not answer in time. Please try again."

    title: "Reports"
    width: 1024
    height: 768
    minimumWidth: 768
    minimumHeight: 300
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    function namedChoices(names) {
        var list = []
        for (var i = 0; i < names.length; ++i)
            list.push({ name: names[i], value: i })
        return list
    }

    function customTime(datePicker, timePicker) {
        var time = timePicker.getSelectedTime()
        var day = datePicker.selectedDate
        return new Date(day.getFullYear(), day.getMonth(), day.getDate(), time.getHours(), time.getMinutes(), 0, 0)
    }

    function choices() {
        return {
            reportType: reportTypeChoice.value,
            timeIndex: timeChoice.value,
            customStart: customTime(startDate, startTime),
            customEnd: customTime(endDate, endTime),
            driverValue: driverChoice.value,
            driverText: driverChoice.selectedText,
            vehicleValue: vehicleChoice.value,
            vehicleText: vehicleChoice.selectedText,
            classificationValue: tagChoice.value,
            note: noteField.text,
            eventTypeIndex: eventTypeChoice.value,
            rankFilterIndex: rankFilterChoice.value
        }
    }

    /// Resets the filter, fills it from the choices and asks for the report.
    function buildReport() {
        filter.reset()
        ReportLogic.applyValues(filter, ReportLogic.reportFilterValues(choices(), new Date()))
        messageText = ""
        overlay.visible = true
        replyTimer.restart()
        tevConnection.generateReport(filter)
    }

    function showReport(rows) {
        replyTimer.stop()
        reportRows = rows
        resultType = chosenType
        var tabs = ReportLogic.tabsFor(resultType)
        enabledTabs = tabs
        shownTab = tabs.shown
        var tableRows = ReportLogic.tableRows(rows)
        fullTable.model = resultType === ReportLogic.FullDetail ? tableRows : []
        rankingTable.model = resultType === ReportLogic.DriverRanking ? tableRows : []
        var bars = ReportLogic.barData(rows)
        barChart.labels = bars.labels
        barChart.datasets = bars.datasets
        var pie = ReportLogic.pieData(rows)
        pieChart.colors = pie.colors
        pieChart.values = resultType === ReportLogic.FullDetail ? pie.values : []
        overlay.visible = false
    }

    function replyTimedOut() {
        overlay.visible = false
        messageText = replyTimeoutText
    }

    function openExportDialog() {
        exportDialog.open()
    }

    /// Writes the rows on show as CSV to `fileUrl`.
    function exportTo(fileUrl) {
        if (resultType < 0)
            return
        messageText = ""
        exporter.exportReport(fileUrl, reportRows, resultType)
    }

    ComboBoxObject { id: choiceLists }

    ReportExporter {
        id: exporter
        onExportFinished: {
            if (!success)
                reportsWindow.messageText = message
        }
    }

    FileDialog {
        id: exportDialog
        objectName: "exportDialog"
        title: "Save File"
        nameFilters: ["CSV files (*.csv)"]
        selectExisting: false
        selectMultiple: false
        onAccepted: reportsWindow.exportTo(fileUrl)
    }

    Timer {
        id: replyTimer
        interval: tevConnection.replyTimeoutMs
        repeat: false
        onTriggered: reportsWindow.replyTimedOut()
    }

    Connections {
        target: tevConnection
        function onReportReceived(reportList) { reportsWindow.showReport(reportList) }
        function onDvrNamesReceived(dvrNameList) {
            reportsWindow.vehicleChoices = choiceLists.insertItem(dvrNameList, 0, -1, "<All Vehicles>")
        }
        function onDriverNamesReceived(driverNameList) {
            reportsWindow.driverChoices = choiceLists.insertItem(driverNameList, 0, -1, "<All Drivers>")
        }
        function onClassificationsReceived(classificationList) {
            reportsWindow.classificationChoices = choiceLists.insertItem(classificationList, 0, -1,
                                                                         "<All Classifications>")
        }
    }

    Component.onCompleted: {
        vehicleChoices = choiceLists.insertItem([], 0, -1, "<All Vehicles>")
        driverChoices = choiceLists.insertItem([], 0, -1, "<All Drivers>")
        classificationChoices = choiceLists.insertItem([], 0, -1, "<All Classifications>")
        tevConnection.getDvrNames()
        tevConnection.getDriverNames()
        tevConnection.getClassifications()
    }

    component FieldLabel: Text {
        height: 26
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
    }

    component TabButton: Rectangle {
        id: tabButton
        property string tab: ""
        property string text: ""
        visible: !!reportsWindow.enabledTabs[tab]
        width: tabText.implicitWidth + 24
        height: 28
        color: reportsWindow.shownTab === tab ? oemManager.accentColor : oemManager.lightGray
        border.color: "black"
        Text {
            id: tabText
            anchors.centerIn: parent
            text: tabButton.text
            textFormat: Text.PlainText
            color: "white"
            font.pointSize: 10
        }
        MouseArea {
            anchors.fill: parent
            onClicked: reportsWindow.shownTab = tabButton.tab
        }
    }

    Item {
        id: content
        objectName: "reportContent"
        anchors.fill: parent
        anchors.margins: 10
        enabled: !overlay.visible

        Column {
            id: controls
            z: 2
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 8

            Row {
                z: 3
                spacing: 8
                FieldLabel { text: "Report Type"; width: 100 }
                CustomComboBox {
                    id: reportTypeChoice
                    objectName: "reportTypeChoice"
                    value: ReportLogic.FullDetail
                    listModel: reportsWindow.namedChoices(ReportLogic.reportTypeNames)
                    dropDownHeight: 44
                }
                Row {
                    spacing: 8
                    visible: reportTypeChoice.value === ReportLogic.FullDetail
                    FieldLabel { text: "Driver"; width: 50 }
                    CustomComboBox {
                        id: driverChoice
                        objectName: "driverChoice"
                        comboWidth: 200
                        dropDownHeight: 140
                        value: -1
                        listModel: reportsWindow.driverChoices
                    }
                    FieldLabel { text: "Vehicle"; width: 50 }
                    CustomComboBox {
                        id: vehicleChoice
                        objectName: "vehicleChoice"
                        comboWidth: 200
                        dropDownHeight: 140
                        value: -1
                        listModel: reportsWindow.vehicleChoices
                    }
                }
                Row {
                    spacing: 8
                    visible: reportTypeChoice.value === ReportLogic.DriverRanking
                    FieldLabel { text: "Event Type"; width: 80 }
                    CustomComboBox {
                        id: eventTypeChoice
                        objectName: "eventTypeChoice"
                        comboWidth: 150
                        dropDownHeight: 84
                        value: 0
                        listModel: reportsWindow.namedChoices(ReportLogic.eventTypeNames)
                    }
                    FieldLabel { text: "Rank Filter"; width: 80 }
                    CustomComboBox {
                        id: rankFilterChoice
                        objectName: "rankFilterChoice"
                        comboWidth: 150
                        dropDownHeight: 64
                        value: 0
                        listModel: reportsWindow.namedChoices(ReportLogic.rankFilterNames)
                    }
                }
            }
            Row {
                z: 2
                spacing: 8
                FieldLabel { text: "Time Selection"; width: 100 }
                CustomComboBox {
                    id: timeChoice
                    objectName: "timeChoice"
                    value: 0
                    listModel: reportsWindow.namedChoices(ReportLogic.timeNames)
                    dropDownHeight: 104
                }
                Row {
                    spacing: 8
                    visible: timeChoice.value === ReportLogic.CustomTime
                    FieldLabel { text: "Start"; width: 36 }
                    Datepicker {
                        id: startDate
                        objectName: "startDate"
                        dateFormat: "MM/dd/yyyy"
                        calButType: "Start"
                        // Opens below the field.
                        offsetY: 300
                    }
                    Timepicker {
                        id: startTime
                        objectName: "startTime"
                    }
                    FieldLabel { text: "End"; width: 30 }
                    Datepicker {
                        id: endDate
                        objectName: "endDate"
                        dateFormat: "MM/dd/yyyy"
                        calButType: "End"
                        offsetY: 297
                    }
                    Timepicker {
                        id: endTime
                        objectName: "endTime"
                        Component.onCompleted: setSelectedTime(11, 59, "PM")
                    }
                }
            }
            Row {
                z: 1
                spacing: 8
                FieldLabel { text: "Tag"; width: 100 }
                CustomComboBox {
                    id: tagChoice
                    objectName: "tagChoice"
                    comboWidth: 200
                    dropDownHeight: 120
                    value: -1
                    listModel: reportsWindow.classificationChoices
                }
                FieldLabel { text: "Note Text"; width: 70 }
                CustomTextField {
                    id: noteField
                    objectName: "noteField"
                    textFieldwidth: 200
                }
                CustomButton {
                    objectName: "buildReportButton"
                    text: "Build Report"
                    buttonWidth: 110
                    onButtonClicked: reportsWindow.buildReport()
                    onKeyEnterPressed: reportsWindow.buildReport()
                }
                CustomButton {
                    objectName: "exportButton"
                    text: "Export"
                    buttonWidth: 80
                    enabled: reportsWindow.resultType >= 0
                    opacity: enabled ? 1 : 0.5
                    onButtonClicked: reportsWindow.openExportDialog()
                    onKeyEnterPressed: reportsWindow.openExportDialog()
                }
            }
            Text {
                objectName: "messageText"
                width: parent.width
                visible: text.length > 0
                text: reportsWindow.messageText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#ff8080"
                font.pointSize: 10
            }
        }

        Row {
            id: tabRow
            objectName: "tabRow"
            anchors.left: parent.left
            anchors.top: controls.bottom
            anchors.topMargin: 10
            spacing: 2
            TabButton { objectName: "fullResultsTab"; tab: "fullResults"; text: "Results" }
            TabButton { objectName: "rankingResultsTab"; tab: "rankingResults"; text: "Results" }
            TabButton { objectName: "barGraphTab"; tab: "barGraph"; text: "Bar Graph" }
            TabButton { objectName: "pieGraphTab"; tab: "pieGraph"; text: "Pie Graph" }
        }

        Rectangle {
            id: results
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: tabRow.bottom
            anchors.bottom: parent.bottom
            color: "transparent"
            border.color: oemManager.lightGray

            ReportTable {
                id: fullTable
                objectName: "fullTable"
                anchors.fill: parent
                anchors.margins: 1
                reportType: ReportLogic.FullDetail
                visible: reportsWindow.shownTab === "fullResults"
            }
            ReportTable {
                id: rankingTable
                objectName: "rankingTable"
                anchors.fill: parent
                anchors.margins: 1
                reportType: ReportLogic.DriverRanking
                visible: reportsWindow.shownTab === "rankingResults"
            }
            Item {
                anchors.fill: parent
                anchors.margins: 10
                visible: reportsWindow.shownTab === "barGraph"
                ReportLegend {
                    id: barLegend
                    objectName: "barLegend"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.top
                }
                BarChart {
                    id: barChart
                    objectName: "barChart"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: barLegend.bottom
                    anchors.topMargin: 8
                    anchors.bottom: parent.bottom
                    showValues: true
                    scaleFontColor: "#cccccc"
                }
            }
            Item {
                anchors.fill: parent
                anchors.margins: 10
                visible: reportsWindow.shownTab === "pieGraph"
                ReportLegend {
                    id: pieLegend
                    objectName: "pieLegend"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.top
                }
                PieChart {
                    id: pieChart
                    objectName: "pieChart"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: pieLegend.bottom
                    anchors.topMargin: 8
                    anchors.bottom: parent.bottom
                }
            }
        }
    }

    Rectangle {
        id: overlay
        objectName: "reportOverlay"
        anchors.fill: parent
        color: "#b0000000"
        visible: false
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }
        Text {
            anchors.centerIn: parent
            text: "Generating report. Please wait."
            textFormat: Text.PlainText
            color: "white"
            font.pointSize: 14
        }
    }
}
