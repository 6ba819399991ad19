#pragma once

#include "sourceid.h"
#include "track.h"

#include <QString>
#include <optional>

// Turns the status script's line (fields separated by U+001F) into a Track.
class FieldLineReader {
public:
    // The text as a number: spaces and tabs trimmed, "," read as ".", the rest
    // must be one C-locale floating-point number; anything else gives 0.
    static double number(const QString &text);
    // number() truncated toward zero; 0 when not finite or outside 64 bits.
    static qint64 whole(const QString &text);

    // The track of a running player from the status script's result text (no
    // text reads as an empty line, whose state is "unknown").
    static Track read(SourceID source, const std::optional<QString> &resultText);
};
