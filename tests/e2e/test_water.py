"""Bodies in water, in the running client: the sample set's rifleman is spawned offline in the
sample river's ford (tools/gen_supercells.py: level water a metre over the bed, a terrain object of
its own whose face is water to the physics world). Under XTest he fires his rifle, whose case falls
onto the water and ends there with its clink; he throws his grenade, which splashes into the water
and ends, its fuse never running out; then a scripted enemy's round (VY7_ENEMY_SHOT, SIGUSR1)
kills him, and his ragdoll and the rifle he drops fall through the water's surface, which holds
neither, and come to rest on the bed under it. The log gives each place against the water's
surface and the bed."""
import ctypes
import math
import os
import re
import shutil
import signal
import sys
import threading
import time
import unittest

from test_fps_shots import archives_with_fps_models
from test_input import xtest
from vy7run import PrivateX, act_until, make_home, start_vy7, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import gen_supercells as gen  # noqa: E402  (the ford's place and heights)

XK_1, XK_3 = 0x31, 0x33
BUTTON_1 = 1
N = r"(-?[0-9.]+|nan)"
TICK = re.compile(r"Vehicle tick [0-9]+ pos %s %s %s " % ((N,) * 3))
SHOT = re.compile(r"Soldier shot: row ([0-9]+), flags 0x([0-9a-f]+), (-?[0-9]+) left")
CASE_OUT = re.compile(r"Shell casing out at \(%s, %s, %s\)" % ((N,) * 3))
CASE_LANDED = re.compile(r"Shell casing landed at \(%s, %s, %s\) after ([0-9]+) ms" % ((N,) * 3))
LANDS = re.compile(r"WEAP grenade36\(([0-9]+)\) thrown body lands at \(%s, %s, %s\)" % ((N,) * 3))
SPLASH = re.compile(r"WEAP grenade36\(([0-9]+)\) thrown body splashes into water at \(%s, %s, %s\), "
                    r"the surface at %s m" % ((N,) * 4))
BURST = re.compile(r"WEAP grenade36\([0-9]+\) thrown body's fuse ran out")
MEETS = re.compile(r"Bone body (.+) meets water at \(%s, %s, %s\)" % ((N,) * 3))
END = re.compile(r"(Ragdoll|Dropped weapon) ([a-z ,]+): lowest point \(%s, %s, %s\), ground %s, touched 0x([0-9a-f]+), "
                 r"top %s" % ((N,) * 5))
DROPPED = re.compile(r"Dropped weapon leaves the hand: lowest point \(%s, %s, %s\), top %s" % ((N,) * 4))
# The weapon state machine's lines: the grenade in hand at ease (idle, 7), then wound up (1).
READY = re.compile(r"State change from [0-9]+ to 7,")
WOUND_UP = re.compile(r"State change from 7 to 1,")
WATER, GROUND = 0x10, 0x2

