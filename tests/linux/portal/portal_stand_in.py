#!/usr/bin/python3
"""A stand-in for the XDG desktop portal's GlobalShortcuts, for tests.

It owns org.freedesktop.portal.Desktop on the session bus named by
DBUS_SESSION_BUS_ADDRESS and serves, at /org/freedesktop/portal/desktop,
org.freedesktop.portal.GlobalShortcuts (version 1) and
org.freedesktop.host.portal.Registry, with the Request and Session objects
they hand out, as the portal's public interface documents describe them.
There is no dialog and there are no keys: a test decides every answer and
every Activated over a control socket (README.md has the grammar).

    /usr/bin/python3 portal_stand_in.py [--control PATH] [--run LINE]...

--control PATH  listen there for control lines (one reply line per line);
                the path appears once it listens, after the name is owned.
--run LINE      a control line to carry out before the name is taken (modes
                and answers for a stand-in that the bus activates); repeatable.

Exit status: 0 after `quit`, SIGTERM or SIGINT, or when the bus goes away;
1 when the bus or the name cannot be had; 2 for bad arguments or a --run line
that is refused.

Every message is handled by one filter on the connection, not by
dbus.service objects, so that an interface can be absent from an object
(a portal whose backend has no GlobalShortcuts, or one before the Registry), every call can be recorded,
and a call with the wrong argument types is refused as GDBus refuses it.
"""

import argparse
import json
import os
import signal
import socket
import sys
import time

import dbus
import dbus.bus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
DESKTOP = "/org/freedesktop/portal/desktop"
REQUEST_ROOT = DESKTOP + "/request"
SESSION_ROOT = DESKTOP + "/session"

GS = "org.freedesktop.portal.GlobalShortcuts"
REGISTRY = "org.freedesktop.host.portal.Registry"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
INTROSPECTABLE = "org.freedesktop.DBus.Introspectable"

# Error names: the portal's own (xdg-desktop-portal's XdpError) and D-Bus's.
FAILED = "org.freedesktop.portal.Error.Failed"
INVALID_ARGUMENT = "org.freedesktop.portal.Error.InvalidArgument"
EXISTS = "org.freedesktop.portal.Error.Exists"
NOT_ALLOWED = "org.freedesktop.portal.Error.NotAllowed"
ACCESS_DENIED = "org.freedesktop.DBus.Error.AccessDenied"
INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs"
UNKNOWN_METHOD = "org.freedesktop.DBus.Error.UnknownMethod"
UNKNOWN_OBJECT = "org.freedesktop.DBus.Error.UnknownObject"
READ_ONLY = "org.freedesktop.DBus.Error.PropertyReadOnly"

# Every method served: interface -> member -> (in signature, out signature).
METHODS = {
    GS: {
        "CreateSession": ("a{sv}", "o"),
        "BindShortcuts": ("oa(sa{sv})sa{sv}", "o"),
        "ListShortcuts": ("oa{sv}", "o"),
        "ConfigureShortcuts": ("osa{sv}", ""),
    },
    REGISTRY: {"Register": ("sa{sv}", "")},
    REQUEST: {"Close": ("", "")},
    SESSION: {"Close": ("", "")},
    PROPERTIES: {"Get": ("ss", "v"), "GetAll": ("s", "a{sv}"), "Set": ("ssv", "")},
    INTROSPECTABLE: {"Introspect": ("", "s")},
}
VERSIONS = {GS: 1, REGISTRY: 1, SESSION: 1}

INTERFACE_XML = {
    GS: """  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/>
      <arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
""",
    REGISTRY: """  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
""",
    REQUEST: """  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response">
      <arg type="u" name="response"/>
      <arg type="a{sv}" name="results"/>
    </signal>
  </interface>
""",
    SESSION: """  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed">
      <arg type="a{sv}" name="details"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
""",
    PROPERTIES: """  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="s" name="property_name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="GetAll">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="a{sv}" name="properties" direction="out"/>
    </method>
    <method name="Set">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="s" name="property_name" direction="in"/>
      <arg type="v" name="value" direction="in"/>
    </method>
  </interface>
""",
    INTROSPECTABLE: """  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg type="s" name="xml_data" direction="out"/>
    </method>
  </interface>
""",
}


