import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Window 2.15

ApplicationWindow {
    id: mainWindow
    visible: true
    width: 1280
    height: 800
    minimumWidth: 1024
    minimumHeight: 700
    title: oemManager.productTitle + " - " + oemManager.productVersion
    color: oemManager.darkGray

    Rectangle {
        anchors.fill: parent
        color: oemManager.mediumGray

        Text {
            anchors.centerIn: parent
            text: oemManager.productTitle
            textFormat: Text.PlainText
            color: oemManager.accentColor
            font.pixelSize: 32
        }
    }
}
