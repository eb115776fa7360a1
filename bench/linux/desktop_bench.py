"""The helper on the real KDE Plasma 5.27 portal chain (tests/linux/desktops),
over Xvfb with XTest keys or inside kwin_wayland --virtual with KWin's fake
input: how soon its press and release lines follow a key, against
bench_linux_signal_reader, a program of the bench's own on the same bus
that reads the very same broadcast Activated and Deactivated; and how long
binds of 1 and of 32 hotkeys written at once take, in a first run and a
second; and how long a later add's rebind leaves the hotkeys silent.

  desktop_bench.py x11|wayland BIN_DIR [--quick] [--json PATH]

BIN_DIR holds main2, fake_input and bench_linux_signal_reader (the linux
preset's build/linux/bin). Each line is timed as it reaches this process,
both readers alike, from the moment the key is sent (xdotool started, or
fake_input's request written): both include the desktop's part alike, and
the difference of the two is the helper's own, from the same Activated to
its line.
"""

import json
import os
import queue
import statistics
import subprocess
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "linux", "desktops"))
import chain  # noqa: E402
import checks  # noqa: E402
import plasma5  # noqa: E402

APP_ID = "org.example.HotkeyBench"


class Lines:
    """A process's lines, each with the time it was read."""

    def __init__(self, proc):
        self.queue = queue.Queue()
        threading.Thread(target=self._read, args=(proc.stdout,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            self.queue.put((time.monotonic(), raw.decode(errors="replace").rstrip("\n")))
        self.queue.put((time.monotonic(), None))

    def until(self, wanted, deadline=checks.DEADLINE):
        end = time.monotonic() + deadline
        while True:
            at, line = self.queue.get(timeout=max(0.001, end - time.monotonic()))
            if line is None:
                raise chain.Failure("ended before %r" % wanted)
            if line == wanted:
                return at


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def presses(desktop, bin_dir, count):
    env = dict(os.environ, **desktop.env(), MAIN2_BACKEND="portal")
    helper = subprocess.Popen([os.path.join(bin_dir, "main2"), "--serve", "--app-id", APP_ID], env=env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    reader = subprocess.Popen([os.path.join(bin_dir, "bench_linux_signal_reader"), "CTRL+SHIFT+k"], env=env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    ours, theirs = Lines(helper), Lines(reader)
    theirs.until("0")
    helper.stdin.write(b"add 1 75 6\n")
    helper.stdin.flush()
    ours.until("registered 1")
    results = {"press": ([], []), "release": ([], [])}
    for _ in range(count):
        for name in ("Control_L", "Shift_L"):
            desktop.key(name, True)
        for down, word in ((True, "press"), (False, "release")):
            sent = time.monotonic()
            desktop.key("k", down)
            mine = ours.until("%s 1" % word) - sent
            other = theirs.until(word) - sent
            results[word][0].append(mine * 1e6)
            results[word][1].append(other * 1e6)
        for name in ("Shift_L", "Control_L"):
            desktop.key(name, False)
    for proc in (helper, reader):
        proc.stdin.close()
        proc.wait(timeout=10)
    figures = {}
    for word, (mine, other) in results.items():
        figures[word] = {
            "helper_p50_us": round(statistics.median(mine)),
            "helper_p90_us": round(percentile(mine, 90)),
            "reader_p50_us": round(statistics.median(other)),
            "reader_p90_us": round(percentile(other, 90)),
            "p50_vs_reader": round(statistics.median(mine) / statistics.median(other), 3),
            "helper_minus_reader_p50_us": round(statistics.median([a - b for a, b in zip(mine, other)])),
            "n": len(mine),
        }
    return figures


# 32 combinations: Ctrl+Shift with A-Z and 0-5.
VKS = list(range(65, 91)) + list(range(48, 54))


def binds(desktop, bin_dir, n, runs):
    """A write of n adds, to the nth registered: in a first run (a fresh app id
    each time) and again in a second run of the same app."""
    env = dict(os.environ, **desktop.env(), MAIN2_BACKEND="portal")
    first, again = [], []
    for run in range(runs):
        app_id = "org.example.Bench%dn%d" % (run, n)
        for times in (first, again):
            helper = subprocess.Popen([os.path.join(bin_dir, "main2"), "--serve", "--app-id", app_id], env=env,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            lines = Lines(helper)
            text = "".join("add %d %d 6\n" % (i + 1, vk) for i, vk in enumerate(VKS[:n]))
            start = time.monotonic()
            helper.stdin.write(text.encode())
            helper.stdin.flush()
            times.append((lines.until("registered %d" % n) - start) * 1e3)
            helper.stdin.close()
            helper.wait(timeout=10)
    return {"first_p50_ms": round(statistics.median(first), 1), "second_run_p50_ms": round(statistics.median(again), 1),
            "runs": runs}


def rebinds(desktop, bin_dir, count):
    """A later add's silence: from the helper's Session.Close to the Response
    that ends the rebind (the bind's, or on 5.27 ListShortcuts'), as the
    bus shows them, for `count` later adds one after another."""
    monitor = checks.Monitor(desktop.env()["DBUS_SESSION_BUS_ADDRESS"])
    helper = checks.Helper(os.path.join(bin_dir, "main2"), desktop.env(), "org.example.HotkeyBenchRebind")
    helper.write("add 1 75 6\n")
    helper.expect("registered 1")
    others = [vk for vk in VKS if vk != 75]
    for i in range(count):
        helper.write("add %d %d 6\n" % (i + 2, others[i]))
        helper.expect("registered %d" % (i + 2))
    helper.end()
    monitor.stop()
    gaps, closing = [], None
    for m in monitor.messages:
        if m.get("type") == "method_call" and m.get("member") == "Close":
            closing = m["timestamp-realtime"]
        data = m.get("payload", {}).get("data", [])
        if closing and m.get("member") == "Response" and len(data) == 2 and "shortcuts" in data[1]:
            gaps.append((m["timestamp-realtime"] - closing) / 1000.0)
            closing = None
    return {"gap_p50_ms": round(statistics.median(gaps), 1), "gap_max_ms": round(max(gaps), 1), "n": len(gaps),
            "hotkeys_at_the_end": count + 1}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("x11", "wayland"):
        sys.exit(__doc__)
    way, bin_dir = sys.argv[1], sys.argv[2]
    quick = "--quick" in sys.argv
    out = sys.argv[sys.argv.index("--json") + 1] if "--json" in sys.argv else None
    desktop = plasma5.PlasmaX11() if way == "x11" else plasma5.PlasmaWayland(os.path.join(bin_dir, "fake_input"))
    desktop.start()
    try:
        result = {"desktop": desktop.name, "presses": presses(desktop, bin_dir, 20 if quick else 200),
                  "bind_1": binds(desktop, bin_dir, 1, 3 if quick else 10),
                  "bind_32": binds(desktop, bin_dir, 32, 3 if quick else 10),
                  "rebind": rebinds(desktop, bin_dir, 5 if quick else 20)}
    finally:
        desktop.stop()
    text = json.dumps(result, indent=2)
    print(text)
    if out:
        with open(out, "w") as f:
            f.write(text + "\n")


if __name__ == "__main__":
    main()
