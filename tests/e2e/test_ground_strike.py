"""An aircraft flown into the ground in the running client meets it on its airframe: spawned
offline over the flat test ground nose down, it dives into the ground at some 25 m/s and comes to
rest on the surface; dropped onto a wing tip, the wing holds it up. Neither sinks into the terrain
(which the client's terrain check reports once the aircraft lies 20 m under it), as an aircraft
touching the ground only through its wheels, straight under them, did."""
import re
import unittest

from vy7run import SMALL_WINDOW, run_vy7_until

NUM = r"(-?[0-9.]+|nan)"
TICK = re.compile(r"Vehicle tick ([0-9]+) pos %s %s %s vel %s %s %s" % ((NUM,) * 6))
# The flat test ground (tools/gen_supercells.py) and a place in its middle.
GROUND = 380.0
AT = (43200.0, 16000.0)


class GroundStrikeTest(unittest.TestCase):
    def fall(self, height, pitch, roll):
        """The fighter's ticks, spawned at height over the ground heading north-east with the
        pitch (positive nose down) and roll, until 14 s of game time or the terrain check."""
        spawn = "UsV28 %.1f,%.1f,%.1f,0.5,%.2f,%.2f" % (AT[0], AT[1], GROUND + height, pitch, roll)
        run = run_vy7_until(["-log", "1"] + SMALL_WINDOW,
                            lambda line: "Vehicle tick 700 " in line or "under the terrain" in line, timeout=280,
                            extra_env={"VY7_TERRAIN": "sample", "VY7_SPAWN": spawn, "VY7_VEHICLE_TRACE": "1",
                                       "VY7_DEBUG_MESSAGES": "1"})
        self.assertNotIn("Sanitizer", run.stderr)
        ticks = [[float(v) for v in m.groups()] for m in TICK.finditer(run.stderr)]
        self.assertGreater(len(ticks), 100, run.excerpt())
        return run.stderr, ticks

    def test_a_dive_or_a_fall_onto_a_wing_ends_on_the_ground(self):
        # (what, height above the ground, pitch, roll, how fast it must come down at the least)
        for what, height, pitch, roll, sink in (("diving", 60, 1.45, 0.0, 15), ("on a wing", 5.5, 0.0, 1.5, 2)):
            with self.subTest(what):
                log, ticks = self.fall(height, pitch, roll)
                self.assertFalse("Vehicle under the terrain" in log, ticks[-5:])
                fastest = max(-t[6] for t in ticks)
                self.assertGreater(fastest, sink, "came down at no more than %.1f m/s" % fastest)
                # Its origin lies within the airframe: never more than a metre or so under the
                # ground while the airframe meets it.
                lowest = min(t[3] for t in ticks)
                self.assertGreater(lowest, GROUND - 1.5, "its origin %.1f m under the ground" % (GROUND - lowest))
                # Down on its airframe by the end: a fighter that came down on a wing may still
                # stand or rock on that wing's tip (5 m out) at the last tick, however the frames fell.
                self.assertLess(ticks[-1][3], GROUND + 8, "still in the air")


if __name__ == "__main__":
    unittest.main()
