import QtQuick 2.15
import ".."

Text {
    Config { id: config }
    textFormat: Text.PlainText
    color: config.headingTextColor
    font.pixelSize: config.headingSize
    font.bold: true
}
