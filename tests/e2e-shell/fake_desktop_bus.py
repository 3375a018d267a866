#!/usr/bin/python3
# The desktop's services on the session bus, faked for the end-to-end tests: a notification
# server (org.freedesktop.Notifications) and a status-notifier watcher (org.kde.StatusNotifierWatcher,
# where tray icons register). Every call it receives is written to standard output as one JSON
# line; lines read from standard input make it emit the notification server's signals:
#   {"emit": "ActionInvoked", "id": 3, "action": "default"}
#   {"emit": "NotificationClosed", "id": 3, "reason": 2}
# The first line written is {"ready": true} once both names are owned.
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>
"""

state = {"next_id": 0, "items": [], "owned": 0}


def emit(record):
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


def unpack(value):
    if isinstance(value, GLib.Variant):
        return unpack(value.unpack())
    if isinstance(value, dict):
        return {k: unpack(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [unpack(v) for v in value]
    return value


def on_notifications_call(connection, sender, path, interface, method, parameters, invocation):
    args = unpack(parameters)
    if method == "Notify":
        replaces = args[1]
        if replaces:
            nid = replaces
        else:
            state["next_id"] += 1
            nid = state["next_id"]
        emit({"call": "Notify", "id": nid, "app_name": args[0], "replaces_id": replaces, "summary": args[3],
              "body": args[4], "actions": args[5], "hints": args[6], "timeout": args[7]})
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "CloseNotification":
        emit({"call": "CloseNotification", "id": args[0]})
        invocation.return_value(None)
        connection.emit_signal(None, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               "NotificationClosed", GLib.Variant("(uu)", (args[0], 3)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body", "sound"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "e2e", "1", "1.2")))


def on_watcher_call(connection, sender, path, interface, method, parameters, invocation):
    (name,) = unpack(parameters)
    emit({"call": method, "argument": name, "sender": sender})
    if method == "RegisterStatusNotifierItem":
        state["items"].append(name)
    invocation.return_value(None)


def on_watcher_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", state["items"])
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def on_bus(connection, _name):
    notifications = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML).interfaces[0]
    watcher = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
    connection.register_object("/org/freedesktop/Notifications", notifications, on_notifications_call, None, None)
    connection.register_object("/StatusNotifierWatcher", watcher, on_watcher_call, on_watcher_property, None)
    state["connection"] = connection


def on_owned(_connection, _name):
    state["owned"] += 1
    if state["owned"] == 2:
        emit({"ready": True})


def on_lost(_connection, name):
    emit({"error": "could not own " + name})
    loop.quit()


def on_input(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    command = json.loads(line)
    connection = state["connection"]
    if command["emit"] == "ActionInvoked":
        connection.emit_signal(None, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               "ActionInvoked", GLib.Variant("(us)", (command["id"], command["action"])))
    else:
        connection.emit_signal(None, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               "NotificationClosed", GLib.Variant("(uu)", (command["id"], command["reason"])))
    connection.flush_sync(None)
    emit({"emitted": command})
    return True


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE, on_bus, on_owned, on_lost)
Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, None, on_owned, on_lost)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
