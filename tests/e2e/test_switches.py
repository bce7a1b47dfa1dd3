import unittest

from vy7run import run_vy7


class SwitchesTest(unittest.TestCase):
    def test_logfps_enables_the_fps_category(self):
        run = run_vy7(["-logfps"])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("FPS logging enabled", run.stderr)
        self.assertNotIn("COMM logging enabled", run.stderr)

    def test_switch_with_equals_sign_is_fatal(self):
        run = run_vy7(["-window", "1", "-width=800"])
        self.assertNotEqual(run.returncode, 0, run.stderr)
        self.assertIn("Critical Error", run.stderr)
        self.assertIn("Invalid argument.", run.stderr)
        self.assertNotIn("Command line:", run.stderr)  # it stops before the start-up report

    def test_unknown_switch_is_logged_and_start_up_goes_on(self):
        run = run_vy7(["-nosuch", "Value", "-logfps"])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Unknown Command Line switch:\n '-nosuch', 'value'", run.stderr)
        self.assertIn("FPS logging enabled", run.stderr)


if __name__ == "__main__":
    unittest.main()
