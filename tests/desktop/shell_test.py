#!/usr/bin/python3
"""Tovo's tray item on a real shell: sway, headless (WLR_BACKENDS=headless), with waybar's tray
on a private session bus. The cup must show in the bar, whichever of Tovo and the bar starts
first and after the bar restarts; its pixels must stand out from the bar in both states on a
light and a dark bar; and Activate, as the bar sends it, must open the panel.

Usage: shell_test.py BUILD_DIR [CASE], CASE one of: waybar, displaybroken (the compositor
going away while the panel is open keeps the time kept awake), twooutputs (the panel on the
focused one of two screens), slowmove (nothing of the panel shows before sway has moved it).
Exits 77 (skipped) when sway, waybar or grim is missing: scripts/install-dependencies
installs them. With TOVO_SCREENSHOTS set to a folder, the screen with the panel open is saved
there for a person to look at."""

import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tray_test  # noqa: E402  (the desktop tests' helpers)
from tray_test import stop_all, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
tray_test.BUILD = BUILD
SKIP = 77
BAR_HEIGHT = 30
STYLES = {
    "light": ("#f2f2f2", "#1e1e1e"),
    "dark": ("#1e1e1e", "#e6e6e6"),
}


def read_ppm(data):
    """(width, height, rows of (r, g, b)) from a binary PPM."""
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position) + 1
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position:position + width * height * 3]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def luminance(colour):
    """Relative luminance of an sRGB colour."""
    def linear(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def as_user():
    """sway refuses to run as root: a test run by root runs the session as nobody."""
    if os.getuid() != 0:
        return []
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def near_rect(rect, point, within):
    """Whether the point lies within so many pixels of sway's rectangle."""
    dx = max(rect["x"] - point[0], 0, point[0] - (rect["x"] + rect["width"] - 1))
    dy = max(rect["y"] - point[1], 0, point[1] - (rect["y"] + rect["height"] - 1))
    return max(dx, dy) <= within


def parse_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


class Sway:
    """A headless sway with a private session bus, runtime folder and data folder."""

    def __init__(self, style, outputs=1):
        self.folder = tempfile.mkdtemp(prefix="tovo-sway-")
        self.processes = []
        os.makedirs(self.path("runtime"), mode=0o700)
        os.makedirs(self.path("data"))
        os.makedirs(self.path("config"))
        background, foreground = STYLES[style]
        self.background = parse_colour(background)
        with open(self.path("waybar.json"), "w") as config:
            json.dump({"layer": "top", "position": "top", "height": BAR_HEIGHT,
                       "modules-right": ["tray"], "tray": {"icon-size": 22, "spacing": 4}},
                      config)
        with open(self.path("waybar.css"), "w") as css:
            css.write("* { border: none; border-radius: 0; min-height: 0; }\n"
                      "window#waybar { background: %s; color: %s; }\n"
                      "#tray { background: %s; color: %s; }\n"
                      % (background, foreground, background, foreground))
        with open(self.path("sway.conf"), "w") as config:
            config.write("output HEADLESS-1 resolution 1024x600 position 0 0 "
                         "background #808080 solid_color\n"
                         "default_border none\n")
            # A second, smaller screen to the right, lower than the first.
            if outputs > 1:
                config.write("output HEADLESS-2 resolution 800x600 position 1024 100 "
                             "background #808080 solid_color\n")
        if as_user():
            for root, folders, files in os.walk(self.folder):
                for name in [root] + [os.path.join(root, f) for f in folders + files]:
                    shutil.chown(name, "nobody", "nogroup")
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE, env={"PATH": "/usr/bin:/bin"})
        self.bus_address = bus.stdout.readline().decode().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.folder,
            "XDG_RUNTIME_DIR": self.path("runtime"),
            "XDG_DATA_HOME": self.path("data"),
            "XDG_CONFIG_HOME": self.path("config"),
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + self.path("no-system-bus"),
            "WLR_BACKENDS": "headless",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
            "WLR_HEADLESS_OUTPUTS": str(outputs),
        }
        self.sway = self.start(["sway", "-c", self.path("sway.conf")],
                               stderr=open(self.path("sway.log"), "w"))
        socket = wait_for("sway's Wayland socket", lambda: [
            name for name in os.listdir(self.path("runtime"))
            if name.startswith("wayland-") and not name.endswith(".lock")], limit=20)[0]
        self.env["WAYLAND_DISPLAY"] = socket
        self.env["SWAYSOCK"] = wait_for("sway's IPC socket", lambda: next(
            (os.path.join(self.path("runtime"), name) for name in os.listdir(self.path("runtime"))
             if name.startswith("sway-ipc.")), None), limit=20)
        # A headless seat has no keyboard, and a client takes one only when the seat offers
        # it: without a lasting one, each wtype's keyboard comes and goes before the panel has
        # bound it, and its keys are lost. This one idles as a person's keyboard would.
        self.start(["wtype", "-s", "3600000", "-k", "Shift_L"])
        self.waybar = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, command, env=None, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(as_user() + command, env=env or getattr(self, "env", None),
                                   **options)
        self.processes.append(process)
        return process

    def run(self, command, limit=10):
        return subprocess.run(as_user() + command, env=self.env, capture_output=True,
                              timeout=limit)

    def start_waybar(self):
        self.waybar = self.start(["waybar", "-c", self.path("waybar.json"),
                                  "-s", self.path("waybar.css")],
                                 stderr=open(self.path("waybar.log"), "a"))
        return self.waybar

    def stop_waybar(self):
        self.waybar.terminate()
        self.waybar.wait(timeout=10)

    def start_tovo(self, **env):
        self.tovo_log = open(self.path("tovo.log"), "w+")
        return self.start([os.path.join(BUILD, "tovo")], stderr=self.tovo_log,
                          env=dict(self.env, **env))

    def bar(self):
        """The bar's pixels, or None while grim cannot take them."""
        shot = self.run(["grim", "-t", "ppm", "-g", "0,0 1024x%d" % BAR_HEIGHT, "-"])
        if shot.returncode != 0:
            return None
        return read_ppm(shot.stdout)[2]

    def icon_pixels(self):
        """The pixels of the bar that are not its background."""
        rows = self.bar()
        # Until the bar is drawn its place shows the desktop's grey.
        if rows is None or rows[0][0] != self.background:
            return []
        return [pixel for row in rows for pixel in row
                if max(abs(a - b) for a, b in zip(pixel, self.background)) > 24]

    def windows(self, title):
        tree = json.loads(self.run(["swaymsg", "-t", "get_tree", "-r"]).stdout or "{}")
        found = []

        def walk(node):
            if node.get("name") == title and node.get("visible", True):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(tree)
        return found

    def close(self):
        stop_all(self.processes, self.folder)


