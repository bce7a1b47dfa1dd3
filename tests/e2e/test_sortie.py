"""A sortie as a player plays it, offline, with the sample data and no setting of ours: the client
shows the offline page; "Play offline" (pointer, XTest) starts the offline mode with the world's
terrain and opens the spawn list; the generated tank is spawned at the town's
ground-vehicle spawn on the flat tile. (Offline, a town whose air spawn is named as its terrain
object serves every kind there, so the sample's test town refuses none; the refused spawn's
road is test_road_faults'.) In the world the view is the tank's own: a read-back shows
the terrain's green and the tank's orange hull low in the view. The gunner's keys fire its mount:
the rounds strike the generated target wall ahead, whose damage state changes. Back in the
driver's seat the engine start key starts the engine, the shift key puts it in first gear and the
gas key, held for two seconds of ticks, drives the tank forward as far as tests/peers/vehsim.py's model of
the drive train says for the ticks it was held. The exit key ends
the tank and the page comes back; "Quit" saves the preferences and the client ends with 0.
On the core GL path the same road ends with the X server going away in the world: the
preferences are saved before the program ends."""
import ctypes
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import unittest

from test_scene import read_bmp
from test_drawn_models import is_hull, pixel_at
from vy7run import PrivateX, click_until_seen, key_until_seen, start_vy7, wait_until
from xlib import x11

XK_1, XK_2, XK_R, XK_SPACE, XK_E, XK_W, XK_F7, XK_F12 = 0x31, 0x32, 0x72, 0x20, 0x65, 0x77, 0xFFC4, 0xFFC9
XK_I, XK_PAGE_UP = 0x69, 0xFF55
SCREEN = (800, 600)
PAGE = (1024, 768)  # the pages' own size; the interface scales them to the window
ROW = re.compile(r"spawn list: row (\d+) (\S+)")
TICK_NUMBER = re.compile(r"Vehicle tick (\d+) ")
TICK = re.compile(r"Vehicle tick \d+ pos (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) vel (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)")
GAS_DOWN, GAS_UP = "Own vehicle gas at 1000 by key", "Own vehicle gas at -1000 by key"
HIT = re.compile(r"Building (targetwall_\d+_\d+) \(3, 1, 6\) hit offline: (\d+) J in all, damage state 0 -> 255")
# The generated tank and the generated town's ground-vehicle spawn (tools/gen_supercells.py).
TANK = "DeV02"
GV_PAD = (44000.0, 14800.0, 380.0)


PEER = os.path.join(os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                    "tests", "peers", "vehsim.py")
# The model runs the tank on a plane from rest, the client on the terrain after the settle, the
# gunner's rounds and an idle whose revolutions hunt about the idle speed. Seen: within 3 %.
DRIVE_TOLERANCE = 0.1
# A tick's movement that counts as moving off (m).
MOVED = 0.0005


def peer(*args):
    return subprocess.run([sys.executable, PEER, *args], capture_output=True, text=True, check=True)


# Red under which a face of the hull's paint (240 unlit) is in shade.
SHADED_RED = 140


def is_wall(p):
    """The target wall's orange, lit."""
    r, g, b = p
    return r > 110 and r > g + 30 and g > b + 15


def is_ruin(p):
    """Its ruin's soot-black: dark and grey, unlike the olive ground."""
    return max(p) < 75 and max(p) - min(p) < 16


def is_white(p):
    return min(p) > 225


