/*
 * Plays the server side of discovery, registration, zone subscription and image fetching for one
 * extension at a time. TCP connections arrive at m_http, which serves image requests itself and
 * hands the rest to the WebSocket server; messages then go through parse to onMessage, which
 * records them and replies through answer. Registration and subscription remember the request id,
 * so that approve and pushChanged can answer later on the same request. Discovery runs separately
 * over UDP and announces the port of m_http, so listen has to succeed before answerSood is of use.
 * The nested Relay is independent and only forwards bytes to a port.
 */
#include "fakerooncore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <memory>

namespace {
const QByteArray serviceId = "00720724-5143-4a9b-abac-0e50cba674bb";

// Reads the properties after the 6-byte prefix: one length byte, the key, a two-byte big-endian
// length, the value. For example 04 "name" 00 02 "hi" gives name = hi. A malformed datagram yields
// an empty map, so the caller's service id check rejects it.
QHash<QByteArray, QByteArray> soodProperties(const QByteArray &d)
{
    QHash<QByteArray, QByteArray> props;
    int i = 6;
    while (i < d.size()) {
        const int k = quint8(d[i++]);
        // The extra 2 covers the value's length bytes, which are read next without another check.
        if (k == 0 || i + k + 2 > d.size())
            return {};
        const QByteArray key = d.mid(i, k);
        i += k;
        const int v = (quint8(d[i]) << 8) | quint8(d[i + 1]);
        i += 2;
        // 0xffff stands for a property without a value: no bytes follow, and the key is left out
        // of the map.
        if (v == 0xffff)
            continue;
        if (i + v > d.size())
            return {};
        props.insert(key, d.mid(i, v));
        i += v;
    }
    return props;
}

// Inverse of soodProperties. A key must fit one length byte, 1 to 255 bytes, and a value must stay
// below 65535, which would read as "no value". A 300-byte value gets the length bytes 1 and 44.
void appendProperty(QByteArray &out, const QByteArray &key, const QByteArray &value)
{
    out.append(char(key.size()));
    out.append(key);
    out.append(char(value.size() >> 8));
    out.append(char(value.size() & 0xff));
    out.append(value);
}
} // namespace

FakeRoonCore::FakeRoonCore(QObject *parent)
    : QObject(parent)
    , m_server(QStringLiteral("FakeRoonCore"), QWebSocketServer::NonSecureMode)
{
    m_server.setMaxPendingConnections(4);
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            // A second client is turned away while one is connected, as all the request ids below
            // belong to a single connection.
            if (socket->requestUrl().path() != QLatin1String("/api") || m_client) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            socket->setParent(this);
            m_client = socket;
            ++m_connections;
            // These belong to the previous connection. The issued tokens and recorded messages are
            // kept, so an extension that reconnects can be recognised by its token.
            m_registered = false;
            m_zonesRequestId.clear();
            m_pendingRegisterId.clear();
            connect(socket, &QWebSocket::binaryMessageReceived, this, &FakeRoonCore::onMessage);
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this](const QString &text) { onMessage(text.toUtf8()); });
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                if (m_client == socket)
                    m_client = nullptr;
                socket->deleteLater();
            });
            Q_EMIT clientConnected();
        }
    });
    connect(&m_sood, &QUdpSocket::readyRead, this, &FakeRoonCore::onSoodDatagrams);
    connect(&m_http, &QTcpServer::newConnection, this, &FakeRoonCore::onHttpConnection);
}

