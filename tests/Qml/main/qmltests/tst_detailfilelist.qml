import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml/FileListLogic.js" as Logic

// The file list over real recordings in temporary folders, with the real library.
Item {
    id: stage
    width: 1400
    height: 400

    MainTestCase {
        id: testCase
        name: "DetailFileList"

        property string folder: ""
        property string cardFolder: ""
        property string emptyFolder: ""
        property var list: null

        SignalSpy {
            id: loadedSpy
            target: nvrFileManager
            signalName: "localFilesLoaded"
        }

        function write(target, options) {
            var path = fixture.writeRecording(target, options)
            verify(path !== "", "recording written")
            return path
        }

        function initTestCase() {
            qtWarnings.install()
            fixture.setVolumeRoots([])
            // Markup in a folder name and in header texts must show as it is.
            folder = fixture.newFolder("<b>clips")
            verify(folder !== "")
            write(folder, { start: "2019-03-04T10:00:00", vehicle: "<b>BUS-42</b>", driver: "J. Jansen",
                            driverId: "D-777", eventFlags: 4, recordType: 6 })
            write(folder, { start: "2019-03-05T08:15:00", driver: "", driverId: "D-777" })
            write(folder, { start: "2019-03-05T08:16:00", eventFlags: 2, recordType: 7 })
            write(folder, { start: "2019-03-05T08:17:00", ignitionOff: true })
            write(folder, { start: "2019-03-07T09:00:00", inputs: 1 })
            emptyFolder = fixture.newFolder()
            cardFolder = fixture.newFolder()
            verify(fixture.makeCard(cardFolder))
            write(cardFolder, { start: "2019-04-01T12:00:00" })
            qtWarnings.take()
        }

        function init() {
            qtWarnings.install()
            loadedSpy.clear()
        }

        function cleanup() {
            if (list) {
                // An empty list in its place gives the list on show back to the library.
                loadedSpy.clear()
                nvrFileManager.loadLocalFiles(filepathConverter.getUri(emptyFolder))
                loadedSpy.wait(20000)
                compare(list.localTableView.files.length, 0)
                list.destroy()
                list = null
            }
            fixture.setVolumeRoots([])
            var warnings = qtWarnings.take()
            if (warnings.length > 0)
                fail("Unexpected Qt warnings:\n" + warnings.join("\n"))
        }

        function createList() {
            var component = Qt.createComponent("qrc:/Qml/DetailFileList.qml")
            compare(component.status, Component.Ready, component.errorString())
            list = component.createObject(stage, { width: stage.width, height: stage.height })
            verify(list)
            return list
        }

        function waitForList() {
            loadedSpy.wait(20000)
            loadedSpy.clear()
            var table = list.localTableView
            // The table lays out its rows when it is first polished.
            tryVerify(function() {
                return findAll(table, function(item) { return item.objectName === "selectBox" }).length >= table.files.length
            }, 5000, "rows laid out")
            return table.files
        }

        function load(date) {
            list.loadLocalFilePath(filepathConverter.getUri(folder), date)
            return waitForList()
        }

        function startTimes(files) {
            var texts = []
            for (var i = 0; i < files.length; ++i)
                texts.push(files[i].startTime)
            return texts
        }

        function texts(item) {
            return findAll(item, function(candidate) { return candidate.textFormat !== undefined && candidate.text !== undefined })
        }

        function test_loadsLatestDayOfFolder() {
            createList()
            var files = load()
            compare(list.localDates.length, 3)
            compare(list.localDateIndex, 2)
            compare(startTimes(files), ["09:00:00"])
            var source = byName(list, "sourcePathText")
            compare(source.text, folder)
            compare(source.textFormat, Text.PlainText)
            compare(byName(list, "localDayText").text, "Thu Mar 7 2019")
        }

        function test_loadsDayOfGivenDate() {
            createList()
            var files = load(new Date(2019, 2, 5, 8, 16, 0))
            compare(list.localDateIndex, 1)
            compare(startTimes(files), ["08:15:00", "08:16:00", "08:17:00"])
        }

        function test_dayArrowsWrap() {
            createList()
            load(new Date(2019, 2, 4))
            compare(list.localDateIndex, 0)

            mouseClick(byName(list, "localPreviousDay"))
            compare(list.localDateIndex, 2, "back from the first day to the last")
            compare(startTimes(waitForList()), ["09:00:00"])

            mouseClick(byName(list, "localNextDay"))
            compare(list.localDateIndex, 0, "forward from the last day to the first")
            compare(startTimes(waitForList()), ["10:00:00"])

            list.localDate = new Date(2019, 2, 6)
            compare(list.localDateIndex, -1)
            mouseClick(byName(list, "localPreviousDay"))
            compare(list.localDateIndex, 2, "back from a day without recordings to the last")
            waitForList()

            list.localDate = new Date(2019, 2, 6)
            mouseClick(byName(list, "localNextDay"))
            compare(list.localDateIndex, 0, "forward from a day without recordings to the first")
            waitForList()
        }

        function test_nextAndPreviousRowsWrap() {
            createList()
            var rows = load(new Date(2019, 2, 5))
            compare(rows.length, 3)
            compare(list.getNextFile(rows[0].filePath), rows[1])
            compare(list.getNextFile(filepathConverter.getUri(rows[1].filePath.toUpperCase())), rows[2], "URL in other case")
            compare(list.getNextFile(rows[2].filePath), rows[0], "after the last row the first")
            compare(list.getPreviousFile(rows[0].filePath), rows[2], "before the first row the last")
            compare(list.getPreviousFile(rows[2].filePath), rows[1])
            compare(list.getNextFile(folder + "/elsewhere.nvr"), undefined, "not in the table")
            compare(list.getPreviousFile(""), undefined)

            list.inLocalView = false
            compare(list.getNextFile(rows[0].filePath), undefined, "the server table is on show")
        }

        function test_playingRowMarkedAfterReload() {
            createList()
            var rows = load(new Date(2019, 2, 5))
            nvrFileManager.setPlayingFile(rows[1], false)
            list.setPlayingFile(filepathConverter.getUri(nvrFileManager.playingFile.filePath))
            compare(list.playingFileIndex, 1)

            nvrFileManager.reloadLocalFiles(list.localDate)
            waitForList()
            compare(list.playingFileIndex, 1, "marked again in the new list")
            compare(list.localTableView.playingFileIndex, 1)

            list.loadLocalFilePath(filepathConverter.getUri(folder), new Date(2019, 2, 7))
            waitForList()
            compare(list.playingFileIndex, -1, "not in the list on show")
            nvrFileManager.setPlayingFile(null, false)
        }

        function test_headerTextsArePlain() {
            createList()
            load(new Date(2019, 2, 4))
            var cells = texts(list.localTableView)
            var markup = cells.filter(function(cell) { return cell.text === "<b>BUS-42</b>" })
            compare(markup.length, 1, "the vehicle name as written in the header")
            compare(markup[0].textFormat, Text.PlainText)
            verify(markup[0].contentWidth > 60, "shown with its markup characters")
            compare(cells.filter(function(cell) { return cell.text === "J. Jansen (D-777)" }).length, 1)
            var rich = cells.filter(function(cell) { return cell.text !== "" && cell.textFormat !== Text.PlainText })
            compare(rich.length, 0, "every cell is plain text")

            var files = list.localTableView.files
            var size = cells.filter(function(cell) { return cell.text === Logic.sizeText(files[0].fileSize) })
            compare(size.length, 1)
            verify(/^\d+\.\d\d KB$/.test(size[0].text), size[0].text)
        }

        function test_eventMarks() {
            createList()
            var table = list
            load(new Date(2019, 2, 4))
            var g = byName(list.localTableView, "markG")
            verify(g.shown)
            compare(g.markImage, "Exclamation.png", "critical")
            compare(String(g.markColor), "#ff5555")
            verify(!byName(list.localTableView, "markS").shown)
            compare(list.localTableView.getColumn(3).title, "I")
            verify(!list.localTableView.getColumn(3).visible, "no sensor input in the list")

            load(new Date(2019, 2, 5))
            var speedMarks = findAll(list.localTableView, function(item) { return item.objectName === "markS" && item.shown })
            compare(speedMarks.length, 1)
            compare(speedMarks[0].markImage, "Check.png")
            compare(String(speedMarks[0].markColor), "#404040", "pre/post marks in dark gray")

            load(new Date(2019, 2, 7))
            verify(list.localTableView.getColumn(3).visible, "a sensor input shows the column")
            verify(byName(list.localTableView, "markI").shown)
        }

        function test_shiftClickSelectsRowsBetween() {
            createList()
            var rows = load(new Date(2019, 2, 5))
            var table = list.localTableView
            var boxes = findAll(table, function(item) { return item.objectName === "selectBox" && item.visible })
            boxes.sort(function(a, b) { return a.mapToItem(table, 0, 0).y - b.mapToItem(table, 0, 0).y })
            compare(boxes.length, 3)

            mouseClick(boxes[0])
            compare([rows[0].selected, rows[1].selected, rows[2].selected], [true, false, false])
            mouseClick(boxes[2], boxes[2].width / 2, boxes[2].height / 2, Qt.LeftButton, Qt.ShiftModifier)
            compare([rows[0].selected, rows[1].selected, rows[2].selected], [true, true, true])
            compare(list.getSelectedFiles(), [rows[0], rows[1], rows[2]])

            mouseClick(boxes[1])
            compare([rows[0].selected, rows[1].selected, rows[2].selected], [true, false, true])
            compare(list.getSelectedFiles(), [rows[0], rows[2]])
        }

        function test_doubleClickAsksToPlay() {
            createList()
            var rows = load(new Date(2019, 2, 5))
            var spy = createTemporaryObject(signalSpyComponent, testCase, { target: list, signalName: "playFile" })
            var table = list.localTableView
            var cells = texts(table).filter(function(cell) { return cell.text === rows[2].fileName })
            compare(cells.length, 1)
            mouseDoubleClickSequence(cells[0])
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], rows[2])
        }

        function test_folderWithoutRecordingsChangesNothing() {
            createList()
            load(new Date(2019, 2, 5))
            list.loadLocalFilePath("file://" + fixture.newFolder())
            compare(list.localDates.length, 3)
            compare(byName(list, "sourcePathText").text, folder)
            wait(0)
            compare(loadedSpy.count, 0)
            compare(list.localTableView.files.length, 3)
        }

        function test_startLoadsFirstCard() {
            fixture.setVolumeRoots([cardFolder])
            createList()
            compare(byName(list, "sourcePathText").text, cardFolder)
            var files = waitForList()
            compare(startTimes(files), ["12:00:00"])
            compare(list.localDateIndex, 0)
        }

        function test_serverDayText() {
            createList()
            list.inLocalView = false
            var dayText = byName(list, "tevDayText")
            verify(dayText.visible)
            list.tevDate = new Date(1970, 0, 1, 1, 0, 0)
            compare(dayText.text, "No Files")
            list.tevDate = new Date(2019, 2, 5)
            compare(dayText.text, "Tue Mar 5 2019")
        }

        function test_storageHiddenWithoutConfiguration() {
            fixture.configureServer(false)
            createList()
            verify(!list.serverFeatures)
            verify(!byName(list, "goToStorageButton").visible)
            verify(byName(list, "loadSdButton").visible)
            list.searchStarted()
            verify(list.inLocalView)
        }

        function test_storageHiddenWhenDisabled() {
            fixture.configureServer(true)
            settingsManager.globalSettings.disableTev = true
            createList()
            settingsManager.globalSettings.disableTev = false
            verify(!list.serverFeatures)
            verify(!byName(list, "goToStorageButton").visible)
        }

        function test_storageListsServerDaysAndRecordings() {
            var port = fixture.startServer(folder)
            verify(port > 0, "test server started")
            createList()
            verify(list.serverFeatures)
            var goToStorage = byName(list, "goToStorageButton")
            verify(goToStorage.visible)
            tevConnection.connectTev("127.0.0.1", port, fixture.serverShareKey())
            tryVerify(function() { return tevConnection.isConnected }, 20000, "connected")
            tevConnection.getRecordDays()
            tryVerify(function() { return list.tevDates.length === 3 }, 20000, "server days")
            // The latest day is asked for at once: one recording on 7 March.
            compare(list.tevDate.getDate(), 7)
            tryVerify(function() { return list.tevTableView && list.tevTableView.files.length === 1 }, 20000)
            list.inLocalView = false
            compare(byName(list, "tevDayText").text, "Thu Mar 7 2019")
            list.previousTevDay()
            // Three recordings that day; the parked one is listed only on request.
            tryVerify(function() { return list.tevTableView.files.length === 2 }, 20000, "5 March")
            compare(list.tevTableView.files[0].fileSource, 1)
            // Without its cipher settings the storage side goes away.
            tevConnection.disconnect()
            tryVerify(function() { return list.tevTableView.files.length === 0 }, 20000)
            fixture.configureServer(false)
            verify(list.inLocalView)
            verify(!goToStorage.visible)
        }

        // Both shown in the server view only; a search shows the server list.
        function test_searchAndReportsButtons() {
            fixture.configureServer(true)
            createList()
            var search = byName(list, "searchButton")
            var reports = byName(list, "reportsButton")
            verify(!search.visible, "not in the local view")
            verify(!reports.visible, "not in the local view")
            list.inLocalView = false
            verify(search.visible)
            verify(reports.visible)

            // Placed once the column has laid out the buttons of the server view.
            waitForRendering(list, 10000)
            mouseClick(search)
            var searchWindow = findChild(list, "searchFilesWindow")
            verify(searchWindow, "the search window")
            tryVerify(function() { return searchWindow.visible }, 10000)
            compare(searchWindow.title, "Search")
            list.inLocalView = true
            searchWindow.search()
            verify(!list.inLocalView, "the search switches to the server list")
            tryVerify(function() { return findChild(list, "searchFilesWindow") === null }, 10000,
                      "the closed window is dropped")

            mouseClick(reports)
            var reportsWindow = findChild(list, "reportsWindow")
            verify(reportsWindow, "the reports window")
            tryVerify(function() { return reportsWindow.visible }, 10000)
            compare(reportsWindow.title, "Reports")
            reportsWindow.close()
            tryVerify(function() { return findChild(list, "reportsWindow") === null }, 10000)

            list.inLocalView = true
            fixture.configureServer(false)
            list.inLocalView = false
            verify(!search.visible, "not without the storage features")
        }

        function test_exportWithoutSelectionExplains() {
            createList()
            load(new Date(2019, 2, 5))
            var message = list.noFilesMessage
            compare(message.title, "No files selected")
            compare(message.text, "No files have been selected for export. Please select one or more files in the file list.")
            verify(!message.visible)
            mouseClick(byName(list, "exportVideoButton"))
            tryVerify(function() { return message.visible }, 5000)
            compare(list.exportSelectedFiles(), null, "no export window without recordings")
            mouseClick(byName(message.contentItem, "noFilesOk"))
            tryVerify(function() { return !message.visible }, 5000)
        }

        // The route of the selected rows in list order, over the real gatherer and map page.
        function test_showRouteOfSelection() {
            createList()
            var rows = load(new Date(2019, 2, 5))
            rows[2].selected = true
            rows[0].selected = true
            var route = list.showSelectedRoute()
            verify(route)
            compare(route.files, [rows[0], rows[2]])
            verify(route.visible)
            tryVerify(function() { return !route.gathering }, 30000, "the route was gathered")
            compare(byName(route.contentItem, "startText").text, "3/5/2019 8:15:00 AM")
            compare(byName(route.contentItem, "endText").text, "3/5/2019 8:17:00 AM")
            compare(byName(route.contentItem, "distanceText").text, "0.00 miles or 0.00 km")
            route.destroy()
        }

        // The selected row exported with the real manager and Debian's ffmpeg.
        function test_exportSelection() {
            createList()
            var rows = load(new Date(2019, 2, 5))
            rows[1].selected = true
            var dialog = list.exportSelectedFiles()
            verify(dialog)
            compare(dialog.files, [rows[1]])
            tryVerify(function() { return dialog.visible }, 5000)
            verify(!byName(dialog.contentItem, "ffmpegText").visible, "ffmpeg found")
            var out = fixture.newFolder("exported files")
            dialog.folderChosen(filepathConverter.getUri(out))
            mouseClick(byName(dialog.contentItem, "exportButton"))
            tryVerify(function() { return dialog.screen !== "progress" }, 120000, "the export ended")
            compare(byName(dialog.contentItem, "endTitle").text, "Conversion complete",
                    byName(dialog.contentItem, "endDetail").text)
            compare(fixture.fileNames(out), ["BUS-42-190305-081600-081601-CH1.mp4"])
            verify(!rows[1].selected, "the selection mark is cleared")
            dialog.destroy()
        }

        Component {
            id: signalSpyComponent
            SignalSpy {}
        }
    }
}
