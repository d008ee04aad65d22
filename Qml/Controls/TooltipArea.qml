import QtQuick 2.15
import QtQuick.Controls.Private 1.0
import "TooltipText.js" as TooltipText

// A hover area over its parent that shows `text` once the pointer has rested
// for a second. Items inside it stay hovered, so controls nest their content in it.
MouseArea {
    id: tooltipArea

    property string text: ""

    anchors.fill: parent
    hoverEnabled: true
    acceptedButtons: Qt.NoButton

    function hideTooltip() {
        restTimer.stop()
        Tooltip.hideText()
    }

    onEntered: restTimer.restart()
    onPositionChanged: restTimer.restart()
    onExited: hideTooltip()
    onCanceled: hideTooltip()
    onPressed: hideTooltip()
    Component.onDestruction: if (containsMouse) Tooltip.hideText()

    Timer {
        id: restTimer
        interval: 1000
        onTriggered: {
            if (tooltipArea.containsMouse && tooltipArea.text.length > 0)
                Tooltip.showText(tooltipArea, Qt.point(tooltipArea.mouseX, tooltipArea.mouseY),
                                 TooltipText.tooltipMarkup(tooltipArea.text))
        }
    }
}
