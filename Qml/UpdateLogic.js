.pragma library

// The pages of the update notification and its progress bar.

/// The page shown after an event, or "close" when the window closes, or the same
/// page when the event means nothing there. Events: "install", "failed",
/// "succeeded", "canceled", "dismiss" (Ignore or Ok).
function nextPage(page, event) {
    switch (page) {
    case "offer":
        if (event === "install")
            return "download"
        if (event === "dismiss")
            return "close"
        return page
    case "download":
        if (event === "failed")
            return "error"
        if (event === "succeeded")
            return "close"
        if (event === "canceled")
            return "canceled"
        return page
    case "error":
    case "canceled":
        return event === "dismiss" ? "close" : page
    }
    return page
}

/// The total of a download is unknown (the server named no length).
function isIndeterminate(total) {
    return !(Number(total) > 0) || !isFinite(Number(total))
}

/// The bar's value from 0 to 100; 0 while the total is unknown.
function percent(read, total) {
    if (isIndeterminate(total))
        return 0
    var value = Number(read) / Number(total) * 100
    if (!isFinite(value) || value < 0)
        return 0
    return Math.min(100, value)
}
