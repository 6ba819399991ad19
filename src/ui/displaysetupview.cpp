/*
 * Holds the setup window's form and presents the setup's state to it. Changes in the setup are
 * passed on as one changed signal, after which the properties are read afresh. Picking a network,
 * by hand or automatically, can start a password lookup that answers later. m_edits counts the
 * user's form edits and resets, so an answer to an outdated question can be recognised and
 * dropped. send hands the finished form to the setup.
 */
#include "displaysetupview.h"

#include "displaysetup.h"
#include "displaysetuptexts.h"
#include "textrules.h"
#include "usertexts.h"
#include "wifipasswords.h"

#include <QVariantMap>

DisplaySetupView::DisplaySetupView(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    DisplaySetup *setup = m_parts.setup;
    // These need nothing but a re-read. networksChanged is connected separately because a new list
    // can also lead to an automatic choice.
    for (auto signal : {&DisplaySetup::nearbyChanged, &DisplaySetup::phaseChanged, &DisplaySetup::scanningNetworksChanged,
                        &DisplaySetup::targetChanged, &DisplaySetup::targetInfoChanged, &DisplaySetup::problemChanged,
                        &DisplaySetup::bluetoothProblemChanged})
        connect(setup, signal, this, &DisplaySetupView::changed);
    connect(setup, &DisplaySetup::networksChanged, this, &DisplaySetupView::onNetworksChanged);
    m_feed = setup->defaultFeed();
}

DisplaySetup::Phase DisplaySetupView::phase() const
{
    return m_parts.setup->phase();
}

QString DisplaySetupView::bluetoothProblem() const { return m_parts.setup->bluetoothProblem().value_or(QString()); }
QString DisplaySetupView::problem() const { return m_parts.setup->problem().value_or(QString()); }
QString DisplaySetupView::pickTitle() const { return DisplaySetupTexts::text(DisplaySetupTexts::pickTitle); }

QVariantList DisplaySetupView::displays() const
{
    QVariantList rows;
    for (const NearbyDisplay &display : m_parts.setup->nearby())
        rows.append(QVariantMap{{QStringLiteral("id"), display.id}, {QStringLiteral("name"), display.name}});
    return rows;
}

QString DisplaySetupView::setUpRowText() const { return DisplaySetupTexts::text(DisplaySetupTexts::setUpRow); }
QString DisplaySetupView::lookingText() const { return DisplaySetupTexts::text(DisplaySetupTexts::looking); }
QString DisplaySetupView::pickHelp() const { return DisplaySetupTexts::text(DisplaySetupTexts::pickHelp); }

QString DisplaySetupView::busyText() const
{
    // phaseText depends on the phase: here it names what the display is joining, while doneText
    // uses it as the settings page.
    switch (m_parts.setup->phase()) {
    case DisplaySetup::Phase::Connecting: return DisplaySetupTexts::connecting(m_parts.setup->target());
    case DisplaySetup::Phase::Joining: return DisplaySetupTexts::joining(m_parts.setup->phaseText());
    default: return {};
    }
}

QString DisplaySetupView::doneTitle() const { return DisplaySetupTexts::text(DisplaySetupTexts::doneTitle); }

QString DisplaySetupView::doneText() const
{
    if (m_parts.setup->phase() != DisplaySetup::Phase::Done)
        return {};
    return DisplaySetupTexts::doneText(m_parts.setup->phaseText());
}

QString DisplaySetupView::formHeader() const { return DisplaySetupTexts::formHeader(m_parts.setup->target()); }
QString DisplaySetupView::targetInfo() const { return m_parts.setup->targetInfo(); }

QVariantList DisplaySetupView::networkChoices() const
{
    return SettingsTexts::toVariant(DisplaySetupTexts::networkChoices(m_parts.setup->networks()));
}

int DisplaySetupView::networkIndex() const
{
    // The index is worked out anew from the current list, so the selection follows its network
    // when rows move.
    return SettingsTexts::indexOf(DisplaySetupTexts::networkChoices(m_parts.setup->networks()), m_network);
}

void DisplaySetupView::chooseNetwork(int index)
{
    const auto choices = DisplaySetupTexts::networkChoices(m_parts.setup->networks());
    // The index refers to the rows networkChoices builds now, so it is checked against a fresh
    // list; the divider cannot be chosen.
    if (index < 0 || index >= choices.size() || choices[index].divider)
        return;
    // Counted before the lookup starts, which makes answers to earlier lookups stale.
    ++m_edits;
    choose(choices[index].value.toString());
    if (m_network.isEmpty() || !m_parts.passwords)
        return;
    const quint64 edits = m_edits;
    const QString network = m_network;
    // The answer may come after the user has typed a password or picked another network. Either
    // raises m_edits, say from 4 to 5, and the answer that remembered 4 is dropped.
    m_parts.passwords->load({network}, this, [this, edits, network](const QHash<QString, QString> &found) {
        if (edits != m_edits || !found.contains(network))
            return;
        m_password = found.value(network);
        Q_EMIT changed();
    });
}

