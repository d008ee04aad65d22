import QtQuick 2.15
import QtTest 1.15

// A test case whose tests fail on any warning of the toolkit (QML errors,
// binding loops, failed property assignments) raised while they run.
TestCase {
    // Items made by the tests are shown, so that they take input and draw.
    visible: true
    when: windowShown

    function init() {
        playerTest.installMessageGuard()
        var earlier = playerTest.takeMessages()
        compare(earlier.length, 0, "Qt messages before this test: " + earlier.join(" | "))
    }

    function cleanup() {
        var messages = playerTest.takeMessages()
        compare(messages.length, 0, "Qt messages: " + messages.join(" | "))
    }
}
