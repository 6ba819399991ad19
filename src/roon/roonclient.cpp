/*
 * Keeps a session with a Roon Core going from the Qt event loop. start leads through connectToCore
 * to open, directly for a manual address or by way of a discovery pass and chooseCore. From there
 * each reply triggers the next step: info, registration, zone subscription. A lost connection ends
 * in connectionLost, which clears the session's state and arms the timer that leads back to
 * connectToCore. m_socket marks the current session, and socket handlers compare their own socket
 * with it; tokens and the paired Core outlive sessions in the settings.
 */
#include "roonclient.h"

#include "logcategories.h"

#include "rooncontrol.h"
#include "settings.h"
#include "sourcetexts.h"
#include "textrules.h"
#include "usertexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QWebSocket>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString lookingText = SourceTexts::english(SourceTexts::roonLooking);
const QString notFoundText = SourceTexts::english(SourceTexts::roonNotFound);
const QString connectingText = SourceTexts::english(SourceTexts::roonConnecting);
const QString lostText = SourceTexts::english(SourceTexts::roonLost);
const QString offText = SourceTexts::english(SourceTexts::roonOff);

// Runs once, in the constructor, so the application version must be set before a RoonClient is
// made. The provided services are those handleRequest answers; website and token are added later,
// in onInfoReply.
QJsonObject makeExtensionInfo()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("1.0");
    return QJsonObject{
        {QStringLiteral("extension_id"), QStringLiteral("com.veldra.roon-nowplaying")},
        // The Core keys its approval and token by extension_id, never by this name.
        {QStringLiteral("display_name"), UserTexts::roonExtensionName()},
        {QStringLiteral("display_version"), version},
        {QStringLiteral("publisher"), QStringLiteral("Lumasong")},
        {QStringLiteral("email"), QStringLiteral("lumasong@localhost")},
        {QStringLiteral("required_services"), QJsonArray{QStringLiteral("com.roonlabs.transport:2")}},
        {QStringLiteral("optional_services"), QJsonArray{}},
        {QStringLiteral("provided_services"),
         QJsonArray{QStringLiteral("com.roonlabs.status:1"), QStringLiteral("com.roonlabs.pairing:1"),
                    QStringLiteral("com.roonlabs.ping:1")}},
    };
}

} // namespace

