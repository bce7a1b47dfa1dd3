"""The object world under the X server: started with the session, stopped with it, nothing leaked."""
import unittest

from vy7run import run_vy7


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


if __name__ == "__main__":
    unittest.main()
