import QtQuick 2.15

// The common ground of the chart components: scale look, labels and an
// optional growth animation that drives `progress` from 0 to 1. Colours are
// CSS colour texts ("rgba(255,255,255,.1)") or QML colours.
Canvas {
    id: chart

    property var labels: []
    property var scaleLineColor: "rgba(255,255,255,.1)"
    property var scaleGridLineColor: "rgba(255,255,255,.05)"
    property bool scaleShowGridLines: true
    property string scaleFontFamily: "Arial"
    property int scaleFontSize: 12
    property var scaleFontColor: "#666"
    property var valueFontColor: "white"
    /// 0: no animation, every redraw paints the finished chart.
    property int animationDuration: 0
    property int animationEasing: Easing.Linear
    property real progress: 1
    /// `scaleFontFamily` when the system has it, else a family of similar
    /// metrics, so that labels keep their size on every system.
    readonly property string resolvedFontFamily: {
        var families = Qt.fontFamilies()
        var wanted = [scaleFontFamily, "Liberation Sans", "Nimbus Sans", "Helvetica", "DejaVu Sans"]
        for (var i = 0; i < wanted.length; ++i) {
            if (families.indexOf(wanted[i]) >= 0)
                return wanted[i]
        }
        return families.length > 0 ? families[0] : scaleFontFamily
    }

    /// Paints again, animated when the chart has an animation.
    function redraw() {
        if (animationDuration > 0) {
            growth.restart()
        } else {
            progress = 1
            requestPaint()
        }
    }

    /// The scale options in the form the paint functions take.
    function paintOptions() {
        return {
            scaleLineColor: scaleLineColor,
            scaleGridLineColor: scaleGridLineColor,
            scaleShowGridLines: scaleShowGridLines,
            scaleFontFamily: resolvedFontFamily,
            scaleFontSize: scaleFontSize,
            scaleFontColor: scaleFontColor,
            valueFontColor: valueFontColor,
            barValueSpacing: 2,
            barDatasetSpacing: 6
        }
    }

    onProgressChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    NumberAnimation {
        id: growth
        target: chart
        property: "progress"
        from: 0
        to: 1
        duration: chart.animationDuration
        easing.type: chart.animationEasing
    }
}