RoonClient::RoonClient(Settings &settings, const QString &dataDir, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_dataDir(dataDir)
    , m_clock(clock)
    , m_extensionInfo(makeExtensionInfo())
    , m_zones(clock)
    , m_discoverer(&Sood::discover)
{
    m_pingTimer.setInterval(pingIntervalMs);
    connect(&m_pingTimer, &QTimer::timeout, this, &RoonClient::pingTick);
    // Single shot: each attempt decides for itself whether another one is to follow.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &RoonClient::connectToCore);
    m_channel.setSender([this](const QByteArray &bytes) { return sendBytes(bytes); });
    m_channel.setRequestHandler([this](const MooMessage &request) { handleRequest(request); });
}

RoonClient::~RoonClient()
{
    // Cleared first, so that nothing during the teardown can call back into the owner.
    m_onChange = nullptr;
    dropSocket(true);
}

QString RoonClient::feedAddress() const
{
    if (m_feedAddress)
        return m_feedAddress();
    return QStringLiteral("localhost:") + QString::number(m_settings.port());
}

void RoonClient::setStatus(const QString &text)
{
    // statusChanged is emitted only for a new text, whereas notify runs the callback each time it
    // is called. Code that changes more than the text therefore calls both.
    if (m_statusText == text)
        return;
    // Status texts can carry what the Core sent; the log gets them without control characters.
    qCDebug(lumasongRoon).noquote() << TextRules::printable(text);
    m_statusText = text;
    Q_EMIT statusChanged();
}

void RoonClient::notify()
{
    if (m_onChange) {
        // A copy: the callback may replace itself.
        const auto callback = m_onChange;
        callback();
    }
}

// ---- lifecycle ----

void RoonClient::start(const QString &preferredZone, const QString &manualCore)
{
    // Starting again is a full restart: the old session and a pending retry go before the new
    // settings are taken over.
    stop();
    m_zones.setPreferredZone(preferredZone);
    m_manualCore = manualCore;
    // Must be set before connectToCore, which returns at once while it is false.
    m_running = true;
    setStatus(lookingText);
    connectToCore();
}

void RoonClient::stop()
{
    // A discovery pass cannot be called back, but its result reaches chooseCore, which finds this
    // flag false and does nothing. m_coreId and m_coreHTTP keep their last values after a stop.
    m_running = false;
    m_retryTimer.stop();
    m_pingTimer.stop();
    dropSocket(true);
    // No answer can reach them any more.
    m_channel.clearHandlers();
    m_zones.clear();
    m_coreName.reset();
    setStatus(offText);
    m_waitingForAuthorization = false;
}

void RoonClient::dropSocket(bool goingAway)
{
    m_unsent.clear();
    m_pingOutstanding = false;
    // The member is emptied before the socket is closed, so whatever runs during the close already
    // sees this socket as no longer current.
    QWebSocket *socket = m_socket.data();
    m_socket.clear();
    if (!socket)
        return;
    // Its late signals must not reach the new session.
    socket->disconnect(this);
    // A closing handshake needs an established connection; a socket that is still connecting, or
    // whose connection was lost, is aborted.
    if (goingAway && socket->state() == QAbstractSocket::ConnectedState)
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    else
        socket->abort();
    // Not deleted directly, because connectionLost can get here from within one of this socket's
    // own signals.
    socket->deleteLater();
}

std::optional<QPair<QString, int>> RoonClient::parseManualCore(const QString &text)
{
    // "core:9100" gives ("core", 9100) and "core" gives ("core", 9330). The default port also
    // stands in when wholeNumber yields nothing, and pieces after the second are ignored.
    const QStringList pieces = TextRules::trimSpacesAndTabs(text).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const int port = pieces.size() > 1 ? TextRules::wholeNumber(pieces.at(1)).value_or(defaultCorePort) : defaultCorePort;
    return qMakePair(pieces.first(), port);
}

void RoonClient::connectToCore()
{
    if (!m_running)
        return;
    if (!TextRules::trimSpacesAndTabs(m_manualCore).isEmpty()) {
        // A text of colons only names no host: like an address that forms no URL, nothing happens.
        if (const auto core = parseManualCore(m_manualCore))
            open(core->first, core->second);
        return;
    }

    setStatus(lookingText);
    notify();
    const QString paired = pairedCoreId();
    // The paired id is read when the pass starts and travels with it, so chooseCore works with
    // that value even if the setting changes meanwhile.
    const std::optional<QString> pairedId = paired.isEmpty() ? std::nullopt : std::optional<QString>(paired);
    // Discovery listens for a while, so it runs on a pool thread; the watcher brings its result
    // back to this object's thread. As a child of the client it goes away with it, and then no
    // result is delivered.
    auto *watcher = new QFutureWatcher<QList<Sood::Core>>(this);
    connect(watcher, &QFutureWatcher<QList<Sood::Core>>::finished, this, [this, watcher, pairedId] {
        watcher->deleteLater();
        chooseCore(watcher->result(), pairedId);
    });
    // Set only after finished is connected, since a quick pass could otherwise end before anyone
    // listens.
    watcher->setFuture(QtConcurrent::run(m_discoverer, Sood::listenSeconds));
}

void RoonClient::chooseCore(const QList<Sood::Core> &cores, const std::optional<QString> &pairedCoreId)
{
    // A pass started before the user named a core by hand must not override that choice.
    if (!m_running || m_socket || !TextRules::trimSpacesAndTabs(m_manualCore).isEmpty())
        return;
    // A reply whose address forms no URL could never be opened; it counts as not found.
    QList<Sood::Core> usable;
    for (const Sood::Core &core : cores) {
        if (QUrl(QStringLiteral("ws://%1:%2/api").arg(core.host).arg(core.port), QUrl::StrictMode).isValid())
            usable.append(core);
    }
    // The usual outcome when no Core is up yet: discovery is repeated after Sood::retrySeconds
    // until one answers or the client is stopped.
    if (usable.isEmpty()) {
        setStatus(notFoundText);
        notify();
        scheduleRetry(Sood::retrySeconds);
        return;
    }
    // The first usable reply is the default, and the paired Core takes its place if it answered
    // too. If it did not, another Core is used for now and the stored pairing stays as it is. The
    // pointer refers into usable, which must not change before open is called.
    const Sood::Core *chosen = &usable.first();
    if (pairedCoreId) {
        for (const Sood::Core &core : usable) {
            if (core.uniqueId == *pairedCoreId) {
                chosen = &core;
                break;
            }
        }
    }
    open(chosen->host, chosen->port);
}

void RoonClient::scheduleRetry(double seconds)
{
    // A new call replaces a pending retry, so there is at most one; 3.0 seconds become 3000 ms.
    m_retryTimer.start(int(seconds * 1000.0));
}

void RoonClient::open(const QString &host, int port)
{
    const QUrl url(QStringLiteral("ws://") + host + QLatin1Char(':') + QString::number(port) + QStringLiteral("/api"),
                   QUrl::StrictMode);
    // Checked before anything is changed: an unusable address leaves the present session and
    // status alone.
    if (!url.isValid() || url.host().isEmpty())
        return;
    const QString httpHost = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
        ? QLatin1Char('[') + host + QLatin1Char(']')
        : host;
    m_coreHTTP = QStringLiteral("http://") + httpHost + QLatin1Char(':') + QString::number(port);
    qCDebug(lumasongRoon).noquote() << "connecting to" << url.toString();
    setStatus(connectingText);
    notify();

    // This also empties m_unsent, so requests queued for the old connection cannot go out on the
    // new one.
    dropSocket(true);
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Both limits are needed: one holds for a single frame, the other for a message put together
    // from several. Each is 16 * 1024 * 1024 = 16777216 bytes.
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    m_socket = socket;
    m_channel.reset();

    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket != m_socket)
            return;
        // The queue is emptied before sending, so each request goes out once, in the order it was
        // made.
        const QList<QByteArray> pending = std::exchange(m_unsent, {});
        for (const QByteArray &bytes : pending)
            socket->sendBinaryMessage(bytes);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
        if (socket == m_socket)
            m_channel.handleMessage(bytes);
    });
    // Text frames are turned back into UTF-8 bytes and then take the same path as binary ones,
    // because MooMessage::parse counts the body in bytes.
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket)
            m_channel.handleMessage(text.toUtf8());
    });
    connect(socket, &QWebSocket::pong, this, [this, socket] {
        if (socket == m_socket)
            m_pingOutstanding = false;
    });
    // A failure can raise both disconnected and error; connectionLost acts on whichever comes
    // first.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { connectionLost(socket); });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, socket] { connectionLost(socket); });

    socket->open(url);
    // The handshake is not finished at this point, so sendBytes puts this request in m_unsent and
    // the connected handler sends it. The answer starts the registration.
    m_channel.request(QStringLiteral("com.roonlabs.registry:1/info"), std::nullopt,
                      [this](const QString &, const QString &, const std::optional<QJsonObject> &body) {
                          onInfoReply(body);
                      });
    m_pingOutstanding = false;
    m_pingTimer.start();
}

