#!/usr/bin/python3
"""Tovo in GNOME's shell on X11: gnome-shell under Xvfb on a private session bus, whose top bar
shows StatusNotifierItems through the AppIndicator extension, enabled by the settings the test
writes. The cup must show in the bar whether the shell starts after Tovo or is replaced, and
whether Tovo starts while the shell runs; it must stand out from the dark bar in both states;
a click on it opens the extension's menu with Tovo's own texts, whose "Open Tovo" opens the
panel by the cup, and a click on the desktop or Escape closes it.

On Wayland (CASE wayland), the headless shell runs X11 programs through XWayland, and Tovo's
panel goes there: the cup shows in the bar, and clicks sent through the shell's remote desktop
input open the panel by the cup from the menu and from a double click, as an X11 tool window
that the overview does not list; a click on another window, Escape or a double click on the
cup closes it. Opened from the bar over the overview, the panel takes the shell out of it
(on X11 too). A click on the empty desktop reaches no X11 program there: the panel stays.

Usage: gnome_test.py BUILD_DIR [x11|wayland]. Exits 77 (skipped) when GNOME's shell, the
extension or a tool is missing: scripts/install-dependencies installs them. With
TOVO_SCREENSHOTS set to a folder, the screen is saved there at each step for a person to look
at."""

import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plasma_test  # noqa: E402  (the session with Tovo installed, its bus monitor and clean-up)
import tray_test  # noqa: E402  (the desktop tests' helpers)
from shell_test import contrast, read_ppm  # noqa: E402
from tray_test import wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
CASE = sys.argv[2] if len(sys.argv) > 2 else "x11"
tray_test.BUILD = plasma_test.BUILD = BUILD
SKIP = 77
WATCHER = "org.kde.StatusNotifierWatcher"
EXTENSION = "ubuntu-appindicators@ubuntu.com"
EXTENSION_FOLDER = "/usr/share/gnome-shell/extensions/" + EXTENSION
NEEDS = {
    "x11": ["gnome-shell", "Xvfb", "dbus-daemon", "dbus-monitor", "xdotool", "xwininfo", "import"],
    "wayland": ["gnome-shell", "Xwayland", "dbus-daemon", "dbus-monitor", "xdotool", "xwininfo",
                "xprop", "xmessage", "convert"],
}
WAYLAND_SCREEN = (1024, 768)
# Linux's input code of the left button and X's keysyms of Escape and Shift, as remote input
# takes them.
BUTTON_LEFT = 0x110
ESCAPE = 0xff1b
SHIFT = 0xffe1
REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
REMOTE_SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
# The extension on, and nothing over the bar: no welcome tour, no banner (root is told that it
# should not log in as root); the shell on the accessibility bus, to read its menu's texts.
SETTINGS = """[org/gnome/shell]
enabled-extensions=['%s']
welcome-dialog-last-shown-version='999'

[org/gnome/desktop/notifications]
show-banners=false

[org/gnome/desktop/interface]
toolkit-accessibility=true
""" % EXTENSION
# What the shell shows of the cup's button and of an open menu, as assistive technology reads it:
# the button named for the item's title, the menu's item labels, each with its place.
SHOWN = r"""
import json, pyatspi
found = {"buttons": [], "labels": []}
def walk(node, depth):
    try:
        if not node.getState().contains(pyatspi.STATE_SHOWING) and depth > 1:
            return
        role = node.getRoleName()
        if (role == "menu" and node.name == "Tovo") or (role == "label" and depth > 6):
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            entry = [node.name, box.x, box.y, box.width, box.height]
            found["buttons" if role == "menu" else "labels"].append(entry)
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                walk(child, depth + 1)
    except Exception:
        pass  # a node that went away while walking
desktop = pyatspi.Registry.getDesktop(0)
for index in range(desktop.childCount):
    application = desktop.getChildAtIndex(index)
    if application is not None and application.name == "gnome-shell":
        walk(application, 0)
print(json.dumps(found))
"""


