import QtQuick 2.15
import QtQuick.Window 2.15
import QtWebEngine 1.10
import "MapCalls.js" as MapCalls

// The map page of the player view and the route window. Calls may come before
// the page has loaded: they wait and run in order once it has.
Item {
    id: mapView

    /// The page and its web engine start once this is set; calls made before wait.
    property bool pageActive: true

    /// The window that the page's full-screen requests act on; null: this item's window.
    property var fullscreenControl: null
    readonly property url pageUrl: workingDirectory + "/maps/index.html"

    signal pageLoaded()
    signal mapPopout()

    readonly property string defaultTileUrl: "https://tile.openstreetmap.org/{z}/{x}/{y}.png"
    readonly property string defaultTileAttribution: "\u00a9 OpenStreetMap contributors"

    /// The page calls waiting for the load and the marker's state.
    readonly property var calls: MapCalls.create(function(text, callback) {
        // Calls run only once the page has loaded, so the view is there.
        if (callback)
            page.item.runJavaScript(text, callback)
        else
            page.item.runJavaScript(text)
    })

    /// Adds the marker the first time, moves it afterwards.
    function updateLocation(lat, lon, angle) {
        calls.updateLocation(lat, lon, angle)
    }

    /// pointList: [{lat, lng}] in route order.
    function drawRoute(pointList) {
        calls.drawRoute(pointList)
    }

    function clearRoute() {
        calls.call("clearRoute", [])
    }

    function setBounds(latMax, lngMax, latMin, lngMin) {
        calls.call("setBounds", [latMax, lngMax, latMin, lngMin])
    }

    function hidePopoutButton() {
        calls.call("hidePopoutButton", [])
    }

    function showPopoutButton() {
        calls.call("showPopoutButton", [])
    }

    function tileUrl() {
        var value = settingsManager.persistantSettings.value("mapTileUrl", defaultTileUrl)
        return value === undefined || value === null ? "" : String(value)
    }

    Component.onCompleted: {
        var url = tileUrl()
        calls.call("setTileServer", [url, url === defaultTileUrl ? defaultTileAttribution : ""])
    }

    // The page's colour until the page is there.
    Rectangle {
        anchors.fill: parent
        color: "#d9d8cf"
        visible: page.status !== Loader.Ready
    }

    Loader {
        id: page
        anchors.fill: parent
        active: mapView.pageActive

        sourceComponent: WebEngineView {
            id: web
            objectName: "mapWebView"
            anchors.fill: parent
            url: mapView.pageUrl
            backgroundColor: "#d9d8cf"
            settings.fullScreenSupportEnabled: true
            settings.localContentCanAccessRemoteUrls: true
            settings.javascriptCanOpenWindows: false

            onLoadingChanged: {
                if (loadRequest.status === WebEngineView.LoadSucceededStatus) {
                    if (!calls.loaded) {
                        calls.pageLoaded()
                        mapView.pageLoaded()
                    }
                } else if (loadRequest.status === WebEngineView.LoadFailedStatus) {
                    console.warn("The map page could not be loaded:", loadRequest.url, loadRequest.errorString)
                }
            }

            onJavaScriptConsoleMessage: {
                if (message === "WindowPopout")
                    mapView.mapPopout()
                else if (level === WebEngineView.ErrorMessageLevel)
                    console.warn("Map page:", message, "(" + sourceID + ":" + lineNumber + ")")
            }

            onFullScreenRequested: {
                request.accept()
                var target = mapView.fullscreenControl ? mapView.fullscreenControl : mapView.Window.window
                if (!target)
                    return
                if (request.toggleOn)
                    target.showFullScreen()
                else
                    target.showNormal()
            }

            // The page stays the map: no link or reload replaces it, so the marker
            // and the route live as long as the view.
            onNavigationRequested: {
                if (calls.loaded && request.isMainFrame)
                    request.action = WebEngineNavigationRequest.IgnoreRequest
            }
            onContextMenuRequested: request.accepted = true
        }
    }
}
