"""The own soldier's arms and weapon in first person, among trees: spawned offline as the sample
set's rifleman in the grove of the sample world, his trooper object draws the view model of the
sample data's first-person models at his eye. A read-back screenshot on each GL path shows the
sleeves' olive khaki, the hands' skin and the rifle's blued steel in the lower half of the view,
the rifle right of the middle where it hangs, and none of them above the horizon; above them the
trees' bark and leaves stand on both sides, where the same view from open ground shows sky and
grass. On open ground the view with the first-person models differs from the one without them
(an infantry archive without them) in the lower half only, and there by the sleeves and the
rifle's walnut; without them no sleeve, skin or steel shows."""
import glob
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from test_drawn_models import pixel_at
from test_input import xtest
from test_scene import read_bmp
from test_sortie import XK_F12, Player
from test_trees import is_leaf, spread
from test_views import prefs_with
from vy7run import PrivateX, act_until, key_until_seen, make_home, run_vy7, start_vy7, wait_until

XK_M = 0x6D
# Pointer counts that turn the soldier's eye down to its lowest.
LOOK_DOWN = -2000


def is_sleeve(p):
    """The battledress's olive khaki, lit: green a little over red, little blue (the bark is
    redder, the grass and leaves far greener)."""
    r, g, b = p
    return r > 40 and 0.95 * r <= g <= min(1.45 * r, r + 35) and b < 0.9 * r


def is_skin(p):
    r, g, b = p
    return r > 90 and 0.65 * r < g < 0.88 * r and 0.52 * r < b < 0.75 * r


def is_steel(p):
    """The rifle's blued steel: dark, nearly grey, no redder than blue (the bark's shade is)."""
    r, g, b = p
    return 12 <= min(p) and max(p) < 90 and max(p) - min(p) <= 20 and b >= r


def is_walnut(p):
    r, g, b = p
    return r > 30 and r > g > b and g < 0.85 * r and b < 0.55 * r


# The sample sky at noon: its colour overhead and at the horizon (tools/gen_sky.py).
SKY_OVERHEAD, SKY_HORIZON = (47, 111, 207), (95, 159, 223)


def is_sky(p):
    """On the way from the sky's colour overhead to its horizon's."""
    def d(a, b):
        return sum(abs(a[i] - b[i]) for i in range(3))
    return d(p, SKY_OVERHEAD) + d(p, SKY_HORIZON) <= d(SKY_OVERHEAD, SKY_HORIZON) + 24


def is_bark(p):
    """The trees' bark and what else of them is neither green nor the sky (the ground's and the
    ramp's greens are neither)."""
    r, g, b = p
    return max(p) >= 60 and not (g > r + 40 and g > b + 20) and not is_sky(p)


def is_tree(p):
    """A tree's bark or one of its leaves: a crown hides the bark behind it."""
    return is_bark(p) or is_leaf(p)


def is_ground(p):
    """The ground's greens."""
    r, g, b = p
    return g > r + 40 and g > b + 20


def solid(pixels, test):
    """The places whose pixel and those 4 to each side pass the test: the models' plain colours,
    not a stray texel of the trees' textures."""
    return [(x, y) for (x, y), p in pixels.items()
            if test(p) and all(test(pixels.get((x + dx, y + dy), p)) for dx, dy in ((4, 0), (-4, 0), (0, 4), (0, -4)))]


# The spawn in the grove of the sample world, and one on the open test ground, trees far off.
GROVE = "UkV06 42400,15200,380"
OPEN = "UkV06 43600,15200,380"


def archives_without_fps_models():
    """The sample archives (linked) with the infantry archive packed again without the
    first-person models."""
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7arc_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "infantry.vy7":
            os.symlink(path, os.path.join(folder, os.path.basename(path)))
    tree = tempfile.mkdtemp(prefix="vy7inf_")
    shutil.copytree(os.path.join(build, "generated", "infantry"), tree, dirs_exist_ok=True)
    shutil.rmtree(os.path.join(tree, "tslData", "FPS"))
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "infantry.vy7"), tree],
                   check=True, capture_output=True)
    shutil.rmtree(tree, True)
    return folder


def played_shot(test, env, play, screen=(400, 300), settled=None, again=None, tries=3, home=None):
    """Runs the client on a private X server of the screen's size with env, lets play(player,
    wait_for, until) act on it (until(what, act, text): act() again until a line with text comes), then takes a screenshot with F12 and closes the client: (the screenshot
    read, the log). With settled, a screenshot that fails settled(shot) is taken again after
    again(player) (the player's input again: it came before the world was ready for it)."""
    shots, log = played_shots(test, env, play, [(None, settled, again)], screen, tries, home)
    return shots[0], log


