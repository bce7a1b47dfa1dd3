"""A wreck's hulk flies as a body of the physics world, in the running client: offline, others'
tanks (the sample set's tank of tools/gen_vehdata.py) stand in front of the rifleman, their host
records (VY7_REMOTES) carrying the tank's "hulk" state, so each is shown as its wreck the frame it
arrives and its hulk is thrown up as a damage body. On the sample ground each comes down and lies
on the ground under it long before its thirty seconds are up; in the sample river's ford
(tools/gen_supercells.py) each meets the water's surface, falls through it, and is gone one second
after it last met the water. The log gives each body's launch, where it met water, where it came to rest (its lowest
point and the ground under it) and its end."""
import math
import os
import re
import sys
import unittest

from vy7run import SMALL_WINDOW, run_vy7_until

sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", "../.."), "tools"))
import gen_supercells as gen  # noqa: E402  (the ford's place and height)
import gen_vehdata  # noqa: E402  (the tank's type id)

N = r"(-?[0-9.]+|nan)"
BODY = r"Damage body hulk of vehicle index ([0-9]+) "
LAUNCHED = re.compile(BODY + r"launched at \(%s, %s, %s\), %s m/s, ([0-9]+) geoms, its bottom at %s" % ((N,) * 5))
WATER = re.compile(BODY + r"meets water at \(%s, %s, %s\), %s m/s, (-?[0-9]+) ms after its launch, its end "
                   r"(-?[0-9]+) ms on" % ((N,) * 4))
REST = re.compile(BODY + r"at rest: lowest point \(%s, %s, %s\), ground %s, touched 0x([0-9a-f]+), (-?[0-9]+) ms "
                  r"after its launch, (-?[0-9]+) ms before its end" % ((N,) * 4))
ENDS = re.compile(BODY + r"ends at \(%s, %s, %s\), (-?[0-9]+) ms after its launch" % ((N,) * 3))
WRECK = re.compile(r"Vehicle index ([0-9]+) \S+ is a wreck")
GROUND_BIT, WATER_BIT = 0x2, 0x10
LIFETIME, WATER_LIFETIME = 30000, 1000  # ms: from its launch; from its meeting water

FIELD = (43600, 15200, 380)  # open ground of the sample world, level round here
FORD_SURFACE = gen.ford_level()
FORD = (gen.FORD_AT[0], gen.FORD_AT[1], FORD_SURFACE + 1)


def by_index(pattern, log):
    return {int(m.group(1)): m for m in pattern.finditer(log)}


def road(at, count, until):
    """The rifleman at `at` with `count` wrecked tanks in front of him, until `until`(log) holds."""
    seen = []

    def test(line):
        seen.append(line)
        return until("".join(seen))

    return run_vy7_until(["-log", "1"] + SMALL_WINDOW, test, timeout=280, extra_env={
        "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1", "VY7_SPAWN": "UkV06 %d,%d,%d" % at,
        "VY7_REMOTES": "%s:hulk %d" % (gen_vehdata.TANK_ID, count), "SDL_AUDIODRIVER": "dummy"})


class HulkBodyTest(unittest.TestCase):
    def launched(self, run, count):
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        launches = by_index(LAUNCHED, run.stderr)
        self.assertEqual(sorted(launches), sorted(by_index(WRECK, run.stderr)), run.excerpt())
        self.assertEqual(len(launches), count, run.excerpt())
        for index, m in launches.items():
            # Launched where the wreck stands (25 m in front of him), its hull and turret the
            # body's geoms, their bottom at the wreck's place, not under it.
            z = float(m.group(4))
            self.assertGreater(int(m.group(6)), 0, m.group(0))
            self.assertAlmostEqual(float(m.group(7)), z, delta=0.05, msg=m.group(0))
        return launches

    def test_on_the_ground_each_comes_to_rest_on_the_ground_under_it(self):
        count = 2
        run = road(FIELD, count, lambda log: len(REST.findall(log)) >= count or len(ENDS.findall(log)) >= count)
        launches = self.launched(run, count)
        rests = by_index(REST, run.stderr)
        self.assertEqual(sorted(rests), sorted(launches), run.excerpt())
        self.assertEqual(by_index(WATER, run.stderr), {})
        for index, m in rests.items():
            with self.subTest(index=index):
                start = [float(v) for v in launches[index].groups()[1:4]]
                low = [float(v) for v in m.groups()[1:4]]
                ground = float(m.group(5))
                # It lies on the ground: its lowest point within 0.1 m of the ground under it, not
                # hanging over it nor pressed into it by its weight.
                self.assertGreater(low[2], ground - 0.1, m.group(0))
                self.assertLess(low[2], ground + 0.1, m.group(0))
                self.assertTrue(int(m.group(6), 16) & GROUND_BIT, m.group(0))
                # Thrown up by a few metres a second, it comes down near where it stood.
                self.assertLess(math.hypot(low[0] - start[0], low[1] - start[1]), 10, (low, start))
                # At rest within seconds, long before its end.
                self.assertLess(int(m.group(7)), 10000, m.group(0))
                self.assertGreater(int(m.group(8)), LIFETIME - 10000 - 500, m.group(0))

    def test_in_the_ford_each_meets_the_water_and_is_gone_a_second_later(self):
        count = 1
        run = road(FORD, count, lambda log: len(ENDS.findall(log)) >= count)
        launches = self.launched(run, count)
        ends = by_index(ENDS, run.stderr)
        self.assertEqual(sorted(ends), sorted(launches), run.excerpt())
        for index in launches:
            with self.subTest(index=index):
                # Each meeting with the water sets its end a second on (at most every 200 ms, while
                # it goes on through the water faster than it holds a body).
                meetings = [w for w in WATER.finditer(run.stderr) if int(w.group(1)) == index]
                self.assertTrue(meetings, run.excerpt())
                m = meetings[0]
                at = [float(v) for v in m.groups()[1:4]]
                # It first meets the ford's surface, in the ford, faster than water holds a body.
                self.assertLess(max(abs(at[0] - gen.FORD_AT[0]), abs(at[1] - gen.FORD_AT[1])), gen.FORD_HALF, at)
                self.assertAlmostEqual(at[2], FORD_SURFACE, delta=0.1, msg=m.group(0))
                self.assertGreater(float(m.group(5)), 1.0, m.group(0))
                times = [int(w.group(6)) for w in meetings]
                for w in meetings:
                    self.assertEqual(int(w.group(7)), WATER_LIFETIME, w.group(0))
                    self.assertGreater(float(w.group(5)), 1.0, w.group(0))
                self.assertTrue(all(b - a > 200 for a, b in zip(times, times[1:])), times)
                # Let through, it is gone a second after it last met the water, not thirty after
                # its launch.
                met, end = times[-1], int(ends[index].group(5))
                self.assertGreaterEqual(end - met, WATER_LIFETIME, (times, end))
                self.assertLess(end - met, WATER_LIFETIME + 500, (times, end))
                self.assertLess(end, LIFETIME // 2, ends[index].group(0))


if __name__ == "__main__":
    unittest.main()
