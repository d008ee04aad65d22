.pragma library

// Texts and navigation of the file list, free of any item so that they can be
// checked as tables.

var sizeUnits = ["Bytes", "KB", "MB", "GB", "TB"]

/// "0 Byte", else the size in the largest unit up to TB that keeps the value at
/// 1 or more, with two decimals. Dividing step by step keeps exact powers of
/// 1024 in the higher unit, where a quotient of logarithms may fall just short.
function sizeText(bytes) {
    var value = Number(bytes)
    if (!isFinite(value) || value <= 0)
        return "0 Byte"
    var unit = 0
    while (value >= 1024 && unit < sizeUnits.length - 1) {
        value /= 1024
        ++unit
    }
    return value.toFixed(2) + " " + sizeUnits[unit]
}

function isValidDate(date) {
    return date instanceof Date && !isNaN(date.getTime())
}

function isSameDay(a, b) {
    return isValidDate(a) && isValidDate(b)
        && a.getFullYear() === b.getFullYear()
        && a.getMonth() === b.getMonth()
        && a.getDate() === b.getDate()
}

/// Index of the first day of `dates` on the same local day as `date`, else -1.
function dateIndex(dates, date) {
    if (!dates)
        return -1
    for (var i = 0; i < dates.length; ++i) {
        if (isSameDay(dates[i], date))
            return i
    }
    return -1
}

/// The day before `index`; from the first day, or from a day not in the list,
/// the last. -1 when there are no days.
function previousDayIndex(index, count) {
    if (count <= 0)
        return -1
    return index <= 0 || index >= count ? count - 1 : index - 1
}

/// The day after `index`; after the last day, or from a day not in the list,
/// the first. -1 when there are no days.
function nextDayIndex(index, count) {
    if (count <= 0)
        return -1
    return index < 0 || index >= count - 1 ? 0 : index + 1
}

/// Short day name, short month name, day of month and year: "Thu Jan 1 1970".
function dayText(date) {
    return isValidDate(date) ? Qt.formatDate(date, "ddd MMM d yyyy") : ""
}

/// The server list's day: an unset day arrives as the first day of the epoch
/// (local time), which means the server has no recordings to offer. Decided on
/// the value, so that any locale's day names work.
function isNoFilesDay(date) {
    if (!isValidDate(date))
        return true
    return date.getFullYear() === 1970 && date.getMonth() === 0 && date.getDate() === 1
}

function serverDayText(date) {
    return isNoFilesDay(date) ? "No Files" : dayText(date)
}

/// "M/D/YYYY" without leading zeros.
function dateColumnText(date) {
    if (!isValidDate(date))
        return ""
    return (date.getMonth() + 1) + "/" + date.getDate() + "/" + date.getFullYear()
}

/// "driver (id)" when both are set, else whichever is set.
function driverText(driver, driverId) {
    var name = driver ? String(driver) : ""
    var id = driverId ? String(driverId) : ""
    if (name.length > 0 && id.length > 0)
        return name + " (" + id + ")"
    return name.length > 0 ? name : id
}

/// The local path of a file URL or a path: a URL (text beginning with "file://", as
/// the library and the path converter build them) loses its scheme and its percent
/// escapes, so that "<", "#" or "%" in a folder name read as they are; a path stays
/// as it is.
function localPath(text) {
    if (text === undefined || text === null)
        return ""
    var path = String(text).trim()
    if (path.indexOf("file://") !== 0)
        return path
    path = path.substring(7)
    try {
        path = decodeURIComponent(path)
    } catch (malformed) {
        // Not escaped after all: taken as it stands.
    }
    return path
}

/// A path as file rows are compared: its local path, in lower case and without the
/// "/" that a file URL puts before a drive letter.
function comparablePath(path) {
    return localPath(path).toLowerCase().replace(/^\/([a-z]:)/, "$1")
}

/// Index of the first entry of `paths` that names `path`, else -1.
function indexOfPath(paths, path) {
    var wanted = comparablePath(path)
    if (wanted.length === 0 || !paths)
        return -1
    for (var i = 0; i < paths.length; ++i) {
        if (comparablePath(paths[i]) === wanted)
            return i
    }
    return -1
}

/// The row after `index`, the first after the last; -1 when `index` is no row.
function nextRowIndex(index, count) {
    if (index < 0 || index >= count)
        return -1
    return index === count - 1 ? 0 : index + 1
}

/// The row before `index`, the last before the first; -1 when `index` is no row.
function previousRowIndex(index, count) {
    if (index < 0 || index >= count)
        return -1
    return index === 0 ? count - 1 : index - 1
}

/// Rows that a shift-click on `clicked` also selects: those after the first selected
/// row above it and before it, as {from, to} with `to` excluded; empty (from == to)
/// when no row above it is selected.
function shiftSelectionRange(selectedFlags, clicked) {
    for (var i = 0; i < clicked && i < selectedFlags.length; ++i) {
        if (selectedFlags[i])
            return { from: i + 1, to: clicked }
    }
    return { from: clicked, to: clicked }
}
