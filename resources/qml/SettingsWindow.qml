import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window

// "Lumasong Settings": toggles and pickers write the settings at once; the
// address, token, port and listen address fields take effect through their
// section's Apply button, at the section's lower right.
ApplicationWindow {
    id: window
    readonly property var settings: settingsModel.settings
    // The whole form's height, for pictures of all of it.
    readonly property real contentHeight: form.implicitHeight
    // One label column for the whole form: as wide as its widest label.
    readonly property real labelWidth: Math.max(preferredBox.labelImplicitWidth, pausedBox.labelImplicitWidth,
                                                zoneBox.labelImplicitWidth, roonAddressLabel.implicitWidth,
                                                plexServerLabel.implicitWidth, plexTokenLabel.implicitWidth,
                                                plexPlayerLabel.implicitWidth, portLabel.implicitWidth,
                                                listenLabel.implicitWidth, statusLabel.implicitWidth,
                                                feedLabel.implicitWidth, versionLabel.implicitWidth,
                                                displaysSection.labelImplicitWidth)
    // The narrowest form that shows every label whole beside a usable field.
    readonly property int narrowest: Math.ceil(labelWidth) + 12 + 220 + 72
    title: qsTr("Lumasong Settings")
    width: Math.max(540, narrowest)
    minimumWidth: narrowest
    height: 640
    minimumHeight: 420
    visible: false

    Shortcut { sequences: [StandardKey.Close]; onActivated: window.close() }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        // Always shown while the form is taller than the window, so that the
        // sections below the fold are seen to be there; out of the screen
        // reader's way while it is not.
        ScrollBar.vertical: ScrollBar {
            parent: scroll
            x: scroll.mirrored ? 0 : scroll.width - width
            y: scroll.topPadding
            height: scroll.availableHeight
            policy: form.implicitHeight > scroll.availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            Accessible.ignored: !visible
        }

        ColumnLayout {
            id: form
            width: scroll.availableWidth - 32
            x: 14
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
                    labelWidth: window.labelWidth
                    label: qsTr("When several are playing")
                    choices: settingsModel.preferredSourceChoices
                    currentIndex: settingsModel.preferredSourceIndex
                    onChosen: index => settingsModel.preferredSourceIndex = index
                }
                ChoiceBox {
                    id: pausedBox
                    labelWidth: window.labelWidth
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
                    id: zoneBox
                    labelWidth: window.labelWidth
                    label: qsTr("Zone")
                    choices: settingsModel.zoneChoices
                    currentIndex: settingsModel.zoneIndex
                    onChosen: index => settingsModel.zoneIndex = index
                }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    FormLabel { id: roonAddressLabel; columnWidth: window.labelWidth; text: qsTr("Address") }
                    TextField {
                        Accessible.ignored: !visible
                        placeholderText: qsTr("Automatic")
                        Accessible.name: qsTr("Roon address")
                        text: settingsModel.coreText
                        onTextEdited: settingsModel.coreText = text
                        onAccepted: if (settingsModel.roonApplyEnabled) settingsModel.applyRoon()
                        Layout.fillWidth: true
                    }
                }
                ApplyRow {
                    canApply: settingsModel.roonApplyEnabled
                    onApplied: settingsModel.applyRoon()
                }
                Caption { text: settingsModel.roonCaption; Layout.fillWidth: true }
            }

            Section {
                title: "Plex"
                visible: settings.plexEnabled
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    FormLabel { id: plexServerLabel; columnWidth: window.labelWidth; text: qsTr("Server") }
                    TextField {
                        Accessible.ignored: !visible
                        placeholderText: "192.168.1.20:32400"
                        text: settingsModel.plexServerText
                        onTextEdited: settingsModel.plexServerText = text
                        onAccepted: if (settingsModel.plexApplyEnabled) settingsModel.applyPlex()
                        Accessible.name: qsTr("Plex server")
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    FormLabel { id: plexTokenLabel; columnWidth: window.labelWidth; text: qsTr("Token") }
                    TextField {
                        Accessible.ignored: !visible
                        placeholderText: "X-Plex-Token"
                        echoMode: TextInput.Password
                        text: settingsModel.plexTokenText
                        onTextEdited: settingsModel.plexTokenText = text
                        onAccepted: if (settingsModel.plexApplyEnabled) settingsModel.applyPlex()
                        Accessible.name: qsTr("Plex token")
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    FormLabel { id: plexPlayerLabel; columnWidth: window.labelWidth; text: qsTr("Player") }
                    TextField {
                        Accessible.ignored: !visible
                        placeholderText: qsTr("Any player (e.g. Plexamp)")
                        text: settingsModel.plexPlayerText
                        onTextEdited: settingsModel.plexPlayerText = text
                        onAccepted: if (settingsModel.plexApplyEnabled) settingsModel.applyPlex()
                        Accessible.name: qsTr("Plex player")
                        Layout.fillWidth: true
                    }
                }
                ApplyRow {
                    canApply: settingsModel.plexApplyEnabled
                    problem: settingsModel.plexError
                    onApplied: settingsModel.applyPlex()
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
                    spacing: 12
                    Layout.fillWidth: true
                    FormLabel { id: portLabel; columnWidth: window.labelWidth; text: qsTr("Port") }
                    TextField {
                        text: settingsModel.portText
                        onTextEdited: settingsModel.portText = text
                        onAccepted: settingsModel.applyServer()
                        Accessible.name: qsTr("Port")
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    FormLabel { id: listenLabel; columnWidth: window.labelWidth; text: qsTr("Listen on") }
                    TextField {
                        placeholderText: qsTr("All addresses")
                        text: settingsModel.listenAddressText
                        onTextEdited: settingsModel.listenAddressText = text
                        onAccepted: settingsModel.applyServer()
                        Accessible.name: qsTr("Listen on")
                        Layout.fillWidth: true
                    }
                }
                ApplyRow {
                    canApply: settingsModel.serverApplyEnabled
                    onApplied: settingsModel.applyServer()
                }
                Switch {
                    text: qsTr("Allow control from the network (/control)")
                    checked: settings.controlEnabled
                    onToggled: settings.controlEnabled = checked
                }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    FormLabel { id: statusLabel; columnWidth: window.labelWidth; text: qsTr("Status") }
                    Caption {
                        text: settingsModel.serverMessage; failure: !settingsModel.serverOK
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    FormLabel { id: feedLabel; columnWidth: window.labelWidth; text: qsTr("Feed URL") }
                    TextEdit {
                        text: settingsModel.feedURL
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        color: palette.windowText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: qsTr("Feed URL") + ": " + text
                        Layout.fillWidth: true
                    }
                }
                Caption { text: settingsModel.serverCaption; Layout.fillWidth: true }
            }

            DisplaysSection { id: displaysSection; labelWidth: window.labelWidth; visible: displays !== null }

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
                    spacing: 12
                    Layout.fillWidth: true
                    FormLabel { id: versionLabel; columnWidth: window.labelWidth; text: qsTr("Version") }
                    Caption { text: updates ? updates.versionText : ""; Layout.fillWidth: true }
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
                    Caption { text: updates ? updates.lastCheckedText : ""; visible: text.length > 0; Layout.fillWidth: true }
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
