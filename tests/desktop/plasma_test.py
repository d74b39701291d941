#!/usr/bin/python3
"""Tovo on a full X11 desktop: KDE Plasma's plasmashell and kwin under Xvfb, on a private
session bus, with Tovo installed as the package lays it out. The cup must show in Plasma's tray
whether the shell starts after Tovo or restarts, stand out from the panel in both states on a
light and a dark look, and a real click on it must open the panel by the icon, on the screen,
resizing no other window; a click elsewhere closes it.

On Wayland (CASE wayland), kwin runs headless with XWayland and Plasma's shell inside it, and
Tovo goes through XWayland, where kwin puts the panel where Tovo asks (on Wayland it centres
it). Clicks and keys go through kwin's fake input, as a person's would: a click on the cup
opens the panel by it, as "Open Tovo" in the cup's menu does; the panel takes the keyboard and
stays out of the taskbar, and Escape, a click on the desktop or on another window closes it,
which stays where it was.

Usage: plasma_test.py BUILD_DIR [x11|wayland]. Exits 77 (skipped) when Plasma or a tool is
missing: scripts/install-dependencies installs them. With TOVO_SCREENSHOTS set to a folder, the
screen is saved there at each step for a person to look at."""

import collections
import glob
import json
import os
import socket
import struct
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tray_test  # noqa: E402  (the desktop tests' helpers)
from shell_test import contrast  # noqa: E402
from tray_test import wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
CASE = sys.argv[2] if len(sys.argv) > 2 else "x11"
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
NEEDS = {
    "x11": ["plasmashell", "kwin_x11", "kded5", "xembedsniproxy", "busctl", "Xvfb", "dbus-daemon",
            "xdotool", "xwininfo", "xprop", "xmessage", "import", "dbus-monitor"],
    "wayland": ["plasmashell", "kwin_wayland", "kded5", "Xwayland", "dbus-daemon", "xdotool",
                "xprop", "xmessage", "convert"],
}
WAYLAND_SCREEN = (1024, 768)
# Linux's input codes of the left and right buttons and of Escape, as kwin's fake input takes
# them.
BUTTON_LEFT = 0x110
KEY_ESCAPE = 1
# What kwin knows of each window, printed to its log by a script it is handed, between markers.
WINDOWS_SCRIPT = """
print("%(marker)s begin");
var windows = workspace.clientList();
for (var index = 0; index < windows.length; ++index) {
    var window = windows[index];
    var frame = window.frameGeometry;
    print("%(marker)s " + JSON.stringify({
        caption: String(window.caption), x: frame.x, y: frame.y, width: frame.width,
        height: frame.height, active: window.active, dock: window.dock,
        skipTaskbar: window.skipTaskbar}));
}
print("%(marker)s end");
"""


class PlasmaSession(tray_test.Session):
    """Xvfb, kwin and a session bus; Tovo installed under a prefix the desktop's data path
    names, as a package installs it; Plasma's shell started and restarted on demand."""

    def __init__(self):
        super().__init__()
        self.prefix = self.install_tovo()
        self.env.update(self.desktop_env("KDE"))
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

    def desktop_env(self, desktop):
        """The desktop's name, and its data path with the installed Tovo on it."""
        env = {
            "XDG_DATA_DIRS": os.path.join(self.prefix, "share") + ":/usr/local/share:/usr/share",
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_CURRENT_DESKTOP": desktop,
        }
        if desktop == "KDE":
            env.update({"KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"})
        return env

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


