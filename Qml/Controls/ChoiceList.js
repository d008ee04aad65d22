.pragma library

// Choice lists reach the combo boxes as arrays (C++ lists of value/name items
// or script objects) or as list models with count and get().
function count(model) {
    if (!model)
        return 0
    if (model.length !== undefined)
        return model.length
    if (model.count !== undefined)
        return model.count
    return 0
}

function itemAt(model, index) {
    if (index < 0 || index >= count(model))
        return undefined
    if (model.length === undefined && typeof model.get === "function")
        return model.get(index)
    return model[index]
}

function nameAt(model, index) {
    var item = itemAt(model, index)
    if (!item || item.name === undefined || item.name === null)
        return ""
    return String(item.name)
}

function valueAt(model, index) {
    var item = itemAt(model, index)
    return item ? item.value : undefined
}

/// The first row holding `value`, else `fallback`.
function indexOfValue(model, value, fallback) {
    var n = count(model)
    for (var i = 0; i < n; ++i) {
        var item = itemAt(model, i)
        if (item && item.value == value)
            return i
    }
    return fallback
}

/// The row `delta` rows away, wrapping around at both ends; -1 for an empty list.
function wrapIndex(index, delta, rowCount) {
    if (rowCount <= 0)
        return -1
    var next = (index < 0 ? (delta > 0 ? -1 : 0) : index) + delta
    return ((next % rowCount) + rowCount) % rowCount
}

/// "name;value" gives {name, value} with the value read as a whole number
/// (0 when it is none); a text without ";" gives {text, its index}.
function modelFromStringList(list) {
    var entries = []
    var n = list ? list.length : 0
    for (var i = 0; i < n; ++i) {
        var text = String(list[i])
        var separator = text.indexOf(";")
        if (separator < 0) {
            entries.push({ name: text, value: i })
            continue
        }
        var parts = text.split(";")
        var number = /^\s*[+-]?\d+\s*$/.test(parts[1]) ? parseInt(parts[1], 10) : 0
        entries.push({ name: parts[0], value: number })
    }
    return entries
}
