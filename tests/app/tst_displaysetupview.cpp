// The display setup window's and the panel notice's view models over a real
// DisplaySetup on a scripted central, and the form's rules as a table.
#include "backgroundsecrets.h"
#include "displaysetupmenusection.h"
#include "displaysetuptexts.h"
#include "displaysetupview.h"
#include "setuprig.h"
#include "usertexts.h"
#include "wifipasswords.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {
using SetupRigIds::deskId;
using SetupRigIds::kitchenId;

// Answers a load only when the test says so, from the passwords it holds.
class HeldPasswords : public WiFiPasswords {
public:
    // Keeps the request and its callback without calling it, so a test decides when and in which
    // order answers arrive. The context object is ignored: whoever asked must still exist when
    // answer() is called.
    void load(const QStringList &networks, QObject *, std::function<void(const QHash<QString, QString> &)> done) override
    {
        requests.append({networks, std::move(done)});
    }
    void save(const QString &password, const QString &network) override { stored.insert(network, password); }
    // Answers the request at index with what is stored for its networks.
    void answer(int index)
    {
        // The lookup happens now, not when the load was asked for, so a password stored in between
        // is found. The request stays in the list, which keeps the later indexes steady.
        QHash<QString, QString> found;
        for (const QString &network : std::as_const(requests[index].first)) {
            if (stored.contains(network))
                found.insert(network, stored.value(network));
        }
        // Networks without a password are left out of the map, and the callback runs even when
        // nothing was found.
        requests[index].second(found);
    }
    void answerAll()
    {
        // Starts from the first request each time, so those answered before are answered again.
        for (int i = 0; i < requests.size(); ++i)
            answer(i);
    }
    QHash<QString, QString> stored;
    QList<QPair<QStringList, std::function<void(const QHash<QString, QString> &)>>> requests;
};

// Builds a network list in the display's JSON form: {{"Home", true}} gives
// [{"s":"Home","r":-50,"l":1}]. The names go in unescaped, so they must hold no quotes or
// backslashes.
QByteArray networksJson(std::initializer_list<std::pair<const char *, bool>> networks)
{
    QByteArray json = "[";
    for (const auto &[ssid, locked] : networks) {
        // More than the opening bracket means an entry is already there, so a comma has to come
        // first.
        if (json.size() > 1)
            json += ',';
        json += QByteArray("{\"s\":\"") + ssid + "\",\"r\":-50,\"l\":" + (locked ? "1" : "0") + '}';
    }
    return json + ']';
}

// A setup, its view and notice, and the passwords the view may find.
struct ViewRig : SetupRig {
    // Declared before the view, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse. setup comes from the base class and so exists before both.
    HeldPasswords passwords;
    DisplaySetupView view{{setup.get(), &passwords, QStringLiteral("your keyring")}};
    DisplaySetupMenuSection menu{*setup};

    void listNetworks(const QByteArray &json) { value(DisplaySetup::networksUuid, json); }
    // The one credentials message the display got, parsed.
    QJsonObject sentCredentials() const
    {
        // The message may go out in several writes, so the pieces are joined before parsing. A
        // second message in the same rig would spoil the JSON and give an empty object.
        QByteArray all;
        for (const QByteArray &piece : central->written)
            all += piece;
        return QJsonDocument::fromJson(all).object();
    }
};
}

// Tests that need a display each build their own ViewRig and play the display, the clock and the
// keyring by hand. An answer from the passwords comes only when the test gives it, which makes
// late and outdated answers repeatable.
class DisplaySetupViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts();
    void formRules_data();
    void formRules();
    void automaticChoice_data();
    void automaticChoice();
    void menuOffersVisibleDisplays();
    void menuSetUpConnectsOnlyASingleDisplay();
    void phasesShowTheirTexts();
    void listArrivingChoosesAStoredNetwork();
    void pickingFillsThePasswordUnlessTheUserMovedOn();
    void openAndOtherNetworks();
    void sendTrimsNameAndFeedButNotThePassword();
    void cancelWhileJoiningResumesScanning();
    void openingAfterDoneStartsOver();
    void backgroundSecretsKeepOrder();
};

