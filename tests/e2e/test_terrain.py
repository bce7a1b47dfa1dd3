"""Terrain streaming under the X server: the client flies a scripted camera over the generated
8 x 8-supercell sample world (one step east, then a jump) and the window follows it."""
import re
import unittest

from vy7run import SMALL_WINDOW, run_vy7

# Centre of supercell (1, 1), east into (2, 1), held, then a jump to (6, 6), held.
PATH = "19200,19200,1 32000,19200,150 32000,19200,300 83200,83200,1 83200,83200,300"


class TerrainTest(unittest.TestCase):
    def test_camera_path_moves_and_warps_the_window(self):
        run = run_vy7(["-log", "1"] + SMALL_WINDOW, timeout=280, extra_env={
            "VY7_QUIT_AFTER_FRAMES": "800", "VY7_TERRAIN": "sample", "VY7_TERRAIN_CAMERA": PATH})
        self.assertEqual(run.returncode, 0, run.stderr[-4000:])
        log = run.stderr
        self.assertNotIn("Sanitizer", log)
        steps = [
            "Terrain camera path of 5 points",
            "Force reload of all cells, Out of range supercell became center square (0001_0001)",
            "State added to queue 0 in trnldrStartLoadingFirstHalf for supercell 0",
            "Warping to new terrain location",
            "State TRN_STATE_LOAD_FILE finished for supercell 0",
            "State TRN_STATE_LOAD_DONE finished for supercell 0",
            # the one-step move east keeps the records: only the new column is read
            "State added to queue 0 in trnldrStartUnloadingSecondHalf for supercell 4",
            "State added to queue 0 in trnldrStartUnloadingFirstHalf for supercell 5",
            "State added to queue 1 in trnldrStartLoadingFirstHalf for supercell 4",
            "State added to queue 0 in trnldrStartLoadingSecondHalf for supercell 8 at (3, 2)",
            "State TRN_STATE_UNLOAD_OTHERS finished for supercell 4",
            "Loading supercell 4 file Terrain\\0004_0003.sdm",
            "Force reload of all cells, Out of range supercell became center square (0006_0006)",
            "Warping to new terrain location",
            "Loading supercell 12 file Terrain\\0006_0006.sdm",
            "Terrain camera path finished at (83200, 83200)",
            "Terrain slots idle at shutdown: 25 of 25",
            "[trnmainKill]",
        ]
        at = 0
        for text in steps:
            found = log.find(text, at)
            self.assertNotEqual(found, -1, "%r missing after position %d" % (text, at))
            at = found + len(text)
        # One move between the warps: no reload of the slots that stayed.
        self.assertEqual(log.count("Warping to new terrain location"), 2)
        self.assertEqual(len(re.findall(r"trnldrStartUnloadingSecondHalf for supercell", log)), 5)
        self.assertNotIn(" failed", log.replace("Sanitizer", ""))


if __name__ == "__main__":
    unittest.main()
