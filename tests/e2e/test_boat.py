"""The sample boat floats: spawned offline a metre and a half over the water, on the sample
river (its level water is the terrain's own face) and on the ford (a water object over the river's
bed), it drops onto the water, comes to rest on its hull's floats and stays at its water line, its
logged height (its centre of gravity) neither sinking nor bobbing, for ten seconds of game time.
From its bridge the river ahead shows water and the ship's bow, no tuft of grass on the water: the
terrain's ground under the river's water tiles takes grass, the water doesn't."""
import glob
import os
import re
import sys
import unittest

from test_drawn_models import pixel_at
from test_flight_model import built_file, component_sections
from test_grass import is_tuft
from test_scene import read_bmp
from vy7run import SHOT_WINDOW, SMALL_WINDOW, run_vy7, run_vy7_until

sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", "../.."), "tools"))
import gen_supercells  # noqa: E402  (the river's and the ford's water)
import gen_vehdata  # noqa: E402  (the ship's water line)

BOAT = "DeV05"  # the sample set's destroyer
NUM = r"(-?[0-9.]+|nan|-?inf)"
TICK = re.compile(r"Vehicle tick ([0-9]+) pos %s %s %s vel %s %s %s" % ((NUM,) * 6))
SETTLED, LAST = 200, 700  # ticks of 20 ms: four seconds to come to rest, then ten afloat


def centre_of_gravity_height():
    """How far the boat's centre of gravity lies above its origin, from its component file."""
    path = built_file("%s.cmp" % BOAT.lower())
    with open(path, errors="replace") as f:
        masses = [(float(k["mass"]), float(k.get("z", 0))) for _, k in component_sections(f.read()) if "mass" in k]
    return sum(m * z for m, z in masses) / sum(m for m, _ in masses)


def waters():
    """(what, x, y, surface height) of the two kinds of water the sample world holds."""
    river_x, river_y = gen_supercells.RIVER_POST * 400, 60 * 400
    ford_x, ford_y = gen_supercells.FORD_AT
    return [("river", river_x, river_y, float(gen_supercells.post_height(gen_supercells.RIVER_POST, 60))),
            ("ford", ford_x, ford_y, float(gen_supercells.ford_level()))]


class BoatTest(unittest.TestCase):
    def test_the_boat_floats_at_its_water_line_on_the_river_and_on_the_ford(self):
        cg = centre_of_gravity_height()
        for what, x, y, level in waters():
            with self.subTest(water=what):
                run = run_vy7_until(["-log", "1"] + SMALL_WINDOW, lambda line: "Vehicle tick %d " % LAST in line,
                                    timeout=280, extra_env={
                                        "VY7_TERRAIN": "sample", "VY7_SPAWN": "%s %d,%d,%g" % (BOAT, x, y, level),
                                        "VY7_VEHICLE_TRACE": "1"})
                self.assertNotIn("Sanitizer", run.stderr)
                ticks = {int(m.group(1)): [float(v) for v in m.groups()[1:]] for m in TICK.finditer(run.stderr)}
                self.assertIn(LAST, ticks, run.excerpt())
                afloat = [ticks[t] for t in range(SETTLED, LAST + 1)]
                # Its origin at the water line over the surface, the floats pressed a little into
                # the water under the ship's weight; so its centre of gravity too, whatever tick.
                line = level + gen_vehdata.SHIP_WATER_LINE + cg
                heights = [p[2] for p in afloat]
                self.assertLess(max(abs(z - line) for z in heights), 0.3, (what, line, min(heights), max(heights)))
                # At rest there: no sinking, no bobbing, no drift.
                self.assertLess(max(heights) - min(heights), 0.05, what)
                self.assertLess(max(abs(p[5]) for p in afloat), 0.1, what)
                self.assertLess(max(abs(p[0] - x) + abs(p[1] - y) for p in afloat), 1.0, what)
                self.assertNotIn("Vehicle under the terrain", run.stderr)

    def test_no_grass_grows_on_the_river_round_the_ship(self):
        # Its radial clutter asks for tufts all round it; by the sixtieth frame hundreds are placed.
        run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env={
            "VY7_QUIT_AFTER_FRAMES": "64", "VY7_SCREENSHOT_AT_FRAME": "60", "VY7_TERRAIN": "sample",
            "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_SPAWN": "%s 77200,24000,340" % BOAT})
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.excerpt())
        shot = read_bmp(shots[0])
        width, height = shot[2], shot[3]
        # The banks lie at the horizon, 800 m off; below them the view is the river and the bow.
        below = [pixel_at(shot, x, y) for y in range(int(height * 0.58), height, 2) for x in range(0, width, 2)]
        water = [p for p in below if p[2] > p[0] + 20 and p[2] >= p[1]]
        self.assertGreater(len(water), len(below) // 3, "no river under the ship's bow")
        self.assertEqual(sum(is_tuft(p) for p in below), 0, "grass on the river's water")


if __name__ == "__main__":
    unittest.main()
