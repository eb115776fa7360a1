"""The desktop matrix: checks.py's table on each newer desktop (newer.py),
two at a time, each in its own root and namespace, and one table by
desktop at the end, in Markdown, as tests/README.md keeps it.

  matrix.py MAIN2 FAKE_INPUT [DESKTOP...]     (every desktop by default)

Each desktop's whole output goes to build/desktops/DESKTOP.log beside the
helper's build directory. The exit status is 0 if every desktop passed.
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DESKTOPS = ["plasma-6.3", "plasma-6.7", "gnome-48", "gnome-51"]
# How each desktop's keys come and how its questions are answered.
DRIVEN = {
    "plasma-6.3": "keys by KWin's fake input; no dialog",
    "plasma-6.7": "keys by KWin's fake input; its dialog for new shortcuts answered with Return; configure's "
                  "System Settings URL taken by a handler in the home, a new key set as System Settings sets it "
                  "(kglobalaccel)",
    "gnome-48": "keys by mutter's RemoteDesktop; the dialog's stored shortcuts written first (gsettings)",
    "gnome-51": "keys by mutter's RemoteDesktop; the dialog's stored shortcuts written first (gsettings); "
                "configure's dialog seen in the Shell's window list, with the backend's call to the shortcuts "
                "provider; no key changed in it",
}


def run(name, main2, fake_input, logs):
    started = time.monotonic()
    log = os.path.join(logs, name + ".log")
    with open(log, "w") as f:
        rc = subprocess.run(["bash", os.path.join(HERE, "newer.sh"), name, main2, fake_input], stdout=f,
                            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=1500).returncode
    with open(log, errors="replace") as f:
        text = f.read()
    return name, rc, text, time.monotonic() - started


def summary(name, rc, text, seconds):
    versions = re.search(r"^versions [^:]*: (.*)$", text, re.M)
    cells = {}
    for label in ("--app-id", "no app id"):
        ok = sorted(set(re.findall(r"^ok   %s %s (\w+)" % (re.escape(name), re.escape(label)), text, re.M)))
        failed = sorted(set(re.findall(r"^FAIL %s %s (\w+)" % (re.escape(name), re.escape(label)), text, re.M)))
        cell = "%d of %d" % (len(ok), len(ok) + len(failed)) if ok or failed else "did not run"
        if failed:
            cell += ": %s failed" % ", ".join(failed)
        cells[label] = cell
    stopped = re.findall(r"^FAIL %s: (.*)$" % re.escape(name), text, re.M)
    notes = [DRIVEN[name]]
    dialogs = len(re.findall(r"^%s: a dialog answered" % re.escape(name), text, re.M))
    if dialogs:
        notes.append("%d dialogs answered" % dialogs)
    restarts = len(re.findall(r"^%s: no shortcut fired.*started again" % re.escape(name), text, re.M))
    if restarts:
        notes.append("started again %d times (no shortcut fired)" % restarts)
    if stopped:
        notes.append("stopped: " + "; ".join(s[:200] for s in stopped))
    return "| %s | %s | %s | %s | %s | %.0f s |" % (
        name, versions.group(1) if versions else "?", cells["--app-id"], cells["no app id"], "; ".join(notes),
        seconds)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main2, fake_input = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    names = sys.argv[3:] or DESKTOPS
    unknown = [n for n in names if n not in DESKTOPS]
    if unknown:
        sys.exit("matrix.py: no desktop %s; there are %s" % (", ".join(unknown), ", ".join(DESKTOPS)))
    logs = os.path.join(os.path.dirname(os.path.dirname(main2)), "desktops")
    os.makedirs(logs, exist_ok=True)
    # Two at a time: each desktop renders in software on the machine's cores.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(lambda n: run(n, main2, fake_input, logs), names))
    print("| desktop | Debian's packages | with an app id | without one (1.21 on and GNOME: refused 3) | how it was driven | time |")
    print("|---|---|---|---|---|---|")
    for result in results:
        print(summary(*result))
    failed = [r[0] for r in results if r[1] != 0]
    print("%d passed, %d failed" % (len(results) - len(failed), len(failed)))
    if failed:
        print("logs: %s" % logs)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
