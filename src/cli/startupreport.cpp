/*
 * Turns changes of the feed server's state into log lines. Each change runs through
 * onServerState(), which skips the starting state, reports the address on success and the reason
 * on failure, and in headless mode also ends the application.
 */
#include "startupreport.h"

#include "appstate.h"
#include "logcategories.h"
#include "serverstatetexts.h"
#include "textrules.h"

#include <QCoreApplication>

StartupReport::StartupReport(AppState &state, std::function<QString()> feedAddress, Options options, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_feedAddress(std::move(feedAddress))
    , m_options(std::move(options))
{
    connect(&m_state, &AppState::serverStateChanged, this, &StartupReport::onServerState);
}

QString StartupReport::line(const QString &feedAddress, const QString &listenAddress)
{
    const QString base = QStringLiteral("http://") + feedAddress;
    QString text = QStringLiteral("the feed is at ") + base + QStringLiteral("/ (display page ") + base
        + QStringLiteral("/display)");
    if (!listenAddress.isEmpty())
        text += QStringLiteral(", listening on ") + listenAddress + QStringLiteral(" only");
    return text;
}

void StartupReport::onServerState()
{
    // "Starting…" comes first and says nothing yet.
    if (!m_state.serverOK() && m_state.serverReport() == QString::fromUtf8(ServerStateTexts::starting))
        return;
    if (m_state.serverOK()) {
        // The server can be restarted while the program runs, for instance for a new port; the
        // address is logged for the first success only.
        if (!m_said)
            qCInfo(lumasongFeed).noquote() << line(m_feedAddress(), m_options.listenAddress);
        m_said = true;
        return;
    }
    // It can name the listen address as the settings file spells it.
    qCCritical(lumasongFeed).noquote() << TextRules::printable(m_state.serverReport());
    // Queued, so the exit also works when the failure comes before the application's event loop
    // runs, where a direct call would have no effect.
    if (m_options.headless)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}
