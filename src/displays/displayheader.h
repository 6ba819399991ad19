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

    // None when the value is to be ignored entirely.
    static std::optional<DisplayHeader> parse(const QString &value);
};
