import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// An image button that shows a vertical slider in a pop-up above it (below it
// with `dropDown`). The pop-up hides two seconds after the pointer has left
// both, unless it comes back in time.
ImageButton {
    id: popupSlider

    property int popupHeight: 110
    property color popupColor: "black"
    property real popupOpacity: 0.8
    property bool showCenter: false
    property bool dropDown: false
    property alias minimumValue: slider.minimumValue
    property alias maximumValue: slider.maximumValue
    property alias stepSize: slider.stepSize
    property alias value: slider.value
    readonly property alias popupVisible: popup.visible

    padding: 4
    z: popup.visible ? 1000 : 0

    onButtonClick: popup.visible = !popup.visible

    Rectangle {
        id: popup
        objectName: "popup"
        visible: false
        width: 30
        height: popupSlider.popupHeight
        x: Math.round((popupSlider.width - width) / 2)
        y: popupSlider.dropDown ? popupSlider.height + 4 : -height - 4
        radius: 6
        color: popupSlider.popupColor
        opacity: popupSlider.popupOpacity

        MouseArea {
            id: popupArea
            anchors.fill: parent
            hoverEnabled: true

            Slider {
                id: slider
                anchors.fill: parent
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                orientation: Qt.Vertical
                updateValueWhileDragging: true
                style: SliderStyle {
                    groove: Rectangle {
                        implicitWidth: 80
                        implicitHeight: 4
                        radius: 2
                        color: "white"
                        Rectangle {
                            width: styleData.handlePosition
                            height: parent.height
                            radius: 2
                            color: oemManager.accentColor
                            visible: !popupSlider.showCenter
                        }
                        Rectangle {
                            objectName: "centerMark"
                            anchors.centerIn: parent
                            width: 2
                            height: 10
                            color: oemManager.accentColor
                            visible: popupSlider.showCenter
                        }
                    }
                    handle: Rectangle {
                        implicitWidth: 12
                        implicitHeight: 12
                        radius: 6
                        color: oemManager.accentColor
                    }
                }
            }
        }
    }

    Timer {
        interval: 2000
        running: popup.visible && !popupArea.containsMouse && !popupSlider.hovered
        onTriggered: popup.visible = false
    }
}
