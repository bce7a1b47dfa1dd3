"""The fighter lands again: spawned offline at the test town's air spawn it takes off south on its
automatic take-off and climbs 100 m; then the player, at the keys, flies on south at part power,
turns about to the north, throttles back to a fifth for the approach with the trim wound toward
where his stick taps hold the nose, flares and touches down on its wheels at a sink rate a real
landing meets, upright, on the flat test ground, and rolls to a stop under its wheel brakes. The
pilot reads the trace each step and waits on game time only."""
import math
import re
import time
import unittest

from test_input import xtest
from test_sample_complete import holes
from test_sample_roads import CLIMB, FULL_TICK, GROUND, WHEELS_BELOW, XK_DOWN, XK_LEFT, XK_RIGHT, XK_UP, Pilot
from vy7run import SMALL_WINDOW, Lines, PrivateX, log_tail, start_vy7, stop_vy7

XK_HOME, XK_END, XK_MINUS, XK_EQUALS, XK_B = 0xFF50, 0xFF57, 0x2D, 0x3D, 0x62
NUM = r"(-?[0-9.]+)"
# An aircraft's second line a tick: wheels in the ground and their load, elevator, its trim,
# throttle and brakes.
FLIGHT = re.compile(r"Vehicle tick ([0-9]+) wheels ([0-9]+) load %s elevator %s trim %s throttle %s brakes %s"
                    % ((NUM,) * 5))
# The flat test ground (tools/gen_supercells.py): its tile spans x 41600 to 44800 and y 14400 to
# 17600, and north of it the ramp rises; the town round it is as flat for 2 km about (43200, 16000).
FLAT_X = (41600.0, 44800.0)
FLAT_Y = (14400.0, 17600.0)
TOWN, TOWN_FLAT = (43200.0, 16000.0), 2000.0


def on_the_flat(x, y):
    return (FLAT_X[0] < x < FLAT_X[1] and FLAT_Y[0] < y < FLAT_Y[1]) or \
        math.hypot(x - TOWN[0], y - TOWN[1]) < TOWN_FLAT
# Where the southbound leg turns about: far enough south that the northbound approach and roll end
# short of the ramp.
TURN_Y = 14700.0
NORTH = math.pi / 2  # the course (atan2 of the velocity's y and x) of a flight due north
# The approach's course: a little west of north, back over the tile from the turn's wide end.
FINAL = NORTH + 0.15

SINK = -3.0
REST = GROUND + WHEELS_BELOW


class Flight:
    def __init__(self, values):
        self.wheels, self.load, self.elevator, self.trim, self.throttle, self.brakes = values


