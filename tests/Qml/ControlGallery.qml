import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import "qrc:/Qml" as App
import "qrc:/Qml/Controls"
import "qrc:/Qml/Charts"

// Every shared control and style in one window, for the screenshot.
Window {
    id: gallery
    width: 900
    height: 620
    color: oemManager.darkGray
    title: "Controls"

    ListModel {
        id: tableRows
        ListElement { fileName: "2024_03_15_10_00_00.nvr"; vehicle: "Truck 12" }
        ListElement { fileName: "2024_03_15_10_05_00.nvr"; vehicle: "<b>Van 3</b>" }
        ListElement { fileName: "2024_03_15_10_10_00.nvr"; vehicle: "Truck 12" }
    }

    ExclusiveGroup { id: units }

    Column {
        x: 12
        y: 12
        spacing: 10

        Row {
            spacing: 8
            HeaderToggleButton { text: "Metadata"; isToggled: true }
            HeaderToggleButton { text: "Storage" }
            ImageButton { width: 34; height: 34; padding: 6; image: "qrc:/Qml/images/Images/GeneralSettings.svg"; tooltip: "Settings" }
            ImageToggleButton {
                width: 34; height: 34; padding: 6; isToggled: true
                image: "qrc:/Qml/images/Images/ArrowDownSmall.svg"
                toggleImage: "qrc:/Qml/images/Images/ArrowUpSmall.svg"
                background: oemManager.lightGray
            }
            PopupSlider {
                width: 34; height: 34
                image: "qrc:/Qml/images/Images/NetworkSettings.svg"
                minimumValue: 0; maximumValue: 100; stepSize: 1; value: 50
            }
        }

        Row {
            spacing: 8
            CustomButton { text: "Save To Local" }
            CustomButton { text: "Format SD"; buttonWidth: 90 }
            CustomImageButton { imageSource: "qrc:/Qml/images/Images/ArrowUpSmall.svg" }
            CustomImageButton { text: "..." }
            Button { text: "Dark Button"; style: App.Style.darkButtonStyle }
            Button { text: "With Icon"; iconSource: "qrc:/Qml/images/Images/EventSettings.svg"; style: App.Style.darkButtonStyle; width: 120 }
        }

        Row {
            spacing: 12
            CustomCheckBox { checkText: "G-Force events"; checked: true; labelColor: "white"; indicatorColor: oemManager.accentColor }
            CustomCheckBox { checkText: "Driver events"; labelColor: "white" }
            CustomRadioButton { lblTxt: "MPH"; group: units; checked: true }
            CustomRadioButton { lblTxt: "KPH"; group: units }
        }

        Row {
            spacing: 12
            CustomComboBox {
                listModel: [{ name: "<All Vehicles>", value: -1 }, { name: "Truck 12", value: 12 }]
                value: 12
            }
            ValueComboBox {
                width: 140
                model: modelFromStringList(["Off;0", "On;1", "Auto;2"])
                currentValue: 1
            }
            CustomTextField { text: "4525"; textFieldwidth: 80; lowLimit: 1; upLimit: 65535 }
            TextField { text: "required"; style: App.Style.requiredTextStyle }
            TextField { text: "default"; style: App.Style.defaultTextStyle }
        }

        Row {
            spacing: 12
            Datepicker { selectedDate: new Date(2024, 2, 15) }
            Timepicker { Component.onCompleted: setSelectedTime(11, 59, false) }
            NiceTimePicker {}
            CustomSlider { width: 160; minimumValue: 0; maximumValue: 1000; stepSize: 1; sliderVal: 400 }
        }

        Row {
            spacing: 12
            ProgressBar { width: 200; indeterminate: true; style: App.Style.indtProgressStyle }
            ProgressBar { width: 200; minimumValue: 0; maximumValue: 100; value: 60; style: App.Style.indtProgressStyle }
        }

        Row {
            spacing: 12
            TableView {
                width: 360
                height: 110
                model: tableRows
                style: App.Style.tableViewStyle
                TableViewColumn { role: "fileName"; title: "Filename"; width: 220 }
                TableViewColumn { role: "vehicle"; title: "Vehicle Name"; width: 120 }
                Component.onCompleted: selection.select(0)
            }
            CollapsibleListView { }
            CustomScrollView {
                width: 120
                height: 110
                Rectangle { width: 240; height: 240; color: oemManager.mediumGray }
            }
        }

        Row {
            spacing: 12
            LineChart {
                objectName: "galleryLineChart"
                width: 300
                height: 120
                seriesColors: ["rgba(255,51,51,1)", "rgba(0,255,0,1)", "rgba(0,150,250,1)"]
                Component.onCompleted: {
                    for (var i = 0; i < 50; ++i)
                        appendSample([Math.sin(i / 5) * 1.5, Math.cos(i / 7), 0.3 - i / 40])
                }
            }
            BarChart {
                width: 200
                height: 120
                animationDuration: 0
                labels: ["Ann", "Bob"]
                datasets: [
                    { fillColor: "rgba(51,153,255,1)", data: [3, 5] },
                    { fillColor: "rgba(230,184,0,1)", data: [7, 2] },
                    { fillColor: "rgba(204,0,0,1)", data: [1, 4] }
                ]
            }
            PieChart {
                width: 120
                height: 120
                animationDuration: 0
                values: [8, 9, 5]
                colors: ["rgba(51,153,255,1)", "rgba(230,184,0,1)", "rgba(204,0,0,1)"]
            }
        }
    }

    Menu {
        id: contextMenu
        style: App.Style.contextMenuStyle
        MenuItem { text: "&Play" }
        MenuItem { text: "Export && Save" }
    }
}
