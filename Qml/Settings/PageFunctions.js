.import "SettingsRules.js" as SettingsRules

// The settings pages' access to the recorder configuration through settingsBridge.
// Not a library: it reaches the bridge through the importing page's context.

function getValue(key, defaultValue) {
    var value = settingsBridge.getValue(key)
    return value === undefined ? defaultValue : value
}

function setValue(key, val) {
    settingsBridge.setValue(key, val)
}

function valueExists(key) {
    return settingsBridge.getValue(key) !== undefined
}

function toInt(val) { return SettingsRules.toInt(val) }
function toFloat(val) { return SettingsRules.toFloat(val) }
function toKph(val) { return SettingsRules.toKph(val) }
function toMph(val) { return SettingsRules.toMph(val) }
