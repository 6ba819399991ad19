#pragma once

// What one fuzz input does to the Roon parsers; shared by the libFuzzer
// targets and the test that replays the kept corpus.

#include "manualclock.h"
#include "moochannel.h"
#include "rooncontrol.h"
#include "roonzones.h"
#include "sood.h"

namespace RoonFuzz {

inline void soodInput(const QByteArray &data)
{
    const auto core = Sood::parseReply(data, QStringLiteral("192.168.1.30"), {QStringLiteral("192.168.1.2")});
    if (core)
        Q_ASSERT(!core->uniqueId.isNull() && core->port > 0 && core->port <= 65535);
}

// The message is parsed, routed as the answer to an open zone subscription
// (or as a Core request), and whatever zones result are read every way the
// feed reads them.
inline void mooInput(const QByteArray &data)
{
    ManualClock clock;
    RoonZones zones(clock);
    zones.setPausedTimeout(1);
    MooChannel channel;
    QByteArray sent;
    channel.setSender([&](const QByteArray &bytes) { sent += bytes; return true; });
    channel.setRequestHandler([&](const MooMessage &m) { channel.send(QStringLiteral("MOO/1 COMPLETE Success"), m.requestId); });
    for (int i = 0; i < 3; ++i) {
        channel.request(QStringLiteral("com.roonlabs.transport:2/subscribe_zones"), std::nullopt,
                        [&](const QString &, const QString &name, const std::optional<QJsonObject> &body) {
                            zones.handleZones(name, body);
                        });
    }
    channel.handleMessage(data);
    // The same body once more as a "Subscribed" and as a "Changed" message.
    if (const auto m = MooMessage::parse(data)) {
        zones.handleZones(QStringLiteral("Subscribed"), m->body);
        clock.advance(2);
        zones.handleZones(QStringLiteral("Changed"), m->body);
    }
    const RoonZones::Session session{QStringLiteral("Core"), QStringLiteral("Connected to Core"), QStringLiteral("http://127.0.0.1:9330")};
    zones.track(std::nullopt, session);
    for (const auto &entry : zones.zoneList()) {
        zones.track(entry.first, session);
        RoonControl::plan(zones, true, entry.first, QStringLiteral("volume"), 50);
    }
    zones.zoneNames();
    RoonControl::plan(zones, true, std::nullopt, QStringLiteral("seek"), 10);
}

} // namespace RoonFuzz
