"""Trees in the running client: with the sample archives (the generated "vegetation" among
them) the client logs one line for each of the 21 tree types of the sample trees.xml, on both GL
paths, with levels of every kind and billboard images as the models have them, and no error text
of the tree kit."""
import glob
import math
import os
import re
import sys
import unittest

from test_terrain_tiles import read_bmp
from vy7run import SHOT_WINDOW, run_vy7

LINE = re.compile(r"Tree type (\d+) \(([^)]*)\): (\d+) branch, (\d+) frond, (\d+) leaf levels, "
                  r"(\d+) billboard images \((legacy|core) path\)")


def start(path):
    env = {"VY7_QUIT_AFTER_FRAMES": "4", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1"}
    if path == "core":
        env["VY7_GL_PATH"] = "core"
    return run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env=env)


# By path, the first run of the views from above: the same start on the sample terrain in the same
# window, so its log holds the tree types' lines the start logs, and they need no client of their own.
STARTED = {}


class TreesTest(unittest.TestCase):
    def check(self, path):
        run = STARTED.get(path) or start(path)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertNotIn("CArboraRT::", run.stderr)  # the kit's error texts
        # Every map the sample's models name is there.
        self.assertNotIn("Unable to load texture", run.stderr)
        types = {}
        for m in LINE.finditer(run.stderr):
            self.assertEqual(m.group(7), path)
            types[int(m.group(1))] = (m.group(2), tuple(int(m.group(k)) for k in range(3, 7)))
        self.assertEqual(sorted(types), list(range(21)), run.stderr[-3000:])
        models = ["trunk.atf", "broadleaf.atf", "fronds_extruded.atf", "fronds_blades.atf", "mesh_leaves.atf",
                  "billboards.atf"]
        for index, (name, levels) in types.items():
            self.assertEqual(name, models[index % 6])
            self.assertEqual(levels, types[index % 6][1])  # one model, one type
        branches, fronds, leaves, images = zip(*(types[k][1] for k in range(6)))
        self.assertEqual(branches, (6,) * 6)
        self.assertEqual(fronds, (0, 0, 4, 3, 0, 0))
        self.assertEqual(leaves, (0, 4, 4, 4, 4, 4))
        self.assertEqual(images[5], 2)  # three sets, the last one the horizontal billboard

    def test_legacy_path_logs_the_21_types(self):
        self.check("legacy")

    def test_core_path_logs_the_21_types(self):
        self.check("core")


# Centre of supercell (1, 1), then a jump to (6, 6), held there.
PATH = "19200,19200,1 19200,19200,150 83200,83200,1 83200,83200,200"
FILED = re.compile(r"Supercell +([0-9a-f]+)- *([0-9a-f]+) filed (\d+) trees")
RELEASED = re.compile(r"Supercell +([0-9a-f]+)- *([0-9a-f]+) released (\d+) trees")


class ForestTest(unittest.TestCase):
    def test_camera_path_files_each_slots_trees_and_releases_them_as_it_leaves(self):
        run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env={
            "VY7_QUIT_AFTER_FRAMES": "500", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1",
            "VY7_TERRAIN_CAMERA": PATH})
        self.assertEqual(run.returncode, 0, run.excerpt())
        log = run.stderr
        self.assertNotIn("Sanitizer", log)
        jump = log.find("Force reload of all cells, Out of range supercell became center square (0006_0006)")
        self.assertNotEqual(jump, -1, log[-3000:])
        filed = [(m.start(), (int(m.group(1), 16), int(m.group(2), 16)), int(m.group(3)))
                 for m in FILED.finditer(log)]
        released = [(m.start(), (int(m.group(1), 16), int(m.group(2), 16)), int(m.group(3)))
                    for m in RELEASED.finditer(log)]
        # Every supercell file of the sample world holds 320 trees, all of known kinds.
        self.assertTrue(filed, log[-3000:])
        for _, cell, count in filed:
            self.assertEqual(count, 320, cell)
        before = {cell for at, cell, _ in filed if at < jump}
        after = {cell for at, cell, _ in filed if at > jump}
        self.assertIn((1, 1), before)
        self.assertIn((6, 6), after)
        # Leaving (1, 1) for (6, 6) releases the trees of the slots round (1, 1) that the sample holds.
        gone = {cell for at, cell, count in released if at > jump and count == 320}
        self.assertIn((1, 1), gone)
        self.assertTrue(gone <= before, gone - before)


