import QtQuick 2.15
import QtTest 1.15

// A test case whose tests fail on any warning of the toolkit raised while they run.
TestCase {
    when: windowShown

    function init() {
        exportTest.installMessageGuard()
        var earlier = exportTest.takeMessages()
        compare(earlier.length, 0, "Qt messages before this test: " + earlier.join(" | "))
    }

    function cleanup() {
        var messages = exportTest.takeMessages()
        compare(messages.length, 0, "Qt messages: " + messages.join(" | "))
    }

    /// Saves a picture of a window's content as artifacts/<name>.png.
    function screenshot(window, name) {
        var saved = false
        verify(window.contentItem.grabToImage(function(result) {
            saved = result.saveToFile(exportTest.artifactDir + "/" + name + ".png")
        }))
        tryVerify(function() { return saved }, 10000, "screenshot " + name + " saved")
    }
}
