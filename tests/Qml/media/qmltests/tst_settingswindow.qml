import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The recorder settings window over a fake configuration editor: the pages read
// and write their keys, the units of the speed threshold, field checks, the
// duration caution, and the file's save, source and reset.
MediaCase {
    id: testCase
    name: "RecorderSettingsWindow"

    readonly property string cardFile: "/media/fleet/NVRCARD/config.txt"

    // The program's main window at its first size.
    Window {
        id: mainWindow
        width: 1600
        height: 900
        color: "black"
    }

    function prepare() {
        mainWindow.show()
        nvrFileManager.setConfigFile("")
        settingsBridge.reset({}, cardFile, false)
        settingsManager.persistantSettings.setValue("speedInKph", false)
    }

    function tidy() {
        closeWindow()
        mainWindow.hide()
    }

    function openSettings(values, options) {
        var opts = options || {}
        settingsBridge.reset(values || {}, opts.path || cardFile, opts.readOnly === true)
        if (opts.configFile) {
            settingsBridge.setNextFile(values || {})
            nvrFileManager.setConfigFile(opts.configFile)
        }
        // Over a window of the main window's size, as in the program.
        openWindow("qrc:/Qml/RecorderSettingsWindow.qml", { transientParent: mainWindow })
    }

    /// An item of the page in view (the hidden pages hold items of the same names).
    function field(name) {
        return child(name, window.pageInView)
    }

    function showPage(name) {
        window.showPage(name)
        waitForRendering(window.contentItem, 10000)
        return window.pageInView
    }

    function closeAndRead() {
        window.close()
        tryVerify(function() { return !window.visible }, 10000)
        return settingsBridge.values()
    }

    function test_opensTheCardFile() {
        openSettings({ "IdInfo.DvrName": "BUS-42" }, { configFile: "/media/fleet/NVRCARD/config.txt" })
        compare(settingsBridge.calls()[0], "changeFilePath /media/fleet/NVRCARD/config.txt")
        compare(window.pageName, "General Settings")
        compare(window.width, 1024, "90 % of the main window's width, at most 1024")
        compare(window.height, 810, "90 % of the main window's height")
        compare(field("vehicle").text, "BUS-42")
        compare(child("locationText").text, "File location: /media/fleet/NVRCARD/config.txt")
        verify(child("saveButton").enabled)
        screenshot(window, "settings-general")
    }

    function test_locationAndSave_data() {
        return [
            { tag: "template", path: "/opt/quellar/config.tmpl", readOnly: false,
              text: "File location: Unsaved", saves: false },
            { tag: "read-only card", path: cardFile, readOnly: true,
              text: "File location: " + cardFile + " (Read Only)", saves: false },
            { tag: "card", path: cardFile, readOnly: false, text: "File location: " + cardFile, saves: true }
        ]
    }

    function test_locationAndSave(data) {
        openSettings({}, { path: data.path, readOnly: data.readOnly })
        compare(child("locationText").text, data.text)
        compare(child("locationTooltip").text, data.text)
        compare(child("saveButton").enabled, data.saves)
        field("vehicle").text = "BUS-7"
        window.save()
        var box = findChild(window, "savedBox")
        if (!data.saves) {
            verify(settingsBridge.calls().indexOf("saveFile ") < 0, "nothing saved")
            verify(!box.visible)
            return
        }
        compare(settingsBridge.saved()["IdInfo.DvrName"], "BUS-7", "the page wrote before the save")
        waitShown(box)
        compare(box.title, "Settings saved")
        compare(child("messageText", box.contentItem).text, "Settings have been saved")
        mouseClick(child("acceptButton", box.contentItem))
    }

    function test_timezone_data() {
        return [
            { tag: "zone in the table", stored: "Europe/Amsterdam", count: 5 },
            { tag: "zone not in the table", stored: "America/Argentina/La Rioja", count: 6 },
            { tag: "absent: the default", stored: undefined, count: 5, written: "US/Eastern" }
        ]
    }

    function test_timezone(data) {
        var values = {}
        if (data.stored !== undefined)
            values["General.TimeZone"] = data.stored
        openSettings(values)
        var zone = field("timezone")
        var expected = data.written || data.stored
        compare(zone.selectedText, expected)
        compare(zone.listModel.length, data.count)
        var written = closeAndRead()
        compare(written["General.TimeZone"], expected, "written back unchanged")
    }

    function test_generalPageRoundTrip() {
        openSettings({ "System.BacklightHigh": 640, "System.DisplaySpeed": false, "Overlay.ShowSpeed": true,
                       "General.IgnitionShutdownDelay": 120, "Servers.Tev.ShutdownDelay": 30,
                       "Unknown.Key": "kept" })
        compare(field("backlightHighText").text, "640")
        compare(field("backlightLowText").text, "100")
        verify(!field("displaySpeed").checked)
        verify(field("overlaySpeed").checked)
        compare(field("parkingDuration").selectedText, "2 Hours")
        compare(field("downloadDuration").selectedText, "1/2 Hour")
        var written = closeAndRead()
        compare(written["System.BacklightHigh"], 640)
        compare(written["System.BacklightLow"], 100)
        compare(written["General.IgnitionShutdownDelay"], 120)
        compare(written["Servers.Tev.ShutdownDelay"], 30)
        compare(written["IdInfo.DriverName"], "")
        compare(written["Unknown.Key"], "kept")
    }

    function test_durationCaution_data() {
        return [
            { tag: "long parking in the file", values: { "General.IgnitionShutdownDelay": 1440 }, shown: true },
            { tag: "long download in the file", values: { "Servers.Tev.ShutdownDelay": 2880 }, shown: true },
            { tag: "12 hours", values: { "General.IgnitionShutdownDelay": 720 }, shown: false }
        ]
    }

    function cautionShown() {
        return window.cautionBox !== null && window.cautionBox.visible
    }

    function test_durationCaution(data) {
        openSettings(data.values)
        if (!data.shown) {
            verify(!window.cautionBox)
            return
        }
        tryVerify(cautionShown, 10000)
        var box = window.cautionBox
        waitShown(box)
        compare(box.title, "Caution")
        compare(box.modality, Qt.ApplicationModal)
        verify(child("messageText", box.contentItem).text.indexOf("Use caution when selecting a parking mode duration greater than 12 hours.") === 0)
        screenshot(box, "settings-caution")
        mouseClick(child("acceptButton", box.contentItem))
        tryVerify(function() { return window.cautionBox === null }, 10000)
        waitHidden(box)
        // Choosing a long duration in the list warns again.
        var parking = field("parkingDuration")
        parking.choose(12)
        compare(parking.value, 2880)
        tryVerify(cautionShown, 10000)
        waitShown(window.cautionBox)
        mouseClick(child("acceptButton", window.cautionBox.contentItem))
        tryVerify(function() { return window.cautionBox === null }, 10000)
    }

    function test_channelPage() {
        openSettings({ "Channels.1.MainFPS": 15, "Channels.2.Enabled": true, "Channels.0.Audio": 1 })
        var page = showPage("Channel Settings")
        var second = child("channel2", page)
        compare(child("drivingFps", second).text, "15")
        verify(child("enable", child("channel3", page)).checked)
        verify(!child("enable", child("channel4", page)).checked)
        compare(child("microphone", second).selectedText, "ON", "a stored 3 shows ON")
        verify(!child("microphone", child("channel1", page)).parent.visible, "no microphone on channel 1")
        child("drivingFps", second).text = "45"
        child("parkingFps", second).text = "2"
        screenshot(window, "settings-channel")
        var written = closeAndRead()
        compare(written["Channels.1.MainFPS"], 15, "a rate above 30 is not written")
        compare(written["Channels.1.ParkingFPS"], 2)
        compare(written["Channels.2.Record"], 1)
        compare(written["Channels.3.Record"], 0)
        compare(written["Channels.0.Audio"], 1)
        compare(written["Channels.3.Audio"], 1)
    }

    function test_speedUnits_data() {
        return [
            { tag: "MPH file, MPH preferred", unit: 1, preferKph: false, shown: "70", mph: true,
              writtenUnit: 1, writtenType: "double" },
            { tag: "KPH file, KPH preferred", unit: 2, preferKph: true, shown: "113", mph: false,
              writtenUnit: 2, writtenType: "int" },
            { tag: "MPH file, KPH preferred", unit: 1, preferKph: true, shown: "113", mph: false,
              writtenUnit: 2, writtenType: "int" },
            { tag: "KPH file, MPH preferred", unit: 2, preferKph: false, shown: "70", mph: true,
              writtenUnit: 1, writtenType: "double" }
        ]
    }

    function test_speedUnits(data) {
        settingsManager.persistantSettings.setValue("speedInKph", data.preferKph)
        openSettings({ "System.SpeedUnit": data.unit, "Event.HighSpeed.Threshold": 112.65 })
        var page = showPage("Event Settings")
        compare(child("speedThreshold", page).text, data.shown)
        compare(child("mphChoice", page).checked, data.mph)
        compare(child("kphChoice", page).checked, !data.mph)
        compare(String(settingsManager.persistantSettings.value("speedInKph")), String(!data.mph))

        // A change of unit converts the threshold on show and is remembered.
        child(data.mph ? "kphChoice" : "mphChoice", page).choose()
        compare(child("speedThreshold", page).text, data.mph ? "113" : "70")
        compare(String(settingsManager.persistantSettings.value("speedInKph")), String(data.mph))
        child(data.mph ? "mphChoice" : "kphChoice", page).choose()
        compare(child("speedThreshold", page).text, data.shown)

        var written = closeAndRead()
        compare(written["System.SpeedUnit"], data.writtenUnit)
        compare(settingsBridge.typeOf("Event.HighSpeed.Threshold"), data.writtenType)
        compare(Math.round(written["Event.HighSpeed.Threshold"]), 113)
    }

    function test_mobileye_data() {
        return [
            { tag: "absent, box left off", values: {}, tick: false, written: false },
            { tag: "absent, box ticked", values: {}, tick: true, written: true },
            { tag: "present and off", values: { "Peripherals.Mobileye.Enabled": false }, tick: false, written: true }
        ]
    }

    function test_mobileye(data) {
        openSettings(data.values)
        var page = showPage("Event Settings")
        if (data.tick)
            child("mobileyeEnabled", page).toggle()
        showPage("Network Settings")
        var written = closeAndRead()
        var keys = ["Peripherals.Mobileye.Enabled", "Event.Adas.LaneDeparture.Enabled", "Event.Adas.SpeedThreshold"]
        for (var i = 0; i < keys.length; ++i)
            compare(written[keys[i]] !== undefined, data.written, keys[i])
        verify(written["Event.BuzzerEnabled"] !== undefined, "the other event keys are written")
    }

    function test_thresholds() {
        openSettings({ "Event.Accelerometer.Threshold.Z": 2.5 })
        var page = showPage("Event Settings")
        var z = child("axisZ", page)
        compare(child("basic", z).text, "2.50")
        compare(child("parking", child("axisX", page)).text, "0.20")
        child("critical", z).text = "7.5"
        child("basic", child("axisY", page)).text = "1.25"
        screenshot(window, "settings-event")
        var written = closeAndRead()
        compare(written["Event.Accelerometer.FatalThreshold.Z"], 2.6, "out of range: the value read stays")
        compare(written["Event.Accelerometer.Threshold.Y"], 1.25)
    }

    function test_networkChecks() {
        openSettings({ "Network.Lan.IpAddrType": 1, "Network.Lan.IpAddress": "10.1.2.3",
                       "Network.Lan.Gateway": "gateway.fleet.lan", "Servers.Tev.Port": 6001,
                       "Servers.KestrowLive.Host": "live.example.net" })
        var page = showPage("Network Settings")
        verify(!child("lanAddress", page).readOnly, "editable while Static")
        verify(child("wifiAddress", page).readOnly, "not editable while DHCP")
        compare(child("lanGateway", page).text, "gateway.fleet.lan")
        child("lanAddress", page).text = "10.1.2.300"
        child("lanNetmask", page).text = "255.255.0.0"
        child("livePort", page).text = "70000"
        child("cloudPort", page).text = "6100"
        verify(child("storageSection", page).visible === !settingsManager.globalSettings.disableTev)
        var password = child("wifiPassword", page)
        compare(password.echoMode, TextInput.Password)
        child("showPasswordButton", page).buttonClicked()
        compare(password.echoMode, TextInput.Normal)
        screenshot(window, "settings-network")
        var written = closeAndRead()
        compare(written["Network.Lan.IpAddress"], "10.1.2.3", "an invalid address is not written")
        compare(written["Network.Lan.Netmask"], "255.255.0.0")
        compare(written["Network.Lan.Gateway"], "gateway.fleet.lan", "a host name is kept as it was")
        compare(written["Servers.KestrowLive.Port"], 5600, "an invalid port is not written")
        compare(written["Servers.CloudTev.Port"], 6100)
        compare(written["Servers.Tev.Port"], 6001)
        compare(written["Servers.KestrowLive.Host"], "live.example.net")
        compare(written["Channels.2.Substream"], true)
    }

    function test_pagesKeepEachOthersEdits() {
        openSettings({ "IdInfo.DvrName": "OLD" })
        field("vehicle").text = "NEW"
        showPage("Channel Settings")
        showPage("General Settings")
        compare(field("vehicle").text, "NEW")
        var written = closeAndRead()
        compare(written["IdInfo.DvrName"], "NEW", "the hidden pages do not write back older values")
    }

    function test_sourceAndRestore() {
        openSettings({ "IdInfo.DvrName": "FIRST" })
        settingsBridge.setNextFile({ "IdInfo.DvrName": "PICKED" })
        window.sourceChosen("file:///tmp/other/config.txt")
        compare(field("vehicle").text, "PICKED")
        settingsBridge.setTemplate({ "IdInfo.DvrName": "FACTORY" })
        mouseClick(child("restoreButton"))
        var box = findChild(window, "restoreBox")
        waitShown(box)
        compare(box.title, "Restore defaults")
        compare(child("messageText", box.contentItem).text,
                "This will restore and save the default settings. Do you wish to continue?")
        mouseClick(child("rejectButton", box.contentItem))
        compare(field("vehicle").text, "PICKED", "Cancel keeps the file")
        waitHidden(box)
        mouseClick(child("restoreButton"))
        waitShown(box)
        mouseClick(child("acceptButton", box.contentItem))
        compare(field("vehicle").text, "FACTORY")
        var written = closeAndRead()
        compare(written["IdInfo.DvrName"], "FACTORY", "the other file's values are not written back")
    }
}
