import QtQuick
import QtQuick.Controls

// Small secondary text; peer texts never render as markup.
Label {
    property bool warning: false
    property bool failure: false
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pointSize: Qt.application.font.pointSize * 0.85
    color: failure ? "#d64545" : warning ? "#d9822b" : palette.windowText
    opacity: warning || failure ? 1 : 0.65
}
