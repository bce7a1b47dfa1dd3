"""The mouse turns the views of a vehicle where the key maps bind it. Offline over the sample
world, DeV02 spawns on the gently sloping ground with its crew view looking ahead at a level
horizon. The sample views map binds the look axes to the mouse and keypad 5 to the mouse-look
toggle: with it pressed, moving the mouse down turns the crew's eye down (the horizon rises in the
picture); without it the mouse stays on the gun and the view stays put. From outside (F7) the
mouse swings the orbit camera round the tank: down, it looks down on the tank from higher up (the
horizon rises); across, it shows the tank's long side, wider than the stern it looked at. The
driver starts head out of his open hatch; "c" shuts it, and the crew view looks out darker by the
closed hatch's share, the same picture otherwise."""
import math
import re
import shutil
import statistics
import unittest

from test_drawn_models import pixel_at
from test_input import xtest
from test_scene import read_bmp
from test_soldier_view import played_shots
from test_sortie import XK_F12, Player, is_hull
from vy7run import PrivateX, Lines, key_until_seen, screenshot, start_vy7, wait_until

TANK = "DeV02 30900,10300,368,0.01"
XK_KP_5, XK_F7, XK_C = 0xFFB5, 0xFFC4, 0x0063
# The shut hatch's darkening (hud/pers.h): the view keeps 1 - (0.875 - 0.8) x 4 of its light.
SHUT_HATCH_KEEPS = 0.7
TICK_VELOCITY = re.compile(r"Vehicle tick [0-9]+ pos \S+ \S+ \S+ vel (\S+) (\S+) (\S+)")


def is_ground(p):
    r, g, b = p
    return g > r + 40 and g > b + 40


def ground_tops(shot):
    """Per column (every 4th), the highest row of the ground's green run up from near the bottom;
    from within, the ground's run begins over the tank's own roof, which may fill the lowest rows."""
    width, height = shot[2], shot[3]
    out = []
    for x in range(0, width, 4):
        top = int(height * 0.93)
        roof = top
        while roof > 0 and is_hull(pixel_at(shot, x, roof)):
            roof -= 1
        if roof < top:
            top = roof - 2  # past the roof's smoothed edge
        while top > 0 and is_ground(pixel_at(shot, x, top - 1)):
            top -= 1
        out.append(top)
    return out


def at_rest(log, ticks=25):
    """Whether the own vehicle's last ticks (half a second) all moved slower than 5 cm/s."""
    speeds = [math.sqrt(sum(float(v) ** 2 for v in m.groups())) for m in TICK_VELOCITY.finditer(log)]
    return len(speeds) >= ticks and max(speeds[-ticks:]) < 0.05


def rebounding(log):
    """Whether the own vehicle's last tick has it rising off the ground it came down on."""
    rises = [float(m.group(3)) for m in TICK_VELOCITY.finditer(log)]
    return bool(rises) and rises[-1] > 0.2


def is_roof(p):
    """The hull's orange in any light (the sunlit roof about (191, 144, 34)): the shut hatch's
    darkening keeps its hue."""
    r, g, b = p
    return r > 40 and 0.45 * r < g < 0.85 * r and b < 0.35 * r


def roof_line(shot):
    """Per column (every 20th), the top row of the own hull's roof run up from the bottom row, or
    None where the bottom row shows no roof."""
    width, height = shot[2], shot[3]
    out = []
    for x in range(0, width, 20):
        if not is_roof(pixel_at(shot, x, height - 1)):
            out.append(None)
            continue
        top = height - 1
        while top > 0 and is_roof(pixel_at(shot, x, top - 1)):
            top -= 1
        out.append(top)
    return out


def horizon(shot):
    """The horizon's row: the middle of the columns' ground tops (the tank stands out of a few)."""
    return statistics.median(ground_tops(shot))


