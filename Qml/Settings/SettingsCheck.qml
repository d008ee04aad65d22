import QtQuick 2.15
import "../Controls"
import ".."

CustomCheckBox {
    Config { id: config }
    labelColor: config.textColor
    checkFont.pixelSize: config.textSize
}
