import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "NiceTime.js" as NiceTime

// A time field ("h:mm A") whose arrows step the part under the text cursor.
// Text that is no valid time is put back to the last valid time.
Item {
    id: niceTimePicker

    property date selectedTime: {
        var now = new Date()
        return new Date(now.getFullYear(), now.getMonth(), now.getDate(), 0, 0, 0, 0)
    }

    function stepPart(delta) {
        var part = NiceTime.partAt(field.text, field.cursorPosition)
        selectedTime = NiceTime.step(selectedTime, part, delta)
        field.text = NiceTime.format(selectedTime)
        field.cursorPosition = NiceTime.cursorFor(field.text, part)
    }

    function commitText() {
        var parsed = NiceTime.applyText(selectedTime, field.text)
        if (parsed)
            selectedTime = parsed
        field.text = NiceTime.format(selectedTime)
    }

    onSelectedTimeChanged: field.text = NiceTime.format(selectedTime)
    Component.onCompleted: field.text = NiceTime.format(selectedTime)

    width: 100
    height: 25

    TextField {
        id: field
        objectName: "timeField"
        anchors.left: parent.left
        anchors.right: arrows.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        style: TextFieldStyle {
            textColor: "black"
            background: Rectangle {
                color: "white"
                border.width: 1
                border.color: control.activeFocus ? "red" : "gray"
            }
        }
        onEditingFinished: niceTimePicker.commitText()
    }

    Column {
        id: arrows
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        ImageButton {
            objectName: "upButton"
            width: 16
            height: 12
            padding: 1
            image: "../images/Images/ArrowUpSmall.svg"
            onButtonClick: niceTimePicker.stepPart(1)
        }
        ImageButton {
            objectName: "downButton"
            width: 16
            height: 12
            padding: 1
            image: "../images/Images/ArrowDownSmall.svg"
            onButtonClick: niceTimePicker.stepPart(-1)
        }
    }
}
