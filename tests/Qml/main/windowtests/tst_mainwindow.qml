import QtQuick 2.15
import QtTest 1.2
import "../qmltests"

// The main window over real recordings: which recording plays when one ends or
// is handed over, the side tabs, collapsing, full screen and the card-format guard.
Item {
    id: stage
    width: 1600
    height: 900

    MainTestCase {
        id: testCase
        name: "MainWindow"

        property string folder: ""
        property string otherDayFolder: ""
        property string otherDayRecording: ""
        property string longRecording: ""
        property var window: null

        SignalSpy {
            id: playingSpy
            target: nvrFileManager
            signalName: "playingFileChanged"
        }
        SignalSpy {
            id: accelSpy
            target: currentMetadata
            signalName: "accelChanged"
        }
        SignalSpy {
            id: loadedSpy
            target: nvrFileManager
            signalName: "localFilesLoaded"
        }

        Component {
            id: spyComponent
            SignalSpy {}
        }

        // Stands in for the card-format window, which hands the drive on.
        Component {
            id: formatWindowComponent
            QtObject {
                property var drives: []
                function formatReady(drive) { drives = drives.concat([drive]) }
            }
        }

        function write(target, start) {
            var path = fixture.writeRecording(target, { start: start })
            verify(path !== "", "recording written")
            return path
        }

        function initTestCase() {
            qtWarnings.install()
            fixture.setVolumeRoots([])
            // Two cards, the name of one the beginning of the other's.
            var cards = fixture.newFolder()
            verify(cards !== "")
            folder = cards + "/card10"
            otherDayFolder = cards + "/card1"
            verify(fixture.makeFolder(folder))
            verify(fixture.makeFolder(otherDayFolder))
            otherDayRecording = write(otherDayFolder, "2019-03-09T09:00:00")
            write(folder, "2019-03-05T08:15:00")
            write(folder, "2019-03-05T08:16:00")
            write(folder, "2019-03-05T08:17:00")
            longRecording = fixture.writeRecording(fixture.newFolder(), { start: "2019-03-06T10:00:00", duration: 8 })
            verify(longRecording !== "")
            qtWarnings.take()
        }

        function init() {
            qtWarnings.install()
            playingSpy.clear()
            loadedSpy.clear()
        }

        function cleanup() {
            if (window) {
                window.destroy()
                window = null
            }
            wait(0)
            nvrFileManager.setPlayingFile(null, false)
            var warnings = qtWarnings.take()
            if (warnings.length > 0)
                fail("Unexpected Qt warnings:\n" + warnings.join("\n"))
        }

        function createWindow() {
            var component = Qt.createComponent("qrc:/Qml/MainWindow.qml")
            compare(component.status, Component.Ready, component.errorString())
            window = component.createObject(stage, { width: stage.width, height: stage.height })
            verify(window)
            // The file list and the side panes are built after the window.
            tryVerify(function() { return window.partsLoaded }, 20000, "file list and side panes built")
            verify(window.fileList && window.metadataPane && window.statusPane)
            return window
        }

        function loadFolder(date) {
            window.fileList.loadLocalFilePath(filepathConverter.getUri(folder), date)
            loadedSpy.wait(20000)
            loadedSpy.clear()
            return window.fileList.localTableView.files
        }

        function playingName() {
            return nvrFileManager.playingFile ? nvrFileManager.playingFile.fileName : ""
        }

        function waitForPlaying(name) {
            tryVerify(function() { return playingName() === name }, 20000, "plays " + name)
        }

        function test_connectsToTheServerAtStart() {
            var port = fixture.startServer(folder)
            verify(port > 0, "test server started")
            var settings = settingsManager.persistantSettings
            settings.setValue("tevPort", port)
            settings.setValue("tevShareKey", fixture.serverShareKey())
            createWindow()
            tryVerify(function() { return tevConnection.isConnected }, 20000, "connected at start")
            // Connected, the window asks for the recording days and the list for the latest.
            tryVerify(function() { return window.fileList.tevDates.length === 1 }, 20000, "server days")
            tryVerify(function() { return nvrFileManager.tevFiles.length === 3 }, 20000, "latest day listed")
            tevConnection.disconnect()
            settings.setValue("tevPort", 4525)
            settings.setValue("tevShareKey", "")
            fixture.configureServer(false)
        }

        function test_noConnectionWhenDisabled() {
            fixture.configureServer(true)
            var states = createTemporaryObject(spyComponent, testCase,
                                               { target: tevConnection, signalName: "linkStateChanged" })
            settingsManager.globalSettings.disableTev = true
            createWindow()
            settingsManager.globalSettings.disableTev = false
            compare(states.count, 0)
            compare(tevConnection.linkState, 0)
            verify(!window.fileList.serverFeatures)
            verify(!byName(window, "storageTab").visible, "no storage tab")
            verify(!window.statusPane.visible)
            fixture.configureServer(false)
        }

        function test_endOfFilePlaysNextRowThenFirst() {
            createWindow()
            var rows = loadFolder(new Date(2019, 2, 5))
            compare(rows.length, 3)
            var names = rows.map(function(row) { return row.fileName })
            window.playVideoFile(rows[1], true, false)
            compare(playingName(), names[1])
            compare(window.fileList.playingFileIndex, 1)
            compare(window.videoPlayer.state, "FourChn")
            verify(window.videoPlayer.isPlaying)

            waitForPlaying(names[2])
            compare(window.fileList.playingFileIndex, 2)
            waitForPlaying(names[0])
            compare(window.fileList.playingFileIndex, 0, "after the last row the first")
        }

        function test_endOfFileOutsideTableStops() {
            createWindow()
            var rows = loadFolder(new Date(2019, 2, 5))
            var ended = createTemporaryObject(spyComponent, testCase,
                                              { target: window.videoPlayer, signalName: "endReached" })
            window.playVideoFile(rows[0], true, false)
            window.fileList.inLocalView = false
            playingSpy.clear()
            ended.wait(20000)
            wait(50)
            compare(playingSpy.count, 0, "nothing more plays")
            compare(playingName(), rows[0].fileName)
        }

        function test_nextAndPreviousButtons() {
            createWindow()
            var rows = loadFolder(new Date(2019, 2, 5))
            var names = rows.map(function(row) { return row.fileName })
            window.playVideoFile(rows[0], true, false)
            window.playbackControls.playPreviousFile()
            compare(playingName(), names[2], "before the first row the last")
            window.playbackControls.playNextFile()
            compare(playingName(), names[0])
            window.playbackControls.playNextFile()
            compare(playingName(), names[1])
        }

        function test_controlStrip() {
            createWindow()
            fixture.handOver(longRecording)
            var player = window.videoPlayer
            var controls = window.playbackControls
            verify(player.isPlaying)

            controls.rewind(2)
            verify(!player.isPlaying, "a rewind pauses")
            compare(window.rewindSpeed, 2)
            verify(window.rewinding)
            controls.zoom()
            verify(window.rewinding, "zoom leaves the rewind running")
            controls.play()
            verify(!window.rewinding)
            verify(player.isPlaying)

            controls.playRate = 2.0
            compare(player.playRate, 2.0)
            controls.play()
            compare(controls.playRate, 1.0, "play while playing returns to normal speed")
            verify(player.isPlaying)

            controls.rewind(1)
            compare(window.rewindSpeed, 1)
            controls.seek(500)
            verify(!window.rewinding, "a seek ends the rewind")
            controls.pause()
            verify(!player.isPlaying)
            controls.stepForward()
            controls.stepBack()
            verify(!player.isPlaying)

            controls.audioVolume = 30
            compare(player.audioVolume, 30)
        }

        // A second start or the command line: the recording plays and its folder is
        // loaded at its day.
        function test_handedOverRecordingLoadsItsFolderAtItsDay() {
            createWindow()
            loadFolder(new Date(2019, 2, 5))
            fixture.handOver(otherDayRecording)
            compare(playingName(), otherDayRecording.split("/").pop())
            loadedSpy.wait(20000)
            var list = window.fileList
            compare(list.localDate.getDate(), 9)
            compare(list.localTableView.files.length, 1)
            compare(list.localTableView.files[0].filePath, otherDayRecording)
            compare(list.playingFileIndex, 0)
            verify(window.videoPlayer.isPlaying)
            tryVerify(function() { return findChild(window.metadataPane, "mapWebView") !== null }, 20000,
                      "the map's page starts once the pictures are on show")
        }

        // The acceleration samples of a recording given at start that come before the
        // side panes are built are on the chart once they are.
        function test_accelChartKeepsTheSamplesBeforeThePane() {
            var samples = accelSpy
            samples.clear()
            var component = Qt.createComponent("qrc:/Qml/MainWindow.qml")
            compare(component.status, Component.Ready, component.errorString())
            window = component.createObject(stage, { width: stage.width, height: stage.height })
            verify(window)
            var early = 0
            var count = function() {
                if (!window.metadataPane)
                    ++early
            }
            currentMetadata.accelChanged.connect(count)
            fixture.handOver(longRecording)
            tryVerify(function() { return window.partsLoaded }, 20000, "file list and side panes built")
            tryVerify(function() { return samples.count > early }, 20000, "samples after the pane")
            currentMetadata.accelChanged.disconnect(count)
            verify(early > 0, "samples came before the pane")

            var chart = window.metadataPane.accelChart
            var expected = [[], [], []]
            for (var i = Math.max(0, samples.count - chart.sampleCount); i < samples.count; ++i) {
                for (var axis = 0; axis < 3; ++axis)
                    expected[axis].push(samples.signalArguments[i][axis])
            }
            compare(chart.seriesData, expected)
            compare(findChild(window.metadataPane, "accelXText").text,
                    "X = " + samples.signalArguments[samples.count - 1][0].toFixed(2))

            // A seek empties the chart, also of what came before the pane.
            window.playbackControls.seek(500)
            compare(chart.seriesData, [[], [], []])
        }

        // The map's web engine is not started while the window loads; without a
        // recording it starts a moment after.
        function test_mapPageStartsAfterTheWindow() {
            createWindow()
            verify(!window.metadataPane.mapPageActive)
            compare(findChild(window.metadataPane, "mapWebView"), null)
            tryVerify(function() { return findChild(window.metadataPane, "mapWebView") !== null }, 20000,
                      "the map's page starts")
            verify(window.metadataPane.mapPageActive)
        }

        function test_metadataTabToggles() {
            createWindow()
            var tab = byName(window, "metadataTab")
            verify(tab.isToggled, "selected at start")
            verify(window.metadataPane.visible)
            mouseClick(tab)
            verify(!window.metadataPane.visible, "the selected tab clicked again hides its pane")
            mouseClick(tab)
            verify(window.metadataPane.visible)
            verify(!byName(window, "diagnosticsTab").visible, "a debug build's tab")
            var storage = byName(window, "storageTab")
            verify(storage.visible, "the storage tab while the server features are on")
            mouseClick(storage)
            verify(window.statusPane.visible)
            verify(!window.metadataPane.visible, "one pane at a time")
        }

        function test_collapseFileList() {
            createWindow()
            var list = window.fileList
            var height = list.height
            verify(height > 100)
            var button = byName(window, "collapseFileListButton")
            compare(button.tooltip, "Collapse file list")
            mouseClick(button)
            tryCompare(list, "height", 0)
            compare(button.tooltip, "Expand file list")
            mouseClick(button)
            tryCompare(list, "height", height)
            verify(!window.fileListCollapsed)
        }

        function test_fullScreenAndEscape() {
            createWindow()
            var toggled = createTemporaryObject(spyComponent, testCase,
                                                { target: window, signalName: "toggleFullscreen" })
            var height = window.fileList.height
            window.playbackControls.toggleFullscreen()
            verify(window.isFullscreen)
            compare(toggled.count, 1)
            tryCompare(window.fileList, "height", 0)
            compare(byName(window, "sidePane").width, 0, "no side pane")
            verify(window.activeFocus)

            keyClick(Qt.Key_Escape)
            verify(!window.isFullscreen)
            compare(toggled.count, 2)
            tryCompare(window.fileList, "height", height)
            compare(byName(window, "sidePane").width, window.sidePaneWidth)

            // A file list collapsed by hand has no height either.
            window.setFileListCollapsed(true)
            tryCompare(window.fileList, "height", 0)
            window.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            verify(!window.isFullscreen, "Escape outside full screen changes nothing")
            compare(toggled.count, 2)
        }

        // The player lets go of its files only for the card that holds them; the
        // format window is told to go on either way.
        function test_cardFormatGuard() {
            createWindow()
            var rows = loadFolder(new Date(2019, 2, 5))
            var formatWindow = createTemporaryObject(formatWindowComponent, testCase)
            window.fileList.formatSdWindow = formatWindow
            window.playVideoFile(rows[0], true, false)
            verify(window.videoPlayer.__connectedEngine !== null)

            var otherCard = otherDayFolder
            window.fileList.formatInitialized(otherCard)
            verify(window.videoPlayer.__connectedEngine !== null, "another card whose name the playing card's begins with")
            compare(formatWindow.drives, [otherCard])

            window.fileList.formatInitialized(folder + "/")
            verify(window.videoPlayer.__connectedEngine === null, "the playing card")
            compare(formatWindow.drives, [otherCard, folder + "/"])

            window.fileList.formatCompleted(otherCard)
            wait(50)
            compare(loadedSpy.count, 0, "another card: the list stays")
            window.fileList.formatCompleted(folder)
            loadedSpy.wait(20000)
        }

        function test_settingsButtonOpensTheSettingsWindow() {
            createWindow()
            var button = byName(window, "settingsButton")
            verify(button && button.visible, "settings button shown")
            mouseClick(button)
            tryVerify(function() { return window.settingsWindow && window.settingsWindow.visible }, 10000,
                      "settings window shown")
            compare(window.settingsWindow.title, "Quellar")
            compare(window.settingsWindow.modality, Qt.ApplicationModal)
            window.settingsWindow.close()
            tryVerify(function() { return window.settingsWindow === null }, 10000, "closed and let go")
        }

        function test_newVersionOpensTheUpdateOffer() {
            createWindow()
            updateManager.newVersionAvailable("5.0.0.400")
            tryVerify(function() { return window.updateNotification && window.updateNotification.visible }, 10000,
                      "update offer shown")
            var offer = window.updateNotification
            compare(offer.newVersion, "5.0.0.400")
            compare(offer.page, "offer")
            // Another report while the offer is open shows no second one.
            updateManager.newVersionAvailable("5.0.0.401")
            compare(window.updateNotification, offer)
            offer.close()
            tryVerify(function() { return window.updateNotification === null }, 10000, "closed and let go")
            compare(updateManager.calls, [], "nothing starts the check or the download by itself")
        }
    }
}
