"""The loading page and the player's views in the running client. Offline start-up shows the
loading page with its progress bar (a screenshot of a loading repaint) and stores the measured
load time as "app.loadtime"; spawned in the sample vehicle, the view-toggle key (F7) switches to
the orbit camera outside the vehicle and back: over the sample terrain, the screenshots show the
eye's level horizon from inside and, from the orbit, the vehicle below a raised horizon; the second
position's key moves the player from the driver's seat to the gunner's and the session's end writes
the preferences; a window closed
while the session loads ends the program with exit code 0 and the preferences written."""
import glob
import os
import re
import shutil
import signal
import threading
import time
import unittest

from test_input import xtest
from test_scene import distance, pixel, read_bmp
from test_sortie import is_hull
from vy7run import PrivateX, hold_until_seen, make_home, run_vy7, screenshots_written, start_vy7

XK_F7, XK_F12, XK_2 = 0xFFC4, 0xFFC9, 0x0032
ORANGE, GREY, BLUE = (240, 150, 20), (40, 40, 40), (20, 30, 70)


def is_ground(p):
    r, g, b = p
    return g > r + 40 and g > b + 40


def prefs_with(home, values):
    with open(os.path.join(home, "data", "MorvZoduve", "zararu.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<message what="0">\n')
        for name, value in values.items():
            f.write('  <value name="%s" type="long" value="%d"/>\n' % (name, value))
        f.write('</message>\n')


def stored_load_time(home):
    with open(os.path.join(home, "data", "MorvZoduve", "zararu.xml")) as f:
        m = re.search(r'name="app.loadtime"[^>]*value="(-?\d+)"', f.read())
    return int(m.group(1)) if m else None


def shots(home):
    return sorted(glob.glob(os.path.join(home, "data", "MorvZoduve", "screenshots", "SShot_*.bmp")) +
                  glob.glob(os.path.join(home, "data", "MorvZoduve", "SShot_*.bmp")), key=os.path.getmtime)


class ViewTest(unittest.TestCase):
    def test_loading_page_with_progress_and_the_stored_load_time(self):
        home = make_home()
        # A short last load: the bar is well filled by the time of the later repaints.
        prefs_with(home, {"app.loadtime": 400})
        run = run_vy7(["-log", "1"], home=home, extra_env={"VY7_LOADING_SCREENSHOT": "3"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertIn("Loading status loading.objects", run.stderr)
        found = shots(home)
        self.assertTrue(found, run.excerpt())
        shot = read_bmp(found[0])
        # The page's picture fills the screen; the bar sits below the middle, left to right:
        # filled (orange) at its start.
        self.assertLess(distance(pixel(shot, 0.05, 0.05), BLUE), 40, pixel(shot, 0.05, 0.05))
        bar = [pixel(shot, fx, 0.883) for fx in (0.22, 0.25, 0.3)]
        self.assertTrue(any(distance(p, ORANGE) < 40 for p in bar), bar)
        # The measured time replaces the stored one.
        measured = stored_load_time(home)
        self.assertIsNotNone(measured)
        self.assertGreater(measured, 0)
        self.assertNotEqual(measured, 400)
        shutil.rmtree(home, ignore_errors=True)

    def test_closing_the_window_while_loading_exits_cleanly(self):
        proc, home = start_vy7(["-log", "1"])
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        try:
            deadline = time.monotonic() + 120
            while not any("Loading status loading.sounds.init" in line for line in list(lines)):
                self.assertIsNone(proc.poll(), "".join(lines))
                self.assertLess(time.monotonic(), deadline, "no loading status:\n" + "".join(lines))
                time.sleep(0.01)
            proc.send_signal(signal.SIGTERM)
            code = proc.wait(timeout=120)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        reader.join(timeout=10)
        text = "".join(lines)
        self.assertEqual(code, 0, text[-4000:])
        if "[rnmainInit]" in text:
            self.skipTest("the session finished loading before the close arrived")
        self.assertIn("Exit requested during startup", text)
        self.assertNotIn("Sanitizer", text)
        self.assertTrue(os.path.isfile(os.path.join(home, "data", "MorvZoduve", "zararu.xml")), text[-4000:])
        shutil.rmtree(home, ignore_errors=True)

    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_toggle_key_shows_the_orbit_view(self):
        with Spawned(self, SAMPLE_SPAWN) as run:
            run.tap(XK_F12, "Input function screenshot 1", 1)
            run.wait_for("the first screenshot", lambda: len(screenshots_written(run.lines)) >= 1)
            run.tap(XK_F7, "View external", 1)
            run.wait_for("the orbit camera", lambda: run.count("Orbit camera at") > 0)
            run.tap(XK_F12, "Input function screenshot 1", 2)
            run.wait_for("the second screenshot", lambda: len(screenshots_written(run.lines)) >= 2)
            run.tap(XK_F7, "View internal", 1)
            inside, orbit = (read_bmp(path) for path in screenshots_written(run.lines)[:2])
            run.end()
            # The orbit camera sits at its distance from the vehicle and looks at it.
            line = next(l for l in run.lines if "Orbit camera at" in l)
            m = re.search(r"distance ([0-9.]+) m", line)
            self.assertTrue(m and float(m.group(1)) > 1, line)
            # From inside, the eye looks ahead: sky above the middle, ground below it, down to the
            # tank's own roof across the lowest rows. The orbit
            # camera looks down at the vehicle from above: the horizon rises, so the
            # ground reaches above the middle at the sides, and the vehicle's own model, not the
            # ground, is where it looks.
            for fx in (0.1, 0.5, 0.9):
                self.assertFalse(is_ground(pixel(inside, fx, 0.35)), ("inside", fx, pixel(inside, fx, 0.35)))
                fy = 0.8
                while fy > 0.5 and is_hull(pixel(inside, fx, fy)):
                    fy -= 0.01
                self.assertTrue(is_ground(pixel(inside, fx, fy - 0.01)), ("inside", fx, fy, pixel(inside, fx, fy - 0.01)))
            for fx in (0.1, 0.9):
                self.assertTrue(is_ground(pixel(orbit, fx, 0.35)), ("orbit", fx, pixel(orbit, fx, 0.35)))
            # (Below the raised horizon only the vehicle is not ground.)
            centre = [pixel(orbit, 0.5 + dx, 0.46 + dy) for dx in (-0.04, 0, 0.04) for dy in (-0.03, 0, 0.03)]
            self.assertGreaterEqual(sum(1 for p in centre if not is_ground(p)), 5, centre)

    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_position_key_moves_the_player_to_the_gunners_seat(self):
        with Spawned(self, SAMPLE_SPAWN) as run:
            prefs = os.path.join(run.home, "data", "MorvZoduve", "zararu.xml")
            run.wait_for("the driver's seat", lambda: run.count("Player in crew position 0") > 0)
            self.assertEqual(run.count("Player in crew position 1"), 0)
            # "2" is the second position's key: the player takes the gunner's seat (position 1).
            run.tap(XK_2, "Input function positiontwo 1", 1)
            run.wait_for("the gunner's seat", lambda: run.count("Player in crew position 1") > 0)
            # The preferences the session writes at its end are those of this session.
            if os.path.exists(prefs):
                os.remove(prefs)
            run.end()
            self.assertTrue(os.path.isfile(prefs), "".join(run.lines[-200:]))
            # Once there, the player stays: no move back to the driver's seat followed the key.
            after = "".join(run.lines).split("Player in crew position 1", 1)[1]
            self.assertNotIn("Player in crew position 0", after)


SAMPLE_SPAWN = "DeV02 30900,10300,368,0.01"


class Spawned:
    """VY7 offline on its own display over the sample terrain, spawned in a sample vehicle, with
    XTest's keys and the client's log lines; ends with the program."""

    def __init__(self, test, spawn):
        self.test, self.spawn = test, spawn
        self.lines, self.dpy = [], None

    def __enter__(self):
        self.server = PrivateX()
        self.x11, self.xtst = xtest()
        self.proc, self.home = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": self.server.display, "VY7_INPUT_TRACE": "1", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1",
            "VY7_TOD": "43200,100", "VY7_SPAWN": self.spawn})
        self.reader = threading.Thread(target=lambda: self.lines.extend(self.proc.stderr), daemon=True)
        self.reader.start()
        try:
            self.wait_for("the keyboard", lambda: self.count("Keyboard acquried") > 0)
            self.wait_for("the own vehicle", lambda: self.count("Own vehicle %s listed" % self.spawn.split()[0]) > 0)
            time.sleep(1.5)
            self.dpy = self.x11.XOpenDisplay(self.server.display.encode())
            self.test.assertTrue(self.dpy)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def count(self, text):
        return sum(1 for line in list(self.lines) if text in line)

    def wait_for(self, what, ready):
        deadline = time.monotonic() + 120
        while not ready():
            self.test.assertIsNone(self.proc.poll(), "".join(self.lines[-200:]))
            self.test.assertLess(time.monotonic(), deadline, "%s never came:\n%s" % (what, "".join(self.lines[-200:])))
            time.sleep(0.1)

    def tap(self, keysym, text, times):
        hold_until_seen(self.test, self.proc, self.lines, self.x11, self.xtst, self.dpy, keysym,
                        lambda: self.count(text) >= times, text)

    def end(self):
        """Ends the session as the window manager would: exit code 0."""
        self.proc.send_signal(signal.SIGTERM)
        self.test.assertEqual(self.proc.wait(timeout=120), 0, "".join(self.lines[-200:]))

    def __exit__(self, kind, value, trace):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
        self.server.close()
        self.reader.join(timeout=10)
        if kind is None:
            self.test.assertNotIn("Sanitizer", "".join(self.lines))
        shutil.rmtree(self.home, ignore_errors=True)
        return False

if __name__ == "__main__":
    unittest.main()
