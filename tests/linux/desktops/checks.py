"""The checks every real desktop's GlobalShortcuts portal goes through with
the real helper: one table, run against any desktop that provides the small
interface below. Each desktop's own module (plasma5.py, ...) starts its
chain and calls main().

A desktop is an object with:
  name                   a short name for the messages, "plasma5-x11"
  demands_app_id         True if its portal refuses a session to a program without an app id
  start()                starts the chain: compositor or X server, private bus, the
                         portal and its backend; returns once GlobalShortcuts answers
  stop()                 ends everything start() started, the services the bus
                         activated among them (private_bus.Bus.stop does that)
  env()                  the environment the helper runs in: the bus, the display
  key(name, down)        a real key event: name is an X keysym name ("Control_L",
                         "Shift_L", "k", "l", "j"); returns once the desktop has it
  log()                  optional: the end of what the chain wrote, shown when a check fails
  prompts()              optional: how many times so far the desktop asked the user (opened
                         a dialog, or its settings) about an app's shortcuts
  components()           what the desktop stored of the apps' shortcuts (kglobalaccel's
                         components on Plasma), as a sorted list of strings; a second
                         run with the same hotkeys must leave it as it was
  before_write(text)     optional: called before each write to the helper, for a
                         desktop that must be readied for a bind (GNOME's stored shortcuts)
  configurable           True if its portal has GlobalShortcuts version 2 (ConfigureShortcuts)
  settings_opened(messages)  optional, where configurable: whether the desktop opened its
                         settings for APP_ID's shortcuts, from what it did or from the bus's
                         messages (Monitor's) since the configure
  change_key(shortcut, keys)  optional: binds the app's shortcut to other keys (names as
                         key() takes them) as the user would in the desktop's settings

The helper's lines are read with deadlines, never fixed sleeps: that a key
gave no press is shown by pressing another hotkey after it, whose press must
come next (the portal sends the signals in order).
"""

import json
import os
import queue
import subprocess
import sys
import threading
import time

from chain import Failure, wait_for

APP_ID = "org.example.HotkeyTest"
DEADLINE = 15.0  # seconds for any one line: a bind on a loaded CI machine
TRIGGER_WORD = "trigger"

# The hotkeys the checks use: VK, MODS, and the keys that press them.
CTRL, SHIFT, NOREPEAT = 0x2, 0x4, 0x4000
K = (75, CTRL | SHIFT, ["Control_L", "Shift_L", "k"])
L = (76, CTRL | SHIFT, ["Control_L", "Shift_L", "l"])
J = (74, CTRL | SHIFT, ["Control_L", "Shift_L", "j"])
# The keys a user picks instead of K in the desktop's settings.
M_KEYS = ["Control_L", "Shift_L", "m"]


