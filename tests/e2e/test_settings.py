"""Our settings (environment variables): a terrain that doesn't exist ends the start-up with the
reason; a value that can't be used is said, named, and the setting ignored."""
import os
import unittest

from vy7run import run_vy7


class SettingsTest(unittest.TestCase):
    def test_unknown_terrain_exits_non_zero_with_the_reason(self):
        run = run_vy7([], extra_env={"VY7_TERRAIN": "nonexistent"})
        self.assertNotEqual(run.returncode, 0, run.stderr)
        self.assertIn('VY7_TERRAIN: there is no terrain "nonexistent"', run.stderr)
        # The reason is an error line, so the log file holds it too.
        logs = [os.path.join(run.state_dir, n) for n in os.listdir(run.state_dir) if n.startswith("ZaraRU_")]
        self.assertEqual(len(logs), 1, run.stderr)
        with open(logs[0]) as f:
            self.assertIn('there is no terrain "nonexistent"', f.read())

    def test_unusable_values_are_named_and_ignored(self):
        bad = {
            "VY7_SCREENSHOT_AT_FRAME": "third",
            "VY7_GL_PATH": "cor",
            "VY7_IN_GAME": "yes",
            "VY7_TOD": "90000",
            "VY7_SCENE_OBJECT": "far",
            "VY7_TERRAIN_CAMERA": "1,2,3 4,5",
        }
        run = run_vy7([], extra_env={"VY7_TERRAIN": "sample", **bad})
        self.assertEqual(run.returncode, 0, run.stderr)
        for name, value in bad.items():
            self.assertIn('%s="%s" is not usable: expected' % (name, value), run.stderr)
        self.assertNotIn("SShot_", "".join(os.listdir(os.path.join(run.user_dir, "screenshots"))))

    def test_bad_terrain_text_is_named(self):
        run = run_vy7([], extra_env={"VY7_TERRAIN": "sample,north"})
        self.assertNotEqual(run.returncode, 0, run.stderr)
        self.assertIn('VY7_TERRAIN="sample,north" is not usable: expected', run.stderr)


if __name__ == "__main__":
    unittest.main()
