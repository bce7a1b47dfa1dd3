"""Clutter round a vehicle spawned offline on the sample terrain, on both GL paths: the radial
rings fill round it and the terrain clutter cache takes its 4 x 4 block of cells, in that order
after the spawn, and the rings' pool is freed at shutdown."""
import re
import unittest

from vy7run import SMALL_WINDOW, run_vy7

RINGS = re.compile(r"Radial clutter: (\d+) items round the vehicle")
CELLS = re.compile(r"Terrain clutter: (\d+) cells filled, (\d+) released; (\d+) cells hold (\d+) objects")


class ClutterTest(unittest.TestCase):
    def check(self, path):
        env = {"VY7_QUIT_AFTER_FRAMES": "40", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1",
               "VY7_SPAWN": "DeV02 42400,15200,380"}
        if path == "core":
            env["VY7_GL_PATH"] = "core"
        run = run_vy7(["-log", "1"] + SMALL_WINDOW, timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        log = run.stderr
        self.assertNotIn("Sanitizer", log)
        spawned = log.find("Spawn Position:")
        self.assertGreaterEqual(spawned, 0, log[-4000:])
        rings = RINGS.search(log, spawned)
        self.assertIsNotNone(rings, log[-4000:])
        # Nine cells a ring of 7, 3 and 2 items with the default density and radius.
        self.assertEqual(int(rings.group(1)), 9 * (7 + 3 + 2))
        cells = CELLS.search(log, spawned)
        self.assertIsNotNone(cells, log[-4000:])
        self.assertEqual((int(cells.group(1)), int(cells.group(2)), int(cells.group(3))), (16, 0, 16))
        self.assertGreater(log.find("[CRadClutter::Kill]"), rings.start())

    def test_legacy_path(self):
        self.check("legacy")

    def test_core_path(self):
        self.check("core")


if __name__ == "__main__":
    unittest.main()
