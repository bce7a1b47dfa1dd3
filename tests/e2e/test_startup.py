import os
import re
import unittest

from vy7run import make_home, run_vy7


class StartupTest(unittest.TestCase):
    def test_starts_logs_and_exits_cleanly(self):
        run = run_vy7(["-log", "1"])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Command line:\n", run.stderr)

    def test_one_time_password_never_logged(self):
        run = run_vy7(["-serverip", "127.0.0.1", "-serverotp", "31415926", "-log", "1"])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("-serverotp ********", run.stderr)
        self.assertNotIn("31415926", run.stderr)

    def test_previous_run_files_are_deleted(self):
        home = make_home()
        state = os.path.join(home, "state", "MorvZoduve")
        user = os.path.join(home, "data", "MorvZoduve")
        old = [os.path.join(state, "VY7_Log.txt")] + [
            os.path.join(user, n) for n in ("vy7errinfo.log", "vy7abort.log", "vy7error.log",
                                           "vy7exit.log", "vy7stat.log")]
        for path in old:
            with open(path, "w") as f:
                f.write("old run\n")
        keep = os.path.join(user, "keep.log")
        with open(keep, "w") as f:
            f.write("not ours\n")
        run = run_vy7([], home=home)
        self.assertEqual(run.returncode, 0, run.stderr)
        for path in old:
            self.assertFalse(os.path.exists(path), path)
        self.assertTrue(os.path.exists(keep))

    def test_steamlogin_without_steam_stops_before_logs_are_deleted(self):
        home = make_home()
        old = os.path.join(home, "state", "MorvZoduve", "VY7_Log.txt")
        with open(old, "w") as f:
            f.write("old run\n")
        run = run_vy7(["-steamlogin"], home=home)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(os.path.exists(old))
        self.assertNotIn("Command line:", run.stderr)

    def test_categories_follow_the_log_switches(self):
        quiet = run_vy7([])
        self.assertEqual(quiet.returncode, 0, quiet.stderr)
        self.assertNotIn("FPS logging enabled", quiet.stderr)
        comm = run_vy7(["-logcomm", "-logweap"])
        self.assertIn("COMM logging enabled", comm.stderr)
        self.assertIn("WEAP logging enabled", comm.stderr)
        self.assertNotIn("FPS logging enabled", comm.stderr)

    def test_the_window_and_size_switches_open_a_window_of_that_size(self):
        def client_area(args, prefs=None):
            home = make_home()
            if prefs:
                with open(os.path.join(home, "data", "MorvZoduve", "zararu.xml"), "w") as f:
                    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<message what="0">\n'
                            '  <value name="app.resolution" type="string" value="%s"/>\n</message>\n' % prefs)
            run = run_vy7(["-log", "1"] + args, home=home)
            self.assertEqual(run.returncode, 0, run.excerpt())
            found = re.findall(r"Resizing OGL client area to \((\d+), (\d+)\)", run.stderr)
            self.assertTrue(found, run.stderr[-3000:])
            return tuple(int(v) for v in found[0])

        self.assertEqual(client_area(["-window", "1", "-width", "320", "-height", "240"]), (320, 240))
        self.assertEqual(client_area(["-window", "1"]), (1024, 768), "windowed without a size")
        self.assertEqual(client_area(["-window", "1"], "640x480x32"), (640, 480), "the preference's size")
        self.assertEqual(client_area(["-window", "1", "-width", "320", "-height", "240"], "640x480x32"), (320, 240),
                         "the switches win over the preference")

    def test_a_least_frame_time_spaces_the_frames(self):
        run = run_vy7(["-log", "1"], extra_env={"VY7_MIN_FRAME_MS": "300", "VY7_QUIT_AFTER_FRAMES": "6"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        paints = re.search(r"Total time for paints performed was (\d+)", run.stderr)
        self.assertIsNotNone(paints, run.stderr[-3000:])
        self.assertGreaterEqual(int(paints.group(1)), 5 * 300, "six frames, five gaps of at least 300 ms")
        refused = run_vy7(["-log", "1"], extra_env={"VY7_MIN_FRAME_MS": "fast"})
        self.assertEqual(refused.returncode, 0, refused.excerpt())
        self.assertIn('VY7_MIN_FRAME_MS="fast" is not usable', refused.stderr)


if __name__ == "__main__":
    unittest.main()
