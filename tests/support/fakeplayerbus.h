#pragma once

// A PlayerBus double: answers from what the test sets, records every call,
// and can hold the answers until the test lets them go. Answers come through
// the event loop, as a real bus gives them.

#include "playerbus.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

class FakePlayerBus : public PlayerBus {
public:
    // The names on the bus; none: there is no bus.
    std::optional<QStringList> names = QStringList{};
    // Player interface properties by bus name (GetAll, and Get of one of them).
    QHash<QString, QVariantMap> properties;
    // Identity by bus name; a player without one fails the question.
    QHash<QString, QString> identities;
    // The unique name behind a bus name (default: one of its own).
    QHash<QString, QString> owners;
    // Every call to a player fails so, when set.
    std::optional<Error> failure;
    // What NameHasOwner answers.
    std::optional<bool> owned = true;
    // Hold the answers to player calls (GetAll, Get), or to commands (Set and methods).
    bool holdReads = false;
    bool holdCommands = false;

    // "ListNames", "GetAll <name>", "Get <name> <property>", "Set <name> <property> <value>",
    // "<Method> <name> <arguments…>", "NameHasOwner <name>".
    QStringList calls;

    qsizetype held() const { return m_held.size(); }
    // Lets the first n held answers go (all held so far when n < 0); calls
    // they lead to are held again.
    void release(qsizetype n = -1)
    {
        if (n < 0)
            n = m_held.size();
        while (!m_held.isEmpty() && n-- > 0) {
            const Held h = m_held.takeFirst();
            if (h.context)
                h.answer();
        }
    }
    qsizetype count(const QString &prefix) const
    {
        qsizetype n = 0;
        for (const QString &c : calls)
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }

    void listNames(QObject *context, std::function<void(std::optional<QStringList>)> done) override
    {
        calls << QStringLiteral("ListNames");
        answer(context, false, [names = names, done] { done(names); });
    }
    void nameHasOwner(const QString &name, QObject *context, std::function<void(std::optional<bool>)> done) override
    {
        calls << QStringLiteral("NameHasOwner ") + name;
        answer(context, false, [owned = owned, done] { done(owned); });
    }
    void getAll(const QString &busName, QObject *context, Done done) override
    {
        calls << QStringLiteral("GetAll ") + busName;
        answer(context, holdReads, [reply = reply(busName, properties.value(busName)), done] { done(reply); });
    }
    void get(const QString &busName, const QString &interface, const QString &property, int, QObject *context,
             Done done) override
    {
        calls << QStringLiteral("Get ") + busName + QLatin1Char(' ') + property;
        Reply r = reply(busName, properties.value(busName).value(property));
        if (interface == rootInterface && property == QLatin1String("Identity")) {
            r = reply(busName, identities.value(busName));
            if (!identities.contains(busName))
                r.error = Error::other;
        }
        answer(context, holdReads, [r, done] { done(r); });
    }
    void set(const QString &busName, const QString &property, const QVariant &value, QObject *context,
             Done done) override
    {
        calls << QStringLiteral("Set %1 %2 %3").arg(busName, property, value.toString());
        answer(context, holdCommands, [r = reply(busName, {}), done] { done(r); });
    }
    void call(const QString &busName, const QString &method, const QVariantList &arguments, QObject *context,
              Done done) override
    {
        QStringList words{method, busName};
        for (const QVariant &a : arguments)
            words << a.toString();
        calls << words.join(QLatin1Char(' '));
        answer(context, holdCommands, [r = reply(busName, {}), done] { done(r); });
    }

    void reportNameOwnerChanged(const QString &name) { Q_EMIT nameOwnerChanged(name); }
    void reportPropertiesChanged(const QStringList &changed) { Q_EMIT propertiesChanged(changed); }
    void reportSeeked() { Q_EMIT seeked(); }

private:
    struct Held {
        QPointer<QObject> context;
        std::function<void()> answer;
    };
    QList<Held> m_held;

    Reply reply(const QString &busName, const QVariant &value) const
    {
        Reply r;
        r.error = failure;
        if (!failure)
            r.value = value;
        r.sender = owners.value(busName, QStringLiteral(":") + busName);
        return r;
    }
    void answer(QObject *context, bool hold, std::function<void()> answer)
    {
        if (hold)
            m_held.append({context, std::move(answer)});
        else
            QTimer::singleShot(0, context, std::move(answer));
    }
};