// True means sent or queued, not delivered: if the connection fails first, dropSocket discards the
// queue. False means that there is no session.
bool RoonClient::sendBytes(const QByteArray &bytes)
{
    if (!m_socket)
        return false;
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->sendBinaryMessage(bytes);
    else
        m_unsent.append(bytes); // goes out once the handshake is done
    return true;
}

void RoonClient::pingTick()
{
    // Done before the connection check, so overdue handlers also go while the socket is still
    // connecting.
    m_channel.expire(m_clock.now());
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // No pong since the last ping: the connection is gone even if TCP has not noticed.
    if (m_pingOutstanding) {
        connectionLost(m_socket);
        return;
    }
    // One interval is the time allowed for the pong. At 10 seconds, a connection that dies
    // silently is noticed about 10 to 20 seconds later, depending on how soon after it the next
    // ping is due.
    m_pingOutstanding = true;
    m_socket->ping();
}

void RoonClient::connectionLost(QWebSocket *socket)
{
    // Lets each socket be reported lost only once: dropSocket empties m_socket, so a second report
    // no longer matches.
    if (!socket || socket != m_socket)
        return;
    dropSocket(false);
    m_pingTimer.stop();
    m_channel.clearHandlers();
    m_zones.clear();
    m_coreName.reset();
    m_waitingForAuthorization = false;
    setStatus(m_running ? lostText : offText);
    notify();
    // Read again after notify, because the callback may have called stop. The retry goes through
    // connectToCore, so without a manual address the Core is searched for anew and the
    // registration starts from the beginning.
    if (m_running)
        scheduleRetry(reconnectSeconds);
}

// ---- registration ----