SURFACE = gen.ford_level()  # m, the ford's water
BED = float(gen.post_height(gen.FORD_AT[0] // 400, gen.FORD_AT[1] // 400))  # m, the bed at its middle
SPAWN = "UkV06 %d,%d,%d" % (gen.FORD_AT[0], gen.FORD_AT[1], int(SURFACE) + 1)


def floats(match, first, count=3):
    return [float(v) for v in match.groups()[first:first + count]]


class WaterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.log, cls.returncode = cls.road()

    @classmethod
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def road(cls):
        case = unittest.TestCase()
        archives = archives_with_fps_models()
        server = PrivateX()
        x11, xtst = xtest()
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        proc, _ = start_vy7(["-log", "1"], home=make_home(), extra_env={
            "DISPLAY": server.display, "VY7_TERRAIN": "sample", "VY7_SPAWN": SPAWN, "VY7_VEHICLE_TRACE": "1",
            "VY7_IN_GAME": "1", "VY7_ARCHIVE_DIR": archives, "VY7_ENEMY_SHOT": "2000",
            "SDL_AUDIODRIVER": "dummy"})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def wait_for(test, what, limit=120):
            wait_until(case, proc, lines, test, what, limit)

        def seen(pattern, since=0):
            return any(pattern.search(l) for l in list(lines)[since:])

        def button(seconds):
            xtst.XTestFakeButtonEvent(dpy, BUTTON_1, 1, 0)
            x11.XFlush(dpy)
            time.sleep(seconds)
            xtst.XTestFakeButtonEvent(dpy, BUTTON_1, 0, 0)
            x11.XFlush(dpy)

        def row(keysym, n):
            # The row's key pressed and let go, again when its weapon doesn't come to hand: changing
            # rows takes most of a minute in the sanitized client.
            since = len(lines)
            code = x11.XKeysymToKeycode(dpy, keysym)

            def press():
                xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
                x11.XFlush(dpy)
                time.sleep(0.2)
                xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
                x11.XFlush(dpy)

            act_until(case, proc, lines, press,
                      lambda: any("Weapon in hand: row %d" % n in l for l in list(lines)[since:]),
                      "row %d never came to hand" % n, 90, 2)

        try:
            wait_for(lambda: any("Keyboard acquried" in l for l in list(lines)), "input never acquired")
            wait_for(lambda: sum(1 for l in list(lines) if "Vehicle tick" in l) > 50, "the soldier never ticked")
            # Put a metre over the water, he comes down and stands in it before he fires.
            wait_for(lambda: any(m and float(m.group(3)) < SURFACE for m in (TICK.search(l) for l in list(lines)[-20:])),
                     "the soldier never stood in the ford")
            dpy = x11.XOpenDisplay(server.display.encode())
            case.assertTrue(dpy)
            # The rifle of his first row: one round, and its case falls.
            button(0.15)
            wait_for(lambda: seen(SHOT), "the rifle never fired", 150)
            wait_for(lambda: seen(CASE_LANDED), "the case never landed", 120)
            # His grenade, wound up for a second: it flies some way out over the ford.
            row(XK_3, 2)
            mark = len(lines)
            # Pressed while it still comes up, the press is lost; held from when it is up until the
            # wind-up starts, however slow the frames, and a second more.
            wait_for(lambda: seen(READY, mark), "the grenade never came up", 90)
            xtst.XTestFakeButtonEvent(dpy, BUTTON_1, 1, 0)
            x11.XFlush(dpy)
            try:
                wait_for(lambda: seen(WOUND_UP, mark), "the grenade was never wound up", 90)
                time.sleep(1.0)
            finally:
                xtst.XTestFakeButtonEvent(dpy, BUTTON_1, 0, 0)
                x11.XFlush(dpy)
            wait_for(lambda: seen(SHOT, mark), "the grenade never left his hand", 150)
            thrown = time.monotonic()
            wait_for(lambda: seen(SPLASH), "the grenade never met the water", 60)
            # The rifle back in his hand, the enemy's round: he falls, and so does the rifle.
            row(XK_1, 0)
            wait_for(lambda: any("Scripted enemy shots armed" in l for l in list(lines)), "no armed enemy")
            proc.send_signal(signal.SIGUSR1)
            wait_for(lambda: any("Own soldier killed" in l for l in list(lines)), "the round never killed him", 60)
            wait_for(lambda: len([m for m in (END.search(l) for l in list(lines)) if m]) >= 2,
                     "the ragdoll and the rifle never came to an end", 90)
            # Well past the grenade's longest fuse (4 s): it never goes off.
            while time.monotonic() < thrown + 6:
                time.sleep(0.2)
            proc.terminate()
            returncode = proc.wait(timeout=120)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
            shutil.rmtree(archives, True)
        reader.join(timeout=10)
        return "".join(lines), returncode

    def setUp(self):
        if self.log is None:
            self.skipTest("needs Xvfb and XTest")

    def test_the_road_ran_clean(self):
        self.assertEqual(self.returncode, 0, self.log[-6000:])
        self.assertNotIn("Sanitizer", self.log)
        # The ford is a metre deep where he stands, and he stands in it.
        self.assertAlmostEqual(SURFACE - BED, gen.FORD_DEPTH)
        stands = [floats(m, 0) for m in TICK.finditer(self.log[:SHOT.search(self.log).start()])]
        self.assertTrue(stands, "no tick before the shot")
        x, y, z = stands[-1]
        self.assertLess(math.hypot(x - gen.FORD_AT[0], y - gen.FORD_AT[1]), 5, stands[-1])  # spawned there
        self.assertGreater(z, BED - 0.1, stands[-1])
        self.assertLess(z, SURFACE + 0.1, stands[-1])

    def test_the_case_ends_on_the_water_surface(self):
        out = floats(CASE_OUT.search(self.log), 0)
        landed = CASE_LANDED.search(self.log)
        down = floats(landed, 0)
        self.assertGreater(out[2], SURFACE, "it leaves the rifle above the water")
        # It falls onto the water and ends there, on the surface, a metre over the bed.
        self.assertAlmostEqual(down[2], SURFACE, delta=0.1, msg=(down, SURFACE))
        self.assertLess(math.hypot(down[0] - out[0], down[1] - out[1]), 3, (down, out))
        self.assertLess(int(landed.group(4)), 2500, "long before the time-out of a case finding nothing")

    def test_the_grenade_splashes_once_and_never_goes_off(self):
        splashes = SPLASH.findall(self.log)
        self.assertEqual(len(splashes), 1, splashes)
        splash = SPLASH.search(self.log)
        lands = LANDS.search(self.log)
        self.assertEqual(lands.group(1), splash.group(1))
        # Its first touch is the water's surface, where it ends: no bounce, no roll on the bed. It
        # splashes where it first touches, whichever of the body's tests met the water first.
        self.assertLess(lands.start(), splash.start())
        self.assertEqual(floats(lands, 1), floats(splash, 1), (lands.group(0), splash.group(0)))
        self.assertAlmostEqual(float(splash.group(5)), SURFACE, delta=0.05)
        at = floats(splash, 1)
        self.assertLess(math.hypot(at[0] - gen.FORD_AT[0], at[1] - gen.FORD_AT[1]), gen.FORD_HALF)
        self.assertGreater(at[2], SURFACE - 0.3, "it ends where it meets the water, not on the bed")
        self.assertLess(at[2], SURFACE + 0.5)
        self.assertIsNone(BURST.search(self.log), "a grenade in the water went off")
        self.assertNotRegex(self.log, r"WEAP grenade36\([0-9]+\) .*concussive explosion")

    def test_the_ragdoll_and_the_rifle_fall_through_the_water_onto_the_bed(self):
        killed = self.log.find("Own soldier killed")
        self.assertGreater(killed, 0)
        # The first end of each (a body stopped is told again when it goes with the world). The
        # death leaves the world a few seconds on: a slow client may leave it first.
        ends = {}
        for m in END.finditer(self.log[killed:]):
            ends.setdefault(m.group(1), m)
        self.assertEqual(sorted(ends), ["Dropped weapon", "Ragdoll"], list(END.finditer(self.log)))
        self.assertIn(ends["Ragdoll"].group(2), ("at rest", "stopped, its ground unloaded"))
        self.assertIn(ends["Dropped weapon"].group(2), ("at rest", "timed out", "stopped, its ground unloaded"))
        for kind, m in ends.items():
            with self.subTest(kind):
                x, y, z = floats(m, 2)
                ground = float(m.group(6))
                touched = int(m.group(7), 16)
                # In the ford, where the bed under it lies within a few tenths of its middle's.
                self.assertLess(max(abs(x - gen.FORD_AT[0]), abs(y - gen.FORD_AT[1])), gen.FORD_HALF / 2, (x, y))
                self.assertAlmostEqual(ground, BED, delta=0.3)
                # All of it under the surface, which did not hold it.
                self.assertLess(float(m.group(8)), SURFACE, m.group(0))
                # A body sleeps once slower than a bar that grows with the frame clock: after a long
                # frame the rifle can fall asleep in the dead hand on its way down, short of the bed.
                if kind == "Dropped weapon" and not touched & GROUND:
                    continue
                # It lies on that bed.
                self.assertAlmostEqual(z, ground, delta=0.1)
                self.assertLess(z, SURFACE - 0.6)
                self.assertTrue(touched & GROUND, hex(touched))
        # Both met the water (his feet, on the bed already, meet the river's own water there).
        for kind in ends:
            self.assertTrue(int(ends[kind].group(7), 16) & WATER, kind)
        dropped = DROPPED.search(self.log, killed)
        self.assertIsNotNone(dropped, "no start of the rifle's fall")
        water_lines = "\n".join(l for l in self.log[killed:].splitlines()
                                if MEETS.search(l) or END.search(l) or DROPPED.search(l))
        meets = [m for m in MEETS.finditer(self.log[killed:]) if float(m.group(4)) > BED + 0.5]
        bodies = {m.group(1) for m in meets}
        rifle = {b for b in bodies if not b.startswith("Bip01")}
        self.assertTrue(bodies - rifle, water_lines)
        # What started over the surface and ends under it met it on its way down, at the surface:
        # the rifle when its top left his hand above the water (it ends on the bed, above); his
        # chest and head, over the water while he stood, when all of him ends under it (a body
        # come to rest sitting up keeps its head out).
        top = float(dropped.group(4))
        if top > SURFACE + 0.01:
            self.assertTrue(rifle, "the rifle's body, from over the water:\n" + water_lines)
        if float(ends["Ragdoll"].group(8)) < SURFACE - 0.01:
            self.assertTrue({"Bip01 Head", "Bip01 Spine2"} <= bodies, water_lines)
        # A contact's point lies in the body's overlap with the water's face, as deep as the step
        # that found it (12.5 ms of the fall) carried the body under: up to about a tenth below.
        for m in meets:
            self.assertAlmostEqual(float(m.group(4)), SURFACE, delta=0.15, msg=m.group(0))
            x, y = float(m.group(2)), float(m.group(3))
            self.assertLess(math.hypot(x - float(ends["Ragdoll"].group(3)),
                                       y - float(ends["Ragdoll"].group(4))), 3, m.group(0))


if __name__ == "__main__":
    unittest.main()
