import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The end of a settings section whose fields wait for Apply: what went
// wrong with the last apply on the left, the button at the right.
RowLayout {
    property bool canApply: false
    property string problem: ""
    signal applied()
    Layout.fillWidth: true
    spacing: 12
    Caption { text: problem; warning: true; visible: text.length > 0; Layout.fillWidth: true }
    Item { visible: problem.length === 0; Layout.fillWidth: true }
    Button {
        text: qsTr("Apply")
        enabled: canApply
        Accessible.ignored: !visible
        onClicked: parent.applied()
    }
}
