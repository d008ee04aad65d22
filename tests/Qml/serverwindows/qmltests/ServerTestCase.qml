import QtQuick 2.15
import QtTest 1.15

// A test case whose tests fail on any Qt warning raised while they run, with the
// helpers the window tests share.
TestCase {
    when: windowShown

    function initTestCase() {
        qtWarnings.install()
        qtWarnings.take()
    }

    function init() {
        qtWarnings.install()
        tevConnection.clearCalls()
        tevConnection.isConnected = true
        prepare()
    }

    function cleanup() {
        tidy()
        var warnings = qtWarnings.take()
        if (warnings.length > 0)
            fail("Unexpected Qt warnings:\n" + warnings.join("\n"))
    }

    function prepare() {}
    function tidy() {}

    /// Creates the window of a file below qrc:/Qml/, shows it and waits until it is drawn.
    function openWindow(file, parent, properties) {
        var component = Qt.createComponent("qrc:/Qml/" + file)
        compare(component.status, Component.Ready, component.errorString())
        var window = createTemporaryObject(component, parent, properties || {})
        verify(window, file)
        window.show()
        tryVerify(function() { return window.visible }, 10000, file + " shown")
        waitForRendering(window.contentItem, 10000)
        return window
    }

    function child(window, name) {
        var found = findChild(window.contentItem, name)
        verify(found, "item " + name)
        return found
    }

    /// The text input inside one of the shared text fields.
    function inputOf(field) {
        for (var i = 0; i < field.children.length; ++i) {
            if (field.children[i].displayText !== undefined)
                return field.children[i]
        }
        fail("no text input in " + field.objectName)
        return null
    }

    /// Opens a choice list and clicks its row `row`.
    function chooseRow(combo, row) {
        mouseClick(combo)
        var dropDown = findChild(combo, "dropDown")
        verify(dropDown && dropDown.visible, combo.objectName + " open")
        // Rows are 20 pixels high below a 1-pixel margin.
        mouseClick(dropDown, dropDown.width / 2, 1 + row * 20 + 10)
        verify(!dropDown.visible, combo.objectName + " closed")
        compare(combo.listIndex, row, combo.objectName + " row")
    }

    /// The last recorded call of this name.
    function lastCall(name) {
        var calls = tevConnection.callsOf(name)
        verify(calls.length > 0, "a call of " + name)
        return calls[calls.length - 1]
    }

    function sameTime(actual, expected, what) {
        verify(actual instanceof Date && !isNaN(actual.getTime()), what + " is a date")
        compare(actual.getTime(), expected.getTime(), what + ": " + actual + " != " + expected)
    }

    function isNullTime(value) {
        return value === undefined || value === null || (value instanceof Date && isNaN(value.getTime()))
    }

    /// Saves a picture of a window as artifacts/<name>.png.
    function screenshot(window, name) {
        tryVerify(function() { return window.contentItem.width > 0 && window.contentItem.height > 0 }, 10000)
        waitForRendering(window.contentItem, 10000)
        verify(serverTest.saveWindowPicture(window, serverTest.artifactDir + "/" + name + ".png"),
               "screenshot " + name + " saved")
    }
}
