pragma Singleton
import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// Control styles shared by every window. Texts from outside (file names,
// server strings) pass through these delegates, so every one shows plain text.
QtObject {
    id: style

    property Component contextMenuStyle: MenuStyle {
        frame: Rectangle {
            color: oemManager.lightGray
            border.color: oemManager.lightGray
        }
        itemDelegate.background: Rectangle {
            color: styleData.selected ? oemManager.accentColor : oemManager.lightGray
        }
        itemDelegate.label: Text {
            // "&x" marks a mnemonic, "&&" a literal ampersand.
            text: styleData.text.replace(/&(.)/g, "$1")
            textFormat: Text.PlainText
            color: "white"
        }
    }

    property Component indtProgressStyle: ProgressBarStyle {
        background: Rectangle {
            color: "lightgray"
            radius: 2
            implicitWidth: 200
            implicitHeight: 20
        }
        progress: Rectangle {
            color: oemManager.accentColor
            radius: 2
            clip: true

            Item {
                anchors.fill: parent
                visible: control.indeterminate
                clip: true

                Row {
                    Repeater {
                        model: Math.ceil(control.width / 20) + 2
                        Rectangle {
                            width: 20
                            height: control.height
                            color: index % 2 ? "lightgray" : oemManager.accentColor
                        }
                    }
                    NumberAnimation on x {
                        from: -40
                        to: 0
                        duration: 2500
                        loops: Animation.Infinite
                        running: control.indeterminate
                    }
                }
            }
        }
    }

    property Component tableViewStyle: TableViewStyle {
        backgroundColor: oemManager.darkGray
        alternateBackgroundColor: oemManager.darkGray
        textColor: "white"
        frame: Rectangle {
            color: "transparent"
            border.color: oemManager.lightGray
        }
        headerDelegate: Rectangle {
            height: Math.round(headerText.implicitHeight * 1.4)
            color: "black"
            Text {
                id: headerText
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 2
                verticalAlignment: Text.AlignVCenter
                text: styleData.value !== undefined ? String(styleData.value) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
            }
            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: "#ccc"
            }
        }
        rowDelegate: Rectangle {
            height: 22
            color: styleData.selected ? oemManager.accentColor : oemManager.darkGray
        }
        itemDelegate: Item {
            Text {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 2
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: styleData.textAlignment
                text: styleData.value !== undefined && styleData.value !== null ? String(styleData.value) : ""
                textFormat: Text.PlainText
                elide: styleData.elideMode
                color: "white"
            }
        }
        // Plain scroll bars: the toolkit's own write to their scope as a table is
        // torn down, when that scope is already gone.
        scrollBarBackground: Rectangle {
            implicitWidth: 14
            implicitHeight: 14
            color: oemManager.darkGray
        }
        handle: Item {
            implicitWidth: 14
            implicitHeight: 14
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: 3
                color: styleData.pressed ? oemManager.accentColor : oemManager.lightGray
            }
        }
    }

    property Component requiredTextStyle: TextFieldStyle {
        textColor: "black"
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 24
            color: "white"
            border.color: "red"
            border.width: 1
        }
    }

    property Component defaultTextStyle: TextFieldStyle {
        textColor: "black"
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 24
            color: "white"
            border.color: "gray"
            border.width: 1
        }
    }

    property Component darkButtonStyle: ButtonStyle {
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 25
            radius: 4
            border.color: "#404040"
            border.width: control.activeFocus ? 2 : 1
            gradient: Gradient {
                GradientStop { position: 0.0; color: control.pressed ? "#333333" : "#262626" }
                GradientStop { position: 1.0; color: control.pressed ? "#262626" : "#1A1A1A" }
            }
        }
        label: Item {
            implicitWidth: labelRow.implicitWidth + 8
            implicitHeight: labelRow.implicitHeight
            Row {
                id: labelRow
                spacing: 4
                x: icon.visible ? 4 : Math.round((parent.width - width) / 2)
                anchors.verticalCenter: parent.verticalCenter
                Image {
                    id: icon
                    width: 20
                    height: 20
                    sourceSize.width: 20
                    sourceSize.height: 20
                    source: control.iconSource
                    visible: String(control.iconSource) !== ""
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: control.text.replace(/&(.)/g, "$1")
                    textFormat: Text.PlainText
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