def another_window_then_tovo(session, manager, place):
    """Another window, to see that opening the panel resizes none; then Tovo, as an autostarted
    program at login, before the tray. Gives the window, its frame and Tovo."""
    session.start(["xmessage", "-geometry", "360x160" + place, "another window"])
    other = wait_for("the other window", lambda: session.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^xmessage$"]).stdout.split())[0]
    other_frame = wait_for("%s to place the other window" % manager,
                           lambda: managed_frame(session, other), limit=60)
    tovo = session.start_tovo(executable=os.path.join(session.prefix, "bin", "tovo"))
    wait_for("the control socket", session.tovoctl_answers)
    wait_for("Tovo waiting for a tray", lambda: "the cup appears when one starts"
             in session.tovo_messages())
    return other, other_frame, tovo


class PlasmaTest(unittest.TestCase):
    def test_plasma(self):
        session = PlasmaSession()
        self.addCleanup(session.close)
        other, other_frame, tovo = another_window_then_tovo(session, "kwin", "+40+40")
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
        side = strip[3] * 6 // 10
        self.assertFalse(session.is_on())
        centre, off, on = find_cup(self, session, strip, side)
        measured = cup_contrasts(self, look, off, on, centre, side)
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
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", session.run(
                ["xprop", "-id", panel, "_NET_WM_STATE"]).stdout)
            session.save_screen("plasma %s open" % look.lower())
            session.run(["xdotool", "mousemove", *map(str, elsewhere), "click", "1"])
            wait_for("the panel to close on a click at %s" % (elsewhere,),
                     lambda: not session.panel_windows(), limit=5)


