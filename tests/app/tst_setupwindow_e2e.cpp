// The desktop app's display setup against a mocked BlueZ on a private system
// bus: scanning starts with the app, the panel offers the display found, and
// the settings window's "Set Up Display…" opens the setup window listing it.
#include "appstate.h"
#include "core/appstatefixture.h"
#include "desktopapp.h"
#include "firmwarestore.h"
#include "menubariconstate.h"
#include "qtblecentral.h"
#include "systembluez.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int waitMs = 20000;
const QString displayId = QStringLiteral("AA:BB:CC:DD:A1:B2");
const QString displayName = QStringLiteral("Lumasong A1B2");

QQuickWindow *shownWindow(const QString &title)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == title)
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

// The visible items under item whose text property is text, through the
// visual tree (delegates and loaded items are not always QObject children).
void collect(QQuickItem *item, const QString &text, QList<QQuickItem *> &found)
{
    if (!item || !item->isVisible())
        return;
    if (item->property("text").toString() == text)
        found << item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, text, found);
}

QList<QQuickItem *> itemsWithText(QQuickWindow *window, const QString &text)
{
    QList<QQuickItem *> found;
    if (window)
        collect(window->contentItem(), text, found);
    return found;
}

bool shows(QQuickWindow *window, const QString &text) { return !itemsWithText(window, text).isEmpty(); }

// Presses a button the way its onClicked sees it.
bool click(QQuickWindow *window, const QString &text)
{
    const QList<QQuickItem *> buttons = itemsWithText(window, text);
    return !buttons.isEmpty() && QMetaObject::invokeMethod(buttons.first(), "clicked");
}
}

class SetupWindowEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void setUpDisplayOpensTheWindow();

private:
    std::unique_ptr<SystemBluez> m_bluez;
    BluezMock *m_mock = nullptr;
};

void SetupWindowEndToEndTest::initTestCase()
{
    DesktopApp::chooseStyle();
    m_bluez = std::make_unique<SystemBluez>();
    m_mock = m_bluez->mock();
    if (!m_mock)
        QSKIP(qPrintable(m_bluez->whyNot()));
    m_mock->addAdapter();
    m_mock->addDisplay(displayId, displayName, -52, QStringLiteral("manual"));
}

void SetupWindowEndToEndTest::cleanupTestCase()
{
    m_mock = nullptr;
    m_bluez.reset();
}

void SetupWindowEndToEndTest::setUpDisplayOpensTheWindow()
{
    AppStateFixture f;
    AppState &state = f.make();
    QTemporaryDir firmwareDir;
    QNetworkAccessManager network;
    FirmwareStore::Options options;
    options.releases.root = firmwareDir.path();
    FirmwareStore firmware(&network, f.clock, options);

    DesktopApp::Parts parts;
    parts.state = &state;
    parts.settings = f.settings.get();
    parts.firmware = &firmware;
    MenuBarIconState icon(state);
    parts.icon = &icon;
    parts.website = QUrl(QStringLiteral("https://lumasong.app/"));
    parts.makeCentral = [] { return std::make_unique<QtBleCentral>(); };
    DesktopApp app(parts);
    app.start(); // no tray host on this session bus: the panel is a window

    // Scanning began with the app: the panel offers the display.
    QTRY_VERIFY_WITH_TIMEOUT(shownWindow(QStringLiteral("Lumasong")), waitMs);
    QQuickWindow *panel = shownWindow(QStringLiteral("Lumasong"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(panel, QStringLiteral("New display found")), waitMs);
    QVERIFY(shows(panel, displayName));
    QVERIFY(!shownWindow(QStringLiteral("Set Up Display")));

    QVERIFY(click(panel, QStringLiteral("Settings…")));
    QQuickWindow *settings = shownWindow(QStringLiteral("Lumasong Settings"));
    QVERIFY(settings);
    QVERIFY(click(settings, QStringLiteral("Set Up Display…")));
    QQuickWindow *setup = shownWindow(QStringLiteral("Set Up Display"));
    QVERIFY(setup);
    QCOMPARE(setup->objectName(), QStringLiteral("display-setup"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(setup, displayName), waitMs);
    QVERIFY(shows(setup, QStringLiteral("Set up a display")));

    // "Set Up" on its row connects to it over the mocked BlueZ.
    QVERIFY(click(setup, QStringLiteral("Set Up")));
    QTRY_VERIFY_WITH_TIMEOUT(m_mock->isConnected(displayId), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(shows(setup, QStringLiteral("WiFi network")), waitMs);
    QVERIFY(click(setup, QStringLiteral("Back")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_mock->isConnected(displayId), waitMs);
}

QTEST_MAIN(SetupWindowEndToEndTest)
#include "tst_setupwindow_e2e.moc"
