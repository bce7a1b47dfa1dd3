"""The offline supercell build: "-buildsdm -data 1 -datadir <folder>" on a generated source tree
(tools/gen_dtl.py) writes one ".sdm" file per tile of the raster extent and "sdmBuildLog.txt";
tools/read_sdm.py, written from the file layout, reads each back. A layout whose facility names a
CP that no file holds stops the run with its fatal line in the log."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from vy7run import run_vy7

SOURCE = os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
GEN = os.path.join(SOURCE, "tools", "gen_dtl.py")
READ = os.path.join(SOURCE, "tools", "read_sdm.py")
EXTENT = [(x, y) for x in (-27, -26, -25) for y in (209, 210, 211)]


def tile_name(x, y):
    return "%04x_%04x" % (x & 0xFFFF, y & 0xFFFF)


def read_sdm(path, x, y):
    out = subprocess.run([sys.executable, READ, path, str(x), str(y)], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


# The log without what changes from run to run: the start time, the duration and the folders.
def normalised(text, folder):
    text = text.replace(folder, "<folder>")
    text = re.sub(r"\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]", "[<time>]", text)
    text = re.sub(r"build process completed in: \d+ seconds", "build process completed in: <n> seconds", text)
    text = re.sub(r"(Path to the VY7.exe        : |Saved Working Directory    : ).*", r"\1<path>", text)
    text = re.sub(r"Client Version: .*", "Client Version: <version>", text)
    # The pool's models not placed: whatever the client's own start-up loaded.
    text = re.sub(r"(============ Unused Models =============\n=+\n)(?:[^\n]+\n)*", r"\1<models>\n", text)
    return text


class SdmBuild(unittest.TestCase):
    def make_tree(self, kind):
        folder = tempfile.mkdtemp(prefix="vy7_sdmbuild_")
        self.addCleanup(shutil.rmtree, folder, True)
        subprocess.run([sys.executable, GEN, kind, folder], check=True)
        return folder

    def test_tree_builds_every_tile_of_the_extent(self):
        folder = self.make_tree("tree")
        run = run_vy7(["-buildsdm", "-data", "1", "-datadir", os.path.join(folder, "Data")], timeout=240)
        self.assertEqual(run.returncode, 0, run.excerpt())
        built = sorted(os.listdir(os.path.join(folder, "Data", "Terrain")))
        # Every tile of the extent and the default tile; 0000_0000 lies outside the extent.
        self.assertEqual(built, sorted([tile_name(x, y) + ".sdm" for x, y in EXTENT] + ["Default.sdm"]))
        with open(os.path.join(folder, "expected_strat.json")) as f:
            expected = json.load(f)
        for x, y in EXTENT:
            got = read_sdm(os.path.join(folder, "Data", "Terrain", tile_name(x, y) + ".sdm"), x, y)
            self.assertNotIn("error", got, (x, y))
            self.assertEqual(got["strat"], expected if (x, y) == (-26, 210) else [[], [], [], [], []], (x, y))
        with open(os.path.join(folder, "sdmBuildLog.txt")) as f:
            log = normalised(f.read(), folder)
        golden_path = os.path.join(os.path.dirname(__file__), "golden", "sdmBuildLog.txt")
        if os.environ.get("VY7_WRITE_GOLDEN"):  # after a reviewed change of the log
            with open(golden_path, "w") as f:
                f.write(log)
        with open(golden_path) as f:
            golden = f.read()
        self.assertEqual(log, golden)

    def test_a_broken_layout_link_stops_the_run(self):
        folder = self.make_tree("broken")
        run = run_vy7(["-buildsdm", "-data", "1", "-datadir", os.path.join(folder, "Data")], timeout=240)
        self.assertNotEqual(run.returncode, 0, run.excerpt())
        self.assertIn("As described in terrainBuildLog.txt.", run.stderr)
        with open(os.path.join(folder, "sdmBuildLog.txt")) as f:
            log = f.read()
        self.assertIn("fatal error - CP: Stonne Depot. 1/1. facility(-26, 210, 201) refers to non - existent CP!\n",
                      log)
        self.assertIn(" . . . Errors Encountered  ==  Stop.\n", log)
        self.assertFalse(os.listdir(os.path.join(folder, "Data", "Terrain")) if
                         os.path.isdir(os.path.join(folder, "Data", "Terrain")) else [])


if __name__ == "__main__":
    unittest.main()
