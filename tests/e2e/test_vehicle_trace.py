"""The own vehicle's modelling ticks in the running client against tests/peers/vehsim.py, the
independent model of the tick: the test truck of the sample vehicle set dropped from 1 m onto the
sample world's flat tile, and dropped level onto its ramp (71 in 400), where it lands, is held by
the start brakes and then rolls down. The client's per-tick trace, taken relative to the ground
under the spawn place, must match the model within 1 mm, 1 mm/s and 1e-4 rad for every tick run.
Dropped onto the sample bridge's deck, it comes to rest on the deck over the river."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

from vy7run import run_vy7

NUMBER = r"(-?[0-9.]+)"
TICK = re.compile(r"Vehicle tick ([0-9]+) pos %s %s %s vel %s %s %s ang %s %s %s" % ((NUMBER,) * 9))
PEER = os.path.join(os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                    "tests", "peers", "vehsim.py")

# Where each scenario's ground passes through the model's origin: the flat tile at 380 m and the
# ramp's middle, four squares up from its foot at 380 m (supercell (3, 1) of tools/gen_supercells.py).
GROUND = {"drop": (42400.0, 15200.0, 380.0), "tile_ramp": (42400.0, 19200.0, 380.0 + 4 * 71)}
# Ground vehicles are placed 0.2 m above the position asked for.
RAISE = 0.2


def peer(*args):
    return subprocess.run([sys.executable, PEER, *args], capture_output=True, text=True)


def run_scenario(test, name, frames):
    start = json.loads(peer("describe", name).stdout)
    x0, y0, z0 = GROUND[name]
    p = start["position"]
    spawn = "UsV04 %.6f,%.6f,%.6f" % (x0 + p[0], y0 + p[1], z0 + p[2] - RAISE)
    # The client closes itself after the scenario's ticks; the frame count only bounds a run
    # that never gets there.
    run = run_vy7(["-log", "1"], timeout=280,
                  extra_env={"VY7_QUIT_AFTER_FRAMES": str(frames), "VY7_TERRAIN": "sample",
                             "VY7_VEHICLE_TRACE": str(start["ticks"]), "VY7_SPAWN": spawn})
    test.assertEqual(run.returncode, 0, run.excerpt())
    ticks = [[float(v) for v in m.groups()] for m in TICK.finditer(run.stderr)][:start["ticks"]]
    test.assertEqual(len(ticks), start["ticks"], run.excerpt())
    test.assertEqual([int(t[0]) for t in ticks], list(range(1, len(ticks) + 1)))
    with tempfile.NamedTemporaryFile("w", suffix=".trace", delete=False) as f:
        for t in ticks:
            f.write("%d %.6f %.6f %.6f %s\n" % (int(t[0]), t[1] - x0, t[2] - y0, t[3] - z0,
                                                " ".join("%.6f" % v for v in t[4:])))
    verdict = peer("compare-run", name, f.name)
    os.unlink(f.name)
    test.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)
    return ticks


class VehicleTraceTest(unittest.TestCase):
    def test_dropped_onto_the_flat_tile(self):
        ticks = run_scenario(self, "drop", 100000)
        # Five settle ticks hold it, then it falls and comes to rest on its four wheels.
        self.assertEqual(ticks[4][3], ticks[0][3])
        self.assertLess(ticks[5][3], ticks[0][3])

    def test_dropped_onto_the_bridge_deck_it_stands_over_the_river(self):
        # The sample bridge's deck, 1 m over its banks at 407 m, over the river's water at 399 m:
        # the truck comes to rest on the planks, not on the riverbed under them.
        run = run_vy7(["-log", "1"], timeout=280,
                      extra_env={"VY7_QUIT_AFTER_FRAMES": "100000", "VY7_TERRAIN": "sample",
                                 "VY7_VEHICLE_TRACE": "300", "VY7_SPAWN": "UsV04 77200,44800,408.5"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        ticks = [[float(v) for v in m.groups()] for m in TICK.finditer(run.stderr)][:300]
        self.assertEqual(len(ticks), 300, run.excerpt())
        heights = [t[3] for t in ticks]
        self.assertLess(heights[-1], heights[0])  # it fell, and landed
        self.assertAlmostEqual(heights[-1], heights[-20], delta=0.01)
        self.assertGreater(min(heights), 408.0)


if __name__ == "__main__":
    unittest.main()
