import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml/Controls"
import "qrc:/Qml/Controls/TimeArithmetic.js" as TimeArithmetic

Item {
    id: root
    width: 300
    height: 200

    Component {
        id: pickerComponent
        Timepicker { x: 20; y: 20 }
    }

    GuardedTestCase {
        name: "Timepicker"

        property var picker: null

        function prepare() {
            picker = createTemporaryObject(pickerComponent, root)
        }

        function test_stepHour_data() {
            return [
                { tag: "up from 12 wraps to 0", hour: 12, delta: 1, expected: 0 },
                { tag: "down from 0 wraps to 12", hour: 0, delta: -1, expected: 12 },
                { tag: "up from 11 reaches 12", hour: 11, delta: 1, expected: 12 },
                { tag: "up from 5", hour: 5, delta: 1, expected: 6 }
            ]
        }

        function test_stepHour(data) {
            compare(TimeArithmetic.stepHour(data.hour, data.delta), data.expected)
        }

        function test_stepMinute_data() {
            return [
                { tag: "up from 59 wraps to 0", minute: 59, delta: 1, expected: 0 },
                { tag: "down from 0 wraps to 59", minute: 0, delta: -1, expected: 59 },
                { tag: "up from 30", minute: 30, delta: 1, expected: 31 }
            ]
        }

        function test_stepMinute(data) {
            compare(TimeArithmetic.stepMinute(data.minute, data.delta), data.expected)
        }

        function test_hour24_data() {
            return [
                { tag: "12 AM is midnight", hour: 12, amPm: "AM", expected: 0 },
                { tag: "12 PM is noon", hour: 12, amPm: "PM", expected: 12 },
                { tag: "1 PM", hour: 1, amPm: "PM", expected: 13 },
                { tag: "11 AM", hour: 11, amPm: "AM", expected: 11 },
                { tag: "0 AM", hour: 0, amPm: "AM", expected: 0 },
                { tag: "0 PM", hour: 0, amPm: "PM", expected: 12 }
            ]
        }

        function test_hour24(data) {
            compare(TimeArithmetic.hour24(data.hour, data.amPm), data.expected)
        }

        function test_normalise_data() {
            return [
                { tag: "AM flag", hour: 9, minute: 30, am: true, expected: { hour: 9, minute: 30, amPm: "AM" } },
                { tag: "PM flag", hour: 11, minute: 59, am: false, expected: { hour: 11, minute: 59, amPm: "PM" } },
                { tag: "PM text", hour: 4, minute: 5, am: "pm", expected: { hour: 4, minute: 5, amPm: "PM" } },
                { tag: "24-hour value", hour: 23, minute: 15, am: true, expected: { hour: 11, minute: 15, amPm: "PM" } },
                { tag: "minutes held in range", hour: 1, minute: 75, am: true, expected: { hour: 1, minute: 59, amPm: "AM" } }
            ]
        }

        function test_normalise(data) {
            compare(TimeArithmetic.normalise(data.hour, data.minute, data.am), data.expected)
        }

        function test_startsAtMidnight() {
            compare(byName(picker, "hourText").text, "12")
            compare(byName(picker, "minuteText").text, "00")
            compare(byName(picker, "amPmText").text, "AM")
            var time = picker.getSelectedTime()
            var now = new Date()
            compare(time.getFullYear(), now.getFullYear())
            compare(time.getMonth(), now.getMonth())
            compare(time.getDate(), now.getDate())
            compare(time.getHours(), 0)
            compare(time.getMinutes(), 0)
        }

        function test_getSelectedTime_data() {
            return [
                { tag: "3:07 PM", hour: 3, minute: 7, am: false, hours: 15, text: "03" },
                { tag: "12:30 PM", hour: 12, minute: 30, am: false, hours: 12, text: "12" },
                { tag: "12:30 AM", hour: 12, minute: 30, am: true, hours: 0, text: "12" },
                { tag: "9:45 AM", hour: 9, minute: 45, am: true, hours: 9, text: "09" }
            ]
        }

        function test_getSelectedTime(data) {
            picker.setSelectedTime(data.hour, data.minute, data.am)
            var time = picker.getSelectedTime()
            compare(time.getHours(), data.hours)
            compare(time.getMinutes(), data.minute)
            compare(time.getSeconds(), 0)
            compare(byName(picker, "hourText").text, data.text)
        }

        function test_hourUpFrom12Shows00() {
            picker.setSelectedTime(12, 5, false)
            mouseClick(picker)
            verify(picker.editorVisible)
            mouseClick(byName(picker, "hourUp"))
            compare(byName(picker, "hourText").text, "00")
            compare(picker.getSelectedTime().getHours(), 12, "0 PM is noon")
            mouseClick(byName(picker, "hourDown"))
            compare(byName(picker, "hourText").text, "12")
        }

        function test_keyboardMovesBetweenTheButtons() {
            picker.setSelectedTime(10, 59, true)
            picker.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(picker.editorVisible)
            compare(picker.focusedButton, 0)
            keyClick(Qt.Key_Right)
            compare(picker.focusedButton, 2, "the minute column")
            keyClick(Qt.Key_Space)
            compare(byName(picker, "minuteText").text, "00")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Space)
            compare(byName(picker, "minuteText").text, "59")
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Space)
            compare(picker.amPm, "PM")
            keyClick(Qt.Key_Right)
            compare(picker.focusedButton, 1, "from the last column back to the first")
            keyClick(Qt.Key_Return)
            verify(!picker.editorVisible)
        }
    }
}
