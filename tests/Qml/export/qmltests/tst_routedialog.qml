import QtQuick 2.15
import QtTest 1.15

// The route window over the real route gatherer and recordings made by the writer,
// on a map page that logs every call it receives.
ExportTestCase {
    id: testCase
    name: "RouteDialog"

    property var pageLog: []

    function openRoute(files) {
        var component = Qt.createComponent("qrc:/Qml/RouteDialog.qml")
        compare(component.status, Component.Ready, component.errorString())
        var route = createTemporaryObject(component, testCase, { files: files })
        verify(route)
        pageLog = []
        // Connected before the page can have loaded: it logs from its first call on.
        var web = findChild(route.contentItem, "mapWebView")
        verify(web)
        web.javaScriptConsoleMessage.connect(function(level, message) {
            if (message.indexOf("call ") === 0 && message.indexOf("call setTileServer") !== 0)
                pageLog.push(message.substring(5))
        })
        route.show()
        return route
    }

    function child(route, name) {
        var found = findChild(route.contentItem, name)
        verify(found, "item " + name)
        return found
    }

    function waitForRoute(route, calls) {
        tryVerify(function() { return !route.gathering }, 30000, "the route was gathered")
        tryVerify(function() { return pageLog.length >= calls }, 10000, "page log: " + pageLog.join(" | "))
        compare(pageLog.length, calls, "page log: " + pageLog.join(" | "))
    }

    function test_routeOfTwoRecordings() {
        var start = new Date(2019, 2, 5, 14, 5, 0)
        // Given as B, A: B's points come first.
        var a = exportTest.trackRecording({ start: new Date(start.getTime() + 60000), seconds: 3, lat: 52.0, lon: 4.9 })
        var b = exportTest.trackRecording({ start: start, seconds: 3, lat: 52.1, lon: 5.0, noFix: [1] })
        verify(a && b)
        var route = openRoute([b, a])
        compare(route.title, "Quellar")
        compare(route.width, 800)
        compare(route.height, 600)
        verify(child(route, "creatingRoute").visible)
        waitForRoute(route, 8)
        // The points as the writer computed them, in JavaScript's own number text.
        var north = 52.1 + 0.001 * 2
        compare(pageLog, [
            "hidePopoutButton()",
            "addRoutePoint(52.1, 5)",
            "addRoutePoint(" + north + ", 5)",
            "addRoutePoint(52, 4.9)",
            "addRoutePoint(52.001, 4.9)",
            "addRoutePoint(52.002, 4.9)",
            "drawRoute()",
            "setBounds(" + north + ", 5, 52, 4.9)"])
        verify(!child(route, "creatingRoute").visible)
        compare(child(route, "startText").text, "3/5/2019 2:05:00 PM")
        compare(child(route, "endText").text, "3/5/2019 2:06:02 PM")
        var bar = child(route, "gatherBar")
        compare(bar.maximumValue, 2)
        compare(bar.value, 2)
        // 0.222 km north within B, the leg to A's start, 0.222 km within A.
        verify(/^[0-9]+\.[0-9]{2} miles or [0-9]+\.[0-9]{2} km$/.test(child(route, "distanceText").text),
               child(route, "distanceText").text)
        var km = Number(child(route, "distanceText").text.split(" miles or ")[1].split(" ")[0])
        verify(km > 11 && km < 14, "distance " + km)
        screenshot(route, "route")
    }

    function test_emptyRoute() {
        var route = openRoute([])
        waitForRoute(route, 3)
        compare(pageLog, ["hidePopoutButton()", "drawRoute()", "setBounds(-90, -180, 90, 180)"])
        compare(child(route, "startText").text, "")
        compare(child(route, "endText").text, "")
        compare(child(route, "distanceText").text, "0.00 miles or 0.00 km")
    }
}
