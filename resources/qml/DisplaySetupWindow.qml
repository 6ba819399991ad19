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
    readonly property color warningColor: statusColours.warning(palette.window)
    readonly property color successColor: statusColours.success(palette.window)
    // The whole content's height, for pictures of all of it.
    readonly property real contentHeight: content.implicitHeight + 40
    title: qsTr("Set Up Display")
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
        palette.text: statusColours.busy(window.palette.window)
        Accessible.ignored: !visible
        Layout.preferredWidth: 22
        Layout.preferredHeight: 22
    }

    // Every step has its heading at the top, what went wrong under it, and its
    // buttons at the bottom with the default one at the right.
    readonly property string heading: phase === DisplaySetup.Pick ? setupView.pickTitle
                                    : phase === DisplaySetup.Done ? setupView.doneTitle
                                    : setupView.formHeader

    ColumnLayout {
        id: content
        x: 20; y: 20
        width: window.width - 40
        spacing: 14

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                SetupGlyph {
                    visible: window.phase === DisplaySetup.Done
                    kind: "check"; color: window.successColor; implicitWidth: 20; implicitHeight: 20
                }
                Label {
                    objectName: "setupHeading"
                    text: window.heading
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: window.phase === DisplaySetup.Done ? window.successColor : palette.windowText
                    font.bold: true
                    font.pointSize: Qt.application.font.pointSize * 1.25
                    Accessible.role: Accessible.Heading
                    Layout.fillWidth: true
                }
            }
            Caption {
                visible: window.phase === DisplaySetup.Form && text.length > 0
                text: setupView.targetInfo
                Layout.fillWidth: true
            }
        }

        RowLayout {
            visible: setupView.bluetoothProblem.length > 0
            spacing: 6
            Layout.fillWidth: true
            SetupGlyph { kind: "warning"; color: window.warningColor; Layout.alignment: Qt.AlignTop }
            Label {
                Accessible.ignored: !visible
                text: setupView.bluetoothProblem
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: window.warningColor
                Layout.fillWidth: true
            }
        }
        Label {
            Accessible.ignored: !visible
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
            Repeater {
                model: setupView.displays
                delegate: RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    SetupGlyph { kind: "display" }
                    Label { Accessible.ignored: !visible; text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight; Layout.fillWidth: true }
                    Button { Accessible.ignored: !visible; text: setupView.setUpRowText; onClicked: setupView.setUp(modelData.id) }
                }
            }
            // Looking is only said while Bluetooth can look.
            RowLayout {
                visible: setupView.displays.length === 0 && setupView.bluetoothProblem.length === 0
                spacing: 8
                Busy {}
                Label { Accessible.ignored: !visible; text: setupView.lookingText; opacity: 0.65 }
            }
            Caption {
                visible: setupView.displays.length === 0
                text: setupView.pickHelp
                Layout.fillWidth: true
            }
        }

        // Connecting, or joining the network.
        ColumnLayout {
            visible: window.phase === DisplaySetup.Connecting || window.phase === DisplaySetup.Joining
            spacing: 14
            Layout.fillWidth: true
            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                Busy {}
                Label { Accessible.ignored: !visible; text: setupView.busyText; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Button { Accessible.ignored: !visible; text: qsTr("Cancel"); onClicked: setupView.backToPick() }
            }
        }

        // The network form.
        ColumnLayout {
            visible: window.phase === DisplaySetup.Form
            spacing: 12
            Layout.fillWidth: true
            ChoiceBox {
                label: qsTr("WiFi network")
                choices: setupView.networkChoices
                currentIndex: setupView.networkIndex
                onChosen: index => setupView.networkIndex = index
            }
            // Shown only while the display looks for networks.
            RowLayout {
                visible: setupView.scanningNetworks
                spacing: 8
                Layout.fillWidth: true
                Busy {}
                Caption { text: qsTr("Looking for networks…"); Layout.fillWidth: true }
            }
            RowLayout {
                visible: setupView.asksNetworkName
                Layout.fillWidth: true
                FieldLabel { Accessible.ignored: !visible; text: qsTr("Network name"); Layout.fillWidth: true }
                TextField {
                    Accessible.ignored: !visible
                    text: setupView.typedNetwork
                    onTextEdited: setupView.typedNetwork = text
                    Accessible.name: qsTr("Network name")
                    onAccepted: window.sendIfComplete()
                    Layout.preferredWidth: 230
                }
            }
            RowLayout {
                visible: setupView.asksPassword
                Layout.fillWidth: true
                FieldLabel { Accessible.ignored: !visible; text: qsTr("Password"); Layout.fillWidth: true }
                TextField {
                    Accessible.ignored: !visible
                    text: setupView.password
                    echoMode: setupView.showPassword ? TextInput.Normal : TextInput.Password
                    onTextEdited: setupView.password = text
                    Accessible.name: qsTr("Password")
                    onAccepted: window.sendIfComplete()
                    Layout.preferredWidth: 230 - reveal.width - 4
                }
                ToolButton {
                    Accessible.ignored: !visible
                    id: reveal
                    flat: true
                    Accessible.name: setupView.showPassword ? qsTr("Hide password") : qsTr("Show password")
                    contentItem: SetupGlyph { kind: setupView.showPassword ? "eyeSlash" : "eye" }
                    onClicked: setupView.showPassword = !setupView.showPassword
                }
            }
            RowLayout {
                Layout.fillWidth: true
                FieldLabel { Accessible.ignored: !visible; text: qsTr("Lumasong address"); Layout.fillWidth: true }
                TextField {
                    Accessible.ignored: !visible
                    text: setupView.feed
                    onTextEdited: setupView.feed = text
                    Accessible.name: qsTr("Lumasong address")
                    onAccepted: window.sendIfComplete()
                    Layout.preferredWidth: 230
                }
            }
            Caption { text: setupView.caption; Layout.fillWidth: true }
            RowLayout {
                Layout.fillWidth: true
                Button { Accessible.ignored: !visible; text: qsTr("Back"); onClicked: setupView.backToPick() }
                Item { Layout.fillWidth: true }
                Button {
                    Accessible.ignored: !visible
                    text: qsTr("Set Up Display")
                    highlighted: true
                    enabled: setupView.canSend
                    onClicked: setupView.send()
                }
            }
        }

        // Joined.
        ColumnLayout {
            visible: window.phase === DisplaySetup.Done
            spacing: 14
            Layout.fillWidth: true
            Label { Accessible.ignored: !visible; text: setupView.doneText; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Button { Accessible.ignored: !visible; text: qsTr("Set Up Another"); onClicked: setupView.backToPick() }
                Button { Accessible.ignored: !visible; text: qsTr("Done"); highlighted: true; onClicked: setupView.done() }
            }
        }
    }
}
