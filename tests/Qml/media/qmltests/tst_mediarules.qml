import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/ImportCounts.js" as ImportCounts
import "qrc:/Qml/Settings/SettingsRules.js" as SettingsRules

// The card windows' rules as tables.
TestCase {
    name: "MediaRules"

    function day(h, m) {
        return new Date(2024, 2, 5, h, m, 0, 0)
    }

    function recording(startH, startM, endH, endM, extra) {
        var file = { actualStartTime: day(startH, startM), actualEndTime: day(endH, endM),
                     ignitionOn: true, fileSize: 1000,
                     hasDriverEvent: false, hasSensorEvent: false, hasSpeedEvent: false, hasAccelEvent: false }
        for (var key in extra)
            file[key] = extra[key]
        return file
    }

    function test_countsTimeTest_data() {
        var options = { timeFilter: true, start: day(8, 0), end: day(9, 0), includeParking: true }
        return [
            { tag: "inside", file: recording(8, 10, 8, 20), options: options, counts: true },
            { tag: "starts at the window start", file: recording(8, 0, 8, 5), options: options, counts: true },
            { tag: "starts before the window", file: recording(7, 59, 8, 5), options: options, counts: false },
            { tag: "ends at the window end", file: recording(8, 55, 9, 0), options: options, counts: false },
            { tag: "ends after the window", file: recording(8, 58, 9, 2), options: options, counts: false },
            { tag: "filter off takes any time", file: recording(3, 0, 3, 5),
              options: { timeFilter: false, includeParking: true }, counts: true },
            { tag: "parking file left out", file: recording(8, 10, 8, 20, { ignitionOn: false }),
              options: { timeFilter: true, start: day(8, 0), end: day(9, 0), includeParking: false }, counts: false },
            { tag: "parking file taken", file: recording(8, 10, 8, 20, { ignitionOn: false }),
              options: options, counts: true },
            { tag: "invalid window", file: recording(8, 10, 8, 20),
              options: { timeFilter: true, start: new Date(NaN), end: day(9, 0), includeParking: true }, counts: false }
        ]
    }

    function test_countsTimeTest(data) {
        compare(ImportCounts.counts(data.file, data.options), data.counts)
    }

    function test_countAll() {
        var files = [
            recording(8, 0, 8, 1, { hasDriverEvent: true, hasSpeedEvent: true, fileSize: 2048 }),
            recording(8, 1, 8, 2, { hasSensorEvent: true }),
            recording(8, 2, 8, 3, { hasAccelEvent: true, ignitionOn: false }),
            recording(8, 3, 8, 4)
        ]
        var selected = [files[3], files[0]]
        var totals = ImportCounts.countAll(files, selected, { timeFilter: false, includeParking: false })
        compare(totals.all.count, 3)
        compare(totals.all.size, 4048)
        compare(totals.driver.count, 1)
        compare(totals.speed.count, 1)
        compare(totals.sensor.count, 1)
        compare(totals.accel.count, 0, "the parking file is not counted")
        compare(totals.events.count, 3, "a recording with two kinds counts twice")
        compare(totals.events.size, 2048 * 2 + 1000)
        compare(totals.selections.count, 2)
        compare(totals.selections.size, 3048)
    }

    function test_countText_data() {
        return [
            { tag: "none", total: { count: 0, size: 0 }, text: "0 files (0 Byte)" },
            { tag: "one", total: { count: 1, size: 512 }, text: "1 file (512.00 Bytes)" },
            { tag: "several", total: { count: 3, size: 1572864 }, text: "3 files (1.50 MB)" }
        ]
    }

    function test_countText(data) {
        compare(ImportCounts.countText(data.total), data.text)
    }

    function test_allSaved_data() {
        return [
            { tag: "every file saved", failed: [], completed: 4, total: 4, saved: true },
            { tag: "one failed", failed: ["a.nvr"], completed: 4, total: 4, saved: false },
            { tag: "stopped early", failed: [], completed: 2, total: 4, saved: false },
            { tag: "nothing chosen", failed: [], completed: 0, total: 0, saved: true }
        ]
    }

    function test_allSaved(data) {
        compare(ImportCounts.allSaved(data.failed, data.completed, data.total), data.saved)
    }

    function test_atTimeOfDay() {
        var result = ImportCounts.atTimeOfDay(new Date(2024, 0, 31, 17, 45), new Date(2000, 5, 1, 23, 59, 30))
        compare(result.getTime(), new Date(2024, 0, 31, 23, 59, 0).getTime())
    }

    function test_conversions_data() {
        return [
            { tag: "toInt truncates toward zero", got: SettingsRules.toInt(-7.9), want: -7 },
            { tag: "toInt of text", got: SettingsRules.toInt("42"), want: 42 },
            { tag: "toInt of empty text", got: SettingsRules.toInt(""), want: 0 },
            { tag: "toFloat", got: SettingsRules.toFloat("2.50"), want: 2.5 },
            { tag: "toMph", got: Math.round(SettingsRules.toMph(112.65) * 100) / 100, want: 70 },
            { tag: "toKph", got: Math.round(SettingsRules.toKph(70) * 100) / 100, want: 112.65 }
        ]
    }

    function test_conversions(data) {
        compare(data.got, data.want)
    }

    function test_speedRules_data() {
        return [
            { tag: "stored km/h shown in MPH", got: SettingsRules.speedShown(112.65, true), want: 70 },
            { tag: "stored km/h shown in KPH", got: SettingsRules.speedShown(112.65, false), want: 113 },
            { tag: "MPH to KPH", got: SettingsRules.speedConverted("70", false), want: 113 },
            { tag: "KPH to MPH", got: SettingsRules.speedConverted("113", true), want: 70 },
            { tag: "empty field converts to 0", got: SettingsRules.speedConverted("", true), want: 0 },
            { tag: "stored from KPH as is", got: SettingsRules.speedStored("100", false), want: 100 },
            { tag: "stored from MPH in km/h", got: Math.round(SettingsRules.speedStored("70", true) * 1000) / 1000,
              want: 112.654 },
            { tag: "unit 2 is KPH", got: SettingsRules.unitIsMph(2), want: false },
            { tag: "unit 1 is MPH", got: SettingsRules.unitIsMph(1), want: true },
            { tag: "unit 3 is MPH", got: SettingsRules.unitIsMph(3), want: true },
            { tag: "absent unit is MPH", got: SettingsRules.unitIsMph(undefined), want: true },
            { tag: "text 2 is MPH", got: SettingsRules.unitIsMph("2"), want: true }
        ]
    }

    function test_speedRules(data) {
        compare(data.got, data.want)
    }

    function test_fieldChecks_data() {
        return [
            { tag: "address", got: SettingsRules.isIpv4("192.168.1.254"), want: true },
            { tag: "zero address", got: SettingsRules.isIpv4("0.0.0.0"), want: true },
            { tag: "part above 255", got: SettingsRules.isIpv4("192.168.1.256"), want: false },
            { tag: "three parts", got: SettingsRules.isIpv4("10.0.1"), want: false },
            { tag: "five parts", got: SettingsRules.isIpv4("10.0.1.2.3"), want: false },
            { tag: "empty part", got: SettingsRules.isIpv4("10..1.2"), want: false },
            { tag: "signed part", got: SettingsRules.isIpv4("10.-1.1.2"), want: false },
            { tag: "host name", got: SettingsRules.isIpv4("dvr.example.net"), want: false },
            { tag: "blank inside", got: SettingsRules.isIpv4("10. 1.1.2"), want: false },
            { tag: "port 0", got: SettingsRules.isPort("0"), want: true },
            { tag: "port 65535", got: SettingsRules.isPort("65535"), want: true },
            { tag: "port 65536", got: SettingsRules.isPort("65536"), want: false },
            { tag: "negative port", got: SettingsRules.isPort("-1"), want: false },
            { tag: "empty port", got: SettingsRules.isPort(""), want: false },
            { tag: "decimal port", got: SettingsRules.isPort("80.5"), want: false },
            { tag: "threshold 6.0", got: SettingsRules.isDecimalInRange("6.0", 0, 6), want: true },
            { tag: "threshold 6.01", got: SettingsRules.isDecimalInRange("6.01", 0, 6), want: false },
            { tag: "threshold in exponent form", got: SettingsRules.isDecimalInRange("1e0", 0, 6), want: false },
            { tag: "frame rate 0", got: SettingsRules.isWholeInRange("0", 1, 30), want: false },
            { tag: "frame rate 30", got: SettingsRules.isWholeInRange("30", 1, 30), want: true }
        ]
    }

    function test_fieldChecks(data) {
        compare(data.got, data.want)
    }

    function test_durationCaution_data() {
        return [
            { tag: "12 hours", minutes: 720, caution: false },
            { tag: "24 hours", minutes: 1440, caution: true },
            { tag: "disabled", minutes: 0, caution: false },
            { tag: "a value off the list above 720", minutes: 721, caution: true }
        ]
    }

    function test_durationCaution(data) {
        compare(SettingsRules.durationNeedsCaution(data.minutes), data.caution)
    }

    function test_fileLocation_data() {
        return [
            { tag: "template", path: "/opt/quellar/config.tmpl", readOnly: false, text: "File location: Unsaved" },
            { tag: "template read-only", path: "/opt/quellar/config.tmpl", readOnly: true, text: "File location: Unsaved" },
            { tag: "card file", path: "/media/u/CARD/config.txt", readOnly: false,
              text: "File location: /media/u/CARD/config.txt" },
            { tag: "read-only card file", path: "/media/u/CARD/config.txt", readOnly: true,
              text: "File location: /media/u/CARD/config.txt (Read Only)" },
            { tag: "no file", path: undefined, readOnly: false, text: "File location: " }
        ]
    }

    function test_fileLocation(data) {
        compare(SettingsRules.fileLocationText(data.path, data.readOnly), data.text)
    }

    function test_lists() {
        compare(SettingsRules.durationList.length, 14)
        compare(SettingsRules.durationList[13].value, 4320)
        compare(SettingsRules.outputList[0].value, -1)
        compare(SettingsRules.authModeList[3].value, 5)
        compare(SettingsRules.microphoneValue(0), 0)
        compare(SettingsRules.microphoneValue(3), 1)
        compare(SettingsRules.microphoneValue(false), 1, "only the number 0 shows OFF")
    }
}
