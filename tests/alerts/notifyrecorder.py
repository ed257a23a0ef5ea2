#!/usr/bin/python3
# A stand-in notification service on the test's session bus: each Notify call
# becomes one line "app|summary|body" in the file given, flushed at once.
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


class Notifications(dbus.service.Object):
    def __init__(self, bus, out):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.out = out

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.out.write("%s|%s|%s\n" % (app, summary, body))
        self.out.flush()
        return 1


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.Notifications", bus)
service = Notifications(bus, open(sys.argv[1], "a"))
print("ready", flush=True)
GLib.MainLoop().run()
