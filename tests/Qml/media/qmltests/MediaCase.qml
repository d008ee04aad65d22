import QtQuick 2.15
import QtTest 1.15
import "../../qmltests"

// A test case over one window at a time: finds its items by name and keeps
// pictures of it.
GuardedTestCase {
    id: mediaCase

    property var window: null

    function openWindow(url, properties) {
        var component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        window = createTemporaryObject(component, mediaCase, properties || {})
        verify(window, url)
        window.show()
        tryVerify(function() { return window.visible }, 10000)
        waitForRendering(window.contentItem, 10000)
        return window
    }

    function child(name, root) {
        var found = byName(root || window.contentItem, name)
        verify(found, "item " + name)
        return found
    }

    /// Saves a picture of a window's content as artifacts/<name>.png.
    function screenshot(target, name) {
        var saved = false
        waitForRendering(target.contentItem, 10000)
        verify(target.contentItem.grabToImage(function(result) {
            saved = result.saveToFile(mediaTest.artifactDir + "/" + name + ".png")
        }))
        tryVerify(function() { return saved }, 10000, "screenshot " + name + " saved")
    }

    function lastCall(calls, name) {
        for (var i = calls.length - 1; i >= 0; --i) {
            if (calls[i].call === name)
                return calls[i]
        }
        return null
    }

    function callCount(calls, name) {
        return calls.filter(function(call) { return call.call === name }).length
    }

    function closeWindow() {
        if (window && window.visible)
            window.close()
    }
}
