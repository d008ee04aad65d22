.pragma library

// Texts of the diagnostics pane.

/// numerator / denominator with two decimals; "0.00" when either is missing or
/// the denominator is 0 (a channel without key frames or without frames).
function ratioText(numerator, denominator) {
    var n = Number(numerator)
    var d = Number(denominator)
    if (!isFinite(n) || !isFinite(d) || d === 0)
        return (0).toFixed(2)
    return (n / d).toFixed(2)
}

function timeText(date) {
    return date instanceof Date && !isNaN(date.getTime()) ? Qt.formatTime(date, "hh:mm:ss") : ""
}

/// "start - end (seconds s) at position".
function gapText(startTime, endTime, position) {
    var seconds = 0
    if (startTime instanceof Date && endTime instanceof Date) {
        var span = (endTime.getTime() - startTime.getTime()) / 1000
        if (isFinite(span))
            seconds = span
    }
    return timeText(startTime) + " - " + timeText(endTime) + " (" + seconds + " s) at " + position
}
