"""The sample set's vehicle roads in the running client: spawned offline into the truck, an aircraft
at the test town's air spawn and the boat, the log names no missing text key, texture, material,
data file or type, nor does the take-off; the aircraft comes to rest on its wheels at the spawn's ground height, not in
it, takes off down the flat ground and climbs; put in the air it flies off at its climb speed; the
tank's crew, spawned at the town's ground-vehicle spawn, sees the target wall ahead; and the truck
on the river bridge's deck drives on the truck's keys."""
import glob
import math
import os
import re
import shutil
import time
import unittest

from test_drawn_models import pixel_at
from test_input import xtest
from test_sample_complete import holes
from test_scene import read_bmp
from vy7run import (SHOT_WINDOW, SMALL_WINDOW, Lines, PrivateX, hold_until_seen, log_tail, run_vy7, run_vy7_until,
                    start_vy7, stop_vy7, wait_until, xtest_key_until)

ROADS = [
    # The truck at the town's ground-vehicle spawn, a fighter at its air spawn, the boat on the
    # flat test ground (the sample world has no sea spawn): each road as far as its world.
    ("truck", "UsV04 3,1,5,1", "CONSOLE: in the world"),
    ("aircraft", "UsV28 3,1,8,1", "CONSOLE: in the world"),
    ("boat", "DeV05 43200,16500,381", "CONSOLE: in the world"),
]
# The flat test ground's height and how far the aircraft's wheel bottoms lie under its origin
# (tools/gen_vehdata.py, MAIN_WHEELS).
GROUND = 380.0
WHEELS_BELOW = 1.8 + 0.35
TICK = re.compile(r"Vehicle tick 1 pos (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)")
CLIMB = 100.0
NUM = r"(-?[0-9.]+)"
# Place, velocity and attitude (bank, pitch nose-down, heading) of a tick.
FULL_TICK = re.compile(r"Vehicle tick ([0-9]+) pos %s %s %s vel %s %s %s ang %s %s %s" % ((NUM,) * 9))
XK_LEFT, XK_UP, XK_RIGHT, XK_DOWN = 0xFF51, 0xFF52, 0xFF53, 0xFF54
XK_W = 0x77
# The sample bridge (tools/gen_supercells.py) carries the road east over the river: its banks at
# 407 m, its deck a metre above them.
BRIDGE_Y = 44800.0
BANKS = 407.0
EAST = math.pi / 2  # the spawn's heading for a vehicle facing east (its nose along (sin, cos))
GAS_DOWN = "Own vehicle gas at 1000 by key"


def course_turned(ticks):
    """How far the horizontal course swung from the first tick's, the most on the way (radians)."""
    c0 = math.atan2(ticks[0][4], ticks[0][3])
    return max(abs(math.remainder(math.atan2(p[4], p[3]) - c0, 2 * math.pi)) for p in ticks)


class State:
    def __init__(self, values):
        self.x, self.y, self.z, self.vx, self.vy, self.vz, self.bank, self.nose_down, self.heading = values

    @property
    def course(self):
        return math.atan2(self.vy, self.vx)


