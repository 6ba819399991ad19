#pragma once

#include "displayboard.h"

#include <QString>
#include <optional>

// What a display says about itself in the header of every feed request:
// "name;version;MAC[;board]".
struct DisplayHeader {
    QString name;
    QString version;
    QString mac; // upper-cased
    DisplayBoard board = DisplayBoard::waveshare;

    // Name, version and MAC address are cut to this many characters: any host
    // can send the header, and what is kept of it is shown and served.
    static constexpr qsizetype maxFieldLength = 64;

    // None when the value is to be ignored entirely.
    static std::optional<DisplayHeader> parse(const QString &value);
};
