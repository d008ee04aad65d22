import QtQuick 2.15
import QtTest 1.15
import QtQuick.Window 2.15
import "qrc:/Qml"
import "../common"

PlayerTestCase {
    id: testCase
    name: "MetadataPane"
    width: 400
    height: 900

    Component {
        id: paneComponent
        MetadataPane { width: 380; height: 880 }
    }

    property var pageLog: []
    readonly property var testWindow: Window.window

    function makePane() {
        var pane = createTemporaryObject(paneComponent, testCase)
        verify(pane)
        pageLog = []
        findChild(pane, "mapWebView").javaScriptConsoleMessage.connect(function(level, message) {
            if (message.indexOf("call ") === 0)
                pageLog.push(message.substring(5))
        })
        return pane
    }

    function row(pane, name) {
        var item = findChild(pane, name)
        verify(item, name)
        return item
    }

    function value(pane, name) {
        return findChild(row(pane, name), "value")
    }

    // Header texts of a crafted recording: every one is shown as the text it is.
    function test_headerTextsArePlain() {
        var path = playerTest.writeRecording({
            folder: "crafted", duration: 0.5,
            vehicle: "<b>BUS</b><img src=\"file:///etc/passwd\">",
            driver: "<i>Jan</i>", driverId: "&lt;7&gt;",
            appVersion: "<font color=red>5</font>", serial: "<a href=\"http://x\">SN</a>",
            sensors: ["<b>Door</b>", "Ramp & Co", "Lights", "Panic"], inputs: 3 })
        verify(path.length > 0)
        var pane = makePane()
        playerTest.playRecording(path)
        var cases = [["vehicleRow", "<b>BUS</b><img src=\"file:///etc/passwd\">"],
                     ["driverRow", "<i>Jan</i> (&lt;7&gt;)"],
                     ["firmwareRow", "<font color=red>5</font>"],
                     ["serialRow", "<a href=\"http://x\">SN</a>"]]
        for (var i = 0; i < cases.length; ++i) {
            var text = value(pane, cases[i][0])
            compare(text.textFormat, Text.PlainText, cases[i][0])
            compare(text.text, cases[i][1], cases[i][0])
        }
        var sensors = value(pane, "sensorsRow")
        compare(sensors.textFormat, Text.RichText)
        compare(sensors.text, "<font color=\"#5555ff\">&lt;b&gt;Door&lt;/b&gt;</font>, "
                              + "<font color=\"#ff55ff\">Ramp &amp; Co</font>")
        verify(row(pane, "driverRow").visible)
        compare(value(pane, "dateRow").textFormat, Text.PlainText)
        compare(value(pane, "fileTimeRow").text, nvrFileManager.playingFile.startTime + " - "
                                                 + nvrFileManager.playingFile.endTime)
    }

    function test_driverRowHiddenWithoutDriver() {
        var path = playerTest.writeRecording({ folder: "nodriver", duration: 0.5, driver: "", driverId: "" })
        playerTest.playRecording(path)
        var pane = makePane()
        verify(!row(pane, "driverRow").visible)
        verify(row(pane, "vehicleRow").visible)
    }

    function test_liveRows() {
        var pane = makePane()
        playerTest.feedMetadata({ ts: new Date(2019, 2, 5, 8, 15, 7), lat: 52.1, lon: 4.9, dir: 90, speed: 100,
                                  speedWarning: 2, hw: 12, headwayWarningLevel: 2, fcw: true }, true)
        compare(value(pane, "speedRow").text, "62 MPH")
        var note = findChild(row(pane, "speedRow"), "note")
        compare(note.text, "(5-10 over limit)")
        compare(String(note.color), "#ff0000")
        compare(value(pane, "directionRow").text, "East")
        verify(value(pane, "timeRow").text.indexOf("15:07") >= 0, value(pane, "timeRow").text)
        compare(value(pane, "headwayRow").text, "1.2 seconds")
        compare(String(value(pane, "headwayRow").color), "#ff0000")
        compare(value(pane, "fcwRow").text, "Forward")
        verify(!row(pane, "voltageRow").visible, "debug rows only in a debug build")

        playerTest.feedMetadata({ ts: new Date(2019, 2, 5, 8, 15, 8), lat: 52.1, lon: 4.9, dir: -10, speed: 0,
                                  speedWarning: 0, hw: 12, headwayWarningLevel: 1 }, true)
        compare(value(pane, "directionRow").text, "Unknown")
        compare(note.text, "")
        compare(String(value(pane, "headwayRow").color), "#008000")
    }

    function test_accelerationChart() {
        var pane = makePane()
        var chart = pane.accelChart
        compare(chart.scaleMax, 2)
        playerTest.feedMetadata({ ts: new Date(2019, 2, 5, 8, 16, 0), accX: 3.4, accY: -1.25, accZ: 0.5 }, true)
        compare(chart.scaleMax, 4)
        compare(findChild(pane, "accelXText").text, "X = 3.40")
        compare(findChild(pane, "accelYText").text, " Y = -1.25")
        compare(findChild(pane, "accelZText").text, "Z = 0.50")
        compare(chart.seriesData[0], [3.4])
        pane.clearAccel()
        compare(chart.scaleMax, 2)
        compare(chart.seriesData[0].length, 0)
        compare(chart.seriesColors, ["rgba(255,51,51,1)", "rgba(0,255,0,1)", "rgba(0,150,250,1)"])
    }

    // The playing recording's route and the current location reach the map.
    function test_routeAndLocation() {
        var path = playerTest.writeRecording({ folder: "route", duration: 2, fps: 5, gop: 5 })
        var pane = makePane()
        playerTest.playRecording(path)
        playerTest.feedMetadata({ ts: new Date(2019, 2, 5, 8, 17, 0), lat: 52.123456789012345,
                                  lon: 4.987654321098765, dir: 33, speed: 40 }, true)
        tryVerify(function() { return pageLog.indexOf("drawRoute()") >= 0 }, 10000, pageLog.join(" | "))
        var points = nvrFileManager.gpsList
        verify(points.length > 0)
        var expected = ["setTileServer(\"https://tile.openstreetmap.org/{z}/{x}/{y}.png\", \"\u00a9 OpenStreetMap contributors\")",
                        "clearRoute()", "addMarker(52.123456789012344, 4.987654321098765, 33)"]
        for (var i = 0; i < points.length; ++i)
            expected.push("addRoutePoint(" + points[i].latitude + ", " + points[i].longitude + ")")
        expected.push("drawRoute()")
        compare(pageLog, expected)
    }

    // The page's pop-out request moves the map into its own window and back.
    function test_popout() {
        var pane = makePane()
        var map = pane.mapView
        var web = findChild(pane, "mapWebView")
        tryVerify(function() { return pageLog.length >= 1 }, 10000)
        compare(map.fullscreenControl, testWindow)
        web.runJavaScript("console.log('WindowPopout')")
        tryVerify(function() { return pane.mapPoppedOut }, 20000)
        var window = map.fullscreenControl
        verify(window !== testWindow)
        compare(map.parent, window.contentItem)
        verify(window.visible)
        compare(window.width, 300)
        compare(window.height, 200)
        compare(map.fullscreenControl, window)
        tryVerify(function() { return pageLog.indexOf("hidePopoutButton()") >= 0 }, 20000)
        compare(findChild(pane, "mapArea").height, 0)

        window.close()
        tryVerify(function() { return !pane.mapPoppedOut }, 20000)
        compare(map.parent, findChild(pane, "mapArea"))
        verify(findChild(pane, "mapArea").height > 0)
        compare(map.fullscreenControl, testWindow)
        tryVerify(function() { return pageLog.indexOf("showPopoutButton()") >= 0 }, 20000)
        verify(map.height > 0)
        map.updateLocation(1.5, 2.5, 3)
        tryVerify(function() { return pageLog.indexOf("addMarker(1.5, 2.5, 3)") >= 0 }, 20000,
                  "the page still answers after the move: " + pageLog.join(" | "))
    }
}
