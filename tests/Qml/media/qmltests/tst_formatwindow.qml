import QtQuick 2.15
import QtTest 1.15

// The card format window over a fake formatter: confirmation with the drive's
// device, label and size, the start through formatReady, and the lock on its
// controls and its close while a format runs.
MediaCase {
    id: testCase
    name: "FormatSdWindow"

    property var formatter: null
    property var initialized: []
    property var completed: []
    property int reloads: 0

    readonly property var twoDrives: [
        { path: "/media/fleet/NVRCARD", device: "/dev/sdb1", label: "NVRCARD", size: 31914983424 },
        { path: "/media/fleet/SPARE", device: "/dev/sdc1", label: "", size: 7948206080 }
    ]

    function prepare() {
        initialized = []
        completed = []
        reloads = 0
        mediaTest.setDrives(twoDrives)
        mediaTest.setFixResult(false)
    }

    function tidy() {
        if (window && window.formatting)
            formatter.formatError("")
        closeWindow()
    }

    function openFormat(properties) {
        var before = mediaTest.formatterCount()
        openWindow("qrc:/Qml/FormatSdWindow.qml", properties)
        compare(mediaTest.formatterCount(), before + 1, "a formatter of its own")
        formatter = mediaTest.lastFormatter()
        window.formatInitialized.connect(function(drive) {
            initialized.push(drive)
            // The main window's part: nothing on the card stays open, then the start.
            window.formatReady(drive)
        })
        window.formatCompleted.connect(function(name) { completed.push(name) })
        window.reloadSD.connect(function() { ++reloads })
    }

    function confirmBox() {
        var box = findChild(window, "confirmBox")
        verify(box)
        return box
    }

    function startConfirmed() {
        mouseClick(child("formatButton"))
        var box = confirmBox()
        waitShown(box)
        mouseClick(child("acceptButton", box.contentItem))
        waitHidden(box)
    }

    function test_opening() {
        openFormat()
        compare(window.title, oemManager.productName)
        compare(window.width, 300)
        compare(window.height, 170)
        compare(child("driveList").selectedText, "/media/fleet/NVRCARD")
        verify(!child("keepConfig").checked)
        compare(child("messageText").text, "Warning, formatting will erase all infomation on the SD card.")
        verify(!child("fixSection").visible, "no repair on this system")
        verify(child("closeButton").visible, "Close beside Format")
        screenshot(window, "format-window")
    }

    function test_confirmationNamesTheDrive_data() {
        return [
            { tag: "labelled card", row: 0, device: "/dev/sdb1", label: "Label: NVRCARD", size: "Size: 29.72 GB" },
            { tag: "card without label", row: 1, device: "/dev/sdc1", label: "Label: (none)", size: "Size: 7.40 GB" }
        ]
    }

    function test_confirmationNamesTheDrive(data) {
        openFormat()
        child("driveList").choose(data.row)
        mouseClick(child("formatButton"))
        var box = confirmBox()
        waitShown(box)
        var text = child("messageText", box.contentItem).text
        verify(text.indexOf("Device: " + data.device) >= 0, text)
        verify(text.indexOf(data.label) >= 0, text)
        verify(text.indexOf(data.size) >= 0, text)
        verify(text.indexOf("Drive: " + twoDrives[data.row].path) >= 0, text)
        if (data.row === 0)
            screenshot(box, "format-confirmation")
        // Nothing happens before the answer, and nothing after a refusal.
        compare(initialized.length, 0)
        mouseClick(child("rejectButton", box.contentItem))
        waitHidden(box)
        compare(initialized.length, 0)
        compare(callCount(formatter.calls, "delayStartFormat"), 0)
        verify(!window.formatting)
        verify(child("formatButton").enabled)
    }

    function test_formatLocksUntilFinished() {
        openFormat()
        mouseClick(child("keepConfig"))
        startConfirmed()
        compare(initialized.length, 1)
        compare(initialized[0].device, "/dev/sdb1")
        var start = lastCall(formatter.calls, "delayStartFormat")
        verify(start, "started through formatReady")
        compare(start.device, "/dev/sdb1")
        compare(start.path, "/media/fleet/NVRCARD")
        compare(start.keepConfig, true)
        compare(start.delay, 5000)
        compare(child("messageText").text, "Format starting, please wait.")
        verify(child("formatProgress").indeterminate)

        var locked = ["formatButton", "closeButton", "keepConfig", "driveList", "reloadDrivesButton"]
        for (var i = 0; i < locked.length; ++i)
            verify(!child(locked[i]).enabled, locked[i] + " locked")

        // A stray or repeated formatReady does not start a second format.
        window.formatReady(initialized[0])
        compare(callCount(formatter.calls, "delayStartFormat"), 1)

        formatter.formatStarted()
        compare(child("messageText").text, "Format started, this may take some time. Please wait.")
        screenshot(window, "format-running")

        // Neither the window's close nor the system's close ends it now.
        window.close()
        wait(0)
        verify(window.visible, "the window stays while formatting")

        formatter.formatFinished()
        compare(child("messageText").text, "Format completed successfully.")
        verify(!child("formatProgress").indeterminate)
        compare(completed, ["/media/fleet/NVRCARD"])
        for (var j = 0; j < locked.length; ++j)
            verify(child(locked[j]).enabled, locked[j] + " free again")
        mouseClick(child("closeButton"))
        tryVerify(function() { return !window.visible }, 10000)
    }

    function test_formatErrorUnlocks_data() {
        return [
            { tag: "with a text", message: "The SD card could not be unmounted." },
            { tag: "empty text", message: "" }
        ]
    }

    function test_formatErrorUnlocks(data) {
        openFormat()
        startConfirmed()
        formatter.formatStarted()
        formatter.formatError(data.message)
        compare(child("messageText").text, data.message)
        verify(!window.formatting)
        verify(child("formatButton").enabled)
        verify(child("closeButton").enabled)
        compare(completed.length, 0, "a failed format is not reported complete")
        // A late "finished" after the failure reports nothing.
        formatter.formatFinished()
        compare(completed.length, 0)
        window.close()
        tryVerify(function() { return !window.visible }, 10000)
    }

    function test_noDrive() {
        mediaTest.setDrives([])
        openFormat()
        compare(child("driveList").selectedText, "")
        mouseClick(child("formatButton"))
        verify(!confirmBox().visible)
        compare(initialized.length, 0)
        verify(child("formatButton").enabled)
        verify(child("closeButton").enabled)
    }

    function test_reloadDrives() {
        mediaTest.setDrives([twoDrives[1]])
        openFormat()
        compare(child("driveList").selectedText, "/media/fleet/SPARE")
        mediaTest.setDrives(twoDrives)
        mouseClick(child("reloadDrivesButton"))
        compare(child("driveList").listModel.length, 2)
        compare(child("driveList").selectedText, "/media/fleet/NVRCARD")
    }

    function test_repairSection_data() {
        return [
            { tag: "repaired", fixed: true, title: "Success", text: "An SD card was succesfully fixed", reloads: 1 },
            { tag: "failed", fixed: false, title: "Error", text: "An error occured or \nno SD card was found to fix", reloads: 0 }
        ]
    }

    // Shown on macOS only; forced on here to check its behaviour.
    function test_repairSection(data) {
        mediaTest.setFixResult(data.fixed)
        openFormat({ repairOffered: true })
        compare(window.width, 360)
        compare(window.height, 286)
        verify(child("fixSection").visible)
        verify(!child("closeButton").visible, "Close in the repair section instead")
        var drivesAsked = callCount(formatter.calls, "getRemovableDrives")
        mouseClick(child("fixDriveButton"))
        compare(callCount(formatter.calls, "fixDrivesForMac"), 1)
        var box = findChild(window, "fixResult")
        waitShown(box)
        compare(box.title, data.title)
        compare(child("messageText", box.contentItem).text, data.text)
        compare(reloads, data.reloads)
        if (data.fixed) {
            tryVerify(function() { return callCount(formatter.calls, "getRemovableDrives") === drivesAsked + 1 }, 10000,
                      "drive list reloaded")
            screenshot(window, "format-window-repair")
        }
        mouseClick(child("acceptButton", box.contentItem))
        waitHidden(box)
        mouseClick(child("fixCloseButton"))
        tryVerify(function() { return !window.visible }, 10000)
    }
}
