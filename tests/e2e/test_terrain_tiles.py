"""Terrain tiles and objects under the X server: the client starts the generated sample world,
looks straight down from 3000 units on the corner of supercells (1, 1), (2, 1), (1, 2) and (2, 2)
(the world origin shifts there on the first frame) and takes a screenshot, then flies west so the
grid moves one step.

The generator's edit lists give fan row fy of supercell (sx, sy) the tile
TILES[(fy + sx + sy) % 3], every fan taken from the front of the mesh. The screenshot must show
those rows: along a column of pixels the tiles follow each other row by row in that order, and
the rows either side of the corner line are the ones the edits name for the supercells west and
east of it. The sky's horizon bowl covers the middle of a view straight down, so the columns are
taken near the left and right edges."""
import glob
import os
import re
import struct
import unittest

from vy7run import SHOT_WINDOW, run_vy7

# The tiles' mean colours as the generator draws them (RGB), in tile index order.
TILES = [("farms1", (117, 149, 51)), ("clear1", (103, 203, 87)), ("forest1", (46, 108, 42))]
STATES = ["LOAD_DEFAULT", "LOAD_FILE", "LOAD_NORMALS", "LOAD_POINTS", "LOAD_CALC", "LOAD_LIGHT", "LOAD_DUPBASE",
          "LOAD_TEXTURES", "LOAD_OCTETS", "LOAD_BOUNDS", "LOAD_OBJECTS", "LOAD_SNAP", "LOAD_DONE"]
INNER = [6, 7, 8, 11, 12, 13, 16, 17, 18]
CORNER = 25600
# Held over the corner for the screenshot, then 6400 west (the window moves one step), held long
# enough for the object refresh to pass every slot (one slot a 50 ms tick: 2.5 s for the cycle).
PATH = "%d,%d,40 %d,%d,60 %d,%d,200" % (CORNER, CORNER, CORNER - 6400, CORNER, CORNER - 6400, CORNER)


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4

    def pixel(x, y):
        at = offset + (height - 1 - y) * stride + x * 3
        b, g, r = data[at:at + 3]
        return (r, g, b)
    return width, height, pixel


def tile_of(colour):
    """Index of the tile the colour shows (lit and a little fogged), or None."""
    best, index = None, None
    for i, (_, rgb) in enumerate(TILES):
        d = max(abs(colour[k] - rgb[k]) for k in range(3))
        if best is None or d < best:
            best, index = d, i
    return index if best <= 45 else None


def column_runs(pixel, x, height, least=20):
    """Runs of one tile down a column: [(tile, first row, last row)], runs shorter than least
    (row edges, objects, lines drawn in a tile) left out."""
    runs = []
    for y in range(height):
        t = tile_of(pixel(x, y))
        if runs and runs[-1][0] == t:
            runs[-1][2] = y
        else:
            runs.append([t, y, y])
    merged = []
    for r in (r for r in runs if r[2] - r[1] + 1 >= least):
        # A tile's own detail (a hedge across the fields) parts one run in two: join them again.
        if merged and merged[-1][0] == r[0]:
            merged[-1][2] = r[2]
        else:
            merged.append(r)
    return merged


class TerrainTilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.vy7 = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env={
            "VY7_QUIT_AFTER_FRAMES": "320", "VY7_SCREENSHOT_AT_FRAME": "30", "VY7_TERRAIN": "sample",
            "VY7_TERRAIN_CAMERA": PATH, "VY7_TERRAIN_EYE": "3000", "VY7_IN_GAME": "1", "VY7_TOD": "43200,1"})
        cls.log = cls.vy7.stderr
        cls.shots = glob.glob(os.path.join(cls.vy7.user_dir, "screenshots", "SShot_*.bmp"))

    def test_runs_cleanly(self):
        self.assertEqual(self.vy7.returncode, 0, self.log[-4000:])
        self.assertNotIn("Sanitizer", self.log)
        self.assertNotIn(" failed", self.log)
        self.assertNotIn("Referenced model was not found", self.log)
        self.assertIn("Terrain view from 3000 above the camera path", self.log)

    def test_every_slot_loads_to_the_end(self):
        # The warp reads the nine inner slots at once, the outer ring step by step to the end.
        at_warp = self.log.find("Warping to new terrain location")
        self.assertNotEqual(at_warp, -1, self.log[-3000:])
        for slot in range(25):
            if slot in INNER:
                self.assertRegex(self.log, r"Terrain Object sample_r%d: Texture forest1\.bmp has count of \d+" % slot)
                continue
            at = at_warp
            for state in STATES:
                text = "State TRN_STATE_%s finished for supercell %d\n" % (state, slot)
                found = self.log.find(text, at)
                self.assertNotEqual(found, -1, "%r missing after position %d" % (text, at))
                at = found + len(text)
        # The clouds of every streamed slot, and rocks coming into the horizon as the camera flies west.
        # The loader adds the two clouds after the file's objects (the rocks and the village's houses).
        for slot in range(25):
            if slot not in INNER:
                m = re.search(r"Object (\d+) \(cloud01\) of (\d+) was loaded for supercell %d\n" % slot, self.log)
                self.assertIsNotNone(m, slot)
                self.assertEqual(int(m.group(1)), int(m.group(2)) - 1)
                self.assertGreater(int(m.group(2)), 6)
        self.assertRegex(self.log, r"Object \d+ \(terrain/to/rock\d\) of \d+ was loaded for supercell \d+")
        self.assertRegex(self.log, r"Object \d+ \(terrain/bld/house1\) of \d+ was loaded for supercell \d+")
        # The step west: the new western column is read step by step to its end.
        moved = self.log.find("State added to queue 0 in trnldrStartUnloadingFirstHalf")
        self.assertNotEqual(moved, -1)
        self.assertRegex(self.log[moved:], r"State TRN_STATE_LOAD_DONE finished for supercell (0|5|10|15|20)\n")
        self.assertIn("Terrain camera path finished at (19200, 25600)", self.log)

    def test_screenshot_shows_each_row_in_its_tile(self):
        self.assertEqual(len(self.shots), 1, self.log[-2000:])
        width, height, pixel = read_bmp(self.shots[0])
        # Looking down with north up: west of the corner is supercell x 1, east x 2; the row just
        # north of the corner line is fan row 0 of supercell y 2, just south fan row 15 of y 1.
        for x, sx in ((width * 3 // 100, 1), (width - 1 - width * 3 // 100, 2)):
            runs = column_runs(pixel, x, height)
            self.assertGreaterEqual(len(runs), 4, (x, runs))
            for tile, first, last in runs:
                self.assertIsNotNone(tile, (x, first, last, pixel(x, (first + last) // 2)))
            # Southwards the fan row drops by one at each row edge, and with it the tile index.
            for a, b in zip(runs, runs[1:]):
                self.assertEqual(b[0], (a[0] - 1) % 3, (x, runs))
            north = [r for r in runs if r[1] <= height // 2 - 12 <= r[2]]
            south = [r for r in runs if r[1] <= height // 2 + 12 <= r[2]]
            self.assertEqual(len(north), 1, (x, runs))
            self.assertEqual(len(south), 1, (x, runs))
            self.assertEqual(TILES[north[0][0]][0], TILES[(0 + sx + 2) % 3][0], (x, runs))
            self.assertEqual(TILES[south[0][0]][0], TILES[(15 + sx + 1) % 3][0], (x, runs))


def water_or_deck(colour):
    """"water" for the river's blue (hazed to a grey blue), "deck" for the bridge's brown planks
    in their shade, else None."""
    r, g, b = colour
    if b >= r + 25 and b >= g:
        return "water"
    if r >= b + 15 and r >= g:
        return "deck"
    return None


class RiverAndBridgeTest(unittest.TestCase):
    """Straight down from 250 m over the middle of the bridge (the river's water lies at 399 m):
    the deck runs east-west across the frame with the water under it on both sides."""
    @classmethod
    def setUpClass(cls):
        cls.vy7 = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env={
            "VY7_QUIT_AFTER_FRAMES": "60", "VY7_SCREENSHOT_AT_FRAME": "40", "VY7_TERRAIN": "sample",
            "VY7_TERRAIN_CAMERA": "77200,44800,60", "VY7_TERRAIN_EYE": "650", "VY7_IN_GAME": "1",
            "VY7_TOD": "43200,1"})
        cls.log = cls.vy7.stderr
        cls.shots = glob.glob(os.path.join(cls.vy7.user_dir, "screenshots", "SShot_*.bmp"))

    def test_the_deck_crosses_the_water(self):
        self.assertEqual(self.vy7.returncode, 0, self.log[-4000:])
        self.assertNotIn("Sanitizer", self.log)
        self.assertEqual(len(self.shots), 1)
        width, height, pixel = read_bmp(self.shots[0])
        for x in (width // 20, width // 4, width // 2, width * 3 // 4, width - 1 - width // 20):
            kinds = [water_or_deck(pixel(x, y)) for y in range(height)]
            runs = []
            for y, kind in enumerate(kinds):
                if runs and runs[-1][0] == kind:
                    runs[-1][2] = y
                else:
                    runs.append([kind, y, y])
            # Edges between the two, and the deck's sides in the sun's shade, left out (the
            # count of pixels neither water nor deck is bounded below).
            runs = [r for r in runs if r[2] - r[1] >= 2 and (r[0] is not None or r[2] - r[1] >= 8)]
            with self.subTest(column=x, runs=runs, middle=pixel(x, height // 2)):
                self.assertEqual([r[0] for r in runs], ["water", "deck", "water"])
                deck = runs[1]
                self.assertTrue(4 <= deck[2] - deck[1] + 1 <= 80)
                self.assertLess(abs((deck[1] + deck[2]) / 2 - height / 2), 40)
                self.assertGreater(kinds.count("water"), height * 3 // 4)
                self.assertLessEqual(kinds.count(None), height // 20)


def roof_box(width, height, pixel):
    """(width, height) in pixels of the red roof tiles' bounding box."""
    xs, ys = [], []
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)
            if r >= g + 40 and r >= b + 40:
                xs.append(x)
                ys.append(y)
    return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if xs else (0, 0)


class TurnedHousesTest(unittest.TestCase):
    """Straight down from 45 m over two houses of the town of supercell (2, 2): the one west of
    the crossing stands with its heading 0 (ridge east-west), the one north of it with heading 2
    (a quarter turn: ridge north-south). Seen from above the roofs are long across the frame and
    long up it."""
    HOUSES = {"plain": (31820, 31976), "turned": (31976, 32110)}

    @classmethod
    def setUpClass(cls):
        cls.shots = {}
        for name, (x, y) in cls.HOUSES.items():
            vy7 = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env={
                "VY7_QUIT_AFTER_FRAMES": "60", "VY7_SCREENSHOT_AT_FRAME": "40", "VY7_TERRAIN": "sample",
                "VY7_TERRAIN_CAMERA": "%d,%d,60" % (x, y), "VY7_TERRAIN_EYE": "395", "VY7_IN_GAME": "1",
                "VY7_TOD": "43200,1"})
            cls.shots[name] = (vy7, glob.glob(os.path.join(vy7.user_dir, "screenshots", "SShot_*.bmp")))

    def test_a_house_stands_turned_by_its_heading(self):
        boxes = {}
        for name, (vy7, shots) in self.shots.items():
            self.assertEqual(vy7.returncode, 0, vy7.stderr[-4000:])
            self.assertNotIn("Sanitizer", vy7.stderr)
            self.assertEqual(len(shots), 1, name)
            boxes[name] = roof_box(*read_bmp(shots[0]))
        (pw, ph), (tw, th) = boxes["plain"], boxes["turned"]
        self.assertGreater(pw * ph, 2000, boxes)  # a roof fills the middle of each frame
        self.assertGreater(tw * th, 2000, boxes)
        self.assertGreater(pw, 1.2 * ph, boxes)  # 10 m along x, 7 m across
        self.assertGreater(th, 1.2 * tw, boxes)  # the same house a quarter turned


if __name__ == "__main__":
    unittest.main()
