.pragma library

// The reports window's choices turned into report filter values, and report rows
// turned into tables and graphs.

var FullDetail = 0
var DriverRanking = 1

var reportTypeNames = ["Full Detail", "Driver Ranking"]
var eventTypeNames = ["All", "Speed", "Acceleration", "Driver"]
var rankFilterNames = ["All", "Top 10", "Bottom 10"]
var timeNames = ["Previous 24 hours", "Previous 7 days", "Previous 30 days", "Previous 60 days", "Custom"]

/// The index of "Custom" among the time choices.
var CustomTime = 4
var presetDays = [1, 7, 30, 60]

/// The value of a choice list's first entry, which stands for every name.
var AllValue = -1

/// The period of a time choice as {start, end}: the preset days back from `now`
/// to `now`; null for "Custom" (and for an unknown choice).
function presetWindow(index, now) {
    if (index < 0 || index >= presetDays.length)
        return null
    var start = new Date(now.getTime())
    start.setDate(start.getDate() - presetDays[index])
    return { start: start, end: new Date(now.getTime()) }
}

/// The filter values of the window's choices, to be set on a filter after its
/// reset. `choices`:
///   reportType
///   timeIndex, customStart, customEnd
///   driverValue, driverText, vehicleValue, vehicleText, classificationValue, note
///     (full detail only)
///   eventTypeIndex, rankFilterIndex (driver ranking only)
function reportFilterValues(choices, now) {
    var values = { reportType: choices.reportType }
    var period = choices.timeIndex === CustomTime
        ? { start: choices.customStart, end: choices.customEnd }
        : presetWindow(choices.timeIndex, now)
    if (period) {
        values.startTime = period.start
        values.endTime = period.end
    }
    if (choices.reportType === DriverRanking) {
        values.rankingField = choices.eventTypeIndex + 1
        values.rankFilter = choices.rankFilterIndex
        return values
    }
    if (choices.driverValue !== AllValue && choices.driverValue !== undefined)
        values.driverName = choices.driverText
    if (choices.vehicleValue !== AllValue && choices.vehicleValue !== undefined)
        values.dvrName = choices.vehicleText
    if (choices.classificationValue !== AllValue && choices.classificationValue !== undefined)
        values.classificationId = choices.classificationValue
    if (choices.note && String(choices.note).length > 0)
        values.description = String(choices.note)
    return values
}

/// The columns of the results table of a report type: {role, title}.
function columns(reportType) {
    var first = reportType === DriverRanking
        ? [{ role: "rank", title: "Rank" }]
        : [{ role: "dvrName", title: "Vehicle Name" }]
    return first.concat([
        { role: "driverName", title: "Driver" },
        { role: "allEvents", title: "All Events" },
        { role: "speedEvents", title: "Speed Events" },
        { role: "accelEvents", title: "GForce Events" },
        { role: "buttonEvents", title: "Button Events" }
    ])
}

function count(value) {
    var number = Number(value)
    return isFinite(number) ? number : 0
}

/// Plain rows for a table from report rows (each with dvrName, driverName, rank
/// and the three counts); all events is the sum of the three.
function tableRows(rows) {
    var result = []
    for (var i = 0; i < (rows ? rows.length : 0); ++i) {
        var row = rows[i]
        if (!row)
            continue
        var speed = count(row.speedEvents)
        var accel = count(row.accelEvents)
        var button = count(row.buttonEvents)
        result.push({
            dvrName: row.dvrName === undefined || row.dvrName === null ? "" : String(row.dvrName),
            driverName: row.driverName === undefined || row.driverName === null ? "" : String(row.driverName),
            rank: count(row.rank),
            allEvents: speed + accel + button,
            speedEvents: speed,
            accelEvents: accel,
            buttonEvents: button
        })
    }
    return result
}

var speedColor = "rgba(51,153,255,1)"
var accelColor = "rgba(230,184,0,1)"
var buttonColor = "rgba(204,0,0,1)"

/// The legend of both graphs: {text, color}.
var legend = [
    { text: "Speed", color: "#3399FF" },
    { text: "Accel", color: "#E6B800" },
    { text: "Driver", color: "#CC0000" }
]

/// The bar graph of the rows: one group per row labelled with its driver,
/// bars for speed, acceleration and button events.
function barData(rows) {
    var table = tableRows(rows)
    var labels = []
    var speed = []
    var accel = []
    var button = []
    for (var i = 0; i < table.length; ++i) {
        labels.push(table[i].driverName)
        speed.push(table[i].speedEvents)
        accel.push(table[i].accelEvents)
        button.push(table[i].buttonEvents)
    }
    return {
        labels: labels,
        datasets: [
            { fillColor: speedColor, strokeColor: speedColor, data: speed },
            { fillColor: accelColor, strokeColor: accelColor, data: accel },
            { fillColor: buttonColor, strokeColor: buttonColor, data: button }
        ]
    }
}

/// The pie graph of the rows: the sums of the three counts over every row.
function pieData(rows) {
    var table = tableRows(rows)
    var sums = [0, 0, 0]
    for (var i = 0; i < table.length; ++i) {
        sums[0] += table[i].speedEvents
        sums[1] += table[i].accelEvents
        sums[2] += table[i].buttonEvents
    }
    return { values: sums, colors: [speedColor, accelColor, buttonColor] }
}

/// The result tabs a report of this type enables, and the one shown first.
function tabsFor(reportType) {
    if (reportType === DriverRanking)
        return { fullResults: false, rankingResults: true, barGraph: true, pieGraph: false, shown: "rankingResults" }
    return { fullResults: true, rankingResults: false, barGraph: true, pieGraph: true, shown: "fullResults" }
}

/// Sets every value on `target` (a filter object).
function applyValues(target, values) {
    for (var name in values)
        target[name] = values[name]
}
