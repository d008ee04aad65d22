import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/PlayTime.js" as PlayTime
import "../common"

PlayerTestCase {
    name: "PlayTime"

    function test_text_data() {
        return [
            { tag: "start", ms: 0, text: "00:00:00" },
            { tag: "under a second", ms: 999, text: "00:00:00" },
            { tag: "seconds", ms: 9000, text: "00:00:09" },
            { tag: "minutes", ms: 61000, text: "00:01:01" },
            { tag: "hours", ms: (10 * 3600 + 59 * 60 + 59) * 1000 + 999, text: "10:59:59" },
            { tag: "above 99 hours", ms: 123 * 3600 * 1000, text: "123:00:00" },
            { tag: "negative", ms: -1, text: "00:00:00" },
            { tag: "not a number", ms: NaN, text: "00:00:00" }
        ]
    }

    function test_text(data) {
        compare(PlayTime.playTimeText(data.ms), data.text)
    }

    function test_fromDates_data() {
        var start = new Date(2019, 2, 5, 8, 15, 0)
        return [
            { tag: "later frame", ts: new Date(2019, 2, 5, 9, 16, 2, 500), start: start, text: "01:01:02" },
            { tag: "frame before start", ts: new Date(2019, 2, 5, 8, 14, 0), start: start, text: "00:00:00" },
            { tag: "invalid time stamp", ts: new Date(NaN), start: start, text: "00:00:00" },
            { tag: "no playing file", ts: start, start: new Date(NaN), text: "00:00:00" },
            { tag: "no time stamp", ts: undefined, start: start, text: "00:00:00" }
        ]
    }

    function test_fromDates(data) {
        compare(PlayTime.playTime(data.ts, data.start), data.text)
    }
}
