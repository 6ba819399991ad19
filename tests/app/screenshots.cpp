// Renders the panel, the settings window and the display setup window in
// each phase from scripted state to PNG files for review: screenshots
// <folder> [--dark]. Fails on any QML warning, so the test run also checks
// that every window loads cleanly.
#include "core/appstatefixture.h"
#include "desktopapp.h"
#include "desktopshell.h"
#include "displays/firmwarefixtures.h"
#include "displaysetupmenusection.h"
#include "displaysetupview.h"
#include "displaysmodel.h"
#include "firmwareimage.h"
#include "firmwarestore.h"
#include "menubariconstate.h"
#include "panelmodel.h"
#include "settingsmodel.h"
#include "setuprig.h"
#include "updatecontroller.h"
#include "updatesmodel.h"
#include "translations.h"
#include "wifipasswords.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace {
// Raised by countWarnings() and read at the end of main(), where a single one turns the exit
// status to 1 even if every picture was saved.
int g_warnings = 0;
// --steps: after each picture, say "shown <name>" on standard output and
// wait for a line on standard input, so a screen reader's view of the
// windows can be read meanwhile (tests/app/accessibility_walk.py).
bool g_steps = false;

// Counts what QML reports about the windows (binding errors, missing
// properties, load failures); the platform's own notes pass.
void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    // The category alone does not settle it: a message logged under another category still counts
    // when its text names a qrc:/ address or a .qml file.
    const bool fromQml = category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js"))
        || message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml"));
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
        ++g_warnings;
    // Counted or not, the message is passed on to standard error, since an installed handler
    // replaces Qt's own output.
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// setColor() without a colour group sets active, inactive and disabled alike, so disabled text has
// the same colour as enabled text in the dark pictures.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    p.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xf0));
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x55));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    return p;
}

// Qt Quick's controls take the platform theme's palette, not the
// application's: a dark look is set on each window's own palette.
void makeDark(QQuickWindow *window)
{
    // The window's palette is reached as a plain QObject through the property system, and its
    // colours are then set by name. A null window, or one without such a property, is left as it
    // is.
    QObject *palette = window ? qvariant_cast<QObject *>(window->property("palette")) : nullptr;
    if (!palette)
        return;
    const QPalette dark = darkPalette();
    const QList<std::pair<const char *, QPalette::ColorRole>> roles{
        {"window", QPalette::Window},         {"windowText", QPalette::WindowText}, {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase}, {"text", QPalette::Text},   {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText}, {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText}, {"link", QPalette::Link},
        {"placeholderText", QPalette::PlaceholderText}, {"mid", QPalette::Mid},
        {"light", QPalette::Light}, {"dark", QPalette::Dark}, {"midlight", QPalette::Midlight},
        {"shadow", QPalette::Shadow}};
    // The names must match the palette object's properties exactly: for an unknown name
    // setProperty() adds a dynamic property and reports no error, and the colour would simply not
    // change.
    for (const auto &[name, role] : roles)
        palette->setProperty(name, dark.color(role));
}

// Answers at once from a fixed list.
class KnownPasswords : public WiFiPasswords {
public:
    // Calls done before returning, so no event loop is needed between asking and answering.
    // Networks other than "Home" are absent from the result, not present with an empty password.
    void load(const QStringList &networks, QObject *, std::function<void(const QHash<QString, QString> &)> done) override
    {
        QHash<QString, QString> found;
        for (const QString &network : networks) {
            if (network == QLatin1String("Home"))
                found.insert(network, QStringLiteral("correct horse"));
        }
        done(found);
    }
    void save(const QString &, const QString &) override {}
};

