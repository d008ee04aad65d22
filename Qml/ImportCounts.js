.pragma library
.import "FileListLogic.js" as FileListLogic

// The counts of the card import window: which recordings each save type would
// take, and the texts beside the choices.

function isValidDate(date) {
    return date instanceof Date && !isNaN(date.getTime())
}

/// The day of `date` at the hours and minutes of `time`.
function atTimeOfDay(date, time) {
    if (!isValidDate(date) || !isValidDate(time))
        return new Date(NaN)
    return new Date(date.getFullYear(), date.getMonth(), date.getDate(),
                    time.getHours(), time.getMinutes(), 0, 0)
}

/// Whether a recording counts under the window's filters. With the time filter
/// on it must start no earlier than `start` and end before `end`.
function counts(file, options) {
    if (!file)
        return false
    if (options.timeFilter) {
        var begin = new Date(file.actualStartTime)
        var finish = new Date(file.actualEndTime)
        if (!isValidDate(begin) || !isValidDate(finish)
                || !isValidDate(options.start) || !isValidDate(options.end))
            return false
        if (begin.getTime() < options.start.getTime() || finish.getTime() >= options.end.getTime())
            return false
    }
    return options.includeParking === true || file.ignitionOn === true
}

function emptyCount() {
    return { count: 0, size: 0 }
}

function add(total, file) {
    total.count += 1
    total.size += Number(file.fileSize) || 0
}

/// Counts and sizes for every choice of the window. The event-files count adds
/// the four kinds, so a recording with two kinds counts twice.
function countAll(files, selectedFiles, options) {
    var result = {
        all: emptyCount(), selections: emptyCount(), events: emptyCount(),
        driver: emptyCount(), sensor: emptyCount(), speed: emptyCount(), accel: emptyCount()
    }
    var list = files || []
    for (var i = 0; i < list.length; ++i) {
        var file = list[i]
        if (!counts(file, options))
            continue
        add(result.all, file)
        if (file.hasDriverEvent) add(result.driver, file)
        if (file.hasSensorEvent) add(result.sensor, file)
        if (file.hasSpeedEvent) add(result.speed, file)
        if (file.hasAccelEvent) add(result.accel, file)
    }
    var chosen = selectedFiles || []
    for (var j = 0; j < chosen.length; ++j) {
        if (chosen[j])
            add(result.selections, chosen[j])
    }
    var kinds = [result.driver, result.sensor, result.speed, result.accel]
    for (var k = 0; k < kinds.length; ++k) {
        result.events.count += kinds[k].count
        result.events.size += kinds[k].size
    }
    return result
}

/// "3 files (1.50 MB)", "1 file (512.00 Bytes)".
function countText(total) {
    return total.count + (total.count === 1 ? " file (" : " files (")
        + FileListLogic.sizeText(total.size) + ")"
}

/// The recordings flagged as selected, in list order.
function selectedOf(allFiles) {
    var kept = []
    var list = allFiles || []
    for (var i = 0; i < list.length; ++i) {
        if (list[i] && list[i].selected)
            kept.push(list[i])
    }
    return kept
}

/// The end of an import: every chosen recording saved only when none failed and
/// the last progress reached the total (an import that stopped early did not).
function allSaved(failedFiles, completed, total) {
    return (failedFiles ? failedFiles.length : 0) === 0 && completed >= total
}

function progressText(completed, total) {
    return completed + " of " + total
}
