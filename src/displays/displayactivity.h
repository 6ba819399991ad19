#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// What is under way on a display, or how the latest update or reset ended.
// A kind and its detail; text() turns it into what the user, the control
// socket and the feed read.
struct DisplayActivity {
    Q_GADGET
public:
    enum class Kind {
        idle,           // nothing to show
        updating,       // the image is being sent
        restarting,     // the display took the image; waiting for it to poll with the new version
        updated,        // it came back with another version
        notConfirmed,   // it did not come back with another version in time; detail: the version it reports
        updatePassword, // it has a web password and refused the image
        updateFailed,   // detail: the reason
        resetting,      // the reset was asked for
        resetPassword,  // it has a web password and refused the reset
        notReachable,   // the reset got no answer; detail: the transport error
        resetFailed,    // detail: the HTTP status code
    };
    Q_ENUM(Kind)

    Kind kind = Kind::idle;
    QString detail;

    static DisplayActivity of(Kind kind, const QString &detail = {}) { return DisplayActivity{kind, detail}; }

    // The status text in English, "" when idle: what the control socket's
    // JSON and the feed carry.
    QString text() const;
    // The same in the session's language, for a person to read.
    QString shownText() const;
    // An update under way or waiting for the display to come back: it is not
    // updated or reset again meanwhile.
    bool isBusy() const { return kind == Kind::updating || kind == Kind::restarting; }

    friend bool operator==(const DisplayActivity &, const DisplayActivity &) = default;
};

Q_DECLARE_METATYPE(DisplayActivity)
