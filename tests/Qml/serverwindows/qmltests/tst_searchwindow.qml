import QtQuick 2.15
import QtTest 1.15
import "qrc:/Qml/SearchLogic.js" as SearchLogic

// The search window: the names it asks for, the filter it hands to the connection
// for each of its choices, and the switch of the file list.
ServerTestCase {
    id: testCase
    name: "SearchFilesWindow"

    SignalSpy {
        id: searchStarted
        signalName: "searchStarted"
    }

    readonly property var defaults: ({
        startTime: null, endTime: null, dvrName: "", unitId: "", driverName: "", channels: [],
        classificationId: -1, recordType: -1, description: "", searchAccelEvents: false,
        searchDriverEvents: false, searchSpeedEvents: false, includeParkingFiles: false
    })

    function openSearch() {
        var window = openWindow("SearchFilesWindow.qml", testCase)
        searchStarted.target = window
        searchStarted.clear()
        tevConnection.replyDvrNames(["BUS-1", "BUS-2"])
        tevConnection.replyDriverNames(["Ann", "Bob"])
        tevConnection.replyClassifications([{ id: 3, name: "Reviewed" }, { id: 8, name: "Accident" }])
        return window
    }

    /// Sends the search and returns the filter the connection was given.
    function search(window) {
        tevConnection.clearCalls()
        mouseClick(child(window, "startSearchButton"))
        compare(tevConnection.calls.length, 1, "one request")
        var call = lastCall("getRecordDays")
        verify(call.hasFilter)
        compare(searchStarted.count, 1, "searchStarted")
        tryVerify(function() { return !window.visible }, 10000, "the window closes")
        return call.filter
    }

    /// The filter holds the defaults but for `changes`.
    function compareFilter(filter, changes) {
        for (var name in defaults) {
            var expected = changes.hasOwnProperty(name) ? changes[name] : defaults[name]
            if (expected === null)
                verify(isNullTime(filter[name]), name + " not set")
            else if (expected instanceof Date)
                sameTime(filter[name], expected, name)
            else
                compare(filter[name], expected, name)
        }
    }

    function test_asksForTheNamesAndListsThemAfterAll() {
        tevConnection.clearCalls()
        var window = openWindow("SearchFilesWindow.qml", testCase)
        compare(window.title, "Search")
        compare(window.width, 486)
        compare(window.height, 420)
        compare(window.modality, Qt.ApplicationModal)
        compare(tevConnection.calls.map(function(c) { return c.call }),
                ["getDvrNames", "getDriverNames", "getClassifications"])
        tevConnection.replyDvrNames(["BUS-1", "BUS-2"])
        tevConnection.replyDriverNames(["Ann"])
        tevConnection.replyClassifications([{ id: 3, name: "Reviewed" }])
        var lists = [
            { name: "vehicleChoice", names: ["<All Vehicles>", "BUS-1", "BUS-2"], values: [-1, 0, 1] },
            { name: "driverChoice", names: ["<All Drivers>", "Ann"], values: [-1, 0] },
            { name: "classificationChoice", names: ["<All Classifications>", "Reviewed"], values: [-1, 3] }
        ]
        for (var i = 0; i < lists.length; ++i) {
            var combo = child(window, lists[i].name)
            var names = []
            var values = []
            for (var j = 0; j < combo.listModel.length; ++j) {
                names.push(combo.listModel[j].name)
                values.push(combo.listModel[j].value)
            }
            compare(names, lists[i].names, lists[i].name)
            compare(values, lists[i].values, lists[i].name)
            compare(combo.listIndex, 0, lists[i].name + " shows its first entry")
        }
        verify(child(window, "presetRadio").checked, "preset chosen at first")
        compare(child(window, "presetChoice").selectedText, "Any time")
    }

    function test_preset_data() {
        return [
            { tag: "Any time", row: 0 },
            { tag: "Today", row: 1 },
            { tag: "Yesterday", row: 2 },
            { tag: "Previous 7 days", row: 3 }
        ]
    }

    function test_preset(data) {
        var window = openSearch()
        var presets = child(window, "presetChoice")
        chooseRow(presets, data.row)
        compare(presets.selectedText, data.tag)
        var before = new Date()
        var filter = search(window)
        var period = SearchLogic.presetWindow(data.row, new Date())
        if (period && period.start.getTime() !== SearchLogic.presetWindow(data.row, before).start.getTime())
            skip("the day changed during the search")
        compareFilter(filter, period ? { startTime: period.start, endTime: period.end } : {})
        if (period) {
            // Whole days, local time.
            compare(period.start.getHours(), 0)
            compare(period.end.getHours(), 23)
            compare(period.end.getMilliseconds(), 999)
        }
    }

    function test_customTimes() {
        var window = openSearch()
        mouseClick(child(window, "customRadio"))
        verify(child(window, "customRadio").checked)
        verify(!child(window, "presetRadio").checked, "the group unchecks the preset")
        // A preset chosen before no longer counts.
        child(window, "presetChoice").value = 1
        child(window, "startDate").selectedDate = new Date(2023, 5, 14)
        child(window, "startTime").setSelectedTime(8, 30, "AM")
        child(window, "endDate").selectedDate = new Date(2023, 5, 16)
        child(window, "endTime").setSelectedTime(5, 45, "PM")
        var filter = search(window)
        compareFilter(filter, { startTime: new Date(2023, 5, 14, 8, 30), endTime: new Date(2023, 5, 16, 17, 45) })
    }

    function test_choices_data() {
        return [
            { tag: "every choice back on its first entry", rows: { driverChoice: 1, vehicleChoice: 2, classificationChoice: 1 },
              back: true, changes: {} },
            { tag: "a driver", rows: { driverChoice: 2 }, changes: { driverName: "Bob" } },
            { tag: "the first vehicle", rows: { vehicleChoice: 1 }, changes: { dvrName: "BUS-1" } },
            { tag: "a classification", rows: { classificationChoice: 2 }, changes: { classificationId: 8 } },
            { tag: "all three", rows: { driverChoice: 1, vehicleChoice: 2, classificationChoice: 1 },
              changes: { driverName: "Ann", dvrName: "BUS-2", classificationId: 3 } }
        ]
    }

    function test_choices(data) {
        var window = openSearch()
        for (var name in data.rows)
            chooseRow(child(window, name), data.rows[name])
        if (data.back) {
            for (var again in data.rows)
                chooseRow(child(window, again), 0)
        }
        compareFilter(search(window), data.changes)
    }

    function test_descriptionAndEvents_data() {
        return [
            { tag: "only Parking", boxes: ["parkingBox"], changes: { includeParkingFiles: true } },
            { tag: "G-Force", boxes: ["gForceBox"], changes: { searchAccelEvents: true } },
            { tag: "Panic Button", boxes: ["panicBox"], changes: { searchDriverEvents: true } },
            { tag: "Speed", boxes: ["speedBox"], changes: { searchSpeedEvents: true } },
            { tag: "a box ticked and unticked", boxes: ["speedBox", "speedBox"], changes: {} },
            { tag: "a description", description: "brake test", boxes: [], changes: { description: "brake test" } },
            { tag: "an emptied description", description: "", boxes: [], changes: {} }
        ]
    }

    function test_descriptionAndEvents(data) {
        var window = openSearch()
        for (var i = 0; i < data.boxes.length; ++i)
            mouseClick(child(window, data.boxes[i]))
        if (data.description !== undefined) {
            var input = inputOf(child(window, "descriptionField"))
            mouseClick(input)
            keySequence("x")
            compare(input.text, "x")
            input.selectAll()
            if (data.description === "")
                keyClick(Qt.Key_Backspace)
            else
                input.text = data.description
        }
        compareFilter(search(window), data.changes)
    }

    function test_screenshot() {
        var window = openSearch()
        chooseRow(child(window, "driverChoice"), 1)
        chooseRow(child(window, "vehicleChoice"), 2)
        chooseRow(child(window, "presetChoice"), 3)
        child(window, "descriptionField").text = "brake test"
        mouseClick(child(window, "gForceBox"))
        mouseClick(child(window, "parkingBox"))
        screenshot(window, "search-window")
        mouseClick(child(window, "customRadio"))
        mouseClick(child(window, "startDate"))
        verify(child(window, "startDate").calendarVisible)
        screenshot(window, "search-window-calendar")
    }
}
