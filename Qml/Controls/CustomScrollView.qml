import QtQuick 2.15
import QtQuick.Controls 1.4

// The toolkit's scroll view under the name the windows use.
ScrollView {
}
