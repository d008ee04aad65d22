import QtQuick 2.15
import QtQuick.Dialogs 1.3

// Platform file and folder dialogs that start in the folder last chosen in any
// of them ("lastFolderPath"); each call makes a new dialog, destroyed when closed.
Item {
    id: fileDialog

    signal folderSelected(var folderPath)
    signal fileSelected(var fileUrl)

    readonly property string settingsKey: "lastFolderPath"

    function showFolderDialog() {
        createDialog(true).open()
    }

    function showFileDialog() {
        createDialog(false).open()
    }

    /// The folder a new dialog starts in, or undefined for the dialog's default.
    function startFolder() {
        var stored = settingsManager.persistantSettings.value(settingsKey)
        if (stored === undefined || stored === null || String(stored) === "")
            return undefined
        return stored
    }

    function createDialog(selectFolder) {
        var properties = {
            selectFolder: selectFolder,
            title: selectFolder ? "Please choose a folder" : "Please choose a file"
        }
        var folder = startFolder()
        if (folder !== undefined)
            properties.folder = folder
        return dialogComponent.createObject(fileDialog, properties)
    }

    function dialogAccepted(dialog) {
        dialog.close()
        if (dialog.selectFolder)
            folderSelected(dialog.fileUrl)
        else
            fileSelected(dialog.fileUrl)
        settingsManager.persistantSettings.setValue(settingsKey, dialog.folder)
        dialog.destroy()
    }

    function dialogRejected(dialog) {
        dialog.close()
        dialog.destroy()
    }

    Component {
        id: dialogComponent
        FileDialog {
            id: dialog
            selectExisting: true
            selectMultiple: false
            onAccepted: fileDialog.dialogAccepted(dialog)
            onRejected: fileDialog.dialogRejected(dialog)
        }
    }
}
