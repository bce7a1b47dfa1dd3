"""The ground of the strategic map in the running client over the generated sample world: with a
vehicle spawned offline, "m" opens the in-game map, here the whole 8 x 8-supercell world at scale 8
with the sample page's ground layers. The screenshot shows each supercell's 16 x 16 icon mosaic in
the stripes and colours the generators chose, black contour lines, and the territory of the west's
British towns tinted blue against the east's German towns tinted red; each supercell file the
layers draw is opened once for all of them (the map logs its reads)."""
import glob
import os
import re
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
from vy7run import PrivateX, screenshot_by_key, start_vy7, wait_until

sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                                "tools"))
import gen_map_ui  # noqa: E402

# In the world the screenshot is the key map's (F12 by default); F9 takes one only outside it.
XK_M, XK_F12 = 0x006D, 0xFFC9
READ = re.compile(r"Map reads Terrain\\([0-9a-f]{4})_([0-9a-f]{4})\.sdm")

# The sample world's texture map: row r of supercell (sx, sy) is texture (r + sx + sy) % 3.
STRIPES = ["farms1", "clear1", "forest1"]
COLOURS = dict(gen_map_ui.GROUND_ICONS)

PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE view SYSTEM "loc://ui.dtd">
<view id="ingamemap" x="0" y="0" width="1024" height="768">
  <mapview id="mapview" x="0" y="0" width="1024" height="768" sx="4" sy="3" scale="8"
           style="background-color: #000000">
{layers}  </mapview>
</view>
""".format(layers=gen_map_ui.GROUND_LAYERS + '    <layer type="strat"/>\n')

GAME_JS = b"""game.consoleprint("TEST ground game.js");
game.onmapactivate = function () { game.consoleprint("TEST map activated"); };
"""


def archive_dir():
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7ground_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7groundtree_")
    files = dict(gen_map_ui.files())
    files["ui/game.js"] = GAME_JS
    files["ui/xml/ingamemap.uixml"] = PAGE.encode()
    files["languages/english/ui.dtd"] = b'<!ENTITY test.hello "Hello">\n'
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "wb") as f:
            f.write(data)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "groundtest.vy7"), tree],
                   check=True, capture_output=True)
    shutil.rmtree(tree, ignore_errors=True)
    return folder


def nearest(colour, names):
    return min(names, key=lambda n: sum((a - b) ** 2 for a, b in zip(colour, COLOURS[n])))


class MapGroundTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_ground_contours_and_territory_of_the_sample_world(self):
        server = PrivateX()
        x11, xtst = xtest()
        folder = archive_dir()
        proc, home = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": server.display, "VY7_ARCHIVE_DIR": folder, "VY7_SPAWN": "DeV02 3,1,1,1"})
        shots = os.path.join(home, "data", "MorvZoduve", "screenshots", "SShot_*.bmp")
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def count(text):
            return sum(1 for line in list(lines) if text in line)

        def wait_for(what, ready):
            wait_until(self, proc, lines, ready, what + " never came", 180)

        def press(keysym):
            code = x11.XKeysymToKeycode(dpy, keysym)
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            x11.XFlush(dpy)
            return code

        try:
            wait_for("the keyboard", lambda: count("Keyboard acquried") > 0)
            wait_for("the own vehicle", lambda: count("Own vehicle DeV02 listed") > 0)
            wait_for("the interface script", lambda: count("TEST ground game.js") > 0)
            time.sleep(1.0)
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            code = press(XK_M)
            wait_for("the map", lambda: count("TEST map activated") > 0)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XFlush(dpy)
            # Every visible supercell's tiles load as they are first drawn; then a few frames more.
            wait_for("the supercells", lambda: len({m.groups() for m in READ.finditer("".join(lines))}) >= 48)
            time.sleep(3.0)
            width, height, pixel = read_pixels(screenshot_by_key(self, proc, lines, x11, xtst, dpy, XK_F12))
            k = width / 8.0  # pixels per supercell; map (0, 0) at the lower left

            def at(mx, my):
                return pixel(int(mx * k), int(my * k))

            # The mosaic: the middle of every cell of rows 0-15 and columns 2, 7, 12 of each
            # supercell shows the icon of its stripe (whatever contour crosses it aside).
            right = wrong = 0
            for sx in range(8):
                for sy in range(5):
                    for r in range(16):
                        for c in (2, 7, 12):
                            colour = at(sx + (c + 0.5) / 16, sy + (r + 0.5) / 16)
                            if max(colour) < 40:
                                continue
                            if nearest(colour, STRIPES) == STRIPES[(r + sx + sy) % 3]:
                                right += 1
                            else:
                                wrong += 1
            self.assertGreater(right, 15 * wrong, "stripes: %d right, %d wrong" % (right, wrong))

            # Contours: black pixels along the levels of the generator's slopes.
            black = sum(1 for x in range(0, width, 2) for y in range(0, int(5 * k), 2) if max(pixel(x, y)) < 40)
            self.assertGreater(black, 200, "no contour lines")

            # Territory: the same farm icon leans blue in the west, red in the east.
            def lean(x0, x1):
                total, n = 0, 0
                for sx in range(x0, x1):
                    for sy in range(5):
                        for r in range(16):
                            if STRIPES[(r + sx + sy) % 3] != "farms1":
                                continue
                            for c in (4, 10):
                                red, _, blue = at(sx + (c + 0.5) / 16, sy + (r + 0.5) / 16)
                                if max(red, blue) >= 40:
                                    total += blue - red
                                    n += 1
                return total / max(n, 1)
            west, east = lean(0, 3), lean(5, 8)
            self.assertGreater(west, east + 15, "west %.1f, east %.1f" % (west, east))

            # One read of each supercell file for the three layers that load them.
            reads = {}
            for m in READ.finditer("".join(lines)):
                reads[m.groups()] = reads.get(m.groups(), 0) + 1
            self.assertEqual({xy: n for xy, n in reads.items() if n > 1}, {})
            self.assertIn(("0002", "0003"), reads)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, "".join(lines[-200:]))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
            shutil.rmtree(folder, ignore_errors=True)
        reader.join(timeout=10)


if __name__ == "__main__":
    unittest.main()
