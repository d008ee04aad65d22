.pragma library
.import "../javascript/Js/moment.js" as Moment

// Paging, order, texts and filter values of the scheduled-downloads page, apart
// from the page so that they can be checked as tables.

var rowsPerPage = 50
var noAnswerText = "The storage server did not answer in time. Please try again."

function pageCount(total) {
    var rows = Number(total)
    if (!(rows > 0))
        return 0
    return Math.ceil(rows / rowsPerPage)
}

function firstResult(page) {
    return (page - 1) * rowsPerPage
}

/// The number in the page field: the current page, or 0 while there are no rows.
function pageFieldValue(page, total) {
    return pageCount(total) === 0 ? 0 : page
}

/// One page back or forward, within 1 and the page count; -1 when there is no
/// such page.
function steppedPage(page, delta, count) {
    var next = page + delta
    return next >= 1 && next <= count ? next : -1
}

/// The page typed into the page field, or -1 when it is no whole number within
/// 1 and the page count, or the page on show.
function typedPage(text, page, count) {
    var trimmed = String(text === undefined || text === null ? "" : text).trim()
    if (!/^[0-9]+$/.test(trimmed))
        return -1
    var wanted = parseInt(trimmed, 10)
    if (wanted < 1 || wanted > count || wanted === page)
        return -1
    return wanted
}

function timeValue(value) {
    if (value === undefined || value === null)
        return NaN
    return new Date(value).getTime()
}

/// The time a row is ordered and shown by: the file's for a downloaded row, the
/// scheduled window's otherwise.
function shownStart(row) {
    return row.isDownloaded ? row.fileStartTime : row.startTime
}

function shownEnd(row) {
    return row.isDownloaded ? row.fileEndTime : row.endTime
}

/// Rows not downloaded first, then the downloaded ones, each group ascending by
/// start time; rows without a time come first in their group, and equal rows
/// keep their order.
function sortedRows(rows) {
    var keyed = []
    for (var i = 0; i < (rows ? rows.length : 0); ++i) {
        var time = timeValue(shownStart(rows[i]))
        keyed.push({ row: rows[i], group: rows[i].isDownloaded ? 1 : 0,
                     time: isNaN(time) ? -Infinity : time, index: i })
    }
    keyed.sort(function(a, b) {
        if (a.group !== b.group)
            return a.group - b.group
        if (a.time !== b.time)
            return a.time < b.time ? -1 : 1
        return a.index - b.index
    })
    return keyed.map(function(entry) { return entry.row })
}

function formatted(value, format) {
    var time = timeValue(value)
    if (isNaN(time))
        return ""
    return Moment.moment(new Date(time)).format(format)
}

/// The table's texts of one row.
function rowTexts(row) {
    return {
        vehicle: row.vehicleName,
        date: formatted(shownStart(row), "MM/DD/YYYY"),
        start: formatted(shownStart(row), "h:mm a"),
        end: formatted(shownEnd(row), "h:mm a"),
        status: row.statusString
    }
}

/// The day of date at the hours, minutes and seconds of timeOfDay, local time.
function atTimeOfDay(date, timeOfDay) {
    var day = new Date(date)
    var time = new Date(timeOfDay)
    return new Date(day.getFullYear(), day.getMonth(), day.getDate(),
                    time.getHours(), time.getMinutes(), time.getSeconds(), 0)
}

/// The whole local day of a moment: 00:00:00 to 23:59:59.
function dayWindow(value) {
    var day = new Date(value)
    return {
        start: new Date(day.getFullYear(), day.getMonth(), day.getDate(), 0, 0, 0, 0),
        end: new Date(day.getFullYear(), day.getMonth(), day.getDate(), 23, 59, 59, 0)
    }
}

/// The values of a search: the page's rows, the vehicle and the time window only
/// when their boxes are ticked.
function searchValues(page, byVehicle, vehicle, byTime, startDate, startTime, endDate, endTime) {
    var values = { firstResult: firstResult(page), resultsPerPage: rowsPerPage }
    if (byVehicle)
        values.dvrName = vehicle
    if (byTime) {
        values.startTime = atTimeOfDay(startDate, startTime)
        values.endTime = atTimeOfDay(endDate, endTime)
    }
    return values
}
