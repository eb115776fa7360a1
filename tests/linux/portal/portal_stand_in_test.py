#!/usr/bin/python3
"""Tests of the portal stand-in, as a client with dbus-python sees it.

Each test gets its own private bus (session.conf) and stand-in, started
directly or, in ActivationTest, by the bus. Run: /usr/bin/python3 THIS_FILE
"""

import json
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import dbus
import dbus.bus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

HERE = os.path.dirname(os.path.abspath(__file__))
STAND_IN = os.path.join(HERE, "portal_stand_in.py")
NAME = "org.freedesktop.portal.Desktop"
DESKTOP = "/org/freedesktop/portal/desktop"
GS = "org.freedesktop.portal.GlobalShortcuts"
REGISTRY = "org.freedesktop.host.portal.Registry"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
DEADLINE = 10.0  # seconds for anything that should come at once

DBusGMainLoop(set_as_default=True)


def spin(done, seconds=DEADLINE):
    """Runs the main loop until done() or the time is up; returns done()."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while not done() and time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.002)
    return done()


class PrivateBus:
    """A dbus-daemon of its own, and the stand-in on it (started here, or by the bus)."""

    def __init__(self, activation=False, args=()):
        self.dir = tempfile.mkdtemp(prefix="portal-test-")
        shutil.copy(os.path.join(HERE, "session.conf"), self.dir)
        os.mkdir(os.path.join(self.dir, "services"))
        self.control_path = os.path.join(self.dir, "control.sock")
        self.stand_in = None
        self.sock = None
        if activation:
            with open(os.path.join(HERE, "org.freedesktop.portal.Desktop.service.in")) as f:
                text = f.read()
            text = text.replace("@PYTHON@", sys.executable).replace("@STAND_IN@", STAND_IN)
            text = text.replace("@CONTROL@", self.control_path)
            text = text.replace("@ARGS@", " ".join(f"'{a}'" for a in args))
            with open(os.path.join(self.dir, "services", NAME + ".service"), "w") as f:
                f.write(text)
        # The address on a pipe of its own: its standard output stays ours, and its services'.
        read_end, write_end = os.pipe()
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + os.path.join(self.dir, "session.conf"), "--nofork"]
            + [f"--print-address={write_end}"],
            pass_fds=(write_end,),
        )
        os.close(write_end)
        printed = b""
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while b"\n" not in printed and select.select([pipe], [], [], DEADLINE)[0]:
                chunk = pipe.read(512)
                if not chunk:
                    break
                printed += chunk
        self.address = printed.decode().split("\n")[0] if b"\n" in printed else ""
        if not self.address:
            self.close()
            raise RuntimeError("dbus-daemon printed no address")
        if not activation:
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
            self.stand_in = subprocess.Popen([sys.executable, STAND_IN, "--control", self.control_path, *args], env=env)
            self.connect()

    def connect(self):
        """The control socket, waited for: it accepts once the stand-in owns the name."""
        end = time.monotonic() + DEADLINE
        while True:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.connect(self.control_path)
                self.sock, self.reader = sock, sock.makefile("r")
                return
            except (FileNotFoundError, ConnectionRefusedError):
                sock.close()
                if time.monotonic() > end or (self.stand_in and self.stand_in.poll() is not None):
                    raise RuntimeError("the stand-in's control socket never answered")
                time.sleep(0.01)

    def control(self, line):
        if self.sock is None:
            self.connect()
        self.sock.sendall(line.encode() + b"\n")
        self.sock.settimeout(DEADLINE)
        return self.reader.readline().rstrip("\n")

    def calls(self, method=None):
        return [c for c in json.loads(self.control("calls")) if method is None or c["method"] == method]

    def close(self):
        if self.sock is not None:
            try:
                self.control("quit")
                self.reader.read()  # its end closes as it exits
            except OSError:
                pass
            self.sock.close()
        for process in (self.stand_in, self.daemon):
            if process is not None:
                if process.poll() is None:
                    process.terminate()
                try:
                    process.wait(DEADLINE)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Client:
    """One connection to the bus, as an app: it sees every signal that reaches it."""

    def __init__(self, address):
        self.bus = dbus.bus.BusConnection(address)
        self.name = self.bus.get_unique_name()
        self.element = self.name[1:].replace(".", "_")
        self.events = []  # ("reply", value) and ("signal", interface, member, path, args), as they came
        self.bus.add_signal_receiver(
            self.on_signal, interface_keyword="interface", member_keyword="member", path_keyword="path"
        )

    def on_signal(self, *args, interface, member, path):
        if interface != "org.freedesktop.DBus":
            self.events.append(("signal", interface, member, str(path), args))

    def signals(self, member, path=None):
        return [e for e in self.events if e[0] == "signal" and e[2] == member and (path is None or e[3] == path)]

    def call(self, member, signature, *args, interface=GS, path=DESKTOP):
        return self.bus.call_blocking(NAME, path, interface, member, signature, args, timeout=DEADLINE)

    def call_async(self, member, signature, *args, interface=GS, path=DESKTOP):
        """The call, its reply recorded among the signals in the order they came."""
        self.bus.call_async(
            NAME,
            path,
            interface,
            member,
            signature,
            args,
            reply_handler=lambda *r: self.events.append(("reply", r[0] if r else None)),
            error_handler=lambda e: self.events.append(("error", e.get_dbus_name())),
            timeout=DEADLINE,
        )

    def response(self, handle, seconds=DEADLINE):
        """The Response on handle: (code, results), or None if none came in time."""
        spin(lambda: self.signals("Response", handle), seconds)
        found = self.signals("Response", handle)
        return (int(found[0][4][0]), found[0][4][1]) if found else None

    def register(self, app_id="org.example.App"):
        return self.call("Register", "sa{sv}", app_id, {}, interface=REGISTRY)

    def create_session(self, token="s1", handle_token="c1"):
        handle = self.call("CreateSession", "a{sv}", {"handle_token": handle_token, "session_handle_token": token})
        code, results = self.response(handle)
        assert code == 0, code
        return str(results["session_handle"])

    def bind(self, session, ids, handle_token="b1"):
        shortcuts = [(i, {"description": f"does {i}", "preferred_trigger": f"CTRL+{i}"}) for i in ids]
        return self.call("BindShortcuts", "oa(sa{sv})sa{sv}", session, shortcuts, "", {"handle_token": handle_token})

    def close(self):
        self.bus.close()


class PortalTest(unittest.TestCase):
    args = ()

    def setUp(self):
        self.portal = PrivateBus(args=self.args)
        self.addCleanup(self.portal.close)
        self.app = self.client()

    def client(self):
        client = Client(self.portal.address)
        self.addCleanup(client.close)
        return client

    def assertRefused(self, name, message, call, *args, **kwargs):
        with self.assertRaises(dbus.DBusException) as raised:
            call(*args, **kwargs)
        self.assertEqual(raised.exception.get_dbus_name(), name)
        if message is not None:
            self.assertEqual(raised.exception.get_dbus_message(), message)


class SessionTest(PortalTest):
    def test_request_and_session_paths_come_from_the_tokens(self):
        handle = self.app.call("CreateSession", "a{sv}", {"handle_token": "req7", "session_handle_token": "ses7"})
        self.assertEqual(handle, f"{DESKTOP}/request/{self.app.element}/req7")
        self.assertIsInstance(handle, dbus.ObjectPath)
        code, results = self.app.response(handle)
        self.assertEqual(code, 0)
        self.assertEqual(results["session_handle"], f"{DESKTOP}/session/{self.app.element}/ses7")
        # A string, as the real portals send it, though the document says o.
        self.assertIsInstance(results["session_handle"], dbus.String)
        self.assertNotIsInstance(results["session_handle"], dbus.ObjectPath)

    def test_the_response_comes_after_the_reply(self):
        def order():
            return [e[0] if e[0] != "signal" else e[2] for e in self.app.events]

        self.app.call_async("CreateSession", "a{sv}", {"handle_token": "c9", "session_handle_token": "s9"})
        self.assertIsNotNone(self.app.response(f"{DESKTOP}/request/{self.app.element}/c9"))
        self.assertEqual(order(), ["reply", "Response"])
        self.app.events.clear()
        session = f"{DESKTOP}/session/{self.app.element}/s9"
        self.app.call_async("BindShortcuts", "oa(sa{sv})sa{sv}", session, [("a", {})], "", {"handle_token": "b9"})
        self.assertIsNotNone(self.app.response(f"{DESKTOP}/request/{self.app.element}/b9"))
        self.assertEqual(order(), ["reply", "Response"])

    def test_the_response_goes_to_the_caller_only(self):
        other = self.client()
        handle = self.app.call("CreateSession", "a{sv}", {"handle_token": "c1", "session_handle_token": "s1"})
        self.assertIsNotNone(self.app.response(handle))
        spin(lambda: False, 0.2)
        self.assertEqual(other.signals("Response"), [])

    def test_no_token_gets_a_handle_all_the_same_and_no_session_token_is_refused(self):
        handle = self.app.call("CreateSession", "a{sv}", {"session_handle_token": "s1"})
        self.assertTrue(handle.startswith(f"{DESKTOP}/request/{self.app.element}/"))
        self.assertEqual(self.app.response(handle)[0], 0)
        self.assertRefused(
            "org.freedesktop.DBus.Error.InvalidArgs", None, self.app.call, "CreateSession", "a{sv}", {}
        )
        self.assertRefused(
            "org.freedesktop.DBus.Error.InvalidArgs",
            None,
            self.app.call,
            "CreateSession",
            "a{sv}",
            {"session_handle_token": "not-an-element"},
        )

    def test_version_and_introspection(self):
        version = self.app.call("Get", "ss", GS, "version", interface="org.freedesktop.DBus.Properties")
        self.assertEqual(version, 1)
        self.assertIsInstance(version, dbus.UInt32)
        xml = self.app.call("Introspect", "", interface="org.freedesktop.DBus.Introspectable")
        self.assertIn(f'<interface name="{GS}">', xml)
        self.assertIn(f'<interface name="{REGISTRY}">', xml)
        session = self.app.create_session()
        props = "org.freedesktop.DBus.Properties"
        self.assertEqual(self.app.call("GetAll", "s", SESSION, interface=props, path=session), {"version": 1})

    def test_wrong_argument_types_are_refused(self):
        session = self.app.create_session()
        self.assertRefused(
            "org.freedesktop.DBus.Error.InvalidArgs",
            None,
            self.app.call,
            "BindShortcuts",
            "sa(sa{sv})sa{sv}",  # the session handle as a string
            session,
            [("a", {})],
            "",
            {},
        )


class BindTest(PortalTest):
    def test_a_bind_lists_every_shortcut_and_a_second_bind_is_failed(self):
        session = self.app.create_session()
        code, results = self.app.response(self.app.bind(session, ["a", "b"]))
        self.assertEqual(code, 0)
        self.assertEqual(
            [(str(i), dict(d)) for i, d in results["shortcuts"]],
            [
                ("a", {"description": "does a", "trigger_description": "CTRL+a"}),
                ("b", {"description": "does b", "trigger_description": "CTRL+b"}),
            ],
        )
        listed = self.app.call("ListShortcuts", "oa{sv}", session, {"handle_token": "l1"})
        self.assertEqual(listed, f"{DESKTOP}/request/{self.app.element}/l1")
        self.assertEqual(self.app.response(listed), (0, results))
        # "An application can only attempt bind shortcuts of a session once."
        self.assertEqual(self.app.response(self.app.bind(session, ["c"], "b2")), (2, {}))

    def test_answers_are_as_the_test_chose(self):
        self.portal.control("answer 1")
        self.assertEqual(self.portal.control("answer 0 delay 400 list b,zz"), "ok")
        self.portal.control("answer 0 list none")
        self.portal.control("answer always 2")
        codes = []
        for n in range(4):
            session = self.app.create_session(f"s{n}", f"c{n}")
            started = time.monotonic()
            code, results = self.app.response(self.app.bind(session, ["a", "b", "c"], f"b{n}"))
            codes.append(code)
            if n == 1:
                self.assertGreaterEqual(time.monotonic() - started, 0.4)
                self.assertEqual([str(i) for i, _ in results["shortcuts"]], ["b"])
            if n == 2:
                self.assertEqual(list(results["shortcuts"]), [])
        self.assertEqual(codes, [1, 0, 0, 2])
        answers = [c["answer"] for c in self.portal.calls("BindShortcuts")]
        self.assertEqual(answers[0], "answer 1 delay 0 list all")

    def test_a_cancelled_bind_uses_the_session_up(self):
        self.portal.control("answer 1")
        session = self.app.create_session()
        self.assertEqual(self.app.response(self.app.bind(session, ["a"]))[0], 1)
        self.assertEqual(self.app.response(self.app.bind(session, ["a"], "b2"))[0], 2)

    def test_a_request_closed_during_the_dialog_gets_no_response(self):
        self.portal.control("answer 0 delay 300")
        session = self.app.create_session()
        handle = self.app.bind(session, ["a"])
        self.app.call("Close", "", interface=REQUEST, path=handle)
        self.assertIsNone(self.app.response(handle, 0.6))
        sessions = json.loads(self.portal.control("sessions"))
        self.assertEqual(sessions[0]["shortcuts"], [])

    def test_a_closed_session_is_gone(self):
        session = self.app.create_session()
        self.app.call("Close", "", interface=SESSION, path=session)
        self.assertRefused(
            "org.freedesktop.DBus.Error.AccessDenied", "Invalid session", self.app.bind, session, ["a"]
        )
        self.assertEqual(self.app.signals("Closed"), [])  # closed by the client: no Closed
        self.assertEqual(json.loads(self.portal.control("sessions"))[0]["closed"], "client")

    def test_a_session_of_another_connection_is_not_the_callers(self):
        session = self.client().create_session()
        self.assertRefused(
            "org.freedesktop.DBus.Error.AccessDenied", "Invalid session", self.app.bind, session, ["a"]
        )

    def test_the_portal_closing_a_session_sends_closed(self):
        session = self.app.create_session()
        self.assertEqual(self.portal.control(f"close {session}"), "ok")
        self.assertTrue(spin(lambda: self.app.signals("Closed", session)))
        self.assertRefused("org.freedesktop.DBus.Error.AccessDenied", None, self.app.bind, session, ["a"])

    def test_a_client_that_leaves_the_bus_closes_its_sessions(self):
        other = self.client()
        other.create_session()
        other.close()
        self.assertTrue(spin(lambda: json.loads(self.portal.control("sessions"))[0]["closed"] == "vanished"))


class RegistryTest(PortalTest):
    def test_register_once_and_before_any_portal_call(self):
        self.assertIsNone(self.app.register())
        self.assertRefused(
            "org.freedesktop.portal.Error.Failed",
            "Connection already associated with an application ID",
            self.app.register,
            "org.example.App",
        )
        self.app.create_session()
        self.assertEqual(json.loads(self.portal.control("sessions"))[0]["app_id"], "org.example.App")

        late = self.client()
        late.call("Get", "ss", GS, "version", interface="org.freedesktop.DBus.Properties")  # not a portal call
        late.create_session()
        self.assertRefused(
            "org.freedesktop.portal.Error.Failed",
            "Register must come before any other portal call of the connection",
            late.register,
            "org.example.Late",
        )

    def test_an_app_id_is_required_when_the_test_says_so(self):
        self.portal.control("mode app-id-required on")
        self.assertRefused(
            "org.freedesktop.portal.Error.NotAllowed",
            "An app id is required",
            self.app.call,
            "CreateSession",
            "a{sv}",
            {"session_handle_token": "s1"},
        )
        # The refused call was a portal call: this connection can no longer register.
        self.assertRefused(
            "org.freedesktop.portal.Error.Failed",
            None,
            self.app.register,
            "org.example.App",
        )
        registered = self.client()
        registered.register()
        registered.create_session()

    def test_an_invalid_app_id_is_refused(self):
        self.assertRefused(
            "org.freedesktop.portal.Error.InvalidArgument",
            None,
            self.app.register,
            "no dots",
        )


class AbsentTest(PortalTest):
    def test_without_global_shortcuts_as_on_1_16(self):
        self.portal.control("mode global-shortcuts off")
        self.assertRefused("org.freedesktop.DBus.Error.UnknownMethod", None, self.app.create_session)
        self.assertRefused(
            "org.freedesktop.DBus.Error.InvalidArgs",
            None,
            self.app.call,
            "Get",
            "ss",
            GS,
            "version",
            interface="org.freedesktop.DBus.Properties",
        )
        xml = self.app.call("Introspect", "", interface="org.freedesktop.DBus.Introspectable")
        self.assertNotIn(GS, xml)
        self.assertTrue(self.app.bus.name_has_owner(NAME))  # the portal is there all the same

    def test_without_the_registry_as_before_1_19(self):
        self.portal.control("mode registry off")
        self.assertRefused(
            "org.freedesktop.DBus.Error.UnknownMethod",
            None,
            self.app.register,
            "org.example.App",
        )
        self.app.create_session()


class SignalTest(PortalTest):
    def test_activated_and_deactivated_as_emitted(self):
        session = self.app.create_session()
        self.assertEqual(self.portal.control(f"activate {session} a at 1234"), "ok")
        self.assertEqual(self.portal.control(f"deactivate {session} a"), "ok")
        self.assertTrue(spin(lambda: self.app.signals("Deactivated")))
        [activated] = self.app.signals("Activated")
        self.assertEqual(activated[1:4], (GS, "Activated", DESKTOP))
        handle, shortcut_id, timestamp, options = activated[4]
        self.assertEqual((handle, shortcut_id, timestamp, dict(options)), (session, "a", 1234, {}))
        self.assertIsInstance(handle, dbus.ObjectPath)
        self.assertIsInstance(timestamp, dbus.UInt64)
        kinds = [e[2] for e in self.app.events if e[0] == "signal" and e[1] == GS]
        self.assertEqual(kinds, ["Activated", "Deactivated"])

    def test_signals_of_a_session_go_to_its_owner_and_others_anywhere(self):
        other = self.client()
        session = self.app.create_session()
        self.portal.control(f"activate {session} mine")
        self.portal.control(f"activate {DESKTOP}/session/1_999/nobody theirs")
        self.assertTrue(spin(lambda: len(self.app.signals("Activated")) == 2))
        self.assertTrue(spin(lambda: other.signals("Activated")))
        self.assertEqual([e[4][1] for e in other.signals("Activated")], ["theirs"])
        self.assertEqual(self.portal.control("activate nopath a"), "error not an object path: nopath")

    def test_shortcuts_changed(self):
        session = self.app.create_session()
        self.app.response(self.app.bind(session, ["a", "b"]))
        self.assertEqual(self.portal.control(f"changed {session} list b"), "ok")
        self.assertTrue(spin(lambda: self.app.signals("ShortcutsChanged")))
        handle, shortcuts = self.app.signals("ShortcutsChanged")[0][4]
        self.assertEqual((handle, [str(i) for i, _ in shortcuts]), (session, ["b"]))

    def test_a_shortcut_described_anew(self):
        session = self.app.create_session()
        self.app.response(self.app.bind(session, ["a", "b"]))
        self.assertEqual(self.portal.control(f"describe {session} b Ctrl+Alt+P"), "ok")
        self.assertTrue(spin(lambda: self.app.signals("ShortcutsChanged")))
        _, shortcuts = self.app.signals("ShortcutsChanged")[0][4]
        described = {str(i): str(d["trigger_description"]) for i, d in shortcuts}
        self.assertEqual(described, {"a": "CTRL+a", "b": "Ctrl+Alt+P"})
        self.assertTrue(self.portal.control(f"describe {session} c X").startswith("error "))


class ControlTest(PortalTest):
    def test_every_call_is_recorded_in_order(self):
        session = self.app.create_session()
        self.app.bind(session, ["a"])
        self.assertEqual(self.portal.control("wait BindShortcuts 1 5000"), "ok")
        calls = [c for c in self.portal.calls() if c["interface"] == GS]
        self.assertEqual([c["method"] for c in calls], ["CreateSession", "BindShortcuts"])
        self.assertEqual({c["sender"] for c in calls}, {self.app.name})
        self.assertEqual(calls[0]["args"], [{"handle_token": "c1", "session_handle_token": "s1"}])
        shortcut = ["a", {"description": "does a", "preferred_trigger": "CTRL+a"}]
        self.assertEqual(calls[1]["args"], [session, [shortcut], "", {"handle_token": "b1"}])
        self.assertEqual(calls[1]["signature"], "oa(sa{sv})sa{sv}")
        self.assertEqual(calls[1]["reply"], f"{DESKTOP}/request/{self.app.element}/b1")

    def test_wait_times_out_and_bad_lines_are_errors(self):
        self.assertTrue(self.portal.control("wait ListShortcuts 1 100").startswith("error timeout"))
        self.assertTrue(self.portal.control("answer 3 list").startswith("error "))
        self.assertTrue(self.portal.control("mode sound on").startswith("error "))
        self.assertTrue(self.portal.control("fly").startswith("error unknown command"))

    def test_leave_takes_the_portal_off_the_bus(self):
        self.app.create_session()
        self.assertEqual(self.portal.control("leave"), "ok")
        self.assertTrue(spin(lambda: not self.app.bus.name_has_owner(NAME)))
        self.assertEqual(self.portal.control("activate /a b"), "error not on the bus")
        # What it saw is still there to read.
        self.assertEqual([c["method"] for c in self.portal.calls()], ["CreateSession"])
        self.assertEqual(json.loads(self.portal.control("sessions"))[0]["closed"], "left")
        self.assertRefused("org.freedesktop.DBus.Error.ServiceUnknown", None, self.app.create_session, "s2")


class ActivationTest(unittest.TestCase):
    def test_the_bus_starts_the_stand_in_on_the_first_call(self):
        portal = PrivateBus(activation=True, args=["--run", "mode app-id-required on", "--run", "answer always 1"])
        self.addCleanup(portal.close)
        app = Client(portal.address)
        self.addCleanup(app.close)
        # Nobody owns the name yet, and yet the portal is there to be started.
        self.assertFalse(app.bus.name_has_owner(NAME))
        self.assertIn(NAME, app.bus.list_activatable_names())
        app.register()
        session = app.create_session()
        self.assertEqual(app.response(app.bind(session, ["a"]))[0], 1)
        sessions = json.loads(portal.control("sessions"))
        self.assertEqual([(s["handle"], s["app_id"]) for s in sessions], [(session, "org.example.App")])

    def test_modes_given_to_an_activated_stand_in_hold_from_its_first_call(self):
        portal = PrivateBus(activation=True, args=["--run", "mode app-id-required on"])
        self.addCleanup(portal.close)
        app = Client(portal.address)
        self.addCleanup(app.close)
        with self.assertRaises(dbus.DBusException) as raised:
            app.create_session()
        self.assertEqual(raised.exception.get_dbus_name(), "org.freedesktop.portal.Error.NotAllowed")


if __name__ == "__main__":
    unittest.main()
