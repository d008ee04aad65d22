import QtQuick 2.15
import QtTest 1.2
import net.varnetsoftware.nvr 1.0
import "qrc:/Qml/Controls"
import "qrc:/Qml/Controls/ChoiceList.js" as ChoiceList

Item {
    id: root
    width: 400
    height: 300

    ComboBoxObject { id: choices }

    Component {
        id: comboComponent
        CustomComboBox { x: 20; y: 20 }
    }

    Component {
        id: valueComboComponent
        ValueComboBox { x: 20; y: 120; width: 150 }
    }

    Rectangle { id: leftField; x: 0; y: 200; width: 10; height: 10; activeFocusOnTab: true }
    Rectangle { id: downField; x: 20; y: 200; width: 10; height: 10; activeFocusOnTab: true }

    ListModel {
        id: listModel
        ListElement { name: "One"; value: 1 }
        ListElement { name: "Two"; value: 2 }
    }

    SignalSpy {
        id: valueChange
        signalName: "comboValueChange"
    }

    GuardedTestCase {
        name: "ComboBoxes"

        property var combo: null

        function prepare() {
            combo = createTemporaryObject(comboComponent, root, {
                listModel: choices.fromStringList(["Red;5", "Green;7", "Blue;9"]),
                leftItem: leftField,
                downItem: downField
            })
            valueChange.target = combo
            valueChange.clear()
        }

        function test_indexOfValue_data() {
            return [
                { tag: "first row", value: 5, expected: 0 },
                { tag: "last row", value: 9, expected: 2 },
                { tag: "first of two", value: 7, expected: 1 },
                { tag: "no row", value: 42, expected: -1 }
            ]
        }

        function test_indexOfValue(data) {
            var model = [{ name: "a", value: 5 }, { name: "b", value: 7 }, { name: "c", value: 9 }, { name: "d", value: 7 }]
            compare(ChoiceList.indexOfValue(model, data.value, -1), data.expected)
        }

        function test_wrapIndex_data() {
            return [
                { tag: "up from the first row", index: 0, delta: -1, count: 3, expected: 2 },
                { tag: "down from the last row", index: 2, delta: 1, count: 3, expected: 0 },
                { tag: "down from none", index: -1, delta: 1, count: 3, expected: 0 },
                { tag: "up from none", index: -1, delta: -1, count: 3, expected: 2 },
                { tag: "an empty list", index: 0, delta: 1, count: 0, expected: -1 }
            ]
        }

        function test_wrapIndex(data) {
            compare(ChoiceList.wrapIndex(data.index, data.delta, data.count), data.expected)
        }

        function test_modelFromStringList_data() {
            return [
                { tag: "texts take their index", list: ["Any time", "Today", "Yesterday"],
                  expected: [{ name: "Any time", value: 0 }, { name: "Today", value: 1 }, { name: "Yesterday", value: 2 }] },
                { tag: "name and value", list: ["Red;5", "Blue"],
                  expected: [{ name: "Red", value: 5 }, { name: "Blue", value: 1 }] },
                { tag: "a value that is no number", list: ["X;abc"], expected: [{ name: "X", value: 0 }] },
                { tag: "parts after the value", list: ["A;3;9"], expected: [{ name: "A", value: 3 }] },
                { tag: "negative value", list: ["All;-1"], expected: [{ name: "All", value: -1 }] },
                { tag: "empty list", list: [], expected: [] }
            ]
        }

        function test_modelFromStringList(data) {
            compare(ChoiceList.modelFromStringList(data.list), data.expected)
        }

        function test_valueShowsTheFirstItemHoldingIt() {
            combo.value = 7
            compare(combo.listIndex, 1)
            compare(combo.selectedText, "Green")
            compare(byName(combo, "currentText").text, "Green")
        }

        function test_unknownValueShowsTheFirstItem() {
            combo.value = 42
            compare(combo.listIndex, 0)
            compare(combo.selectedText, "Red")
            compare(byName(combo, "currentText").text, "Red")
            compare(valueChange.count, 0, "setting a value is no choice of the user")
        }

        function test_valueSetBeforeTheListArrives() {
            var late = createTemporaryObject(comboComponent, root, { value: 9 })
            compare(late.listIndex, -1)
            compare(late.selectedText, "")
            late.listModel = choices.fromStringList(["Red;5", "Green;7", "Blue;9"])
            compare(late.selectedText, "Blue")
        }

        function test_clickingARowChoosesIt() {
            mouseClick(combo)
            verify(combo.dropDownOpen)
            var dropDown = byName(combo, "dropDown")
            mouseClick(dropDown, 20, 1 + 2 * 20 + 10)
            compare(combo.value, 9)
            compare(combo.selectedText, "Blue")
            compare(valueChange.count, 1)
            verify(!combo.dropDownOpen)
        }

        function test_arrowKeysWrapWhileOpen() {
            combo.value = 7
            combo.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(combo.dropDownOpen)
            keyClick(Qt.Key_Down)
            compare(combo.value, 9)
            keyClick(Qt.Key_Down)
            compare(combo.value, 5, "down from the last row wraps to the first")
            keyClick(Qt.Key_Up)
            compare(combo.value, 9, "up from the first row wraps to the last")
            compare(valueChange.count, 3)
            keyClick(Qt.Key_Return)
            verify(!combo.dropDownOpen)
            verify(combo.activeFocus)
        }

        function test_arrowKeysMoveTheFocusWhileClosed() {
            combo.forceActiveFocus()
            keyClick(Qt.Key_Down)
            verify(downField.activeFocus)
            combo.forceActiveFocus()
            keyClick(Qt.Key_Left)
            verify(leftField.activeFocus)
            combo.forceActiveFocus()
            keyClick(Qt.Key_Up)
            verify(combo.activeFocus, "no item above: the focus stays")
            compare(valueChange.count, 0)
        }

        function test_losingTheFocusClosesTheList() {
            mouseClick(combo)
            verify(combo.dropDownOpen)
            downField.forceActiveFocus()
            verify(!combo.dropDownOpen)
        }

        function test_listModelOfScriptObjectsAndListModel() {
            combo.listModel = [{ name: "Off", value: 0 }, { name: "On", value: 1 }]
            combo.value = 1
            compare(combo.selectedText, "On")
            combo.listModel = listModel
            compare(combo.selectedText, "One", "1 is on the first row of the new list")
            combo.value = 2
            compare(combo.selectedText, "Two")
        }

        function test_valueComboBoxSelectsByValue() {
            var valueCombo = createTemporaryObject(valueComboComponent, root)
            valueCombo.model = valueCombo.modelFromStringList(["Off;0", "On;1", "Auto;2"])
            valueCombo.currentValue = 2
            compare(valueCombo.currentIndex, 2)
            compare(valueCombo.currentText, "Auto")
            valueCombo.currentValue = 5
            compare(valueCombo.currentIndex, -1, "no entry holds the value: nothing selected")
            valueCombo.activated(1)
            compare(valueCombo.currentValue, 1)
        }

        function test_valueComboBoxKeepsItsValueOverANewModel() {
            var valueCombo = createTemporaryObject(valueComboComponent, root, { currentValue: 7 })
            compare(valueCombo.currentIndex, -1)
            valueCombo.model = choices.fromStringList(["Red;5", "Green;7", "Blue;9"])
            tryCompare(valueCombo, "currentText", "Green")
            compare(valueCombo.currentIndex, 1)
            compare(valueCombo.currentValue, 7)
        }
    }
}
