.pragma library

// Arithmetic of the video area: where each channel's surface lies in a
// layout state, zoom steps, double clicks and the selection made by play.

var grid = "FourChn"
var spacing = 2
var maximumZoom = 3
var doubleClickMs = 500

/// 1..4 for "Channel1".."Channel4", 0 otherwise.
function singleChannel(layoutState) {
    var match = /^Channel([1-4])$/.exec(String(layoutState))
    return match ? Number(match[1]) : 0
}

/// {x, y, width, height, visible} of the surface of channel (1..4). The grid
/// keeps its cells in place and hides those not in use; a channel shown alone
/// fills the area.
function cellGeometry(layoutState, channel, inUse, width, height) {
    var w = Math.max(width, 0)
    var h = Math.max(height, 0)
    if (singleChannel(layoutState) > 0) {
        var alone = singleChannel(layoutState) === channel
        return { x: 0, y: 0, width: w, height: h, visible: alone }
    }
    if (layoutState === grid && channel >= 1 && channel <= 4) {
        var cellWidth = Math.max((w - spacing) / 2, 0)
        var cellHeight = Math.max((h - spacing) / 2, 0)
        var column = (channel - 1) % 2
        var row = Math.floor((channel - 1) / 2)
        return {
            x: column * (cellWidth + spacing),
            y: row * (cellHeight + spacing),
            width: cellWidth,
            height: cellHeight,
            visible: inUse !== false
        }
    }
    return { x: 0, y: 0, width: w, height: h, visible: false }
}

/// The zoom button's step: 1, 2, 3, then back to 1.
function nextZoom(level) {
    return level >= maximumZoom || level < 1 ? 1 : level + 1
}

/// One wheel turn: up zooms in, down out, within 1..3.
function wheelZoom(level, angleDeltaY) {
    if (angleDeltaY > 0)
        return Math.min(level + 1, maximumZoom)
    if (angleDeltaY < 0)
        return Math.max(level - 1, 1)
    return level
}

/// Whether a click at nowMs completes a double click begun at lastMs (-1: none).
function isDoubleClick(lastMs, nowMs) {
    return lastMs >= 0 && nowMs - lastMs < doubleClickMs
}

/// A double click on channel (1..4) toggles between the grid and that channel alone.
function toggledLayout(layoutState, channel) {
    return layoutState === grid ? "Channel" + channel : grid
}

/// The channel (1..4) play selects: the one shown alone, else the current
/// selection in the grid, or channel 1 when none; 0 keeps no selection.
function selectionForPlay(layoutState, selected) {
    var alone = singleChannel(layoutState)
    if (alone > 0)
        return alone
    if (layoutState === grid)
        return selected >= 1 && selected <= 4 ? selected : 1
    return selected >= 1 && selected <= 4 ? selected : 0
}
