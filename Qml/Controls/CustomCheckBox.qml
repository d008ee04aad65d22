import QtQuick 2.15

Item {
    id: checkBox

    property color indicatorColor: "black"
    property color labelColor: "black"
    property bool showSelected: true
    property int checkWidth: box.width + (label.visible ? 6 + Math.ceil(label.implicitWidth) + 1 : 0)
    property string checkText: ""
    property font checkFont
    property bool checked: false

    signal checkChanged()

    function toggle() {
        checked = !checked
        checkChanged()
    }

    width: checkWidth
    height: 20
    activeFocusOnTab: true

    Keys.onReturnPressed: toggle()
    Keys.onEnterPressed: toggle()

    Rectangle {
        id: box
        width: 14
        height: 14
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
        border.width: 1
        border.color: checkBox.showSelected && checkBox.activeFocus ? "red" : "black"

        Rectangle {
            anchors.fill: parent
            anchors.margins: 3
            color: checkBox.indicatorColor
            visible: checkBox.checked
        }
    }

    Text {
        id: label
        anchors.left: box.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: checkBox.checkText
        textFormat: Text.PlainText
        color: checkBox.labelColor
        font: checkBox.checkFont
        elide: Text.ElideRight
        visible: text.length > 0
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            checkBox.forceActiveFocus()
            checkBox.toggle()
        }
    }
}
