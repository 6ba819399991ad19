#pragma once

#include <QByteArray>
#include <optional>

// Turns the encoded bytes of a cover picture, in any format Qt reads, into the
// small JPEG the feed serves. Safe for any bytes: whatever is not a picture of
// a sensible size gives nothing. Thread-safe; runs off the main thread.
class CoverThumbnail {
public:
    static constexpr int maxSide = 640;
    static constexpr int jpegQuality = 86;
    // More than this is not a cover (and would cost too much to decode).
    static constexpr qint64 maxInputBytes = 16 * 1024 * 1024;
    // A picture may declare any size in a few bytes of header; larger ones are
    // refused before decoding so a small file cannot exhaust memory.
    static constexpr int maxDeclaredSide = 16384;
    static constexpr qint64 maxDeclaredPixels = 40'000'000;
    // What any one decode may allocate, in MiB.
    static constexpr int allocationLimitMiB = 192;

    static std::optional<QByteArray> make(const QByteArray &encoded);
};
