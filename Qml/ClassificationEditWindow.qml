import QtQuick 2.15
import QtQuick.Window 2.15
import net.varnetsoftware.nvr 1.0
import "."
import "Controls"
import "Controls/ChoiceList.js" as ChoiceList

// The classification and note of one server recording.
Window {
    id: classWindow
    objectName: "classificationEditWindow"

    /// The server recording (an NvrPlaybackFile).
    property var file: null
    property var tagChoices: []

    title: oemManager.productName
    width: 300
    height: 120
    minimumWidth: 300
    minimumHeight: 120
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    /// The value to choose in a fresh list: the header's first classification id.
    function firstClassificationId() {
        var header = file ? file.fileHeader : null
        var ids = header ? header.classificationIdList : null
        return ids && ids.length > 0 ? ids[0] : undefined
    }

    function showClassifications(list) {
        tagChoices = tevConnection.addUnclassified(list)
        var id = firstClassificationId()
        tagChoice.value = id !== undefined ? id : -1
        tagChoice.showValue()
        var header = file ? file.fileHeader : null
        noteField.text = header ? header.classificationDescription : ""
    }

    function save() {
        if (!file || tagChoice.listIndex < 0)
            return
        // The entry on show; the list falls back to its first entry when no entry
        // holds the header's id.
        var value = ChoiceList.valueAt(tagChoices, tagChoice.listIndex)
        tevConnection.setFileClassification(file.filePath, value, noteField.text)
        close()
    }

    Connections {
        target: tevConnection
        function onClassificationsReceived(classificationList) { classWindow.showClassifications(classificationList) }
    }

    Component.onCompleted: tevConnection.getClassifications()

    component FieldLabel: Text {
        width: 50
        height: 26
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
    }

    Column {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 6
        Row {
            z: 1
            spacing: 6
            FieldLabel { text: "Tag:" }
            CustomComboBox {
                id: tagChoice
                objectName: "tagChoice"
                comboWidth: 220
                dropDownHeight: 60
                value: -1
                listModel: classWindow.tagChoices
            }
        }
        Row {
            spacing: 6
            FieldLabel { text: "Note" }
            CustomTextField {
                id: noteField
                objectName: "noteField"
                textFieldwidth: 220
            }
        }
    }

    CustomButton {
        objectName: "saveButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        text: "Save"
        buttonWidth: 80
        onButtonClicked: classWindow.save()
        onKeyEnterPressed: classWindow.save()
    }
}
