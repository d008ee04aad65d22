import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/ChannelLayout.js" as ChannelLayout
import "../common"

PlayerTestCase {
    name: "ChannelLayout"

    // Area 802 x 602: grid cells of 400 x 300 with 2 pixels between them.
    function test_cell_data() {
        return [
            { tag: "grid 1", state: "FourChn", channel: 1, inUse: true, cell: [0, 0, 400, 300, true] },
            { tag: "grid 2", state: "FourChn", channel: 2, inUse: true, cell: [402, 0, 400, 300, true] },
            { tag: "grid 3", state: "FourChn", channel: 3, inUse: true, cell: [0, 302, 400, 300, true] },
            { tag: "grid 4", state: "FourChn", channel: 4, inUse: true, cell: [402, 302, 400, 300, true] },
            { tag: "grid hides a channel not in use", state: "FourChn", channel: 3, inUse: false, cell: [0, 302, 400, 300, false] },
            { tag: "alone fills the area", state: "Channel3", channel: 3, inUse: true, cell: [0, 0, 802, 602, true] },
            { tag: "alone also when not in use", state: "Channel3", channel: 3, inUse: false, cell: [0, 0, 802, 602, true] },
            { tag: "others hidden", state: "Channel3", channel: 1, inUse: true, cell: [0, 0, 802, 602, false] },
            { tag: "no layout yet", state: "", channel: 1, inUse: true, cell: [0, 0, 802, 602, false] }
        ]
    }

    function test_cell(data) {
        var cell = ChannelLayout.cellGeometry(data.state, data.channel, data.inUse, 802, 602)
        compare([cell.x, cell.y, cell.width, cell.height, cell.visible], data.cell)
    }

    function test_zoom_data() {
        return [
            { tag: "button 1", level: 1, next: 2, up: 2, down: 1 },
            { tag: "button 2", level: 2, next: 3, up: 3, down: 1 },
            { tag: "button 3", level: 3, next: 1, up: 3, down: 2 }
        ]
    }

    function test_zoom(data) {
        compare(ChannelLayout.nextZoom(data.level), data.next)
        compare(ChannelLayout.wheelZoom(data.level, 120), data.up)
        compare(ChannelLayout.wheelZoom(data.level, -120), data.down)
        compare(ChannelLayout.wheelZoom(data.level, 0), data.level)
    }

    function test_doubleClick_data() {
        return [
            { tag: "first click", last: -1, now: 1000, double: false },
            { tag: "499 ms later", last: 1000, now: 1499, double: true },
            { tag: "500 ms later", last: 1000, now: 1500, double: false }
        ]
    }

    function test_doubleClick(data) {
        compare(ChannelLayout.isDoubleClick(data.last, data.now), data.double)
    }

    function test_toggledLayout_data() {
        return [
            { tag: "grid to channel 3", state: "FourChn", channel: 3, result: "Channel3" },
            { tag: "channel 3 back to the grid", state: "Channel3", channel: 3, result: "FourChn" }
        ]
    }

    function test_toggledLayout(data) {
        compare(ChannelLayout.toggledLayout(data.state, data.channel), data.result)
    }

    function test_selectionForPlay_data() {
        return [
            { tag: "alone selects that channel", state: "Channel2", selected: 4, result: 2 },
            { tag: "grid keeps the selection", state: "FourChn", selected: 3, result: 3 },
            { tag: "grid without selection takes 1", state: "FourChn", selected: 0, result: 1 },
            { tag: "no layout keeps none", state: "", selected: 0, result: 0 }
        ]
    }

    function test_selectionForPlay(data) {
        compare(ChannelLayout.selectionForPlay(data.state, data.selected), data.result)
    }
}
