"""The sample soldier seen from outside: spawned offline as the sample set's rifleman on the open
test ground, the view-toggle key (F7) of a user key map puts the orbit camera close by him, and a
read-back shows his third-person body of tools/tsl_writer.py lit, not black: a khaki figure
standing upright over more than a third of the view's height, his head on top, the rifle's wood
at his waist."""
import collections
import glob
import os
import shutil
import signal
import threading
import time
import unittest

from test_drawn_models import pixel_at
from test_input import xtest
from test_scene import read_bmp
from test_soldier import KEYMAP
from vy7run import PrivateX, hold_until_seen, make_home, start_vy7, wait_until

XK_F7, XK_F12 = 0xFFC4, 0xFFC9
OPEN = "UkV06 43600,15200,380"  # the open test ground, trees far off


# The sample body's plain colours of tools/tsl_writer.py as the world's light draws them (lit
# faces brighter than shaded ones, all tinted by the sky): the uniform's khaki, the skin of his
# head and hands, the rifle's wood; the green ground, the dark sky and the post filter's faint
# glow are none of them.
def is_khaki(p):
    r, g, b = p
    return r >= 70 and abs(r - g) <= 0.15 * r + 5 and 0.5 * r <= b <= 0.8 * r


def is_figure(p):
    r, g, b = p
    return r >= 70 and r >= b + 20 and g <= r + 15


def is_wood(p):
    r, g, b = p
    return r >= 50 and r - g >= 0.2 * r and b <= 0.55 * r


class SoldierBodyTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_orbit_view_shows_him_standing_khaki_with_head_and_rifle(self):
        server = PrivateX()
        self.addCleanup(server.close)
        x11, xtst = xtest()
        home = make_home()
        os.makedirs(os.path.join(home, "data", "MorvZoduve", "cfml"))
        # User key maps of the infantry and general groups (the sample data has no presets).
        for group, function, key in (("infantry", "toggleinternalexternalviews", "f7"),
                                     ("general", "screenshot", "f12")):
            with open(os.path.join(home, "data", "MorvZoduve", "cfml", group + ".cfml"), "w") as f:
                f.write(KEYMAP % (function, key))
        proc, home = start_vy7(["-log", "1"], home=home, extra_env={
            "DISPLAY": server.display, "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1", "VY7_TOD": "43200,100",
            "VY7_SPAWN": OPEN})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def wait_for(test, what, limit=30):
            wait_until(self, proc, lines, test, what, limit)

        def tap(keysym, ready, what):
            hold_until_seen(self, proc, lines, x11, xtst, dpy, keysym, ready, what)

        folder = os.path.join(home, "data", "MorvZoduve", "screenshots")
        try:
            wait_for(lambda: any("Keyboard acquried" in l for l in list(lines)), "input never acquired")
            wait_for(lambda: any("Own vehicle UkV06 listed" in l for l in list(lines)), "no own soldier")
            time.sleep(1.0)
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            tap(XK_F7, lambda: any("View external" in l for l in list(lines)), "no external view")
            time.sleep(1.0)
            tap(XK_F12, lambda: glob.glob(os.path.join(folder, "*.bmp")), "no screenshot")
            wait_for(lambda: any("Screenshot written" in l for l in list(lines)), "the screenshot unfinished")
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, "".join(lines[-200:]))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
        reader.join(timeout=10)
        shot = read_bmp(glob.glob(os.path.join(folder, "*.bmp"))[0])
        width, height = shot[2], shot[3]
        pixels = {(x, y): pixel_at(shot, x, y) for y in range(0, height, 2) for x in range(0, width, 2)}
        khaki = [xy for xy, p in pixels.items() if is_khaki(p)]
        figure = [xy for xy, p in pixels.items() if is_figure(p)]
        wood = [xy for xy, p in pixels.items() if is_wood(p)]
        # Lit, not black: a good part of the view is his khaki.
        self.assertGreater(len(khaki), len(pixels) // 30, (len(khaki), len(pixels)))
        # Standing: his khaki reaches over more than a third of the view's height, taller than
        # it is wide (rows and columns holding a good part of the fullest one's pixels: not the
        # post filter's faint copy, nor a stray pixel).
        def spread(counts):
            counts = collections.Counter(counts)
            return sorted(k for k, n in counts.items() if n >= max(counts.values()) // 4)

        rows, columns = spread(y for _x, y in khaki), spread(x for x, _y in khaki)
        tall, wide = rows[-1] - rows[0], columns[-1] - columns[0]
        self.assertGreater(tall, height // 3, (rows[0], rows[-1]))
        self.assertGreater(tall, wide, (tall, wide))
        # His head tops the figure: above the uniform's top, more of him that is not khaki.
        # (The top rows carry the post filter's glow of the bottom edge.)
        top = min(y for x, y in figure if columns[0] <= x <= columns[-1] and y > height // 20)
        self.assertLess(top, rows[0] - tall // 20, (top, rows[0]))
        # ... in the warm tone of his skin, not a plain grey.
        head = [p for (x, y), p in pixels.items() if top <= y < rows[0] and columns[0] <= x <= columns[-1]
                and is_figure(p)]
        self.assertGreater(sum(1 for r, g, b in head if r - b >= 15), 0.8 * len(head), head[:20])
        # The rifle's wood at his waist, below his head and above his feet.
        self.assertGreater(len(wood), len(pixels) // 1000, len(wood))
        middle = sorted(y for _x, y in wood)[len(wood) // 2]
        self.assertGreater(middle, top + tall // 4, (middle, top))
        self.assertLess(middle, rows[-1], (middle, rows[-1]))


if __name__ == "__main__":
    unittest.main()
