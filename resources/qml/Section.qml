import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One titled group of the settings form.
GroupBox {
    default property alias rows: column.data
    Layout.fillWidth: true
    // A section that is not shown is not read out; its controls say so themselves.
    Accessible.ignored: !visible
    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8
    }
}
