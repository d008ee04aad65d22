.pragma library

// Texts of the metadata pane built from the current metadata and the header
// of the playing recording.

/// Compass text of a heading in degrees; "Unknown" outside 0..360.
function compassText(direction) {
    var d = Number(direction)
    if (!isFinite(d) || d < 0 || d > 360)
        return qsTr("Unknown")
    if (d <= 22.5 || d > 337.5)
        return qsTr("North")
    if (d <= 67.5)
        return qsTr("North East")
    if (d <= 112.5)
        return qsTr("East")
    if (d <= 157.5)
        return qsTr("South East")
    if (d <= 202.5)
        return qsTr("South")
    if (d <= 247.5)
        return qsTr("South West")
    if (d <= 292.5)
        return qsTr("West")
    return qsTr("North West")
}

/// A speed in km/h as whole miles per hour.
function speedText(kmh) {
    var v = Number(kmh)
    if (!isFinite(v))
        return ""
    return Math.round(v * 0.62) + " MPH"
}

/// The speed-limit warning beside the speed; empty below level 1.
function speedWarningText(level) {
    var l = Number(level)
    if (!(l > 0))
        return ""
    return "(" + (l - 1) * 5 + "-" + l * 5 + " over limit)"
}

/// "name (id)", "name ", "(id)" or "" when the header holds neither.
function driverText(name, id) {
    var text = ""
    if (name)
        text += name + " "
    if (id)
        text += "(" + id + ")"
    return text
}

/// Headway in tenths of a second, as seconds.
function headwayText(headway) {
    var v = Number(headway)
    return (isFinite(v) ? v / 10 : 0) + " seconds"
}

function headwayColor(level) {
    if (level === 1)
        return "green"
    if (level === 2)
        return "red"
    return "white"
}

function twoDecimals(value) {
    var v = Number(value)
    return isFinite(v) ? v.toFixed(2) : ""
}

function escapeHtml(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                       .replace(/"/g, "&quot;").replace(/'/g, "&#39;")
}

function unescapeHtml(text) {
    return String(text).replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"")
                       .replace(/&#39;/g, "'").replace(/&amp;/g, "&")
}

/// The sensor list of a recording as safe rich text. The recording's list
/// wraps each sensor name in a colour tag and joins them with ", "; only those
/// colour tags are kept, every other character is shown as text, so a name
/// from a crafted header cannot bring markup of its own. Names that arrive
/// escaped already are shown the same way.
function sensorMarkup(richList) {
    if (richList === undefined || richList === null)
        return ""
    var source = String(richList)
    var tag = /<font color="(#[0-9a-fA-F]{6})">([\s\S]*?)<\/font>/g
    var out = ""
    var last = 0
    var match
    while ((match = tag.exec(source)) !== null) {
        out += escapeHtml(unescapeHtml(source.substring(last, match.index)))
        out += "<font color=\"" + match[1] + "\">" + escapeHtml(unescapeHtml(match[2])) + "</font>"
        last = tag.lastIndex
    }
    out += escapeHtml(unescapeHtml(source.substring(last)))
    return out
}

/// A locale's time format without its time-zone part: the recorder's clock
/// reading is shown as it is, with seconds.
function timeFormatWithoutZone(format) {
    var f = String(format).replace(/\s*\bt\b\s*/g, " ").trim()
    return f.length > 0 ? f : "HH:mm:ss"
}

/// A time stamp as the locale's time text with seconds; empty when invalid.
function timeText(date, format) {
    if (!(date instanceof Date) || !isFinite(date.getTime()))
        return ""
    return Qt.formatTime(date, timeFormatWithoutZone(format))
}
