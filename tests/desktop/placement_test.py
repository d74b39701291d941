#!/usr/bin/python3
"""Where the panel opens and how it closes, on real display servers.

Usage: placement_test.py BUILD_DIR CASE, CASE one of:
  sway       headless sway, a terminal open and a StatusNotifierItem watcher: the panel
             floats, resizes no window, lies inside the output, and a click on the terminal
             or on an empty output closes it;
  x11shape   Xvfb with a window manager and an XEmbed tray, with and without a compositing
             manager: the panel's rounded corners show the desktop, never black.
Exits 77 (skipped) and says which program is missing when one is."""

import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tray_test import stop_all, wait_for  # noqa: E402  (the desktop tests' helpers)

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
WATCHER = "org.kde.StatusNotifierWatcher"
SKIP = 77
NEEDS = {
    "sway": ["sway", "swaymsg", "foot", "dbus-daemon"],
    "x11shape": ["Xvfb", "openbox", "xcompmgr", "trayer", "dbus-daemon", "xdotool", "xwininfo",
                 "convert", "import"],
}


class Session:
    """Processes, a session bus and a folder of their own, torn down in reverse."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tovo-placement-")
        os.chmod(self.folder, 0o755)
        self.processes = []
        os.makedirs(self.path("data"))
        os.makedirs(self.path("runtime"), mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.folder,
            "XDG_DATA_HOME": self.path("data"),
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_RUNTIME_DIR": self.path("runtime"),
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + self.path("no-system-bus"),
        }
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, command, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=self.env, **options)
        self.processes.append(process)
        return process

    def run(self, command, limit=10):
        return subprocess.run(command, env=self.env, capture_output=True, text=True,
                              timeout=limit)

    def start_tovo(self):
        self.tovo_log = open(self.path("tovo.log"), "w+")
        return self.start([os.path.join(BUILD, "tovo")], stderr=self.tovo_log)

    def tovo_messages(self):
        self.tovo_log.flush()
        with open(self.path("tovo.log")) as log:
            return log.read()

    def tovoctl_answers(self):
        return self.run([os.path.join(BUILD, "tovoctl"), "status", "--json"]).returncode == 0

    def panel_windows(self):
        return self.run(["xdotool", "search", "--onlyvisible", "--name",
                         "^Tovo panel$"]).stdout.split()

    def geometry(self, window):
        """The window's x, y, width and height on the screen."""
        values = {}
        for line in self.run(["xwininfo", "-id", window]).stdout.splitlines():
            key, _, value = line.strip().partition(":")
            values[key.strip()] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def start_watcher(self):
        """A StatusNotifierWatcher with a host, as a tray is; gives the item's Activate."""
        import dbus
        self.start(["/usr/bin/python3", "-m", "dbusmock", "--session", WATCHER,
                    "/StatusNotifierWatcher", WATCHER])
        bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        wait_for("the watcher", lambda: bus.name_has_owner(WATCHER))
        mock = dbus.Interface(bus.get_object(WATCHER, "/StatusNotifierWatcher"),
                              "org.freedesktop.DBus.Mock")
        mock.AddMethod(WATCHER, "RegisterStatusNotifierItem", "s", "", "")
        mock.AddMethod(WATCHER, "RegisterStatusNotifierHost", "s", "", "")
        mock.AddProperties(WATCHER, {
            "IsStatusNotifierHostRegistered": True,
            "RegisteredStatusNotifierItems": dbus.Array([], signature="s"),
            "ProtocolVersion": dbus.Int32(0),
        })

        def activate():
            for _, method, args in mock.GetCalls():
                if method == "RegisterStatusNotifierItem":
                    service, path = str(args[0]), "/StatusNotifierItem"
                    if service.startswith("/"):
                        service, path = None, service
                    item = bus.get_object(service, path)
                    return lambda x, y: dbus.Interface(item, "org.kde.StatusNotifierItem") \
                        .Activate(dbus.Int32(x), dbus.Int32(y))
            return None
        return activate

    def close(self):
        stop_all(self.processes, self.folder)


def unprivileged():
    """sway refuses to run as root: under root, it runs as nobody."""
    if os.getuid() != 0:
        return None
    return pwd.getpwnam("nobody")


