import QtQuick 2.15
import net.varnetsoftware.nvr 1.0
import "../Controls"
import "PageFunctions.js" as P
import "SettingsRules.js" as SettingsRules

// Identity, display and power settings of the recorder.
Column {
    id: page

    /// Shown in the window's scroll area: only then does it warn.
    property bool inView: false
    property var settingsWindow: null
    property bool __finished: false

    function cautionIfLong(minutes) {
        if (inView && settingsWindow && SettingsRules.durationNeedsCaution(minutes))
            settingsWindow.showCaution()
    }

    function zoneChoices(stored) {
        var zones = timezoneDb.getAllTimezones()
        var list = []
        var count = zones ? zones.length : 0
        for (var i = 0; i < count; ++i)
            list.push(zones[i])
        // A zone the table lacks stays the card's choice, as an entry of its own.
        if (SettingsRules.indexOfName(list, stored) < 0)
            list.unshift({ name: stored, value: -1 })
        return list
    }

    function readKeys() {
        vehicle.text = SettingsRules.textOf(P.getValue("IdInfo.DvrName", ""), "")
        driverName.text = SettingsRules.textOf(P.getValue("IdInfo.DriverName", ""), "")
        driverId.text = SettingsRules.textOf(P.getValue("IdInfo.DriverId", ""), "")
        backlightHigh.value = P.toInt(P.getValue("System.BacklightHigh", 800))
        backlightLow.value = P.toInt(P.getValue("System.BacklightLow", 100))
        displaySpeed.checked = SettingsRules.boolOf(P.getValue("System.DisplaySpeed", true))
        overlaySpeed.checked = SettingsRules.boolOf(P.getValue("Overlay.ShowSpeed", false))
        var zone = SettingsRules.textOf(P.getValue("General.TimeZone", "US/Eastern"), "US/Eastern")
        var zones = zoneChoices(zone)
        timezone.listModel = zones
        timezone.value = zones[SettingsRules.indexOfName(zones, zone)].value
        parkingDuration.value = P.toInt(P.getValue("General.IgnitionShutdownDelay", 60))
        downloadDuration.value = P.toInt(P.getValue("Servers.Tev.ShutdownDelay", 0))
        cautionIfLong(parkingDuration.value)
        cautionIfLong(downloadDuration.value)
    }

    function writeKeys() {
        P.setValue("IdInfo.DvrName", vehicle.text)
        P.setValue("IdInfo.DriverName", driverName.text)
        P.setValue("IdInfo.DriverId", driverId.text)
        P.setValue("System.BacklightHigh", P.toInt(backlightHigh.value))
        P.setValue("System.BacklightLow", P.toInt(backlightLow.value))
        P.setValue("System.DisplaySpeed", displaySpeed.checked)
        P.setValue("Overlay.ShowSpeed", overlaySpeed.checked)
        P.setValue("General.TimeZone", timezone.selectedText)
        P.setValue("General.IgnitionShutdownDelay", parkingDuration.value)
        P.setValue("Servers.Tev.ShutdownDelay", downloadDuration.value)
    }

    function finish() {
        writeKeys()
        __finished = true
    }

    spacing: 8
    Component.onCompleted: readKeys()
    Component.onDestruction: {
        if (!__finished)
            writeKeys()
    }

    QmlTimezoneDb { id: timezoneDb }

    component Label: SettingsText {
        width: 190
        anchors.verticalCenter: parent.verticalCenter
    }

    SettingsHeading { text: "General Settings" }

    SettingsHeading { text: "ID Settings"; font.pixelSize: 13 }
    Row {
        spacing: 8
        Label { text: "Vehicle" }
        CustomTextField { id: vehicle; objectName: "vehicle"; textFieldwidth: 220 }
    }
    Row {
        spacing: 8
        Label { text: "Driver Name" }
        CustomTextField { id: driverName; objectName: "driverName"; textFieldwidth: 220 }
    }
    Row {
        spacing: 8
        Label { text: "Driver ID:" }
        CustomTextField { id: driverId; objectName: "driverId"; textFieldwidth: 220 }
    }

    SettingsHeading { text: "System Settings"; font.pixelSize: 13 }
    Row {
        spacing: 8
        Label { text: "LCD Backlight: Day Mode" }
        CustomSlider {
            id: backlightHigh
            objectName: "backlightHigh"
            width: 220
            minimumValue: 0
            maximumValue: 1000
            stepSize: 1
        }
        SettingsText { objectName: "backlightHighText"; text: Math.round(backlightHigh.value) }
    }
    Row {
        spacing: 8
        Label { text: "LCD Backlight: Night Mode" }
        CustomSlider {
            id: backlightLow
            objectName: "backlightLow"
            width: 220
            minimumValue: 0
            maximumValue: 1000
            stepSize: 2
        }
        SettingsText { objectName: "backlightLowText"; text: Math.round(backlightLow.value) }
    }
    SettingsCheck { id: displaySpeed; objectName: "displaySpeed"; checkText: "Display speed on LCD" }
    SettingsCheck { id: overlaySpeed; objectName: "overlaySpeed"; checkText: "Overlay speed on video" }

    Row {
        spacing: 8
        z: 3
        Label { text: "Timezone:" }
        CustomComboBox {
            id: timezone
            objectName: "timezone"
            comboWidth: 260
            dropDownHeight: 200
        }
    }
    Row {
        spacing: 8
        z: 2
        Label { text: "Parking Duration:" }
        CustomComboBox {
            id: parkingDuration
            objectName: "parkingDuration"
            listModel: SettingsRules.durationList
            dropDownHeight: 160
            onComboValueChange: page.cautionIfLong(value)
        }
    }
    Row {
        spacing: 8
        z: 1
        Label { text: "File Download Duration:" }
        CustomComboBox {
            id: downloadDuration
            objectName: "downloadDuration"
            listModel: SettingsRules.durationList
            dropDownHeight: 160
            onComboValueChange: page.cautionIfLong(value)
        }
    }
}
