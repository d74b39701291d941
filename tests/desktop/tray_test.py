#!/usr/bin/python3
"""The desktop application in real sessions: Xvfb, a private session bus, and either a
StatusNotifierItem watcher (python-dbusmock), an XEmbed tray (trayer), or no tray at all.

Usage: tray_test.py BUILD_DIR CASE, CASE one of: statusnotifier, latewatcher, latexembed,
displaybroken, xembed, accessibility, brokenpanel, notray.
Exits 77 (skipped) when a needed program is missing."""

import ctypes
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
WATCHER = "org.kde.StatusNotifierWatcher"
SKIP = 77
# What Qt prints when QML or a plugin fails to load: a diagnostic at a place in a QML file, a
# module or plugin not found, a library that would not load.
LOAD_ERROR = re.compile(r"\.qml:\d+|module \"[^\"]+\" (is not installed|plugin)|"
                        r"[Pp]lugin .*not found|Cannot load library|Could not (load|find) the Qt|"
                        r"Component is not ready|failed to load component|QQmlComponent")


def wait_for(what, check, limit=30.0):
    """Polls check until it gives something true, at most limit seconds."""
    deadline = time.monotonic() + limit
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def stop_all(processes, folder):
    """Ends processes in reverse order of starting, then removes their folder."""
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    shutil.rmtree(folder, ignore_errors=True)


class Session:
    """An X server, a session bus and a data folder of their own, torn down in reverse."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tovo-desktop-")
        self.processes = []
        read, write = os.pipe()
        # Without -noreset the server resets whenever its last client leaves (the accessibility
        # bus launcher, after setting its root window property), and refuses connections that
        # arrive meanwhile: trayer or tovo then fails to open the display.
        self.xvfb = self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x600x24",
                                "-nolisten", "tcp", "-noreset"], pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as display:
            self.display = ":" + display.readline().strip()
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        self.bus_address = bus.stdout.readline().decode().strip()
        os.makedirs(self.path("data"))
        os.makedirs(self.path("runtime"), mode=0o700)
        self.env = dict(self.login_env(), PATH=os.environ.get("PATH", "/usr/bin:/bin"),
                        DISPLAY=self.display)

    def login_env(self):
        """The session's own folders and bus, as a login gives them to its programs."""
        return {
            "HOME": self.folder,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "XDG_DATA_HOME": self.path("data"),
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_RUNTIME_DIR": self.path("runtime"),
            # No system bus here: the application carries on without logind and UPower.
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + self.path("no-system-bus"),
        }

    def path(self, name):
        return os.path.join(self.folder, name)

    def stand_in_inhibitor(self):
        """A systemd-inhibit that needs no logind: it runs the waiter it is given, so that a
        session runs on until Tovo ends it."""
        os.makedirs(self.path("bin"))
        with open(self.path("bin/systemd-inhibit"), "w") as script:
            script.write('#!/bin/sh\nwhile [ "${1#--}" != "$1" ]; do shift; done\nexec "$@"\n')
        os.chmod(self.path("bin/systemd-inhibit"), 0o755)
        self.env["PATH"] = self.path("bin") + ":" + self.env["PATH"]

    def start(self, command, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=getattr(self, "env", None), **options)
        self.processes.append(process)
        return process

    def run(self, command, limit=10):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=limit)

    def start_tovo(self, *arguments, executable=None):
        self.tovo_log = open(self.path("tovo.log"), "w+")
        return self.start([executable or os.path.join(BUILD, "tovo"), *arguments],
                          stderr=self.tovo_log)

    def tovo_messages(self):
        self.tovo_log.flush()
        with open(self.path("tovo.log")) as log:
            return log.read()

    def is_on(self):
        result = self.run([os.path.join(BUILD, "tovoctl"), "status", "--json"])
        return result.returncode == 0 and json.loads(result.stdout)["on"]

    def tovoctl_answers(self):
        return self.run([os.path.join(BUILD, "tovoctl"), "status", "--json"]).returncode == 0

    def panel_windows(self):
        result = self.run(["xdotool", "search", "--onlyvisible", "--name", "^Tovo panel$"])
        return result.stdout.split()

    def close(self):
        stop_all(self.processes, self.folder)


