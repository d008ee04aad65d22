import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import QtGraphicalEffects 1.15
import "FileListLogic.js" as FileListLogic

// One recording list as a table, in the list's own order. Every text comes from
// a recording's name or header, so every cell shows plain text.
TableView {
    id: table

    property var files: []
    property int playingFileIndex: -1

    /// A row was double-clicked: play its recording.
    signal playRequested(var file)

    function fileAt(row) {
        return files && row >= 0 && row < files.length ? files[row] : null
    }

    function rowOfPath(path) {
        var paths = []
        for (var i = 0; i < (files ? files.length : 0); ++i)
            paths.push(files[i].filePath)
        return FileListLogic.indexOfPath(paths, path)
    }

    /// A click on a check box; with Shift also the rows between the first selected
    /// row above and the clicked one.
    function checkRow(row, checked, extend) {
        if (extend) {
            var flags = []
            for (var i = 0; i < files.length; ++i)
                flags.push(files[i].selected)
            var range = FileListLogic.shiftSelectionRange(flags, row)
            for (var j = range.from; j < range.to; ++j)
                files[j].selected = true
        }
        var file = fileAt(row)
        if (file)
            file.selected = checked
    }

    model: files
    focus: true
    alternatingRowColors: false
    sortIndicatorVisible: false
    selectionMode: SelectionMode.SingleSelection

    Component.onCompleted: forceActiveFocus()

    onDoubleClicked: {
        var file = fileAt(row)
        if (file)
            playRequested(file)
    }

    component EventMark: Item {
        id: mark
        property bool shown: false
        property color tint: "white"
        property bool critical: false
        property bool prePost: false
        readonly property color markColor: prePost ? "#404040" : tint
        readonly property string markImage: critical ? "Exclamation.png" : "Check.png"

        Image {
            id: markPicture
            anchors.centerIn: parent
            width: 14
            height: 14
            sourceSize.width: 14
            sourceSize.height: 14
            source: "images/Images/" + mark.markImage
            visible: false
        }
        ColorOverlay {
            anchors.fill: markPicture
            source: markPicture
            color: mark.markColor
            visible: mark.shown
        }
    }

    component CellText: Text {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 4
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "white"
    }

    style: TableViewStyle {
        backgroundColor: "#222222"
        alternateBackgroundColor: "#222222"
        textColor: "white"
        headerDelegate: Rectangle {
            height: 22
            color: "black"
            Text {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 2
                verticalAlignment: Text.AlignVCenter
                text: styleData.value !== undefined ? String(styleData.value) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
            }
            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: "#ccc"
            }
        }
        rowDelegate: Rectangle {
            height: 22
            color: styleData.row === table.playingFileIndex ? "#555555" : "#222222"
            Rectangle {
                anchors.fill: parent
                color: oemManager.accentColor
                visible: styleData.selected
            }
        }
    }

    TableViewColumn {
        title: "G"
        width: 30
        delegate: EventMark {
            objectName: "markG"
            shown: modelData ? modelData.hasAccelEvent : false
            tint: "#ff5555"
            critical: modelData ? modelData.isCritical : false
            prePost: modelData ? modelData.isPrePost : false
        }
    }
    TableViewColumn {
        title: "D"
        width: 30
        delegate: EventMark {
            objectName: "markD"
            shown: modelData ? modelData.hasDriverEvent : false
            tint: "#55ff55"
            critical: modelData ? modelData.isCritical : false
            prePost: modelData ? modelData.isPrePost : false
        }
    }
    TableViewColumn {
        title: "S"
        width: 30
        delegate: EventMark {
            objectName: "markS"
            shown: modelData ? modelData.hasSpeedEvent : false
            tint: "#ffff55"
            critical: modelData ? modelData.isCritical : false
            prePost: modelData ? modelData.isPrePost : false
        }
    }
    TableViewColumn {
        title: "I"
        width: 30
        visible: nvrFileManager.localHasSensorEvent
        delegate: EventMark {
            objectName: "markI"
            shown: modelData ? modelData.hasSensorEvent : false
            tint: "#FFFFFF"
            critical: modelData ? modelData.isCritical : false
            prePost: modelData ? modelData.isPrePost : false
        }
    }
    TableViewColumn {
        title: "A"
        width: 30
        visible: nvrFileManager.localHasMobileyeEvent
        delegate: EventMark {
            objectName: "markA"
            shown: modelData ? modelData.hasMobileyeEvent : false
            tint: "#000075"
            critical: modelData ? modelData.isCritical : false
            prePost: modelData ? modelData.isPrePost : false
        }
    }
    TableViewColumn {
        title: "P"
        width: 30
        delegate: Item {
            Image {
                anchors.centerIn: parent
                width: 14
                height: 14
                sourceSize.width: 14
                sourceSize.height: 14
                source: "images/Images/Check.png"
                visible: modelData ? !modelData.ignitionOn : false
            }
        }
    }
    TableViewColumn {
        title: "Date"
        width: 88
        delegate: CellText {
            text: modelData ? FileListLogic.dateColumnText(modelData.actualStartTime) : ""
        }
    }
    TableViewColumn {
        title: "Time"
        width: 75
        delegate: CellText {
            text: modelData ? modelData.startTime : ""
        }
    }
    TableViewColumn {
        title: "Select"
        width: 60
        delegate: Item {
            Rectangle {
                objectName: "selectBox"
                anchors.centerIn: parent
                width: 14
                height: 14
                color: "white"
                border.color: "black"
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 3
                    color: "black"
                    visible: modelData ? modelData.selected : false
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -3
                    onClicked: {
                        if (modelData)
                            table.checkRow(styleData.row, !modelData.selected,
                                           (mouse.modifiers & Qt.ShiftModifier) !== 0)
                    }
                }
            }
        }
    }
    TableViewColumn {
        title: "Driver / ID"
        width: 100
        delegate: CellText {
            text: modelData ? FileListLogic.driverText(modelData.driver, modelData.driverId) : ""
        }
    }
    TableViewColumn {
        title: "Vehicle Name"
        width: 180
        delegate: CellText {
            text: modelData ? modelData.vehicleNumber : ""
        }
    }
    TableViewColumn {
        title: "File Size"
        width: 80
        delegate: CellText {
            text: modelData ? FileListLogic.sizeText(modelData.fileSize) : ""
        }
    }
    TableViewColumn {
        title: "Filename"
        width: 440
        delegate: CellText {
            text: modelData ? modelData.fileName : ""
        }
    }
}
