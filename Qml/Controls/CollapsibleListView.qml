import QtQuick 2.15
import "ChoiceList.js" as ChoiceList

// The page list of the recorder settings window. Each entry of the model has a
// `name` and an `icon`; a click selects the row and reports its name.
Rectangle {
    id: listView

    property int treeWindowHeight: 4 * 30 + 2
    property var treeListModel: defaultPages
    property color highlightColor: oemManager.accentColor
    readonly property string name: ChoiceList.nameAt(treeListModel, current)
    property int current: 0
    property Item downItem: null

    signal treeNodeClick(string categoryName)

    function selectRow(row) {
        if (row < 0 || row >= ChoiceList.count(treeListModel))
            return
        current = row
        treeNodeClick(ChoiceList.nameAt(treeListModel, row))
    }

    width: 180
    height: treeWindowHeight
    color: oemManager.darkGray
    border.width: 1
    border.color: oemManager.lightGray
    activeFocusOnTab: true

    Keys.onUpPressed: selectRow(current - 1)
    Keys.onDownPressed: {
        if (current >= ChoiceList.count(treeListModel) - 1 && downItem)
            downItem.forceActiveFocus()
        else
            selectRow(current + 1)
    }

    ListModel {
        id: defaultPages
        ListElement { name: "General Settings"; icon: "../images/Images/GeneralSettings.svg" }
        ListElement { name: "Channel Settings"; icon: "../images/Images/ChannelSettings.svg" }
        ListElement { name: "Event Settings"; icon: "../images/Images/EventSettings.svg" }
        ListElement { name: "Network Settings"; icon: "../images/Images/NetworkSettings.svg" }
    }

    ListView {
        id: rows
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        interactive: false
        model: listView.treeListModel
        currentIndex: listView.current
        delegate: Rectangle {
            readonly property var page: ChoiceList.itemAt(listView.treeListModel, index)
            width: rows.width
            height: 30
            color: index === listView.current ? listView.highlightColor : "transparent"

            Image {
                id: icon
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                sourceSize.width: 20
                sourceSize.height: 20
                source: page && page.icon ? page.icon : ""
            }
            Text {
                anchors.left: icon.right
                anchors.leftMargin: 6
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: ChoiceList.nameAt(listView.treeListModel, index)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 12
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    listView.forceActiveFocus()
                    listView.selectRow(index)
                }
            }
        }
    }
}
