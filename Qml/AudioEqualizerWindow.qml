import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Window 2.15
import "Controls"
import "."

// The equalizer editor. Every change reaches the equalizer at once (and
// through its signals the playing engine); the opener saves it on closing.
Window {
    id: equalizerWindow

    /// The view's AudioEqualizer.
    property var equalizer: null

    function reset() {
        if (!equalizer)
            return
        equalizer.preAmp.value = 10
        var bands = equalizer.bands
        for (var i = 0; i < bands.length; ++i)
            bands[i].value = 0
    }

    objectName: "equalizerWindow"
    title: qsTr("Audio Equalizer")
    width: 600
    height: 400
    minimumWidth: 600
    minimumHeight: 400
    maximumWidth: 600
    maximumHeight: 400
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    color: oemManager.darkGray

    CustomCheckBox {
        id: enabledBox
        objectName: "enabledBox"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 14
        checkText: qsTr("Equalizer Enabled")
        labelColor: "white"
        indicatorColor: oemManager.accentColor
        showSelected: false
        onCheckChanged: {
            if (equalizerWindow.equalizer)
                equalizerWindow.equalizer.enabled = checked
        }
    }

    // A click sets `checked` itself; this keeps it following the equalizer after that.
    Binding {
        target: enabledBox
        property: "checked"
        value: equalizerWindow.equalizer ? equalizerWindow.equalizer.enabled : false
    }

    Row {
        id: sliders
        objectName: "sliders"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: enabledBox.bottom
        anchors.bottom: buttons.top
        anchors.margins: 12
        spacing: 1

        EqSlider {
            objectName: "preAmpSlider"
            width: 50
            height: sliders.height
            band: equalizerWindow.equalizer ? equalizerWindow.equalizer.preAmp : null
        }
        Rectangle {
            width: 1
            height: sliders.height
            color: oemManager.lightGray
        }
        Repeater {
            model: equalizerWindow.equalizer ? equalizerWindow.equalizer.bands : []
            EqSlider {
                objectName: "bandSlider" + index
                width: 50
                height: sliders.height
                band: modelData
            }
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        spacing: 10

        Button {
            objectName: "resetButton"
            text: qsTr("Reset")
            style: Style.darkButtonStyle
            onClicked: equalizerWindow.reset()
        }
        Button {
            objectName: "closeButton"
            text: qsTr("Close")
            style: Style.darkButtonStyle
            onClicked: equalizerWindow.close()
        }
    }
}
