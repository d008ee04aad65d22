.pragma library
.import "javascript/Js/moment.js" as Moment

// The route window's arithmetic and texts, apart from the window so that they can
// be checked as tables.

var milesPerKm = 0.62137

/// The track as map points with its bounds; the bounds of an empty track are the
/// starting values, as the map page expects them.
function routeOf(gpsList) {
    var result = { points: [], latMax: -90, lngMax: -180, latMin: 90, lngMin: 180 }
    var count = gpsList ? gpsList.length : 0
    for (var i = 0; i < count; ++i) {
        var lat = gpsList[i].latitude
        var lng = gpsList[i].longitude
        result.points.push({ lat: lat, lng: lng })
        result.latMax = Math.max(result.latMax, lat)
        result.lngMax = Math.max(result.lngMax, lng)
        result.latMin = Math.min(result.latMin, lat)
        result.lngMin = Math.min(result.lngMin, lng)
    }
    return result
}

/// A route time as "M/D/YYYY h:mm:ss A"; no text for a time that is not valid.
function timeText(date) {
    if (!date || !(date instanceof Date) || isNaN(date.getTime()))
        return ""
    return Moment.moment(date).format("M/D/YYYY h:mm:ss A")
}

function distanceText(km) {
    var value = Number(km)
    if (!isFinite(value))
        value = 0
    return (value * milesPerKm).toFixed(2) + " miles or " + value.toFixed(2) + " km"
}
