"""Towns on the strategic map of the running client, logged in to the game host peer: the peer's
strategic events (class 140, method 128, written here from the byte layout) give the sample town
of supercell (2, 2) a British owner, whose flag the screenshot shows beside its label, then a
German one, whose flag replaces it; the pointer moved onto the town makes the view's tooltip,
which the client logs."""
import ctypes
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from test_chat import PASSWORD, PEERS, Lines
from test_input import xtest
from test_ui import read_pixels
from vy7run import PrivateX, act_until, screenshot_by_key, start_vy7

sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                                "tools"))
import gen_map_ui  # noqa: E402

XK_F9 = 0xFFC6
BRITISH, GERMAN = (40, 90, 255), (230, 30, 30)

# The page the client shows once logged in (the persona page): the map over the whole 1024 x 768 design page,
# centred on the sample town of supercell (2, 2) (world 32000, 32000) at scale 2.
PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE view SYSTEM "loc://ui.dtd">
<view id="persona" x="0" y="0" width="1024" height="768">
  <mapview id="mapview" x="0" y="0" width="1024" height="768" sx="2.5" sy="2.5" scale="2"
           style="background-color: #203040">
    <layer type="strat"/>
    <layer type="hclinks"/>
  </mapview>
</view>
"""

TEXTS = """<!ENTITY widgets.map.tooltip.town.british "British town">
<!ENTITY widgets.map.tooltip.town.german "German town">
<!ENTITY widgets.map.tooltip.town.neutral "Neutral town">
<!ENTITY widgets.map.tooltip.inactive "Inactive">
"""


class Bits:
    """Most significant bit first."""

    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, value, bits):
        self.value = (self.value << bits) | (value & ((1 << bits) - 1))
        self.count += bits
        return self

    def data(self):
        pad = (-self.count) % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big")


def strat_events(entries):
    """count 16 | per entry: same cell 1 | id 15 | cell x s10 | cell y s10 (supercells) | country 4 |
    wide 1 | value 3 (not wide)."""
    b = Bits().put(len(entries), 16)
    for sx, sy, oid, country, value in entries:
        b.put(0, 1).put(oid, 15).put(sx, 10).put(sy, 10).put(country, 4).put(0, 1).put(value, 3)
    # Room after the last field: the reader takes whole 64-bit windows where it can.
    return b.data() + bytes(8)


def archive_dir():
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7towns_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7townstree_")
    files = dict(gen_map_ui.files())
    files["ui/game.js"] = b'game.consoleprint("TEST towns game.js");\n'
    # The first page of a logged-in client.
    files["ui/xml/persona.uixml"] = PAGE.encode()
    files["languages/english/ui.dtd"] = TEXTS.encode()
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "wb") as f:
            f.write(data)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "towns.vy7"), tree],
                   check=True, capture_output=True)
    shutil.rmtree(tree, ignore_errors=True)
    return folder


LABEL = re.compile(r"map label: ([^,]+), (\d+) pixels wide")


def is_letter(colour):
    """A label's letter: brighter than its grey box and the map's blue-grey, and no flag's colour."""
    r, g, b = colour[:3]
    return max(r, g, b) > 130 and not near(colour, BRITISH) and not near(colour, GERMAN)


def near(colour, want, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, want))


class MapTownsTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_flags_follow_the_owner_and_hovering_logs_the_tooltip(self):
        host = subprocess.Popen([sys.executable, os.path.join(PEERS, "gamehost.py"), "--lifetime", "250"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        map_port = int(host.stdout.readline().split()[1])
        peer = Lines(host.stdout)
        server = PrivateX()
        x11, xtst = xtest()
        xtst.XTestFakeRelativeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        word, num = ctypes.c_ulong, ctypes.c_int
        x11.XQueryPointer.argtypes = [ctypes.c_void_p, word, ctypes.POINTER(word), ctypes.POINTER(word),
                                      ctypes.POINTER(num), ctypes.POINTER(num), ctypes.POINTER(num),
                                      ctypes.POINTER(num), ctypes.POINTER(ctypes.c_uint)]
        archives = archive_dir()
        proc, home = start_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", str(map_port),
                                "-serverotp", PASSWORD],
                               extra_env={"DISPLAY": server.display, "VY7_ARCHIVE_DIR": archives})
        log = Lines(proc.stderr)
        shots = os.path.join(home, "data", "MorvZoduve", "screenshots", "SShot_*.bmp")
        dpy = None

        def wait_for(what, ready):
            deadline = time.monotonic() + 120
            while not ready():
                self.assertIsNone(proc.poll(), log.text())
                self.assertLess(time.monotonic(), deadline,
                                "%s never came:\n%s\npeer:\n%s" % (what, log.text(), "".join(peer.lines)))
                time.sleep(0.1)

        def command(line):
            done = "DONE " + line.split()[0]
            count = len(peer.having(done))
            host.stdin.write(line + "\n")
            host.stdin.flush()
            wait_for(done, lambda: len(peer.having(done)) > count)

        def shot():
            return read_pixels(screenshot_by_key(self, proc, log, x11, xtst, dpy, XK_F9))

        def flag_pixels(want):
            """Pixels of that flag colour in the square around the town (the view's middle)."""
            width, height, pixel = shot()
            cx, cy = width // 2, height // 2
            return sum(1 for x in range(cx - 30, cx + 30) for y in range(cy - 30, cy + 30) if near(pixel(x, y), want))

        def own(country):
            command("send map 140 128 " + strat_events([(2, 2, 1, country, 0)]).hex())
            time.sleep(1.5)

        try:
            wait_for("the page and the keyboard",
                     lambda: log.having("Loaded UIXML persona.uixml") and log.having("Keyboard acquried"))
            time.sleep(1.0)
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            own(1)
            self.assertGreater(flag_pixels(BRITISH), 20, "no British flag at the town:\n" + log.text())
            own(4)
            self.assertGreater(flag_pixels(GERMAN), 20, "no German flag after the change")
            self.assertLess(flag_pixels(BRITISH), 5, "the British flag stayed")
            # Onto the label, a little right of and above the town's place (the window's middle).
            # The client holds the pointer and follows its relative motion: move, then wait;
            # on a loaded machine move again until the tooltip comes.
            tries = []

            def move():
                tries.append(1)
                at = [ctypes.c_ulong(), ctypes.c_ulong()] + [ctypes.c_int() for _ in range(4)] + [ctypes.c_uint()]
                x11.XQueryPointer(dpy, x11.XDefaultRootWindow(dpy), *[ctypes.byref(v) for v in at])
                xtst.XTestFakeRelativeMotionEvent(dpy, 410 - at[2].value + (len(tries) - 1) % 2, 297 - at[3].value, 0)
                x11.XFlush(dpy)

            act_until(self, proc, log, move, lambda: log.having("map tooltip: "), "the tooltip", each=10, tries=6)
            tip = log.having("map tooltip: ")[-1]
            # The hovered town's label: the sample town's name (tools/gen_supercells.py), and the name's letters drawn right of its flag
            # as wide as the map measured them.
            label = [m for m in (LABEL.search(line) for line in log.having("map label: Coldbury,")) if m]
            self.assertTrue(label, "no label for the town:\n" + log.text())
            width, height, pixel = shot()
            cx, cy = width // 2, height // 2
            letters = [x for x in range(cx + 6, cx + 120) for y in range(cy - 12, cy + 12) if is_letter(pixel(x, y))]
            self.assertGreater(len(letters), 30, "no letters on the label")
            drawn, measured = max(letters) - min(letters) + 1, int(label[-1].group(2))
            self.assertLess(abs(drawn - measured), 5, "letters %d pixels wide, the name %d" % (drawn, measured))
            self.assertIn("map tooltip: German town|", tip)
            # Coldbury's flat ground, where the hills of the sample world put it (town_alts.txt).
            self.assertIn("|Inactive|Town Alt: 350m / 1148ft", tip)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, log.text())
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
            try:
                host.stdin.write("quit\n")
                host.stdin.close()
                host.wait(timeout=30)
            except (subprocess.TimeoutExpired, BrokenPipeError):
                host.kill()
                host.wait()
            shutil.rmtree(archives, ignore_errors=True)
        log.thread.join(timeout=10)
        shutil.rmtree(home, ignore_errors=True)
        peer.thread.join(timeout=10)
        proc.stderr.close()
        host.stdout.close()


if __name__ == "__main__":
    unittest.main()
