import QtQuick 2.15

// Constants of the recorder settings pages and the search and export windows.
Item {
    readonly property color textColor: "#FFFFFF"
    readonly property color accentColor: oemManager.accentColor
    readonly property color headingTextColor: "white"
    readonly property color borderColor: oemManager.lightGray
    readonly property int headingSize: 15
    readonly property int textSize: 13
}
