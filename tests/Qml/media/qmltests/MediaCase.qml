import QtQuick 2.15
import QtTest 1.15
import "../../qmltests"
import "qrc:/Qml/WindowLife.js" as WindowLife

// A test case over one window at a time: finds its items by name and keeps
// pictures of it.
GuardedTestCase {
    id: mediaCase

    property var window: null

    /// Creates and shows a window as the program's openers do: closing only hides it.
    function openWindow(url, properties) {
        var component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        window = createTemporaryObject(component, mediaCase, properties || {})
        verify(window, url)
        WindowLife.hideOnClose(window)
        window.visible = true
        waitForRendering(window.contentItem, 10000)
        waitShown(window)
        return window
    }

    /// Waits until a window just opened can be used, as a person would.
    function waitShown(shown) {
        tryVerify(function() { return shown.visible }, 10000, shown.title + " visible")
        verify(mediaTest.waitExposed(shown), shown.title + " shown on the screen")
    }

    /// Waits until a window just hidden has gone from the screen, so that a new
    /// showing is not taken for the last one.
    function waitHidden(hidden) {
        tryVerify(function() { return !hidden.visible }, 10000, hidden.title + " hidden")
        tryVerify(function() { return !mediaTest.isExposed(hidden) }, 10000, hidden.title + " gone from the screen")
    }

    function child(name, root) {
        var found = byName(root || window.contentItem, name)
        verify(found, "item " + name)
        return found
    }

    /// Saves a picture of a window's content as artifacts/<name>.png.
    function screenshot(target, name) {
        var saved = false
        waitShown(target)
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
