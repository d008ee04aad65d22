.pragma library

// A date is special when a date of the list falls on the same local day. Days
// of the neighbouring months shown in a calendar match like any other day.
function isSameDay(a, b) {
    if (!(a instanceof Date) || !(b instanceof Date) || isNaN(a.getTime()) || isNaN(b.getTime()))
        return false
    return a.getFullYear() === b.getFullYear()
        && a.getMonth() === b.getMonth()
        && a.getDate() === b.getDate()
}

function isSpecialDate(date, specialDates) {
    if (!specialDates)
        return false
    for (var i = 0; i < specialDates.length; ++i) {
        if (isSameDay(date, specialDates[i]))
            return true
    }
    return false
}
