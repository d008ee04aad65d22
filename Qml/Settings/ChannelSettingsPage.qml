import QtQuick 2.15
import "../Controls"
import "PageFunctions.js" as P
import "SettingsRules.js" as SettingsRules

// Recording settings of the four camera channels.
Column {
    id: page

    property bool inView: false
    property var settingsWindow: null
    property bool __finished: false

    function block(channel) {
        return channels.itemAt(channel)
    }

    function readKeys() {
        for (var n = 0; n < 4; ++n) {
            var b = block(n)
            var prefix = "Channels." + n
            b.enable.checked = SettingsRules.boolOf(P.getValue(prefix + ".Enabled", n < 2))
            b.readFps = P.toInt(P.getValue(prefix + ".MainFPS", 7))
            b.drivingFps.text = String(b.readFps)
            b.readParkingFps = P.toInt(P.getValue(prefix + ".ParkingFPS", 1))
            b.parkingFps.text = String(b.readParkingFps)
            b.drivingQuality.value = P.toInt(P.getValue(prefix + ".MainQuality", 0))
            b.parkingQuality.value = P.toInt(P.getValue(prefix + ".ParkingQuality", 0))
            b.microphone.value = SettingsRules.microphoneValue(P.getValue(prefix + ".Audio", n === 0 ? 0 : 3))
        }
    }

    // A frame rate outside 1 to 30 is not written; the value read stays.
    function fpsOf(text, readValue) {
        return SettingsRules.isWholeInRange(text, 1, 30) ? P.toInt(text) : readValue
    }

    function writeKeys() {
        for (var n = 0; n < 4; ++n) {
            var b = block(n)
            var prefix = "Channels." + n
            P.setValue(prefix + ".Enabled", b.enable.checked)
            P.setValue(prefix + ".Record", b.enable.checked ? 1 : 0)
            P.setValue(prefix + ".MainFPS", fpsOf(b.drivingFps.text, b.readFps))
            P.setValue(prefix + ".MainQuality", b.drivingQuality.value)
            P.setValue(prefix + ".ParkingFPS", fpsOf(b.parkingFps.text, b.readParkingFps))
            P.setValue(prefix + ".ParkingQuality", b.parkingQuality.value)
            P.setValue(prefix + ".Audio", b.microphone.value)
        }
    }

    function finish() {
        writeKeys()
        __finished = true
    }

    spacing: 10
    Component.onCompleted: readKeys()
    Component.onDestruction: {
        if (!__finished)
            writeKeys()
    }

    component Label: SettingsText {
        width: 150
        anchors.verticalCenter: parent.verticalCenter
    }

    SettingsHeading { text: "Channel Settings" }

    Repeater {
        id: channels
        model: 4
        delegate: Column {
            id: channelBlock
            objectName: "channel" + (index + 1)
            property alias enable: enableBox
            property alias drivingFps: drivingFpsField
            property alias parkingFps: parkingFpsField
            property alias drivingQuality: drivingQualityList
            property alias parkingQuality: parkingQualityList
            property alias microphone: microphoneList
            property int readFps: 7
            property int readParkingFps: 1
            spacing: 6
            z: 4 - index

            SettingsHeading { text: "Channel " + (index + 1); font.pixelSize: 13 }
            SettingsCheck { id: enableBox; objectName: "enable"; checkText: "Enable" }
            Row {
                spacing: 8
                Label { text: "Driving  FPS (0-30)" }
                CustomTextField { id: drivingFpsField; objectName: "drivingFps"; lowLimit: 1; upLimit: 30 }
                Label { text: "Driving Quality"; width: 110 }
                CustomComboBox {
                    id: drivingQualityList
                    objectName: "drivingQuality"
                    comboWidth: 110
                    dropDownHeight: 102
                    listModel: SettingsRules.qualityList
                }
            }
            Row {
                spacing: 8
                z: -1
                Label { text: "Parking FPS (0-30)" }
                CustomTextField { id: parkingFpsField; objectName: "parkingFps"; lowLimit: 1; upLimit: 30 }
                Label { text: "Parking Quality"; width: 110 }
                CustomComboBox {
                    id: parkingQualityList
                    objectName: "parkingQuality"
                    comboWidth: 110
                    dropDownHeight: 102
                    listModel: SettingsRules.qualityList
                }
            }
            Row {
                spacing: 8
                z: -2
                visible: index !== 0
                Label { text: "Microphone" }
                CustomComboBox {
                    id: microphoneList
                    objectName: "microphone"
                    comboWidth: 80
                    dropDownHeight: 42
                    listModel: SettingsRules.microphoneList
                }
            }
        }
    }
}
