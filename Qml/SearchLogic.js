.pragma library

// The search window's choices turned into the values of a recording search filter.

var AnyTime = 0
var Today = 1
var Yesterday = 2
var PreviousSevenDays = 3

var presetNames = ["Any time", "Today", "Yesterday", "Previous 7 days"]

/// The value of a choice list's first entry, which stands for every name.
var AllValue = -1

function dayStart(day, daysBack) {
    return new Date(day.getFullYear(), day.getMonth(), day.getDate() - daysBack, 0, 0, 0, 0)
}

function dayEnd(day, daysBack) {
    return new Date(day.getFullYear(), day.getMonth(), day.getDate() - daysBack, 23, 59, 59, 999)
}

/// The period of a preset as {start, end} in local time, counted from the day of
/// `now`; null for "Any time" (and for an unknown preset).
function presetWindow(preset, now) {
    switch (preset) {
    case Today:
        return { start: dayStart(now, 0), end: dayEnd(now, 0) }
    case Yesterday:
        return { start: dayStart(now, 1), end: dayEnd(now, 1) }
    case PreviousSevenDays:
        return { start: dayStart(now, 7), end: dayEnd(now, 0) }
    default:
        return null
    }
}

/// The day of `date` at `hour` (0-23) and `minute`, seconds 0.
function atTime(date, hour, minute) {
    return new Date(date.getFullYear(), date.getMonth(), date.getDate(), hour, minute, 0, 0)
}

function isValidDate(value) {
    return value instanceof Date && !isNaN(value.getTime())
}

/// The filter values of the search window's choices. `choices`:
///   driverValue, driverText, vehicleValue, vehicleText: the two name choices
///   custom: "Custom Date/Time" is chosen; preset: the preset otherwise
///   customStart, customEnd: the custom dates with their times
///   classificationValue, description
///   gForce, panicButton, speed, parking: the event boxes
/// Returns the properties to set on a filter at its defaults; a choice of "all",
/// an empty description, an unticked box or a period without both ends sets nothing.
function searchFilterValues(choices, now) {
    var values = {}
    if (choices.driverValue !== AllValue && choices.driverValue !== undefined)
        values.driverName = choices.driverText
    if (choices.vehicleValue !== AllValue && choices.vehicleValue !== undefined)
        values.dvrName = choices.vehicleText

    var start = null
    var end = null
    if (choices.custom) {
        start = choices.customStart
        end = choices.customEnd
    } else {
        var period = presetWindow(choices.preset, now)
        if (period) {
            start = period.start
            end = period.end
        }
    }
    if (isValidDate(start) && isValidDate(end)) {
        values.startTime = start
        values.endTime = end
    }

    values.classificationId = choices.classificationValue === undefined ? AllValue : choices.classificationValue
    if (choices.description && String(choices.description).length > 0)
        values.description = String(choices.description)
    if (choices.gForce)
        values.searchAccelEvents = true
    if (choices.panicButton)
        values.searchDriverEvents = true
    if (choices.speed)
        values.searchSpeedEvents = true
    if (choices.parking)
        values.includeParkingFiles = true
    return values
}

/// Sets every value on `target` (a filter object).
function applyValues(target, values) {
    for (var name in values)
        target[name] = values[name]
}
