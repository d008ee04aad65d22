.pragma library

// The export window's texts and choices, apart from the window so that they can
// be checked as tables.

/// At and above this many recordings, tiling the channels earns a warning.
var largeCombineCount = 10

function headerText(count) {
    return count + " files have been chosen to be saved as MP4 files."
}

/// videoTicks: the four CH boxes; audioTicks: the Audio boxes by channel index
/// (index 0 has none, so its audio is never exported).
function channelLists(videoTicks, audioTicks) {
    var video = []
    var audio = []
    for (var i = 0; i < 4; ++i) {
        if (videoTicks[i])
            video.push(i)
        if (i > 0 && audioTicks[i])
            audio.push(i)
    }
    return { video: video, audio: audio }
}

function canExport(location) {
    return location !== undefined && location !== null && String(location) !== ""
}

function showsLargeWarning(combineChannels, count) {
    return !!combineChannels && count >= largeCombineCount
}

/// A progress fraction as a bar value from 0 to 100; what is no number counts as 0.
function barValue(fraction) {
    var value = Number(fraction) * 100
    if (!isFinite(value) || value < 0)
        return 0
    return value > 100 ? 100 : value
}

/// The "Converting file N of M" numbers of exportSetStarted.
function setNumbers(completedSets, totalSets) {
    var total = Math.max(0, Number(totalSets) || 0)
    var current = Math.min(Math.max(1, (Number(completedSets) || 0) + 1), Math.max(1, total))
    return { current: current, total: total }
}

/// The line under "Conversion failed": the manager's reason, else the step the run
/// was in when it failed.
function failureDetail(message, lastStep) {
    if (message !== undefined && message !== null && String(message) !== "")
        return String(message)
    if (lastStep !== undefined && lastStep !== null && String(lastStep) !== "")
        return "Failed during: " + lastStep
    return ""
}

var noSetText = "None of the chosen recordings has any length to export."

/// The manager's own words when it has them.
function ffmpegMissingText(message) {
    if (message !== undefined && message !== null && String(message) !== "")
        return String(message)
    return "ffmpeg was not found: exporting needs the ffmpeg program beside Quellar or on the PATH."
}
