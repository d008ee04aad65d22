import QtQuick 2.15
import QtQuick.Window 2.15

// The maker's logo beside the product's name and version.
Window {
    id: aboutWindow

    title: oemManager.productName
    width: 416
    height: 130
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    // The window's own colour is not in pictures of its content.
    Rectangle {
        anchors.fill: parent
        color: oemManager.darkGray
    }

    Image {
        id: logo
        objectName: "logo"
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 100
        height: 75
        sourceSize.width: 100
        sourceSize.height: 75
        fillMode: Image.PreserveAspectFit
        source: "images/Images/MakerLogo.svg"
    }

    Text {
        objectName: "versionText"
        anchors.left: logo.right
        anchors.leftMargin: 30
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "white"
        font.pointSize: 12
        font.bold: true
        text: oemManager.productName + " " + oemManager.productVersion
    }
}
