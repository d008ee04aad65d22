import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/MapCalls.js" as MapCalls
import "../common"

PlayerTestCase {
    name: "MapCalls"

    // A page stand-in: records every call text; results of addMarker come from
    // `answers` in turn, and are handed back when release() is called.
    function fakePage(answers) {
        var page = { calls: [], pending: [] }
        answers = answers.slice()
        page.run = function(text, callback) {
            page.calls.push(text)
            if (callback)
                page.pending.push({ callback: callback, result: text.indexOf("addMarker(") === 0 ? answers.shift() : true })
        }
        page.release = function() {
            var waiting = page.pending
            page.pending = []
            for (var i = 0; i < waiting.length; ++i)
                waiting[i].callback(waiting[i].result)
        }
        return page
    }

    function test_argumentText_data() {
        return [
            { tag: "full precision", value: 52.123456789012345, text: "52.123456789012344" },
            { tag: "small", value: 0.000001234, text: "0.000001234" },
            { tag: "tiny", value: 1e-7, text: "1e-7" },
            { tag: "negative", value: -4.9000000000000003, text: "-4.9" },
            { tag: "integer", value: 270, text: "270" },
            { tag: "boolean", value: true, text: "true" },
            { tag: "not a number", value: NaN, text: "NaN" },
            { tag: "a text that is no number", value: undefined, text: "NaN" },
            { tag: "string literal", value: "it's \"quoted\"\n\u2028", text: "\"it's \\\"quoted\\\"\\n\\u2028\"" }
        ]
    }

    function test_argumentText(data) {
        compare(MapCalls.argumentText(data.value), data.text)
    }

    function test_callText() {
        compare(MapCalls.callText("moveMarker", [0, 52.123456789012345, 4.987654321098765, 45, true]),
                "moveMarker(0, 52.123456789012344, 4.987654321098765, 45, true)")
        compare(MapCalls.callText("drawRoute", []), "drawRoute()")
        // Every value becomes a number or a literal: nothing else reaches the page.
        compare(MapCalls.callText("addRoutePoint", ["1); alert(1", 2]), "addRoutePoint(\"1); alert(1\", 2)")
    }

    function test_callsWaitForThePage() {
        var page = fakePage([1])
        var calls = MapCalls.create(page.run)
        calls.call("setTileServer", ["https://t/{z}/{x}/{y}.png", ""])
        calls.updateLocation(52.5, 4.5, 90)
        calls.updateLocation(52.6, 4.6, 95)
        calls.drawRoute([{ lat: 1.5, lng: 2.5 }, { latitude: 3.5, longitude: 4.5 }])
        compare(page.calls, [], "nothing runs before the page has loaded")

        calls.pageLoaded()
        compare(page.calls, ["setTileServer(\"https://t/{z}/{x}/{y}.png\", \"\")",
                             "addMarker(52.5, 4.5, 90)",
                             "addRoutePoint(1.5, 2.5)", "addRoutePoint(3.5, 4.5)", "drawRoute()"])
        page.release()
        compare(page.calls.slice(5), ["moveMarker(0, 52.6, 4.6, 95, true)"],
                "the location that came while the marker was made moves it")
        calls.updateLocation(52.7, 4.7, 100)
        compare(page.calls.slice(6), ["moveMarker(0, 52.7, 4.7, 100, true)"])
    }

    // A marker whose creation failed is made on the next move.
    function test_failedMarker_data() {
        return [
            { tag: "page error", answers: [undefined, 1] },
            { tag: "page refused", answers: [0, 1] },
            { tag: "not a number", answers: ["x", 3] }
        ]
    }

    function test_failedMarker(data) {
        var page = fakePage(data.answers)
        var calls = MapCalls.create(page.run)
        calls.pageLoaded()
        calls.updateLocation(10, 20, 0)
        page.release()
        compare(calls.marker, "none")
        calls.updateLocation(11, 21, 5)
        compare(page.calls, ["addMarker(10, 20, 0)", "addMarker(11, 21, 5)"])
        page.release()
        calls.updateLocation(12, 22, 10)
        compare(page.calls[2], "moveMarker(" + (data.answers[1] - 1) + ", 12, 22, 10, true)")
    }

    function test_failedMarkerWithMovesWaiting() {
        var page = fakePage([0, 2])
        var calls = MapCalls.create(page.run)
        calls.pageLoaded()
        calls.updateLocation(10, 20, 0)
        calls.updateLocation(11, 21, 1)
        calls.updateLocation(12, 22, 2)
        compare(page.calls, ["addMarker(10, 20, 0)"], "one marker at a time")
        page.release()
        compare(page.calls, ["addMarker(10, 20, 0)", "addMarker(12, 22, 2)"], "made again at the latest location")
        page.release()
        calls.updateLocation(13, 23, 3)
        compare(page.calls[2], "moveMarker(1, 13, 23, 3, true)")
    }

    // A route cleared before the page loads never reaches it: the queue holds one route.
    function test_clearedRouteIsDropped() {
        var page = fakePage([])
        var calls = MapCalls.create(page.run)
        calls.call("hidePopoutButton", [])
        calls.drawRoute([{ lat: 1, lng: 2 }])
        calls.call("clearRoute", [])
        calls.drawRoute([{ lat: 3, lng: 4 }])
        calls.call("clearRoute", [])
        calls.drawRoute([{ lat: 5, lng: 6 }])
        calls.pageLoaded()
        compare(page.calls, ["hidePopoutButton()", "clearRoute()", "addRoutePoint(5, 6)", "drawRoute()"])
    }
}
