import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml/Controls"
import "qrc:/Qml/Controls/NiceTime.js" as NiceTime

Item {
    id: root
    width: 300
    height: 200

    Component {
        id: pickerComponent
        NiceTimePicker { x: 20; y: 20 }
    }

    GuardedTestCase {
        name: "NiceTimePicker"

        property var picker: null
        property var field: null

        function prepare() {
            picker = createTemporaryObject(pickerComponent, root)
            field = byName(picker, "timeField")
        }

        function at(hours, minutes) {
            return new Date(2024, 4, 17, hours, minutes, 0, 0)
        }

        function test_format_data() {
            return [
                { tag: "midnight", hours: 0, minutes: 0, text: "12:00 AM" },
                { tag: "noon", hours: 12, minutes: 5, text: "12:05 PM" },
                { tag: "afternoon", hours: 13, minutes: 30, text: "1:30 PM" },
                { tag: "morning", hours: 9, minutes: 7, text: "9:07 AM" },
                { tag: "last minute", hours: 23, minutes: 59, text: "11:59 PM" }
            ]
        }

        function test_format(data) {
            compare(NiceTime.format(at(data.hours, data.minutes)), data.text)
        }

        function test_parse_data() {
            return [
                { tag: "afternoon", text: "1:30 PM", hours: 13, minutes: 30 },
                { tag: "midnight", text: "12:00 AM", hours: 0, minutes: 0 },
                { tag: "noon in lower case", text: "12:15 pm", hours: 12, minutes: 15 },
                { tag: "blanks around", text: " 9:05AM ", hours: 9, minutes: 5 },
                { tag: "two-digit hour", text: "10:45 AM", hours: 10, minutes: 45 },
                { tag: "hour 13", text: "13:00 PM", invalid: true },
                { tag: "hour 0", text: "0:30 AM", invalid: true },
                { tag: "minute 60", text: "1:60 PM", invalid: true },
                { tag: "one-digit minute", text: "1:3 PM", invalid: true },
                { tag: "no AM or PM", text: "1:30", invalid: true },
                { tag: "not a time", text: "soon", invalid: true },
                { tag: "empty", text: "", invalid: true }
            ]
        }

        function test_parse(data) {
            var parsed = NiceTime.parse(data.text)
            if (data.invalid) {
                compare(parsed, null)
                return
            }
            compare(parsed.hours, data.hours)
            compare(parsed.minutes, data.minutes)
        }

        function test_partAt_data() {
            return [
                { tag: "start of the hours", cursor: 0, part: NiceTime.Hours },
                { tag: "before the colon", cursor: 2, part: NiceTime.Hours },
                { tag: "after the colon", cursor: 3, part: NiceTime.Minutes },
                { tag: "end of the minutes", cursor: 5, part: NiceTime.Minutes },
                { tag: "in AM", cursor: 7, part: NiceTime.AmPm },
                { tag: "end of the text", cursor: 8, part: NiceTime.AmPm }
            ]
        }

        function test_partAt(data) {
            compare(NiceTime.partAt("12:00 AM", data.cursor), data.part)
        }

        function test_step_data() {
            return [
                { tag: "hour up past 11 PM", hours: 23, minutes: 10, part: NiceTime.Hours, delta: 1, toHours: 0, toMinutes: 10 },
                { tag: "hour down past midnight", hours: 0, minutes: 10, part: NiceTime.Hours, delta: -1, toHours: 23, toMinutes: 10 },
                { tag: "minute down past 0 stays in the hour", hours: 5, minutes: 0, part: NiceTime.Minutes, delta: -1, toHours: 5, toMinutes: 59 },
                { tag: "minute up", hours: 5, minutes: 20, part: NiceTime.Minutes, delta: 1, toHours: 5, toMinutes: 21 },
                { tag: "AM to PM", hours: 1, minutes: 30, part: NiceTime.AmPm, delta: 1, toHours: 13, toMinutes: 30 },
                { tag: "PM to AM", hours: 13, minutes: 30, part: NiceTime.AmPm, delta: -1, toHours: 1, toMinutes: 30 }
            ]
        }

        function test_step(data) {
            var stepped = NiceTime.step(at(data.hours, data.minutes), data.part, data.delta)
            compare(stepped.getHours(), data.toHours)
            compare(stepped.getMinutes(), data.toMinutes)
            compare(stepped.getDate(), 17, "the day does not change")
        }

        function test_startsAt12AM() {
            compare(field.text, "12:00 AM")
            compare(picker.selectedTime.getHours(), 0)
        }

        function test_arrowsStepThePartUnderTheCursor() {
            field.forceActiveFocus()
            field.cursorPosition = 0
            mouseClick(byName(picker, "upButton"))
            compare(field.text, "1:00 AM")
            field.cursorPosition = 3
            mouseClick(byName(picker, "downButton"))
            compare(field.text, "1:59 AM")
            field.cursorPosition = field.text.length
            mouseClick(byName(picker, "upButton"))
            compare(field.text, "1:59 PM")
            compare(picker.selectedTime.getHours(), 13)
        }

        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_editedTextIsParsedOrPutBack() {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            typeText("3:45 pm")
            keyClick(Qt.Key_Return)
            compare(picker.selectedTime.getHours(), 15)
            compare(picker.selectedTime.getMinutes(), 45)
            compare(field.text, "3:45 PM")

            field.selectAll()
            keyClick(Qt.Key_Delete)
            typeText("25:99 XM")
            keyClick(Qt.Key_Return)
            compare(field.text, "3:45 PM", "no valid time: the last valid time comes back")
            compare(picker.selectedTime.getHours(), 15)
        }
    }
}
