.pragma library

function twoDigits(n) {
    return n < 10 ? "0" + n : String(n)
}

/// "hh:mm:ss" of a play time in milliseconds; "00:00:00" for a negative or
/// unknown one. Hours above 99 take more digits.
function playTimeText(elapsedMs) {
    var ms = Number(elapsedMs)
    if (!isFinite(ms) || ms < 0)
        return "00:00:00"
    var seconds = Math.floor(ms / 1000)
    var hours = Math.floor(seconds / 3600)
    var minutes = Math.floor(seconds / 60) % 60
    return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds % 60)
}

/// The play time of a frame's time stamp within a recording that starts at
/// start (Date values; either may be invalid).
function playTime(timeStamp, start) {
    if (!(timeStamp instanceof Date) || !(start instanceof Date))
        return playTimeText(NaN)
    return playTimeText(timeStamp.getTime() - start.getTime())
}
