import QtQuick 2.15

Rectangle {
    id: customButton

    property url imageSource
    property int buttonWidth: 100
    property string text: ""
    property color colorbtn: oemManager.lightGray
    property bool showSelected: true

    signal buttonClicked()
    signal keyEnterPressed()

    width: buttonWidth
    height: 27
    color: colorbtn
    border.width: 1
    border.color: showSelected && activeFocus ? "red" : "black"
    opacity: clickArea.pressed ? 0.5 : 1.0
    activeFocusOnTab: true

    Keys.onReturnPressed: keyEnterPressed()
    Keys.onEnterPressed: keyEnterPressed()

    Row {
        anchors.centerIn: parent
        spacing: 4
        Image {
            source: customButton.imageSource
            visible: String(customButton.imageSource) !== ""
            anchors.verticalCenter: parent.verticalCenter
            height: Math.min(implicitHeight, customButton.height - 6)
            fillMode: Image.PreserveAspectFit
        }
        Text {
            text: customButton.text
            textFormat: Text.PlainText
            color: "white"
            font.pointSize: 11
            visible: text.length > 0
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: clickArea
        anchors.fill: parent
        onClicked: {
            customButton.forceActiveFocus()
            customButton.buttonClicked()
        }
    }
}
