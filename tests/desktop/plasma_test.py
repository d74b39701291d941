#!/usr/bin/python3
"""Tovo on a full X11 desktop: KDE Plasma's plasmashell and kwin under Xvfb, on a private
session bus, with Tovo installed as the package lays it out. The cup must show in Plasma's tray
whether the shell starts after Tovo or restarts, stand out from the panel in both states on a
light and a dark look, and a real click on it must open the panel by the icon, on the screen,
resizing no other window; a click elsewhere closes it.

Usage: plasma_test.py BUILD_DIR. Exits 77 (skipped) when Plasma or a tool is missing:
scripts/install-dependencies installs them. With TOVO_SCREENSHOTS set to a folder, the
screen is saved there at each step for a person to look at."""

import collections
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tray_test  # noqa: E402  (the desktop tests' helpers)
from shell_test import contrast, read_ppm  # noqa: E402
from tray_test import wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
tray_test.BUILD = BUILD
SKIP = 77
WATCHER = "org.kde.StatusNotifierWatcher"
SCREEN = (1024, 600)
# Plasma's stock looks: light Breeze, and Breeze Twilight, whose dark panel goes with the light
# colours of applications (the cup must take the panel's colours, not Tovo's).
LOOKS = {
    "Breeze": "default",
    "Breeze Twilight": "breeze-dark",
}
NEEDS = ["plasmashell", "kwin_x11", "kded5", "xembedsniproxy", "busctl", "Xvfb", "dbus-daemon", "xdotool", "xwininfo",
         "xprop", "xmessage", "import", "dbus-monitor"]


