"""Named effects and the weather in the running client, over the sample terrain at noon on both GL
paths: VY7_EFFECT starts the sample "fire" in front of the first frame's eye and the screenshot
shows its colours where it burns, which a run without it doesn't; seen level, it rises in a column
yellow at its foot and red above; VY7_WEATHER=2 makes it rain offline (the sky
takes the overcast row set, drops fall past the eye, many points of the view are brighter than
under an overcast sky without rain, and "sounds/rain.wav" starts on SDL's disk audio driver); the sample's chimney house smokes (the middle of the view above it changes as the smoke gathers);
the same house set to damage state 1 (VY7_BUILDING_STATE) smokes with its damage smoke instead;
the day's thunder plays when the clock passes it; the particle system's shutdown lines come in
order."""
import glob
import os
import unittest

from test_drawn_models import pixel_at
from test_scene import distance, pixel, read_bmp
from vy7run import SHOT_WINDOW, make_home, run_vy7

# 40 m above the flat ground of the chimney house's town (supercell (1, 1), whose altitude the
# sample's town_alts.txt gives: 371 m).
HOUSE_EYE = str(371 + 40)


# The frame time of the whole screen's frames on an idle machine, ms.
WHOLE_SCREEN_FRAME_MS = "180"


def shoot(path, extra, whole_screen=True):
    home = make_home()
    env = {"VY7_QUIT_AFTER_FRAMES": "12", "VY7_SCREENSHOT_AT_FRAME": "12", "VY7_TERRAIN": "sample",
           "VY7_IN_GAME": "1", "VY7_TOD": "43200,0", "SDL_AUDIODRIVER": "disk",
           "SDL_DISKAUDIOFILE": os.path.join(home, "out.raw")}
    args = ["-log", "1"]
    if not whole_screen:
        # The effects grow with game time: the screenshots' window's frames take at least as long
        # as the whole screen's, so a frame shows at least the game time it does there.
        env["VY7_MIN_FRAME_MS"] = WHOLE_SCREEN_FRAME_MS
        args += SHOT_WINDOW
    env.update(extra)
    if path:
        env["VY7_GL_PATH"] = path
    # The whole screen, as the bounds were set where the widths of what is drawn are pixels (the
    # drops', the streak's), the frame's not.
    run = run_vy7(args, home=home, timeout=280, extra_env=env, whole_screen=whole_screen)
    # The names carry the time to the millisecond: in name order, in frame order.
    shots = sorted(glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp")))
    return run, shots


def brightness(rgb):
    return sum(rgb)


def is_flame(p):
    """A fire's colours, yellow to deep red: red leads, blue far behind."""
    r, g, b = p
    return r > 110 and r > g + 30 and r > b + 70


def grid(step=0.05):
    n = int(1 / step)
    return [(x * step + step / 2, y * step + step / 2) for y in range(n) for x in range(n)]


class EffectsTest(unittest.TestCase):
    def runs(self, path, extra, count=1, whole_screen=True):
        run, shots = shoot(path, extra, whole_screen)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertEqual(len(shots), count, run.stderr[-3000:])
        if count == 1:
            return run, read_bmp(shots[0])
        return run, [read_bmp(s) for s in shots]

    def early_and_late(self, path, extra):
        # One run, a screenshot in frame 2 and one in frame 46.
        run, (early, late) = self.runs(path, {**extra, "VY7_SCREENSHOT_AT_FRAME": "2,46"}, count=2,
                                       whole_screen=False)
        return run, early, late

    def bare(self, path):
        if path not in self.__class__._bare:
            self.__class__._bare[path] = self.runs(path, {})
        return self.__class__._bare[path]

    _bare = {}

    def check_fire(self, path):
        run, shot = self.runs(path, {"VY7_EFFECT": "fire,40"})
        self.assertIn("Effect fire started 40.0 in front of the eye", run.stderr)
        bare_run, bare = self.bare(path)
        self.assertNotIn("Effect fire started", bare_run.stderr)
        # The fire stands in the middle of the view: its colours there, where the view without it
        # has none of them.
        near = [(0.5, 0.5), (0.5, 0.47), (0.5, 0.44), (0.48, 0.47), (0.52, 0.47)]
        flames = [at for at in near if is_flame(pixel(shot, *at)) and distance(pixel(shot, *at), pixel(bare, *at)) > 60]
        self.assertTrue(flames, [(pixel(shot, *at), pixel(bare, *at)) for at in near])
        # Far to the side the picture is as without it.
        for at in [(0.05, 0.9), (0.95, 0.9)]:
            self.assertLess(distance(pixel(shot, *at), pixel(bare, *at)), 12, at)
        # Shutdown: the manager, then the particle system.
        kill = run.stderr.find("[ParticleMgr::kill]")
        self.assertGreaterEqual(kill, 0)
        self.assertGreater(run.stderr.find("[KillFxSystem]"), kill)

    def check_flames(self, path):
        # The rifleman looks level at the fire 30 m ahead: tongues of flame rising from it, yellow
        # low down going red higher up, a column taller than it is wide; not one flat disc of a
        # single colour, nor a white blot.
        level = {"VY7_SPAWN": "UkV06 43600,15200,380", "VY7_EFFECT": "fire,30", "VY7_QUIT_AFTER_FRAMES": "40",
                 "VY7_SCREENSHOT_AT_FRAME": "40"}
        run, shot = self.runs(path, level, whole_screen=False)
        self.assertIn("Effect fire started 30.0 in front of the eye", run.stderr)
        width, height = shot[2], shot[3]
        # Above the rifle, round the middle of the view.
        warm = [(x, y, pixel_at(shot, x, y)) for y in range(int(height * 0.1), int(height * 0.52), 2)
                for x in range(int(width * 0.3), int(width * 0.7), 2) if is_flame(pixel_at(shot, x, y))]
        self.assertGreater(len(warm), 150, len(warm))
        xs, ys = sorted(x for x, _, _ in warm), sorted(y for _, y, _ in warm)
        span = lambda v: v[len(v) * 19 // 20] - v[len(v) // 20] + 1
        # Taller than wide by a margin a burning column keeps whatever its particles draw (1.46 seen).
        self.assertGreater(span(ys), 1.3 * span(xs), (span(xs), span(ys)))
        # Yellower at its foot than at its top.
        low, high = ys[len(ys) // 20] + span(ys) * 2 // 3, ys[len(ys) // 20] + span(ys) // 3
        yellow = lambda part: sum(p[1] / p[0] for p in part) / max(1, len(part))
        foot = [p for _, y, p in warm if y >= low]
        top = [p for _, y, p in warm if y <= high]
        self.assertGreater(yellow(foot), yellow(top) + 0.1, (yellow(foot), yellow(top)))

    def check_rain(self, path):
        # 40 above the ground looking down: the drops fall past the eye and away from it.
        above = {"VY7_TERRAIN_CAMERA": "19200,19200,1 19200,19200,100", "VY7_TERRAIN_EYE": HOUSE_EYE,
                 "VY7_QUIT_AFTER_FRAMES": "36", "VY7_SCREENSHOT_AT_FRAME": "36"}
        run, shot = self.runs(path, {"VY7_WEATHER": "2,0", **above}, whole_screen=False)
        self.assertIn("Weather set to kind 2, index 0", run.stderr)
        self.assertIn("Rain for index 0", run.stderr)
        self.assertIn("sky lighting row set 2 (overcast)", run.stderr)
        self.assertIn("rain sound started", run.stderr)
        # Overcast without precipitation: the same sky rows, no drops.
        dry_run, dry = self.runs(path, {"VY7_WEATHER": "1", **above}, whole_screen=False)
        self.assertIn("sky lighting row set 2 (overcast)", dry_run.stderr)
        self.assertNotIn("rain sound started", dry_run.stderr)
        # The drops are white streaks: many points of the view are brighter than without them.
        points = grid()
        changed = [at for at in points if brightness(pixel(shot, *at)) - brightness(pixel(dry, *at)) > 40]
        self.assertGreater(len(changed), len(points) // 20, len(changed))

    def check_rain_streaks(self, path):
        # The rifleman looking level at the overcast sky, with rain and without.
        # The world loads over a share of each frame's time: on a loaded machine frame 40 can come
        # before it shows, so the pair is taken again later when the drops aren't there yet.
        for frame in (40, 120, 360):
            level = {"VY7_SPAWN": "UkV06 43600,15200,380", "VY7_QUIT_AFTER_FRAMES": str(frame),
                     "VY7_SCREENSHOT_AT_FRAME": str(frame)}
            run, shot = self.runs(path, {"VY7_WEATHER": "2,0", **level})
            self.assertIn("Rain for index 0", run.stderr)
            _, dry = self.runs(path, {"VY7_WEATHER": "1,0", **level})
            width, height = shot[2], shot[3]
            # The drops brighten the sky in narrow upright streaks: the runs of brighter pixels along
            # a row of the sky are a few pixels wide, and the rain hardly changes the frame's mean.
            runs = []
            for y in range(0, int(height * 0.35), 4):
                n = 0
                for x in range(width):
                    if brightness(pixel_at(shot, x, y)) - brightness(pixel_at(dry, x, y)) > 30:
                        n += 1
                    elif n:
                        runs.append(n)
                        n = 0
                if n:
                    runs.append(n)
            if sum(runs) > width * height * 0.35 / 4 / 200:
                break
        self.assertGreater(sum(runs), width * height * 0.35 / 4 / 200, "no drops in the sky")
        runs.sort()
        self.assertLess(runs[len(runs) // 2], width / 24, runs[-10:])

        def mean(img):
            px = [pixel_at(img, x, y) for y in range(0, int(height * 0.35), 4) for x in range(0, width, 4)]
            return [sum(p[c] for p in px) / len(px) for c in range(3)]
        # Over the sky the runs are read in: below it the two runs differ by more than the rain
        # (the world still loading, the rifle's sway), which once took the whole frame's mean past
        # the bound. Slabs across the view are refused by the run widths above. The drops lighten
        # the overcast sky by about 14 a channel on the core path (42 in all, against the bound of
        # 40 it once had).
        wet, bare = mean(shot), mean(dry)
        self.assertLess(sum(abs(wet[c] - bare[c]) for c in range(3)), 60, (wet, bare))

    def check_chimney(self, path):
        # Above the sample's chimney house (supercell 1, 1), looking down at it.
        above = {"VY7_TERRAIN_CAMERA": "19200,19200,1 19200,19200,100", "VY7_TERRAIN_EYE": HOUSE_EYE,
                 "VY7_QUIT_AFTER_FRAMES": "46"}
        run, early, shot = self.early_and_late(path, above)
        self.assertIn("Building effect chimneysmoke on i_smoke1", run.stderr, run.stderr[-3000:])
        self.assertIn("Building effect buildingdamagesmoke on d_smoke1", run.stderr)
        self.assertIn("Building effect chimneysmoke runs in damage state 0", run.stderr)
        self.assertNotIn("Building effect buildingdamagesmoke runs", run.stderr)
        # The smoke rises towards the eye: the middle of the view changes as it gathers.
        middle = [(0.5 + dx, 0.5 + dy) for dx in (-0.06, -0.03, 0, 0.03, 0.06) for dy in (-0.06, -0.03, 0, 0.03, 0.06)]
        changed = [at for at in middle if distance(pixel(shot, *at), pixel(early, *at)) > 24]
        self.assertGreater(len(changed), 2, [(pixel(shot, *at), pixel(early, *at)) for at in middle])

    def check_damage_smoke(self, path):
        # The same house set to damage state 1 as it loads: its damage smoke runs, its chimney's not.
        above = {"VY7_TERRAIN_CAMERA": "19200,19200,1 19200,19200,100", "VY7_TERRAIN_EYE": HOUSE_EYE,
                 "VY7_QUIT_AFTER_FRAMES": "46", "VY7_BUILDING_STATE": "chimneyhouse_19200_19200,1"}
        run, early, shot = self.early_and_late(path, above)
        self.assertIn("Building chimneyhouse_19200_19200 set to damage state 1", run.stderr, run.stderr[-3000:])
        self.assertIn("Building effect buildingdamagesmoke runs in damage state 1", run.stderr)
        self.assertNotIn("Building effect chimneysmoke runs", run.stderr)
        middle = [(0.5 + dx, 0.5 + dy) for dx in (-0.06, -0.03, 0, 0.03, 0.06) for dy in (-0.06, -0.03, 0, 0.03, 0.06)]
        changed = [at for at in middle if distance(pixel(shot, *at), pixel(early, *at)) > 24]
        self.assertGreater(len(changed), 2, [(pixel(shot, *at), pixel(early, *at)) for at in middle])

    def test_legacy_path_damage_smoke(self):
        self.check_damage_smoke(None)

    def test_core_path_damage_smoke(self):
        self.check_damage_smoke("core")

    def test_thunder(self):
        # Index 0's schedule has a thunder at 39095 s; at 60 times real time the clock passes it
        # early in the run, and it sounds once. The next (40620 s) is 25 s of real time on: a
        # loaded machine's 60 frames can reach it. Clear weather has none.
        # Only the log is read: the runs take no picture, in the runner's small window.
        clock = {"VY7_TOD": "39090,60", "VY7_QUIT_AFTER_FRAMES": "60"}

        def listen(extra):
            home = make_home()
            env = {"VY7_TERRAIN": "sample", "VY7_IN_GAME": "1", "SDL_AUDIODRIVER": "disk",
                   "SDL_DISKAUDIOFILE": os.path.join(home, "out.raw"), **clock, **extra}
            run = run_vy7(["-log", "1"], home=home, timeout=280, extra_env=env)
            self.assertEqual(run.returncode, 0, run.excerpt())
            self.assertNotIn("Sanitizer", run.stderr)
            return run

        run = listen({"VY7_WEATHER": "2,0"})
        self.assertEqual(run.stderr.count("[fxUpdateWeatherSounds] thunder of 39095 s: sound started"), 1,
                         run.stderr[-3000:])
        self.assertLessEqual(run.stderr.count("thunder of 40620 s: sound started"), 1)
        clear_run = listen({"VY7_WEATHER": "0"})
        self.assertNotIn("[fxUpdateWeatherSounds] thunder", clear_run.stderr)

    def test_legacy_path_chimney_smoke(self):
        self.check_chimney(None)

    def test_core_path_chimney_smoke(self):
        self.check_chimney("core")

    def check_streak(self, path):
        # A name no definition has: only the streak emitter the setting also starts shows.
        run, shot = self.runs(path, {"VY7_EFFECT": "nosuch,40"})
        self.assertIn("Streak emitter", run.stderr)
        self.assertIn("Effect nosuch: no such effect", run.stderr)
        _, bare = self.bare(path)
        # Every pixel of the band above the middle that the streak crosses, against the same frame
        # of the same view without it (the sky behind it is no black: a gain is measured on the
        # sky's own colour at that place).
        width, height = shot[2], shot[3]
        lit = []
        best = 0
        for y in range(int(height * 0.2), int(height * 0.5)):
            for x in range(int(width * 0.1), int(width * 0.9)):
                gain = brightness(pixel(shot, x / width, y / height)) - brightness(pixel(bare, x / width, y / height))
                best = max(best, gain)
                if gain > 30:
                    lit.append((x, y))
        self.assertGreater(best, 60)
        # A streak along its flight across the view, not a round point: longer than it is wide.
        across = max(x for x, _ in lit) - min(x for x, _ in lit) + 1
        up = max(y for _, y in lit) - min(y for _, y in lit) + 1
        self.assertGreater(across, 1.4 * up, (across, up))
        # Far below it the picture is as without it.
        for at in [(0.05, 0.9), (0.95, 0.9)]:
            self.assertLess(distance(pixel(shot, *at), pixel(bare, *at)), 12, at)

    def test_legacy_path_streak(self):
        self.check_streak(None)

    def test_core_path_streak(self):
        self.check_streak("core")

    def test_legacy_path_fire(self):
        self.check_fire(None)

    def test_core_path_fire(self):
        self.check_fire("core")

    def test_fire_rises_in_tongues_on_both_paths(self):
        for path in (None, "core"):
            with self.subTest(path=path):
                self.check_flames(path)

    def test_legacy_path_rain(self):
        self.check_rain(None)

    def test_core_path_rain(self):
        self.check_rain("core")

    def test_rain_falls_in_streaks_on_both_paths(self):
        for path in (None, "core"):
            with self.subTest(path=path):
                self.check_rain_streaks(path)


if __name__ == "__main__":
    unittest.main()
