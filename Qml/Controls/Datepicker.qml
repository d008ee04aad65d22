import QtQuick 2.15
import QtQuick.Controls 1.4
import "DatepickerPlacement.js" as Placement

// A date field with a pop-up month calendar; a click on a day chooses it.
Rectangle {
    id: datepicker

    readonly property string selectedDateString: Qt.formatDate(selectedDate, dateFormat)
    property string calButType: "Start"
    property string dateFormat: "dd.MM.yyyy"
    property bool invert: false
    property int offsetY: 0
    property int offsetX: 0
    property date selectedDate: new Date()
    property bool showSelected: true
    readonly property alias calendarVisible: calendar.visible

    property bool __placed: false

    function showCalendar() {
        // The placement is fixed at the first opening; later changes of the
        // offsets do not move it again.
        if (!__placed) {
            var placement = Placement.calendarPlacement(calButType, invert, offsetX, offsetY)
            calendar.x = placement.x
            calendar.y = placement.y
            calendar.width = placement.size
            calendar.height = placement.size
            __placed = true
        }
        calendar.selectedDate = selectedDate
        calendar.visible = true
    }

    function hideCalendar() {
        calendar.visible = false
    }

    function toggleCalendar() {
        if (calendar.visible)
            hideCalendar()
        else
            showCalendar()
    }

    width: 100
    height: 26
    z: calendar.visible ? 1000 : 0
    color: "white"
    border.width: 1
    border.color: showSelected && activeFocus ? "red" : "gray"
    activeFocusOnTab: true

    Keys.onReturnPressed: toggleCalendar()
    Keys.onEnterPressed: toggleCalendar()

    Text {
        objectName: "dateText"
        anchors.fill: parent
        anchors.leftMargin: 6
        verticalAlignment: Text.AlignVCenter
        text: datepicker.selectedDateString
        textFormat: Text.PlainText
        color: "black"
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            datepicker.forceActiveFocus()
            datepicker.toggleCalendar()
        }
    }

    Calendar {
        id: calendar
        objectName: "calendar"
        visible: false
        onClicked: {
            datepicker.selectedDate = date
            datepicker.hideCalendar()
        }
    }
}
