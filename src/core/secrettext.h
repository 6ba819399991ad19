#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>

// Overwrites a secret's characters before letting it go, so a password does
// not linger in freed memory.
//
// Qt shares string buffers between copies. Only a buffer that is not shared
// can be overwritten: detaching a shared one would wipe a fresh copy and
// leave the original as it was. So whoever keeps a secret keeps a copy of its
// own (copy()), and wipe() overwrites a buffer only when it is the last holder.
namespace SecretText {
// A copy in a buffer of its own, which wipe() can overwrite.
inline QString copy(const QString &text)
{
    return text.isEmpty() ? QString() : QString(text.constData(), text.size());
}

inline void wipe(QString &text)
{
    if (text.isDetached())
        std::fill(text.data(), text.data() + text.size(), QChar(u'\0'));
    text.clear();
}

inline void wipe(QByteArray &bytes)
{
    if (bytes.isDetached())
        std::fill(bytes.data(), bytes.data() + bytes.size(), '\0');
    bytes.clear();
}
}
