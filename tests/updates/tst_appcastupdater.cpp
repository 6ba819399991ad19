// The appcast updater behind Updates, against a local appcast server: the
// daily schedule, the flag and last check kept in the settings, the notice
// left by a scheduled check, the update window's session, and installing.

#include "appcastserver.h"
#include "appcastupdater.h"
#include "manualclock.h"
#include "settings.h"
#include "testsigner.h"
#include "updates.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray packageBytes()
{
    // The literal is split after \x7f because a hex escape takes in as many hex digits as follow,
    // and the E of ELF is one. The bytes start like an ELF file, and the padding brings them to
    // about 30 KB.
    return QByteArray("\x7f" "ELF pretend AppImage ") + QByteArray(30'000, 'p');
}

} // namespace

// The network, the directory and the package last for the whole run. The settings, the clock and
// the recorded calls are put back by init() before each test. Tests therefore use a feed prefix of
// their own, so that the request counts of one do not mix with another's.
class TestAppcastUpdater : public QObject {
    Q_OBJECT

    UpdateTestNetwork m_net;
    // One value to serve, to sign and to compare with the installed file.
    const QByteArray m_package = packageBytes();

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_store;
    // Works on m_store through a plain pointer, so it is declared after it in order to be
    // destroyed before it.
    std::unique_ptr<Settings> m_settings;
    ManualClock m_clock;
    // Read through a callback. A test sets it before it starts the Updates it makes; left empty,
    // it selects the built-in feed.
    QString m_feedSetting;
    // Path of the running AppImage. Empty means that the application does not run from one, which
    // is how the tests stand for a Debian install.
    QString m_appImage;
    bool m_inFocus = false;
    // Addresses and paths that the updater asked to open or relaunch. The hooks set in
    // makeUpdates() only record them, so no browser or process starts.
    QList<QUrl> m_opened;
    QStringList m_relaunched;
    int m_activations = 0;
    bool m_headless = false;

    QString downloads() const { return m_dir.filePath(QStringLiteral("downloads")); }

    UpdaterConfig config() const
    {
        UpdaterConfig config;
        // The built-in feed of these tests is on loopback too.
        config.builtInFeed = QUrl(m_net.server.url(QStringLiteral("/builtin/appcast.xml")));
        config.key = *UpdateSigningKey::fromBase64(m_net.signer.publicKeyBase64());
        config.version = QStringLiteral("0.1.0");
        config.appImagePath = m_appImage;
        config.downloadDirectory = downloads();
        // Only the default. A choice stored in the settings wins over it, as
        // headlessChecksOnlyWhenTurnedOn() shows.
        config.automaticChecksByDefault = !m_headless;
        return config;
    }

    // Builds Updates around a real AppcastUpdater whose contacts with the desktop are replaced.
    // The callbacks capture this and read the members when they are called, so a test can change
    // focus or feed without rebuilding, but the fixture has to outlive the result.
    std::unique_ptr<Updates> makeUpdates()
    {
        Updates::Dependencies deps;
        deps.makeController = [this](UpdaterDelegate &delegate) -> std::unique_ptr<Updater> {
            auto updater = std::make_unique<AppcastUpdater>(config(), delegate, *m_settings, m_clock);
            // The hooks are set before start(), because an updater that has never checked is due
            // at once.
            updater->setFocusProbe([this] { return m_inFocus; });
            updater->setUrlOpener([this](const QUrl &url) { m_opened.append(url); });
            updater->setRelauncher([this](const QString &path) { m_relaunched.append(path); });
            updater->start();
            return updater;
        };
        deps.feedURLSetting = [this] { return m_feedSetting; };
        deps.activate = [this] { ++m_activations; };
        deps.clock = &m_clock;
        deps.shortVersion = QStringLiteral("0.1.0");
        deps.buildNumber = QStringLiteral("1");
        return std::make_unique<Updates>(std::move(deps));
    }

    // Null if the controller is not an AppcastUpdater.
    static AppcastUpdater *updaterOf(const Updates &updates) { return qobject_cast<AppcastUpdater *>(updates.controller()); }

    static bool waitForCheck(AppcastUpdater *updater)
    {
        // The spy only sees signals sent after it is made, so call this while a check or an
        // installation is running and before anything else lets the event loop run. For one that
        // has already finished it waits the full 20 seconds and returns false.
        QSignalSpy finished(updater, &AppcastUpdater::checkFinished);
        return finished.wait(20000);
    }