class SwaySession(Session):
    """Headless sway on two outputs side by side, as an unprivileged user."""

    def __init__(self):
        super().__init__()
        user = unprivileged()
        with open(self.path("config"), "w") as config:
            config.write("xwayland disable\n"
                         "output HEADLESS-1 resolution 1280x800 position 0 0\n"
                         "output HEADLESS-2 resolution 800x600 position 1280 0\n"
                         "workspace 1 output HEADLESS-1\n"
                         "workspace 2 output HEADLESS-2\n"
                         "default_border none\n")
        # sway's own runtime folder, for its sockets: the session's stays root's when root runs
        # the test, as Qt wants it.
        runtime = self.path("sway-runtime")
        os.makedirs(runtime, mode=0o700)
        if user:
            for name in (runtime, self.path("config")):
                os.chown(name, user.pw_uid, user.pw_gid)
        self.env.update({"WLR_BACKENDS": "headless", "WLR_HEADLESS_OUTPUTS": "2",
                         "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
                         "XDG_SESSION_TYPE": "wayland"})
        command = ["env", "XDG_RUNTIME_DIR=" + runtime, "sway", "-c", self.path("config")]
        if user:
            command = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
                       "--clear-groups", *command]
        self.sway_log = open(self.path("sway.log"), "w")
        self.start(command, stderr=self.sway_log)
        socket = wait_for("sway's socket", lambda: next(
            (name for name in os.listdir(runtime) if name.startswith("sway-ipc")), None))
        self.env["SWAYSOCK"] = os.path.join(runtime, socket)
        # A path, so that clients find it outside their own runtime folder.
        self.env["WAYLAND_DISPLAY"] = os.path.join(runtime, wait_for(
            "the Wayland socket", lambda: next((name for name in os.listdir(runtime)
                                                if name.startswith("wayland-")
                                                and not name.endswith(".lock")), None)))

    def sway(self, *command):
        result = self.run(["swaymsg", *command])
        if result.returncode != 0:
            raise AssertionError("swaymsg %s: %s" % (" ".join(command), result.stdout))
        return result.stdout

    def views(self):
        """Every window sway shows, by title, with its rectangle and whether it floats."""
        found = {}

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                rect = node["rect"]
                found[node.get("name")] = (rect["x"], rect["y"], rect["width"], rect["height"],
                                           node["type"] == "floating_con")
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.sway("-t", "get_tree", "--raw")))
        return found

    def click(self, x, y):
        self.sway("seat", "-", "cursor", "set", str(x), str(y))
        self.sway("seat", "-", "cursor", "press", "button1")
        self.sway("seat", "-", "cursor", "release", "button1")


class X11Session(Session):
    """Xvfb on a white root window, openbox, and trayer at the top right."""

    def __init__(self):
        super().__init__()
        read, write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x600x24", "-wr",
                    "-nolisten", "tcp", "-noreset"], pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as display:
            self.env["DISPLAY"] = ":" + display.readline().strip()
        self.start(["openbox", "--sm-disable"])
        wait_for("the window manager", lambda: "window id" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout)
        self.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                    "--height", "24"])
        self.trayer = wait_for("trayer's window", lambda: self.run(
            ["xdotool", "search", "--name", "^panel$"]).stdout.split())[0]

    def icon_centre(self):
        for line in self.run(["xwininfo", "-id", self.trayer, "-tree"]).stdout.splitlines():
            parts = line.split()
            if len(parts) > 1 and parts[0].startswith("0x") and parts[1] == '"Tovo":':
                x, y, width, height = self.geometry(parts[0])
                return x + width // 2, y + height // 2
        return None

    def pixel(self, image, x, y):
        """The colour at x, y of a screenshot, as (red, green, blue) from 0 to 255."""
        text = self.run(["convert", image, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8",
                         "txt:-"]).stdout
        values = text.splitlines()[-1].split("(")[1].split(")")[0].split(",")
        return tuple(int(float(value)) for value in values[:3])


def near(rect, point, within):
    """Whether the point lies within so many pixels of the rectangle."""
    x, y, width, height = rect
    dx = max(x - point[0], 0, point[0] - (x + width - 1))
    dy = max(y - point[1], 0, point[1] - (y + height - 1))
    return max(dx, dy) <= within


def owns_cm(session):
    """Whether someone owns the compositing manager selection of screen 0."""
    result = session.run(["/usr/bin/python3", "-c",
                          "import ctypes, sys\n"
                          "x = ctypes.CDLL('libX11.so.6')\n"
                          "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                          "x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]\n"
                          "x.XInternAtom.restype = ctypes.c_ulong\n"
                          "x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]\n"
                          "x.XGetSelectionOwner.restype = ctypes.c_ulong\n"
                          "d = x.XOpenDisplay(None)\n"
                          "sys.exit(0 if x.XGetSelectionOwner(d, x.XInternAtom(d, b'_NET_WM_CM_S0', 0)) else 1)\n"])
    return result.returncode == 0