class GnomeSession(plasma_test.PlasmaSession):
    """Xvfb and a session bus; Tovo installed as a package lays it out, with a systemd-inhibit
    that needs no logind; GNOME's shell started and replaced on demand, on a system bus of its
    own (it will not start without one)."""

    def __init__(self):
        tray_test.Session.__init__(self)
        self.prefix = self.install_tovo()
        self.stand_in_inhibitor()
        settings = self.path("config/glib-2.0/settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as keyfile:
            keyfile.write(SETTINGS)
        self.env.update(self.desktop_env("GNOME"), XDG_SESSION_TYPE="x11",
                        GSETTINGS_BACKEND="keyfile")
        system = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                            stdout=subprocess.PIPE)
        self.shell_env = dict(self.env, LIBGL_ALWAYS_SOFTWARE="1",
                              DBUS_SYSTEM_BUS_ADDRESS=system.stdout.readline().decode().strip())
        # The bus starts the shell's services (the accessibility bus, the calendar) itself.
        import dbus
        self.bus = dbus.bus.BusConnection(self.bus_address)
        dbus.Interface(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                       "org.freedesktop.DBus").UpdateActivationEnvironment(
            dbus.Dictionary(self.shell_env, signature="ss"))
        # The watcher's comings, the items' registrations and the shell's word that it shows
        # one, timed by the bus itself.
        self.monitor_log = open(self.path("monitor.log"), "w")
        self.start(["dbus-monitor", "--address", self.bus_address,
                    "type='signal',member='NameOwnerChanged',arg0='%s'" % WATCHER,
                    "type='method_call',member='RegisterStatusNotifierItem'",
                    "type='signal',member='StatusNotifierItemRegistered'"],
                   stdout=self.monitor_log)

    def bus_events(self):
        """(time, what) of the watcher's comings ("watcher"), Tovo's registrations ("register")
        and the shell's items shown ("shown"), in order."""
        self.monitor_log.flush()
        with open(self.path("monitor.log")) as log:
            text = log.read()
        events = []
        for header, body in re.findall(r"^(\S.*)\n((?:^ .*\n)*)", text, re.M):
            at = re.search(r"time=([\d.]+)", header)
            strings = re.findall(r'string "([^"]*)"', body)
            if at is None:
                continue
            if "member=NameOwnerChanged" in header and len(strings) == 3 and strings[2]:
                events.append((float(at.group(1)), "watcher"))
            elif "member=RegisterStatusNotifierItem" in header:
                events.append((float(at.group(1)), "register"))
            elif "member=StatusNotifierItemRegistered" in header:
                events.append((float(at.group(1)), "shown"))
        return events

    def delays(self, nth):
        """The seconds from the watcher's nth coming to the next registration and to the
        shell's word that it shows the item; None until both happened."""
        events = self.bus_events()
        came = [at for at, what in events if what == "watcher"]
        if len(came) < nth:
            return None
        since = came[nth - 1]
        after = {what: at - since for at, what in reversed(events) if at >= since}
        if "register" not in after or "shown" not in after:
            return None
        return after["register"], after["shown"]

    def start_shell(self):
        """gnome-shell as the window manager and compositor, replacing the one running."""
        log = open(self.path("gnome-shell.log"), "a")
        self.start(["gnome-shell", "--x11", "--replace"], env=self.shell_env, stderr=log)

    def shown(self):
        """The cup's button and the shown menu labels, as the shell tells assistive technology."""
        result = self.run(["/usr/bin/python3", "-c", SHOWN], limit=30)
        return json.loads(result.stdout or '{"buttons": [], "labels": []}')

    def cup_button(self):
        """The cup's button in the bar, as left, top, width and height, once shown there."""
        buttons = [box for _, *box in self.shown()["buttons"]
                   if box[2] > 0 and box[1] + box[3] <= self.bar_height()]
        return tuple(buttons[0]) if buttons else None

    def bar_height(self):
        area = self.work_area()
        return area[1] if area else 0

    def bar_colour(self):
        """The bar's colour left of the clock, where nothing is drawn: black on the desktop."""
        return self.pixels((300, 2, 1, 1))[0][0]

    def leave_overview(self):
        """The shell opens on its overview, where the bar is see-through: Escape leaves it, once
        the shell takes keys, and the bar turns to its own black."""
        def left():
            if self.bar_colour() == (0, 0, 0):
                return True
            self.run(["xdotool", "key", "Escape"])
            try:
                return wait_for("the overview to close", lambda: self.bar_colour() == (0, 0, 0),
                                limit=2)
            except AssertionError:
                return False
        wait_for("the desktop", left, limit=60)

    def shell_object(self, path, interface):
        import dbus
        return dbus.Interface(self.bus.get_object(path[1:].replace("/", "."), path), interface)

    def overview_active(self):
        return bool(self.shell_object("/org/gnome/Shell", "org.freedesktop.DBus.Properties")
                    .Get("org.gnome.Shell", "OverviewActive"))

    def show_overview(self, shown):
        """The overview opened or closed, as the Activities button would."""
        self.shell_object("/org/gnome/Shell", "org.freedesktop.DBus.Properties").Set(
            "org.gnome.Shell", "OverviewActive", shown)

    def open_overview(self):
        """The overview open, as the Activities button opens it. The bar, and the cup in it,
        stay over it; no window shows there."""
        self.show_overview(True)
        wait_for("the overview", self.overview_active, limit=10)

    def held_items(self):
        """The bus names of the items the shell holds, from its watcher's list."""
        import dbus
        watcher = self.bus.get_object(WATCHER, "/StatusNotifierWatcher")
        items = dbus.Interface(watcher, "org.freedesktop.DBus.Properties").Get(
            WATCHER, "RegisteredStatusNotifierItems")
        return [str(item).split("@")[0].split("/")[0] for item in items]