void DisplaySetupViewTest::texts()
{
    using namespace DisplaySetupTexts;
    const NearbyDisplay a{kitchenId, QStringLiteral("Lumasong A1B2")};
    const NearbyDisplay b{deskId, QStringLiteral("Lumasong C3D4")};
    QCOMPARE(offerLine({}), QString());
    QCOMPARE(offerLine({a}), "Lumasong A1B2");
    QCOMPARE(offerLine({a, b}), "Lumasong A1B2 and 1 more");
    // The number is the length of the list less the one named, and the repeated display counts
    // twice.
    QCOMPARE(offerLine({a, b, b}), "Lumasong A1B2 and 2 more");
    QCOMPARE(connecting(a), "Connecting to Lumasong A1B2…");
    QCOMPARE(connecting(std::nullopt), "Connecting to the display…");
    QCOMPARE(joining("Home"), "The display is joining Home…");
    QCOMPARE(doneText("kitchen.local (192.168.1.40)"),
             "It restarts once and then shows what’s playing. Its settings page: kitchen.local (192.168.1.40)");
    QCOMPARE(formHeader(a), "Lumasong A1B2");
    QCOMPARE(formHeader(std::nullopt), "Display");

    QStringList labels;
    for (const SettingsTexts::Choice &choice : networkChoices({{"Home", -40, true}, {"Cafe", -70, false}}))
        labels << (choice.divider ? QStringLiteral("---") : choice.label);
    // The networks keep their order, an open one is marked, and a divider sets off the entry for
    // typing a name.
    QCOMPARE(labels, QStringList({"Home", "Cafe  (open)", "---", "Other…"}));
    // With no networks the divider goes too, and "Other…" is left alone with an empty value.
    QCOMPARE(networkChoices({}).size(), 1);
    QCOMPARE(networkChoices({}).first().value.toString(), QString());

    // The caption names where the password is kept, and quotes the network
    // for the shell so that a display's name cannot become a command.
    const QString caption = UserTexts::wifiPasswordHint(QStringLiteral("your keyring"), QStringLiteral("Bob's $(rm x)"));
    QVERIFY(caption.contains(QStringLiteral("keeps it in your keyring for the next display")));
    // Inside single quotes the shell expands nothing, so $(rm x) stays text. The apostrophe closes
    // the quotes, is added with a backslash, and opens them again: Bob's becomes 'Bob'\''s'.
    QVERIFY(caption.endsWith(QStringLiteral("connection show 'Bob'\\''s $(rm x)'")));
    QVERIFY(UserTexts::wifiPasswordHint(QStringLiteral("/home/u/.local/share/Lumasong/secrets.json"), {})
                .contains(QStringLiteral("/home/u/.local/share/Lumasong/secrets.json")));
}

void DisplaySetupViewTest::formRules_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("needsPassword");
    QTest::addColumn<bool>("canSend");
    // The display reports Home (protected), Cafe (open) and Twin twice, once open.
    QTest::newRow("protected, 8 characters") << "Home" << "" << "12345678" << "Home" << true << true;
    QTest::newRow("protected, 7 characters") << "Home" << "" << "1234567" << "Home" << true << false;
    QTest::newRow("open, no password") << "Cafe" << "" << "" << "Cafe" << false << true;
    // Twin is listed as open at -60 and as locked at -80. One locked entry is enough to ask for a
    // password, whatever the other says.
    QTest::newRow("one of two entries locked") << "Twin" << "" << "" << "Twin" << true << false;
    QTest::newRow("other, nothing typed") << "" << "" << "12345678" << "" << true << false;
    QTest::newRow("other, blanks only") << "" << " \t " << "12345678" << "" << true << false;
    QTest::newRow("other, typed and trimmed") << "" << "\t Attic " << "12345678" << "Attic" << true << true;
    QTest::newRow("other, typed needs a password") << "" << "Attic" << "" << "Attic" << true << false;
    // A name left over in the text field has no effect while a listed network is chosen.
    QTest::newRow("chosen wins over typed") << "Cafe" << "Attic" << "" << "Cafe" << false << true;
    // Eight characters with the blanks, four without, so trimming would wrongly make it too short.
    QTest::newRow("password not trimmed") << "Home" << "" << "  1234  " << "Home" << true << true;
}

void DisplaySetupViewTest::formRules()
{
    QFETCH(QString, network);
    QFETCH(QString, typed);
    QFETCH(QString, password);
    const QList<WiFiNetwork> networks{{"Home", -40, true}, {"Cafe", -70, false}, {"Twin", -60, false},
                                      {"Twin", -80, true}};
    QFETCH(QString, name);
    QFETCH(bool, needsPassword);
    QFETCH(bool, canSend);
    QCOMPARE(DisplaySetupTexts::networkName(network, typed), name);
    // Only the chosen network is passed, not the typed one. An empty choice means a typed name,
    // about which the list says nothing, so a password is required.
    QCOMPARE(DisplaySetupTexts::needsPassword(networks, network), needsPassword);
    QCOMPARE(DisplaySetupTexts::canSend(networks, network, typed, password), canSend);
}

