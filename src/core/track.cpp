#include "track.h"

#include <QStringList>

Track Track::empty(SourceID source)
{
    return empty(Sources::rawValue(source));
}

Track Track::empty(const QString &source)
{
    Track t;
    t.source = source;
    t.state = TrackStates::notRunning;
    return t;
}

Track Track::stopped(const QString &source, const QString &zone)
{
    Track t = empty(source);
    t.state = TrackStates::stopped;
    t.zone = zone;
    return t;
}

QString Track::changeSignature() const
{
    const QString numbers = QString::number(trackNumber) + QLatin1Char('/') + QString::number(queueIndex)
        + QLatin1Char('/') + QString::number(queueRemaining.value_or(-1));
    const QStringList parts{source, state, title, artist, album, streamTitle, zone,
                            error.value_or(QString()), playlist, numbers};
    return parts.join(QChar(0x1F));
}
