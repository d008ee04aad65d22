import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import QtQuick.Dialogs 1.3
import "."
import "Controls"
import "Settings"
import "Settings/SettingsRules.js" as SettingsRules

// The editor of the recorder's configuration file: four pages over the working
// copy of settingsBridge, and the file's save, save as, source and reset.
Window {
    id: settingsWindow

    readonly property var pageNames: ["General Settings", "Channel Settings", "Event Settings", "Network Settings"]
    property string pageName: "General Settings"
    /// The page in the scroll area.
    property var pageInView: null
    /// One instance of each page besides the one in view, never shown.
    property var hiddenPages: []
    readonly property bool onTemplate: String(settingsBridge.filepath).indexOf("config.tmpl") >= 0
    readonly property string locationText: SettingsRules.fileLocationText(settingsBridge.filepath, settingsBridge.isReadOnly)
    property bool __closed: false
    property bool cautionPending: false
    property bool __drawn: false
    /// The caution on show, or null.
    readonly property var cautionBox: cautionMessage.visible ? cautionMessage : null

    title: oemManager.productName
    width: Math.min(1024, 0.9 * (transientParent ? transientParent.width : 1024))
    height: 0.9 * (transientParent ? transientParent.height : 800)
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    function pageComponent(name) {
        switch (name) {
        case "Channel Settings": return channelPage
        case "Event Settings": return eventPage
        case "Network Settings": return networkPage
        default: return generalPage
        }
    }

    // The hidden instances hold what the working copy holds, so that their
    // writing when the window closes changes nothing.
    function refreshHiddenPages() {
        for (var i = 0; i < hiddenPages.length; ++i)
            hiddenPages[i].readKeys()
    }

    function writePageInView() {
        if (pageInView)
            pageInView.writeKeys()
        refreshHiddenPages()
    }

    function readPageInView() {
        if (pageInView)
            pageInView.readKeys()
        refreshHiddenPages()
    }

    function showPage(name) {
        if (pageInView) {
            pageInView.finish()
            pageInView.destroy()
            pageInView = null
        }
        refreshHiddenPages()
        pageName = name
        pageTree.current = Math.max(0, pageNames.indexOf(name))
        pageInView = pageComponent(name).createObject(pageHolder, { inView: true, settingsWindow: settingsWindow })
        scrollArea.flickableItem.contentY = 0
    }

    // Opened once this window has shown its first picture: a page read at
    // creation asks before that, and a modal message over a window still being
    // mapped is not reliably shown.
    function showCaution() {
        cautionPending = true
        if (visible && __drawn)
            cautionTimer.restart()
    }

    function save() {
        if (onTemplate || settingsBridge.isReadOnly)
            return
        writePageInView()
        settingsBridge.saveFile()
        savedBox.open()
    }

    function saveAs() {
        writePageInView()
        settingsBridge.saveAsFileDialog()
    }

    function sourceChosen(fileUrl) {
        settingsBridge.changeFilePath(fileUrl)
        readPageInView()
    }

    function restoreDefaults() {
        settingsBridge.resetDefaults()
        readPageInView()
    }

    function finishPages() {
        if (__closed)
            return
        __closed = true
        if (pageInView)
            pageInView.finish()
        for (var i = 0; i < hiddenPages.length; ++i) {
            hiddenPages[i].readKeys()
            hiddenPages[i].finish()
        }
    }

    onClosing: finishPages()
    onFrameSwapped: {
        if (__drawn)
            return
        __drawn = true
        if (cautionPending)
            cautionTimer.restart()
    }
    Component.onCompleted: {
        var configFile = nvrFileManager.getConfigFile()
        if (configFile !== undefined && configFile !== null && String(configFile) !== "")
            settingsBridge.changeFilePath(configFile)
        var hidden = []
        var components = [generalPage, channelPage, eventPage, networkPage]
        for (var i = 0; i < components.length; ++i)
            hidden.push(components[i].createObject(hiddenHolder))
        hiddenPages = hidden
        showPage("General Settings")
    }
    Component.onDestruction: finishPages()

    Component { id: generalPage; GeneralSettingsPage {} }
    Component { id: channelPage; ChannelSettingsPage {} }
    Component { id: eventPage; EventSettingsPage {} }
    Component { id: networkPage; NetworkSettingsPage {} }

    Timer {
        id: cautionTimer
        interval: 0
        onTriggered: {
            settingsWindow.cautionPending = false
            if (settingsWindow.visible && !cautionMessage.visible)
                cautionMessage.open()
        }
    }

    MessageBoxWindow {
        id: cautionMessage
        objectName: "cautionBox"
        title: "Caution"
        icon: "warning"
        text: "Use caution when selecting a parking mode duration greater than 12 hours. This option is intended for vehicles connected to an external power source while parked. It will also reduce the duration of continuous driving video available on the SD card."
    }

    MessageBoxWindow {
        id: savedBox
        objectName: "savedBox"
        title: "Settings saved"
        icon: "information"
        text: "Settings have been saved"
    }

    MessageBoxWindow {
        id: restoreBox
        objectName: "restoreBox"
        title: "Restore defaults"
        icon: "question"
        text: "This will restore and save the default settings. Do you wish to continue?"
        acceptText: "Yes"
        rejectText: "Cancel"
        onAccepted: settingsWindow.restoreDefaults()
    }

    FileDialog {
        id: sourceDialog
        title: "Please choose a File"
        selectExisting: true
        selectMultiple: false
        onAccepted: settingsWindow.sourceChosen(fileUrl)
    }

    Rectangle {
        anchors.fill: parent
        color: oemManager.darkGray
    }

    // Never shown; its pages only keep their values.
    Item {
        id: hiddenHolder
        visible: false
        width: 0
        height: 0
    }

    CollapsibleListView {
        id: pageTree
        objectName: "pageTree"
        x: 10
        y: 10
        width: 200
        onTreeNodeClick: settingsWindow.showPage(categoryName)
    }

    ScrollView {
        id: scrollArea
        objectName: "scrollArea"
        anchors.left: pageTree.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.bottom: bottomRow.top
        anchors.bottomMargin: 8

        Item {
            id: pageHolder
            objectName: "pageHolder"
            width: childrenRect.width + 20
            height: childrenRect.height + 20
        }
    }

    Rectangle {
        id: bottomRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 44
        color: oemManager.darkGray

        Text {
            id: locationLabel
            objectName: "locationText"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: buttons.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: settingsWindow.locationText
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: "white"
            font.pointSize: 10
            TooltipArea {
                objectName: "locationTooltip"
                text: settingsWindow.locationText
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            CustomButton {
                objectName: "saveButton"
                text: "Save"
                enabled: !settingsWindow.onTemplate && !settingsBridge.isReadOnly
                opacity: enabled ? 1.0 : 0.5
                onButtonClicked: settingsWindow.save()
            }
            CustomButton {
                objectName: "saveAsButton"
                text: "Save As"
                onButtonClicked: settingsWindow.saveAs()
            }
            CustomButton {
                objectName: "sourceButton"
                text: "Source"
                onButtonClicked: sourceDialog.open()
            }
            CustomButton {
                objectName: "restoreButton"
                text: "Restore Defaults"
                buttonWidth: 140
                onButtonClicked: restoreBox.open()
            }
        }
    }
}
