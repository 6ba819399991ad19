import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window

// "Lumasong Settings": toggles and pickers write the settings at once; the
// address, token and port fields take effect through their Apply buttons.
ApplicationWindow {
    id: window
    readonly property var settings: settingsModel.settings
    // The whole form's height, for pictures of all of it.
    readonly property real contentHeight: form.implicitHeight
    // As wide as the widest labelled row needs at the desktop's font, and at
    // least 460.
    readonly property real rowsWidth: Math.max(preferredBox.implicitWidth, pausedBox.implicitWidth)
    title: qsTr("Lumasong Settings")
    width: Math.max(460, Math.ceil(rowsWidth) + 72)
    minimumWidth: width
    maximumWidth: width
    height: 640
    minimumHeight: 420
    visible: false

    Shortcut { sequences: [StandardKey.Close]; onActivated: window.close() }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: form
            width: scroll.availableWidth - 24
            x: 12
            spacing: 12

            Item { height: 2 }
            Section { AboutHeader {} }

            Section {
                title: qsTr("Sources")
                Switch {
                    text: settingsModel.musicName; checked: settings.musicEnabled
                    onToggled: settings.musicEnabled = checked
                }
                Switch { text: "Spotify"; checked: settings.spotifyEnabled; onToggled: settings.spotifyEnabled = checked }
                Switch { text: "Roon"; checked: settings.roonEnabled; onToggled: settings.roonEnabled = checked }
                Switch { text: "Plex"; checked: settings.plexEnabled; onToggled: settings.plexEnabled = checked }
                Caption { text: settingsModel.sourcesCaption; Layout.fillWidth: true }
                ChoiceBox {
                    id: preferredBox
                    label: qsTr("When several are playing")
                    choices: settingsModel.preferredSourceChoices
                    currentIndex: settingsModel.preferredSourceIndex
                    onChosen: index => settingsModel.preferredSourceIndex = index
                }
                ChoiceBox {
                    id: pausedBox
                    label: qsTr("Treat paused as stopped after")
                    choices: settingsModel.pausedTimeoutChoices
                    currentIndex: settingsModel.pausedTimeoutIndex
                    onChosen: index => settingsModel.pausedTimeoutIndex = index
                }
            }

            Section {
                title: "Roon"
                visible: settings.roonEnabled
                ChoiceBox {
                    label: qsTr("Zone")
                    choices: settingsModel.zoneChoices
                    currentIndex: settingsModel.zoneIndex
                    onChosen: index => settingsModel.zoneIndex = index
                }
                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        Accessible.ignored: !visible
                        placeholderText: qsTr("Automatic")
                        Accessible.name: qsTr("Roon address")
                        text: settingsModel.coreText
                        onTextEdited: settingsModel.coreText = text
                        onAccepted: if (settingsModel.roonApplyEnabled) settingsModel.applyRoon()
                        Layout.fillWidth: true
                    }
                    Button { Accessible.ignored: !visible; text: qsTr("Apply"); enabled: settingsModel.roonApplyEnabled; onClicked: settingsModel.applyRoon() }
                }
                Caption { text: settingsModel.roonCaption; Layout.fillWidth: true }
            }

            Section {
                title: "Plex"
                visible: settings.plexEnabled
                GridLayout {
                    columns: 2
                    Layout.fillWidth: true
                    Label { Accessible.ignored: !visible; text: qsTr("Server") }
                    TextField {
                        Accessible.ignored: !visible
                        placeholderText: "192.168.1.20:32400"
                        text: settingsModel.plexServerText
                        onTextEdited: settingsModel.plexServerText = text
                        Accessible.name: qsTr("Plex server")
                        Layout.fillWidth: true
                    }
                    Label { Accessible.ignored: !visible; text: qsTr("Token") }
                    TextField {
                        Accessible.ignored: !visible
                        placeholderText: "X-Plex-Token"
                        echoMode: TextInput.Password
                        text: settingsModel.plexTokenText
                        onTextEdited: settingsModel.plexTokenText = text
                        Accessible.name: qsTr("Plex token")
                        Layout.fillWidth: true
                    }
                    Label { Accessible.ignored: !visible; text: qsTr("Player") }
                    TextField {
                        Accessible.ignored: !visible
                        placeholderText: qsTr("Any player (e.g. Plexamp)")
                        text: settingsModel.plexPlayerText
                        onTextEdited: settingsModel.plexPlayerText = text
                        Accessible.name: qsTr("Plex player")
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button { Accessible.ignored: !visible; text: qsTr("Apply"); enabled: settingsModel.plexApplyEnabled; onClicked: settingsModel.applyPlex() }
                    Caption { text: settingsModel.plexError; warning: true; visible: text.length > 0; Layout.fillWidth: true }
                }
                Caption {
                    text: settingsModel.tokenSaveError; failure: true; visible: text.length > 0
                    Layout.fillWidth: true
                }
                Caption { text: settingsModel.plexCaption; Layout.fillWidth: true }
            }

            Section {
                title: qsTr("Server")
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("Port") }
                    TextField {
                        text: settingsModel.portText
                        onTextEdited: settingsModel.portText = text
                        onAccepted: if (settingsModel.portApplyEnabled) settingsModel.applyPort()
                        Accessible.name: qsTr("Port")
                        Layout.fillWidth: true
                    }
                    Button { text: qsTr("Apply"); enabled: settingsModel.portApplyEnabled; onClicked: settingsModel.applyPort() }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("Listen on") }
                    TextField {
                        placeholderText: qsTr("All addresses")
                        text: settingsModel.listenAddressText
                        onTextEdited: settingsModel.listenAddressText = text
                        onAccepted: if (settingsModel.listenAddressApplyEnabled) settingsModel.applyListenAddress()
                        Accessible.name: qsTr("Listen on")
                        Layout.fillWidth: true
                    }
                    Button {
                        text: qsTr("Apply"); enabled: settingsModel.listenAddressApplyEnabled
                        onClicked: settingsModel.applyListenAddress()
                        Accessible.ignored: !visible
                    }
                }
                Switch {
                    text: qsTr("Allow control from the network (/control)")
                    checked: settings.controlEnabled
                    onToggled: settings.controlEnabled = checked
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("Status") }
                    Caption {
                        text: settingsModel.serverMessage; failure: !settingsModel.serverOK
                        horizontalAlignment: Text.AlignRight; Layout.fillWidth: true
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("Feed URL") }
                    TextEdit {
                        text: settingsModel.feedURL
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        color: palette.windowText
                        horizontalAlignment: Text.AlignRight
                        Layout.fillWidth: true
                    }
                }
                Caption { text: settingsModel.serverCaption; Layout.fillWidth: true }
            }

            DisplaysSection { visible: displays !== null }

            Section {
                title: qsTr("General")
                Switch {
                    text: qsTr("Open at login")
                    checked: settingsModel.openAtLogin
                    onToggled: settingsModel.openAtLogin = checked
                }
                Caption {
                    text: settingsModel.loginError; failure: true; visible: text.length > 0
                    Layout.fillWidth: true
                }
            }

            Section {
                title: qsTr("Updates")
                visible: updates !== null
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("Version"); Layout.fillWidth: true; Accessible.ignored: !visible }
                    Caption { text: updates ? updates.versionText : "" }
                }
                Switch {
                    Accessible.ignored: !visible
                    text: qsTr("Check for updates automatically")
                    checked: updates ? updates.automaticChecks : false
                    onToggled: updates.automaticChecks = checked
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        text: qsTr("Check for Updates…")
                        enabled: updates ? !updates.checking : false
                        onClicked: updates.checkForUpdates()
                        Accessible.ignored: !visible
                    }
                    Item { Layout.fillWidth: true }
                    Caption { text: updates ? updates.lastCheckedText : ""; visible: text.length > 0 }
                }
                // The outcome of the last check: checking, up to date, a release, or why not.
                Caption {
                    objectName: "updateStatus"
                    text: updates ? updates.statusText : ""
                    failure: updates ? updates.statusFailed : false
                    visible: text.length > 0
                    Layout.fillWidth: true
                }
                RowLayout {
                    visible: updates ? (updates.actionText.length > 0 || updates.hasReleaseNotes) : false
                    Button {
                        text: updates ? updates.actionText : ""
                        visible: text.length > 0
                        Accessible.ignored: !visible
                        enabled: updates ? !updates.checking : false
                        onClicked: updates.act()
                    }
                    Button {
                        text: qsTr("Release Notes")
                        visible: updates ? updates.hasReleaseNotes : false
                        Accessible.ignored: !visible
                        onClicked: updates.openReleaseNotes()
                    }
                }
            }
            Item { height: 8 }
        }
    }
}