void DisplaySetupViewTest::automaticChoice_data()
{
    QTest::addColumn<QList<WiFiNetwork>>("networks");
    QTest::addColumn<QStringList>("storedFor");
    QTest::addColumn<QString>("choice"); // "-" for none
    // Cafe comes first, so Home can win only through its stored password.
    const QList<WiFiNetwork> two{{"Cafe", -40, false}, {"Home", -70, true}};
    QTest::newRow("stored password wins") << two << QStringList{"Home"} << "Home";
    QTest::newRow("none stored: the first") << two << QStringList{} << "Cafe";
    // A password for a network that the display does not report is no reason to choose it.
    QTest::newRow("stored elsewhere only") << two << QStringList{"Attic"} << "Cafe";
    QTest::newRow("empty list") << QList<WiFiNetwork>{} << QStringList{"Home"} << "-";
}

void DisplaySetupViewTest::automaticChoice()
{
    QFETCH(QList<WiFiNetwork>, networks);
    QFETCH(QStringList, storedFor);
    QFETCH(QString, choice);
    QHash<QString, QString> stored;
    for (const QString &name : storedFor)
        stored.insert(name, QStringLiteral("secret-pass"));
    // "-" stands for no choice, which must differ from the empty string that means "Other…".
    QCOMPARE(DisplaySetupTexts::automaticChoice(networks, stored).value_or(QStringLiteral("-")), choice);
}

void DisplaySetupViewTest::menuOffersVisibleDisplays()
{
    ViewRig rig;
    QVERIFY(!rig.menu.shown());
    // The desk display is heard first, yet the kitchen one is named first below: the order does
    // not follow arrival.
    rig.hear(deskId, QStringLiteral("Lumasong C3D4"));
    rig.hear(kitchenId, QStringLiteral("Lumasong A1B2"));
    QVERIFY(rig.menu.shown());
    QCOMPARE(rig.menu.offerLine(), "Lumasong A1B2 and 1 more");

    // Just reset: quiet for ten minutes, then offered again.
    rig.setup->noteReset(QStringLiteral("aa:bb:cc:dd:a1:b2"));
    QCOMPARE(rig.menu.offerLine(), "Lumasong C3D4");
    // One second short of the quiet time. Hearing the display again in this span must not bring
    // its offer back.
    rig.clock.advance(DisplaySetup::resetQuietSeconds - 1);
    rig.hear(deskId, QStringLiteral("Lumasong C3D4"));
    rig.hear(kitchenId, QStringLiteral("Lumasong A1B2"));
    QCOMPARE(rig.menu.offerLine(), "Lumasong C3D4");
    rig.clock.advance(1);
    // At exactly resetQuietSeconds the offer returns without the display being heard again.
    QCOMPARE(rig.menu.offerLine(), "Lumasong A1B2 and 1 more");

    // "Not Now" hides everything offered; the window still lists them.
    rig.menu.notNow();
    QVERIFY(!rig.menu.shown());
    // Only the notice is silenced; the view reads the setup's full list.
    QCOMPARE(rig.view.displays().size(), 2);
}

void DisplaySetupViewTest::menuSetUpConnectsOnlyASingleDisplay()
{
    // With one display in sight the notice can connect at once. With two it cannot know which is
    // meant, so the window opens on the list and no connection is started.
    for (int count : {1, 2}) {
        ViewRig rig;
        rig.hear(kitchenId, QStringLiteral("Lumasong A1B2"));
        if (count == 2)
            rig.hear(deskId, QStringLiteral("Lumasong C3D4"));
        QSignalSpy opened(&rig.menu, &DisplaySetupMenuSection::openRequested);
        rig.menu.setUp();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(rig.view.phase(), count == 1 ? DisplaySetup::Phase::Connecting : DisplaySetup::Phase::Pick);
        // The scripted central logs its calls as text, so the log shows whether a connection was
        // really asked for.
        QCOMPARE(rig.central->count(QStringLiteral("connect ") + kitchenId), count == 1 ? 1 : 0);
    }
}