void FakeRoonCore::onHttpConnection()
{
    while (QTcpSocket *socket = m_http.nextPendingConnection()) {
        socket->setParent(this);
        // Looks at the request head without taking it, then decides who reads it.
        auto route = std::make_shared<QMetaObject::Connection>();
        *route = connect(socket, &QTcpSocket::readyRead, this, [this, socket, route] {
            // Peeking leaves the request in the socket's buffer, where the WebSocket server still
            // needs to find it for its handshake.
            const QByteArray head = socket->peek(16384);
            if (!head.contains("\r\n\r\n"))
                return;
            // Routing happens once per connection; otherwise later WebSocket traffic would come
            // through here again.
            disconnect(*route);
            const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
            if (request.value(0) == "GET" && request.value(1).startsWith("/api/image/")) {
                socket->readAll();
                answerImage(socket, request.value(1));
            } else {
                // Gives up ownership before the socket passes to the WebSocket server.
                socket->setParent(nullptr);
                m_server.handleConnection(socket);
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeRoonCore::answerImage(QTcpSocket *socket, const QByteArray &target)
{
    // Records the whole target, query included, so a test can check the requested size. Only the
    // lookup key is cut: "/api/image/abc?scale=fit" looks up "abc".
    imageRequests.append(target);
    QByteArray key = target.mid(int(qstrlen("/api/image/")));
    if (const qsizetype query = key.indexOf('?'); query >= 0)
        key.truncate(query);
    const auto image = images.constFind(QString::fromUtf8(key));
    const QByteArray body = image == images.constEnd() ? QByteArray() : *image;
    const QByteArray status = image == images.constEnd() ? "404 Not Found" : "200 OK";
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/jpeg\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

FakeRoonCore::~FakeRoonCore()
{
    // Done while the members still exist, because abort can run the disconnected handler, which
    // uses m_client.
    if (m_client)
        m_client->abort();
}

bool FakeRoonCore::listen(const QHostAddress &address, quint16 port)
{
    // Only m_http listens; m_server never opens a port and gets its sockets through
    // handleConnection. Port 0 lets the system choose, and port() then tells which.
    return m_http.listen(address, port);
}

quint16 FakeRoonCore::port() const
{
    return m_http.serverPort();
}

bool FakeRoonCore::answerSood(const QString &replyAddress)
{
    m_replyAddress = replyAddress;
    // Sharing the port lets other programs on the machine that also share it bind 9003 at the same
    // time.
    if (!m_sood.bind(QHostAddress::AnyIPv4, 9003, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return false;
    const QHostAddress group(QStringLiteral("239.255.90.90"));
    bool joined = false;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        // The join stands on the left of the || so that it is tried on every suitable interface,
        // even after one has succeeded. One success is enough for true.
        if ((iface.flags() & QNetworkInterface::IsUp) && (iface.flags() & QNetworkInterface::CanMulticast)
            && !(iface.flags() & QNetworkInterface::IsLoopBack))
            joined = m_sood.joinMulticastGroup(group, iface) || joined;
    }
    return joined;
}

void FakeRoonCore::onSoodDatagrams()
{
    while (m_sood.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_sood.receiveDatagram();
        const QByteArray d = datagram.data();
        // Accepts only queries (type Q); replies carry R, so a reply that reaches this socket is
        // ignored.
        if (d.size() < 6 || !d.startsWith("SOOD\x02Q"))
            continue;
        if (soodProperties(d).value("query_service_id") != serviceId)
            continue;
        ++m_soodQueries;
        QByteArray reply("SOOD\x02R", 6);
        appendProperty(reply, "service_id", serviceId);
        appendProperty(reply, "unique_id", coreId.toUtf8());
        appendProperty(reply, "name", displayName.toUtf8());
        appendProperty(reply, "http_port", QByteArray::number(port()));
        appendProperty(reply, "display_version", "2.0");
        if (!m_replyAddress.isEmpty())
            appendProperty(reply, "_replyaddr", m_replyAddress.toUtf8());
        // Goes straight back to the querying address and port, not to the multicast group.
        m_sood.writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

// Splits a message at the first blank line into headers and body. Returns nothing if that line is
// missing or the first line is not "MOO/1", a verb and a name. Header names are matched
// case-sensitively and unknown ones skipped.
std::optional<FakeRoonCore::Message> FakeRoonCore::parse(const QByteArray &bytes)
{
    const int end = int(bytes.indexOf("\n\n"));
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> words = lines.first().split(' ');
    if (words.size() < 3 || words.first() != "MOO/1")
        return std::nullopt;
    Message m;
    m.raw = bytes;
    m.firstLine = QString::fromUtf8(lines.first());
    m.verb = QString::fromUtf8(words.at(1));
    // Takes all that follows the second space, so a name containing spaces stays whole. For "MOO/1
    // REQUEST x/y" the offset is 5 + 7 + 2 = 14, which leaves "x/y".
    m.path = QString::fromUtf8(lines.first().mid(words.at(0).size() + words.at(1).size() + 2));
    int length = 0;
    QByteArray type;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = int(lines.at(i).indexOf(':'));
        if (colon < 0)
            continue;
        const QByteArray key = lines.at(i).left(colon);
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        if (key == "Request-Id")
            m.requestId = QString::fromUtf8(value);
        else if (key == "Content-Length")
            length = value.toInt();
        else if (key == "Content-Type")
            type = value;
    }
    // A body needs both a positive length and the JSON type. Without them, or if the JSON is not
    // an object, the message is still returned, with body unset.
    if (length > 0 && type == "application/json") {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(end + 2, length));
        if (doc.isObject())
            m.body = doc.object();
    }
    return m;
}

// An unset body omits both content headers, while an empty object is sent as "{}" with length 2.
// The length counts encoded bytes, not characters.
QByteArray FakeRoonCore::encode(const QString &firstLine, const QString &requestId, const std::optional<QJsonObject> &body)
{
    QByteArray out = firstLine.toUtf8() + "\nRequest-Id: " + requestId.toUtf8() + "\n";
    QByteArray json;
    if (body) {
        json = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        out += "Content-Length: " + QByteArray::number(json.size()) + "\nContent-Type: application/json\n";
    }
    return out + "\n" + json;
}

void FakeRoonCore::answer(const QString &firstLine, const QString &requestId, const std::optional<QJsonObject> &body)
{
    // The silent switch acts only here: sendRequest and sendRaw still send, and approve still
    // marks the client registered.
    if (m_client && !m_silent)
        m_client->sendBinaryMessage(encode(firstLine, requestId, body));
}

void FakeRoonCore::sendRaw(const QByteArray &bytes)
{
    if (m_client)
        m_client->sendBinaryMessage(bytes);
}

void FakeRoonCore::onMessage(const QByteArray &bytes)
{
    const auto m = parse(bytes);
    if (!m)
        return;
    // Anything but a REQUEST is taken as the extension's reply to a request made with sendRequest.
    if (m->verb != QLatin1String("REQUEST")) {
        m_answers.append(*m);
        Q_EMIT answerReceived();
        return;
    }
    m_requests.append(*m);
    const QString &path = m->path;
    if (path == QLatin1String("com.roonlabs.registry:1/info")) {
        QJsonObject info{{QStringLiteral("display_name"), displayName}, {QStringLiteral("display_version"), QStringLiteral("2.0")}};
        if (sendsInfoCoreId)
            info.insert(QStringLiteral("core_id"), coreId);
        answer(QStringLiteral("MOO/1 COMPLETE Success"), m->requestId, info);
    } else if (path == QLatin1String("com.roonlabs.registry:1/register")) {
        m_registerBody = m->body.value_or(QJsonObject());
        m_pendingExtensionId = m_registerBody.value(QStringLiteral("extension_id")).toString();
        const QString brought = m_registerBody.value(QStringLiteral("token")).toString();
        const auto issued = issuedTokens.constFind(m_pendingExtensionId);
        // Tested before registerMode, so an extension that brings its issued token is accepted
        // even in Refuse or Ignore mode.
        if (!brought.isEmpty() && issued != issuedTokens.constEnd() && *issued == brought) {
            m_pendingRegisterId = m->requestId;
            approve();
        } else if (registerMode == RegisterMode::Accept) {
            m_pendingRegisterId = m->requestId;
            approve();
        } else if (registerMode == RegisterMode::Refuse) {
            answer(QStringLiteral("MOO/1 COMPLETE ") + refusal, m->requestId, QJsonObject{});
        } else {
            // Keeps the id without answering, so that a test can call approve() later.
            m_pendingRegisterId = m->requestId;
        }
    } else if (path == QLatin1String("com.roonlabs.transport:2/subscribe_zones")) {
        // CONTINUE leaves the request open; pushChanged reuses this id for each later message on
        // the subscription.
        m_zonesRequestId = m->requestId;
        answer(QStringLiteral("MOO/1 CONTINUE Subscribed"), m->requestId, QJsonObject{{QStringLiteral("zones"), zones}});
    } else if (path.startsWith(QLatin1String("com.roonlabs.transport:2/"))) {
        if (transportAnswer == TransportAnswer::Complete)
            answer(QStringLiteral("MOO/1 COMPLETE Success"), m->requestId);
        else if (transportAnswer == TransportAnswer::Continue)
            answer(QStringLiteral("MOO/1 CONTINUE Changed"), m->requestId);
    }
    // Emitted after the reply and the state changes, and also for paths that got no answer.
    Q_EMIT requestReceived(path);
}

void FakeRoonCore::approve()
{
    // Nothing is waiting, or it was already answered, so a repeated call does nothing.
    if (m_pendingRegisterId.isEmpty())
        return;
    // An id keeps its first token: changing `token` afterwards affects only extensions not seen
    // before.
    if (!issuedTokens.contains(m_pendingExtensionId))
        issuedTokens.insert(m_pendingExtensionId, token);
    answer(QStringLiteral("MOO/1 COMPLETE Registered"), m_pendingRegisterId,
           QJsonObject{{QStringLiteral("core_id"), coreId}, {QStringLiteral("display_name"), displayName},
                       {QStringLiteral("display_version"), QStringLiteral("2.0")},
                       {QStringLiteral("token"), issuedTokens.value(m_pendingExtensionId)}});
    m_pendingRegisterId.clear();
    m_registered = true;
    Q_EMIT registered();
}

void FakeRoonCore::pushChanged(const QJsonObject &body)
{
    // Dropped when this connection has no subscription yet; a later subscriber gets `zones`
    // instead, which this method does not update.
    if (!m_zonesRequestId.isEmpty())
        answer(QStringLiteral("MOO/1 CONTINUE Changed"), m_zonesRequestId, body);
}

QString FakeRoonCore::sendRequest(const QString &path, const std::optional<QJsonObject> &body)
{
    // The id is used up and returned even when no client is connected and nothing is sent.
    const QString id = QString::number(m_nextId++);
    if (m_client)
        m_client->sendBinaryMessage(encode(QStringLiteral("MOO/1 REQUEST ") + path, id, body));
    return id;
}

QList<FakeRoonCore::Message> FakeRoonCore::requestsTo(const QString &path) const
{
    QList<Message> result;
    for (const Message &m : m_requests) {
        if (m.path == path)
            result.append(m);
    }
    return result;
}

void FakeRoonCore::dropConnection()
{
    if (m_client)
        m_client->abort();
}

// Parses the stream piece by piece, as TCP may cut it anywhere: incomplete data stays in
// stream.pending until the next call. The HTTP handshake answer is dropped first, since its bytes
// are not frames.
void FakeRoonCore::Relay::countPongs(FromCore &stream, const QByteArray &bytes)
{
    stream.pending += bytes;
    if (!stream.pastHandshake) {
        const qsizetype end = stream.pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        stream.pending.remove(0, end + 4);
        stream.pastHandshake = true;
    }
    // Frames: opcode in the first byte's low bits, then the length (7 bits,
    // or 16 or 64 bits after it), a mask key if the mask bit is set, the payload.
    for (;;) {
        const QByteArray &p = stream.pending;
        if (p.size() < 2)
            return;
        qint64 length = quint8(p[1]) & 0x7F;
        qsizetype header = 2;
        // A 7-bit length of 126 or 127 means the real one follows in 2 or 8 bytes, high byte
        // first: 126, then 01 2C, is 300.
        const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (p.size() < header + extra)
            return;
        if (extra) {
            length = 0;
            for (int i = 0; i < extra; ++i)
                length = (length << 8) | quint8(p[header + i]);
            header += extra;
        }
        if (quint8(p[1]) & 0x80)
            header += 4;
        if (p.size() < header + length)
            return;
        // Opcode 0xA is a pong. The frame 8A 00 has a 2-byte header and no payload, so it counts
        // one and removes two bytes.
        if ((quint8(p[0]) & 0x0F) == 0xA)
            ++m_pongs;
        stream.pending.remove(0, header + length);
    }
}

FakeRoonCore::Relay::Relay(quint16 targetPort, QObject *parent)
    : QObject(parent)
    , m_target(targetPort)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *inner = m_server.nextPendingConnection()) {
            // A child of the client's socket, so both ends are freed together when the client
            // disconnects.
            auto *outer = new QTcpSocket(inner);
            outer->connectToHost(QHostAddress::LocalHost, m_target);
            auto fromCore = std::make_shared<FromCore>();
            const auto pass = [this, fromCore](QTcpSocket *from, QTcpSocket *to, bool towardsClient) {
                // Returns before reading, so the bytes stay buffered in the socket. After thaw
                // they move on with the next readyRead in that direction, not at once.
                if (m_frozen || to->state() != QAbstractSocket::ConnectedState)
                    return;
                const QByteArray bytes = from->readAll();
                if (towardsClient)
                    countPongs(*fromCore, bytes);
                to->write(bytes);
            };
            connect(inner, &QTcpSocket::readyRead, this, [=] { pass(inner, outer, false); });
            // Forwards what the client sent before the core's side was connected, which pass had
            // held back.
            connect(outer, &QTcpSocket::connected, this, [=] { pass(inner, outer, false); });
            connect(outer, &QTcpSocket::readyRead, this, [=] { pass(outer, inner, true); });
            connect(outer, &QTcpSocket::disconnected, inner, &QTcpSocket::disconnectFromHost);
            connect(inner, &QTcpSocket::disconnected, inner, &QObject::deleteLater);
        }
    });
}
