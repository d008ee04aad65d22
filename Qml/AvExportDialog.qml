import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import net.varnetsoftware.nvr 1.0
import "."
import "Controls"
import "ExportText.js" as ExportText

// The export choices for the recordings chosen in the file list, then the
// progress of the run and how it ended. A run is never taken back to the choices.
Window {
    id: exportWindow

    /// The chosen recordings, in the order of the file list.
    property var files: []
    /// The destination folder, as a local path.
    property string location: ""
    /// "choices", "progress", "complete", "failed", "nothing" or "refused".
    property string screen: "choices"
    readonly property bool running: screen === "progress"

    property string setName: ""
    property string stepText: "Initializing"
    property int currentSet: 0
    property int totalSets: 0
    property real currentValue: 0
    property real overallValue: 0
    property bool setStarted: false
    property string failureText: ""
    /// The manager found no ffmpeg program: no run could convert anything.
    readonly property bool ffmpegMissing: exportManager.ffmpegMissing === true

    title: "Export Video"
    width: 520
    height: 270
    minimumWidth: 520
    minimumHeight: 270
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    function folderChosen(folderPath) {
        location = filepathConverter.getPath(folderPath)
    }

    function startExport() {
        if (screen !== "choices" || !ExportText.canExport(location) || ffmpegMissing)
            return
        var lists = ExportText.channelLists(
                    [ch1.checked, ch2.checked, ch3.checked, ch4.checked],
                    [false, audio2.checked, audio3.checked, audio4.checked])
        largeWarning.visible = ExportText.showsLargeWarning(combineChannels.checked, files.length)
        screen = "progress"
        exportManager.startExportAsync(files, lists.video, lists.audio, location,
                                       combineFiles.checked, combineChannels.checked, mp4Choice.checked)
    }

    // A recording the library has released since (another folder loaded) is passed over.
    function clearSelection() {
        for (var i = 0; i < files.length; ++i) {
            try {
                if (files[i])
                    files[i].selected = false
            } catch (error) {
            }
        }
    }

    // Only a run in progress can end; a late signal never turns a failure into success.
    function endRun(result, detail) {
        if (screen !== "progress")
            return
        failureText = detail || ""
        screen = result
        if (result === "complete")
            clearSelection()
    }

    AvExportManager {
        id: exportManager
    }

    Connections {
        target: exportManager
        // Signals the manager may add beyond the ones every manager has.
        ignoreUnknownSignals: true

        function onExportSetStarted(filename, completedSets, totalSets) {
            var numbers = ExportText.setNumbers(completedSets, totalSets)
            exportWindow.setStarted = true
            exportWindow.setName = filename
            exportWindow.currentSet = numbers.current
            exportWindow.totalSets = numbers.total
        }
        function onExportProgress(currentStep, currentProgress, totalProgress) {
            exportWindow.stepText = currentStep
            exportWindow.currentValue = ExportText.barValue(currentProgress)
            exportWindow.overallValue = ExportText.barValue(totalProgress)
        }
        function onExportComplete() {
            exportWindow.endRun("complete")
        }
        function onExportFailed(message) {
            exportWindow.endRun("failed", ExportText.failureDetail(message, exportWindow.stepText))
        }
        // Comes after the first set has been announced; without one the run has nothing to do.
        function onExportStarted() {
            if (!exportWindow.setStarted)
                exportWindow.endRun("nothing", ExportText.noSetText)
        }
        function onExportRefused(message) {
            exportWindow.endRun("refused", message)
        }
    }

    DynamicFileDialog {
        id: folderDialog
        onFolderSelected: exportWindow.folderChosen(folderPath)
    }

    component WhiteText: Text {
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
    }

    component ChannelBox: CustomCheckBox {
        checked: true
        labelColor: "white"
        checkFont.pointSize: 10
    }

    // The window's own colour is not in pictures of its content.
    Rectangle {
        anchors.fill: parent
        color: oemManager.darkGray
    }

    Column {
        id: choices
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6
        visible: exportWindow.screen === "choices"

        WhiteText {
            objectName: "headerText"
            text: ExportText.headerText(exportWindow.files.length)
            font.pointSize: 11
        }

        Row {
            spacing: 6
            WhiteText {
                text: "Export Location"
                anchors.verticalCenter: parent.verticalCenter
            }
            CustomTextField {
                objectName: "locationField"
                textFieldwidth: 300
                readOnly: true
                text: exportWindow.location
            }
            CustomButton {
                objectName: "changeButton"
                text: "Change"
                buttonWidth: 70
                onButtonClicked: folderDialog.showFolderDialog()
            }
        }

        Row {
            spacing: 24
            Column {
                spacing: 2
                ChannelBox { id: ch1; objectName: "ch1"; checkText: "CH1" }
            }
            Column {
                spacing: 2
                ChannelBox { id: ch2; objectName: "ch2"; checkText: "CH2" }
                ChannelBox { id: audio2; objectName: "audio2"; checkText: "Audio" }
            }
            Column {
                spacing: 2
                ChannelBox { id: ch3; objectName: "ch3"; checkText: "CH3" }
                ChannelBox { id: audio3; objectName: "audio3"; checkText: "Audio" }
            }
            Column {
                spacing: 2
                ChannelBox { id: ch4; objectName: "ch4"; checkText: "CH4" }
                ChannelBox { id: audio4; objectName: "audio4"; checkText: "Audio" }
            }
        }

        ChannelBox {
            id: combineFiles
            objectName: "combineFiles"
            checked: false
            checkFont.pointSize: 9
            checkText: "Combine files - Combines selected files into one video file up to 30 minutes"
        }
        ChannelBox {
            id: combineChannels
            objectName: "combineChannels"
            checked: false
            checkFont.pointSize: 9
            checkText: "Combine channels - Combines all channels into one video file"
        }
        WhiteText {
            objectName: "warningText"
            text: "Combining channels uses a high amount of system resources and takes \nmuch more time to complete than standard conversion."
            font.pointSize: 9
            color: "#ffcc66"
        }
        Row {
            spacing: 6
            visible: false
            WhiteText { text: "Export format:" }
            CustomRadioButton {
                id: mp4Choice
                lblTxt: "MP4"
                rectWidth: 60
                checked: true
            }
        }
    }

    WhiteText {
        objectName: "ffmpegText"
        anchors.left: parent.left
        anchors.right: choiceButtons.left
        anchors.verticalCenter: choiceButtons.verticalCenter
        anchors.margins: 10
        visible: exportWindow.screen === "choices" && exportWindow.ffmpegMissing
        text: ExportText.ffmpegMissingText(exportManager.ffmpegMessage)
        wrapMode: Text.Wrap
        font.pointSize: 9
        color: "#ff6666"
    }

    Row {
        id: choiceButtons
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        spacing: 8
        visible: exportWindow.screen === "choices"

        CustomButton {
            objectName: "exportButton"
            text: "Export"
            buttonWidth: 90
            enabled: ExportText.canExport(exportWindow.location) && !exportWindow.ffmpegMissing
            opacity: enabled ? 1.0 : 0.4
            onButtonClicked: exportWindow.startExport()
        }
        CustomButton {
            objectName: "cancelButton"
            text: "Cancel"
            buttonWidth: 90
            onButtonClicked: exportWindow.close()
        }
    }

    Rectangle {
        id: progressScreen
        objectName: "progressScreen"
        anchors.fill: parent
        color: oemManager.darkGray
        visible: exportWindow.screen === "progress"

        MouseArea { anchors.fill: parent }

        Column {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 5

            WhiteText {
                id: largeWarning
                objectName: "largeWarning"
                visible: false
                text: "You have selected combine channels with a large number of files.\nThis could take a while to complete."
                color: "#ffcc66"
            }
            WhiteText { text: "Current file progress"; font.bold: true }
            WhiteText {
                objectName: "fileNameText"
                width: parent.width
                elide: Text.ElideMiddle
                text: "Filename: " + exportWindow.setName
            }
            WhiteText {
                objectName: "stepText"
                text: "Current step: " + exportWindow.stepText
            }
            ProgressBar {
                objectName: "currentBar"
                width: parent.width
                minimumValue: 0
                maximumValue: 100
                value: exportWindow.currentValue
                style: Style.indtProgressStyle
            }
            WhiteText { text: "Overall progress"; font.bold: true }
            WhiteText {
                objectName: "setCountText"
                text: "Converting file " + exportWindow.currentSet + " of " + exportWindow.totalSets
            }
            ProgressBar {
                objectName: "overallBar"
                width: parent.width
                minimumValue: 0
                maximumValue: 100
                value: exportWindow.overallValue
                style: Style.indtProgressStyle
            }
        }
    }

    Rectangle {
        objectName: "endScreen"
        anchors.fill: parent
        color: oemManager.darkGray
        visible: !exportWindow.running && exportWindow.screen !== "choices"

        MouseArea { anchors.fill: parent }

        Column {
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 12

            WhiteText {
                objectName: "endTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                font.pointSize: 13
                font.bold: true
                text: {
                    switch (exportWindow.screen) {
                    case "complete": return "Conversion complete"
                    case "failed": return "Conversion failed, please try again"
                    case "nothing": return "Nothing to export"
                    case "refused": return "Export not started"
                    }
                    return ""
                }
            }
            WhiteText {
                objectName: "endDetail"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: text.length > 0
                text: exportWindow.screen === "complete" ? "" : exportWindow.failureText
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                CustomButton {
                    objectName: "viewFilesButton"
                    text: "View Files"
                    buttonWidth: 90
                    visible: exportWindow.screen === "complete"
                    onButtonClicked: exportManager.openFolder(exportWindow.location)
                }
                CustomButton {
                    objectName: "closeButton"
                    text: "Close"
                    buttonWidth: 90
                    onButtonClicked: exportWindow.close()
                }
            }
        }
    }
}
