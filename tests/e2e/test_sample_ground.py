"""The sample world's ground as the build packs it, read back with the independent supercell reader
(tools/read_sdm.py): rolling hills a few tens of metres high with no post-to-post cliff or
sawtooth, the supercells' edges meeting, every town on flat ground at the altitude the town
altitude file gives it, the test ground flat, and the trees standing on the ground's triangles
as the client lays them out (fans of eight round each odd post)."""
import math
import os
import struct
import sys
import unittest

SOURCE = os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import mdl_writer  # noqa: E402
import read_sdm  # noqa: E402

SIDE = 8 * 32 + 1
TEST_GROUND = ((104, 112), (36, 44))  # posts of the flat test tile
TEST_AREA = ((84, 132), (16, 72))  # the tile, its ramp and the mountain the ramp climbs
FLAT = 380
RIVER_POSTS = (192, 194)  # the posts under the river's water fans, along x
BRIDGE_SUPERCELL = (6, 3)
BRIDGE = (77200, 44800)  # the bridge's middle, on the road between the towns of supercells (5, 3) and (6, 3)


def terrain_dir():
    return os.path.join(os.environ["VY7_BUILD_DIR"], "generated", "terrain", "terrain")


def town_alts():
    out = {}
    with open(os.path.join(SOURCE, "data", "sample", "core", "terrain", "town_alts.txt"), encoding="latin-1") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                name, alt = line.rsplit(",", 1)
                out[name.strip()] = int(alt)
    return out


class SampleGroundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.posts = [[None] * SIDE for _ in range(SIDE)]
        cls.cells = {}
        for sx in range(8):
            for sy in range(8):
                with open(os.path.join(terrain_dir(), "%04x_%04x.sdm" % (sx, sy)), "rb") as f:
                    cell = read_sdm.read(f.read(), sx, sy)
                cls.cells[(sx, sy)] = cell
                heights = cell["heights"]
                assert len(heights) == 33 * 33
                for row in range(33):
                    for col in range(33):
                        gx, gy = sx * 32 + col, sy * 32 + 32 - row
                        h = heights[row * 33 + col]
                        seen = cls.posts[gy][gx]
                        cls.posts[gy][gx] = (h, seen)
        cls.mismatched = [(x, y) for y in range(SIDE) for x in range(SIDE)
                          if cls.posts[y][x][1] is not None and cls.posts[y][x][1][0] != cls.posts[y][x][0]]
        cls.h = [[cls.posts[y][x][0] for x in range(SIDE)] for y in range(SIDE)]

    @staticmethod
    def in_area(x, y, area):
        (x0, x1), (y0, y1) = area
        return x0 <= x <= x1 and y0 <= y <= y1

    def test_neighbouring_supercells_share_their_edge_posts(self):
        self.assertEqual(self.mismatched, [])

    def test_the_ground_rolls_without_cliffs_or_sawtooth(self):
        h = self.h
        worst_step, worst_bend = (-1, ()), (-1, ())
        for y in range(SIDE):
            for x in range(SIDE):
                for dx, dy in ((1, 0), (0, 1)):
                    if x + 2 * dx >= SIDE or y + 2 * dy >= SIDE:
                        continue
                    a, b, c = h[y][x], h[y + dy][x + dx], h[y + 2 * dy][x + 2 * dx]
                    step, bend = abs(b - a), abs(a - 2 * b + c)
                    if not self.in_area(x, y, TEST_AREA):
                        worst_step = max(worst_step, (step, (x, y)))
                        worst_bend = max(worst_bend, (bend, (x, y)))
        # A post is 400 m on: 40 m is a 10 % slope; a bend of 25 m between posts is a smooth hill.
        self.assertLessEqual(worst_step[0], 40, worst_step)
        self.assertLessEqual(worst_bend[0], 25, worst_bend)
        # Hills and valleys, not a plain: every supercell rises and falls by a few tens of metres.
        for sx in range(8):
            for sy in range(8):
                if (sx, sy) == (3, 1):
                    continue  # the test ground and its mountain
                cell = [h[y][x] for y in range(sy * 32, sy * 32 + 33) for x in range(sx * 32, sx * 32 + 33)
                        if not self.in_area(x, y, TEST_AREA)]
                with self.subTest(supercell=(sx, sy)):
                    self.assertGreaterEqual(max(cell) - min(cell), 30)
                    self.assertLessEqual(max(cell) - min(cell), 200)
        # The mountain the test ramp climbs has flanks no steeper than the ramp itself.
        steepest = max(abs(h[y][x + 1] - h[y][x]) for y in range(16, 73) for x in range(84, 132))
        self.assertLessEqual(steepest, 71)

    def test_the_normals_lean_away_from_the_slopes(self):
        # Packed: x and y in signed sixteenths (bits 15-11, 10-6), up in 63rds (bits 5-0); the
        # world's x and y, up the negative z of the render frame. A normal leans downhill.
        leaning = 0
        for (sx, sy), cell in self.cells.items():
            for row in range(1, 32):
                for col in range(1, 32):
                    gx, gy = sx * 32 + col, sy * 32 + 32 - row
                    packed = cell["normals"][row * 33 + col] & 0xFFFF
                    nx, ny = (packed >> 11) & 31, (packed >> 6) & 31
                    nx, ny = (nx - 32 if nx >= 16 else nx) / 16, (ny - 32 if ny >= 16 else ny) / 16
                    hx = (self.h[gy][gx + 1] - self.h[gy][gx - 1]) / 800
                    hy = (self.h[gy + 1][gx] - self.h[gy - 1][gx]) / 800
                    with self.subTest(post=(gx, gy)):
                        self.assertAlmostEqual(nx, -hx / math.sqrt(1 + hx * hx + hy * hy), delta=1 / 32 + 1e-9)
                        self.assertAlmostEqual(ny, -hy / math.sqrt(1 + hx * hx + hy * hy), delta=1 / 32 + 1e-9)
                        self.assertGreater(packed & 63, 55)
                    leaning += nx != 0 or ny != 0
        self.assertGreater(leaning, 1000)

    def test_towns_stand_on_flat_ground_at_their_altitude(self):
        alts = town_alts()
        self.assertEqual(len(alts), 64)
        for (sx, sy), cell in self.cells.items():
            cp = bytes.fromhex(cell["strat"][0][0])
            x, y = struct.unpack_from("<ii", cp, 8)
            name = cp[20:84].split(b"\0")[0].decode("latin-1")
            with self.subTest(town=name):
                self.assertIn(name, alts)
                gx, gy = round(x / 400), round(y / 400)
                # The posts within a kilometre of the control point (the town's buildings).
                around = {self.h[gy + j][gx + i] for i in range(-2, 3) for j in range(-2, 3)}
                self.assertEqual(around, {alts[name]})
        (x0, x1), (y0, y1) = TEST_GROUND
        self.assertEqual({self.h[y][x] for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}, {FLAT})

    def test_buildings_have_their_objects_where_the_strategic_records_put_them(self):
        # Building records: id u16, class, type, word, owner id u16, class, type, x i32, y i32, gun,
        # 2 bytes, name 64, file 32 (the model's name without its folder).
        houses = 0
        for (sx, sy), cell in self.cells.items():
            objects = {(int(o["position"][0]), int(o["position"][1]), o["model"].replace("\\", "/").split("/")[-1]):
                       o for o in cell["objects"]}
            for rec in cell["strat"][2]:
                rec = bytes.fromhex(rec)
                x, y = struct.unpack_from("<ii", rec, 12)
                name = rec[23:87].split(b"\0")[0].decode("latin-1")
                model = rec[87:119].split(b"\0")[0].decode("latin-1")
                with self.subTest(supercell=(sx, sy), building=name, at=(x, y)):
                    self.assertIn((x, y, model), objects)
                    obj = objects[(x, y, model)]
                    if model == "house1":
                        houses += 1
                        self.assertTrue(os.path.exists(os.path.join(terrain_dir(), "bld", "house1.mdl")))
                        # On its town's flat ground (render frame: z down).
                        self.assertAlmostEqual(-obj["position"][2], self.ground(x, y), delta=0.01)
        self.assertGreaterEqual(houses, 63 * 10)

    @staticmethod
    def model_triangles(path):
        """[(node index, [(a, b, c) vertex triples])] of a packed model file (render frame)."""
        with open(os.path.join(terrain_dir(), path), "rb") as f:
            data = f.read()
        h = mdl_writer.HEADER.unpack_from(data, 0)
        ncount, noff, voff, ioff = h[4], h[5], h[7], h[9]
        out = []
        for i in range(ncount):
            n = mdl_writer.NODE.unpack_from(data, noff + i * mdl_writer.NODE.size)
            vc, tc, vfirst, ifirst = n[61], n[62], n[64], n[65]
            pts = [mdl_writer.VERTEX.unpack_from(data, voff + (vfirst + k) * mdl_writer.VERTEX.size)[:3]
                   for k in range(vc)]
            tris = struct.unpack_from("<%dH" % (3 * tc), data, ioff + 2 * ifirst)
            out.append((i, [tuple(pts[tris[3 * t + k]] for k in range(3)) for t in range(tc)]))
        return out

    def test_the_house_faces_point_out_of_it(self):
        # Read back from the packed folder: every triangle of the house's walls and roof wound so
        # that (b - a) x (c - a) points away from the house's middle, or culling drops it.
        verts = []
        faces = 0
        for i, triangles in self.model_triangles(os.path.join("bld", "house1.mdl")):
            for t, (a, b, c) in enumerate(triangles):
                verts += [a, b, c]
                u = [b[k] - a[k] for k in range(3)]
                v = [c[k] - a[k] for k in range(3)]
                normal = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
                mid = [(a[k] + b[k] + c[k]) / 3 - (0.0, 0.0, -2.25)[k] for k in range(3)]
                with self.subTest(node=i, triangle=t):
                    self.assertGreater(sum(normal[k] * mid[k] for k in range(3)), 0)
                faces += 1
        self.assertGreaterEqual(faces, 14)
        # A house a few metres high, standing on the ground (render frame: z down).
        self.assertGreater(-min(p[2] for p in verts), 6)

    def test_what_soldiers_and_vehicles_stand_on_faces_up(self):
        # Every face of the placed models that is not upright (a pad's slab, the deck, a ramp, the
        # ford's water, a roof, a rock's flank) is wound outwards, its
        # (b - a) x (c - a) pointing up (render frame: z down): one turned down would read as the
        # underside of a solid round whoever stands on it, and his view would black out.
        models = ["spwn/spawnpad.mdl", "spwn/airstrip.mdl", "brdg/bridge1.mdl", "to/ford1.mdl", "to/rock1.mdl",
                  "bld/gunpit.mdl", "bld/chimneyhouse.mdl", "bld/house1.mdl", "bld/targetwall.mdl",
                  "bld/targetwall_1.mdl"]
        for path in models:
            level = 0
            for i, triangles in self.model_triangles(path):
                for t, (a, b, c) in enumerate(triangles):
                    u = [b[k] - a[k] for k in range(3)]
                    v = [c[k] - a[k] for k in range(3)]
                    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
                    if abs(n[2]) <= 0.1 * math.hypot(n[0], n[1]):
                        continue
                    level += 1
                    with self.subTest(model=path, node=i, triangle=t):
                        self.assertLess(n[2], 0)
            with self.subTest(model=path):
                self.assertGreater(level, 0, "nothing to stand on")

    def test_a_river_runs_under_the_bridge(self):
        h = self.h
        # The water: fan column 0 of each supercell x 6 (posts 192 to 194) and no other fan takes
        # the water tile; its posts lie level across, under both banks.
        for (sx, sy), cell in self.cells.items():
            for e in cell["edits"]:
                dest, tex = e[0] | e[1] << 8, e[5]
                with self.subTest(supercell=(sx, sy), fan=dest):
                    self.assertEqual(cell["textures"][tex] == "water1.bmp", sx == 6 and dest % 16 == 0)
        for y in range(SIDE):
            water = h[y][RIVER_POSTS[0]]
            with self.subTest(row=y):
                self.assertEqual({h[y][x] for x in range(RIVER_POSTS[0], RIVER_POSTS[1] + 1)}, {water})
                self.assertGreaterEqual(min(h[y][RIVER_POSTS[0] - 1], h[y][RIVER_POSTS[1] + 1]) - water, 5)
        # The bridge in the strategic data: a control point of type 5 (class, type at bytes 2, 3;
        # x, y at 8) beside the town's, and its building of type 6 owned by it (owner id, class and
        # type at 8 to 11, x, y at 12), with its object at their place.
        cell = self.cells[BRIDGE_SUPERCELL]
        cps = [bytes.fromhex(r) for r in cell["strat"][0]]
        bridges = [r for r in cps if r[2:4] == bytes((1, 5))]
        self.assertEqual(len(bridges), 1, [r[:12].hex() for r in cps])
        self.assertEqual(struct.unpack_from("<ii", bridges[0], 8), BRIDGE)
        self.assertEqual(bridges[0][84:116].split(b"\0")[0], b"terrain/brdg/bridge1")
        cp_id = struct.unpack_from("<H", bridges[0], 0)[0]
        buildings = [bytes.fromhex(r) for r in cell["strat"][2]]
        decks = [r for r in buildings if r[2:4] == bytes((3, 6))]
        self.assertEqual(len(decks), 1)
        self.assertEqual(struct.unpack_from("<HBB", decks[0], 8), (cp_id, 1, 5))
        self.assertEqual(struct.unpack_from("<ii", decks[0], 12), BRIDGE)
        objects = [o for o in cell["objects"] if o["model"] == "terrain/brdg/bridge1"]
        self.assertEqual(len(objects), 1)
        at = objects[0]["position"]
        self.assertEqual((at[0], at[1]), BRIDGE)
        self.assertTrue(RIVER_POSTS[0] * 400 < BRIDGE[0] < RIVER_POSTS[1] * 400)
        # Its deck (render frame, z down, from the object's place) spans the water and the slopes
        # down to it, stands over the water, and meets the banks at both ends, so a truck drives on.
        water = h[BRIDGE[1] // 400][RIVER_POSTS[0]]
        top = [v for _, triangles in self.model_triangles(os.path.join("brdg", "bridge1.mdl"))[1:2]
               for t in triangles for v in t]
        self.assertTrue(top)
        xs = [BRIDGE[0] + v[0] for v in top]
        self.assertLessEqual(min(xs), (RIVER_POSTS[0] - 1) * 400)
        self.assertGreaterEqual(max(xs), (RIVER_POSTS[1] + 1) * 400)
        for v in top:
            x, y, height = BRIDGE[0] + v[0], BRIDGE[1] + v[1], -(at[2] + v[2])
            with self.subTest(vertex=v):
                self.assertGreater(height, water + 5)
                if abs(v[0]) == max(abs(u[0]) for u in top):
                    # On the bank: neither a lip over it nor a step under it.
                    self.assertAlmostEqual(height, self.ground(x, y), delta=0.01)
                else:
                    self.assertGreaterEqual(height, self.ground(x, y) - 0.5)
        # Nothing else stands on the deck or the road 30 m off either end: a rock at the east
        # ramp's foot stopped every vehicle coming down it.
        reach, half = max(abs(v[0]) for v in top) + 30, max(abs(v[1]) for v in top) + 30
        for key, other in self.cells.items():
            for o in other["objects"]:
                x, y = o["position"][0], o["position"][1]
                if o["model"] != "terrain/brdg/bridge1":
                    with self.subTest(supercell=key, object=o["model"]):
                        self.assertFalse(abs(x - BRIDGE[0]) <= reach and abs(y - BRIDGE[1]) <= half, (x, y))
        self.assertLessEqual(max(abs(v[1]) for v in top) * 2, 20)
        self.assertGreaterEqual(min(abs(v[1]) for v in top) * 2, 8)
        # The piers: upright boxes from under the deck into the riverbed, each face square to x or y.
        piers = self.model_triangles(os.path.join("brdg", "bridge1.mdl"))[3][1]
        self.assertGreaterEqual(len(piers), 8 * 10)
        for a, b, c in piers:
            u = [b[k] - a[k] for k in range(3)]
            v = [c[k] - a[k] for k in range(3)]
            n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            with self.subTest(pier_face=(a, b, c)):
                self.assertEqual(sorted(abs(x) > 1e-6 for x in n), [False, False, True])
                self.assertAlmostEqual(n[2], 0.0)
        self.assertGreater(max(-(at[2] + p[2]) for t in piers for p in t), water)
        self.assertLess(min(-(at[2] + p[2]) for t in piers for p in t), water)

    def ground(self, x, y):
        """The height of the client's ground triangles at world (x, y): each fan is the odd post at
        its middle and eight triangles to the posts round it."""
        gx, gy = x / 400.0, y / 400.0
        cx, cy = 2 * int(gx // 2) + 1, 2 * int(gy // 2) + 1
        px, py = gx - cx, gy - cy
        rim = [(-1, -1), (-1, 0), (-1, 1), (0, 1), (1, 1), (1, 0), (1, -1), (0, -1)]
        mid = self.h[cy][cx]
        for (ax, ay), (bx, by) in zip(rim, rim[1:] + rim[:1]):
            det = ax * by - ay * bx
            u, v = (px * by - py * bx) / det, (ax * py - ay * px) / det
            if u >= -1e-9 and v >= -1e-9 and u + v <= 1 + 1e-9:
                return mid + u * (self.h[cy + ay][cx + ax] - mid) + v * (self.h[cy + by][cx + bx] - mid)
        self.fail("no triangle under %r" % ((x, y),))

    def test_trees_stand_on_the_ground(self):
        worst = (-1.0, ())
        count = 0
        for (sx, sy), cell in self.cells.items():
            for t in cell["trees"]:
                count += 1
                worst = max(worst, (abs(t["height"] - self.ground(t["x"], t["y"])), (t["x"], t["y"])))
        self.assertEqual(count, 64 * 320)
        # The packing keeps tenths of a metre.
        self.assertLess(worst[0], 0.15, worst)


if __name__ == "__main__":
    unittest.main()
