import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "Controls"
import "AlarmLines.js" as AlarmLines

// The control strip under the video area: the time bar with the alarm lines of
// the playing recording, the transport buttons, the speed slider and the
// pop-up sliders. It only signals; the main window routes each signal.
Item {
    id: controls

    property string currentPlayTime: "00:00:00"
    property alias playRate: speedSlider.value
    property alias audioVolume: volumeSlider.value
    property alias brightness: brightnessSlider.value
    property alias contrast: contrastSlider.value
    property bool isPlaying: false

    /// The time bar's value, 0 ... 1000.
    readonly property alias timeBarValue: timeBar.value
    readonly property alias timeBarPressed: timeBar.pressed
    /// The rectangles of the alarm lines on the time bar.
    readonly property var alarmLines: AlarmLines.layout(__alarmEvents,
                                                        __playingFile ? __playingFile.actualStartTime : null,
                                                        __playingFile ? __playingFile.actualEndTime : null,
                                                        Math.max(timeBar.width - 2, 0))

    signal stepBack()
    signal stepForward()
    signal speedUp()
    signal slowDown()
    signal play()
    signal pause()
    signal stop()
    signal rewind(int speed)
    signal toggleFullscreen()
    /// position: the time bar's value, 0 ... 1000.
    signal seek(real position)
    signal playNextFile()
    signal playPreviousFile()
    signal zoom()
    signal adjustAudio()

    readonly property var __playingFile: nvrFileManager.playingFile
    readonly property var __alarmEvents: AlarmLines.eventsOf(__playingFile ? __playingFile.fileHeader : null)

    /// Shows the brightness and contrast of the channel just selected.
    function selectedChannelChanged(channel, brightness, contrast) {
        brightnessSlider.value = brightness
        contrastSlider.value = contrast
    }

    implicitHeight: 62
    implicitWidth: 900

    Connections {
        target: currentMetadata
        function onFilePositionChanged(position) {
            if (!timeBar.pressed)
                timeBar.value = position * 1000
        }
    }

    Slider {
        id: timeBar
        objectName: "timeBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        height: 20
        minimumValue: 0
        maximumValue: 1000
        stepSize: 1
        updateValueWhileDragging: true

        onPressedChanged: {
            if (!pressed)
                controls.seek(value)
        }

        style: SliderStyle {
            groove: Rectangle {
                implicitWidth: 200
                implicitHeight: 14
                color: "black"
                border.color: oemManager.lightGray
                border.width: 1

                Item {
                    objectName: "alarmLines"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true

                    Repeater {
                        model: controls.alarmLines
                        Rectangle {
                            x: modelData.x
                            y: modelData.y
                            width: modelData.width
                            height: modelData.height
                            color: modelData.color
                        }
                    }
                }
            }
            handle: Rectangle {
                implicitWidth: 12
                implicitHeight: 12
                color: oemManager.accentColor
            }
        }
    }

    Text {
        objectName: "playTime"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: bar.verticalCenter
        text: controls.currentPlayTime
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 12
    }

    Rectangle {
        id: bar
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: timeBar.bottom
        anchors.topMargin: 6
        width: 700
        height: 30
        radius: 8
        color: "black"

        Row {
            anchors.centerIn: parent
            spacing: 4

            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "previousFileButton"
                image: "images/Images/PlayerPreviousFile.svg"
                tooltip: qsTr("Previous File")
                onButtonClick: controls.playPreviousFile()
            }
            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "previousFrameButton"
                image: "images/Images/PlayerPreviousFrame.svg"
                tooltip: qsTr("Previous Frame")
                onButtonClick: controls.stepBack()
            }
            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "fastReverseButton"
                image: "images/Images/PlayerFastReverse.svg"
                tooltip: qsTr("Fast Reverse")
                onButtonClick: controls.rewind(2)
            }
            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "reverseButton"
                image: "images/Images/PlayerReverse.svg"
                tooltip: qsTr("Reverse")
                onButtonClick: controls.rewind(1)
            }
            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "pauseButton"
                image: "images/Images/PlayerPause.svg"
                tooltip: qsTr("Pause")
                onButtonClick: controls.pause()
            }
            ImageButton {
                objectName: "playButton"
                width: 30; height: 30; padding: 6
                image: "images/Images/PlayerPlay.svg"
                tooltip: qsTr("Play")
                onButtonClick: {
                    if (controls.isPlaying)
                        speedSlider.value = 1.0
                    else
                        controls.play()
                }
            }
            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "fastForwardButton"
                image: "images/Images/PlayerFastForward.svg"
                tooltip: qsTr("Fast Forward")
                onButtonClick: speedSlider.value = 2.0
            }
            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "nextFrameButton"
                image: "images/Images/PlayerNextFrame.svg"
                tooltip: qsTr("Next Frame")
                onButtonClick: controls.stepForward()
            }
            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "nextFileButton"
                image: "images/Images/PlayerNextFile.svg"
                tooltip: qsTr("Next File")
                onButtonClick: controls.playNextFile()
            }

            Item { width: 6; height: 30 }

            CustomSlider {
                id: speedSlider
                objectName: "speedSlider"
                anchors.verticalCenter: parent.verticalCenter
                width: 110
                minimumValue: 0.25
                maximumValue: 3.0
                stepSize: 0.25
                value: 1.0
                showSelected: false
                activeFocusOnPress: false
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 46
                text: speedSlider.value.toFixed(2) + " x"
                textFormat: Text.PlainText
                color: "white"
                font.pointSize: 10
            }

            PopupSlider {
                id: volumeSlider
                width: 30; height: 30; padding: 6
                objectName: "volumeSlider"
                image: "images/Images/PlayerVolume.svg"
                tooltip: qsTr("Volume")
                minimumValue: 0
                maximumValue: 100
                stepSize: 1
                value: 50
            }
            PopupSlider {
                id: brightnessSlider
                width: 30; height: 30; padding: 6
                objectName: "brightnessSlider"
                image: "images/Images/PlayerBrightness.svg"
                tooltip: qsTr("Brightness")
                minimumValue: 0.25
                maximumValue: 1.75
                stepSize: 0.25
                value: 1.0
                showCenter: true
            }
            PopupSlider {
                id: contrastSlider
                width: 30; height: 30; padding: 6
                objectName: "contrastSlider"
                image: "images/Images/PlayerContrast.svg"
                tooltip: qsTr("Contrast")
                minimumValue: 0.25
                maximumValue: 1.75
                stepSize: 0.25
                value: 1.0
                showCenter: true
            }
            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "zoomButton"
                image: "images/Images/PlayerZoom.svg"
                tooltip: qsTr("Zoom")
                onButtonClick: controls.zoom()
            }
            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "equalizerButton"
                image: "images/Images/PlayerEqualizer.svg"
                tooltip: qsTr("Audio Equalizer")
                onButtonClick: controls.adjustAudio()
            }
            ImageButton {
                width: 30; height: 30; padding: 6
                objectName: "fullscreenButton"
                image: "images/Images/PlayerFullscreen.svg"
                tooltip: qsTr("Fullscreen")
                onButtonClick: controls.toggleFullscreen()
            }
        }
    }
}