def sample_trees(supercells):
    """(x, y, ground height, kind) of every tree the world generator files in the supercells."""
    sys.path.insert(0, os.path.join(os.environ["VY7_SOURCE_DIR"], "tools"))
    import gen_supercells as gen
    entry, pack = gen.tree_entry, gen.trees
    gen.tree_entry = lambda column, row, dx, dy, tenths: (column, row, dx, dy, tenths)
    gen.trees = lambda groups, base: (groups, base)
    try:
        out = []
        for sx, sy in supercells:
            groups, base = gen.forest(sx, sy)
            for kind, group in zip((9, 10, 11, 18, 19, 20), groups):
                for column, row, dx, dy, tenths in group:
                    out.append((sx * 12800 + column * 800 + dx, sy * 12800 + row * 800 + dy, base + tenths / 10.0,
                                kind))
        return out
    finally:
        gen.tree_entry, gen.trees = entry, pack


def tree_pixels(pixel, x0, y0, size, ground):
    """The square's pixels far from the ground's colour."""
    return [pixel(x, y) for y in range(y0, y0 + size) for x in range(x0, x0 + size)
            if max(abs(a - b) for a, b in zip(pixel(x, y), ground)) > 40]


def is_leaf(p):
    """A leaf of the sample trees, lit or in shade: within a tolerance of the leaf maps' hue, a
    dark green with a third as much red and a quarter as much blue (the ground's greens are
    lighter and yellower, the grass's tufts hold less blue)."""
    r, g, b = p
    return 20 <= g <= 130 and 0.27 * g <= r <= 0.55 * g and 0.2 * g <= b <= 0.5 * g


def shade_of(p, ground):
    """The ground's own colour, darker: the tree's shadow on it."""
    r, g, b = p
    return g < ground[1] and abs(r / max(g, 1) - ground[0] / ground[1]) < 0.07 and \
        abs(b / max(g, 1) - ground[2] / ground[1]) < 0.07


def between_tree_and_ground(p):
    """A colour between the leaves' green, the bark's brown and the ground's green: no red, blue,
    yellow or bright green beyond them."""
    r, g, b = p
    return 0.27 * g <= r <= 1.6 * g and 0.2 * g <= b <= 0.75 * g


def bark_brown(p):
    r, g, b = p
    return r >= g >= b and r >= b + 15


def spread(pixels):
    """The largest standard deviation of a channel over the pixels."""
    out = 0.0
    for k in range(3):
        mean = sum(p[k] for p in pixels) / len(pixels)
        out = max(out, (sum((p[k] - mean) ** 2 for p in pixels) / len(pixels)) ** 0.5)
    return out


def unlike_ground(pixel, x0, y0, size, ground):
    """Pixels of the square that are far from the ground's colour."""
    return sum(1 for y in range(y0, y0 + size) for x in range(x0, x0 + size)
               if max(abs(a - b) for a, b in zip(pixel(x, y), ground)) > 40)