class WaybarTest(unittest.TestCase):
    def test_waybar(self):
        for style in STYLES:
            with self.subTest(style):
                self.check_style(style)

    def check_style(self, style):
        sway = Sway(style)
        self.addCleanup(sway.close)
        sway.start(["foot", "--title", "terminal", "sh"])
        wait_for("the terminal", lambda: sway.windows("terminal"), limit=20)
        # Tovo first, as an autostarted program at login; the bar after it.
        tovo = sway.start_tovo()
        sway.tovo_pid = tovo.pid
        wait_for("Tovo waiting for a tray", lambda: "the cup appears when one starts"
                 in open(sway.path("tovo.log")).read(), limit=20)
        self.assertEqual(sway.icon_pixels(), [])
        for start in ("after Tovo", "after a restart"):
            sway.start_waybar()
            started = time.monotonic()
            wait_for("the cup in the bar (%s)" % start, sway.icon_pixels, limit=15)
            print("%s bar, %s: the cup shows %.2f s after the bar started"
                  % (style, start, time.monotonic() - started))
            if start == "after Tovo":
                sway.stop_waybar()
                wait_for("the bar gone", lambda: not sway.icon_pixels())

        for state in ("off", "on"):
            if state == "on":
                sway.run([os.path.join(BUILD, "tovoctl"), "on"])
            shown = wait_for("the %s cup" % state, lambda: self.cup_in_state(sway, state))
            pixels = sway.icon_pixels()
            # The cup's ink: the tenth of its pixels that stand out most from the bar.
            pixels.sort(key=lambda pixel: -contrast(pixel, sway.background))
            ink = pixels[:max(1, len(pixels) // 10)]
            ratio = min(contrast(pixel, sway.background) for pixel in ink)
            print("%s bar, cup %s: %d pixels, ink contrast %.1f:1" % (style, state, len(shown),
                                                                     ratio))
            self.assertGreaterEqual(len(pixels), 40, "too few pixels for a cup")
            self.assertGreaterEqual(ratio, 3.0, "the %s cup fades into the %s bar"
                                    % (state, style))

        # Activate, as the bar sends it on a click, opens the panel by the cup, floating over
        # the terminal without resizing it; it takes the keyboard (Escape closes it), and a
        # click elsewhere closes it too.
        cup = self.cup_centre(sway)
        terminal = sway.windows("terminal")[0]["rect"]
        for close in ("Escape", "a click on the terminal"):
            self.activate(sway)
            panel = wait_for("the panel", lambda: sway.windows("Tovo panel"), limit=20)[0]
            time.sleep(0.5)  # sway maps it centred, then moves it where Tovo asks
            panel = sway.windows("Tovo panel")[0]
            rect = panel["rect"]
            print("%s bar: the panel at %s, the cup at %s" % (style, rect, cup))
            self.assertEqual(panel["type"], "floating_con")
            self.assertTrue(0 <= rect["x"] and rect["x"] + rect["width"] <= 1024
                            and BAR_HEIGHT <= rect["y"] and rect["y"] + rect["height"] <= 600,
                            "outside the output or over the bar: %s" % rect)
            self.assertTrue(near_rect(rect, cup, 40), "not by the cup at %s" % (cup,))
            self.assertEqual(sway.windows("terminal")[0]["rect"], terminal)
            folder = os.environ.get("TOVO_SCREENSHOTS")
            if folder:
                os.makedirs(folder, exist_ok=True)
                shot = sway.run(["grim", "-t", "ppm", "-"])
                with open(os.path.join(folder, "sway %s bar open.ppm" % style), "wb") as file:
                    file.write(shot.stdout)
            if close == "Escape":
                # Keys go to the window sway has focused, which on a busy machine can be a
                # moment after the panel shows.
                wait_for("the panel to take the keyboard",
                         lambda: any(node.get("focused") for node in sway.windows("Tovo panel")),
                         limit=5)
                typed = sway.run(["wtype", "-k", "Escape"])
                self.assertEqual(typed.returncode, 0, typed.stderr.decode())
            else:
                sway.run(["swaymsg", "seat", "-", "cursor", "set", "200", "300"])
                sway.run(["swaymsg", "seat", "-", "cursor", "press", "button1"])
                sway.run(["swaymsg", "seat", "-", "cursor", "release", "button1"])
            wait_for("the panel to close on %s" % close,
                     lambda: not sway.windows("Tovo panel"), limit=10)
        tovo.terminate()
        self.assertEqual(tovo.wait(timeout=15), 0)

    def cup_in_state(self, sway, state):
        """The bar's icon pixels once the item's icon name says state."""
        name = sway.run(["busctl", "--user", "get-property", self.item_service(sway),
                         "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                         "IconName"]).stdout.decode()
        if ("tovo-%s-symbolic" % state) not in name:
            return None
        time.sleep(0.3)  # the bar redraws after NewIcon
        return sway.icon_pixels()

    def cup_centre(self, sway):
        """The middle of the cup's pixels in the bar."""
        rows = sway.bar()
        points = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row)
                  if max(abs(a - b) for a, b in zip(pixel, sway.background)) > 24]
        xs = [x for x, _ in points]
        ys = [y for _, y in points]
        return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2

    def item_service(self, sway):
        return "org.kde.StatusNotifierItem-%d-1" % sway.tovo_pid

    def activate(self, sway):
        # waybar gives the click's point within the icon, not on the screen.
        sway.run(["busctl", "--user", "call", self.item_service(sway), "/StatusNotifierItem",
                  "org.kde.StatusNotifierItem", "Activate", "ii", "11", "12"])


class DisplayBrokenTest(unittest.TestCase):
    def test_displaybroken(self):
        """The compositor going away first, as at a logout, makes Qt end the process at once:
        the time kept awake until then is in the store."""
        sway = Sway("light")
        self.addCleanup(sway.close)
        # A systemd-inhibit that needs no logind: it runs the waiter it is given.
        os.makedirs(sway.path("bin"))
        with open(sway.path("bin/systemd-inhibit"), "w") as script:
            script.write('#!/bin/sh\nwhile [ "${1#--}" != "$1" ]; do shift; done\nexec "$@"\n')
        os.chmod(sway.path("bin/systemd-inhibit"), 0o755)
        sway.env["PATH"] = sway.path("bin") + ":" + sway.env["PATH"]
        tovo = sway.start_tovo()
        sway.tovo_pid = tovo.pid
        wait_for("Tovo waiting for a tray", lambda: "the cup appears when one starts"
                 in open(sway.path("tovo.log")).read(), limit=20)
        # The panel brings Qt in, on Wayland.
        WaybarTest.activate(self, sway)
        wait_for("the panel", lambda: sway.windows("Tovo panel"), limit=20)
        tovoctl = os.path.join(BUILD, "tovoctl")
        sway.run([tovoctl, "on"])
        wait_for("Tovo on", lambda: json.loads(
            sway.run([tovoctl, "status", "--json"]).stdout or "{}").get("on"))
        time.sleep(2.5)
        sway.sway.kill()
        tovo.wait(timeout=15)
        self.assertIn("The Wayland connection broke", open(sway.path("tovo.log")).read())
        with open(sway.path("data/Tovo/history.json")) as store:
            totals = json.load(store)["history"]["totals"]
        self.assertGreaterEqual(sum(totals.values()), 2, totals)

    item_service = WaybarTest.item_service


class TwoOutputsTest(unittest.TestCase):
    def test_twooutputs(self):
        """With a bar on each of two screens, the panel opens under the bar of the screen
        that has the focus, within that screen."""
        sway = Sway("dark", outputs=2)
        self.addCleanup(sway.close)
        tovo = sway.start_tovo()
        sway.tovo_pid = tovo.pid
        sway.start_waybar()
        wait_for("the cup in the bar", sway.icon_pixels, limit=15)
        outputs = json.loads(sway.run(["swaymsg", "-t", "get_outputs", "-r"]).stdout)
        self.assertEqual(len(outputs), 2)
        for output in sorted(outputs, key=lambda each: -each["rect"]["x"]):
            sway.run(["swaymsg", "focus", "output", output["name"]])
            area = output["rect"]
            WaybarTest.activate(self, sway)
            wait_for("the panel", lambda: sway.windows("Tovo panel"), limit=20)
            # Mapped where sway puts new windows, then moved where Tovo asks.
            rect = wait_for("the panel under %s's bar" % output["name"], lambda: next(
                (node["rect"] for node in sway.windows("Tovo panel")
                 if node["rect"]["y"] == area["y"] + BAR_HEIGHT), None), limit=10)
            print("%s at %s: the panel at %s" % (output["name"], area, rect))
            self.assertTrue(area["x"] <= rect["x"]
                            and rect["x"] + rect["width"] <= area["x"] + area["width"]
                            and rect["y"] + rect["height"] <= area["y"] + area["height"],
                            "not within %s: %s" % (output["name"], rect))
            # The tray is at the bar's end, where the panel stands.
            self.assertLessEqual(area["x"] + area["width"] - (rect["x"] + rect["width"]), 40)
            sway.run(["wtype", "-k", "Escape"])
            wait_for("the panel to close", lambda: not sway.windows("Tovo panel"), limit=10)
        tovo.terminate()
        self.assertEqual(tovo.wait(timeout=15), 0)

    item_service = WaybarTest.item_service


class SlowMoves:
    """sway's IPC socket, as Tovo alone reaches it: everything passed on, each move command
    held back a while, as a busy compositor might be slow to answer."""

    HEADER = struct.Struct("=6sII")

    def __init__(self, sway, delay):
        self.upstream = sway.env["SWAYSOCK"]
        self.delay = delay
        self.path = sway.path("slow-ipc.sock")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        os.chmod(self.path, 0o777)  # Tovo runs as the session's user
        self.listener.listen(8)
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.relay, args=(client,), daemon=True).start()

    @staticmethod
    def receive(connection, size):
        data = b""
        while len(data) < size:
            part = connection.recv(size - len(data))
            if not part:
                raise EOFError
            data += part
        return data

    def message(self, connection):
        header = self.receive(connection, self.HEADER.size)
        _, size, kind = self.HEADER.unpack(header)
        return kind, header + self.receive(connection, size)

    def relay(self, client):
        with client, socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sway:
            sway.connect(self.upstream)
            try:
                while True:
                    kind, request = self.message(client)
                    if kind == 0 and b" move " in request:
                        time.sleep(self.delay)
                    sway.sendall(request)
                    client.sendall(self.message(sway)[1])
            except (EOFError, OSError):
                pass

    def close(self):
        self.listener.close()


class SlowMoveTest(unittest.TestCase):
    def test_slowmove(self):
        """sway maps a new window in the middle of the screen and moves it only when asked:
        with sway slow to move it, nothing of the panel may show there meanwhile, and it shows
        by the cup once moved."""
        sway = Sway("dark")
        self.addCleanup(sway.close)
        slow = SlowMoves(sway, 0.4)
        self.addCleanup(slow.close)
        sway.start(["foot", "--title", "terminal", "sh"])
        wait_for("the terminal", lambda: sway.windows("terminal"), limit=20)
        sway.start_waybar()
        tovo = sway.start_tovo(SWAYSOCK=slow.path)
        sway.tovo_pid = tovo.pid
        wait_for("the cup in the bar", sway.icon_pixels, limit=15)
        for opening in ("first", "second"):
            before = read_ppm(sway.run(["grim", "-t", "ppm", "-"]).stdout)[2]
            WaybarTest.activate(self, sway)
            deadline = time.monotonic() + 20
            while not sway.windows("Tovo panel"):
                self.assertLess(time.monotonic(), deadline, "timed out waiting for the panel")
            mapped = sway.windows("Tovo panel")[0]["rect"]
            area = "%d,%d %dx%d" % (mapped["x"], mapped["y"], mapped["width"], mapped["height"])
            empty = bytes(value for y in range(mapped["y"], mapped["y"] + mapped["height"])
                          for pixel in before[y][mapped["x"]:mapped["x"] + mapped["width"]]
                          for value in pixel)
            # Every look until sway reports the panel moved: none may show it where sway put it.
            looks = 0
            while sway.windows("Tovo panel")[0]["rect"] == mapped:
                shot = sway.run(["grim", "-t", "ppm", "-g", area, "-"]).stdout
                if sway.windows("Tovo panel")[0]["rect"] != mapped:
                    break  # moved while looking: this look may show it either way
                looks += 1
                pixels = shot[len(shot) - len(empty):]
                drawn = sum(1 for at in range(0, len(empty), 3)
                            if pixels[at:at + 3] != empty[at:at + 3])
                self.assertEqual(drawn, 0, "the %s opening showed the panel at %s, where sway "
                                 "first put it" % (opening, mapped))
            moved = sway.windows("Tovo panel")[0]["rect"]
            print("%s opening: mapped at %s, %d looks with nothing drawn there, moved to %s"
                  % (opening, mapped, looks, moved))
            self.assertGreater(looks, 0, "sway moved the panel before a look could be taken")
            self.assertTrue(near_rect(moved, WaybarTest.cup_centre(self, sway), 40))
            # Drawn once moved.
            wait_for("the panel drawn", lambda: read_ppm(sway.run(
                ["grim", "-t", "ppm", "-g", "%d,%d 1x1" % (moved["x"] + 40, moved["y"] + 40),
                 "-"]).stdout)[2][0][0] != before[moved["y"] + 40][moved["x"] + 40])
            sway.run(["wtype", "-k", "Escape"])
            wait_for("the panel to close", lambda: not sway.windows("Tovo panel"), limit=10)
        tovo.terminate()
        self.assertEqual(tovo.wait(timeout=15), 0)

    item_service = WaybarTest.item_service


if __name__ == "__main__":
    for program in ("sway", "waybar", "grim", "swaymsg", "dbus-daemon", "busctl", "foot",
                    "wtype"):
        if shutil.which(program) is None:
            print("skipped: %s is not installed (scripts/install-dependencies installs it)"
                  % program)
            sys.exit(SKIP)
    case = sys.argv[2] if len(sys.argv) > 2 else None
    loader = unittest.defaultTestLoader
    tests = {"waybar": WaybarTest, "displaybroken": DisplayBrokenTest,
             "twooutputs": TwoOutputsTest, "slowmove": SlowMoveTest}
    suite = loader.loadTestsFromNames(["test_" + case], tests[case]) if case else \
        unittest.TestSuite(loader.loadTestsFromTestCase(test) for test in tests.values())
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
