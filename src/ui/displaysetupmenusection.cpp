/*
 * Keeps the panel's notice in step with the displays on offer and passes its two buttons on to the
 * setup. Both setup signals lead to refresh, which caches the line and visibility that the
 * properties return.
 */
#include "displaysetupmenusection.h"

#include "displaysetup.h"
#include "displaysetuptexts.h"

DisplaySetupMenuSection::DisplaySetupMenuSection(DisplaySetup &setup, QObject *parent)
    : QObject(parent)
    , m_setup(setup)
{
    connect(&m_setup, &DisplaySetup::nearbyChanged, this, &DisplaySetupMenuSection::refresh);
    connect(&m_setup, &DisplaySetup::offerChanged, this, &DisplaySetupMenuSection::refresh);
    refresh();
}

QString DisplaySetupMenuSection::title() const { return DisplaySetupTexts::text(DisplaySetupTexts::newDisplayFound); }
QString DisplaySetupMenuSection::notNowText() const { return DisplaySetupTexts::text(DisplaySetupTexts::notNow); }
QString DisplaySetupMenuSection::setUpText() const { return DisplaySetupTexts::text(DisplaySetupTexts::setUpMenu); }

void DisplaySetupMenuSection::refresh()
{
    const QList<NearbyDisplay> offered = m_setup.visibleNearby();
    const QString line = DisplaySetupTexts::offerLine(offered);
    // Signals only a visible difference; visibility is compared as well, since the text alone need
    // not tell an empty offer apart.
    if (line == m_offerLine && offered.isEmpty() != m_shown)
        return;
    m_shown = !offered.isEmpty();
    m_offerLine = line;
    Q_EMIT changed();
}

void DisplaySetupMenuSection::notNow()
{
    const QList<NearbyDisplay> offered = m_setup.visibleNearby();
    // Works on its own copy of the list, as dismissing can change what is visible.
    for (const NearbyDisplay &display : offered)
        m_setup.dismiss(display.id);
}

void DisplaySetupMenuSection::setUp()
{
    // The list is read before the signal, so whatever opening the window sets off cannot change
    // which display is connected. With several on offer, the user picks there.
    const QList<NearbyDisplay> offered = m_setup.visibleNearby();
    Q_EMIT openRequested();
    if (offered.size() == 1)
        m_setup.connect(offered.first());
}
