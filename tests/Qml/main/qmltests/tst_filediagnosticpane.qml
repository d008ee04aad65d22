import QtQuick 2.15
import QtTest 1.2
import net.varnetsoftware.nvr 1.0

Item {
    id: stage
    width: 400
    height: 400

    MainTestCase {
        id: testCase
        name: "FileDiagnosticPane"

        Component {
            id: recordingComponent
            NvrPlaybackFile {}
        }

        function createPane() {
            var component = Qt.createComponent("qrc:/Qml/FileDiagnosticPane.qml")
            compare(component.status, Component.Ready, component.errorString())
            var pane = createTemporaryObject(component, stage, { width: 400, height: 400 })
            verify(pane)
            return pane
        }

        function lines(pane) {
            var names = ["firstTimestamp", "lastTimestamp", "frameCount", "iframeCount", "iframeRatio",
                         "largestDifference", "averageDifference"]
            return names.map(function(name) { return byName(pane, name).text })
        }

        // Recordings carry no diagnostic records: zeros and no gaps, for every channel.
        function test_zerosWithoutRecords() {
            var pane = createPane()
            var expected = ["First timestamp: 0", "Last timestamp: 0", "Frame count: 0", "I-Frame count: 0",
                            "I-Frame ratio: 0.00", "Largest frame difference: 0", "Average frame difference: 0.00"]
            compare(lines(pane), expected)

            var file = recordingComponent.createObject(null)
            pane.showDiagnostics(file)
            compare(pane.diagnostics, null)
            byName(pane, "channelChoice").currentIndex = 3
            compare(pane.channelIndex, 3)
            compare(lines(pane), expected)
            compare(byName(pane, "gapLines").count, 0)
            file.destroy()
            wait(0)
            compare(pane.file, null, "a destroyed recording is let go")
        }
    }
}