def played_shots(test, env, play, steps, screen=(400, 300), tries=3, home=None):
    """played_shot with several screenshots in one run: for each step (act, settled, again),
    act(player) (when given), then a screenshot taken as played_shot takes its one, settled
    called with the shot and the shots before it. (The shots read, the log.)"""
    server = PrivateX("%dx%dx24" % screen)
    test.addCleanup(server.close)
    proc, home = start_vy7(["-log", "1"], home=home,
                           extra_env={"DISPLAY": server.display, "SDL_AUDIODRIVER": "dummy", **env})
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
    reader.start()
    player = None

    def wait_for(text, limit=120):
        wait_until(test, proc, lines, lambda: any(text in l for l in list(lines)), text + " never came", limit)

    def until(what, act, text, each=40):
        act_until(test, proc, lines, act, lambda: any(text in l for l in list(lines)), what + " (" + text + ")", each)

    def written():
        return [l.split("Screenshot written: ", 1)[1].strip() for l in list(lines) if "Screenshot written: " in l]

    shots = []
    try:
        player = Player(server.display, screen)
        play(player, wait_for, until)
        for act, settled, again in steps:
            if act:
                act(player)
            for attempt in range(1, tries + 1):
                before = len(written())
                key_until_seen(test, proc, lines, player, "screenshot %d.%d" % (len(shots) + 1, attempt), XK_F12,
                               lambda: len(written()) > before)
                shot = read_bmp(written()[-1])
                if settled is None or settled(shot, *shots) or attempt == tries:
                    break
                again(player)
            shots.append(shot)
        proc.terminate()
        test.assertEqual(proc.wait(timeout=120), 0, "".join(lines[-100:]))
    finally:
        if player:
            player.close()
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    reader.join(timeout=10)
    return shots, "".join(lines)


