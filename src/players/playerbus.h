#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

// The session bus as the players use it: the MPRIS calls and the signals
// that tell of a change. Every call is asynchronous and answers once, on the
// main thread, within its time-out; an answer is dropped when the context
// object given with the call is gone by then.
class PlayerBus : public QObject {
    Q_OBJECT
public:
    static constexpr int callTimeoutMs = 3000;
    static inline const QString busPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
    static inline const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
    static inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

    // How a call failed.
    enum class Error {
        gone, // the name has no owner, or the player dropped its object
        noReply, // no answer within the time-out
        disconnected,
        denied,
        other,
    };
    struct Reply {
        std::optional<Error> error;
        // The answer, with D-Bus types made plain (maps, lists, texts, numbers).
        QVariant value;
        // The unique name that answered.
        QString sender;
    };
    using Done = std::function<void(const Reply &)>;

    using QObject::QObject;

    // The names on the bus; nothing when there is no bus to ask.
    virtual void listNames(QObject *context, std::function<void(std::optional<QStringList>)> done) = 0;
    // Whether the name has an owner; nothing when the bus did not say.
    virtual void nameHasOwner(const QString &name, QObject *context, std::function<void(std::optional<bool>)> done) = 0;
    // Properties.GetAll of the player interface.
    virtual void getAll(const QString &busName, QObject *context, Done done) = 0;
    // Properties.Get of one property of an interface of the player object.
    virtual void get(const QString &busName, const QString &interface, const QString &property, int timeoutMs,
                     QObject *context, Done done) = 0;
    // Properties.Set of one property of the player interface.
    virtual void set(const QString &busName, const QString &property, const QVariant &value, QObject *context,
                     Done done) = 0;
    // A method of the player interface. SetPosition takes the track id as text.
    virtual void call(const QString &busName, const QString &method, const QVariantList &arguments, QObject *context,
                      Done done) = 0;

Q_SIGNALS:
    // A name on the bus changed its owner (a player appeared or quit).
    void nameOwnerChanged(const QString &name);
    // Some player's properties changed (names of the changed and invalidated ones).
    void propertiesChanged(const QStringList &properties);
    // Some player jumped to another position.
    void seeked();
};
