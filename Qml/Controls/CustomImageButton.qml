import QtQuick 2.15

// A square button showing an image, or its text instead when it has one.
Rectangle {
    id: imageButton

    property url imageSource
    property string text: ""
    property bool showSelected: true

    signal buttonClicked()
    signal keyEnterPressed()

    width: 27
    height: 27
    color: oemManager.lightGray
    radius: icon.implicitWidth < 20 ? 2 : 5
    border.width: 1
    border.color: showSelected && activeFocus ? "red" : "black"
    activeFocusOnTab: true

    Keys.onReturnPressed: keyEnterPressed()
    Keys.onEnterPressed: keyEnterPressed()

    Image {
        id: icon
        anchors.centerIn: parent
        source: imageButton.imageSource
        visible: imageButton.text.length === 0 && !clickArea.pressed
    }

    Text {
        anchors.centerIn: parent
        text: imageButton.text
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 11
        visible: imageButton.text.length > 0 && !clickArea.pressed
    }

    MouseArea {
        id: clickArea
        anchors.fill: parent
        onClicked: {
            imageButton.forceActiveFocus()
            imageButton.buttonClicked()
        }
    }
}
