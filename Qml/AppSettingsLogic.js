.pragma library

// Checks of the application settings window. Nothing entered is used before it
// has passed them.

var portMessage = "The port must be a whole number from 1 to 65535."
var cipherKeyMessage = "The cipher key must be 32 hexadecimal digits."
var cipherIvMessage = "The cipher IV must be 32 hexadecimal digits."
var serverIdMessage = "The server ID must be four lower-case letters (a to z)."

/// The port as a number, or 0 when the text is not a whole number from 1 to 65535.
function portValue(text) {
    var trimmed = String(text === undefined || text === null ? "" : text).trim()
    if (!/^[0-9]{1,5}$/.test(trimmed))
        return 0
    var port = parseInt(trimmed, 10)
    return port >= 1 && port <= 65535 ? port : 0
}

/// 32 hexadecimal digits, as the connection reads "tevCipherKey" and "tevCipherIv".
function isCipherHex(text) {
    return /^[0-9a-fA-F]{32}$/.test(String(text).trim())
}

/// Four lower-case letters, as the connection reads "tevServerId".
function isServerId(text) {
    return /^[a-z]{4}$/.test(String(text).trim())
}

/// The values to write, or a message naming the first field that is wrong.
/// fields: address, port, cipherKey, cipherIv, serverId (texts of the window).
/// Returns { ok, message, port, cipherKey, cipherIv, serverId }.
function checkServerFields(fields) {
    var result = { ok: false, message: "", port: 0, cipherKey: "", cipherIv: "", serverId: "" }
    result.port = portValue(fields.port)
    if (result.port === 0) {
        result.message = portMessage
        return result
    }
    if (!isCipherHex(fields.cipherKey)) {
        result.message = cipherKeyMessage
        return result
    }
    if (!isCipherHex(fields.cipherIv)) {
        result.message = cipherIvMessage
        return result
    }
    if (!isServerId(fields.serverId)) {
        result.message = serverIdMessage
        return result
    }
    // Stored as the setup tool stores them.
    result.cipherKey = String(fields.cipherKey).trim().toLowerCase()
    result.cipherIv = String(fields.cipherIv).trim().toLowerCase()
    result.serverId = String(fields.serverId).trim()
    result.ok = true
    return result
}

/// The window's height: the three server rows and the three cipher rows, or the
/// import location alone.
function windowHeight(disableTev) {
    return disableTev ? 115 : 255
}
