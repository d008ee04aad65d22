// The map of the player view and of the route window. The program calls the
// global functions below; the page answers with the console message
// "WindowPopout" and with full-screen requests.
"use strict";

var QuellarMap = (function () {
    var svgNamespace = "http://www.w3.org/2000/svg";

    var map = L.map("map", {
        center: [20, 0],
        zoom: 2,
        worldCopyJump: true,
        fadeAnimation: false
    });
    // No link in the corner: the view shows this page only.
    map.attributionControl.setPrefix(false);

    function icon(paths) {
        var svg = document.createElementNS(svgNamespace, "svg");
        svg.setAttribute("viewBox", "0 0 24 24");
        paths.forEach(function (d) {
            var path = document.createElementNS(svgNamespace, "path");
            path.setAttribute("d", d);
            path.setAttribute("fill", "none");
            path.setAttribute("stroke", "#333333");
            path.setAttribute("stroke-width", "2");
            svg.appendChild(path);
        });
        return svg;
    }

    function button(title, paths, onClick) {
        var control = L.control({ position: "topright" });
        control.onAdd = function () {
            var bar = L.DomUtil.create("div", "leaflet-bar");
            var element = L.DomUtil.create("button", "quellar-button", bar);
            element.type = "button";
            element.title = title;
            element.appendChild(icon(paths));
            L.DomEvent.disableClickPropagation(bar);
            L.DomEvent.on(element, "click", function (event) {
                L.DomEvent.preventDefault(event);
                onClick();
            });
            return bar;
        };
        control.addTo(map);
        return control;
    }

    var state = {
        map: map,
        tiles: null,
        markers: [],
        routePoints: [],
        routeLine: null,
        popoutButton: null,
        fullscreenButton: null
    };

    state.popoutButton = button("Map in its own window",
        ["M14 4h6v6", "M20 4l-8 8", "M18 14v6H4V6h6"],
        function () { console.log("WindowPopout"); });

    state.fullscreenButton = button("Full screen",
        ["M4 9V4h5", "M15 4h5v5", "M20 15v5h-5", "M9 20H4v-5"],
        function () {
            if (document.fullscreenElement)
                document.exitFullscreen();
            else
                document.documentElement.requestFullscreen();
        });

    state.isNumber = function (value) {
        return typeof value === "number" && isFinite(value);
    };

    state.isLatLng = function (lat, lng) {
        return state.isNumber(lat) && state.isNumber(lng) && lat >= -90 && lat <= 90;
    };

    state.headingIcon = function () {
        return L.divIcon({
            className: "quellar-heading",
            iconSize: [28, 28],
            iconAnchor: [14, 14],
            html: '<svg viewBox="0 0 28 28"><path d="M14 2 L23 24 L14 19 L5 24 Z" ' +
                  'fill="#e8262b" stroke="#ffffff" stroke-width="2" stroke-linejoin="round"/></svg>'
        });
    };

    state.setHeading = function (marker, angle) {
        marker.heading = state.isNumber(angle) ? angle : 0;
        var element = marker.getElement();
        var svg = element ? element.querySelector("svg") : null;
        if (svg)
            svg.style.transform = "rotate(" + marker.heading + "deg)";
    };

    // Leaflet shows attributions as markup; ours is text.
    state.escapeHtml = function (text) {
        var element = document.createElement("span");
        element.textContent = text;
        return element.innerHTML;
    };

    state.boundsOptions = { padding: [20, 20], maxZoom: 17, animate: false };

    return state;
})();

/// Tile server of the map: a URL template such as
/// "https://tile.example.org/{z}/{x}/{y}.png"; an empty text shows no tiles.
function setTileServer(url, attribution) {
    if (QuellarMap.tiles) {
        QuellarMap.map.removeLayer(QuellarMap.tiles);
        QuellarMap.tiles = null;
    }
    if (typeof url !== "string" || !/^(https?|file):\/\//i.test(url))
        return false;
    QuellarMap.tiles = L.tileLayer(url, {
        maxZoom: 19,
        attribution: typeof attribution === "string" ? QuellarMap.escapeHtml(attribution) : ""
    }).addTo(QuellarMap.map);
    return true;
}

/// A marker with its heading (degrees clockwise from north); the result less
/// one is its id, 0 when no marker could be made.
function addMarker(lat, lon, angle) {
    if (!QuellarMap.isLatLng(lat, lon))
        return 0;
    var marker = L.marker([lat, lon], {
        icon: QuellarMap.headingIcon(),
        keyboard: false,
        interactive: false
    }).addTo(QuellarMap.map);
    QuellarMap.setHeading(marker, angle);
    QuellarMap.markers.push(marker);
    if (!QuellarMap.routeLine)
        QuellarMap.map.setView([lat, lon], 16, { animate: false });
    return QuellarMap.markers.length;
}

/// Moves marker id; follow keeps it in view.
function moveMarker(id, lat, lon, angle, follow) {
    var marker = QuellarMap.markers[id];
    if (!marker || !QuellarMap.isLatLng(lat, lon))
        return false;
    marker.setLatLng([lat, lon]);
    QuellarMap.setHeading(marker, angle);
    if (follow) {
        var map = QuellarMap.map;
        var inner = map.getBounds().pad(-0.1);
        if (!inner.contains(marker.getLatLng()))
            map.panTo(marker.getLatLng(), { animate: false });
    }
    return true;
}

function addRoutePoint(lat, lng) {
    if (QuellarMap.isLatLng(lat, lng))
        QuellarMap.routePoints.push(L.latLng(lat, lng));
    return QuellarMap.routePoints.length;
}

/// Draws the points added since the last clearRoute() and shows them all.
function drawRoute() {
    var map = QuellarMap.map;
    if (QuellarMap.routeLine) {
        map.removeLayer(QuellarMap.routeLine);
        QuellarMap.routeLine = null;
    }
    if (QuellarMap.routePoints.length === 0)
        return 0;
    QuellarMap.routeLine = L.polyline(QuellarMap.routePoints, {
        color: "#0097FF",
        weight: 4,
        opacity: 0.85,
        interactive: false
    }).addTo(map);
    map.fitBounds(QuellarMap.routeLine.getBounds(), QuellarMap.boundsOptions);
    return QuellarMap.routePoints.length;
}

function clearRoute() {
    if (QuellarMap.routeLine) {
        QuellarMap.map.removeLayer(QuellarMap.routeLine);
        QuellarMap.routeLine = null;
    }
    QuellarMap.routePoints = [];
    return true;
}

/// Shows the area between the two corners (in either order).
function setBounds(latMax, lngMax, latMin, lngMin) {
    var values = [latMax, lngMax, latMin, lngMin];
    if (!values.every(QuellarMap.isNumber))
        return false;
    var clamp = function (lat) { return Math.max(-90, Math.min(90, lat)); };
    var bounds = L.latLngBounds([clamp(latMin), lngMin], [clamp(latMax), lngMax]);
    if (!bounds.isValid())
        return false;
    QuellarMap.map.fitBounds(bounds, QuellarMap.boundsOptions);
    return true;
}

function hidePopoutButton() {
    QuellarMap.popoutButton.getContainer().style.display = "none";
    return true;
}

function showPopoutButton() {
    QuellarMap.popoutButton.getContainer().style.display = "";
    return true;
}
