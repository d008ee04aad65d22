.pragma library

// Value rules of the recorder settings pages: conversions, the units of the speed
// threshold, field checks, the choice lists and the window's file-location text.

/// Truncation toward zero to a 32-bit integer, as the recorder reads whole numbers.
function toInt(val) {
    return val | 0
}

function toFloat(val) {
    return parseFloat(val)
}

function toKph(val) {
    return val / 0.621371
}

function toMph(val) {
    return val * 0.621371
}

/// Any stored unit but 2 (KPH) means MPH.
function unitIsMph(storedUnit) {
    return !(typeof storedUnit === "number" && storedUnit === 2)
}

/// The threshold shown when the file is read: the stored km/h value in the chosen unit.
function speedShown(storedKmh, mph) {
    var value = Number(storedKmh)
    if (!isFinite(value))
        value = 0
    return Math.round(mph ? toMph(value) : value)
}

/// The shown threshold after the unit changed to MPH (mph true) or KPH.
function speedConverted(shownText, mph) {
    var value = toInt(shownText)
    return Math.round(mph ? toMph(value) : toKph(value))
}

/// What the file stores for the shown threshold: km/h, with decimals from MPH.
function speedStored(shownText, mph) {
    var value = toInt(shownText)
    return mph ? toKph(value) : value
}

function storedUnit(mph) {
    return mph ? 1 : 2
}

/// Four dotted numbers 0 to 255, without signs or blanks.
function isIpv4(text) {
    var parts = String(text).split(".")
    if (parts.length !== 4)
        return false
    for (var i = 0; i < 4; ++i) {
        if (!/^[0-9]{1,3}$/.test(parts[i]) || parseInt(parts[i], 10) > 255)
            return false
    }
    return true
}

/// A whole number within low and high, written in plain digits.
function isWholeInRange(text, low, high) {
    var trimmed = String(text).trim()
    if (!/^[0-9]+$/.test(trimmed))
        return false
    var value = parseInt(trimmed, 10)
    return value >= low && value <= high
}

function isPort(text) {
    return isWholeInRange(text, 0, 65535)
}

/// A number low..high in plain notation ("1.25", "6", ".5").
function isDecimalInRange(text, low, high) {
    var trimmed = String(text).trim()
    if (!/^([0-9]+(\.[0-9]*)?|\.[0-9]+)$/.test(trimmed))
        return false
    var value = parseFloat(trimmed)
    return value >= low && value <= high
}

/// Parking and download durations above 12 hours call for a caution.
function durationNeedsCaution(minutes) {
    return Number(minutes) > 720
}

function fileLocationText(filepath, readOnly) {
    var path = filepath === undefined || filepath === null ? "" : String(filepath)
    if (path.indexOf("config.tmpl") >= 0)
        return "File location: Unsaved"
    return "File location: " + path + (readOnly ? " (Read Only)" : "")
}

/// The text a field shows for a stored value, or the fallback when it has none.
function textOf(value, fallback) {
    return value === undefined || value === null ? String(fallback) : String(value)
}

function boolOf(value) {
    return value === true || value === "true"
}

/// The position of the zone named `name` in a list of named items, -1 when absent.
function indexOfName(list, name) {
    var count = list ? list.length : 0
    for (var i = 0; i < count; ++i) {
        if (list[i] && String(list[i].name) === name)
            return i
    }
    return -1
}

function choices(names, values) {
    var list = []
    for (var i = 0; i < names.length; ++i)
        list.push({ name: names[i], value: values[i] })
    return list
}

var durationList = choices(
    ["Disabled", "1/2 Hour", "1 Hour", "1 1/2 Hours", "2 Hours", "3 Hours", "4 Hours", "6 Hours",
     "8 Hours", "10 Hours", "12 Hours", "24 Hours", "48 Hours", "72 Hours"],
    [0, 30, 60, 90, 120, 180, 240, 360, 480, 600, 720, 1440, 2880, 4320])
var outputList = choices(["Off", "Out 1", "Out 2"], [-1, 0, 1])
var qualityList = choices(["1-Normal", "2", "3", "4", "5-High"], [0, 1, 2, 3, 4])
var microphoneList = choices(["OFF", "ON"], [0, 1])
var authModeList = choices(["open", "Wep", "WpaPsk", "Wpa2Psk"], [1, 2, 3, 5])
var addressTypeList = choices(["Static", "DHCP"], [1, 2])
var adasSpeedList = choices(
    ["Level 0 +[0kmh]", "Level 1 +[0-5kmh]", "Level 2 +[5-10kmh]", "Level 3 +[10-15kmh]",
     "Level 4 +[15-20kmh]", "Level 5 +[20-25kmh]", "Level 6 +[25-30kmh]", "Level 7 +[30-35kmh]",
     "Level 8 +[35kmh]"],
    [0, 1, 2, 3, 4, 5, 6, 7, 8])

/// The microphone choice of a stored value: anything but the number 0 is ON.
function microphoneValue(stored) {
    return stored === 0 ? 0 : 1
}
