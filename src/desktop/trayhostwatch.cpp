/*
 * Reduces what D-Bus says about a tray host to one yes or no and signals its changes. When the
 * watcher service appears or announces a host, ask() puts a new question; when the service goes,
 * that counts as no at once. Results all pass through take(), which chooses the signal.
 */
#include "trayhostwatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int askTimeoutMs = 5000;
}

TrayHostWatch::TrayHostWatch(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void TrayHostWatch::start()
{
    // Without a bus the answer is emitted inside this call, so receivers have to connect before
    // start().
    if (!m_bus.isConnected()) {
        take(false);
        return;
    }
    m_watcher = new QDBusServiceWatcher(watcherService, m_bus,
                                        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatch::ask);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // Makes a reply still under way outdated, so a late yes cannot undo this no.
        ++m_question;
        take(false);
    });
    // A watcher that is there before its host (swaybar, for one) says when
    // the host comes.
    m_bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(ask()));
    ask();
}

void TrayHostWatch::ask()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const quint64 question = ++m_question;
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, askTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        // Only the newest question counts: if a host registers while question 1 is pending, ask()
        // sends question 2 and the reply to 1 is dropped.
        if (question != m_question)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error, such as an absent service or no reply within five seconds, counts as no host.
        take(!reply.isError() && reply.value().variant().toBool());
    });
}

// The first answer is reported even when it is no, later ones only when they differ: no, no, yes
// gives answered(false), nothing, hostChanged(true).
void TrayHostWatch::take(bool hasHost)
{
    const bool first = !m_answered;
    const bool changed = hasHost != m_hasHost;
    m_answered = true;
    m_hasHost = hasHost;
    if (first)
        Q_EMIT answered(hasHost);
    else if (changed)
        Q_EMIT hostChanged(hasHost);
}