    // A feed at prefix/appcast.xml offering version with a package signed by signer.
    QString serveFeed(const QString &prefix, const QString &version, const TestSigner &signer)
    {
        const QString packagePath = prefix + QStringLiteral("/Lumasong.AppImage");
        m_net.server.serve(packagePath, m_package);
        // Both kinds of package point to the same file and signature, so one feed serves the
        // AppImage tests and the Debian ones. The stated length is the true size of the package.
        return m_net.server.serveAppcast(prefix, version, m_net.server.url(packagePath), m_package.size(), signer.sign(m_package),
                                     {QLatin1String(UpdateOffer::appImageType), QLatin1String(UpdateOffer::debianPackageType)});
    }

    // Updates on a feed offering 0.2.0 from prefix, after the first scheduled
    // check and one the user asked for: the update window shows the release.
    std::unique_ptr<Updates> updateShown(const QString &prefix)
    {
        m_feedSetting = serveFeed(prefix, QStringLiteral("0.2.0"), m_net.signer);
        std::unique_ptr<Updates> updates = makeUpdates();
        updates->start();
        // A timeout is reported as null for the caller to verify, since QVERIFY returns without a
        // value and cannot be used in a function that returns one.
        if (!waitForCheck(updaterOf(*updates)))
            return nullptr;
        // The scheduled check in the background leaves only a notice; it is this second check,
        // asked for by the user, that opens the window.
        updates->checkForUpdates();
        if (!waitForCheck(updaterOf(*updates)))
            return nullptr;
        return updates;
    }

    // The running AppImage, in the old version.
    bool makeOldAppImage(const QTemporaryDir &apps)
    {
        // config() copies this path into the updater, so call this before makeUpdates() or
        // updateShown().
        m_appImage = apps.filePath(QStringLiteral("Lumasong.AppImage"));
        return writeTestFile(m_appImage, "old version");
    }

    QStringList leftInDownloads() const
    {
        // Hidden entries and directories count too, so a partial download under a dot name is
        // found.
        return QDir(downloads()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_net.start());
        QVERIFY(QDir().mkpath(downloads()));
    }

