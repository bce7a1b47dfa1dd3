"""The own vehicle's modelling ticks on the sample world's ramp against tests/peers/vehsim.py (see
test_vehicle_trace.py): the test truck dropped level from 1 m onto the ramp (71 in 400) lands,
pitches with it, is held by the start brakes and then rolls down."""
import unittest

from test_vehicle_trace import run_scenario


class VehicleRampTraceTest(unittest.TestCase):
    def test_dropped_onto_the_ramp(self):
        ticks = run_scenario(self, "tile_ramp", 100000)
        # Landed and pitched with the ramp; once the start brakes let go it rolls down (-y).
        self.assertAlmostEqual(ticks[48][8], -0.1757, delta=0.002)
        self.assertLess(ticks[199][2], ticks[48][2] - 1.0)


if __name__ == "__main__":
    unittest.main()