class Pilot:
    """A player at the keys: reads the latest traced tick, taps the arrow keys (the stick goes over
    while one is down and centres when it is let go) and looks again. Left banks positive, up lifts
    the nose."""

    def __init__(self, x11, xtst, display, lines):
        self.x11, self.xtst, self.lines = x11, xtst, lines
        self.dpy = x11.XOpenDisplay(display.encode())
        self.state, self.seen, self.history = None, 0, []

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def look(self):
        text = self.lines.all
        for line in text[self.seen:]:
            m = FULL_TICK.search(line)
            if m:
                self.state = State([float(v) for v in m.groups()[1:]])
                self.history.append((int(m.group(1)), self.state))
        self.seen = len(text)
        return self.state

    def tap(self, keysym, seconds):
        """The key held for `seconds` of game time (50 ticks a second), counted in the trace's
        ticks, so a loaded machine's slow frames hold the stick over no shorter than a quiet one's."""
        until = self.tick() + max(1, round(seconds * 50))
        xtest_key_until(self.x11, self.xtst, self.dpy, keysym, lambda: self.tick() >= until)

    def pause(self, seconds):
        """Hands still for `seconds` of game time."""
        until = self.tick() + round(seconds * 50)
        self.wait(lambda s: self.tick() >= until, 60)

    def wait(self, ready, limit):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            s = self.look()
            if s and ready(s):
                return True
            time.sleep(0.1)
        return False

    def take_over(self, tries=5):
        """The nose-down key tapped until the log shows the autopilot handing over."""
        for _ in range(tries):
            self.tap(XK_DOWN, 0.1)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if any("Autopilot mode autotakeoff -> off" in line for line in self.lines.all[-2000:]):
                    return True
                time.sleep(0.1)
        return False

    def hands_off(self, seconds):
        """Keys let go for `seconds` of game time after a second to settle: how far the bank and
        the nose moved from where they were."""
        start = self.tick() + 50
        self.wait(lambda s: self.tick() >= start, 60)
        s0 = self.look()
        self.wait(lambda s: self.tick() >= start + seconds * 50, 120)
        flown = [s for t, s in self.history if t >= start]
        return (max(abs(s.bank - s0.bank) for s in flown), max(abs(s.nose_down - s0.nose_down) for s in flown))

    def flown(self):
        """Each half second of the flight so far: tick, height, climb rate, bank, nose down."""
        return "\n".join("%d z %.1f vz %.1f bank %.2f nose %.2f" % (t, s.z, s.vz, s.bank, s.nose_down)
                         for t, s in self.history[::25])

    def fly(self, bank):
        """One look and the taps it asks for: roll toward the bank, hold the climb rate near 0."""
        s = self.look()
        err = bank - s.bank
        if abs(err) > 0.1:
            self.tap(XK_LEFT if err > 0 else XK_RIGHT, min(0.12, max(0.06, abs(err) * 0.15)))
        if s.vz < -3 or s.nose_down > 0.15:
            self.tap(XK_UP, min(0.25, 0.06 + 0.03 * max(0.0, -3 - s.vz)))
        elif s.vz > 3 or s.nose_down < -0.35:
            self.tap(XK_DOWN, min(0.25, 0.06 + 0.03 * max(0.0, s.vz - 3)))
        self.pause(0.25)
        return s

    def turn(self, bank, through, limit):
        """Banked until the course has swung through `through` radians."""
        c0 = self.look().course
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            s = self.fly(bank)
            if abs(math.remainder(s.course - c0, 2 * math.pi)) > through:
                return True
        return False

    def level(self, seconds, limit):
        """Rolled level and held there: every tick of the last `seconds` of game time (50 ticks a
        second) wings level and the nose near the horizon."""
        deadline = time.monotonic() + limit
        start = self.tick()
        while time.monotonic() < deadline:
            self.fly(0.0)
            now = self.tick()
            recent = [s for t, s in self.history if t > now - seconds * 50]
            if now - start > seconds * 50 and all(abs(s.bank) < 0.25 and abs(s.nose_down) < 0.3 for s in recent):
                return True
        return False

    def tick(self):
        self.look()
        return self.history[-1][0] if self.history else 0


def is_wall(p):
    """The target wall's vertex colour (orange) as the sample light draws it: neither the sky's
    blue nor the ground's green."""
    r, g, b = p
    return r > 80 and r > g + 35 and r > b + 60


def is_barrel(p):
    """The gun's grey metal as the sample light draws it: no colour to it, neither dark nor white."""
    return max(p) - min(p) < 25 and 80 < sum(p) / 3 < 210