def embedded_icon(session, trayer):
    """Qt's icon window, reparented into the tray's socket."""
    tree = session.run(["xwininfo", "-id", trayer, "-tree"]).stdout
    for line in tree.splitlines():
        parts = line.split()
        if len(parts) > 1 and parts[0].startswith("0x") and parts[1] == '"Tovo":':
            return parts[0]
    return None


def window_frame(session, window):
    """The window's absolute left, top, width and height."""
    info = session.run(["xwininfo", "-id", window]).stdout
    values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return tuple(int(values[key].strip()) for key in (
        "Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def window_centre(session, window):
    left, top, width, height = window_frame(session, window)
    return left + width // 2, top + height // 2


def start_in_xembed_tray(session, executable=None):
    """trayer at the top right, and tovo with its icon embedded there and its socket answering;
    gives tovo's process and the icon's centre."""
    session.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                   "--height", "24"])
    trayer = wait_for("trayer's window", lambda: session.run(
        ["xdotool", "search", "--name", "^panel$"]).stdout.split())[0]
    tovo = session.start_tovo(executable=executable)
    icon = wait_for("the icon embedded in the tray", lambda: embedded_icon(session, trayer))
    centre = window_centre(session, icon)
    wait_for("the control socket", session.tovoctl_answers)
    return tovo, centre


def load_errors(text):
    return [line for line in text.splitlines() if LOAD_ERROR.search(line)]


def screen_colours(display, left, top, width, height):
    """The distinct pixel values in a rectangle of the screen."""
    return {pixel for row in screen_rows(display, left, top, width, height) for pixel in row}


def screen_rows(display, left, top, width, height):
    """A rectangle of the screen as rows of (red, green, blue), read with Xlib itself."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.c_void_p
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class Image(ctypes.Structure):  # the leading fields of Xlib's XImage
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                    ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError("cannot open the display " + display)
    try:
        z_pixmap, all_planes = 2, (1 << 64) - 1
        pointer = xlib.XGetImage(connection, xlib.XDefaultRootWindow(connection), left, top,
                                 width, height, all_planes, z_pixmap)
        if not pointer:
            raise AssertionError("cannot read the screen")
        image = Image.from_address(pointer)
        if image.bits_per_pixel != 32:
            raise AssertionError("a screen of %d bits a pixel" % image.bits_per_pixel)
        raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
        # A 24-bit visual's pixels are blue, green, red and a spare byte in memory.
        return [[(raw[start + 2], raw[start + 1], raw[start])
                 for start in range(row * image.bytes_per_line,
                                    row * image.bytes_per_line + image.width * 4, 4)]
                for row in range(image.height)]
    finally:
        xlib.XCloseDisplay(connection)


def check_panel_shown(test, session):
    """The panel open with its content drawn, on the screen, and no QML or plugin error."""
    window = wait_for("the panel", session.panel_windows)[0]
    left, top, width, height = window_frame(session, window)
    test.assertTrue(0 <= left and left + width <= 1024 and 0 <= top and top + height <= 600,
                    "the panel is not wholly on the screen: %dx%d at %d,%d" %
                    (width, height, left, top))
    # An empty window, as when its QML does not load, is one colour; the panel's text,
    # glyphs and controls take many. Drawing may take a few frames after the window shows.
    wait_for("the panel's content", lambda: len(
        screen_colours(session.display, left, top, width, height)) >= 16, limit=10)
    test.assertEqual(load_errors(session.tovo_messages()), [])


def context_switches(process):
    """The context switches of all the process's threads so far."""
    total = 0
    folder = "/proc/%d/task" % process.pid
    for task in os.listdir(folder):
        with open(os.path.join(folder, task, "status")) as status:
            for line in status:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def quiet_switches(process, quiet=0.5):
    """The process's context switches once it has run none for a moment: the tail of its
    start (answering the last client, say) can come after the line it logs. A process that
    keeps waking never settles, and the wait fails."""
    def settled():
        before = context_switches(process)
        time.sleep(quiet)
        after = context_switches(process)
        return after if after == before else None
    return wait_for("the process to settle", settled, limit=10)