void DisplaySetupViewTest::phasesShowTheirTexts()
{
    ViewRig rig;
    rig.view.opened();
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Pick);
    QVERIFY(rig.view.displays().isEmpty());
    rig.hear(kitchenId, QStringLiteral("Lumasong A1B2"));
    QCOMPARE(rig.view.displays().first().toMap().value("name").toString(), "Lumasong A1B2");

    rig.view.setUp(kitchenId);
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Connecting);
    QCOMPARE(rig.view.busyText(), "Connecting to Lumasong A1B2…");

    rig.toForm();
    rig.value(DisplaySetup::infoUuid, R"({"fw":"1.3.0"})");
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Form);
    QCOMPARE(rig.view.formHeader(), "Lumasong A1B2");
    QCOMPARE(rig.view.targetInfo(), "firmware 1.3.0");
    rig.status(R"({"state":"scanning"})");
    QVERIFY(rig.view.scanningNetworks());

    rig.listNetworks(networksJson({{"Home", true}}));
    // The view chooses a network only after the passwords have answered. Nothing is stored here,
    // so it takes the first, Home, and leaves the password to be set.
    rig.passwords.answerAll();
    rig.view.setPassword(QStringLiteral("correct horse"));
    rig.view.send();
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Joining);
    QCOMPARE(rig.view.busyText(), "The display is joining Home…");

    rig.status(R"({"state":"failed"})");
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Form);
    QCOMPARE(rig.view.problem(),
             "The display could not join the network. It is back in setup mode: check the password and try again.");

    // Network and password are still in the form after the failure, so sending again needs no new
    // input.
    rig.view.send();
    rig.status(R"({"state":"connected","name":"kitchen","ip":"192.168.1.40"})");
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Done);
    QCOMPARE(rig.view.doneText(),
             "It restarts once and then shows what’s playing. Its settings page: kitchen.local (192.168.1.40)");
    QCOMPARE(rig.secrets.saves.last(), qMakePair(QStringLiteral("correct horse"), QStringLiteral("Home")));

    // Losing Bluetooth also empties the list, since the displays in it can no longer be reached.
    rig.central->setState(BleCentral::State::PoweredOff);
    QVERIFY(rig.view.bluetoothProblem().startsWith(QStringLiteral("Bluetooth is off.")));
    QVERIFY(rig.view.displays().isEmpty());
}

void DisplaySetupViewTest::listArrivingChoosesAStoredNetwork()
{
    ViewRig rig;
    // Cafe leads the list below, so choosing Home shows that the stored password decided it.
    rig.passwords.stored.insert(QStringLiteral("Home"), QStringLiteral("stored-pass"));
    rig.view.opened();
    rig.toForm();
    rig.listNetworks(networksJson({{"Cafe", false}, {"Home", true}}));
    QCOMPARE(rig.view.network(), QString()); // not before the keyring answered
    rig.passwords.answerAll();
    QCOMPARE(rig.view.network(), "Home");
    QCOMPARE(rig.view.password(), "stored-pass");
    // Places count from 0 in the order of the list: Cafe is 0, Home is 1.
    QCOMPARE(rig.view.networkIndex(), 1);
    QVERIFY(rig.view.asksPassword());
    QVERIFY(rig.view.canSend());

    // A newer list does not move a choice once made.
    rig.listNetworks(networksJson({{"Attic", true}, {"Home", true}}));
    // Still the one request from the first list: with a choice made, the view does not even ask
    // again.
    QCOMPARE(rig.passwords.requests.size(), 1);
    QCOMPARE(rig.view.network(), "Home");

    // An answer that comes after the user typed a network is dropped.
    ViewRig late;
    late.passwords.stored.insert(QStringLiteral("Home"), QStringLiteral("stored-pass"));
    late.view.opened();
    late.toForm();
    late.listNetworks(networksJson({{"Home", true}}));
    // Typing a name counts as choosing "Other…", so the network stays empty and the late answer
    // must fill in neither field.
    late.view.setTypedNetwork(QStringLiteral("Attic"));
    late.passwords.answerAll();
    QCOMPARE(late.view.network(), QString());
    QCOMPARE(late.view.password(), QString());
}

