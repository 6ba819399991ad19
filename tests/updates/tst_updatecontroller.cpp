// The update controller against a local appcast server, and the settings
// window's view of it: the daily schedule, the flag and last check kept in the
// settings, the notice left by a scheduled check, the outcome of a check the
// user asked for, and installing.

#include "appcastserver.h"
#include "manualclock.h"
#include "settings.h"
#include "testsigner.h"
#include "updatecontroller.h"
#include "updatesmodel.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands in for a release package. The same bytes are served, signed and later compared with the
// installed file, so what they contain does not matter, only that they stay the same.
QByteArray packageBytes()
{
    // The literal is split because E is a hex digit: written as one string, the escape would run
    // on into "ELF". The result is 22 bytes of header text and 30,000 of padding.
    return QByteArray("\x7f" "ELF pretend AppImage ") + QByteArray(30'000, 'p');
}

} // namespace

// Qt Test runs initTestCase() once, then init() and cleanup() around every test function and data
// row. The server in m_net lives for the whole run and its request counts are compared exactly, so
// a test that serves a feed uses a path prefix of its own. The tests drive an UpdateController
// directly or through an UpdatesModel, move time with m_clock, and wait for results with
// waitForCheck().
class TestUpdateController : public QObject {
    Q_OBJECT

    UpdateTestNetwork m_net;
    const QByteArray m_package = packageBytes();

    // Declared before the settings members, so it is destroyed after them and the directory still
    // exists when QSettings writes its file for the last time.
    QTemporaryDir m_dir;
    // Settings works on a raw pointer to this store, so the store has to outlive it. The
    // declaration order ensures that at destruction, and init() takes care of it between tests.
    std::unique_ptr<QSettings> m_store;
    std::unique_ptr<Settings> m_settings;
    // Shared with the controllers and models: advancing it changes what an existing controller
    // answers, with no real waiting.
    ManualClock m_clock;
    // Empty means the application does not run as an AppImage; the update then leads to the
    // download page instead of an installation.
    QString m_appImage;
    // Paths handed to the relauncher, recorded in place of starting a process.
    QStringList m_relaunched;
    // This flag and m_keyed are read by config(), so a test has to change them before it builds
    // its controller.
    bool m_headless = false;
    bool m_keyed = true;

    QString downloads() const { return m_dir.filePath(QStringLiteral("downloads")); }

    // Built afresh on each call from the current members. A controller made earlier does not see
    // later changes to m_appImage, m_keyed or m_headless.
    UpdateConfig config() const
    {
        UpdateConfig config;
        // The built-in feed of these tests is on loopback too.
        config.builtInFeed = QUrl(m_net.server.url(QStringLiteral("/builtin/appcast.xml")));
        // Skipping this leaves the default key, which verifies nothing and stands for a build
        // without a release key.
        if (m_keyed)
            config.key = *UpdateSigningKey::fromBase64(m_net.signer.publicKeyBase64());
        // The feeds are measured against this version: 0.2.0 is an update, 0.1.0 is the same
        // release and 0.0.1 is older.
        config.version = QStringLiteral("0.1.0");
        config.buildNumber = QStringLiteral("7");
        config.appImagePath = m_appImage;
        config.downloadDirectory = downloads();
        // Just the default. A choice stored in the settings wins over it, in both directions.
        config.automaticChecksByDefault = !m_headless;
        return config;
    }

    // The controller is returned idle, so a test can attach a model or read its state before
    // calling start(). The relauncher captures this, which is fine as long as the controller stays
    // local to a test.
    std::unique_ptr<UpdateController> makeController()
    {
        auto controller = std::make_unique<UpdateController>(config(), *m_settings, m_clock);
        controller->setRelauncher([this](const QString &path) { m_relaunched.append(path); });
        return controller;
    }

    // Waits up to 20 seconds for the next checkFinished and returns false on a timeout. The spy
    // sees only signals emitted after it is created, so call this straight after starting the
    // work, before the event loop runs again. An installation ends with the same signal, so it is
    // awaited here too.
    static bool waitForCheck(UpdateController &controller)
    {
        QSignalSpy finished(&controller, &UpdateController::checkFinished);
        return finished.wait(20000);
    }

