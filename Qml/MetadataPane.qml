import QtQuick 2.15
import QtQuick.Window 2.15
import "Controls"
import "Charts"
import "MetadataText.js" as MetadataText
import "WindowLife.js" as WindowLife

// The side pane of the player: the playing recording's information and the
// current frame's metadata, the acceleration chart and the map. Texts from a
// recording are shown as plain text; only the sensor list is markup, built
// with the names escaped.
Item {
    id: pane

    readonly property alias mapView: map
    /// The map's page (and its web engine) runs; see MapView.pageActive.
    property alias mapPageActive: map.pageActive
    readonly property bool mapPoppedOut: __popout !== null
    readonly property alias accelChart: chart

    readonly property var playingFile: nvrFileManager.playingFile
    readonly property var header: playingFile ? playingFile.fileHeader : null
    readonly property int chartHeight: Math.max(Math.min(height * 0.2, 200) - 20, 0)

    property var __popout: null
    property real __accelX: 0
    property real __accelY: 0
    property real __accelZ: 0

    /// Empties the acceleration chart (on play from a stop and on every seek).
    function clearAccel() {
        chart.clear()
    }

    /// Adds samples [x, y, z] to the chart, oldest first, and shows the last one's values.
    function appendAccel(samples) {
        for (var i = 0; i < samples.length; ++i) {
            var sample = samples[i]
            pane.__accelX = sample[0]
            pane.__accelY = sample[1]
            pane.__accelZ = sample[2]
            chart.appendSample(sample)
        }
    }

    function popOutMap() {
        if (__popout) {
            __popout.raise()
            return
        }
        map.hidePopoutButton()
        __popout = popoutComponent.createObject(pane)
        WindowLife.hideOnClose(__popout)
        map.parent = __popout.contentItem
        map.fullscreenControl = __popout
        __popout.show()
    }

    function popInMap() {
        var window = __popout
        if (!window)
            return
        __popout = null
        map.parent = mapArea
        map.fullscreenControl = Qt.binding(function() { return pane.Window.window })
        map.showPopoutButton()
        window.visible = false
        window.destroy()
    }

    function routePoints() {
        var points = []
        var list = nvrFileManager.gpsList
        for (var i = 0; list && i < list.length; ++i) {
            var point = list[i]
            if (point)
                points.push({ lat: point.latitude, lng: point.longitude })
        }
        return points
    }

    component InfoRow: Item {
        id: row
        property string label
        property string value
        property color valueColor: "white"
        property int valueFormat: Text.PlainText
        property string note
        property color noteColor: "red"

        width: parent ? parent.width : 0
        height: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 4

        Text {
            id: labelText
            width: 130
            text: row.label
            textFormat: Text.PlainText
            color: "#bbbbbb"
            font.pointSize: 10
        }
        Text {
            id: valueText
            objectName: "value"
            anchors.left: labelText.right
            anchors.right: noteText.visible ? noteText.left : parent.right
            anchors.rightMargin: noteText.visible ? 4 : 0
            text: row.value
            textFormat: row.valueFormat
            wrapMode: Text.Wrap
            color: row.valueColor
            font.pointSize: 10
        }
        Text {
            id: noteText
            objectName: "note"
            anchors.right: parent.right
            visible: text.length > 0
            text: row.note
            textFormat: Text.PlainText
            color: row.noteColor
            font.pointSize: 10
        }
    }

    Connections {
        target: nvrFileManager
        function onPlayingFileChanged() {
            map.clearRoute()
        }
        function onGpsListReceived() {
            map.drawRoute(pane.routePoints())
        }
    }

    Connections {
        target: currentMetadata
        function onLocationChanged(latitude, longitude, angle) {
            map.updateLocation(latitude, longitude, angle)
        }
        function onAccelChanged(accelX, accelY, accelZ) {
            pane.appendAccel([[accelX, accelY, accelZ]])
        }
    }

    CustomScrollView {
        id: info
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: chartArea.top
        anchors.margins: 6
        horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
        frameVisible: false

        Column {
            id: rows
            objectName: "infoRows"
            width: info.viewport.width
            spacing: 2

            InfoRow {
                objectName: "vehicleRow"
                label: qsTr("Vehicle Name:")
                value: pane.header ? pane.header.vehicleNumber : ""
            }
            InfoRow {
                objectName: "driverRow"
                label: qsTr("Driver (Driver ID):")
                value: pane.header ? MetadataText.driverText(pane.header.driverName, pane.header.driverIDNumber) : ""
                visible: value.length > 0
            }
            InfoRow {
                objectName: "firmwareRow"
                label: qsTr("Firmware:")
                value: pane.header ? pane.header.appVersion : ""
            }
            InfoRow {
                objectName: "dateRow"
                label: qsTr("Date: ")
                value: pane.playingFile ? pane.playingFile.date : ""
            }
            InfoRow {
                objectName: "fileTimeRow"
                label: qsTr("File Time:")
                value: pane.playingFile ? pane.playingFile.startTime + " - " + pane.playingFile.endTime : ""
            }
            InfoRow {
                objectName: "driverEventsRow"
                label: qsTr("Driver Events:")
                value: pane.playingFile ? pane.playingFile.getDriverEventsString() : ""
            }
            InfoRow {
                objectName: "sensorsRow"
                label: qsTr("Sensors:")
                value: pane.playingFile ? MetadataText.sensorMarkup(pane.playingFile.getSensorString(true)) : ""
                valueFormat: Text.RichText
            }

            InfoRow {
                objectName: "timeRow"
                label: qsTr("Time:")
                value: currentMetadata.timeStampValid
                       ? MetadataText.timeText(currentMetadata.timeStamp, Qt.locale().timeFormat(Locale.LongFormat))
                       : ""
            }
            InfoRow {
                objectName: "speedRow"
                label: qsTr("Speed:")
                value: currentMetadata.speedValid ? MetadataText.speedText(currentMetadata.speed) : ""
                note: currentMetadata.speedWarningLevelValid
                      ? MetadataText.speedWarningText(currentMetadata.speedWarningLevel) : ""
            }
            InfoRow {
                objectName: "directionRow"
                label: qsTr("Direction:")
                value: currentMetadata.directionValid ? MetadataText.compassText(currentMetadata.direction) : ""
            }
            InfoRow {
                objectName: "ignitionRow"
                visible: debugBuild
                label: qsTr("Ignition:")
                value: currentMetadata.ignitionState ? qsTr("On") : qsTr("Off")
            }
            InfoRow {
                objectName: "voltageRow"
                visible: debugBuild
                label: qsTr("Voltage:")
                value: currentMetadata.voltageValid ? MetadataText.twoDecimals(currentMetadata.voltage) : ""
            }
            InfoRow {
                objectName: "temperatureRow"
                visible: debugBuild
                label: qsTr("Temperature:")
                value: currentMetadata.temperatureValid ? MetadataText.twoDecimals(currentMetadata.temperature) : ""
            }
            InfoRow {
                objectName: "serialRow"
                label: qsTr("Serial:")
                value: pane.header ? pane.header.serialNumber : ""
            }

            Column {
                objectName: "adasRows"
                width: parent.width
                spacing: 2
                visible: pane.header ? pane.header.isMobileEyeValid : false

                Text {
                    topPadding: 8
                    text: qsTr("ADAS Info")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pointSize: 11
                    font.bold: true
                }
                InfoRow {
                    objectName: "headwayRow"
                    label: qsTr("HW:")
                    value: MetadataText.headwayText(currentMetadata.headway)
                    valueColor: MetadataText.headwayColor(currentMetadata.headwayWarningLevel)
                }
                InfoRow {
                    objectName: "fcwRow"
                    label: qsTr("FCW:")
                    value: currentMetadata.fcw ? qsTr("Forward") : qsTr("None")
                }
                InfoRow {
                    objectName: "ldwRow"
                    label: qsTr("LDW:")
                    value: currentMetadata.ldwStatus
                }
                InfoRow {
                    objectName: "pedestrianRow"
                    label: qsTr("Pedestrian:")
                    value: currentMetadata.pedStatus
                }
                InfoRow {
                    objectName: "systemStatusRow"
                    label: qsTr("System Status:")
                    value: currentMetadata.mobileEyeStatus
                }
            }
        }
    }

    Item {
        id: chartArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: mapArea.top
        height: pane.chartHeight + 20

        LineChart {
            id: chart
            objectName: "accelChart"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: pane.chartHeight
            seriesColors: ["rgba(255,51,51,1)", "rgba(0,255,0,1)", "rgba(0,150,250,1)"]
            sampleCount: 50
            initialScaleMax: 2
            scaleStepWidth: 1
            repaintInterval: 1000
            lineWidth: 1
            scaleLineColor: "rgba(255,255,255,.1)"
            scaleGridLineColor: "rgba(255,255,255,.05)"
            scaleFontFamily: "Arial"
            scaleFontSize: 12
            scaleFontColor: "#666"
        }

        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            height: 20

            Text {
                objectName: "accelXText"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: "X = " + pane.__accelX.toFixed(2)
                textFormat: Text.PlainText
                color: "#FF3333"
            }
            Text {
                objectName: "accelYText"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.verticalCenter: parent.verticalCenter
                text: " Y = " + pane.__accelY.toFixed(2)
                textFormat: Text.PlainText
                color: "#00FF00"
            }
            Text {
                objectName: "accelZText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Z = " + pane.__accelZ.toFixed(2)
                textFormat: Text.PlainText
                color: "#0096FA"
            }
        }
    }

    Item {
        id: mapArea
        objectName: "mapArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: pane.mapPoppedOut ? 0 : Math.round(pane.height * 0.35)

        MapView {
            id: map
            objectName: "mapView"
            anchors.fill: parent
            fullscreenControl: pane.Window.window
            onMapPopout: pane.popOutMap()
        }
    }

    Component {
        id: popoutComponent
        MapPopoutWindow {
            onClosing: pane.popInMap()
        }
    }
}