class WaylandGnomeSession(GnomeSession):
    """A session bus and GNOME's shell as a headless Wayland compositor with a virtual monitor,
    on a system bus of its own, running XWayland for X11 programs; Tovo installed as a package
    lays it out, started with the session's Wayland and X11 displays as a login would give."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tovo-desktop-")
        self.processes = []
        os.makedirs(self.path("data"))
        os.makedirs(self.path("runtime"), mode=0o700)
        settings = self.path("config/glib-2.0/settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as keyfile:
            keyfile.write(SETTINGS)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self.bus_address = self.bus_daemon()
        self.prefix = self.install_tovo()
        self.env.update(self.login_env(), **self.desktop_env("GNOME"),
                        XDG_SESSION_TYPE="wayland", GSETTINGS_BACKEND="keyfile")
        self.stand_in_inhibitor()
        self.shell_env = dict(self.env, LIBGL_ALWAYS_SOFTWARE="1",
                              DBUS_SYSTEM_BUS_ADDRESS=self.bus_daemon())
        import dbus
        self.bus = dbus.bus.BusConnection(self.bus_address)
        dbus.Interface(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                       "org.freedesktop.DBus").UpdateActivationEnvironment(
            dbus.Dictionary(self.shell_env, signature="ss"))
        # The names of the shell's own screenshot tool and of the desktop portal: the shell
        # takes screenshots and lists its windows for them only.
        self.bus.request_name("org.gnome.Screenshot")
        self.bus.request_name("org.freedesktop.impl.portal.desktop.gnome")
        self.shell = self.start(
            ["gnome-shell", "--headless", "--wayland", "--virtual-monitor",
             "%dx%d" % WAYLAND_SCREEN],
            env=self.shell_env, stderr=open(self.path("gnome-shell.log"), "w"))
        # The extension's calls of Activate, as it passes a double click on the cup on.
        self.monitor_log = open(self.path("monitor.log"), "w")
        self.start(["dbus-monitor", "--address", self.bus_address,
                    "type='method_call',interface='org.kde.StatusNotifierItem',"
                    "member='Activate'"], stdout=self.monitor_log)
        socket = wait_for("the shell's Wayland socket", self.wayland_socket, limit=60)
        xwayland = wait_for("XWayland", self.xwayland, limit=60)
        self.display = xwayland[1]
        self.env.update({"WAYLAND_DISPLAY": socket, "DISPLAY": self.display,
                         "XAUTHORITY": xwayland[xwayland.index("-auth") + 1]})

    def activations(self):
        self.monitor_log.flush()
        with open(self.path("monitor.log")) as log:
            return log.read().count("member=Activate")

    def bus_daemon(self):
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        return bus.stdout.readline().decode().strip()

    def wayland_socket(self):
        names = [name for name in os.listdir(self.path("runtime"))
                 if name.startswith("wayland-") and not name.endswith(".lock")]
        if self.shell.poll() is not None:
            raise AssertionError("the shell ended: " + self.shell_log())
        return names[0] if names else None

    def shell_log(self, tail=3000):
        with open(self.path("gnome-shell.log")) as log:
            return log.read()[-tail:] if tail else log.read()

    def xwayland(self):
        """XWayland's command line, the shell's child, once started: its display and the
        file of its key."""
        for entry in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                    command = [part.decode() for part in cmdline.read().split(b"\0") if part]
            except (OSError, ValueError, IndexError):
                continue
            if parent == self.shell.pid and command and command[0].endswith("Xwayland") \
                    and "-auth" in command:
                return command
        return None

    def leave_overview(self):
        """The shell opens on its overview once its start is done, and from then on the test
        asks it to close, as a key would. Asked before, the overview comes later, over every
        window: none takes the focus then."""
        wait_for("the shell's start",
                 lambda: "GNOME Shell started at" in self.shell_log(tail=None), limit=60)

        def left():
            if not self.overview_active():
                return True
            self.show_overview(False)
            return False
        wait_for("the desktop", left, limit=60)

    def bar_height(self):
        area = self.work_area()
        return area[1] if area else 0

    def save_screen(self, name):
        folder = os.environ.get("TOVO_SCREENSHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.shell_object("/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot") \
                .Screenshot(False, False, os.path.join(os.path.abspath(folder), name + ".png"))

    def colours(self, rect):
        """The colours the shell shows in the rectangle, from its own screenshot."""
        left, top, width, height = rect
        shot = self.path("area.png")
        done, _ = self.shell_object("/org/gnome/Shell/Screenshot",
                                    "org.gnome.Shell.Screenshot").ScreenshotArea(
            left, top, width, height, False, shot)
        if not done:
            return set()
        ppm = subprocess.run(["convert", shot, "ppm:-"], capture_output=True, timeout=30).stdout
        return {pixel for row in read_ppm(ppm)[2] for pixel in row}

    def listed_windows(self):
        """The titles of the windows the shell lists as the session's, each with its kind: 0 a
        Wayland client's, 1 an X11 client's."""
        windows = self.shell_object("/org/gnome/Shell/Introspect",
                                    "org.gnome.Shell.Introspect").GetWindows()
        return {str(window.get("title", "")): int(window.get("client-type", -1))
                for window in windows.values()}

    def remote_input(self):
        """A session of the shell's remote desktop input: the pointer and keys of a person at
        the machine, which a headless Wayland shell takes from nowhere else."""
        import dbus
        path = dbus.Interface(self.bus.get_object(REMOTE_DESKTOP,
                                                  "/org/gnome/Mutter/RemoteDesktop"),
                              REMOTE_DESKTOP).CreateSession()
        dbus.Interface(self.bus.get_object(REMOTE_DESKTOP, path), REMOTE_SESSION).Start()
        return RemoteInput(self.bus, path)


class RemoteInput:
    """The pointer moved and clicked, and keys pressed, through the shell's remote input. The
    events go out at once, unanswered, so that a busy shell takes a double click's in one go
    rather than as two clicks far apart. The pointer's moves are relative: it goes to the
    bottom right corner first and on from there. Never leftwards or up on the way there: a push
    against the screen's top left corner, where the pointer may start, opens the shell's
    overview, where no window takes the focus."""

    def __init__(self, bus, path):
        self.bus = bus
        self.path = path
        # The first key of a new virtual keyboard goes nowhere here: a Shift is lost, not Escape.
        self.press_key(SHIFT)

    def send(self, method, signature, *arguments):
        import dbus
        message = dbus.lowlevel.MethodCallMessage(REMOTE_DESKTOP, self.path, REMOTE_SESSION,
                                                  method)
        message.append(*arguments, signature=signature)
        message.set_no_reply(True)
        self.bus.send_message(message)

    def move(self, x, y):
        self.send("NotifyPointerMotionRelative", "dd", 10000.0, 10000.0)
        self.send("NotifyPointerMotionRelative", "dd", float(x - (WAYLAND_SCREEN[0] - 1)),
                  float(y - (WAYLAND_SCREEN[1] - 1)))
        self.bus.flush()

    def click(self, x, y, times=1):
        self.move(x, y)
        for _ in range(times):
            self.send("NotifyPointerButton", "ib", BUTTON_LEFT, True)
            self.send("NotifyPointerButton", "ib", BUTTON_LEFT, False)
        self.bus.flush()

    def press_key(self, keysym):
        self.send("NotifyKeyboardKeysym", "ub", keysym, True)
        self.send("NotifyKeyboardKeysym", "ub", keysym, False)
        self.bus.flush()


def ink(rows, background):
    """The pixels that stand apart from the bar's colour."""
    return [pixel for row in rows for pixel in row
            if max(abs(a - b) for a, b in zip(pixel, background)) > 24]


