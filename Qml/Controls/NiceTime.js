.pragma library

// The "h:mm A" text of the time field: hour 1-12 without a leading zero,
// two-digit minutes and AM or PM.
function format(time) {
    var hours = time.getHours()
    var minutes = time.getMinutes()
    var hour12 = hours % 12 === 0 ? 12 : hours % 12
    return hour12 + ":" + (minutes < 10 ? "0" : "") + minutes + " " + (hours < 12 ? "AM" : "PM")
}

/// {hours (0-23), minutes}, or null when the text is no valid "h:mm A" time.
function parse(text) {
    var match = /^\s*(\d{1,2}):(\d{2})\s*([AaPp][Mm])\s*$/.exec(String(text))
    if (!match)
        return null
    var hour = parseInt(match[1], 10)
    var minutes = parseInt(match[2], 10)
    if (hour < 1 || hour > 12 || minutes > 59)
        return null
    var pm = match[3].toUpperCase() === "PM"
    return { hours: (hour % 12) + (pm ? 12 : 0), minutes: minutes }
}

/// `time`'s day at the parsed time, or null.
function applyText(time, text) {
    var parsed = parse(text)
    if (!parsed)
        return null
    return new Date(time.getFullYear(), time.getMonth(), time.getDate(), parsed.hours, parsed.minutes, 0, 0)
}

var Hours = 0
var Minutes = 1
var AmPm = 2

/// The part of a formatted text that the cursor stands in.
function partAt(text, cursor) {
    var colon = text.indexOf(":")
    var space = text.indexOf(" ")
    if (colon < 0 || cursor <= colon)
        return Hours
    if (space < 0 || cursor <= space)
        return Minutes
    return AmPm
}

/// The time with one part moved by `delta`, within the same day: hours wrap
/// around midnight, minutes within the hour, and AM/PM moves by 12 hours.
function step(time, part, delta) {
    var hours = time.getHours()
    var minutes = time.getMinutes()
    if (part === Hours)
        hours = ((hours + delta) % 24 + 24) % 24
    else if (part === Minutes)
        minutes = ((minutes + delta) % 60 + 60) % 60
    else
        hours = (hours + 12) % 24
    return new Date(time.getFullYear(), time.getMonth(), time.getDate(), hours, minutes, 0, 0)
}

/// Where the cursor goes in `text` to stay in `part`.
function cursorFor(text, part) {
    var colon = text.indexOf(":")
    var space = text.indexOf(" ")
    if (part === Hours)
        return Math.max(colon, 0)
    if (part === Minutes)
        return space > 0 ? space : text.length
    return text.length
}