class TreesOnScreenTest(unittest.TestCase):
    """The view 300 units straight above a generated broadleaf tree that stands alone: its bark and
    leaf colours at the middle of the screenshot (its shadow aside), the ground's colour round it,
    and the ground only over a spot with no tree within a thousand units. Its leaf cards face the
    eye as it looks down on them: from straight above, and from a view leaning 45 degrees off the
    vertical and turned off the world's axes, the tree is mostly its leaves."""

    @staticmethod
    def lonely(trees, kind):
        best = None
        for t in trees:
            if t[3] != kind or not (12800 <= t[0] < 25600 and 12800 <= t[1] < 25600):
                continue
            gap = min(math.hypot(t[0] - u[0], t[1] - u[1]) for u in trees if u is not t)
            if best is None or gap > best[0]:
                best = (gap, t)
        return best

    def shot(self, path, x, y, eye, lean=None):
        """The screenshot from `eye` over (x, y); with lean (tilt, turn in degrees, tilt negative
        for an upright picture) the eye stands back so that its view's middle meets the ground at
        (x, y), `eye` - 300 below it."""
        setting = "%d" % eye
        if lean:
            tilt, turn = (math.radians(a) for a in lean)
            # The view axis (render frame, z down): (sin turn sin tilt, -cos turn sin tilt, cos tilt).
            back = 300 * math.tan(tilt)
            x, y = x - back * math.sin(turn), y + back * math.cos(turn)
            setting = "%d,%g,%g" % (eye, lean[0], lean[1])
        env = {"VY7_QUIT_AFTER_FRAMES": "40", "VY7_SCREENSHOT_AT_FRAME": "30", "VY7_TERRAIN": "sample",
               "VY7_IN_GAME": "1", "VY7_TERRAIN_CAMERA": "%d,%d,1 %d,%d,100" % (x, y, x, y),
               "VY7_TERRAIN_EYE": setting, "VY7_TOD": "43200,1"}
        if path == "core":
            env["VY7_GL_PATH"] = "core"
        run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertNotIn("glCompileShader: FAILED", run.stderr)
        self.assertNotIn("glLinkProgram: FAILED", run.stderr)
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.stderr[-3000:])
        STARTED.setdefault(path, run)
        return read_bmp(shots[0])

    def check(self, path):
        trees = sample_trees([(sx, sy) for sx in range(3) for sy in range(3)])
        gap, (x, y, z, _) = self.lonely(trees, 19)
        self.assertGreater(gap, 600)
        width, height, pixel = self.shot(path, x, y, z + 300)
        cx, cy = width // 2, height // 2
        ground = pixel(cx - 150, cy - 150)
        middle = unlike_ground(pixel, cx - 40, cy - 40, 80, ground)
        self.assertGreater(middle, 60, "no tree at the middle of the %s screenshot" % path)
        # Seen from above the tree is its branches' bark and leaves of the leaf maps' one green,
        # not confetti. Its shadow on the ground is no part of it; the core path's smoothed edges
        # blend the bark and leaves into the ground. The leaf cards, tilted to the eye looking down,
        # lie flat across the view and hide most of the bark under them.
        self.assert_crown(path, pixel, cx, cy, ground, "from above")
        for dx, dy in ((-150, -150), (110, -150), (-150, 110), (110, 110)):
            self.assertLess(unlike_ground(pixel, cx + dx, cy + dy, 40, ground), 10, (dx, dy))
        # A spot with no tree near it: the ground alone.
        spot = max(((min(math.hypot(px - u[0], py - u[1]) for u in trees), px, py)
                    for px in range(13000, 25000, 400) for py in range(13000, 25000, 400)))
        self.assertGreater(spot[0], 900)
        width, height, pixel = self.shot(path, spot[1], spot[2], z + 300)
        ground = pixel(width // 2 - 150, height // 2 - 150)
        self.assertLess(unlike_ground(pixel, width // 2 - 40, height // 2 - 40, 80, ground), 10)
        # Leaning 45 degrees, turned 45 off the world's axes (where cards turned the wrong way round
        # the vertical stand edge-on), the crown still shows its leaves' faces.
        width, height, pixel = self.shot(path, x, y, z + 300, lean=(-45, 45))
        cx, cy = width // 2, height // 2
        self.assert_crown(path, pixel, cx, cy, pixel(cx - 150, cy + 150), "leaning")

    def assert_crown(self, path, pixel, cx, cy, ground, view):
        tree = [p for p in tree_pixels(pixel, cx - 40, cy - 40, 80, ground) if not shade_of(p, ground)]
        self.assertGreater(len(tree), 40, "no tree at the middle of the %s screenshot %s" % (path, view))
        leaves = [p for p in tree if is_leaf(p)]
        bark = [p for p in tree if bark_brown(p) and not is_leaf(p)]
        edges = [p for p in tree if not is_leaf(p) and not bark_brown(p) and between_tree_and_ground(p)]
        self.assertGreater(len(leaves) + len(bark) + len(edges), 0.98 * len(tree),
                           [p for p in tree if p not in leaves + bark + edges][:20])
        self.assertGreater(len(leaves), 0.6 * len(tree), (view, len(leaves), len(bark), len(tree)))
        self.assertLess(spread(leaves), 15, leaves[:20])

    def test_legacy_path_draws_the_tree_where_it_stands(self):
        self.check("legacy")

    def test_core_path_draws_the_tree_where_it_stands(self):
        self.check("core")


if __name__ == "__main__":
    unittest.main()