    // A feed at prefix/appcast.xml offering version with a package signed by signer.
    QString serveFeed(const QString &prefix, const QString &version, const TestSigner &signer)
    {
        // The package is served next to its feed, so a test can count or replace its requests by
        // path. Serving the same prefix again replaces the earlier answers.
        const QString packagePath = prefix + QStringLiteral("/Lumasong.AppImage");
        m_net.server.serve(packagePath, m_package);
        // Two signatures go into the feed: one over the package bytes, and one over the version,
        // size and package together. The same package is offered under the AppImage and the Debian
        // type, so the feed has something for either kind of installation.
        return m_net.server.serveAppcast(prefix, version, m_net.server.url(packagePath), m_package.size(),
                                         signer.sign(m_package), signer.signRelease(version, m_package.size(), m_package),
                                         {QLatin1String(UpdateOffer::appImageType), QLatin1String(UpdateOffer::debianPackageType)});
    }

    // A controller on a feed offering 0.2.0 from prefix, after the first
    // scheduled check and one the user asked for.
    std::unique_ptr<UpdateController> updateShown(const QString &prefix)
    {
        // Both checks are awaited in turn. The scheduled one verifies the package and the manual
        // one puts the release in front of the user, which is the state an installation starts
        // from. A timeout gives nullptr because QVERIFY cannot be used in a function that returns
        // a value; callers verify the pointer instead.
        m_settings->setUpdateFeedURL(serveFeed(prefix, QStringLiteral("0.2.0"), m_net.signer));
        std::unique_ptr<UpdateController> controller = makeController();
        controller->start();
        if (!waitForCheck(*controller))
            return nullptr;
        controller->checkForUpdates();
        if (!waitForCheck(*controller))
            return nullptr;
        return controller;
    }

    // The running AppImage, in the old version.
    bool makeOldAppImage(const QTemporaryDir &apps)
    {
        // Must run before the controller is made, since config() copies this path. The caller owns
        // the directory and has to keep it alive while the controller may still write there.
        m_appImage = apps.filePath(QStringLiteral("Lumasong.AppImage"));
        return writeTestFile(m_appImage, "old version");
    }

    // Hidden entries are included so that a partial download under a dot name is found as well.
    QStringList leftInDownloads() const
    {
        return QDir(downloads()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_net.start());
        // A missing directory would also list as empty, so it is created before cleanup() relies
        // on that listing.
        QVERIFY(QDir().mkpath(downloads()));
    }

