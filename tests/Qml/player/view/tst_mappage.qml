import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import "qrc:/Qml"
import "../common"

// The real map page (Leaflet, copied beside the executable) with a tile server that
// refuses every request: the route and the marker still draw.
PlayerTestCase {
    id: testCase
    name: "MapPage"
    width: 640
    height: 480

    Component {
        id: mapComponent
        MapView { width: 600; height: 400 }
    }
    Component {
        id: windowComponent
        Window { width: 320; height: 240; visible: true }
    }

    SignalSpy { id: loadSpy; signalName: "pageLoaded" }
    SignalSpy { id: popoutSpy; signalName: "mapPopout" }

    property var pageErrors: []

    function makeMap() {
        var map = createTemporaryObject(mapComponent, testCase)
        verify(map)
        pageErrors = []
        findChild(map, "mapWebView").javaScriptConsoleMessage.connect(function(level, message) {
            if (message !== "WindowPopout")
                pageErrors.push(message)
        })
        loadSpy.clear()
        loadSpy.target = map
        popoutSpy.clear()
        popoutSpy.target = map
        return map
    }

    /// The result of a script run on the page.
    function evaluate(map, script) {
        var done = false
        var result
        findChild(map, "mapWebView").runJavaScript(script, function(value) {
            result = value
            done = true
        })
        tryVerify(function() { return done }, 30000, script)
        return result
    }

    function pageState(map) {
        return JSON.parse(evaluate(map, "JSON.stringify({"
            + "markers: QuellarMap.markers.map(function (m) { return [m.getLatLng().lat, m.getLatLng().lng, m.heading,"
            + "  m.getElement().querySelector('svg').style.transform]; }),"
            + "points: QuellarMap.routePoints.length,"
            + "line: QuellarMap.routeLine ? QuellarMap.routeLine.getLatLngs().length : 0,"
            + "tiles: QuellarMap.tiles ? QuellarMap.tiles._url : null,"
            + "popout: QuellarMap.popoutButton.getContainer().style.display,"
            + "zoom: QuellarMap.map.getZoom(),"
            + "center: [QuellarMap.map.getCenter().lat, QuellarMap.map.getCenter().lng] })"))
    }

    function test_callsBeforeAndAfterTheLoad() {
        var map = makeMap()
        map.updateLocation(52.123456789012345, 4.987654321098765, 45)
        map.drawRoute([{ lat: 52.1, lng: 4.9 }, { lat: 52.12, lng: 4.95 }, { lat: 52.15, lng: 5.0 }])
        loadSpy.wait(20000)
        tryVerify(function() { return pageState(map).line === 3 }, 10000)
        var state = pageState(map)
        compare(state.markers.length, 1)
        // Exactly the numbers sent: nothing rounded on the way.
        verify(evaluate(map, "QuellarMap.markers[0].getLatLng().lat === 52.123456789012345"
                             + " && QuellarMap.markers[0].getLatLng().lng === 4.987654321098765"))
        compare(state.markers[0][2], 45)
        compare(state.markers[0][3], "rotate(45deg)")
        compare(state.points, 3)
        compare(state.tiles, "http://127.0.0.1:9/{z}/{x}/{y}.png")

        map.updateLocation(52.15, 5.0, 180)
        tryVerify(function() { return pageState(map).markers[0][0] === 52.15 }, 10000)
        compare(pageState(map).markers[0][3], "rotate(180deg)")
        compare(pageState(map).markers.length, 1, "moved, not added again")

        map.clearRoute()
        tryVerify(function() { return pageState(map).line === 0 }, 10000)
        compare(pageState(map).points, 0)
        compare(pageErrors, [])
    }

    function test_markerRefusedThenMade() {
        var map = makeMap()
        loadSpy.wait(20000)
        map.updateLocation(95, 4.9, 0)
        tryVerify(function() { return map.calls.marker === "none" }, 10000)
        compare(pageState(map).markers.length, 0)
        map.updateLocation(52.2, 4.8, 90)
        tryVerify(function() { return map.calls.marker === "ready" }, 10000)
        compare(pageState(map).markers.length, 1)
        compare(pageState(map).markers[0][0], 52.2)
        map.updateLocation(NaN, 4.8, 90)
        map.updateLocation(52.3, 4.7, 91)
        tryVerify(function() { return pageState(map).markers[0][0] === 52.3 }, 10000)
        compare(pageErrors, [])
    }

    function test_bounds_data() {
        return [
            { tag: "a box", bounds: [52.3, 5.1, 51.9, 4.8], accepted: true },
            { tag: "corners swapped", bounds: [51.9, 4.8, 52.3, 5.1], accepted: true },
            // What the route window passes for a route without points.
            { tag: "empty route", bounds: [-90, -180, 90, 180], accepted: true },
            { tag: "not numbers", bounds: [NaN, 5, 51, 4], accepted: false }
        ]
    }

    function test_bounds(data) {
        var map = makeMap()
        loadSpy.wait(20000)
        var b = data.bounds
        var result = evaluate(map, "setBounds(" + b.join(", ") + ")")
        compare(result, data.accepted)
        if (data.tag === "a box") {
            var center = pageState(map).center
            fuzzyCompare(center[0], 52.1, 0.05)
            fuzzyCompare(center[1], 4.95, 0.05)
        }
        compare(pageErrors, [])
    }

    function test_popoutButton() {
        var map = makeMap()
        map.hidePopoutButton()
        loadSpy.wait(20000)
        tryVerify(function() { return pageState(map).popout === "none" }, 10000)
        map.showPopoutButton()
        tryVerify(function() { return pageState(map).popout === "" }, 10000)
        evaluate(map, "document.querySelector('.quellar-button[title=\"Map in its own window\"]').click(); true")
        popoutSpy.wait(20000)
        compare(popoutSpy.count, 1)
    }

    // Nothing replaces the page once it has loaded: the marker lives as long as the view.
    function test_pageStays() {
        var map = makeMap()
        map.updateLocation(52.2, 4.8, 90)
        loadSpy.wait(20000)
        tryVerify(function() { return map.calls.marker === "ready" }, 10000)
        evaluate(map, "location.href = 'file:///etc/hostname'; true")
        evaluate(map, "location.reload(); true")
        map.updateLocation(52.3, 4.7, 91)
        tryVerify(function() { return pageState(map).markers[0][0] === 52.3 }, 10000)
        compare(loadSpy.count, 1)
    }

    // The page's full-screen button acts on the window the view is given.
    function test_fullScreen() {
        var map = makeMap()
        var window = createTemporaryObject(windowComponent, testCase)
        map.fullscreenControl = window
        loadSpy.wait(20000)
        var box = JSON.parse(evaluate(map, "JSON.stringify(document.querySelector("
                                           + "'.quellar-button[title=\"Full screen\"]').getBoundingClientRect())"))
        var web = findChild(map, "mapWebView")
        mouseClick(web, box.left + box.width / 2, box.top + box.height / 2)
        tryCompare(window, "visibility", Window.FullScreen, 30000)
        // The page's button leaves full screen once the page itself has entered it,
        // which its renderer may learn well after the window went full screen.
        tryVerify(function() { return evaluate(map, "document.fullscreenElement !== null") === true },
                  30000, "the page is in full screen")
        mouseClick(web, box.left + box.width / 2, box.top + box.height / 2)
        tryVerify(function() { return window.visibility !== Window.FullScreen }, 30000)
    }

    // Without tiles the route and the marker are drawn on the plain ground.
    function test_offlineScreenshot() {
        var map = makeMap()
        map.updateLocation(52.13, 4.96, 30)
        var route = []
        for (var i = 0; i <= 20; ++i)
            route.push({ lat: 52.1 + 0.003 * i, lng: 4.9 + 0.006 * i + 0.002 * Math.sin(i) })
        map.drawRoute(route)
        loadSpy.wait(20000)
        tryVerify(function() { return pageState(map).line === route.length }, 10000)
        var image
        var routeBlue = 0
        tryVerify(function() {
            image = grabImage(map)
            routeBlue = 0
            for (var y = 0; y < image.height; y += 2) {
                for (var x = 0; x < image.width; x += 2) {
                    if (image.blue(x, y) > 200 && image.red(x, y) < 80 && image.green(x, y) > 110 && image.green(x, y) < 190)
                        ++routeBlue
                }
            }
            return routeBlue > 100
        }, 15000, "route and marker drawn")
        image.save(playerTest.artifactDir + "/map-offline.png")
        compare(pageErrors, [])
    }
}
