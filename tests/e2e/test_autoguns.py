"""Automatic guns under the X server: offline over the generated sample world, the client reads
the gun types at terrain start-up, makes the gun of the gun pit in supercell (1, 1) when the pit
is placed, removes it when the camera jumps away and the cell goes, and finds none left when the
terrain stops."""
import unittest

from vy7run import run_vy7

# Beside the gun pit of supercell (1, 1), held, then a jump (the time starts again) to (6, 6), held.
PATH = "19200,19200,1 19200,19200,150 83200,83200,1 83200,83200,300"


class AutoGunsTest(unittest.TestCase):
    def test_gun_made_with_its_pit_and_removed_with_its_cell(self):
        run = run_vy7(["-log", "1"], timeout=280, extra_env={
            "VY7_QUIT_AFTER_FRAMES": "500", "VY7_TERRAIN": "sample", "VY7_TERRAIN_CAMERA": PATH})
        self.assertEqual(run.returncode, 0, run.stderr[-4000:])
        log = run.stderr
        self.assertNotIn("Sanitizer", log)
        self.assertNotIn("Unable to read in autogun file", log)
        steps = [
            "Autogun types read",
            "Autogun terrain\\ag\\gun881 made on gunpit",
            "Force reload of all cells, Out of range supercell became center square (0006_0006)",
            "Autogun terrain\\ag\\gun881 removed",
            "Terrain camera path finished at (83200, 83200)",
            "[trnmainKill]",
        ]
        at = 0
        for text in steps:
            found = log.find(text, at)
            self.assertNotEqual(found, -1, "%r missing after position %d\n%s" % (text, at, log[-3000:]))
            at = found + len(text)
        self.assertEqual(log.count(" made on gunpit"), 1)
        self.assertEqual(log.count("Autogun terrain\\ag\\gun881 removed"), 1)
        self.assertNotIn("Autoguns remaining after trnldrkill!!!!!", log)
        self.assertNotIn("Unable to find placement point", log)
        self.assertNotIn("Unable to find fire point", log)
        self.assertNotIn("Unable to find view point", log)


if __name__ == "__main__":
    unittest.main()
