import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import net.varnetsoftware.nvr 1.0
import "."
import "RouteText.js" as RouteText

// The GPS track of the recordings chosen in the file list on the map page, with
// its first and last time and its length. One gathering per window, started once
// the page has loaded.
Window {
    id: routeWindow

    /// The chosen recordings, in the order of the file list.
    property var files: []
    property bool gathering: true
    property string startText: ""
    property string endText: ""
    property string distanceText: ""

    title: oemManager.productName
    width: 800
    height: 600
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    function showRoute() {
        var route = RouteText.routeOf(routeExporter.gpsList)
        map.drawRoute(route.points)
        map.setBounds(route.latMax, route.lngMax, route.latMin, route.lngMin)
        var km = routeExporter.calculateDistance()
        startText = RouteText.timeText(routeExporter.startTime)
        endText = RouteText.timeText(routeExporter.endTime)
        distanceText = RouteText.distanceText(km)
        gathering = false
    }

    RouteExporter {
        id: routeExporter
        onRouteExportProgress: {
            gatherBar.maximumValue = total
            gatherBar.value = completed
        }
        onRouteExportFinished: routeWindow.showRoute()
    }

    // The window's own colour is not in pictures of its content.
    Rectangle {
        anchors.fill: parent
        color: oemManager.darkGray
    }

    MapView {
        id: map
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bottomRow.top
        anchors.margins: 10
        fullscreenControl: routeWindow
        property bool started: false
        onPageLoaded: {
            if (started)
                return
            started = true
            map.hidePopoutButton()
            routeExporter.exportRouteAsync(routeWindow.files)
        }
    }

    component RowText: Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
    }

    Row {
        id: bottomRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        height: 40
        spacing: 8

        RowText { text: "Start:"; font.bold: true }
        RowText { objectName: "startText"; text: routeWindow.startText; width: 150 }
        RowText { text: "End:"; font.bold: true }
        RowText { objectName: "endText"; text: routeWindow.endText; width: 150 }
        RowText { text: "Route Distance:"; font.bold: true }
        RowText { objectName: "distanceText"; text: routeWindow.distanceText }
    }

    Rectangle {
        objectName: "creatingRoute"
        anchors.fill: parent
        color: oemManager.darkGray
        visible: routeWindow.gathering

        MouseArea { anchors.fill: parent }

        Column {
            anchors.centerIn: parent
            spacing: 8
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Creating Route"
                textFormat: Text.PlainText
                color: "white"
                font.pointSize: 13
            }
            ProgressBar {
                id: gatherBar
                objectName: "gatherBar"
                width: 300
                minimumValue: 0
                maximumValue: 100
                value: 0
                style: Style.indtProgressStyle
            }
        }
    }
}
