import QtQuick 2.15
import QtQuick.Window 2.15

// The application window; all of its content is the main window's. A plain window:
// it has no menu, tool or status bar.
Window {
    id: applicationWindow

    property alias mainContent: mainContent

    function switchFullscreen() {
        if (visibility === Window.FullScreen) {
            showMaximized()
        } else {
            showMaximized()
            showFullScreen()
        }
    }

    // Raising alone does not bring a window in front of others on every system;
    // a stay-on-top flag set and cleared at once does.
    function bringToFront() {
        flags = flags | Qt.WindowStaysOnTopHint
        flags = flags & ~Qt.WindowStaysOnTopHint
        raise()
        requestActivate()
    }

    title: oemManager.productTitle + " - " + oemManager.productVersion
    width: 1600
    height: 900
    minimumWidth: 1260
    minimumHeight: 600
    color: oemManager.darkGray

    Component.onCompleted: showMaximized()

    MainWindow {
        id: mainContent
        anchors.fill: parent
        focus: true
        onToggleFullscreen: applicationWindow.switchFullscreen()
    }

    Connections {
        target: mainApplication
        function onShowUp() { applicationWindow.bringToFront() }
    }
}
