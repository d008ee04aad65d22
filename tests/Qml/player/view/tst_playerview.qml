import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import "qrc:/Qml"
import "../common"

// The player view as the main window arranges it, over the real engine playing
// four-channel recordings made by the writer. Screenshots go to the artifacts folder.
PlayerTestCase {
    id: testCase
    name: "PlayerView"
    width: 1500
    height: 860

    Component {
        id: viewComponent
        Rectangle {
            id: root
            width: 1500
            height: 860
            color: oemManager.darkGray

            property alias player: player
            property alias controls: controls
            property alias pane: pane

            VideoPlayer {
                id: player
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.right: pane.left
                anchors.bottom: controls.top
                playRate: controls.playRate
                audioVolume: controls.audioVolume
                selectedBrightness: controls.brightness
                selectedContrast: controls.contrast
                onSelectedChannelChanged: controls.selectedChannelChanged(selectedChannel, brightness, contrast)
            }
            PlaybackControls {
                id: controls
                anchors.left: parent.left
                anchors.right: pane.left
                anchors.bottom: parent.bottom
                height: 64
                currentPlayTime: player.playingTime
                isPlaying: player.isPlaying
                onPlay: { pane.clearAccel(); player.play() }
                onPause: player.pause()
                onSeek: { pane.clearAccel(); player.seek(position / 1000) }
                onStepForward: player.stepForward()
                onStepBack: player.stepBack(false)
                onZoom: player.zoom()
            }
            MetadataPane {
                id: pane
                width: 380
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
            }
        }
    }

    SignalSpy { id: endSpy; signalName: "endReached" }

    function record(folder, seconds) {
        var path = playerTest.writeRecording({
            folder: folder, channels: 4, duration: seconds, fps: 10, gop: 10, width: 320, height: 180,
            audio: "mulaw", vehicle: "BUS-42", alarms: [
                { type: 9, start: 1, end: 2 }, { type: 13, start: 1, end: 3 }, { type: 7, value: 0, start: 4 }] })
        verify(path.length > 0, "the writer made a recording")
        return path
    }

    function play(view, path) {
        var player = view.player
        player.stop()
        playerTest.playRecording(path)
        player.openQarn4File(nvrFileManager.playingFile)
        if (player.state === "")
            player.state = "FourChn"
        player.play()
    }

    function surface(view, n) {
        return findChild(view.player.channelItem(n - 1), "videoSurface")
    }

    // A picture that is not all black, and that changes: the channel plays.
    function isLit(image) {
        for (var y = image.height / 8; y < image.height; y += image.height / 8) {
            for (var x = image.width / 8; x < image.width; x += image.width / 8) {
                if (image.red(x, y) + image.green(x, y) + image.blue(x, y) > 60)
                    return true
            }
        }
        return false
    }

    function test_playsFourChannels() {
        var view = createTemporaryObject(viewComponent, testCase)
        endSpy.target = view.player
        endSpy.clear()
        play(view, record("view-a", 6))

        tryVerify(function() { return view.player.playingTime >= "00:00:01" }, 20000, "playing time runs")
        var first = []
        for (var n = 1; n <= 4; ++n) {
            var image = grabImage(surface(view, n))
            verify(isLit(image), "channel " + n + " shows a picture")
            first.push(image)
        }
        for (n = 1; n <= 4; ++n) {
            var earlier = first[n - 1]
            var current = surface(view, n)
            tryVerify(function() { return !grabImage(current).equals(earlier) }, 20000, "channel " + n + " moves")
        }

        verify(findChild(findChild(view.pane, "speedRow"), "value").text.indexOf(" MPH") > 0)
        compare(findChild(findChild(view.pane, "vehicleRow"), "value").text, "BUS-42")
        verify(view.controls.timeBarValue > 0)
        compare(view.controls.alarmLines.length, 3)
        tryVerify(function() { return view.pane.mapView.calls.marker === "ready" }, 10000, "the map has its marker")
        tryVerify(function() { return view.player.playingTime >= "00:00:03" }, 20000)
        grabImage(view).save(playerTest.artifactDir + "/player-view.png")

        endSpy.wait(30000)
        compare(endSpy.count, 1)
    }

    // The next recording replaces the engine while the first still plays.
    function test_nextRecordingReplacesTheEngine() {
        var view = createTemporaryObject(viewComponent, testCase)
        endSpy.target = view.player
        endSpy.clear()
        var a = record("view-b", 4)
        var b = record("view-c", 4)
        play(view, a)
        tryVerify(function() { return view.player.playingTime >= "00:00:01" }, 20000)
        var firstEngine = view.player.currentFrameManager
        view.player.selectChannel(2)
        view.controls.brightness = 1.5
        play(view, b)
        verify(view.player.currentFrameManager !== firstEngine)
        tryVerify(function() { return view.player.playingTime >= "00:00:01" && view.player.playingTime < "00:00:03" }, 20000)
        compare(view.player.channelBrightness[1], 1.5)
        compare(view.controls.brightness, 1.5)
        var current = surface(view, 2)
        var before = grabImage(current)
        tryVerify(function() { return !grabImage(current).equals(before) }, 20000, "the new recording plays")
        endSpy.wait(30000)
        compare(endSpy.count, 1, "only the playing engine reports its end")
    }
}
