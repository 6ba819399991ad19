#pragma once

#include "displayactivity.h"
#include "displayboard.h"

#include <QDateTime>
#include <QString>

// One known display, as its latest request described it.
struct DisplayInfo {
    QString mac; // upper-cased; the display's identity
    QString name;
    QString version;
    QString ip;
    QDateTime lastSeen; // latest change recorded in this entry
    DisplayBoard board = DisplayBoard::waveshare;
    DisplayActivity activity; // progress or result of an update or reset on it

    friend bool operator==(const DisplayInfo &, const DisplayInfo &) = default;
};
