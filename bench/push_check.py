#!/usr/bin/env python3
"""Push figures for the feed benchmark, against lumasong_feed_bench on loopback.

  push_check.py PORT PID COMMANDS_FIFO FEED_OUT latency ROUNDS
  push_check.py PORT PID COMMANDS_FIFO FEED_OUT streams COUNT

latency: for each source (music, roon), ROUNDS track changes; for each, the
time from the source's report (the bench prints it) until a client held in
/now?wait=30&since=... and a client on /events have the new title.
streams: COUNT event streams and COUNT idle half-open connections at once;
the feed's memory and idle CPU with them, whether /now still answers, and how
long one change takes to reach every stream.
"""
import os, re, resource, selectors, socket, statistics, sys, time

port, pid, fifo, feed_out, mode, count = sys.argv[1:7]
port, pid, count = int(port), int(pid), int(count)
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
commands = open(fifo, "w", buffering=1)


def connect(request):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(request)
    return s


def get(target, extra=""):
    return ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\n" % (target, port, extra)).encode()


def read_all(s):
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return data
        data += chunk


def etag_of(answer):
    m = re.search(rb"\r\nETag: \"([^\"]+)\"", answer)
    return m.group(1).decode() if m else ""


def changed_times():
    with open(feed_out) as f:
        return [int(line.split()[2]) for line in f if line.startswith("changed ")]


def change(source, title):
    before = len(changed_times())
    commands.write("%s %s\n" % (source, title))
    for _ in range(500):
        times = changed_times()
        if len(times) > before:
            return times[before]
        time.sleep(0.002)
    raise SystemExit("the bench did not take the change")


def rss_kib():
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])


def cpu_seconds():
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def read_until(s, marker, deadline=10.0):
    data = b""
    end = time.monotonic() + deadline
    while marker not in data:
        s.settimeout(max(0.01, end - time.monotonic()))
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    return data


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def latency(rounds):
    for source in ("music", "roon"):
        change(source, "%s-start" % source)
        time.sleep(0.05)
        stream = connect(get("/events?source=%s" % source))
        read_until(stream, b"\n\n")
        since = etag_of(read_all(connect(get("/now?source=%s&wait=0" % source))))
        polls, events = [], []
        for i in range(rounds):
            title = "%s-%d" % (source, i)
            poll = connect(get("/now?source=%s&wait=30&since=%s" % (source, since)))
            time.sleep(0.05)  # held by now
            changed_at = change(source, title)
            answer = read_all(poll)
            polls.append((time.monotonic_ns() - changed_at) / 1e6)
            data = read_until(stream, title.encode())
            events.append((time.monotonic_ns() - changed_at) / 1e6)
            if title.encode() not in answer or title.encode() not in data:
                raise SystemExit("a change did not arrive")
            since = etag_of(answer)
            time.sleep(0.02)
        stream.close()
        for name, values in (("long poll", polls), ("event stream", events)):
            print("push latency, %s source, %s: median %.2f ms, p99 %.2f ms, worst %.2f ms (%d changes)"
                  % (source, name, statistics.median(values), percentile(values, 99), max(values), len(values)))


def streams(n):
    idle_rss = rss_kib()
    sel = selectors.DefaultSelector()
    opened = []
    for i in range(n):
        s = connect(get("/events?source=music"))
        opened.append(s)
    for s in opened:
        read_until(s, b"\n\n")
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ)
    half_open = [connect(b"GET /now HT") for _ in range(n)]
    time.sleep(1.0)
    rss = rss_kib()
    cpu_before, wall_before = cpu_seconds(), time.monotonic()
    time.sleep(10)
    cpu = (cpu_seconds() - cpu_before) / (time.monotonic() - wall_before) * 100
    t0 = time.monotonic()
    answer = read_all(connect(get("/now")))
    now_ms = (time.monotonic() - t0) * 1000
    ok = answer.startswith(b"HTTP/1.1 200 OK")
    # One change to every stream.
    changed_at = change("music", "to-all")
    waiting = set(opened)
    buffers = {}
    worst = 0
    while waiting:
        events = sel.select(timeout=10)
        if not events:
            break
        for key, _ in events:
            s = key.fileobj
            chunk = s.recv(65536)
            buffers[s] = buffers.get(s, b"") + chunk
            if b"to-all" in buffers[s] and s in waiting:
                waiting.discard(s)
                worst = (time.monotonic_ns() - changed_at) / 1e6
    print("%d event streams + %d idle half-open connections: feed memory %+.1f MB over idle (%.1f MB in all), "
          "CPU while idle %.2f %% of a core" % (n, n, (rss - idle_rss) / 1024, rss / 1024, cpu))
    print("  /now meanwhile: %s in %.1f ms" % ("200 OK" if ok else "NO ANSWER", now_ms))
    print("  one change reached %d of %d streams, the last after %.1f ms" % (n - len(waiting), n, worst))
    for s in opened + half_open:
        s.close()


latency(count) if mode == "latency" else streams(count)