def ink_contrast(pixels, background):
    """The contrast of the cup's ink: the tenth of its pixels that stand out most."""
    pixels = sorted(pixels, key=lambda pixel: -contrast(pixel, background))
    strongest = pixels[:max(1, len(pixels) // 10)]
    return min(contrast(pixel, background) for pixel in strongest)


def menu_labels(session, below):
    """The texts and places of the menu open below the bar, once it stopped moving in."""
    def labels():
        return [label for label in session.shown()["labels"] if label[0] and label[2] > below]
    first = labels()
    return first if first and labels() == first else None


class GnomeTest(unittest.TestCase):
    def test_gnome(self):
        session = GnomeSession()
        self.addCleanup(session.close)
        # Tovo first, as an autostarted program at login; the shell after it.
        tovo = session.start_tovo(executable=os.path.join(session.prefix, "bin", "tovo"))
        wait_for("the control socket", session.tovoctl_answers)
        wait_for("Tovo waiting for a tray", lambda: "the cup appears when one starts"
                 in session.tovo_messages())
        for number, start in enumerate(("after Tovo", "replaced")):
            session.start_shell()
            registered, shown = wait_for("the cup in the bar (%s)" % start,
                                         lambda: session.delays(number + 1), limit=60)
            print("shell %s: Tovo registered %.3f s and the shell showed the cup %.3f s after "
                  "the watcher came" % (start, registered, shown))
            self.assertLess(registered, 1.0)
            # The shell adds its items only once it has started, which takes it seconds on a
            # busy machine: a bound for the shell, not for Tovo.
            self.assertLess(shown, 10.0)
            session.leave_overview()
            self.check_cup(session, start)
        self.check_menu_and_panel(session, tovo)

        # Tovo started while the shell runs, as from the applications' list: the shell keeps
        # the cup once it has read the item (it drops an item it fails to read a second later).
        for attempt in range(3):
            tovo.terminate()
            self.assertEqual(tovo.wait(timeout=15), 0, session.tovo_messages())
            wait_for("the cup gone", lambda: not session.held_items())
            tovo = session.start_tovo(executable=os.path.join(session.prefix, "bin", "tovo"))
            wait_for("the cup back (start %d)" % (attempt + 1), session.cup_button, limit=30)
            time.sleep(2.5)  # past the shell's second look at the item
            self.assertEqual(len(session.held_items()), 1, "the shell dropped the cup")
            self.assertIsNotNone(session.cup_button(), "the shell dropped the cup")
        tovo.terminate()
        self.assertEqual(tovo.wait(timeout=15), 0, session.tovo_messages())

    def check_cup(self, session, start):
        """The cup's pixels in the bar stand out from it off and on, and differ between the
        two: the bar's own colour, as a symbolic icon takes it, not Tovo's dark ink."""
        button = wait_for("the cup's button", session.cup_button, limit=30)
        background = session.bar_colour()
        session.run(["xdotool", "mousemove", "200", "300"])  # no hover on the button
        tovoctl = os.path.join(BUILD, "tovoctl")
        # What the shell draws first may be the item's pixmap, before the named icon loads:
        # the states are measured once the cup has followed Tovo on and back off.
        rows = {"first": plasma_test.steady(session, button)}
        print("shell %s, cup at first: %d ink pixels" % (start, len(ink(rows["first"],
                                                                      background))))
        for state, command, previous in (("on", "on", "first"), ("off", "off", "on")):
            session.run([tovoctl, command])
            wait_for("Tovo %s" % state, lambda: session.is_on() == (state == "on"))
            rows[state] = wait_for("the cup to turn %s" % state, lambda: next(
                (shown for shown in [plasma_test.steady(session, button)]
                 if shown != rows[previous]), None), limit=30)
            session.save_screen("gnome %s cup %s" % (start, state))
        for state in ("off", "on"):
            pixels = ink(rows[state], background)
            self.assertGreaterEqual(len(pixels), 40, "too few pixels for a cup (%s)" % state)
            ratio = ink_contrast(pixels, background)
            commonest = collections.Counter(pixels).most_common(1)[0][0]
            print("shell %s, cup %s: %d ink pixels, mostly %s, on %s, contrast %.1f:1"
                  % (start, state, len(pixels), commonest, background, ratio))
            self.assertGreaterEqual(ratio, 3.0, "the %s cup fades into the bar" % state)
            # A symbolic icon by name takes the bar's light grey foreground; drawn as it is,
            # the cup would show Tovo's dark ink and warm halo.
            self.assertLessEqual(max(commonest) - min(commonest), 1,
                                 "the cup is in its own colours, not the bar's")
            self.assertGreater(sum(commonest), 3 * 160, "the cup's ink is dark")
        self.button = button

    def check_menu_and_panel(self, session, tovo):
        """A click on the cup opens the extension's menu with the texts Tovo sends; its first
        item opens the panel under the cup, as a double click on the cup does; a click on the
        desktop or Escape closes it."""
        import dbus
        service = session.held_items()[0]
        _, _, menu = tray_test.item_objects(session.bus, service)
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
        sent = [str(child[1].get("label", "")).replace("_", "", 1) for child in layout[2]
                if str(child[1].get("type", "")) != "separator"
                and bool(child[1].get("visible", True))]
        self.assertIn("Agents...", sent)
        left, top, width, height = self.button
        cup = (left + width // 2, top + height // 2)
        for opening, close in (("the menu", "a click on the desktop"),
                               ("a double click", "Escape"),
                               ("the menu over the overview", "Escape")):
            if opening == "the menu over the overview":
                session.open_overview()
            if opening.startswith("the menu"):
                session.run(["xdotool", "mousemove", *map(str, cup), "click", "1"])
                labels = wait_for("the menu", lambda: menu_labels(session, top + height),
                                  limit=15)
                texts = [label[0] for label in labels]
                self.assertEqual(texts, sent, "the menu shows other texts than Tovo sends")
                self.assertFalse([text for text in texts if "Ctrl" in text], texts)
                session.save_screen("gnome menu")
                first = labels[texts.index("Open Tovo")]
                session.run(["xdotool", "mousemove", str(first[1] + first[3] // 2),
                             str(first[2] + first[4] // 2), "click", "1"])
            else:
                session.run(["xdotool", "mousemove", *map(str, cup), "click", "--repeat", "2",
                             "--delay", "80", "1"])
            tray_test.check_panel_shown(self, session)
            panel = session.panel_windows()[0]
            frame = tray_test.window_frame(session, panel)
            print("opened by %s: the panel at %s, the cup at %s" % (opening, frame, cup))
            self.assertGreaterEqual(frame[1], session.bar_height(), "the panel covers the bar")
            self.assertTrue(plasma_test.near(frame, cup, 40), "%s is not by the cup at %s"
                            % (frame, cup))
            if os.environ.get("TOVO_SCREENSHOTS"):
                plasma_test.steady(session, frame)  # the panel's content fades in
                session.save_screen("gnome panel open by %s" % opening)
            wait_for("the overview to close", lambda: not session.overview_active(), limit=5)
            if close == "Escape":
                session.run(["xdotool", "key", "Escape"])
            else:
                session.run(["xdotool", "mousemove", "200", "400", "click", "1"])
            wait_for("the panel to close on %s" % close, lambda: not session.panel_windows(),
                     limit=5)
        self.assertEqual(tovo.poll(), None, session.tovo_messages())


def unused_display():
    """An X11 display where no server answers."""
    number = next(number for number in range(190, 300)
                  if not os.path.exists("/tmp/.X11-unix/X%d" % number))
    return ":%d" % number


class GnomeWaylandTest(unittest.TestCase):
    def start(self, display=None):
        """The shell, the remote input, Tovo with the session's displays or that X11 display,
        and the centre of the cup once the shell shows it."""
        session = WaylandGnomeSession()
        self.addCleanup(session.close)
        wait_for("the extension's watcher", lambda: session.bus.name_has_owner(WATCHER),
                 limit=60)
        session.leave_overview()
        tovo_env = dict(session.env, DISPLAY=display or session.display)
        tovo_log = open(session.path("tovo.log"), "w+")
        session.tovo_log = tovo_log
        tovo = session.start([os.path.join(session.prefix, "bin", "tovo")], env=tovo_env,
                             stderr=tovo_log)
        wait_for("the control socket", session.tovoctl_answers)
        # The remote session's indicator joins the bar before the cup's place is read.
        pointer = session.remote_input()
        wait_for("the cup in the bar", lambda: session.held_items(), limit=30)
        left, top, width, height = wait_for("the cup's button", session.cup_button, limit=60)
        return session, tovo, pointer, (left + width // 2, top + height // 2), top + height

    def double_click(self, session, pointer, cup, bar):
        """A double click on the cup, which the extension passes on as Activate. Now and then
        the shell passes on nothing (1 run in 4 to 8): then the double click is made again, once
        the menu that two single clicks open, if any, is closed."""
        for _ in range(3):
            before = session.activations()
            pointer.click(*cup, times=2)
            try:
                wait_for("Activate", lambda: session.activations() > before, limit=3)
                return
            except AssertionError:
                print("the shell passed no double click on")
            if menu_labels(session, bar):
                pointer.press_key(ESCAPE)
                wait_for("the menu to close", lambda: not menu_labels(session, bar), limit=5)
        self.fail("the shell passed none of three double clicks on the cup on")

    def focused(self, session, panel):
        """Whether the shell makes the panel its active window, within two seconds."""
        try:
            return wait_for("the panel active", lambda: int(panel) == int(session.run(
                ["xprop", "-root", "_NET_ACTIVE_WINDOW"]).stdout.split()[-1], 16), limit=2)
        except AssertionError:
            return False

    def stop(self, session, tovo):
        self.assertEqual(tovo.poll(), None, session.tovo_messages())
        tovo.terminate()
        self.assertEqual(tovo.wait(timeout=15), 0, session.tovo_messages())

    def test_gnome_wayland(self):
        session, tovo, pointer, cup, bar = self.start()
        session.save_screen("gnome wayland cup")
        # Another program's window, below where the panel opens.
        session.start(["xmessage", "-geometry", "+100+400", "Another window"])
        other = wait_for("another window", lambda: session.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^xmessage$"]).stdout.split(),
                         limit=30)[0]
        other_frame = tray_test.window_frame(session, other)
        for opening, close in (("the menu", "a click on another window"),
                               ("a double click", "Escape"),
                               ("a double click", "a double click on the cup"),
                               ("the menu over the overview", "Escape")):
            if opening == "the menu over the overview":
                session.open_overview()
            if opening.startswith("the menu"):
                pointer.click(*cup)
                labels = wait_for("the menu", lambda: menu_labels(session, bar), limit=15)
                session.save_screen("gnome wayland menu")
                first = labels[[label[0] for label in labels].index("Open Tovo")]
                pointer.click(first[1] + first[3] // 2, first[2] + first[4] // 2)
            else:
                self.double_click(session, pointer, cup, bar)
            panel = wait_for("the panel opened by %s" % opening, session.panel_windows,
                             limit=15)[0]
            frame = tray_test.window_frame(session, panel)
            print("opened by %s: the panel at %s, the cup at %s" % (opening, frame, cup))
            self.assertTrue(0 <= frame[0] and frame[0] + frame[2] <= WAYLAND_SCREEN[0]
                            and frame[1] + frame[3] <= WAYLAND_SCREEN[1],
                            "%s is not wholly on the screen" % (frame,))
            self.assertGreaterEqual(frame[1], session.bar_height(), "the panel covers the bar")
            self.assertTrue(plasma_test.near(frame, cup, 40), "%s is not by the cup at %s"
                            % (frame, cup))
            # Drawn by the shell with the panel's own content, not an empty frame.
            wait_for("the panel's content", lambda: len(session.colours(frame)) >= 16,
                     limit=15)
            self.assertEqual(tray_test.load_errors(session.tovo_messages()), [])
            # A tool window by the bar, which the overview and the window switcher leave out,
            # not one of the session's windows.
            kind = session.run(["xprop", "-id", panel, "_NET_WM_WINDOW_TYPE"]).stdout
            self.assertIn("= _NET_WM_WINDOW_TYPE_UTILITY", kind)
            self.assertNotIn("Tovo panel", session.listed_windows())
            time.sleep(1)  # the panel's content fades in, for the screenshot
            session.save_screen("gnome wayland panel open by %s" % opening)
            self.assertTrue(self.focused(session, panel),
                            "the shell left the panel opened by %s unfocused" % opening)
            self.assertFalse(session.overview_active(), "the overview stayed open")
            if close == "Escape":
                pointer.press_key(ESCAPE)
            elif close == "a double click on the cup":
                self.double_click(session, pointer, cup, bar)
            else:
                pointer.click(other_frame[0] + other_frame[2] // 2,
                              other_frame[1] + other_frame[3] // 4)
            wait_for("the panel to close on %s" % close, lambda: not session.panel_windows(),
                     limit=10)
        self.stop(session, tovo)

    def test_without_xwayland(self):
        """Where XWayland does not answer, Tovo stays on Wayland and still opens its panel."""
        session, tovo, pointer, cup, bar = self.start(display=unused_display())
        self.double_click(session, pointer, cup, bar)
        wait_for("the panel as a Wayland window",
                 lambda: session.listed_windows().get("Tovo panel") == 0, limit=15)
        messages = session.tovo_messages()
        self.assertIn("could not connect to display", messages)
        # Qt says it could not load its X11 platform; nothing else failed to load.
        self.assertEqual([error for error in tray_test.load_errors(messages)
                          if '"xcb"' not in error], [])
        self.stop(session, tovo)


if __name__ == "__main__":
    if CASE not in NEEDS:
        print("usage: gnome_test.py BUILD_DIR [x11|wayland]")
        sys.exit(2)
    for program in NEEDS[CASE]:
        if shutil.which(program) is None:
            print("skipped: %s is not installed (scripts/install-dependencies installs it)"
                  % program)
            sys.exit(SKIP)
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        print("skipped: python3-pyatspi is not installed (scripts/install-dependencies "
              "installs it)")
        sys.exit(SKIP)
    if not os.path.isdir(EXTENSION_FOLDER):
        print("skipped: GNOME's AppIndicator extension is not installed "
              "(scripts/install-dependencies installs it)")
        sys.exit(SKIP)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(
        GnomeWaylandTest if CASE == "wayland" else GnomeTest)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
