"""The gunner's sight in the running client. Spawned in the generated tank on the sample terrain, the
gunsight view key (F8) shows the sight its ".gs" file describes: a read-back screenshot has the
file's black side bars across the middle of the window and its range marks just below the centre;
holding the range key (Home) until the knob is at its end moves those marks down by the file's
set-range angle. Every key is pressed in the game world, where F1 to F6 belong to the chat: the
view keys pressed after the sight's must still reach the game."""
import glob
import os
import shutil
import threading
import time
import unittest

from test_input import xtest
from test_scene import read_bmp
from vy7run import PrivateX, screenshots_written, start_vy7

XK_F8, XK_F12, XK_HOME = 0xFFC5, 0xFFC9, 0xFF50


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


def mark_rows(shot):
    """The black rows just right of the centre post, from the centre down: the range marks."""
    _, _, width, height, _ = shot
    return dark_rows(shot, width // 2 + max(3, width // 100), height // 2 + 1, height)


class SightSession:
    """The client in the tank with the sight shown: takes screenshots and holds keys."""

    def __init__(self, test):
        self.test = test
        self.server = PrivateX()
        self.x11, self.xtst = xtest()
        self.proc, self.home = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": self.server.display, "VY7_INPUT_TRACE": "1", "VY7_TERRAIN": "sample",
            "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_SPAWN": "DeV02 30900,10300,368,0.01"})
        self.lines = []
        self.reader = threading.Thread(target=lambda: self.lines.extend(self.proc.stderr), daemon=True)
        self.reader.start()
        self.dpy = None

    def count(self, text):
        return sum(1 for line in list(self.lines) if text in line)

    def wait_for(self, what, ready):
        deadline = time.monotonic() + 120
        while not ready():
            self.test.assertIsNone(self.proc.poll(), "".join(self.lines[-200:]))
            self.test.assertLess(time.monotonic(), deadline,
                                 "%s never came:\n%s" % (what, "".join(self.lines[-200:])))
            time.sleep(0.1)

    def key(self, keysym, down):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.x11.XKeysymToKeycode(self.dpy, keysym), 1 if down else 0, 0)
        self.x11.XFlush(self.dpy)

    def screenshot(self, n):
        # Held until written, so a frame's key snapshot sees it however slow the frames are.
        self.key(XK_F12, True)
        self.wait_for("screenshot %d" % n, lambda: len(screenshots_written(self.lines)) >= n)
        self.key(XK_F12, False)
        return read_bmp(screenshots_written(self.lines)[n - 1])

    def show_sight(self):
        """The screenshot of the sight, after a plain one that shows the world is drawn."""
        self.wait_for("the keyboard", lambda: self.count("Keyboard acquried") > 0)
        self.wait_for("the own vehicle", lambda: self.count("Own vehicle DeV02 listed") > 0)
        self.wait_for("the gunsight file", lambda: self.count("Reading gunsight file") > 0)
        time.sleep(1.5)
        self.dpy = self.x11.XOpenDisplay(self.server.display.encode())
        self.test.assertTrue(self.dpy)
        plain = self.screenshot(1)
        self.test.assertTrue(any(plain[0][plain[1]:]), "the spawned vehicle's frame read back all black")
        self.key(XK_F8, True)
        self.wait_for("the gunsight view point", lambda: self.count("View point gunsight 0") > 0)
        self.key(XK_F8, False)
        time.sleep(1)
        return self.screenshot(2)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
        self.server.close()
        shutil.rmtree(self.home, ignore_errors=True)
        self.reader.join(timeout=10)
        return "".join(self.lines)


@unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
class SightTest(unittest.TestCase):
    def run_session(self, body):
        session = SightSession(self)
        try:
            body(session)
        finally:
            text = session.close()
        self.assertNotIn("Sanitizer", text)
        self.assertNotIn("Error function", text)

    def test_the_gunsight_view_shows_the_sight(self):
        def body(session):
            shot = session.show_sight()
            _, _, width, height, _ = shot
            cx, cy = width // 2, height // 2
            # The side bars: black on the centre row left and right of the middle, not at it.
            for fx in (-0.25, -0.15, 0.15, 0.25):
                self.assertTrue(black(shot, cx + int(fx * width), cy), "no bar at %.2f" % fx)
            self.assertFalse(black(shot, cx + int(0.05 * width), cy), "the gap between the bars is black")
            self.assertFalse(black(shot, cx + int(0.02 * width), cy - height // 4), "black above the centre")
            # The range marks right of the centre post, a few rows below the centre (a shell's
            # drop at 400 to 1200 m is a few mils), one row each.
            marks = mark_rows(shot)
            self.assertGreaterEqual(len(marks), 3, marks)
            self.assertLess(max(marks), cy + height // 10, marks)
            # Keys after the sight's still reach the game (the screenshot key just did): the chat
            # took none of them.
            session.key(XK_F8, True)
            session.wait_for("the view key again", lambda: session.count("Input function gunsightview 1") >= 2)
            session.key(XK_F8, False)

        self.run_session(body)

    # The range key reaches the sight through the vehicle's control table, which the tank's control
    # file opens to its first crew position.
    def test_the_held_range_key_moves_the_marks(self):
        def body(session):
            before = session.show_sight()
            session.key(XK_HOME, True)
            time.sleep(7)  # the knob runs from 0 to its end in 5 s
            session.key(XK_HOME, False)
            time.sleep(1)
            after = session.screenshot(3)
            # The knob's travel adds its angle to every mark's elevation: all sit lower afterwards.
            marks_before, marks_after = mark_rows(before), mark_rows(after)
            self.assertTrue(marks_before, "no range marks below the centre")
            self.assertTrue(marks_after, "no range marks after the range key")
            self.assertGreater(min(marks_after), max(marks_before) + 10, (marks_before, marks_after))
            _, _, width, height, _ = after
            self.assertTrue(black(after, width // 2 + int(0.2 * width), height // 2), "the bars stay")

        self.run_session(body)


if __name__ == "__main__":
    unittest.main()
