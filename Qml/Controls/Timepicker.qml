import QtQuick 2.15
import "TimeArithmetic.js" as TimeArithmetic

// A twelve-hour time field with a pop-up editor of up and down buttons for
// hour, minute and AM/PM. In the editor the arrow keys move between the
// buttons, Space presses the one in focus and Enter closes it.
Rectangle {
    id: timepicker

    property int hour: 12
    property int minute: 0
    property string amPm: "AM"
    property bool invert: false
    property bool showSelected: true
    property color hourColor: "black"
    property color minuteColor: "black"
    property color amPmColor: "black"
    readonly property bool editorVisible: editor.visible
    /// 0..5: the editor button in keyboard focus, by column (hour, minute,
    /// AM/PM) with its up button before its down button.
    property int focusedButton: 0

    function setSelectedTime(h, m, am) {
        var parts = TimeArithmetic.normalise(h, m, am)
        hour = parts.hour
        minute = parts.minute
        amPm = parts.amPm
    }

    function getSelectedTime() {
        return TimeArithmetic.selectedTime(hour, minute, amPm, new Date())
    }

    function step(column, delta) {
        if (column === 0)
            hour = TimeArithmetic.stepHour(hour, delta)
        else if (column === 1)
            minute = TimeArithmetic.stepMinute(minute, delta)
        else
            amPm = TimeArithmetic.toggleAmPm(amPm)
    }

    function pressFocusedButton() {
        step(Math.floor(focusedButton / 2), focusedButton % 2 === 0 ? 1 : -1)
    }

    function toggleEditor() {
        editor.visible = !editor.visible
    }

    width: 80
    height: 25
    z: editor.visible ? 1000 : 0
    color: "white"
    border.width: 1
    border.color: showSelected && activeFocus ? "red" : "gray"
    activeFocusOnTab: true

    onActiveFocusChanged: if (!activeFocus) editor.visible = false

    Keys.onPressed: {
        var column = Math.floor(focusedButton / 2)
        var row = focusedButton % 2
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
            toggleEditor()
            break
        case Qt.Key_Left:
            if (!editor.visible) return
            focusedButton = TimeArithmetic.wrap(column - 1, 3) * 2 + row
            break
        case Qt.Key_Right:
            if (!editor.visible) return
            focusedButton = TimeArithmetic.wrap(column + 1, 3) * 2 + row
            break
        case Qt.Key_Up:
        case Qt.Key_Down:
            if (!editor.visible) return
            focusedButton = column * 2 + (1 - row)
            break
        case Qt.Key_Space:
            if (!editor.visible) return
            pressFocusedButton()
            break
        default:
            return
        }
        event.accepted = true
    }

    Row {
        anchors.centerIn: parent
        spacing: 0
        Text {
            objectName: "hourText"
            text: TimeArithmetic.pad2(timepicker.hour)
            textFormat: Text.PlainText
            color: timepicker.hourColor
        }
        Text {
            text: ":"
            color: timepicker.hourColor
        }
        Text {
            objectName: "minuteText"
            text: TimeArithmetic.pad2(timepicker.minute)
            textFormat: Text.PlainText
            color: timepicker.minuteColor
        }
        Text {
            objectName: "amPmText"
            leftPadding: 4
            text: timepicker.amPm
            textFormat: Text.PlainText
            color: timepicker.amPmColor
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            timepicker.forceActiveFocus()
            timepicker.toggleEditor()
        }
    }

    Rectangle {
        id: editor
        objectName: "editor"
        visible: false
        width: 160
        height: 25
        y: timepicker.invert ? -30 : 30
        color: "white"
        border.width: 1
        border.color: "gray"

        Row {
            anchors.fill: parent
            anchors.margins: 1
            Repeater {
                model: 3
                Item {
                    width: (editor.width - 2) / 3
                    height: editor.height - 2
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: parent.left
                        anchors.leftMargin: 6
                        text: index === 0 ? TimeArithmetic.pad2(timepicker.hour)
                            : index === 1 ? TimeArithmetic.pad2(timepicker.minute) : timepicker.amPm
                        textFormat: Text.PlainText
                        color: "black"
                    }
                    Column {
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        Repeater {
                            model: 2
                            ImageButton {
                                objectName: ["hour", "minute", "amPm"][parent.parent.columnIndex] + (index === 0 ? "Up" : "Down")
                                width: 16
                                height: 11
                                padding: 1
                                image: index === 0 ? "../images/Images/ArrowUpSmall.svg" : "../images/Images/ArrowDownSmall.svg"
                                border.width: timepicker.editorVisible && timepicker.focusedButton === parent.parent.columnIndex * 2 + index ? 1 : 0
                                border.color: "red"
                                onButtonClick: {
                                    timepicker.focusedButton = parent.parent.columnIndex * 2 + index
                                    timepicker.step(parent.parent.columnIndex, index === 0 ? 1 : -1)
                                }
                            }
                        }
                    }
                    readonly property int columnIndex: index
                }
            }
        }
    }
}
