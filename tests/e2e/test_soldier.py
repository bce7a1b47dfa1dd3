"""The own soldier on the sample terrain: spawned offline as the sample set's rifleman on the flat
tile, he trots forward while XTest holds the forward key of a user key map, at the trot speed of
the generated speed table, his weapon state goes from idle to trotting and back, and the view read
back before and after has moved."""
import glob
import math
import os
import re
import shutil
import signal
import threading
import time
import unittest

from test_input import xtest
from vy7run import PrivateX, make_home, start_vy7, wait_until

XK_W = 0x77
XK_F9 = 0xFFC6
TROT = 4.25  # speed class 2 of tools/gen_infantry.py's speed table, m/s
NUMBER = r"(-?[0-9.]+)"
TICK = re.compile(r"Vehicle tick ([0-9]+) pos %s %s %s vel %s %s %s" % ((NUMBER,) * 6))
# User key maps of the infantry and general groups (the sample data has no presets).
KEYMAP = ('<?xml version="1.0"?>\n<!DOCTYPE controlset SYSTEM "cfml.dtd">\n'
          '<controlset version="1.1.0" language="english" keyboard="us">\n'
          '\t<control function="%s">\n\t\t<key>%s</key>\n\t</control>\n</controlset>\n')


def pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    return data[int.from_bytes(data[10:14], "little"):]


def trotting(ticks, start):
    """The ticks from start on whose horizontal speed is the trot speed."""
    return [i for i in range(start, len(ticks)) if abs(math.hypot(ticks[i][4], ticks[i][5]) - TROT) < 1e-3]


def ticks_of(lines):
    return [[float(v) for v in m.groups()] for m in (TICK.search(l) for l in list(lines)) if m]


class SoldierTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_forward_key_trots_the_soldier_over_the_terrain(self):
        server = PrivateX()
        x11, xtst = xtest()
        home = make_home()
        os.makedirs(os.path.join(home, "data", "MorvZoduve", "cfml"))
        for group, function, key in (("infantry", "fpforward", "w"), ("general", "screenshot", "f9")):
            with open(os.path.join(home, "data", "MorvZoduve", "cfml", group + ".cfml"), "w") as f:
                f.write(KEYMAP % (function, key))
        proc, home = start_vy7(["-log", "1"], home=home, extra_env={
            "DISPLAY": server.display, "VY7_TERRAIN": "sample", "VY7_SPAWN": "UkV06 42400,15200,380",
            "VY7_VEHICLE_TRACE": "1", "VY7_IN_GAME": "1"})
        shots = os.path.join(home, "data", "MorvZoduve", "screenshots", "SShot_*.bmp")
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def wait_for(test, what, limit=120):
            wait_until(self, proc, lines, test, what, limit)

        def shoot(count):
            code = x11.XKeysymToKeycode(dpy, XK_F9)
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            x11.XFlush(dpy)
            wait_for(lambda: len(glob.glob(shots)) >= count, "no screenshot")
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XFlush(dpy)
            time.sleep(1.2)  # the shot's file name has whole seconds

        try:
            wait_for(lambda: any("Keyboard acquried" in l for l in list(lines)), "input never acquired")
            wait_for(lambda: len(ticks_of(lines)) > 50, "the soldier never ticked")
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            shoot(1)
            before = len(ticks_of(lines))
            code = x11.XKeysymToKeycode(dpy, XK_W)
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            x11.XFlush(dpy)
            # Held for 2 s, and on a loaded machine until the frames have seen it and he trotted.
            pressed = time.monotonic()
            time.sleep(2)
            wait_for(lambda: len(trotting(ticks_of(lines), before)) > 30, "never trotted", 150)
            self.assertGreaterEqual(time.monotonic() - pressed, 2)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XFlush(dpy)
            # Let go: he stops within a few ticks.
            released = len(ticks_of(lines))
            wait_for(lambda: len(ticks_of(lines)) > released + 150, "too few ticks after the key")
            shoot(2)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, "".join(lines[-200:]))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
        reader.join(timeout=10)
        log = "".join(lines)
        ticks = ticks_of(lines)
        speeds = [math.hypot(t[4], t[5]) for t in ticks]
        # Standing still before the key; then at trot speed, each tick 20 ms of it.
        self.assertLess(max(speeds[:before]), 1e-6, log[-3000:])
        at_speed = trotting(ticks, before)
        self.assertGreater(len(at_speed), 25, "never trotted:\n" + log[-3000:])
        for i in at_speed[1:]:
            if i - 1 in at_speed:
                step = math.hypot(ticks[i][1] - ticks[i - 1][1], ticks[i][2] - ticks[i - 1][2])
                self.assertAlmostEqual(step, TROT * 0.02, delta=1e-3)
        # He stays on the flat tile and stops once the key is let go.
        self.assertTrue(all(abs(t[3] - 380) < 0.05 for t in ticks[before:]), log[-3000:])
        self.assertLess(speeds[-1], 1e-6)
        moved = math.hypot(ticks[-1][1] - ticks[before][1], ticks[-1][2] - ticks[before][2])
        self.assertGreater(moved, TROT * 1.0)
        # His weapon state followed: standing idle, trotting with the key, idle again.
        changes = re.findall(r"State change from ([0-9]+) to ([0-9]+), control", log)
        self.assertIn(("7", "10"), changes, log[-3000:])
        self.assertIn(("10", "7"), changes, log[-3000:])
        # The view moved with him.
        files = sorted(glob.glob(shots))
        self.assertEqual(len(files), 2, log[-3000:])
        a, b = (pixels(f) for f in files)
        self.assertEqual(len(a), len(b))
        self.assertGreater(len(set(a)), 1, "the view is blank")
        changed = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
        self.assertGreater(changed, len(a) // 300, "the view did not change")


if __name__ == "__main__":
    unittest.main()
