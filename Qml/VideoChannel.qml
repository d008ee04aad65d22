import QtQuick 2.15
import QmlMedia 0.1
import "Controls"
import "ChannelLayout.js" as ChannelLayout

// One channel's picture: selectable, zoomable with the wheel (up to three
// times the cell's size) and scrolled by dragging while zoomed.
Rectangle {
    id: channel

    property alias source: surface.source
    property bool isSelected: false
    property bool inUse: true
    property int zoomLevel: 1

    signal clicked()
    signal doubleClicked()

    function clearFrame() {
        surface.clearFrame()
    }

    color: "black"
    border.width: 2
    border.color: isSelected ? "#00FF00" : "black"

    onZoomLevelChanged: scroller.centre()

    CustomScrollView {
        id: scroller
        anchors.fill: parent
        anchors.margins: channel.border.width
        horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
        verticalScrollBarPolicy: Qt.ScrollBarAlwaysOff
        frameVisible: false

        // From the zoom level itself: the content's size may not have followed yet.
        function centre() {
            var flick = flickableItem
            flick.contentX = Math.max(0, viewport.width * (channel.zoomLevel - 1) / 2)
            flick.contentY = Math.max(0, viewport.height * (channel.zoomLevel - 1) / 2)
        }

        function scrollBy(dx, dy) {
            var flick = flickableItem
            flick.contentX = Math.max(0, Math.min(flick.contentX - dx, content.width - viewport.width))
            flick.contentY = Math.max(0, Math.min(flick.contentY - dy, content.height - viewport.height))
        }

        Item {
            id: content
            width: scroller.viewport.width * channel.zoomLevel
            height: scroller.viewport.height * channel.zoomLevel

            VlcVideoSurface {
                id: surface
                objectName: "videoSurface"
                anchors.fill: parent
            }
        }
    }

    MouseArea {
        id: pointer
        anchors.fill: scroller
        acceptedButtons: Qt.LeftButton

        property real lastX: 0
        property real lastY: 0
        property real lastClick: -1

        onPressed: {
            lastX = mouse.x
            lastY = mouse.y
        }
        onPositionChanged: {
            if (!pressed)
                return
            scroller.scrollBy(mouse.x - lastX, mouse.y - lastY)
            lastX = mouse.x
            lastY = mouse.y
        }
        onClicked: {
            var now = Date.now()
            var isDouble = ChannelLayout.isDoubleClick(lastClick, now)
            lastClick = isDouble ? -1 : now
            channel.clicked()
            if (isDouble)
                channel.doubleClicked()
        }
        onWheel: {
            channel.zoomLevel = ChannelLayout.wheelZoom(channel.zoomLevel, wheel.angleDelta.y)
            wheel.accepted = true
        }
    }
}
