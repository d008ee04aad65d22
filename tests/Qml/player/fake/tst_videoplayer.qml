import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml"
import "../common"

PlayerTestCase {
    id: testCase
    name: "VideoPlayer"
    width: 820
    height: 620

    Component {
        id: playerComponent
        VideoPlayer {
            width: 802
            height: 602
        }
    }

    Component {
        id: fileComponent
        QtObject { property string fileName }
    }

    SignalSpy { id: endSpy; signalName: "endReached" }
    SignalSpy { id: selectionSpy; signalName: "selectedChannelChanged" }

    function makePlayer() {
        // The engines of the previous test are gone before the log starts again.
        tryCompare(frameManagerFactory, "liveEngines", 0)
        frameManagerFactory.reset()
        var player = createTemporaryObject(playerComponent, testCase)
        verify(player)
        endSpy.clear()
        endSpy.target = player
        selectionSpy.clear()
        selectionSpy.target = player
        return player
    }

    function file(name) {
        return createTemporaryObject(fileComponent, testCase, { fileName: name })
    }

    // What the main window does for each recording it plays.
    function openAndPlay(player, name) {
        player.stop()
        player.openQarn4File(file(name))
        if (player.state === "")
            player.state = "FourChn"
        player.play()
    }

    function callsAfter(marker) {
        var calls = frameManagerFactory.calls
        var at = calls.indexOf(marker)
        verify(at >= 0, marker + " in " + calls.join(", "))
        return calls.slice(at + 1)
    }

    function selection(index) {
        return Array.prototype.slice.call(selectionSpy.signalArguments[index])
    }

    function channel(player, n) {
        return player.channelItem(n - 1)
    }

    function test_firstRecording() {
        var player = makePlayer()
        verify(findChild(player, "logos").visible, "logos while nothing is selected")
        openAndPlay(player, "a.nvr")
        compare(frameManagerFactory.calls, [
            "factory.get(a.nvr)->1", "1.setRate(1)", "1.setVolume(50)",
            "1.getVlcPlayer(0)", "1.getVlcPlayer(1)", "1.getVlcPlayer(2)", "1.getVlcPlayer(3)",
            "1.setBrightness(0,1)", "1.setContrast(0,1)", "1.setBrightness(1,1)", "1.setContrast(1,1)",
            "1.setBrightness(2,1)", "1.setContrast(2,1)", "1.setBrightness(3,1)", "1.setContrast(3,1)",
            "1.play", "1.setAudioChannel(0)"])
        compare(player.selectionState, "1")
        verify(channel(player, 1).isSelected)
        verify(!findChild(player, "logos").visible)
        compare(selectionSpy.count, 1)
        compare(selectionSpy.signalArguments[0][0], 0)
        verify(player.isPlaying && !player.isStopped)
    }

    // Deinitialize the old engine, get the new one, bind the surfaces to it,
    // destroy the old one, play; nothing reaches the old engine after its deinitialize.
    function test_swapOrder() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        frameManagerFactory.clear()
        player.stop()
        player.openQarn4File(file("b.nvr"))
        tryCompare(frameManagerFactory, "liveEngines", 1)
        player.play()
        compare(frameManagerFactory.calls, [
            "1.stop", "1.deinitialize", "factory.get(b.nvr)->2", "2.setRate(1)", "2.setVolume(50)",
            "2.getVlcPlayer(0)", "2.getVlcPlayer(1)", "2.getVlcPlayer(2)", "2.getVlcPlayer(3)",
            "2.setBrightness(0,1)", "2.setContrast(0,1)", "2.setBrightness(1,1)", "2.setContrast(1,1)",
            "2.setBrightness(2,1)", "2.setContrast(2,1)", "2.setBrightness(3,1)", "2.setContrast(3,1)",
            "2.setAudioChannel(0)", "~1", "2.play", "2.setAudioChannel(0)"])

        var engine = frameManagerFactory.lastEngine
        compare(player.currentFrameManager, engine)
        for (var n = 0; n < 4; ++n)
            compare(findChild(channel(player, n + 1), "videoSurface").source, engine.getVlcPlayer(n))
    }

    // A closing engine's last reports reach nobody.
    function test_oldEngineIsDisconnectedFirst() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        var old = frameManagerFactory.lastEngine
        old.reportsOnShutdown = true
        openAndPlay(player, "b.nvr")
        compare(endSpy.count, 0)
        verify(channel(player, 1).inUse)
        verify(channel(player, 1).visible)

        frameManagerFactory.lastEngine.reportFileFinished()
        compare(endSpy.count, 1)
    }

    function test_deinitializeDisconnects() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        var engine = frameManagerFactory.lastEngine
        engine.reportsOnShutdown = true
        player.deinitialize()
        compare(callsAfter("1.setAudioChannel(0)"), ["1.deinitialize"])
        compare(endSpy.count, 0)
        engine.reportFileFinished()
        compare(endSpy.count, 0)
    }

    // The view's reference is the only one: the collector must leave the engine alone.
    function test_engineSurvivesCollection() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        gc()
        wait(0)
        gc()
        wait(0)
        compare(frameManagerFactory.liveEngines, 1)
        player.pause()
        compare(callsAfter("1.setAudioChannel(0)"), ["1.pause"])
    }

    function test_destructionReleasesTheEngine() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        player.destroy()
        tryCompare(frameManagerFactory, "liveEngines", 0)
        compare(callsAfter("1.setAudioChannel(0)"), ["1.deinitialize", "~1"])
    }

    function test_sourceInUse() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        var engine = frameManagerFactory.lastEngine
        engine.reportSourceInUse(2, false)
        engine.reportSourceInUse(3, false)
        verify(!channel(player, 3).visible && !channel(player, 4).visible)
        verify(channel(player, 1).visible && channel(player, 2).visible)
        // Out of use stays out of use in the next recording until its own report.
        openAndPlay(player, "b.nvr")
        verify(!channel(player, 3).visible)
        frameManagerFactory.lastEngine.reportSourceInUse(2, true)
        verify(channel(player, 3).visible)
        frameManagerFactory.lastEngine.reportSourceInUse(7, false)
    }

    function test_doubleClickShowsOneChannel() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        var third = channel(player, 3)
        mouseClick(third)
        mouseClick(third)
        compare(player.state, "Channel3")
        compare(player.selectionState, "3")
        verify(third.visible && !channel(player, 1).visible)
        compare(third.width, player.width)
        mouseClick(third)
        mouseClick(third)
        compare(player.state, "FourChn")
        verify(channel(player, 1).visible)
    }

    function test_clicksFarApartSelectOnly() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        mouseClick(channel(player, 2))
        wait(520)
        mouseClick(channel(player, 2))
        compare(player.state, "FourChn")
        compare(player.selectionState, "2")
        compare(callsAfter("1.play").filter(function(c) { return c === "1.setAudioChannel(1)" }).length, 2)
    }

    function test_brightnessKeptAcrossRecordings() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        player.selectChannel(2)
        player.selectedBrightness = 1.5
        player.selectedContrast = 0.75
        compare(callsAfter("1.setAudioChannel(1)"), ["1.setBrightness(1,1.5)", "1.setContrast(1,0.75)"])
        player.selectChannel(1)
        player.selectedBrightness = 1.25
        selectionSpy.clear()

        openAndPlay(player, "b.nvr")
        var calls = callsAfter("factory.get(b.nvr)->2")
        verify(calls.indexOf("2.setBrightness(1,1.5)") >= 0, calls.join(", "))
        verify(calls.indexOf("2.setContrast(1,0.75)") >= 0)
        verify(calls.indexOf("2.setBrightness(0,1.25)") >= 0)
        compare(selection(0), [0, 1.25, 1])
        player.selectChannel(2)
        compare(selection(selectionSpy.count - 1), [1, 1.5, 0.75])
    }

    function test_withoutSelectionSlidersReachNoPlayer() {
        var player = makePlayer()
        player.openQarn4File(file("a.nvr"))
        frameManagerFactory.clear()
        player.selectedBrightness = 1.75
        compare(frameManagerFactory.calls, [])
        compare(player.channelBrightness, [1, 1, 1, 1])
    }

    function test_steps() {
        var player = makePlayer()
        compare(player.stepBack(false), false, "no engine")
        player.openQarn4File(file("a.nvr"))
        frameManagerFactory.clear()
        compare(player.stepBack(true), false, "stopped")
        player.stepForward()
        compare(frameManagerFactory.calls, [], "frame steps are refused while stopped")

        player.state = "FourChn"
        player.play()
        compare(player.stepBack(true), true)
        verify(!player.isPlaying)
        frameManagerFactory.lastEngine.stepBackResult = false
        compare(player.stepBack(false), false)
        player.play()
        player.stepForward()
        compare(callsAfter("1.stepBackward(false)"), ["1.play", "1.setAudioChannel(0)", "1.pause", "1.stepForward"])
        compare(frameManagerFactory.calls.slice(2, 4), ["1.pause", "1.stepBackward(true)"])
    }

    function test_openWithoutRecording() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        frameManagerFactory.clear()
        player.openQarn4File(null)
        tryCompare(frameManagerFactory, "liveEngines", 0)
        compare(frameManagerFactory.calls, ["1.deinitialize", "~1"])
        compare(player.currentFrameManager, null)
        compare(findChild(channel(player, 1), "videoSurface").source, null)
        player.play()
        compare(frameManagerFactory.calls.length, 2)
    }

    function test_callsWithoutEngineDoNothing() {
        var player = makePlayer()
        player.play()
        player.pause()
        player.stop()
        player.seek(0.5)
        player.deinitialize()
        player.zoom()
        player.audioVolume = 80
        player.playRate = 2
        player.equalizer.enabled = !player.equalizer.enabled
        player.equalizer.enabled = !player.equalizer.enabled
        compare(frameManagerFactory.calls, [])
    }

    function test_settingsReachTheEngine() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        frameManagerFactory.clear()
        player.audioVolume = 80
        player.playRate = 2
        player.seek(0.25)
        compare(frameManagerFactory.calls, ["1.setVolume(80)", "1.setRate(2)", "1.seek(0.25)"])
        openAndPlay(player, "b.nvr")
        verify(frameManagerFactory.calls.indexOf("2.setRate(2)") >= 0)
        verify(frameManagerFactory.calls.indexOf("2.setVolume(80)") >= 0)
    }

    function test_equalizer() {
        var player = makePlayer()
        var eq = player.equalizer
        var wasEnabled = eq.enabled
        eq.enabled = false
        openAndPlay(player, "a.nvr")
        verify(frameManagerFactory.calls.indexOf("1.enableEqualizer(AudioEqualizer)") < 0)
        frameManagerFactory.clear()
        eq.enabled = true
        eq.preAmp.value = 5
        eq.bands[2].value = -3.5
        eq.enabled = false
        compare(frameManagerFactory.calls, ["1.enableEqualizer(AudioEqualizer)", "1.setEqualizerPreampValue(5)",
                                            "1.setEqualizerAmpValue(2,-3.5)", "1.disableEqualizer"])
        eq.enabled = true
        openAndPlay(player, "b.nvr")
        var calls = callsAfter("2.setVolume(50)")
        compare(calls[0], "2.enableEqualizer(AudioEqualizer)")
        eq.enabled = wasEnabled
        eq.loadEqualizerSettings()
    }

    function test_zoom() {
        var player = makePlayer()
        openAndPlay(player, "a.nvr")
        player.selectChannel(4)
        var fourth = channel(player, 4)
        player.zoom()
        compare(fourth.zoomLevel, 2)
        player.zoom()
        compare(fourth.zoomLevel, 3)
        player.zoom()
        compare(fourth.zoomLevel, 1)
        compare(channel(player, 1).zoomLevel, 1)
        mouseWheel(fourth, fourth.width / 2, fourth.height / 2, 0, 120)
        compare(fourth.zoomLevel, 2)
        mouseWheel(fourth, fourth.width / 2, fourth.height / 2, 0, 120)
        mouseWheel(fourth, fourth.width / 2, fourth.height / 2, 0, 120)
        compare(fourth.zoomLevel, 3)
        mouseWheel(fourth, fourth.width / 2, fourth.height / 2, 0, -120)
        compare(fourth.zoomLevel, 2)
        // The picture is twice the cell: dragging scrolls it.
        var surface = findChild(fourth, "videoSurface")
        compare(surface.width, 2 * (fourth.width - 4))
        var before = surface.mapToItem(fourth, 0, 0).x
        mouseDrag(fourth, fourth.width / 2, fourth.height / 2, 40, 0)
        fuzzyCompare(surface.mapToItem(fourth, 0, 0).x, before + 40, 2)
    }

    function test_playTime() {
        var player = makePlayer()
        var path = playerTest.writeRecording({ channels: 1, duration: 0.5, folder: "playtime" })
        verify(path.length > 0)
        playerTest.playRecording(path)
        var start = nvrFileManager.getPlayingFileStartTime()
        playerTest.feedMetadata({ ts: new Date(start.getTime() + 3723000) }, true)
        compare(player.playingTime, "01:02:03")
        playerTest.feedMetadata({ ts: new Date(start.getTime() - 5000) }, true)
        compare(player.playingTime, "00:00:00")
        playerTest.feedMetadata({ ts: new Date(start.getTime() + 9000) }, false)
        compare(player.playingTime, "00:00:00", "other channels do not move the play time")
    }
}