class LandingPilot(Pilot):
    """The road's pilot: besides the stick keys it taps the trim, throttle and brake keys, and reads
    the aircraft's flight line (wheels, trim, throttle) beside its state each tick."""

    def __init__(self, *args):
        super().__init__(*args)
        self.flight, self.flights, self.read = None, {}, 0
        self.power, self.last_throttle = 0.2, 0
        self.last_pitch, self.last_tick, self.held, self.last_trim, self.max_pitch = 0.0, 0, 0.0, 0, 0.2
        self.min_speed, self.max_trim, self.gain = 60.0, 0.45, 0.03

    def look(self):
        text = self.lines.all
        for line in text[self.read:]:
            m = FLIGHT.search(line)
            if m:
                self.flight = Flight([int(m.group(2))] + [float(v) for v in m.groups()[2:]])
                self.flights[int(m.group(1))] = self.flight
        self.read = len(text)
        return super().look()

    def press(self, keysym, times):
        """Separate presses of a key: each held for two ticks and let go for two."""
        for _ in range(times):
            self.tap(keysym, 0.04)
            self.pause(0.04)

    def step(self, bank=None, course=None, sink=SINK, wind=True):
        """One look and the taps it asks for. Roll toward the bank (or toward the bank that turns the
        course to the one given); the throttle stepped (a tenth at most each second) toward its
        setting, more when slow; the nose held by stick taps at the pitch that gives the sink rate
        asked for; and, with wind, the trim wound each half second toward where the stick was
        held, so the taps grow few."""
        s = self.look()
        now = self.tick()
        if course is not None:
            bank = max(-0.3, min(0.3, 1.2 * math.remainder(course - s.course, 2 * math.pi)))
        err = bank - s.bank
        if abs(err) > 0.08:
            self.tap(XK_LEFT if err > 0 else XK_RIGHT, min(0.2, max(0.04, abs(err) * 0.3)))
        v = math.hypot(s.vx, s.vy)
        slow = v < self.min_speed
        power = max(self.power, 0.4) if slow else self.power
        if abs(self.flight.throttle - power) > 0.06 and now - self.last_throttle >= 50:
            self.press(XK_MINUS if self.flight.throttle > power else XK_EQUALS, 1)
            self.last_throttle = now
        pitch = -s.nose_down
        rate = (pitch - self.last_pitch) / max(0.02, (now - self.last_tick) / 50) if self.last_tick else 0.0
        self.last_pitch, self.last_tick = pitch, now
        want = max(-0.15, min(self.max_pitch, 0.03 + self.gain * (sink - s.vz)))
        if v < self.min_speed:
            want = min(want, -0.05)  # slow: nose down for speed before all else
        e = want - pitch - 0.3 * rate
        if slow and e > 0:
            self.held -= 0.05  # near its stall: no more nose up, the trim wound down for speed
        elif abs(e) > 0.015:
            held = min(0.3, 0.02 + 0.8 * abs(e))
            self.tap(XK_UP if e > 0 else XK_DOWN, held)
            self.held += held if e > 0 else -held
        if wind and now - self.last_trim >= 25:
            steps = max(-5, min(5, round(self.held / 0.05)))
            if steps > 0 and self.flight.trim < self.max_trim:
                self.press(XK_END, steps)
            elif steps < 0 and self.flight.trim > -0.6:
                self.press(XK_HOME, -steps)
            self.held, self.last_trim = 0.0, now
        self.pause(0.1)
        return s

    def height(self):
        return self.look().z - REST

    def flare_and_touch_down(self, limit):
        """Held on the course at the approach's sink down to a few metres, then the sink eased off
        as the ground nears, until the wheels are on the ground."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            h = self.height()
            if self.flight.wheels > 0:
                return True
            if h > 20:
                self.step(course=FINAL)
            else:
                # The flare: the nose raised briskly against the sink left, no higher than it sits
                # on its wheels (beyond that its wing stalls at this speed).
                self.max_pitch, self.min_speed, self.power, self.gain = 0.14, 45.0, 0.2, 0.1
                self.step(course=FINAL, sink=-max(0.5, 0.15 * h), wind=False)
        return False

    def roll_to_a_stop(self, limit):
        """Power off, stick back to keep the tail down and the brakes on in spells while it rolls."""
        self.power = 0.0
        self.press(XK_MINUS, 3)
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            s = self.look()
            v = math.hypot(s.vx, s.vy)
            if v < 0.5:
                self.tap(XK_B, 2)  # and held there: idle power would creep it on
                return True
            if s.nose_down > 0.05:
                self.tap(XK_UP, 0.5)
            elif v < 40:
                self.tap(XK_B, 0.5)
            else:
                self.pause(0.25)
        return False

    def land(self, case):
        """From the climb-out heading south: power back, on south slowing to the approach speed,
        about to the north to the left, the approach, the touch-down and the roll to a stop."""
        deadline = time.monotonic() + 150
        # Power for a brisk turn, slow enough to come about within the flat ground's breadth (at
        # 0.4 it flies the turn at 96 m/s, 2.4 km across); slowed at a fifth of its power (about
        # 3 m/s down at 57 m/s with the elevator 60 % up) only once on the approach, kept a little
        # faster, clear of its stall.
        self.power = 0.3
        while self.look().y > TURN_Y and time.monotonic() < deadline:
            self.step(bank=0.0, sink=0.0)
        c0 = self.look().course
        while abs(math.remainder(self.look().course - c0, 2 * math.pi)) < math.pi - 0.3:
            case.assertLess(time.monotonic(), deadline, self.summary())
            self.step(bank=0.75, sink=0.0)
        self.power = 0.2
        case.assertTrue(self.flare_and_touch_down(120), self.summary())
        case.assertTrue(self.roll_to_a_stop(120), self.summary())

    def summary(self):
        """Each second of the flight so far: tick, place, height, climb rate, speed, attitude, trim."""
        rows = []
        for t, s in self.history[::50]:
            f = self.flights.get(t)
            rows.append("%d x %.0f y %.0f h %.1f vz %.1f v %.1f bank %.2f nose %.2f%s" % (
                t, s.x, s.y, s.z - REST, s.vz, math.hypot(s.vx, s.vy), s.bank, s.nose_down,
                " wheels %d trim %.2f thr %.2f" % (f.wheels, f.trim, f.throttle) if f else ""))
        return "\n".join(rows)


def fly_the_road(case, spawn):
    """Runs the client at the spawn and flies the road; the pilot's ticks and flights and the log."""
    server = PrivateX()
    x11, xtst = xtest()
    proc, _ = start_vy7(["-log", "1"] + SMALL_WINDOW, extra_env={
        "DISPLAY": server.display, "VY7_TERRAIN": "sample", "VY7_SPAWN": spawn,
        "VY7_VEHICLE_TRACE": "1", "VY7_MIN_FRAME_MS": "50", "VY7_DEBUG_MESSAGES": "1"})
    lines = Lines(proc.stderr)
    pilot = LandingPilot(x11, xtst, server.display, lines)
    try:
        case.assertTrue(pilot.wait(lambda p: p.z > REST + CLIMB, 280), log_tail(lines))
        case.assertTrue(pilot.take_over(), log_tail(lines))
        pilot.land(case)
    finally:
        pilot.close()
        stop_vy7(proc, server)
    lines.wait_for(lambda line: False, 5)
    return pilot, lines.text()


