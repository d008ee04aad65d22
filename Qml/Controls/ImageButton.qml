import QtQuick 2.15

// An image that acts as a button; `border` is the rectangle's own.
Rectangle {
    id: imageButton

    property int padding: 0
    property alias image: icon.source
    property alias background: imageButton.color
    property alias tooltip: clickArea.text
    readonly property alias hovered: clickArea.containsMouse
    readonly property alias pressed: clickArea.pressed

    signal buttonClick()

    implicitWidth: 30
    implicitHeight: 30
    color: "transparent"

    Image {
        id: icon
        anchors.fill: parent
        anchors.margins: imageButton.padding
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        opacity: clickArea.pressed ? 0.7 : 1.0
    }

    TooltipArea {
        id: clickArea
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onClicked: imageButton.buttonClick()
    }
}
