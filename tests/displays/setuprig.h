/*
 * Builds a setup on a fake Bluetooth central and moves it along by emitting the signals a real
 * central would. The steps build on each other, from connecting to the form, to joining, and then
 * to done or back to the form after a failure. Each step runs the ones before it, so a test calls
 * one of them on a fresh rig.
 */
#pragma once

#include "displaysetup.h"
#include "fakeblecentral.h"
#include "manualclock.h"
#include "memorysecretstore.h"

#include <memory>

namespace SetupRigIds {
inline const QString kitchenId = QStringLiteral("AA:BB:CC:DD:A1:B2");
inline const QString deskId = QStringLiteral("11:22:33:44:C3:D4");
}

// One setup on a fake central, with steps that bring it to each phase.
struct SetupRig {
    // The clock and the secrets stand before the setup because members are destroyed in reverse
    // order, and the setup's dependencies refer to both.
    ManualClock clock;
    MemorySecretStore secrets;
    FakeBleCentral *central = nullptr;
    std::unique_ptr<DisplaySetup> setup;

    SetupRig()
    {
        DisplaySetup::Dependencies deps;
        // Ownership goes to whoever calls this; the rig keeps only a plain pointer for emitting
        // signals. The callbacks capture this, so the rig has to stay where it was built.
        deps.makeCentral = [this] {
            auto made = std::make_unique<FakeBleCentral>();
            central = made.get();
            return made;
        };
        deps.savePassword = [this](const QString &password, const QString &network) {
            secrets.saveWiFiPassword(password, network);
        };
        deps.clock = &clock;
        deps.feedAddress = [] { return QStringLiteral("http://192.168.1.5:8765"); };
        setup = std::make_unique<DisplaySetup>(deps);
        setup->start();
        // makeCentral must have run by now, or central would still be null.
        central->setState(BleCentral::State::PoweredOn);
    }

    void hear(const QString &id, const QString &name, int rssi = -60) { Q_EMIT central->discovered(id, name, rssi); }
    void status(const QByteArray &json, const QString &id = SetupRigIds::kitchenId)
    {
        Q_EMIT central->valueUpdated(id, DisplaySetup::statusUuid, json, {});
    }
    void value(const QUuid &characteristic, const QByteArray &json, const QString &id = SetupRigIds::kitchenId)
    {
        Q_EMIT central->valueUpdated(id, characteristic, json, {});
    }

    void toConnecting(const QString &id = SetupRigIds::kitchenId, const QString &name = QStringLiteral("Lumasong A1B2"))
    {
        hear(id, name);
        setup->connect({id, name});
    }
    void toForm(const QString &id = SetupRigIds::kitchenId)
    {
        toConnecting(id);
        Q_EMIT central->connected(id);
        Q_EMIT central->servicesDiscovered(id, {DisplaySetup::serviceUuid}, {});
        Q_EMIT central->characteristicsDiscovered(id, DisplaySetup::serviceUuid,
                                                  {DisplaySetup::infoUuid, DisplaySetup::networksUuid,
                                                   DisplaySetup::credentialsUuid, DisplaySetup::statusUuid},
                                                  {});
    }
    void toJoining()
    {
        toForm();
        setup->send(QStringLiteral("Home"), QStringLiteral("correct horse"), QStringLiteral("http://192.168.1.5:8765"));
    }
    void toFormAfterFailure()
    {
        toJoining();
        status(R"({"state":"failed","msg":"Wrong password."})");
    }
    void toDone()
    {
        toJoining();
        status(R"({"state":"connected","name":"kitchen","ip":"192.168.1.40"})");
    }
};
