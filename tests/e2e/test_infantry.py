"""The infantry data load of the trooper start-up, from the generated sample archive."""
import unittest

from vy7run import run_vy7
from test_session import assert_in_order


class InfantryDataTest(unittest.TestCase):
    def test_offline_start_loads_the_infantry_files_and_runs_on(self):
        run = run_vy7(["-log", "1"])
        self.assertEqual(run.returncode, 0, run.excerpt())
        # The timing file's bad bone assignments, the blend table on the sample skeleton, then the
        # first-person data.
        assert_in_order(self, run.stderr, [
            "Bad data passed to fpTPSDataReadHitLocation .. >39 0<",
            "Bad data passed to fpTPSDataReadHitLocation .. >x y<",
            "Blend type bits used = 20",
            "Data file kar98k.txt is still using old convDistN, consider updating with startConvDists/incConvDists",
            "Unidentified key/value pair in weapon file kar98k.txt .. plantedUnknownKey = 1",
            "Unknown hash: 'plantedUnknownKey' : ",
            "[rnmainInit]",
            "[tslAnimKill]",
            "[rnmainKill]",
        ])
        for absent in ("no skeleton", "ERROR loading blend", "Failed to load animation", "Unable to open weapon file"):
            self.assertNotIn(absent, run.stderr)
        self.assertEqual(run.stderr.count("Unknown hash:"), 1, run.excerpt())


if __name__ == "__main__":
    unittest.main()
