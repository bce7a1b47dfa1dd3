"""The view from inside a spawned vehicle. Offline over the sample world, DeV02 spawns on the
gently sloping ground and comes to rest; without a terrain camera the view is the crew position's
eye looking ahead: a read-back screenshot has the sky above and the ground's green below a level
horizon across the middle (not the renderer's straight-down view of the ground from inside). The
sample set's rifleman, spawned on the flat tile away from its grove and without his first-person
models (which would cover the ground), looks from his own eye alike: the ground's green below a
horizon near the middle, nothing of it in the upper part of the view."""
import glob
import os
import shutil
import unittest

from test_drawn_models import pixel_at
from test_scene import read_bmp
from test_soldier_view import OPEN, archives_without_fps_models, is_sky
from test_sortie import is_hull
from vy7run import SHOT_WINDOW, run_vy7


def is_ground(p):
    r, g, b = p
    return g > r + 40 and g > b + 40


def is_black(p):
    # Grey to black, as the inside of a hull or an empty frame: a tree's dark leaves are green.
    return max(p) < 40 and max(p) - min(p) < 12


def ground_top(rows, start, reach):
    """The highest row of the ground's run up a column from start: over a grass blade or a tuft
    before the ground (what stands on it, with the ground again within reach rows above and no
    sky between), not over the sky."""
    top = start
    while top > 0:
        if is_ground(rows[top - 1]):
            top -= 1
            continue
        above = next((y for y in range(top - 1, max(-1, top - 1 - reach), -1)
                      if is_ground(rows[y]) or is_sky(rows[y])), None)
        if above is None or is_sky(rows[above]):
            break
        top = above
    return top


class InternalViewTest(unittest.TestCase):
    def spawned_view(self, spawn, expected_line, archives=None, path="legacy"):
        """The screenshot of frame 80 of a session spawned offline over the sample terrain."""
        env = {"VY7_QUIT_AFTER_FRAMES": "90", "VY7_SCREENSHOT_AT_FRAME": "80", "VY7_TERRAIN": "sample",
               "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_SPAWN": spawn, "VY7_GL_PATH": path}
        if archives:
            env["VY7_ARCHIVE_DIR"] = archives
        run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertIn(expected_line, run.stderr)
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.excerpt())
        shot = read_bmp(shots[0])
        return shot, shot[2], shot[3]

    def test_the_eye_looks_ahead_at_the_horizon(self):
        for path in ("legacy", "core"):
            with self.subTest(path=path):
                self.check_eye_ahead(path)

    def check_eye_ahead(self, path):
        shot, width, height = self.spawned_view("DeV02 30900,10300,368,0.01",
                                                "Spawn Position: x=30900.000000, y=10300.000000", path=path)
        columns = [int(width * f) for f in (0.05, 0.3, 0.5, 0.7, 0.95)]
        near = []
        for x in columns:
            rows = [pixel_at(shot, x, y) for y in range(height)]
            # Not black anywhere on the column: neither the inside of the hull nor an empty frame.
            self.assertFalse(any(is_black(p) for p in rows), (x, [p for p in rows if is_black(p)][:3]))
            # Sky at the top, the ground's green at the bottom: the ground near the vehicle runs
            # up from the bottom edge to where the haze takes it.
            self.assertFalse(is_ground(rows[0]), (x, rows[0]))
            # (The window's lowest rows may show the ground's clutter.) The tank's own roof,
            # before the driver's periscope, fills the lowest third: the ground begins over it.
            top = int(height * 0.93)
            roof = top
            while roof > height // 2 and is_hull(rows[roof]):
                roof -= 1
            if roof < top:
                top = roof - 2  # past the roof's smoothed edge
            self.assertTrue(is_ground(rows[top]), (x, top, rows[top]))
            top = ground_top(rows, top, height // 16)
            self.assertTrue(all(not is_ground(p) for p in rows[:height // 3]), x)
            near.append(top)
        # Level, and across the middle: the vehicle stands nearly level and looks ahead (the
        # sample's relief rises ahead of it, so the far ground meets the sky a little above the
        # middle row).
        self.assertLess(max(near) - min(near), height // 20, near)
        self.assertGreater(min(near), height * 0.4, near)
        self.assertLess(max(near), height * 0.9, near)

    def test_the_soldier_looks_from_his_eye(self):
        archives = archives_without_fps_models()
        self.addCleanup(shutil.rmtree, archives, True)
        shot, width, height = self.spawned_view(OPEN, "Player in crew position 0", archives)
        horizon = []
        # The left of the view looks over the flat tile's edge to the distance; a hill rises on
        # the right.
        for fx in (0.05, 0.2, 0.35, 0.6, 0.9):
            x = int(width * fx)
            rows = [pixel_at(shot, x, y) for y in range(height)]
            # Ground from the bottom edge up to near the middle, with his eye 2 m above it.
            top = int(height * 0.9)
            self.assertTrue(is_ground(rows[top]), (fx, rows[top]))
            top = ground_top(rows, top, height // 16)
            self.assertGreater(top, height * 0.3, (fx, top))
            self.assertLess(top, height * 0.6, (fx, top))
            # (The sample session's empty sky glows green at its top edge, from inside and from the orbit alike.)
            self.assertTrue(all(not is_ground(p) for p in rows[height // 20:height // 4]), fx)
            horizon.append(top)
        # Level: he stands upright on level ground and looks ahead.
        self.assertLess(max(horizon[:3]) - min(horizon[:3]), height // 20, horizon)


if __name__ == "__main__":
    unittest.main()
