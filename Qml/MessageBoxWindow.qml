import QtQuick 2.15
import QtQuick.Window 2.15
import "Controls"

// A small application-modal message with one or two buttons. "accepted" comes from
// the first button (OK or Yes), "rejected" from the second or from closing.
Window {
    id: messageBox

    property alias text: messageText.text
    /// "information", "warning", "question" or "" for none.
    property string icon: "information"
    property string acceptText: "OK"
    /// Empty for a single button.
    property string rejectText: ""
    property bool __answered: false

    signal accepted()
    signal rejected()

    // Shown and hidden through the property: the owner window applies it again
    // whenever its own visibility changes, so show() and close() would be undone.
    function open() {
        __answered = false
        visible = true
    }

    function answer(yes) {
        if (__answered)
            return
        __answered = true
        visible = false
        if (yes)
            accepted()
        else
            rejected()
    }

    width: Math.max(320, Math.min(520, messageText.implicitWidth + 90))
    height: Math.max(120, messageText.paintedHeight + 80)
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    // Closing only hides the box (see WindowLife.js): its owner releases it.
    onClosing: {
        close.accepted = false
        answer(false)
    }

    Rectangle {
        anchors.fill: parent
        color: oemManager.darkGray
    }

    Rectangle {
        id: iconMark
        x: 14
        y: 14
        width: 28
        height: 28
        radius: 14
        visible: messageBox.icon !== ""
        color: messageBox.icon === "warning" ? "#d08a00" : (messageBox.icon === "question" ? "#4a7cc0" : oemManager.accentColor)
        Text {
            anchors.centerIn: parent
            text: messageBox.icon === "warning" ? "!" : (messageBox.icon === "question" ? "?" : "i")
            color: "white"
            font.bold: true
            font.pointSize: 13
        }
    }

    Text {
        id: messageText
        objectName: "messageText"
        anchors.left: iconMark.visible ? iconMark.right : parent.left
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 14
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        spacing: 8
        CustomButton {
            objectName: "acceptButton"
            text: messageBox.acceptText
            buttonWidth: 80
            onButtonClicked: messageBox.answer(true)
        }
        CustomButton {
            objectName: "rejectButton"
            visible: messageBox.rejectText !== ""
            text: messageBox.rejectText
            buttonWidth: 80
            onButtonClicked: messageBox.answer(false)
        }
    }
}