    void init()
    {
        // Numbers the settings files, settings-1.conf, settings-2.conf and so on, so that no test
        // finds the last check or the switch stored by an earlier one.
        static int round = 0;
        // Released first, because it still points to the store that the next line replaces.
        m_settings.reset();
        m_store = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings-%1.conf").arg(++round)),
                                              QSettings::IniFormat);
        m_settings = std::make_unique<Settings>(m_store.get());
        // The same fixed instant for each test. Time then moves only through advance(), so waits
        // can be compared to the millisecond.
        m_clock.set(QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()));
        m_feedSetting.clear();
        m_appImage.clear();
        m_inFocus = false;
        m_opened.clear();
        m_relaunched.clear();
        m_activations = 0;
        m_headless = false;
    }

    // Runs after the test function has returned, when its local Updates is already destroyed.
    // Whatever is still in the download directory was therefore left behind for good, and the trap
    // must not have been contacted by any test.
    void cleanup()
    {
        QCOMPARE(m_net.trap.connections(), 0);
        QCOMPARE(leftInDownloads(), QStringList());
    }

    void checksOncePerDay()
    {
        UpdaterConfig settingsOnly = config();
        // Serves only as the delegate that the constructor asks for. The updaters in this test are
        // never started, so they send no requests and only their arithmetic is tested.
        Updates delegate{Updates::Dependencies()};
        AppcastUpdater updater(settingsOnly, delegate, *m_settings, m_clock);
        QVERIFY(updater.automaticallyChecksForUpdates());
        QCOMPARE(updater.msecsUntilNextCheck(), 0); // never checked: due now

        m_settings->setUpdateLastCheck(m_clock.now().addSecs(-3600));
        AppcastUpdater checkedAnHourAgo(settingsOnly, delegate, *m_settings, m_clock);
        // Checked one hour ago with a period of 24 hours leaves 23.
        QCOMPARE(checkedAnHourAgo.msecsUntilNextCheck(), qint64(23) * 3600 * 1000);
        m_clock.advance(23 * 3600 - 1);
        QCOMPARE(checkedAnHourAgo.msecsUntilNextCheck(), 1000);
        m_clock.advance(2 * 86400);
        // Long overdue is still 0. A negative number would read as "no check planned", which is
        // what -1 means below.
        QCOMPARE(checkedAnHourAgo.msecsUntilNextCheck(), 0);
        // A clock set back waits one day at most.
        m_clock.advance(-30 * 86400);
        // Counted plainly, the next check would now be 28 days and one second away: the clock
        // stands about 27 days before the last check. The wait is cut to a single day, so a wrong
        // clock cannot put off checks for weeks.
        QCOMPARE(checkedAnHourAgo.msecsUntilNextCheck(), qint64(86400) * 1000);

        checkedAnHourAgo.setAutomaticallyChecksForUpdates(false);
        QCOMPARE(checkedAnHourAgo.msecsUntilNextCheck(), -1);
        // Read through a second Settings on the same store, to show that the choice was written
        // there and not just kept in memory.
        QCOMPARE(Settings(m_store.get()).updateAutomaticChecks(), std::optional<bool>(false));
        AppcastUpdater later(settingsOnly, delegate, *m_settings, m_clock);
        QVERIFY(!later.automaticallyChecksForUpdates());
    }

    void headlessChecksOnlyWhenTurnedOn()
    {
        m_headless = true;
        m_feedSetting = serveFeed(QStringLiteral("/headless"), QStringLiteral("0.2.0"), m_net.signer);
        {
            // The block destroys this Updates before the next one is made, so the request counts
            // below belong to one updater at a time.
            std::unique_ptr<Updates> updates = makeUpdates();
            updates->start();
            QVERIFY(!updates->automaticChecks());
            QVERIFY(!updaterOf(*updates)->isChecking());
            QCOMPARE(updaterOf(*updates)->msecsUntilNextCheck(), -1);
        }
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/headless/appcast.xml")), 0);

        // The configured default is still off; the stored choice overrides it for the Updates made
        // next.
        m_settings->setUpdateAutomaticChecks(true);
        std::unique_ptr<Updates> updates = makeUpdates();
        updates->start();
        QVERIFY(updates->automaticChecks());
        QVERIFY(updaterOf(*updates)->isChecking());
        QVERIFY(waitForCheck(updaterOf(*updates)));
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/headless/appcast.xml")), 1);
    }

    void aScheduledUpdateInTheBackgroundBecomesTheNotice()
    {
        m_feedSetting = serveFeed(QStringLiteral("/background"), QStringLiteral("0.2.0"), m_net.signer);
        std::unique_ptr<Updates> updates = makeUpdates();
        updates->start(); // never checked before: the check runs at once
        AppcastUpdater *updater = updaterOf(*updates);
        QVERIFY(waitForCheck(updater));
        QCOMPARE(updates->pendingVersion(), QStringLiteral("0.2.0"));
        QCOMPARE(updates->menuNotice(), QStringLiteral("Lumasong 0.2.0 is available."));
        QCOMPARE(updates->lastCheckedText(), QStringLiteral("Last checked now"));
        QCOMPARE(updater->state(), AppcastUpdater::SessionState::Available);
        QVERIFY(!updater->sessionShown());
        // A scheduled check fetches the package as well and verifies it before it announces the
        // release.
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/background/Lumasong.AppImage")), 1);
        // The wait starts again from the check just done. The manual clock has not moved, so it is
        // exactly one day.
        QCOMPARE(updater->msecsUntilNextCheck(), qint64(86400) * 1000);
        QCOMPARE(Settings(m_store.get()).updateLastCheck(), std::optional<QDateTime>(m_clock.now()));

        // "Update…": the window shows the update and the notice goes.
        m_clock.advance(7200);
        QCOMPARE(updates->lastCheckedText(), QStringLiteral("Last checked 2 hours ago"));
        updates->checkForUpdates();
        // These hold before the event loop runs again: the call itself brings the application
        // forward and shows the window as checking, without waiting for the server.
        QCOMPARE(m_activations, 1);
        QCOMPARE(updater->state(), AppcastUpdater::SessionState::Checking);
        QVERIFY(updater->sessionShown());
        QVERIFY(waitForCheck(updater));
        QCOMPARE(updater->state(), AppcastUpdater::SessionState::Available);
        QCOMPARE(updater->statusText(), QStringLiteral("Lumasong 0.2.0 is available."));
        QCOMPARE(updater->releaseNotesUrl(), QUrl(m_net.server.url(QStringLiteral("/background/notes.html"))));
        QVERIFY(updater->sessionShown());
        // The window now shows the release, so there is nothing left to announce.
        QCOMPARE(updates->pendingVersion(), QString());
        // The package verified an hour ago is not fetched again just to show it.
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/background/Lumasong.AppImage")), 1);

        updater->dismiss();
        QVERIFY(!updater->sessionShown());
        QCOMPARE(updater->state(), AppcastUpdater::SessionState::Idle);
    }

    void aScheduledUpdateInFocusShowsItsWindow()
    {
        // The only difference from the background test: with the application in focus, a scheduled
        // check opens the window itself and leaves no notice.
        m_inFocus = true;
        m_feedSetting = serveFeed(QStringLiteral("/focus"), QStringLiteral("0.2.0"), m_net.signer);
        std::unique_ptr<Updates> updates = makeUpdates();
        updates->start();
        QVERIFY(waitForCheck(updaterOf(*updates)));
        QVERIFY(updaterOf(*updates)->sessionShown());
        QCOMPARE(updates->pendingVersion(), QString());
    }

    void anEmptyFeedSettingReadsTheBuiltInFeed()
    {
        // Offers the version that is already running, because the point is only which address is
        // asked. No notice may come of it.
        serveFeed(QStringLiteral("/builtin"), QStringLiteral("0.1.0"), m_net.signer);
        m_feedSetting = QString();
        std::unique_ptr<Updates> updates = makeUpdates();
        updates->start();
        QVERIFY(waitForCheck(updaterOf(*updates)));
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/builtin/appcast.xml")), 1);
        QCOMPARE(updates->pendingVersion(), QString());
    }

    void aRefusedUpdateLeavesNoNotice()
    {
        // A second key pair. The feed is well formed and its package signature has the right
        // length, but the updater is configured with the key of m_net.signer, so the refusal can
        // only come from verifying the package.
        TestSigner stranger;
        m_feedSetting = serveFeed(QStringLiteral("/stranger"), QStringLiteral("0.2.0"), stranger);
        std::unique_ptr<Updates> updates = makeUpdates();
        updates->start();
        AppcastUpdater *updater = updaterOf(*updates);
        QVERIFY(waitForCheck(updater));
        QCOMPARE(updates->pendingVersion(), QString());
        // A scheduled check that ends in a refusal stays silent. The same result is shown as a
        // failure once the user has asked, as the check below does.
        QVERIFY(!updater->sessionShown());

        updates->checkForUpdates();
        QVERIFY(waitForCheck(updater));
        QCOMPARE(updater->state(), AppcastUpdater::SessionState::Failed);
        QCOMPARE(updater->statusText(),
                 QStringLiteral("Refused Lumasong 0.2.0: the signature of its package does not match the Lumasong release key."));
        QVERIFY(updater->sessionShown());
    }

    void laterScheduledChecksKeepOrEndTheNotice()
    {
        m_feedSetting = serveFeed(QStringLiteral("/later"), QStringLiteral("0.2.0"), m_net.signer);
        std::unique_ptr<Updates> updates = makeUpdates();
        updates->start();
        AppcastUpdater *updater = updaterOf(*updates);
        QVERIFY(waitForCheck(updater));
        QCOMPARE(updates->pendingVersion(), QStringLiteral("0.2.0"));

        // Not due yet: nothing happens.
        m_clock.advance(3600);
        updater->checkIfDue();
        QVERIFY(!updater->isChecking());

        // Offline for a day: the notice stays.
        m_net.server.serve(QStringLiteral("/later/appcast.xml"), AppcastServer::Answer{503, "busy", {}, true, false});
        // With the hour before, 25 hours have passed since the first check, so the next one is
        // due.
        m_clock.advance(86400);
        updater->checkIfDue();
        QVERIFY(updater->isChecking());
        QVERIFY(waitForCheck(updater));
        // A failed check says nothing about the release, so it does not take back what an earlier
        // check found. Only a feed that was read can do that.
        QCOMPARE(updates->pendingVersion(), QStringLiteral("0.2.0"));

        // The release was withdrawn: the notice goes.
        serveFeed(QStringLiteral("/later"), QStringLiteral("0.0.1"), m_net.signer);
        m_clock.advance(86400);
        updater->checkIfDue();
        QVERIFY(waitForCheck(updater));
        QCOMPARE(updates->pendingVersion(), QString());
    }

    void anUpdaterGoneMidDownloadLeavesNothing()
    {
        QTemporaryDir apps;
        QVERIFY(makeOldAppImage(apps));
        std::unique_ptr<Updates> updates = updateShown(QStringLiteral("/gone"));
        QVERIFY(updates);

        // The package never comes; the application quits while it waits.
        AppcastServer::Answer hang;
        hang.silent = true;
        m_net.server.serve(QStringLiteral("/gone/Lumasong.AppImage"), hang);
        // The checks in updateShown() may already have fetched the package, so the test counts
        // from here and expects one request more.
        const int asked = m_net.server.requestsFor(QStringLiteral("/gone/Lumasong.AppImage"));
        updaterOf(*updates)->installUpdate();
        // Waits until the request has reached the server. Destroying the updater earlier would
        // only test an installation that had not begun to download.
        QTRY_COMPARE_WITH_TIMEOUT(m_net.server.requestsFor(QStringLiteral("/gone/Lumasong.AppImage")), asked + 1, 20000);
        updates.reset();

        // The old file must be whole, and nothing may lie beside it, hidden files included. The
        // download directory is looked at by cleanup().
        QCOMPARE(readTestFile(m_appImage), QByteArray("old version"));
        QCOMPARE(QDir(apps.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Lumasong.AppImage")});
    }

    void aDebianInstallOpensTheDownloadPage()
    {
        std::unique_ptr<Updates> updates = updateShown(QStringLiteral("/deb"));
        QVERIFY(updates);
        AppcastUpdater *updater = updaterOf(*updates);
        // init() cleared m_appImage, so there is no file to replace and the action leads to the
        // web page instead.
        QVERIFY(!updater->canInstall());
        QCOMPARE(updater->actionText(), QStringLiteral("Open Download Page"));
        updater->installUpdate();
        QCOMPARE(m_opened, QList<QUrl>{QUrl(m_net.server.url(QStringLiteral("/deb/download.html")))});
        // Opening the page starts no download and leaves the session as it was, so the user can go
        // to the page again.
        QVERIFY(!updater->isChecking());
        QCOMPARE(updater->state(), AppcastUpdater::SessionState::Available);
    }

    void anAppImageInstallsAndOffersARestart()
    {
        QTemporaryDir apps;
        QVERIFY(makeOldAppImage(apps));
        std::unique_ptr<Updates> updates = updateShown(QStringLiteral("/appimage"));
        QVERIFY(updates);
        AppcastUpdater *updater = updaterOf(*updates);
        QVERIFY(updater->canInstall());
        QCOMPARE(updater->actionText(), QStringLiteral("Install Update"));

        // Nothing restarts before the new file is in place.
        updater->restartToUpdate();
        QVERIFY(m_relaunched.isEmpty());

        updater->installUpdate();
        // The state changes within the call, before any bytes arrive.
        QCOMPARE(updater->state(), AppcastUpdater::SessionState::Installing);
        QCOMPARE(updater->statusText(), QStringLiteral("Installing Lumasong 0.2.0…"));
        // An installation ends with the same checkFinished signal as a check, so the same helper
        // waits for it.
        QVERIFY(waitForCheck(updater));
        QCOMPARE(updater->state(), AppcastUpdater::SessionState::Installed);
        QCOMPARE(updater->statusText(), QStringLiteral("Lumasong 0.2.0 is installed. Restart Lumasong to use it."));
        QCOMPARE(updater->actionText(), QStringLiteral("Restart Now"));
        QCOMPARE(readTestFile(m_appImage), m_package);
        // The new version takes the name of the old one, and no backup or temporary file stays in
        // the directory.
        QCOMPARE(QDir(apps.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Lumasong.AppImage")});

        // No more scheduled checks until the restart.
        m_clock.advance(2 * 86400);
        // Two days on, a check would be overdue. The running process is still the old version, so
        // it would only find the release that is already installed.
        updater->checkIfDue();
        QVERIFY(!updater->isChecking());

        updater->restartToUpdate();
        // The path is that of the original AppImage, which now holds the new version.
        QCOMPARE(m_relaunched, QStringList{m_appImage});
    }
};

// No display is needed, but the QCoreApplication made here is: the local server and the updater
// both depend on its event loop.
QTEST_GUILESS_MAIN(TestAppcastUpdater)
#include "tst_appcastupdater.moc"