def mapped_files(process):
    with open("/proc/%d/maps" % process.pid) as maps:
        return {os.path.basename(line.split()[-1]) for line in maps if "/" in line}


def maps_library(process, name):
    return any(file.startswith(name + ".so") for file in mapped_files(process))


def tovo_without_panel(session, panel_module):
    """A copy of tovo whose modules are the build's, but with no panel module beside them (or
    that file in its place); gives the executable and the panel module's path."""
    folder = session.path("tovo-without-panel")
    os.makedirs(folder)
    shutil.copy(os.path.join(BUILD, "tovo"), folder)
    for module in ("tovo-application.so", "tovo-desktop.so"):
        os.symlink(os.path.join(BUILD, module), os.path.join(folder, module))
    panel = os.path.join(folder, "tovo-panel.so")
    if panel_module is not None:
        with open(panel, "wb") as file:
            file.write(panel_module)
    return os.path.join(folder, "tovo"), panel


ITEM = "org.kde.StatusNotifierItem"


def start_watcher(session):
    """A StatusNotifierWatcher with a host (python-dbusmock) on the session's bus; gives the
    bus, the mock's control interface and its process."""
    import dbus
    template = os.path.join(os.path.dirname(os.path.abspath(__file__)), "watcher_template.py")
    process = session.start(["/usr/bin/python3", "-m", "dbusmock", "--session", "-t", template])
    bus = dbus.bus.BusConnection(session.bus_address)
    wait_for("the watcher", lambda: bus.name_has_owner(WATCHER))
    mock = dbus.Interface(bus.get_object(WATCHER, "/StatusNotifierWatcher"),
                          "org.freedesktop.DBus.Mock")
    return bus, mock, process


def registered_item(mock):
    """The service the item registered with the watcher, or None yet."""
    for _, method, args in mock.GetCalls():
        if method == "RegisterStatusNotifierItem":
            return str(args[0])
    return None


def item_objects(bus, service):
    """The item, its properties and its menu, as a host reaches them."""
    import dbus
    path = "/StatusNotifierItem"
    if service.startswith("/"):
        service, path = None, service
    item = bus.get_object(service, path)
    properties = dbus.Interface(item, "org.freedesktop.DBus.Properties")
    menu = dbus.Interface(bus.get_object(service, properties.Get(ITEM, "Menu")),
                          "com.canonical.dbusmenu")
    return item, properties, menu


def themed_icon(properties):
    """The file a host finds for the item's icon name in its theme path."""
    folder = str(properties.Get(ITEM, "IconThemePath"))
    name = str(properties.Get(ITEM, "IconName"))
    for root, _, files in os.walk(folder or "/nonexistent"):
        if name + ".svg" in files:
            return os.path.join(root, name + ".svg")
    return None


class DesktopTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)

    def stop_tovo_cleanly(self, tovo, session=None):
        tovo.terminate()
        self.assertEqual(tovo.wait(timeout=15), 0)
        session = session or self.session
        self.assertFalse(os.path.exists(session.path("data/Tovo/control.sock")))

    def test_statusnotifier(self):
        """The item is Tovo's own, without Qt until a window is asked for: its menu comes from
        the design without key equivalents, its icon is named for the host to colour, and
        Activate opens the panel."""
        import dbus
        session = self.session
        bus, mock, _ = start_watcher(session)
        tovo = session.start_tovo()
        service = wait_for("the item's registration", lambda: registered_item(mock))
        item, properties, menu = item_objects(bus, service)

        tool_tip = properties.Get(ITEM, "ToolTip")
        self.assertEqual(str(tool_tip[2]), "Tovo is off")
        self.assertIn(str(properties.Get(ITEM, "Status")), ("Active", "Passive"))
        pixmaps = properties.Get(ITEM, "IconPixmap")
        self.assertTrue(any(int(width) > 0 and len(data) == int(width) * int(height) * 4
                            for width, height, data in pixmaps), "no icon pixmap")
        self.assertEqual(str(properties.Get(ITEM, "IconName")), "tovo-off-symbolic")
        self.assertIsNotNone(themed_icon(properties), "the icon is not in the item's theme path")

        def entries():
            _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
            shown = []
            for child in layout[2]:
                child_id, props = int(child[0]), child[1]
                self.assertNotIn("shortcut", props)
                if not bool(props.get("visible", True)):
                    continue
                if str(props.get("type", "")) == "separator":
                    shown.append(("-", True, child_id))
                else:
                    label = str(props.get("label", "")).replace("_", "")
                    shown.append((label, bool(props.get("enabled", True)), child_id))
            return shown
        shown = entries()
        self.assertEqual([(label, enabled) for label, enabled, _ in shown], [
            ("Open Tovo", True), ("-", True),
            ("Turn Tovo On", True), ("-", True), ("Agents...", True), ("-", True),
            ("About Tovo", True), ("Quit Tovo", True)])
        with self.assertRaises(dbus.DBusException):
            menu.GetLayout(999, -1, dbus.Array([], signature="s"))

        wait_for("the control socket", session.tovoctl_answers)
        self.assertFalse(session.is_on())
        turn_on = next(child_id for label, _, child_id in shown if label == "Turn Tovo On")
        menu.Event(turn_on, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
        wait_for("Tovo on", session.is_on)
        # Without a system bus the keep-awake child cannot run, and the tool tip says why.
        wait_for("the tool tip to follow",
                 lambda: str(properties.Get(ITEM, "ToolTip")[2]).startswith("Tovo is on"))
        wait_for("the menu to follow", lambda: entries()[2][0] == "Turn Tovo Off")
        self.assertEqual(str(properties.Get(ITEM, "IconName")), "tovo-on-symbolic")
        # A middle click turns it off again.
        dbus.Interface(item, ITEM).SecondaryActivate(dbus.Int32(0), dbus.Int32(0))
        wait_for("Tovo off", lambda: not session.is_on())

        self.assertEqual(session.panel_windows(), [])
        self.assertFalse(maps_library(tovo, "libQt6Core"), "Qt before the panel")
        dbus.Interface(item, ITEM).Activate(dbus.Int32(900), dbus.Int32(10))
        check_panel_shown(self, session)
        self.assertTrue(maps_library(tovo, "libQt6Quick"))
        # Once Qt runs, the item still answers through its loop.
        dbus.Interface(item, ITEM).Activate(dbus.Int32(900), dbus.Int32(10))
        wait_for("the panel to close", lambda: not session.panel_windows())
        open_tovo = next(child_id for label, _, child_id in shown if label == "Open Tovo")
        menu.Event(open_tovo, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
        wait_for("the panel", session.panel_windows)
        self.stop_tovo_cleanly(tovo)

    def test_latewatcher(self):
        """A tray that starts after Tovo, and one that restarts, gets the item within a
        second, with no Qt loaded meanwhile."""
        session = self.session
        tovo = session.start_tovo()
        wait_for("the control socket", session.tovoctl_answers)
        wait_for("the log line", lambda: "tovo: no tray host in this session yet; the cup "
                 "appears when one starts" in session.tovo_messages())
        for start in ("first", "after a restart"):
            with self.subTest(start):
                _, mock, watcher = start_watcher(session)
                started = time.monotonic()
                wait_for("the item's registration", lambda: registered_item(mock), limit=5)
                self.assertLess(time.monotonic() - started, 1.0)
                watcher.terminate()
                watcher.wait()
        self.assertFalse(maps_library(tovo, "libQt6Core"))
        # "Quit Tovo" before Qt ever ran ends the application as SIGTERM does.
        import dbus
        bus, mock, _ = start_watcher(session)
        _, _, menu = item_objects(bus, wait_for("the registration", lambda: registered_item(mock)))
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
        quit_id = next(int(child[0]) for child in layout[2]
                       if str(child[1].get("label", "")) == "Quit Tovo")
        menu.Event(quit_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
        self.assertEqual(tovo.wait(timeout=15), 0)
        self.assertFalse(os.path.exists(session.path("data/Tovo/control.sock")))

    def test_latexembed(self):
        """An XEmbed tray that starts after Tovo, with no watcher there, shows Qt's icon
        within a second; until then Tovo waits without a wakeup and without Qt."""
        session = self.session
        tovo = session.start_tovo()
        wait_for("the control socket", session.tovoctl_answers)
        wait_for("the log line", lambda: "tovo: no tray host in this session yet; the cup "
                 "appears when one starts" in session.tovo_messages())
        before = quiet_switches(tovo)
        time.sleep(3)
        self.assertEqual(context_switches(tovo), before, "Tovo woke while waiting")
        self.assertFalse(maps_library(tovo, "libQt6Core"))

        started = time.monotonic()
        session.start(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                       "request", "--height", "24"])
        trayer = wait_for("trayer's window", lambda: session.run(
            ["xdotool", "search", "--name", "^panel$"]).stdout.split())[0]
        icon = wait_for("the icon embedded in the tray",
                        lambda: embedded_icon(session, trayer), limit=10)
        took = time.monotonic() - started
        print("the icon embedded %.2f s after the tray started" % took)
        self.assertLess(took, 1.0)
        self.assertIn("tovo: an XEmbed tray started; the cup shows there",
                      session.tovo_messages())
        # The item left the bus: a watcher that comes now gets no second cup.
        self.assertNotIn("org.kde.StatusNotifierItem-%d-1" % tovo.pid, session.run(
            ["busctl", "--user", "list", "--no-pager"]).stdout)
        x, y = window_centre(session, icon)
        session.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        check_panel_shown(self, session)
        self.stop_tovo_cleanly(tovo)

    def test_displaybroken(self):
        """The display server going away first, as at a logout, ends Qt at once: the time
        kept awake until then is in the store."""
        for case in ("statusnotifier", "xembed"):
            with self.subTest(case):
                session = self.session if case == "statusnotifier" else Session()
                if session is not self.session:
                    self.addCleanup(session.close)
                session.stand_in_inhibitor()
                if case == "statusnotifier":
                    bus, mock, _ = start_watcher(session)
                    tovo = session.start_tovo()
                    service = wait_for("the registration", lambda: registered_item(mock))
                    item, _, _ = item_objects(bus, service)
                    import dbus
                    dbus.Interface(item, ITEM).Activate(dbus.Int32(900), dbus.Int32(10))
                else:
                    tovo, (x, y) = start_in_xembed_tray(session)
                    session.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
                wait_for("the panel", session.panel_windows)
                wait_for("the control socket", session.tovoctl_answers)
                session.run([os.path.join(BUILD, "tovoctl"), "on"])
                wait_for("Tovo on", session.is_on)
                time.sleep(2.5)
                session.xvfb.kill()
                tovo.wait(timeout=15)
                with open(session.path("data/Tovo/history.json")) as store:
                    totals = json.load(store)["history"]["totals"]
                kept = sum(totals.values()) if isinstance(totals, dict) else sum(
                    entry[-1] for entry in totals)
                self.assertGreaterEqual(kept, 2, totals)

    def test_xembed(self):
        """A click on the embedded icon opens the panel, and only then is Qt Quick loaded."""
        session = self.session
        tovo, (x, y) = start_in_xembed_tray(session)
        self.assertEqual(session.panel_windows(), [])
        self.assertTrue(maps_library(tovo, "libQt6Widgets"))
        for library in ("libQt6Quick", "libQt6Qml", "tovo-panel"):
            self.assertFalse(maps_library(tovo, library), library + " before the panel")
        session.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        check_panel_shown(self, session)
        for library in ("libQt6Quick", "libQt6Qml", "tovo-panel"):
            self.assertTrue(maps_library(tovo, library), library + " with the panel")
        self.stop_tovo_cleanly(tovo)

    def test_brokenpanel(self):
        """Without a usable panel module a click says why in the log, and the tray works on."""
        for case, panel_module in (("missing", None), ("not a library", b"#" * 4096)):
            with self.subTest(case):
                if panel_module is None:
                    session = self.session
                else:
                    session = Session()
                    self.addCleanup(session.close)
                executable, panel = tovo_without_panel(session, panel_module)
                tovo, (x, y) = start_in_xembed_tray(session, executable)
                session.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
                wait_for("the log line", lambda: "tovo: cannot open the panel: " + panel
                         in session.tovo_messages())
                self.assertEqual(session.panel_windows(), [])
                # A middle click turns Tovo on: the icon still answers.
                session.run(["xdotool", "click", "2"])
                wait_for("Tovo on", session.is_on)
                self.stop_tovo_cleanly(tovo, session)

    def test_accessibility(self):
        """The open panel as assistive technology reads it over the AT-SPI bus: every control
        it can act on has a role and a name, and the main switch is a checkable toggle."""
        session = self.session
        launcher = "/usr/libexec/at-spi-bus-launcher"
        try:
            import pyatspi  # noqa: F401
        except ImportError:
            self.skipTest("python3-pyatspi is not installed")
        if not os.path.exists(launcher):
            self.skipTest("at-spi2-core is not installed")
        session.start([launcher, "--launch-immediately"])
        wait_for("the accessibility bus", lambda: session.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"]).returncode == 0)
        session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        tovo, (x, y) = start_in_xembed_tray(session)
        session.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        check_panel_shown(self, session)

        walker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")

        def tree():
            result = session.run(["/usr/bin/python3", walker, "tovo"], limit=60)
            nodes = json.loads(result.stdout or "[]")
            return nodes if any(node["name"] == "Another Cup" for node in nodes) else None
        nodes = wait_for("the panel's accessible tree", tree, limit=30)
        interactive = ("push button", "check box", "toggle button", "spin button", "text",
                       "entry", "slider", "page tab", "radio button", "combo box", "link")
        acting = [node for node in nodes if node["role"] in interactive and node["showing"]]
        self.assertTrue(acting, "no control in the tree")
        nameless = [node for node in acting if not node["name"].strip()]
        self.assertEqual(nameless, [], "controls without a name")
        switches = [node for node in acting if node["name"] == "Another Cup"]
        self.assertEqual([node["role"] for node in switches], ["check box"])
        for label in ("About", "Quit"):
            self.assertIn(label, [node["name"] for node in acting])
        self.stop_tovo_cleanly(tovo)

    def test_notray(self):
        session = self.session
        tovo = session.start_tovo()
        wait_for("the control socket", session.tovoctl_answers)
        # A panel may still start: Tovo waits for it without loading Qt.
        wait_for("the log line", lambda: "tovo: no tray host in this session yet; the cup "
                 "appears when one starts" in session.tovo_messages())
        self.assertFalse(maps_library(tovo, "libQt6Core"))
        self.stop_tovo_cleanly(tovo)

        del session.env["DISPLAY"]
        tovo = session.start_tovo()
        wait_for("the control socket", session.tovoctl_answers)
        wait_for("the log line", lambda: "tovo: no graphical session; running headless"
                 in session.tovo_messages())
        maps = open("/proc/%d/maps" % tovo.pid).read()
        self.assertNotIn("libQt6", maps)
        self.stop_tovo_cleanly(tovo)


if __name__ == "__main__":
    for program in ("Xvfb", "dbus-daemon", "trayer", "xdotool", "xwininfo"):
        if shutil.which(program) is None:
            print("skipped: %s is not installed" % program)
            sys.exit(SKIP)
    case = sys.argv[2] if len(sys.argv) > 2 else None
    names = ["test_" + case] if case else None
    suite = unittest.defaultTestLoader.loadTestsFromNames(
        names or [n for n in dir(DesktopTest) if n.startswith("test_")], DesktopTest) \
        if names else unittest.defaultTestLoader.loadTestsFromTestCase(DesktopTest)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
