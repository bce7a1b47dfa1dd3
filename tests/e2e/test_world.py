"""The object world under the X server: started with the session, stopped with it, nothing leaked;
the world script's models and terrain, and models rebuilt from their OpenFlight source once."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from vy7run import make_home, run_vy7

# The sample world script with the OpenFlight crate (no MDL beside it) and the sample terrain.
SCRIPT = """// World script of the end-to-end test.
loadmodel,terrain\\bld\\crate
loadmodel,terrain\\cp\\tower
loadmodel,terrain\\bld\\fltcrat
loadterrain,sample,0.0,0.0
staticlights,1

section,cp
define,"Tower Hill",1.5,12,1
section
"""


def world_archives(script):
    """The sample archives with the sample world replaced by one running the given script."""
    build, source = os.environ["VY7_BUILD_DIR"], os.environ["VY7_SOURCE_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7world_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "world.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7worldtree_")
    shutil.copytree(os.path.join(source, "data", "sample", "world"), tree, dirs_exist_ok=True)
    with open(os.path.join(tree, "rivizOri.csv"), "w") as f:
        f.write(script)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "worldtest.vy7"), tree],
                   check=True, capture_output=True)
    return folder


class WorldTest(unittest.TestCase):
    def test_offline_session_starts_and_stops_its_object_world(self):
        run = run_vy7(["-log", "1"], extra_env={"VY7_QUIT_AFTER_FRAMES": "3"})
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Completed ddpInit", run.stderr)  # the window opened, so the session ran
        at = 0
        for tag in ("[obmainInit]", "[rnmainInit]", "[obmainKill]", "[rnmainKill]"):
            found = run.stderr.find(tag, at)
            self.assertNotEqual(found, -1, "%r missing after position %d:\n%s" % (tag, at, run.stderr))
            at = found + len(tag)
        self.assertEqual(run.stderr.count("[obmainInit]"), 1, run.stderr)
        self.assertEqual(run.stderr.count("[obmainKill]"), 1, run.stderr)
        self.assertNotIn("LeakSanitizer", run.stderr)
        self.assertNotIn("AddressSanitizer", run.stderr)

    def test_sample_world_script_runs_and_loads_its_models(self):
        run = run_vy7(["-log", "1"], extra_env={"VY7_QUIT_AFTER_FRAMES": "3"})
        self.assertEqual(run.returncode, 0, run.stderr)
        # The sample script's last command before its section ran, so every line before it did.
        self.assertIn('world command "staticlights" not supported', run.stderr)
        self.assertNotIn("could not be loaded", run.stderr)
        self.assertNotIn("World script", run.stderr)
        self.assertNotIn("unusable", run.stderr)

    def test_missing_model_is_rebuilt_once_then_read_from_the_cache_and_the_terrain_starts(self):
        archives = world_archives(SCRIPT)
        home = make_home()
        os.makedirs(os.path.join(home, "cache"))
        env = {"VY7_ARCHIVE_DIR": archives, "VY7_QUIT_AFTER_FRAMES": "3",
               "VY7_TERRAIN_CAMERA": "19200,19200,1", "XDG_CACHE_HOME": os.path.join(home, "cache")}
        cached = os.path.join(home, "cache", "MorvZoduve", "mdl", "terrain", "bld", "fltcrat.mdl")

        first = run_vy7(["-log", "1"], home=home, extra_env=env)
        self.assertEqual(first.returncode, 0, first.stderr[-4000:])
        self.assertIn("Rebuilt %s from terrain/bld/fltcrat.flt" % cached, first.stderr)
        self.assertEqual(first.stderr.count("Rebuilt "), 1, first.stderr)  # crate and tower come as MDL
        self.assertTrue(os.path.isfile(cached))
        stamp = os.stat(cached).st_mtime_ns
        with open(cached, "rb") as f:
            image = f.read()

        second = run_vy7(["-log", "1"], home=home, extra_env=env)
        self.assertEqual(second.returncode, 0, second.stderr[-4000:])
        self.assertNotIn("Rebuilt ", second.stderr)
        self.assertEqual(os.stat(cached).st_mtime_ns, stamp)  # read, not written again
        with open(cached, "rb") as f:
            self.assertEqual(f.read(), image)

        for run in (first, second):
            log = run.stderr
            for bad in ("could not be loaded", "World script", "unusable", "Sanitizer", "Error loading FLT file"):
                self.assertNotIn(bad, log)
            # The terrain's own start-up failure (the effects' ambience may not start on the sample data).
            self.assertNotRegex(log, r"[Tt]errain \S+ did not start")
            # "loadterrain" started the sample terrain through the terrain's own start-up, under the
            # scripted camera, and the session stopped it again.
            at = 0
            for text in ("Terrain camera path of 1 points",
                         "Force reload of all cells, Out of range supercell became center square (0001_0001)",
                         'world command "staticlights" not supported',
                         "[trnmainKill]"):
                found = log.find(text, at)
                self.assertNotEqual(found, -1, "%r missing after position %d:\n%s" % (text, at, log[-4000:]))
                at = found + len(text)


if __name__ == "__main__":
    unittest.main()
