import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml" as App

Item {
    id: root

    App.DynamicFileDialog { id: fileDialog }

    // Stands in for a platform dialog that the user has closed.
    Component {
        id: closedDialog
        QtObject {
            property bool selectFolder: true
            property url fileUrl
            property url folder
            property bool closed: false
            function close() { closed = true }
        }
    }

    SignalSpy { id: folderSelected; target: fileDialog; signalName: "folderSelected" }
    SignalSpy { id: fileSelected; target: fileDialog; signalName: "fileSelected" }

    GuardedTestCase {
        name: "DynamicFileDialog"

        property var settings: settingsManager.persistantSettings

        function prepare() {
            folderSelected.clear()
            fileSelected.clear()
        }

        // Runs first (alphabetical order): the runner starts without a stored folder.
        function test_a_noStoredFolderLeavesTheDialogsDefault() {
            compare(fileDialog.startFolder(), undefined)
            var dialog = fileDialog.createDialog(true)
            verify(dialog.selectFolder)
            compare(dialog.title, "Please choose a folder")
            dialog.destroy()
            dialog = fileDialog.createDialog(false)
            verify(!dialog.selectFolder)
            compare(dialog.title, "Please choose a file")
            dialog.destroy()
        }

        function test_choosingAFolderMakesTheNextDialogStartThere() {
            var dialog = closedDialog.createObject(root, {
                selectFolder: true,
                fileUrl: "file:///media/card/DCIM",
                folder: "file:///media/card/DCIM"
            })
            fileDialog.dialogAccepted(dialog)
            verify(dialog.closed)
            compare(folderSelected.count, 1)
            compare(String(folderSelected.signalArguments[0][0]), "file:///media/card/DCIM")
            compare(String(settings.value("lastFolderPath")), "file:///media/card/DCIM")

            var next = fileDialog.createDialog(false)
            compare(String(next.folder), "file:///media/card/DCIM", "a file dialog starts in the chosen folder too")
            next.destroy()
        }

        function test_choosingAFileStoresItsFolder() {
            var dialog = closedDialog.createObject(root, {
                selectFolder: false,
                fileUrl: "file:///recordings/a b/clip.nvr",
                folder: "file:///recordings/a b"
            })
            fileDialog.dialogAccepted(dialog)
            compare(fileSelected.count, 1)
            compare(folderSelected.count, 0)
            compare(String(fileSelected.signalArguments[0][0]), "file:///recordings/a b/clip.nvr")
            compare(String(settings.value("lastFolderPath")), "file:///recordings/a b")
            var next = fileDialog.createDialog(true)
            compare(String(next.folder), "file:///recordings/a b")
            next.destroy()
        }

        function test_cancellingLeavesTheStoredFolder() {
            settings.setValue("lastFolderPath", Qt.resolvedUrl("file:///kept/folder"))
            var dialog = closedDialog.createObject(root, {
                selectFolder: true,
                fileUrl: "file:///other",
                folder: "file:///other"
            })
            fileDialog.dialogRejected(dialog)
            verify(dialog.closed)
            compare(folderSelected.count, 0)
            compare(String(settings.value("lastFolderPath")), "file:///kept/folder")
            compare(String(fileDialog.startFolder()), "file:///kept/folder")
        }
    }
}
