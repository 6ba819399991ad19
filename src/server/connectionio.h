#pragma once

#include "httprequest.h"

#include <QString>
#include <optional>

// What the connection table asks of the world outside it: the descriptor
// calls, the event loop's readiness watches and the answering side. The
// listener implements it over sockets; tests and the fuzzer over a script.
class ConnectionIo {
public:
    // Outcomes of receive() and transmit() other than a byte count; receive()
    // gives 0 at the end of input.
    static constexpr qint64 wouldBlock = -1;
    static constexpr qint64 failed = -2;

    enum class Readiness { readable, writable };

    virtual ~ConnectionIo() = default;

    virtual qint64 receive(int fd, char *into, qint64 size) = 0;
    virtual qint64 transmit(int fd, const char *from, qint64 size) = 0;
    // While on, the table's readable(id) or writable(id) is called whenever the descriptor is ready.
    virtual void watch(quint64 id, int fd, Readiness readiness, bool on) = 0;
    // The peer's address as the display registry records it, if it can be had.
    virtual std::optional<QString> clientAddress(int fd) = 0;
    // A complete request head; its answer comes back through ConnectionTable::answer(id, …).
    virtual void handOff(quint64 id, const HttpRequest &request, const std::optional<QString> &clientAddress) = 0;
    // The connection is over: drop its watches and close the descriptor. Never
    // called while an event handler of the table is still running.
    virtual void release(quint64 id, int fd) = 0;
    // A connection held open for the answering side closed without being
    // finished by it (the client went away, stalled, or was already gone when
    // the hold came). The answering side forgets it; later calls for it are ignored.
    virtual void dropped(quint64 id) = 0;
    // A handed-off connection closed before its answer came (evicted, timed
    // out or failed): the answering side may skip rendering it.
    virtual void abandoned(quint64 id) { Q_UNUSED(id); }
};
