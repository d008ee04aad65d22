import QtQuick 2.15
import QtQuick.Controls 1.4
import "DiagnosticsText.js" as DiagnosticsText

// Frame statistics and gaps of one channel of the playing recording.
Item {
    id: pane

    /// The recording whose records are shown; cleared when it is destroyed.
    property QtObject file: null
    /// The record of the chosen channel, or null when the recording has none.
    property QtObject diagnostics: null
    readonly property int channelIndex: channelChoice.currentIndex

    function showDiagnostics(playingFile) {
        file = playingFile
        refresh()
    }

    function refresh() {
        diagnostics = file ? file.getDiagnosticsInfo(channelIndex) : null
    }

    function number(name) {
        return diagnostics ? Number(diagnostics[name]) : 0
    }

    onVisibleChanged: if (visible) refresh()
    onChannelIndexChanged: refresh()

    component PaneText: Text {
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 10
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 8
        contentHeight: content.height
        clip: true

        Column {
            id: content
            width: parent.width
            spacing: 4

            Row {
                spacing: 6
                PaneText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Channel:"
                }
                ComboBox {
                    id: channelChoice
                    objectName: "channelChoice"
                    width: 60
                    model: ["1", "2", "3", "4"]
                }
            }

            PaneText { text: "Frame Statistics: " }
            PaneText { objectName: "firstTimestamp"; text: "First timestamp: " + pane.number("firstPTS") }
            PaneText { objectName: "lastTimestamp"; text: "Last timestamp: " + pane.number("lastPTS") }
            PaneText { objectName: "frameCount"; text: "Frame count: " + pane.number("frameCount") }
            PaneText { objectName: "iframeCount"; text: "I-Frame count: " + pane.number("iframeCount") }
            PaneText {
                objectName: "iframeRatio"
                text: "I-Frame ratio: " + DiagnosticsText.ratioText(pane.number("frameCount"), pane.number("iframeCount"))
            }
            PaneText {
                objectName: "largestDifference"
                text: "Largest frame difference: " + pane.number("largestFrameDifference")
            }
            PaneText {
                objectName: "averageDifference"
                text: "Average frame difference: "
                      + DiagnosticsText.ratioText(pane.number("totalFrameDifference"), pane.number("frameCount"))
            }

            PaneText { text: "Gaps: " }
            Repeater {
                objectName: "gapLines"
                model: pane.diagnostics ? pane.diagnostics.fileGaps : []
                PaneText {
                    text: DiagnosticsText.gapText(modelData.startTime, modelData.endTime, modelData.position)
                }
            }
        }
    }
}
