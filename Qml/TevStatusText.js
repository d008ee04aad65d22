.pragma library
.import "javascript/Js/moment.js" as Moment

// The texts of the vehicle-status pane and its polling rule, apart from the pane
// so that they can be checked as tables.

var pollIntervalMs = 5000
var neverSeenText = "Never seen"
var dateTimeFormat = "M/D/YYYY h:mm:ss A"

/// A status request goes out only while the pane is shown, the link is up and no
/// earlier request is still waiting for its answer.
function shouldRequest(visible, connected, pending) {
    return !!visible && !!connected && !pending
}

/// A date given by the connection (a JS Date, possibly invalid) or nothing.
function isValidDate(value) {
    if (value === undefined || value === null)
        return false
    var time = value instanceof Date ? value.getTime() : new Date(value).getTime()
    return !isNaN(time)
}

/// Bytes per second in the largest unit that keeps the number at or above 1,
/// with two decimals.
function rateText(bytesPerSecond) {
    var units = [" B/s", " KB/s", " MB/s", " GB/s"]
    var value = Number(bytesPerSecond)
    if (!isFinite(value))
        value = 0
    var unit = 0
    while (value >= 1024 && unit < units.length - 1) {
        value /= 1024
        ++unit
    }
    return value.toFixed(2) + units[unit]
}

/// Whole days since the moment, to the nearest day; NaN when the time is unknown.
function daysSince(lastConnected, now) {
    if (!isValidDate(lastConnected))
        return NaN
    var minutes = (now.getTime() - new Date(lastConnected).getTime()) / 60000
    return Math.round(minutes / 1440)
}

/// "Last seen ..." of a vehicle that is not connected; a clock ahead of ours
/// counts as today.
function lastSeenText(lastConnected, now) {
    var days = daysSince(lastConnected, now)
    if (isNaN(days))
        return neverSeenText
    if (days <= 0)
        return "Last seen today"
    if (days > 365)
        return "Last seen years ago"
    return "Last seen " + days + " day" + (days > 1 ? "s" : "") + " ago"
}

/// The text right of a vehicle's name: its download state while connected, when
/// it was last seen otherwise.
function statusText(status, now) {
    if (!status)
        return ""
    if (!status.connected)
        return lastSeenText(status.lastConnected, now)
    if (status.progressLastRate > 0)
        return rateText(status.progressLastRate)
    if (status.progressFilesRemaining > 0)
        return ""
    if (status.completed)
        return "Complete"
    return "Connected"
}

function connectionText(connected) {
    return "Storage connection status: " + (connected ? "Connected" : "Disconnected")
}

/// A time of the details, or invalidText when the server gave none.
function dateTimeText(value, invalidText) {
    if (!isValidDate(value))
        return invalidText
    return Moment.moment(new Date(value)).format(dateTimeFormat)
}

/// The download bar's value from 0 to 100; 0 while the total is unknown.
function progressPercent(progress, total) {
    if (!(total > 0))
        return 0
    return Math.max(0, Math.min(100, progress / total * 100))
}

/// The row to select after the list was replaced: with a search text, the first
/// name beginning with it, ignoring case (else the first row); without one, the
/// row of the name selected before (-1 when it is gone or nothing was).
function selectionIndex(names, searchText, previousName) {
    var count = names ? names.length : 0
    if (count === 0)
        return -1
    var search = searchText === undefined || searchText === null ? "" : String(searchText)
    if (search.length > 0) {
        var wanted = search.toLowerCase()
        for (var i = 0; i < count; ++i) {
            if (String(names[i]).toLowerCase().indexOf(wanted) === 0)
                return i
        }
        return 0
    }
    if (previousName === undefined || previousName === null || previousName === "")
        return -1
    for (var j = 0; j < count; ++j) {
        if (names[j] === previousName)
            return j
    }
    return -1
}
