import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import net.varnetsoftware.nvr 1.0
import "."
import "Controls"
import "ImportCounts.js" as ImportCounts
import "WindowLife.js" as WindowLife

// Saves recordings of a card folder to the local library or to the storage
// server: the choice of recordings with their counts, then the progress and the
// outcome. Closing the window stops the import.
Window {
    id: importWindow

    /// The folder the counts are made for, as a local path.
    property string source: ""
    /// The recordings found in `source`.
    property var files: []
    /// The recordings selected in the file list when the window opened.
    property var selectedFiles: []
    property int allFilesCount: 0
    property var totals: ImportCounts.countAll([], [], {})

    /// The opener's word on the storage-server features; when it gives none, the
    /// run-time flag read at creation counts.
    property var tevMode: undefined
    property bool __tevDefault: false
    /// Recordings go to the server.
    readonly property bool toServer: tevMode === undefined ? __tevDefault : tevMode === true
    /// "choices", "saving" or "done".
    property string screen: "choices"
    property int completedCount: 0
    property int totalCount: 0
    property var failedFiles: []
    property bool allSaved: false
    property string importLocation: ""
    property bool reconnecting: false
    /// The application settings window while it is open.
    property var settingsWindow: null
    property bool __ready: false

    title: toServer ? "Save To Storage" : "Save To Local"
    width: 440
    height: toServer ? 430 : 510
    minimumWidth: 440
    minimumHeight: height
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    function setSelectedFiles(allFiles) {
        selectedFiles = ImportCounts.selectedOf(allFiles)
        recount()
    }

    // The loader's recordings are handed to no one else; they go when replaced.
    function releaseFiles() {
        var old = files
        files = []
        if (old && old.length > 0)
            nvrFileManager.deleteFiles(old)
    }

    function loadSource() {
        releaseFiles()
        recount()
        if (source !== "")
            fileLoader.loadFilesAsync(filepathConverter.getUri(source), null, false)
    }

    function filterOptions() {
        return {
            timeFilter: filterByTime.checked,
            start: ImportCounts.atTimeOfDay(startDate.selectedDate, startTime.getSelectedTime()),
            end: ImportCounts.atTimeOfDay(endDate.selectedDate, endTime.getSelectedTime()),
            includeParking: includeParking.checked
        }
    }

    function recount() {
        if (!__ready)
            return
        totals = ImportCounts.countAll(files, selectedFiles, filterOptions())
        allFilesCount = totals.all.count
    }

    function readImportLocation() {
        var stored = settingsManager.persistantSettings.value("importLocation")
        importLocation = stored === undefined || stored === null ? "" : String(stored)
    }

    // The application settings window holds the import location; the field reads
    // it again once that window has closed.
    function changeDestination() {
        if (settingsWindow)
            return settingsWindow
        settingsWindow = WindowLife.open(Qt.createComponent("ApplicationSettingsWindow.qml"), importWindow, {},
                                         function(closed) {
            if (importWindow.settingsWindow === closed)
                importWindow.settingsWindow = null
            importWindow.readImportLocation()
        })
        return settingsWindow
    }

    function saveFiles() {
        if (screen !== "choices")
            return
        if (allFilesCount === 0) {
            noFilesMessage.open()
            return
        }
        importFilter.importPath = sourceField.text
        importFilter.includeParkingFiles = includeParking.checked
        if (saveSelections.checked) {
            importFilter.importType = FileImportFilter.PreviewFiles
            var names = []
            for (var i = 0; i < selectedFiles.length; ++i)
                names.push(selectedFiles[i].fileName)
            importFilter.fileList = names
        } else if (saveEvents.checked) {
            importFilter.importType = FileImportFilter.EventFiles
            importFilter.importAccelEvents = accelEvents.checked
            importFilter.importDriverEvents = driverEvents.checked
            importFilter.importSensorEvents = sensorEvents.checked
            importFilter.importSpeedEvents = speedEvents.checked
        } else {
            importFilter.importType = FileImportFilter.All
        }
        if (filterByTime.checked) {
            var options = filterOptions()
            importFilter.startTime = options.start
            importFilter.endTime = options.end
        }
        completedCount = 0
        totalCount = 0
        screen = "saving"
        fileImporter.importFilesAsync(importFilter, toServer ? FileImporter.TEV : FileImporter.Local)
    }

    function importEnded(failed, isTev) {
        if (screen !== "saving")
            return
        failedFiles = failed || []
        allSaved = ImportCounts.allSaved(failedFiles, completedCount, totalCount)
        screen = "done"
        if (isTev)
            tevConnection.refreshRecordDays()
    }

    function reconnect() {
        reconnecting = true
        tevConnection.connectTev(settingsManager.getTevAddress(), settingsManager.getTevPort(),
                                 settingsManager.getTevShareKey())
    }

    onSourceChanged: {
        if (__ready)
            loadSource()
    }
    onClosing: fileImporter.cancel()
    Component.onCompleted: {
        __tevDefault = !settingsManager.globalSettings.disableTev
        readImportLocation()
        endTime.setSelectedTime(11, 59, "PM")
        __ready = true
        loadSource()
    }
    Component.onDestruction: releaseFiles()

    FileImporter {
        id: fileImporter
        onFileImportProgress: {
            importWindow.completedCount = completed
            importWindow.totalCount = total
        }
        onFilesImported: importWindow.importEnded(failedFiles, isTev)
    }

    FileImportFilter {
        id: importFilter
    }

    FileLoader {
        id: fileLoader
        onFilesLoaded: {
            importWindow.releaseFiles()
            importWindow.files = fileList
            importWindow.recount()
        }
    }

    DynamicFileDialog {
        id: folderDialog
        onFolderSelected: importWindow.source = filepathConverter.getPath(folderPath)
    }

    MessageBoxWindow {
        id: noFilesMessage
        objectName: "noFilesMessage"
        title: "Please select files"
        icon: "warning"
        text: "The filters you have selected result in 0 files for save. Please change your selection and try again."
    }

    Connections {
        target: tevConnection
        ignoreUnknownSignals: true
        function onTevConnected() { importWindow.reconnecting = false }
        function onTevError(error) { importWindow.reconnecting = false }
    }

    component WhiteText: Text {
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
    }

    component GridCountText: WhiteText {
        color: "gainsboro"
    }

    component CountText: GridCountText {
        anchors.verticalCenter: parent.verticalCenter
    }

    component WhiteBox: CustomCheckBox {
        labelColor: "white"
        checkFont.pointSize: 10
    }

    Rectangle {
        anchors.fill: parent
        color: oemManager.darkGray
    }

    ExclusiveGroup { id: saveTypeGroup }

    Column {
        id: choices
        objectName: "choices"
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        enabled: importWindow.screen === "choices"

        WhiteText { text: "Source"; font.bold: true }
        Row {
            spacing: 6
            CustomTextField {
                id: sourceField
                objectName: "sourceField"
                textFieldwidth: 250
                readOnly: true
                text: importWindow.source
            }
            CustomButton {
                objectName: "changeSourceButton"
                text: "Change Source"
                buttonWidth: 156
                onButtonClicked: folderDialog.showFolderDialog()
            }
        }

        WhiteText { text: "Destination"; font.bold: true; visible: !importWindow.toServer }
        Row {
            spacing: 6
            visible: !importWindow.toServer
            CustomTextField {
                objectName: "destinationField"
                textFieldwidth: 250
                readOnly: true
                text: importWindow.importLocation
            }
            CustomButton {
                objectName: "changeDestinationButton"
                text: "Change Destination"
                buttonWidth: 156
                onButtonClicked: importWindow.changeDestination()
            }
        }

        WhiteText { text: "Save Type"; font.bold: true }
        Row {
            spacing: 6
            CustomRadioButton {
                id: saveAll
                objectName: "saveAll"
                lblTxt: "Save all segments"
                rectWidth: 190
                group: saveTypeGroup
                checked: true
            }
            CountText { objectName: "allCount"; text: ImportCounts.countText(importWindow.totals.all) }
        }
        Row {
            spacing: 6
            CustomRadioButton {
                id: saveSelections
                objectName: "saveSelections"
                lblTxt: "Save selections"
                rectWidth: 190
                group: saveTypeGroup
                onCheckedChanged: {
                    if (checked) {
                        filterByTime.checked = false
                        includeParking.checked = true
                    } else {
                        includeParking.checked = false
                    }
                    importWindow.recount()
                }
            }
            CountText { objectName: "selectionsCount"; text: ImportCounts.countText(importWindow.totals.selections) }
        }
        Row {
            spacing: 6
            CustomRadioButton {
                id: saveEvents
                objectName: "saveEvents"
                lblTxt: "Save event files only"
                rectWidth: 190
                group: saveTypeGroup
                onCheckedChanged: {
                    accelEvents.checked = checked
                    driverEvents.checked = checked
                    speedEvents.checked = checked
                }
            }
            CountText { objectName: "eventsCount"; text: ImportCounts.countText(importWindow.totals.events) }
        }

        Grid {
            columns: 2
            columnSpacing: 6
            rowSpacing: 4
            leftPadding: 20
            WhiteBox { id: accelEvents; objectName: "accelEvents"; checkText: "G-Force events"; width: 150 }
            GridCountText { objectName: "accelCount"; text: ImportCounts.countText(importWindow.totals.accel) }
            WhiteBox { id: driverEvents; objectName: "driverEvents"; checkText: "Driver events"; width: 150 }
            GridCountText { objectName: "driverCount"; text: ImportCounts.countText(importWindow.totals.driver) }
            WhiteBox { id: sensorEvents; objectName: "sensorEvents"; checkText: "Sensor events"; width: 150 }
            GridCountText { objectName: "sensorCount"; text: ImportCounts.countText(importWindow.totals.sensor) }
            WhiteBox { id: speedEvents; objectName: "speedEvents"; checkText: "Speed events"; width: 150 }
            GridCountText { objectName: "speedCount"; text: ImportCounts.countText(importWindow.totals.speed) }
        }

        WhiteBox {
            id: includeParking
            objectName: "includeParking"
            checkText: "Include parking files"
            enabled: !saveSelections.checked
            onCheckedChanged: importWindow.recount()
        }
        WhiteBox {
            id: filterByTime
            objectName: "filterByTime"
            checkText: "Filter by time"
            enabled: !saveSelections.checked
            onCheckedChanged: importWindow.recount()
        }
        Row {
            spacing: 6
            enabled: filterByTime.checked
            z: 2
            WhiteText { text: "Start"; width: 34; anchors.verticalCenter: parent.verticalCenter }
            Datepicker {
                id: startDate
                objectName: "startDate"
                offsetY: 40
                onSelectedDateChanged: importWindow.recount()
            }
            Timepicker {
                id: startTime
                objectName: "startTime"
                invert: true
                onHourChanged: importWindow.recount()
                onMinuteChanged: importWindow.recount()
                onAmPmChanged: importWindow.recount()
            }
        }
        Row {
            spacing: 6
            enabled: filterByTime.checked
            z: 1
            WhiteText { text: "End"; width: 34; anchors.verticalCenter: parent.verticalCenter }
            Datepicker {
                id: endDate
                objectName: "endDate"
                calButType: "End"
                offsetY: 40
                onSelectedDateChanged: importWindow.recount()
            }
            Timepicker {
                id: endTime
                objectName: "endTime"
                invert: true
                onHourChanged: importWindow.recount()
                onMinuteChanged: importWindow.recount()
                onAmPmChanged: importWindow.recount()
            }
        }
        CustomButton {
            objectName: "saveFilesButton"
            text: "Save Files"
            onButtonClicked: importWindow.saveFiles()
        }
    }

    // The import's progress and outcome, over the choices.
    Rectangle {
        id: overlay
        objectName: "overlay"
        anchors.fill: parent
        color: oemManager.darkGray
        visible: importWindow.screen !== "choices"
        MouseArea { anchors.fill: parent }

        Column {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10

            WhiteText {
                objectName: "overlayTitle"
                font.pointSize: 12
                text: importWindow.screen === "done" ? "Saving complete." : "Saving files. Please wait."
            }
            ProgressBar {
                objectName: "importProgress"
                width: parent.width
                visible: importWindow.screen === "saving"
                minimumValue: 0
                maximumValue: Math.max(1, importWindow.totalCount)
                value: importWindow.completedCount
                indeterminate: importWindow.totalCount === 0
                style: Style.indtProgressStyle
            }
            WhiteText {
                objectName: "progressText"
                visible: importWindow.screen === "saving"
                text: ImportCounts.progressText(importWindow.completedCount, importWindow.totalCount)
            }
            WhiteText {
                objectName: "resultText"
                visible: importWindow.screen === "done"
                width: parent.width
                wrapMode: Text.Wrap
                text: importWindow.allSaved ? "All files saved successfully."
                                            : "The following files failed to save successfully."
            }
            WhiteText {
                objectName: "stoppedText"
                visible: importWindow.screen === "done" && importWindow.completedCount < importWindow.totalCount
                text: "Saving stopped after " + importWindow.completedCount + " of " + importWindow.totalCount + " files."
            }
            ScrollView {
                width: parent.width
                height: 160
                visible: importWindow.screen === "done" && importWindow.failedFiles.length > 0
                ListView {
                    objectName: "failedList"
                    model: importWindow.failedFiles
                    delegate: WhiteText { text: modelData }
                }
            }
            Row {
                spacing: 8
                visible: importWindow.screen === "done"
                CustomButton {
                    objectName: "okButton"
                    text: "Ok"
                    visible: importWindow.toServer
                    onButtonClicked: importWindow.close()
                }
                CustomButton {
                    objectName: "viewFilesButton"
                    text: "View Files"
                    visible: !importWindow.toServer
                    onButtonClicked: fileImporter.openFolder(importWindow.importLocation)
                }
                CustomButton {
                    objectName: "closeButton"
                    text: "Close"
                    visible: !importWindow.toServer
                    onButtonClicked: importWindow.close()
                }
            }
        }
    }

    // Without a server link nothing can be saved to the server.
    Rectangle {
        id: notConnectedCover
        objectName: "notConnectedCover"
        anchors.fill: parent
        color: oemManager.darkGray
        visible: importWindow.toServer && !tevConnection.isConnected
        MouseArea { anchors.fill: parent }

        Column {
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 12
            WhiteText {
                objectName: "notConnectedText"
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                visible: !importWindow.reconnecting
                text: "Quellar is not connected to an Pellow server. Please connect and try again."
            }
            CustomButton {
                objectName: "reconnectButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Reconnect"
                visible: !importWindow.reconnecting
                onButtonClicked: importWindow.reconnect()
            }
            WhiteText {
                objectName: "reconnectingText"
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                visible: importWindow.reconnecting
                text: "Attempting to reconnect to the Pellow server. Please wait."
            }
        }
    }
}
