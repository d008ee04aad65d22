import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Layouts 1.15
import "Controls"
import "CardPaths.js" as CardPaths
import "WindowLife.js" as WindowLife

// The content of the application window: the video player with its controls and
// the file list on the left, the side pane with its tabs on the right. Decides
// which recording plays, also when one ends.
Rectangle {
    id: mainContent

    property int rewindSpeed: 1
    property bool fileListCollapsed: false
    property int fileListHeight: Math.min(260, 0.35 * height)
    property int sidePaneWidth: Math.max(Math.min(420, 0.20 * width), 384)
    property bool isFullscreen: false
    /// The rewind is stepping back once a second.
    readonly property bool rewinding: rewindTimer.running

    property alias videoPlayer: videoPlayer
    property alias playbackControls: playbackControls
    // The file list and the side panes are built after the first pictures (see
    // buildParts); null until then.
    readonly property Item fileList: fileListLoader.item
    readonly property Item metadataPane: metadataLoader.item
    readonly property Item diagnosticsPane: diagnosticsLoader.item
    readonly property Item statusPane: statusLoader.item
    /// The file list and the side panes are built.
    readonly property bool partsLoaded: fileListLoader.status === Loader.Ready
                                        && metadataLoader.status === Loader.Ready
                                        && statusLoader.status === Loader.Ready
    /// The acceleration samples that came before the metadata pane was built, oldest
    /// first; handed to it when it is.
    property var __earlyAccel: []
    /// The settings window and the update offer while they are open.
    property var settingsWindow: null
    property var updateNotification: null

    signal toggleFullscreen()

    color: oemManager.darkGray
    focus: true

    function playVideoFile(file, playAllFiles, updatePath) {
        videoPlayer.stop()
        nvrFileManager.setPlayingFile(file, playAllFiles)
        var path = filepathConverter.getUri(nvrFileManager.getPathFromFile(file))
        var startTime = nvrFileManager.getStartTimeFromFile(file)
        if (updatePath) {
            if (!afterParts.done)
                afterParts.folderToLoad = { path: path, startTime: startTime }
            else
                fileList.loadLocalFilePath(path, startTime)
        }
        var playing = nvrFileManager.playingFile
        if (!playing)
            return
        if (fileList)
            fileList.setPlayingFile(filepathConverter.getUri(playing.filePath))
        videoPlayer.openQarn4File(playing)
        if (videoPlayer.state === "")
            videoPlayer.state = "FourChn"
        videoPlayer.play()
    }

    function getNextFile() {
        return fileList ? fileList.getNextFile(nvrFileManager.getPlayingFileUrl(0)) : null
    }

    function getPreviousFile() {
        return fileList ? fileList.getPreviousFile(nvrFileManager.getPlayingFileUrl(0)) : null
    }

    function onTabChanged(tab) {
        for (var i = 0; i < sideTabs.children.length; ++i) {
            var button = sideTabs.children[i]
            if (button.text === tab && button.visible)
                button.isToggled = true
        }
    }

    function selectTab(selected) {
        if (!selected.isToggled)
            return
        for (var i = 0; i < sideTabs.children.length; ++i) {
            var button = sideTabs.children[i]
            if (button !== selected && button.isToggled !== undefined)
                button.isToggled = false
        }
    }

    function setFileListCollapsed(collapsed) {
        if (collapsed === fileListCollapsed)
            return
        if (collapsed) {
            fileListHeight = fileListLoader.height
            fileListCollapsed = true
        } else {
            fileListCollapsed = false
            fileListLoader.height = fileListHeight
        }
    }

    function stopRewind() {
        rewindTimer.stop()
    }

    function switchFullscreen() {
        stopRewind()
        isFullscreen = !isFullscreen
        setFileListCollapsed(isFullscreen)
        mainContent.forceActiveFocus()
        toggleFullscreen()
    }

    function playNext() {
        var next = getNextFile()
        if (next)
            playVideoFile(next, true, false)
    }

    function playPrevious() {
        var previous = getPreviousFile()
        if (previous)
            playVideoFile(previous, true, false)
    }

    function playingPaths() {
        var paths = []
        for (var i = 0; i < nvrFileManager.playingFileCount; ++i)
            paths.push(nvrFileManager.getPlayingFileUrl(i))
        return paths
    }

    // No file of the card may stay open while it is formatted.
    function formatInitialized(drive) {
        if (CardPaths.anyInsideFolder(playingPaths(), drive)
                || CardPaths.isInsideFolder(nvrFileManager.getCurrentLocalFilePath(), drive))
            videoPlayer.deinitialize()
        fileList.formatReady(drive)
    }

    function formatCompleted(drive) {
        if (CardPaths.isInsideFolder(nvrFileManager.getCurrentLocalFilePath(), drive))
            nvrFileManager.reloadLocalFiles()
    }

    // Escape leaves full screen, where the file list has no height.
    Keys.onEscapePressed: {
        if (isFullscreen && fileList.height === 0)
            switchFullscreen()
    }

    Component.onCompleted: {
        if (!settingsManager.globalSettings.disableTev)
            tevConnection.connectTev(settingsManager.getTevAddress(), settingsManager.getTevPort(),
                                     settingsManager.getTevShareKey())
        onTabChanged("Metadata")
    }
    Component.onDestruction: videoPlayer.deinitialize()

    Connections {
        target: mainApplication
        function onIncomingFile(file) { mainContent.playVideoFile(file, true, true) }
    }

    Connections {
        target: tevConnection
        // The file list takes the days; one built later asks for them itself.
        function onTevConnected() {
            if (mainContent.fileList)
                tevConnection.getRecordDays()
        }
    }

    Connections {
        target: fileList
        function onPlayFile(file) { mainContent.playVideoFile(file, true, false) }
        function onFormatInitialized(drive) { mainContent.formatInitialized(drive) }
        function onFormatCompleted(drive) { mainContent.formatCompleted(drive) }
    }

    Connections {
        target: statusPane
        function onPlayFile(file) { mainContent.playVideoFile(file, true, false) }
    }

    // Each opening makes a new window, released once it has closed.
    function openDialogWindow(url, properties, forget) {
        return WindowLife.open(Qt.createComponent(url), mainContent, properties, forget)
    }

    function openSettingsWindow() {
        settingsWindow = openDialogWindow("ApplicationSettingsWindow.qml", {}, function(window) {
            if (settingsWindow === window)
                settingsWindow = null
        })
        return settingsWindow
    }

    // One offer at a time: a second one would follow the same download.
    function showUpdateNotification(newVersion) {
        if (updateNotification)
            return updateNotification
        updateNotification = openDialogWindow("UpdateNotification.qml", { newVersion: newVersion }, function(window) {
            if (updateNotification === window)
                updateNotification = null
        })
        return updateNotification
    }

    Connections {
        // Runs without an update checker have no such object.
        target: typeof updateManager === "undefined" ? null : updateManager
        function onNewVersionAvailable(newVersion) { mainContent.showUpdateNotification(newVersion) }
    }

    // Start-up work that the first pictures need not wait for. The file list and
    // the side panes are built a moment after the recording given at start shows its
    // first picture (its metadata arrives with it), and without one at once. A moment
    // after they are built the map starts its web engine and the folder of that
    // recording is listed.
    function buildParts() {
        if (partsTimer.started)
            return
        partsTimer.started = true
        partsTimer.stop()
        fileListLoader.source = "DetailFileList.qml"
        metadataLoader.setSource("MetadataPane.qml", { mapPageActive: false })
        statusLoader.source = "TEVStatusPane.qml"
        diagnosticsLoader.source = "FileDiagnosticPane.qml"
    }

    // Empties the acceleration chart, or what is kept for it while there is no pane.
    function clearAccel() {
        __earlyAccel = []
        if (metadataPane)
            metadataPane.clearAccel()
    }

    Connections {
        target: metadataLoader.item ? null : currentMetadata
        function onAccelChanged(accelX, accelY, accelZ) {
            var samples = mainContent.__earlyAccel
            samples.push([accelX, accelY, accelZ])
            // The chart shows this many at most.
            if (samples.length > 50)
                samples.shift()
        }
    }

    onPartsLoadedChanged: {
        if (partsLoaded && !afterParts.done)
            afterParts.start()
    }

    Timer {
        id: partsTimer
        property bool started: false
        property bool waitedForPicture: false
        property bool pictureShown: false
        // First after the recording given at start has been handed over.
        interval: 0
        running: true
        onTriggered: {
            if (nvrFileManager.playingFile && !pictureShown && !waitedForPicture) {
                // A recording without pictures holds the parts up this long at most.
                waitedForPicture = true
                interval = 3000
                restart()
                return
            }
            mainContent.buildParts()
        }
    }

    Connections {
        target: partsTimer.started || partsTimer.pictureShown ? null : currentMetadata
        function onFilePositionChanged(position) {
            partsTimer.pictureShown = true
            // The other channels' first pictures come a few frames later.
            partsTimer.interval = 300
            partsTimer.restart()
        }
    }

    Timer {
        id: afterParts
        property bool done: false
        /// The folder to list then, {path, startTime}; null: none.
        property var folderToLoad: null
        interval: 300
        onTriggered: {
            done = true
            metadataPane.mapPageActive = true
            var folder = folderToLoad
            folderToLoad = null
            if (folder)
                fileList.loadLocalFilePath(folder.path, folder.startTime)
        }
    }

    Timer {
        id: rewindTimer
        interval: 1000
        repeat: true
        onTriggered: {
            if (!videoPlayer.stepBack(mainContent.rewindSpeed > 1))
                stop()
        }
    }

    Item {
        id: leftArea
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: sideSeparator.left

        SplitView {
            id: splitView
            anchors.fill: parent
            orientation: Qt.Vertical
            handleDelegate: Rectangle {
                height: 2
                color: oemManager.lightGray
            }

            Item {
                id: playerArea
                Layout.fillHeight: true
                Layout.minimumHeight: 200

                VideoPlayer {
                    id: videoPlayer
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: controlsArea.top
                    playRate: playbackControls.playRate
                    audioVolume: playbackControls.audioVolume
                    selectedBrightness: playbackControls.brightness
                    selectedContrast: playbackControls.contrast

                    onEndReached: mainContent.playNext()
                    onSelectedChannelChanged: playbackControls.selectedChannelChanged(selectedChannel, brightness, contrast)
                }

                Item {
                    id: controlsArea
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 80

                    PlaybackControls {
                        id: playbackControls
                        anchors.left: parent.left
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        anchors.right: collapseButton.left
                        currentPlayTime: videoPlayer.playingTime
                        isPlaying: videoPlayer.isPlaying

                        onPlay: {
                            if (!videoPlayer.isPlaying) {
                                mainContent.stopRewind()
                                mainContent.clearAccel()
                                videoPlayer.play()
                            } else {
                                playbackControls.playRate = 1.0
                            }
                        }
                        onPause: {
                            mainContent.stopRewind()
                            videoPlayer.pause()
                        }
                        onStop: {
                            mainContent.stopRewind()
                            videoPlayer.stop()
                        }
                        onStepBack: {
                            mainContent.stopRewind()
                            videoPlayer.stepBack(false)
                        }
                        onStepForward: {
                            mainContent.stopRewind()
                            videoPlayer.stepForward()
                        }
                        onSpeedUp: playbackControls.playRate = 2.0
                        onRewind: {
                            videoPlayer.pause()
                            mainContent.rewindSpeed = speed
                            rewindTimer.restart()
                        }
                        onSeek: {
                            mainContent.stopRewind()
                            mainContent.clearAccel()
                            videoPlayer.seek(position / 1000)
                        }
                        onZoom: videoPlayer.zoom()
                        onAdjustAudio: videoPlayer.adjustAudio()
                        onToggleFullscreen: mainContent.switchFullscreen()
                        onPlayNextFile: {
                            mainContent.stopRewind()
                            mainContent.playNext()
                        }
                        onPlayPreviousFile: {
                            mainContent.stopRewind()
                            mainContent.playPrevious()
                        }
                    }

                    ImageButton {
                        id: collapseButton
                        objectName: "collapseFileListButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        padding: 2
                        image: mainContent.fileListCollapsed ? "images/Images/ArrowUp.png" : "images/Images/ArrowDown.png"
                        tooltip: mainContent.fileListCollapsed ? "Expand file list" : "Collapse file list"
                        onButtonClick: mainContent.setFileListCollapsed(!mainContent.fileListCollapsed)
                    }
                }
            }

            Loader {
                id: fileListLoader
                height: mainContent.fileListHeight
                Layout.minimumHeight: 0
                Layout.maximumHeight: mainContent.fileListCollapsed ? 0 : 10000

                onLoaded: {
                    if (tevConnection.isConnected)
                        tevConnection.getRecordDays()
                    var playing = nvrFileManager.playingFile
                    if (playing)
                        item.setPlayingFile(filepathConverter.getUri(playing.filePath))
                }
            }
        }
    }

    Rectangle {
        id: sideSeparator
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: sidePane.left
        width: mainContent.isFullscreen ? 0 : 2
        color: oemManager.lightGray
    }

    Rectangle {
        id: sidePane
        objectName: "sidePane"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: mainContent.isFullscreen ? 0 : mainContent.sidePaneWidth
        color: oemManager.darkGray
        clip: true

        Rectangle {
            id: sideHeader
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 34
            color: oemManager.lightGray

            Row {
                id: sideTabs
                anchors.left: parent.left
                anchors.leftMargin: 4
                height: parent.height
                spacing: 8

                HeaderToggleButton {
                    id: metadataTab
                    objectName: "metadataTab"
                    text: "Metadata"
                    onButtonToggled: mainContent.selectTab(metadataTab)
                }
                HeaderToggleButton {
                    id: storageTab
                    objectName: "storageTab"
                    text: "Storage"
                    // The flag holds for the whole run.
                    Component.onCompleted: visible = !settingsManager.globalSettings.disableTev
                    onButtonToggled: mainContent.selectTab(storageTab)
                }
                HeaderToggleButton {
                    id: diagnosticsTab
                    objectName: "diagnosticsTab"
                    text: "Diagnostics"
                    visible: debugBuild
                    onButtonToggled: mainContent.selectTab(diagnosticsTab)
                }
            }

            ImageButton {
                objectName: "settingsButton"
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                padding: 2
                image: "images/Images/Settings.png"
                onButtonClick: mainContent.openSettingsWindow()
            }
        }

        Item {
            id: paneArea
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: sideHeader.bottom
            anchors.bottom: parent.bottom

            Loader {
                id: metadataLoader
                anchors.fill: parent
                visible: metadataTab.isToggled

                // Built while a recording plays, the pane starts from what is known of it.
                onLoaded: {
                    var early = mainContent.__earlyAccel
                    mainContent.__earlyAccel = []
                    item.appendAccel(early)
                    if (!nvrFileManager.playingFile)
                        return
                    var points = item.routePoints()
                    if (points.length > 0)
                        item.mapView.drawRoute(points)
                    if (currentMetadata.latitudeValid && currentMetadata.longitudeValid)
                        item.mapView.updateLocation(currentMetadata.latitude, currentMetadata.longitude,
                                                    currentMetadata.direction)
                }
            }

            Loader {
                id: statusLoader
                anchors.fill: parent
                visible: storageTab.isToggled && storageTab.visible
            }

            // Only a debug build has this pane.
            Loader {
                id: diagnosticsLoader
                anchors.fill: parent
                visible: diagnosticsTab.isToggled && diagnosticsTab.visible
                active: diagnosticsTab.visible

                function showPlaying() {
                    if (visible && item && nvrFileManager.playingFile)
                        item.showDiagnostics(nvrFileManager.playingFile)
                }
                onVisibleChanged: showPlaying()
                onLoaded: showPlaying()
            }
        }
    }
}
