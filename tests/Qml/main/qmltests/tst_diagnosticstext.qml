import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml/DiagnosticsText.js" as DiagnosticsText

MainTestCase {
    name: "DiagnosticsText"

    function test_ratioText_data() {
        return [
            { tag: "ratio", numerator: 250, denominator: 10, text: "25.00" },
            { tag: "rounded to two decimals", numerator: 2, denominator: 3, text: "0.67" },
            { tag: "no key frames", numerator: 250, denominator: 0, text: "0.00" },
            { tag: "no record", numerator: 0, denominator: 0, text: "0.00" },
            { tag: "missing", numerator: undefined, denominator: 4, text: "0.00" }
        ]
    }

    function test_ratioText(data) {
        compare(DiagnosticsText.ratioText(data.numerator, data.denominator), data.text)
    }

    function test_gapText() {
        compare(DiagnosticsText.gapText(new Date(2019, 2, 5, 8, 15, 0), new Date(2019, 2, 5, 8, 15, 2, 500), 4096),
                "08:15:00 - 08:15:02 (2.5 s) at 4096")
        compare(DiagnosticsText.gapText(new Date(NaN), new Date(NaN), 0), " -  (0 s) at 0")
    }
}
