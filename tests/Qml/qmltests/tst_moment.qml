import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml/javascript/Js/moment.js" as Moment

GuardedTestCase {
    name: "Moment"

    function test_formatsAsTheWindowsDo_data() {
        return [
            { tag: "afternoon", date: new Date(2020, 2, 31, 13, 5, 9), format: "M/D/YYYY h:mm:ss A", expected: "3/31/2020 1:05:09 PM" },
            { tag: "midnight", date: new Date(2021, 0, 2, 0, 7, 0), format: "M/D/YYYY h:mm:ss A", expected: "1/2/2021 12:07:00 AM" },
            { tag: "table date", date: new Date(2024, 10, 5, 8, 0, 0), format: "MM/DD/YYYY", expected: "11/05/2024" },
            { tag: "table time", date: new Date(2024, 10, 5, 20, 30, 0), format: "h:mm a", expected: "8:30 pm" }
        ]
    }

    function test_formatsAsTheWindowsDo(data) {
        compare(Moment.moment(data.date).format(data.format), data.expected)
    }

    function test_dateArithmetic() {
        compare(Moment.moment(new Date(2021, 0, 31)).add(1, "month").format("YYYY-MM-DD"), "2021-02-28")
        var start = Moment.moment(new Date(2024, 5, 10, 15, 0)).subtract(7, "days").startOf("day")
        compare(start.toDate().getTime(), new Date(2024, 5, 3, 0, 0, 0, 0).getTime())
        verify(Moment.getMoment() === Moment.moment)
    }
}
