import QtQuick 2.15
import "ChoiceList.js" as ChoiceList

// A choice list of value/name items with keyboard navigation between fields.
// Setting `value` shows the first item holding it, or the first item when none does.
Rectangle {
    id: comboBox

    property int listIndex: -1
    property var listModel: []
    property int comboWidth: 160
    property int dropDownHeight: 70
    property int value: 0
    readonly property string selectedText: ChoiceList.nameAt(listModel, listIndex)
    readonly property bool dropDownOpen: dropDown.visible
    property Item leftItem: null
    property Item rightItem: null
    property Item upItem: null
    property Item downItem: null

    signal comboValueChange()

    function showValue() {
        listIndex = ChoiceList.indexOfValue(listModel, value, ChoiceList.count(listModel) > 0 ? 0 : -1)
    }

    function choose(index) {
        if (index < 0 || index >= ChoiceList.count(listModel))
            return
        listIndex = index
        value = ChoiceList.valueAt(listModel, index)
        listIndex = index
        comboValueChange()
    }

    function openDropDown() {
        if (ChoiceList.count(listModel) === 0)
            return
        dropDown.visible = true
        rows.positionViewAtIndex(Math.max(listIndex, 0), ListView.Contain)
    }

    function closeDropDown() {
        dropDown.visible = false
    }

    function toggleDropDown() {
        if (dropDown.visible)
            closeDropDown()
        else
            openDropDown()
    }

    function moveFocus(item) {
        if (item)
            item.forceActiveFocus()
    }

    onValueChanged: showValue()
    onListModelChanged: showValue()
    Component.onCompleted: showValue()
    onActiveFocusChanged: if (!activeFocus) closeDropDown()

    width: comboWidth
    height: 26
    z: dropDown.visible ? 1000 : 0
    color: "white"
    border.width: 1
    border.color: activeFocus ? "red" : "gray"
    activeFocusOnTab: true

    Keys.onPressed: {
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
            toggleDropDown()
            break
        case Qt.Key_Up:
            if (dropDown.visible)
                choose(ChoiceList.wrapIndex(listIndex, -1, ChoiceList.count(listModel)))
            else
                moveFocus(upItem)
            break
        case Qt.Key_Down:
            if (dropDown.visible)
                choose(ChoiceList.wrapIndex(listIndex, 1, ChoiceList.count(listModel)))
            else
                moveFocus(downItem)
            break
        case Qt.Key_Left:
            moveFocus(leftItem)
            break
        case Qt.Key_Right:
            moveFocus(rightItem)
            break
        default:
            return
        }
        event.accepted = true
    }

    Text {
        objectName: "currentText"
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.right: arrow.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: comboBox.selectedText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "black"
    }

    Image {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        sourceSize.width: 10
        sourceSize.height: 10
        source: "../images/Images/ArrowDownSmall.svg"
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            comboBox.forceActiveFocus()
            comboBox.toggleDropDown()
        }
    }

    Rectangle {
        id: dropDown
        objectName: "dropDown"
        y: comboBox.height
        width: comboBox.width
        height: comboBox.dropDownHeight
        visible: false
        color: "white"
        border.width: 1
        border.color: "gray"

        ListView {
            id: rows
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: ChoiceList.count(comboBox.listModel)
            delegate: Rectangle {
                width: rows.width
                height: 20
                color: index === comboBox.listIndex ? oemManager.accentColor : "white"
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 6
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: ChoiceList.nameAt(comboBox.listModel, index)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "black"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        comboBox.choose(index)
                        comboBox.closeDropDown()
                    }
                }
            }
        }
    }
}
