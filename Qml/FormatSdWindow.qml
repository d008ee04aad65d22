import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import net.varnetsoftware.nvr 1.0
import "."
import "Controls"
import "FileListLogic.js" as FileListLogic

// Formats a recorder card after the user confirmed the drive, and on macOS
// repairs cards the system cannot read. While a format runs nothing in the
// window can be used and the window cannot be closed.
Window {
    id: formatWindow

    /// The DriveInfo objects of the formatter, in its order.
    property var drives: []
    /// A format was asked for and has not ended yet.
    property bool formatting: false
    /// The drive of the format in hand, or null.
    property var formatDrive: null
    /// The drive is handed on for formatting only once per confirmed request.
    property bool __awaitingStart: false
    property string message: "Warning, formatting will erase all infomation on the SD card."
    property bool busy: false
    /// The card repair exists on macOS only.
    property bool repairOffered: Qt.platform.os === "osx"

    signal formatInitialized(var drive)
    signal formatCompleted(var drive)
    signal reloadSD()

    title: oemManager.productName
    width: repairOffered ? 360 : 300
    height: repairOffered ? 286 : 170
    minimumWidth: width
    minimumHeight: height
    maximumWidth: width
    maximumHeight: height
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    function loadDrives() {
        if (formatting)
            return
        var found = sdFormatter.getRemovableDrives()
        var list = []
        var count = found ? found.length : 0
        for (var i = 0; i < count; ++i)
            list.push(found[i])
        drives = list
        var model = []
        for (var j = 0; j < list.length; ++j)
            model.push({ name: String(list[j].displayName), value: j })
        driveList.listModel = model
        driveList.value = 0
    }

    function selectedDrive() {
        var index = driveList.listIndex
        return index >= 0 && index < drives.length ? drives[index] : null
    }

    function confirmationText(drive) {
        var label = drive.label === undefined || drive.label === null || String(drive.label) === ""
                ? "(none)" : String(drive.label)
        return "All information on this SD card will be erased.\n\n"
                + "Drive: " + drive.displayName + "\n"
                + "Device: " + drive.device + "\n"
                + "Label: " + label + "\n"
                + "Size: " + FileListLogic.sizeText(drive.size) + "\n\n"
                + "Do you wish to format it?"
    }

    function askToFormat() {
        if (formatting)
            return
        var drive = selectedDrive()
        if (!drive)
            return
        confirmBox.drive = drive
        confirmBox.text = confirmationText(drive)
        confirmBox.open()
    }

    function beginFormat(drive) {
        if (formatting || !drive)
            return
        formatting = true
        formatDrive = drive
        __awaitingStart = true
        busy = true
        message = "Format starting, please wait."
        formatInitialized(drive)
    }

    /// Called by the opener once nothing on the card is open any more.
    function formatReady(drive) {
        if (!formatting || !__awaitingStart || drive !== formatDrive)
            return
        __awaitingStart = false
        sdFormatter.delayStartFormat(drive, keepConfig.checked, 5000)
    }

    function formatEnded(text) {
        message = text
        busy = false
        formatting = false
        __awaitingStart = false
    }

    function fixDrives() {
        if (formatting)
            return
        var fixed = sdFormatter.fixDrivesForMac()
        if (fixed) {
            fixResult.title = "Success"
            fixResult.text = "An SD card was succesfully fixed"
        } else {
            fixResult.title = "Error"
            fixResult.text = "An error occured or \nno SD card was found to fix"
        }
        fixResult.open()
        if (fixed) {
            reloadTimer.restart()
            reloadSD()
        }
    }

    onClosing: {
        if (formatting)
            close.accepted = false
    }
    Component.onCompleted: loadDrives()

    SdFormatter {
        id: sdFormatter
        onFormatStarted: {
            if (formatWindow.formatting)
                formatWindow.message = "Format started, this may take some time. Please wait."
        }
        onFormatError: formatWindow.formatEnded(errorMessage)
        onFormatFinished: {
            if (!formatWindow.formatting)
                return
            var name = formatWindow.formatDrive ? formatWindow.formatDrive.displayName : ""
            formatWindow.formatEnded("Format completed successfully.")
            formatWindow.formatCompleted(name)
        }
    }

    Timer {
        id: reloadTimer
        interval: 500
        repeat: false
        onTriggered: formatWindow.loadDrives()
    }

    MessageBoxWindow {
        id: confirmBox
        objectName: "confirmBox"
        property var drive: null
        title: "Format SD"
        icon: "warning"
        acceptText: "Format"
        rejectText: "Cancel"
        onAccepted: formatWindow.beginFormat(drive)
    }

    MessageBoxWindow {
        id: fixResult
        objectName: "fixResult"
        icon: "information"
    }

    component WhiteText: Text {
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
    }

    Rectangle {
        anchors.fill: parent
        color: oemManager.darkGray
    }

    // The repair section fills the window; the rows close up to make room for it.
    Column {
        anchors.fill: parent
        anchors.margins: formatWindow.repairOffered ? 6 : 8
        spacing: formatWindow.repairOffered ? 3 : 5

        Row {
            spacing: 6
            z: 2
            WhiteText { text: "Select SD: "; anchors.verticalCenter: parent.verticalCenter }
            CustomComboBox {
                id: driveList
                objectName: "driveList"
                comboWidth: formatWindow.width - 130
                enabled: !formatWindow.formatting
            }
            ImageButton {
                objectName: "reloadDrivesButton"
                width: 26
                height: 26
                padding: 4
                background: oemManager.lightGray
                image: "images/Images/DayNext.png"
                tooltip: "Reload drives"
                enabled: !formatWindow.formatting
                opacity: enabled ? 1.0 : 0.4
                onButtonClick: formatWindow.loadDrives()
            }
        }
        CustomCheckBox {
            id: keepConfig
            objectName: "keepConfig"
            checkText: "Keep configuration"
            labelColor: "white"
            enabled: !formatWindow.formatting
        }
        WhiteText {
            objectName: "messageText"
            width: parent.width
            wrapMode: Text.Wrap
            text: formatWindow.message
        }
        ProgressBar {
            objectName: "formatProgress"
            width: parent.width
            indeterminate: formatWindow.busy
            minimumValue: 0
            maximumValue: 1
            value: 0
            style: Style.indtProgressStyle
        }
        Row {
            spacing: 8
            CustomButton {
                objectName: "formatButton"
                text: "Format"
                enabled: !formatWindow.formatting
                opacity: enabled ? 1.0 : 0.5
                onButtonClicked: formatWindow.askToFormat()
            }
            CustomButton {
                objectName: "closeButton"
                text: "Close"
                visible: !formatWindow.repairOffered
                enabled: !formatWindow.formatting
                opacity: enabled ? 1.0 : 0.5
                onButtonClicked: formatWindow.close()
            }
        }

        Column {
            objectName: "fixSection"
            width: parent.width
            spacing: 3
            visible: formatWindow.repairOffered

            WhiteText { text: "Fix SD card"; font.bold: true }
            WhiteText {
                width: parent.width
                wrapMode: Text.Wrap
                font.pointSize: 8.5
                text: "This will locate and fix SD cards that are not readable on macOS. When you insert the card you should see the warning \"The disk you inserted was not readable by this computer.\" Please click ignore and then run this fix"
            }
            Row {
                spacing: 8
                CustomButton {
                    objectName: "fixDriveButton"
                    text: "Fix Drive"
                    enabled: !formatWindow.formatting
                    opacity: enabled ? 1.0 : 0.5
                    onButtonClicked: formatWindow.fixDrives()
                }
                CustomButton {
                    objectName: "fixCloseButton"
                    text: "Close"
                    enabled: !formatWindow.formatting
                    opacity: enabled ? 1.0 : 0.5
                    onButtonClicked: formatWindow.close()
                }
            }
        }
    }
}
