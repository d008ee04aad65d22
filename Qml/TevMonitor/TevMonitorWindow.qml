import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// The monitor of the storage server's downloads, with its one page, the
// scheduled downloads.
Window {
    id: monitorWindow

    /// The vehicle-status pane that opened the window; plays and lists through it.
    property var statusPane: null
    readonly property var scheduledDownloads: downloadsTab.item

    title: oemManager.productName
    width: 800
    height: 600
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    TabView {
        id: tabs
        anchors.fill: parent
        anchors.margins: 4

        Tab {
            id: downloadsTab
            title: "Scheduled Downloads"
            TevScheduledDownloads {
                objectName: "scheduledDownloads"
                statusPane: monitorWindow.statusPane
            }
        }

        style: TabViewStyle {
            frameOverlap: 1
            frame: Rectangle {
                color: oemManager.darkGray
                border.color: oemManager.lightGray
            }
            tab: Rectangle {
                implicitWidth: Math.max(tabText.implicitWidth + 20, 120)
                implicitHeight: 26
                color: styleData.selected ? oemManager.lightGray : oemManager.darkGray
                border.color: oemManager.lightGray
                Text {
                    id: tabText
                    anchors.centerIn: parent
                    text: styleData.title
                    textFormat: Text.PlainText
                    color: "white"
                }
            }
        }
    }
}
