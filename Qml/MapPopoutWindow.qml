import QtQuick 2.15
import QtQuick.Window 2.15

// The window the map moves into when the user asks for it on its own; the
// metadata pane takes the map back when it closes.
Window {
    id: popout

    width: 300
    height: 200
    minimumWidth: 200
    minimumHeight: 150
    title: oemManager.productName
    color: oemManager.darkGray
}
