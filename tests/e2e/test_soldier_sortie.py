"""A soldier's sortie as a player plays it, offline, with the sample data: "Play offline" (pointer,
XTest) opens the spawn list, the rifleman is chosen and spawned at the town's infantry spawn, 20 m short
of the generated target wall. The sample key maps' keys walk him forward off the pad, crouch, go
prone and stand, aim through the sights, fire (the round strikes the wall and leaves its decal),
reload, open and close the map and type a chat line, which offline goes straight into the chat
window's history. Each step waits for what its key changes, not for a time. A scripted enemy's
round (VY7_ENEMY_SHOT, SIGUSR1) wounds him (the screen jolts) and a second kills him: the death view starts, the death camera follows his
ragdoll, he and the rifle he dropped come to rest on the ground, and once its sweep is over the
exit view takes him back to the page. A second spawn makes a fresh trooper; the exit key ends him
and "Quit" saves the preferences, exit status 0. Both GL paths."""
import math
import os
import re
import signal
import shutil
import threading
import time
import unittest

from test_drawn_models import pixel_at
from test_scene import read_bmp
from test_sortie import XK_F12, Player, end_road_run
from vy7run import PrivateX, act_until, click_until_seen, screenshot, start_vy7, wait_until
from xlib import x11

XK = {"w": 0x77, "c": 0x63, "z": 0x7A, "r": 0x72, "m": 0x6D, "e": 0x65, "F1": 0xFFBE, "Return": 0xFF0D}
# The read-backs are shares of the picture: a small screen keeps each frame cheap.
SCREEN = (400, 300)
ROW = re.compile(r"spawn list: row (\d+) (\S+)")
NUMBER = r"(-?[0-9.]+)"
TICK = re.compile(r"Vehicle tick ([0-9]+) pos %s %s %s vel %s %s %s" % ((NUMBER,) * 6))
HEADING = re.compile(r"Vehicle tick [0-9]+ pos .* vel %s %s %s ang %s %s %s" % ((NUMBER,) * 6))
WEAPON_REST = re.compile(r"Dropped weapon at rest: lowest point \(%s, %s, %s\), ground %s" % ((NUMBER,) * 4))
RAGDOLL_END = re.compile(r"Ragdoll ([a-z ,]+): lowest point \(%s, %s, %s\), ground %s" % ((NUMBER,) * 4))
CHANGE = re.compile(r"State change from ([0-9]+) to ([0-9]+), control 0x([0-9a-f]+), state 0x([0-9a-f]+)")
RIFLEMAN = "UkV06"
PAD = (44000.0, 14880.0, 380.0)  # the town's infantry spawn, 20 m short of the target wall
GROUND = 380.0  # the town's flat ground
TROT = 4.25  # m/s, the trot of tools/gen_infantry.py's speed table
IDLE, STAND_FIRE, RELOAD, TROTTING = 7, 1, 0, 10
WOUND = 30  # J: a round in the torso that wounds him and leaves him standing
JOLT_DRAWN = re.compile(r"Screen jolt drawn: picture turned %s degrees, centres shifted %s" % (NUMBER, NUMBER))