class Player:
    """The pointer and the keys of a player on the test's own X server. The client reads the
    mouse relatively while it holds the window: the pointer is pushed into the top right corner
    (where the interface's pointer stops) and then moved by the distance to the place wanted."""

    def __init__(self, display, screen=SCREEN):
        self.screen = screen
        self.x11, self.xtst = x11()
        self.xtst.XTestFakeRelativeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                           ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def move(self, dx, dy):
        steps = max(abs(dx), abs(dy)) // 20 + 1
        done = (0, 0)
        for i in range(1, steps + 1):
            to = (dx * i // steps, dy * i // steps)
            self.xtst.XTestFakeRelativeMotionEvent(self.dpy, to[0] - done[0], to[1] - done[1], 0)
            self.x11.XFlush(self.dpy)
            done = to
            time.sleep(0.02)

    def click(self, page_x, page_y):
        """A left click on a point of a page (its coordinates, from the bottom left)."""
        width, height = self.screen
        x = int(page_x * width / PAGE[0])
        y = height - int(page_y * height / PAGE[1])
        self.move(3 * width, 3 * height)
        time.sleep(0.3)
        self.move(x - (width - 1), y - (height - 1))
        time.sleep(0.3)
        for down in (1, 0):
            self.xtst.XTestFakeButtonEvent(self.dpy, 1, down, 0)
            self.x11.XFlush(self.dpy)
            time.sleep(0.4)

    def key(self, keysym, hold=0.3):
        code = self.x11.XKeysymToKeycode(self.dpy, keysym)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.x11.XFlush(self.dpy)
        time.sleep(hold)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XFlush(self.dpy)
        time.sleep(0.3)


def end_road_run(player, proc, server, reader):
    """The end of a road's run, however it went: the test's X connection, the client, the
    display (unless the test took it away), the log's reader."""
    if player:
        player.close()
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    if server.proc.poll() is None:
        server.close()
    reader.join(timeout=10)


@unittest.skipUnless(shutil.which("Xvfb") and x11(), "needs Xvfb and XTest")
class SortieTest(unittest.TestCase):
    def road(self, gl_path, end_by_losing_the_display):
        server = PrivateX("%dx%dx24" % SCREEN)
        proc, home = start_vy7(["-log", "1"], extra_env={"DISPLAY": server.display, "VY7_GL_PATH": gl_path,
                                                         "VY7_VEHICLE_TRACE": "1", "SDL_AUDIODRIVER": "dummy",
                                                         "VY7_INPUT_TRACE": "1"})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        shots = os.path.join(home, "data", "MorvZoduve", "screenshots")
        prefs = os.path.join(home, "data", "MorvZoduve", "zararu.xml")
        player = None

        def count(text):
            return sum(1 for line in list(lines) if text in line)

        def wait_for(what, text, times=1, limit=150, since=0):
            wait_until(self, proc, lines, lambda: sum(1 for line in list(lines)[since:] if text in line) >= times,
                       what + " never came", limit)

        def click_until(what, page_x, page_y, text, times=1, each=40):
            click_until_seen(self, proc, lines, player, what, page_x, page_y, lambda: count(text) >= times, each)

        def key_until(what, keysym, text, hold=0.3):
            """The key, again until one more line with text follows it."""
            before = count(text)
            key_until_seen(self, proc, lines, player, what, keysym, lambda: count(text) > before, hold=hold)

        def last_tick():
            for line in reversed(list(lines)):
                m = TICK_NUMBER.search(line)
                if m:
                    return int(m.group(1))
            return 0

        def ticks_pass(what, ticks):
            """Game time, counted in the own vehicle's ticks (a loaded machine's frames are slow)."""
            until = last_tick() + ticks
            wait_until(self, proc, lines, lambda: last_tick() >= until, what + " never passed")

        def shot(number):
            key_until_seen(self, proc, lines, player, "screenshot %d" % number, XK_F12,
                           lambda: len(glob.glob(os.path.join(shots, "SShot_*.bmp"))) >= number)

        try:
            wait_for("the offline page", "Loaded UIXML offline.uixml")
            wait_for("the keyboard", "Keyboard acquried")
            self.assertFalse(os.path.exists(prefs), "written before the end")
            player = Player(server.display)
            # "Play offline" lies over the middle of the page.
            click_until("the spawn list", 512, 384, "spawn list: row 20", each=90)
            rows = {m.group(2): int(m.group(1)) for m in (ROW.search(line) for line in list(lines)) if m}
            # The list's rows, 15.5 page units apart, start at its top (page y 644).
            row_y = lambda name: 644 - 8 - 15.5 * rows[name]
            click_until("the choice of " + TANK, 200, row_y(TANK), "spawn list: chose " + TANK)
            spawned = len(lines)
            click_until("the spawn of " + TANK, 512, 384, "spawn list: spawning " + TANK)
            wait_for("the world", "CONSOLE: in the world", since=spawned)
            # Settled on the spawn: a second of ticks, then the read-back of the tank's own view.
            wait_for("the tank's ticks", "Vehicle tick 50 ", since=spawned)
            shot(1)
            key_until("the view from outside", XK_F7, "View external")
            # The orbit camera's first frames swing it into place.
            ticks_pass("the orbit camera's settle", 75)
            shot(2)
            key_until("the view from inside", XK_F7, "View internal")
            # The gunner's position, the next belt, and the trigger held until a round hits the wall.
            key_until("the gunner's position", XK_2, "Player in crew position 1")
            key_until("the next belt", XK_R, "Input function cycleammo 1")
            # The gunner's view of the wall standing.
            ticks_pass("the gunner's view", 25)
            shot(3)
            code = player.x11.XKeysymToKeycode(player.dpy, XK_SPACE)
            player.xtst.XTestFakeKeyEvent(player.dpy, code, 1, 0)
            player.x11.XFlush(player.dpy)
            wait_for("the wall's new damage state", "hit offline")
            player.xtst.XTestFakeKeyEvent(player.dpy, code, 0, 0)
            player.x11.XFlush(player.dpy)
            # And of what the rounds left of it.
            ticks_pass("the ruin's first frames", 25)
            shot(4)
            # The driver's seat: the engine start key (the engine catches on the starter's first
            # turn and idles), first gear (the clutch closes by itself above idle), and the gas key
            # held down.
            key_until("the driver's position", XK_1, "Player in crew position 0")
            key_until("the engine's start", XK_I, "Input function engstart 1")
            ticks_pass("the engine's start", 100)
            key_until("first gear", XK_PAGE_UP, "Input function shiftup 1")
            ticks_pass("the gear's change", 50)
            # Held for two seconds of game time, counted in ticks: a loaded machine's frame holds
            # tens of ticks, and the first frame's under the key still idle.
            gas = player.x11.XKeysymToKeycode(player.dpy, XK_W)
            pressed_before = count(GAS_DOWN)
            player.xtst.XTestFakeKeyEvent(player.dpy, gas, 1, 0)
            player.x11.XFlush(player.dpy)
            wait_until(self, proc, lines, lambda: count(GAS_DOWN) > pressed_before, "the gas never came")
            ticks_pass("the gas held", 100)
            player.xtst.XTestFakeKeyEvent(player.dpy, gas, 0, 0)
            player.x11.XFlush(player.dpy)
            wait_for("the gas let go", GAS_UP)
            if end_by_losing_the_display:
                player.close()
                server.proc.kill()
                server.proc.wait(timeout=30)
                status = proc.wait(timeout=120)
            else:
                key_until("the exit", XK_E, "CONSOLE: back to the page offline")
                # "Quit" below "Play offline".
                click_until("the quit", 312, 260, "CONSOLE: quit pressed")
                status = proc.wait(timeout=120)
        finally:
            end_road_run(player, proc, server, reader)
        log = "".join(lines)
        self.assertNotIn("Sanitizer", log)
        self.assertNotIn("JS ERROR", log)
        return status, log, prefs, sorted(glob.glob(os.path.join(shots, "SShot_*.bmp")))

    def check_world(self, gl_path, log, shot_paths):
        # The terrain started with the play, not with the client.
        self.assertLess(log.find("CONSOLE: play pressed"), log.find("Offline play: the world's terrain started"))
        self.assertIn("Spawning': scx=3, scy=1, id=5, num=1", log)
        pressed = log.find(GAS_DOWN, log.find("hit offline"))
        self.assertNotEqual(pressed, -1, log[-3000:])
        released = log.find(GAS_UP, pressed)
        self.assertNotEqual(released, -1, log[-3000:])
        ticks = [tuple(float(v) for v in m.groups()) for m in TICK.finditer(log, 0, pressed)]
        self.assertTrue(ticks, log[-3000:])
        # At rest on the spawn pad until the gas: within a few centimetres of the spawn and on the
        # flat tile, the engine idling in gear without creeping.
        x, y, z = ticks[-1][:3]
        self.assertLess(abs(x - GV_PAD[0]) + abs(y - GV_PAD[1]), 0.5, ticks[-1])
        self.assertLess(abs(z - GV_PAD[2]), 0.5, ticks[-1])
        self.assertLess(abs(ticks[-1][3]) + abs(ticks[-1][4]), 0.01, ticks[-1])
        # The cannon's shells leave the tank where it stood: their recoil moves it less than 0.1 m.
        loaded = log.find("Input function cycleammo 1")
        aimed = [tuple(float(v) for v in m.groups()) for m in TICK.finditer(log, 0, loaded)]
        self.assertTrue(aimed, log[-3000:])
        recoil = math.hypot(ticks[-1][0] - aimed[-1][0], ticks[-1][1] - aimed[-1][1])
        self.assertLess(recoil, 0.1, (aimed[-1], ticks[-1]))
        self.check_drive(log, pressed, released, ticks[-1])
        hit = HIT.search(log)
        self.assertTrue(hit, log[-3000:])
        self.assertIn("striking targetwall_walls(0) of terrain %s" % hit.group(1), log)
        self.assertGreaterEqual(int(hit.group(2)), 1000)  # the wall's tag: 1000 J at least per hit
        self.assertEqual(len(shot_paths), 4, shot_paths)
        self.check_wall(read_bmp(shot_paths[2]), read_bmp(shot_paths[3]))
        # The tank's own view first, from its crew position: the bright sky above and the ground's band
        # across the whole view below a level horizon near the middle (the lit ground's colour
        # depends on the light of the moment).
        inside = read_bmp(shot_paths[0])
        width, height = inside[2], inside[3]
        grid = [(px, py) for py in range(0, height, 4) for px in range(0, width, 4)]
        self.assertGreater(sum(1 for px in range(0, width, 8) if max(pixel_at(inside, px, height // 8)) > 160),
                           width // 16, "no sky over the tank's own view")
        band = [py for py in range(height // 3, 2 * height // 3, 2)
                if all(not is_white(pixel_at(inside, px, py)) for px in range(0, width, 8))]
        self.assertTrue(band, "no ground across the tank's own view")
        # Then from outside (the view key): the tank's generated hull low in the middle, in its
        # paint's hue on both paths.
        outside = read_bmp(shot_paths[1])
        middle = [(px, py) for px, py in grid if width // 3 < px < 2 * width // 3]
        painted = [pixel_at(outside, px, py) for px, py in middle if py > height // 2]
        painted = [p for p in painted if is_hull(p)]
        self.assertGreater(len(painted), 100, "the hull is not in the view")
        # Lit by the sun on both paths: from behind the view sees the hull's rear and sides, which
        # the noon sun leaves in shade, darker than the paint's own colour (what an unlit draw shows).
        shaded = [p for p in painted if p[0] < SHADED_RED]
        self.assertGreater(len(shaded), len(painted) // 2, painted[::20])

    def check_wall(self, standing, struck):
        """The gunner's view ahead, before and after the hit: the wall's orange across the middle
        of the view, then the ruin's soot-black stumps in its place and the wall's orange gone."""
        width, height = standing[2], standing[3]
        ahead = [(px, py) for py in range(int(height * 0.4), int(height * 0.55), 2)
                 for px in range(width // 3, 2 * width // 3, 2)]
        orange = lambda image: sum(1 for px, py in ahead if is_wall(pixel_at(image, px, py)))
        black = sum(1 for px, py in ahead if is_ruin(pixel_at(struck, px, py)))
        self.assertGreater(orange(standing), len(ahead) // 8, "no wall ahead of the gunner")
        self.assertLess(orange(struck), len(ahead) // 100, "the wall still stands after the hit")
        self.assertGreater(black, len(ahead) // 40, "no ruin where the wall stood")

    def check_drive(self, log, pressed, released, before):
        """The tank goes forward while the gas is held as far as the independent model of the tick
        takes it from rest in first gear over as many ticks."""
        held = [tuple(float(v) for v in m.groups()) for m in TICK.finditer(log, pressed, released)]
        self.assertGreater(len(held), 25, "the gas held for %d ticks" % len(held))
        x, y = held[-1][0] - before[0], held[-1][1] - before[1]
        distance = math.hypot(x, y)
        # The key's throttle reaches the drive train at the player update, after the frame's ticks,
        # so the first ticks under the key (as many as a frame holds) still idle: both sides are
        # taken from the tick they first move.
        moved = lambda p: math.hypot(p[0] - before[0], p[1] - before[1]) > MOVED
        first = next((i for i, p in enumerate(held) if moved(p)), None)
        self.assertIsNotNone(first, "the tank never moved")
        self.assertLess(first, len(held) // 2, "the throttle came late: %d of %d ticks idle" % (first, len(held)))
        model = lambda ticks: float(peer("drive", str(ticks)).stdout)
        start = next(k for k in range(1, 40) if model(k) > MOVED)
        expected = model(start + len(held) - first - 1)
        self.assertGreater(expected, 0.2)
        # Forward: along the world's y, where the spawn points the tank's nose.
        self.assertGreater(y, 0.9 * distance, (x, y))
        self.assertLess(abs(distance - expected), DRIVE_TOLERANCE * expected,
                        "%.3f m in %d ticks, %.3f m in the model" % (distance, len(held), expected))

    def test_the_offline_road_from_the_page_to_the_wall_and_back(self):
        status, log, prefs, shots = self.road("legacy", end_by_losing_the_display=False)
        self.assertEqual(status, 0, log[-4000:])
        self.check_world("legacy", log, shots)
        at = 0
        for text in ("CONSOLE: play pressed", "CONSOLE: spawn screen spawn",
                     "Own vehicle %s listed with id 0" % TANK, "CONSOLE: in the world", "hit offline",
                     "CONSOLE: back to the page offline",
                     "CONSOLE: quit pressed", "[gmlpMainKill] End"):
            found = log.find(text, at)
            self.assertNotEqual(found, -1, "%r missing after %d:\n%s" % (text, at, log[-4000:]))
            at = found
        self.assertTrue(os.path.isfile(prefs), log[-2000:])

    def test_on_the_core_path_losing_the_display_in_the_world_saves_the_preferences(self):
        status, log, prefs, shots = self.road("core", end_by_losing_the_display=True)
        self.check_world("core", log, shots)
        self.assertNotEqual(status, 0)
        self.assertIn("Display lost: saving the preferences", log)
        self.assertTrue(os.path.isfile(prefs), log[-2000:])
        with open(prefs) as f:
            self.assertIn("<value name=", f.read())


if __name__ == "__main__":
    unittest.main()
