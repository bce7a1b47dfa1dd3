"""The gunner's sight in the running client. Spawned in the generated tank, the gunsight view key
(F3) shows the sight its ".gs" file describes: a read-back screenshot has the file's black side
bars across the middle of the window and its range marks below the centre; holding the range key
(Home) until the knob is at its end moves those marks down by the file's set-range angle."""
import glob
import os
import shutil
import threading
import time
import unittest

from test_input import xtest
from test_scene import read_bmp
from vy7run import PrivateX, start_vy7

XK_F3, XK_F12, XK_HOME = 0xFFC0, 0xFFC9, 0xFF50


def shots(home):
    return sorted(glob.glob(os.path.join(home, "data", "MorvZoduve", "screenshots", "SShot_*.bmp")) +
                  glob.glob(os.path.join(home, "data", "MorvZoduve", "SShot_*.bmp")), key=os.path.getmtime)


def black(shot, x, y):
    data, offset, width, height, size = shot
    stride = (width * size + 3) // 4 * 4
    at = offset + (height - 1 - y) * stride + x * size
    return max(data[at:at + 3]) < 40


def dark_rows(shot, x, top, bottom):
    """The rows from top to bottom (exclusive) at column x that are black."""
    return [y for y in range(top, bottom) if black(shot, x, y)]


class SightTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_gunsight_view_shows_the_sight_and_the_range_key_moves_its_marks(self):
        server = PrivateX()
        x11, xtst = xtest()
        proc, home = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": server.display, "VY7_SPAWN": "DeV02 3,1,1,1", "VY7_INPUT_TRACE": "1"})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def count(text):
            return sum(1 for line in list(lines) if text in line)

        def wait_for(what, ready):
            deadline = time.monotonic() + 120
            while not ready():
                self.assertIsNone(proc.poll(), "".join(lines[-200:]))
                self.assertLess(time.monotonic(), deadline, "%s never came:\n%s" % (what, "".join(lines[-200:])))
                time.sleep(0.1)

        def key(keysym, down):
            xtst.XTestFakeKeyEvent(dpy, x11.XKeysymToKeycode(dpy, keysym), 1 if down else 0, 0)
            x11.XFlush(dpy)

        def screenshot(n):
            key(XK_F12, True)
            wait_for("screenshot %d" % n, lambda: len(shots(home)) >= n)
            key(XK_F12, False)
            time.sleep(0.5)  # the file is written whole before the next frame
            return read_bmp(shots(home)[n - 1])

        try:
            wait_for("the keyboard", lambda: count("Keyboard acquried") > 0)
            wait_for("the own vehicle", lambda: count("Own vehicle DeV02 listed") > 0)
            wait_for("the gunsight file", lambda: count("Reading gunsight file") > 0)
            time.sleep(1.5)
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            plain = screenshot(1)
            if not any(plain[0][plain[1]:]):
                self.skipTest("the spawned vehicle's frames read back all black: no sight can be seen")
            key(XK_F3, True)
            wait_for("the gunsight view point", lambda: count("View point gunsight 0") > 0)
            key(XK_F3, False)
            time.sleep(1)
            before = screenshot(2)
            key(XK_HOME, True)
            time.sleep(7)  # the knob runs from 0 to its end in 5 s
            key(XK_HOME, False)
            time.sleep(1)
            after = screenshot(3)

            _, _, width, height, _ = before
            cx, cy = width // 2, height // 2
            # The side bars: black on the centre row left and right of the middle, not at it.
            for fx in (-0.25, -0.15, 0.15, 0.25):
                self.assertTrue(black(before, cx + int(fx * width), cy), "no bar at %.2f" % fx)
            self.assertFalse(black(before, cx + int(0.02 * width), cy - height // 4), "black above the centre")
            # The range marks just right of the centre post, below the centre: the knob's travel
            # adds its angle to every mark's elevation, so they all sit lower afterwards.
            column = cx + max(3, width // 100)
            marks_before = dark_rows(before, column, cy + 1, height)
            marks_after = dark_rows(after, column, cy + 1, height)
            self.assertTrue(marks_before, "no range marks below the centre")
            self.assertTrue(marks_after, "no range marks after the range key")
            self.assertGreater(min(marks_after), max(marks_before) + 10, (marks_before, marks_after))
            self.assertTrue(black(after, cx + int(0.2 * width), cy), "the bars stay")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
            shutil.rmtree(home, ignore_errors=True)
        reader.join(timeout=10)
        text = "".join(lines)
        self.assertNotIn("Sanitizer", text)
        self.assertNotIn("Error function", text)


if __name__ == "__main__":
    unittest.main()
