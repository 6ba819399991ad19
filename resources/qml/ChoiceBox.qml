import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A labelled picker over the view model's choices ({label, value, divider}).
RowLayout {
    property alias label: caption.text
    property var choices: []
    property int currentIndex: -1
    // In a form, the width of its label column; the picker then fills the
    // rest. Otherwise the label takes the room and the picker keeps its width.
    property real labelWidth: -1
    readonly property bool inForm: labelWidth >= 0
    readonly property real labelImplicitWidth: caption.implicitWidth
    signal chosen(int index)
    Layout.fillWidth: true
    spacing: 12
    // The label is never cut: the row is as wide as the label and the picker need.
    Label {
        id: caption
        textFormat: Text.PlainText
        Layout.fillWidth: !inForm
        Layout.preferredWidth: inForm ? labelWidth : implicitWidth
        Layout.minimumWidth: implicitWidth
        Accessible.ignored: !visible
    }
    ComboBox {
        Accessible.ignored: !visible
        id: box
        Layout.preferredWidth: 230
        Layout.minimumWidth: 160
        Layout.fillWidth: inForm
        model: choices
        textRole: "label"
        // Named by its label; otherwise a screen reader hears only the value.
        Accessible.name: caption.text
        currentIndex: parent.currentIndex
        // The current choice as plain text, left out of the tree while hidden
        // (the style's own field would stay in it).
        contentItem: Label {
            leftPadding: 4
            text: box.displayText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: !visible
        }
        delegate: MenuItem {
            width: box.width
            text: modelData.divider ? "" : modelData.label
            enabled: !modelData.divider
            height: modelData.divider ? 9 : implicitHeight
            contentItem: Label {
                text: modelData.divider ? "" : modelData.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            background: Rectangle {
                color: modelData.divider ? "transparent" : (parent.highlighted ? palette.highlight : "transparent")
                Rectangle {
                    visible: modelData.divider
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width; height: 1
                    color: palette.mid
                }
            }
        }
        onActivated: index => parent.chosen(index)
    }
}
