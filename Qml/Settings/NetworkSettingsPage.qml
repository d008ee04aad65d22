import QtQuick 2.15
import "../Controls"
import "PageFunctions.js" as P
import "SettingsRules.js" as SettingsRules

// Servers and networks of the recorder.
Column {
    id: page

    property bool inView: false
    property var settingsWindow: null
    property bool __finished: false
    /// The storage-server section is offered only with the features on.
    property bool storageShown: false
    /// The host of the recorder maker's cloud services when the file names none.
    property string cloudHost: {
        var stored = settingsManager.persistantSettings.value("recorderCloudHost")
        return stored === undefined || stored === null ? "" : String(stored)
    }
    /// What each checked field showed after the last reading, with the value read.
    property var readValues: ({})

    function readText(field, key, fallback) {
        var value = P.getValue(key, fallback)
        field.text = SettingsRules.textOf(value, fallback)
        readValues[key] = { text: field.text, value: value }
    }

    function readBool(box, key, fallback) {
        box.checked = SettingsRules.boolOf(P.getValue(key, fallback))
    }

    function readKeys() {
        readValues = {}
        readBool(tevEnabled, "Servers.Tev.Enabled", false)
        readText(tevHost, "Servers.Tev.Host", "")
        readText(tevPort, "Servers.Tev.Port", 5601)
        readBool(tevDisableRecording, "Servers.Tev.DisableRecording", false)
        readBool(tevAutoUpgrade, "Servers.Tev.EnableAutoUpgrade", false)

        readBool(liveEnabled, "Servers.KestrowLive.Enabled", true)
        readText(liveHost, "Servers.KestrowLive.Host", cloudHost)
        readText(livePort, "Servers.KestrowLive.Port", 5600)
        readText(assetId, "Servers.KestrowLive.AssetId", 0)
        readText(reportInterval, "Servers.KestrowLive.ReportInterval", 5)
        readText(alarmInterval, "Servers.KestrowLive.AlarmReportInterval", 5)

        readBool(cloudEnabled, "Servers.CloudTev.Enabled", true)
        readText(cloudHostField, "Servers.CloudTev.Host", cloudHost)
        readText(cloudPort, "Servers.CloudTev.Port", 5601)
        readText(fleetToken, "Servers.CloudTev.FleetToken", 0)
        readBool(sendLocalEvents, "Servers.CloudTev.SendLocalEvents", true)

        readBool(videoEnabled, "Servers.LiveVideo.Enabled", true)
        readText(videoHost, "Servers.LiveVideo.Host", cloudHost)
        readText(videoPort, "Servers.LiveVideo.Port", 5604)

        readBool(wifiEnabled, "Network.Wifi.Enabled", false)
        readText(wifiSsid, "Network.Wifi.Configs.0.SSID", "QARN4")
        wifiAuth.value = P.toInt(P.getValue("Network.Wifi.Configs.0.AuthMode", 5))
        readText(wifiPassword, "Network.Wifi.Configs.0.Password", "")
        wifiAddressType.value = P.toInt(P.getValue("Network.Wifi.Configs.0.IpAddrType", 2))
        readText(wifiAddress, "Network.Wifi.Configs.0.IpAddress", "0.0.0.0")
        readText(wifiNetmask, "Network.Wifi.Configs.0.Netmask", "0.0.0.0")
        readText(wifiGateway, "Network.Wifi.Configs.0.Gateway", "0.0.0.0")
        readBool(mobileEnabled, "Network.Mobile.Enabled", true)
        readText(apn, "Network.Mobile.Apn", "")

        lanAddressType.value = P.toInt(P.getValue("Network.Lan.IpAddrType", 2))
        readText(lanAddress, "Network.Lan.IpAddress", "0.0.0.0")
        readText(lanNetmask, "Network.Lan.Netmask", "0.0.0.0")
        readText(lanGateway, "Network.Lan.Gateway", "0.0.0.0")
        readText(lanDns, "Network.Lan.DnsAddress", "8.8.8.8")
    }

    // Unchanged text goes back as it was read, so that a value this page cannot
    // check (a host name in an address field) is kept. Changed text is written
    // only when it passes the field's check.
    function writeChecked(key, text, valid, converted) {
        var read = readValues[key]
        if (read && read.text === text) {
            P.setValue(key, read.value)
            return
        }
        if (valid)
            P.setValue(key, converted)
        else if (read)
            P.setValue(key, read.value)
    }

    function writeWhole(key, field, low, high) {
        writeChecked(key, field.text, SettingsRules.isWholeInRange(field.text, low, high), P.toInt(field.text))
    }

    function writeAddress(key, field) {
        writeChecked(key, field.text, SettingsRules.isIpv4(field.text), field.text)
    }

    function writeKeys() {
        P.setValue("Servers.Tev.Enabled", tevEnabled.checked)
        P.setValue("Servers.Tev.Host", tevHost.text)
        writeWhole("Servers.Tev.Port", tevPort, 0, 65535)
        P.setValue("Servers.Tev.DisableRecording", tevDisableRecording.checked)
        P.setValue("Servers.Tev.EnableAutoUpgrade", tevAutoUpgrade.checked)

        P.setValue("Servers.KestrowLive.Enabled", liveEnabled.checked)
        P.setValue("Servers.KestrowLive.Host", liveHost.text)
        writeWhole("Servers.KestrowLive.Port", livePort, 0, 65535)
        writeWhole("Servers.KestrowLive.AssetId", assetId, 0, 99999999)
        writeWhole("Servers.KestrowLive.ReportInterval", reportInterval, 1, 2147483647)
        writeWhole("Servers.KestrowLive.AlarmReportInterval", alarmInterval, 1, 2147483647)

        P.setValue("Servers.CloudTev.Enabled", cloudEnabled.checked)
        P.setValue("Servers.CloudTev.Host", cloudHostField.text)
        writeWhole("Servers.CloudTev.Port", cloudPort, 0, 65535)
        writeWhole("Servers.CloudTev.FleetToken", fleetToken, 0, 999999999)
        P.setValue("Servers.CloudTev.SendLocalEvents", sendLocalEvents.checked)

        P.setValue("Servers.LiveVideo.Enabled", videoEnabled.checked)
        P.setValue("Servers.LiveVideo.Host", videoHost.text)
        writeWhole("Servers.LiveVideo.Port", videoPort, 0, 65535)
        for (var n = 0; n < 4; ++n)
            P.setValue("Channels." + n + ".Substream", videoEnabled.checked)

        P.setValue("Network.Wifi.Enabled", wifiEnabled.checked)
        P.setValue("Network.Wifi.Configs.0.SSID", wifiSsid.text)
        P.setValue("Network.Wifi.Configs.0.AuthMode", wifiAuth.value)
        P.setValue("Network.Wifi.Configs.0.Password", wifiPassword.text)
        P.setValue("Network.Wifi.Configs.0.IpAddrType", wifiAddressType.value)
        writeAddress("Network.Wifi.Configs.0.IpAddress", wifiAddress)
        writeAddress("Network.Wifi.Configs.0.Netmask", wifiNetmask)
        writeAddress("Network.Wifi.Configs.0.Gateway", wifiGateway)
        P.setValue("Network.Mobile.Enabled", mobileEnabled.checked)
        P.setValue("Network.Mobile.Apn", apn.text)

        P.setValue("Network.Lan.IpAddrType", lanAddressType.value)
        writeAddress("Network.Lan.IpAddress", lanAddress)
        writeAddress("Network.Lan.Netmask", lanNetmask)
        writeAddress("Network.Lan.Gateway", lanGateway)
        writeAddress("Network.Lan.DnsAddress", lanDns)
    }

    function finish() {
        writeKeys()
        __finished = true
    }

    spacing: 8
    Component.onCompleted: {
        storageShown = !settingsManager.globalSettings.disableTev
        readKeys()
    }
    Component.onDestruction: {
        if (!__finished)
            writeKeys()
    }

    component Label: SettingsText {
        width: 190
        anchors.verticalCenter: parent.verticalCenter
    }
    component Section: SettingsHeading {
        font.pixelSize: 13
    }
    component PortField: CustomTextField {
        lowLimit: 0
        upLimit: 65535
    }
    component AddressField: CustomTextField {
        textFieldwidth: 140
        validator: RegExpValidator {
            regExp: /^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\.(?!$)|$)){0,4}$/
        }
    }

    SettingsHeading { text: "Network Settings" }

    Column {
        objectName: "storageSection"
        spacing: 8
        visible: page.storageShown
        Section { text: "Storage Settings" }
        SettingsCheck { id: tevEnabled; objectName: "tevEnabled"; checkText: "Storage Enabled" }
        Row { spacing: 8; Label { text: "Host" } CustomTextField { id: tevHost; objectName: "tevHost"; textFieldwidth: 220 } }
        Row { spacing: 8; Label { text: "Port" } PortField { id: tevPort; objectName: "tevPort" } }
        SettingsCheck { id: tevDisableRecording; objectName: "tevDisableRecording"; checkText: "Disable Recording During Download" }
        SettingsCheck { id: tevAutoUpgrade; objectName: "tevAutoUpgrade"; checkText: "Enable Auto Upgrade" }
    }

    Section { text: "KestrowLive Settings" }
    SettingsCheck { id: liveEnabled; objectName: "liveEnabled"; checkText: "Tracking Enabled" }
    Row { spacing: 8; Label { text: "Host" } CustomTextField { id: liveHost; objectName: "liveHost"; textFieldwidth: 220 } }
    Row { spacing: 8; Label { text: "Port" } PortField { id: livePort; objectName: "livePort" } }
    Row { spacing: 8; Label { text: "Vehicle ID" } CustomTextField { id: assetId; objectName: "assetId"; textFieldwidth: 100; lowLimit: 0; upLimit: 99999999 } }
    Row { spacing: 8; Label { text: "Report Interval:" } CustomTextField { id: reportInterval; objectName: "reportInterval"; lowLimit: 1; upLimit: 2147483647 } }
    Row { spacing: 8; Label { text: "Alarm Report Interval:" } CustomTextField { id: alarmInterval; objectName: "alarmInterval"; lowLimit: 1; upLimit: 2147483647 } }

    SettingsCheck { id: cloudEnabled; objectName: "cloudEnabled"; checkText: "Cloud Storage Enabled" }
    Row { spacing: 8; Label { text: "Host" } CustomTextField { id: cloudHostField; objectName: "cloudHost"; textFieldwidth: 220 } }
    Row { spacing: 8; Label { text: "Port" } PortField { id: cloudPort; objectName: "cloudPort" } }
    Row { spacing: 8; Label { text: "Fleet Token" } CustomTextField { id: fleetToken; objectName: "fleetToken"; textFieldwidth: 100; lowLimit: 0; upLimit: 999999999 } }
    SettingsCheck { id: sendLocalEvents; objectName: "sendLocalEvents"; checkText: "Send Local Events" }
    SettingsText { text: "*Enable Send Local Events for KestrowLive Cloud Storage, disable for Geotab"; font.italic: true }

    SettingsCheck { id: videoEnabled; objectName: "videoEnabled"; checkText: "Live Video Enabled" }
    Row { spacing: 8; Label { text: "Host" } CustomTextField { id: videoHost; objectName: "videoHost"; textFieldwidth: 220 } }
    Row { spacing: 8; Label { text: "Port" } PortField { id: videoPort; objectName: "videoPort" } }

    Section { text: "Wi-Fi Network Settings" }
    SettingsCheck { id: wifiEnabled; objectName: "wifiEnabled"; checkText: "Wifi Enabled" }
    Row { spacing: 8; Label { text: "WiFi SSID" } CustomTextField { id: wifiSsid; objectName: "wifiSsid"; textFieldwidth: 220 } }
    Row {
        spacing: 8
        z: 3
        Label { text: "WiFiAuth Mode" }
        CustomComboBox { id: wifiAuth; objectName: "wifiAuth"; dropDownHeight: 82; listModel: SettingsRules.authModeList }
    }
    Row {
        spacing: 8
        Label { text: "Wifi Password" }
        CustomTextField {
            id: wifiPassword
            objectName: "wifiPassword"
            textFieldwidth: 220
            echoMode: showPassword.plain ? TextInput.Normal : TextInput.Password
        }
        CustomButton {
            id: showPassword
            objectName: "showPasswordButton"
            property bool plain: false
            buttonWidth: 60
            text: plain ? "Hide" : "Show"
            onButtonClicked: plain = !plain
        }
    }
    Row {
        spacing: 8
        z: 2
        Label { text: "IP Address Type" }
        CustomComboBox { id: wifiAddressType; objectName: "wifiAddressType"; dropDownHeight: 42; listModel: SettingsRules.addressTypeList }
    }
    Row { spacing: 8; Label { text: "IP Address" } AddressField { id: wifiAddress; objectName: "wifiAddress"; readOnly: wifiAddressType.value !== 1 } }
    Row { spacing: 8; Label { text: "Subnetmask" } AddressField { id: wifiNetmask; objectName: "wifiNetmask"; readOnly: wifiAddressType.value !== 1 } }
    Row { spacing: 8; Label { text: "Default gateway" } AddressField { id: wifiGateway; objectName: "wifiGateway"; readOnly: wifiAddressType.value !== 1 } }
    SettingsCheck { id: mobileEnabled; objectName: "mobileEnabled"; checkText: "4G Mobile Network Enabled" }
    Row { spacing: 8; Label { text: "APN" } CustomTextField { id: apn; objectName: "apn"; textFieldwidth: 220 } }

    Section { text: "LAN Network Settings" }
    Row {
        spacing: 8
        z: 1
        Label { text: "IP Address Type" }
        CustomComboBox { id: lanAddressType; objectName: "lanAddressType"; dropDownHeight: 42; listModel: SettingsRules.addressTypeList }
    }
    Row { spacing: 8; Label { text: "IP Address" } AddressField { id: lanAddress; objectName: "lanAddress"; readOnly: lanAddressType.value !== 1 } }
    Row { spacing: 8; Label { text: "Subnetmask" } AddressField { id: lanNetmask; objectName: "lanNetmask"; readOnly: lanAddressType.value !== 1 } }
    Row { spacing: 8; Label { text: "Default gateway" } AddressField { id: lanGateway; objectName: "lanGateway"; readOnly: lanAddressType.value !== 1 } }
    Row { spacing: 8; Label { text: "DNS Address" } AddressField { id: lanDns; objectName: "lanDns"; readOnly: lanAddressType.value !== 1 } }
}
