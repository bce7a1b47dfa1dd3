"""Grass in the running client: with the sample archives (the generated "vegetation" holds the
grass images) the game-loop start-up builds the grass types on both GL paths (the legacy path
with its four object types as well), logs them, compiles the grass programs without a failure
and shuts down cleanly; and the rifleman on the open sample ground sees the radial clutter's
tufts round his feet on both paths, which darken at midnight as the ground between them does,
as do his own sleeves and three other soldiers standing ahead of him. The drawing's details are shown by the read-back tests of
src/vegetation/tests."""
import glob
import os
import re
import unittest

from test_drawn_models import pixel_at
from test_scene import read_bmp
from test_soldier_view import is_sleeve
from vy7run import SHOT_WINDOW, run_vy7

LINE = re.compile(r"Grass: (\d+) types \((\d+) field, (\d+) clutter, (\d+) object\), (\d+) cards \((legacy|core) path\)")


class GrassTest(unittest.TestCase):
    def check(self, path, objects):
        env = {"VY7_QUIT_AFTER_FRAMES": "4", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1"}
        if path == "core":
            env["VY7_GL_PATH"] = "core"
        run = run_vy7(["-log", "1"], timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertNotIn("could not be found", run.stderr)
        self.assertNotIn("glCompileShader: FAILED", run.stderr)
        self.assertNotIn("glLinkProgram: FAILED", run.stderr)
        lines = LINE.findall(run.stderr)
        self.assertTrue(lines, run.stderr[-3000:])
        total, field, clutter, obj, cards, seen = lines[-1]
        self.assertEqual(seen, path)
        self.assertEqual((int(field), int(clutter), int(obj)), (3, 8, objects))
        self.assertEqual(int(total), 11 + objects)
        self.assertGreater(int(cards), 100)

    def test_legacy_path_builds_the_grass_types(self):
        self.check("legacy", 4)

    def test_core_path_builds_the_grass_types(self):
        self.check("core", 0)


def is_tuft(p):
    """The sample atlas's tufts: green over almost no blue (the ground's green holds more)."""
    r, g, b = p
    return g > 100 and b < 55 and g > r + 30


def is_other(p):
    """A soldier's khaki or skin: neither the sky's blue nor the grass's green."""
    r, g, b = p
    return r > 30 and g < r + 15 and b < r


class GrassUnderfootTest(unittest.TestCase):
    def view(self, path, tod="43200,100"):
        env = {"VY7_QUIT_AFTER_FRAMES": "24", "VY7_SCREENSHOT_AT_FRAME": "20", "VY7_TERRAIN": "sample",
               "VY7_IN_GAME": "1", "VY7_TOD": tod, "VY7_SPAWN": "UkV06 43600,15200,380",
               "VY7_GL_PATH": path, "VY7_REMOTES": "UkV06 3"}
        run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertIn("Player in crew position 0", run.stderr)
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.excerpt())
        return read_bmp(shots[0])

    def test_the_rifleman_stands_in_grass_on_both_paths(self):
        for path in ("legacy", "core"):
            with self.subTest(path=path):
                shot = self.view(path)
                width, height = shot[2], shot[3]
                pixels = {(x, y): pixel_at(shot, x, y) for y in range(0, height, 3) for x in range(0, width, 3)}
                below = [xy for xy in pixels if xy[1] > height * 0.55]
                tufts = [xy for xy in below if is_tuft(pixels[xy])]
                self.assertGreater(len(tufts), len(below) // 25, path)
                # Round him, not in one place: on both sides of the view and near as well as far.
                for side in (lambda x: x < width // 2, lambda x: x >= width // 2):
                    self.assertGreater(len([1 for x, y in tufts if side(x)]), len(tufts) // 5, path)
                for band in ((0.55, 0.7), (0.7, 1.0)):
                    self.assertTrue([1 for x, y in tufts if band[0] * height < y <= band[1] * height], (path, band))
                # Standing on the ground: none in the sky.
                above = [xy for xy in pixels if xy[1] < height * 0.4]
                self.assertFalse([xy for xy in above if is_tuft(pixels[xy])][:10], path)
                # Lit by the sky as the ground is: at midnight the same tufts darken as the ground
                # between them does (the same spawn and view, so the same pixels; the ground is
                # the green between the tufts, not what the soldier holds).
                night = self.view(path, "0,1")
                ground = [xy for xy in below if not is_tuft(pixels[xy]) and pixels[xy][1] > pixels[xy][0] + 20
                          and pixels[xy][1] > pixels[xy][2]]

                def mean(shot, where):
                    return sum(sum(pixel_at(shot, x, y)) for x, y in where) / (3.0 * len(where))

                tuft_ratio = mean(night, tufts) / mean(shot, tufts)
                ground_ratio = mean(night, ground) / max(mean(shot, ground), 1.0)
                self.assertLess(ground_ratio, 0.6, path)
                self.assertLess(tuft_ratio, 0.6, (path, tuft_ratio, ground_ratio))
                self.assertLess(abs(tuft_ratio - ground_ratio), 0.25, (path, tuft_ratio, ground_ratio))
                # The soldier's own sleeves darken with them: the first-person models are lit as
                # the world's are (the sleeves of the noon view; the view model sways a little).
                sleeves = [(x, y) for x, y in below if all(is_sleeve(pixels.get((x + dx, y + dy), (0, 0, 0)))
                                                           for dx, dy in ((0, 0), (3, 0), (-3, 0), (0, 3), (0, -3)))]
                self.assertGreater(len(sleeves), len(below) // 50, path)
                sleeve_ratio = mean(night, sleeves) / mean(shot, sleeves)
                self.assertLess(sleeve_ratio, 0.6, (path, sleeve_ratio, ground_ratio))
                self.assertLess(abs(sleeve_ratio - ground_ratio), 0.25, (path, sleeve_ratio, ground_ratio))
                # So do the other soldiers standing ahead, drawn as the world's models are: at noon
                # the khaki of their heads and bodies over the horizon, left of the rifle's muzzle
                # and right of it (not the first-person models).
                others = [(x, y) for y in range(int(height * 0.49), int(height * 0.535))
                          for x in list(range(int(width * 0.38), int(width * 0.53))) +
                          list(range(int(width * 0.56), int(width * 0.62)))
                          if is_other(pixel_at(shot, x, y))]
                self.assertGreater(len(others), 30, path)
                others_ratio = mean(night, others) / mean(shot, others)
                self.assertLess(others_ratio, 0.6, (path, others_ratio, ground_ratio))
                self.assertLess(abs(others_ratio - ground_ratio), 0.25, (path, others_ratio, ground_ratio))


if __name__ == "__main__":
    unittest.main()