class Helper:
    """The real main2 --serve, its lines read by a thread into a queue."""

    def __init__(self, main2, env, app_id, before_write=None):
        args = [main2, "--serve"] + (["--app-id", app_id] if app_id else [])
        full = dict(os.environ)
        full.update(env)
        full["MAIN2_BACKEND"] = "portal"
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=full)
        self.before_write = before_write
        self.lines = queue.Queue()
        self.triggers = {}
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\n"))
        self.lines.put(None)

    def write(self, text):
        if self.before_write is not None:
            self.before_write(text)
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def next_line(self, deadline=DEADLINE):
        """The next line that is no trigger line (those are kept in self.triggers)."""
        end = time.monotonic() + deadline
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                raise Failure("no line within %.0f s; lines so far: %r" % (deadline, self.seen))
            if line is None:
                raise Failure("the helper ended; lines so far: %r" % self.seen)
            self.seen.append(line)
            words = line.split(" ", 2)
            if words[0] == TRIGGER_WORD and len(words) == 3:
                self.triggers[int(words[1])] = words[2]
                continue
            return line

    def lines_until(self, done):
        """Reads the lines that have come, none of them a reply or an event but
        trigger lines, until done() holds; False if it does not yet."""
        while not done():
            try:
                line = self.lines.get(timeout=0.1)
            except queue.Empty:
                return False
            if line is None:
                raise Failure("the helper ended; lines so far: %r" % self.seen)
            self.seen.append(line)
            words = line.split(" ", 2)
            if words[0] != TRIGGER_WORD or len(words) != 3:
                raise Failure("expected a trigger line, got %r; lines so far: %r" % (line, self.seen))
            self.triggers[int(words[1])] = words[2]
        return True

    def expect(self, *wanted):
        for line in wanted:
            got = self.next_line()
            if got != line:
                raise Failure("expected %r, got %r; lines so far: %r" % (line, got, self.seen))

    def end(self):
        """Ends its input; it must exit 0 on its own."""
        self.proc.stdin.close()
        try:
            rc = self.proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("the helper went on after the end of its input")
        rest = []
        while True:
            line = self.lines.get(timeout=DEADLINE)
            if line is None:
                break
            if line.split(" ", 1)[0] != TRIGGER_WORD:
                rest.append(line)
        if rc != 0 or rest:
            raise Failure("the helper ended with status %d, lines %r, stderr %r" %
                          (rc, rest, self.proc.stderr.read().decode(errors="replace")))

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Monitor:
    """The bus's messages, as busctl monitor shows them, kept for a check to read."""

    def __init__(self, address):
        self.proc = subprocess.Popen(["busctl", "--address=" + address, "monitor", "--json=short"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.messages = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            try:
                message = json.loads(raw)
            except ValueError:
                continue
            with self.lock:
                self.messages.append(message)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def tap(desktop, keys):
    """Presses the keys in order and lets them go in reverse."""
    for name in keys:
        desktop.key(name, True)
    for name in reversed(keys):
        desktop.key(name, False)


def fires(helper, desktop, hotkeys):
    """Each (id, hotkey) gives its press and release, in turn."""
    for ident, hotkey in hotkeys:
        tap(desktop, hotkey[2])
        helper.expect("press %d" % ident, "release %d" % ident)


def add(ident, hotkey, mods=None):
    return "add %d %d %d\n" % (ident, hotkey[0], hotkey[1] if mods is None else mods)


# The checks: each starts its own helper and ends it.

def register_one_and_several(ctx):
    helper = ctx.helper()
    helper.write(add(1, K))
    helper.expect("registered 1")
    fires(helper, ctx.desktop, [(1, K)])
    helper.write(add(2, L) + add(3, J))  # one write, one bind
    helper.expect("registered 2", "registered 3")
    fires(helper, ctx.desktop, [(1, K), (2, L), (3, J)])
    if 1 not in helper.triggers:
        raise Failure("no trigger line for hotkey 1: %r" % helper.seen)
    helper.end()


def later_add_keeps_earlier_and_hold(ctx):
    helper = ctx.helper()
    desktop = ctx.desktop
    helper.write(add(1, K, CTRL | SHIFT | NOREPEAT))
    helper.expect("registered 1")
    for name in K[2]:
        desktop.key(name, True)
    helper.expect("press 1")
    # The rebind waits for K's release: the desktop would drop a release
    # that came after the session holding the press had closed.
    helper.write(add(2, L))
    for name in reversed(K[2]):
        desktop.key(name, False)
    helper.expect("release 1", "registered 2")
    # With MODS_NOREPEAT a press lost or a release lost would show here.
    fires(helper, desktop, [(1, K), (2, L), (1, K)])
    helper.end()


def remove_stops_presses(ctx):
    helper = ctx.helper()
    helper.write(add(1, K) + add(2, L))
    helper.expect("registered 1", "registered 2")
    helper.write("remove 1\n")
    helper.expect("removed 1")
    tap(ctx.desktop, K[2])
    # K gave nothing if L's press is the next line.
    fires(helper, ctx.desktop, [(2, L)])
    helper.end()


def end_of_input_closes_sessions(ctx):
    monitor = ctx.monitor
    with monitor.lock:
        start = len(monitor.messages)
    helper = ctx.helper()
    helper.write(add(1, K) + add(2, L))
    helper.expect("registered 1", "registered 2")
    helper.write(add(3, J))  # a rebind: a session more
    helper.expect("registered 3")
    helper.end()
    # Every session made for it got its Close before the helper left.
    with monitor.lock:
        messages = monitor.messages[start:]
    made = set()
    for m in messages:
        data = m.get("payload", {}).get("data", [])
        if m.get("member") == "Response" and len(data) == 2 and isinstance(data[1], dict):
            handle = data[1].get("session_handle")
            if handle:
                made.add(handle["data"])
    closed = {m.get("path") for m in messages if m.get("type") == "method_call" and m.get("member") == "Close"}
    if not made:
        raise Failure("the bus showed no session made")
    if made - closed:
        raise Failure("sessions left open at the end of input: %r" % sorted(made - closed))


def second_run_asks_nothing(ctx):
    # The first run binds; the components it leaves are what the second must leave.
    first = ctx.helper()
    first.write(add(1, K) + add(2, L))
    first.expect("registered 1", "registered 2")
    fires(first, ctx.desktop, [(1, K), (2, L)])
    first.end()
    stored = ctx.desktop.components()
    prompts = getattr(ctx.desktop, "prompts", lambda: None)
    asked = prompts()
    second = ctx.helper()
    second.write(add(1, K) + add(2, L))
    second.expect("registered 1", "registered 2")
    fires(second, ctx.desktop, [(1, K), (2, L)])
    second.end()
    if second.triggers != first.triggers:
        raise Failure("the second run's triggers %r differ from the first's %r" % (second.triggers, first.triggers))
    after = ctx.desktop.components()
    if after != stored:
        raise Failure("the second run changed the desktop's store: %r, was %r" % (after, stored))
    if prompts() != asked:
        raise Failure("the second run asked the user again: %r times, after %r" % (prompts(), asked))


def refused_without_app_id(ctx):
    helper = ctx.helper()
    helper.write(add(1, K) + add(2, L))
    helper.expect("refused 1 3", "refused 2 3")
    # Nothing bound, no session to show the settings of.
    helper.write("configure\n")
    helper.expect("unconfigurable 7" if ctx.desktop.configurable else "unconfigurable 6")
    helper.end()


def configure_opens_settings(ctx):
    desktop = ctx.desktop
    monitor = ctx.monitor
    helper = ctx.helper()
    # Before any bind there is no session, where the portal has the call at all.
    helper.write("configure\n")
    helper.expect("unconfigurable 7" if desktop.configurable else "unconfigurable 6")
    with monitor.lock:
        start = len(monitor.messages)
    # Behind an add of the same write, its reply after the add's.
    helper.write(add(1, K) + "configure\n")
    helper.expect("registered 1", "configured" if desktop.configurable else "unconfigurable 6")
    fires(helper, desktop, [(1, K)])
    if not desktop.configurable:
        helper.end()
        return
    opened = getattr(desktop, "settings_opened", None)
    if opened is not None:
        def seen():
            with monitor.lock:
                return opened(monitor.messages[start:])
        wait_for(seen, DEADLINE, "configured: the desktop's settings for %s" % APP_ID)
    change = getattr(desktop, "change_key", None)
    if change is not None:
        # The user picks other keys there: the desktop's new words for them, and they fire.
        before = helper.triggers.get(1)
        change("CTRL+SHIFT+k", M_KEYS)
        wait_for(lambda: helper.lines_until(lambda: helper.triggers.get(1) != before), DEADLINE,
                 "a new trigger line for the changed key")
        fires(helper, desktop, [(1, (0, 0, M_KEYS))])
        # And back, as the user may set it again: the first words, and K fires.
        change("CTRL+SHIFT+k", K[2])
        wait_for(lambda: helper.lines_until(lambda: helper.triggers.get(1) == before), DEADLINE,
                 "the first trigger line again")
        fires(helper, desktop, [(1, K)])
    helper.write("configure\n")
    helper.expect("configured")
    helper.end()


CHECKS = [
    register_one_and_several,
    later_add_keeps_earlier_and_hold,
    remove_stops_presses,
    end_of_input_closes_sessions,
    second_run_asks_nothing,
    configure_opens_settings,
]


class Context:
    def __init__(self, desktop, main2, app_id, monitor):
        self.desktop = desktop
        self.main2 = main2
        self.app_id = app_id
        self.monitor = monitor
        self.helpers = []

    def helper(self):
        h = Helper(self.main2, self.desktop.env(), self.app_id, getattr(self.desktop, "before_write", None))
        self.helpers.append(h)
        return h

    def end(self):
        for h in self.helpers:
            h.kill()


def run(desktop, main2, app_id):
    """Runs every check on a started desktop as one app, with app_id or none; returns the failures."""
    failures = []
    monitor = Monitor(desktop.env()["DBUS_SESSION_BUS_ADDRESS"])
    try:
        if True:
            checks = CHECKS
            if app_id is None and desktop.demands_app_id:
                checks = [refused_without_app_id]
            for check in checks:
                label = "%s %s %s" % (desktop.name, "--app-id" if app_id else "no app id", check.__name__)
                ctx = Context(desktop, main2, app_id, monitor)
                started = time.monotonic()
                try:
                    check(ctx)
                    print("ok   %s (%.1f s)" % (label, time.monotonic() - started), flush=True)
                except Failure as failure:
                    print("FAIL %s: %s" % (label, failure), flush=True)
                    failures.append(label)
                finally:
                    ctx.end()
    finally:
        monitor.stop()
    return failures


def main(make_desktop, main2):
    """For each app, one with an app id and one without: a desktop of its
    own started (two apps asking for the same keys would take them from
    each other), the checks run, and the desktop stopped. The exit status
    says whether all passed."""
    failures = []
    for app_id in (APP_ID, None):
        desktop = make_desktop()
        started = time.monotonic()
        try:
            desktop.start()
            print("started %s in %.1f s" % (desktop.name, time.monotonic() - started), flush=True)
            failed = run(desktop, main2, app_id)
        except Failure as failure:
            print("FAIL %s: %s" % (desktop.name, failure), flush=True)
            failed = [desktop.name]
        except BaseException:
            desktop.stop()
            raise
        if failed and hasattr(desktop, "log"):
            print("--- what the desktop wrote, its end:\n" + desktop.log(), flush=True)
        desktop.stop()
        failures += failed
    if failures:
        print("%d failed: %s" % (len(failures), ", ".join(failures)), flush=True)
        sys.exit(1)
    sys.exit(0)
