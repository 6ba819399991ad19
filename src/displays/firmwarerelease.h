#pragma once

#include <QString>

// The verified firmware kept for one board.
struct FirmwareRelease {
    QString version;
    QString notes;
    QString file;   // absolute path of the stored image
    QString sha256; // the digest it was verified against, lower case

    friend bool operator==(const FirmwareRelease &, const FirmwareRelease &) = default;
};
