import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/ExportText.js" as ExportText
import "qrc:/Qml/RouteText.js" as RouteText

// The texts and choices of the export and route windows as tables.
ExportTestCase {
    name: "ExportText"

    function test_channelLists_data() {
        var all = [true, true, true, true]
        var none = [false, false, false, false]
        return [
            { tag: "everything ticked", video: all, audio: all, expectVideo: [0, 1, 2, 3], expectAudio: [1, 2, 3] },
            { tag: "nothing ticked", video: none, audio: none, expectVideo: [], expectAudio: [] },
            // Channel index 0 has no Audio box: its audio is never asked for.
            { tag: "audio of the first channel", video: none, audio: [true, false, false, false],
              expectVideo: [], expectAudio: [] },
            { tag: "audio of CH3 alone", video: none, audio: [false, false, true, false],
              expectVideo: [], expectAudio: [2] },
            { tag: "CH2 and CH4 without sound", video: [false, true, false, true], audio: none,
              expectVideo: [1, 3], expectAudio: [] }
        ]
    }

    function test_channelLists(data) {
        var lists = ExportText.channelLists(data.video, data.audio)
        compare(lists.video, data.expectVideo)
        compare(lists.audio, data.expectAudio)
    }

    function test_barValue_data() {
        return [
            { tag: "start", fraction: 0, value: 0 },
            { tag: "half", fraction: 0.5, value: 50 },
            { tag: "end", fraction: 1, value: 100 },
            { tag: "past the end", fraction: 1.2, value: 100 },
            { tag: "below the start", fraction: -0.1, value: 0 },
            { tag: "no number", fraction: NaN, value: 0 },
            { tag: "infinite", fraction: Infinity, value: 0 }
        ]
    }

    function test_barValue(data) {
        compare(ExportText.barValue(data.fraction), data.value)
    }

    function test_setNumbers_data() {
        return [
            { tag: "first of three", completed: 0, total: 3, current: 1, count: 3 },
            { tag: "last of three", completed: 2, total: 3, current: 3, count: 3 },
            // Sets that share a name count once, so the manager may report fewer done than started.
            { tag: "shared names", completed: -1, total: 2, current: 1, count: 2 },
            { tag: "more done than there are", completed: 5, total: 3, current: 3, count: 3 }
        ]
    }

    function test_setNumbers(data) {
        var numbers = ExportText.setNumbers(data.completed, data.total)
        compare(numbers.current, data.current)
        compare(numbers.total, data.count)
    }

    function test_largeWarning_data() {
        return [
            { tag: "10 tiled", combine: true, count: 10, shown: true },
            { tag: "9 tiled", combine: true, count: 9, shown: false },
            { tag: "10 per channel", combine: false, count: 10, shown: false }
        ]
    }

    function test_largeWarning(data) {
        compare(ExportText.showsLargeWarning(data.combine, data.count), data.shown)
    }

    function test_texts() {
        compare(ExportText.headerText(3), "3 files have been chosen to be saved as MP4 files.")
        verify(!ExportText.canExport(""))
        verify(ExportText.canExport("/tmp/out"))
        compare(ExportText.failureDetail("ffmpeg was not found", "Combining channels"), "ffmpeg was not found")
        compare(ExportText.failureDetail(undefined, "Generating MP4 files"), "Failed during: Generating MP4 files")
        compare(ExportText.failureDetail("", ""), "")
        compare(ExportText.ffmpegMissingText("no ffmpeg here"), "no ffmpeg here")
        verify(ExportText.ffmpegMissingText(undefined).indexOf("ffmpeg was not found") === 0)
    }

    function test_distanceText_data() {
        return [
            { tag: "12 km", km: 12, text: "7.46 miles or 12.00 km" },
            { tag: "nothing", km: 0, text: "0.00 miles or 0.00 km" },
            { tag: "one degree on the equator", km: 111.19492664455873, text: "69.09 miles or 111.19 km" },
            { tag: "no number", km: NaN, text: "0.00 miles or 0.00 km" }
        ]
    }

    function test_distanceText(data) {
        compare(RouteText.distanceText(data.km), data.text)
    }

    function test_timeText_data() {
        return [
            { tag: "afternoon", date: new Date(2019, 2, 5, 14, 5, 9), text: "3/5/2019 2:05:09 PM" },
            { tag: "just after midnight", date: new Date(2019, 11, 25, 0, 0, 1), text: "12/25/2019 12:00:01 AM" },
            { tag: "invalid", date: new Date(NaN), text: "" },
            { tag: "none", date: undefined, text: "" }
        ]
    }

    function test_timeText(data) {
        compare(RouteText.timeText(data.date), data.text)
    }

    function test_routeOf() {
        var empty = RouteText.routeOf([])
        compare(empty.points, [])
        compare([empty.latMax, empty.lngMax, empty.latMin, empty.lngMin], [-90, -180, 90, 180])

        var route = RouteText.routeOf([{ latitude: 52.1, longitude: 4.9 }, { latitude: -33.8, longitude: 151.2 },
                                       { latitude: 10, longitude: -70 }])
        compare(route.points, [{ lat: 52.1, lng: 4.9 }, { lat: -33.8, lng: 151.2 }, { lat: 10, lng: -70 }])
        compare([route.latMax, route.lngMax, route.latMin, route.lngMin], [52.1, 151.2, -33.8, -70])
    }
}
