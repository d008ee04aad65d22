import QtQuick 2.15
import QtTest 1.15

ShellTestCase {
    id: testCase
    name: "AboutWindow"

    function test_logoNameAndVersion() {
        var window = openWindow("AboutWindow.qml", testCase)
        compare(window.title, "Quellar")
        compare(window.width, 416)
        compare(window.height, 130)
        var logo = child(window, "logo")
        tryCompare(logo, "status", Image.Ready, 10000)
        compare(logo.width, 100)
        compare(logo.height, 75)
        verify(logo.paintedWidth > 50, "the logo is drawn")
        var text = child(window, "versionText")
        compare(text.text, "Quellar 5.0.0.348")
        verify(text.font.bold)
        verify(text.x >= logo.x + logo.width, "text right of the logo")
        screenshot(window, "about-window")
    }
}
