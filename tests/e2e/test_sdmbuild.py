"""The offline supercell build: "-buildsdm -data 1 -datadir <folder>" on a generated source tree
(tools/gen_dtl.py) writes one ".sdm" file per tile of the raster extent and "sdmBuildLog.txt";
tools/read_sdm.py, written from the file layout, reads each back. The files are compared with
their DTL sources read here from the tile layout: heights, normals, texture names, the edit list,
the cell ground models, the objects of the centre tile where they must stand on its sloping
plane, and the trees on it. The tree's models come in an archive of its own in place of the
sample world's. A layout whose facility names a CP that no file holds stops the run with its fatal
line in the log."""
import glob
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from vy7run import run_vy7

SOURCE = os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
GEN = os.path.join(SOURCE, "tools", "gen_dtl.py")
READ = os.path.join(SOURCE, "tools", "read_sdm.py")
EXTENT = [(x, y) for x in (-27, -26, -25) for y in (209, 210, 211)]
CENTRE = (-26, 210)
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import gen_dtl  # noqa: E402  (the source tree's object table and the plane of its centre tile)


def tile_name(x, y):
    return "%04x_%04x" % (x & 0xFFFF, y & 0xFFFF)


def read_sdm(path, x, y):
    out = subprocess.run([sys.executable, READ, path, str(x), str(y)], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


# The log without what changes from run to run: the start time, the duration and the folders.
def normalised(text, folder):
    text = text.replace(folder, "<folder>")
    text = re.sub(r"\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]", "[<time>]", text)
    text = re.sub(r"build process completed in: \d+ seconds", "build process completed in: <n> seconds", text)
    text = re.sub(r"(Path to the VY7.exe        : |Saved Working Directory    : ).*", r"\1<path>", text)
    text = re.sub(r"Client Version: .*", "Client Version: <version>", text)
    return text


def read_dtl(data):
    """A DTL tile by its layout (see tools/gen_dtl.py): heights, normals, names, edits, objects."""
    at = [16]
    flags = data[6]

    def take(n):
        out = data[at[0]:at[0] + n]
        assert len(out) == n, "DTL file ends early"
        at[0] += n
        return out

    def grid(coded):
        (length,) = struct.unpack("<H", take(2))
        words = list(struct.unpack("<%dh" % (length // 2), take(length // 2 * 2)))
        take(length % 2)
        if not coded:
            return words
        return [v for n, v in zip(words[0::2], words[1::2]) for _ in range(n & 0xFFFF)]

    heights = grid(flags & 1)
    normals = grid(flags & 2)
    (n,) = struct.unpack("<h", take(2))
    names = [take(32).split(b"\0")[0].decode() for _ in range(n)]
    (n,) = struct.unpack("<h", take(2))
    edits = [list(take(8)) for _ in range(n)]
    (n,) = struct.unpack("<h", take(2))
    objects = []
    for _ in range(n):
        rec = take(48)
        x, y, z = struct.unpack_from("<3f", rec)
        objects.append((rec[12:44].split(b"\0")[0].decode(), x, y, z, rec[45]))
    return dict(heights=heights, normals=normals, names=names, edits=edits, objects=objects)


def ground_by_height(h):
    for limit, name in ((3000, "icy1"), (1000, "rocky1"), (500, "forest1"), (200, "clear1"), (20, "farms1"),
                        (0, "dunes1")):
        if h > limit:
            return name
    return "water1" if h == 0 else "dunes1"


def cell_mean_height(heights, cx, cy):
    # The nine grid posts of the cell; row 0 of the grid is the northern edge.
    total = sum(heights[(32 - 2 * cy - dy) * 33 + 2 * cx + dx] for dy in range(3) for dx in range(3))
    return int(total / 9)


def rotation_block(code):
    """The upper 2 x 2 of a rotation by -(code mod 16) x 45 degrees about the vertical axis, rows
    (cos a, sin a) and (-sin a, cos a)."""
    a = math.radians(-(code % 16) * 45)
    return [math.cos(a), math.sin(a), -math.sin(a), math.cos(a)]


def plane(x, y):
    """The centre tile's height at (x, y) from its corner: its posts are 400 apart, row 0 north."""
    return gen_dtl.centre_height(x / 400.0, (12800.0 - y) / 400.0)


class SdmBuild(unittest.TestCase):
    @staticmethod
    def make_tree(kind):
        folder = tempfile.mkdtemp(prefix="vy7_sdmbuild_")
        subprocess.run([sys.executable, GEN, kind, folder], check=True)
        return folder

    @staticmethod
    def archives(folder):
        """The sample archives with the sample world's replaced by one of the tree's Data folder."""
        build = os.environ["VY7_BUILD_DIR"]
        out = os.path.join(folder, "archives")
        os.makedirs(out)
        for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
            if os.path.basename(path) != "world.vy7":
                shutil.copy(path, out)
        subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(out, "sdmtree.vy7"),
                        os.path.join(folder, "Data")], check=True, capture_output=True)
        return out

    @classmethod
    def build(cls, kind):
        folder = cls.make_tree(kind)
        run = run_vy7(["-buildsdm", "-data", "1", "-datadir", os.path.join(folder, "Data")], timeout=240,
                      extra_env={"VY7_ARCHIVE_DIR": cls.archives(folder)})
        return folder, run

    @classmethod
    def setUpClass(cls):
        cls.folder, cls.result = cls.build("tree")
        cls.built = {}
        terrain = os.path.join(cls.folder, "Data", "Terrain")
        if cls.result.returncode == 0 and os.path.isdir(terrain):
            for x, y in EXTENT + [(-32768, -32768)]:
                name = "Default" if x == -32768 else tile_name(x, y)
                path = os.path.join(terrain, name + ".sdm")
                if os.path.exists(path):
                    cls.built[(x, y)] = read_sdm(path, x, y)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, True)

    def source(self, x, y):
        name = "Default" if x == -32768 else tile_name(x, y)
        for suffix in (".dtl", ".DTL"):
            path = os.path.join(self.folder, "rawTerrain", name + suffix)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    return read_dtl(f.read())
        raise AssertionError("no source of " + name)

    def test_tree_builds_every_tile_of_the_extent(self):
        self.assertEqual(self.result.returncode, 0, self.result.excerpt())
        built = sorted(os.listdir(os.path.join(self.folder, "Data", "Terrain")))
        # Every tile of the extent and the default tile; 0000_0000 lies outside the extent.
        self.assertEqual(built, sorted([tile_name(x, y) + ".sdm" for x, y in EXTENT] + ["Default.sdm"]))
        with open(os.path.join(self.folder, "expected_strat.json")) as f:
            expected = json.load(f)
        for x, y in EXTENT:
            got = self.built[(x, y)]
            self.assertNotIn("error", got, (x, y))
            self.assertEqual(got["rest"], 0, (x, y))
            self.assertEqual(got["strat"], expected if (x, y) == CENTRE else [[], [], [], [], []], (x, y))

    def test_log_equals_the_golden_text(self):
        self.assertEqual(self.result.returncode, 0, self.result.excerpt())
        with open(os.path.join(self.folder, "sdmBuildLog.txt")) as f:
            log = normalised(f.read(), self.folder)
        golden_path = os.path.join(os.path.dirname(__file__), "golden", "sdmBuildLog.txt")
        if os.environ.get("VY7_WRITE_GOLDEN"):  # after a reviewed change of the log
            with open(golden_path, "w") as f:
                f.write(log)
        with open(golden_path) as f:
            golden = f.read()
        self.assertEqual(log, golden)

    def test_terrain_names_edits_and_ground_models_follow_the_source(self):
        self.assertEqual(set(self.built), set(EXTENT + [(-32768, -32768)]), self.result.excerpt())
        for (x, y), got in self.built.items():
            src = self.source(x, y)
            where = (x, y)
            self.assertEqual(got["heights"], src["heights"], where)
            self.assertEqual(got["normals"], src["normals"], where)
            null = max([i for i, n in enumerate(src["names"]) if "null1" in n] or [0])
            names = list(src["names"])
            if x == -32768:
                names.append("water1.bmp")
            elif "null1.bmp" not in names[null]:
                names.append("null1.bmp")
                null = len(names) - 1
            self.assertEqual(got["textures"], names, where)
            # The edit list is rebuilt: entry i names fan i and the null texture.
            self.assertEqual(got["edits"], [[i & 0xFF, i >> 8, 0, 0, 0, null, 0, 0] for i in range(256)], where)
            if x == -32768:
                self.assertEqual(got["objects"], [], where)  # a default tile gets no objects
                continue
            corner = (x * 12800.0, y * 12800.0)
            ground = {}
            for o in got["objects"]:
                self.assertEqual(o["byte108"], null, (where, o["model"]))
                self.assertEqual(o["matrix"][12:14], o["position"][:2], (where, o["model"]))
                if o["model"] in gen_dtl.GROUND_MODELS:
                    ground[(o["position"][0], o["position"][1])] = o
            self.assertEqual(len(ground), 256, where)
            for cx in range(16):
                for cy in range(16):
                    texture, rotation = src["edits"][cy * 16 + cx][5:7]
                    o = ground.get((corner[0] + (cx + 0.5) * 800, corner[1] + (cy + 0.5) * 800))
                    self.assertIsNotNone(o, (where, cx, cy))
                    self.assertEqual(o["position"][2], 0.0)
                    if texture != null:
                        model, code = src["names"][texture].split(".bmp")[0], 2 * rotation
                    else:
                        model = src["names"][0].split(".bmp")[0]
                        code = None  # any of 0, 2, 4 and 6 when chosen by height
                        if "null1" in model:
                            model = ground_by_height(cell_mean_height(src["heights"], cx, cy))
                        else:
                            code = 0
                    self.assertEqual(o["model"], model, (where, cx, cy))
                    if model == "water1":
                        code = 0
                    turned = code
                    if code is None:
                        # A random rotation code; the model itself keeps the matrix it was given.
                        self.assertIn(o["heading"], (0, 2, 4, 6), (where, cx, cy))
                        code, turned = o["heading"], 0
                    self.assertEqual(o["heading"], code, (where, cx, cy))
                    block = [o["matrix"][0], o["matrix"][1], o["matrix"][4], o["matrix"][5]]
                    for a, b in zip(block, rotation_block(turned)):
                        self.assertAlmostEqual(a, b, places=5, msg=(where, cx, cy))

    def expected_objects(self):
        """(model name as stored, x, y, source z, rotation code, model) of the centre tile's objects:
        the DTL objects with the farm replaced by its instances and the missing model left out."""
        out = []
        for model, x, y, z, code in self.source(*CENTRE)["objects"]:
            if model.endswith("ghost"):
                continue
            if model.endswith("farm"):
                for inner, dx, dy in gen_dtl.FARM_INSTANCES:
                    short = inner.split("\\")[-1]
                    out.append((short, x + dx, y + dy, z, 0, inner))
                continue
            out.append((model, x, y, z, code, model))
        return out

    def test_centre_objects_stand_on_the_ground(self):
        got = self.built.get(CENTRE)
        self.assertIsNotNone(got, self.result.excerpt())
        placed = [o for o in got["objects"] if o["model"] not in gen_dtl.GROUND_MODELS]
        expected = self.expected_objects()
        self.assertEqual(sorted(o["model"] for o in placed), sorted(e[0] for e in expected))
        corner = (CENTRE[0] * 12800.0, CENTRE[1] * 12800.0)
        # The top base corners of the models standing on bases (none of them is rotated).
        top_base = {"house": 10, "shed": 6, "yard": 100}
        for name, x, y, z, code, model in expected:
            matches = [o for o in placed if o["model"] == name and abs(o["position"][0] - x) < 1e-3
                       and abs(o["position"][1] - y) < 1e-3]
            self.assertEqual(len(matches), 1, (name, x, y))
            o = matches[0]
            self.assertEqual(o["position"][2], z, name)
            self.assertEqual(o["heading"], code, name)
            lx, ly = x - corner[0], y - corner[1]
            short = model.split("\\")[-1]
            if short in top_base:
                # On its bases: the top base level with the highest ground under its corners.
                r = top_base[short]
                height = -max(plane(lx + sx * r, ly + sy * r) for sx in (-1, 1) for sy in (-1, 1))
            elif short in ("hall", "wall"):
                height = z  # no top base, or a place mode no longer in use: left as placed
            else:
                height = -plane(lx, ly)  # sheared onto the ground, or dropped onto it
            self.assertAlmostEqual(o["matrix"][14], height, delta=0.02, msg=name)
            block = [o["matrix"][0], o["matrix"][1], o["matrix"][4], o["matrix"][5]]
            for a, b in zip(block, rotation_block(code)):
                self.assertAlmostEqual(a, b, places=5, msg=name)

    def test_trees_stand_on_the_ground_of_the_centre_tile(self):
        got = self.built.get(CENTRE)
        self.assertIsNotNone(got, self.result.excerpt())
        trees = got["trees"]
        self.assertGreater(len(trees), 0)
        groups = [t["group"] for t in trees]
        self.assertEqual(groups, sorted(groups))  # sorted by kind
        corner = (CENTRE[0] * 12800.0, CENTRE[1] * 12800.0)
        # Off the objects, whose roofs and decks trees may stand on, a tree is on the plane.
        objects = [(x - corner[0], y - corner[1]) for _, x, y, _, _, _ in self.expected_objects()]
        checked = 0
        for t in trees:
            lx, ly = t["x"] - corner[0], t["y"] - corner[1]
            self.assertTrue(0 <= lx <= 12800 and 0 <= ly <= 12800, t)
            if any(math.hypot(lx - ox, ly - oy) < 160 for ox, oy in objects):
                continue
            self.assertAlmostEqual(t["height"], plane(lx, ly), delta=0.15, msg=t)
            checked += 1
        self.assertGreater(checked, 0)

    def test_a_broken_layout_link_stops_the_run(self):
        folder, run = self.build("broken")
        self.addCleanup(shutil.rmtree, folder, True)
        self.assertNotEqual(run.returncode, 0, run.excerpt())
        self.assertIn("As described in terrainBuildLog.txt.", run.stderr)
        with open(os.path.join(folder, "sdmBuildLog.txt")) as f:
            log = f.read()
        self.assertIn("fatal error - CP: Stonne Depot. 1/1. facility(-26, 210, 201) refers to non - existent CP!\n",
                      log)
        self.assertIn(" . . . Errors Encountered  ==  Stop.\n", log)
        self.assertFalse(os.listdir(os.path.join(folder, "Data", "Terrain")) if
                         os.path.isdir(os.path.join(folder, "Data", "Terrain")) else [])


if __name__ == "__main__":
    unittest.main()
