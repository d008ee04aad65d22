import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml" as App
import "qrc:/Qml/Controls"
import "qrc:/Qml/Controls/DatepickerPlacement.js" as Placement
import "qrc:/Qml/javascript/Js/SpecialDates.js" as SpecialDates

Item {
    id: root
    width: 500
    height: 500

    Component {
        id: windowComponent
        App.DatePickerWindow {}
    }

    Component {
        id: fieldComponent
        Datepicker { x: 100; y: 400 }
    }

    SignalSpy {
        id: dateSelected
        signalName: "dateSelected"
    }

    GuardedTestCase {
        name: "DatePickers"

        function test_isSpecialDate_data() {
            var special = [new Date(2024, 1, 28, 0, 0), new Date(2024, 2, 15, 0, 0), new Date(2024, 3, 2, 0, 0)]
            return [
                { tag: "the same day at another time", date: new Date(2024, 2, 15, 17, 30), special: special, expected: true },
                { tag: "a day of the previous month", date: new Date(2024, 1, 28, 12, 0), special: special, expected: true },
                { tag: "a day of the next month", date: new Date(2024, 3, 2, 0, 0), special: special, expected: true },
                { tag: "the same day of another month", date: new Date(2024, 4, 15), special: special, expected: false },
                { tag: "the same day of another year", date: new Date(2023, 2, 15), special: special, expected: false },
                { tag: "the next day", date: new Date(2024, 2, 16), special: special, expected: false },
                { tag: "no special dates", date: new Date(2024, 2, 15), special: [], expected: false },
                { tag: "an invalid special date", date: new Date(2024, 2, 15), special: [new Date(NaN)], expected: false },
                { tag: "no date", date: undefined, special: special, expected: false }
            ]
        }

        function test_isSpecialDate(data) {
            compare(SpecialDates.isSpecialDate(data.date, data.special), data.expected)
        }

        function test_specialDaysAreCircledInEveryMonthShown() {
            var window = createTemporaryObject(windowComponent, root, {
                specialDates: [new Date(2024, 1, 28), new Date(2024, 2, 15), new Date(2024, 3, 2)]
            })
            window.calendar.visibleYear = 2024
            window.calendar.visibleMonth = 2
            window.show()
            tryVerify(function() { return window.active || window.visible }, 20000)
            var cells = []
            tryVerify(function() {
                cells = findAllItems(window.contentItem, function(item) { return item.objectName === "dayCell" })
                return cells.length >= 35
            }, 5000, "the month grid is built")
            var circled = []
            for (var i = 0; i < cells.length; ++i) {
                var circle = cells[i].children[0]
                var number = cells[i].children[1]
                compare(circle.visible, cells[i].special)
                compare(number.font.bold, cells[i].special)
                if (cells[i].special)
                    circled.push(number.text)
            }
            circled.sort()
            compare(circled, ["15", "2", "28"], "a day of February and one of April are circled in the March view")
            window.close()
        }

        function test_doubleClickChoosesTheDay() {
            var window = createTemporaryObject(windowComponent, root)
            dateSelected.target = window
            dateSelected.clear()
            window.calendar.selectedDate = new Date(2024, 2, 20)
            window.show()
            var cells = []
            tryVerify(function() {
                cells = findAllItems(window.contentItem, function(item) { return item.objectName === "dayCell" })
                return cells.length >= 35
            }, 5000)
            var target = null
            for (var i = 0; i < cells.length; ++i) {
                if (cells[i].children[1].text === "12" && String(cells[i].children[1].color) === "#000000")
                    target = cells[i]
            }
            verify(target !== null)
            waitForRendering(window.contentItem)
            mouseDoubleClickSequence(target)
            compare(dateSelected.count, 1)
            var chosen = dateSelected.signalArguments[0][0]
            compare(chosen.getFullYear(), 2024)
            compare(chosen.getMonth(), 2)
            compare(chosen.getDate(), 12)
            verify(!window.visible, "choosing closes the window")
        }

        function test_calendarPlacement_data() {
            return [
                { tag: "start field", type: "Start", invert: false, dx: 0, dy: 0, expected: { x: 0, y: -270, size: 250 } },
                { tag: "end field", type: "End", invert: false, dx: 0, dy: 0, expected: { x: 0, y: -267, size: 250 } },
                { tag: "inverted", type: "Start", invert: true, dx: 0, dy: 0, expected: { x: 160, y: -180, size: 230 } },
                { tag: "inverted end with offsets", type: "End", invert: true, dx: 10, dy: -5, expected: { x: 170, y: -182, size: 230 } }
            ]
        }

        function test_calendarPlacement(data) {
            compare(Placement.calendarPlacement(data.type, data.invert, data.dx, data.dy), data.expected)
        }

        function test_fieldShowsTodayAndChoosesADay() {
            var field = createTemporaryObject(fieldComponent, root, { offsetX: 5, offsetY: 10 })
            compare(byName(field, "dateText").text, Qt.formatDate(new Date(), "dd.MM.yyyy"))
            mouseClick(field)
            var calendar = byName(field, "calendar")
            verify(field.calendarVisible)
            compare(calendar.x, 5)
            compare(calendar.y, -260)
            compare(calendar.width, 250)

            field.selectedDate = new Date(2023, 11, 1)
            field.offsetX = 50
            mouseClick(field)
            verify(!field.calendarVisible)
            mouseClick(field)
            compare(calendar.x, 5, "the offsets count once, at the first opening")
            compare(calendar.visibleMonth, 11)

            var day = null
            tryVerify(function() {
                day = findItem(calendar, function(item) {
                    return item.text === "24" && item.visible
                })
                return day !== null
            }, 5000, "the day is shown")
            mouseClick(day)
            verify(!field.calendarVisible)
            compare(field.selectedDateString, "24.12.2023")
            compare(field.selectedDate.getDate(), 24)
        }
    }
}
