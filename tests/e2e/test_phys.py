"""The physics world: created in the game-loop start-up between two loading steps, destroyed at shutdown."""
import unittest

from vy7run import run_vy7


class PhysTest(unittest.TestCase):
    def test_offline_session_creates_and_destroys_the_world_in_order(self):
        run = run_vy7(["-log", "1"], extra_env={"VY7_QUIT_AFTER_FRAMES": "3"})
        self.assertEqual(run.returncode, 0, run.stderr)
        at = 0
        # The loading screen does not log its status texts yet: the neighbouring logged steps
        # stand for them (the game-loop start-up runs after the object manager's).
        for tag in ("[obmainInit]", "[physCreateWorld]", "[gmlpMainKill] End", "[obmainKill]",
                    "[physDestroyWorld]", "[rnmainKill]"):
            found = run.stderr.find(tag, at)
            self.assertNotEqual(found, -1, "%r missing after position %d:\n%s" % (tag, at, run.stderr))
            at = found + len(tag)
        self.assertEqual(run.stderr.count("[physCreateWorld]"), 1, run.stderr)
        self.assertEqual(run.stderr.count("[physDestroyWorld]"), 1, run.stderr)
        self.assertIn("ODE_double_precision", run.stderr)
        self.assertNotIn("LeakSanitizer", run.stderr)
        self.assertNotIn("AddressSanitizer", run.stderr)


if __name__ == "__main__":
    unittest.main()
