#!/usr/bin/python3
"""Tovo on Xfce: xfwm4 and xfce4-panel under Xvfb on a private session bus, configured through
xfconf, the panel holding the notification area, which shows StatusNotifierItems. The cup must
show there whether the panel starts after Tovo, restarts, or runs when Tovo starts; stand out
from a light panel at the top and a dark one at the bottom in both states; and a real click on
it must open Tovo's panel on the screen, right against the panel by the cup, moving no other
window; a click on the desktop or on another window, or Escape, closes it. Outside its rounded
corners the desktop shows, not black, with xfwm4's compositing off, turned on while Tovo runs,
and on from Tovo's start.

Usage: xfce_test.py BUILD_DIR. Exits 77 (skipped) when Xfce or a tool is missing:
scripts/install-dependencies installs them. With TOVO_SCREENSHOTS set to a folder, the screen
is saved there at each step for a person to look at."""

import ctypes
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plasma_test  # noqa: E402  (the session with Tovo installed, its bus monitor and clean-up)
import tray_test  # noqa: E402  (the desktop tests' helpers)
from placement_test import owns_cm  # noqa: E402
from plasma_test import cup_contrasts, find_cup, near  # noqa: E402
from tray_test import wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
tray_test.BUILD = plasma_test.BUILD = BUILD
SKIP = 77
SCREEN = (1024, 600)
# Neither black, nor the light or dark panel, nor Tovo's panel: what shows where nothing is.
DESKTOP = (0x4a, 0x6d, 0x8c)
NEEDS = ["xfce4-panel", "xfwm4", "xfconf-query", "Xvfb", "dbus-daemon", "dbus-monitor", "busctl",
         "xdotool", "xwininfo", "xprop", "xmessage", "import"]
# One panel along the top, as Xfce lays it out, with room before the notification area; dark
# or light as the test sets it.
PANEL_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="false"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
"""
WM_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="use_compositing" type="bool" value="false"/>
  </property>
</channel>
"""


def paint_desktop(display, colour):
    """Gives the root window a background of one colour, and publishes it as the desktop's
    image, which a compositing manager draws: the pixmap outlives this connection."""
    xlib = ctypes.CDLL("libX11.so.6")
    p, ul, i, u = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
    for name, result, arguments in (
            ("XOpenDisplay", p, [ctypes.c_char_p]), ("XDefaultScreen", i, [p]),
            ("XDefaultRootWindow", ul, [p]), ("XDefaultDepth", i, [p, i]),
            ("XCreatePixmap", ul, [p, ul, u, u, u]), ("XCreateGC", p, [p, ul, ul, p]),
            ("XSetForeground", i, [p, p, ul]), ("XFillRectangle", i, [p, ul, p, i, i, u, u]),
            ("XSetWindowBackgroundPixmap", i, [p, ul, ul]), ("XClearWindow", i, [p, ul]),
            ("XInternAtom", ul, [p, ctypes.c_char_p, i]),
            ("XChangeProperty", i, [p, ul, ul, ul, i, i, p, i]),
            ("XSetCloseDownMode", i, [p, i]), ("XCloseDisplay", i, [p])):
        getattr(xlib, name).restype = result
        getattr(xlib, name).argtypes = arguments
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError("cannot open the display " + display)
    root = xlib.XDefaultRootWindow(connection)
    depth = xlib.XDefaultDepth(connection, xlib.XDefaultScreen(connection))
    pixmap = xlib.XCreatePixmap(connection, root, SCREEN[0], SCREEN[1], depth)
    gc = xlib.XCreateGC(connection, pixmap, 0, None)
    # A 24-bit visual's pixel value is red, green and blue from the high byte down.
    xlib.XSetForeground(connection, gc, (colour[0] << 16) | (colour[1] << 8) | colour[2])
    xlib.XFillRectangle(connection, pixmap, gc, 0, 0, *SCREEN)
    xlib.XSetWindowBackgroundPixmap(connection, root, pixmap)
    xlib.XClearWindow(connection, root)
    value = ctypes.c_ulong(pixmap)
    pixmap_type, replace, retain_permanent = 20, 0, 1
    for name in (b"_XROOTPMAP_ID", b"ESETROOT_PMAP_ID"):
        xlib.XChangeProperty(connection, root, xlib.XInternAtom(connection, name, 0),
                             pixmap_type, 32, replace, ctypes.byref(value), 1)
    xlib.XSetCloseDownMode(connection, retain_permanent)
    xlib.XCloseDisplay(connection)


