import QtQuick 2.15
import QtQuick.Controls 1.4
import QtTest 1.2
import "qrc:/Qml/Controls"
import "qrc:/Qml/Controls/TooltipText.js" as TooltipText

Item {
    id: root
    width: 400
    height: 400

    property bool ownerFlag: false

    ImageToggleButton { id: freeToggle; x: 0; y: 0; width: 30; height: 30 }
    ImageToggleButton {
        id: boundToggle
        x: 40; y: 0; width: 30; height: 30
        isToggledBound: true
        isToggled: root.ownerFlag
        onButtonToggled: root.ownerFlag = !root.ownerFlag
    }
    HeaderToggleButton { id: header; x: 80; y: 0; text: "Metadata" }
    ImageButton { id: imageButton; x: 0; y: 40; width: 30; height: 30 }
    CustomButton { id: button; x: 40; y: 40; text: "Save" }
    CustomCheckBox { id: checkBox; x: 0; y: 80; checkText: "G-Force events" }
    ExclusiveGroup { id: group }
    CustomRadioButton { id: first; x: 0; y: 110; lblTxt: "MPH"; group: group; checked: true }
    CustomRadioButton { id: second; x: 110; y: 110; lblTxt: "KPH"; group: group }
    PopupSlider { id: popupSlider; x: 200; y: 300; width: 30; height: 30; minimumValue: 0; maximumValue: 100; stepSize: 1; value: 50 }

    SignalSpy { id: freeToggled; target: freeToggle; signalName: "buttonToggled" }
    SignalSpy { id: headerToggled; target: header; signalName: "buttonToggled" }
    SignalSpy { id: imageClicked; target: imageButton; signalName: "buttonClick" }
    SignalSpy { id: buttonClicked; target: button; signalName: "buttonClicked" }
    SignalSpy { id: buttonEnter; target: button; signalName: "keyEnterPressed" }
    SignalSpy { id: checkChanged; target: checkBox; signalName: "checkChanged" }

    Component {
        id: markupControls
        Item {
            property string markup: "<b>bold</b> &amp; <i>x</i>"
            HeaderToggleButton { text: parent.markup }
            CustomButton { text: parent.markup }
            CustomImageButton { text: parent.markup }
            CustomCheckBox { checkText: parent.markup }
            CustomRadioButton { lblTxt: parent.markup }
            CustomComboBox { listModel: [{ name: parent.markup, value: 0 }] }
            CollapsibleListView { treeListModel: [{ name: parent.markup, icon: "" }] }
        }
    }

    GuardedTestCase {
        name: "Buttons"

        function test_toggleButtonFlipsItself() {
            freeToggle.isToggled = false
            freeToggled.clear()
            mouseClick(freeToggle)
            verify(freeToggle.isToggled)
            compare(freeToggled.count, 1)
            mouseClick(freeToggle)
            verify(!freeToggle.isToggled)
        }

        function test_boundToggleButtonFollowsItsOwner() {
            root.ownerFlag = false
            mouseClick(boundToggle)
            verify(root.ownerFlag)
            verify(boundToggle.isToggled, "the owner's binding set it")
            root.ownerFlag = false
            verify(!boundToggle.isToggled, "the binding is still in place")
        }

        function test_headerButtonReportsEveryChange() {
            header.isToggled = false
            headerToggled.clear()
            mouseClick(header)
            verify(header.isToggled)
            compare(headerToggled.count, 1)
            header.isToggled = false
            compare(headerToggled.count, 2, "a change made by the owner is reported too")
            compare(header.height, 34)
        }

        function test_imageButtonAndCustomButtonClick() {
            imageClicked.clear()
            mouseClick(imageButton)
            compare(imageClicked.count, 1)

            buttonClicked.clear()
            buttonEnter.clear()
            mouseClick(button)
            compare(buttonClicked.count, 1)
            verify(button.activeFocus, "a click takes the focus")
            compare(String(button.border.color), "#ff0000")
            keyClick(Qt.Key_Return)
            compare(buttonEnter.count, 1)
        }

        function test_checkBoxFlipsOnClickAndEnter() {
            checkBox.checked = false
            checkChanged.clear()
            mouseClick(checkBox)
            verify(checkBox.checked)
            keyClick(Qt.Key_Enter)
            verify(!checkBox.checked)
            compare(checkChanged.count, 2)
        }

        function test_radioButtonsAreExclusive() {
            verify(first.checked)
            mouseClick(second)
            verify(second.checked)
            verify(!first.checked, "the group unchecks the other")
            mouseClick(second)
            verify(second.checked, "a click never unchecks it")
            first.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(first.checked)
            verify(!second.checked)
        }

        function test_popupSliderShowsItsSlider() {
            verify(!popupSlider.popupVisible)
            mouseClick(popupSlider)
            verify(popupSlider.popupVisible)
            var popup = byName(popupSlider, "popup")
            verify(popup.mapToItem(popupSlider, 0, 0).y < 0, "the pop-up opens above the button")
            compare(popupSlider.value, 50)
            mouseClick(popupSlider)
            verify(!popupSlider.popupVisible)
        }

        function test_popupHidesAfterThePointerLeaves() {
            mouseMove(popupSlider, 15, 15)
            mouseClick(popupSlider)
            verify(popupSlider.popupVisible)
            mouseMove(root, 5, 395)
            verify(popupSlider.popupVisible, "leaving does not hide it at once")
            tryVerify(function() { return !popupSlider.popupVisible }, 20000, "hidden once the pointer stayed away")
        }

        function test_tooltipMarkup_data() {
            return [
                { tag: "plain text stays", text: "Previous File", expected: "Previous File" },
                { tag: "markup is escaped", text: "a<b>c</b>",
                  expected: "<p style='white-space:pre'>a&lt;b&gt;c&lt;/b&gt;</p>" },
                { tag: "an ampersand is escaped", text: "R&amp;D",
                  expected: "<p style='white-space:pre'>R&amp;amp;D</p>" },
                { tag: "empty", text: "", expected: "" }
            ]
        }

        function test_tooltipMarkup(data) {
            compare(TooltipText.tooltipMarkup(data.text), data.expected)
        }

        function test_callerTextIsShownAsPlainText() {
            var controls = createTemporaryObject(markupControls, root)
            var texts = findAllItems(controls, function(item) {
                return item.text !== undefined && String(item.text).indexOf("<b>") >= 0 && item.textFormat !== undefined
            })
            verify(texts.length >= 7, "every control shows the text: " + texts.length)
            for (var i = 0; i < texts.length; ++i)
                compare(texts[i].textFormat, Text.PlainText, "text item " + i)
        }
    }
}
