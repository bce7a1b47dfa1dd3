"""Vehicle definitions at start-up: the client, offline on the generated sample set packed in an
archive, reads the weapon tables, then the vehicle catalogue, logs each missing per-vehicle file
once and goes on running."""
import re
import unittest

from vy7run import run_vy7


class VehDataTest(unittest.TestCase):
    def test_offline_start_reads_weapon_tables_then_catalogue(self):
        run = run_vy7(["-log", "1"], extra_env={"VY7_QUIT_AFTER_FRAMES": "3"})
        self.assertEqual(run.returncode, 0, run.stderr[-4000:])
        log = run.stderr
        weap = log.find("WEAP weapon tables read: 37 entries")
        cat = log.find("Vehicle catalogue read: 40 types")
        self.assertNotEqual(weap, -1, log[-4000:])
        self.assertNotEqual(cat, -1, log[-4000:])
        self.assertLess(weap, cat)
        self.assertNotIn("Weapon Lists did not initialize", log)
        # The generated set leaves out every sixth type's loadout file, and the vehicle file (so the
        # component file) of every eleventh: each is logged once.
        missing = re.findall(r"Can't find Loadout file (\S+) for vehicle (\S+)", log)
        self.assertEqual(sorted(v for _, v in missing), ["DeV05", "DeV11", "DeV17", "DeV23", "DeV29", "DeV35"])
        self.assertEqual(len(set(missing)), len(missing))
        cmp = re.findall(r"_ReadComponentFiles: Can't open component file: (\S+)", log)
        self.assertEqual(len(cmp), len(set(cmp)))
        self.assertTrue(any("UsV10.xml" in p for p in cmp), cmp)
        # It went on: the session ran its frames and closed.
        self.assertIn("Completed ddpInit", log)
        self.assertGreater(log.find("[gmlpMainKill] End"), cat)
        self.assertNotIn("AddressSanitizer", log)


if __name__ == "__main__":
    unittest.main()
