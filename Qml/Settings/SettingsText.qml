import QtQuick 2.15
import ".."

Text {
    Config { id: config }
    textFormat: Text.PlainText
    color: config.textColor
    font.pixelSize: config.textSize
}
