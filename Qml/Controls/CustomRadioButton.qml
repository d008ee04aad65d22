import QtQuick 2.15
import QtQuick.Controls 1.4

// One exclusive choice. It only ever checks itself; `group` unchecks the others.
Rectangle {
    id: radioButton

    property string lblTxt: ""
    property int rectWidth: 100
    /// What the choice stands for; the owner reads it, the control does not.
    property var select
    property ExclusiveGroup group: null
    property bool checked: false
    property bool showSelected: true

    function choose() {
        checked = true
    }

    width: rectWidth
    height: 20
    color: oemManager.darkGray
    activeFocusOnTab: true

    property ExclusiveGroup __boundGroup: null
    function __joinGroup() {
        if (__boundGroup === group)
            return
        if (__boundGroup)
            __boundGroup.unbindCheckable(radioButton)
        __boundGroup = group
        if (group)
            group.bindCheckable(radioButton)
    }
    onGroupChanged: __joinGroup()
    Component.onCompleted: __joinGroup()
    Component.onDestruction: if (__boundGroup) __boundGroup.unbindCheckable(radioButton)

    Keys.onReturnPressed: choose()
    Keys.onEnterPressed: choose()

    Rectangle {
        id: ring
        width: 14
        height: 14
        radius: 7
        anchors.verticalCenter: parent.verticalCenter
        color: "#ffffff"
        border.width: 1
        border.color: radioButton.showSelected && radioButton.activeFocus ? "red" : "#555555"

        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: radioButton.checked ? "#555555" : "#ffffff"
        }
    }

    Text {
        anchors.left: ring.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: radioButton.lblTxt
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
        elide: Text.ElideRight
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            radioButton.forceActiveFocus()
            radioButton.choose()
        }
    }
}
