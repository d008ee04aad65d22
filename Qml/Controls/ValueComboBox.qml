import QtQuick 2.15
import QtQuick.Controls 1.4
import "ChoiceList.js" as ChoiceList

// The toolkit's combo box over entries with a name and a value. Setting
// `currentValue` selects the first entry holding it, or nothing when none does.
ComboBox {
    id: valueComboBox

    property int currentValue: -1

    function modelFromStringList(list) {
        return ChoiceList.modelFromStringList(list)
    }

    function selectCurrentValue() {
        var index = ChoiceList.indexOfValue(model, currentValue, -1)
        if (currentIndex !== index)
            currentIndex = index
    }

    textRole: "name"

    onCurrentValueChanged: selectCurrentValue()
    onModelChanged: selectCurrentValue()
    Component.onCompleted: selectCurrentValue()
    onActivated: {
        var chosen = ChoiceList.valueAt(model, index)
        if (chosen !== undefined)
            currentValue = chosen
    }
}