def view_pixels(shot):
    """Every other pixel of the view, by place (the top rows carry the post filter's glow of the
    bottom edge)."""
    width, height = shot[2], shot[3]
    return {(x, y): pixel_at(shot, x, y) for y in range(height // 20, height) for x in range(0, width, 2)}


def assert_arms_and_rifle(test, pixels, width, height, what=None):
    """The sleeves in the lower half of the view (none above the horizon), with the hands' skin and
    the rifle's steel, the rifle right of the middle where it hangs from the right hand: boxes of
    one plain colour each, or no view model, fail it."""
    sleeves = solid(pixels, is_sleeve)
    skin = [xy for xy, p in pixels.items() if xy[1] > height // 2 and is_skin(p)]
    steel = [xy for xy, p in pixels.items() if xy[1] > height // 2 and is_steel(p)]
    test.assertGreater(len(sleeves), len(pixels) // 50, what)
    test.assertGreater(len(skin), len(pixels) // 1000, what)
    test.assertGreater(len(steel), len(pixels) // 2500, what)
    test.assertGreater(len([xy for xy in sleeves if xy[1] > height // 2]), 0.95 * len(sleeves), what)
    # Nothing of them above the horizon (but a texel of a tree's bark, seen close).
    test.assertLess(len([xy for xy in sleeves if xy[1] < height * 0.4]), len(sleeves) // 100, what)
    middle = sum(x for x, y in steel) / len(steel)
    test.assertGreater(middle, width * 0.5, what)
    test.assertLess(middle, width * 0.75, what)


class SoldierViewTest(unittest.TestCase):
    def view(self, path, archives=None, spawn=GROVE, prefs=None):
        server = PrivateX("400x300x24")
        self.addCleanup(server.close)
        home = None
        if prefs:
            home = make_home()
            self.addCleanup(shutil.rmtree, home, True)
            prefs_with(home, prefs)
        env = {"DISPLAY": server.display, "VY7_QUIT_AFTER_FRAMES": "24", "VY7_SCREENSHOT_AT_FRAME": "20",
               "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1", "VY7_TOD": "43200,100",
               "VY7_SPAWN": spawn, "VY7_GL_PATH": path}
        if archives:
            env["VY7_ARCHIVE_DIR"] = archives
        run = run_vy7(["-log", "1"], home=home, timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertIn("Player in crew position 0", run.stderr)
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.excerpt())
        for name, value in (prefs or {}).items():  # the client ran with them (and kept them)
            with open(os.path.join(run.user_dir, "zararu.xml")) as f:
                self.assertRegex(f.read(), r'name="%s"[^>]*value="%d"' % (re.escape(name), value))
        shot = read_bmp(shots[0])
        return view_pixels(shot), shot[2], shot[3]

    def test_the_arms_and_rifle_hang_in_the_lower_half_of_the_view_among_trees_on_both_paths(self):
        for path in ("legacy", "core"):
            with self.subTest(path=path):
                pixels, width, height = self.view(path)
                assert_arms_and_rifle(self, pixels, width, height, path)
                # Above them, trees left and right of the lane he stands in: their bark and their
                # crowns' leaves, the leaves in shades of the one green of the leaf maps.
                for half in (range(0, width // 2), range(width // 2, width)):
                    band = [p for (x, y), p in pixels.items() if y < height * 0.45 and x in half]
                    leaves = [p for p in band if is_leaf(p)]
                    self.assertGreater(sum(1 for p in band if is_tree(p)), len(band) // 5, (path, half))
                    self.assertGreater(len(leaves), len(band) // 8, (path, half))
                    self.assertLess(spread(leaves), 15, (path, half))

    def test_with_drop_shadows_off_the_arms_and_rifle_still_show(self):
        # The drop shadows' bit marks the own soldier's body too: only the shadows go.
        pixels, width, height = self.view("legacy", prefs={"app.shadowsizeselect": 0})
        assert_arms_and_rifle(self, pixels, width, height)

    def test_open_ground_shows_no_trees_and_without_first_person_models_neither_arms_nor_rifle(self):
        drawn, width, height = self.view("legacy", spawn=OPEN)
        band = [p for (x, y), p in drawn.items() if y < height * 0.45]
        self.assertLess(sum(1 for p in band if is_tree(p)), len(band) // 20)
        archives = archives_without_fps_models()
        self.addCleanup(shutil.rmtree, archives, True)
        bare, width, height = self.view("legacy", archives, OPEN)
        self.assertFalse([xy for xy, p in bare.items()
                          if xy[1] > height // 2 and (is_sleeve(p) or is_skin(p) or is_steel(p))])
        # What the first-person models add: a good share of the lower half and nothing above it,
        # mostly sleeves and the rifle's walnut, with the hands and the steel among them.
        added = [xy for xy, p in drawn.items() if sum(abs(p[i] - bare[xy][i]) for i in range(3)) > 60]
        lower = sum(1 for xy in drawn if xy[1] > height // 2)
        self.assertGreater(len(added), lower // 10)
        self.assertGreater(len([xy for xy in added if xy[1] > height // 2]), 0.95 * len(added))
        share = {name: sum(1 for xy in added if test(drawn[xy])) / len(added)
                 for name, test in (("sleeve", is_sleeve), ("walnut", is_walnut), ("skin", is_skin),
                                    ("steel", is_steel))}
        self.assertGreater(share["sleeve"], 0.2, share)
        self.assertGreater(share["walnut"], 0.2, share)
        self.assertGreater(share["sleeve"] + share["walnut"], 0.75, share)
        self.assertGreater(share["skin"], 0.005, share)
        self.assertGreater(share["steel"], 0.005, share)


def ground_at_top(shot):
    """The share of the ground's green in the top fifth of the view."""
    top = [p for (x, y), p in view_pixels(shot).items() if y < shot[3] // 5]
    return sum(1 for p in top if is_ground(p)) / max(1, len(top))


# The soldier's looks, a run each, by (invert flag, GL path): the moves of the mouse in turn, each
# (pointer counts up the screen, whether he then looks down). Down as far as he can look, then up
# from there by twice that: as far up at least as the same move up from level takes him.
LOOKS = {(False, "legacy"): ((LOOK_DOWN, True), (-2 * LOOK_DOWN, False)),
         (True, "legacy"): ((-LOOK_DOWN, True), (2 * LOOK_DOWN, False)),
         (False, "core"): ((LOOK_DOWN, True),)}
_looked = {}


def looked(test, invert, path):
    """The screenshots after each of LOOKS[invert, path]'s moves, from one run on open ground
    (with the player's own infantry map inverting the torso's vertical axis when invert)."""
    if (invert, path) in _looked:
        return _looked[invert, path]
    home = make_home()
    if invert:
        folder = os.path.join(home, "data", "MorvZoduve", "cfml")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "infantry.cfml"), "w") as f:
            f.write("<?xml version='1.0'?>\n<!DOCTYPE controlset SYSTEM \"cfml.dtd\">\n"
                    '<controlset version="1.1.0" language="english" keyboard="us">\n'
                    '\t<control function="fptorsoverticalaxis">\n'
                    '\t\t<mouseaxis invert="1">y</mouseaxis>\n\t</control>\n</controlset>\n')

    def look(player, wait_for, until):
        # The spawn puts his eye level: the look comes after it.
        wait_for("CONSOLE: in the world")

    def step(dy, down):
        # Looked down as far as he can, moving again goes no further.
        return (lambda player: player.move(0, dy), lambda shot, *earlier: (ground_at_top(shot) > 0.9) == down,
                lambda player: player.move(0, dy))
    shots, _ = played_shots(test, {"VY7_TERRAIN": "sample", "VY7_IN_GAME": "1", "VY7_TOD": "43200,100",
                                   "VY7_SPAWN": OPEN, "VY7_GL_PATH": path}, look,
                            [step(*move) for move in LOOKS[invert, path]], home=home)
    _looked[invert, path] = shots
    return shots


class SoldierLookDownTest(unittest.TestCase):
    """The arms and rifle stay before the eye whatever its pitch: the mouse turns the view down
    until the ground fills it, and the arms and rifle still hang in its lower half, where they
    hang looking level."""

    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_looking_down_the_arms_and_rifle_stay_in_the_lower_half(self):
        shot = looked(self, False, "legacy")[0]
        width, height = shot[2], shot[3]
        pixels = view_pixels(shot)
        # He looks down: the ground's green reaches the top of the view (no sky above a horizon).
        self.assertGreater(ground_at_top(shot), 0.9)
        assert_arms_and_rifle(self, pixels, width, height)


class SoldierInvertedLookTest(unittest.TestCase):
    """The soldier's vertical look goes the way the key map's invert flag says: by default the
    mouse pushed up turns his eye down; with the player's own infantry map inverting the torso's
    vertical axis, pulling it down does."""

    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_invert_flag_turns_the_look_the_other_way(self):
        # The default sense on the core path too: the look is the camera's, whichever path draws.
        for (invert, path), moves in LOOKS.items():
            for (dy, down), shot in zip(moves, looked(self, invert, path)):
                with self.subTest(invert=invert, dy=dy, path=path):
                    if down:
                        self.assertGreater(ground_at_top(shot), 0.9)
                    else:
                        self.assertLess(ground_at_top(shot), 0.1)


def is_arrow(p):
    """The own arrow's yellow (the map's objects are blue, brown and grey)."""
    r, g, b = p
    return r > 200 and g > 180 and b < 80


class SoldierMapTest(unittest.TestCase):
    """The map key in the soldier's world through the offline page (the interface draws the map,
    which the world-only runs leave out)."""

    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_map_key_opens_the_map_on_the_soldier_with_his_arrow_at_his_place(self):
        def open_map(player, wait_for, until):
            wait_for("Loaded UIXML offline.uixml")
            # "Play offline": the world, where the setting spawns him.
            until("the world", lambda: player.click(512, 384), "CONSOLE: in the world", each=90)
            until("the map", lambda: player.key(XK_M), "Loaded UIXML ingamemap.uixml")
            wait_for("CONSOLE: game.onmapactivate()", 30)  # the interface script heard it

        shot, log = played_shot(self, {"VY7_TERRAIN": "sample", "VY7_TOD": "43200,100", "VY7_SPAWN": GROVE},
                                open_map)
        self.assertNotIn("JS ERROR", log)
        width, height = shot[2], shot[3]
        # The map page's frame (112, 84, 800 x 600 of the 1024 x 768 design), whose opaque view hides the
        # world (the trees' textures hold yellow texels too).
        left, top = int(112 * width / 1024) + 2, int(84 * height / 768) + 2
        right, bottom = int(912 * width / 1024) - 2, int(684 * height / 768) - 2
        arrow = [(x, y) for y in range(top, bottom) for x in range(left, right) if is_arrow(pixel_at(shot, x, y))]
        # The map opens on the soldier: his arrow in the middle of the map, the middle of the window.
        self.assertGreater(len(arrow), 100, "no arrow on the map")
        cx, cy = sum(x for x, _ in arrow) / len(arrow), sum(y for _, y in arrow) / len(arrow)
        self.assertLess(abs(cx - width / 2), width * 0.05, (cx, cy))
        self.assertLess(abs(cy - height / 2), height * 0.05, (cx, cy))
        self.assertLess(max(abs(x - width / 2) for x, _ in arrow), width * 0.25)
        self.assertLess(max(abs(y - height / 2) for _, y in arrow), height * 0.25)

def is_deck(p):
    """The deck's weathered planks in the noon light: dull, as green as red, far less blue (the
    water is greyer and bluer, the grass far greener, the rifle's walnut redder)."""
    r, g, b = p
    return r >= 90 and 0.9 * r <= g <= 1.1 * r and b <= 0.8 * r


def is_grass(p):
    """The radial clutter's tufts as they draw at noon: a bright green with hardly any red or blue
    (the terrain's green, the sleeves' khaki and the deck are far less pure)."""
    r, g, b = p
    return g >= 120 and g > 4 * max(r, b)


def sample_places():
    sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", "../.."), "tools"))
    import gen_supercells  # noqa: E402  (the ford's and the bridge's places and heights)
    return gen_supercells


class SoldierStandingOnAFaceTest(unittest.TestCase):
    def shot_of(self, spawn, path=None):
        """The noon view of a rifleman spawned at `spawn`, after he has come to stand, drawn on the
        GL path when one is given; asserts it is not black and shows sky along its top."""
        run = run_vy7(["-log", "1", "-window", "1", "-width", "640", "-height", "512"], timeout=280, extra_env={
            "VY7_QUIT_AFTER_FRAMES": "45", "VY7_SCREENSHOT_AT_FRAME": "40", "VY7_TERRAIN": "sample",
            "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_SPAWN": spawn, **({"VY7_GL_PATH": path} if path else {})})
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertIn("Own vehicle UkV06 listed", run.stderr)
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.excerpt())
        shot = read_bmp(shots[0])
        width, height = shot[2], shot[3]
        every = [pixel_at(shot, px, py) for px in range(0, width, 8) for py in range(0, height, 8)]
        black = sum(1 for p in every if max(p) < 16)
        self.assertLess(black, len(every) // 10, "the view is black")
        top = [pixel_at(shot, px, py) for px in range(0, width, 8) for py in range(0, height // 6, 4)]
        self.assertGreater(sum(is_sky(p) for p in top), len(top) // 2, top[:5])
        return shot

    def test_a_soldier_in_the_ford_sees_out_over_the_water(self):
        # Spawned a metre over the ford's water, he drops onto its bed and stands in it: the water
        # face under his eye is no solid he is inside of, so the view shows the sky, not black.
        g = sample_places()
        x, y = g.FORD_AT
        self.shot_of("UkV06 %d,%d,%d" % (x, y, int(g.ford_level()) + 1))

    def test_a_soldier_on_the_bridge_deck_sees_the_sky_and_the_deck_and_no_grass_on_it(self):
        # Spawned a metre over the deck, he stands on its planks: the line down from his eye meets
        # the deck's top from outside, he is on the bridge, not in it, and sees the sky and the deck.
        # The radial clutter round him grows on the ground beside the bridge, never on its planks:
        # over the river none shows at all, over the bank's grass it stands beyond the deck's far
        # edge (he looks across the deck) and none among the planks below that edge. Each GL path
        # places the tufts and draws them its own way.
        g = sample_places()
        x, y = g.BRIDGE_AT
        deck = g.bridge_level() + int(g.BRIDGE_DECK[2]) + 1
        for path, (where, dx, beside) in itertools.product(
                ("legacy", "core"), (("over the river", 35, False), ("over the bank", 500, True))):
            with self.subTest(where=where, path=path):
                shot = self.shot_of("UkV06 %d,%d,%d" % (x + dx, y, deck), path)
                width, height = shot[2], shot[3]
                # Left of the rifle, in the lowest quarter, the planks between his feet and the deck's edge.
                low = [pixel_at(shot, px, py) for px in range(0, width // 4, 4)
                       for py in range(height * 3 // 4, height, 4)]
                self.assertGreater(sum(is_deck(p) for p in low), len(low) // 3, low[:8])
                planks = [(px, py) for px in range(0, width, 2) for py in range(height * 3 // 4, height, 2)]
                self.assertFalse([xy for xy in planks if is_grass(pixel_at(shot, *xy))][:10], (where, path))
                # Between the horizon and the deck's edge: the water, or the bank with tufts on it.
                far = [pixel_at(shot, px, py) for px in range(0, width, 2)
                       for py in range(height * 11 // 20, height * 7 // 10, 2)]
                tufts = sum(is_grass(p) for p in far)
                if beside:
                    self.assertGreater(tufts, len(far) // 20, (where, path))
                else:
                    self.assertEqual(tufts, 0, (where, path))


if __name__ == "__main__":
    unittest.main()
