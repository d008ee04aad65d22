import QtQuick 2.15
import QtTest 1.15
import net.varnetsoftware.nvr 1.0
import "qrc:/Qml"
import "../common"

PlayerTestCase {
    id: testCase
    name: "PlaybackControls"
    width: 1000
    height: 100

    Component {
        id: controlsComponent
        PlaybackControls { width: 1000 }
    }

    property var signalLog: []

    function makeControls() {
        var controls = createTemporaryObject(controlsComponent, testCase)
        verify(controls)
        signalLog = []
        var names = ["stepBack", "stepForward", "speedUp", "slowDown", "play", "pause", "stop", "rewind",
                     "toggleFullscreen", "seek", "playNextFile", "playPreviousFile", "zoom", "adjustAudio"]
        names.forEach(function(name) {
            controls[name].connect(function() {
                var args = Array.prototype.slice.call(arguments)
                signalLog.push(args.length ? name + "(" + args.join(",") + ")" : name)
            })
        })
        return controls
    }

    function click(controls, objectName) {
        var button = findChild(controls, objectName)
        verify(button, objectName)
        mouseClick(button)
    }

    function test_buttons_data() {
        return [
            { tag: "Previous File", button: "previousFileButton", log: ["playPreviousFile"] },
            { tag: "Previous Frame", button: "previousFrameButton", log: ["stepBack"] },
            { tag: "Fast Reverse", button: "fastReverseButton", log: ["rewind(2)"] },
            { tag: "Reverse", button: "reverseButton", log: ["rewind(1)"] },
            { tag: "Pause", button: "pauseButton", log: ["pause"] },
            { tag: "Play", button: "playButton", log: ["play"] },
            { tag: "Next Frame", button: "nextFrameButton", log: ["stepForward"] },
            { tag: "Next File", button: "nextFileButton", log: ["playNextFile"] },
            { tag: "Zoom", button: "zoomButton", log: ["zoom"] },
            { tag: "Audio Equalizer", button: "equalizerButton", log: ["adjustAudio"] },
            { tag: "Fullscreen", button: "fullscreenButton", log: ["toggleFullscreen"] }
        ]
    }

    function test_buttons(data) {
        var controls = makeControls()
        click(controls, data.button)
        compare(signalLog, data.log)
    }

    function test_speed() {
        var controls = makeControls()
        compare(controls.playRate, 1)
        click(controls, "fastForwardButton")
        compare(controls.playRate, 2)
        compare(signalLog, [])
        // Play while playing puts the speed back to 1 without pausing.
        controls.isPlaying = true
        click(controls, "playButton")
        compare(controls.playRate, 1)
        compare(signalLog, [])
        controls.playRate = 0.25
        compare(controls.playRate, 0.25)
        controls.playRate = 3
        compare(controls.playRate, 3)
        verify(findChild(controls, "speedSlider"))
    }

    function test_sliders() {
        var controls = makeControls()
        compare(controls.audioVolume, 50)
        compare(controls.brightness, 1)
        compare(controls.contrast, 1)
        controls.selectedChannelChanged(2, 1.5, 0.75)
        compare(controls.brightness, 1.5)
        compare(controls.contrast, 0.75)
        verify(findChild(controls, "brightnessSlider").showCenter)
        verify(findChild(controls, "contrastSlider").showCenter)
    }

    function test_timeBar() {
        var controls = makeControls()
        playerTest.feedMetadata({ ts: new Date(2019, 2, 5, 8, 15, 1), filePosition: 0.25 }, true)
        compare(controls.timeBarValue, 250)
        playerTest.feedMetadata({ ts: new Date(2019, 2, 5, 8, 15, 2), filePosition: 0.75 }, false)
        compare(controls.timeBarValue, 250, "other channels do not move the bar")

        var bar = findChild(controls, "timeBar")
        mousePress(bar, bar.width / 2, bar.height / 2)
        verify(controls.timeBarPressed)
        playerTest.feedMetadata({ ts: new Date(2019, 2, 5, 8, 15, 3), filePosition: 0.1 }, true)
        verify(Math.abs(controls.timeBarValue - 500) <= 2, "held while pressed: " + controls.timeBarValue)
        mouseRelease(bar, bar.width / 2, bar.height / 2)
        compare(signalLog.length, 1)
        compare(signalLog[0], "seek(" + controls.timeBarValue + ")")
    }

    function test_alarmLines() {
        var path = playerTest.writeRecording({ folder: "alarms", duration: 1, alarms: [
            { type: AlarmEvent.GSensor, start: 0.25, end: 0.5 },
            { type: AlarmEvent.HighSpeed, start: 0.25, end: 0.5 },
            { type: AlarmEvent.InputSensor, value: 1, start: 0.5 }] })
        verify(path.length > 0)
        playerTest.playRecording(path)
        var controls = makeControls()
        var file = nvrFileManager.playingFile
        verify(file.actualEndTime > file.actualStartTime)
        var lines = controls.alarmLines
        compare(lines.length, 3)
        compare(lines[0].color, "#ff55ff")
        compare(lines[1].color, "#ff5555")
        compare(lines[2].color, "#ffff55")
        compare(lines[1].level, 0)
        compare(lines[2].level, 1)
        var area = findChild(controls, "alarmLines")
        verify(area)
        tryCompare(area.children, "length", 4, 20000, "three lines and their repeater")
    }

    // A recording whose end is its start has no span: the lines still draw, at the start.
    function test_alarmLinesOfRecordingWithoutSpan() {
        var path = playerTest.writeRecording({ folder: "nospan", duration: 1, endAtStart: true, alarms: [
            { type: AlarmEvent.GSensor, start: 0.25, end: 0.5 },
            { type: AlarmEvent.HighSpeed }] })
        verify(path.length > 0)
        playerTest.playRecording(path)
        var file = nvrFileManager.playingFile
        compare(file.actualEndTime.getTime(), file.actualStartTime.getTime())
        var controls = makeControls()
        var lines = controls.alarmLines
        compare(lines.length, 2)
        for (var i = 0; i < lines.length; ++i) {
            compare(lines[i].x, 0)
            compare(lines[i].width, 8)
        }
    }

    function test_playTimeIsText() {
        var controls = makeControls()
        controls.currentPlayTime = "<b>01:02:03</b>"
        var text = findChild(controls, "playTime")
        compare(text.textFormat, Text.PlainText)
        compare(text.text, "<b>01:02:03</b>")
    }
}
