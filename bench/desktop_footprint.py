#!/usr/bin/python3
"""The desktop application's footprint beside a headless tovo, in one run under Xvfb with a
StatusNotifierItem host (a watcher on a private session bus) or an XEmbed tray: resident
memory before the panel first opens and after opening and closing it, the time from
activation to the panel's first frame (first and later openings), and the context switches
of each thread over a quiet minute with the panel closed and Tovo off.

Usage: desktop_footprint.py BUILD_DIR [QUIET_SECONDS] [statusnotifier|xembed]"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "desktop"))
import tray_test  # noqa: E402  (the sessions of the desktop tests)

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
tray_test.BUILD = BUILD
QUIET = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
HOST = sys.argv[3] if len(sys.argv) > 3 else "statusnotifier"


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def private_mb(pid):
    """Pages only this process holds: what it costs beside other programs using the same
    libraries (the rest of its resident set is shared library text)."""
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as rollup:
        for line in rollup:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total / 1024


def resident_by_file(pid):
    """Resident kB of each mapped file (anonymous memory under its kind, such as [heap]), with
    the part of it that only this process holds."""
    sizes = {}
    name = None
    with open("/proc/%d/smaps" % pid) as smaps:
        for line in smaps:
            fields = line.split()
            if not fields:
                continue
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                name = os.path.basename(fields[5]) if len(fields) > 5 else "[anonymous]"
            elif fields[0] in ("Rss:", "Private_Clean:", "Private_Dirty:"):
                resident, private = sizes.get(name, (0, 0))
                if fields[0] == "Rss:":
                    resident += int(fields[1])
                else:
                    private += int(fields[1])
                sizes[name] = (resident, private)
    return sizes


def print_largest(title, sizes, count):
    print("largest resident mappings %s (resident / private kB):" % title)
    largest = sorted(sizes.items(), key=lambda item: -item[1][0])
    for name, (resident, private) in largest[:count]:
        print("  %-34s %7d / %6d" % (name, resident, private))
    rest = largest[count:]
    print("  %-34s %7d / %6d" % ("%d others" % len(rest), sum(r for _, (r, _) in rest),
                                  sum(p for _, (_, p) in rest)))


def switches_by_thread(pid):
    counts = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as comm:
                name = comm.read().strip()
            with open("/proc/%d/task/%s/status" % (pid, tid)) as status:
                text = status.read()
        except OSError:
            continue
        total = sum(int(n) for n in re.findall(r"ctxt_switches:\s+(\d+)", text))
        counts["%s (%s)" % (name, tid)] = total
    return counts


def frame_times(session):
    return [float(m) for m in re.findall(r"panel frame ([\d.]+) ms", session.tovo_messages())]


def module_load_time(session):
    found = re.search(r"panel module loaded ([\d.]+) ms", session.tovo_messages())
    return float(found.group(1)) if found else None


def main():
    session = tray_test.Session()
    try:
        session.env["TOVO_PANEL_TIMING"] = "1"
        if HOST == "xembed":
            desktop, (x, y) = tray_test.start_in_xembed_tray(session)

            def activate():
                session.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        else:
            import dbus
            bus, mock, _ = tray_test.start_watcher(session)
            desktop = session.start_tovo()
            service = tray_test.wait_for("the item's registration",
                                         lambda: tray_test.registered_item(mock))
            item, _, _ = tray_test.item_objects(bus, service)
            tray_test.wait_for("the control socket", session.tovoctl_answers)

            def activate():
                dbus.Interface(item, tray_test.ITEM).Activate(dbus.Int32(900), dbus.Int32(10))
        time.sleep(2)
        before = resident_mb(desktop.pid)
        before_private = private_mb(desktop.pid)
        before_by_file = resident_by_file(desktop.pid)

        headless_env = dict(session.env)
        headless_env["XDG_DATA_HOME"] = session.path("headless-data")
        os.makedirs(headless_env["XDG_DATA_HOME"])
        headless = subprocess.Popen([os.path.join(BUILD, "tovo"), "--headless"], env=headless_env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        session.processes.append(headless)
        time.sleep(2)

        for _ in range(5):
            activate()
            tray_test.wait_for("the panel", session.panel_windows)
            time.sleep(1)
            session.run(["xdotool", "key", "Escape"])
            tray_test.wait_for("the panel to close", lambda: not session.panel_windows())
            time.sleep(0.5)
        after = resident_mb(desktop.pid)
        after_private = private_mb(desktop.pid)
        after_by_file = resident_by_file(desktop.pid)
        frames = frame_times(session)
        module_loaded = module_load_time(session)

        start_desktop = switches_by_thread(desktop.pid)
        start_headless = switches_by_thread(headless.pid)
        time.sleep(QUIET)
        end_desktop = switches_by_thread(desktop.pid)
        end_headless = switches_by_thread(headless.pid)

        headless_mb = resident_mb(headless.pid)
        print("tray host: %s" % HOST)
        print("resident memory, headless tovo:            %6.1f MB" % headless_mb)
        print("resident memory, desktop before the panel:  %6.1f MB (%.2fx headless, goal <= 1.5x)"
              % (before, before / headless_mb))
        print("resident memory, desktop after the panel:   %6.1f MB (goal <= 60)" % after)
        print("private memory, desktop before / after the panel: %.1f / %.1f MB"
              % (before_private, after_private))
        if frames:
            print("activation to first frame, first opening:  %6.1f ms (goal < 300)" % frames[0])
            if module_loaded is not None:
                print("  of which loading the panel module:       %6.1f ms" % module_loaded)
            later = frames[1:]
            if later:
                print("activation to first frame, later openings: %6.1f ms median (goal < 50)"
                      % sorted(later)[len(later) // 2])
        print_largest("before the panel", before_by_file, 16)
        print_largest("after five openings", after_by_file, int(os.environ.get("FOOTPRINT_ROWS", "16")))
        print("load average at the end: %s" % open("/proc/loadavg").read().split()[0])
        print("context switches over %.0f s, panel closed, Tovo off:" % QUIET)
        for label, start, end in (("headless", start_headless, end_headless),
                                  ("desktop", start_desktop, end_desktop)):
            for thread in sorted(end):
                print("  %-8s %-28s %d" % (label, thread, end[thread] - start.get(thread, 0)))
    finally:
        session.close()


if __name__ == "__main__":
    main()
