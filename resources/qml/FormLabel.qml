import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The label of a form row. Every label of the settings window gets the same
// width, so the fields of every section start in one column.
Label {
    property real columnWidth: implicitWidth
    textFormat: Text.PlainText
    Layout.preferredWidth: columnWidth
    Layout.minimumWidth: implicitWidth
    Accessible.ignored: !visible
}
