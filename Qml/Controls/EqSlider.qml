import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// One gain of the audio equalizer: a vertical slider over -20 ... 20 dB bound
// both ways to the band's value, with the band's label and value under it.
Item {
    id: eqSlider

    /// An AudioBand (the preamplifier or one band).
    property var band: null
    readonly property alias value: slider.value

    // Set while the slider follows the band, so that its own rounding to the
    // step never writes back into the band.
    property bool __following: false

    function follow() {
        __following = true
        slider.value = band ? band.value : 0
        __following = false
    }

    implicitWidth: 48
    implicitHeight: 300

    onBandChanged: follow()

    Connections {
        target: eqSlider.band
        function onValueChanged() {
            eqSlider.follow()
        }
    }

    Slider {
        id: slider
        objectName: "slider"
        anchors.top: parent.top
        anchors.bottom: labels.top
        anchors.bottomMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        orientation: Qt.Vertical
        minimumValue: -20
        maximumValue: 20
        stepSize: 0.1
        updateValueWhileDragging: true

        onValueChanged: {
            if (!eqSlider.__following && eqSlider.band)
                eqSlider.band.value = value
        }

        style: SliderStyle {
            groove: Rectangle {
                implicitWidth: 200
                implicitHeight: 5
                radius: 2
                color: "white"
                Rectangle {
                    anchors.centerIn: parent
                    width: 2
                    height: 11
                    color: oemManager.accentColor
                }
            }
            handle: Rectangle {
                implicitWidth: 15
                implicitHeight: 15
                radius: 7.5
                color: oemManager.accentColor
            }
        }
    }

    Column {
        id: labels
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter

        Text {
            objectName: "label"
            anchors.horizontalCenter: parent.horizontalCenter
            text: eqSlider.band ? eqSlider.band.displayLabel : ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 10
        }
        Text {
            objectName: "valueText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: (eqSlider.band ? Number(eqSlider.band.value) : 0).toFixed(2) + " dB"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 10
        }
    }
}