// The OLED board's release 1.3.0 as a finished download leaves it.
// One painted cover, as the store holds it (a JPEG), for every track with an
// artwork key.
class PaintedArtwork : public ArtworkCache {
public:
    // Paints the cover once and keeps the encoded bytes in m_jpeg, which the lookups below hand
    // out without drawing again.
    PaintedArtwork()
    {
        QImage picture(256, 256, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 256, 256);
        gradient.setColorAt(0, QColor(0x1d, 0x3b, 0x6a));
        gradient.setColorAt(1, QColor(0xd9, 0x82, 0x2b));
        painter.fillRect(picture.rect(), gradient);
        painter.setPen(QPen(QColor(0xf4, 0xf4, 0xf4), 10));
        painter.drawEllipse(QPoint(128, 128), 70, 70);
        // Painting is ended before the picture is encoded, so the painter has finished with the
        // image when save() reads it.
        painter.end();
        QBuffer buffer(&m_jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 90);
    }
    void prefetch(const Track &) override {}
    std::optional<QByteArray> cachedImage(const Track &track) const override
    {
        // A track without an artwork key has no cover. In main() the playing Roon track carries
        // one, while the Spotify and Plex tracks do not.
        return track.artworkKey.isEmpty() ? std::nullopt : std::optional<QByteArray>(m_jpeg);
    }
    std::optional<QByteArray> imageById(const QString &id) const override
    {
        // Must accept the same id that cachedArtworkId() gives out; if the two strings differed, a
        // lookup by id would find nothing.
        return id == QLatin1String("cover") ? std::optional<QByteArray>(m_jpeg) : std::nullopt;
    }
    std::optional<QString> cachedArtworkId(const Track &track) const override
    {
        return track.artworkKey.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("cover"));
    }

private:
    QByteArray m_jpeg;
};

// Writes an image and the manifest describing it into the store's folder for the board, then has
// the store read them back. The manifest is made from the same image bytes and file name that are
// written, so the two agree.
void storeRelease(FirmwareStore &firmware)
{
    const QByteArray image = FirmwareFixtures::image(DisplayBoard::oled);
    const QString folder = firmware.releases().folder(DisplayBoard::oled);
    const QString file = QStringLiteral("lumasong-oled-1.3.0.bin");
    QFile bin(folder + QLatin1Char('/') + file);
    QFile manifest(folder + QStringLiteral("/latest.json"));
    // Both files must open before either is written. If one fails, loadStored() below still runs,
    // on whatever the folder then holds.
    if (bin.open(QIODevice::WriteOnly) && manifest.open(QIODevice::WriteOnly)) {
        bin.write(image);
        manifest.write(FirmwareFixtures::manifest(QStringLiteral("1.3.0"), file,
                                                  QStringLiteral("https://lumasong.app/firmware/") + file, image));
    }
    // Closing flushes what QFile still buffers. loadStored() reads the folder right after, and
    // without this it could meet empty or partial files.
    bin.close();
    manifest.close();
    firmware.releases().loadStored(DisplayBoard::oled);
}

// Every visible, enabled control that takes focus from Tab.
void collectTabStops(QQuickItem *item, QList<QQuickItem *> &found)
{
    // Returning here skips the children too, so controls inside a hidden or disabled parent are
    // not expected on the Tab chain.
    if (!item || !item->isVisible() || !item->isEnabled())
        return;
    if (item->activeFocusOnTab())
        found << item;
    // The children are visited even when the item itself takes focus from Tab, because a control
    // can contain further ones.
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectTabStops(child, found);
}

QString describe(const QQuickItem *item)
{
    // An item without a text property gives an empty string here and is then named by its class
    // and a pair of empty quotes.
    const QString text = item->property("text").toString();
    return QString::fromLatin1(item->metaObject()->className()) + QStringLiteral(" \"") + text + QLatin1Char('"');
}

// Every control is on the chain Tab follows. Returns false, naming them, when
// some are not.
bool tabReachesEveryControl(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> expected;
    collectTabStops(window->contentItem(), expected);
    // The chain Tab follows, walked from the window's content until it comes
    // round (a window that is not active takes no key presses here).
    QSet<QQuickItem *> reached;
    QQuickItem *item = window->contentItem();
    // The focus chain is a ring, and nothing here notices when it is back at its start, so the
    // step limit is what ends the walk. With 10 expected controls it takes at most 48 steps, which
    // leaves room for items on the chain that were not collected. Visiting an item twice does no
    // harm, as reached is a set.
    for (int step = 0; item && step < 4 * expected.size() + 8; ++step) {
        item = item->nextItemInFocusChain(true);
        if (item)
            reached.insert(item);
    }
    QStringList missed;
    for (QQuickItem *item : std::as_const(expected)) {
        if (!reached.contains(item))
            missed << describe(item);
    }
    if (!missed.isEmpty())
        std::fprintf(stderr, "%s: Tab never reaches %s\n", qPrintable(name), qPrintable(missed.join(", ")));
    return missed.isEmpty();
}

