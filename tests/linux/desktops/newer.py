"""The newer desktops' GlobalShortcuts portals, each from Debian's own
packages of a later release, in a root filesystem of its own (root.sh), and
checks.py's table through each with the real helper, built on this machine
and run inside the root:

  plasma-6.3  trixie: kwin_wayland --virtual, xdg-desktop-portal 1.20
  plasma-6.7  sid: the same, xdg-desktop-portal 1.22
  gnome-48    trixie: gnome-shell --headless, xdg-desktop-portal 1.20
  gnome-51    sid: the same, xdg-desktop-portal 1.22

  newer.sh DESKTOP MAIN2 FAKE_INPUT      (it builds the root and starts this)

This runs as the first process of a mount and process namespace of its own
(unshare -m -p -f), so that everything the desktop started ends with it,
whatever stop() misses. The root sees this machine's /tmp, where the homes,
the buses' sockets and the compositor's socket are, at the same paths, so
that the checks, fake_input and remote_desktop.py run here and reach them.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain  # noqa: E402
import checks  # noqa: E402
import plasma5  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
HELPER_DIR = "/opt/main2"  # where the helper's folder is seen inside the root
CHROOT = shutil.which("chroot") or "/usr/sbin/chroot"
MUTTER = "org.gnome.Mutter.RemoteDesktop"
# gnome-control-center's global shortcuts provider: its D-Bus interface, and its windows' class.
PROVIDER = "org.gnome.Settings.GlobalShortcutsProvider"
# The keys the checks press, and those that answer the desktop: Linux evdev codes.
EVDEV = dict(plasma5.EVDEV, Escape=1, Return=28, m=50)
# Qt's key codes, as kglobalaccel stores a shortcut: modifiers, or'ed with the key's (its capital letter).
QT_KEYS = {"Control_L": 0x04000000, "Shift_L": 0x02000000, "Alt_L": 0x08000000}


def mount_root(root, main2):
    """What the desktop's processes need of this machine inside the root."""
    for args in (["-t", "proc", "proc", root + "/proc"], ["--rbind", "/dev", root + "/dev"],
                 ["--rbind", "/sys", root + "/sys"], ["--bind", "/tmp", root + "/tmp"]):
        subprocess.run(["mount"] + args, check=True)
    os.makedirs(root + HELPER_DIR, exist_ok=True)
    subprocess.run(["mount", "--bind", os.path.dirname(os.path.abspath(main2)), root + HELPER_DIR], check=True)


