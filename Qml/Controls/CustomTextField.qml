import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// A text field in a frame that takes part in keyboard navigation: Enter on the
// frame starts editing, Escape or Enter while editing hands the focus back.
// Without a validator of its own, a range lowLimit < upLimit admits whole numbers in it.
Rectangle {
    id: frame

    property alias text: field.text
    property alias txtlength: field.maximumLength
    property int textFieldwidth: 60
    property alias validator: field.validator
    property alias cursorPosition: field.cursorPosition
    property alias echoMode: field.echoMode
    property alias readOnly: field.readOnly
    property int lowLimit: 0
    property int upLimit: 0
    property bool showSelected: true

    signal editingFinished()

    width: textFieldwidth
    height: 26
    color: "white"
    border.width: 1
    border.color: showSelected && (field.activeFocus || frame.activeFocus) ? "red" : "gray"
    activeFocusOnTab: true

    Keys.onReturnPressed: field.forceActiveFocus()
    Keys.onEnterPressed: field.forceActiveFocus()

    IntValidator {
        id: rangeValidator
        bottom: frame.lowLimit
        top: frame.upLimit
    }

    TextField {
        id: field
        anchors.fill: parent
        anchors.margins: 1
        validator: frame.upLimit > frame.lowLimit ? rangeValidator : null
        style: TextFieldStyle {
            textColor: "black"
            background: Rectangle { color: "transparent" }
        }
        Keys.onEscapePressed: frame.forceActiveFocus()
        Keys.onReturnPressed: frame.forceActiveFocus()
        Keys.onEnterPressed: frame.forceActiveFocus()
        onEditingFinished: frame.editingFinished()
    }
}