class PlasmaSession(tray_test.Session):
    """Xvfb, kwin and a session bus; Tovo installed under a prefix the desktop's data path
    names, as a package installs it; Plasma's shell started and restarted on demand."""

    def __init__(self):
        super().__init__()
        self.prefix = self.install_tovo()
        self.env.update({
            "XDG_DATA_DIRS": os.path.join(self.prefix, "share") + ":/usr/local/share:/usr/share",
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_CURRENT_DESKTOP": "KDE",
            "KDE_FULL_SESSION": "true",
            "KDE_SESSION_VERSION": "5",
        })
        # The bus starts the shell's services (kactivitymanagerd, kglobalaccel) itself: they
        # need the session's display and folders.
        import dbus
        dbus.Interface(dbus.bus.BusConnection(self.bus_address).get_object(
            "org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus") \
            .UpdateActivationEnvironment(dbus.Dictionary(self.env, signature="ss"))
        # Plasma's own processes draw in software: Xvfb has no GPU, and kwin does not composite.
        self.shell_env = dict(self.env, QT_QUICK_BACKEND="software", LIBGL_ALWAYS_SOFTWARE="1",
                              KWIN_COMPOSE="N")
        self.start(["kwin_x11"], env=self.shell_env)
        wait_for("the window manager", lambda: "window id" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout, limit=30)
        self.shell = []
        # The watcher's comings and the items' registrations, timed by the bus itself.
        self.monitor_log = open(self.path("monitor.log"), "w")
        self.start(["dbus-monitor", "--address", self.bus_address, "--profile",
                    "type='signal',member='NameOwnerChanged',arg0='%s'" % WATCHER,
                    "type='method_call',member='RegisterStatusNotifierItem'"],
                   stdout=self.monitor_log)

    def registration_delay(self, nth):
        """The seconds between the watcher's nth coming and the next registration of an
        item; None until both happened."""
        with open(self.path("monitor.log")) as log:
            lines = [line.split("\t") for line in log if line.startswith(("sig", "mc"))]
        came = [float(fields[1]) for fields in lines if fields[-1].strip() == "NameOwnerChanged"]
        # The owner changes to nobody when the shell stops, and to the new watcher.
        came = came[0::2]
        if len(came) < nth:
            return None
        registered = [float(fields[1]) for fields in lines
                      if fields[-1].strip() == "RegisterStatusNotifierItem"
                      and float(fields[1]) >= came[nth - 1]]
        return registered[0] - came[nth - 1] if registered else None

    def start(self, command, env=None, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=env or getattr(self, "env", None), **options)
        self.processes.append(process)
        return process

    def install_tovo(self):
        """bin/tovo, its modules in lib/tovo and its icons in share/icons, as installed."""
        prefix = self.path("prefix")
        os.makedirs(os.path.join(prefix, "bin"))
        os.makedirs(os.path.join(prefix, "lib", "tovo"))
        shutil.copy(os.path.join(BUILD, "tovo"), os.path.join(prefix, "bin"))
        for module in ("tovo-application.so", "tovo-desktop.so", "tovo-panel.so"):
            os.symlink(os.path.join(BUILD, module), os.path.join(prefix, "lib", "tovo", module))
        shutil.copytree(os.path.join(BUILD, "icons", "hicolor"),
                        os.path.join(prefix, "share", "icons", "hicolor"))
        return prefix

    def start_shell(self, theme):
        """The watcher (kded's module), plasmashell with the look's Plasma theme, and the proxy
        that holds the XEmbed tray's selection for old programs, as Plasma starts them."""
        os.makedirs(self.path("config"), exist_ok=True)
        with open(self.path("config/plasmarc"), "w") as config:
            config.write("[Theme]\nname=%s\n" % theme)
        log = open(self.path("plasmashell.log"), "a")
        self.shell = [self.start(["kded5"], env=self.shell_env, stderr=log),
                      self.start(["plasmashell", "--no-respawn"], env=self.shell_env,
                                 stderr=log),
                      self.start(["xembedsniproxy"], env=self.shell_env, stderr=log)]

    def stop_shell(self):
        for process in reversed(self.shell):
            process.terminate()
            process.wait(timeout=15)
        self.shell = []

    def work_area(self):
        """The screen less the panel's strip, as the window manager publishes it."""
        text = self.run(["xprop", "-root", "_NET_WORKAREA"]).stdout
        if "=" not in text:
            return None
        values = [int(value) for value in text.split("=")[1].split(",")[:4]]
        return tuple(values)

    def panel_strip(self):
        """The rectangle of a panel along the bottom, once the shell reserved it."""
        area = self.work_area()
        if area is None or area[1] + area[3] >= SCREEN[1]:
            return None
        top = area[1] + area[3]
        return 0, top, SCREEN[0], SCREEN[1] - top

    def pixels(self, rect):
        """Rows of (r, g, b) of the screen's rectangle."""
        return tray_test.screen_rows(self.display, *rect)

    def save_screen(self, name):
        folder = os.environ.get("TOVO_SCREENSHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.run(["import", "-window", "root", os.path.join(folder, name + ".png")],
                     limit=30)

    def close(self):
        # What the bus started for the shell (kglobalaccel, kactivitymanagerd...) outlives it.
        address = ("DBUS_SESSION_BUS_ADDRESS=" + self.bus_address).encode()
        started = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as environ:
                    if address in environ.read().split(b"\0"):
                        started.append(int(entry))
            except OSError:
                continue
        owned = {process.pid for process in self.processes}
        for pid in started:
            if pid not in owned:
                try:
                    os.kill(pid, 15)
                except OSError:
                    pass
        super().close()


def steady(session, rect):
    """The rectangle's pixels once they stayed the same for a second."""
    previous, since = None, time.monotonic()
    deadline = since + 60
    while time.monotonic() < deadline:
        rows = session.pixels(rect)
        if rows != previous:
            previous, since = rows, time.monotonic()
        elif time.monotonic() - since >= 1.0:
            return rows
        time.sleep(0.1)
    raise AssertionError("the screen did not settle")


def changed(before, after):
    return {(x, y) for y, row in enumerate(before) for x, pixel in enumerate(row)
            if after[y][x] != pixel}


def ink_and_background(rows, centre, side):
    """The square of that side around the centre: the panel's colour around the icon (the
    commonest in the strip near it), and the icon's pixels that differ from it."""
    cx, cy = centre
    near = [pixel for row in rows for pixel in row[max(0, cx - 2 * side):cx + 2 * side]]
    background = collections.Counter(near).most_common(1)[0][0]
    ink = [pixel for row in rows[max(0, cy - side // 2):cy + side // 2]
           for pixel in row[max(0, cx - side // 2):cx + side // 2]
           if max(abs(a - b) for a, b in zip(pixel, background)) > 24]
    return ink, background


def window_geometry(session, window):
    return tray_test.window_frame(session, window)


def managed_frame(session, window):
    """The window's frame once kwin has framed it and left it in place, else None: under load
    a window shows at the place it asked for some time before kwin takes it."""
    extents = session.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"]).stdout
    if "=" not in extents:
        return None
    frame = window_geometry(session, window)
    time.sleep(0.3)
    return frame if window_geometry(session, window) == frame else None


def near(rect, point, within):
    x, y, width, height = rect
    dx = max(x - point[0], 0, point[0] - (x + width - 1))
    dy = max(y - point[1], 0, point[1] - (y + height - 1))
    return max(dx, dy) <= within


class PlasmaTest(unittest.TestCase):
    def test_plasma(self):
        session = PlasmaSession()
        self.addCleanup(session.close)
        # Another window, to see that opening the panel resizes none.
        session.start(["xmessage", "-geometry", "360x160+40+40", "another window"])
        other = wait_for("the other window", lambda: session.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^xmessage$"]).stdout.split())[0]
        other_frame = wait_for("kwin to place the other window",
                               lambda: managed_frame(session, other), limit=60)

        # Tovo first, as an autostarted program at login; the shell after it.
        tovo = session.start_tovo(executable=os.path.join(session.prefix, "bin", "tovo"))
        wait_for("the control socket", session.tovoctl_answers)
        wait_for("Tovo waiting for a tray", lambda: "the cup appears when one starts"
                 in session.tovo_messages())
        item = "org.kde.StatusNotifierItem-%d-1" % tovo.pid
        contrasts = {}
        for number, (look, theme) in enumerate(LOOKS.items()):
            start = "after Tovo" if number == 0 else "after a restart"
            with self.subTest(look=look):
                if number > 0:
                    session.stop_shell()
                session.start_shell(theme)
                took = wait_for("the item's registration",
                                lambda: session.registration_delay(number + 1), limit=60)
                print("%s, shell %s: the item registered %.3f s after the watcher came"
                      % (look, start, took))
                self.assertLess(took, 1.0)
                contrasts[look] = self.check_look(session, look)
                # Plasma's XEmbed proxy took the tray's selection after the watcher came: the
                # item stays Tovo's own rather than turning into Qt's icon behind the proxy.
                self.assertNotIn("an XEmbed tray started", session.tovo_messages())
                self.assertIn(item, session.run(["busctl", "--user", "list"]).stdout)
                self.check_panel_opens(session, look, other, other_frame)
        # The cup stands out from the dark panel as from the light one: drawn in the panel's
        # colour, not in the application's dark ink on its light halo.
        print("the cup's contrast: %s" % contrasts)
        self.assertGreaterEqual(contrasts["Breeze Twilight"], 0.8 * contrasts["Breeze"])
        tovo.terminate()
        self.assertEqual(tovo.wait(timeout=15), 0, session.tovo_messages())

    def check_look(self, session, look):
        """Finds the cup as what changes when Tovo turns on, and measures its contrast with the
        panel in both states; gives the lesser contrast."""
        strip = wait_for("the panel", session.panel_strip, limit=60)
        tovoctl = os.path.join(BUILD, "tovoctl")
        side = strip[3] * 6 // 10
        self.assertFalse(session.is_on())
        # The shell lays its tray out and shows the items it learns of over some seconds: the
        # cup is what changes, and only that, when Tovo turns on.
        deadline = time.monotonic() + 90
        while True:
            self.assertLess(time.monotonic(), deadline, "no cup follows Tovo's state")
            off = steady(session, strip)
            session.run([tovoctl, "on"])
            try:
                wait_for("a change", lambda: session.pixels(strip) != off, limit=5)
            except AssertionError:
                session.run([tovoctl, "off"])
                continue
            on = steady(session, strip)
            session.run([tovoctl, "off"])
            off_again = steady(session, strip)
            # A clock turning a minute changes only once.
            cup = changed(off, on) & changed(off_again, on) - changed(off, off_again)
            xs = [x for x, _ in cup]
            ys = [y for _, y in cup]
            if not cup or max(xs) - min(xs) >= side or max(ys) - min(ys) >= side:
                continue
            centre = ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
            # Nothing else moved by the cup meanwhile, as items do while the tray fills.
            if all(max(abs(x - centre[0]), abs(y - centre[1])) > side
                   for x, y in changed(off, off_again)):
                break
        measured = {}
        for state, rows in (("off", off), ("on", on)):
            ink, background = ink_and_background(rows, centre, side)
            ink.sort(key=lambda pixel: -contrast(pixel, background))
            strongest = ink[:max(1, len(ink) // 10)]
            ratio = min(contrast(pixel, background) for pixel in strongest) if ink else 1.0
            print("%s, cup %s: %d ink pixels on %s, contrast %.1f:1"
                  % (look, state, len(ink), background, ratio))
            self.assertGreaterEqual(len(ink), 40, "too few pixels for a cup")
            self.assertGreaterEqual(ratio, 3.0, "the %s cup fades into the panel" % state)
            measured[state] = ratio
        session.save_screen("plasma %s" % look.lower())
        self.cup = (centre[0] + strip[0], centre[1] + strip[1])
        return min(measured.values())

    def check_panel_opens(self, session, look, other, other_frame):
        """A real click on the cup opens the panel by it; a click on the desktop or on
        another window closes it."""
        x, y = self.cup
        for elsewhere in ((600, 300), (other_frame[0] + 100, other_frame[1] + 80)):
            session.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
            tray_test.check_panel_shown(self, session)
            panel = session.panel_windows()[0]
            frame = window_geometry(session, panel)
            self.assertTrue(near(frame, self.cup, 40), "%s is not by the cup at %s"
                            % (frame, self.cup))
            self.assertEqual(window_geometry(session, other), other_frame,
                             "the other window moved or was resized")
            session.save_screen("plasma %s open" % look.lower())
            session.run(["xdotool", "mousemove", *map(str, elsewhere), "click", "1"])
            wait_for("the panel to close on a click at %s" % (elsewhere,),
                     lambda: not session.panel_windows(), limit=5)


if __name__ == "__main__":
    for program in NEEDS:
        if shutil.which(program) is None:
            print("skipped: %s is not installed (scripts/install-dependencies installs it)"
                  % program)
            sys.exit(SKIP)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(PlasmaTest)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
