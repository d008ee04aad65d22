.pragma library

// Twelve-hour clock of the time picker: hours step through 0 to 12 and wrap,
// minutes through 0 to 59.
function pad2(number) {
    var n = Math.floor(Math.abs(number))
    return (n < 10 ? "0" : "") + n
}

function wrap(value, size) {
    return ((value % size) + size) % size
}

function stepHour(hour, delta) {
    return wrap(hour + delta, 13)
}

function stepMinute(minute, delta) {
    return wrap(minute + delta, 60)
}

function toggleAmPm(amPm) {
    return amPm === "PM" ? "AM" : "PM"
}

/// PM adds 12 except to 12; 12 AM is 0.
function hour24(hour, amPm) {
    if (amPm === "PM")
        return hour === 12 ? 12 : hour + 12
    return hour === 12 ? 0 : hour
}

/// `now`'s day at the picked time, in 24-hour form.
function selectedTime(hour, minute, amPm, now) {
    var day = now || new Date()
    return new Date(day.getFullYear(), day.getMonth(), day.getDate(), hour24(hour, amPm), minute, 0, 0)
}

/// The picker's parts for a caller's hour, minute and AM flag. A flag may be a
/// bool (true for AM) or the text "AM"/"PM"; an hour of 13 to 23 is taken as a
/// 24-hour value.
function normalise(hour, minute, am) {
    var amPm = (typeof am === "string") ? (am.toUpperCase() === "PM" ? "PM" : "AM") : (am ? "AM" : "PM")
    var h = Math.floor(Number(hour))
    if (isNaN(h) || h < 0)
        h = 0
    if (h > 12 && h < 24) {
        h -= 12
        amPm = "PM"
    } else if (h >= 24) {
        h = 12
    }
    var m = Math.floor(Number(minute))
    if (isNaN(m) || m < 0)
        m = 0
    if (m > 59)
        m = 59
    return { hour: h, minute: m, amPm: amPm }
}
