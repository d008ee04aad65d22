import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/AppSettingsLogic.js" as Logic

// The application settings window over the real settings store and an in-memory
// credential store, with a fake connection that records what it is asked.
ShellTestCase {
    id: testCase
    name: "ApplicationSettingsWindow"

    readonly property string storedKey: "stored-share-key-4711"
    readonly property string cipherKey: "0123456789abcdef0123456789abcdef"
    readonly property string cipherIv: "fedcba9876543210fedcba9876543210"
    property var window: null

    function prepare() {
        var settings = settingsManager.persistantSettings
        settings.setValue("tevAddress", "127.0.0.1")
        settings.setValue("tevPort", 4525)
        settings.setValue("tevShareKey", storedKey)
        settings.setValue("tevCipherKey", cipherKey)
        settings.setValue("tevCipherIv", cipherIv)
        settings.setValue("tevServerId", "qmlt")
        settingsManager.globalSettings.disableTev = false
        tevConnection.isConnected = false
        tevConnection.clearCalls()
    }

    function tidy() {
        settingsManager.globalSettings.disableTev = false
        if (window && window.messageWindow.visible)
            window.messageWindow.close()
        window = null
    }

    function open() {
        window = openWindow("ApplicationSettingsWindow.qml", testCase)
        return window
    }

    function field(name) {
        return child(window, name)
    }

    function setFields(values) {
        for (var name in values)
            field(name + "Field").text = values[name]
    }

    function save() {
        mouseClick(field("saveButton"))
    }

    function test_opensWithTheStoredSettings() {
        open()
        compare(window.title, "Quellar")
        compare(window.width, 265)
        // Taller than the three server rows alone: the cipher settings have rows of their own.
        compare(window.height, 255)
        compare(field("heading").text, "Storage Server Settings")
        verify(field("serverRows").visible)
        verify(!field("importRow").visible)
        compare(field("addressField").text, "127.0.0.1")
        compare(field("portField").text, "4525")
        compare(field("shareKeyField").text, storedKey)
        compare(field("cipherKeyField").text, cipherKey)
        compare(field("cipherIvField").text, cipherIv)
        compare(field("serverIdField").text, "qmlt")
        // Every row lies inside the window, above the buttons.
        var rows = field("serverRows")
        var buttonTop = field("saveButton").mapToItem(window.contentItem, 0, 0).y
        verify(rows.mapToItem(window.contentItem, 0, rows.height).y <= buttonTop,
               "rows end above the buttons")
        screenshot(window, "settings-window")
    }

    function test_secretsShowDotsUntilEdited() {
        open()
        var keyInput = inputOf(field("shareKeyField"))
        var cipherInput = inputOf(field("cipherKeyField"))
        for (var i = 0; i < 2; ++i) {
            var input = [keyInput, cipherInput][i]
            compare(input.displayText.length, input.text.length)
            verify(input.displayText.indexOf(input.text) < 0, "no secret on screen")
            verify(/^[^0-9a-z-]+$/.test(input.displayText), "only dots: " + input.displayText)
        }
        // Shown in the clear only while being typed, and dotted again afterwards.
        window.requestActivate()
        tryVerify(function() { return window.active }, 10000, "settings window active")
        mouseClick(keyInput)
        tryVerify(function() { return keyInput.activeFocus }, 10000)
        verify(keyInput.displayText.indexOf(storedKey) < 0, "the stored key stays hidden in an edit")
        keyClick(Qt.Key_N)
        keyClick(Qt.Key_E)
        keyClick(Qt.Key_W)
        compare(keyInput.displayText, "new")
        mouseClick(inputOf(field("addressField")))
        tryVerify(function() { return !keyInput.activeFocus }, 10000)
        compare(keyInput.text, "new")
        compare(keyInput.displayText.length, 3)
        verify(keyInput.displayText !== "new")
        screenshot(window, "settings-window-new-key")
    }

    function test_saveReconnectsWhenConnected_data() {
        return [
            { tag: "connected", connected: true, calls: ["disconnect", "connectTev"] },
            { tag: "not connected", connected: false, calls: ["connectTev"] }
        ]
    }

    // Nothing changed: the link is still dropped and made again.
    function test_saveReconnectsWhenConnected(data) {
        tevConnection.isConnected = data.connected
        open()
        save()
        tryVerify(function() { return !window.visible }, 10000, "closed by Save")
        compare(tevConnection.calls.map(function(call) { return call.call }), data.calls)
        var connect = tevConnection.calls[tevConnection.calls.length - 1]
        compare(connect.address, "127.0.0.1")
        compare(connect.port, 4525)
        compare(connect.shareKey, storedKey)
        compare(shellTest.storedShareKey(), storedKey)
    }

    function test_saveWritesTheEnteredSettings() {
        tevConnection.isConnected = true
        open()
        setFields({
            address: "192.0.2.7",
            port: "7001",
            shareKey: "a new share key",
            cipherKey: "00112233445566778899AABBCCDDEEFF",
            cipherIv: "ffeeddccbbaa99887766554433221100",
            serverId: "abcd"
        })
        save()
        tryVerify(function() { return !window.visible }, 10000, "closed by Save")
        compare(tevConnection.calls.length, 2)
        compare(tevConnection.calls[0].call, "disconnect")
        compare(tevConnection.calls[1], { call: "connectTev", address: "192.0.2.7", port: 7001,
                                          shareKey: "a new share key" })
        compare(settingsManager.getTevAddress(), "192.0.2.7")
        compare(settingsManager.getTevPort(), 7001)
        compare(settingsManager.getTevShareKey(), "a new share key")
        var settings = settingsManager.persistantSettings
        compare(settings.value("tevCipherKey"), "00112233445566778899aabbccddeeff")
        compare(settings.value("tevCipherIv"), "ffeeddccbbaa99887766554433221100")
        compare(settings.value("tevServerId"), "abcd")

        // The key went to the credential store and nowhere into the file.
        compare(shellTest.storedShareKey(), "a new share key")
        var file = shellTest.settingsFileText()
        verify(file.indexOf("tevAddress=192.0.2.7") >= 0, file)
        verify(file.indexOf("tevPort=7001") >= 0, file)
        verify(file.indexOf("tevCipherKey=00112233445566778899aabbccddeeff") >= 0, file)
        verify(file.indexOf("a new share key") < 0, "share key in the settings file:\n" + file)
        verify(file.indexOf("tevShareKey") < 0, "share key entry in the settings file:\n" + file)
        verify(file.indexOf(storedKey) < 0, "earlier key in the settings file")
    }

    function test_refusedWithAMessage_data() {
        return [
            { tag: "port zero", fields: { port: "0" }, message: Logic.portMessage },
            { tag: "port past 65535", fields: { port: "65536" }, message: Logic.portMessage },
            { tag: "port empty", fields: { port: "" }, message: Logic.portMessage },
            { tag: "port with letters", fields: { port: "45x5" }, message: Logic.portMessage },
            { tag: "cipher key short", fields: { cipherKey: "0123456789abcdef" }, message: Logic.cipherKeyMessage },
            { tag: "cipher key not hexadecimal", fields: { cipherKey: "0123456789abcdef0123456789abcdez" },
              message: Logic.cipherKeyMessage },
            { tag: "cipher iv empty", fields: { cipherIv: "" }, message: Logic.cipherIvMessage },
            { tag: "server id upper case", fields: { serverId: "QMLT" }, message: Logic.serverIdMessage },
            { tag: "server id short", fields: { serverId: "qml" }, message: Logic.serverIdMessage }
        ]
    }

    // Nothing is written and the connection is not touched; the window stays open.
    function test_refusedWithAMessage(data) {
        tevConnection.isConnected = true
        var before = shellTest.settingsFileText()
        open()
        var changes = { address: "198.51.100.9", shareKey: "key typed before a refusal" }
        for (var name in data.fields)
            changes[name] = data.fields[name]
        setFields(changes)
        save()
        tryVerify(function() { return window.messageWindow.visible }, 10000, "message shown")
        compare(findChild(window.messageWindow.contentItem, "messageText").text, data.message)
        verify(window.visible)
        compare(tevConnection.calls.length, 0)
        verify(tevConnection.isConnected)
        compare(shellTest.settingsFileText(), before)
        compare(shellTest.storedShareKey(), storedKey)
        if (data.tag === "port past 65535")
            screenshot(window.messageWindow, "settings-refused-port")

        mouseClick(findChild(window.messageWindow.contentItem, "messageOkButton"))
        tryVerify(function() { return !window.messageWindow.visible }, 10000, "message closed")
        verify(window.visible)
    }

    function test_closingWritesNothing() {
        tevConnection.isConnected = true
        var before = shellTest.settingsFileText()
        open()
        setFields({ address: "203.0.113.1", port: "9000", shareKey: "never saved" })
        window.close()
        tryVerify(function() { return !window.visible }, 10000)
        compare(tevConnection.calls.length, 0)
        compare(shellTest.settingsFileText(), before)
        compare(shellTest.storedShareKey(), storedKey)
    }

    function test_importLocationWhenTheServerIsOff() {
        var settings = settingsManager.persistantSettings
        settings.setValue("importLocation", "/tmp/quellar library")
        var before = shellTest.settingsFileText()
        settingsManager.globalSettings.disableTev = true
        open()
        compare(window.height, 115)
        compare(field("heading").text, "Import location")
        verify(!field("serverRows").visible)
        verify(field("importRow").visible)
        verify(field("importField").readOnly)
        compare(field("importField").text, "/tmp/quellar library")
        screenshot(window, "settings-window-import")

        // "Save" only closes.
        save()
        tryVerify(function() { return !window.visible }, 10000, "closed by Save")
        compare(tevConnection.calls.length, 0)
        compare(shellTest.settingsFileText(), before)
    }

    function test_folderChoiceWritesTheImportLocationAtOnce() {
        settingsManager.globalSettings.disableTev = true
        open()
        window.folderChosen("file:///tmp/quellar%20imports")
        compare(field("importField").text, "/tmp/quellar imports")
        compare(settingsManager.persistantSettings.value("importLocation"), "/tmp/quellar imports")
        window.close()
        compare(tevConnection.calls.length, 0)
    }

    function test_aboutOpensTheAboutWindow() {
        open()
        mouseClick(field("aboutButton"))
        tryVerify(function() { return window.aboutWindow && window.aboutWindow.visible }, 10000, "about shown")
        compare(window.aboutWindow.title, "Quellar")
        window.aboutWindow.close()
        tryVerify(function() { return window.aboutWindow === null }, 10000, "about window gone")
    }
}
