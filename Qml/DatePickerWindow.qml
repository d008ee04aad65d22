import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "javascript/Js/SpecialDates.js" as SpecialDates

// Month calendar in which the days holding recordings are circled; a
// double-click chooses a day.
Window {
    id: datePicker

    property var specialDates: []
    property alias calendar: calendar

    signal dateSelected(var selectedDate)

    title: oemManager.productName
    width: 250
    height: 250
    minimumWidth: 250
    minimumHeight: 250
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    Calendar {
        id: calendar
        anchors.fill: parent

        onDoubleClicked: {
            datePicker.dateSelected(date)
            datePicker.close()
        }

        style: CalendarStyle {
            gridVisible: false
            background: Rectangle { color: "white" }
            dayDelegate: Rectangle {
                readonly property bool special: SpecialDates.isSpecialDate(styleData.date, datePicker.specialDates)
                objectName: "dayCell"
                color: styleData.selected ? oemManager.accentColor : "white"

                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height) - 2
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.color: "black"
                    border.width: 1
                    visible: parent.special
                }
                Text {
                    anchors.centerIn: parent
                    text: styleData.date.getDate()
                    textFormat: Text.PlainText
                    font.bold: parent.special
                    color: styleData.visibleMonth ? "black" : "gray"
                }
            }
        }
    }
}
