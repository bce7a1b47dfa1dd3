"""The soldier's shots in the world: spawned offline as the sample set's rifleman, with the
first-person models of tools/tsl_fps.py packed into an archive of their own beside the sample
archives, XTest presses the fire key of a user key map. The firing step hands the shot to the
weapons code with the infantry flags 0x40084, the round leaves level as he looks, flies, the rifle's
fire sound plays, and a tenth of a second later a case leaves the rifle's eject point, falls and
lands with its clink."""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from test_fps_weapon import KEYMAP, XK_F
from test_input import xtest
from vy7run import PrivateX, make_home, start_vy7, wait_until

ROUND = re.compile(r"Soldier round leaves (-?[0-9.]+) degrees above the level")
SHOT = re.compile(r"Soldier shot: row ([0-9]+), flags 0x([0-9a-f]+), (-?[0-9]+) left")
OUT = re.compile(r"Shell casing out at \((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\)")
TICK = re.compile(r"Vehicle tick [0-9]+ pos -?[0-9.]+ -?[0-9.]+ (-?[0-9.]+) ")
LANDED = re.compile(r"Shell casing landed at \((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\) after ([0-9]+) ms, clink ([0-9]+)")


def archives_with_fps_models():
    """The sample archives (linked) and one more holding the first-person models."""
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7arc_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        os.symlink(path, os.path.join(folder, os.path.basename(path)))
    tree = tempfile.mkdtemp(prefix="vy7fps_")
    subprocess.run([sys.executable, os.path.join(os.environ["VY7_SOURCE_DIR"], "tools", "tsl_fps.py"), tree],
                   check=True, capture_output=True)
    os.remove(os.path.join(tree, "fps.manifest"))
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "zz_fpsmodels.vy7"), tree],
                   check=True, capture_output=True)
    shutil.rmtree(tree, True)
    return folder


class FpsShotsTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_a_shot_leaves_the_rifle_and_its_case_falls_and_clinks(self):
        archives = archives_with_fps_models()
        self.addCleanup(shutil.rmtree, archives, True)
        server = PrivateX()
        x11, xtst = xtest()
        home = make_home()
        os.makedirs(os.path.join(home, "data", "MorvZoduve", "cfml"))
        with open(os.path.join(home, "data", "MorvZoduve", "cfml", "infantry.cfml"), "w") as f:
            f.write(KEYMAP)
        proc, home = start_vy7(["-log", "1"], home=home, extra_env={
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
            code = x11.XKeysymToKeycode(dpy, XK_F)
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            x11.XFlush(dpy)
            wait_for(lambda: seen(SHOT), "the fire key never shot", 150)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XFlush(dpy)
            wait_for(lambda: seen(OUT), "no case left the rifle", 60)
            # A case lands on the ground, or after 3 s when it finds none.
            wait_for(lambda: seen(LANDED), "the case never landed", 120)
            wait_for(lambda: any("AudioLoadSound sounds/casing.wav" in l for l in list(lines)), "no clink", 60)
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
        self.assertNotIn("fpFPSLoadModels: no model FPS\\weapons\\rifle", log)
        shot = SHOT.search(log)
        self.assertEqual(shot.group(1), "0", "the rifle of row 0")
        self.assertEqual(int(shot.group(2), 16), 0x40084, "the infantry firing flags")
        # He looks level, and so does the round leave: within the rifle's spread of the level.
        self.assertLess(abs(float(ROUND.search(log).group(1))), 2.0)
        # The weapons code flew the round and the row's fire sound was asked for.
        self.assertIn("WEAP ammo", log)
        after = log[shot.start():]
        self.assertRegex(after, r"Playing sound \S+")
        self.assertNotIn("No ejection point found", after)
        # The case left near the soldier (he stands at 42400, 15200 on the ground at 380 m) and
        # came down from there.
        out = [float(v) for v in OUT.search(log).groups()]
        self.assertLess(abs(out[0] - 42400), 3, out)
        self.assertLess(abs(out[1] - 15200), 3, out)
        landed = LANDED.search(log)
        down = [float(v) for v in landed.groups()[:3]]
        self.assertLess(down[2], out[2], "it fell")
        # It came to rest on the ground the soldier stands on, found in the physics world, before
        # the 3 s time-out that ends a case finding no ground (its fall is half a second of game
        # time, but a loaded machine's frames may be a second long each).
        stands = [float(m.group(1)) for m in TICK.finditer(log[:shot.start()])]
        self.assertTrue(stands, "no tick before the shot")
        self.assertLess(abs(down[2] - stands[-1]), 0.1, (down, stands[-1]))
        self.assertLessEqual(int(landed.group(4)), 3000)
        self.assertGreater(int(landed.group(5)), 0, "the clink's sound slot started")


if __name__ == "__main__":
    unittest.main()
