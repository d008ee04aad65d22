.pragma library

// The calls of the map view on its page. Every call is JavaScript text with
// numbers in JavaScript's own number-to-text form (full precision) and texts
// as string literals, so no value can change what the call does. Calls made
// before the page has loaded wait in order; the marker is added with the first
// location and, should that fail, added again with the next one.

/// One argument as JavaScript source.
function argumentText(value) {
    if (typeof value === "boolean")
        return value ? "true" : "false"
    if (typeof value === "string")
        return JSON.stringify(value).replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029")
    return String(Number(value))
}

function callText(name, args) {
    var parts = []
    for (var i = 0; args && i < args.length; ++i)
        parts.push(argumentText(args[i]))
    return name + "(" + parts.join(", ") + ")"
}

function isRouteCall(name) {
    return name === "addRoutePoint" || name === "drawRoute" || name === "clearRoute"
}

/// A controller for one page. run(text, callback) runs a call on the page and
/// hands its result to callback (undefined when the call failed).
function create(run) {
    var self = {
        loaded: false,
        queue: [],
        marker: "none",     // "none", "adding" or "ready"
        markerId: -1,
        nextLocation: null  // the latest location while the marker is being added
    }

    function send(name, args, callback) {
        var text = callText(name, args)
        if (self.loaded) {
            run(text, callback)
            return
        }
        // A route still waiting is cleared anyway: the queue keeps one route at most.
        if (name === "clearRoute")
            self.queue = self.queue.filter(function(entry) { return !isRouteCall(entry.name) })
        self.queue.push({ name: name, text: text, callback: callback })
    }

    function markerAdded(result) {
        if (self.marker !== "adding")
            return
        var n = Number(result)
        var later = self.nextLocation
        self.nextLocation = null
        if (n > 0) {
            self.marker = "ready"
            self.markerId = n - 1
        } else {
            self.marker = "none"
        }
        // A move that came in meanwhile goes to the marker, or adds it.
        if (later)
            self.updateLocation(later.lat, later.lon, later.angle)
    }

    self.call = send

    self.pageLoaded = function() {
        if (self.loaded)
            return
        self.loaded = true
        var waiting = self.queue
        self.queue = []
        for (var i = 0; i < waiting.length; ++i)
            run(waiting[i].text, waiting[i].callback)
    }

    self.updateLocation = function(lat, lon, angle) {
        if (self.marker === "ready") {
            send("moveMarker", [self.markerId, lat, lon, angle, true])
        } else if (self.marker === "adding") {
            self.nextLocation = { lat: lat, lon: lon, angle: angle }
        } else {
            self.marker = "adding"
            send("addMarker", [lat, lon, angle], markerAdded)
        }
    }

    /// points: [{lat, lng}] (or objects with latitude and longitude).
    self.drawRoute = function(points) {
        for (var i = 0; points && i < points.length; ++i) {
            var p = points[i]
            var lat = p.lat !== undefined ? p.lat : p.latitude
            var lng = p.lng !== undefined ? p.lng : p.longitude
            send("addRoutePoint", [lat, lng])
        }
        send("drawRoute", [])
    }

    return self
}
