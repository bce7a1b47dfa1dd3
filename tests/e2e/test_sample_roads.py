"""The sample set's vehicle roads in the running client: spawned offline into the truck, an aircraft
at the test town's air spawn and the boat, the log names no missing text key, texture, material,
data file or type, nor does the take-off; the aircraft comes to rest on its wheels at the spawn's ground height, not in
it, takes off down the flat ground and climbs; and the tank's crew, spawned at the town's
ground-vehicle spawn, sees the target wall ahead."""
import glob
import os
import re
import shutil
import unittest

from test_drawn_models import pixel_at
from test_sample_complete import holes
from test_scene import read_bmp
from vy7run import SHOT_WINDOW, SMALL_WINDOW, PrivateX, run_vy7, run_vy7_until

ROADS = [
    # The truck at the town's ground-vehicle spawn, a fighter at its air spawn, the boat on the
    # flat test ground (the sample world has no sea spawn).
    ("truck", "UsV04 3,1,5,1", "Own vehicle UsV04 listed"),
    ("aircraft", "UsV28 3,1,8,1", "Own vehicle UsV28 listed"),
    ("boat", "DeV05 43200,16500,380,0", "Own vehicle DeV05 listed"),
]
# The flat test ground's height and how far the aircraft's wheel bottoms lie under its origin
# (tools/gen_vehdata.py, MAIN_WHEELS).
GROUND = 380.0
WHEELS_BELOW = 1.8 + 0.35
TICK = re.compile(r"Vehicle tick 1 pos (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)")
ANY_TICK = re.compile(r"Vehicle tick ([0-9]+) pos (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)")
CLIMB = 100.0


def is_wall(p):
    """The target wall's vertex colour (orange) as the sample light draws it: neither the sky's
    blue nor the ground's green."""
    r, g, b = p
    return r > 80 and r > g + 35 and r > b + 60


class SampleRoadsTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
    def test_the_vehicle_roads_find_every_file_and_text(self):
        for name, spawn, ready in ROADS:
            with self.subTest(road=name):
                server = PrivateX()
                try:
                    run = run_vy7_until(["-log", "1", *SMALL_WINDOW], lambda line: ready in line, linger=4, extra_env={
                        "DISPLAY": server.display, "VY7_SPAWN": spawn, "VY7_DEBUG_MESSAGES": "1"})
                finally:
                    server.close()
                self.assertIn(ready, run.stderr, run.excerpt())
                self.assertEqual(holes(run.stderr), [], name)
                self.assertNotIn("Sanitizer", run.stderr)

    def test_an_aircraft_at_the_air_spawn_stands_on_its_wheels(self):
        run = run_vy7(["-log", "1"] + SMALL_WINDOW, timeout=200, extra_env={
            "VY7_QUIT_AFTER_FRAMES": "20", "VY7_SPAWN": "UsV28 3,1,8,1", "VY7_VEHICLE_TRACE": "1"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Cannot find strat spawn object", run.stderr)
        first = TICK.search(run.stderr)
        self.assertIsNotNone(first, run.excerpt())
        x, y, z = (float(v) for v in first.groups())
        # At the air spawn's pad, its wheels on the ground: the origin as far above it as they are
        # under the origin.
        self.assertAlmostEqual(x, 42600.0, delta=0.5)
        self.assertAlmostEqual(y, 17400.0, delta=0.5)
        self.assertAlmostEqual(z, GROUND + WHEELS_BELOW, delta=0.05)

    def test_a_fighter_takes_off_from_the_air_spawn_and_climbs(self):
        # Offline the spawn starts the automatic take-off (on unless the player turns it off) with
        # the fighter's own autopilot speeds; the trace logs each tick's place. The take-off takes
        # its game time whatever the frame rate: 20 frames a second leave the processor to others.
        climbed = []

        def high(line):
            m = ANY_TICK.search(line)
            if m and float(m.group(4)) > GROUND + WHEELS_BELOW + CLIMB:
                climbed.append(line)
            return bool(climbed)

        run = run_vy7_until(["-log", "1"] + SMALL_WINDOW, high, timeout=280, extra_env={
            "VY7_TERRAIN": "sample", "VY7_SPAWN": "UsV28 3,1,8,1", "VY7_VEHICLE_TRACE": "1",
            "VY7_MIN_FRAME_MS": "50", "VY7_DEBUG_MESSAGES": "1"})
        self.assertTrue(climbed, run.excerpt())
        # The take-off's own notices (the gear coming up) find their texts like the rest of the road.
        self.assertEqual(holes(run.stderr), [])
        self.assertNotIn("Vehicle under the terrain", run.stderr)
        self.assertNotIn("Sanitizer", run.stderr)
        ticks = [[float(v) for v in m.groups()[1:]] for m in ANY_TICK.finditer(run.stderr)]
        x0, y0, _ = ticks[0]
        rest = ticks[min(250, len(ticks) - 1)][2]
        # It came to rest on its wheels, rolled south along the strip's axis on the flat ground and
        # lifted off, then climbed 100 m over the ground it rolled on.
        self.assertAlmostEqual(rest, GROUND + WHEELS_BELOW, delta=1.0)
        on_ground = [p for p in ticks if p[2] < rest + 3]
        self.assertLess(max(abs(p[0] - x0) for p in on_ground), 40, "the roll strayed from the strip's axis")
        self.assertLess(on_ground[-1][1], y0 - 300, "lifted off without a take-off roll")
        self.assertGreater(ticks[-1][2], rest + 100)

    def test_the_tank_crew_sees_the_target_wall_ahead(self):
        env = {"VY7_QUIT_AFTER_FRAMES": "90", "VY7_SCREENSHOT_AT_FRAME": "80", "VY7_TERRAIN": "sample",
               "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_SPAWN": "DeV02 3,1,5,1"}
        run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.excerpt())
        shot = read_bmp(shots[0])
        width, height = shot[2], shot[3]
        # The wall (40 m wide, 12 m up, 100 m ahead) fills the middle of the view from the ground
        # to a little above the horizon, with sky over it and the open ground left and right of
        # it: not the hull's inside, which would be orange all over.
        middle = [pixel_at(shot, int(width * fx), y) for fx in (0.45, 0.5, 0.55)
                  for y in range(int(height * 0.3), int(height * 0.6))]
        self.assertGreater(sum(is_wall(p) for p in middle), len(middle) // 4, middle[::20])
        sky = [pixel_at(shot, x, y) for x in range(0, width, 8) for y in range(0, height // 10)]
        self.assertFalse(any(is_wall(p) for p in sky), [p for p in sky if is_wall(p)][:3])
        sides = [pixel_at(shot, int(width * fx), y) for fx in (0.02, 0.98)
                 for y in range(int(height * 0.3), int(height * 0.6))]
        self.assertFalse(any(is_wall(p) for p in sides), [p for p in sides if is_wall(p)][:3])


if __name__ == "__main__":
    unittest.main()