def version(root, package):
    """The Debian version of a package installed in the root, without its epoch and revision."""
    out = subprocess.run([CHROOT, root, "dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                         text=True).stdout
    return out.split(":")[-1].split("-")[0].split("+")[0]


def at_least(found, wanted):
    return [int(p) for p in found.split(".")[:2]] >= [int(p) for p in wanted.split(".")]


class InRoot:
    """What the desktops in a root share: the home with the app's .desktop
    file and the portal's choice of backend, a private session bus inside the
    root, and the key source."""

    def __init__(self, root, name, backend):
        self.root = root
        self.name = name
        self.backend = backend
        self.portal_version = version(root, "xdg-desktop-portal")
        # 1.21 and later give no session to a program that says no app id.
        self.demands_app_id = at_least(self.portal_version, "1.21")
        # 1.22's GlobalShortcuts is version 2, with ConfigureShortcuts; 1.20's is 1.
        self.configurable = at_least(self.portal_version, "1.22")
        self.home = self.bus = None
        self.processes = []
        self.key_lock = threading.Lock()

    def chroot(self):
        return [CHROOT, self.root]

    def start_home(self, desktop_env):
        self.home = chain.Home(self.name)
        config = os.path.join(self.home.env["XDG_CONFIG_HOME"], "xdg-desktop-portal")
        os.makedirs(config)
        with open(os.path.join(config, "portals.conf"), "w") as f:
            f.write("[preferred]\ndefault=%s\n" % self.backend)
        # The portal's Registry (1.19 on) wants the app id's .desktop file.
        applications = os.path.join(self.home.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, checks.APP_ID + ".desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Hotkey test\nExec=true\nNoDisplay=true\n")
        self.desktop_env = dict(self.home.env, LANG="C.UTF-8", PATH="/usr/bin:/bin", XDG_SESSION_TYPE="wayland",
                                **desktop_env)
        self.bus = chain.Bus(self.home, self.desktop_env, prefix=self.chroot())

    def spawn(self, name, args, env, inside=True):
        log = open(os.path.join(self.home.root, name + ".log"), "w")
        proc = subprocess.Popen((self.chroot() if inside else []) + args, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE if not inside else log, stderr=log, text=True)
        self.processes.append(proc)
        return proc

    def read_log(self, name, size=1500):
        try:
            with open(os.path.join(self.home.root, name + ".log"), errors="replace") as f:
                return "%s:\n%s\n" % (name, f.read()[-size:])
        except OSError:
            return ""

    def env(self):
        return dict(self.desktop_env, DBUS_SESSION_BUS_ADDRESS=self.bus.address)

    def full_env(self):
        env = dict(self.env())
        env.pop("DISPLAY", None)
        return env

    def key_source(self, args):
        """fake_input or remote_desktop.py, run here: "ready", then "ok" for each key."""
        env = dict(os.environ, **self.full_env())
        env.pop("DISPLAY", None)
        self.keys = self.spawn("keys", args, env, inside=False)
        if self.keys.stdout.readline().strip() != "ready":
            raise chain.Failure("the key source did not start: %s" % self.read_log("keys"))

    def key(self, name, down):
        # One key at a time: a desktop's dialog may be answered from another thread.
        with self.key_lock:
            self.keys.stdin.write("%s %d\n" % ("down" if down else "up", EVDEV[name]))
            self.keys.stdin.flush()
            if self.keys.stdout.readline().strip() != "ok":
                raise chain.Failure("the key source lost the compositor: %s" % self.read_log("keys"))

    def stop(self):
        for proc in reversed(self.processes):
            if proc.stdin:
                try:
                    proc.stdin.close()
                except OSError:
                    pass
            chain.end_process(proc)
        if self.bus is not None:
            self.bus.stop()
        if self.home is not None:
            self.home.remove()


class Plasma6(InRoot):
    """kwin_wayland --virtual, kglobalaccel inside it, the KDE backend on Wayland."""

    def __init__(self, root, name, fake_input, asks=False):
        super().__init__(root, name, "kde")
        self.fake_input = os.path.abspath(fake_input)
        self.asks = asks
        self.answered = 0

    def prompts(self):
        """The dialogs answered so far: checks.py's second run must add none."""
        return self.answered if self.asks else None

    def settings_opened(self, messages):
        """ConfigureShortcuts opens System Settings' Shortcuts page for the
        app, systemsettings://kcm_keys/APP_ID, through KIO's handler of the
        URL's scheme: the root has no System Settings, and the handler
        start() names in the home writes down the URL instead."""
        try:
            with open(self.opened) as f:
                return "systemsettings://kcm_keys/%s" % checks.APP_ID in f.read().split()
        except FileNotFoundError:
            return False

    def change_key(self, shortcut, keys):
        """What System Settings does when the user picks other keys for the
        app's shortcut: kglobalaccel's setForeignShortcut, which tells the
        owner, the KDE backend."""
        code = 0
        for name in keys:
            code |= QT_KEYS.get(name, ord(name.upper()[0]))
        proxy = self.bus.connection.get_object(plasma5.KGLOBALACCEL, "/kglobalaccel")
        proxy.setForeignShortcut(dbus.Array([checks.APP_ID, shortcut, "", ""], signature="s"),
                                 dbus.Array([code], signature="i"), dbus_interface="org.kde.KGlobalAccel", timeout=10)

    def answer_dialogs(self):
        """Plasma 6.7's backend holds a bind of shortcuts new to it until the
        user accepts them in a dialog: while a BindShortcuts to the backend
        waits for its return past a second, Return is pressed (the dialog's
        default button), as a user would, each half second. Each bind
        answered so is said on standard output."""
        monitor = subprocess.Popen(["busctl", "--address=" + self.bus.address, "monitor", "--json=short"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(monitor)
        waiting = {}
        changed = threading.Condition()

        def read():
            for raw in monitor.stdout:
                try:
                    m = json.loads(raw)
                except ValueError:
                    continue
                with changed:
                    if m.get("type") == "method_call" and m.get("member") == "BindShortcuts" and \
                            m.get("interface") == "org.freedesktop.impl.portal.GlobalShortcuts":
                        waiting[(m.get("sender"), m.get("cookie"))] = 0
                    elif m.get("type") in ("method_return", "error"):
                        key = (m.get("destination"), m.get("reply_cookie"))
                        if key in waiting:
                            if waiting.pop(key):
                                self.answered += 1
                                print("%s: a dialog answered with Return" % self.name, flush=True)
                    changed.notify_all()

        def press():
            while monitor.poll() is None:
                with changed:
                    changed.wait_for(lambda: waiting or monitor.poll() is not None)
                    # A bind that asks nothing is answered well within a second.
                    if not changed.wait_for(lambda: not waiting, timeout=1.0):
                        for key in waiting:
                            waiting[key] += 1
                    if not waiting:
                        continue
                try:
                    self.key("Return", True)
                    self.key("Return", False)
                except (chain.Failure, OSError, ValueError):
                    return
                with changed:
                    changed.wait_for(lambda: not waiting, timeout=0.5)

        threading.Thread(target=read, daemon=True).start()
        threading.Thread(target=press, daemon=True).start()

    def start(self):
        socket = "hotkey-wayland-%d" % os.getpid()
        self.start_home(dict(WAYLAND_DISPLAY=socket, XDG_CURRENT_DESKTOP="KDE", QT_QPA_PLATFORM="wayland",
                             KDE_FULL_SESSION="true"))
        self.opened = os.path.join(self.home.root, "settings-opened")
        with open(os.path.join(self.home.env["XDG_DATA_HOME"], "applications", "hotkey-settings.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Settings\nNoDisplay=true\n"
                    "MimeType=x-scheme-handler/systemsettings;\n"
                    "Exec=/bin/sh -c 'echo \"$1\" >> %s' sh %%u\n" % self.opened)
        # The root's kwin_wayland carries a file capability that fails here; a copy carries none.
        kwin = os.path.join(self.home.root, "kwin_wayland")
        shutil.copy(self.root + "/usr/bin/kwin_wayland", kwin)
        # Plasma 6 offers fake input to no .desktop file's program here; with
        # the permission checks off it offers it to every client.
        self.kwin = self.spawn("kwin", [kwin, "--virtual", "--socket", socket, "--no-lockscreen"],
                               dict(self.full_env(), KWIN_WAYLAND_NO_PERMISSION_CHECKS="1"))
        chain.wait_for(lambda: self.bus.has_owner(plasma5.KGLOBALACCEL) or self.kwin.poll() is not None, 60,
                       "KWin's kglobalaccel")
        if self.kwin.poll() is not None:
            raise chain.Failure("kwin_wayland ended: %s" % self.read_log("kwin"))
        self.key_source([self.fake_input])
        if self.asks:
            self.answer_dialogs()
        chain.portal_answers(self.bus)

    def log(self):
        return self.read_log("kwin") + "the bus's services:\n" + (self.bus.log_tail() if self.bus else "")

    def components(self):
        return plasma5.components(self.bus)


class Gnome(InRoot):
    """gnome-shell --headless with a virtual monitor, the GNOME backend, and
    the shortcuts stored for the app id before the first bind (what the
    "Add Keyboard Shortcuts" dialog stores when the user presses Add)."""

    def __init__(self, root, name, main2):
        super().__init__(root, name, "gnome")
        self.main2 = main2
        # Without an app id GNOME's backend binds nothing, whatever the portal's version.
        self.demands_app_id = True

    def settings_opened(self, messages):
        """ConfigureShortcuts makes the GNOME backend ask gnome-control-center's
        global shortcuts provider to show the app's shortcuts (its call, on
        the bus), and the provider opens its dialog of them (a window of its
        own in the Shell's list, "Add Keyboard Shortcuts" on GNOME 51)."""
        called = any(m.get("type") == "method_call" and m.get("interface") == PROVIDER and
                     m.get("member") == "ConfigureShortcuts" and
                     m.get("payload", {}).get("data", [])[:1] == [checks.APP_ID] for m in messages)
        shell = self.bus.connection.get_object("org.gnome.Shell", "/org/gnome/Shell/Introspect")
        windows = shell.GetWindows(dbus_interface="org.gnome.Shell.Introspect", timeout=10)
        return called and any(str(w.get("wm-class")) == PROVIDER for w in windows.values())

    def gsettings(self, *args):
        done = subprocess.run(self.chroot() + ["gsettings"] + list(args), env=self.full_env(), capture_output=True,
                              text=True, timeout=30)
        if done.returncode != 0:
            raise chain.Failure("gsettings %s: %s" % (" ".join(args), done.stderr))
        return done.stdout.strip()

    def app_path(self):
        return ("org.gnome.settings-daemon.global-shortcuts.application:/org/gnome/settings-daemon/"
                "global-shortcuts/%s/" % checks.APP_ID)

    def store(self):
        """The checks' hotkeys, as the dialog stores them when the user
        presses Add: under each shortcut's id its description, and the
        preferred trigger as a GTK accelerator."""
        entries = []
        for hotkey in (checks.K, checks.L, checks.J):
            key = chr(hotkey[0]).lower()
            entries.append("('CTRL+SHIFT+%s', {'description': <'Ctrl+Shift+%s'>, 'shortcuts': <['<Control><Shift>%s']>})"
                           % (key, key.upper(), key))
        self.gsettings("set", self.app_path(), "shortcuts", "[%s]" % ", ".join(entries))
        self.gsettings("set", "org.gnome.settings-daemon.global-shortcuts", "applications", "['%s']" % checks.APP_ID)
        self.full_set = self.gsettings("get", self.app_path(), "shortcuts")

    def before_write(self, text):
        """Each bind stores the shortcuts it lists as the app's whole set, and
        one that lists a shortcut not stored opens the dialog: before each
        add, every hotkey of the checks is stored again, as though the user
        had pressed Add each time."""
        if "add " in text and self.gsettings("get", self.app_path(), "shortcuts") != self.full_set:
            self.store()

    def start(self):
        for attempt in range(1, 6):
            try:
                return self.start_once()
            except chain.Failure as failure:
                if attempt == 5 or "no shortcut fired" not in str(failure):
                    raise
                print("%s: %s; started again" % (self.name, failure), flush=True)
                self.stop()

    def start_once(self):
        self.processes = []
        self.starts = getattr(self, "starts", 0) + 1
        socket = "hotkey-wayland-%d-%d" % (os.getpid(), self.starts)
        self.start_home(dict(WAYLAND_DISPLAY=socket, XDG_CURRENT_DESKTOP="GNOME"))
        # gnome-shell wants a system bus too: a second private one serves.
        self.system_bus = chain.Bus(self.home, self.desktop_env, prefix=self.chroot(), name="system-bus")
        self.desktop_env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus.address
        self.store()
        # Unsafe mode opens the Shell's window list (Introspect) and its
        # screenshots to the checks, which see configure's dialog by it.
        unsafe = ["--unsafe-mode"] if self.configurable else []
        self.shell = self.spawn("gnome-shell", ["gnome-shell", "--headless", "--wayland", "--no-x11",
                                                "--virtual-monitor", "1280x720", "--wayland-display", socket] + unsafe,
                                self.full_env())
        chain.wait_for(lambda: self.bus.has_owner(MUTTER) or self.shell.poll() is not None, 60,
                       "gnome-shell's RemoteDesktop")
        if self.shell.poll() is not None:
            raise chain.Failure("gnome-shell ended: %s" % self.read_log("gnome-shell"))
        self.key_source([sys.executable, os.path.join(HERE, "remote_desktop.py")])
        # The Shell starts in the overview, where no global shortcut fires:
        # Escape leaves it, as a user would.
        chain.wait_for(self.overview, 30, "gnome-shell's overview at start")
        for _ in range(10):
            self.key("Escape", True)
            self.key("Escape", False)
            try:
                chain.wait_for(lambda: not self.overview(), 2, "")
                break
            except chain.Failure:
                continue
        if self.overview():
            raise chain.Failure("gnome-shell stayed in the overview through 10 Escapes")
        self.until_shortcuts_fire()
        chain.portal_answers(self.bus)

    def until_shortcuts_fire(self):
        """Just after the start a shortcut may not fire: leaving the overview
        takes its animation's while, and a grab made before the keyboard map
        is in place never fires. A hotkey of the app's own is bound and
        tapped until it fires, bound anew each few taps, within a deadline,
        before the checks begin. (About one start in six, here, no shortcut
        fires at all, however often bound: start() then starts anew.)"""
        end = time.monotonic() + 6
        while True:
            self.store()
            helper = checks.Helper(self.main2, self.env(), checks.APP_ID)
            try:
                helper.write(checks.add(1, checks.J))
                helper.expect("registered 1")
                for _ in range(4):
                    checks.tap(self, checks.J[2])
                    try:
                        line = helper.next_line(0.5)
                    except chain.Failure:
                        continue
                    if line != "press 1":
                        raise chain.Failure("expected 'press 1', got %r" % line)
                    helper.expect("release 1")
                    helper.end()
                    return
                helper.end()
            finally:
                helper.kill()
            if time.monotonic() > end:
                raise chain.Failure("no shortcut fired within 6 s of leaving the overview")

    def overview(self):
        shell = self.bus.connection.get_object("org.gnome.Shell", "/org/gnome/Shell")
        return bool(shell.Get("org.gnome.Shell", "OverviewActive", dbus_interface="org.freedesktop.DBus.Properties",
                              timeout=10))

    def screenshot(self, path):
        """The screen as gnome-shell shows it, into path (docs/'s dialog was
        taken so, on GNOME 48); the Shell serves a caller that owns
        org.gnome.Screenshot there (GNOME 51 only in unsafe mode, as start() starts it)."""
        self.bus.connection.request_name("org.gnome.Screenshot")
        shell = self.bus.connection.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
        ok, _ = shell.Screenshot(False, False, path, dbus_interface="org.gnome.Shell.Screenshot", timeout=20)
        if not ok:
            raise chain.Failure("gnome-shell took no screenshot")

    def log(self):
        return self.read_log("gnome-shell") + "the bus's services:\n" + (self.bus.log_tail() if self.bus else "")

    def components(self):
        return sorted([self.gsettings("get", "org.gnome.settings-daemon.global-shortcuts", "applications"),
                       self.gsettings("get", self.app_path(), "shortcuts")])

    def stop(self):
        super().stop()
        if getattr(self, "system_bus", None) is not None:
            self.system_bus.stop()
        self.bus = self.system_bus = self.home = None


DESKTOPS = {
    "plasma-6.3": lambda root, fake_input, main2: Plasma6(root, "plasma-6.3", fake_input),
    "plasma-6.7": lambda root, fake_input, main2: Plasma6(root, "plasma-6.7", fake_input, asks=True),
    "gnome-48": lambda root, fake_input, main2: Gnome(root, "gnome-48", main2),
    "gnome-51": lambda root, fake_input, main2: Gnome(root, "gnome-51", main2),
}

def helper_wrapper(root):
    """A program here that runs the helper inside the root, for checks.py to start as it starts any."""
    fd, path = tempfile.mkstemp(prefix="hotkey-main2-")
    with os.fdopen(fd, "w") as f:
        f.write('#!/bin/sh\nexec %s %s %s/main2 "$@"\n' % (CHROOT, root, HELPER_DIR))
    os.chmod(path, 0o755)
    return path


if __name__ == "__main__":
    if len(sys.argv) != 5 or sys.argv[2] not in DESKTOPS:
        sys.exit(__doc__)
    root, name, main2, fake_input = sys.argv[1:]
    mount_root(root, main2)
    # What matrix.py's table shows of the desktop: Debian's versions in the root.
    packages = {"plasma": ["xdg-desktop-portal", "xdg-desktop-portal-kde", "kwin-wayland"],
                "gnome": ["xdg-desktop-portal", "xdg-desktop-portal-gnome", "gnome-shell"]}[name.split("-")[0]]
    print("versions %s: %s" % (name, ", ".join("%s %s" % (p, version(root, p)) for p in packages)), flush=True)
    wrapper = helper_wrapper(root)
    try:
        checks.main(lambda: DESKTOPS[name](root, fake_input, wrapper), wrapper)
    finally:
        os.remove(wrapper)
