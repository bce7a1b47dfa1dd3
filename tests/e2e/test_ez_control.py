"""The simplified controls in the running client: offline at simplified-control level 1
(VY7_EZ_LEVEL), the generated truck spawns on the flat tile (away from its grove) and its control
file's manager takes it over. The first position is the orbit camera 12 m behind and 4 m above the truck looking ahead:
a screenshot taken with the screenshot key (XTest) has the truck's own colour (the core GL path
draws its vertex colour, orange) low in the middle of the view and none in the sky. The second
position's key of the truck's key map (2) then puts the player in the driver's seat, which the
manager logs."""
import os
import re
import shutil
import threading
import time
import unittest

from test_drawn_models import pixel_at
from test_input import xtest
from test_scene import read_bmp
from test_sortie import is_hull
from vy7run import PrivateX, act_until, make_home, screenshot, screenshots_written, start_vy7, wait_until

XK_K, XK_2 = 0x6B, 0x32
KEYMAP = ('<?xml version="1.0"?>\n<!DOCTYPE controlset SYSTEM "cfml.dtd">\n'
          '<controlset version="1.1.0" language="english" keyboard="us">\n'
          '\t<control function="screenshot">\n\t\t<key>k</key>\n\t</control>\n</controlset>\n')
MANAGER = re.compile(r"Simplified controls at level 1: eztruck for UsV04 from (\S+), ([0-9]+) positions")


class EzControlTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_truck_runs_under_its_managers_orbit_camera(self):
        server = PrivateX()
        x11, xtst = xtest()
        home = make_home()
        os.makedirs(os.path.join(home, "data", "MorvZoduve", "cfml"))
        with open(os.path.join(home, "data", "MorvZoduve", "cfml", "general.cfml"), "w") as f:
            f.write(KEYMAP)
        proc, home = start_vy7(["-log", "1"], home=home, extra_env={
            "DISPLAY": server.display, "VY7_TERRAIN": "sample", "VY7_SPAWN": "UsV04 43600,15200,380.2",
            "VY7_EZ_LEVEL": "1", "VY7_GL_PATH": "core", "VY7_TOD": "43200,100", "VY7_IN_GAME": "1",
            "VY7_VEHICLE_TRACE": "1"})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def wait_for(test, what, limit=150):
            wait_until(self, proc, lines, test, what, limit)

        def tap(keysym):
            code = x11.XKeysymToKeycode(dpy, keysym)
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            x11.XFlush(dpy)
            time.sleep(0.3)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XFlush(dpy)

        try:
            wait_for(lambda: any("Keyboard acquried" in l for l in list(lines)), "input never acquired")
            # Settled on the tile: a few seconds of ticks after the spawn.
            wait_for(lambda: sum(1 for l in list(lines) if "Vehicle tick" in l) > 150, "the truck never ticked")
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            screenshot(self, proc, lines, lambda: tap(XK_K))
            act_until(self, proc, lines, lambda: tap(XK_2),
                      lambda: any("Simplified controls: position 1, crew view" in l for l in list(lines)),
                      "the position key reaching the manager")
            proc.terminate()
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
        manager = MANAGER.search(log)
        self.assertTrue(manager, log[-3000:])
        self.assertEqual(manager.group(2), "2", "level 1's two positions, not level 3's")
        shot = read_bmp(screenshots_written(lines)[0])
        width, height = shot[2], shot[3]
        hull = [(x, y) for y in range(0, height, 4) for x in range(0, width, 4) if is_hull(pixel_at(shot, x, y))]
        self.assertTrue(hull, "the truck's colour is nowhere on the screen")
        xs, ys = [p[0] for p in hull], [p[1] for p in hull]
        # Seen from behind and above: in the middle, below the horizon the camera looks along,
        # a block a few tenths of the view wide; the upper half holds none of it.
        self.assertLess(abs((min(xs) + max(xs)) / 2 - width / 2), width * 0.08, (min(xs), max(xs)))
        self.assertGreater(min(ys), height // 2, (min(ys), max(ys)))
        self.assertLess(max(ys), height * 0.95, (min(ys), max(ys)))
        self.assertGreater(max(xs) - min(xs), width * 0.05)
        self.assertLess(max(xs) - min(xs), width * 0.6)


if __name__ == "__main__":
    unittest.main()
