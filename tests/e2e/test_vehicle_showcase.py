"""The generated showcase vehicle (UkV18) in the running client, offline over the sample world on
the core GL path: spawned on the pad of supercell (3, 1) with the view looking straight down on it
from 40 m above.

Its model's "efx" group holds the two tread-dust outlets its state file names: the vehicle's
effect groups are made on them as its model instance is made. Its roof carries a glass tagged as
the first seat's reflector sight: each frame the sight projects the eye through that seat's
"gview1" frame, so the reticle texture (red left of its middle, blue right of it, clamped) lands
with its middle straight below the eye, which is the centre of the view. Drawn with the model
file's own texture coordinates the glass would show the reticle repeated across it. The sample's
debris and muzzle-flash models fill the weapon effects' pools at start-up."""
import glob
import os
import unittest

from test_drawn_models import pixel_at
from test_scene import read_bmp
from vy7run import run_vy7

PAD = (43200, 16000)


def shoot():
    env = {"VY7_QUIT_AFTER_FRAMES": "30", "VY7_SCREENSHOT_AT_FRAME": "25", "VY7_TERRAIN": "sample",
           "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_GL_PATH": "core", "VY7_SPAWN": "UkV18 3,1,1,1",
           "VY7_TERRAIN_CAMERA": "%d,%d,1 %d,%d,100" % (PAD * 2), "VY7_TERRAIN_EYE": "420"}
    run = run_vy7(["-log", "1"], timeout=280, extra_env=env)
    shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
    return run, shots


def reticle(rgb):
    """'L' for the reticle's left colour, 'R' for its right one, '' for anything else."""
    r, g, b = rgb
    if r > 150 and g < 90 and b < 90:
        return "L"
    if b > 150 and r < 90 and g < 90:
        return "R"
    return ""


class ShowcaseVehicleTest(unittest.TestCase):
    def test_effect_nodes_and_reflector_sight(self):
        run, shots = shoot()
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        log = run.stderr
        self.assertIn("Own vehicle UkV18 listed", log)
        # The sample's debris and muzzle-flash models fill the weapon effects' pools.
        self.assertNotIn("Weapon effects: model", log)
        for node in ("tdustl1", "tdustr1"):
            self.assertIn("Vehicle effect treaddust on %s" % node, log)
        self.assertEqual(len(shots), 1, log[-3000:])
        shot = read_bmp(shots[0])
        width, height = shot[2], shot[3]
        cx, cy = width // 2, height // 2
        # Along the centre row the glass reads one run of the left colour, then one of the right,
        # meeting at the centre column.
        row = "".join(reticle(pixel_at(shot, x, cy)) or "." for x in range(cx - width // 8, cx + width // 8))
        runs = [c for i, c in enumerate(row) if c != "." and (i == 0 or row[i - 1] != c)]
        self.assertEqual(runs, ["L", "R"], row)
        meet = cx - width // 8 + row.index("R")
        self.assertLessEqual(abs(meet - cx), 3, row)
        self.assertGreater(row.count("L"), 3, row)
        self.assertGreater(row.count("R"), 3, row)
        # The meeting line runs across the glass: the same a few rows above and below.
        for dy in (-6, 6):
            left, right = pixel_at(shot, cx - 3, cy + dy), pixel_at(shot, cx + 3, cy + dy)
            self.assertEqual((reticle(left), reticle(right)), ("L", "R"), (dy, left, right))


if __name__ == "__main__":
    unittest.main()
