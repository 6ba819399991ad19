import QtQuick
import QtQuick.Controls

// Small secondary text; peer texts never render as markup. Warnings and
// failures take colours made readable on this window's background.
Label {
    property bool warning: false
    property bool failure: false
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pointSize: Qt.application.font.pointSize * 0.85
    color: failure ? statusColours.failure(palette.window)
         : warning ? statusColours.warning(palette.window) : palette.windowText
    opacity: warning || failure ? 1 : 0.65
    // Hidden or empty, it is not read out.
    Accessible.ignored: !visible || text.length === 0
}
