#!/usr/bin/env python3
"""Push delay of the real lumasong binary for track changes made in a real source.

  push_latency.py NAME PORT ROUNDS mpris BUS_NAME    skips tracks with MPRIS Next
  push_latency.py NAME PORT ROUNDS roon COMMAND_FIFO  writes "play <title>" to the fake Core

For each track change three clients watch the feed on 127.0.0.1:PORT:
- a poller asks plain "/now" over and over (the feed closes every connection,
  so each poll is a new connection, started 1 ms after the previous one or as
  soon as it is answered when that takes longer) and notes when it first sees
  the new title;
- a client held in "/now?wait=30&since=<revision>" which, like a display, asks
  again with the new revision when an answer is not the new track yet;
- a client on "/events", open through all rounds.
Printed per source: the push delay, (time the long poll / event had the new
title) - (time the poller first saw it), and the times from the change command.
The poller sees a change up to one poll period after it happened, so a push
delay is exact only to about that period (printed too); it can be negative.
An upper bound needs no such allowance: "/now" changed after the start of the
last poll that still showed the old title, so (arrival) - (that start) is at
least the true delay; it is printed as "at most".
Everything is single-threaded on one selector, so every time is taken the
moment the client has the whole answer.
"""
import json, selectors, socket, statistics, subprocess, sys, time

name, port, rounds, mode, target = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
POLL_PERIOD = 0.001
POLL_LEAD = 0.01
ROUND_LIMIT = 5.0
WATCHED = ("command", "poll", "long poll", "event")


def request(path):
    return ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (path, port)).encode()


def split_answer(data):
    """(ETag, JSON body) of a whole answer."""
    head, _, body = data.partition(b"\r\n\r\n")
    etag = ""
    for line in head.split(b"\r\n")[1:]:
        key, _, value = line.partition(b":")
        if key.strip().lower() == b"etag":
            etag = value.strip().strip(b'"').decode()
    try:
        return etag, json.loads(body)
    except ValueError:
        return etag, {}


def fetch(path):
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    s.sendall(request(path))
    data = b""
    while chunk := s.recv(65536):
        data += chunk
    s.close()
    return split_answer(data)


class Exchange:
    """One request on a new non-blocking connection, read up to the close."""

    def __init__(self, sel, path, role):
        self.sock = socket.socket()
        self.sock.setblocking(False)
        self.sock.connect_ex(("127.0.0.1", port))
        self.out = request(path)
        self.data = b""
        self.role = role
        self.sel = sel
        sel.register(self.sock, selectors.EVENT_WRITE, self)

    def ready(self, events):
        """True once the whole answer is in."""
        if events & selectors.EVENT_WRITE:
            sent = self.sock.send(self.out)
            self.out = self.out[sent:]
            if not self.out:
                self.sel.modify(self.sock, selectors.EVENT_READ, self)
            return False
        chunk = self.sock.recv(65536)
        self.data += chunk
        if chunk:
            return False
        self.close()
        return True

    def close(self):
        self.sel.unregister(self.sock)
        self.sock.close()


class EventStream:
    """The "/events" connection: yields the JSON of each event as it completes."""

    def __init__(self, sel):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.sendall(request("/events"))
        self.buffer = b""
        self.head_done = False
        self.sock.setblocking(False)
        self.role = "events"
        sel.register(self.sock, selectors.EVENT_READ, self)

    def ready(self, _events):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise SystemExit("%s: the event stream closed" % name)
        self.buffer += chunk
        if not self.head_done and b"\r\n\r\n" in self.buffer:
            self.buffer = self.buffer.split(b"\r\n\r\n", 1)[1]
            self.head_done = True
        found = []
        while self.head_done and b"\n\n" in self.buffer:
            event, self.buffer = self.buffer.split(b"\n\n", 1)
            for line in event.split(b"\n"):
                if line.startswith(b"data:"):
                    try:
                        found.append(json.loads(line[5:]))
                    except ValueError:
                        pass
        return found


commands = open(target, "w", buffering=1) if mode == "roon" else None
dbus_senders = []


def change_track(round_number):
    if mode == "roon":
        commands.write("play Bench %d\n" % round_number)
        return
    # Without --print-reply dbus-send expects no answer and exits at once.
    dbus_senders.append(subprocess.Popen(
        ["dbus-send", "--session", "--type=method_call", "--dest=" + target, "/org/mpris/MediaPlayer2",
         "org.mpris.MediaPlayer2.Player.Next"]))


