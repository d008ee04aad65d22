import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "ReportLogic.js" as ReportLogic

// The results of one report type as a table over plain rows (ReportLogic.tableRows).
// Names come from the server, so every cell shows plain text.
TableView {
    id: reportTable

    property int reportType: ReportLogic.FullDetail

    alternatingRowColors: false
    sortIndicatorVisible: false
    selectionMode: SelectionMode.SingleSelection

    Component.onCompleted: {
        var columns = ReportLogic.columns(reportType)
        for (var i = 0; i < columns.length; ++i)
            addColumn(columnComponent.createObject(reportTable, { role: columns[i].role, title: columns[i].title }))
    }

    Component {
        id: columnComponent
        TableViewColumn {
            width: 150
            delegate: Text {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                verticalAlignment: Text.AlignVCenter
                text: styleData.value !== undefined && styleData.value !== null ? String(styleData.value) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
            }
        }
    }

    style: TableViewStyle {
        backgroundColor: oemManager.darkGray
        alternateBackgroundColor: oemManager.darkGray
        textColor: "white"
        frame: Rectangle {
            border.color: oemManager.lightGray
            color: "transparent"
        }
        headerDelegate: Rectangle {
            height: 22
            color: "black"
            Text {
                anchors.fill: parent
                anchors.leftMargin: 12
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
            color: styleData.selected ? oemManager.accentColor : oemManager.darkGray
        }
    }
}
