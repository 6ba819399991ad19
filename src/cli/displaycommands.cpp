/*
 * Carries out shell requests about displays by calling the firmware store and reporting its state
 * as text. run() picks the action; listing and removing finish at once, while updates, resets and
 * firmware checks start work in the store and then wait for its signals. Waiting hangs on a watch
 * object owned by the request's context, so a dropped connection ends the reporting, though
 * nothing here cancels the work. After starting an update or reset, the code reads the display's
 * activity back to learn whether it really began.
 */
#include "displaycommands.h"

#include "firmwarereleases.h"
#include "firmwarestore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMap>
#include <QPointer>
#include <memory>

namespace {

// Both names() and run() use these, so a new command has to be added in both places.
const QString listCommand = QStringLiteral("list-displays");
const QString updateCommand = QStringLiteral("update-display");
const QString resetCommand = QStringLiteral("reset-display");
const QString removeCommand = QStringLiteral("remove-display");
const QString checkCommand = QStringLiteral("check-firmware");

using Kind = DisplayActivity::Kind;

// Looks the display up afresh, so it sees what a store call has just changed. An unknown display
// counts as idle, which callers take as "did not start".
Kind activityOf(const FirmwareStore &store, const QString &mac)
{
    const auto display = store.display(mac);
    return display ? display->activity.kind : Kind::idle;
}

QString label(const DisplayInfo &display)
{
    return display.name + QStringLiteral(" (") + display.mac + QLatin1Char(')');
}

// Ends a wait on the store's signals; the watch may be the one running.
void stopWatching(const QObject *source, QObject *watch)
{
    // Disconnecting comes first because deleteLater() only acts once control is back in the event
    // loop; a signal arriving before that would otherwise run the handler again and finish twice.
    QObject::disconnect(source, nullptr, watch, nullptr);
    watch->deleteLater();
}

QString unknown(const QString &mac)
{
    return QCoreApplication::translate("DisplayCommands", "No display with the MAC address %1 is known.").arg(mac);
}

} // namespace

DisplayCommands::DisplayCommands(FirmwareStore &store)
    : m_store(store)
{
}

QStringList DisplayCommands::names()
{
    return {listCommand, updateCommand, resetCommand, removeCommand, checkCommand};
}

void DisplayCommands::run(const QJsonObject &request, QObject *context, Print print, Finish finish)
{
    // Both are dropped with the asking connection.
    const QPointer<QObject> guard(context);
    const Print guardedPrint = [guard, print](const QString &text) {
        if (guard)
            print(text);
    };
    const Finish guardedFinish = [guard, finish](int code) {
        if (guard)
            finish(code);
    };
    const QString command = request.value(QStringLiteral("command")).toString();
    // Upper-casing lets addresses be typed in either case and makes "all" match the "ALL" tested
    // below.
    const QString mac = request.value(QStringLiteral("mac")).toString().trimmed().toUpper();
    if (command == listCommand)
        list(request.value(QStringLiteral("json")).toBool(), guardedPrint, guardedFinish);
    else if (command == updateCommand && mac == QLatin1String("ALL"))
        updateAll(context, guardedPrint, guardedFinish);
    else if (command == updateCommand)
        update(mac, context, guardedPrint, guardedFinish);
    else if (command == resetCommand)
        reset(mac, context, guardedPrint, guardedFinish);
    else if (command == removeCommand)
        remove(mac, guardedPrint, guardedFinish);
    else if (command == checkCommand)
        check(context, guardedPrint, guardedFinish);
    else {
        guardedPrint(QCoreApplication::translate("DisplayCommands", "Unknown command: %1").arg(command));
        guardedFinish(failure);
    }
}

QString DisplayCommands::line(const DisplayInfo &display) const
{
    QString text = display.mac + QStringLiteral("  ") + display.name + QStringLiteral(" \u00b7 ")
        + DisplayBoards::shownName(display.board) + QStringLiteral(" \u00b7 v") + display.version
        + QStringLiteral(" \u00b7 ") + display.ip;
    if (m_store.updateAvailable(display))
        text += QStringLiteral(" \u00b7 ")
            + QCoreApplication::translate("DisplayCommands", "%1 available")
                  .arg(m_store.release(display.board)->version);
    if (display.activity.kind != Kind::idle)
        text += QStringLiteral(" \u00b7 ") + display.activity.shownText();
    if (!m_store.isOnline(display))
        text += QStringLiteral(" \u00b7 ") + QCoreApplication::translate("DisplayCommands", "offline");
    return text;
}

