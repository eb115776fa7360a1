#!/usr/bin/python3
"""Key events for a GNOME compositor (mutter), through its RemoteDesktop
D-Bus API on the session bus: a session of its own, started once, that
lasts while this program is connected.

Reads lines "down CODE" and "up CODE" on standard input, CODE a Linux evdev
key code (an X keycode less 8), and answers each with "ok" once mutter has
taken it, or "error"; the same lines as fake_input's for KWin, so a check
drives either the same way. "ready" once the session is started."""
import sys
import time

import dbus

MUTTER = "org.gnome.Mutter.RemoteDesktop"


def main():
    bus = dbus.SessionBus()
    try:
        desktop = dbus.Interface(bus.get_object(MUTTER, "/org/gnome/Mutter/RemoteDesktop"), MUTTER)
        path = desktop.CreateSession()
        session = dbus.Interface(bus.get_object(MUTTER, path), MUTTER + ".Session")
        session.Start()
    except dbus.DBusException as error:
        print(f"remote_desktop: mutter's RemoteDesktop refused a session: {error}", file=sys.stderr)
        return 1
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if len(words) == 3 and words[0] == "click":
            # From the top left corner, where any motion past it stops.
            session.NotifyPointerMotionRelative(dbus.Double(-10000), dbus.Double(-10000))
            session.NotifyPointerMotionRelative(dbus.Double(float(words[1])), dbus.Double(float(words[2])))
            time.sleep(0.3)
            session.NotifyPointerButton(dbus.Int32(272), True)
            time.sleep(0.1)
            session.NotifyPointerButton(dbus.Int32(272), False)
            print("ok", flush=True)
            continue
        if len(words) != 2 or words[0] not in ("down", "up") or not words[1].isdigit():
            print("error", flush=True)
            continue
        try:
            session.NotifyKeyboardKeycode(dbus.UInt32(int(words[1])), words[0] == "down")
            print("ok", flush=True)
        except dbus.DBusException as error:
            print(f"remote_desktop: {error}", file=sys.stderr)
            print("error", flush=True)
    try:
        session.Stop()
    except dbus.DBusException:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