void DisplaySetupViewTest::pickingFillsThePasswordUnlessTheUserMovedOn()
{
    ViewRig rig;
    rig.passwords.stored.insert(QStringLiteral("Home"), QStringLiteral("stored-pass"));
    rig.passwords.stored.insert(QStringLiteral("Attic"), QStringLiteral("attic-pass"));
    rig.view.opened();
    rig.toForm();
    rig.listNetworks(networksJson({{"Cafe", false}, {"Home", true}, {"Attic", true}}));
    // Requests are numbered as they were asked: 0 is the lookup for the whole list, 1 is Attic, 2
    // is Home and 3 is Attic once more. Home and Attic both have a password, and Home comes first
    // in the list.
    rig.passwords.answer(0);
    QCOMPARE(rig.view.network(), "Home");

    rig.view.chooseNetwork(2); // Attic
    rig.view.chooseNetwork(1); // Home, before Attic's answer
    // Changing the network empties the password at once, so one network's password never shows
    // beside another's name while the answer is pending.
    QCOMPARE(rig.view.password(), QString());
    rig.passwords.answer(1); // Attic's: out of date
    QCOMPARE(rig.view.password(), QString());
    rig.passwords.answer(2);
    QCOMPARE(rig.view.password(), "stored-pass");

    // The user's own typing wins over a late answer.
    rig.view.chooseNetwork(2);
    // Request 3 is still open at this point, and its answer would otherwise write attic-pass over
    // what was typed.
    rig.view.setPassword(QStringLiteral("typed-by-hand"));
    rig.passwords.answer(3);
    QCOMPARE(rig.view.password(), "typed-by-hand");

    // The divider is not a choice.
    rig.view.chooseNetwork(3);
    // After three networks at 0 to 2 the divider sits at 3. Choosing it changes nothing, so Attic
    // stays.
    QCOMPARE(rig.view.network(), "Attic");
}

void DisplaySetupViewTest::openAndOtherNetworks()
{
    ViewRig rig;
    rig.view.opened();
    rig.toForm();
    rig.listNetworks(networksJson({{"Cafe", false}, {"Home", true}}));
    rig.passwords.answerAll();
    // No password is stored, so the first network is taken, and being open it can be sent with an
    // empty password.
    QCOMPARE(rig.view.network(), "Cafe");
    QVERIFY(!rig.view.asksPassword());
    QVERIFY(!rig.view.asksNetworkName());
    QVERIFY(rig.view.canSend());

    // Two networks at 0 and 1, the divider at 2, so the entry for typing a name is at 3.
    rig.view.chooseNetwork(3); // Other…
    QVERIFY(rig.view.asksNetworkName());
    QVERIFY(rig.view.asksPassword());
    // Both the name and the password are still missing here.
    QVERIFY(!rig.view.canSend());
    rig.view.setTypedNetwork(QStringLiteral("Attic"));
    // Seven characters are one too few even with a name in place; the eighth completes the form.
    rig.view.setPassword(QStringLiteral("1234567"));
    QVERIFY(!rig.view.canSend());
    rig.view.setPassword(QStringLiteral("12345678"));
    QVERIFY(rig.view.canSend());
    // The caption follows the typed name, not just names chosen from the list.
    QVERIFY(rig.view.caption().endsWith(QStringLiteral("connection show 'Attic'")));
}

void DisplaySetupViewTest::sendTrimsNameAndFeedButNotThePassword()
{
    // One way to fill in the form, and the exact JSON object the display must then receive.
    struct Case {
        QByteArray networks;
        int choice; // -1: Other…
        QString typed, password, feed;
        QJsonObject sent;
    };
    const QList<Case> cases{
        {networksJson({{"Home", true}}), 0, {}, QStringLiteral(" pass word "), QStringLiteral("\thttp://10.0.0.2:8765 "),
         QJsonObject{{"ssid", "Home"}, {"pass", " pass word "}, {"feed", "http://10.0.0.2:8765"}}},
        // An open network gets no password, even one left in the field.
        {networksJson({{"Cafe", false}}), 0, {}, QStringLiteral("leftover-pass"), QStringLiteral("http://10.0.0.2:8765"),
         QJsonObject{{"ssid", "Cafe"}, {"pass", ""}, {"feed", "http://10.0.0.2:8765"}}},
        {networksJson({{"Cafe", false}}), -1, QStringLiteral(" Attic\t"), QStringLiteral("12345678"),
         QStringLiteral("http://10.0.0.2:8765"),
         QJsonObject{{"ssid", "Attic"}, {"pass", "12345678"}, {"feed", "http://10.0.0.2:8765"}}},
    };
    for (const Case &c : cases) {
        // Each case needs a rig of its own, because sentCredentials() joins everything ever
        // written to it.
        ViewRig rig;
        rig.view.opened();
        // opened() fills in the default feed, which setFeed replaces further down.
        QCOMPARE(rig.view.feed(), "http://192.168.1.5:8765");
        rig.toForm();
        rig.listNetworks(c.networks);
        rig.passwords.answerAll();
        // The entry for typing a name is the last one, so -1 turns into the size less one: with
        // Cafe, the divider and "Other…" that is 2.
        rig.view.chooseNetwork(c.choice < 0 ? rig.view.networkChoices().size() - 1 : c.choice);
        // The fields are set after the choice, because choosing a network changes the password. An
        // empty typed name leaves a listed choice as it is.
        rig.view.setTypedNetwork(c.typed);
        rig.view.setPassword(c.password);
        rig.view.setFeed(c.feed);
        rig.view.send();
        QCOMPARE(rig.sentCredentials(), c.sent);
    }

    // Nothing goes out while the form is not complete.
    ViewRig rig;
    rig.toForm();
    rig.listNetworks(networksJson({{"Home", true}}));
    rig.passwords.answerAll();
    // Five characters for a protected network: send() must then do nothing, neither write a byte
    // nor leave the form.
    rig.view.setPassword(QStringLiteral("short"));
    rig.view.send();
    QVERIFY(rig.central->written.isEmpty());
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Form);
}

