import QtQuick 2.15
import net.varnetsoftware.nvr 1.0
import "ChannelLayout.js" as ChannelLayout
import "PlayTime.js" as PlayTime
import "WindowLife.js" as WindowLife

// The video area: the four channels of the open recording and the playback
// engine behind them. The view owns the engine: it holds it in a JavaScript
// reference, so the collector leaves it alone, and destroys it itself when
// the next recording replaces it.
Item {
    id: videoPlayer

    property var currentFrameManager: null
    property bool isPlaying: false
    property bool isStopped: true
    property real playRate: 1.0
    property int audioVolume: 50
    property var channelBrightness: [1.0, 1.0, 1.0, 1.0]
    property var channelContrast: [1.0, 1.0, 1.0, 1.0]
    property real selectedBrightness: 1.0
    property real selectedContrast: 1.0
    property string playingTime: "00:00:00"

    /// The selection state of the viewport: "" (none) or "1" ... "4".
    readonly property alias selectionState: viewport.state
    /// The selected channel, 1 ... 4, or 0 when none is.
    readonly property int selectedChannelNumber: viewport.state === "" ? 0 : Number(viewport.state)
    readonly property alias equalizer: audioEqualizer

    signal endReached()
    signal selectedChannelChanged(int selectedChannel, real brightness, real contrast)

    // The engine whose signals reach the view.
    property var __connectedEngine: null
    property var __equalizerWindow: null

    states: [
        State { name: "Channel1" },
        State { name: "Channel2" },
        State { name: "Channel3" },
        State { name: "Channel4" },
        State { name: ChannelLayout.grid }
    ]

    function channelItem(index) {
        return channels.itemAt(index)
    }

    function openQarn4File(file) {
        var previous = currentFrameManager
        if (previous) {
            // Nothing the old engine reports while it shuts down may reach the window.
            disconnectEngine()
            previous.deinitialize()
        }

        // No recording (the library refused it): the view is left without an engine.
        var engine = file ? frameManagerFactory.getQarn4FrameManager(file) : null
        currentFrameManager = engine
        if (engine) {
            engine.onFileFinished.connect(handleFileFinished)
            engine.onSourceInUseUpdate.connect(handleSourceInUse)
            __connectedEngine = engine
            engine.setRate(playRate)
            engine.setVolume(audioVolume)
            if (audioEqualizer.enabled)
                engine.enableEqualizer(audioEqualizer)
        }

        for (var n = 0; n < 4; ++n)
            channelItem(n).source = engine ? engine.getVlcPlayer(n) : null

        if (engine) {
            for (var i = 0; i < 4; ++i) {
                engine.setBrightness(i, channelBrightness[i])
                engine.setContrast(i, channelContrast[i])
            }
        }

        if (selectedChannelNumber > 0)
            applySelection()

        // Its players are bound to no surface any more.
        if (previous)
            previous.destroy()
    }

    function play() {
        isPlaying = true
        isStopped = false
        if (currentFrameManager)
            currentFrameManager.play()
        var channel = ChannelLayout.selectionForPlay(state, selectedChannelNumber)
        if (channel > 0)
            selectChannel(channel)
    }

    function pause() {
        isPlaying = false
        if (currentFrameManager)
            currentFrameManager.pause()
    }

    function stop() {
        isPlaying = false
        isStopped = true
        if (currentFrameManager)
            currentFrameManager.stop()
    }

    function deinitialize() {
        if (currentFrameManager) {
            disconnectEngine()
            currentFrameManager.deinitialize()
        }
    }

    /// False when stopped or when there is nowhere to go back to.
    function stepBack(doubleStep) {
        if (isStopped)
            return false
        if (isPlaying)
            pause()
        return currentFrameManager ? currentFrameManager.stepBackward(doubleStep) : false
    }

    function stepForward() {
        if (isStopped)
            return
        if (isPlaying)
            pause()
        if (currentFrameManager)
            currentFrameManager.stepForward()
    }

    /// value: 0 ... 1 within the recording.
    function seek(value) {
        if (currentFrameManager)
            currentFrameManager.seek(value)
    }

    function zoom() {
        var n = selectedChannelNumber
        if (n > 0)
            channelItem(n - 1).zoomLevel = ChannelLayout.nextZoom(channelItem(n - 1).zoomLevel)
    }

    function adjustAudio() {
        if (__equalizerWindow) {
            __equalizerWindow.raise()
            __equalizerWindow.requestActivate()
            return
        }
        // Its controls load with the first opening, not with the player.
        var window = Qt.createComponent("AudioEqualizerWindow.qml").createObject(videoPlayer, { equalizer: audioEqualizer })
        window.closing.connect(function() {
            audioEqualizer.saveEqualizerSettings()
            if (videoPlayer.__equalizerWindow === window)
                videoPlayer.__equalizerWindow = null
        })
        __equalizerWindow = window
        WindowLife.releaseWhenHidden(__equalizerWindow)
        __equalizerWindow.show()
    }

    /// Selects channel n (1 ... 4): its sound is heard and the strip's sliders
    /// show its brightness and contrast.
    function selectChannel(n) {
        viewport.state = String(n)
        applySelection()
    }

    function applySelection() {
        var n = selectedChannelNumber
        if (n < 1)
            return
        if (currentFrameManager)
            currentFrameManager.setAudioChannel(n - 1)
        selectedChannelChanged(n - 1, channelBrightness[n - 1], channelContrast[n - 1])
    }

    function disconnectEngine() {
        var engine = __connectedEngine
        __connectedEngine = null
        if (!engine)
            return
        engine.onFileFinished.disconnect(handleFileFinished)
        engine.onSourceInUseUpdate.disconnect(handleSourceInUse)
    }

    function handleFileFinished() {
        endReached()
    }

    function handleSourceInUse(channel, inUse) {
        var item = channel >= 0 && channel < 4 ? channelItem(channel) : null
        if (!item)
            return
        item.inUse = inUse
        if (!inUse)
            item.clearFrame()
    }

    function storeForSelected(values, value) {
        var copy = values.slice()
        copy[selectedChannelNumber - 1] = value
        return copy
    }

    onAudioVolumeChanged: {
        if (currentFrameManager)
            currentFrameManager.setVolume(audioVolume)
    }
    onPlayRateChanged: {
        if (currentFrameManager)
            currentFrameManager.setRate(playRate)
    }
    onSelectedBrightnessChanged: {
        if (selectedChannelNumber < 1)
            return
        channelBrightness = storeForSelected(channelBrightness, selectedBrightness)
        if (currentFrameManager)
            currentFrameManager.setBrightness(selectedChannelNumber - 1, selectedBrightness)
    }
    onSelectedContrastChanged: {
        if (selectedChannelNumber < 1)
            return
        channelContrast = storeForSelected(channelContrast, selectedContrast)
        if (currentFrameManager)
            currentFrameManager.setContrast(selectedChannelNumber - 1, selectedContrast)
    }

    Component.onDestruction: {
        disconnectEngine()
        if (currentFrameManager) {
            currentFrameManager.deinitialize()
            currentFrameManager.destroy()
            currentFrameManager = null
        }
    }

    AudioEqualizer {
        id: audioEqualizer

        onPreAmpValueChanged: {
            if (videoPlayer.currentFrameManager)
                videoPlayer.currentFrameManager.setEqualizerPreampValue(value)
        }
        onBandValueChanged: {
            if (videoPlayer.currentFrameManager)
                videoPlayer.currentFrameManager.setEqualizerAmpValue(index, value)
        }
        onEnabledChanged: {
            var engine = videoPlayer.currentFrameManager
            if (!engine)
                return
            if (enabled)
                engine.enableEqualizer(audioEqualizer)
            else
                engine.disableEqualizer()
        }
    }

    Connections {
        target: currentMetadata
        function onTimeStampChanged() {
            videoPlayer.playingTime = PlayTime.playTime(currentMetadata.timeStamp,
                                                        nvrFileManager.getPlayingFileStartTime())
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Item {
        id: viewport
        anchors.fill: parent

        states: [
            State { name: "1" },
            State { name: "2" },
            State { name: "3" },
            State { name: "4" }
        ]

        Repeater {
            id: channels
            model: 4

            VideoChannel {
                readonly property int number: index + 1
                readonly property var cell: ChannelLayout.cellGeometry(videoPlayer.state, number, inUse,
                                                                       viewport.width, viewport.height)
                objectName: "channel" + number
                x: cell.x
                y: cell.y
                width: cell.width
                height: cell.height
                visible: cell.visible
                isSelected: viewport.state === String(number)

                onClicked: videoPlayer.selectChannel(number)
                onDoubleClicked: videoPlayer.state = ChannelLayout.toggledLayout(videoPlayer.state, number)
            }
        }
    }

    // No channel selected: the product's logo above the maker's.
    Rectangle {
        objectName: "logos"
        anchors.fill: parent
        color: "black"
        visible: viewport.state === ""

        Column {
            anchors.centerIn: parent
            spacing: Math.round(videoPlayer.height / 30)

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.round(videoPlayer.width / 2)
                height: Math.round(width / 4)
                sourceSize.width: width
                sourceSize.height: height
                fillMode: Image.PreserveAspectFit
                source: "images/Images/PlayerProductLogo.svg"
            }
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.round(videoPlayer.width / 5)
                height: Math.round(width / 4)
                sourceSize.width: width
                sourceSize.height: height
                fillMode: Image.PreserveAspectFit
                source: "images/Images/PlayerMakerLogo.svg"
            }
        }
    }
}
