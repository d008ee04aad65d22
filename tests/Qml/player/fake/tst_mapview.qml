import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml"
import "../common"

// The map view over a page that logs every call it receives.
PlayerTestCase {
    id: testCase
    name: "MapView"
    width: 400
    height: 300

    Component {
        id: mapComponent
        MapView { width: 300; height: 200 }
    }

    SignalSpy { id: loadSpy; signalName: "pageLoaded" }
    SignalSpy { id: popoutSpy; signalName: "mapPopout" }

    property var pageLog: []
    readonly property string defaultTiles:
        "call setTileServer(\"https://tile.openstreetmap.org/{z}/{x}/{y}.png\", \"\u00a9 OpenStreetMap contributors\")"

    function makeMap() {
        var map = createTemporaryObject(mapComponent, testCase)
        verify(map)
        pageLog = []
        // Connected before the page can have loaded: it logs from its first call on.
        findChild(map, "mapWebView").javaScriptConsoleMessage.connect(function(level, message) {
            if (message.indexOf("call ") === 0)
                pageLog.push(message.substring(5))
        })
        loadSpy.clear()
        loadSpy.target = map
        popoutSpy.clear()
        popoutSpy.target = map
        return map
    }

    function waitForLog(count) {
        tryVerify(function() { return pageLog.length >= count }, 10000,
                  "page log: " + pageLog.join(" | "))
        compare(pageLog.length, count, "page log: " + pageLog.join(" | "))
    }

    function test_firstLocationBeforeTheLoad() {
        var map = makeMap()
        map.updateLocation(52.123456789012345, 4.987654321098765, 45)
        map.updateLocation(-33.86785000000001, 151.20732, 271)
        map.drawRoute([{ lat: 52.1000000000001, lng: 4.9 }, { lat: 52.2, lng: 4.95 }])
        map.hidePopoutButton()
        compare(loadSpy.count, 0, "the calls came before the load")
        loadSpy.wait(10000)
        waitForLog(7)
        compare(pageLog, [
            defaultTiles.substring(5),
            "addMarker(52.123456789012344, 4.987654321098765, 45)",
            "addRoutePoint(52.1000000000001, 4.9)",
            "addRoutePoint(52.2, 4.95)",
            "drawRoute()",
            "hidePopoutButton()",
            "moveMarker(0, -33.86785000000001, 151.20732, 271, true)"])

        map.updateLocation(-33.9, 151.3, 272)
        map.clearRoute()
        map.setBounds(52.3, 5.1, 51.9, 4.8)
        map.showPopoutButton()
        waitForLog(11)
        compare(pageLog.slice(7), ["moveMarker(0, -33.9, 151.3, 272, true)", "clearRoute()",
                                   "setBounds(52.3, 5.1, 51.9, 4.8)", "showPopoutButton()"])
    }

    // A marker the page could not make is made with the next location.
    function test_markerMadeOnTheNextMove() {
        var map = makeMap()
        loadSpy.wait(10000)
        waitForLog(1)
        map.updateLocation(95, 4, 0)
        waitForLog(2)
        map.updateLocation(52.5, 4.5, 10)
        waitForLog(3)
        map.updateLocation(52.6, 4.6, 20)
        waitForLog(4)
        compare(pageLog.slice(1), ["addMarker(95, 4, 0)", "addMarker(52.5, 4.5, 10)",
                                   "moveMarker(0, 52.6, 4.6, 20, true)"])
    }

    function test_popoutMessage() {
        var map = makeMap()
        loadSpy.wait(10000)
        findChild(map, "mapWebView").runJavaScript("console.log('WindowPopout')")
        popoutSpy.wait(20000)
        compare(popoutSpy.count, 1)
    }

    function test_tileServerFromTheSettings() {
        var settings = settingsManager.persistantSettings
        settings.setValue("mapTileUrl", "http://tiles.example/{z}/{x}/{y}.png?key=\"1\"")
        var map = makeMap()
        settings.setValue("mapTileUrl", map.defaultTileUrl)
        loadSpy.wait(10000)
        waitForLog(1)
        compare(pageLog[0], "setTileServer(\"http://tiles.example/{z}/{x}/{y}.png?key=\\\"1\\\"\", \"\")")
    }
}
