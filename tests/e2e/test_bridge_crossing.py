"""The sample tank drives over the river's bridge on its keys, its engine started and first gear put
in, the gas held, in two legs each with its own spawn: from the west bank up the west ramp onto the
deck, the automatic gearbox changing up by itself as it gathers speed, a metre over the banks; and
from the deck's east end down the east ramp onto the east bank, upright on its tracks. The 1.5 km
of deck between them is the same plank road and is left out to keep the drive short."""
import math
import time
import unittest

from test_input import xtest
from test_sample_roads import BANKS, BRIDGE_Y, EAST, FULL_TICK
from vy7run import (SMALL_WINDOW, PrivateX, Lines, key_until_seen, log_tail, start_vy7, stop_vy7, wait_until, xtest_key,
                    xtest_key_until)

XK_I, XK_PAGE_UP, XK_W, XK_A, XK_D = 0x69, 0xFF55, 0x77, 0x61, 0x64
# The bridge (tools/gen_supercells.py): its middle, half its length (its ramps' feet on the banks),
# half its deck's width.
BRIDGE_X, HALF_LENGTH, HALF_WIDTH = 77200.0, 800.0, 6.0
WEST_FOOT, EAST_FOOT = BRIDGE_X - HALF_LENGTH, BRIDGE_X + HALF_LENGTH
START_X = WEST_FOOT - 25
ON_DECK_X = WEST_FOOT + 120  # the first leg's end, 80 m along the deck
DECK_START_X = EAST_FOOT - 140  # the second leg's spawn, on the deck 100 m short of the east ramp
ARRIVED_X = EAST_FOOT + 25
DECK_Z = BANKS + 1.0
TANK = "DeV02"


class Driver:
    """The tank's driver at the keys: reads the trace as it comes."""

    def __init__(self, x11, xtst, display, lines):
        self.x11, self.xtst, self.lines = x11, xtst, lines
        self.dpy = x11.XOpenDisplay(display.encode())
        self.seen, self.ticks = 0, []

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def look(self):
        text = self.lines.all
        for line in text[self.seen:]:
            m = FULL_TICK.search(line)
            if m:
                self.ticks.append([int(m.group(1))] + [float(v) for v in m.groups()[1:]])
        self.seen = len(text)
        return self.ticks[-1] if self.ticks else None

    def key(self, keysym, hold=0.3):
        xtest_key(self.x11, self.xtst, self.dpy, keysym, hold)

    def steer(self, keysym, ticks):
        """A track's clutch key held for ticks of game time."""
        until = self.look()[0] + ticks
        xtest_key_until(self.x11, self.xtst, self.dpy, keysym, lambda: self.look()[0] >= until)


