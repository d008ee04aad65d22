import QtQuick 2.15
import QtTest 1.15
import net.varnetsoftware.nvr 1.0

// The export window over a fake manager that records what it is asked and emits
// the manager's signals on request.
ExportTestCase {
    id: testCase
    name: "AvExportDialog"

    Component {
        id: recordingComponent
        NvrPlaybackFile { selected: true }
    }

    property var dialog: null
    property var manager: null
    property var files: []

    function recordings(count) {
        var list = []
        for (var i = 0; i < count; ++i)
            list.push(createTemporaryObject(recordingComponent, testCase))
        return list
    }

    function openDialog(count) {
        var component = Qt.createComponent("qrc:/Qml/AvExportDialog.qml")
        compare(component.status, Component.Ready, component.errorString())
        files = recordings(count === undefined ? 3 : count)
        var before = exportTest.managerCount()
        dialog = createTemporaryObject(component, testCase, { files: files })
        verify(dialog)
        compare(exportTest.managerCount(), before + 1, "the window made a manager of its own")
        manager = exportTest.lastManager()
        dialog.show()
        tryVerify(function() { return dialog.visible }, 10000)
        waitForRendering(dialog.contentItem, 10000)
        return dialog
    }

    function child(name) {
        var found = findChild(dialog.contentItem, name)
        verify(found, "item " + name)
        return found
    }

    function startCalls() {
        return manager.calls.filter(function(call) { return call.call === "startExportAsync" })
    }

    function chooseFolderAndExport() {
        dialog.folderChosen("file:///tmp/quellar%20exports")
        compare(child("locationField").text, "/tmp/quellar exports")
        mouseClick(child("exportButton"))
        compare(startCalls().length, 1)
        verify(child("progressScreen").visible)
    }

    function test_choicesAtOpening() {
        openDialog(3)
        compare(dialog.title, "Export Video")
        compare(dialog.width, 520)
        compare(dialog.height, 270)
        compare(child("headerText").text, "3 files have been chosen to be saved as MP4 files.")
        compare(child("locationField").text, "")
        var names = ["ch1", "ch2", "ch3", "ch4", "audio2", "audio3", "audio4"]
        for (var i = 0; i < names.length; ++i)
            verify(child(names[i]).checked, names[i] + " ticked")
        verify(!child("combineFiles").checked)
        verify(!child("combineChannels").checked)
        compare(child("warningText").text, "Combining channels uses a high amount of system resources and takes \n"
                                           + "much more time to complete than standard conversion.")
        verify(!child("progressScreen").visible)
        screenshot(dialog, "export-choices")

        // Without a folder "Export" does nothing.
        verify(!child("exportButton").enabled)
        mouseClick(child("exportButton"))
        compare(manager.calls.length, 0)
        verify(!child("progressScreen").visible)
    }

    function test_channelsPassed_data() {
        return [
            { tag: "everything", untick: [], tick: [], video: [0, 1, 2, 3], audio: [1, 2, 3],
              combineFiles: false, combineChannels: false },
            { tag: "nothing", untick: ["ch1", "ch2", "ch3", "ch4", "audio2", "audio3", "audio4"], tick: [],
              video: [], audio: [], combineFiles: false, combineChannels: false },
            { tag: "audio of CH3 alone", untick: ["ch1", "ch2", "ch3", "ch4", "audio2", "audio4"], tick: [],
              video: [], audio: [2], combineFiles: false, combineChannels: false },
            { tag: "both switches", untick: ["audio3"], tick: ["combineFiles", "combineChannels"],
              video: [0, 1, 2, 3], audio: [1, 3], combineFiles: true, combineChannels: true }
        ]
    }

    function test_channelsPassed(data) {
        openDialog(2)
        for (var i = 0; i < data.untick.length; ++i)
            mouseClick(child(data.untick[i]))
        for (var j = 0; j < data.tick.length; ++j)
            mouseClick(child(data.tick[j]))
        chooseFolderAndExport()
        var call = startCalls()[0]
        compare(call.files.length, 2)
        verify(call.files[0] === files[0] && call.files[1] === files[1], "the window's recordings, in order")
        compare(call.video, data.video)
        compare(call.audio, data.audio)
        compare(call.location, "/tmp/quellar exports")
        compare(call.combineFiles, data.combineFiles)
        compare(call.combineChannels, data.combineChannels)
        compare(call.mp4, true)
    }

    function test_progressScreen() {
        openDialog(3)
        chooseFolderAndExport()
        compare(child("stepText").text, "Current step: Initializing")
        verify(!child("largeWarning").visible)

        manager.exportSetStarted("BUS-42-190305-081500-082000.nvr", 0, 3)
        manager.exportStarted()
        compare(child("fileNameText").text, "Filename: BUS-42-190305-081500-082000.nvr")
        compare(child("setCountText").text, "Converting file 1 of 3")
        manager.exportProgress("Generating MP4 files", 0.5, 0.25)
        compare(child("stepText").text, "Current step: Generating MP4 files")
        compare(child("currentBar").value, 50)
        compare(child("overallBar").value, 25)
        screenshot(dialog, "export-progress")

        manager.exportSetStarted("BUS-42-190305-082000-082500.nvr", 2, 3)
        compare(child("setCountText").text, "Converting file 3 of 3")
        verify(child("progressScreen").visible, "no way back and no end before the manager says so")
        verify(!child("endScreen").visible)
    }

    function test_largeWarning_data() {
        return [
            { tag: "10 recordings tiled", count: 10, combine: true, shown: true },
            { tag: "9 recordings tiled", count: 9, combine: true, shown: false },
            { tag: "10 recordings per channel", count: 10, combine: false, shown: false }
        ]
    }

    function test_largeWarning(data) {
        openDialog(data.count)
        if (data.combine)
            mouseClick(child("combineChannels"))
        chooseFolderAndExport()
        compare(child("largeWarning").visible, data.shown)
    }

    function test_complete() {
        openDialog(2)
        chooseFolderAndExport()
        manager.exportSetStarted("a.nvr", 0, 1)
        manager.exportStarted()
        manager.exportComplete()
        verify(!child("progressScreen").visible)
        verify(child("endScreen").visible)
        compare(child("endTitle").text, "Conversion complete")
        verify(child("viewFilesButton").visible)
        for (var i = 0; i < files.length; ++i)
            verify(!files[i].selected, "selection mark " + i + " cleared")
        screenshot(dialog, "export-complete")

        mouseClick(child("viewFilesButton"))
        var last = manager.calls[manager.calls.length - 1]
        compare(last.call, "openFolder")
        compare(last.location, "/tmp/quellar exports")

        mouseClick(child("closeButton"))
        tryVerify(function() { return !dialog.visible }, 10000)
    }

    function test_failed_data() {
        return [
            { tag: "with the manager's reason", message: "Generating MP4 files failed: ffmpeg exit status 1",
              detail: "Generating MP4 files failed: ffmpeg exit status 1" },
            { tag: "ffmpeg missing", message: "ffmpeg was not found beside the program or on the PATH",
              detail: "ffmpeg was not found beside the program or on the PATH" },
            { tag: "without a reason", message: "", detail: "Failed during: Combining time periods" }
        ]
    }

    function test_failed(data) {
        openDialog(2)
        chooseFolderAndExport()
        manager.exportSetStarted("a.nvr", 0, 1)
        manager.exportStarted()
        manager.exportProgress("Combining time periods", 0.6, 0.6)
        manager.exportFailed(data.message)
        verify(!child("progressScreen").visible)
        compare(child("endTitle").text, "Conversion failed, please try again")
        compare(child("endDetail").text, data.detail)
        verify(!child("viewFilesButton").visible)
        for (var i = 0; i < files.length; ++i)
            verify(files[i].selected, "selection mark " + i + " kept")
        if (data.tag === "ffmpeg missing")
            screenshot(dialog, "export-failed")

        // A late signal does not turn the failure into success.
        manager.exportComplete()
        compare(child("endTitle").text, "Conversion failed, please try again")
    }

    // A run whose recordings all have no length builds no set: the manager then
    // announces the run and nothing else.
    function test_noSetBuilt() {
        openDialog(2)
        chooseFolderAndExport()
        manager.exportStarted()
        verify(!child("progressScreen").visible)
        compare(child("endTitle").text, "Nothing to export")
        compare(child("endDetail").text, "None of the chosen recordings has any length to export.")
        verify(!child("viewFilesButton").visible)
    }

    function test_secondExportRefused() {
        openDialog(1)
        chooseFolderAndExport()
        manager.exportRefused("Another export is still running; wait for it to finish.")
        verify(!child("progressScreen").visible)
        compare(child("endTitle").text, "Export not started")
        compare(child("endDetail").text, "Another export is still running; wait for it to finish.")
        verify(!child("viewFilesButton").visible)
    }

    function test_ffmpegMissing() {
        openDialog(2)
        verify(!child("ffmpegText").visible)
        manager.setFfmpegMissing(true, "ffmpeg was not found beside the program or on the PATH.")
        verify(child("ffmpegText").visible)
        compare(child("ffmpegText").text, "ffmpeg was not found beside the program or on the PATH.")
        dialog.folderChosen("file:///tmp")
        verify(!child("exportButton").enabled, "no run without ffmpeg")
        mouseClick(child("exportButton"))
        compare(startCalls().length, 0)
        screenshot(dialog, "export-ffmpeg-missing")
    }

    // Closing the window hides it; the run goes on and its end still reaches the window.
    function test_closedDuringTheRun() {
        openDialog(1)
        chooseFolderAndExport()
        manager.exportSetStarted("a.nvr", 0, 1)
        manager.exportStarted()
        var managers = exportTest.managerCount()
        dialog.close()
        tryVerify(function() { return !dialog.visible }, 10000)
        compare(exportTest.managerCount(), managers, "the manager lives on")
        manager.exportComplete()
        compare(child("endTitle").text, "Conversion complete")
        verify(!files[0].selected)
    }

    function test_cancelCloses() {
        openDialog(1)
        mouseClick(child("cancelButton"))
        tryVerify(function() { return !dialog.visible }, 10000)
        compare(manager.calls.length, 0)
    }
}
