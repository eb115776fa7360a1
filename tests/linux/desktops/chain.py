"""What every desktop's chain is started with: a home and runtime directory
of its own, an X server (Xvfb) where it wants one, and a private session bus
that activates the machine's own services. Each desktop's module builds on
these; stop() of each ends what its start began.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

import dbus

# The bus's configuration: the machine's services, activated with the
# environment the bus was started with.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">30000</limit>
</busconfig>
"""


class Failure(Exception):
    pass


def wait_for(test, seconds, what):
    """Polls test() until it is true, or fails after `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return
        time.sleep(0.05)
    raise Failure("%s not within %.0f s" % (what, seconds))


def end_process(proc, seconds=5):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Home:
    """A home, config, data and runtime directory of its own."""

    def __init__(self, name):
        self.root = tempfile.mkdtemp(prefix="hotkey-%s-" % name)
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.env = {
            "HOME": os.path.join(self.root, "home"),
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.root, "home", ".config"),
            "XDG_DATA_HOME": os.path.join(self.root, "home", ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.root, "home", ".cache"),
        }
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            os.makedirs(self.env[key])

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Xvfb:
    """Xvfb on a display number it picks itself."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-nolisten", "tcp", "-screen", "0",
                                      "1280x1024x24"], pass_fds=(write,), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        end = time.monotonic() + 20
        import select
        while not number.endswith(b"\n") and time.monotonic() < end:
            ready, _, _ = select.select([read], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                break
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            end_process(self.proc)
            raise Failure("Xvfb did not start within 20 s")
        self.display = ":" + number.decode().strip()

    def stop(self):
        end_process(self.proc)


class Bus:
    """A private session bus. The services it activates double-fork away
    from it: stop() finds them by the DBUS_STARTER_ADDRESS the bus gave them."""

    def __init__(self, home, env, prefix=(), name="bus"):
        self.dir = os.path.join(home.root, name)
        os.mkdir(self.dir)
        config = os.path.join(self.dir, "session.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % self.dir)
        full = dict(os.environ)
        full.pop("DBUS_SESSION_BUS_ADDRESS", None)
        full.update(env)
        read, write = os.pipe()
        # What the bus and the services it starts write, shown when a check fails.
        self.log = os.path.join(self.dir, "services.log")
        with open(self.log, "w") as log:
            self.proc = subprocess.Popen(list(prefix) + ["dbus-daemon", "--nofork", "--config-file=" + config,
                                          "--print-address=%d" % write], pass_fds=(write,), env=full,
                                         stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(write)
        with os.fdopen(read) as f:
            self.address = f.readline().strip()
        if not self.address:
            end_process(self.proc)
            raise Failure("dbus-daemon gave no address")
        self.connection = dbus.bus.BusConnection(self.address)

    def log_tail(self, size=3000):
        with open(self.log, errors="replace") as f:
            return f.read()[-size:]

    def has_owner(self, name):
        return self.connection.name_has_owner(name)

    def activated(self):
        """The processes the bus started: DBUS_STARTER_ADDRESS is its address."""
        mark = ("DBUS_STARTER_ADDRESS=" + self.address).encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if mark in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                continue
        return found

    def stop(self):
        self.connection.close()
        pids = self.activated()
        for pid in pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        end = time.monotonic() + 5
        while time.monotonic() < end and any(alive(pid) for pid in pids):
            time.sleep(0.05)
        for pid in pids:
            if alive(pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        end_process(self.proc)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ")[-1][0] != "Z"
    except OSError:
        return False


def portal_answers(bus, timeout=30):
    """Waits for the portal's GlobalShortcuts version: the bus starts the
    portal on this first call, and the portal its backend."""
    proxy = bus.connection.get_object("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop")
    try:
        version = proxy.Get("org.freedesktop.portal.GlobalShortcuts", "version",
                            dbus_interface="org.freedesktop.DBus.Properties", timeout=timeout)
    except dbus.DBusException as error:
        raise Failure("the portal gave no GlobalShortcuts: %s" % error)
    return int(version)