void DisplaySetupViewTest::cancelWhileJoiningResumesScanning()
{
    ViewRig rig;
    rig.toJoining();
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Joining);
    // Getting this far has already started scans, so only the increase after going back counts.
    const int scans = rig.central->count(QStringLiteral("scan"));
    rig.view.backToPick();
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Pick);
    QCOMPARE(rig.central->count(QStringLiteral("scan")), scans + 1);
    // Going back also drops the connection to the display, and does so once.
    QCOMPARE(rig.central->count(QStringLiteral("cancel ") + kitchenId), 1);
}

void DisplaySetupViewTest::openingAfterDoneStartsOver()
{
    ViewRig rig;
    rig.toDone();
    // A feed changed by hand must not survive into the next setup: opened() puts back both the
    // first phase and the default.
    rig.view.setFeed(QStringLiteral("http://elsewhere:1"));
    rig.view.opened();
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Pick);
    QCOMPARE(rig.view.feed(), "http://192.168.1.5:8765");

    // The same rig goes through a whole setup a second time, now to leave it by done(), which asks
    // the window to close and resets the phase itself.
    rig.toDone();
    QSignalSpy closing(&rig.view, &DisplaySetupView::closeRequested);
    rig.view.done();
    QCOMPARE(closing.count(), 1);
    QCOMPARE(rig.view.phase(), DisplaySetup::Phase::Pick);
    // The display just set up is not offered again.
    QVERIFY(!rig.menu.shown());
}

// Loads see the saves asked for before them, and answer on this thread.
void DisplaySetupViewTest::backgroundSecretsKeepOrder()
{
    // The secrets object holds on to the store, so the store is declared first and destroyed last.
    MemorySecretStore store;
    BackgroundSecrets secrets(store);
    QObject context;
    std::optional<QHash<QString, QString>> found;
    WiFiPasswords &passwords = secrets;
    passwords.save(QStringLiteral("first-pass"), QStringLiteral("Home"));
    // The load follows the save without any wait, so Home is found only if the background work
    // keeps its order. Attic has no password and is absent from the answer rather than empty.
    passwords.load({QStringLiteral("Attic"), QStringLiteral("Home")}, &context,
                   [&found, &context](const QHash<QString, QString> &answer) {
                       // Checked inside the callback, since the lookup may run elsewhere but the
                       // answer must arrive on the thread of its context.
                       QCOMPARE(QThread::currentThread(), context.thread());
                       found = answer;
                   });
    QTRY_VERIFY(found.has_value());
    QCOMPARE(*found, (QHash<QString, QString>{{"Home", "first-pass"}}));

    // No answer for a context that is gone.
    bool answered = false;
    {
        // This object dies at the closing brace, before the event loop runs again, so its answer
        // can only come too late.
        QObject gone;
        passwords.load({QStringLiteral("Home")}, &gone, [&answered](const QHash<QString, QString> &) { answered = true; });
    }
    found.reset();
    // This later load serves as a marker: answers keep their order, so once it has arrived, one
    // for the lost context would have arrived as well.
    passwords.load({QStringLiteral("Home")}, &context, [&found](const QHash<QString, QString> &answer) { found = answer; });
    QTRY_VERIFY(found.has_value());
    QVERIFY(!answered);
}

QTEST_GUILESS_MAIN(DisplaySetupViewTest)
#include "tst_displaysetupview.moc"