class PlacementTest(unittest.TestCase):
    def test_sway(self):
        """A compositor that tiles: the panel floats, resizes no window, lies inside the
        output, and closes on a click on the terminal or on an empty output."""
        session = SwaySession()
        self.addCleanup(session.close)
        activate = session.start_watcher()
        session.start(["foot", "--title", "terminal"])
        terminal = wait_for("the terminal", lambda: session.views().get("terminal"))
        self.assertEqual(terminal, (0, 0, 1280, 800, False), "the terminal fills the output")
        tovo = session.start_tovo()
        wait_for("the control socket", session.tovoctl_answers)
        activation = wait_for("the item's registration", activate)

        for elsewhere in ((400, 300), (1600, 300)):
            session.sway("seat", "-", "cursor", "set", "1200", "788")
            activation(1200, 788)
            panel = wait_for("the panel", lambda: session.views().get("Tovo panel"))
            # Its height settles as its opening lays it out.
            time.sleep(0.5)
            views = session.views()
            self.assertEqual(views.get("terminal"), terminal, "the terminal was resized")
            x, y, width, height, floating = views["Tovo panel"]
            self.assertTrue(floating, "the panel is tiled")
            self.assertEqual(width, 296)
            self.assertTrue(0 <= x and x + width <= 1280 and 0 <= y and y + height <= 800,
                            "outside the output: %s" % (panel,))
            # sway centres a floating window; Tovo asks it over its socket to move it by the
            # point the tray gave.
            self.assertTrue(near((x, y, width, height), (1200, 788), 40),
                            "%s is not by the click at 1200, 788" % (views["Tovo panel"],))
            session.click(*elsewhere)
            wait_for("the panel to close on a click at %s" % (elsewhere,),
                     lambda: "Tovo panel" not in session.views(), limit=5)
            self.assertEqual(session.views().get("terminal"), terminal)
        tovo.terminate()
        self.assertEqual(tovo.wait(timeout=15), 0, session.tovo_messages())

    def click_open(self, session):
        """Clicks the icon until the panel shows, and gives it and the icon's centre: the tray
        moves while the window manager maps it, and a click can land where the icon was."""
        for limit in (15, 30):
            centre = wait_for("the icon in the tray", session.icon_centre)
            session.run(["xdotool", "mousemove", *map(str, centre), "click", "1"])
            try:
                return wait_for("the panel", session.panel_windows, limit=limit)[0], centre
            except AssertionError:
                self.assertNotIn("Tovo panel", session.run(["xwininfo", "-root", "-tree"]).stdout,
                                 "the panel was made but closed at once")
        self.fail("no panel after two clicks on the icon")

    def test_x11shape(self):
        for compositor in (False, True):
            with self.subTest(compositor=compositor):
                session = X11Session()
                self.addCleanup(session.close)
                if compositor:
                    session.start(["xcompmgr"])
                    wait_for("the compositing manager", lambda: owns_cm(session))
                tovo = session.start_tovo()
                centre = wait_for("the icon in the tray", session.icon_centre)
                wait_for("the control socket", session.tovoctl_answers)
                panel, centre = self.click_open(session)
                time.sleep(1.0)
                x, y, width, height = session.geometry(panel)
                self.assertTrue(near((x, y, width, height), centre, 40),
                                "%s is not by %s" % ((x, y, width, height), centre))
                image = session.path("screen.png")
                session.run(["import", "-window", "root", image], limit=30)
                # The corners lie outside the rounded outline: they show the desktop, as the
                # empty left of the screen does (white, or the compositor's grey).
                desktop = session.pixel(image, 10, 300)
                self.assertNotEqual(desktop, (0, 0, 0))
                for cx, cy in ((x, y), (x + width - 1, y), (x, y + height - 1),
                               (x + width - 1, y + height - 1)):
                    self.assertEqual(session.pixel(image, cx, cy), desktop,
                                     "corner %d,%d" % (cx, cy))
                inside = session.pixel(image, x + width // 2, y + 1)
                self.assertNotEqual(inside, desktop, "the panel's border is drawn")
                # A click on the empty desktop, where no window takes the focus, closes it.
                session.run(["xdotool", "mousemove", "100", "500", "click", "1"])
                wait_for("the panel to close", lambda: not session.panel_windows(), limit=5)
                tovo.terminate()
                self.assertEqual(tovo.wait(timeout=15), 0, session.tovo_messages())


if __name__ == "__main__":
    case = sys.argv[2] if len(sys.argv) > 2 else None
    for program in NEEDS.get(case, sum(NEEDS.values(), [])):
        if shutil.which(program) is None:
            print("skipped: %s is not installed (scripts/install-dependencies installs it)"
                  % program)
            sys.exit(SKIP)
    names = ["test_" + case] if case else None
    loader = unittest.defaultTestLoader
    suite = loader.loadTestsFromNames(names, PlacementTest) if names \
        else loader.loadTestsFromTestCase(PlacementTest)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
