"""A tutorial offline: VY7_TUTORIAL starts the sample tutorial with the session; its Lua machine
runs the start-up script, the shared tutorial script and the tutorial's own, whose timed handler
says so after two seconds and stops it. The client then closes cleanly."""
import glob
import os
import re
import signal
import threading
import time
import unittest

from test_ui import read_pixels
from vy7run import run_vy7, start_vy7


def ordered(log, texts):
    at = -1
    for text in texts:
        found = log.find(text, at + 1)
        if found == -1:
            return text
        at = found
    return None


class TutorialTest(unittest.TestCase):
    def run_until(self, setting, marker):
        proc, _home = start_vy7(["-log", "1"], extra_env={"VY7_TUTORIAL": setting})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        try:
            deadline = time.monotonic() + 150
            while not any(marker in line for line in list(lines)):
                self.assertIsNone(proc.poll(), "".join(lines)[-4000:])
                self.assertLess(time.monotonic(), deadline, "never saw %r:\n%s" % (marker, "".join(lines)[-4000:]))
                time.sleep(0.1)
            proc.send_signal(signal.SIGTERM)
            code = proc.wait(timeout=120)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        reader.join(timeout=10)
        text = "".join(lines)
        self.assertEqual(code, 0, text[-4000:])
        self.assertNotIn("AddressSanitizer", text)
        return text

    def test_the_sample_tutorial_runs_its_timed_handler_and_stops(self):
        log = self.run_until("sample", "Stopping Lua VM")
        missing = ordered(log, ["CONSOLE: started Lua interpreter",
                                "CONSOLE: LUA RUN SCRIPT: lua/include/common.lua",
                                "CONSOLE: LUA RUN SCRIPT: lua/include/tutorial.lua",
                                "CONSOLE: LUA RUN SCRIPT: lua/tutorials/sample.lua",
                                "LUA(?): Sample tutorial: welcome",
                                "LUA(?): Sample tutorial: two seconds have passed",
                                "CONSOLE: Stopping Lua VM"])
        self.assertIsNone(missing, log[-4000:])

    def test_a_missing_tutorial_says_so_and_stops(self):
        log = self.run_until("nosuch.lesson", "Stopping Lua VM")
        missing = ordered(log, ["CONSOLE: started Lua interpreter",
                                "LUA(?): Unable to run lua/tutorials/nosuch/lesson.lua",
                                "CONSOLE: Stopping Lua VM"])
        self.assertIsNone(missing, log[-4000:])

    def test_an_unusable_name_is_refused(self):
        log = self.run_until("../x", "VY7_TUTORIAL")
        self.assertIn('VY7_TUTORIAL="../x" is not usable', log)
        self.assertNotIn("started Lua interpreter", log)

    def test_the_packages_tutorial_opens_every_package_and_moves_a_red_box(self):
        # The box's place is in the screen's pixels.
        run = run_vy7(["-log", "1"], timeout=240, whole_screen=True,
                      extra_env={"VY7_TUTORIAL": "packages", "VY7_QUIT_AFTER_FRAMES": "40",
                                 "VY7_SCREENSHOT_AT_FRAME": "30"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("AddressSanitizer", run.stderr)
        self.assertIn("): Packages tutorial: 14 packages open", run.stderr, run.excerpt())
        box = re.search(r"Packages tutorial: box at (\d+) (\d+) size (\d+) (\d+)", run.stderr)
        self.assertIsNotNone(box, run.excerpt())
        x, y, w, h = (int(v) for v in box.groups())
        self.assertEqual((x, y), (600, 400))
        self.assertGreater(w, 8)
        self.assertGreater(h, 8)
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.excerpt())
        width, height, pixel = read_pixels(shots[0])
        red = lambda p: p[0] > 200 and p[1] < 40 and p[2] < 40
        # The box's middle where the script moved it is red; where the page put it, it is not.
        self.assertTrue(red(pixel(x + w // 2, y + h // 2)), pixel(x + w // 2, y + h // 2))
        self.assertFalse(red(pixel(4, 4)), pixel(4, 4))
        self.assertFalse(red(pixel(x - 4, y + h // 2)), pixel(x - 4, y + h // 2))


if __name__ == "__main__":
    unittest.main()