def wall_height(path):
    """The height of the shot target wall's dark grey ruins in a screenshot, a share of the
    picture's, wherever they stand in it: the nearer the wall, the taller. Read above the chat
    panel's corner, each column from its highest ruin pixel to its lowest; the ruins' columns are
    those that span a twentieth of the picture at least (the rifle's dark metal spans less), and
    the grass in front cuts some of them short, so the height is their ninth tenth."""
    shot = read_bmp(path)
    width, height = shot[2], shot[3]
    spans = []
    for x in range(0, width, 2):
        rows = [y for y in range(0, height * 3 // 4) if is_ruin(pixel_at(shot, x, y))]
        if rows and rows[-1] - rows[0] + 1 >= height / 20:
            spans.append(rows[-1] - rows[0] + 1)
    # A few columns are something else dark: the ruins show in a tenth of the picture's at least.
    if len(spans) < width / 2 / 10:
        return 0.0
    spans.sort()
    return spans[len(spans) * 9 // 10] / height


def is_ruin(p):
    return 10 < max(p) < 50 and max(p) - min(p) <= 10


def headings(lines):
    """(vx, vy, vz, heading angle) of each vehicle tick in the lines."""
    return [[float(v) for v in m.groups()[:3]] + [float(m.group(6))] for m in (HEADING.search(l) for l in lines) if m]


def turn_of(a, b):
    """a - b, radians, wrapped to -pi..pi."""
    return math.remainder(a - b, 2 * math.pi)


def state_changes(lines):
    """(from, to, state flags) of each logged change of the soldier's state."""
    return [(int(m.group(1)), int(m.group(2)), int(m.group(4), 16)) for m in (CHANGE.search(l) for l in lines) if m]


# The road spawns at the town's infantry spawn ("in_spawn" beside "gv_spawn" in tools/gen_supercells.py).
SOLDIER_ROADS_MENDED = True


@unittest.skipUnless(shutil.which("Xvfb") and x11(), "needs Xvfb and XTest")
@unittest.skipUnless(SOLDIER_ROADS_MENDED, "the soldier's roads broke where the work met")
class SoldierSortieTest(unittest.TestCase):
    def road(self, gl_path):
        server = PrivateX("%dx%dx24" % SCREEN)
        proc, home = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": server.display, "VY7_GL_PATH": gl_path, "VY7_VEHICLE_TRACE": "1",
            "SDL_AUDIODRIVER": "dummy", "VY7_ENEMY_SHOT": "%d,2000" % WOUND, "VY7_INPUT_TRACE": "1"})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        prefs = os.path.join(home, "data", "MorvZoduve", "zararu.xml")
        player = None
        marks = {}

        def count(text, since=0):
            return sum(1 for line in list(lines)[since:] if text in line)

        def wait_for(what, text, times=1, limit=120, since=0):
            wait_until(self, proc, lines, lambda: count(text, since) >= times, what + " never came", limit)

        def wait_change(what, test, since, limit=60):
            wait_until(self, proc, lines, lambda: any(test(c) for c in state_changes(list(lines)[since:])),
                       what + " never came", limit)

        def press(key, seconds=0.1):
            # Pressed and released; the client takes both even when one slow frame reads them.
            code = player.x11.XKeysymToKeycode(player.dpy, XK[key] if key in XK else ord(key))
            player.xtst.XTestFakeKeyEvent(player.dpy, code, 1, 0)
            player.x11.XFlush(player.dpy)
            time.sleep(seconds)
            player.xtst.XTestFakeKeyEvent(player.dpy, code, 0, 0)
            player.x11.XFlush(player.dpy)
            # A press in the same millisecond as the release reads as the key's auto-repeat.
            time.sleep(0.05)

        def walked_north(since):
            ys = [float(m.group(3)) for m in (TICK.search(l) for l in list(lines)[since:]) if m]
            return ys[-1] - ys[0] if len(ys) > 1 else 0.0

        def button(number, down):
            player.xtst.XTestFakeButtonEvent(player.dpy, number, 1 if down else 0, 0)
            player.x11.XFlush(player.dpy)

        def spawn(times):
            click_until_seen(self, proc, lines, player, "the spawn list", 512, 384,
                             lambda: count("spawn list: row 20") >= times, each=90)
            rows = {m.group(2): int(m.group(1)) for m in (ROW.search(line) for line in list(lines)) if m}
            # The list's rows, 15.5 page units apart, start at its top (page y 644).
            click_until_seen(self, proc, lines, player, "the choice of the rifleman", 200,
                             644 - 8 - 15.5 * rows[RIFLEMAN], lambda: count("spawn list: chose " + RIFLEMAN) >= times)
            player.click(512, 384)
            wait_for("the world", "CONSOLE: in the world", times)
            wait_for("the soldier's ticks", "Vehicle tick 50 ", times)

        try:
            wait_for("the offline page", "Loaded UIXML offline.uixml")
            wait_for("the keyboard", "Keyboard acquried")
            player = Player(server.display, SCREEN)
            spawn(1)
            # Through the sights at the wall ahead: the round strikes it and leaves its decal.
            marks["aim"] = len(lines)
            button(3, True)
            wait_for("the sights", "Input function fpgunsight 1", since=marks["aim"])
            time.sleep(0.5)  # the sights come up before the shot
            marks["fire"] = len(lines)
            button(1, True)
            wait_for("the wall's decal", "Decal on targetwall_walls", since=marks["fire"])
            button(1, False)
            button(3, False)
            wait_for("the sights lowered", "Input function fpgunsight 0", since=marks["fire"])
            lowered = next(i for i in range(marks["fire"], len(lines)) if "Input function fpgunsight 0" in lines[i])
            wait_change("the rifle down from the sights", lambda c: c[1] == IDLE, lowered)
            # Forward for a known time: off the spawn pad onto the town's ground, towards the ruin of
            # the wall he looks at (a screenshot before and after).
            marks["walk"] = len(lines)
            marks["walls"] = [wall_height(screenshot(self, proc, lines, lambda: player.key(XK_F12)))]
            # Held at least 1.2 s and until he has trotted 5 m (what 1.2 s gives at the trot): a
            # loaded machine's slow frames take fewer ticks in that time, and a shorter walk barely
            # grows the wall; a longer one (the key's release late) grows it more.
            w = player.x11.XKeysymToKeycode(player.dpy, ord("w"))
            player.xtst.XTestFakeKeyEvent(player.dpy, w, 1, 0)
            player.x11.XFlush(player.dpy)
            time.sleep(1.2)
            try:
                wait_until(self, proc, lines, lambda: walked_north(marks["walk"]) >= 5, "a trot of 5 m", 60)
            finally:
                player.xtst.XTestFakeKeyEvent(player.dpy, w, 0, 0)
                player.x11.XFlush(player.dpy)
            wait_change("the trot's end", lambda c: c[:2] == (TROTTING, IDLE), marks["walk"])
            marks["walls"].append(wall_height(screenshot(self, proc, lines, lambda: player.key(XK_F12))))
            # Each posture key, waited for by the change it makes: crouched, prone, standing again.
            marks["crouch"] = len(lines)
            press("c")
            wait_change("the crouch", lambda c: c[2] & 0x20, marks["crouch"])
            marks["prone"] = len(lines)
            press("z")
            wait_change("the prone posture", lambda c: c[2] & 0x40, marks["prone"])
            up = len(lines)
            press("z")
            wait_change("standing up", lambda c: c[2] & 0x70 == 0x10, up)
            # The reload ends in a change out of its state.
            marks["reload"] = len(lines)
            press("r")
            wait_change("the reload", lambda c: c[0] == RELOAD, marks["reload"])
            # The map opens with its key and closes with it.
            marks["map"] = len(lines)
            press("m")
            wait_for("the map", "CONSOLE: game.onmapactivate()", since=marks["map"])
            shut = len(lines)
            press("m")
            wait_for("the map closed", "CONSOLE: game.onmapdeactivate()", since=shut)
            # The chat key opens the typing field; the line goes into the history.
            marks["chat"] = len(lines)
            press("F1")
            wait_for("the typing field", "Loaded UIXML ime.uixml", since=marks["chat"])
            for ch in "hello":
                press(ch, 0.02)
            press("Return")
            # The first round wounds him: the screen jolts. The second kills him.
            marks["wound"] = len(lines)
            wait_for("the armed enemy", "Scripted enemy shots armed")
            proc.send_signal(signal.SIGUSR1)
            wait_for("the wound's screen jolt", "Screen jolt drawn", since=marks["wound"])
            marks["death"] = len(lines)
            proc.send_signal(signal.SIGUSR1)
            wait_for("the page after the death", "CONSOLE: back to the page offline", limit=90,
                     since=marks["death"])
            wait_for("the dropped weapon's end", "Dropped weapon ", limit=90, since=marks["death"])
            marks["respawn"] = len(lines)
            spawn(2)
            # The mouse turns him; standing, then trotting, he keeps the turn and goes where he faces.
            marks["turn"] = len(lines)
            start = headings(lines[marks["respawn"]:marks["turn"]])[-1][3]
            until_turned = lambda: abs(turn_of(headings(list(lines)[marks["turn"]:])[-1][3], start)) > 0.35
            act_until(self, proc, lines, lambda: player.move(400, 0), until_turned, "the mouse turn", each=15)
            settled = count("Vehicle tick")
            wait_until(self, proc, lines, lambda: count("Vehicle tick") > settled + 50, "ticks after the turn", 60)
            marks["turned walk"] = len(lines)
            press("w", 1.2)
            wait_change("the turned trot's end", lambda c: c[:2] == (TROTTING, IDLE), marks["turned walk"])
            player.key(XK["e"])
            wait_for("the page after the exit key", "CONSOLE: back to the page offline", 2)
            # "Quit" below "Play offline".
            player.click(312, 260)
            status = proc.wait(timeout=120)
        finally:
            end_road_run(player, proc, server, reader)
        return status, lines, marks, prefs

    def check(self, gl_path):
        status, lines, marks, prefs = self.road(gl_path)
        log = "".join(lines)
        self.assertEqual(status, 0, log[-4000:])
        self.assertNotIn("Sanitizer", log[-4000:])
        self.assertEqual([l for l in lines if "JS ERROR" in l], [])
        self.assertTrue(os.path.isfile(prefs), log[-2000:])
        self.assertIn("Spawning': scx=3, scy=1, id=7, num=1", log)
        ticks = [[float(v) for v in m.groups()] for m in (TICK.search(l) for l in lines[:marks["death"]]) if m]
        # On the pad, then trotting north at the trot speed, 20 ms a tick.
        self.assertLess(abs(ticks[0][1] - PAD[0]) + abs(ticks[0][2] - PAD[1]), 0.5, ticks[0])
        trot = [i for i in range(1, len(ticks)) if abs(math.hypot(ticks[i][4], ticks[i][5]) - TROT) < 1e-3]
        self.assertGreater(len(trot), 20, log[-3000:])
        for i in trot:
            if i - 1 in trot:
                step = math.hypot(ticks[i][1] - ticks[i - 1][1], ticks[i][2] - ticks[i - 1][2])
                self.assertAlmostEqual(step, TROT * 0.02, delta=1e-3)
        # He trotted the way he looks: north, towards the wall ahead, which grew in his view.
        self.assertGreater(ticks[-1][2] - PAD[1], 1, ticks[-1])
        on_pad, walked = marks["walls"]
        self.assertGreater(on_pad, 0.1, marks["walls"])
        self.assertGreater(walked, on_pad * 1.1, marks["walls"])
        # He stepped off the pad onto the town's ground and stays on it until the enemy's round.
        self.assertAlmostEqual(ticks[-1][3], GROUND, delta=0.05)
        before = "".join(lines[:marks["death"]])
        for text in ("Vehicle under the terrain", "Own soldier killed"):
            self.assertNotIn(text, before)
        at = lambda name: "".join(lines[marks[name]:])
        changes = lambda name: state_changes(lines[marks[name]:])
        # Through the sights, the shot, its strike on the wall with the decal, the wall's new state.
        self.assertIn("Input function fpgunsight 1", at("aim"))
        # The page's spawn click stays with the page: no round leaves before the test's own fire.
        entered = next(i for i, l in enumerate(lines) if "CONSOLE: in the world" in l)
        self.assertEqual([l for l in lines[entered:marks["fire"]] if "Soldier round leaves" in l], [])
        fire = at("fire")
        self.assertRegex(fire, r"Soldier shot: row 0, flags 0x40084, [0-9]+ left")
        self.assertIn("striking targetwall_walls", fire)
        self.assertRegex(fire, r"Decal on targetwall_walls at \(44000\.[0-9]+, 14899\.50, 3[89][0-9]\.[0-9]+\)")
        self.assertIn("Building targetwall_44000_14900 (3, 1, 6) hit offline", fire)
        self.assertLess(fire.find("Soldier shot"), fire.find("Decal on targetwall_walls"))
        # Trotting with the key, then crouched (0x20), prone (0x40) and standing (0x10) again.
        self.assertIn((IDLE, TROTTING, 0x12), changes("walk"))
        self.assertTrue(any(f & 0x20 for _, _, f in changes("crouch")), changes("crouch"))
        self.assertTrue(any(f & 0x40 for _, _, f in changes("prone")), changes("prone"))
        self.assertEqual(changes("prone")[-1][2] & 0x70, 0x10)
        self.assertIn("Input function fpreload 1", at("reload"))
        self.assertTrue(any(a == RELOAD for a, _, _ in changes("reload")), changes("reload"))
        # The map opens with its key and closes with it; the chat key opens the typing field.
        self.assertIn("Loaded UIXML ingamemap.uixml", at("map"))
        self.assertIn("Loaded UIXML ime.uixml", at("chat"))
        # Offline the typed line is in the chat window's history, which the client logs as it ends.
        history = log[log.index("chat: history of"):]
        self.assertIn("chat: hello\n", history)
        # The wounding round jolts the picture (turned and shifted, fading over its second) and
        # leaves him alive; the killing one jolts nothing.
        wound = "".join(lines[marks["wound"]:marks["death"]])
        order = ["Scripted enemy shot: %d J on the own soldier" % WOUND,
                 "Screen jolt (wound) starts: strength 1.0 for 1000 ms", "Screen jolt drawn"]
        found = [wound.find(text) for text in order]
        self.assertNotIn(-1, found, dict(zip(order, found)))
        self.assertEqual(found, sorted(found))
        turned, shifted = (float(v) for v in JOLT_DRAWN.search(wound).groups())
        self.assertGreater(turned, 0.5, "the jolt's first frame turns the picture by most of its strength")
        self.assertLessEqual(turned, 1.0)
        self.assertAlmostEqual(shifted, turned * 0.017453, delta=1e-4)
        self.assertNotIn("Own soldier killed", wound)
        self.assertNotIn("Screen jolt (wound) starts", "".join(lines[marks["death"]:]))
        # The enemy's round, the death view, the ragdoll the camera follows, and the page.
        death = at("death")
        order = ["Scripted enemy shot: 2000 J on the own soldier", "Own soldier killed: the death view starts (kind 2)",
                 "Death camera set up at", "Death camera follows the ragdoll at", "Loaded UIXML exitvehicle.uixml",
                 "CONSOLE: back to the page offline"]
        found = [death.find(text) for text in order]
        self.assertNotIn(-1, found, dict(zip(order, found)))
        self.assertEqual(found, sorted(found))
        # The rifle in his hand fell as a body of its own and came to rest on that ground beside him
        # (not through it, nor still moving when its ten seconds ran out).
        dropped = [[float(v) for v in m.groups()] for m in WEAPON_REST.finditer(death)]
        self.assertEqual(len(dropped), 1, [l for l in lines[marks["death"]:] if "Dropped weapon" in l])
        x, y, z, ground = dropped[0]
        self.assertLess(math.hypot(x - ticks[-1][1], y - ticks[-1][2]), 3, (dropped[0], ticks[-1]))
        self.assertAlmostEqual(z, ground, delta=0.1)
        self.assertAlmostEqual(ground, ticks[-1][3], delta=0.5)
        # So did he, within seconds: at rest on that ground before the exit view takes him back
        # to the page (not still moving when his cells unload).
        page = death.find("CONSOLE: back to the page offline")
        ends = [(m.start(), m.group(1), [float(v) for v in m.groups()[1:]]) for m in RAGDOLL_END.finditer(death)]
        self.assertEqual([(e[1], e[0] < page) for e in ends], [("at rest", True)], ends)
        x, y, z, ground = ends[0][2]
        self.assertLess(math.hypot(x - ticks[-1][1], y - ticks[-1][2]), 3, (ends[0], ticks[-1]))
        self.assertAlmostEqual(z, ground, delta=0.1)
        self.assertAlmostEqual(ground, ticks[-1][3], delta=0.5)
        # Turned by the mouse, the fresh soldier keeps the turn standing and trotting (nothing turns
        # him back to the spawn's heading), and trots the way he now faces: his north trot of the
        # first life, turned by as much as the mouse turned him.
        start = headings(lines[marks["respawn"]:marks["turn"]])[-1][3]
        after = headings(lines[marks["turned walk"]:])
        self.assertGreater(abs(turn_of(after[0][3], start)), 0.35, (after[0], start))
        for tick in after:
            self.assertAlmostEqual(turn_of(tick[3], after[0][3]), 0, delta=1e-3, msg=(tick, after[0]))
        trotting = [v for v in after if abs(math.hypot(v[0], v[1]) - TROT) < 1e-3]
        self.assertGreater(len(trotting), 20)
        north = [v for v in headings(lines[marks["walk"]:marks["crouch"]]) if abs(math.hypot(v[0], v[1]) - TROT) < 1e-3]
        went = turn_of(math.atan2(trotting[-1][1], trotting[-1][0]), math.atan2(north[-1][1], north[-1][0]))
        self.assertAlmostEqual(abs(went), abs(turn_of(after[0][3], start)), delta=0.02)
        # The second spawn makes a fresh soldier at the pad: standing, alive, ticking.
        again = at("respawn")
        self.assertIn("Spawning': scx=3, scy=1, id=7, num=1", again)
        self.assertAlmostEqual(*(float(z) for z in re.findall(r"Spawn Position: .*z=(\S+)", log)), delta=0.01)
        self.assertNotIn("Own soldier killed", again)
        ticks = [[float(v) for v in m.groups()] for m in TICK.finditer(again)]
        self.assertTrue(ticks)
        self.assertLess(abs(ticks[0][1] - PAD[0]) + abs(ticks[0][2] - PAD[1]), 0.5, ticks[0])
        for text in ("CONSOLE: quit pressed", "[gmlpMainKill] End"):
            self.assertIn(text, again)

    def test_the_soldiers_offline_road_on_the_legacy_path(self):
        self.check("legacy")

    def test_the_soldiers_offline_road_on_the_core_path(self):
        self.check("core")


if __name__ == "__main__":
    unittest.main()
