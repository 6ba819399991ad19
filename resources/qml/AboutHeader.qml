import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Icon, name, version, what the app does, and its website.
RowLayout {
    spacing: 12
    Layout.fillWidth: true
    Layout.topMargin: 4
    Layout.bottomMargin: 4
    Image {
        source: "qrc:/icons/lumasong.svg"
        sourceSize: Qt.size(60, 60)
        Layout.preferredWidth: 60
        Layout.preferredHeight: 60
        smooth: true
        Accessible.ignored: true
    }
    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true
        RowLayout {
            spacing: 8
            Label { text: "Lumasong"; font.pointSize: Qt.application.font.pointSize * 1.3; font.weight: Font.DemiBold }
            Caption { text: settingsModel.versionText }
        }
        Caption { text: settingsModel.description; Layout.fillWidth: true }
        LinkButton {
            text: settingsModel.websiteLabel
            onClicked: settingsModel.openWebsite()
        }
    }
}