def barrel_across_the_view(shot):
    """The share of the band about the horizon (the view's 30 to 60 % down) the grey gun covers."""
    width, height = shot[2], shot[3]
    band = [pixel_at(shot, x, y) for x in range(0, width, 4) for y in range(int(height * 0.3), int(height * 0.6), 4)]
    return sum(is_barrel(p) for p in band) / len(band)


_road_runs = {}


def road_run(name):
    """The client's run of one of the ROADS, as far as its world and a few seconds on; made once
    for every test that reads it. The aircraft's traces its ticks: where it stands at the spawn."""
    if name not in _road_runs:
        spawn, ready = next((spawn, ready) for road, spawn, ready in ROADS if road == name)
        env = {"VY7_SPAWN": spawn, "VY7_DEBUG_MESSAGES": "1"}
        if name == "aircraft":
            env["VY7_VEHICLE_TRACE"] = "1"
        server = PrivateX()
        try:
            _road_runs[name] = run_vy7_until(["-log", "1", *SMALL_WINDOW], lambda line: ready in line, linger=4,
                                             extra_env=dict(env, DISPLAY=server.display))
        finally:
            server.close()
    return _road_runs[name]


class SampleRoadsTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
    def test_the_vehicle_roads_find_every_file_and_text(self):
        for name, spawn, ready in ROADS:
            with self.subTest(road=name):
                run = road_run(name)
                self.assertIn(ready, run.stderr, run.excerpt())
                self.assertEqual(holes(run.stderr), [], name)
                self.assertNotIn("Sanitizer", run.stderr)

    @unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
    def test_an_aircraft_at_the_air_spawn_stands_on_its_wheels(self):
        # The aircraft's road run: spawned at the air spawn, its ticks traced.
        run = road_run("aircraft")
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Cannot find strat spawn object", run.stderr)
        first = TICK.search(run.stderr)
        self.assertIsNotNone(first, run.excerpt())
        x, y, z = (float(v) for v in first.groups())
        # At the air spawn's pad, its wheels on the ground: the origin as far above it as they are
        # under the origin.
        self.assertAlmostEqual(x, 42600.0, delta=0.5)
        self.assertAlmostEqual(y, 17400.0, delta=0.5)
        self.assertAlmostEqual(z, GROUND + WHEELS_BELOW, delta=0.05)

    def test_a_fighter_spawned_in_the_air_flies_off_at_speed(self):
        # 320 m over the flat test ground, heading 0.5 rad: it starts at its best climb speed
        # (324 km/h, its autopilot file) along its heading, and the speed mode keeps it flying
        # for its first five seconds, neither falling out of the sky nor slowing to a stall. The
        # ticks are game time whatever the frame rate: 20 frames a second leave the processor to others.
        heading = 0.5
        run = run_vy7(["-log", "1"] + SMALL_WINDOW, timeout=280, extra_env={
            "VY7_TERRAIN": "sample", "VY7_SPAWN": "UsV28 42600,16000,700,%s" % heading,
            "VY7_VEHICLE_TRACE": "250", "VY7_QUIT_AFTER_FRAMES": "100000", "VY7_MIN_FRAME_MS": "50"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        ticks = [[float(v) for v in m.groups()[1:]] for m in FULL_TICK.finditer(run.stderr)][:250]
        self.assertEqual(len(ticks), 250, run.excerpt())
        best_climb = 324 / 3.6
        vx, vy, vz = ticks[0][3:6]
        self.assertAlmostEqual(math.hypot(vx, vy), best_climb, delta=2)
        self.assertAlmostEqual(vx, math.sin(heading) * best_climb, delta=3)
        self.assertAlmostEqual(vy, math.cos(heading) * best_climb, delta=3)
        self.assertIn("Autopilot mode off -> speed", run.stderr)
        self.assertGreater(min(math.hypot(*t[3:6]) for t in ticks), best_climb - 15, "slowed toward a stall")
        self.assertGreater(min(t[2] for t in ticks), 700 - 40, "fell")
        self.assertNotIn("Vehicle under the terrain", run.stderr)

    def test_a_fighter_takes_off_from_the_air_spawn_climbs_and_turns_under_the_keys(self):
        # Offline the spawn starts the automatic take-off (on unless the player turns it off) with
        # the fighter's own autopilot speeds; the trace logs each tick's place. The take-off takes
        # its game time whatever the frame rate: 20 frames a second leave the processor to others.
        # Once 100 m up the player takes the stick (which ends the take-off), banks with the arrow
        # keys, turns through a right angle and rolls level again: the pilot below reads the trace
        # and taps keys as a player would, never holding one.
        server = PrivateX()
        x11, xtst = xtest()
        proc, _ = start_vy7(["-log", "1"] + SMALL_WINDOW, extra_env={
            "DISPLAY": server.display, "VY7_TERRAIN": "sample", "VY7_SPAWN": "UsV28 3,1,8,1",
            "VY7_VEHICLE_TRACE": "1", "VY7_MIN_FRAME_MS": "50", "VY7_DEBUG_MESSAGES": "1"})
        lines = Lines(proc.stderr)
        pilot = Pilot(x11, xtst, server.display, lines)
        try:
            climbed = pilot.wait(lambda p: p.z > GROUND + WHEELS_BELOW + CLIMB, 280)
            self.assertTrue(climbed, log_tail(lines))
            # A touch of the stick takes it from the autopilot; hands off, a stable fighter rigged
            # for its climb holds its wings and nose where they were for seconds.
            self.assertTrue(pilot.take_over(), log_tail(lines))
            drift = pilot.hands_off(seconds=5)
            self.assertLess(drift[0], 0.15, "hands off, it rolled away")
            self.assertLess(drift[1], 0.15, "hands off, its nose wandered")
            self.assertTrue(pilot.turn(bank=0.6, through=1.5, limit=120), pilot.flown())
            self.assertTrue(pilot.level(seconds=3, limit=60), pilot.flown())
        finally:
            pilot.close()
            stop_vy7(proc, server)
        lines.wait_for(lambda line: False, 5)
        log = lines.text()
        # The take-off's own notices (the gear coming up) find their texts like the rest of the road.
        self.assertEqual(holes(log), [])
        self.assertNotIn("Vehicle under the terrain", log)
        self.assertNotIn("Sanitizer", log)
        self.assertIn("Autopilot mode autotakeoff -> off", log)
        ticks = [[float(v) for v in m.groups()[1:]] for m in FULL_TICK.finditer(log)]
        x0, y0, _ = ticks[0][:3]
        rest = ticks[min(250, len(ticks) - 1)][2]
        # It came to rest on its wheels, rolled south along the strip's axis on the flat ground and
        # lifted off, then climbed 100 m over the ground it rolled on.
        self.assertAlmostEqual(rest, GROUND + WHEELS_BELOW, delta=1.0)
        on_ground = [p for p in ticks if p[2] < rest + 3]
        self.assertLess(max(abs(p[0] - x0) for p in on_ground), 40, "the roll strayed from the strip's axis")
        self.assertLess(on_ground[-1][1], y0 - 300, "lifted off without a take-off roll")
        took = next(i for i, p in enumerate(ticks) if p[2] > rest + CLIMB)
        flown = ticks[took:]
        # Under the keys: it banked, its course swung through a right angle or more, it never came
        # down near the ground again, and it flew its last seconds wings level, neither diving nor
        # zooming.
        self.assertGreater(max(p[6] for p in flown), 0.4, "never banked")
        self.assertGreater(course_turned(flown), math.radians(80))
        self.assertGreater(min(p[2] for p in flown), rest + 50)
        last = flown[-150:]
        self.assertLess(max(abs(p[6]) for p in last), 0.3, "not level at the end")
        self.assertLess(max(abs(p[7]) for p in last), 0.35, "diving or zooming at the end")
        self.assertGreater(min(math.hypot(p[3], p[4]) for p in last), 40, "too slow to fly")

    def drive(self, spawn, ready, what, limit):
        """The vehicle spawned, then its gas key held until ready(ticks, count of a log text); the
        traced ticks and the log."""
        server = PrivateX()
        x11, xtst = xtest()
        proc, _ = start_vy7(["-log", "1"] + SMALL_WINDOW, extra_env={
            "DISPLAY": server.display, "VY7_TERRAIN": "sample", "VY7_SPAWN": spawn, "VY7_VEHICLE_TRACE": "1",
            "VY7_INPUT_TRACE": "1", "VY7_DEBUG_MESSAGES": "1", "SDL_AUDIODRIVER": "dummy"})
        lines = Lines(proc.stderr)
        dpy = x11.XOpenDisplay(server.display.encode())

        def ticks():
            return [[float(v) for v in m.groups()[1:]] for m in FULL_TICK.finditer("".join(lines.all))]

        def count(text):
            return sum(1 for line in list(lines.all) if text in line)

        try:
            # Settled where it was put: a second of ticks.
            wait_until(self, proc, lines, lambda: len(ticks()) > 50, "the first ticks", 240)
            hold_until_seen(self, proc, lines, x11, xtst, dpy, XK_W, lambda: ready(ticks(), count), what, each=limit, tries=1)
        finally:
            x11.XCloseDisplay(dpy)
            stop_vy7(proc, server)
        lines.wait_for(lambda line: False, 5)
        log = lines.text()
        self.assertNotIn("Sanitizer", log)
        self.assertNotIn("Vehicle under the terrain", log)
        return ticks(), log

    def test_a_truck_on_the_bridge_deck_has_the_trucks_keys(self):
        # The test truck takes the truck's key map, not the anti-tank gun's (whose "w" pushes the
        # gun): on the deck its "w" is the gas.
        ticks, log = self.drive("UsV04 77200.0,%.1f,%.1f,%.7f" % (BRIDGE_Y, BANKS + 1.2, EAST),
                                lambda _, count: count(GAS_DOWN) > 0, "the gas", limit=60)
        self.assertNotIn("Input function atgunforwardbackwards", log)
        self.assertGreater(ticks[-1][2], BANKS + 0.5, "not on the deck")

    def test_the_tank_crew_sees_the_target_wall_ahead(self):
        env = {"VY7_QUIT_AFTER_FRAMES": "90", "VY7_SCREENSHOT_AT_FRAME": "80", "VY7_TERRAIN": "sample",
               "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_SPAWN": "DeV02 3,1,5,1"}
        run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.excerpt())
        shot = read_bmp(shots[0])
        width, height = shot[2], shot[3]
        # The wall (40 m wide, 12 m up, 100 m ahead) fills the middle of the view from the ground
        # to a little above the horizon, with sky over it and the open ground left and right of
        # it: not the hull's inside, which would be orange all over.
        middle = [pixel_at(shot, int(width * fx), y) for fx in (0.45, 0.5, 0.55)
                  for y in range(int(height * 0.3), int(height * 0.6))]
        self.assertGreater(sum(is_wall(p) for p in middle), len(middle) // 4, middle[::20])
        sky = [pixel_at(shot, x, y) for x in range(0, width, 8) for y in range(0, height // 10)]
        self.assertFalse(any(is_wall(p) for p in sky), [p for p in sky if is_wall(p)][:3])
        sides = [pixel_at(shot, int(width * fx), y) for fx in (0.02, 0.98)
                 for y in range(int(height * 0.3), int(height * 0.6))]
        self.assertFalse(any(is_wall(p) for p in sides), [p for p in sides if is_wall(p)][:3])
        # The crew's eye is where a driver's vision block is: the tank's own gun is no grey face
        # across the line ahead (an eye beside and under the barrel saw it fill the right quarter).
        self.assertLess(barrel_across_the_view(shot), 0.02)


if __name__ == "__main__":
    unittest.main()
