import QtQuick 2.15

// A tab-like header button with a bar under its text while toggled.
Rectangle {
    id: headerButton

    property bool isToggled: false
    property alias background: headerButton.color
    property string text: ""
    property color fontColor: isToggled ? "white" : "gainsboro"
    property real fontSize: 16
    property color toggleIndicatorColor: "white"

    signal buttonToggled()

    onIsToggledChanged: buttonToggled()

    height: 34
    width: label.implicitWidth + 8
    color: oemManager.lightGray

    Text {
        id: label
        anchors.centerIn: parent
        text: headerButton.text
        textFormat: Text.PlainText
        color: headerButton.fontColor
        font.pointSize: headerButton.fontSize
    }

    Rectangle {
        anchors.top: label.bottom
        anchors.horizontalCenter: label.horizontalCenter
        width: label.width
        height: 2
        color: headerButton.toggleIndicatorColor
        visible: headerButton.isToggled
    }

    MouseArea {
        anchors.fill: parent
        onClicked: headerButton.isToggled = !headerButton.isToggled
    }
}
