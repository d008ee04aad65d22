import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import "."
import "Controls"
import "AppSettingsLogic.js" as Logic
import "WindowLife.js" as WindowLife

// The storage-server connection (address, port, share key and the cipher settings)
// or, with the storage-server features off, the import location. "Save" writes and
// reconnects; closing the window otherwise writes nothing.
Window {
    id: settingsWindow

    /// The storage-server features are off for this run; read once at opening.
    property bool tevDisabled: false
    readonly property alias messageWindow: messageWindow
    /// The about window while it is open.
    property var aboutWindow: null

    title: oemManager.productName
    width: 265
    height: Logic.windowHeight(tevDisabled)
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    Component.onCompleted: {
        tevDisabled = settingsManager.globalSettings.disableTev
        if (tevDisabled) {
            importField.text = stringSetting("importLocation")
            return
        }
        addressField.text = settingsManager.getTevAddress()
        portField.text = String(settingsManager.getTevPort())
        shareKeyField.text = settingsManager.getTevShareKey()
        cipherKeyField.text = stringSetting("tevCipherKey")
        cipherIvField.text = stringSetting("tevCipherIv")
        serverIdField.text = stringSetting("tevServerId")
    }

    function stringSetting(key) {
        var value = settingsManager.persistantSettings.value(key, "")
        return value === undefined || value === null ? "" : String(value)
    }

    function folderChosen(folderUrl) {
        var path = filepathConverter.getPath(folderUrl)
        importField.text = path
        settingsManager.persistantSettings.setValue("importLocation", path)
    }

    function showMessage(text) {
        messageWindow.text = text
        messageWindow.show()
    }

    // Nothing is written, and the connection is left alone, unless every field is
    // usable. Returns whether the window closed.
    function save() {
        if (tevDisabled) {
            close()
            return true
        }
        var checked = Logic.checkServerFields({
            port: portField.text,
            cipherKey: cipherKeyField.text,
            cipherIv: cipherIvField.text,
            serverId: serverIdField.text
        })
        if (!checked.ok) {
            showMessage(checked.message)
            return false
        }
        var address = addressField.text
        var shareKey = shareKeyField.text
        var settings = settingsManager.persistantSettings
        settings.setValue("tevAddress", address)
        settings.setValue("tevPort", checked.port)
        // Kept in the credential storage, never in the settings file.
        settings.setValue("tevShareKey", shareKey)
        settings.setValue("tevCipherKey", checked.cipherKey)
        settings.setValue("tevCipherIv", checked.cipherIv)
        settings.setValue("tevServerId", checked.serverId)
        if (tevConnection.isConnected)
            tevConnection.disconnect()
        tevConnection.connectTev(address, checked.port, shareKey)
        close()
        return true
    }

    function openAbout() {
        var window = aboutComponent.createObject(settingsWindow)
        WindowLife.releaseWhenHidden(window, function() {
            if (aboutWindow === window)
                aboutWindow = null
        })
        aboutWindow = window
        window.show()
        return window
    }

    Component {
        id: aboutComponent
        AboutWindow {}
    }

    DynamicFileDialog {
        id: folderDialog
        onFolderSelected: settingsWindow.folderChosen(folderPath)
    }

    component LabelText: Text {
        width: 78
        height: 26
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
    }

    // The window's own colour is not in pictures of its content.
    Rectangle {
        anchors.fill: parent
        color: oemManager.darkGray
    }

    Text {
        id: heading
        objectName: "heading"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 10
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 11
        font.bold: true
        text: settingsWindow.tevDisabled ? "Import location" : "Storage Server Settings"
    }

    Grid {
        id: serverRows
        objectName: "serverRows"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: heading.bottom
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 6
        columns: 2
        columnSpacing: 6
        rowSpacing: 4
        visible: !settingsWindow.tevDisabled

        LabelText { text: "Address:" }
        CustomTextField {
            id: addressField
            objectName: "addressField"
            textFieldwidth: serverRows.width - 84
        }
        LabelText { text: "Port:" }
        CustomTextField {
            id: portField
            objectName: "portField"
            textFieldwidth: serverRows.width - 84
            lowLimit: 1
            upLimit: 65535
        }
        LabelText { text: "Share Key:" }
        CustomTextField {
            id: shareKeyField
            objectName: "shareKeyField"
            textFieldwidth: serverRows.width - 84
            // Dots except while the user types a new key.
            echoMode: TextInput.PasswordEchoOnEdit
        }
        LabelText { text: "Cipher Key:" }
        CustomTextField {
            id: cipherKeyField
            objectName: "cipherKeyField"
            textFieldwidth: serverRows.width - 84
            txtlength: 32
            echoMode: TextInput.PasswordEchoOnEdit
        }
        LabelText { text: "Cipher IV:" }
        CustomTextField {
            id: cipherIvField
            objectName: "cipherIvField"
            textFieldwidth: serverRows.width - 84
            txtlength: 32
        }
        LabelText { text: "Server ID:" }
        CustomTextField {
            id: serverIdField
            objectName: "serverIdField"
            textFieldwidth: serverRows.width - 84
            txtlength: 4
        }
    }

    Row {
        id: importRow
        objectName: "importRow"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: heading.bottom
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 6
        spacing: 6
        visible: settingsWindow.tevDisabled

        CustomTextField {
            id: importField
            objectName: "importField"
            textFieldwidth: importRow.width - 40 - importRow.spacing
            readOnly: true
        }
        CustomButton {
            objectName: "chooseFolderButton"
            text: "..."
            buttonWidth: 40
            onButtonClicked: folderDialog.showFolderDialog()
        }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        spacing: 8

        CustomButton {
            objectName: "aboutButton"
            text: "About"
            buttonWidth: 80
            onButtonClicked: settingsWindow.openAbout()
        }
        CustomButton {
            objectName: "saveButton"
            text: "Save"
            buttonWidth: 80
            onButtonClicked: settingsWindow.save()
        }
    }

    Window {
        id: messageWindow
        objectName: "messageWindow"
        property alias text: messageText.text
        title: oemManager.productName
        width: 300
        height: 100
        flags: Qt.Dialog
        modality: Qt.ApplicationModal
        color: oemManager.darkGray

        Rectangle {
            anchors.fill: parent
            color: oemManager.darkGray
        }
        Text {
            id: messageText
            objectName: "messageText"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "white"
            font.pointSize: 10
        }
        CustomButton {
            objectName: "messageOkButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            text: "Ok"
            buttonWidth: 70
            onButtonClicked: messageWindow.close()
        }
    }
}