class XfceSession(plasma_test.PlasmaSession):
    """Xvfb on a painted desktop, a session bus whose xfconfd reads the test's channels, xfwm4
    with its compositing off, and Tovo installed as a package lays it out; the panel started
    and restarted on demand."""

    def __init__(self):
        tray_test.Session.__init__(self)
        self.prefix = self.install_tovo()
        channels = self.path("config/xfce4/xfconf/xfce-perchannel-xml")
        os.makedirs(channels)
        for name, text in (("xfce4-panel", PANEL_CHANNEL), ("xfwm4", WM_CHANNEL)):
            with open(os.path.join(channels, name + ".xml"), "w") as channel:
                channel.write(text)
        self.env.update(self.desktop_env("XFCE"))
        # The bus starts xfconfd, and the accessibility bus, itself: with the session's folders.
        import dbus
        dbus.Interface(dbus.bus.BusConnection(self.bus_address).get_object(
            "org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus") \
            .UpdateActivationEnvironment(dbus.Dictionary(self.env, signature="ss"))
        paint_desktop(self.display, DESKTOP)
        self.wm_log = open(self.path("xfwm4.log"), "w")
        self.start(["xfwm4"], stderr=self.wm_log)
        wait_for("the window manager", lambda: "window id" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout, limit=30)
        self.panel_log = open(self.path("panel.log"), "w")
        self.monitor_log = open(self.path("monitor.log"), "w")
        self.start(["dbus-monitor", "--address", self.bus_address, "--profile",
                    "type='signal',member='NameOwnerChanged',arg0='%s'" % plasma_test.WATCHER,
                    "type='method_call',member='RegisterStatusNotifierItem'"],
                   stdout=self.monitor_log)

    def xfconf(self, channel, prop, kind, value):
        result = self.run(["xfconf-query", "-c", channel, "-p", prop, "-n", "-t", kind, "-s",
                           value])
        if result.returncode != 0:
            raise AssertionError("xfconf-query %s %s: %s" % (channel, prop, result.stderr))

    def start_shell(self):
        self.start(["xfce4-panel"], stderr=self.panel_log)

    def restart_shell(self):
        """The panel's own restart: it leaves, and a new one reads its settings again."""
        self.run(["xfce4-panel", "--restart"], limit=30)

    def panel_strip(self):
        """The panel's strip along the top or the bottom, once xfwm4 reserved it."""
        area = self.work_area()
        if area is None:
            return None
        if area[1] > 0:
            return 0, 0, SCREEN[0], area[1]
        if area[3] < SCREEN[1]:
            return 0, area[3], SCREEN[0], SCREEN[1] - area[3]
        return None


def still_frame(session, window):
    """The window's frame once it stayed put for a moment, else None: a window manager may
    move a window some time after it shows."""
    frame = tray_test.window_frame(session, window)
    time.sleep(0.3)
    return frame if tray_test.window_frame(session, window) == frame else None


def colour_distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def shaded_desktop(pixel):
    """Whether the pixel is the desktop's colour, or that colour under a window's shadow,
    which xfwm4 draws when it composites: darker, in the same proportions."""
    shade = sum(pixel) / sum(DESKTOP)
    return 0.6 <= shade <= 1.05 and colour_distance(
        pixel, [shade * channel for channel in DESKTOP]) <= 8


class XfceTest(unittest.TestCase):
    def test_xfce(self):
        session = XfceSession()
        self.addCleanup(session.close)
        other, other_frame, tovo = plasma_test.another_window_then_tovo(session, "xfwm4",
                                                                         "+40+80")
        item = "org.kde.StatusNotifierItem-%d-1" % tovo.pid
        contrasts = {}
        for number, look in enumerate(("light", "dark")):
            start = "after Tovo" if number == 0 else "after a restart"
            with self.subTest(look=look):
                if number == 0:
                    session.start_shell()
                else:
                    # Dark, and moved to the bottom, where the panel opens upwards.
                    session.xfconf("xfce4-panel", "/panels/dark-mode", "bool", "true")
                    session.xfconf("xfce4-panel", "/panels/panel-1/position", "string",
                                   "p=8;x=0;y=0")
                    session.restart_shell()
                took = wait_for("the item's registration",
                                lambda: session.registration_delay(number + 1), limit=60)
                print("%s panel, started %s: the item registered %.3f s after the watcher came"
                      % (look, start, took))
                self.assertLess(took, 1.0)
                contrasts[look] = self.check_cup(session, look)
                # The notification area also holds the XEmbed selection: the item stays Tovo's
                # own rather than turning into Qt's icon there.
                self.assertNotIn("an XEmbed tray started", session.tovo_messages())
                self.assertIn(item, session.run(["busctl", "--user", "list"]).stdout)
                self.check_panel(session, look, other, other_frame)
        print("the cup's contrast: %s" % contrasts)

        with self.subTest(compositing=True):
            session.xfconf("xfwm4", "/general/use_compositing", "bool", "true")
            try:
                wait_for("xfwm4's compositing", lambda: owns_cm(session), limit=20)
            except AssertionError:
                self.skipTest("xfwm4 does not composite on this X server")
            # The panel made before xfwm4 composited, and one made while it does, by a Tovo
            # that starts while Xfce's panel runs.
            self.check_panel(session, "dark composited", other, other_frame, closers=("Escape",))
            tovo.terminate()
            self.assertEqual(tovo.wait(timeout=15), 0, session.tovo_messages())
            tovo = session.start_tovo(executable=os.path.join(session.prefix, "bin", "tovo"))
            wait_for("the control socket", session.tovoctl_answers)
            self.check_cup(session, "dark composited")
            self.check_panel(session, "dark composited anew", other, other_frame,
                             closers=("the desktop",))
        tovo.terminate()
        self.assertEqual(tovo.wait(timeout=15), 0, session.tovo_messages())

    def check_cup(self, session, look):
        """Finds the cup as what changes when Tovo turns on, and measures its contrast with the
        panel in both states; gives the lesser contrast."""
        strip = wait_for("the panel", session.panel_strip, limit=60)
        side = strip[3]
        self.assertFalse(session.is_on())
        # Away from the cup, whose button the panel lights under the pointer.
        session.run(["xdotool", "mousemove", "500", "450"])
        # The panel shows the item some time after it registers.
        centre, off, on = find_cup(self, session, strip, side)
        measured = cup_contrasts(self, look + " panel", off, on, centre, side)
        session.save_screen("xfce %s" % look)
        self.cup = (centre[0] + strip[0], centre[1] + strip[1])
        self.strip = strip
        return min(measured.values())

    def check_panel(self, session, look, other, other_frame,
                    closers=("the desktop", "the other window", "Escape")):
        """A real click on the cup opens the panel right against it, on the screen, with the
        desktop outside its rounded corners; each way of closing it closes it."""
        x, y = self.cup
        spots = {"the desktop": (500, 450),
                 "the other window": (other_frame[0] + 100, other_frame[1] + 80)}
        for closer in closers:
            session.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
            tray_test.check_panel_shown(self, session)
            panel = session.panel_windows()[0]
            frame = wait_for("the panel to stay put", lambda: still_frame(session, panel))
            left, top, width, height = frame
            self.assertTrue(near(frame, self.cup, 40), "%s is not by the cup at %s"
                            % (frame, self.cup))
            if self.strip[1] == 0:
                gap = top - self.strip[3]
            else:
                gap = self.strip[1] - (top + height)
            self.assertTrue(0 <= gap <= 8, "%s is %d pixels off the panel" % (frame, gap))
            self.assertTrue(left <= x < left + width, "%s is not under the cup at %s"
                            % (frame, self.cup))
            self.assertEqual(tray_test.window_frame(session, other), other_frame,
                             "the other window moved or was resized")
            session.save_screen("xfce %s open" % look)
            self.check_corners(session, frame)
            if closer == "Escape":
                session.run(["xdotool", "key", "Escape"])
            else:
                session.run(["xdotool", "mousemove", *map(str, spots[closer]), "click", "1"])
            wait_for("the panel to close on %s" % closer,
                     lambda: not session.panel_windows(), limit=5)

    def check_corners(self, session, frame):
        """Just outside the rounded outline the desktop shows; inside, the panel's border."""
        left, top, width, height = frame
        right, bottom = left + width - 1, top + height - 1
        for cx, cy in ((left, top), (right, top), (left, bottom), (right, bottom)):
            pixel = session.pixels((cx, cy, 1, 1))[0][0]
            self.assertTrue(shaded_desktop(pixel), "corner %d,%d shows %s, not the desktop"
                            % (cx, cy, pixel))
        inside = session.pixels((left + width // 2, top + 1, 1, 1))[0][0]
        self.assertGreater(colour_distance(inside, DESKTOP), 24, "no panel drawn at its top")


if __name__ == "__main__":
    for program in NEEDS:
        if shutil.which(program) is None:
            print("skipped: %s is not installed (scripts/install-dependencies installs it)"
                  % program)
            sys.exit(SKIP)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(XfceTest)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