// Holds the program at one picture for as long as an outside reader needs. Without --steps it
// returns at once and leaves the window's visibility alone.
void waitForNextStep(QQuickWindow *window, const QString &name)
{
    if (!g_steps)
        return;
    // The panel hides while another window opens; it is read as it shows.
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 2000))
        std::fprintf(stderr, "%s: not shown\n", qPrintable(name));
    std::printf("shown %s\n", qPrintable(name));
    // Standard output is buffered in blocks when it goes to a pipe. Without the flush the reader
    // would wait for the "shown" line while this side waits for its answer.
    std::fflush(stdout);
    // A nested event loop, not a blocking read, so the windows keep painting and answering
    // accessibility requests during the wait.
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&loop] {
        char line[256];
        // The content is ignored: whatever has arrived, up to 256 bytes, counts as one step, so
        // two lines sent together advance by one picture. End of input or a read error ends the
        // process at once with status 0.
        if (::read(STDIN_FILENO, line, sizeof line) <= 0)
            std::exit(0);
        loop.quit();
    });
    loop.exec();
}

// Takes the picture, pauses if --steps asks for it and checks the Tab chain. A null window gives
// false, so callers can pass on what the shell returns without testing it first.
bool save(QQuickWindow *window, const QString &path)
{
    if (!window)
        return false;
    // Layouts settle their sizes when a frame is made: the first picture
    // lets a window follow its content, the second shows it.
    QTest::qWait(50);
    window->grabWindow();
    QTest::qWait(50);
    const QImage image = window->grabWindow();
    const bool saved = !image.isNull() && image.save(path);
    const QString name = QFileInfo(path).completeBaseName();
    waitForNextStep(window, name);
    // The Tab check stands on the left of the && so that it runs, and names the controls it
    // misses, even when the picture could not be saved.
    return tabReachesEveryControl(window, name) && saved;
}
}

