.pragma library

// The toolkit's tool tips render text that looks like markup as rich text.
// Texts that could be taken for markup are escaped and wrapped, so that every
// tool tip shows its text literally.
function escapeMarkup(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
}

function tooltipMarkup(text) {
    var plain = text === undefined || text === null ? "" : String(text)
    if (plain.indexOf("<") < 0 && plain.indexOf("&") < 0)
        return plain
    return "<p style='white-space:pre'>" + escapeMarkup(plain) + "</p>"
}
