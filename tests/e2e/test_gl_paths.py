"""The two GL paths side by side under the X server: the client starts the generated sample world
on each path, looks straight down from 3000 units on the corner of supercells (1, 1), (2, 1),
(1, 2) and (2, 2) at noon and takes a screenshot. The core path draws the ground as the legacy
path does: every point of its frame shows one of the sample tiles, and nearly every point shows
the same tile as the legacy frame (row edges may fall a pixel apart)."""
import glob
import os
import threading
import unittest

from test_terrain_tiles import read_bmp, tile_of
from vy7run import run_vy7

CORNER = 25600
GRID = [(fx / 16, fy / 16) for fx in range(1, 16) for fy in range(1, 16)]


def shoot(path):
    env = {"VY7_QUIT_AFTER_FRAMES": "40", "VY7_SCREENSHOT_AT_FRAME": "30", "VY7_TERRAIN": "sample",
           "VY7_TERRAIN_CAMERA": "%d,%d,40" % (CORNER, CORNER), "VY7_TERRAIN_EYE": "3000",
           "VY7_IN_GAME": "1", "VY7_TOD": "43200,1"}
    if path:
        env["VY7_GL_PATH"] = path
    run = run_vy7(["-log", "1"], timeout=280, extra_env=env)
    return run, glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))


class GlPathsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.results = {}

        def one(path):
            cls.results[path] = shoot(path)
        threads = [threading.Thread(target=one, args=(p,)) for p in ("legacy", "core")]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    def frame(self, path):
        run, shots = self.results[path]
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertEqual(len(shots), 1, run.stderr[-2000:])
        width, height, pixel = read_bmp(shots[0])
        return [pixel(int(width * fx), int(height * fy)) for fx, fy in GRID]

    def test_core_frame_shows_the_ground(self):
        core = self.frame("core")
        for at, colour in zip(GRID, core):
            self.assertIsNotNone(tile_of(colour), (at, colour))

    def test_core_frame_matches_the_legacy_frame(self):
        legacy, core = self.frame("legacy"), self.frame("core")
        same = [tile_of(a) == tile_of(b) for a, b in zip(legacy, core)]
        self.assertGreaterEqual(sum(same), len(GRID) * 9 // 10, list(zip(GRID, legacy, core)))
        # Where they show one tile, the lights and fog of both paths give nearly one colour.
        for at, a, b, s in zip(GRID, legacy, core, same):
            if s:
                self.assertLess(max(abs(a[i] - b[i]) for i in range(3)), 24, (at, a, b))


if __name__ == "__main__":
    unittest.main()
