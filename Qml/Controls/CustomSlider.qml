import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

Slider {
    id: slider

    property alias sliderVal: slider.value
    property bool showSelected: true

    height: 20
    updateValueWhileDragging: true
    activeFocusOnPress: true

    style: SliderStyle {
        groove: Rectangle {
            implicitWidth: 200
            implicitHeight: 5
            color: "white"
            radius: 2
            Rectangle {
                width: styleData.handlePosition
                height: parent.height
                radius: 2
                color: oemManager.accentColor
            }
        }
        handle: Rectangle {
            implicitWidth: 15
            implicitHeight: 15
            radius: 7.5
            color: oemManager.accentColor
            border.width: control.showSelected && control.activeFocus ? 1 : 0
            border.color: "red"
        }
    }
}