class BridgeCrossingTest(unittest.TestCase):
    def drive(self, spawn, done, limit):
        """Spawns the tank at spawn (x, z) facing east, starts it, puts in first gear and holds the gas
        until done(tick, lines), kept on the deck's middle with a touch of a track's clutch when its course
        leans off it. Returns the ticks and the log."""
        server = PrivateX()
        x11, xtst = xtest()
        # The drive reads the trace, no pixels: a small window.
        proc, _ = start_vy7(["-log", "1", *SMALL_WINDOW], extra_env={
            "DISPLAY": server.display, "VY7_TERRAIN": "sample",
            "VY7_SPAWN": "%s %.1f,%.1f,%.1f,%.7f" % (TANK, spawn[0], BRIDGE_Y, spawn[1], EAST),
            "VY7_VEHICLE_TRACE": "1", "VY7_INPUT_TRACE": "1", "VY7_DEBUG_MESSAGES": "1",
            "SDL_AUDIODRIVER": "dummy"})
        lines = Lines(proc.stderr)
        driver = Driver(x11, xtst, server.display, lines)
        count = lambda text: sum(1 for line in list(lines.all) if text in line)
        gas = x11.XKeysymToKeycode(driver.dpy, XK_W)
        try:
            wait_until(self, proc, lines, lambda: (driver.look() or [0])[0] > 50, "the first ticks", 240)
            key_until_seen(self, proc, lines, driver, "the engine's start", XK_I,
                           lambda: count("Input function engstart 1") > 0)
            start = driver.look()[0]
            wait_until(self, proc, lines, lambda: driver.look()[0] > start + 100, "the engine's start")
            key_until_seen(self, proc, lines, driver, "first gear", XK_PAGE_UP, lambda: count("Gearbox gear 1 engaged") > 0)
            xtst.XTestFakeKeyEvent(driver.dpy, gas, 1, 0)
            x11.XFlush(driver.dpy)
            deadline = time.monotonic() + limit
            while not done(driver.look(), lines):
                self.assertIsNone(proc.poll(), log_tail(lines))
                self.assertLess(time.monotonic(), deadline, "never got there:\n%s" % log_tail(lines))
                t = driver.look()
                off, lean = t[2] - BRIDGE_Y, math.atan2(t[5], max(0.5, t[4]))
                ahead = off + lean * 20  # where it will be 20 m on
                if abs(ahead) > 1.0:
                    driver.steer(XK_D if ahead > 0 else XK_A, 5)
                until = driver.look()[0] + 25
                wait_until(self, proc, lines, lambda: driver.look()[0] >= until, "the drive's ticks")
        finally:
            if driver.dpy:
                xtst.XTestFakeKeyEvent(driver.dpy, gas, 0, 0)
                x11.XFlush(driver.dpy)
            driver.close()
            stop_vy7(proc, server)
        lines.wait_for(lambda line: False, 5)
        log = lines.text()
        self.assertNotIn("Sanitizer", log)
        self.assertNotIn("Vehicle under the terrain", log)
        return driver.ticks, log

    @staticmethod
    def changes(log):
        return [int(line.split("Gearbox gear ")[1].split()[0]) for line in log.splitlines()
                if "engaged by itself" in line]

    def test_the_tank_drives_over_the_bridge_from_bank_to_bank_changing_up(self):
        # Up the west ramp onto the deck, until it is well on and has changed up past second.
        ticks, log = self.drive((START_X, BANKS + 0.5),
                                lambda t, lines: t[1] >= ON_DECK_X and max(self.changes(lines.text()), default=0) >= 3, 240)
        bank_z = ticks[0][3]
        # The gears rose by themselves, one by one, past second.
        changes = self.changes(log)
        self.assertGreaterEqual(max(changes, default=0), 3, changes)
        self.assertEqual(changes[:2], [2, 3], changes)
        speeds = [math.hypot(t[4], t[5]) for t in ticks]
        self.assertGreater(max(speeds), 5.0, "never faster than first gear takes it")
        # Up on the deck, a metre over the banks, and never off its edges. Its springs may let it
        # sink a few millimetres under the deck's top: off the deck it would be a metre lower.
        on_deck = [t for t in ticks if WEST_FOOT + 100 < t[1]]
        self.assertTrue(on_deck)
        self.assertGreater(min(t[3] for t in on_deck), BANKS + 0.5)
        self.assertLess(max(abs(t[2] - BRIDGE_Y) for t in ticks if WEST_FOOT < t[1]), HALF_WIDTH - 1)

        # From the deck's east end down the east ramp onto the east bank.
        ticks, log = self.drive((DECK_START_X, DECK_Z + 0.2), lambda t, lines: t[1] >= ARRIVED_X, 240)
        # Once under way: its springs bob it below the deck's top for a moment as it lands on it.
        deck = [t for t in ticks if DECK_START_X + 1 < t[1] < EAST_FOOT - 100]
        self.assertTrue(deck)
        self.assertGreater(min(t[3] for t in deck), BANKS + 0.5, "not on the deck")
        self.assertLess(max(abs(t[2] - BRIDGE_Y) for t in ticks if t[1] < EAST_FOOT), HALF_WIDTH - 1)
        # Down on the east bank at the west bank's height, upright, still driving.
        last = ticks[-1]
        self.assertGreater(last[1], ARRIVED_X)
        self.assertLess(abs(last[3] - bank_z), 1.0, (bank_z, last))
        self.assertLess(max(abs(last[7]), abs(last[8])), 0.1, last)
        self.assertGreater(math.hypot(last[4], last[5]), 2.0)


if __name__ == "__main__":
    unittest.main()
