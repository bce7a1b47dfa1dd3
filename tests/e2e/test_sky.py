"""The sky under the X server: the client starts the sample terrain with the world clock set by
VY7_TOD (rate 100, or 10 for dusk) and takes a screenshot. The free view's middle shows the
horizon colour of the generated light file's row for that time (the horizon, the fog and the
frame's clear colour share it); from an aircraft the top of the frame shows the row's deeper sky
colour, lightening towards the horizon, and nothing but sky colours above it."""
import glob
import os
import re
import shutil
import struct
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from test_input import xtest
from test_scene import read_bmp as read_shot
from test_soldier_view import LOOK_DOWN, ground_at_top, is_sky, view_pixels
from test_sortie import XK_1, XK_2, XK_F12, Player, is_hull
from vy7run import SHOT_WINDOW, PrivateX, Lines, key_until_seen, run_vy7, screenshot, start_vy7, wait_until

XK_F11 = 0xFFC8

# Row 0 of tools/gen_sky.py, as bytes (component x 255, truncated): the horizon colours...
DAY = (95, 159, 223)
DUSK_DAWN = (223, 127, 63)
NIGHT = (15, 15, 47)
# ...and the sky overhead.
SKY_DAY = (47, 111, 207)
SKY_DUSK = (95, 63, 127)
SKY_NIGHT = (0, 0, 15)
# The clock settings of the noon, dusk and night views and the set each shows (the sky overhead,
# the horizon): a minute before 18:00 at rate 10 the dusk set holds to within a few units.
CLOCK = (("43200,100", SKY_DAY, DAY), ("64740,10", SKY_DUSK, DUSK_DAWN), ("0,100", SKY_NIGHT, NIGHT))
# The sample aircraft in level flight 800 m up, the horizon across the middle of the view.
AIRBORNE = "UkV00 25700,-100,800,0.5"
# On the ground: the rifleman on the open test ground, and the tank on a hillside (367 m up).
ON_FOOT = "UkV06 43600,15200,380"
IN_THE_TANK = "DeV02 30900,10300,368,0.01"
# The own vehicle's trace line: its tick and its angles (pitch, roll, heading; radians).
TICK_ANGLES = re.compile(r"Vehicle tick ([0-9]+) pos .* ang (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)")
# The airborne view's screenshots: from the first frame whose picture has settled (the glow filter
# still shows frame 4's start on the core path).
AIRBORNE_SHOTS = "6,9,12"
# Level enough that the horizon still crosses the view and the top eighth is sky (about 11 degrees).
LEVEL_ROLL = 0.2


