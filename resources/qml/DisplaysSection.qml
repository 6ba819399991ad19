import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The known displays, their firmware and what can be done to them.
Section {
    title: qsTr("Displays")
    // The settings form's label column, and what the firmware labels need of it.
    property real labelWidth: -1
    readonly property real labelImplicitWidth: !displays ? 0 : Math.ceil(Math.max(0, ...displays.firmware.map(
                                                   entry => labelMetrics.advanceWidth(entry.label))))
    signal setupRequested()

    FontMetrics { id: labelMetrics }

    RowLayout {
        Layout.fillWidth: true
        Label { text: displays.setupPrompt; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
        Button { text: qsTr("Set Up Display…"); onClicked: displays.openSetup() }
    }
    Repeater {
        model: displays.firmware
        delegate: RowLayout {
            spacing: 12
            Layout.fillWidth: true
            FormLabel { text: modelData.label; columnWidth: labelWidth }
            Caption { text: modelData.value; Layout.fillWidth: true }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Caption { text: displays.checkStatus; Layout.fillWidth: true }
        Button { text: qsTr("Check Now"); onClicked: displays.check() }
    }
    Caption {
        visible: displays.rows.length === 0
        text: displays.noDisplays
        Layout.fillWidth: true
    }
    Repeater {
        model: displays.rows
        delegate: RowLayout {
            id: row
            property bool confirmReset: false
            spacing: 8
            Layout.fillWidth: true
            Label {
                text: modelData.glyph
                Accessible.ignored: true
                Layout.preferredWidth: 16
                horizontalAlignment: Text.AlignHCenter
                Layout.alignment: Qt.AlignTop
            }
            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                LinkButton {
                    text: modelData.name
                    onClicked: displays.openLink(modelData.page)
                }
                Caption { text: modelData.info; warning: modelData.warning; Layout.fillWidth: true }
            }
            Button { visible: modelData.canUpdate; Accessible.ignored: !visible; text: qsTr("Update"); onClicked: displays.update(modelData.mac) }
            Button { visible: modelData.canRemove; Accessible.ignored: !visible; text: qsTr("Remove from List"); onClicked: displays.remove(modelData.mac) }
            // Factory reset, said in words; the dialog below asks first.
            Button {
                text: qsTr("Reset…")
                enabled: modelData.canReset
                ToolTip.visible: hovered
                ToolTip.text: displays.resetHelp
                Accessible.description: displays.resetHelp
                onClicked: confirm.open()
            }
            Dialog {
                id: confirm
                title: modelData.resetTitle
                modal: true
                anchors.centerIn: Overlay.overlay
                Label { text: displays.resetMessage; textFormat: Text.PlainText; wrapMode: Text.Wrap; width: 360 }
                footer: DialogButtonBox {
                    Button { text: qsTr("Reset and Remove"); DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole }
                    Button { text: qsTr("Cancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
                    onClicked: button => {
                        if (button.DialogButtonBox.buttonRole === DialogButtonBox.DestructiveRole)
                            displays.reset(modelData.mac)
                        confirm.close()
                    }
                }
            }
        }
    }
    Button {
        visible: displays.updateAllLabel.length > 0
        Accessible.ignored: !visible
        text: displays.updateAllLabel
        highlighted: true
        onClicked: displays.updateAll()
    }
    Caption { text: displays.caption; Layout.fillWidth: true }
    LinkButton {
        text: qsTr("Firmware downloads")
        pointSize: Qt.application.font.pointSize * 0.85
        onClicked: displays.openLink(displays.firmwarePage)
    }
}