int main(int argc, char *argv[])
{
    // Qt Quick picks its renderer when the first window needs one, so this has to be set
    // beforehand. The software renderer draws without a GPU.
    qputenv("QT_QUICK_BACKEND", "software");
    DesktopApp::chooseStyle();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // LANGUAGE=de renders the German windows.
    Translations::install(app);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: screenshots <folder> [--dark]\n", stderr);
        return 2;
    }
    // The folder is taken by position and the flags are found wherever they stand, so the folder
    // has to come first on the command line.
    const QString folder = args.at(1);
    const bool dark = args.contains(QStringLiteral("--dark"));
    g_steps = args.contains(QStringLiteral("--steps"));
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    if (dark)
        QGuiApplication::setPalette(darkPalette());
    QDir().mkpath(folder);
    // Messages count from here on. What was logged earlier, while the application and its
    // translations were set up, does not affect the result.
    qInstallMessageHandler(countWarnings);

    // A Roon zone playing, Spotify paused, Plex with a rejected token.
    AppStateFixture f;
    QVariantMap presets{{"roonEnabled", true}, {"plexEnabled", true}, {"roonZone", "Kitchen"},
                        {"plexServer", "192.168.1.20:32400"}};
    f.music.name = "Rhythmbox";
    f.spotify.name = "Spotify";
    PaintedArtwork covers;
    AppState &state = f.make(presets, nullptr, &covers);
    f.roon.names = {"Living Room", "Study"};
    Track roon = Track::empty(SourceID::roon);
    roon.state = PlayState::playing;
    // The tags make it visible in the picture whether the panel treats a title as plain or as rich
    // text. The display name with <i> further down does the same for the display lists.
    roon.title = "So What <b>(live)</b>";
    roon.artist = "Miles Davis";
    roon.album = "Kind of Blue";
    roon.zone = "Living Room";
    roon.artworkKey = "kind-of-blue";
    Track spotify = Track::empty(SourceID::spotify);
    spotify.state = PlayState::paused;
    spotify.title = "Teardrop";
    spotify.artist = "Massive Attack";
    Track plex = Track::empty(SourceID::plex);
    plex.error = "Plex token was rejected";
    state.receive(roon);
    state.receive(spotify);
    state.receive(plex);
    state.setServerState(true, "Serving on port 8765");

    // Declared before the store that uses it, so the folder is removed only after the store has
    // been destroyed.
    QTemporaryDir firmwareDir;
    QNetworkAccessManager network;
    FirmwareStore::Options options;
    options.releases.root = firmwareDir.path();
    FirmwareStore firmware(&network, f.clock, options);
    storeRelease(firmware);
    // The first display reports 1.2.0 for the OLED board, below the 1.3.0 that storeRelease() has
    // just put in the store. The second already reports 1.3.0 and names no board, and the failed
    // reset is set on its address.
    firmware.noteDisplay("Kitchen;1.2.0;aa:bb:cc:dd:ee:01;oled", "192.168.1.31");
    firmware.noteDisplay("Hall;1.3.0;aa:bb:cc:dd:ee:02", "192.168.1.32");
    firmware.setActivity("AA:BB:CC:DD:EE:02", DisplayActivity::of(DisplayActivity::Kind::resetFailed, "500"));

    // A fixed address keeps the pictures independent of the network of the machine they are made
    // on.
    const auto lan = [] { return QStringLiteral("192.168.1.10"); };
    PanelModel panel({&state, f.settings.get(), &firmware, nullptr, lan});
    SettingsModel settings({&state, f.settings.get(), nullptr, nullptr, std::nullopt, lan, QStringLiteral("0.1.0"),
                            QUrl("https://lumasong.app/")});
    DisplaysModel displays(firmware, QUrl("https://lumasong.app/"));
    SetupRig rig;
    KnownPasswords passwords;
    DisplaySetupView setupView({rig.setup.get(), &passwords, QCoreApplication::translate("DesktopApp", "your keyring")});
    DisplaySetupMenuSection setupMenu(*rig.setup);
    // The updater, on a feed on this computer that nobody serves.
    UpdateConfig updateConfig;
    updateConfig.key = *UpdateSigningKey::fromBase64("ooW2zHgGVabItIrHvMErPAznHAubqIKA2OUCupWDTYI=");
    updateConfig.version = QStringLiteral("0.1.0");
    updateConfig.buildNumber = QStringLiteral("1");
    f.settings->setUpdateAutomaticChecks(false);
    f.settings->setUpdateFeedURL(QStringLiteral("http://127.0.0.1:1/appcast.xml"));
    UpdateController updater(updateConfig, *f.settings, f.clock);
    UpdatesModel updates(updater, f.clock);
    MenuBarIconState icon(state);
    // The shell is given the addresses of the locals above. It is declared after them and
    // therefore destroyed before them, an order to keep when adding a model.
    DesktopShell shell({&panel, &settings, &displays, &updates, &icon, &setupView, &setupMenu});

    shell.showPanel();
    if (dark)
        makeDark(shell.panelWindow());
    // The cover beside what plays, through the desktop's image provider.
    const QQuickItem *cover = shell.panelWindow()->findChild<QQuickItem *>(QStringLiteral("cover"));
    bool ok = cover && cover->isVisible() && cover->property("status").toInt() == 1; // Image.Ready
    if (!ok)
        std::fputs("the panel does not show the cover\n", stderr);
    // save() stands on the left of the && throughout, so an earlier failure does not stop later
    // pictures from being made. ok stays false once it has become false.
    ok = save(shell.panelWindow(), folder + "/panel" + suffix) && ok;
    shell.showSettings();
    if (QQuickWindow *window = shell.settingsWindow()) {
        window->grabWindow(); // lets the layout settle first
        // The window is made as tall as its content so that the picture takes in the whole form
        // and not just the part that fits without scrolling. The height is read after the grab
        // above, because a layout that has not settled would report an outdated one.
        window->setHeight(int(window->property("contentHeight").toReal()));
        if (dark)
            makeDark(window);
    }
    ok = save(shell.settingsWindow(), folder + "/settings" + suffix) && ok;

    // "Check for Updates…": its outcome under the button.
    QSignalSpy checked(&updater, &UpdateController::checkFinished);
    updates.checkForUpdates();
    // wait() returns at the next checkFinished that arrives, or gives false after 20 seconds. It
    // does not count a signal emitted before it was entered, so the check has to finish from the
    // event loop and not inside checkForUpdates().
    ok = checked.wait(20000) && ok;
    if (QQuickWindow *window = shell.settingsWindow()) {
        // The whole form, now that its layout has settled.
        window->grabWindow();
        window->setHeight(int(window->property("contentHeight").toReal()));
        const QQuickItem *status = window->findChild<QQuickItem *>(QStringLiteral("updateStatus"));
        // Comparing the label with the model is not enough, since two empty strings would match as
        // well; hence the separate test that the model has something to say.
        if (!status || !status->isVisible() || status->property("text").toString() != updates.statusText()
            || updates.statusText().isEmpty()) {
            std::fputs("the settings window does not show the outcome of the update check\n", stderr);
            ok = false;
        }
    }
    ok = save(shell.settingsWindow(), folder + "/settings-update-failed" + suffix) && ok;

    // Nothing playing, every source off.
    f.settings->setMusicEnabled(false);
    f.settings->setSpotifyEnabled(false);
    f.settings->setRoonEnabled(false);
    f.settings->setPlexEnabled(false);
    ok = save(shell.panelWindow(), folder + "/panel-empty" + suffix) && ok;

    // Two displays in setup mode nearby: the panel's notice.
    rig.hear(SetupRigIds::kitchenId, QStringLiteral("Lumasong A1B2"));
    rig.hear(SetupRigIds::deskId, QStringLiteral("Lumasong C3D4 <i>desk</i>"));
    ok = save(shell.panelWindow(), folder + "/panel-new-display" + suffix) && ok;

    // The setup window, phase by phase.
    const auto shoot = [&](const QString &name) {
        QQuickWindow *window = shell.setupWindow();
        if (window && dark)
            makeDark(window);
        return save(window, folder + "/setup-" + name + suffix);
    };
    // The radio is off before the window opens, so the first picture shows that state and not a
    // list that is about to vanish.
    rig.central->setState(BleCentral::State::PoweredOff);
    shell.showSetup();
    ok = shoot("bluetooth-off") && ok;
    rig.central->setState(BleCentral::State::PoweredOn);
    ok = shoot("pick-empty") && ok;
    // The same two displays were heard earlier for the panel's notice. They are announced again
    // here, after the radio has been off and on and the picture of the empty list has been taken.
    rig.hear(SetupRigIds::kitchenId, QStringLiteral("Lumasong A1B2"));
    rig.hear(SetupRigIds::deskId, QStringLiteral("Lumasong C3D4 <i>desk</i>"));
    ok = shoot("pick") && ok;
    // first() requires a list that is not empty, so this depends on the two displays having been
    // heard just before.
    rig.setup->connect(rig.setup->nearby().first());
    ok = shoot("connecting") && ok;
    rig.toForm();
    // What a display would send over Bluetooth is fed in by hand from here on, and each picture
    // shows the phase left by the last message. Changing the order changes what the later pictures
    // show.
    rig.value(DisplaySetup::infoUuid, R"({"name":"Lumasong A1B2","fw":"1.3.0"})");
    rig.value(DisplaySetup::networksUuid,
              R"([{"s":"Cafe","r":-70,"l":0},{"s":"Home","r":-40,"l":1},{"s":"Attic","r":-80,"l":1}])");
    rig.status(R"({"state":"scanning"})");
    ok = shoot("form") && ok;
    rig.status(R"({"state":"ready"})");
    // Picks the last choice by its position, whatever the number of networks: with four choices
    // this is index 3. The network's name is then typed by hand instead of coming from the list.
    setupView.chooseNetwork(int(setupView.networkChoices().size()) - 1);
    setupView.setTypedNetwork(QStringLiteral("Garden"));
    setupView.setPassword(QStringLiteral("secret-pass"));
    // With the password shown, the picture has readable text in the field in place of masking
    // characters.
    setupView.setShowPassword(true);
    ok = shoot("form-other") && ok;
    setupView.send();
    ok = shoot("joining") && ok;
    rig.status(R"({"state":"failed","msg":"Wrong password."})");
    ok = shoot("form-problem") && ok;
    // Nothing is entered again after the failure, so this second attempt relies on the form having
    // kept the network and password from the first.
    setupView.send();
    rig.status(R"({"state":"connected","name":"kitchen","ip":"192.168.1.40"})");
    ok = shoot("done") && ok;

    if (!ok)
        std::fputs("a window did not render\n", stderr);
    if (g_warnings)
        std::fprintf(stderr, "%d warnings\n", g_warnings);
    // Status 0 needs both every check passed and no QML warning. 1 stands for a failure of either
    // kind, and 2 is returned above for a missing folder argument.
    return ok && g_warnings == 0 ? 0 : 1;
}
