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

    /// Saves a picture of a window's content as artifacts/<name>.png.
    function screenshot(window, name) {
        var saved = false
        // A window shown a moment ago may not have its size yet.
        tryVerify(function() { return window.contentItem.width > 0 && window.contentItem.height > 0 }, 10000)
        verify(window.contentItem.grabToImage(function(result) {
            saved = result.saveToFile(statusPaneTest.artifactDir + "/" + name + ".png")
        }))
        tryVerify(function() { return saved }, 10000, "screenshot " + name + " saved")
    }
}
