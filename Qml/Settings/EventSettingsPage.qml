import QtQuick 2.15
import QtQuick.Controls 1.4
import "../Controls"
import "PageFunctions.js" as P
import "SettingsRules.js" as SettingsRules

// Event triggers of the recorder: driver buttons, speed, sensor inputs,
// G-sensor thresholds and the Mobileye warnings.
Column {
    id: page

    property bool inView: false
    property var settingsWindow: null
    property bool __finished: false
    /// null until the file is read; then true for MPH, false for KPH.
    property var mphChosen: null
    /// The Mobileye keys were in the working copy at the last reading.
    property bool mobileyePresent: false
    property var readThresholds: ({})

    readonly property var axes: ["X", "Y", "Z"]
    readonly property var basicDefaults: [0.8, 0.8, 2.0]
    readonly property var parkingDefaults: [0.2, 0.2, 1.2]
    readonly property var fatalDefaults: [1.0, 1.0, 2.6]

    /// Every change of the unit converts the threshold on show and is remembered
    /// in the application settings.
    function chooseUnit(mph) {
        if (mphChosen === mph)
            return
        mphChosen = mph
        mphChoice.checked = mph
        kphChoice.checked = !mph
        speedThreshold.text = String(SettingsRules.speedConverted(speedThreshold.text, mph))
        settingsManager.persistantSettings.setValue("speedInKph", !mph)
    }

    function readTrigger(list, key) {
        list.value = P.toInt(P.getValue(key, -1))
    }

    function thresholdText(value) {
        var number = P.toFloat(value)
        return isFinite(number) ? number.toFixed(2) : "0.00"
    }

    function readKeys() {
        panicEnabled.checked = SettingsRules.boolOf(P.getValue("Event.PanicButton.Enabled", true))
        readTrigger(panicOutput, "Event.Sensor.8.TriggerOutput")
        panicCloud.checked = SettingsRules.boolOf(P.getValue("Event.Sensor.8.SendToCloud", false))
        externalEnabled.checked = SettingsRules.boolOf(P.getValue("Event.Sensor.4.Enabled", false))
        readTrigger(externalOutput, "Event.Sensor.4.TriggerOutput")
        externalCloud.checked = SettingsRules.boolOf(P.getValue("Event.Sensor.4.SendToCloud", false))

        // The unit the user last chose in this program, taken before the file's
        // unit is shown and remembered.
        var preferKph = SettingsRules.boolOf(settingsManager.persistantSettings.value("speedInKph"))
        speedEnabled.checked = SettingsRules.boolOf(P.getValue("Event.HighSpeed.Enabled", false))
        var mph = SettingsRules.unitIsMph(P.getValue("System.SpeedUnit", 1))
        chooseUnit(mph)
        speedThreshold.text = String(SettingsRules.speedShown(P.getValue("Event.HighSpeed.Threshold", 112.65), mph))
        chooseUnit(!preferKph)
        readTrigger(speedOutput, "Event.HighSpeed.TriggerOutput")
        speedCloud.checked = SettingsRules.boolOf(P.getValue("Event.HighSpeed.SendToCloud", false))

        for (var s = 0; s < 4; ++s) {
            var row = sensors.itemAt(s)
            var prefix = "Event.Sensor." + s
            row.enable.checked = SettingsRules.boolOf(P.getValue(prefix + ".Enabled", false))
            row.sensorName.text = SettingsRules.textOf(P.getValue(prefix + ".Name", "Sensor #" + (s + 1)), "")
            row.shortName.text = SettingsRules.textOf(P.getValue(prefix + ".ShortName", "S" + (s + 1)), "")
            readTrigger(row.output, prefix + ".TriggerOutput")
            row.cloud.checked = SettingsRules.boolOf(P.getValue(prefix + ".SendToCloud", false))
        }
        buzzer.checked = SettingsRules.boolOf(P.getValue("Event.BuzzerEnabled", true))

        gSensorEnabled.checked = SettingsRules.boolOf(P.getValue("Event.Accelerometer.Enabled", true))
        var read = {}
        for (var a = 0; a < 3; ++a) {
            var axis = axes[a]
            axisTable.itemAt(a).enabledBox.checked =
                    SettingsRules.boolOf(P.getValue("Event.Accelerometer.Enable." + axis, true))
            var keys = ["Threshold", "ParkingThreshold", "FatalThreshold"]
            var defaults = [basicDefaults[a], parkingDefaults[a], fatalDefaults[a]]
            for (var k = 0; k < 3; ++k) {
                var key = "Event.Accelerometer." + keys[k] + "." + axis
                read[key] = P.getValue(key, defaults[k])
                axisTable.itemAt(a).field(k).text = thresholdText(read[key])
            }
        }
        readThresholds = read
        readTrigger(basicOutput, "Event.Accelerometer.TriggerOutput")
        readTrigger(fatalOutput, "Event.Accelerometer.FatalTriggerOutput")
        basicCloud.checked = SettingsRules.boolOf(P.getValue("Event.Accelerometer.SendToCloud", false))
        fatalCloud.checked = SettingsRules.boolOf(P.getValue("Event.Accelerometer.FatalSendToCloud", false))
        lockEvents.checked = SettingsRules.boolOf(P.getValue("Recording.LockEventFiles", false))

        mobileyePresent = P.valueExists("Peripherals.Mobileye.Enabled")
        mobileyeEnabled.checked = SettingsRules.boolOf(P.getValue("Peripherals.Mobileye.Enabled", false))
        laneDeparture.checked = SettingsRules.boolOf(P.getValue("Event.Adas.LaneDeparture.Enabled", false))
        laneDepartureCloud.checked = SettingsRules.boolOf(P.getValue("Event.Adas.LaneDeparture.SendToCloud", false))
        forwardCollision.checked = SettingsRules.boolOf(P.getValue("Event.Adas.ForwardCollision.Enabled", false))
        forwardCollisionCloud.checked = SettingsRules.boolOf(P.getValue("Event.Adas.ForwardCollision.SendToCloud", false))
        pedestrian.checked = SettingsRules.boolOf(P.getValue("Event.Adas.Pedestrian.Enabled", false))
        pedestrianCloud.checked = SettingsRules.boolOf(P.getValue("Event.Adas.Pedestrian.SendToCloud", false))
        adasSpeed.value = P.toInt(P.getValue("Event.Adas.SpeedThreshold", 0))
    }

    function writeKeys() {
        P.setValue("Event.PanicButton.Enabled", panicEnabled.checked)
        P.setValue("Event.Sensor.8.TriggerOutput", panicOutput.value)
        P.setValue("Event.Sensor.8.SendToCloud", panicCloud.checked)
        P.setValue("Event.Sensor.4.Enabled", externalEnabled.checked)
        P.setValue("Event.Sensor.4.TriggerOutput", externalOutput.value)
        P.setValue("Event.Sensor.4.SendToCloud", externalCloud.checked)

        P.setValue("Event.HighSpeed.Enabled", speedEnabled.checked)
        if (mphChosen !== null) {
            P.setValue("System.SpeedUnit", SettingsRules.storedUnit(mphChosen))
            if (SettingsRules.isWholeInRange(speedThreshold.text, 0, 999))
                P.setValue("Event.HighSpeed.Threshold", SettingsRules.speedStored(speedThreshold.text, mphChosen))
        }
        P.setValue("Event.HighSpeed.TriggerOutput", speedOutput.value)
        P.setValue("Event.HighSpeed.SendToCloud", speedCloud.checked)

        for (var s = 0; s < 4; ++s) {
            var row = sensors.itemAt(s)
            var prefix = "Event.Sensor." + s
            P.setValue(prefix + ".Enabled", row.enable.checked)
            P.setValue(prefix + ".Name", row.sensorName.text)
            P.setValue(prefix + ".ShortName", row.shortName.text)
            P.setValue(prefix + ".TriggerOutput", row.output.value)
            P.setValue(prefix + ".SendToCloud", row.cloud.checked)
        }
        P.setValue("Event.BuzzerEnabled", buzzer.checked)

        P.setValue("Event.Accelerometer.Enabled", gSensorEnabled.checked)
        for (var a = 0; a < 3; ++a) {
            var axis = axes[a]
            P.setValue("Event.Accelerometer.Enable." + axis, axisTable.itemAt(a).enabledBox.checked)
            var keys = ["Threshold", "ParkingThreshold", "FatalThreshold"]
            for (var k = 0; k < 3; ++k) {
                var key = "Event.Accelerometer." + keys[k] + "." + axis
                var text = axisTable.itemAt(a).field(k).text
                // A threshold outside 0.0 to 6.0 is not written; the value read stays.
                if (SettingsRules.isDecimalInRange(text, 0, 6))
                    P.setValue(key, P.toFloat(text))
                else if (readThresholds[key] !== undefined)
                    P.setValue(key, readThresholds[key])
            }
        }
        P.setValue("Event.Accelerometer.TriggerOutput", basicOutput.value)
        P.setValue("Event.Accelerometer.FatalTriggerOutput", fatalOutput.value)
        P.setValue("Event.Accelerometer.SendToCloud", basicCloud.checked)
        P.setValue("Event.Accelerometer.FatalSendToCloud", fatalCloud.checked)
        P.setValue("Recording.LockEventFiles", lockEvents.checked)

        if (mobileyePresent || mobileyeEnabled.checked) {
            P.setValue("Peripherals.Mobileye.Enabled", mobileyeEnabled.checked)
            P.setValue("Event.Adas.LaneDeparture.Enabled", laneDeparture.checked)
            P.setValue("Event.Adas.LaneDeparture.SendToCloud", laneDepartureCloud.checked)
            P.setValue("Event.Adas.ForwardCollision.Enabled", forwardCollision.checked)
            P.setValue("Event.Adas.ForwardCollision.SendToCloud", forwardCollisionCloud.checked)
            P.setValue("Event.Adas.Pedestrian.Enabled", pedestrian.checked)
            P.setValue("Event.Adas.Pedestrian.SendToCloud", pedestrianCloud.checked)
            P.setValue("Event.Adas.SpeedThreshold", adasSpeed.value)
        }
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

    component Label: SettingsText {
        width: 210
        anchors.verticalCenter: parent.verticalCenter
    }
    component OutputList: CustomComboBox {
        comboWidth: 90
        dropDownHeight: 62
    }
    component CloudBox: SettingsCheck {
        anchors.verticalCenter: parent.verticalCenter
        checkText: "Send Clip To Cloud"
    }
    component SmallText: SettingsText {
        anchors.verticalCenter: parent.verticalCenter
    }

    SettingsHeading { text: "Event Settings" }

    Row {
        spacing: 8
        z: 20
        SettingsCheck { id: panicEnabled; objectName: "panicEnabled"; checkText: "Driver Event Button Enabled"; width: 300 }
        SmallText { text: "Trigger Output" }
        OutputList { id: panicOutput; objectName: "panicOutput"; listModel: SettingsRules.outputList }
        CloudBox { id: panicCloud; objectName: "panicCloud" }
    }
    Row {
        spacing: 8
        z: 19
        SettingsCheck { id: externalEnabled; objectName: "externalEnabled"; checkText: "External Driver Event Button Enabled"; width: 300 }
        SmallText { text: "Trigger Output" }
        OutputList { id: externalOutput; objectName: "externalOutput"; listModel: SettingsRules.outputList }
        CloudBox { id: externalCloud; objectName: "externalCloud" }
    }

    Row {
        spacing: 8
        z: 18
        SettingsCheck { id: speedEnabled; objectName: "speedEnabled"; checkText: "Speed Event Enabled"; width: 300 }
        SmallText { text: "Trigger Output" }
        OutputList { id: speedOutput; objectName: "speedOutput"; listModel: SettingsRules.outputList }
        CloudBox { id: speedCloud; objectName: "speedCloud" }
    }
    Row {
        spacing: 8
        leftPadding: 20
        SmallText { text: "Speed Threshold" }
        CustomTextField {
            id: speedThreshold
            objectName: "speedThreshold"
            lowLimit: 0
            upLimit: 999
        }
        CustomRadioButton {
            id: mphChoice
            objectName: "mphChoice"
            lblTxt: "MPH"
            rectWidth: 70
            onCheckedChanged: if (checked) page.chooseUnit(true)
        }
        CustomRadioButton {
            id: kphChoice
            objectName: "kphChoice"
            lblTxt: "KPH"
            rectWidth: 70
            onCheckedChanged: if (checked) page.chooseUnit(false)
        }
    }

    Repeater {
        id: sensors
        model: 4
        delegate: Row {
            objectName: "sensor" + (index + 1)
            property alias enable: enableBox
            property alias sensorName: nameField
            property alias shortName: shortField
            property alias output: outputList
            property alias cloud: cloudBox
            spacing: 8
            z: 10 - index
            SmallText { text: "S" + (index + 1); width: 24; font.bold: true }
            SettingsCheck { id: enableBox; objectName: "enable"; checkText: "Enable"; anchors.verticalCenter: parent.verticalCenter }
            SmallText { text: "Name" }
            CustomTextField { id: nameField; objectName: "name"; textFieldwidth: 110 }
            SmallText { text: "Short Name" }
            CustomTextField { id: shortField; objectName: "shortName"; textFieldwidth: 50 }
            SmallText { text: "Trigger Output" }
            OutputList { id: outputList; objectName: "output"; listModel: SettingsRules.outputList }
            CloudBox { id: cloudBox; objectName: "cloud" }
        }
    }

    SettingsCheck { id: buzzer; objectName: "buzzer"; checkText: "Audible Event Notification" }

    SettingsHeading { text: "G-Sensor"; font.pixelSize: 13 }
    SettingsCheck { id: gSensorEnabled; objectName: "gSensorEnabled"; checkText: "G-Sensor Enabled" }
    Row {
        spacing: 8
        Column {
            spacing: 6
            SettingsText { text: "Axis"; height: 20; font.bold: true }
            SettingsText { text: "Enabled"; height: 26 }
            SettingsText { text: "Basic"; height: 26 }
            SettingsText { text: "Parking"; height: 26 }
            SettingsText { text: "Critical"; height: 26 }
        }
        Repeater {
            id: axisTable
            model: 3
            delegate: Column {
                objectName: "axis" + page.axes[index]
                property alias enabledBox: axisEnabled
                function field(k) { return [basicField, parkingField, fatalField][k] }
                spacing: 6
                SettingsText { text: page.axes[index]; height: 20; font.bold: true }
                Item {
                    width: 60
                    height: 26
                    SettingsCheck { id: axisEnabled; objectName: "enabled"; anchors.verticalCenter: parent.verticalCenter }
                }
                CustomTextField { id: basicField; objectName: "basic"; validator: thresholdValidator }
                CustomTextField { id: parkingField; objectName: "parking"; validator: thresholdValidator }
                CustomTextField { id: fatalField; objectName: "critical"; validator: thresholdValidator }
            }
        }
    }
    DoubleValidator {
        id: thresholdValidator
        bottom: 0.0
        top: 6.0
        decimals: 2
        notation: DoubleValidator.StandardNotation
    }
    Row {
        spacing: 8
        z: 9
        SmallText { text: "Trigger Output"; width: 140 }
        SmallText { text: "Basic" }
        OutputList { id: basicOutput; objectName: "basicOutput"; listModel: SettingsRules.outputList }
        SmallText { text: "Critical" }
        OutputList { id: fatalOutput; objectName: "fatalOutput"; listModel: SettingsRules.outputList }
    }
    Row {
        spacing: 8
        SmallText { text: "Send Clip To Cloud"; width: 140 }
        SettingsCheck { id: basicCloud; objectName: "basicCloud"; checkText: "Basic" }
        SettingsCheck { id: fatalCloud; objectName: "fatalCloud"; checkText: "Critical" }
    }

    SettingsCheck { id: lockEvents; objectName: "lockEvents"; checkText: "Lock Event Files" }

    SettingsHeading { text: "Mobileye"; font.pixelSize: 13 }
    SettingsCheck { id: mobileyeEnabled; objectName: "mobileyeEnabled"; checkText: "Mobileye Enabled" }
    Row {
        spacing: 8
        SettingsCheck { id: laneDeparture; objectName: "laneDeparture"; checkText: "Lane Departure Warning"; width: 250 }
        CloudBox { id: laneDepartureCloud; objectName: "laneDepartureCloud" }
    }
    Row {
        spacing: 8
        SettingsCheck { id: forwardCollision; objectName: "forwardCollision"; checkText: "Forward Collision Warning"; width: 250 }
        CloudBox { id: forwardCollisionCloud; objectName: "forwardCollisionCloud" }
    }
    Row {
        spacing: 8
        SettingsCheck { id: pedestrian; objectName: "pedestrian"; checkText: "Pedestrian Collision Warning"; width: 250 }
        CloudBox { id: pedestrianCloud; objectName: "pedestrianCloud" }
    }
    Row {
        spacing: 8
        z: 1
        SmallText { text: "Speed Warning Threshold"; width: 250 }
        CustomComboBox {
            id: adasSpeed
            objectName: "adasSpeed"
            comboWidth: 170
            dropDownHeight: 120
            listModel: SettingsRules.adasSpeedList
        }
    }
    Item { width: 1; height: 130 }
}
