import QtQuick 2.15
import QtTest 1.15
import QtQuick.Window 2.15
import net.varnetsoftware.nvr 1.0
import "qrc:/Qml"
import "../common"

PlayerTestCase {
    id: testCase
    name: "AudioEqualizerWindow"
    width: 100
    height: 100

    Component { id: equalizerComponent; AudioEqualizer {} }
    Component { id: windowComponent; AudioEqualizerWindow {} }
    Component { id: playerComponent; VideoPlayer { width: 400; height: 300 } }

    function makeWindow() {
        var eq = createTemporaryObject(equalizerComponent, testCase)
        var window = createTemporaryObject(windowComponent, testCase, { equalizer: eq })
        verify(eq && window)
        window.show()
        tryVerify(function() { return window.visible })
        return window
    }

    // Repeater items are found through the visual tree.
    function slider(window, name) {
        var row = findChild(window, "sliders")
        for (var i = 0; i < row.children.length; ++i) {
            if (row.children[i].objectName === name)
                return row.children[i]
        }
        verify(false, name)
    }

    function test_window() {
        var window = makeWindow()
        compare(window.title, "Audio Equalizer")
        compare(window.width, 600)
        compare(window.height, 400)
        compare(window.modality, Qt.ApplicationModal)
        compare(String(window.color), String(oemManager.darkGray))
        var eq = window.equalizer
        verify(eq.bands.length > 0)
        compare(slider(window, "preAmpSlider").band, eq.preAmp)
        for (var i = 0; i < eq.bands.length; ++i) {
            var band = slider(window, "bandSlider" + i)
            compare(band.band, eq.bands[i])
            compare(findChild(band, "label").text, eq.bands[i].displayLabel)
            verify(band.x + band.width <= window.width, "band " + i + " fits the window")
        }
        compare(findChild(slider(window, "preAmpSlider"), "label").text, "Preamp")
        waitForRendering(window.contentItem)
        grabImage(window.contentItem).save(playerTest.artifactDir + "/equalizer-window.png")
    }

    function test_slidersBoundBothWays() {
        var window = makeWindow()
        var eq = window.equalizer
        var first = slider(window, "bandSlider0")
        var inner = findChild(first, "slider")
        compare(inner.minimumValue, -20)
        compare(inner.maximumValue, 20)
        compare(inner.stepSize, 0.1)
        inner.value = 6.5
        compare(eq.bands[0].value, 6.5)
        compare(findChild(first, "valueText").text, "6.50 dB")
        eq.bands[0].value = -12.3
        fuzzyCompare(inner.value, -12.3, 1e-9)
        compare(findChild(first, "valueText").text, "-12.30 dB")
        // A saved gain between the slider's steps is shown, never rewritten.
        eq.bands[1].value = 3.14159
        compare(eq.bands[1].value, 3.14159)
        compare(findChild(slider(window, "bandSlider1"), "valueText").text, "3.14 dB")
    }

    function test_enabledBox() {
        var window = makeWindow()
        var eq = window.equalizer
        eq.enabled = false
        var box = findChild(window, "enabledBox")
        compare(box.checked, false)
        mouseClick(box)
        compare(eq.enabled, true)
        compare(box.checked, true)
        eq.enabled = false
        compare(box.checked, false, "the box follows the equalizer after a click")
        mouseClick(box)
        compare(eq.enabled, true)
    }

    function test_reset() {
        var window = makeWindow()
        var eq = window.equalizer
        eq.preAmp.value = -4
        eq.bands[0].value = 7
        eq.bands[eq.bands.length - 1].value = -7
        mouseClick(findChild(window, "resetButton"))
        compare(eq.preAmp.value, 10)
        for (var i = 0; i < eq.bands.length; ++i)
            compare(eq.bands[i].value, 0)
        fuzzyCompare(findChild(slider(window, "preAmpSlider"), "slider").value, 10, 1e-9)
    }

    // The view opens the window on its equalizer and saves it when the window closes.
    function test_viewSavesOnClose() {
        var player = createTemporaryObject(playerComponent, testCase)
        var eq = player.equalizer
        player.adjustAudio()
        var window = findChild(player, "equalizerWindow")
        verify(window)
        tryVerify(function() { return window.visible })
        compare(window.equalizer, eq)
        var original = eq.preAmp.value
        eq.preAmp.value = original === 12.5 ? 11.5 : 12.5
        var wanted = eq.preAmp.value
        mouseClick(findChild(window, "closeButton"))
        tryVerify(function() { return findChild(player, "equalizerWindow") === null })
        compare(Number(settingsManager.persistantSettings.value("eqPreAmpValue")), wanted)
        eq.preAmp.value = original
        eq.saveEqualizerSettings()
    }
}
