import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/AppSettingsLogic.js" as Logic
import "qrc:/Qml/UpdateLogic.js" as UpdateLogic

// The checks of the settings window and the pages and bar of the update offer, as tables.
ShellTestCase {
    name: "ShellLogic"

    function test_portValue_data() {
        return [
            { tag: "default", text: "4525", port: 4525 },
            { tag: "lowest", text: "1", port: 1 },
            { tag: "highest", text: "65535", port: 65535 },
            { tag: "surrounding blanks", text: " 80 ", port: 80 },
            { tag: "leading zero", text: "0080", port: 80 },
            { tag: "zero", text: "0", port: 0 },
            { tag: "one past the highest", text: "65536", port: 0 },
            { tag: "far too high", text: "4294967297", port: 0 },
            { tag: "negative", text: "-1", port: 0 },
            { tag: "fraction", text: "12.5", port: 0 },
            { tag: "exponent", text: "1e3", port: 0 },
            { tag: "hexadecimal", text: "0x50", port: 0 },
            { tag: "trailing letters", text: "80x", port: 0 },
            { tag: "empty", text: "", port: 0 },
            { tag: "no text", text: undefined, port: 0 }
        ]
    }

    function test_portValue(data) {
        compare(Logic.portValue(data.text), data.port)
    }

    function fields(changes) {
        var result = {
            port: "4525",
            cipherKey: "0123456789abcdef0123456789ABCDEF",
            cipherIv: "fedcba9876543210fedcba9876543210",
            serverId: "qmlt"
        }
        for (var name in changes)
            result[name] = changes[name]
        return result
    }

    function test_checkServerFields_data() {
        return [
            { tag: "all usable", changes: {}, message: "" },
            { tag: "blanks around the cipher settings", changes: { cipherIv: " fedcba9876543210fedcba9876543210 ",
                                                                   serverId: " qmlt" }, message: "" },
            { tag: "port out of range", changes: { port: "65536" }, message: Logic.portMessage },
            { tag: "port not a number", changes: { port: "http" }, message: Logic.portMessage },
            { tag: "key too short", changes: { cipherKey: "0123456789abcdef" }, message: Logic.cipherKeyMessage },
            { tag: "key too long", changes: { cipherKey: "0123456789abcdef0123456789abcdef0" },
              message: Logic.cipherKeyMessage },
            { tag: "key not hexadecimal", changes: { cipherKey: "0123456789abcdef0123456789abcdeg" },
              message: Logic.cipherKeyMessage },
            { tag: "key empty", changes: { cipherKey: "" }, message: Logic.cipherKeyMessage },
            { tag: "vector with a blank inside", changes: { cipherIv: "fedcba9876543210 edcba9876543210" },
              message: Logic.cipherIvMessage },
            { tag: "vector empty", changes: { cipherIv: "" }, message: Logic.cipherIvMessage },
            { tag: "server id upper case", changes: { serverId: "QMLT" }, message: Logic.serverIdMessage },
            { tag: "server id too short", changes: { serverId: "qml" }, message: Logic.serverIdMessage },
            { tag: "server id too long", changes: { serverId: "qmlte" }, message: Logic.serverIdMessage },
            { tag: "server id with a digit", changes: { serverId: "qm1t" }, message: Logic.serverIdMessage },
            { tag: "server id with a letter beyond z", changes: { serverId: "qmlé" }, message: Logic.serverIdMessage },
            // The first wrong field is named.
            { tag: "port and key wrong", changes: { port: "0", cipherKey: "" }, message: Logic.portMessage }
        ]
    }

    function test_checkServerFields(data) {
        var result = Logic.checkServerFields(fields(data.changes))
        compare(result.message, data.message)
        compare(result.ok, data.message === "")
        if (result.ok) {
            compare(result.port, 4525)
            // Stored as the setup tool stores them: lower case, without blanks.
            compare(result.cipherKey, "0123456789abcdef0123456789abcdef")
            compare(result.cipherIv, "fedcba9876543210fedcba9876543210")
            compare(result.serverId, "qmlt")
        }
    }

    function test_windowHeight() {
        compare(Logic.windowHeight(true), 115)
        compare(Logic.windowHeight(false), 255)
    }

    function test_nextPage_data() {
        return [
            { tag: "install from the offer", page: "offer", event: "install", next: "download" },
            { tag: "ignore the offer", page: "offer", event: "dismiss", next: "close" },
            { tag: "a late failure on the offer", page: "offer", event: "failed", next: "offer" },
            { tag: "a late success on the offer", page: "offer", event: "succeeded", next: "offer" },
            { tag: "a late cancel on the offer", page: "offer", event: "canceled", next: "offer" },
            { tag: "download failed", page: "download", event: "failed", next: "error" },
            { tag: "download finished", page: "download", event: "succeeded", next: "close" },
            { tag: "download canceled", page: "download", event: "canceled", next: "canceled" },
            { tag: "install again while downloading", page: "download", event: "install", next: "download" },
            { tag: "error acknowledged", page: "error", event: "dismiss", next: "close" },
            { tag: "success after the error", page: "error", event: "succeeded", next: "error" },
            { tag: "cancel acknowledged", page: "canceled", event: "dismiss", next: "close" },
            { tag: "failure after the cancel", page: "canceled", event: "failed", next: "canceled" }
        ]
    }

    function test_nextPage(data) {
        compare(UpdateLogic.nextPage(data.page, data.event), data.next)
    }

    function test_percent_data() {
        return [
            { tag: "start", read: 0, total: 200, percent: 0, indeterminate: false },
            { tag: "a quarter", read: 50, total: 200, percent: 25, indeterminate: false },
            { tag: "done", read: 200, total: 200, percent: 100, indeterminate: false },
            { tag: "more than announced", read: 300, total: 200, percent: 100, indeterminate: false },
            { tag: "large file", read: 3000000000, total: 6000000000, percent: 50, indeterminate: false },
            { tag: "unknown total", read: 5000, total: -1, percent: 0, indeterminate: true },
            { tag: "empty total", read: 0, total: 0, percent: 0, indeterminate: true },
            { tag: "no total", read: 10, total: undefined, percent: 0, indeterminate: true },
            { tag: "negative read", read: -5, total: 100, percent: 0, indeterminate: false }
        ]
    }

    function test_percent(data) {
        compare(UpdateLogic.percent(data.read, data.total), data.percent)
        compare(UpdateLogic.isIndeterminate(data.total), data.indeterminate)
    }
}