def silhouette(shot):
    """The width, in columns, of the tank standing over the horizon's line in the middle of the
    view from outside."""
    tops = ground_tops(shot)
    h = statistics.median(tops)
    return 4 * sum(1 for t in tops if abs(t - h) > shot[3] // 30)


@unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
class MouseViewTest(unittest.TestCase):
    def shots(self, steps, path="legacy"):
        """One run in the tank: once in the world, a screenshot for each step (key, dx, dy,
        settled): the key pressed (when given) and the mouse moved by dx, dy, the shot taken again
        while it fails settled(shot, *earlier shots)."""
        env = {"VY7_TERRAIN": "sample", "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_SPAWN": TANK,
               "VY7_GL_PATH": path}

        def play(player, wait_for, until):
            wait_for("CONSOLE: in the world")

        def step(key, dx, dy, settled):
            def act(player):
                if key:
                    player.key(key)
                if dx or dy:
                    player.move(dx, dy)
            # On a loaded machine the eye may still be swinging to where the mouse sent it when the
            # first screenshot comes, or the toggle came a frame after the first steps: look again
            # (a pitch moved further stops at its limit; a swing across is only looked at again).
            return act, settled, lambda player: player.move(0, dy) if dy and not dx else None
        shots, _ = played_shots(self, env, play, [step(*s) for s in steps])
        return shots

    def test_the_mouse_turns_the_crew_eye_with_mouse_look_on(self):
        turned = lambda shot, level: horizon(shot) < horizon(level) - level[3] * 0.05
        for path in ("legacy", "core"):
            with self.subTest(path=path):
                # In one run: the mouse moved with mouse look off, then the toggle and the same move.
                level, down = self.shots([(None, 0, 200, None), (XK_KP_5, 0, 200, turned)], path)
                height = level[3]
                # Mouse look off: the mouse aims the gun, the eye still looks ahead at the middle.
                self.assertGreater(horizon(level), height * 0.4)
                self.assertLess(horizon(level), height * 0.6)
                self.assertLess(horizon(down), horizon(level) - height * 0.05, (horizon(down), horizon(level)))

    def test_the_mouse_swings_the_orbit_camera_from_outside(self):
        # From outside, in one run: still, down, up past where it was by as much as down went
        # below it, then back to the pitch it had and swung across.
        down = lambda shot, still: horizon(shot) < horizon(still) - still[3] * 0.05
        up = lambda shot, still, down: horizon(shot) > horizon(still) + still[3] * 0.05
        across = lambda shot, still, down, up: silhouette(shot) > 1.3 * silhouette(still)
        still, lowered, raised, swung = self.shots([(XK_F7, 0, 0, None), (None, 0, 200, down), (None, 0, -400, up),
                                                    (None, 1500, 200, across)])
        height = still[3]
        with self.subTest("down"):  # looks down from higher up: the horizon rises
            self.assertLess(horizon(lowered), horizon(still) - height * 0.05, (horizon(lowered), horizon(still)))
        with self.subTest("up"):
            self.assertGreater(horizon(raised), horizon(still) + height * 0.05, (horizon(raised), horizon(still)))
        with self.subTest("across"):
            self.assertGreater(silhouette(swung), 1.3 * silhouette(still), (silhouette(swung), silhouette(still)))


@unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
class HatchViewTest(unittest.TestCase):
    def test_a_shut_hatch_darkens_the_crew_view(self):
        for path in ("legacy", "core"):
            with self.subTest(path=path):
                self.check_hatch(path)

    def check_hatch(self, path):
        server = PrivateX("400x300x24")
        self.addCleanup(server.close)
        proc, _ = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": server.display, "SDL_AUDIODRIVER": "dummy", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1",
            "VY7_TOD": "43200,0", "VY7_SPAWN": TANK, "VY7_GL_PATH": path, "VY7_VEHICLE_TRACE": "1"})
        lines = Lines(proc.stderr)
        player = Player(server.display, (400, 300))

        def still_view():
            # The tank drops the last bit onto the ground at the spawn and rocks on its springs a
            # while: the view is taken once its ticks have it standing still.
            wait_until(self, proc, lines, lambda: at_rest(lines.text()), "the tank at rest", 120)
            return read_bmp(screenshot(self, proc, lines, lambda: player.key(XK_F12)))

        try:
            wait_until(self, proc, lines, lambda: "CONSOLE: in the world" in lines.text(), "the world", 180)
            self.assertNotIn("Hatch of crew position", lines.text())
            # As it comes down on its springs the eye dips towards the roof: the roof still hides
            # the ground under it.
            wait_until(self, proc, lines, lambda: rebounding(lines.text()), "the tank's rebound", 120)
            landing = read_bmp(screenshot(self, proc, lines, lambda: player.key(XK_F12)))
            opened = still_view()
            key_until_seen(self, proc, lines, player, "the hatch", XK_C,
                           lambda: "Hatch of crew position 0 shut" in lines.text())
            shut = still_view()
            proc.terminate()
            self.assertEqual(proc.wait(timeout=120), 0, lines.text()[-4000:])
        finally:
            player.close()
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            lines.wait_for(lambda line: False, 5)
            proc.stderr.close()
        # The hatch darkens the view, it doesn't move the eye: each view shows the hull roof across
        # the lowest rows, the ground over it and the sky on top, the roof's edge where it was with
        # the hatch open.
        self.assertTrue(all(top is not None for top in roof_line(landing)), roof_line(landing))
        for name, shot in (("open", opened), ("shut", shut)):
            line = roof_line(shot)
            self.assertTrue(all(top is not None for top in line), (name, line))
            self.assertGreater(min(line), shot[3] * 0.55, (name, line))
            # Level along the roof's front edge (its left side runs off to the lower left corner).
            middle = line[len(line) // 4:len(line) * 3 // 4]
            self.assertLess(max(middle) - min(middle), shot[3] // 20, (name, line))
            for x in range(0, shot[2], 40):
                ground = [y for y in range(shot[3] // 3, min(line)) if is_ground(pixel_at(shot, x, y))]
                self.assertGreater(len(ground), shot[3] // 20, (name, x))
                self.assertFalse(any(is_ground(pixel_at(shot, x, y)) for y in range(0, shot[3] // 4, 4)), (name, x))
        for a, b in zip(roof_line(opened), roof_line(shut)):
            self.assertLessEqual(abs(a - b), 2, (roof_line(opened), roof_line(shut)))
        width, height = opened[2], opened[3]
        # The sky and the ground alike, each channel: the shut view is the open one at the hatch's
        # share of its light, place by place (the tank stands still and the clock too).
        ratios = {"sky": [], "ground": []}
        for y in range(height // 10, height * 9 // 10, 6):
            for x in range(0, width, 6):
                a, b = pixel_at(opened, x, y), pixel_at(shut, x, y)
                for c in range(3):
                    if a[c] >= 60:
                        ratios["ground" if is_ground(a) else "sky"].append(b[c] / a[c])
        for where, values in ratios.items():
            self.assertGreater(len(values), 100, where)
            self.assertAlmostEqual(statistics.median(values), SHUT_HATCH_KEEPS, delta=0.04, msg=where)


if __name__ == "__main__":
    unittest.main()