def centre_pixel(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    x, y = width // 2, height // 2
    at = offset + (height - 1 - y) * stride + x * 3
    b, g, r = data[at:at + 3]
    return (r, g, b)


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    return data, offset, width, height, stride


def row_pixels(shot, y):
    data, offset, width, height, stride = shot
    at = offset + (height - 1 - y) * stride
    return [tuple(data[at + 3 * x + 2 - c] for c in range(3)) for x in range(0, width, 4)]


def star_pixels(shot):
    """The pixels of the top third far brighter than the night sky: at night, the stars."""
    data, offset, width, height, stride = shot
    n = 0
    for y in range(height // 3):
        at = offset + (height - 1 - y) * stride
        row = data[at:at + 3 * width]
        n += sum(1 for x in range(0, 3 * width, 3) if row[x] + row[x + 1] + row[x + 2] > 300)
    return n


def mean(pixels):
    return tuple(sum(p[c] for p in pixels) / len(pixels) for c in range(3))


def distance(a, b):
    return sum(abs(a[c] - b[c]) for c in range(3))


def near(pixel, want, tolerance=8):
    """Equal up to what a display of fewer bits than 8 a channel loses (exact at 24 bits)."""
    return all(abs(pixel[i] - want[i]) <= tolerance for i in range(3))


def shoot(tod, path=None, spawn=None, extra=None):
    # The run ends with the frame of its last screenshot.
    env = {"VY7_QUIT_AFTER_FRAMES": "6", "VY7_SCREENSHOT_AT_FRAME": "6", "VY7_TERRAIN": "sample",
           "VY7_IN_GAME": "1", "VY7_TOD": tod}
    if path:
        env["VY7_GL_PATH"] = path
    args = ["-log", "1"]
    if spawn:
        env.update({"VY7_SPAWN": spawn, "VY7_QUIT_AFTER_FRAMES": "12", "VY7_SCREENSHOT_AT_FRAME": "12"})
        args += SHOT_WINDOW
    env.update(extra or {})
    run = run_vy7(args, timeout=280, extra_env=env)
    shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
    return run, shots


class SkyTest(unittest.TestCase):
    def check_run(self, run, shots, tod):
        self.assertEqual(run.returncode, 0, run.stderr[-4000:])
        self.assertNotIn("Sanitizer", run.stderr)
        start, rate = tod.split(",")
        self.assertIn("Time of day %s s at rate %s from VY7_TOD" % (start, rate), run.stderr)
        self.assertIn("Hemisphere 'sky1' created with 144 triangles comprised of 91 vertices 432 indices", run.stderr)
        self.assertEqual(len(shots), 1, run.stderr[-2000:])

    def test_noon_shows_the_day_colour(self):
        run, shots = shoot("43200,100")
        self.check_run(run, shots, "43200,100")
        pixel = centre_pixel(shots[0])
        self.assertTrue(near(pixel, DAY), pixel)

    def test_noon_on_the_core_path_shows_the_day_colour(self):
        run, shots = shoot("43200,100", "core")
        self.check_run(run, shots, "43200,100")
        pixel = centre_pixel(shots[0])
        self.assertTrue(near(pixel, DAY), pixel)

    def test_night_shows_the_night_colour(self):
        run, shots = shoot("0,100")
        self.check_run(run, shots, "0,100")
        pixel = centre_pixel(shots[0])
        self.assertTrue(near(pixel, NIGHT), pixel)

    def test_dusk_shows_the_dusk_colour_turning(self):
        # A minute before 18:00: at rate 10 the sun is within a degree of the horizon when the
        # shot is taken, however slow the start-up, so the colour is the dusk set blended a little
        # towards day or night.
        run, shots = shoot("64740,10")
        self.check_run(run, shots, "64740,10")
        pixel = centre_pixel(shots[0])

        def on_segment(towards):
            weights = [(pixel[i] - DUSK_DAWN[i]) / (towards[i] - DUSK_DAWN[i]) for i in range(3)]
            return all(-0.08 <= w <= 0.3 for w in weights) and max(weights) - min(weights) < 0.1

        self.assertTrue(near(pixel, DUSK_DAWN) or on_segment(DAY) or on_segment(NIGHT), pixel)


class SkyChecks:
    """The checks of the frame's sky rows that every view shares."""

    @staticmethod
    def on_the_way(p, sky, horizon, slack=24):
        return distance(p, sky) + distance(p, horizon) <= distance(sky, horizon) + slack

    def sky_depths(self, rows, sky, horizon):
        """The columns that are sky all the way down to the horizon, each with the count of its
        rows from the top that are: all their pixels on the way from the sky's colour to the
        horizon's. What stands up into the sky in front of the eye (the own aircraft's
        propeller, a wall beside the road) takes its columns out, but at least half the columns
        reach the horizon, and the sky is at least the top third of the frame."""
        depth = []
        for x in range(len(rows[0])):
            n = 0
            while n < len(rows) and self.on_the_way(rows[n][x], sky, horizon):
                n += 1
            depth.append(n)
        usual = sorted(depth)[len(depth) // 2]
        clear = [x for x, n in enumerate(depth) if n >= 0.9 * usual]
        self.assertGreater(len(clear), len(depth) // 2, "the sky reaches the horizon in %d columns of %d: %s"
                           % (len(clear), len(depth), depth))
        n = min(depth[x] for x in clear)
        self.assertGreater(n, len(rows) // 3, "the sky ends at row %d: %s" % (4 * n, rows[min(n, len(rows) - 1)][:8]))
        return {x: depth[x] for x in clear}

    def sky_rows(self, rows, sky, horizon):
        """The rows from the top down to the horizon in the columns that are sky all the way down
        to it (as deep as the shallowest of them)."""
        depths = self.sky_depths(rows, sky, horizon)
        return [[row[x] for x in depths] for row in rows[:min(depths.values())]]

    def check_gradient(self, rows, sky, horizon):
        """The set's own sky colour at the top, lighter down to the horizon by at least a
        quarter of the way between its two colours, at noon, at dusk and at night alike (a frame
        cleared to the horizon's colour, the dome missing, has the horizon's colour at the top
        and no way down). The lightening is read at each column's own lowest row of sky: at night
        it lies in the last few rows over the horizon."""
        depths = self.sky_depths(rows, sky, horizon)
        overhead = mean([rows[0][x] for x in depths])
        low = mean([rows[n - 1][x] for x, n in depths.items()])
        # The clock runs on while a loaded machine draws the frames before the shot: at dusk, ten
        # times as fast as real time, the sky may have gone a little of its way on towards night.
        later = min(distance(overhead, tuple(sky[c] + k / 100 * (SKY_NIGHT[c] - sky[c]) for c in range(3)))
                    for k in range(21))
        self.assertLess(later, 12, (overhead, sky))
        self.assertGreater(distance(low, overhead), 0.25 * distance(sky, horizon), (overhead, low, horizon))

    def check_only_sky(self, rows, sky, horizon):
        """The pixels of the top eighth lie on the way from the sky's colour to the horizon's; a
        few stars at night aside."""
        pixels = [(4 * y, p) for y, row in enumerate(rows[:len(rows) // 8]) for p in row]
        strays = [(y, p) for y, p in pixels
                  if distance(p, sky) + distance(p, horizon) > distance(sky, horizon) + 24]
        self.assertLess(len(strays), len(pixels) // 100, strays[:10])


class AirborneSkyTest(SkyChecks, unittest.TestCase):
    """From the aircraft the top eighth of the frame is all sky on both paths: no pixel an earlier
    frame left (the loading screen's, black or white), the dome's own colour that changes with the
    clock and lightens towards the horizon; at night stars shine."""

    taken = {}  # (time of day, path) -> (rows, stars): each view is flown once for every test

    def flown_level(self, tod, path):
        """The latest of a run's screenshots that shows the aircraft still in level flight.
        Nobody flies it: it rolls over after a second or two of game time, and a frame's ticks
        follow the real time it took (up to 4 s of them), so on a loaded machine a late frame can
        come after the roll. The tick trace tells the roll at each screenshot; a run with none
        level is flown again."""
        rolls = []
        for _ in range(3):
            run, shots = shoot(tod, path, AIRBORNE, {"VY7_VEHICLE_TRACE": "1",
                                                     "VY7_SCREENSHOT_AT_FRAME": AIRBORNE_SHOTS})
            self.assertEqual(run.returncode, 0, run.excerpt())
            self.assertNotIn("Sanitizer", run.stderr)
            written = list(re.finditer(r"Screenshot written: (\S+)", run.stderr))
            self.assertEqual(len(shots), len(AIRBORNE_SHOTS.split(",")), run.stderr[-2000:])
            self.assertEqual(len(written), len(shots), run.stderr[-2000:])
            level = None
            for shot in written:
                ticks = TICK_ANGLES.findall(run.stderr, 0, shot.start())
                self.assertTrue(ticks, run.stderr[-2000:])
                roll = abs(float(ticks[-1][2]))
                rolls.append((int(ticks[-1][0]), roll))
                if roll < LEVEL_ROLL:
                    level = shot.group(1)
            if level:
                return level
        self.fail("the aircraft had rolled at every screenshot (tick, roll): %s" % rolls)

    def top(self, tod, path):
        if (tod, path) not in self.taken:
            shot = read_bmp(self.flown_level(tod, path))
            height = shot[3]
            # Under the horizon the pilot looks through clear canopy glass at the nose and the
            # ground: no pane of the glass's own blue over the lower part of the view.
            low = [p for y in range(int(height * 0.6), int(height * 0.95), 4) for p in row_pixels(shot, y)]
            glass = [p for p in low if p[2] > p[0] + 40 and p[2] > p[1] + 10]
            self.assertLess(len(glass), len(low) // 5, (tod, path, len(glass), len(low)))
            self.taken[(tod, path)] = ([row_pixels(shot, y) for y in range(0, height, 4)], star_pixels(shot))
        return self.taken[(tod, path)]

    def test_noon_sky_is_deep_overhead_and_lighter_at_the_horizon(self):
        for path in ("legacy", "core"):
            with self.subTest(path=path):
                rows, _ = self.top("43200,100", path)
                self.check_only_sky(rows, SKY_DAY, DAY)
                rows = self.sky_rows(rows, SKY_DAY, DAY)
                overhead, low = mean(rows[0]), mean(rows[-1])
                self.assertLess(distance(overhead, SKY_DAY), 12, overhead)
                self.assertGreater(distance(low, overhead), 40, (overhead, low))
                # Lightening all the way down: no band of another colour between. The lowest row
                # read may already touch what stands on the horizon in some columns (where the
                # horizon falls between the rows read depends on the flight): it is left out.
                reds = [mean(r)[0] for r in rows[:-1]]
                self.assertTrue(all(b >= a - 2 for a, b in zip(reds, reds[1:])), reds)

    def test_the_sky_follows_the_clock(self):
        for path in ("legacy", "core"):
            with self.subTest(path=path):
                with ThreadPoolExecutor(3) as pool:
                    views = list(pool.map(lambda clock: self.top(clock[0], path), CLOCK))
                for (tod, sky, horizon), (rows, _) in zip(CLOCK, views):
                    with self.subTest(tod=tod):
                        self.check_only_sky(rows, sky, horizon)
                        self.check_gradient(rows, sky, horizon)
                noon, dusk, night = (mean(rows[0]) for rows, _ in views)
                self.assertGreater(views[2][1], 10, "the night has stars")
                self.assertGreater(distance(noon, dusk), 60, (noon, dusk))
                self.assertGreater(distance(dusk, night), 60, (dusk, night))
                self.assertGreater(distance(noon, night), 60, (noon, night))


# The tank driver's view at noon by path, as the crew view run took it (its log, its picture): the
# ground view's noon in the tank is that view, of the same size, so it needs no client of its own.
DRIVER_AT_NOON = {}


class GroundSkyTest(SkyChecks, unittest.TestCase):
    """From the ground, on foot and in the tank, on both paths: the top of the frame is the dome's
    deep colour overhead, lighter down to the horizon, and only sky; noon, dusk and night each
    give their own sky."""

    def frames(self, spawn, path):
        """The frame's rows (every fourth) at noon, dusk and night, the three clients run side by
        side."""
        def one(tod):
            if spawn == IN_THE_TANK and tod == CLOCK[0][0] and path in DRIVER_AT_NOON:
                log, shot = DRIVER_AT_NOON[path]
                self.assertNotIn("Sanitizer", log)
                self.assertIn("Player in crew position 0", log)
                return [row_pixels(shot, y) for y in range(0, shot[3], 4)]
            run, shots = shoot(tod, path, spawn)
            self.assertEqual(run.returncode, 0, run.excerpt())
            self.assertNotIn("Sanitizer", run.stderr)
            self.assertIn("Player in crew position 0", run.stderr)
            self.assertEqual(len(shots), 1, run.stderr[-2000:])
            shot = read_bmp(shots[0])
            return [row_pixels(shot, y) for y in range(0, shot[3], 4)]
        with ThreadPoolExecutor(3) as pool:
            return list(pool.map(one, (tod for tod, _, _ in CLOCK)))

    def test_the_sky_over_the_ground_is_a_gradient_that_follows_the_clock(self):
        for spawn in (ON_FOOT, IN_THE_TANK):
            for path in ("legacy", "core"):
                with self.subTest(spawn=spawn, path=path):
                    frames = self.frames(spawn, path)
                    for (tod, sky, horizon), rows in zip(CLOCK, frames):
                        with self.subTest(tod=tod):
                            self.check_only_sky(rows, sky, horizon)
                            self.check_gradient(rows, sky, horizon)
                    rows = self.sky_rows(frames[0], SKY_DAY, DAY)
                    self.assertGreater(distance(mean(rows[-1]), mean(rows[0])), 40)
                    tops = [mean(frame[0]) for frame in frames]
                    for a, b in ((0, 1), (1, 2), (0, 2)):
                        self.assertGreater(distance(tops[a], tops[b]), 60, tops)


XK_3 = 0x33


def is_gun_metal(p):
    """The gun's grey metal as the sample light draws it: no colour to it, neither dark nor white."""
    return max(p) - min(p) < 25 and 80 < sum(p) / 3 < 210


class CrewViewTest(SkyChecks, unittest.TestCase):
    """From each of the tank's crew positions, on both paths: the sky above with nothing of the own
    gun across it, and below the line ahead what that position sees of its own tank from within:
    the driver the front of the hull roof across the lower third, the commander the turret roof."""

    def views(self, path):
        server = PrivateX("640x512x24")
        self.addCleanup(server.close)
        proc, _ = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": server.display, "SDL_AUDIODRIVER": "dummy", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1",
            "VY7_TOD": "43200,100", "VY7_SPAWN": IN_THE_TANK, "VY7_GL_PATH": path})
        lines = Lines(proc.stderr)
        player = Player(server.display, (640, 512))
        shots = []
        try:
            wait_until(self, proc, lines, lambda: "CONSOLE: in the world" in lines.text(), "the world", 180)
            for n, key in enumerate((XK_1, XK_2, XK_3)):
                seated = "Player in crew position %d" % n
                if n:
                    before = lines.text().count(seated)
                    key_until_seen(self, proc, lines, player, "crew position %d" % n, key,
                                   lambda: lines.text().count(seated) > before)
                shots.append(read_bmp(screenshot(self, proc, lines, lambda: player.key(XK_F12))))
            proc.terminate()
            self.assertEqual(proc.wait(timeout=120), 0, lines.text()[-4000:])
        finally:
            player.close()
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            lines.wait_for(lambda line: False, 5)  # the log's end
            proc.stderr.close()
        DRIVER_AT_NOON[path] = (lines.text(), shots[0])
        return shots

    @staticmethod
    def lower(shot, top):
        """Every fourth pixel of the rows from the share top of the height down."""
        return [p for y in range(int(shot[3] * top), shot[3], 4) for p in row_pixels(shot, y)]

    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_each_crew_position_sees_the_sky_above_and_its_own_tank_below(self):
        for path in ("legacy", "core"):
            driver, gunner, commander = self.views(path)
            # (No barrel shows from within: the gun is the outside's.)
            for name, shot in (("driver", driver), ("gunner", gunner), ("commander", commander)):
                with self.subTest(path=path, position=name):
                    height = shot[3]
                    rows = [row_pixels(shot, y) for y in range(0, height, 4)]
                    self.check_only_sky(rows, SKY_DAY, DAY)
                    self.sky_rows(rows, SKY_DAY, DAY)
                    upper = [p for row in rows[:len(rows) // 2] for p in row]
                    metal = [p for p in upper if is_gun_metal(p)]
                    self.assertLess(len(metal), len(upper) // 200, metal[:10])
            with self.subTest(path=path, position="driver"):
                deck = self.lower(driver, 0.7)
                self.assertGreater(sum(is_hull(p) for p in deck), len(deck) * 0.9, deck[::50])
            with self.subTest(path=path, position="commander"):
                roof = self.lower(commander, 0.8)
                self.assertGreater(sum(is_hull(p) for p in roof), len(roof) // 2, roof[::50])


class StaleFrameTest(unittest.TestCase):
    """After the view turns no pixel of an earlier frame stays: the rifleman looks down until the
    ground fills the view, then up again, and the top of the second picture is sky alone, with
    none of the first picture's ground left where the frame was not cleared or the sky not
    drawn."""

    def turn(self, path):
        server = PrivateX("400x300x24")
        self.addCleanup(server.close)
        proc, home = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": server.display, "SDL_AUDIODRIVER": "dummy", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1",
            "VY7_TOD": "43200,100", "VY7_SPAWN": ON_FOOT, "VY7_GL_PATH": path})
        lines = Lines(proc.stderr)
        player = Player(server.display, (400, 300))
        try:
            wait_until(self, proc, lines, lambda: "CONSOLE: in the world" in lines.text(), "the world", 180)

            def shot_after(move, settled):
                """A screenshot once the move took: moved again when the picture shows it didn't."""
                for _ in range(3):
                    player.move(0, move)
                    taken = read_shot(screenshot(self, proc, lines, lambda: player.key(XK_F12)))
                    if settled(taken):
                        break
                return taken

            down = shot_after(LOOK_DOWN, lambda shot: ground_at_top(shot) > 0.9)
            up = shot_after(-LOOK_DOWN, lambda shot: ground_at_top(shot) < 0.5)
            proc.terminate()
            self.assertEqual(proc.wait(timeout=120), 0, lines.text()[-4000:])
        finally:
            player.close()
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            lines.wait_for(lambda line: False, 5)  # the log's end
            proc.stderr.close()
        return down, up

    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_looking_up_after_looking_down_leaves_nothing_of_the_ground_in_the_sky(self):
        for path in ("legacy", "core"):
            with self.subTest(path=path):
                down, up = self.turn(path)
                self.assertGreater(ground_at_top(down), 0.9)
                height = up[3]
                before, after = view_pixels(down), view_pixels(up)
                top = [xy for xy in after if xy[1] < height // 3]
                stale = [xy for xy in top if after[xy] == before[xy] and not is_sky(after[xy])]
                self.assertFalse(stale[:20], path)
                strays = [(xy, after[xy]) for xy in top if not is_sky(after[xy])]
                self.assertLess(len(strays), len(top) // 100, strays[:10])


class ClockKeysTest(unittest.TestCase):
    """The sample key maps put the screenshot on F12 and the statistics on F11, the offline time
    keys' own scan codes: pressed, they do only what the maps bind. At dusk with the clock stopped
    the sky after both keys is the sky before them; the fast clock F12 once switched on, or the
    quarter hour F11 once added, take the dusk sky towards the night's. (The key maps are read
    from the raw key state whatever draws the frame: the legacy path alone.)"""

    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_screenshot_and_statistics_keys_leave_the_clock_alone(self):
        server = PrivateX("400x300x24")
        self.addCleanup(server.close)
        proc, _ = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": server.display, "SDL_AUDIODRIVER": "dummy", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1",
            "VY7_TOD": "64800,0", "VY7_SPAWN": ON_FOOT, "VY7_GL_PATH": "legacy"})
        lines = Lines(proc.stderr)
        player = Player(server.display, (400, 300))
        try:
            wait_until(self, proc, lines, lambda: "CONSOLE: in the world" in lines.text(), "the world", 180)
            self.assertIn("Time of day 64800 s at rate 0 from VY7_TOD", lines.text())
            before = read_bmp(screenshot(self, proc, lines, lambda: player.key(XK_F12)))
            # (The statistics have no handler and leave nothing in the log: held a second each,
            # so a slow frame still sees them down.)
            for _ in range(2):
                player.key(XK_F11, 1.0)
            # Long enough for a fast clock to move the sun a degree and more.
            time.sleep(5)
            after = read_bmp(screenshot(self, proc, lines, lambda: player.key(XK_F12)))
            proc.terminate()
            self.assertEqual(proc.wait(timeout=120), 0, lines.text()[-4000:])
        finally:
            player.close()
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            lines.wait_for(lambda line: False, 5)  # the log's end
            proc.stderr.close()
        height = before[3]
        for y in range(0, height // 4, 4):
            was, now = mean(row_pixels(before, y)), mean(row_pixels(after, y))
            self.assertLess(distance(was, now), 6, (y, was, now))


if __name__ == "__main__":
    unittest.main()
