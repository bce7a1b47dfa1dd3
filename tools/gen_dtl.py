#!/usr/bin/env python3
"""DTL tile files of the offline supercell build, written from the tile layout alone
(little-endian, sections back to back):

  header     16 bytes; byte 6 flags (bit 0 heights run-length coded, bit 1 normals coded),
             bytes 8 to 11 a value carried into the supercell file
  heights    u16 byte length, then i16 heights or (u16 count, i16 value) pairs
  normals    u16 byte length (0 or 1: none follow), then packed normals the same way
  textures   i16 n, n x 32-byte names
  edits      i16 n, n x 8 bytes: byte 5 texture index, byte 6 rotation code
  objects    i16 n, n x 48 bytes: f32 x, y, z, 32-byte model name, byte 44 unused,
             byte 45 rotation code, bytes 46 and 47 unused

CPF strategic layouts ("rawTerrain/*.cpf"), one control point a file, lines
  CP "name" file c0 .. c10, FACILITY "name" file f0 .. f14, BUILDING "name" file b1 .. b14,
  LINK "name" l0 .. l26, WAYPOINT w0 .. w14
and the strat records the build makes of them (CP 116, facility 124, building 119, link 101 and
waypoint 42 bytes; references are u16 x / 800, u16 y / 800 truncated, u16 id, then the kind and
type bytes or a u16 kind).

Usage: gen_dtl.py fixtures DIR    DIR/rawTerrain/*.dtl, the reader's cases (see fixtures())
       gen_dtl.py tree DIR        a build's source tree (see tree()): DIR/Data/rivizOri.csv,
                                  DIR/rawTerrain/.hdr (the raster header of an unnamed terrain),
                                  tiles inside and outside its extent, the default tile, a CPF
                                  layout and DIR/expected_strat.json (the records of supercell
                                  (-26, 210), hex, by kind)
       gen_dtl.py broken DIR      the same tree with a facility whose CP does not exist

The tree's models (models()) are MDL files below DIR/Data (tools/mdl_writer.py), loaded by path
from the world script DIR/Data/rivizOri.csv: cell ground models spanning a whole 800-unit cell,
buildings with "place" nodes, "topbase" and "bottombase" nodes, a node tagged "collideobject",
an instance-only model whose "instance <model>" nodes place other models, and one model the DTL
tile names but no file holds. The centre tile of the tree (supercell (-26, 210)) is a plane (see
centre_height()) under those objects, so that what the build places can be checked by hand.
"""
import json
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mdl_writer  # noqa: E402
from mdl_writer import Node, OBJECT_GROUP  # noqa: E402

POINTS = 33 * 33


def header(flags=0, value=0x0BADF00D):
    return b"DTL\0" + b"\0\0" + bytes([flags, 0]) + struct.pack("<I", value) + b"\0" * 4


def plain(values):
    body = b"".join(struct.pack("<h", v) for v in values)
    return struct.pack("<H", len(body)) + body


def coded(pairs, extra=b""):
    body = b"".join(struct.pack("<Hh", n, v) for n, v in pairs) + extra
    return struct.pack("<H", len(body)) + body


def names(items, count=None):
    body = b"".join(n.encode()[:32].ljust(32, b"\0") for n in items)
    return struct.pack("<h", len(items) if count is None else count) + body


def edit_list(n, texture=0, rotation=0, count=None):
    body = b"".join(bytes([0, 0, 0, 0, 0, texture, rotation, 0]) for _ in range(n))
    return struct.pack("<h", n if count is None else count) + body


def objects(items, count=None):
    body = b""
    for model, x, y, z, rotation in items:
        body += struct.pack("<fff", x, y, z) + model.encode()[:32].ljust(32, b"\0") + bytes([0, rotation, 0, 0])
    return struct.pack("<h", len(items) if count is None else count) + body


