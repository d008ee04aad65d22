import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import "."
import "Controls"
import "UpdateLogic.js" as UpdateLogic

// Offers a newer version, then follows its download: progress, failure or
// cancellation. A finished download closes the window; the update checker then
// starts the installer.
Window {
    id: notification

    /// The version on offer, set by the opener.
    property string newVersion: ""
    /// "offer", "download", "error" or "canceled".
    property string page: "offer"
    /// The download's total is not known (yet).
    property bool indeterminate: true
    property real progress: 0

    title: oemManager.productName
    width: 300
    height: 120
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    function apply(event) {
        var next = UpdateLogic.nextPage(page, event)
        if (next === "close")
            close()
        else
            page = next
    }

    function install() {
        if (page !== "offer")
            return
        indeterminate = true
        progress = 0
        apply("install")
        updateManager.installUpdate()
    }

    Connections {
        target: updateManager
        function onDownloadProgressUpdate(read, total) {
            if (notification.page !== "download")
                return
            notification.indeterminate = UpdateLogic.isIndeterminate(total)
            notification.progress = UpdateLogic.percent(read, total)
        }
        function onDownloadFinished(success) {
            notification.apply(success ? "succeeded" : "failed")
        }
        function onDownloadCanceled() {
            notification.apply("canceled")
        }
    }

    component PageText: Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 11
    }

    component PageButton: CustomButton {
        buttonWidth: 80
    }

    // The window's own colour is not in pictures of its content.
    Rectangle {
        anchors.fill: parent
        color: oemManager.darkGray
    }

    Item {
        objectName: "offerPage"
        anchors.fill: parent
        anchors.margins: 4
        visible: notification.page === "offer"

        Column {
            anchors.top: parent.top
            width: parent.width
            spacing: 0
            PageText { objectName: "offerText"; text: "A new version is avaiable for download." }
            PageText { objectName: "currentVersionText"; text: "Current version: " + oemManager.productVersion }
            PageText { objectName: "newVersionText"; text: "New version: " + notification.newVersion }
        }
        Row {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            PageButton {
                objectName: "ignoreButton"
                text: "Ignore"
                onButtonClicked: notification.apply("dismiss")
            }
            PageButton {
                objectName: "installButton"
                text: "Install"
                onButtonClicked: notification.install()
            }
        }
    }

    Item {
        objectName: "downloadPage"
        anchors.fill: parent
        anchors.margins: 4
        visible: notification.page === "download"

        Column {
            anchors.top: parent.top
            width: parent.width
            spacing: 8
            PageText { text: "Downloading" }
            ProgressBar {
                objectName: "downloadBar"
                width: parent.width
                minimumValue: 0
                maximumValue: 100
                value: notification.progress
                indeterminate: notification.indeterminate
                style: Style.indtProgressStyle
            }
        }
        PageButton {
            objectName: "cancelButton"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Cancel"
            onButtonClicked: updateManager.cancelUpdate()
        }
    }

    Item {
        objectName: "errorPage"
        anchors.fill: parent
        anchors.margins: 4
        visible: notification.page === "error"

        PageText {
            anchors.top: parent.top
            objectName: "errorText"
            text: "An error has occured downloading the update. Please try again later."
        }
        PageButton {
            objectName: "errorOkButton"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Ok"
            onButtonClicked: notification.apply("dismiss")
        }
    }

    Item {
        objectName: "canceledPage"
        anchors.fill: parent
        anchors.margins: 4
        visible: notification.page === "canceled"

        PageText {
            anchors.top: parent.top
            objectName: "canceledText"
            text: "The download has been canceled."
        }
        PageButton {
            objectName: "canceledOkButton"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Ok"
            onButtonClicked: notification.apply("dismiss")
        }
    }
}
