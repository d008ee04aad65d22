import QtQuick 2.15
import QtTest 1.15

// The card import window over a fake importer and a card folder of named
// recordings read by the real file loader: the counts of each choice, what the
// importer is asked, and the messages of the outcome.
MediaCase {
    id: testCase
    name: "SdImportWindow"

    property var importer: null
    property string card: ""
    property var cardRecordings: []

    function selectedSize() {
        var size = 0
        for (var i = 0; i < cardRecordings.length; ++i)
            size += cardRecordings[i].selected ? cardRecordings[i].fileSize : 0
        return size
    }

    function at(h, m) {
        return new Date(2024, 2, 5, h, m, 0, 0)
    }

    // Five recordings of 5 March 2024: driving with a driver and a speed event, with a
    // sensor input, plain driving, parking with an acceleration event, and one at 23:58.
    function writeCard() {
        return mediaTest.writeCard([
            { start: at(8, 0), seconds: 300, eventFlags: 2, inputs: 16, size: 2048 },
            { start: at(8, 5), seconds: 300, inputs: 1, size: 1024, folder: "sub" },
            { start: at(8, 10), seconds: 300, size: 1024 },
            { start: at(9, 0), seconds: 300, ignition: false, eventFlags: 4, size: 4096 },
            { start: at(23, 58), seconds: 60, size: 1024 }
        ])
    }

    function prepare() {
        tevConnection.isConnected = true
        tevConnection.clearCalls()
        settingsManager.persistantSettings.setValue("importLocation", "/srv/footage")
    }

    function tidy() {
        closeWindow()
        settingsManager.globalSettings.disableTev = false
    }

    function openImport(tevMode, selected) {
        card = writeCard()
        verify(card !== "")
        var before = mediaTest.importerCount()
        openWindow("qrc:/Qml/SdImportWindow.qml", { tevMode: tevMode, source: card })
        compare(mediaTest.importerCount(), before + 1, "an importer of its own")
        importer = mediaTest.lastImporter()
        cardRecordings = mediaTest.recordingsOf(card, selected || [])
        window.setSelectedFiles(cardRecordings)
        tryVerify(function() { return window.files.length === 5 }, 10000, "recordings loaded")
    }

    function setFilterWindow(startH, startM, endH, endM) {
        child("startDate").selectedDate = at(0, 0)
        child("endDate").selectedDate = at(0, 0)
        child("startTime").setSelectedTime(startH % 12 === 0 ? 12 : startH % 12, startM, startH < 12 ? "AM" : "PM")
        child("endTime").setSelectedTime(endH % 12 === 0 ? 12 : endH % 12, endM, endH < 12 ? "AM" : "PM")
    }

    function importCall() {
        return lastCall(importer.calls, "importFilesAsync")
    }

    function test_openingLocal() {
        openImport(false, [0, 2])
        compare(window.title, "Save To Local")
        compare(window.width, 440)
        compare(window.height, 510)
        compare(child("sourceField").text, card)
        compare(child("destinationField").text, "/srv/footage")
        verify(child("saveAll").checked)
        compare(child("endTime").hour, 11)
        compare(child("endTime").minute, 59)
        compare(child("endTime").amPm, "PM")
        // The parking recording is left out until "Include parking files".
        compare(child("allCount").text, "4 files (5.00 KB)")
        compare(child("selectionsCount").text, "2 files (" + (selectedSize() / 1024).toFixed(2) + " KB)")
        compare(child("driverCount").text, "1 file (2.00 KB)")
        compare(child("speedCount").text, "1 file (2.00 KB)")
        compare(child("sensorCount").text, "1 file (1.00 KB)")
        compare(child("accelCount").text, "0 files (0 Byte)")
        compare(child("eventsCount").text, "3 files (5.00 KB)")
        screenshot(window, "import-local")
    }

    function test_countsFollowTheFilters_data() {
        return [
            { tag: "parking included", parking: true, time: null, all: "5 files (9.00 KB)", accel: "1 file (4.00 KB)" },
            { tag: "08:00 to 08:10", parking: true, time: [8, 0, 8, 10], all: "1 file (2.00 KB)", accel: "0 files (0 Byte)" },
            // 08:05-08:10 ends at the window's end, which is not before it.
            { tag: "08:01 to 08:15", parking: true, time: [8, 1, 8, 15], all: "1 file (1.00 KB)", accel: "0 files (0 Byte)" },
            { tag: "whole day", parking: true, time: [0, 0, 23, 59], all: "4 files (8.00 KB)", accel: "1 file (4.00 KB)" },
            { tag: "whole day without parking", parking: false, time: [0, 0, 23, 59], all: "3 files (4.00 KB)",
              accel: "0 files (0 Byte)" }
        ]
    }

    function test_countsFollowTheFilters(data) {
        openImport(false)
        if (data.parking)
            mouseClick(child("includeParking"))
        if (data.time) {
            mouseClick(child("filterByTime"))
            setFilterWindow(data.time[0], data.time[1], data.time[2], data.time[3])
        }
        compare(child("allCount").text, data.all)
        compare(child("accelCount").text, data.accel)
    }

    function test_saveTypeSwitches() {
        openImport(false, [1])
        mouseClick(child("filterByTime"))
        mouseClick(child("saveSelections"))
        verify(child("saveSelections").checked)
        verify(!child("saveAll").checked)
        verify(!child("filterByTime").checked)
        verify(!child("filterByTime").enabled)
        verify(child("includeParking").checked)
        verify(!child("includeParking").enabled)

        mouseClick(child("saveEvents"))
        verify(child("filterByTime").enabled)
        verify(!child("includeParking").checked)
        verify(child("includeParking").enabled)
        verify(child("accelEvents").checked)
        verify(child("driverEvents").checked)
        verify(child("speedEvents").checked)
        verify(!child("sensorEvents").checked, "sensor events are not set by the choice")

        mouseClick(child("saveAll"))
        verify(!child("accelEvents").checked)
        verify(!child("driverEvents").checked)
        verify(!child("speedEvents").checked)
    }

    function test_filterPassed_data() {
        return [
            { tag: "all segments", choice: "saveAll", type: 0, destination: 0, tev: false },
            { tag: "selections", choice: "saveSelections", type: 1, destination: 0, tev: false },
            { tag: "event files to the server", choice: "saveEvents", type: 2, destination: 1, tev: true }
        ]
    }

    function test_filterPassed(data) {
        openImport(data.tev, [0, 3])
        mouseClick(child(data.choice))
        if (data.type === 2)
            mouseClick(child("sensorEvents"))
        if (data.type !== 1) {
            mouseClick(child("filterByTime"))
            setFilterWindow(7, 30, 10, 0)
        }
        mouseClick(child("saveFilesButton"))
        var call = importCall()
        verify(call, "import started")
        compare(call.destination, data.destination)
        compare(call.importType, data.type)
        compare(call.importPath, card)
        if (data.type === 1) {
            compare(call.fileList.length, 2)
            verify(/^0*1234/.test(call.fileList[0]), call.fileList[0])
            compare(call.includeParking, true)
            verify(isNaN(call.startTime.getTime()), "no time window with selections")
        } else {
            compare(call.fileList.length, 0)
            compare(call.startTime.getTime(), at(7, 30).getTime())
            compare(call.endTime.getTime(), at(10, 0).getTime())
        }
        compare(call.accel, data.type === 2)
        compare(call.driver, data.type === 2)
        compare(call.speed, data.type === 2)
        compare(call.sensor, data.type === 2)
        verify(child("overlay").visible)
        compare(child("overlayTitle").text, "Saving files. Please wait.")
    }

    // The import location is set in the application settings window, over this one.
    function test_changeDestination() {
        settingsManager.globalSettings.disableTev = true
        openImport(false)
        mouseClick(child("changeDestinationButton"))
        var settings = window.settingsWindow
        verify(settings, "the application settings window opened")
        waitShown(settings)
        compare(settings.modality, Qt.ApplicationModal)
        compare(settings.transientParent, window)
        compare(findChild(settings.contentItem, "importField").text, "/srv/footage")
        screenshot(settings, "import-destination")
        // As its folder dialog does.
        settingsManager.persistantSettings.setValue("importLocation", "/srv/other footage")
        compare(child("destinationField").text, "/srv/footage", "read again only once that window closed")
        mouseClick(findChild(settings.contentItem, "saveButton"))
        tryVerify(function() { return window.settingsWindow === null }, 10000, "settings window released")
        compare(child("destinationField").text, "/srv/other footage")
        verify(window.visible)
        settingsManager.globalSettings.disableTev = false
    }

    function test_noFilesMessage() {
        openImport(false)
        mouseClick(child("filterByTime"))
        setFilterWindow(1, 0, 2, 0)
        compare(child("allCount").text, "0 files (0 Byte)")
        mouseClick(child("saveFilesButton"))
        var box = findChild(window, "noFilesMessage")
        waitShown(box)
        compare(box.title, "Please select files")
        compare(child("messageText", box.contentItem).text,
                "The filters you have selected result in 0 files for save. Please change your selection and try again.")
        compare(importCall(), null)
        verify(!child("overlay").visible)
        mouseClick(child("acceptButton", box.contentItem))
        waitHidden(box)
    }

    function test_outcome_data() {
        return [
            { tag: "every file saved", failed: [], progress: [[1, 2], [2, 2]], result: "All files saved successfully.",
              stopped: false },
            { tag: "one failed", failed: ["0000000000001234_x.nvr"], progress: [[1, 2], [2, 2]],
              result: "The following files failed to save successfully.", stopped: false },
            { tag: "stopped before the end", failed: [], progress: [[1, 4]],
              result: "The following files failed to save successfully.", stopped: true }
        ]
    }

    function test_outcome(data) {
        openImport(false)
        mouseClick(child("saveFilesButton"))
        importer.fileImportStarted()
        for (var i = 0; i < data.progress.length; ++i) {
            importer.fileImportProgress(data.progress[i][0], data.progress[i][1])
            compare(child("progressText").text, data.progress[i][0] + " of " + data.progress[i][1])
        }
        if (data.tag === "every file saved")
            screenshot(window, "import-saving")
        importer.filesImported(data.failed, false)
        compare(child("overlayTitle").text, "Saving complete.")
        compare(child("resultText").text, data.result)
        compare(child("stoppedText").visible, data.stopped)
        compare(child("failedList").count, data.failed.length)
        verify(child("viewFilesButton").visible)
        verify(!child("okButton").visible)
        compare(callCount(tevConnection.calls, "refreshRecordDays"), 0)
        if (data.tag === "one failed")
            screenshot(window, "import-failed")
        mouseClick(child("viewFilesButton"))
        compare(lastCall(importer.calls, "openFolder").path, "/srv/footage")
        mouseClick(child("closeButton"))
        tryVerify(function() { return !window.visible }, 10000)
    }

    function test_serverOutcome() {
        openImport(true)
        compare(window.title, "Save To Storage")
        compare(window.height, 430)
        verify(!child("destinationField").visible)
        mouseClick(child("saveFilesButton"))
        importer.fileImportProgress(1, 1)
        importer.filesImported([], true)
        compare(child("resultText").text, "All files saved successfully.")
        compare(callCount(tevConnection.calls, "refreshRecordDays"), 1)
        verify(child("okButton").visible)
        verify(!child("viewFilesButton").visible)
        mouseClick(child("okButton"))
        tryVerify(function() { return !window.visible }, 10000)
    }

    function test_closingCancels() {
        openImport(false)
        mouseClick(child("saveFilesButton"))
        importer.fileImportProgress(1, 5)
        var cancels = mediaTest.cancelCount()
        window.close()
        tryVerify(function() { return !window.visible }, 10000)
        compare(mediaTest.cancelCount(), cancels + 1, "the import is stopped")
    }

    function test_notConnected() {
        tevConnection.isConnected = false
        openImport(true)
        verify(child("notConnectedCover").visible)
        compare(child("notConnectedText").text,
                "Quellar is not connected to an Pellow server. Please connect and try again.")
        screenshot(window, "import-not-connected")
        mouseClick(child("reconnectButton"))
        var call = lastCall(tevConnection.calls, "connectTev")
        verify(call)
        compare(call.address, settingsManager.getTevAddress())
        compare(call.port, settingsManager.getTevPort())
        verify(!child("reconnectButton").visible)
        verify(!child("notConnectedText").visible)
        verify(child("reconnectingText").visible)
        compare(child("reconnectingText").text, "Attempting to reconnect to the Pellow server. Please wait.")
        tevConnection.tevError("refused")
        verify(!child("reconnectingText").visible)
        verify(child("reconnectButton").visible)
        tevConnection.isConnected = true
        verify(!child("notConnectedCover").visible)
    }

    function test_newSourceCountsAgain() {
        openImport(false)
        var released = nvrFileManager.releasedCount()
        var other = mediaTest.writeCard([{ start: at(12, 0), seconds: 60, size: 100 }])
        window.source = other
        tryVerify(function() { return window.files.length === 1 }, 10000)
        compare(child("allCount").text, "1 file (100.00 Bytes)")
        compare(nvrFileManager.releasedCount(), released + 5, "the first folder's recordings released")
    }
}