void RoonClient::onInfoReply(const std::optional<QJsonObject> &body)
{
    // Tokens are stored by core_id, so without one there is nothing to look up and no registration
    // is sent.
    if (!body || !body->value(QStringLiteral("core_id")).isString())
        return;
    const QString coreId = body->value(QStringLiteral("core_id")).toString();
    // A copy, because the token belongs to this one Core and must not stay in m_extensionInfo,
    // which serves later connections to other Cores as well.
    QJsonObject info = m_extensionInfo;
    info.insert(QStringLiteral("website"), QStringLiteral("http://") + feedAddress() + QStringLiteral("/display"));
    const QMap<QString, QString> tokens = readTokens();
    if (tokens.contains(coreId))
        info.insert(QStringLiteral("token"), tokens.value(coreId));
    // Set even when a token is sent along, since only the reply tells whether the Core accepts it.
    m_waitingForAuthorization = true;
    setStatus(UserTexts::roonWaitingForApproval());
    notify();
    m_channel.request(QStringLiteral("com.roonlabs.registry:1/register"), info,
                      [this](const QString &, const QString &name, const std::optional<QJsonObject> &reply) {
                          onRegisterReply(name, reply);
                      });
}

void RoonClient::onRegisterReply(const QString &name, const std::optional<QJsonObject> &body)
{
    // Any other answer name counts as a refusal and is put into the status text. The socket stays
    // open and no retry is armed.
    if (name != QLatin1String("Registered") || !body || !body->value(QStringLiteral("core_id")).isString()) {
        setStatus(SourceTexts::english(SourceTexts::roonRefused, name));
        notify();
        return;
    }
    const QString coreId = body->value(QStringLiteral("core_id")).toString();
    m_waitingForAuthorization = false;
    m_coreId = coreId;
    const QJsonValue displayName = body->value(QStringLiteral("display_name"));
    // Besides being shown, a set m_coreName is the sign that registration is complete: control
    // passes has_value() on as its registered argument. The fallback name keeps that true for a
    // Core that sends no display name.
    m_coreName = displayName.isString() ? displayName.toString() : QStringLiteral("Roon Core");
    QString connected = SourceTexts::english(SourceTexts::roonConnected, *m_coreName);
    const QJsonValue token = body->value(QStringLiteral("token"));
    if (token.isString()) {
        // The stored map is read and extended, not replaced, so the tokens of other Cores are
        // kept.
        QMap<QString, QString> tokens = readTokens();
        tokens.insert(coreId, token.toString());
        m_settings.setRoonTokens(tokens);
        // The session goes on with the token held in memory; the user must
        // know that the next start will ask for approval again.
        if (!m_settings.saveError().isEmpty())
            connected = SourceTexts::english(SourceTexts::roonConnectedUnsaved, *m_coreName, m_settings.saveError());
    }
    // The first Core to register becomes the paired one; later ones do not push it out. Changing
    // it takes the Core's "pair" request, handled in handleRequest.
    if (!m_settings.roonPairedCoreId())
        m_settings.setRoonPairedCoreId(coreId);
    setStatus(connected);
    notify();
    // Made with request and not with requestOnce as in control, because zone updates keep arriving
    // under this one subscription.
    m_channel.request(QStringLiteral("com.roonlabs.transport:2/subscribe_zones"),
                      QJsonObject{{QStringLiteral("subscription_key"), 0}},
                      [this](const QString &, const QString &zonesName, const std::optional<QJsonObject> &zonesBody) {
                          if (m_zones.handleZones(zonesName, zonesBody))
                              notify();
                      });
}

QMap<QString, QString> RoonClient::readTokens()
{
    // A stored map counts even when it is empty, so the old file is consulted only as long as the
    // settings hold no map at all.
    if (const auto stored = m_settings.roonTokens())
        return *stored;
    return importLegacyConfig();
}

QString RoonClient::pairedCoreId() const
{
    return m_settings.roonPairedCoreId().value_or(QString());
}

