import QtQuick 2.15
import "ReportLogic.js" as ReportLogic

// The legend of the report graphs: a colour square and a name per count.
Row {
    spacing: 16

    Repeater {
        model: ReportLogic.legend
        Row {
            spacing: 6
            Rectangle {
                width: 14
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                color: modelData.color
            }
            Text {
                text: modelData.text
                textFormat: Text.PlainText
                color: "white"
                font.pointSize: 10
            }
        }
    }
}