class Refused(Exception):
    """A D-Bus error reply: its name and its message."""

    def __init__(self, name, message):
        super().__init__(message)
        self.name = name
        self.message = message


class BadLine(Exception):
    """A control line that is not understood."""


def sender_element(unique_name):
    """':1.42' -> '1_42', as the Request and Session paths spell the caller."""
    return unique_name.lstrip(":").replace(".", "_")


def valid_element(token):
    return token != "" and all(c.isascii() and (c.isalnum() or c == "_") for c in token)


def plain(value):
    """dbus-python's values as JSON's."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    for kind in (int, float, str):
        if isinstance(value, kind):
            return kind(value)
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return repr(value)


def id_list(text):
    """'a,b' -> ['a', 'b']; 'none' -> []."""
    return [] if text == "none" else [i for i in text.split(",") if i != ""]


class Answer:
    def __init__(self, code=0, delay_ms=0, ids=None):
        self.code = code
        self.delay_ms = delay_ms
        self.ids = ids  # None: every asked id; a list: those asked ids only
        self.listed = False  # a code other than 0 with the list all the same, as GNOME 48 answers

    def __repr__(self):
        ids = "all" if self.ids is None else ",".join(self.ids) or "none"
        return f"answer {self.code} delay {self.delay_ms} list {ids}"


class Request:
    def __init__(self, path, sender, session=None):
        self.path = path
        self.sender = sender
        self.session = session  # the session a bind or list is for
        self.timer = None


class Session:
    def __init__(self, path, sender, app_id):
        self.path = path
        self.sender = sender
        self.app_id = app_id
        self.closed = None  # why it closed: client, portal, vanished, left
        self.binds = 0  # BindShortcuts calls on it
        self.shortcuts = []  # [(id, {description, trigger_description})]

    def json(self):
        return {
            "handle": self.path,
            "sender": self.sender,
            "app_id": self.app_id,
            "closed": self.closed,
            "binds": self.binds,
            "shortcuts": [dict(id=i, **d) for i, d in self.shortcuts],
        }


class Portal:
    def __init__(self, loop):
        self.loop = loop
        self.bus = None
        # own-request-paths: as portals did before handle_token, the request
        # handle is the portal's own, which a client knows only from the reply.
        # version-2: GlobalShortcuts version 2, with ConfigureShortcuts (1.22's);
        # configure-fails: that call answered with an error.
        self.modes = {"global-shortcuts": True, "registry": True, "app-id-required": False, "own-request-paths": False,
                      "app-info-required": False, "version-2": False, "configure-fails": False}
        self.answers = []  # for the next binds, first in first out
        self.always = Answer()  # for binds that find the queue empty
        self.calls = []
        self.current = None  # the record of the call being handled
        self.requests = {}  # path -> Request, while it waits for its Response
        self.sessions = {}  # path -> Session, open or closed, in order of creation
        self.app_ids = {}  # unique name -> the app id it registered
        self.used = set()  # unique names that made a portal call
        self.waiters = []  # (member, count, reply callback, timer)
        self.tokens = 0

    # -- the bus ---------------------------------------------------------

    def join(self, address):
        self.bus = dbus.bus.BusConnection(address)
        self.bus.set_exit_on_disconnect(False)
        self.bus.call_on_disconnection(self.on_disconnected)
        self.bus.add_message_filter(self.on_message)
        self.bus.add_match_string(
            "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
            "member='NameOwnerChanged'"
        )

    def take_name(self):
        got = self.bus.request_name(BUS_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        return got in (dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER)

    def leave(self):
        """Off the bus, as a portal that ends: clients see the name go."""
        bus, self.bus = self.bus, None
        for request in list(self.requests.values()):
            self.drop_request(request)
        for session in self.sessions.values():
            session.closed = session.closed or "left"
        bus.flush()
        bus.close()

    def on_disconnected(self, _conn):
        if self.bus is not None:  # not a leave on request: the bus is gone
            print("portal_stand_in: the bus went away", file=sys.stderr)
            self.loop.quit()

    def send(self, message):
        self.bus.send_message(message)
        self.bus.flush()

    def emit(self, path, interface, member, signature, args, destination=None):
        """A signal; to one connection when a destination is given, as the portal sends its own."""
        message = dbus.lowlevel.SignalMessage(path, interface, member)
        message.append(*args, signature=signature)
        if destination:
            message.set_destination(destination)
        self.send(message)

    # -- every message ---------------------------------------------------

    def on_message(self, _conn, message):
        if isinstance(message, dbus.lowlevel.SignalMessage):
            if message.get_member() == "NameOwnerChanged" and message.get_sender() == "org.freedesktop.DBus":
                name, _old, new = message.get_args_list()
                if name.startswith(":") and new == "":
                    self.vanished(str(name))
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        if not isinstance(message, dbus.lowlevel.MethodCallMessage):
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        interface = message.get_interface()
        if interface == "org.freedesktop.DBus.Peer":
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        args = message.get_args_list()
        record = {
            "n": len(self.calls) + 1,
            "sender": message.get_sender(),
            "path": message.get_path(),
            "interface": interface,
            "method": message.get_member(),
            "signature": message.get_signature(),
            "args": plain(args),
        }
        self.calls.append(record)
        self.current = record
        try:
            out_signature, values = self.dispatch(message, args)
            reply = dbus.lowlevel.MethodReturnMessage(message)
            if out_signature:
                reply.append(*values, signature=out_signature)
            if values and message.get_member() != "Introspect":
                record["reply"] = plain(values[0])
        except Refused as refusal:
            record["error"] = refusal.name
            record["message"] = refusal.message
            reply = dbus.lowlevel.ErrorMessage(message, refusal.name, refusal.message)
        finally:
            self.current = None
        if not message.get_no_reply():
            self.send(reply)
        self.wake_waiters()
        return dbus.lowlevel.HANDLER_RESULT_HANDLED

    def interfaces(self, path):
        """The interfaces the object at path has now, or None when there is none."""
        if path == DESKTOP:
            present = [GS] if self.modes["global-shortcuts"] else []
            present += [REGISTRY] if self.modes["registry"] else []
            return present + [PROPERTIES, INTROSPECTABLE]
        if path in self.requests:
            return [REQUEST, INTROSPECTABLE]
        session = self.sessions.get(path)
        if session is not None and session.closed is None:
            return [SESSION, PROPERTIES, INTROSPECTABLE]
        return None

    def dispatch(self, message, args):
        path, interface, member = message.get_path(), message.get_interface(), message.get_member()
        present = self.interfaces(path)
        if present is None and member == "Introspect" and interface in (None, INTROSPECTABLE):
            return "s", [self.introspect(path, [INTROSPECTABLE])]
        if present is None:
            raise Refused(UNKNOWN_OBJECT, f"No such object path '{path}'")
        if interface is None:  # a call that names no interface: the first that has the member
            interface = next((i for i in present if member in METHODS[i]), None)
            if interface is None:
                raise Refused(UNKNOWN_METHOD, f"No such method '{member}'")
        if interface not in present:
            raise Refused(UNKNOWN_METHOD, f"No such interface '{interface}' on object at path {path}")
        if member not in METHODS[interface]:
            raise Refused(UNKNOWN_METHOD, f"No such method '{member}'")
        in_signature, out_signature = METHODS[interface][member]
        if message.get_signature() != in_signature:
            raise Refused(
                INVALID_ARGS,
                f"Type of message, '({message.get_signature()})', does not match expected type '({in_signature})'",
            )
        sender = message.get_sender()
        if interface in (GS, REQUEST, SESSION):
            self.used.add(sender)  # a portal call: Register is too late from now on
        handler = getattr(self, f"{interface.rsplit('.', 1)[1]}_{member}")
        values = handler(sender, path, *args)
        return out_signature, [] if values is None else [values]

    # -- org.freedesktop.DBus.Introspectable and Properties --------------

    def introspect(self, path, present):
        nodes = set()
        prefix = path.rstrip("/") + "/"
        for live in [DESKTOP] + list(self.requests) + [p for p, s in self.sessions.items() if s.closed is None]:
            if live.startswith(prefix):
                nodes.add(live[len(prefix) :].split("/")[0])
        return (
            '<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"\n'
            ' "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">\n<node>\n'
            + "".join(INTERFACE_XML[i] for i in present)
            + "".join(f'  <node name="{n}"/>\n' for n in sorted(nodes))
            + "</node>\n"
        )

    def Introspectable_Introspect(self, _sender, path):
        return self.introspect(path, self.interfaces(path))

    def properties_of(self, path, interface):
        present = self.interfaces(path)
        if interface not in present or interface not in VERSIONS:
            if interface in present:
                return {}
            raise Refused(INVALID_ARGS, f"No such interface '{interface}'")
        version = 2 if interface == GS and self.modes["version-2"] else VERSIONS[interface]
        return {"version": dbus.UInt32(version)}

    def Properties_Get(self, _sender, path, interface, name):
        properties = self.properties_of(path, interface)
        if name not in properties:
            raise Refused(INVALID_ARGS, f"No such property '{name}'")
        return dbus.UInt32(properties[name], variant_level=1)

    def Properties_GetAll(self, _sender, path, interface):
        return dbus.Dictionary(self.properties_of(path, interface), signature="sv")

    def Properties_Set(self, _sender, path, interface, name, _value):
        if name not in self.properties_of(path, interface):
            raise Refused(INVALID_ARGS, f"No such property '{name}'")
        raise Refused(READ_ONLY, f"Property '{name}' is not writable")

    # -- org.freedesktop.host.portal.Registry ----------------------------

    def Registry_Register(self, sender, _path, app_id, _options):
        if sender in self.app_ids:
            raise Refused(FAILED, "Connection already associated with an application ID")
        if sender in self.used:
            raise Refused(FAILED, "Register must come before any other portal call of the connection")
        if not Gio.Application.id_is_valid(app_id):
            raise Refused(INVALID_ARGUMENT, f"Invalid application ID: '{app_id}'")
        if self.modes["app-info-required"]:  # 1.20 looks for the app id's .desktop file, and finds none here
            raise Refused(FAILED, f"Could not register app ID: App info not found for '{app_id}'")
        self.app_ids[sender] = str(app_id)

    # -- org.freedesktop.portal.GlobalShortcuts --------------------------

    def token(self, options, key, generate):
        value = options.get(key)
        if value is None:
            if not generate:
                raise Refused(INVALID_ARGS, "Missing token")  # xdg-desktop-portal's words
            self.tokens += 1
            return f"t{self.tokens}"
        if not isinstance(value, dbus.String) or not valid_element(value):
            shown = f"'{value}'" if isinstance(value, dbus.String) else f"a {type(value).__name__}"
            raise Refused(INVALID_ARGS, f"Invalid {key}: {shown} is not an object path element")
        return str(value)

    def new_request(self, sender, options, session=None):
        token = self.token(options, "handle_token", generate=True)
        if self.modes["own-request-paths"]:
            self.tokens += 1
            token = f"request{self.tokens}"
        base = f"{REQUEST_ROOT}/{sender_element(sender)}/{token}"
        path, n = base, 1
        while path in self.requests:  # the token of a request still alive: another handle
            n += 1
            path = f"{base}_{n}"
        request = Request(path, sender, session)
        self.requests[path] = request
        return request

    def respond(self, request, code, results, delay_ms=0, then=None):
        """Response on the request's path, after the call's reply has gone (and after delay_ms)."""

        def fire():
            request.timer = None
            if self.requests.get(request.path) is not request:
                return False
            del self.requests[request.path]
            if then is not None:
                then()
            self.emit(
                request.path,
                REQUEST,
                "Response",
                "ua{sv}",
                [dbus.UInt32(code), dbus.Dictionary(results, signature="sv")],
                destination=request.sender,
            )
            return False

        request.timer = GLib.timeout_add(delay_ms, fire) if delay_ms > 0 else GLib.idle_add(fire)

    def drop_request(self, request):
        """Gone without a Response (Request.Close, its session closed, its caller gone)."""
        if request.timer is not None:
            GLib.source_remove(request.timer)
            request.timer = None
        self.requests.pop(request.path, None)

    def session_of(self, sender, handle):
        session = self.sessions.get(handle)
        if session is None or session.closed is not None or session.sender != sender:
            raise Refused(ACCESS_DENIED, "Invalid session")
        return session

    def GlobalShortcuts_CreateSession(self, sender, _path, options):
        if self.modes["app-id-required"] and sender not in self.app_ids:
            raise Refused(NOT_ALLOWED, "An app id is required")
        token = self.token(options, "session_handle_token", generate=False)
        handle = f"{SESSION_ROOT}/{sender_element(sender)}/{token}"
        if handle in self.sessions and self.sessions[handle].closed is None:
            raise Refused(EXISTS, f"A session {handle} is open already")
        request = self.new_request(sender, options)
        self.sessions.pop(handle, None)  # a closed one of the same token: forgotten
        self.sessions[handle] = Session(handle, sender, self.app_ids.get(sender))
        self.respond(request, 0, {"session_handle": dbus.String(handle)})
        return dbus.ObjectPath(request.path)

    def GlobalShortcuts_BindShortcuts(self, sender, _path, handle, shortcuts, _parent_window, options):
        session = self.session_of(sender, handle)
        request = self.new_request(sender, options, session)
        session.binds += 1
        if session.binds > 1:  # "An application can only attempt bind shortcuts of a session once."
            self.respond(request, 2, {})
            return dbus.ObjectPath(request.path)
        answer = self.answers.pop(0) if self.answers else self.always
        self.current["answer"] = repr(answer)
        if answer.code != 0 and not answer.listed:
            self.respond(request, answer.code, {}, answer.delay_ms)
            return dbus.ObjectPath(request.path)
        bound = []
        for shortcut_id, properties in shortcuts:
            if answer.ids is None or shortcut_id in answer.ids:
                description = str(properties.get("description", ""))
                trigger = str(properties.get("preferred_trigger", ""))
                bound.append((str(shortcut_id), {"description": description, "trigger_description": trigger}))

        def bind():
            session.shortcuts = bound

        self.respond(request, answer.code, {"shortcuts": shortcut_array(bound)}, answer.delay_ms, then=bind)
        return dbus.ObjectPath(request.path)

    def GlobalShortcuts_ListShortcuts(self, sender, _path, handle, options):
        session = self.session_of(sender, handle)
        request = self.new_request(sender, options, session)
        self.respond(request, 0, {"shortcuts": shortcut_array(session.shortcuts)})
        return dbus.ObjectPath(request.path)

    def GlobalShortcuts_ConfigureShortcuts(self, sender, _path, handle, _parent_window, _options):
        """The desktop's settings for the session's shortcuts: here nothing opens, and the call returns at once,
        as KDE Plasma 6.7's and GNOME 51's do."""
        if not self.modes["version-2"]:
            raise Refused(UNKNOWN_METHOD, "No such method 'ConfigureShortcuts'")
        self.session_of(sender, handle)
        if self.modes["configure-fails"]:
            raise Refused(FAILED, "Could not open the shortcuts' settings")

    # -- org.freedesktop.portal.Request and Session ----------------------

    def Request_Close(self, _sender, path):
        self.drop_request(self.requests[path])

    def Session_Close(self, sender, path):
        session = self.sessions[path]
        if session.sender != sender:
            raise Refused(ACCESS_DENIED, "Not the session's owner")
        self.close_session(session, "client")

    def close_session(self, session, why):
        session.closed = why
        for request in [r for r in self.requests.values() if r.session is session]:
            self.drop_request(request)

    def vanished(self, sender):
        """A client gone from the bus: as if it closed every session it had."""
        for request in [r for r in self.requests.values() if r.sender == sender]:
            self.drop_request(request)
        for session in self.sessions.values():
            if session.sender == sender and session.closed is None:
                self.close_session(session, "vanished")
        self.app_ids.pop(sender, None)
        self.used.discard(sender)

    # -- control ---------------------------------------------------------

    def wake_waiters(self):
        for waiter in list(self.waiters):
            member, count, reply, timer = waiter
            if self.count(member) >= count:
                GLib.source_remove(timer)
                self.waiters.remove(waiter)
                reply("ok")

    def count(self, member):
        return sum(1 for c in self.calls if c["method"] == member)

    def control(self, line, reply):
        """Carries out one control line; reply(text) is called once, now or later (wait)."""
        words = line.split()
        if not words:
            raise BadLine("empty line")
        verb, rest = words[0], words[1:]
        needs_bus = ("activate", "deactivate", "changed", "describe", "close", "leave")
        if verb in needs_bus and self.bus is None:
            raise BadLine("not on the bus")
        if verb == "mode":
            if len(rest) != 2 or rest[0] not in self.modes or rest[1] not in ("on", "off"):
                raise BadLine("mode global-shortcuts|registry|app-id-required|own-request-paths|app-info-required|"
                              "version-2|configure-fails on|off")
            self.modes[rest[0]] = rest[1] == "on"
        elif verb == "answer":
            always = rest[:1] == ["always"]
            answer = parse_answer(rest[1:] if always else rest)
            if always:
                self.always = answer
            else:
                self.answers.append(answer)
        elif verb in ("activate", "deactivate"):
            self.signal_shortcut(verb, rest)
        elif verb == "changed":
            self.changed(rest)
        elif verb == "describe":
            self.describe(rest)
        elif verb == "close":
            if len(rest) != 1:
                raise BadLine("close SESSION")
            session = self.sessions.get(rest[0])
            if session is None or session.closed is not None:
                raise BadLine(f"no open session {rest[0]}")
            self.close_session(session, "portal")
            self.emit(session.path, SESSION, "Closed", "a{sv}", [dbus.Dictionary({}, signature="sv")], session.sender)
        elif verb == "calls" and not rest:
            return reply(json.dumps(self.calls))
        elif verb == "sessions" and not rest:
            return reply(json.dumps([s.json() for s in self.sessions.values()]))
        elif verb == "wait":
            if len(rest) != 3 or not rest[1].isdigit() or not rest[2].isdigit():
                raise BadLine("wait METHOD COUNT TIMEOUT_MS")
            member, count, timeout = rest[0], int(rest[1]), int(rest[2])
            if self.count(member) >= count:
                return reply("ok")

            def expire():
                self.waiters.remove(waiter)
                reply(f"error timeout: {self.count(member)} of {count} {member} calls after {timeout} ms")
                return False

            waiter = (member, count, reply, GLib.timeout_add(timeout, expire))
            self.waiters.append(waiter)
            return None
        elif verb == "leave" and not rest:
            self.leave()
        elif verb == "quit" and not rest:
            GLib.idle_add(self.loop.quit)
        else:
            raise BadLine(f"unknown command: {line.strip()}")
        return reply("ok")

    def signal_shortcut(self, verb, rest):
        if len(rest) < 2:
            raise BadLine(f"{verb} SESSION ID [at TIMESTAMP] [broadcast]")
        handle, shortcut_id, flags = rest[0], rest[1], rest[2:]
        timestamp = int(time.time() * 1_000_000)  # microseconds since the Unix epoch
        broadcast = False
        while flags:
            if flags[0] == "at" and len(flags) > 1 and flags[1].isdigit():
                timestamp, flags = int(flags[1]), flags[2:]
            elif flags[0] == "broadcast":
                broadcast, flags = True, flags[1:]
            else:
                raise BadLine(f"unexpected {flags[0]!r}")
        try:
            dbus.validate_object_path(handle)
        except ValueError:
            raise BadLine(f"not an object path: {handle}") from None
        session = self.sessions.get(handle)
        destination = None if broadcast or session is None else session.sender
        self.emit(
            DESKTOP,
            GS,
            "Activated" if verb == "activate" else "Deactivated",
            "osta{sv}",
            [dbus.ObjectPath(handle), shortcut_id, dbus.UInt64(timestamp), dbus.Dictionary({}, signature="sv")],
            destination,
        )

    def describe(self, rest):
        """The user bound a shortcut to another key: its trigger_description is the rest of the line."""
        if len(rest) < 3:
            raise BadLine("describe SESSION ID TEXT")
        session = self.sessions.get(rest[0])
        if session is None or not any(i == rest[1] for i, _ in session.shortcuts):
            raise BadLine(f"no shortcut {rest[1]} in {rest[0]}")
        for shortcut_id, properties in session.shortcuts:
            if shortcut_id == rest[1]:
                properties["trigger_description"] = " ".join(rest[2:])
        self.changed(rest[:1])

    def changed(self, rest):
        if len(rest) not in (1, 3) or (len(rest) == 3 and rest[1] != "list"):
            raise BadLine("changed SESSION [list ID,ID|none]")
        session = self.sessions.get(rest[0])
        shortcuts = session.shortcuts if session is not None else []
        if len(rest) == 3:
            keep = id_list(rest[2])
            shortcuts = [s for s in shortcuts if s[0] in keep]
        if session is not None:
            session.shortcuts = shortcuts
        self.emit(
            DESKTOP,
            GS,
            "ShortcutsChanged",
            "oa(sa{sv})",
            [dbus.ObjectPath(rest[0]), shortcut_array(shortcuts)],
            None if session is None else session.sender,
        )


def shortcut_array(shortcuts):
    return dbus.Array(
        [dbus.Struct((i, dbus.Dictionary(d, signature="sv"))) for i, d in shortcuts], signature="(sa{sv})"
    )


def parse_answer(words):
    usage = "answer [always] CODE [delay MS] [list ID,ID|all|none]"
    if not words or not words[0].isdigit() or int(words[0]) > 0xFFFFFFFF:
        raise BadLine(usage)
    answer = Answer(int(words[0]))
    words = words[1:]
    while words:
        if len(words) < 2:
            raise BadLine(usage)
        if words[0] == "delay" and words[1].isdigit():
            answer.delay_ms = int(words[1])
        elif words[0] == "list":
            answer.ids = None if words[1] == "all" else id_list(words[1])
            answer.listed = True
        else:
            raise BadLine(usage)
        words = words[2:]
    return answer


class Control:
    """The control socket: lines in, one reply line each, in order, per connection."""

    def __init__(self, portal, path):
        self.portal = portal
        self.path = path
        # Bound and listening under another name, then renamed into place: a
        # client that finds the path can connect at once.
        building = f"{path}.{os.getpid()}"
        if os.path.lexists(building):
            os.unlink(building)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(building)
        self.listener.listen(8)
        self.inode = os.stat(building).st_ino
        os.rename(building, path)  # over one left by an earlier run, or by one that left the bus
        GLib.io_add_watch(self.listener.fileno(), GLib.IO_IN, self.accept)

    def close(self):
        self.listener.close()
        try:
            if os.stat(self.path).st_ino == self.inode:  # not a later stand-in's
                os.unlink(self.path)
        except OSError:
            pass

    def accept(self, _fd, _condition):
        conn, _ = self.listener.accept()
        state = {"buffer": b"", "busy": False, "running": False, "closed": False, "queue": []}
        GLib.io_add_watch(conn.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, self.readable, conn, state)
        return True

    def readable(self, _fd, _condition, conn, state):
        try:
            data = conn.recv(65536)
        except OSError:
            data = b""
        if not data:
            conn.close()
            state["closed"] = True
            return False
        state["buffer"] += data
        *lines, state["buffer"] = state["buffer"].split(b"\n")
        state["queue"] += [line.decode("utf-8", "replace").rstrip("\r") for line in lines]
        self.run(conn, state)
        return True

    def run(self, conn, state):
        if state["running"]:  # a reply given while a line is carried out: the loop below goes on
            return
        state["running"] = True
        while state["queue"] and not state["busy"]:
            line = state["queue"].pop(0)
            state["busy"] = True

            def reply(text, conn=conn, state=state):
                state["busy"] = False
                if not state["closed"]:
                    try:
                        conn.sendall(text.encode() + b"\n")
                    except OSError:
                        pass
                self.run(conn, state)  # the lines that waited behind a wait

            try:
                self.portal.control(line, reply)
            except BadLine as bad:
                reply(f"error {bad}")
        state["running"] = False


def main():
    parser = argparse.ArgumentParser(description="A stand-in for the XDG desktop portal's GlobalShortcuts.")
    parser.add_argument("--control", metavar="PATH", help="the Unix socket to listen on for control lines")
    parser.add_argument("--run", metavar="LINE", action="append", default=[], help="a control line to run first")
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    loop = GLib.MainLoop()
    portal = Portal(loop)
    for line in args.run:
        replies = []
        try:
            portal.control(line, replies.append)
        except BadLine as bad:
            replies.append(f"error {bad}")
        if replies != ["ok"]:
            print(f"portal_stand_in: --run {line!r}: {' '.join(replies)}", file=sys.stderr)
            return 2

    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS") or os.environ.get("DBUS_STARTER_ADDRESS")
    if not address:
        print("portal_stand_in: DBUS_SESSION_BUS_ADDRESS is not set", file=sys.stderr)
        return 1
    try:
        portal.join(address)
        if not portal.take_name():
            print(f"portal_stand_in: {BUS_NAME} has another owner", file=sys.stderr)
            return 1
    except dbus.DBusException as error:
        print(f"portal_stand_in: {error}", file=sys.stderr)
        return 1
    control = Control(portal, args.control) if args.control else None
    for signum in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, lambda: loop.quit() or False)
    try:
        loop.run()
    finally:
        if control is not None:
            control.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
