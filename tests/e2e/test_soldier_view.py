"""The own soldier's arms and weapon in first person: spawned offline as the sample set's rifleman,
with the first-person models of tools/tsl_fps.py packed beside the sample archives, his trooper
object draws the view model at his eye. A read-back screenshot on each GL path shows the arms'
red and the rifle's blue in the lower half of the view, right of the middle where the rifle hangs,
and neither above the horizon."""
import glob
import os
import shutil
import unittest

from test_drawn_models import pixel_at
from test_fps_shots import archives_with_fps_models
from test_scene import read_bmp
from vy7run import PrivateX, run_vy7


def is_arms(p):
    r, g, b = p
    return r > 60 and r > 2 * g and r > 2 * b


def is_rifle(p):
    r, g, b = p
    return b > 60 and b > 2 * r and b > 2 * g


class SoldierViewTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archives = archives_with_fps_models()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.archives, True)

    def view(self, path, archives):
        server = PrivateX("400x300x24")
        self.addCleanup(server.close)
        env = {"DISPLAY": server.display, "VY7_QUIT_AFTER_FRAMES": "24", "VY7_SCREENSHOT_AT_FRAME": "20",
               "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1", "VY7_TOD": "43200,100",
               "VY7_SPAWN": "UkV06 42400,15200,380", "VY7_GL_PATH": path}
        if archives:
            env["VY7_ARCHIVE_DIR"] = archives
        run = run_vy7(["-log", "1"], timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertIn("Player in crew position 0", run.stderr)
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.excerpt())
        shot = read_bmp(shots[0])
        width, height = shot[2], shot[3]
        # (The top rows carry the post filter's glow of the bottom edge.)
        rows = range(height // 20, height)
        return {(x, y): pixel_at(shot, x, y) for y in rows for x in range(0, width, 2)}, width, height

    def test_the_arms_and_rifle_hang_in_the_lower_half_of_the_view_on_both_paths(self):
        for path in ("legacy", "core"):
            with self.subTest(path=path):
                pixels, width, height = self.view(path, self.archives)
                arms = [xy for xy, p in pixels.items() if is_arms(p)]
                rifle = [xy for xy, p in pixels.items() if is_rifle(p)]
                self.assertGreater(len(arms), len(pixels) // 50, path)
                self.assertGreater(len(rifle), len(pixels) // 200, path)
                lower = [xy for xy in arms + rifle if xy[1] > height // 2]
                self.assertGreater(len(lower), 0.95 * len(arms + rifle), path)
                # Nothing of them above the horizon (the sample town's roofs stand on it).
                self.assertFalse([xy for xy in arms + rifle if xy[1] < height * 0.4], path)
                # The rifle hangs from the right hand: right of the middle, in front of the eye.
                middle = sum(x for x, y in rifle) / len(rifle)
                self.assertGreater(middle, width * 0.5, path)
                self.assertLess(middle, width * 0.75, path)

    def test_without_first_person_models_the_view_shows_neither(self):
        pixels, width, height = self.view("legacy", None)
        self.assertFalse([xy for xy, p in pixels.items() if xy[1] > height // 2 and (is_arms(p) or is_rifle(p))])


if __name__ == "__main__":
    unittest.main()