def one_change(sel, stream, round_number):
    """Times of one change: {"command", "poll", "long poll", "event"} in seconds, and poll periods."""
    etag, now = fetch("/now?wait=0")
    old = now.get("title", "")
    is_new = lambda track: track.get("title", "") not in ("", old)
    held = Exchange(sel, "/now?wait=30&since=" + etag, "long poll")
    # Held by then. A player may still report something of the last change
    # (a position, a state); the client then waits on the newer revision.
    deadline = time.monotonic() + 0.05
    while time.monotonic() < deadline:
        for key, events in sel.select(timeout=max(0.0, deadline - time.monotonic())):
            if key.data is held and held.ready(events):
                etag, track = split_answer(held.data)
                old = track.get("title", "") or old
                held = Exchange(sel, "/now?wait=30&since=" + etag, "long poll")
            if key.data is stream:
                key.data.ready(events)

    # The poller starts a little before the change so that its pace is steady.
    times, polls = {}, []
    poll, poll_started = Exchange(sel, "/now", "poll"), time.monotonic()
    next_poll = poll_started + POLL_PERIOD
    command_at = poll_started + POLL_LEAD
    last_old_start, round_start = None, poll_started
    while len(times) < len(WATCHED):
        now_s = time.monotonic()
        if "command" not in times and now_s >= command_at:
            times["command"] = now_s
            change_track(round_number)
        if now_s - round_start > ROUND_LIMIT:
            break
        polling = "poll" not in times
        if poll is None and polling and now_s >= next_poll:
            poll, poll_started, next_poll = Exchange(sel, "/now", "poll"), now_s, now_s + POLL_PERIOD
        due = [next_poll] if poll is None and polling else []
        if "command" not in times:
            due.append(command_at)
        wait = max(0.0, min(due) - now_s) if due else 0.1
        if wait < 0.002:
            wait = 0  # epoll sleeps whole milliseconds: spin through the last stretch
        for key, events in sel.select(timeout=wait):
            at = time.monotonic()
            client = key.data
            if client is stream:
                if "event" not in times and any(is_new(track) for track in stream.ready(events)):
                    times["event"] = at
            elif client.ready(events):
                answer_etag, track = split_answer(client.data)
                if client is poll:
                    poll = None
                    polls.append((poll_started, at))
                    if is_new(track):
                        times["poll"] = at
                    elif "command" in times:
                        last_old_start = poll_started
                elif is_new(track):
                    times["long poll"] = at
                else:  # a change on the way to the new track (a display would ask again)
                    held = Exchange(sel, "/now?wait=30&since=" + answer_etag, "long poll")
    for client in (poll, held):
        if client is not None and client.sock.fileno() >= 0:
            client.close()
    # The feed's "/now" changed after the command and after the last poll that
    # still showed the old title had begun.
    if "command" in times:
        times["change at the latest"] = max(times["command"], last_old_start or 0)
    return times, polls


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def figures(values):
    ms = [v * 1000 for v in values]
    return "median %6.2f ms, p99 %6.2f ms, worst %6.2f ms" % (
        statistics.median(ms), percentile(ms, 99), max(ms))


def main():
    sel = selectors.DefaultSelector()
    stream = EventStream(sel)
    pushed = ("long poll", "event")
    delays, bounds = {c: [] for c in pushed}, {c: [] for c in pushed}
    from_command = {c: [] for c in ("poll",) + pushed}
    polls, missed = [], 0
    for i in range(rounds):
        times, round_polls = one_change(sel, stream, i)
        polls += round_polls
        if any(key not in times for key in WATCHED):
            missed += 1
        else:
            for client in pushed:
                delays[client].append(times[client] - times["poll"])
                bounds[client].append(times[client] - times["change at the latest"])
            for client in from_command:
                from_command[client].append(times[client] - times["command"])
        time.sleep(0.3)
        for sender in dbus_senders:
            sender.wait()
        dbus_senders.clear()
    if not delays["event"]:
        raise SystemExit("%s: no track change reached every client within %.0f s" % (name, ROUND_LIMIT))
    starts = sorted(start for start, _ in polls)
    every = statistics.median(b - a for a, b in zip(starts, starts[1:]) if b - a < 0.1) * 1000
    answered = statistics.median(end - start for start, end in polls) * 1000
    print("%s: %d changes%s; poller: a new connection every %.2f ms, answered in %.2f ms (medians)"
          % (name, len(delays["event"]), ", %d missed" % missed if missed else "", every, answered))
    print("  push delay = arrival - when the poller first saw the new title in /now:")
    print("    long poll     %s" % figures(delays["long poll"]))
    print("    event stream  %s" % figures(delays["event"]))
    print("  push delay at most = arrival - start of the last poll that still saw the old title:")
    print("    long poll     %s" % figures(bounds["long poll"]))
    print("    event stream  %s" % figures(bounds["event"]))
    print("  from the change command (%s):" % ("MPRIS Next" if mode == "mpris" else "\"play\" line to the Core"))
    print("    /now (poller) %s" % figures(from_command["poll"]))
    print("    long poll     %s" % figures(from_command["long poll"]))
    print("    event stream  %s" % figures(from_command["event"]))


main()
