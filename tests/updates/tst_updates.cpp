// The Updates controller over a recording updater: the pending notice, the
// mirrored automatic-checks flag, "Check for Updates…", and the texts the
// menu and settings sections show.

#include "manualclock.h"
#include "updates.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

class FakeUpdater : public Updater {
public:
    bool automaticallyChecksForUpdates() const override { return flag; }
    void setAutomaticallyChecksForUpdates(bool on) override
    {
        flag = on;
        // Counts each call, even one that passes the value already held, so the tests can tell a
        // redundant write from none.
        ++flagWrites;
    }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return lastCheck; }
    void checkForUpdates() override { ++userChecks; }

    bool flag = true;
    int flagWrites = 0;
    int userChecks = 0;
    std::optional<QDateTime> lastCheck;
};

} // namespace

class TestUpdates : public QObject {
    Q_OBJECT

    ManualClock m_clock;
    QString m_feedSetting;
    int m_activations = 0;
    // Stays null until the factory in deps() runs, which is how a test sees that no updater was
    // made. It dangles once that Updates is destroyed, so init() clears it before the next test.
    FakeUpdater *m_updater = nullptr; // owned by the Updates under test
    UpdaterDelegate *m_delegate = nullptr;
    bool m_updaterFlag = true;

    // The lambdas capture this and read the members when called, not when deps() runs. So
    // m_updaterFlag counts at the moment the factory runs, and m_feedSetting can still change
    // after Updates is built.
    Updates::Dependencies deps()
    {
        Updates::Dependencies deps;
        deps.makeController = [this](UpdaterDelegate &delegate) {
            auto updater = std::make_unique<FakeUpdater>();
            updater->flag = m_updaterFlag;
            // The raw pointer is taken before the unique_ptr is handed over, since afterwards the
            // test has no other way to reach the fake.
            m_updater = updater.get();
            m_delegate = &delegate;
            return updater;
        };
        deps.feedURLSetting = [this] { return m_feedSetting; };
        deps.activate = [this] { ++m_activations; };
        deps.clock = &m_clock;
        deps.shortVersion = QStringLiteral("2.0.1");
        deps.buildNumber = QStringLiteral("41");
        return deps;
    }

private Q_SLOTS:
    // Runs before each test function and each data row. m_clock is not reset, so an advance
    // carries over and times must be taken relative to m_clock.now().
    void init()
    {
        m_feedSetting.clear();
        m_activations = 0;
        m_updater = nullptr;
        m_delegate = nullptr;
        m_updaterFlag = true;
    }

    void beforeStartNothingReachesAnUpdater()
    {
        Updates updates(deps());
        QVERIFY(!updates.hasController());
        QVERIFY(updates.automaticChecks());
        updates.setAutomaticChecks(false);
        QVERIFY(!updates.automaticChecks());
        // Even with no updater, the request still brings the app to the front once.
        updates.checkForUpdates();
        QCOMPARE(m_activations, 1);
        QVERIFY(!m_updater);
        QCOMPARE(updates.lastCheckedText(), QString());
    }

    void startTakesTheUpdatersFlagOnce()
    {
        // Must be set before start(), because the factory copies it into the fake. Updates holds
        // true until then, so taking over false gives exactly one change signal, and zero
        // flagWrites shows the value is not echoed back.
        m_updaterFlag = false;
        Updates updates(deps());
        QSignalSpy flagChanged(&updates, &Updates::automaticChecksChanged);
        updates.start();
        QVERIFY(m_updater);
        QVERIFY(!updates.automaticChecks());
        QCOMPARE(flagChanged.count(), 1);
        QCOMPARE(m_updater->flagWrites, 0);

        FakeUpdater *first = m_updater;
        // A second factory call would overwrite m_updater with a new object, so an unchanged
        // pointer shows that start() is idempotent.
        updates.start();
        QCOMPARE(m_updater, first);
        QCOMPARE(updates.controller(), first);
    }

    void theToggleWritesTheFlagOnlyWhenItDiffers()
    {
        Updates updates(deps());
        updates.start();
        updates.setAutomaticChecks(false);
        QCOMPARE(m_updater->flagWrites, 1);
        QVERIFY(!m_updater->flag);
        // The updater already holds false, so the count stays at 1; the switch back to true below
        // makes it 2.
        updates.setAutomaticChecks(false);
        QCOMPARE(m_updater->flagWrites, 1);
        updates.setAutomaticChecks(true);
        QCOMPARE(m_updater->flagWrites, 2);
        QVERIFY(m_updater->flag);
    }

    void feedAddressComesFromTheSetting()
    {
        Updates updates(deps());
        QCOMPARE(updates.feedURLString(), QString());
        m_feedSetting = QStringLiteral("http://127.0.0.1:9/appcast.xml");
        QCOMPARE(updates.feedURLString(), m_feedSetting);
    }

