import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/Qml/Controls"

// The controls with their pop-ups open, for the screenshot.
Window {
    width: 620
    height: 340
    color: oemManager.darkGray
    title: "Pop-ups"

    function openAll() {
        datepicker.showCalendar()
        timepicker.toggleEditor()
        combo.openDropDown()
        volume.buttonClick()
    }

    Datepicker { id: datepicker; x: 12; y: 290; selectedDate: new Date(2024, 2, 15) }
    Timepicker { id: timepicker; x: 290; y: 12; Component.onCompleted: setSelectedTime(9, 30, true) }
    CustomComboBox {
        id: combo
        x: 290; y: 90
        listModel: [{ name: "<All Drivers>", value: -1 }, { name: "Ann", value: 1 }, { name: "Bob", value: 2 }]
        value: 1
    }
    PopupSlider {
        id: volume
        x: 520; y: 290; width: 30; height: 30
        image: "qrc:/Qml/images/Images/NetworkSettings.svg"
        minimumValue: 0.25; maximumValue: 1.75; stepSize: 0.25; value: 1.25
        showCenter: true
    }
}