void DisplayCommands::list(bool json, const Print &print, const Finish &finish)
{
    // Tested before the empty list, so a script asking for JSON gets JSON even when there are no
    // displays.
    if (json) {
        print(QString::fromUtf8(QJsonDocument(m_store.displaysDocument(true)).toJson(QJsonDocument::Compact)));
    } else if (m_store.displays().isEmpty()) {
        print(QCoreApplication::translate("DisplayCommands", "No display has asked for the feed yet."));
    } else {
        for (const DisplayInfo &display : m_store.displays())
            print(line(display));
    }
    finish(success);
}

// Refuses or answers at once where there is nothing to start; otherwise follow() takes over and
// calls finish later. The release check has to precede the version check, whose message reads
// release->version.
void DisplayCommands::update(const QString &mac, QObject *context, const Print &print, const Finish &finish)
{
    const auto display = m_store.display(mac);
    if (!display) {
        print(unknown(mac));
        return finish(failure);
    }
    const QString board = DisplayBoards::shownName(display->board);
    const auto release = m_store.release(display->board);
    if (display->activity.isBusy()) {
        print(QCoreApplication::translate("DisplayCommands", "%1 is busy: %2")
                  .arg(label(*display), display->activity.shownText()));
        return finish(failure);
    }
    if (!release) {
        print(QCoreApplication::translate("DisplayCommands", "No %1 firmware has been downloaded yet.").arg(board));
        return finish(failure);
    }
    if (!m_store.updateAvailable(*display)) {
        print(QCoreApplication::translate("DisplayCommands", "%1 already runs %2; the newest %3 firmware is %4.")
                  .arg(label(*display), display->version, board, release->version));
        // Being up to date already is the wanted result, so this exits with 0.
        return finish(success);
    }
    m_store.update(*display);
    // Relies on the store setting the updating activity before update() returns; any other
    // activity here is taken as a failed start, and following it would wait for a change that may
    // not come.
    if (activityOf(m_store, mac) != Kind::updating) {
        print(QCoreApplication::translate("DisplayCommands",
                                          "The stored %1 firmware could not be used; check for firmware again.")
                  .arg(board));
        return finish(failure);
    }
    follow({mac}, Kind::updating, false, context, print, finish);
}

void DisplayCommands::updateAll(QObject *context, const Print &print, const Finish &finish)
{
    QStringList started;
    QStringList unused;
    // Taken before updateAll(), so that displays that fail to start can still be named afterwards.
    const QList<DisplayInfo> candidates = m_store.updatableDisplays();
    if (candidates.isEmpty()) {
        print(QCoreApplication::translate("DisplayCommands", "No display needs an update."));
        return finish(success);
    }
    m_store.updateAll();
    for (const DisplayInfo &display : candidates) {
        if (activityOf(m_store, display.mac) == Kind::updating)
            started.append(display.mac);
        else
            print(QCoreApplication::translate("DisplayCommands", "%1: the stored firmware could not be used")
                      .arg(label(display)));
    }
    if (started.isEmpty())
        return finish(failure);
    // One failed start fails the whole command, but the others are still followed to their end.
    // With three candidates and two started, the exit code is 1 even when both updates succeed.
    const bool allStarted = started.size() == candidates.size();
    follow(started, Kind::updating, true, context, print,
           [finish, allStarted](int code) { finish(allStarted ? code : failure); });
}

void DisplayCommands::reset(const QString &mac, QObject *context, const Print &print, const Finish &finish)
{
    const auto display = m_store.display(mac);
    if (!display) {
        print(unknown(mac));
        return finish(failure);
    }
    // Resetting is tested besides isBusy(), so a second reset is refused while one is under way.
    if (display->activity.isBusy() || display->activity.kind == Kind::resetting) {
        print(QCoreApplication::translate("DisplayCommands", "%1 is busy: %2")
                  .arg(label(*display), display->activity.shownText()));
        return finish(failure);
    }
    m_store.reset(*display);
    // As with an update, the activity must have changed by the time reset() returns, or the reset
    // counts as not started.
    if (activityOf(m_store, mac) != Kind::resetting) {
        print(QCoreApplication::translate("DisplayCommands", "The address of %1 cannot be used.").arg(label(*display)));
        return finish(failure);
    }
    follow({mac}, Kind::resetting, false, context, print, finish);
}