def tile(flags=0, heights=None, normals=None, tex=("forest1.bmp",), edits=None, objs=()):
    heights = plain([i % 300 for i in range(POINTS)]) if heights is None else heights
    normals = plain([0x1234] * POINTS) if normals is None else normals
    edits = edit_list(256) if edits is None else edits
    return header(flags) + heights + normals + names(list(tex)) + edits + objects(list(objs))


def fixtures():
    run = coded([(3, 100), (2, -5), (POINTS - 5, 7)])
    return {
        "plain.dtl": tile(objs=[("terrain\\bld\\barn", 100.5, 200.25, -3.0, 0x12)]),
        "coded.dtl": tile(flags=3, heights=run, normals=coded([(POINTS, 0x0F0F)])),
        "nonormals.dtl": tile(normals=struct.pack("<H", 1), tex=(), edits=edit_list(0), objs=()),
        "Default.dtl": tile(tex=("null1.bmp", "grass1.bmp")),
        "ffe6_00d2.dtl": tile(tex=("a.bmp", "null1x.bmp", "b.bmp")),
        "fullnames.dtl": tile(tex=["n%02d.bmp" % i for i in range(32)]),
        # Ground for the placement checks: flat at 100, and a plane rising 42 units a post one
        # way and 2 the other (atan(sqrt(42^2 + 2^2) / 400) = 6.00 degrees), each with a hut in
        # cell (5, 5), off its centre (a ray down a triangle edge may miss both sides).
        "flat.dtl": tile(heights=plain([100] * POINTS), tex=("pad1.bmp",),
                         objs=[("terrain\\bld\\hut", 4410.0, 4420.0, 0.0, 0)]),
        # Every cell a pyramid: the posts of odd row and column (the cell centres) 80 up.
        "tent.dtl": tile(heights=plain([80 if (i % 33) % 2 and (i // 33) % 2 else 0 for i in range(POINTS)]),
                         tex=("tentpad.bmp",)),
        "slope.dtl": tile(heights=plain([42 * (i % 33) + 2 * (i // 33) for i in range(POINTS)]), tex=("pad1.bmp",),
                          objs=[("terrain\\bld\\hut", 4410.0, 4420.0, 0.0, 0)]),
        # Faults: each makes the tile count as missing.
        "bad_heights.dtl": header() + plain([1] * (POINTS + 1)),
        "bad_half.dtl": header(1) + coded([(3, 100)], extra=struct.pack("<H", 2)),
        "bad_runs.dtl": header(1) + coded([(1000, 1), (100, 2)]),
        "bad_names.dtl": header() + plain([0] * 4) + plain([]) + names(["x"] * 33),
        "bad_edits.dtl": header() + plain([0] * 4) + plain([]) + names([]) + edit_list(257),
        "bad_objects.dtl": header() + plain([0] * 4) + plain([]) + names([]) + edit_list(0)
                           + struct.pack("<h", 6145),
        "bad_short.dtl": tile(objs=[("m", 0, 0, 0, 0)])[:-10],
    }


# A raster whose supercells run x -27 to -25 and y 209 to 211: the upper left corner at
# (-27 x 0.266667, 211 x 0.2133336) degrees lies just inside supercell (-27, 211), and 2.5
# supercells of extent reach two more each way.
HEADER = ("BYTEORDER I\nLAYOUT BIL\nNROWS 3\nNCOLS 3\nNBANDS 1\nNBITS 16\n"
          "ULXMAP %.6f\nULYMAP %.6f\nXDIM %.6f\nYDIM %.7f\n"
          % (-26.9 * 0.266667, 210.9 * 0.2133336, 1.25 * 0.266667, 1.25 * 0.2133336))


def centre_height(col, row):
    """The centre tile's height at grid post (col, row): a plane rising 3 units a post eastwards
    and 2 a post southwards (row 0 is the northern edge)."""
    return 100 + 3 * col + 2 * row


# The centre tile's textures; no cell's edit names index 0, the null texture, but the cells of
# the south-east quarter, which get their ground model by height.
CENTRE_TEXTURES = ("null1.bmp", "forest1.bmp", "farms1.bmp")


def centre_edit(cx, cy):
    """(texture index, rotation byte) of cell (cx, cy) of the centre tile."""
    texture = 1 if cx < 8 else 2 if cy >= 8 else 0
    return texture, (cx + cy) % 4


X0, Y0 = -26 * 12800, 210 * 12800
# (model, x, y, z, rotation code) of the centre tile's objects, in file order.
CENTRE_OBJECTS = [
    ("terrain\\bld\\barn", X0 + 2010.5, Y0 + 3020.25, 0.0, 0),
    ("terrain\\bld\\barn", X0 + 5030.0, Y0 + 1040.0, 0.0, 0x13),
    ("terrain\\bld\\farm", X0 + 8010.0, Y0 + 8020.0, 0.0, 0),
    ("terrain\\bld\\house", X0 + 3015.0, Y0 + 9005.0, 0.0, 0),
    ("terrain\\bld\\shed", X0 + 10007.0, Y0 + 2003.0, 0.0, 0),
    ("terrain\\bld\\hall", X0 + 11007.0, Y0 + 6003.0, -4.0, 0),
    ("terrain\\bld\\yard", X0 + 6100.0, Y0 + 11050.0, 0.0, 0),
    ("terrain\\to\\rock", X0 + 1009.0, Y0 + 11509.0, 0.0, 2),
    ("terrain\\bld\\box", X0 + 7003.0, Y0 + 5003.0, 0.0, 0),
    ("terrain\\bld\\wall", X0 + 4011.0, Y0 + 7013.0, -1.5, 0),
    ("terrain\\brdg\\bridge", X0 + 9005.0, Y0 + 4005.0, 0.0, 0),
    ("terrain\\bld\\ghost", X0 + 12005.0, Y0 + 12005.0, 0.0, 0),
    ("terrain\\bld\\mill", X0 + 2507.0, Y0 + 6009.0, 0.0, 4),
]
# The instances the farm places, as (model, x, y offset from the farm).
FARM_INSTANCES = [("terrain\\bld\\barn", -60.0, 0.0), ("terrain\\bld\\barn", 60.0, 0.0),
                  ("terrain\\to\\rock", 0.0, 60.0)]
GROUND_MODELS = ("forest1", "farms1", "clear1", "water1", "rocky1", "dunes1", "icy1")


def box(x0, x1, y0, y1, z0, z1):
    """Vertices and triangles of a box (render frame: z down, so z0 < z1 is top to bottom)."""
    v = [(x, y, z) for z in (z0, z1) for y in (y0, y1) for x in (x0, x1)]
    t = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
         (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)]
    # Wound outwards, as every closed model is: (b - a) x (c - a) points out of the box.
    return dict(vertices=v, triangles=[(a, c, b) for a, b, c in t])


def translated(x, y, z=0.0):
    return [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, x, y, z, 1.0]


def model_roots():
    """The tree's models: path below Data (without ".mdl") -> root node."""
    roots = {}
    for name in GROUND_MODELS:
        # One flat square over the whole cell, textured with the ground's name.
        root = Node(name, OBJECT_GROUP)
        root.add(Node("ground", texture=name + ".bmp",
                      vertices=[(-400.0, -400.0, 0.0), (400.0, -400.0, 0.0), (400.0, 400.0, 0.0),
                                (-400.0, 400.0, 0.0)], triangles=[(0, 1, 2), (0, 2, 3)]))
        roots["terrain\\grd\\" + name] = root
    # A barn sheared onto the ground; what collides is its roof slab, tagged as collision object,
    # not its first level of detail.
    barn = Node("barn", OBJECT_GROUP)
    barn.add(Node("lod1", **box(-20, 20, -10, 10, -8, 0)))
    barn.add(Node("roof", comment="collideobject\r\n", **box(-20, 20, -10, 10, -12, -11)))
    barn.add(Node("damage_barn", OBJECT_GROUP))
    barn.add(Node("place13", OBJECT_GROUP))
    roots["terrain\\bld\\barn"] = barn
    # Standing on bases: a top base at ground level and a bottom base reaching 3 units down.
    # A named box takes in the nodes after its own (the pool's rule), so the bases come last.
    house = Node("house", OBJECT_GROUP)
    house.add(Node("body", **box(-10, 10, -10, 10, -6, 0)))
    house.add(Node("place11", OBJECT_GROUP))
    house.add(Node("bottombase", **box(-10, 10, -10, 10, 0, 3)))
    house.add(Node("topbase", **box(-10, 10, -10, 10, -0.5, 0)))
    roots["terrain\\bld\\house"] = house
    shed = Node("shed", OBJECT_GROUP)
    shed.add(Node("body", **box(-6, 6, -6, 6, -4, 0)))
    shed.add(Node("place11", OBJECT_GROUP))
    shed.add(Node("shed_topbase", **box(-6, 6, -6, 6, -0.5, 0)))
    roots["terrain\\bld\\shed"] = shed
    hall = Node("hall", OBJECT_GROUP)
    hall.add(Node("body", **box(-16, 16, -16, 16, -9, 0)))
    hall.add(Node("place11", OBJECT_GROUP))
    roots["terrain\\bld\\hall"] = hall
    # A yard whose 200-unit top base spans 2.5 units of the slope over a half-unit bottom base.
    yard = Node("yard", OBJECT_GROUP)
    yard.add(Node("place11", OBJECT_GROUP))
    yard.add(Node("bottombase", **box(-100, 100, -100, 100, 0, 0.5)))
    yard.add(Node("topbase", **box(-100, 100, -100, 100, -0.25, 0)))
    roots["terrain\\bld\\yard"] = yard
    rock = Node("rock", OBJECT_GROUP)
    rock.add(Node("stone", **box(-4, 4, -4, 4, -3, 0)))
    rock.add(Node("place14", OBJECT_GROUP))
    roots["terrain\\to\\rock"] = rock
    crate = Node("box", OBJECT_GROUP)
    crate.add(Node("body", **box(-2, 2, -2, 2, -2, 0)))
    crate.add(Node("place12", OBJECT_GROUP))
    roots["terrain\\bld\\box"] = crate
    # Reaches 1.5 below its origin, with a place mode no longer in use.
    wall = Node("wall", OBJECT_GROUP)
    wall.add(Node("body", **box(-30, 30, -1, 1, -3, 1.5)))
    wall.add(Node("place3", OBJECT_GROUP))
    roots["terrain\\bld\\wall"] = wall
    bridge = Node("bridge", OBJECT_GROUP)
    bridge.add(Node("lod1", **box(-50, 50, -20, 20, -5, -4)))
    bridge.add(Node("place10", OBJECT_GROUP))
    roots["terrain\\brdg\\bridge"] = bridge
    # Costly to draw: its one level of detail holds four meshes.
    mill = Node("mill", OBJECT_GROUP)
    lod = mill.add(Node("lod1", OBJECT_GROUP))
    for i in range(4):
        lod.add(Node("part%d" % i, **box(-8 + 4 * i, -4 + 4 * i, -4, 4, -10, 0)))
    lod.add(Node("place13", OBJECT_GROUP))
    roots["terrain\\bld\\mill"] = mill
    farm = Node("farm", OBJECT_GROUP)
    for model, dx, dy in FARM_INSTANCES:
        farm.add(Node("instance " + model, OBJECT_GROUP, matrix=translated(dx, dy)))
    roots["terrain\\bld\\farm"] = farm
    return roots


def models():
    """The model files and the world script that loads them, by path below the tree's folder."""
    files = {}
    script = ["// The build tree's models, loaded by path: the cell ground models are then found by name."]
    for path, root in model_roots().items():
        files["Data/" + path.replace("\\", "/") + ".mdl"] = mdl_writer.build(root)
        script.append("loadmodel," + path)
    files["Data/rivizOri.csv"] = ("\n".join(script) + "\n").encode()
    return files


def centre_tile():
    heights = plain([centre_height(i % 33, i // 33) for i in range(POINTS)])
    edits = b""
    for i in range(256):
        texture, rotation = centre_edit(i % 16, i // 16)  # entry y cell x 16 + x cell
        edits += bytes([0, 0, 0, 0, 0, texture, rotation, 0])
    return header() + heights + plain([0x1234] * POINTS) + names(list(CENTRE_TEXTURES)) \
        + struct.pack("<h", 256) + edits + objects(CENTRE_OBJECTS)


def tree():
    """Files of a build's source tree, by path below its folder."""
    files = {"rawTerrain/.hdr": HEADER.encode()}
    files.update(models())
    for x in (-27, -26, -25):
        for y in (209, 210, 211):
            heights = plain([(x * 7 + y * 3 + i) % 300 for i in range(POINTS)])
            suffix = ".DTL" if (x, y) == (-25, 211) else ".dtl"  # the suffix in any case
            files["rawTerrain/%04x_%04x%s" % (x & 0xFFFF, y & 0xFFFF, suffix)] = \
                centre_tile() if (x, y) == (-26, 210) else tile(heights=heights)
    files["rawTerrain/0000_0000.DTL"] = tile()  # listed (suffix without case), outside the extent
    files["rawTerrain/Default.dtl"] = tile(tex=("null1.bmp",))
    return files


# The layout of supercell (-26, 210): x from -332800, y from 2688000.
CP = dict(name="Stonne", file="cp_stonne", x=-326400, y=2694400, id=101, side=1, country=2, type=3, byte=4, word=5)
FACILITY = dict(name="Stonne Depot", file="fac_depot", x=-326000, y=2694000, id=201, side=1, country=2, type=4,
                sub=6, byte=7, word=8)
BUILDINGS = [dict(name="Barn", file="bld_barn", x=-325900, y=2694100, id=301, type=3, sub=1, byte=2, word=9),
             dict(name="Shed", file="bld_shed", x=-325000, y=2694100, id=302, type=1, sub=0, byte=0, word=0)]
LINK = dict(name="road", id=401, byte=1, word=2)
WAYPOINTS = [dict(x=-325500, y=2694300, id=501, ref=66, type=1, flags=1, word=3),
             dict(x=-325200, y=2694200, id=502, ref=0, type=2, flags=0, word=4)]
SX, SY = -26, 210


def cpf_text(broken=False):
    c, f, (a, b), k = CP, FACILITY, BUILDINGS, LINK
    cp_id = c["id"] + (1 if broken else 0)  # the facility then refers to a CP no file holds
    lines = ["# the layout of Stonne", "// written by gen_dtl.py",
             'CP "%s" %s 0 %d %d %d %d %d %d %d %d %d %d' % (c["name"], c["file"], c["x"], c["y"], SX, SY, cp_id,
                                                         c["side"], c["country"], c["type"], c["byte"], c["word"]),
             'FACILITY "%s" %s 0 %d %d %d %d %d %d %d %d %d %d %d %d %d %d'
             % (f["name"], f["file"], f["x"], f["y"], SX, SY, f["id"], SX, SY, c["id"], f["side"], f["country"],
                f["type"], f["sub"], f["byte"], f["word"])]
    for i, d in enumerate((a, b)):
        lines.append('BUILDING "%s" %s 0 %d %d %d %d %d %d %d %d 0 %d %d %d %d'
                     % (d["name"], d["file"], d["x"], d["y"], SX, SY, d["id"], SX, SY, f["id"], d["type"], d["sub"],
                        d["byte"], d["word"]))
        if i == 0:
            values = [SX, SY, k["id"]] + [0] * 6 + [SX, SY, a["id"]] + [0] * 6 + [SX, SY, b["id"]] \
                + [SX, SY, f["id"], 0, k["byte"], k["word"]]
            lines.append('LINK "%s" %s' % (k["name"], " ".join(str(v) for v in values)))
            for w in WAYPOINTS:
                lines.append("WAYPOINT %d %d %d %d %d %d %d %d 0 0 %d %d 0 %d %d"
                             % (w["x"], w["y"], SX, SY, w["id"], SX, SY, k["id"], w["ref"], w["type"], w["flags"],
                                w["word"]))
    return ("\n".join(lines) + "\n").encode()


def cells(v):
    return int(math.trunc(v / 800)) & 0xFFFF


def ref(d, kind, stype):
    return struct.pack("<HHHBB", cells(d["x"]), cells(d["y"]), d["id"], kind, stype)


def text(s, n):
    return s.encode()[:n - 1].ljust(n, b"\0")


def expected_strat():
    """The five record lists of supercell (SX, SY), from the record layouts."""
    c, f, (a, b), k = CP, FACILITY, BUILDINGS, LINK
    cp = struct.pack("<HBBIiiBBBB", c["id"], 1, c["type"], c["word"], c["x"], c["y"], 0, c["side"], c["country"],
                     c["byte"]) + text(c["name"], 64) + text(c["file"], 32)
    fac = struct.pack("<HBBI", f["id"], 2, f["type"], f["word"]) + ref(c, 1, c["type"]) \
        + struct.pack("<iiBBBB", f["x"], f["y"], f["sub"], f["side"], f["country"], f["byte"]) \
        + text(f["name"], 64) + text(f["file"], 32)
    bld = [struct.pack("<HBBIHBBiiBBB", d["id"], 3, d["type"], d["word"], f["id"], 3, f["type"], d["x"], d["y"],
                       d["sub"], 0, d["byte"]) + text(d["name"], 64) + text(d["file"], 32) for d in (a, b)]
    w0 = WAYPOINTS[0]
    link = struct.pack("<HHI", k["id"], 4, k["word"]) + ref(a, 3, a["type"]) + ref(b, 3, b["type"]) \
        + ref(f, 2, f["type"]) + struct.pack("<iB", int(math.hypot(b["x"] - w0["x"], b["y"] - w0["y"])), k["byte"]) \
        + text(k["name"], 64)
    wps = []
    for i, w in enumerate(WAYPOINTS):
        flagged = w["flags"] & 1
        if i + 1 < len(WAYPOINTS):
            n = WAYPOINTS[i + 1]
            nxt = struct.pack("<HHHH", cells(n["x"]), cells(n["y"]), n["id"], 5)
            to = (n["x"], n["y"])
        else:
            nxt = struct.pack("<HHHH", cells(a["x"]), cells(a["y"]), k["id"], 4)
            to = (a["x"], a["y"])
        owner = struct.pack("<HHHH", cells(a["x"]), cells(a["y"]), k["id"], 4)
        wps.append(struct.pack("<HBBIHBBiiB", w["id"], 5, w["type"], w["word"], w["ref"] if flagged else 0,
                               1 if flagged else 0, 0, w["x"], w["y"], 2 if flagged else 1) + nxt + owner
                   + struct.pack("<iB", int(math.hypot(to[0] - w["x"], to[1] - w["y"])), w["flags"]))
    # CPs, facilities and buildings in the order of (x, y, file name); links and waypoints as merged.
    return [[cp.hex()], [fac.hex()], [r.hex() for r in bld], [link.hex()], [r.hex() for r in wps]]


def write(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("fixtures", "tree", "broken"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] in ("tree", "broken"):
        files = tree()
        files["rawTerrain/stonne.cpf"] = cpf_text(broken=argv[1] == "broken")
        files["expected_strat.json"] = json.dumps(expected_strat()).encode()
        write(argv[2], files)
    else:
        write(argv[2], {"rawTerrain/" + n: d for n, d in fixtures().items()})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
