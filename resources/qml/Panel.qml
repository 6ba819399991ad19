import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window

// The tray panel: what plays, the sources, notices, the feed, and commands.
ApplicationWindow {
    id: window
    // Set by the shell: a popup near the tray icon hides when it loses focus.
    property bool popup: false
    title: "Lumasong"
    // A fixed size, so that tiling compositors float the panel. The height
    // follows the content; the bounds move first, so the new height fits them.
    readonly property int fitHeight: Math.ceil(content.implicitHeight) + 28
    width: 320
    minimumWidth: 320
    maximumWidth: 320
    visible: false
    onFitHeightChanged: fit()
    Component.onCompleted: fit()
    function fit() {
        if (fitHeight > maximumHeight) {
            maximumHeight = fitHeight
            minimumHeight = fitHeight
        } else {
            minimumHeight = fitHeight
            maximumHeight = fitHeight
        }
        height = fitHeight
    }
    onActiveChanged: if (popup && !active) window.hide()

    Shortcut { sequences: [StandardKey.Cancel]; onActivated: window.hide() }
    Shortcut { sequence: "Ctrl+,"; onActivated: panel.openSettings() }
    Shortcut { sequences: [StandardKey.Quit]; onActivated: panel.quit() }

    ColumnLayout {
        id: content
        x: 14; y: 14
        width: parent.width - 28
        spacing: 10

        // Now playing, with the cover once the store has it. Placed by hand:
        // the title wraps at the width left beside the cover.
        Item {
            visible: panel.nowPlayingActive
            implicitHeight: Math.max(cover.visible ? cover.height : 0, info.implicitHeight)
            Layout.fillWidth: true
            Image {
                id: cover
                objectName: "cover"
                visible: panel.coverSource.length > 0
                source: panel.coverSource
                asynchronous: false // the cover store is read on the main thread
                sourceSize: Qt.size(128, 128)
                fillMode: Image.PreserveAspectFit
                smooth: true
                // The title and artist beside it say what it shows.
                Accessible.ignored: true
                width: 64
                height: 64
            }
            ColumnLayout {
                id: info
                spacing: 3
                x: cover.visible ? cover.width + 10 : 0
                width: parent.width - x
                RowLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    // The state is read out with the title's name below.
                    Caption { text: panel.nowPlayingPlaying ? "▶" : "❚❚"; Accessible.ignored: true }
                    Caption { text: panel.nowPlayingHeader; Layout.fillWidth: true }
                }
                Label {
                    Accessible.ignored: !visible
                    Accessible.name: panel.nowPlayingStateText + ": " + text
                    text: panel.nowPlayingTitle
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pointSize: Qt.application.font.pointSize * 1.1
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    visible: text.length > 0
                    Accessible.ignored: !visible
                    text: panel.nowPlayingArtist
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Caption {
                    visible: text.length > 0
                    text: panel.nowPlayingAlbum
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
        Label {
            visible: !panel.nowPlayingActive
            Accessible.ignored: !visible
            text: panel.nothingPlaying
            font.bold: true
            opacity: 0.65
        }

        MenuSeparator { Layout.fillWidth: true; padding: 0 }

        Caption {
            visible: panel.allSourcesOff
            text: panel.allSourcesOffText
            Layout.fillWidth: true
        }
        Repeater {
            model: panel.sourceRows
            delegate: RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Label {
                    text: modelData.glyph
                    textFormat: Text.PlainText
                    color: modelData.error ? statusColours.warning(palette.window) : palette.windowText
                    Accessible.ignored: true
                    horizontalAlignment: Text.AlignHCenter
                    Layout.preferredWidth: 16
                    Layout.alignment: Qt.AlignTop
                }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    Label { text: modelData.name; textFormat: Text.PlainText }
                    Caption {
                        text: modelData.status
                        warning: modelData.error
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
            }
        }

        // A display in setup mode is nearby.
        // Loaded only while shown, so a screen reader never meets it hidden.
        Loader {
            active: setupMenu !== null && setupMenu.shown
            visible: active
            Layout.fillWidth: true
            sourceComponent: RowLayout {
                spacing: 8
                SetupGlyph { kind: "waves"; color: statusColours.warning(palette.window); Layout.alignment: Qt.AlignTop }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    Label { text: setupMenu.title }
                    Caption { text: setupMenu.offerLine; elide: Text.ElideRight; wrapMode: Text.NoWrap; Layout.fillWidth: true }
                    RowLayout {
                        spacing: 6
                        Layout.topMargin: 4
                        Button {
                            text: setupMenu.notNowText
                            font.pointSize: Qt.application.font.pointSize * 0.85
                            onClicked: setupMenu.notNow()
                        }
                        Button {
                            text: setupMenu.setUpText
                            font.pointSize: Qt.application.font.pointSize * 0.85
                            onClicked: setupMenu.setUp()
                        }
                    }
                }
            }
        }

        // Notices: new firmware for displays, a new version of the app.
        Loader {
            active: panel.displaysNotice.length > 0
            visible: active
            Layout.fillWidth: true
            sourceComponent: RowLayout {
                spacing: 8
                Label { text: "⬇"; color: statusColours.warning(palette.window); Accessible.ignored: true }
                Label { text: panel.displaysNotice; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                Button { text: qsTr("Settings…"); onClicked: panel.openSettings() }
            }
        }
        Loader {
            active: panel.updateNotice.length > 0
            visible: active
            Layout.fillWidth: true
            sourceComponent: RowLayout {
                spacing: 8
                Label { text: "⬇"; color: statusColours.warning(palette.window); Accessible.ignored: true }
                Label { text: panel.updateNotice; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                Button { text: qsTr("Update…"); onClicked: panel.checkForUpdates() }
            }
        }

        MenuSeparator { Layout.fillWidth: true; padding: 0 }

        // The feed.
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            RowLayout {
                spacing: 6
                Rectangle { width: 7; height: 7; radius: 3.5; color: panel.serverOK ? statusColours.success(palette.window) : statusColours.failure(palette.window) }
                Caption { text: panel.serverMessage; Layout.fillWidth: true }
            }
            RowLayout {
                Layout.fillWidth: true
                TextEdit {
                    text: panel.feedAddress
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    font.family: "monospace"
                    font.pointSize: Qt.application.font.pointSize * 0.85
                    color: palette.windowText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: qsTr("Feed address: %1").arg(text)
                    Layout.fillWidth: true
                }
                Button { text: qsTr("Copy"); onClicked: panel.copyFeedAddress() }
            }
            Button { text: qsTr("Open Full-Screen Display"); onClicked: panel.openFullScreenDisplay() }
        }

        MenuSeparator { Layout.fillWidth: true; padding: 0 }

        Caption {
            visible: text.length > 0
            text: panel.windowNote
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            Button { text: qsTr("Settings…"); onClicked: panel.openSettings() }
            Item { Layout.fillWidth: true }
            Button { text: qsTr("Quit Lumasong"); onClicked: panel.quit() }
        }
    }
}
