#!/usr/bin/python3
"""What a screen reader meets in the desktop app's windows.

Starts a private X server (Xvfb), a private session bus with the
accessibility bus behind it (at-spi2-core), and the screenshot harness in
--steps mode, which stops after each picture of the panel, the settings window
and the setup window in each phase. At each stop it reads the shown window over
AT-SPI and checks that:
  - every control has a non-empty name;
  - no label is empty or only a glyph;
  - nothing that is not shown is exposed (a hidden notice is not in the tree);
  - links are focusable controls.
Usage: accessibility_walk.py <lumasong_screenshots> <folder>
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unicodedata

harness, folder = sys.argv[1], sys.argv[2]
temp = tempfile.TemporaryDirectory(prefix="lumasong-a11y-")
os.chmod(temp.name, 0o700)
children = []


def stop_all():
    # Each runs in a process group of its own, with what it started (the bus
    # starts the accessibility bus and its registry).
    for process in reversed(children):
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)


def skip(reason):
    print("SKIP: " + reason)
    stop_all()
    sys.exit(77)


# A private X server: the display number comes back on a pipe.
read_end, write_end = os.pipe()
try:
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x4000x24",
                             "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
except FileNotFoundError:
    skip("Xvfb is not installed")
children.append(xvfb)
os.close(write_end)
with os.fdopen(read_end) as pipe:
    display = pipe.readline().strip()
if not display:
    skip("Xvfb did not start")

os.environ.update({"XDG_RUNTIME_DIR": temp.name, "HOME": temp.name, "XDG_CACHE_HOME": temp.name + "/cache",
                   "DISPLAY": ":" + display})
# A private session bus; it starts the accessibility bus when first asked.
bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
children.append(bus)
address = bus.stdout.readline().strip()
if not address:
    skip("dbus-daemon did not start")

os.environ.update({
    "DBUS_SESSION_BUS_ADDRESS": address,
    "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=/nonexistent/lumasong-a11y-system",
    "QT_QPA_PLATFORM": "xcb",
    "QT_QUICK_BACKEND": "software",
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    "QT_ACCESSIBILITY": "1",
    "NO_AT_BRIDGE": "0",
    "LANGUAGE": "en",
})

try:
    import pyatspi
except ImportError:
    skip("python3-pyatspi is not installed")

app_process = subprocess.Popen([harness, folder, "--steps"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True, start_new_session=True)
children.append(app_process)

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_LINK, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
}
LABELS = {pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC}
WINDOWS = {"panel": "Lumasong", "settings": "Lumasong Settings", "setup": "Set Up Display"}
# Controls that must be reached by Tab in a window, by their name.
LINKS = {"settings": ["lumasong.app", "Firmware downloads", "Hall"]}
# Controls that must not be in the tree of a step: hidden notices.
ABSENT = {
    "panel-light": ["Not Now", "Set Up…", "Update…"],
    "panel-empty-light": ["Not Now", "Set Up…", "Update…"],
}
PRESENT = {"panel-new-display-light": ["Not Now", "Set Up…"]}


def has_words(text):
    return any(unicodedata.category(c)[0] in "LN" for c in text)


def find_app():
    deadline = time.time() + 20
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name and "screenshots" in app.name:
                return app
        time.sleep(0.2)
    return None


def walk(node, path, found):
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        found.append((child, path + [child.getRoleName()]))
        walk(child, path + [child.getRoleName()], found)


def extents(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (box.x, box.y, box.width, box.height)
    except Exception:
        return None


def inside(node, frame_box):
    """Whether node lies in the window: Qt reports a control scrolled out of
    view as not visible, like a hidden one."""
    box = extents(node)
    if box is None or frame_box is None or box[2] <= 0 or box[3] <= 0:
        return True
    x, y, w, h = box
    fx, fy, fw, fh = frame_box
    return x < fx + fw and x + w > fx and y < fy + fh and y + h > fy


def check(step, app):
    problems = []
    title = WINDOWS[step.split("-")[0]]
    frames = [w for w in app if w is not None and w.name == title]
    if not frames:
        return ["no window named %r (windows: %s)" % (title, [w.name for w in app])]
    nodes = []
    walk(frames[0], [], nodes)
    frame_box = extents(frames[0])
    names = {}
    for node, path in nodes:
        role, name = node.getRole(), (node.name or "").strip()
        states = node.getState()
        where = "/".join(path[-3:])
        if not states.contains(pyatspi.STATE_VISIBLE) and inside(node, frame_box):
            problems.append("hidden but exposed: %s %r (%s)" % (node.getRoleName(), name, where))
            continue
        if role in INTERACTIVE:
            names.setdefault(name, []).append(states.contains(pyatspi.STATE_FOCUSABLE))
            if not name and role != pyatspi.ROLE_PASSWORD_TEXT:
                problems.append("control without a name: %s (%s)" % (node.getRoleName(), where))
        elif role in LABELS and not has_words(name):
            problems.append("label that is empty or only a glyph: %r (%s)" % (name, where))
    for link in LINKS.get(step.split("-")[0], []):
        if step.startswith("settings") and not any(names.get(link, [])):
            problems.append("link %r is not a focusable control" % link)
    for name in ABSENT.get(step, []):
        if name in names:
            problems.append("%r is exposed although it is not showing" % name)
    for name in PRESENT.get(step, []):
        if name not in names:
            problems.append("%r is missing" % name)
    return problems


def run():
    failures = []
    app = None
    steps = 0
    for line in app_process.stdout:
        if not line.startswith("shown "):
            continue
        step = line.split(" ", 1)[1].strip()
        if app is None:
            app = find_app()
            if app is None:
                skip("the app did not appear on the accessibility bus")
        time.sleep(0.3)  # let the tree follow the last change
        problems = check(step, app)
        steps += 1
        print("%s: %s" % (step, "ok" if not problems else "%d problems" % len(problems)))
        failures += ["%s: %s" % (step, p) for p in problems]
        app_process.stdin.write("next\n")
        app_process.stdin.flush()

    code = app_process.wait(60)
    for failure in failures:
        print("FAIL: " + failure)
    if steps == 0:
        print("FAIL: no window was shown")
    return 1 if failures or steps == 0 or code != 0 else 0


try:
    result = run()
finally:
    stop_all()
sys.exit(result)
