"""The infantry data load of the trooper start-up, from the generated sample archive."""
import unittest

from vy7run import run_vy7
from test_session import assert_in_order


class InfantryDataTest(unittest.TestCase):
    def test_offline_start_loads_the_infantry_files_and_runs_on(self):
        run = run_vy7(["-log", "1"])
        self.assertEqual(run.returncode, 0, run.excerpt())
        assert_in_order(self, run.stderr, [
            "Blend type bits used = 20",
            "tslLoadBlendSets: no skeleton TPS\\Inf_BaseSkeleton; no blends loaded",
            "Data file kar98k.txt is still using old convDistN, consider updating with startConvDists/incConvDists",
            "Unidentified key/value pair in weapon file kar98k.txt .. plantedUnknownKey = 1",
            "Unknown hash: 'plantedUnknownKey' : ",
            "[rnmainInit]",
            "[tslAnimKill]",
            "[rnmainKill]",
        ])
        self.assertNotIn("Unable to open weapon file", run.stderr)
        self.assertEqual(run.stderr.count("Unknown hash:"), 1, run.excerpt())


if __name__ == "__main__":
    unittest.main()
