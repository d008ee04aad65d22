import QtQuick 2.15

// A two-image button. With `isToggledBound` the owner's binding decides the
// state and a click only reports itself, so the binding is never broken.
Rectangle {
    id: toggleButton

    property int padding: 0
    property bool isToggled: false
    property bool isToggledBound: false
    property url image
    property url toggleImage
    property alias background: toggleButton.color
    property alias tooltip: clickArea.text
    readonly property alias hovered: clickArea.containsMouse

    signal buttonToggled()

    implicitWidth: 30
    implicitHeight: 30
    color: "transparent"

    Image {
        anchors.fill: parent
        anchors.margins: toggleButton.padding
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        source: toggleButton.isToggled ? toggleButton.toggleImage : toggleButton.image
        opacity: clickArea.pressed ? 0.7 : 1.0
    }

    TooltipArea {
        id: clickArea
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (!toggleButton.isToggledBound)
                toggleButton.isToggled = !toggleButton.isToggled
            toggleButton.buttonToggled()
        }
    }
}