class FakeInput:
    """A pointer and a keyboard of kwin's fake input, spoken over the Wayland socket: the
    clicks and keys of a person, which a headless kwin takes from nowhere else. Each request is
    followed by a round trip, so that kwin has handled it when a method returns."""

    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.received = b""
        self.last_id = 1  # the display
        registry = self.new_id()
        self.request(1, 1, struct.pack("<I", registry))
        offered = {}
        for sender, opcode, body in self.round_trip():
            if sender == registry and opcode == 0:
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack_from("<I", body, 8 + -(-length // 4) * 4)[0]
                offered[interface] = name, version
        if "org_kde_kwin_fake_input" not in offered:
            raise AssertionError("kwin offers no fake input")
        name, version = offered["org_kde_kwin_fake_input"]
        if version < 4:
            raise AssertionError("kwin's fake input has no keyboard (version %d)" % version)
        self.input = self.new_id()
        self.request(registry, 0, struct.pack("<I", name) + self.string("org_kde_kwin_fake_input")
                     + struct.pack("<II", 4, self.input))
        self.request(self.input, 0, self.string("Tovo's tests") + self.string("a person's input"))
        self.round_trip()

    def new_id(self):
        self.last_id += 1
        return self.last_id

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def request(self, target, opcode, body):
        self.socket.sendall(struct.pack("<II", target, (8 + len(body)) << 16 | opcode) + body)

    def round_trip(self):
        """The events that came before kwin answered a sync; fails on a protocol error."""
        done = self.new_id()
        self.request(1, 0, struct.pack("<I", done))
        events = []
        while True:
            while len(self.received) < 8 or \
                    len(self.received) < struct.unpack_from("<I", self.received, 4)[0] >> 16:
                chunk = self.socket.recv(65536)
                if not chunk:
                    raise AssertionError("kwin closed the fake input's connection")
                self.received += chunk
            sender, word = struct.unpack_from("<II", self.received)
            body, self.received = self.received[8:word >> 16], self.received[word >> 16:]
            if sender == 1 and word & 0xffff == 0:
                raise AssertionError("kwin refused the fake input: %r" % body)
            if sender == done:
                return events
            events.append((sender, word & 0xffff, body))

    def click(self, x, y):
        # The shell's tray acts on a button over an item it has seen the pointer enter.
        self.request(self.input, 9, struct.pack("<ii", x * 256, y * 256))
        self.round_trip()
        time.sleep(0.4)
        for state in (1, 0):
            self.request(self.input, 2, struct.pack("<II", BUTTON_LEFT, state))
            self.round_trip()
            time.sleep(0.05)

    def press_key(self, code):
        for state in (1, 0):
            self.request(self.input, 10, struct.pack("<II", code, state))
            self.round_trip()

    def close(self):
        self.socket.close()


class WaylandPlasmaSession(PlasmaSession):
    """kwin as a headless Wayland compositor with XWayland, on a private session bus; Plasma's
    shell inside it; Tovo installed as a package lays it out, started with the session's
    Wayland and X11 displays as a login would give."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tovo-desktop-")
        self.processes = []
        self.probes = 0
        self.shell = []
        os.makedirs(self.path("data"))
        os.makedirs(self.path("runtime"), mode=0o700)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        self.bus_address = bus.stdout.readline().decode().strip()
        self.prefix = self.install_tovo()
        self.env.update(self.login_env(), **self.desktop_env("KDE"), XDG_SESSION_TYPE="wayland",
                        WAYLAND_DISPLAY="wayland-tovo")
        self.stand_in_inhibitor()
        # The test's own input, screenshots and window list need kwin's leave; kwin prints
        # what its scripts print.
        kwin_env = dict(self.env, LIBGL_ALWAYS_SOFTWARE="1", KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
                        KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                        QT_LOGGING_RULES="kwin_scripting.debug=true")
        self.kwin_log = open(self.path("kwin.log"), "w+")
        self.kwin = self.start([self.runnable("kwin_wayland"), "--virtual", "--xwayland",
                                "--socket", "wayland-tovo", "--width", str(WAYLAND_SCREEN[0]),
                                "--height", str(WAYLAND_SCREEN[1]), "--no-lockscreen"],
                               env=kwin_env, stderr=self.kwin_log)
        wait_for("kwin's Wayland socket", lambda: self.alive() and os.path.exists(
            self.path("runtime/wayland-tovo")), limit=60)
        self.display = wait_for("XWayland", self.xwayland_display, limit=60)
        self.env["DISPLAY"] = self.display
        wait_for("XWayland to answer", lambda: self.run(["xprop", "-root"]).returncode == 0,
                 limit=60)
        import dbus
        self.bus = dbus.bus.BusConnection(self.bus_address)
        wait_for("kwin on the bus", lambda: self.bus.name_has_owner("org.kde.KWin"), limit=60)
        # Plasma's own processes draw in software, on Wayland; the bus starts the shell's
        # services (kactivitymanagerd, kglobalaccel) itself, in the same session.
        self.shell_env = dict(self.env, QT_QPA_PLATFORM="wayland", QT_QUICK_BACKEND="software",
                              LIBGL_ALWAYS_SOFTWARE="1")
        dbus.Interface(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                       "org.freedesktop.DBus").UpdateActivationEnvironment(
            dbus.Dictionary(self.shell_env, signature="ss"))
        log = open(self.path("plasmashell.log"), "a")
        self.shell = [self.start(["kded5"], env=self.shell_env, stderr=log),
                      self.start(["plasmashell", "--no-respawn"], env=self.shell_env,
                                 stderr=log)]
        self.input = FakeInput(self.path("runtime/wayland-tovo"))

    def runnable(self, program):
        """The program, or a copy of it without its file capabilities where this machine's
        bounding set lacks them (kwin_wayland carries CAP_SYS_RESOURCE, and exec then
        fails in a container): kwin runs without them."""
        path = shutil.which(program)
        try:
            subprocess.run([path, "--version"], capture_output=True, timeout=60)
            return path
        except PermissionError:
            copy = self.path(program)
            shutil.copy(path, copy)
            return copy

    def alive(self):
        if self.kwin.poll() is not None:
            raise AssertionError("kwin ended: " + self.log_tail())
        return True

    def log_tail(self):
        self.kwin_log.flush()
        with open(self.path("kwin.log"), errors="replace") as log:
            return log.read()[-3000:]

    def xwayland_display(self):
        """The display of kwin's XWayland, once started."""
        self.alive()
        for entry in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                    command = [part.decode() for part in cmdline.read().split(b"\0") if part]
            except (OSError, ValueError, IndexError):
                continue
            if parent == self.kwin.pid and command and command[0].endswith("Xwayland"):
                return next((part for part in command if part.startswith(":")), None)
        return None

    def windows(self):
        """kwin's windows by caption: where each is, and whether it is active or a dock."""
        import dbus
        self.probes += 1
        marker = "tovo-probe-%d" % self.probes
        script = self.path(marker + ".js")
        with open(script, "w") as file:
            file.write(WINDOWS_SCRIPT % {"marker": marker})
        scripting = dbus.Interface(self.bus.get_object("org.kde.KWin", "/Scripting"),
                                   "org.kde.kwin.Scripting")
        scripting.loadScript(script, marker, signature="ss")
        scripting.start()

        def printed():
            lines = [line.split(marker + " ", 1)[1] for line in self.log_tail().splitlines()
                     if marker + " " in line]
            return lines if lines and lines[-1] == "end" else None
        lines = wait_for("kwin's list of windows", printed, limit=30)
        scripting.unloadScript(marker)
        found = {}
        for line in lines[1:-1]:
            window = json.loads(line)
            found[window.pop("caption")] = window
        return found

    def frame(self, caption):
        window = self.windows().get(caption)
        return None if window is None else tuple(
            window[key] for key in ("x", "y", "width", "height"))

    def panel_strip(self):
        """Plasma's panel: the dock along the bottom of the screen."""
        docks = [window for window in self.windows().values() if window["dock"]
                 and window["y"] + window["height"] == WAYLAND_SCREEN[1]]
        return tuple(docks[0][key] for key in ("x", "y", "width", "height")) if docks else None

    def screenshot(self, rect):
        """(width, height, rows of (r, g, b)) of the screen's rectangle, as kwin composites it."""
        import dbus
        shot = dbus.Interface(self.bus.get_object("org.kde.KWin.ScreenShot2",
                                                  "/org/kde/KWin/ScreenShot2"),
                              "org.kde.KWin.ScreenShot2")
        read, write = os.pipe()
        try:
            meta = shot.CaptureArea(*rect, {"native-resolution": True}, dbus.types.UnixFd(write))
        finally:
            os.close(write)
        with os.fdopen(read, "rb") as pipe:
            data = pipe.read()
        width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
        # Qt's 32-bit RGB formats, blue first in memory on this little-endian machine.
        if int(meta["format"]) not in (4, 5, 6):
            raise AssertionError("kwin's screenshot comes in Qt's format %d" % meta["format"])
        rows = [[tuple(data[y * stride + 4 * x + 2 - channel] for channel in range(3))
                 for x in range(width)] for y in range(height)]
        return width, height, rows

    def pixels(self, rect):
        return self.screenshot(rect)[2]

    def save_screen(self, name):
        folder = os.environ.get("TOVO_SCREENSHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            width, height, rows = self.screenshot((0, 0, *WAYLAND_SCREEN))
            ppm = b"P6 %d %d 255\n" % (width, height) + bytes(
                channel for row in rows for pixel in row for channel in pixel)
            subprocess.run(["convert", "ppm:-", os.path.join(folder, name + ".png")],
                           input=ppm, check=True, timeout=60)

    def close(self):
        if hasattr(self, "input"):
            self.input.close()
        super().close()


def cup_contrasts(test, label, off, on, centre, side):
    """The contrast of the cup's ink with the panel around it, off and on: that of the tenth
    of its pixels that stand out most, at least 3:1."""
    measured = {}
    for state, rows in (("off", off), ("on", on)):
        ink, background = ink_and_background(rows, centre, side)
        ink.sort(key=lambda pixel: -contrast(pixel, background))
        strongest = ink[:max(1, len(ink) // 10)]
        ratio = min(contrast(pixel, background) for pixel in strongest) if ink else 1.0
        print("%s, cup %s: %d ink pixels on %s, contrast %.1f:1"
              % (label, state, len(ink), background, ratio))
        test.assertGreaterEqual(len(ink), 40, "too few pixels for a cup")
        test.assertGreaterEqual(ratio, 3.0, "the %s cup fades into the panel" % state)
        measured[state] = ratio
    return measured


def find_cup(test, session, strip, side):
    """The cup's centre in the strip and the strip's pixels off and on: what changes, and only
    that, when Tovo turns on. The shell lays its tray out and shows the items it learns of over
    some seconds, so this is tried until the cup alone follows Tovo."""
    tovoctl = os.path.join(BUILD, "tovoctl")
    deadline = time.monotonic() + 90
    while True:
        test.assertLess(time.monotonic(), deadline, "no cup follows Tovo's state")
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
            return centre, off, on


class PlasmaWaylandTest(unittest.TestCase):
    def test_plasma_wayland(self):
        session = WaylandPlasmaSession()
        self.addCleanup(session.close)
        # Another program's window, to see that opening the panel moves and resizes none.
        session.start(["xmessage", "-geometry", "360x160+60+60", "Another window"])
        other = wait_for("the other window", lambda: session.frame("xmessage"), limit=60)
        tovo = session.start_tovo(executable=os.path.join(session.prefix, "bin", "tovo"))
        wait_for("the control socket", session.tovoctl_answers, limit=30)
        strip = wait_for("Plasma's panel", session.panel_strip, limit=60)
        centre, _, _ = find_cup(self, session, strip, strip[3] * 6 // 10)
        cup = (strip[0] + centre[0], strip[1] + centre[1])
        session.save_screen("plasma wayland cup")
        print("the cup at %s, Plasma's panel at %s, the other window at %s" % (cup, strip, other))
        # Opened again at once after Escape, while Qt still counts the panel active from
        # before, a click elsewhere must close it all the same.
        for opening, close in (("a click on the cup", "Escape"),
                               ("the menu's Open Tovo", "a click on the desktop"),
                               ("a click on the cup", "a click on another window")):
            if opening == "the menu's Open Tovo":
                open_from_menu(session, tovo)
            else:
                session.input.click(*cup)
            frame = wait_for("the panel opened by %s" % opening,
                             lambda: session.frame("Tovo panel"), limit=15)
            print("opened by %s: the panel at %s" % (opening, frame))
            self.assertTrue(0 <= frame[0] and frame[0] + frame[2] <= WAYLAND_SCREEN[0]
                            and 0 <= frame[1] and frame[1] + frame[3] <= strip[1],
                            "%s is not wholly on the screen above Plasma's panel" % (frame,))
            self.assertTrue(near(frame, cup, 40), "%s is not by the cup at %s" % (frame, cup))
            self.assertTrue(session.panel_windows(), "the panel is not an X11 window")
            panel = session.windows()["Tovo panel"]
            self.assertTrue(panel["active"], "the panel does not take the keyboard")
            # Plasma's taskbar lists what kwin does not mark to skip it.
            self.assertTrue(panel["skipTaskbar"], "the panel shows in the taskbar")
            self.assertEqual(session.frame("xmessage"), other,
                             "the other window moved or was resized")
            # Drawn with the panel's own content, not an empty frame.
            wait_for("the panel's content", lambda: len(
                {pixel for row in session.pixels(frame) for pixel in row}) >= 16, limit=15)
            self.assertEqual(tray_test.load_errors(session.tovo_messages()), [])
            if os.environ.get("TOVO_SCREENSHOTS"):
                steady(session, frame)  # the panel's content fades in
                session.save_screen("plasma wayland panel open by %s" % opening)
            if close == "Escape":
                session.input.press_key(KEY_ESCAPE)
            elif close == "a click on the desktop":
                session.input.click(WAYLAND_SCREEN[0] // 2, strip[1] // 2)
            else:
                session.input.click(other[0] + other[2] // 2, other[1] + other[3] // 2)
            try:
                wait_for("the panel to close", lambda: not session.panel_windows(), limit=10)
            except AssertionError:
                active = [caption for caption, window in session.windows().items()
                          if window["active"]]
                self.fail("the panel stayed open on %s; kwin's active window: %s\n%s"
                          % (close, active, session.tovo_messages()))
            self.assertEqual(session.frame("xmessage"), other,
                             "the other window moved or was resized")
        self.assertEqual(tovo.poll(), None, session.tovo_messages())
        tovo.terminate()
        self.assertEqual(tovo.wait(timeout=15), 0, session.tovo_messages())


def open_from_menu(session, tovo):
    """Picks "Open Tovo" in the cup's menu as the shell passes a person's choice on: the
    menu's own event for the item."""
    import dbus
    service = "org.kde.StatusNotifierItem-%d-1" % tovo.pid
    _, _, menu = tray_test.item_objects(session.bus, service)
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    item = next(int(child[0]) for child in layout[2]
                if str(child[1].get("label", "")).replace("_", "", 1) == "Open Tovo")
    menu.Event(item, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())))


if __name__ == "__main__":
    if CASE not in NEEDS:
        print("usage: plasma_test.py BUILD_DIR [x11|wayland]")
        sys.exit(2)
    for program in NEEDS[CASE]:
        if shutil.which(program) is None:
            print("skipped: %s is not installed (scripts/install-dependencies installs it)"
                  % program)
            sys.exit(SKIP)
    if CASE == "wayland" and not glob.glob("/usr/lib/*/qt5/plugins/platforms/libqwayland-*.so"):
        print("skipped: Qt 5's Wayland platform is not installed (scripts/install-dependencies "
              "installs qtwayland5)")
        sys.exit(SKIP)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(
        PlasmaWaylandTest if CASE == "wayland" else PlasmaTest)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
