.pragma library

var calendarSize = 250

// Where the calendar of a date field opens, relative to the field.
function calendarPlacement(calButType, invert, offsetX, offsetY) {
    var placement = {
        x: 0,
        y: calButType === "Start" ? -270 : -267,
        size: calendarSize
    }
    if (invert) {
        placement.size -= 20
        placement.x += 160
        placement.y += 90
    }
    placement.x += offsetX || 0
    placement.y += offsetY || 0
    return placement
}