void DisplaySetupView::choose(const QString &network)
{
    m_network = network;
    // The old password belongs to the previous network and must not be sent with the new one.
    m_password.clear();
    Q_EMIT changed();
}

void DisplaySetupView::onNetworksChanged()
{
    Q_EMIT changed();
    chooseAutomatically();
}

void DisplaySetupView::chooseAutomatically()
{
    // A network already picked or typed is left alone, also when a new list arrives.
    if (!m_network.isEmpty() || !m_typedNetwork.isEmpty())
        return;
    const QList<WiFiNetwork> networks = m_parts.setup->networks();
    if (networks.isEmpty())
        return;
    const quint64 edits = m_edits;
    auto chooseFrom = [this, edits, networks](const QHash<QString, QString> &stored) {
        // The user chose meanwhile, or a newer list asks again.
        if (edits != m_edits || networks != m_parts.setup->networks() || !m_network.isEmpty()
            || !m_typedNetwork.isEmpty())
            return;
        if (const std::optional<QString> choice = DisplaySetupTexts::automaticChoice(networks, stored)) {
            // Network and password are set together before the signal. m_edits stays as it is,
            // since this is no user edit; a second automatic answer is stopped by m_network no
            // longer being empty.
            m_network = *choice;
            m_password = stored.value(*choice);
            Q_EMIT changed();
        }
    };
    // Without a password store the choice is made at once, and falls on the first network.
    if (!m_parts.passwords) {
        chooseFrom({});
        return;
    }
    QStringList names;
    for (const WiFiNetwork &network : networks)
        names << network.ssid;
    m_parts.passwords->load(names, this, chooseFrom);
}

void DisplaySetupView::setTypedNetwork(const QString &text)
{
    // Writing the same text back is no edit, so it neither cancels a lookup nor signals again.
    if (text == m_typedNetwork)
        return;
    ++m_edits;
    m_typedNetwork = text;
    Q_EMIT changed();
}

void DisplaySetupView::setPassword(const QString &text)
{
    if (text == m_password)
        return;
    ++m_edits;
    m_password = text;
    Q_EMIT changed();
}

void DisplaySetupView::setShowPassword(bool shown)
{
    if (shown == m_showPassword)
        return;
    m_showPassword = shown;
    Q_EMIT changed();
}

void DisplaySetupView::setFeed(const QString &text)
{
    if (text == m_feed)
        return;
    // m_edits is not raised here: the feed has no bearing on the network or password, so a lookup
    // under way stays valid.
    m_feed = text;
    Q_EMIT changed();
}

bool DisplaySetupView::asksPassword() const
{
    // The picker's choice is passed, not the typed name. For "Other…" that is empty, so a password
    // is asked for whatever is typed.
    return DisplaySetupTexts::needsPassword(m_parts.setup->networks(), m_network);
}

bool DisplaySetupView::canSend() const
{
    return DisplaySetupTexts::canSend(m_parts.setup->networks(), m_network, m_typedNetwork, m_password);
}

bool DisplaySetupView::scanningNetworks() const { return m_parts.setup->scanningNetworks(); }

QString DisplaySetupView::caption() const
{
    return UserTexts::wifiPasswordHint(m_parts.passwordLocation,
                                       DisplaySetupTexts::networkName(m_network, m_typedNetwork));
}

void DisplaySetupView::opened()
{
    DisplaySetup &setup = *m_parts.setup;
    // A finished setup goes back to the pick list; any other phase is kept, so reopening the
    // window does not interrupt a setup under way.
    if (setup.phase() == DisplaySetup::Phase::Done)
        setup.backToPick();
    setup.start();
    // The form starts afresh, as a new window's would; a list already there
    // is chosen from as if it had just arrived.
    ++m_edits;
    // With the edit count raised first, a lookup started before the window was reopened cannot
    // fill the cleared form.
    m_network.clear();
    m_typedNetwork.clear();
    m_password.clear();
    m_showPassword = false;
    m_feed = setup.defaultFeed();
    Q_EMIT changed();
    chooseAutomatically();
}

void DisplaySetupView::setUp(const QString &id)
{
    // An id no longer in the nearby list does nothing, as when the display went away before the
    // click.
    for (const NearbyDisplay &display : m_parts.setup->nearby()) {
        if (display.id == id) {
            m_parts.setup->connect(display);
            return;
        }
    }
}

void DisplaySetupView::backToPick() { m_parts.setup->backToPick(); }

void DisplaySetupView::done()
{
    m_parts.setup->backToPick();
    Q_EMIT closeRequested();
}

void DisplaySetupView::send()
{
    // Checked here as well, so a call made while the form is incomplete sends nothing.
    if (!canSend())
        return;
    // For an open network the password is sent empty, even if the field still holds text.
    const bool withPassword = asksPassword();
    m_parts.setup->send(DisplaySetupTexts::networkName(m_network, m_typedNetwork),
                        withPassword ? m_password : QString(), TextRules::trimSpacesAndTabs(m_feed));
}
