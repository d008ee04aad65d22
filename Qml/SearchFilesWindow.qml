import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import net.varnetsoftware.nvr 1.0
import "."
import "Controls"
import "SearchLogic.js" as SearchLogic

// Search of the server's recordings by driver, vehicle, period, classification,
// description and events; the file list shows the days found.
Window {
    id: searchWindow
    objectName: "searchFilesWindow"

    /// The filter of the last search, handed to the connection.
    property FileSearchFilter filter: FileSearchFilter {}
    property var driverChoices: []
    property var vehicleChoices: []
    property var classificationChoices: []
    readonly property var presetChoices: {
        var list = []
        for (var i = 0; i < SearchLogic.presetNames.length; ++i)
            list.push({ name: SearchLogic.presetNames[i], value: i })
        return list
    }

    /// A search was sent; the file list switches to its server view.
    signal searchStarted()

    title: "Search"
    width: 486
    height: 420
    minimumWidth: 486
    minimumHeight: 420
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: oemManager.darkGray

    function customTime(datePicker, timePicker) {
        var time = timePicker.getSelectedTime()
        return SearchLogic.atTime(datePicker.selectedDate, time.getHours(), time.getMinutes())
    }

    function choices() {
        return {
            driverValue: driverChoice.value,
            driverText: driverChoice.selectedText,
            vehicleValue: vehicleChoice.value,
            vehicleText: vehicleChoice.selectedText,
            custom: customRadio.checked,
            preset: presetChoice.value,
            customStart: customTime(startDate, startTime),
            customEnd: customTime(endDate, endTime),
            classificationValue: classificationChoice.value,
            description: descriptionField.text,
            gForce: gForceBox.checked,
            panicButton: panicBox.checked,
            speed: speedBox.checked,
            parking: parkingBox.checked
        }
    }

    /// Fills the filter from the choices, asks for the days it matches and closes.
    function search() {
        var fresh = filterComponent.createObject(searchWindow)
        SearchLogic.applyValues(fresh, SearchLogic.searchFilterValues(choices(), new Date()))
        var previous = filter
        filter = fresh
        if (previous)
            previous.destroy()
        tevConnection.getRecordDays(filter)
        searchStarted()
        close()
    }

    ComboBoxObject { id: choiceLists }

    Component {
        id: filterComponent
        FileSearchFilter {}
    }

    Connections {
        target: tevConnection
        function onDvrNamesReceived(dvrNameList) {
            searchWindow.vehicleChoices = choiceLists.insertItem(dvrNameList, 0, -1, "<All Vehicles>")
        }
        function onDriverNamesReceived(driverNameList) {
            searchWindow.driverChoices = choiceLists.insertItem(driverNameList, 0, -1, "<All Drivers>")
        }
        function onClassificationsReceived(classificationList) {
            searchWindow.classificationChoices = choiceLists.insertItem(classificationList, 0, -1,
                                                                        "<All Classifications>")
        }
    }

    Component.onCompleted: {
        vehicleChoices = choiceLists.insertItem([], 0, -1, "<All Vehicles>")
        driverChoices = choiceLists.insertItem([], 0, -1, "<All Drivers>")
        classificationChoices = choiceLists.insertItem([], 0, -1, "<All Classifications>")
        tevConnection.getDvrNames()
        tevConnection.getDriverNames()
        tevConnection.getClassifications()
    }

    component FieldLabel: Text {
        width: 90
        height: 26
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
    }

    ExclusiveGroup { id: timeGroup }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Row {
            z: 7
            spacing: 6
            FieldLabel { text: "Driver" }
            CustomComboBox {
                id: driverChoice
                objectName: "driverChoice"
                comboWidth: 250
                dropDownHeight: 120
                value: -1
                listModel: searchWindow.driverChoices
            }
        }
        Row {
            z: 6
            spacing: 6
            FieldLabel { text: "Vehicle" }
            CustomComboBox {
                id: vehicleChoice
                objectName: "vehicleChoice"
                comboWidth: 250
                dropDownHeight: 120
                value: -1
                listModel: searchWindow.vehicleChoices
            }
        }
        Row {
            // An open calendar covers the rows above and beside it.
            z: startDate.calendarVisible || endDate.calendarVisible ? 8 : 5
            spacing: 6
            FieldLabel { text: "Time" }
            Column {
                spacing: 6
                Row {
                    spacing: 6
                    CustomRadioButton {
                        id: presetRadio
                        objectName: "presetRadio"
                        lblTxt: "Preset Date/Time"
                        rectWidth: 160
                        group: timeGroup
                        checked: true
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    CustomComboBox {
                        id: presetChoice
                        objectName: "presetChoice"
                        comboWidth: 150
                        dropDownHeight: 84
                        value: SearchLogic.AnyTime
                        listModel: searchWindow.presetChoices
                        enabled: presetRadio.checked
                        opacity: enabled ? 1 : 0.5
                    }
                }
                CustomRadioButton {
                    id: customRadio
                    objectName: "customRadio"
                    lblTxt: "Custom Date/Time"
                    rectWidth: 160
                    group: timeGroup
                }
                Row {
                    z: startDate.calendarVisible ? 1 : 0
                    spacing: 6
                    enabled: customRadio.checked
                    opacity: enabled ? 1 : 0.5
                    FieldLabel { text: "Start"; width: 40 }
                    Datepicker {
                        id: startDate
                        objectName: "startDate"
                        dateFormat: "MM/dd/yyyy"
                        calButType: "Start"
                        // Opens over the fields on its right, inside the window.
                        offsetX: 80
                        offsetY: 142
                    }
                    Timepicker {
                        id: startTime
                        objectName: "startTime"
                    }
                }
                Row {
                    spacing: 6
                    enabled: customRadio.checked
                    opacity: enabled ? 1 : 0.5
                    FieldLabel { text: "End"; width: 40 }
                    Datepicker {
                        id: endDate
                        objectName: "endDate"
                        dateFormat: "MM/dd/yyyy"
                        calButType: "End"
                        offsetX: 80
                        offsetY: 107
                    }
                    Timepicker {
                        id: endTime
                        objectName: "endTime"
                        Component.onCompleted: setSelectedTime(11, 59, "PM")
                    }
                }
            }
        }
        Row {
            z: 4
            spacing: 6
            FieldLabel { text: "Classification" }
            CustomComboBox {
                id: classificationChoice
                objectName: "classificationChoice"
                comboWidth: 250
                dropDownHeight: 100
                value: -1
                listModel: searchWindow.classificationChoices
            }
        }
        Row {
            z: 3
            spacing: 6
            FieldLabel { text: "Description" }
            CustomTextField {
                id: descriptionField
                objectName: "descriptionField"
                textFieldwidth: 250
            }
        }
        Row {
            z: 2
            spacing: 12
            FieldLabel { text: "Events" }
            CustomCheckBox {
                id: gForceBox
                objectName: "gForceBox"
                checkText: "G-Force"
                labelColor: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            CustomCheckBox {
                id: panicBox
                objectName: "panicBox"
                checkText: "Panic Button"
                labelColor: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            CustomCheckBox {
                id: speedBox
                objectName: "speedBox"
                checkText: "Speed"
                labelColor: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            CustomCheckBox {
                id: parkingBox
                objectName: "parkingBox"
                checkText: "Parking"
                labelColor: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    CustomButton {
        objectName: "startSearchButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        text: "Search"
        buttonWidth: 100
        onButtonClicked: searchWindow.search()
        onKeyEnterPressed: searchWindow.search()
    }
}
