import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Lumasong

// "Set Up Display": pick a display in setup mode, give it a WiFi network and
// the feed's address, and see it join. Closing the window leaves a setup
// under way running; only "Done" ends it.
ApplicationWindow {
    id: window
    objectName: "display-setup"
    readonly property int phase: setupView.phase
    readonly property color warningColor: "#d9822b"
    // The whole content's height, for pictures of all of it.
    readonly property real contentHeight: content.implicitHeight + 40
    title: "Set Up Display"
    width: 440
    minimumWidth: 440
    height: Math.max(contentHeight, 220)
    visible: false

    Shortcut { sequences: [StandardKey.Close]; onActivated: window.close() }
    // Return in a field of the form sends it once it is complete (the
    // network picker keeps Return for choosing).
    function sendIfComplete() {
        if (window.phase === DisplaySetup.Form && setupView.canSend)
            setupView.send()
    }
    Connections {
        target: setupView
        function onCloseRequested() { window.close() }
    }

    component FieldLabel: Label {
        textFormat: Text.PlainText
        Layout.preferredWidth: 130
    }
    component Busy: BusyIndicator {
        running: visible
        Layout.preferredWidth: 22
        Layout.preferredHeight: 22
    }

    ColumnLayout {
        id: content
        x: 20; y: 20
        width: window.width - 40
        spacing: 14

        RowLayout {
            visible: setupView.bluetoothProblem.length > 0
            spacing: 6
            Layout.fillWidth: true
            SetupGlyph { kind: "warning"; color: window.warningColor; Layout.alignment: Qt.AlignTop }
            Label {
                text: setupView.bluetoothProblem
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: window.warningColor
                Layout.fillWidth: true
            }
        }
        Label {
            visible: setupView.problem.length > 0
            text: setupView.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: window.warningColor
            Layout.fillWidth: true
        }

        // Pick a display.
        ColumnLayout {
            visible: window.phase === DisplaySetup.Pick
            spacing: 14
            Layout.fillWidth: true
            Label {
                text: setupView.pickTitle
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.25
            }
            Repeater {
                model: setupView.displays
                delegate: RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    SetupGlyph { kind: "display" }
                    Label { text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight; Layout.fillWidth: true }
                    Button { text: setupView.setUpRowText; onClicked: setupView.setUp(modelData.id) }
                }
            }
            RowLayout {
                visible: setupView.displays.length === 0
                spacing: 8
                Busy {}
                Label { text: setupView.lookingText; opacity: 0.65 }
            }
            Caption {
                visible: setupView.displays.length === 0
                text: setupView.pickHelp
                Layout.fillWidth: true
            }
        }

        // Connecting, or joining the network.
        RowLayout {
            visible: window.phase === DisplaySetup.Connecting || window.phase === DisplaySetup.Joining
            spacing: 10
            Layout.fillWidth: true
            Busy {}
            Label { text: setupView.busyText; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Button { text: "Cancel"; onClicked: setupView.backToPick() }
        }

        // The network form.
        ColumnLayout {
            visible: window.phase === DisplaySetup.Form
            spacing: 12
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                Label {
                    text: setupView.formHeader
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pointSize: Qt.application.font.pointSize * 1.25
                }
                Caption { visible: text.length > 0; text: setupView.targetInfo }
            }
            ChoiceBox {
                label: "WiFi network"
                choices: setupView.networkChoices
                currentIndex: setupView.networkIndex
                onChosen: index => setupView.networkIndex = index
            }
            RowLayout {
                visible: setupView.asksNetworkName
                Layout.fillWidth: true
                FieldLabel { text: "Network name"; Layout.fillWidth: true }
                TextField {
                    text: setupView.typedNetwork
                    onTextEdited: setupView.typedNetwork = text
                    Accessible.name: "Network name"
                    onAccepted: window.sendIfComplete()
                    Layout.preferredWidth: 230
                }
            }
            RowLayout {
                visible: setupView.asksPassword
                Layout.fillWidth: true
                FieldLabel { text: "Password"; Layout.fillWidth: true }
                TextField {
                    text: setupView.password
                    echoMode: setupView.showPassword ? TextInput.Normal : TextInput.Password
                    onTextEdited: setupView.password = text
                    Accessible.name: "Password"
                    onAccepted: window.sendIfComplete()
                    Layout.preferredWidth: 230 - reveal.width - 4
                }
                ToolButton {
                    id: reveal
                    flat: true
                    Accessible.name: setupView.showPassword ? "Hide password" : "Show password"
                    contentItem: SetupGlyph { kind: setupView.showPassword ? "eyeSlash" : "eye" }
                    onClicked: setupView.showPassword = !setupView.showPassword
                }
            }
            RowLayout {
                Layout.fillWidth: true
                FieldLabel { text: "Lumasong address"; Layout.fillWidth: true }
                TextField {
                    text: setupView.feed
                    onTextEdited: setupView.feed = text
                    Accessible.name: "Lumasong address"
                    onAccepted: window.sendIfComplete()
                    Layout.preferredWidth: 230
                }
            }
            Caption { text: setupView.caption; Layout.fillWidth: true }
            RowLayout {
                Layout.fillWidth: true
                Button { text: "Back"; onClicked: setupView.backToPick() }
                Busy { visible: setupView.scanningNetworks }
                Item { Layout.fillWidth: true }
                Button {
                    text: "Set Up Display"
                    highlighted: true
                    enabled: setupView.canSend
                    onClicked: setupView.send()
                }
            }
        }

        // Joined.
        ColumnLayout {
            visible: window.phase === DisplaySetup.Done
            spacing: 10
            Layout.fillWidth: true
            RowLayout {
                spacing: 6
                SetupGlyph { kind: "check"; color: "#2e9d4f"; implicitWidth: 20; implicitHeight: 20 }
                Label {
                    text: setupView.doneTitle
                    color: "#2e9d4f"
                    font.bold: true
                    font.pointSize: Qt.application.font.pointSize * 1.25
                }
            }
            Label { text: setupView.doneText; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            RowLayout {
                Button { text: "Set Up Another"; onClicked: setupView.backToPick() }
                Button { text: "Done"; highlighted: true; onClicked: setupView.done() }
            }
        }
    }
}
