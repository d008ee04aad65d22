import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/MetadataText.js" as MetadataText
import "../common"

PlayerTestCase {
    name: "MetadataText"

    function test_compass_data() {
        return [
            { tag: "0", d: 0, text: "North" }, { tag: "22.5", d: 22.5, text: "North" },
            { tag: "22.6", d: 22.6, text: "North East" }, { tag: "67.5", d: 67.5, text: "North East" },
            { tag: "90", d: 90, text: "East" }, { tag: "112.5", d: 112.5, text: "East" },
            { tag: "157.5", d: 157.5, text: "South East" }, { tag: "180", d: 180, text: "South" },
            { tag: "202.5", d: 202.5, text: "South" }, { tag: "247.5", d: 247.5, text: "South West" },
            { tag: "292.5", d: 292.5, text: "West" }, { tag: "337.5", d: 337.5, text: "North West" },
            { tag: "337.6", d: 337.6, text: "North" }, { tag: "360", d: 360, text: "North" },
            { tag: "-10", d: -10, text: "Unknown" }, { tag: "above 360", d: 361, text: "Unknown" },
            { tag: "not a number", d: NaN, text: "Unknown" }
        ]
    }

    function test_compass(data) {
        compare(MetadataText.compassText(data.d), data.text)
    }

    function test_speed_data() {
        return [
            { tag: "100 km/h", kmh: 100, text: "62 MPH" },
            { tag: "0", kmh: 0, text: "0 MPH" },
            { tag: "rounded up", kmh: 51, text: "32 MPH" },
            { tag: "rounded down", kmh: 50, text: "31 MPH" }
        ]
    }

    function test_speed(data) {
        compare(MetadataText.speedText(data.kmh), data.text)
    }

    function test_speedWarning_data() {
        return [
            { tag: "none", level: 0, text: "" },
            { tag: "level 1", level: 1, text: "(0-5 over limit)" },
            { tag: "level 2", level: 2, text: "(5-10 over limit)" },
            { tag: "level 4", level: 4, text: "(15-20 over limit)" }
        ]
    }

    function test_speedWarning(data) {
        compare(MetadataText.speedWarningText(data.level), data.text)
    }

    function test_driver_data() {
        return [
            { tag: "both", name: "J. Jansen", id: "D-7", text: "J. Jansen (D-7)" },
            { tag: "name only", name: "J. Jansen", id: "", text: "J. Jansen " },
            { tag: "id only", name: "", id: "D-7", text: "(D-7)" },
            { tag: "neither", name: "", id: "", text: "" }
        ]
    }

    function test_driver(data) {
        compare(MetadataText.driverText(data.name, data.id), data.text)
    }

    function test_headway_data() {
        return [
            { tag: "level 0", hw: 25, level: 0, text: "2.5 seconds", color: "white" },
            { tag: "level 1", hw: 12, level: 1, text: "1.2 seconds", color: "green" },
            { tag: "level 2", hw: 5, level: 2, text: "0.5 seconds", color: "red" },
            { tag: "level 3", hw: 0, level: 3, text: "0 seconds", color: "white" }
        ]
    }

    function test_headway(data) {
        compare(MetadataText.headwayText(data.hw), data.text)
        compare(MetadataText.headwayColor(data.level), data.color)
    }

    // The recording's list wraps names in colour tags; only those tags survive.
    function test_sensorMarkup_data() {
        return [
            { tag: "plain names", rich: '<font color="#5555ff">Door</font>, <font color="#55ff55">Panic</font>',
              markup: '<font color="#5555ff">Door</font>, <font color="#55ff55">Panic</font>' },
            { tag: "none", rich: "None", markup: "None" },
            { tag: "markup in a name", rich: '<font color="#5555ff"><img src="x"><b>Door</b></font>',
              markup: '<font color="#5555ff">&lt;img src=&quot;x&quot;&gt;&lt;b&gt;Door&lt;/b&gt;</font>' },
            { tag: "name escaped already", rich: '<font color="#5555ff">&lt;b&gt;Door</font>',
              markup: '<font color="#5555ff">&lt;b&gt;Door</font>' },
            { tag: "ampersand", rich: '<font color="#ffffff">R&D</font>', markup: '<font color="#ffffff">R&amp;D</font>' },
            { tag: "tag of another kind", rich: '<a href="http://x">link</a>', markup: '&lt;a href=&quot;http://x&quot;&gt;link&lt;/a&gt;' },
            { tag: "colour that is no colour", rich: '<font color="red" size="9">Door</font>',
              markup: '&lt;font color=&quot;red&quot; size=&quot;9&quot;&gt;Door&lt;/font&gt;' },
            { tag: "nothing", rich: undefined, markup: "" }
        ]
    }

    function test_sensorMarkup(data) {
        compare(MetadataText.sensorMarkup(data.rich), data.markup)
    }

    function test_timeText_data() {
        return [
            { tag: "zone dropped", format: "HH:mm:ss t", text: "08:15:07" },
            { tag: "12-hour", format: "h:mm:ss AP t", text: "8:15:07 AM" },
            { tag: "no zone", format: "HH:mm:ss", text: "08:15:07" }
        ]
    }

    function test_timeText(data) {
        compare(MetadataText.timeText(new Date(2019, 2, 5, 8, 15, 7), data.format), data.text)
        compare(MetadataText.timeText(new Date(NaN), data.format), "")
    }
}
