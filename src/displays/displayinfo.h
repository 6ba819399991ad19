#pragma once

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
    QString status; // progress or result of an action on it; "" when none

    friend bool operator==(const DisplayInfo &, const DisplayInfo &) = default;
};
