import QtQuick
import QtQuick.Controls

// A link: reached with Tab, opened with Space, Return or a click, and
// named by its text for screen readers.
AbstractButton {
    id: link
    property real pointSize: Qt.application.font.pointSize
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 1
    contentItem: Label {
        text: link.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: link.palette.link
        font.pointSize: link.pointSize
        font.underline: link.hovered || link.visualFocus
        Accessible.ignored: true
    }
    background: Rectangle {
        color: "transparent"
        radius: 2
        border.width: link.visualFocus ? 1 : 0
        border.color: link.palette.highlight
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.clicked()
}