QMap<QString, QString> RoonClient::importLegacyConfig()
{
    QFile file(m_dataDir + QStringLiteral("/roon/config.json"));
    if (m_dataDir.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not JSON gives a null document; its lookup yields an undefined value, and the
    // check that follows ends the import.
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonValue state = doc.object().value(QStringLiteral("roonstate"));
    if (!doc.isObject() || !state.isObject())
        return {};
    const QJsonValue tokensValue = state.toObject().value(QStringLiteral("tokens"));
    if (!tokensValue.isObject())
        return {};
    QMap<QString, QString> tokens;
    const QJsonObject tokenObject = tokensValue.toObject();
    for (auto it = tokenObject.constBegin(); it != tokenObject.constEnd(); ++it) {
        // One token that is not a string rejects the whole file. Nothing has been stored by then,
        // so no partial import is left behind.
        if (!it.value().isString())
            return {};
        tokens.insert(it.key(), it.value().toString());
    }
    // Storing the map ends the import for good, as readTokens finds it in the settings from now
    // on.
    m_settings.setRoonTokens(tokens);
    const QJsonValue paired = state.toObject().value(QStringLiteral("paired_core_id"));
    if (paired.isString())
        m_settings.setRoonPairedCoreId(paired.toString());
    return tokens;
}

// ---- the Core's requests ----

void RoonClient::handleRequest(const MooMessage &request)
{
    const QString &service = request.service;
    const QString &name = request.name;
    const QString &id = request.requestId;
    const auto statusBody = [this] {
        return QJsonObject{{QStringLiteral("message"), QStringLiteral("Feed: http://") + feedAddress() + QStringLiteral("/now")},
                           {QStringLiteral("is_error"), false}};
    };
    const auto pairingBody = [this] {
        // The stored pairing comes first, then the Core last registered with; if there is neither,
        // the id goes out as an empty string.
        QString paired = pairedCoreId();
        if (paired.isEmpty() && m_coreId)
            paired = *m_coreId;
        return QJsonObject{{QStringLiteral("paired_core_id"), paired}};
    };
    // COMPLETE ends a request, while CONTINUE leaves it open. That is why the get_ requests are
    // answered with the first and the subscribe_ requests with the second, though the bodies are
    // the same.
    const QString success = QStringLiteral("MOO/1 COMPLETE Success");
    const QString subscribed = QStringLiteral("MOO/1 CONTINUE Subscribed");

    if (service == QLatin1String("com.roonlabs.ping:1") && name == QLatin1String("ping")) {
        m_channel.send(success, id);
    } else if (service == QLatin1String("com.roonlabs.status:1") && name == QLatin1String("subscribe_status")) {
        m_channel.send(subscribed, id, statusBody());
    } else if (service == QLatin1String("com.roonlabs.status:1") && name == QLatin1String("get_status")) {
        m_channel.send(success, id, statusBody());
    } else if (service == QLatin1String("com.roonlabs.pairing:1") && name == QLatin1String("subscribe_pairing")) {
        m_channel.send(subscribed, id, pairingBody());
    } else if (service == QLatin1String("com.roonlabs.pairing:1") && name == QLatin1String("get_pairing")) {
        m_channel.send(success, id, pairingBody());
    } else if (service == QLatin1String("com.roonlabs.pairing:1") && name == QLatin1String("pair")) {
        // Before any registration there is no id to store, and the request then changes nothing.
        // No answer is sent in either case.
        if (m_coreId)
            m_settings.setRoonPairedCoreId(*m_coreId);
    } else if (name.startsWith(QLatin1String("unsubscribe_"))) {
        m_channel.send(QStringLiteral("MOO/1 COMPLETE Unsubscribed"), id);
    } else {
        // Unknown requests are answered as well, so the Core is not left waiting for a reply.
        m_channel.send(QStringLiteral("MOO/1 COMPLETE InvalidRequest"), id,
                       QJsonObject{{QStringLiteral("error"),
                                    QStringLiteral("unknown request: ") + service + QLatin1Char('/') + name}});
    }
}

// ---- zones and control ----

Track RoonClient::track(const std::optional<QString> &zoneName) const
{
    return m_zones.track(zoneName, RoonZones::Session{m_coreName, m_statusText, m_coreHTTP});
}

std::optional<QString> RoonClient::control(const std::optional<QString> &zoneName, const QString &action,
                                           std::optional<int> value)
{
    // The whole plan is made before anything is sent, so a refused command has no partial effect.
    const RoonControl::Plan plan = RoonControl::plan(m_zones, m_coreName.has_value(), zoneName, action, value);
    if (plan.error)
        return plan.error;
    // The answers are not examined; a Core that never completes them must not
    // leave their handlers behind for the rest of the session.
    const QDateTime now = m_clock.now();
    // Also done in pingTick; here it keeps a quick series of commands from piling up overdue
    // handlers between two ticks.
    m_channel.expire(now);
    const QDateTime deadline = now.addMSecs(qint64(commandAnswerSeconds * 1000));
    // A volume command can hold one request for each output. Returning no error means that the
    // requests were handed to the channel, not that the Core carried them out.
    for (const RoonControl::Request &request : plan.requests)
        m_channel.requestOnce(request.path, request.body, nullptr, deadline);
    return std::nullopt;
}
