/*
 * Turns the firmware store's state into lists and strings ready to show, and passes the user's
 * actions back to the store. No store state is cached here: the getters read it afresh, and three
 * store signals are folded into the one changed signal that makes bindings read again. A row
 * carries its display's mac, and update, remove and reset look the display up by it once more, so
 * an action works on the store's present entry, not on what the row showed.
 */
#include "displaysmodel.h"

#include "displaystexts.h"
#include "firmwarereleases.h"
#include "firmwarestore.h"

#include <QDesktopServices>
#include <QVariantMap>

DisplaysModel::DisplaysModel(FirmwareStore &store, QUrl websiteBase, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_website(std::move(websiteBase))
{
    connect(&m_store, &FirmwareStore::displaysChanged, this, &DisplaysModel::changed);
    connect(&m_store, &FirmwareStore::releasesChanged, this, &DisplaysModel::changed);
    connect(&m_store, &FirmwareStore::checkStatusChanged, this, &DisplaysModel::changed);
}

QVariantList DisplaysModel::firmware() const
{
    QVariantList lines;
    // Every board gets a line, also one without a release: its empty version becomes "none yet".
    for (DisplayBoard board : DisplayBoards::all()) {
        const auto release = m_store.release(board);
        lines.append(QVariantMap{
            {QStringLiteral("label"), DisplaysTexts::firmwareLabel(board)},
            {QStringLiteral("value"), DisplaysTexts::firmwareValue(release ? std::optional(release->version) : std::nullopt)}});
    }
    return lines;
}

QString DisplaysModel::checkStatus() const
{
    return FirmwareReleases::shownStatus(m_store.checkStatus());
}

QVariantList DisplaysModel::rows() const
{
    QVariantList rows;
    for (const DisplayInfo &display : m_store.displays()) {
        // Stays empty unless the store both reports an update for this display and has a release
        // for its board. An empty value means the row names no newer version and offers no update.
        std::optional<QString> available;
        if (m_store.updateAvailable(display)) {
            if (const auto release = m_store.release(display.board))
                available = release->version;
        }
        const DisplaysTexts::Row row = DisplaysTexts::row(display, available);
        rows.append(QVariantMap{{QStringLiteral("mac"), display.mac},
                                {QStringLiteral("name"), row.name},
                                {QStringLiteral("page"), row.page},
                                {QStringLiteral("glyph"), row.glyph},
                                {QStringLiteral("info"), row.info},
                                {QStringLiteral("warning"), row.warning},
                                {QStringLiteral("canUpdate"), row.canUpdate},
                                {QStringLiteral("canRemove"), row.canRemove},
                                {QStringLiteral("canReset"), row.canReset},
                                {QStringLiteral("resetTitle"), row.resetTitle}});
    }
    return rows;
}

QString DisplaysModel::updateAllLabel() const { return DisplaysTexts::updateAllLabel(m_store.updatableCount()); }
QString DisplaysModel::setupPrompt() const { return DisplaysTexts::text(DisplaysTexts::setupPrompt); }
QString DisplaysModel::noDisplays() const { return DisplaysTexts::text(DisplaysTexts::noDisplays); }
QString DisplaysModel::caption() const { return DisplaysTexts::caption(m_website); }
QUrl DisplaysModel::firmwarePage() const { return DisplaysTexts::firmwarePage(m_website); }
QString DisplaysModel::resetHelp() const { return DisplaysTexts::text(DisplaysTexts::resetHelp); }
QString DisplaysModel::resetMessage() const { return DisplaysTexts::text(DisplaysTexts::resetMessage); }

void DisplaysModel::check() { m_store.check(); }

void DisplaysModel::update(const QString &mac)
{
    // A row can outlive its display in the store. When the lookup finds nothing, the call does
    // nothing; remove and reset work the same way.
    if (const auto display = m_store.display(mac))
        m_store.update(*display);
}

void DisplaysModel::updateAll() { m_store.updateAll(); }

void DisplaysModel::remove(const QString &mac)
{
    if (const auto display = m_store.display(mac))
        m_store.remove(*display);
}

void DisplaysModel::reset(const QString &mac)
{
    if (const auto display = m_store.display(mac))
        m_store.reset(*display);
}

void DisplaysModel::openLink(const QUrl &url) const
{
    // Only web links reach the desktop; file and custom schemes are dropped silently. QUrl
    // lower-cases the scheme, so a link written with "HTTPS" passes too.
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(url);
}