void DisplayCommands::remove(const QString &mac, const Print &print, const Finish &finish)
{
    const auto display = m_store.display(mac);
    if (!display) {
        print(unknown(mac));
        return finish(failure);
    }
    m_store.remove(*display);
    print(QCoreApplication::translate("DisplayCommands", "Removed %1 from the list.").arg(label(*display)));
    finish(success);
}

void DisplayCommands::check(QObject *context, const Print &print, const Finish &finish)
{
    auto *watch = new QObject(context);
    // Connected before check() is called, so a result signalled early is not missed. The status is
    // printed twice, once after the start and once at the end, and the exit code comes from
    // lastCheckSucceeded().
    QObject::connect(&m_store, &FirmwareStore::checkFinished, watch, [this, watch, print, finish] {
        print(FirmwareReleases::shownStatus(m_store.checkStatus()));
        stopWatching(&m_store, watch);
        finish(m_store.releases().lastCheckSucceeded() ? success : failure);
    });
    m_store.check();
    print(FirmwareReleases::shownStatus(m_store.checkStatus()));
}

// Every address must belong to a display still in the store, since the lookup is dereferenced
// unchecked; callers ensure this by first seeing it in the busy activity. The list must not be
// empty either, or finish waits for an unrelated change.
void DisplayCommands::follow(const QStringList &macs, DisplayActivity::Kind busy, bool named, QObject *context,
                             const Print &print, const Finish &finish)
{
    struct State {
        QMap<QString, QString> names;            // label of each display still followed
        QMap<QString, DisplayActivity> printed; // the activity printed last
        bool ok = true;
    };
    // Shared because the watch's handler outlives this call and has to keep its changes from one
    // signal to the next.
    auto state = std::make_shared<State>();
    const QString busyText = DisplayActivity::of(busy).shownText();
    for (const QString &mac : macs) {
        const DisplayInfo display = *m_store.display(mac);
        state->names.insert(mac, label(display));
        // Recorded as already printed, so the first signal does not repeat the line shown just
        // below.
        state->printed.insert(mac, DisplayActivity::of(busy));
        print(named ? label(display) + QStringLiteral(": ") + busyText : busyText);
    }
    auto *watch = new QObject(context);
    const bool resetting = busy == Kind::resetting;
    QObject::connect(&m_store, &FirmwareStore::displaysChanged, watch, [=, this] {
        // A copy of the keys, so entries can be removed from the map while looping.
        const QStringList followed = state->names.keys();
        for (const QString &mac : followed) {
            const auto display = m_store.display(mac);
            const QString prefix = named ? state->names.value(mac) + QStringLiteral(": ") : QString();
            if (!display) {
                print(prefix
                      + (resetting ? QCoreApplication::translate("DisplayCommands",
                                                                 "Reset to factory settings and removed from the list.")
                                   : QCoreApplication::translate("DisplayCommands", "Removed from the list.")));
                // Leaving the list is how a reset succeeds, but it makes an update fail.
                state->ok = state->ok && resetting;
                state->names.remove(mac);
                continue;
            }
            // The signal does not say which display changed, so unchanged ones are skipped here.
            if (display->activity == state->printed.value(mac))
                continue;
            print(prefix + display->activity.shownText());
            state->printed.insert(mac, display->activity);
            // Still in the same kind of activity but with new details, so it is printed and
            // followed further.
            if (display->activity.kind == busy)
                continue;
            // An update counts as done once the display restarts or reports updated. A reset that
            // ends in another activity while still listed has failed. With two updates, one
            // restarting and one ending otherwise, ok goes from true to false and stays there,
            // giving exit code 1.
            const bool updated = display->activity.kind == Kind::restarting || display->activity.kind == Kind::updated;
            state->ok = state->ok && !resetting && updated;
            state->names.remove(mac);
        }
        // Reached with an empty map once only, because the watch is disconnected before finish is
        // called.
        if (state->names.isEmpty()) {
            stopWatching(&m_store, watch);
            finish(state->ok ? success : failure);
        }
    });
}
