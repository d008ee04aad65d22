import QtQuick 2.15
import QtTest 1.15

// The classification editor of one server recording over the real recording and
// header objects.
ServerTestCase {
    id: testCase
    name: "ClassificationEditWindow"

    readonly property var classifications: [
        { id: 3, name: "Reviewed" }, { id: 8, name: "Accident" }, { id: 12, name: "Training" }
    ]

    function openEditor(ids, note) {
        var file = serverTest.serverRecording("\\\\store\\BUS-1\\clip.nvr", ids, note)
        verify(file)
        tevConnection.clearCalls()
        var window = openWindow("ClassificationEditWindow.qml", testCase, { file: file })
        compare(tevConnection.calls.map(function(c) { return c.call }), ["getClassifications"])
        tevConnection.replyClassifications(classifications)
        return window
    }

    function test_window() {
        var window = openEditor([8], "")
        compare(window.title, "Quellar")
        compare(window.width, 300)
        compare(window.height, 120)
        compare(window.modality, Qt.ApplicationModal)
        var tags = child(window, "tagChoice")
        compare(tags.listModel.length, 4)
        compare(tags.listModel[0].name, "Unclassified")
        compare(tags.listModel[0].value, -1)
    }

    function test_choosesTheHeadersFirstId_data() {
        return [
            { tag: "first id of two", ids: [12, 3], note: "checked twice", row: 3, text: "Training", saved: 12 },
            { tag: "one id", ids: [3], note: "", row: 1, text: "Reviewed", saved: 3 },
            { tag: "no ids", ids: [], note: "", row: 0, text: "Unclassified", saved: -1 },
            // An id the server no longer lists: the first entry.
            { tag: "unknown id", ids: [99], note: "old", row: 0, text: "Unclassified", saved: -1 }
        ]
    }

    function test_choosesTheHeadersFirstId(data) {
        var window = openEditor(data.ids, data.note)
        var tags = child(window, "tagChoice")
        compare(tags.listIndex, data.row)
        compare(tags.selectedText, data.text)
        compare(child(window, "noteField").text, data.note)
        mouseClick(child(window, "saveButton"))
        var call = lastCall("setFileClassification")
        compare(call.filePath, window.file.filePath)
        compare(call.classId, data.saved)
        compare(call.desc, data.note)
        tryVerify(function() { return !window.visible }, 10000, "the window closes")
    }

    function test_savesTheChosenTagAndNote() {
        var window = openEditor([3], "first look")
        chooseRow(child(window, "tagChoice"), 2)
        screenshot(window, "classification-window")
        var note = child(window, "noteField")
        note.text = "seen by the fleet manager"
        mouseClick(child(window, "saveButton"))
        var call = lastCall("setFileClassification")
        compare(call.classId, 8)
        compare(call.desc, "seen by the fleet manager")
        compare(tevConnection.callsOf("setFileClassification").length, 1)
    }
}
