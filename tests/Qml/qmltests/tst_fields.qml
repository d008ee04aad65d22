import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml/Controls"

Item {
    id: root
    width: 400
    height: 400

    CustomTextField { id: portField; x: 10; y: 10; textFieldwidth: 80; lowLimit: 1; upLimit: 65535 }
    CustomTextField { id: freeField; x: 100; y: 10; txtlength: 4 }
    CustomSlider { id: slider; x: 10; y: 50; width: 200; minimumValue: 0; maximumValue: 1000; stepSize: 1 }
    CustomImageButton { id: imageOnly; x: 10; y: 80; imageSource: "qrc:/Qml/images/Images/ArrowUpSmall.svg" }
    CustomImageButton { id: textOnly; x: 50; y: 80; imageSource: "qrc:/Qml/images/Images/GeneralSettings.svg"; text: "..." }
    CollapsibleListView { id: pages; x: 10; y: 120; downItem: freeField }

    SignalSpy { id: nodeClicked; target: pages; signalName: "treeNodeClick" }

    GuardedTestCase {
        name: "Fields"

        function test_textFieldHandsTheFocusBack() {
            portField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(!portField.activeFocus, "Enter on the frame starts editing")
            keyClick(Qt.Key_Escape)
            verify(portField.activeFocus, "Escape gives the focus back to the frame")
            mouseClick(portField)
            keyClick(Qt.Key_Return)
            verify(portField.activeFocus, "so does Enter")
            compare(String(portField.border.color), "#ff0000")
        }

        function test_limitsMakeARangeOfWholeNumbers_data() {
            return [
                { tag: "in range", text: "4525", acceptable: true },
                { tag: "the lowest", text: "1", acceptable: true },
                { tag: "the highest", text: "65535", acceptable: true },
                { tag: "too high", text: "65536", acceptable: false },
                { tag: "zero", text: "0", acceptable: false }
            ]
        }

        function test_limitsMakeARangeOfWholeNumbers(data) {
            portField.text = data.text
            var field = findItem(portField, function(item) { return item.acceptableInput !== undefined })
            compare(field.acceptableInput, data.acceptable)
        }

        function test_maximumLength() {
            freeField.text = ""
            mouseClick(freeField)
            keyClick("a"); keyClick("b"); keyClick("c"); keyClick("d"); keyClick("e")
            compare(freeField.text, "abcd")
            verify(freeField.validator === null, "no limits: no validator")
        }

        function test_sliderValueFollowsTheHandle() {
            slider.sliderVal = 0
            mouseDrag(slider, 5, slider.height / 2, slider.width / 2, 0)
            verify(slider.sliderVal > 300 && slider.sliderVal < 700, "value " + slider.sliderVal)
            slider.sliderVal = 250
            compare(slider.value, 250)
        }

        function test_imageButtonShape() {
            compare(imageOnly.width, 27)
            compare(imageOnly.height, 27)
            compare(imageOnly.radius, 2, "an image below 20 pixels")
            compare(textOnly.radius, 5, "an image of 20 pixels")
            var images = findAllItems(textOnly, function(item) { return item.status !== undefined && item.source !== undefined })
            compare(images.length, 1)
            verify(!images[0].visible, "a text hides the image")
        }

        function test_pageListReportsTheChosenPage() {
            nodeClicked.clear()
            compare(pages.width, 180)
            compare(pages.name, "General Settings")
            mouseClick(pages, 90, 1 + 30 + 15)
            compare(pages.current, 1)
            compare(nodeClicked.count, 1)
            compare(nodeClicked.signalArguments[0][0], "Channel Settings")
            compare(pages.name, "Channel Settings")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(nodeClicked.signalArguments[2][0], "Network Settings")
            keyClick(Qt.Key_Down)
            verify(freeField.activeFocus, "down from the last page leaves the list")
        }
    }
}
