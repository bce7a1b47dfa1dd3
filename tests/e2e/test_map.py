"""The strategic map view in the running client: a page with a map view shows the player's arrow
where the own position lies and the scale bar 40 pixels above the view's bottom; keypad plus
held on the display zooms the map in, which shortens the bar."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from test_input import xtest
from test_ui import read_pixels
from vy7run import PrivateX, screenshot_by_key, start_vy7, wait_until, xtest_key

sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                                "tools"))
import gen_map_ui  # noqa: E402

XK_F9, XK_KP_ADD = 0xFFC6, 0xFFAB

# The map covers the 1024 x 768 design page, centred on supercell (0.5, 0.25) at scale 2: the
# own position (world 0, 0 before a world is loaded) sits a quarter across and a third up.
PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE view SYSTEM "loc://ui.dtd">
<view id="offline" x="0" y="0" width="1024" height="768">
  <mapview id="mapview" x="0" y="0" width="1024" height="768" sx="0.5" sy="0.25" scale="2" scalebar="on"
           style="background-color: #203040">
    <object type="player" size="0.25" navring="off"/>
  </mapview>
</view>
"""


def archive_dir():
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7map_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7maptree_")
    files = dict(gen_map_ui.files())
    files["ui/game.js"] = b'game.consoleprint("TEST map game.js");\n'
    files["ui/xml/offline.uixml"] = PAGE.encode()
    files["languages/english/ui.dtd"] = b'<!ENTITY test.hello "Hello">\n'
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "wb") as f:
            f.write(data)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "maptest.vy7"), tree],
                   check=True, capture_output=True)
    return folder


def white_run(pixel, x, y, width):
    """White pixels from x to the right on row y."""
    n = 0
    while x + n < width and all(c >= 200 for c in pixel(x + n, y)):
        n += 1
    return n


class MapTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_arrow_the_scale_bar_and_keypad_zoom(self):
        server = PrivateX()
        x11, xtst = xtest()
        proc, home = start_vy7(["-log", "1"], extra_env={"DISPLAY": server.display, "VY7_ARCHIVE_DIR": archive_dir()})
        shots = os.path.join(home, "data", "MorvZoduve", "screenshots", "SShot_*.bmp")
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def wait_for(what, ready):
            wait_until(self, proc, lines, ready, what + " never came", 120)

        def shot():
            return read_pixels(screenshot_by_key(self, proc, lines, x11, xtst, dpy, XK_F9))

        try:
            wait_for("the keyboard", lambda: any("Keyboard acquried" in line for line in list(lines)))
            wait_for("the page", lambda: any("Loaded UIXML offline.uixml" in line for line in list(lines)))
            time.sleep(1.0)
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            width, height, pixel = shot()
            # The view is the whole window: one supercell is width / 2 pixels.
            k = width / 2
            ax, ay = int(0.5 * k), int(0.5 * k)
            r, g, b = pixel(ax, ay)
            self.assertTrue(r > 200 and g > 180 and b < 80, "arrow at (%d, %d) is %r" % (ax, ay, (r, g, b)))
            r, g, b = pixel(int(width * 0.8), int(height * 0.8))
            self.assertTrue(b > r, "background at the far corner is %r" % ((r, g, b),))
            bar_y = 46  # 40 view pixels up, inside the 16-pixel bar
            before = white_run(pixel, width // 2 + 1, bar_y, width)
            self.assertGreater(before, 50, "no scale bar at row %d" % bar_y)

            # The zoom key held; held again when the map shows it was lost (a loaded machine's
            # frame can miss a short hold).
            for attempt in range(3):
                xtest_key(x11, xtst, dpy, XK_KP_ADD, hold=1.5)
                _, _, pixel = shot()
                after = white_run(pixel, width // 2 + 1, bar_y, width)
                if after != before:
                    break
            self.assertNotEqual(after, before, "the bar kept its length: the map didn't zoom")
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, "".join(lines))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
        reader.join(timeout=10)


if __name__ == "__main__":
    unittest.main()
