#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One play in the history.
struct HistoryItem {
    QString title;
    QString artist;
    QString album;
    QString source;
    QString zone;
    QString playedAt; // UTC, e.g. 2026-12-15T02:03:04Z

    QJsonObject toJson() const;
    bool operator==(const HistoryItem &) const = default;
};

// The history file: one JSON array of entries, newest first, each with exactly
// the six text members of HistoryItem.
class HistoryFile {
public:
    // The entries of a whole file, or nothing when it is not a history: not
    // a JSON array, or an entry that is not an object, lacks one of the six
    // members or has one that is not text. Any bytes are safe to pass.
    static std::optional<QList<HistoryItem>> parse(const QByteArray &bytes);
    static QByteArray encode(const QList<HistoryItem> &items);

    // Writes bytes to path atomically (a temporary file that then replaces
    // it), creating the folder first. False when any step failed; the old
    // file is then untouched.
    static bool save(const QString &path, const QByteArray &bytes);
    // A free name beside path for a file that is not a history:
    // "<path>.bad-<yyyyMMddTHHmmssZ>", with "-2", "-3"… when that is taken.
    static QString asideName(const QString &path, const QDateTime &now);
};
