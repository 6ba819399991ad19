/*
 * Takes a display from its first Bluetooth advertisement to having joined a Wi-Fi network.
 * Advertisements fill the nearby list; connect() picks one display, and the central's signals then
 * carry the flow through connection, service and characteristics to the form. From there send()
 * writes the settings as one JSON line in pieces, and status notifications tell how the joining
 * goes. m_peripheral holds the one connection in use. Failures before the form end in
 * backToPick(), while a failed join or write returns to the form with the connection kept. One
 * answer timer guards both waits, for connecting and for joining.
 */
#include "displaysetup.h"

#include "secrettext.h"
#include "usertexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <climits>

namespace {
// Problems shown in the setup window and printed by --setup-display.
const char *const connectSilentText
    = QT_TRANSLATE_NOOP("DisplaySetup", "The display did not answer over Bluetooth. Is it still in setup mode?");
const char *const joinSilentText = QT_TRANSLATE_NOOP(
    "DisplaySetup", "No answer from the display. Check that it shows the setup screen and try again.");
const char *const notLumasongText = QT_TRANSLATE_NOOP("DisplaySetup", "This does not look like a Lumasong display.");
const char *const noSetupText
    = QT_TRANSLATE_NOOP("DisplaySetup", "This display's firmware does not offer Bluetooth setup.");
const char *const notConnectedText = QT_TRANSLATE_NOOP("DisplaySetup", "Not connected to the display any more.");
const char *const couldNotJoinText = QT_TRANSLATE_NOOP("DisplaySetup", "The display could not join the network.");
const char *const backInSetupText
    = QT_TRANSLATE_NOOP("DisplaySetup", " It is back in setup mode: check the password and try again.");
const char *const lostWhileJoiningText = QT_TRANSLATE_NOOP(
    "DisplaySetup",
    "Lost the Bluetooth connection while the display was joining. If it does not show up under Displays in a "
    "minute, try again.");
const char *const lostText = QT_TRANSLATE_NOOP("DisplaySetup", "Lost the Bluetooth connection to the display.");
const char *const fallbackName = QT_TRANSLATE_NOOP("DisplaySetup", "Lumasong display");
// What displays are known to say when joining fails; any other message is
// shown as the display sent it.
[[maybe_unused]] const char *const displayMessages[] = {QT_TRANSLATE_NOOP("DisplaySetup", "Wrong password.")};

// A JSON number that is a whole number.
std::optional<qint64> jsonInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // toInteger() gives 0 for a number that is not whole, so 2.5 fails the comparison below while
    // a real 0 passes.
    const qint64 whole = value.toInteger();
    if (double(whole) != number)
        return std::nullopt;
    return whole;
}

// Appends text as a JSON string the way QJsonDocument writes it: quote and
// backslash escaped, control characters as \b \f \n \r \t or \u00xx, the rest
// as UTF-8, a lone surrogate as \uxxxx. Only into room reserved beforehand,
// so that no buffer is given up with the text in it.
void appendJsonString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const auto escaped = [&out](char16_t unit) {
        out.append("\\u");
        // Four hex digits, the highest first: unit 0x1f is written as 001f.
        for (int shift = 12; shift >= 0; shift -= 4)
            out.append(hex[(unit >> shift) & 0xf]);
    };
    out.append('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            switch (u) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (u < 0x20)
                    escaped(u);
                else
                    out.append(char(u));
            }
            continue;
        }
        char32_t code = u;
        // A valid pair becomes one code point, and the extra step of i skips its low half. D83D
        // DE00 is U+1F600 and leaves as the four bytes F0 9F 98 80.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            code = QChar::surrogateToUcs4(u, text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(u)) {
            escaped(u);
            continue;
        }
        // Lead byte and middle bytes by length of the encoding; the last byte is the same for all
        // and follows after the branches. U+00E9 gives C3 and then A9.
        if (code < 0x800) {
            out.append(char(0xc0 | (code >> 6)));
        } else if (code < 0x10000) {
            out.append(char(0xe0 | (code >> 12)));
            out.append(char(0x80 | ((code >> 6) & 0x3f)));
        } else {
            out.append(char(0xf0 | (code >> 18)));
            out.append(char(0x80 | ((code >> 12) & 0x3f)));
            out.append(char(0x80 | ((code >> 6) & 0x3f)));
        }
        out.append(char(0x80 | (code & 0x3f)));
    }
    out.append('"');
}

} // namespace

