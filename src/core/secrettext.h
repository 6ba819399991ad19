#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>

// Overwrites a secret's characters before letting it go, so a password does
// not linger in freed memory.
namespace SecretText {
inline void wipe(QString &text)
{
    text.detach();
    std::fill(text.begin(), text.end(), QChar(u'\0'));
    text.clear();
}

inline void wipe(QByteArray &bytes)
{
    bytes.detach();
    std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}
}
