#pragma once

// What one fuzz input does to the displays' parsers; shared by the libFuzzer
// targets and the test that replays the kept corpus.

#include "manualclock.h"
#include "displayheader.h"
#include "displayregistry.h"
#include "displayrequests.h"
#include "firmwaremanifest.h"
#include "firmwareversion.h"

#include <QByteArray>

// A broken promise stops the run in every build, not only in debug builds.
#define DISPLAYS_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                                \
        if (!(condition))                                                                               \
            qFatal("broken: %s", #condition);                                                           \
    } while (false)

namespace DisplaysFuzz {

// A manifest from the website: whatever it names must be safe to use as a
// path in the firmware folder and as an address to fetch.
inline void manifestInput(const QByteArray &data)
{
    const auto manifest = FirmwareManifest::parse(data);
    if (!manifest)
        return;
    DISPLAYS_FUZZ_CHECK(FirmwareManifest::isPlainFileName(manifest->file));
    DISPLAYS_FUZZ_CHECK(!manifest->file.contains(QLatin1Char('/')) && manifest->file != QLatin1String(".."));
    DISPLAYS_FUZZ_CHECK(FirmwareManifest::isFetchableUrl(manifest->url));
    DISPLAYS_FUZZ_CHECK(FirmwareVersion::compare(manifest->version, manifest->version) == 0);
    DISPLAYS_FUZZ_CHECK(FirmwareVersion::compare(manifest->version, manifest->notes)
             == -FirmwareVersion::compare(manifest->notes, manifest->version));
}

// What a display sends: its header on every feed request, and the body of an
// error answer to an upload.
inline void displayInput(const QByteArray &data)
{
    const QString value = QString::fromUtf8(data);
    const auto header = DisplayHeader::parse(value);
    if (header)
        DISPLAYS_FUZZ_CHECK(!header->mac.isEmpty() && header->mac == header->mac.toUpper());
    ManualClock clock;
    DisplayRegistry registry(clock);
    registry.noteDisplay(value, QStringLiteral("192.168.1.20"));
    registry.noteDisplay(value, QStringLiteral("192.168.1.21"));
    DISPLAYS_FUZZ_CHECK(registry.displays().size() == (header ? 1 : 0));
    DISPLAYS_FUZZ_CHECK(registry.onlineDisplays().size() == registry.displays().size());

    const QString reason = DisplayRequests::reason(data);
    DISPLAYS_FUZZ_CHECK(reason.size() <= DisplayRequests::maxReasonBytes);
    for (QChar c : reason)
        DISPLAYS_FUZZ_CHECK(c.category() != QChar::Other_Control);
}

} // namespace DisplaysFuzz