    void init()
    {
        // Each run gets its own file, settings-1.conf, settings-2.conf and so on, so no stored
        // flag or last check carries over from the test before.
        static int round = 0;
        // Has to come before the store is replaced, because the old Settings still points to the
        // old store.
        m_settings.reset();
        m_store = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings-%1.conf").arg(++round)),
                                              QSettings::IniFormat);
        m_settings = std::make_unique<Settings>(m_store.get());
        // A fixed start makes every computed delay and "ago" text exact, whatever the real time
        // is.
        m_clock.set(QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()));
        m_appImage.clear();
        m_relaunched.clear();
        m_headless = false;
        m_keyed = true;
    }

    // Runs after the test's local controllers are destroyed, so it also covers what their
    // destructors leave behind. No test may have connected to the trap, and the download directory
    // must be empty again whether the update succeeded, failed or was cut short.
    void cleanup()
    {
        QCOMPARE(m_net.trap.connections(), 0);
        QCOMPARE(leftInDownloads(), QStringList());
    }

    // These controllers are never started. The test only asks for the delay they would use: 0
    // means due, a positive number is the wait in milliseconds, and -1 means nothing is scheduled.
    void checksOncePerDay()
    {
        UpdateController controller(config(), *m_settings, m_clock);
        QVERIFY(controller.automaticChecks());
        QCOMPARE(controller.msecsUntilNextCheck(), 0); // never checked: due now

        m_settings->setUpdateLastCheck(m_clock.now().addSecs(-3600));
        UpdateController checkedAnHourAgo(config(), *m_settings, m_clock);
        // One hour of the 24 has passed, so 23 remain: 82,800,000 ms.
        QCOMPARE(checkedAnHourAgo.msecsUntilNextCheck(), qint64(23) * 3600 * 1000);
        m_clock.advance(23 * 3600 - 1);
        QCOMPARE(checkedAnHourAgo.msecsUntilNextCheck(), 1000);
        // The check is now almost two days overdue. The delay stops at 0 rather than turning
        // negative, which would be confused with the -1 for no schedule.
        m_clock.advance(2 * 86400);
        QCOMPARE(checkedAnHourAgo.msecsUntilNextCheck(), 0);
        // A clock set back waits one day at most.
        m_clock.advance(-30 * 86400);
        // The last check now lies 27 days and one second in the future. Simply adding a day to it
        // would give a wait of 28 days.
        QCOMPARE(checkedAnHourAgo.msecsUntilNextCheck(), qint64(86400) * 1000);

        // The switch writes the setting once per change.
        QSignalSpy flag(&checkedAnHourAgo, &UpdateController::automaticChecksChanged);
        // Watches the settings as well as the controller, since the second, identical call must be
        // silent in both.
        QSignalSpy stored(m_settings.get(), &Settings::updateAutomaticChecksChanged);
        checkedAnHourAgo.setAutomaticChecks(false);
        checkedAnHourAgo.setAutomaticChecks(false);
        QCOMPARE(flag.count(), 1);
        QCOMPARE(stored.count(), 1);
        QCOMPARE(checkedAnHourAgo.msecsUntilNextCheck(), -1);
        // A second Settings on the same store proves that the value was written through and is not
        // just held in memory.
        QCOMPARE(Settings(m_store.get()).updateAutomaticChecks(), std::optional<bool>(false));
        UpdateController later(config(), *m_settings, m_clock);
        QVERIFY(!later.automaticChecks());

        // A build without a release key never checks by itself.
        m_keyed = false;
        // The setting is on again, so the missing key is the only reason left for -1.
        m_settings->setUpdateAutomaticChecks(true);
        QCOMPARE(UpdateController(config(), *m_settings, m_clock).msecsUntilNextCheck(), -1);
    }

    void headlessChecksOnlyWhenTurnedOn()
    {
        m_headless = true;
        m_settings->setUpdateFeedURL(serveFeed(QStringLiteral("/headless"), QStringLiteral("0.2.0"), m_net.signer));
        {
            // The block destroys this controller before the second one exists, so a late request
            // from it could not be mistaken for one of the other's.
            std::unique_ptr<UpdateController> controller = makeController();
            controller->start();
            QVERIFY(!controller->automaticChecks());
            QVERIFY(!controller->isChecking());
            QCOMPARE(controller->msecsUntilNextCheck(), -1);
        }
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/headless/appcast.xml")), 0);

        m_settings->setUpdateAutomaticChecks(true);
        std::unique_ptr<UpdateController> controller = makeController();
        controller->start();
        QVERIFY(controller->automaticChecks());
        // The check begins inside start(), before the event loop runs, so waitForCheck() cannot
        // miss its end.
        QVERIFY(controller->isChecking());
        QVERIFY(waitForCheck(*controller));
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/headless/appcast.xml")), 1);
    }

    void aScheduledUpdateBecomesTheNoticeUntilTheUserLooks()
    {
        m_settings->setUpdateFeedURL(serveFeed(QStringLiteral("/background"), QStringLiteral("0.2.0"), m_net.signer));
        std::unique_ptr<UpdateController> controller = makeController();
        UpdatesModel model(*controller, m_clock);
        controller->start(); // never checked before: the check runs at once
        QVERIFY(waitForCheck(*controller));
        QCOMPARE(controller->pendingVersion(), QStringLiteral("0.2.0"));
        QCOMPARE(UpdatesModel::menuNotice(controller->pendingVersion()), QStringLiteral("Lumasong 0.2.0 is available."));
        QCOMPARE(model.lastCheckedText(), QStringLiteral("Last checked now"));
        QCOMPARE(controller->state(), UpdateController::State::Available);
        // The scheduled check already downloads the package, to verify it before announcing
        // anything.
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/background/Lumasong.AppImage")), 1);
        // The clock has not moved since the check, so a full day remains.
        QCOMPARE(controller->msecsUntilNextCheck(), qint64(86400) * 1000);
        QCOMPARE(Settings(m_store.get()).updateLastCheck(), std::optional<QDateTime>(m_clock.now()));

        // "Update…" or "Check for Updates…": the notice goes, the window shows the release.
        m_clock.advance(7200);
        QCOMPARE(model.lastCheckedText(), QStringLiteral("Last checked 2 hours ago"));
        QSignalSpy changed(&model, &UpdatesModel::changed);
        // The three comparisons after this call run before any network reply can arrive; they show
        // what changes at once.
        model.checkForUpdates();
        QCOMPARE(controller->pendingVersion(), QString());
        QVERIFY(model.checking());
        // While a check runs, its progress text takes the place of the earlier result.
        QCOMPARE(model.statusText(), QStringLiteral("Checking for updates…"));
        QVERIFY(waitForCheck(*controller));
        QVERIFY(!changed.isEmpty());
        QVERIFY(!model.checking());
        QCOMPARE(model.statusText(), QStringLiteral("Lumasong 0.2.0 is available."));
        QVERIFY(!model.statusFailed());
        QCOMPARE(model.actionText(), QStringLiteral("Open Download Page")); // not an AppImage
        QVERIFY(model.hasReleaseNotes());
        // Both links lie under the feed's own prefix, as serveAppcast() laid them out.
        QCOMPARE(controller->releaseNotes(), QUrl(m_net.server.url(QStringLiteral("/background/notes.html"))));
        QCOMPARE(controller->downloadPage(), QUrl(m_net.server.url(QStringLiteral("/background/download.html"))));
        QCOMPARE(model.lastCheckedText(), QStringLiteral("Last checked now"));
        // The package verified two hours ago is not fetched again just to show it.
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/background/Lumasong.AppImage")), 1);

        // A non-AppImage never installs itself.
        controller->installUpdate();
        QVERIFY(!controller->isChecking());
        QCOMPARE(controller->state(), UpdateController::State::Available);
    }

    // The status column is the full text shown to the user. The failed column separates refusals
    // and errors from the plain answer that there is nothing newer.
    void aManualCheckShowsItsOutcome_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("failed");
        QTest::addRow("up to date") << "same" << "Lumasong is up to date (0.1.0)" << false;
        QTest::addRow("signed by a stranger") << "stranger"
            << "Refused Lumasong 0.2.0: the signature of its package does not match the Lumasong release key." << true;
        QTest::addRow("feed missing") << "missing" << "The update feed could not be loaded: the server answered HTTP 404." << true;
        QTest::addRow("no release key") << "unkeyed"
            << "Lumasong cannot check for updates: this build has no release key to verify them with." << true;
    }

    void aManualCheckShowsItsOutcome()
    {
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(bool, failed);
        TestSigner stranger;
        // The row's key doubles as its path, so each row has its own feed address and request
        // count.
        const QString prefix = QLatin1Char('/') + name;
        // Kept as it is by the "missing" row: nothing is served there, so the server answers 404.
        QString feed = m_net.server.url(prefix + QStringLiteral("/appcast.xml"));
        if (name == QLatin1String("same"))
            feed = serveFeed(prefix, QStringLiteral("0.1.0"), m_net.signer);
        else if (name == QLatin1String("stranger"))
            feed = serveFeed(prefix, QStringLiteral("0.2.0"), stranger);
        else if (name == QLatin1String("unkeyed"))
            m_keyed = false;
        m_settings->setUpdateFeedURL(feed);
        // With the schedule off, start() fetches nothing and the outcome below can only come from
        // the manual check.
        m_settings->setUpdateAutomaticChecks(false);

        std::unique_ptr<UpdateController> controller = makeController();
        UpdatesModel model(*controller, m_clock);
        controller->start();
        QCOMPARE(model.statusText(), QString());
        model.checkForUpdates();
        // Without a key the refusal is immediate and no check is running. Waiting for one would
        // then just time out.
        if (controller->isChecking())
            QVERIFY(waitForCheck(*controller));
        QCOMPARE(model.statusText(), status);
        QCOMPARE(model.statusFailed(), failed);
        QVERIFY(!model.checking());
        QCOMPARE(model.actionText(), QString());
        // A manual check answers in the window, so even a failure leaves no notice behind.
        QCOMPARE(controller->pendingVersion(), QString());
        if (name == QLatin1String("unkeyed")) {
            // Nothing was fetched, and nothing counts as a check.
            QCOMPARE(m_net.server.requestsFor(prefix + QStringLiteral("/appcast.xml")), 0);
            QCOMPARE(model.lastCheckedText(), QString());
        }
    }

    void anEmptyFeedSettingReadsTheBuiltInFeed()
    {
        // The returned address is not needed: config() already points the built-in feed at this
        // path.
        serveFeed(QStringLiteral("/builtin"), QStringLiteral("0.1.0"), m_net.signer);
        // Blanks alone count as no setting; they are not taken as an address.
        m_settings->setUpdateFeedURL(QStringLiteral("  "));
        std::unique_ptr<UpdateController> controller = makeController();
        controller->start();
        QVERIFY(waitForCheck(*controller));
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/builtin/appcast.xml")), 1);
        QCOMPARE(controller->pendingVersion(), QString());
    }

    void laterScheduledChecksKeepOrEndTheNotice()
    {
        m_settings->setUpdateFeedURL(serveFeed(QStringLiteral("/later"), QStringLiteral("0.2.0"), m_net.signer));
        std::unique_ptr<UpdateController> controller = makeController();
        controller->start();
        QVERIFY(waitForCheck(*controller));
        QCOMPARE(controller->pendingVersion(), QStringLiteral("0.2.0"));

        // Not due yet: nothing happens.
        m_clock.advance(3600);
        controller->checkIfDue();
        QVERIFY(!controller->isChecking());

        // Offline for a day: the notice stays, quietly.
        m_net.server.serve(QStringLiteral("/later/appcast.xml"), AppcastServer::Answer{503, "busy", {}, true, false});
        // 25 hours have passed since the last good check, so this one is due.
        m_clock.advance(86400);
        controller->checkIfDue();
        QVERIFY(controller->isChecking());
        QVERIFY(waitForCheck(*controller));
        QCOMPARE(controller->pendingVersion(), QStringLiteral("0.2.0"));
        QCOMPARE(controller->state(), UpdateController::State::Available);

        // The release was withdrawn: the notice goes.
        serveFeed(QStringLiteral("/later"), QStringLiteral("0.0.1"), m_net.signer);
        // One more day makes a check due whether or not the failed one counted as the last check.
        // Version 0.0.1 is older than the running 0.1.0, so the feed has nothing left to offer.
        m_clock.advance(86400);
        controller->checkIfDue();
        QVERIFY(waitForCheck(*controller));
        QCOMPARE(controller->pendingVersion(), QString());
        QCOMPARE(controller->state(), UpdateController::State::UpToDate);
    }

    void aControllerGoneMidDownloadLeavesNothing()
    {
        QTemporaryDir apps;
        QVERIFY(makeOldAppImage(apps));
        std::unique_ptr<UpdateController> controller = updateShown(QStringLiteral("/gone"));
        QVERIFY(controller);

        // The package never comes; the application quits while it waits.
        AppcastServer::Answer hang;
        hang.silent = true;
        // Replaced only now, because the checks in updateShown() needed a working package.
        // Installing fetches it again.
        m_net.server.serve(QStringLiteral("/gone/Lumasong.AppImage"), hang);
        // Those checks already requested the package, so the download is recognised by one request
        // more than this count.
        const int asked = m_net.server.requestsFor(QStringLiteral("/gone/Lumasong.AppImage"));
        controller->installUpdate();
        // Keeps the event loop running until the request reaches the server. Without this the
        // controller would be destroyed before its download had begun.
        QTRY_COMPARE_WITH_TIMEOUT(m_net.server.requestsFor(QStringLiteral("/gone/Lumasong.AppImage")), asked + 1, 20000);
        controller.reset();

        QCOMPARE(readTestFile(m_appImage), QByteArray("old version"));
        // Hidden files are listed too, to catch a temporary file left beside the AppImage.
        // cleanup() looks at the download directory.
        QCOMPARE(QDir(apps.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Lumasong.AppImage")});
    }

    void anAppImageInstallsAndOffersARestart()
    {
        QTemporaryDir apps;
        QVERIFY(makeOldAppImage(apps));
        std::unique_ptr<UpdateController> controller = updateShown(QStringLiteral("/appimage"));
        QVERIFY(controller);
        // Created after both checks, so it has to take its texts from the controller's present
        // state and not from signals it saw.
        UpdatesModel model(*controller, m_clock);
        QCOMPARE(model.actionText(), QStringLiteral("Install Update"));

        // Nothing restarts before the new file is in place.
        controller->restartToUpdate();
        QVERIFY(m_relaunched.isEmpty());

        // act() carries out what actionText() currently offers: installing here, restarting at the
        // end of the test.
        model.act();
        QCOMPARE(controller->state(), UpdateController::State::Installing);
        QCOMPARE(model.statusText(), QStringLiteral("Installing Lumasong 0.2.0…"));
        QVERIFY(model.checking());
        QVERIFY(waitForCheck(*controller));
        QCOMPARE(controller->state(), UpdateController::State::Installed);
        QCOMPARE(model.statusText(), QStringLiteral("Lumasong 0.2.0 is installed. Restart Lumasong to use it."));
        QCOMPARE(model.actionText(), QStringLiteral("Restart Now"));
        QCOMPARE(readTestFile(m_appImage), m_package);
        // The new file has taken the old one's name, with no backup or temporary file next to it.
        QCOMPARE(QDir(apps.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Lumasong.AppImage")});

        // No more checks until the restart.
        m_clock.advance(2 * 86400);
        // The clock makes a check overdue, and the next line asks for one by hand; both are
        // ignored once an update is installed.
        controller->checkIfDue();
        controller->checkForUpdates();
        QVERIFY(!controller->isChecking());

        model.act();
        // The relauncher gets the original path, where the new version now lies.
        QCOMPARE(m_relaunched, QStringList{m_appImage});
    }

    // A missing, empty or non-text value becomes "?", each half by itself. The number 41 is
    // therefore refused although the text "41" is accepted.
    void versionText_data()
    {
        QTest::addColumn<QVariant>("shortVersion");
        QTest::addColumn<QVariant>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << QVariant(QStringLiteral("2.0.1")) << QVariant(QStringLiteral("41")) << "2.0.1 (41)";
        QTest::newRow("no build number") << QVariant(QStringLiteral("2.0.1")) << QVariant() << "2.0.1 (?)";
        QTest::newRow("empty build number") << QVariant(QStringLiteral("2.0.1")) << QVariant(QString()) << "2.0.1 (?)";
        QTest::newRow("build number not text") << QVariant(QStringLiteral("2.0.1")) << QVariant(41) << "2.0.1 (?)";
        QTest::newRow("nothing") << QVariant() << QVariant() << "? (?)";
    }

    void versionText()
    {
        QFETCH(QVariant, shortVersion);
        QFETCH(QVariant, build);
        QFETCH(QString, text);
        QCOMPARE(UpdatesModel::versionText(shortVersion, build), text);
        // The member overload does not depend on the row, so one row is enough to check it. It
        // reads version and build number from the controller's configuration.
        if (QTest::currentDataTag() == QLatin1String("both")) {
            UpdateController controller(config(), *m_settings, m_clock);
            QCOMPARE(UpdatesModel(controller, m_clock).versionText(), QStringLiteral("0.1.0 (7)"));
        }
    }
};

// Gives the tests an event loop without needing a display. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestUpdateController)
#include "tst_updatecontroller.moc"
