import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One titled group of the settings form.
GroupBox {
    default property alias rows: column.data
    Layout.fillWidth: true
    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8
    }
}
