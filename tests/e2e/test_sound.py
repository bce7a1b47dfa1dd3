import os
import unittest

from vy7run import make_home, run_vy7


class SoundTest(unittest.TestCase):
    def test_disk_driver_start_up_and_shutdown_lines_in_order(self):
        home = make_home()
        raw = os.path.join(home, "out.raw")
        run = run_vy7(["-log", "1"], home=home,
                      extra_env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": raw})
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = ["Running XAUDIO", "AudioGetDevice: Number of devices - ", "AudioGetDevice: Device[0] ",
                 "XAudio initialization succeeded", "AudioKill", "[sndsKill]"]
        at = -1
        for line in lines:
            found = run.stderr.find(line, at + 1)
            self.assertGreater(found, at, line + " in order\n" + run.stderr)
            at = found
        self.assertNotIn("Initializing Sounds FAILED", run.stderr)
        self.assertTrue(os.path.exists(raw))

    def test_unusable_driver_turns_sound_off_and_the_client_goes_on(self):
        run = run_vy7(["-log", "1"], extra_env={"SDL_AUDIODRIVER": "no-such-driver"})
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("AudioInit: XAudio2Create returned 80004005", run.stderr)
        self.assertIn("Initializing Sounds FAILED. Disabling sounds", run.stderr)
        self.assertNotIn("[sndsKill]", run.stderr)
        self.assertIn("[rnmainKill]", run.stderr)


if __name__ == "__main__":
    unittest.main()