class LandingTest(unittest.TestCase):
    def test_the_fighter_climbs_out_turns_about_and_lands_on_the_flat_ground(self):
        pilot, log = fly_the_road(self, "UsV28 3,1,8,1")
        self.assertEqual(holes(log), [])
        self.assertNotIn("Vehicle under the terrain", log)
        self.assertNotIn("Sanitizer", log)
        ticks = {int(m.group(1)): [float(v) for v in m.groups()[1:]] for m in FULL_TICK.finditer(log)}
        flights = {int(m.group(1)): int(m.group(2)) for m in FLIGHT.finditer(log)}
        order = sorted(ticks)
        # Up 100 m after the take-off...
        top = max(order, key=lambda t: ticks[t][2])
        self.assertGreater(ticks[top][2], REST + CLIMB, pilot.summary())
        # ...and down again: the first tick after it with a wheel in the ground.
        down = next((t for t in order if t > top and flights.get(t, 0) > 0), None)
        self.assertIsNotNone(down, pilot.summary())
        x, y, z, vx, vy, vz, bank, nose, _ = ticks[down]
        # Firm, as the approach's own sink is 3 m/s and the flare is short; a dive arrives at ten
        # or more.
        self.assertGreater(vz, -4.0, "a hard landing:\n" + pilot.summary())
        self.assertLess(abs(bank), 0.15, "touched down on a wing:\n" + pilot.summary())
        self.assertTrue(on_the_flat(x, y), "touched down off the flat ground at %.0f, %.0f" % (x, y))
        # On its wheels from there on, upright, never bounced high nor dug in, to a stop.
        after = [ticks[t] for t in order if t >= down]
        self.assertLess(max(p[2] for p in after), z + 3, "bounced")
        # (its origin sits lower once the tail is down: half a metre to a metre and a half)
        self.assertGreater(min(p[2] for p in after), REST - 2.5, "in the ground")
        self.assertLess(max(abs(p[6]) for p in after), 0.3, "rolled over")
        self.assertLess(max(abs(p[7]) for p in after), 0.35, "nosed over")
        last = after[-1]
        self.assertLess(math.hypot(last[3], last[4]), 0.5, "still rolling")
        self.assertGreater(flights[order[-1]], 1, "not on its wheels at the end")
        self.assertTrue(on_the_flat(last[0], last[1]), "rolled off the flat ground")


if __name__ == "__main__":
    unittest.main()