    void aScheduledUpdateLeftToTheAppBecomesTheNotice()
    {
        Updates updates(deps());
        updates.start();
        QVERIFY(updates.supportsGentleScheduledUpdateReminders());
        QVERIFY(updates.shouldShowScheduledUpdate(true));
        QVERIFY(!updates.shouldShowScheduledUpdate(false));

        // The updater shows it itself: no notice.
        m_delegate->willHandleShowingUpdate(true, QStringLiteral("2.1"));
        QCOMPARE(updates.pendingVersion(), QString());
        QCOMPARE(updates.menuNotice(), QString());

        // Created after the first callback, so the count of 1 belongs to the false call alone.
        QSignalSpy pending(&updates, &Updates::pendingVersionChanged);
        m_delegate->willHandleShowingUpdate(false, QStringLiteral("2.1"));
        QCOMPARE(updates.pendingVersion(), QStringLiteral("2.1"));
        QCOMPARE(updates.menuNotice(), QStringLiteral("Lumasong 2.1 is available."));
        QCOMPARE(pending.count(), 1);

        // "Update…": in front, and a check the user asked for.
        updates.checkForUpdates();
        QCOMPARE(m_activations, 1);
        QCOMPARE(m_updater->userChecks, 1);
        // Asking for a check leaves the notice up; it goes when the updater reports the user's
        // attention.
        QCOMPARE(updates.pendingVersion(), QStringLiteral("2.1"));
        m_delegate->didReceiveUserAttention();
        QCOMPARE(updates.pendingVersion(), QString());
        QCOMPARE(updates.menuNotice(), QString());

        m_delegate->willHandleShowingUpdate(false, QStringLiteral("2.2"));
        QCOMPARE(updates.menuNotice(), QStringLiteral("Lumasong 2.2 is available."));
        // The end of the session also clears the notice, here for 2.2, with no attention reported.
        m_delegate->willFinishUpdateSession();
        QCOMPARE(updates.pendingVersion(), QString());
    }

    void callbacksFromAnotherThreadLandOnTheMainThread()
    {
        Updates updates(deps());
        updates.start();
        QThread *mainThread = QThread::currentThread();
        QThread *changedOn = nullptr;
        // A direct connection runs the lambda on whichever thread emits. An automatic one would be
        // queued to this object's thread and report the main thread regardless.
        connect(&updates, &Updates::pendingVersionChanged, this, [&] { changedOn = QThread::currentThread(); },
                Qt::DirectConnection);
        QSignalSpy pending(&updates, &Updates::pendingVersionChanged);
        std::unique_ptr<QThread> other(QThread::create([this] { m_delegate->willHandleShowingUpdate(false, QStringLiteral("3.0")); }));
        other->start();
        // Joining blocks without running the main event loop, so a call queued to this thread is
        // still undelivered here. The spy's wait() then runs the loop and needs an emission during
        // that time, which a signal sent straight from the other thread would already have missed.
        QVERIFY(other->wait(10000));
        QVERIFY(pending.wait(5000));
        QCOMPARE(changedOn, mainThread);
        QCOMPARE(updates.pendingVersion(), QStringLiteral("3.0"));
    }

    void versionText_data()
    {
        // QVariant columns let a row hold a missing value or a non-string one, which a QString
        // column could not express.
        QTest::addColumn<QVariant>("shortVersion");
        QTest::addColumn<QVariant>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << QVariant(QStringLiteral("2.0.1")) << QVariant(QStringLiteral("41")) << "2.0.1 (41)";
        QTest::newRow("no build number") << QVariant(QStringLiteral("2.0.1")) << QVariant() << "2.0.1 (?)";
        QTest::newRow("empty build number") << QVariant(QStringLiteral("2.0.1")) << QVariant(QString()) << "2.0.1 (?)";
        // The integer 41 could be converted to "41", yet the expected text is "?": only an actual
        // string counts.
        QTest::newRow("build number not text") << QVariant(QStringLiteral("2.0.1")) << QVariant(41) << "2.0.1 (?)";
        QTest::newRow("nothing") << QVariant() << QVariant() << "? (?)";
    }

    void versionText()
    {
        QFETCH(QVariant, shortVersion);
        QFETCH(QVariant, build);
        QFETCH(QString, text);
        Updates::Dependencies d = deps();
        d.shortVersion = shortVersion;
        d.buildNumber = build;
        // No start() is needed, as the text comes from the dependencies alone.
        QCOMPARE(Updates(d).versionText(), text);
    }

    void lastCheckedIsRelativeToNow()
    {
        Updates updates(deps());
        updates.start();
        QCOMPARE(updates.lastCheckedText(), QString());
        m_updater->lastCheck = m_clock.now().addSecs(-3 * 3600);
        QCOMPARE(updates.lastCheckedText(), QStringLiteral("Last checked 3 hours ago"));
        // lastCheck stays put while the clock moves, so the age grows from 3 to 27 hours and the
        // text turns to "yesterday" with no signal, worked out at the time of the call.
        m_clock.advance(86400);
        QCOMPARE(updates.lastCheckedText(), QStringLiteral("Last checked yesterday"));

        QSignalSpy changed(&updates, &Updates::lastCheckedChanged);
        Q_EMIT m_updater->lastUpdateCheckDateChanged();
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestUpdates)
#include "tst_updates.moc"
