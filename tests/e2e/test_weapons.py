"""Weapons at start-up: the client, offline on the generated sample set, reads the ammunition, the
ballistics chart and the weapon files while it shows "loading.weapons"; a set without the chart
says so once and goes on running."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_archives import pack, sample_copy
from vy7run import run_vy7


class WeaponsTest(unittest.TestCase):
    def test_sample_set_reads_chart_and_weapon_files(self):
        run = run_vy7(["-log", "1"], extra_env={"VY7_QUIT_AFTER_FRAMES": "3"})
        self.assertEqual(run.returncode, 0, run.stderr[-4000:])
        log = run.stderr
        self.assertIn("Loading status loading.weapons", log)
        self.assertIn("WEAP weapons read: 8 weapon types, 15 ammunition types", log)
        self.assertNotIn("Can't find ballistics chart", log)
        self.assertNotIn("Can't find data/vehicles/weapons.txt file!", log)
        weapons = log.split("loading.weapons", 1)[1].split("weapons read:", 1)[0]
        self.assertNotIn(" not found", weapons)
        self.assertNotIn("in file vehicles\\weapons\\", log)
        self.assertGreater(log.find("[gmlpMainKill] End"), log.find("loading.weapons"))
        self.assertNotIn("AddressSanitizer", log)

    def test_without_the_chart_it_says_so_and_runs(self):
        tree = tempfile.mkdtemp(prefix="vy7veh_")
        subprocess.run([sys.executable,
                        os.path.join(os.environ["VY7_SOURCE_DIR"], "tools", "gen_vehdata.py"), tree, "--types", "40"],
                       check=True, capture_output=True)
        for root, _, files in os.walk(tree):
            for f in files:
                if f.lower() == "mcg1.txt":
                    os.remove(os.path.join(root, f))
        folder = sample_copy(leave_out=("vehdata.vy7",))
        pack(os.path.join(folder, "vehdata.vy7"), tree)
        run = run_vy7(["-log", "1"], extra_env={"VY7_ARCHIVE_DIR": folder})
        shutil.rmtree(tree, ignore_errors=True)
        self.assertEqual(run.returncode, 0, run.stderr[-4000:])
        self.assertEqual(run.stderr.count("Can't find ballistics chart vehicles\\mcg1.txt"), 1, run.stderr[-4000:])
        self.assertIn("[gmlpMainKill] End", run.stderr)


if __name__ == "__main__":
    unittest.main()
