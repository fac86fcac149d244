#!/usr/bin/python3
"""Reads the camera the way a sandboxed app does: through the camera portal.

Runs in a private session (its D-Bus bus and PipeWire in the environment). Starts
xdg-desktop-portal with a stub backend that lists only the Access interface (1.16 exports the
Camera interface only when some backend has it, and no desktop backend can start without a
display), grants the host app the camera in the permission store, asks AccessCamera and
OpenPipeWireRemote, and hands the PipeWire descriptor it gets to GStreamer's pipewiresrc, which
reads FRAMES frames of NODE. Prints what it did; exits 0 when the frames were read.

Usage: portal-camera-reader.py GST_LAUNCH NODE FRAMES
"""

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
CAMERA = "org.freedesktop.portal.Camera"
STORE = "org.freedesktop.impl.portal.PermissionStore"
STORE_PATH = "/org/freedesktop/impl/portal/PermissionStore"
PR_SET_PDEATHSIG = 1


def die_with_parent():
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def start_portal(folder):
    with open(os.path.join(folder, "stub.portal"), "w") as stub:
        stub.write("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.stub\n"
                   "Interfaces=org.freedesktop.impl.portal.Access;\nUseIn=stub\n")
    environment = dict(os.environ, XDG_DESKTOP_PORTAL_DIR=folder, XDG_CURRENT_DESKTOP="stub")
    return subprocess.Popen(["/usr/libexec/xdg-desktop-portal"], env=environment,
                            preexec_fn=die_with_parent, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def call(bus, name, path, interface, method, args, reply, fds=None):
    if fds is None:
        return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply),
                             Gio.DBusCallFlags.NONE, 10000, None).unpack()
    result, out_fds = bus.call_with_unix_fd_list_sync(
        name, path, interface, method, args, GLib.VariantType(reply), Gio.DBusCallFlags.NONE,
        10000, fds, None)
    return result.unpack(), out_fds


def wait_for_name(bus, name, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        (owned,) = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus", "NameHasOwner", GLib.Variant("(s)", (name,)),
                        "(b)")
        if owned:
            return True
        time.sleep(0.05)
    return False


def access_camera(bus):
    """AccessCamera, and the code of its Response (0: granted)."""
    token = "mirava%d" % os.getpid()
    sender = bus.get_unique_name()[1:].replace(".", "_")
    request = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender, token)
    loop = GLib.MainLoop()
    answer = []

    def on_response(_bus, _sender, _path, _interface, _signal, parameters):
        answer.append(parameters.unpack()[0])
        loop.quit()

    bus.signal_subscribe(PORTAL, "org.freedesktop.portal.Request", "Response", request, None,
                         Gio.DBusSignalFlags.NONE, on_response)
    call(bus, PORTAL, PORTAL_PATH, CAMERA, "AccessCamera",
         GLib.Variant("(a{sv})", ({"handle_token": GLib.Variant("s", token)},)), "(o)")
    GLib.timeout_add_seconds(10, loop.quit)
    loop.run()
    return answer[0] if answer else None


def main():
    gst_launch, node, frames = sys.argv[1], sys.argv[2], sys.argv[3]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    with tempfile.TemporaryDirectory() as folder:
        portal = start_portal(folder)
        try:
            if not wait_for_name(bus, PORTAL):
                print("the portal did not start")
                return 1
            # The host app (app id "") may use cameras, as a user who said yes would have it.
            call(bus, STORE, STORE_PATH, STORE, "SetPermission",
                 GLib.Variant("(sbssas)", ("devices", True, "camera", "", ["yes"])), "()")
            (present,) = call(bus, PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", (CAMERA, "IsCameraPresent")), "(v)")
            print("IsCameraPresent:", present)
            response = access_camera(bus)
            print("AccessCamera response:", response)
            if response != 0:
                return 1
            (handle,), fds = call(bus, PORTAL, PORTAL_PATH, CAMERA, "OpenPipeWireRemote",
                                  GLib.Variant("(a{sv})", ({},)), "(h)", Gio.UnixFDList())
            fd = fds.get(handle)
            reader = subprocess.run(
                [gst_launch, "-q", "pipewiresrc", "fd=%d" % fd, "target-object=" + node,
                 "num-buffers=" + frames, "!", "video/x-raw", "!", "fakesink"],
                pass_fds=(fd,), timeout=30, preexec_fn=die_with_parent)
            print("reader through the portal's remote:", reader.returncode)
            return reader.returncode
        finally:
            portal.terminate()
            portal.wait(10)


if __name__ == "__main__":
    sys.exit(main())
