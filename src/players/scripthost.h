#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

// What a script run reported.
struct ScriptResult {
    // Set when the run failed. The number is a whole number when the failure
    // carries one; the message is text when it carries one.
    struct Error {
        QVariant number;
        QVariant message;
    };
    std::optional<Error> error;
    // The result's text (none when the result has no text form).
    std::optional<QString> text;
    // The result's raw bytes, and whether the result is a text value.
    QByteArray data;
    bool isText = false;

    static ScriptResult fromText(const QString &text)
    {
        ScriptResult r;
        r.text = text;
        r.data = text.toUtf8();
        r.isText = true;
        return r;
    }
    static ScriptResult fromData(const QByteArray &data)
    {
        ScriptResult r;
        r.data = data;
        return r;
    }
    static ScriptResult failure(qint64 number, const QString &message = {})
    {
        ScriptResult r;
        r.error = Error{QVariant(number), message.isEmpty() ? QVariant() : QVariant(message)};
        return r;
    }
};

// Runs scripts in a player application. Everything except the change signal is
// called on the players' serial script queue only, one call at a time, and may
// block that queue (never the main thread).
class ScriptHost : public QObject {
    Q_OBJECT
public:
    // A prepared script; what it holds is the host's business.
    class Script {
    public:
        virtual ~Script() = default;
    };

    using QObject::QObject;
    ~ScriptHost() override = default;

    // True when an application with this bundle identifier is installed.
    virtual bool isInstalled(const QString &bundleID) = 0;
    // Number of running instances of the application; 0 means not running.
    virtual int runningCount(const QString &bundleID) = 0;
    // Prepares a script text; nothing (with a description) when it does not compile.
    virtual std::unique_ptr<Script> compile(const QString &source, QString *error) = 0;
    virtual ScriptResult run(Script &script) = 0;

    // The name the player application goes by, as far as the host knows it
    // (it may remember a player that has quit); empty when it knows none.
    virtual QString playerName(const QString &bundleID)
    {
        Q_UNUSED(bundleID);
        return {};
    }

    // A poll asks several of the questions above in a row. Between these two
    // calls a host may answer them all from one look at the running players.
    virtual void beginPoll() {}
    virtual void endPoll() {}

Q_SIGNALS:
    // A player changed between polls (track, state, volume, appeared or quit).
    // Emitted on the host's own thread; empty bundleID means "some player".
    void playerChanged(const QString &bundleID);
};