QByteArray DisplaySetup::credentialsMessage(const QString &network, const QString &password, const QString &feed)
{
    // At most six bytes per UTF-16 unit, so the buffer never moves while it fills.
    QByteArray message;
    // The fixed text takes exactly 32 bytes: 24 for the three keys with their punctuation, 6 for
    // the quotes around the values and 2 for the closing brace and the newline. Whoever adds a key
    // has to raise this number.
    message.reserve(32 + 6 * (network.size() + password.size() + feed.size()));
    message.append("{\"feed\":");
    appendJsonString(message, feed);
    message.append(",\"pass\":");
    appendJsonString(message, password);
    message.append(",\"ssid\":");
    appendJsonString(message, network);
    message.append("}\n");
    return message;
}

// Members are initialised in the order of their declaration, so m_deps has to be declared before
// m_clock, and m_clock before the timers made from it.
DisplaySetup::DisplaySetup(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_clock(m_deps.clock ? *m_deps.clock : Clock::system())
    , m_answerTimer(m_clock.makeTimer())
    , m_doneTimer(m_clock.makeTimer())
    , m_resetTimer(m_clock.makeTimer())
{
    m_doneTimer->onTimeout = [this] {
        // Only for the connection that reported "connected": a new one may
        // have started within the second.
        if (!m_peripheral || m_connection != m_doneConnection)
            return;
        // The phase stays Done, since disconnect() does not touch it; only the link is given up
        // and scanning resumes.
        disconnect();
        scan();
    };
    m_resetTimer->onTimeout = [this] { dropOldResets(); };
}

DisplaySetup::~DisplaySetup()
{
    // The central goes first, and tells this object nothing on its way out.
    if (m_central)
        QObject::disconnect(m_central.get(), nullptr, this, nullptr);
    m_central.reset();
    SecretText::wipe(m_joiningPass);
}

void DisplaySetup::start()
{
    // A repeated call makes no second central. It only resumes scanning, and not while a
    // connection is in use.
    if (m_central) {
        if (m_central->state() == BleCentral::State::PoweredOn && !m_peripheral)
            scan();
        return;
    }
    if (!m_deps.makeCentral)
        return;
    m_central = m_deps.makeCentral();
    // m_central stays null here, so a later start() tries again, and scan() and connect() do
    // nothing until then.
    if (!m_central)
        return;
    BleCentral *central = m_central.get();
    // Written as QObject::connect because the class's own connect(), which takes a display, hides
    // it. No scan is started here: onState() does that once the central reports PoweredOn.
    QObject::connect(central, &BleCentral::stateChanged, this, &DisplaySetup::onState);
    QObject::connect(central, &BleCentral::discovered, this, &DisplaySetup::onDiscovered);
    QObject::connect(central, &BleCentral::connected, this, &DisplaySetup::onConnected);
    QObject::connect(central, &BleCentral::connectFailed, this, &DisplaySetup::onConnectFailed);
    QObject::connect(central, &BleCentral::disconnected, this, &DisplaySetup::onDisconnected);
    QObject::connect(central, &BleCentral::servicesDiscovered, this, &DisplaySetup::onServices);
    QObject::connect(central, &BleCentral::characteristicsDiscovered, this, &DisplaySetup::onCharacteristics);
    QObject::connect(central, &BleCentral::valueUpdated, this, &DisplaySetup::onValue);
    QObject::connect(central, &BleCentral::valueWritten, this, &DisplaySetup::onWritten);
    m_pruneTimer = m_clock.makeTimer();
    m_pruneTimer->onTimeout = [this] { prune(); };
    m_pruneTimer->start(pruneInterval, true);
}

void DisplaySetup::scan()
{
    // Does nothing when scanning is impossible or already running, so callers need not check
    // first.
    if (!m_central || m_central->state() != BleCentral::State::PoweredOn || m_central->isScanning())
        return;
    m_central->scanForPeripherals(serviceUuid);
}

void DisplaySetup::onState(BleCentral::State state)
{
    switch (state) {
    case BleCentral::State::Unsupported:
        setBluetoothProblem(UserTexts::bluetoothUnsupported());
        break;
    case BleCentral::State::Unauthorized:
        setBluetoothProblem(UserTexts::bluetoothNotAllowed());
        break;
    case BleCentral::State::PoweredOff:
        setBluetoothProblem(UserTexts::bluetoothOff());
        break;
    case BleCentral::State::NoService:
        setBluetoothProblem(UserTexts::bluetoothServiceMissing());
        break;
    case BleCentral::State::PoweredOn:
        setBluetoothProblem(std::nullopt);
        scan();
        break;
    // Passing states: the problem shown before stays until a definite state arrives.
    case BleCentral::State::Unknown:
    case BleCentral::State::Resetting:
        break;
    }
    // Only the list is emptied. The ids, times and signal strengths stay until prune() finds them
    // stale.
    if (state != BleCentral::State::PoweredOn && !m_nearby.isEmpty())
        setNearby({});
}

void DisplaySetup::onDiscovered(const QString &id, const QString &name, int rssi)
{
    const QString shown = name.isEmpty() ? tr(fallbackName) : name;
    // Repeated advertisements come through here too. They renew the time that prune() checks and
    // the signal strength, without a signal of their own unless the name changed.
    m_peripherals.insert(id);
    m_seen.insert(id, m_clock.now());
    m_rssi.insert(id, rssi);
    for (qsizetype i = 0; i < m_nearby.size(); ++i) {
        if (m_nearby.at(i).id != id)
            continue;
        if (m_nearby.at(i).name != shown) {
            QList<NearbyDisplay> renamed = m_nearby;
            renamed[i].name = shown;
            // A renamed display keeps its row until the next new display sorts the whole list.
            setNearby(renamed); // not sorted again
        }
        return;
    }
    QList<NearbyDisplay> grown = m_nearby;
    grown.append({id, shown});
    // Stable, so displays with the same name, such as the fallback name, stay in their present
    // order.
    std::stable_sort(grown.begin(), grown.end(),
                     [](const NearbyDisplay &a, const NearbyDisplay &b) { return a.name < b.name; });
    setNearby(grown);
}

void DisplaySetup::prune()
{
    const QDateTime now = m_clock.now();
    // The chosen display is spared because connect() stops the scan, so its time is no longer
    // renewed and it would age out during its own setup.
    const QString keep = m_target ? m_target->id : QString();
    auto stale = [&](const QString &id) {
        if (id == keep)
            return false;
        const auto seen = m_seen.constFind(id);
        // An id without a time counts as stale; one exactly staleAfter old is still kept.
        return seen == m_seen.constEnd() || Clock::secondsBetween(*seen, now) > staleAfter;
    };

    QList<NearbyDisplay> kept;
    for (const NearbyDisplay &display : std::as_const(m_nearby)) {
        if (!stale(display.id))
            kept.append(display);
    }
    // The maps go with the list, or they would grow for the whole run.
    const QList<QString> known = m_peripherals.values();
    // Runs over a copy of the ids, as the loop removes from the set itself.
    for (const QString &id : known) {
        if (!stale(id))
            continue;
        m_peripherals.remove(id);
        m_seen.remove(id);
        m_rssi.remove(id);
        if (m_central)
            m_central->forget(id);
    }
    if (kept.size() != m_nearby.size())
        setNearby(kept);
}

QList<NearbyDisplay> DisplaySetup::visibleNearby() const
{
    QList<NearbyDisplay> visible;
    for (const NearbyDisplay &display : m_nearby) {
        // Dismissal goes by id, while a reset is matched by name below, because noteReset() is
        // given a MAC address and not a Bluetooth id.
        if (m_dismissed.contains(display.id))
            continue;
        const QString upper = display.name.toUpper();
        const QList<QString> resetKeys = m_recentlyReset.keys();
        // The keys are the last four MAC digits in upper case. After a reset of AA:BB:CC:DD:EE:FF,
        // any display whose name ends in EEFF is left out, whatever its case.
        const bool reset = std::any_of(resetKeys.begin(), resetKeys.end(),
                                       [&](const QString &key) { return upper.endsWith(key); });
        if (!reset)
            visible.append(display);
    }
    return visible;
}

std::optional<int> DisplaySetup::rssi(const QString &id) const
{
    const auto found = m_rssi.constFind(id);
    if (found == m_rssi.constEnd())
        return std::nullopt;
    return *found;
}

void DisplaySetup::dismiss(const QString &id)
{
    if (m_dismissed.contains(id))
        return;
    // The display stays in m_nearby; only visibleNearby() leaves it out, hence offerChanged() and
    // not nearbyChanged().
    m_dismissed.insert(id);
    Q_EMIT offerChanged();
}

void DisplaySetup::noteReset(const QString &mac)
{
    QString digits = mac;
    digits.remove(QLatin1Char(':'));
    digits = digits.toUpper();
    // A shorter key would match too many names; an empty one ends every name and would hide the
    // whole list.
    if (digits.size() < 4)
        return;
    // A second reset of the same display replaces the time, so its quiet period starts anew.
    m_recentlyReset.insert(digits.right(4), m_clock.now());
    // A running timer is left alone, since restarting it would delay the older entries it is
    // waiting for. dropOldResets() sets the next wait.
    if (!m_resetTimer->isActive())
        m_resetTimer->start(resetQuietSeconds);
    Q_EMIT offerChanged();
}

void DisplaySetup::dropOldResets()
{
    const QDateTime now = m_clock.now();
    QDateTime oldest;
    bool dropped = false;
    for (auto it = m_recentlyReset.begin(); it != m_recentlyReset.end();) {
        if (Clock::secondsBetween(*it, now) >= resetQuietSeconds) {
            it = m_recentlyReset.erase(it);
            dropped = true;
            continue;
        }
        // Looks for the oldest entry that stays, because that one is due next.
        if (!oldest.isValid() || *it < oldest)
            oldest = *it;
        ++it;
    }
    // Each entry goes when it is ten minutes old, also when a later reset
    // kept the timer from being started for it.
    if (oldest.isValid())
        m_resetTimer->start(resetQuietSeconds - Clock::secondsBetween(oldest, now));
    if (dropped)
        Q_EMIT offerChanged();
}

QString DisplaySetup::defaultFeed() const
{
    return m_deps.feedAddress ? m_deps.feedAddress() : QString();
}

void DisplaySetup::connect(const NearbyDisplay &display)
{
    // An id that prune() has dropped, or that was not discovered, is ignored without a message.
    if (!m_central || !m_peripherals.contains(display.id))
        return;
    // Ends an earlier connection first, as there is room for only one in m_peripheral and m_chars.
    disconnect();
    setProblem(std::nullopt);
    setTarget(display);
    setTargetInfo({});
    setNetworks({});
    setPhase(Phase::Connecting);
    m_peripheral = display.id;
    // A new number keeps a done timer left from the previous connection from closing this one.
    ++m_connection;
    m_central->stopScan();
    m_central->connectPeripheral(display.id);
    // This single wait covers connecting and both discoveries; onCharacteristics() stops it when
    // the form can be shown.
    startAnswerTimer(tr(connectSilentText), connectAnswerSeconds);
}

void DisplaySetup::startAnswerTimer(const QString &message, double seconds)
{
    m_answerTimer->stop();
    // The handler is replaced on each start, because connecting and joining share the timer but
    // differ in their message. The problem set here survives backToPick(), which does not clear
    // it.
    m_answerTimer->onTimeout = [this, message] {
        setProblem(message);
        backToPick();
    };
    m_answerTimer->start(seconds);
}

void DisplaySetup::stopAnswerTimer()
{
    m_answerTimer->stop();
}

void DisplaySetup::disconnect()
{
    stopAnswerTimer();
    if (m_peripheral && m_central)
        m_central->cancelConnection(*m_peripheral);
    // Reset at once, without waiting for the central's disconnected signal. Phase, target and the
    // kept password are left to the caller; backToPick() deals with all three.
    m_peripheral.reset();
    m_chars.clear();
}

void DisplaySetup::backToPick()
{
    // The link goes before the scan at the end. Callers set the problem beforehand, so the user
    // sees why the list is back.
    disconnect();
    forgetJoining();
    setTarget(std::nullopt);
    setPhase(Phase::Pick);
    scan();
}

void DisplaySetup::forgetJoining()
{
    // The password is overwritten, not just cleared. Any path that needs it, like saving it, must
    // do so before this call.
    SecretText::wipe(m_joiningPass);
    m_joiningSSID.clear();
}

void DisplaySetup::onConnected(const QString &id)
{
    if (!isConnectedTo(id))
        return;
    m_central->discoverServices(id, {serviceUuid});
}

void DisplaySetup::onConnectFailed(const QString &id, const QString &error)
{
    if (!isConnectedTo(id))
        return;
    // The stack may give no description, so an empty one gets a text of its own.
    setProblem(tr("Could not connect: %1").arg(error.isEmpty() ? tr("unknown error") : error));
    backToPick();
}

void DisplaySetup::onServices(const QString &id, const QList<QUuid> &services, const QString &error)
{
    if (!isConnectedTo(id))
        return;
    // A discovery error and a missing service end the same way, with one message for both.
    if (error.isEmpty() && services.contains(serviceUuid)) {
        m_central->discoverCharacteristics(id, serviceUuid, {infoUuid, networksUuid, credentialsUuid, statusUuid});
        return;
    }
    setProblem(tr(notLumasongText));
    backToPick();
}

void DisplaySetup::onCharacteristics(const QString &id, const QUuid &service, const QList<QUuid> &characteristics,
                                     const QString &)
{
    if (!isConnectedTo(id) || service != serviceUuid)
        return;
    for (const QUuid &uuid : characteristics)
        m_chars.insert(uuid);
    // Only these two are required: one takes the settings, the other reports the result. Info and
    // networks merely enrich the form and may be absent.
    if (!m_chars.contains(credentialsUuid) || !m_chars.contains(statusUuid)) {
        setProblem(tr(noSetupText));
        backToPick();
        return;
    }
    stopAnswerTimer();
    // Asked for before the form appears, so that status notifications are requested ahead of any
    // settings the user can send.
    m_central->setNotify(id, statusUuid, true);
    if (m_chars.contains(infoUuid))
        m_central->readValue(id, infoUuid);
    readNetworks();
    setPhase(Phase::Form);
}

void DisplaySetup::readNetworks()
{
    // Also called from handleStatus(), so the connection and the characteristic are checked here
    // and not by the callers.
    if (m_peripheral && m_chars.contains(networksUuid))
        m_central->readValue(*m_peripheral, networksUuid);
}

void DisplaySetup::onValue(const QString &id, const QUuid &characteristic, const QByteArray &value,
                           const QString &error)
{
    // Failed, empty or malformed values are dropped without a message. If the awaited answer to a
    // join is lost this way, the answer timer ends the wait. Each value has to be a complete JSON
    // document, as nothing is pieced together here.
    if (!isConnectedTo(id) || !error.isEmpty() || value.isEmpty())
        return;
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(value, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return;

    if (characteristic == infoUuid && json.isObject()) {
        const QJsonObject info = json.object();
        // Either part may be missing. Name Kitchen with fw 1.2 gives "Kitchen · firmware 1.2", and
        // without a name only the firmware is shown.
        QStringList parts;
        if (info.value(QLatin1String("name")).isString())
            parts << info.value(QLatin1String("name")).toString();
        if (info.value(QLatin1String("fw")).isString())
            parts << tr("firmware %1").arg(info.value(QLatin1String("fw")).toString());
        setTargetInfo(parts.join(QStringLiteral(" · ")));
    } else if (characteristic == networksUuid && json.isArray()) {
        QList<WiFiNetwork> found;
        const QJsonArray list = json.array();
        for (const QJsonValue &element : list) {
            // An element that is no object turns into an empty one and is skipped below for want
            // of a name.
            const QJsonObject network = element.toObject();
            const QJsonValue ssid = network.value(QLatin1String("s"));
            if (!ssid.isString() || ssid.toString().isEmpty())
                continue;
            WiFiNetwork entry;
            entry.ssid = ssid.toString();
            const std::optional<qint64> rssi = jsonInteger(network.value(QLatin1String("r")));
            // A strength that is missing, not whole or too large for an int counts as -100, so the
            // network is still listed.
            entry.rssi = rssi && *rssi >= INT_MIN && *rssi <= INT_MAX ? int(*rssi) : -100;
            const std::optional<qint64> locked = jsonInteger(network.value(QLatin1String("l")));
            // Without a usable value the network counts as locked; any whole number other than 0
            // also means locked.
            entry.locked = locked ? *locked != 0 : true;
            found.append(entry);
        }
        // An empty answer during a rescan does not wipe the list.
        if (!(found.isEmpty() && !m_networks.isEmpty()))
            setNetworks(found);
    } else if (characteristic == statusUuid && json.isObject()) {
        handleStatus(json.object());
    }
}

void DisplaySetup::handleStatus(const QJsonObject &status)
{
    // A missing or non-string state reads as empty and matches no branch, so unknown states are
    // ignored.
    const QString state = status.value(QLatin1String("state")).toString();
    const QString message = status.value(QLatin1String("msg")).toString();

    if (state == QLatin1String("scanning")) {
        setScanningNetworks(true);
    } else if (state == QLatin1String("ready")) {
        setScanningNetworks(false);
        // The display has finished its scan, so its list is read again; the value arrives in
        // onValue().
        readNetworks();
    } else if (state == QLatin1String("connecting")) {
        // A message from the display replaces the network name as the phase text. The answer timer
        // is not restarted, so the wait still counts from send().
        setPhase(Phase::Joining, message.isEmpty() ? m_joiningSSID : message);
    } else if (state == QLatin1String("connected")) {
        stopAnswerTimer();
        // Has to come before forgetJoining(), which wipes the password. Without a remembered
        // network, as when this connection sent no settings, nothing is saved.
        if (m_deps.savePassword && !m_joiningSSID.isEmpty())
            m_deps.savePassword(m_joiningPass, m_joiningSSID);
        forgetJoining();
        const QString name = status.value(QLatin1String("name")).toString();
        const QString ip = status.value(QLatin1String("ip")).toString();
        // With a name the text reads like kitchen.local (address), without one it is the address
        // alone.
        setPhase(Phase::Done, name.isEmpty() ? ip : name + QStringLiteral(".local (") + ip + QLatin1Char(')'));
        if (m_target)
            dismiss(m_target->id);
        // Ties the coming timeout to this connection; the timer's handler compares the two
        // numbers.
        m_doneConnection = m_connection;
        m_doneTimer->start(disconnectAfterDone);
    } else if (state == QLatin1String("failed")) {
        // A failure outside the joining phase, such as one repeated after the form is back, would
        // otherwise replace the problem shown.
        if (m_phase != Phase::Joining)
            return;
        stopAnswerTimer();
        forgetJoining();
        // tr() looks up the display's own words, so the messages listed in displayMessages can
        // appear translated, and one without a translation comes back as sent.
        setProblem((message.isEmpty() ? tr(couldNotJoinText) : tr(message.toUtf8().constData())) + tr(backInSetupText));
        setPhase(Phase::Form);
        readNetworks();
    }
}

void DisplaySetup::send(const QString &network, const QString &password, const QString &feed)
{
    // m_chars stays empty until the characteristics are discovered, so this also catches a send
    // during the connecting phase.
    if (!m_peripheral || !m_chars.contains(credentialsUuid)) {
        // A half-made connection goes too, with its answer timer, which would
        // otherwise replace this problem later, and scanning resumes.
        setProblem(tr(notConnectedText));
        backToPick();
        return;
    }
    // Not through a QJsonObject: it would keep the password in memory of its own, never wiped.
    QByteArray message = credentialsMessage(network, password, feed);

    // An unknown length is reported as 0 and becomes minimumPiece, which also keeps the loop below
    // advancing. With a piece of 20, a message of 45 bytes goes out as 20, 20 and 5.
    const int piece = std::clamp(m_central->maximumWriteLength(*m_peripheral), minimumPiece, maximumPiece);
    for (qsizetype offset = 0; offset < message.size(); offset += piece) {
        QByteArray part = message.mid(offset, piece);
        // All pieces are handed over in order without waiting for the responses; a write that
        // fails is reported later through onWritten().
        m_central->writeValue(*m_peripheral, credentialsUuid, part);
        SecretText::wipe(part);
    }
    SecretText::wipe(message);

    // Network and password are kept until the display reports "connected", so that savePassword
    // gets only a password that worked.
    m_joiningSSID = network;
    SecretText::wipe(m_joiningPass);
    m_joiningPass = SecretText::copy(password);
    setProblem(std::nullopt);
    setPhase(Phase::Joining, network);
    startAnswerTimer(tr(joinSilentText), joinAnswerSeconds);
}

void DisplaySetup::onWritten(const QString &id, const QUuid &, const QString &error)
{
    // A successful write needs no action, as the status notification tells what follows. Several
    // pieces may fail, but after the first the phase is Form, so the later ones change nothing.
    if (!isConnectedTo(id) || error.isEmpty() || m_phase != Phase::Joining)
        return;
    stopAnswerTimer();
    forgetJoining();
    setProblem(tr("Could not send the settings: %1").arg(error));
    setPhase(Phase::Form);
}

void DisplaySetup::onDisconnected(const QString &id, const QString &)
{
    if (!isConnectedTo(id))
        return;
    // The link is already gone, so the state is cleared directly and not through disconnect(),
    // which would ask the central to cancel it.
    m_peripheral.reset();
    m_chars.clear();
    // A timer left running would later replace this problem with its own.
    stopAnswerTimer();
    forgetJoining();
    switch (m_phase) {
    case Phase::Joining:
        // The outcome is unknown at this point, so the text sends the user to the Displays list
        // before another try.
        setProblem(tr(lostWhileJoiningText));
        setPhase(Phase::Pick);
        break;
    // The settings were accepted, so a lost link is no problem here and the result stays on view.
    case Phase::Done:
        break;
    case Phase::Pick:
    case Phase::Connecting:
    case Phase::Form:
        setProblem(tr(lostText));
        setPhase(Phase::Pick);
        break;
    }
    setTarget(std::nullopt);
    // In the Done phase this takes over from the done timer, which finds m_peripheral empty and
    // returns.
    scan();
}

void DisplaySetup::setNearby(QList<NearbyDisplay> nearby)
{
    // Setting an equal value emits nothing, here and in the setters below, so callers may set
    // freely and listeners hear only of real changes.
    if (nearby == m_nearby)
        return;
    m_nearby = std::move(nearby);
    Q_EMIT nearbyChanged();
}

void DisplaySetup::setPhase(Phase phase, const QString &text)
{
    // The text belongs to the phase: staying in Joining with a new message from the display still
    // emits phaseChanged().
    if (phase == m_phase && text == m_phaseText)
        return;
    m_phase = phase;
    m_phaseText = text;
    Q_EMIT phaseChanged();
}

void DisplaySetup::setNetworks(const QList<WiFiNetwork> &networks)
{
    if (networks == m_networks)
        return;
    m_networks = networks;
    Q_EMIT networksChanged();
}

void DisplaySetup::setScanningNetworks(bool scanning)
{
    if (scanning == m_scanningNetworks)
        return;
    m_scanningNetworks = scanning;
    Q_EMIT scanningNetworksChanged();
}

void DisplaySetup::setTarget(const std::optional<NearbyDisplay> &target)
{
    // Compares the name as well as the id if equality of NearbyDisplay does; an empty target
    // equals only another empty one.
    if (target == m_target)
        return;
    m_target = target;
    Q_EMIT targetChanged();
}

void DisplaySetup::setTargetInfo(const QString &info)
{
    if (info == m_targetInfo)
        return;
    m_targetInfo = info;
    Q_EMIT targetInfoChanged();
}

void DisplaySetup::setProblem(const std::optional<QString> &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged();
}

void DisplaySetup::setBluetoothProblem(const std::optional<QString> &problem)
{
    // Kept apart from setProblem(): the adapter's state sets and clears this one in onState(), so
    // a new connection attempt, which clears the other, leaves it standing.
    if (problem == m_bluetoothProblem)
        return;
    m_bluetoothProblem = problem;
    Q_EMIT bluetoothProblemChanged();
}
