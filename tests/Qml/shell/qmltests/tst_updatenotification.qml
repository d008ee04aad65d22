import QtQuick 2.15
import QtTest 1.15

// The update offer over a fake update checker: its four pages, their buttons and
// the download bar.
ShellTestCase {
    id: testCase
    name: "UpdateNotification"

    property var window: null

    function prepare() {
        updateManager.clearCalls()
        window = openWindow("UpdateNotification.qml", testCase, { newVersion: "5.0.0.360" })
    }

    function tidy() {
        window = null
    }

    function page() {
        var pages = ["offerPage", "downloadPage", "errorPage", "canceledPage"]
        var shown = pages.filter(function(name) { return child(window, name).visible })
        compare(shown.length, 1, "one page at a time: " + shown.join(", "))
        return shown[0]
    }

    function click(name) {
        mouseClick(child(window, name))
    }

    function startDownload() {
        click("installButton")
        compare(page(), "downloadPage")
        compare(updateManager.calls, ["installUpdate"])
    }

    function test_offerAtOpening() {
        compare(window.title, "Quellar")
        compare(window.width, 300)
        compare(window.height, 120)
        compare(page(), "offerPage")
        compare(child(window, "offerText").text, "A new version is avaiable for download.")
        compare(child(window, "currentVersionText").text, "Current version: 5.0.0.348")
        compare(child(window, "newVersionText").text, "New version: 5.0.0.360")
        compare(child(window, "offerText").font.pointSize, 11)
        compare(child(window, "offerText").horizontalAlignment, Text.AlignHCenter)
        var textBottom = child(window, "newVersionText").mapToItem(window.contentItem, 0,
                                                                   child(window, "newVersionText").height).y
        verify(textBottom <= child(window, "ignoreButton").mapToItem(window.contentItem, 0, 0).y,
               "the texts end above the buttons")
        compare(updateManager.calls, [])
        screenshot(window, "update-offer")
    }

    function test_ignoreCloses() {
        click("ignoreButton")
        tryVerify(function() { return !window.visible }, 10000)
        compare(updateManager.calls, [])
    }

    // Results of a download nobody asked for leave the offer as it is.
    function test_offerIgnoresDownloadSignals() {
        updateManager.downloadFinished(false)
        updateManager.downloadCanceled()
        updateManager.downloadFinished(true)
        verify(window.visible)
        compare(page(), "offerPage")
    }

    function test_downloadProgress() {
        startDownload()
        var bar = child(window, "downloadBar")
        verify(bar.indeterminate, "no total known before the first report")
        updateManager.downloadProgressUpdate(50, 200)
        verify(!bar.indeterminate)
        compare(bar.value, 25)
        compare(bar.minimumValue, 0)
        compare(bar.maximumValue, 100)
        screenshot(window, "update-download")
        updateManager.downloadProgressUpdate(200, 200)
        compare(bar.value, 100)
    }

    function test_unknownTotalIsIndeterminate() {
        startDownload()
        var bar = child(window, "downloadBar")
        updateManager.downloadProgressUpdate(10, 100)
        verify(!bar.indeterminate)
        updateManager.downloadProgressUpdate(123456, -1)
        verify(bar.indeterminate)
        compare(bar.value, 0)
        screenshot(window, "update-download-unknown-size")
        updateManager.downloadProgressUpdate(300, 600)
        verify(!bar.indeterminate)
        compare(bar.value, 50)
    }

    function test_cancel() {
        startDownload()
        click("cancelButton")
        compare(updateManager.calls, ["installUpdate", "cancelUpdate"])
        // The page changes only once the checker reports the cancellation.
        compare(page(), "downloadPage")
        updateManager.downloadCanceled()
        compare(page(), "canceledPage")
        compare(child(window, "canceledText").text, "The download has been canceled.")
        screenshot(window, "update-canceled")
        click("canceledOkButton")
        tryVerify(function() { return !window.visible }, 10000)
    }

    function test_failure() {
        startDownload()
        updateManager.downloadProgressUpdate(10, 100)
        updateManager.downloadFinished(false)
        compare(page(), "errorPage")
        compare(child(window, "errorText").text,
                "An error has occured downloading the update. Please try again later.")
        // A report arriving late does not bring the bar back.
        updateManager.downloadProgressUpdate(20, 100)
        compare(page(), "errorPage")
        screenshot(window, "update-error")
        click("errorOkButton")
        tryVerify(function() { return !window.visible }, 10000)
        compare(updateManager.calls, ["installUpdate"])
    }

    function test_successCloses() {
        startDownload()
        updateManager.downloadProgressUpdate(100, 100)
        updateManager.downloadFinished(true)
        tryVerify(function() { return !window.visible }, 10000)
        compare(updateManager.calls, ["installUpdate"])
    }
}
