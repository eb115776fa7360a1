"""KDE Plasma 5.27's GlobalShortcuts portal, the real one Debian 12 ships
(xdg-desktop-portal 1.16, xdg-desktop-portal-kde 5.27 on kglobalaccel), run
headless two ways, and checks.py's table through it:

  x11      Xvfb, kglobalaccel5 on it, the portal and the KDE backend with
           QT_QPA_PLATFORM=xcb; keys by XTest (xdotool)
  wayland  kwin_wayland --virtual (kglobalaccel inside KWin), the backend on
           Wayland; keys through KWin's org_kde_kwin_fake_input (fake_input)

  plasma5.py x11|wayland MAIN2 [FAKE_INPUT]
"""

import os
import shutil
import subprocess
import sys

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain  # noqa: E402
import checks  # noqa: E402

KGLOBALACCEL = "org.kde.kglobalaccel"
# Linux evdev codes of the keys the checks press (an X keycode less 8).
EVDEV = {"Control_L": 29, "Shift_L": 42, "Alt_L": 56, "j": 36, "k": 37, "l": 38}


def prompts(bus):
    """Each bind the KDE backend answers asks to open the app's page of
    System Settings; headless, it says so in its log instead."""
    with open(bus.log, errors="replace") as f:
        return f.read().count("systemsettings://kcm_keys/")


def components(bus):
    """kglobalaccel's components: one per app (or per session token, on 5.27) that bound shortcuts."""
    proxy = bus.connection.get_object(KGLOBALACCEL, "/kglobalaccel")
    paths = proxy.allComponents(dbus_interface="org.kde.KGlobalAccel", timeout=10)
    return sorted(str(p) for p in paths)


class PlasmaX11:
    name = "plasma5-x11"
    demands_app_id = False
    configurable = False  # xdg-desktop-portal 1.16: GlobalShortcuts version 1

    def __init__(self):
        self.home = self.xvfb = self.bus = None

    def start(self):
        self.home = chain.Home(self.name)
        self.xvfb = chain.Xvfb()
        self.desktop_env = dict(self.home.env, DISPLAY=self.xvfb.display, XDG_CURRENT_DESKTOP="KDE",
                                XDG_SESSION_TYPE="x11", QT_QPA_PLATFORM="xcb")
        self.bus = chain.Bus(self.home, self.desktop_env)
        # kglobalaccel first, as a session has it: the backend asks it for every shortcut.
        self.bus.connection.start_service_by_name(KGLOBALACCEL)
        chain.portal_answers(self.bus)

    def env(self):
        return dict(self.desktop_env, DBUS_SESSION_BUS_ADDRESS=self.bus.address)

    def log(self):
        return self.bus.log_tail() if self.bus else ""

    def key(self, name, down):
        subprocess.run(["xdotool", "keydown" if down else "keyup", name], env=dict(os.environ, **self.env()),
                       check=True, timeout=10)

    def components(self):
        return components(self.bus)

    def prompts(self):
        return prompts(self.bus)

    def stop(self):
        for part in (self.bus, self.xvfb):
            if part is not None:
                part.stop()
        if self.home is not None:
            self.home.remove()


class PlasmaWayland:
    name = "plasma5-wayland"
    demands_app_id = False
    configurable = False

    def __init__(self, fake_input):
        self.fake_input_binary = os.path.abspath(fake_input)
        self.home = self.bus = self.kwin = self.fake_input = None

    def start(self):
        self.home = chain.Home(self.name)
        socket = "hotkey-wayland-%d" % os.getpid()
        # KWin offers fake input only to a program a .desktop file names, by its path.
        applications = os.path.join(self.home.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "hotkey-fake-input.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=hotkey fake input\nExec=%s\nNoDisplay=true\n"
                    "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n" % self.fake_input_binary)
        self.desktop_env = dict(self.home.env, WAYLAND_DISPLAY=socket, XDG_CURRENT_DESKTOP="KDE",
                                XDG_SESSION_TYPE="wayland", QT_QPA_PLATFORM="wayland", KDE_FULL_SESSION="true",
                                XDG_DATA_DIRS="%s:/usr/local/share:/usr/share" % self.home.env["XDG_DATA_HOME"])
        self.bus = chain.Bus(self.home, self.desktop_env)
        # /usr/bin/kwin_wayland carries a file capability that a container
        # refuses ("Operation not permitted"); a copy carries none.
        kwin = os.path.join(self.home.root, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", kwin)
        env = dict(os.environ, **self.desktop_env)
        env.pop("DISPLAY", None)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.kwin_log = open(os.path.join(self.home.root, "kwin.log"), "w")
        self.kwin = subprocess.Popen([kwin, "--virtual", "--socket", socket, "--no-lockscreen"], env=env,
                                     stdin=subprocess.DEVNULL, stdout=self.kwin_log, stderr=subprocess.STDOUT)
        # KWin owns kglobalaccel: waiting for it keeps the bus from starting kglobalaccel5 instead.
        chain.wait_for(lambda: self.bus.has_owner(KGLOBALACCEL) or self.kwin.poll() is not None, 60,
                       "KWin's kglobalaccel")
        if self.kwin.poll() is not None:
            raise chain.Failure("kwin_wayland ended: %s" % self.log())
        self.fake_input = subprocess.Popen([self.fake_input_binary], env=env, stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if self.fake_input.stdout.readline().strip() != "ready":
            raise chain.Failure("fake_input: %s" % self.fake_input.stderr.read())
        chain.portal_answers(self.bus)

    def log(self):
        with open(os.path.join(self.home.root, "kwin.log"), errors="replace") as f:
            kwin = f.read()[-1500:]
        return "kwin_wayland:\n" + kwin + "\nthe bus's services:\n" + (self.bus.log_tail() if self.bus else "")

    def env(self):
        return dict(self.desktop_env, DBUS_SESSION_BUS_ADDRESS=self.bus.address)

    def key(self, name, down):
        self.fake_input.stdin.write("%s %d\n" % ("down" if down else "up", EVDEV[name]))
        self.fake_input.stdin.flush()
        if self.fake_input.stdout.readline().strip() != "ok":
            raise chain.Failure("fake_input lost KWin")

    def components(self):
        return components(self.bus)

    def prompts(self):
        return prompts(self.bus)

    def stop(self):
        if self.fake_input is not None:
            self.fake_input.stdin.close()
            chain.end_process(self.fake_input)
        chain.end_process(self.kwin)
        if self.bus is not None:
            self.bus.stop()
        if self.home is not None:
            self.home.remove()


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in ("x11", "wayland") or (sys.argv[1] == "wayland" and len(sys.argv) < 4):
        sys.exit(__doc__)
    if sys.argv[1] == "x11":
        checks.main(PlasmaX11, sys.argv[2])
    else:
        checks.main(lambda: PlasmaWayland(sys.argv[3]), sys.argv[2])
