"""Explosions in the running client on both GL paths, seen from 200 above the sample terrain
looking down: VY7_EFFECT=<name>,<distance>,<charge> bursts a shell of that charge where the named
effect starts. The flash light "fxbomb" goes on and, once the flash is over, off again; the
screenshot shows the blast in the middle and the shock ring around it, brighter than the same
view with the effect alone along a circle in every direction. The ring of 1e6 J lasts 149 ms,
less than a frame of the sanitized client here, so the ring is shown with 1e10 J (3.2 s), which
stays in view whatever the frame rate of a loaded machine."""
import glob
import math
import os
import shutil
import statistics
import unittest

from test_scene import pixel, read_bmp
from vy7run import make_home, run_vy7, run_vy7_until

ABOVE = {"VY7_TERRAIN": "sample", "VY7_IN_GAME": "1", "VY7_TOD": "43200,0", "SDL_AUDIODRIVER": "dummy",
         "VY7_TERRAIN_CAMERA": "19200,19200,1 19200,19200,100", "VY7_TERRAIN_EYE": "200"}


def shoot(path, effect, frames, shot_at):
    home = make_home()
    env = dict(ABOVE, VY7_EFFECT=effect, VY7_QUIT_AFTER_FRAMES=str(frames), VY7_SCREENSHOT_AT_FRAME=str(shot_at))
    if path:
        env["VY7_GL_PATH"] = path
    try:
        run = run_vy7(["-log", "1"], home=home, timeout=280, extra_env=env)
        shots = [read_bmp(s) for s in glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))]
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return run, shots


def brightness(rgb):
    return sum(rgb)


class ExplosionsTest(unittest.TestCase):
    def runs(self, path, effect, frames=12, shot_at=7):
        run, shots = shoot(path, effect, frames, shot_at)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertEqual(len(shots), 1, run.stderr[-3000:])
        return run, shots[0]

    def check_light(self, path):
        # The flash of 1e9 J lasts three seconds, longer than any frame of a loaded machine; the
        # run lasts until the light has gone off again.
        env = dict(ABOVE, VY7_EFFECT="fire,200,1e9")
        if path:
            env["VY7_GL_PATH"] = path
        home = make_home()
        try:
            run = run_vy7_until(["-log", "1"], lambda line: "[fxLights] fxbomb off" in line, home=home,
                                extra_env=env)
        finally:
            shutil.rmtree(home, ignore_errors=True)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertIn("Explosion of 1e+09 J", run.stderr)
        on = run.stderr.find("[fxLights] fxbomb on")
        self.assertGreaterEqual(on, 0, run.stderr[-3000:])
        self.assertGreater(run.stderr.find("[fxLights] fxbomb off", on), on)

    def check_ring(self, path):
        run, shot = self.runs(path, "fire,200,1e10", shot_at=6)
        self.assertIn("Explosion of 1e+10 J", run.stderr)
        _, bare = self.runs(path, "fire,200", shot_at=6)
        _, _, width, height, _ = shot
        aspect = height / width
        # Along 16 directions from the middle: where the shot is brighter than the bare view.
        found = []
        for k in range(16):
            a = 2 * math.pi * k / 16
            gains = []
            for step in range(8, 90):
                r = step * 0.005
                at = (0.5 + r * math.cos(a) * aspect, 0.5 + r * math.sin(a))
                gains.append((abs(brightness(pixel(shot, *at)) - brightness(pixel(bare, *at))), r))
            best = max(gains)
            if best[0] > 40:
                found.append(best[1])
        self.assertGreaterEqual(len(found), 12, found)
        # A ring: the brightest change lies at about one radius in most directions (where the
        # blast's own glow is brighter than the ring, the change peaks nearer the middle).
        middle = statistics.median(found)
        close = [r for r in found if abs(r - middle) <= 0.25 * middle + 0.01]
        self.assertGreaterEqual(len(close), 9, (middle, found))
        # The blast itself in the middle differs from the effect alone.
        self.assertGreater(abs(brightness(pixel(shot, 0.5, 0.5)) - brightness(pixel(bare, 0.5, 0.5))) +
                           max(abs(brightness(pixel(shot, 0.5 + d, 0.5)) - brightness(pixel(bare, 0.5 + d, 0.5)))
                               for d in (0.01, 0.02, 0.03)), 30)

    def test_legacy_path_flash_light(self):
        self.check_light(None)

    def test_core_path_flash_light(self):
        self.check_light("core")

    def test_legacy_path_ring(self):
        self.check_ring(None)

    def test_core_path_ring(self):
        self.check_ring("core")


if __name__ == "__main__":
    unittest.main()
