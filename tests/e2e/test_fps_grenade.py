"""The soldier's hand grenade in the world: spawned offline as the sample set's rifleman with the
default infantry key map of tools/gen_keymaps.py, XTest presses the number key of his third row,
which holds the grenade of tools/gen_infantry.py (grenade36 of tools/gen_vehdata.py: fuse 3 s plus
up to 1 s, thrown at up to 20 m/s), and holds the fire button for two seconds to wind the throw
up fully. Let go, the grenade leaves his hand, flies on the physics world, lands ahead of him,
bounces and rolls to rest, and goes off where it lies once its fuse runs out: the log gives the
place it landed, the place and time of the explosion and the blast worked out from there, and a
screenshot as it goes off shows the fireball of its effect ahead of him, on the ground he looks
along, where one taken after it landed shows none. His arms play the grenade's wind-up while the
button is held and its throw as the grenade leaves."""
import ctypes
import math
import os
import re
import shutil
import sys
import threading
import time
import unittest

from test_drawn_models import pixel_at
from test_fps_shots import archives_with_fps_models
from test_input import xtest
from test_scene import read_bmp
from test_sortie import XK_F12
from vy7run import PrivateX, hold_until_seen, make_home, screenshots_written, start_vy7, wait_until

sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", "../.."), "tools"))
import gen_supercells  # noqa: E402  (the sample ground's height)

XK_3 = 0x33
# The sample grenade's body (tools/gen_vehdata.py's model, 6.7 by 6 cm across): a capsule of its
# bounds two and a half times over, its radius a quarter of their width and depth.
CAPSULE_RADIUS = (0.067 + 0.06) * 2.5 / 4
BUTTON_1 = 1
SHOT = re.compile(r"Soldier shot: row ([0-9]+), flags 0x([0-9a-f]+), (-?[0-9]+) left")
TICK = re.compile(r"Vehicle tick [0-9]+ pos (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) ")
FUSE = re.compile(r"WEAP grenade36\(([0-9]+)\) thrown body fuse ([0-9.]+)")
POINT = r"\((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\), ([0-9.]+) s after the throw"
LANDS = re.compile(r"WEAP grenade36\(([0-9]+)\) thrown body lands at " + POINT +
                   r", at ([0-9.]+) m/s \(([0-9.]+) across\)")
BURST = re.compile(r"WEAP grenade36\(([0-9]+)\) thrown body's fuse ran out at " + POINT)
SWITCHED = "Weapon in hand: row 2"
THROW = re.compile(r"State 19: the arms play fire-arms-mills36mk1\(20\)")


def fireball(shot):
    """The pixels of the glowing fireball, white to its yellow and orange edge (sky, grass, bark
    and the soldier's sleeves have none of them), every other one."""
    width, height = shot[2], shot[3]
    out = []
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            r, g, b = pixel_at(shot, x, y)
            if r > 200 and g > 100 and r >= g and r >= b:
                out.append((x, y))
    return out


class FpsGrenadeTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_grenade_is_thrown_lands_ahead_and_explodes_where_it_lies_after_its_fuse(self):
        archives = archives_with_fps_models()
        self.addCleanup(shutil.rmtree, archives, True)
        server = PrivateX()
        x11, xtst = xtest()
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        proc, home = start_vy7(["-log", "1"], home=make_home(), extra_env={
            "DISPLAY": server.display, "VY7_TERRAIN": "sample", "VY7_SPAWN": "UkV06 42400,15200,380",
            "VY7_VEHICLE_TRACE": "1", "VY7_IN_GAME": "1", "VY7_ARCHIVE_DIR": archives})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def wait_for(test, what, limit=120):
            wait_until(self, proc, lines, test, what, limit)

        def seen(pattern):
            return any(pattern.search(l) for l in list(lines))

        try:
            wait_for(lambda: any("Keyboard acquried" in l for l in list(lines)), "input never acquired")
            wait_for(lambda: sum(1 for l in list(lines) if "Vehicle tick" in l) > 50, "the soldier never ticked")
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            hold_until_seen(self, proc, lines, x11, xtst, dpy, XK_3,
                            lambda: any(SWITCHED in l for l in list(lines)), "the grenade never came to hand")
            # The throw winds up while the button is held: two seconds make it a full one.
            xtst.XTestFakeButtonEvent(dpy, BUTTON_1, 1, 0)
            x11.XFlush(dpy)
            time.sleep(2.2)
            xtst.XTestFakeButtonEvent(dpy, BUTTON_1, 0, 0)
            x11.XFlush(dpy)
            wait_for(lambda: seen(SHOT), "the grenade never left his hand", 150)

            def screenshot():
                count = len(screenshots_written(lines))
                hold_until_seen(self, proc, lines, x11, xtst, dpy, XK_F12,
                                lambda: len(screenshots_written(lines)) > count, "a screenshot")
                return read_bmp(screenshots_written(lines)[-1])

            wait_for(lambda: seen(LANDS), "the grenade never came down", 60)
            quiet = screenshot()
            quiet_late = seen(BURST)
            wait_for(lambda: seen(BURST), "the grenade never went off", 150)
            burning = screenshot()
            # The blast is worked out on the collision worker after the explosion.
            wait_for(lambda: any("WEAP" in l and "grenade36" in l and "concussive explosion" in l
                                 for l in list(lines)), "no blast from the explosion", 60)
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
        shot = SHOT.search(log)
        self.assertEqual(shot.group(1), "2", "thrown from the grenade's row")
        # His arms wind the throw up, then throw: each state plays the grenade's own animation.
        self.assertIsNotNone(re.search(r"State 1: the arms play charge-arms-mills36mk1\(45\)", log[:shot.start()]),
                             "no wind-up before the grenade left")
        self.assertIsNotNone(THROW.search(log), "no throw of the arms")
        stands = [[float(v) for v in m.groups()] for m in TICK.finditer(log[:shot.start()])]
        self.assertTrue(stands, "no tick before the throw")
        here = stands[-1]
        fuse = FUSE.search(log)  # given as the weapons code launches it, before the shot's line
        self.assertIsNotNone(fuse, "the grenade flew without its body on the physics world")
        ident, fuse_s = fuse.group(1), float(fuse.group(2))
        # The type's fuse, 3 s, and up to one more drawn at the throw.
        self.assertGreaterEqual(fuse_s, 3.0)
        self.assertLessEqual(fuse_s, 4.0)
        lands = LANDS.search(log)
        self.assertIsNotNone(lands, "the grenade never touched anything")
        self.assertEqual(len(LANDS.findall(log)), 1, "only its first touch is its landing")
        self.assertEqual(lands.group(1), ident)
        landed = [float(v) for v in lands.groups()[1:4]]
        burst = BURST.search(log)
        self.assertEqual(burst.group(1), ident)
        at = [float(v) for v in burst.groups()[1:4]]
        # A full throw carries it well away from him before it comes down.
        self.assertGreater(math.hypot(landed[0] - here[0], landed[1] - here[1]), 6, (landed, here))
        self.assertLess(float(lands.group(5)), fuse_s)
        # It goes off on the first frame past its fuse, where it came to rest: its body, the capsule
        # of its model (radius a quarter of its width and depth, two and a half times over), lying on
        # the ground, and the explosion's point 5 cm off it along the contact normal.
        # The burst's time is logged to the hundredth, the fuse to the thousandth.
        self.assertGreaterEqual(float(burst.group(5)), round(fuse_s, 2))
        self.assertLess(float(burst.group(5)), fuse_s + 0.5)
        ground = gen_supercells.ground_height(at[0], at[1])
        self.assertAlmostEqual(at[2], ground + CAPSULE_RADIUS + 0.05, delta=0.1, msg=(at, ground))
        # It lands fast enough for the sweep to find the ground first, whose bounce leaves it a
        # fifth of its speed; from there nothing speeds it up: short bounces (restitution 0.3),
        # then its roll, braked by the contact's drag of 0.3 times its speed on its 0.6 kg and the
        # spin it carries (a time constant under 2.5 s). So it rolls on along the throw, ahead,
        # but no further than a second of its speed across at the landing would carry it.
        speed, across = float(lands.group(6)), float(lands.group(7))
        self.assertLessEqual(across, speed)
        rolled = math.hypot(at[0] - landed[0], at[1] - landed[1])
        self.assertLess(rolled, across * 1.0, (at, landed, speed, across))
        self.assertGreater(math.hypot(at[0] - here[0], at[1] - here[1]),
                           math.hypot(landed[0] - here[0], landed[1] - here[1]), (at, landed, here))
        self.assertGreater(math.hypot(at[0] - here[0], at[1] - here[1]), 6, (at, here))
        self.assertLess(abs(at[2] - landed[2]), 1.5, (at, landed))
        # The fireball burns ahead of him where it went off (straight along his look, below the
        # horizon), where the view before it showed no flame.
        self.assertFalse(quiet_late, "the first screenshot came after the explosion")
        width, height = burning[2], burning[3]
        flame = fireball(burning)
        self.assertLess(len(fireball(quiet)), width * height // 4000, "flame before the explosion")
        self.assertGreater(len(flame), width * height // 400, "no fireball")
        middle_x = sum(x for x, _ in flame) / len(flame)
        middle_y = sum(y for _, y in flame) / len(flame)
        self.assertLess(abs(middle_x - width / 2), width / 6, (middle_x, width))
        self.assertGreater(middle_y, height * 0.3, (middle_y, height))
        # Nothing else of it: one explosion.
        self.assertEqual(len(BURST.findall(log)), 1, BURST.findall(log))


if __name__ == "__main__":
    unittest.main()
