#!/usr/bin/env python3
"""Supercell files (".sdm"), the default file and the raster header (".hdr"), written from the
byte layouts of the format alone (little-endian, sections back to back):

  header 16      u16 0x444B, u16 0x4453, u16 version 0x0101, u16 flags (bit 0 points coded,
                 bit 1 normals coded), u32 header value, u32 length of the sections up to the
                 end of the object list
  points         i16 L, L bytes: plain i16 heights, or (u16 count, i16 value) pairs when coded
  normals        the same with packed normals
  textures       i16 n, n x 32-byte names
  edits          i16 n, n x 8 bytes (u16 dest fan, u16 source fan, u8 source object,
                 u8 texture, u8 rotation | A << 4, u8 B | C << 4)
  objects        i16 n, n x 112 bytes (16 f32 matrix, f32 x, y, z, 33-byte model name,
                 u8 heading, u8 reserved, u8 flags)
  strat header   8 x u16: CPs, facilities, buildings, links, waypoints, 3 reserved
  strat records  CP 116, facility 124, building 119, link 101, waypoint 42 bytes
  trees          6 x u16 counts, f32 base height, then 5-byte entries (u8 row << 4 | column,
                 u32 x offset << 22 | y offset << 12 | tenths)

Usage:
  gen_supercells.py fixtures DIR   DIR/terrain: the tests' files (see fixtures() below)
  gen_supercells.py world DIR      DIR/terrain: an 8 x 8-supercell world, the default file,
                                   "sample.hdr", the eight default tile textures and the rock
                                   models "to/rock1-3.mdl"; DIR: the cloud models the loader adds
  gen_supercells.py town_alts FILE write|check
                                   the towns' altitudes (their ground at the control point) as
                                   the world's heights give them: written to FILE, or FILE checked
"""
import functools
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mdl_writer  # noqa: E402  (the independent MDL writer)

FILE_MARKER = 0x444B
TERRAIN_MARKER = 0x4453
VERSION = 0x0101
POSTS = 33 * 33


def name_field(text, size):
    raw = text.encode("ascii")[:size]
    return raw + b"\0" * (size - len(raw))


def plain_section(values):
    body = b"".join(struct.pack("<h", v) for v in values)
    return struct.pack("<h", len(body)) + body


def coded_section(pairs, length=None):
    body = b"".join(struct.pack("<Hh", n, v) for n, v in pairs)
    return struct.pack("<h", len(body) if length is None else length) + body


def raw_section(length, body):
    """A section whose declared length and bytes are given as they are."""
    return struct.pack("<H", length & 0xFFFF) + body


def header(flags=0, value=0x12345678, length=0, file_marker=FILE_MARKER, terrain_marker=TERRAIN_MARKER,
           version=VERSION):
    return struct.pack("<HHHHII", file_marker, terrain_marker, version, flags, value, length)


def textures(names):
    return struct.pack("<h", len(names)) + b"".join(name_field(n, 32) for n in names)


def edits(entries):
    out = struct.pack("<h", len(entries))
    for dest, src, obj, tex, rot, a, b, c in entries:
        out += struct.pack("<HHBBBB", dest, src, obj, tex, (rot & 7) | (a << 4), (b & 15) | (c << 4))
    return out


def object_record(model, x, y, z, heading=0, flags=0, reserved=0):
    # The placement matrix carries the heading's turn about z (row vectors, as the client turns
    # the objects it places itself): a model that keeps its stored transform stands as it says.
    a = (heading & 7) * math.pi / 4
    c, s = (1.0, 0.0) if heading & 7 == 0 else (math.cos(a), math.sin(a))
    matrix = [c, -s, 0, 0, s, c, 0, 0, 0, 0, 1.0, 0, x, y, z, 1.0]
    rec = struct.pack("<16f", *matrix) + struct.pack("<3f", x, y, z)
    rec += name_field(model, 33) + struct.pack("<BBB", heading & 0xFF, reserved, flags)
    assert len(rec) == 112
    return rec


def objects(records):
    return struct.pack("<h", len(records)) + b"".join(records)


def cp_record(ident, x, y, name="cp", filename="terrain/cp/cp1", side=0, country=0, kind=1):
    rec = struct.pack("<HBBI", ident, 1, kind, 0) + struct.pack("<ii", x, y) + struct.pack("<BBBB", 0, side, country, 0)
    rec += name_field(name, 64) + name_field(filename, 32)
    assert len(rec) == 116
    return rec


def facility_record(ident, x, y, name="facility", filename="terrain/fac/fac1", kind=1, parent=(0, 0, 0, 0, 0),
                    side=0, country=0):
    """parent: cell x and y (supercell times 16), id, class and type of the owning object."""
    rec = struct.pack("<HBBI", ident, 2, kind, 0) + struct.pack("<HHHBB", *parent) + struct.pack("<ii", x, y)
    rec += struct.pack("<BBBB", 0, side, country, 0)
    rec += name_field(name, 64) + name_field(filename, 32)
    assert len(rec) == 124
    return rec


def building_record(ident, facility, x, y, name="building", filename="terrain/bld/house1", gun=0, kind=1,
                    parent_kind=(3, 1)):
    """parent_kind: class and type of the owning object (facility id `facility` of the cell)."""
    rec = struct.pack("<HBBI", ident, 3, kind, 0) + struct.pack("<HBB", facility, *parent_kind) + struct.pack("<ii", x, y)
    rec += struct.pack("<BBB", gun, 0, 0) + name_field(name, 64) + name_field(filename, 32)
    assert len(rec) == 119
    return rec


def link_record(ident):
    rec = struct.pack("<HHI", ident, 4, 0) + bytes(24) + struct.pack("<iB", 0, 0) + name_field("link", 64)
    assert len(rec) == 101
    return rec


def waypoint_record(ident, x, y):
    rec = struct.pack("<HBBI", ident, 5, 1, 0) + struct.pack("<HBB", 0, 0, 0) + struct.pack("<ii", x, y)
    rec += struct.pack("<B", 1) + bytes(16) + struct.pack("<iB", 0, 0)
    assert len(rec) == 42
    return rec


def strat(cps=(), facilities=(), buildings=(), links=(), waypoints=(), counts=None):
    c = counts or (len(cps), len(facilities), len(buildings), len(links), len(waypoints))
    out = struct.pack("<8H", *c, 0, 0, 0)
    for group in (cps, facilities, buildings, links, waypoints):
        out += b"".join(group)
    return out


def tree_entry(column, row, dx, dy, tenths):
    return struct.pack("<BI", (row << 4) | column, (dx << 22) | (dy << 12) | tenths)


def trees(groups, base):
    counts = [len(g) for g in groups] + [0] * (6 - len(groups))
    return struct.pack("<6Hf", *counts, base) + b"".join(b"".join(g) for g in groups)


def supercell(flags=0, points=None, normals=None, tex=(), edit=(), objs=(), strat_block=None, tree_block=b"",
              **hdr):
    points = plain_section([0] * POSTS) if points is None else points
    normals = plain_section([63] * POSTS) if normals is None else normals
    sections = points + normals + textures(list(tex)) + edits(list(edit)) + objects(list(objs))
    out = header(flags=flags, length=len(sections), **hdr) + sections
    out += strat() if strat_block is None else strat_block
    return out + tree_block


# The test ground of supercell (3, 1): a flat tile 8 x 8 squares at FLAT_HEIGHT, and north of it a
# ramp as wide rising RAMP_RISE a square (atan(71 / 400): 10.07 degrees), both between posts, so
# that each square's two triangles lie in one plane. A spawn pad stands in the middle of the tile.
TEST_SUPERCELL = (3, 1)
FLAT_POSTS_X = (104, 112)
FLAT_POSTS_Y = (36, 44)
RAMP_POSTS_Y = (44, 52)
FLAT_HEIGHT = 380
RAMP_RISE = 71
SPAWN_PAD = (43200, 16000)
# Offline play's ground-vehicle spawn of control point 1 (a spawn building "gv_spawn" of the point,
# its own pad) and, ahead of its spawn nodes' heading, the target wall: a damageable building.
GV_PAD = (44000, 14800)
# Its infantry spawn ("in_spawn", a pad of its own) 20 m short of the target wall, facing it.
INF_PAD = (44000, 14880)
TARGET_WALL = (44000, 14900)
# Its air spawn: a pad at the north end of the test ground, 1 km east of its west edge and clear
# of the soldier's grove, whose spawn node faces south, so a take-off rolls 3 km of flat ground.
AIR_PAD = (42600, 17400)
AIR_STRIP = (20.0, 60.0)  # width, length
AIR_SPAWN_NODES = [((0.0, 0.0), 4)]


# The sample world's ground: rolling hills round LAND_LEVEL, a few tens of metres up and down, made
# of a handful of long waves (kilometres, so no post-to-post sawtooth), flattened round every town,
# and blended into the test ground (flat tile and ramp), which keeps its own heights.
LAND_LEVEL = FLAT_HEIGHT
HILL_WAVES = (  # amplitude (m), wavelength along x and y (posts; 0: none), phase
    (22.0, 23.0, 19.0, 0.7),
    (12.0, 11.0, 13.0, 2.1),
    (7.0, 7.3, -9.1, 0.4),
    (18.0, 61.0, 0.0, 1.9),
    (10.0, 0.0, 47.0, 4.2),
)
TOWN_FLAT = 5.0    # posts round a town's control point at its own level (2 km)
TOWN_BLEND = 5.0   # posts more to the hills' own heights
TEST_BLEND = 6.0   # posts from the test ground's edge to the hills' own heights, and one more
TEST_STEEPEST = 40.0  # for each this many metres the ground there stands above the land, so that
#                       the ramp's top stands on a mountain whose flanks a tank could climb


def hills(gx, gy):
    """The rolling ground before any flattening, at world post (gx, gy) (fractions allowed)."""
    h = LAND_LEVEL
    for amp, wx, wy, phase in HILL_WAVES:
        arg = phase
        if wx:
            arg += 2 * math.pi * gx / wx
        if wy:
            arg += 2 * math.pi * gy / wy
        h += amp * math.sin(arg)
    return h


def smoothstep(t):
    t = min(1.0, max(0.0, t))
    return t * t * (3 - 2 * t)


def town_centre(sx, sy):
    """World post of a town's control point: the test town's is its spawn pad, else the middle."""
    if (sx, sy) == TEST_SUPERCELL:
        return SPAWN_PAD[0] / 400.0, SPAWN_PAD[1] / 400.0
    return sx * 32 + 16.0, sy * 32 + 16.0


def town_level(sx, sy):
    """A town's flat ground, whole metres: the hills' height at its control point."""
    if (sx, sy) == TEST_SUPERCELL:
        return FLAT_HEIGHT
    return int(round(hills(*town_centre(sx, sy))))


def test_ground_height(gx, gy):
    """The test ground's own height at the post nearest (gx, gy) on it, and the distance there."""
    cx = min(max(gx, FLAT_POSTS_X[0]), FLAT_POSTS_X[1])
    cy = min(max(gy, FLAT_POSTS_Y[0]), RAMP_POSTS_Y[1])
    level = FLAT_HEIGHT + RAMP_RISE * max(0.0, cy - RAMP_POSTS_Y[0])
    return level, math.hypot(gx - cx, gy - cy)


# The river: one column of water fans (their texture is a water tile) running the world's length
# between the towns of supercell columns 5 and 6, RIVER_DEPTH under its banks, and a bridge
# carrying the road from Eichheim to Eichbach over it, on banks made level round it.
RIVER_POST = 193  # the water fans' middle posts: fan column 0 of supercells x 6
RIVER_SUPERCELL_X = 6
RIVER_DEPTH = 8
RIVER_VALLEY = {2: 0.85, 3: 0.65, 4: 0.45, 5: 0.28, 6: 0.14, 7: 0.05}  # posts from the river's middle: how far the ground leans to its banks
BRIDGE_SUPERCELL = (6, 3)
BRIDGE_AT = (RIVER_POST * 400, 112 * 400)  # on the line between the two towns' control points
BRIDGE_FLAT = 3.0   # posts round the bridge's middle at its banks' level
BRIDGE_BLEND = 4.0  # posts more to the hills' own heights
BRIDGE_CP_ID = 2
BRIDGE_BUILDING_ID = 40
# A ford: level water over a stretch of the river's bed, a terrain object of its own ("ode=4" makes
# its face water to the physics world), so that what falls into it meets a surface above a bed.
# Its middle lies on a post of the bed (post row 38, the river's lowest there); its half size keeps
# it within the river's flat bed across and within half a metre of the bed's height along it.
FORD_AT = (RIVER_POST * 400, 38 * 400)
FORD_DEPTH = 1.0  # m of water over the bed at the ford's middle
FORD_HALF = 120.0


def in_river(gx):
    return RIVER_POST - 1 <= gx <= RIVER_POST + 1


def on_bridge_road(x, y):
    """Whether (x, y) lies on the bridge or the road just off either end: a rock there stood
    across the east ramp's foot and stopped every vehicle coming down it."""
    return abs(x - BRIDGE_AT[0]) <= BRIDGE_DECK[0] + BRIDGE_CLEAR and abs(y - BRIDGE_AT[1]) <= BRIDGE_DECK[1] + BRIDGE_CLEAR


def bridge_level():
    """The bridge's banks, whole metres: the hills' height at its middle."""
    return int(round(hills(BRIDGE_AT[0] / 400.0, BRIDGE_AT[1] / 400.0)))


@functools.lru_cache(maxsize=None)
def river_bank(gy):
    """The river's banks in post row gy: the lowest ground within three posts of its middle."""
    return min(land_height(RIVER_POST + k, gy) for k in range(-3, 4))


def land_height(gx, gy):
    """The hills, flattened round every town and round the bridge (no river, no test ground)."""
    h = hills(gx, gy)
    sx, sy = min(7, max(0, int(gx // 32))), min(7, max(0, int(gy // 32)))
    if (sx, sy) != TEST_SUPERCELL:
        cx, cy = town_centre(sx, sy)
        t = smoothstep((math.hypot(gx - cx, gy - cy) - TOWN_FLAT) / TOWN_BLEND)
        h = town_level(sx, sy) + (h - town_level(sx, sy)) * t
    t = smoothstep((math.hypot(gx - BRIDGE_AT[0] / 400.0, gy - BRIDGE_AT[1] / 400.0) - BRIDGE_FLAT) / BRIDGE_BLEND)
    return bridge_level() + (h - bridge_level()) * t


@functools.lru_cache(maxsize=None)
def post_height(gx, gy):
    """The height at world post (gx, gy): the test ground where it lies, a town's flat ground, the
    river's level water, or the hills, blended smoothly from one to the other."""
    if FLAT_POSTS_X[0] <= gx <= FLAT_POSTS_X[1]:
        if FLAT_POSTS_Y[0] <= gy <= FLAT_POSTS_Y[1]:
            return FLAT_HEIGHT
        if RAMP_POSTS_Y[0] < gy <= RAMP_POSTS_Y[1]:
            return FLAT_HEIGHT + RAMP_RISE * (gy - RAMP_POSTS_Y[0])
    # Across the river the water lies level, RIVER_DEPTH under the lowest ground beside it; the
    # valley's sides lean towards that bank, so that none stands as a cliff over the water.
    if in_river(gx):
        h = river_bank(gy) - RIVER_DEPTH
    else:
        h = land_height(gx, gy)
        h += RIVER_VALLEY.get(abs(gx - RIVER_POST), 0.0) * (river_bank(gy) - h)
    level, d = test_ground_height(gx, gy)
    t = smoothstep(d / (TEST_BLEND + abs(level - LAND_LEVEL) / TEST_STEEPEST))
    h = level + (h - level) * t
    return int(round(h))


def sloped(sx, sy):
    """The posts' heights of supercell (sx, sy), rows from the north edge down."""
    values = []
    for row in range(33):
        for col in range(33):
            gx = sx * 32 + col
            gy = sy * 32 + 32 - row
            values.append(post_height(gx, gy))
    return values


def packed_normal(gx, gy):
    """The ground's upward normal at a post from its neighbours' heights, packed: x and y in
    sixteenths (5 bits each), up in 63rds, render frame (z down, so up is the positive count)."""
    hx = (post_height(gx + 1, gy) - post_height(gx - 1, gy)) / 800.0
    hy = (post_height(gx, gy + 1) - post_height(gx, gy - 1)) / 800.0
    n = math.sqrt(hx * hx + hy * hy + 1.0)
    x = max(-16, min(15, int(round(-hx / n * 16)))) & 31
    y = max(-16, min(15, int(round(-hy / n * 16)))) & 31
    z = max(0, min(63, int(round(63 / n))))
    return (x << 11) | (y << 6) | z


def normals_of(sx, sy):
    """The posts' packed normals, as the signed words the section holds."""
    return [(lambda v: v - 65536 if v >= 32768 else v)(packed_normal(sx * 32 + col, sy * 32 + 32 - row)) for row in range(33) for col in range(33)]


# The fan a point lies in: its middle post and the eight round it, in the order the client's
# mesh makes its triangles (each from the middle to two neighbours on the rim).
FAN_RIM = [(-1, -1), (-1, 0), (-1, 1), (0, 1), (1, 1), (1, 0), (1, -1), (0, -1)]


def ground_height(x, y):
    """The height of the ground's triangles under world position (x, y) (metres)."""
    gx, gy = x / 400.0, y / 400.0
    cx, cy = 2 * int(gx // 2) + 1, 2 * int(gy // 2) + 1
    px, py = gx - cx, gy - cy
    hc = post_height(cx, cy)
    for k in range(8):
        (ax, ay), (bx, by) = FAN_RIM[k], FAN_RIM[(k + 1) % 8]
        det = ax * by - ay * bx
        u = (px * by - py * bx) / det
        v = (ax * py - ay * px) / det
        if u >= -1e-9 and v >= -1e-9 and u + v <= 1 + 1e-9:
            ha, hb = post_height(cx + ax, cy + ay), post_height(cx + bx, cy + by)
            return hc + u * (ha - hc) + v * (hb - hc)
    return hc


def town_altitudes():
    """The altitude file's lines: every sample town's name and its flat ground's height."""
    lines = ["# Town altitudes of the sample world: name, altitude (the ground at its control point)"]
    for sx in range(8):
        for sy in range(8):
            lines.append("%s, %d" % (town_name(sx, sy), town_level(sx, sy)))
    return "".join(line + "\n" for line in lines)


def on_test_ground(x, y, margin=0.0):
    gx, gy = x / 400.0, y / 400.0
    return (FLAT_POSTS_X[0] - margin <= gx <= FLAT_POSTS_X[1] + margin
            and FLAT_POSTS_Y[0] - margin <= gy <= RAMP_POSTS_Y[1] + margin)


# ---------------------------------------------------------------- test fixtures

def fixtures():
    files = {}
    heights = list(range(-544, 545))  # 1089 distinct values
    normals = [0x08BF] + [63] * (POSTS - 1)
    good_strat = strat(
        cps=[cp_record(1, 30000, -8000, "cp one")],
        facilities=[facility_record(2, 30500, -8200, "depot")],
        buildings=[
            building_record(10, 2, 31000, -9000, "builder hut"),
            building_record(11, 1, 32000, -9500, "house"),
            building_record(12, 99, 33000, -9900, "stray", "terrain/bld/stray1"),
        ],
        links=[link_record(40)],
        waypoints=[waypoint_record(50, 31000, -9100)],
    )
    good_trees = trees([[tree_entry(10, 3, 100, 200, 1234)], [], [tree_entry(0, 0, 0, 0, 0)], [], [],
                        [tree_entry(15, 15, 1023, 1023, 4095)]], 50.0)
    files["good.sdm"] = supercell(
        points=plain_section(heights), normals=plain_section(normals),
        tex=["null1.bmp", "farms1.bmp"],
        edit=[(1, 2, 0, 1, 3, 0xA, 0xB, 0xC), (5, 6, 1, 0, 1, 0, 0, 0)],
        objs=[object_record("terrain/bld/house1", 33000.0, -9000.0, -12.0, heading=3, flags=1),
              object_record("terrain/ag/field1", 27000.0, -12000.0, 0.0)],
        strat_block=good_strat, tree_block=good_trees)
    files["rle.sdm"] = supercell(flags=3, points=coded_section([(1000, 5), (89, -9999)]),
                                 normals=coded_section([(1089, 0x08BF)]))
    # Bytes after the last whole pair inside L are skipped, and the next section still lines up.
    files["rle_trailing.sdm"] = supercell(flags=1, points=raw_section(10, struct.pack("<HhHh", 1000, 5, 89, 7) + b"\1\2"))
    files["rle_excess.sdm"] = supercell(flags=1, points=coded_section([(1000, 5), (90, 1)]))
    files["rle_wrapping.sdm"] = supercell(flags=1, points=coded_section([(65535, 1)] * 3))
    files["points_2178.sdm"] = supercell(points=plain_section(heights))
    files["points_2180.sdm"] = supercell(points=raw_section(2180, bytes(2180)))
    files["points_negative.sdm"] = supercell(points=raw_section(0x8000, b""))
    files["points_short.sdm"] = header() + raw_section(2178, bytes(100))
    files["normals_2180.sdm"] = supercell(normals=raw_section(2180, bytes(2180)))
    files["normals_short.sdm"] = header() + plain_section([0] * POSTS) + raw_section(100, bytes(10))
    files["header_short.sdm"] = header()[:10]
    files["file_marker.sdm"] = supercell(file_marker=0x4B44)
    files["terrain_marker.sdm"] = supercell(terrain_marker=0)
    files["version.sdm"] = supercell(version=0x0202)
    files["textures_32.sdm"] = supercell(tex=["t%02d.bmp" % i for i in range(31)] + ["x" * 32])
    files["textures_33.sdm"] = supercell(tex=["t%02d.bmp" % i for i in range(33)])
    files["edits_256.sdm"] = supercell(edit=[(i, i, 0, 0, 0, 0, 0, 0) for i in range(256)])
    files["edits_257.sdm"] = supercell(edit=[(i, i, 0, 0, 0, 0, 0, 0) for i in range(257)])
    many = [object_record("terrain/to/rock%d" % (i % 7), 25600.0 + i % 100, -12800.0 + i // 100, 0.0)
            for i in range(6144)]
    files["objects_6143.sdm"] = supercell(objs=many[:6143])
    files["objects_6144.sdm"] = supercell(objs=many)
    full = supercell()
    strat_at = len(full) - 16
    files["strat_missing.sdm"] = full[:strat_at]
    files["textures_short.sdm"] = header() + plain_section([0] * POSTS) + plain_section([63] * POSTS) + struct.pack("<h", 2) + bytes(40)
    files["edits_short.sdm"] = (header() + plain_section([0] * POSTS) + plain_section([63] * POSTS) + textures([])
                               + struct.pack("<h", 3) + bytes(8))
    files["objects_short.sdm"] = (header() + plain_section([0] * POSTS) + plain_section([63] * POSTS) + textures([])
                                 + edits([]) + struct.pack("<h", 2) + bytes(112))
    kinds = ["cps", "facilities", "buildings", "links", "waypoints"]
    for k, kind in enumerate(kinds):
        counts = [0] * 5
        counts[k] = 2
        files["strat_short_%s.sdm" % kind] = supercell(strat_block=struct.pack("<8H", *counts, 0, 0, 0) + bytes(10))
    files["huge_counts.sdm"] = supercell(strat_block=struct.pack("<8H", 65535, 65535, 65535, 65535, 65535, 0, 0, 0))
    files["no_trees.sdm"] = supercell(strat_block=strat(waypoints=[waypoint_record(7, 1, 2)]))
    files["trees_cut.sdm"] = supercell(tree_block=trees([[tree_entry(1, 1, 5, 5, 10)] * 3], 0.0)[:-7])
    files["cp_only.sdm"] = supercell(strat_block=strat(
        cps=[cp_record(3, 100, 100), cp_record(4, 200, 200)],
        buildings=[building_record(20, 4, 12799, 3200), building_record(0x8001, 3, 3200, 12799)]))
    files["buildings_only.sdm"] = supercell(strat_block=strat(buildings=[building_record(5, 1, 100, 100)]))
    files["default.sdm"] = supercell(objs=[object_record("terrain/to/rock1", 10.0, 10.0, 0.0)])
    files["0002_ffff.sdm"] = files["good.sdm"]
    # Surface files, by supercell: (20, 0) one texture and 256 edits that all take fan 0 of the
    # mesh; (21, 0) good and bad edit entries and an unused texture; (22, 0) no data anywhere;
    # (23, 0) a plane sloping 4 units a square east and 2 north.
    files["0014_0000.sdm"] = supercell(tex=["farms1.bmp"], edit=[(i, 0, 0, 0, i % 4, 0, 0, 0) for i in range(256)])
    files["0015_0000.sdm"] = supercell(
        tex=["farms1.bmp", "clear1.bmp", "rocky1.bmp"],
        edit=[(0, 5, 0, 0, 1, 1, 2, 3),     # fan 5 of the mesh to farms1, rotation 1
              (1, 0, 0, 7, 0, 0, 0, 0),     # texture 7 of 3
              (2, 0, 9, 0, 0, 0, 0, 0),     # source object 9: no such texture object
              (3, 200, 1, 0, 0, 0, 0, 0),   # fan 200 of farms1, which holds one fan
              (4, 7, 0, 2, 2, 0, 0, 0)])    # fan 7 of the mesh (fan 8 before the first move) to rocky1
    files["0016_0000.sdm"] = supercell(flags=1, points=coded_section([(POSTS, -9999)]))
    files["0017_0000.sdm"] = supercell(points=plain_section(
        [4 * col + 2 * (32 - row) for row in range(33) for col in range(33)]))
    files["sample.hdr"] = ("BYTEORDER      I\r\nLAYOUT         BIL\nNROWS          8448\nNCOLS          8448\n"
                           "NBANDS         1\nNBITS          16\nBANDROWBYTES   16896\nTOTALROWBYTES  16896\n"
                           "BANDGAPBYTES   0\nNODATA         -9999\nULXMAP         -12.5\nULYMAP         47.25\n"
                           "XDIM           0.000833333\nYDIM           0.000833333\n").encode("ascii")
    return files


# ---------------------------------------------------------------- sample world

def bmp(width, height, bgr):
    row = bytes(bgr) * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    head = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return head + info + pixels


def bmp_image(size, pixel):
    """A bottom-up 24-bit BMP of size x size; pixel(x, y) -> (r, g, b), y = 0 the top row."""
    stride = (size * 3 + 3) // 4 * 4
    body = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray()
        for x in range(size):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        body += row + bytes(stride - len(row))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return head + info + bytes(body)


def noise(x, y, seed):
    """A repeatable value in -1..1 a texel."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFF) / 127.5 - 1.0


def around(colour, amount):
    return tuple(max(0, min(255, int(round(c + amount)))) for c in colour)


TILE_SIZE = 64


def fields(x, y):
    """Four fields, each ploughed in rows its own way and green, parted by a darker hedge line."""
    if x % 32 in (0, 31) or y % 32 in (0, 31):
        return (98, 134, 46)
    quarter = (x // 32) + 2 * (y // 32)
    along = y if quarter in (0, 3) else x
    furrow = -7 if along % 4 < 2 else 6
    base = [(120, 152, 52), (126, 150, 56), (114, 150, 54), (122, 156, 50)][quarter]
    return around(base, furrow + 4 * noise(x, y, 1))


def meadow(x, y):
    return around((104, 204, 88), 10 * noise(x, y, 2) + 5 * noise(x // 4, y // 4, 3))


def canopy(x, y):
    """Crowns seen from above: lighter towards each crown's middle on a 8-texel grid, dark between."""
    cx, cy = x % 8 - 3.5 + noise(x // 8, y // 8, 4) * 1.5, y % 8 - 3.5 + noise(y // 8, x // 8, 5) * 1.5
    light = max(0.0, 1.0 - (cx * cx + cy * cy) / 20.0)
    return around((36, 98, 32), 24 * light + 4 * noise(x, y, 6))


def water(x, y):
    ripple = math.sin((x + 2 * y) * 0.6 + noise(x // 8, y // 8, 7)) * 10
    return around((40, 118, 196), ripple)


def sand(x, y):
    return around((216, 188, 122), 8 * math.sin(y * 0.7 + x * 0.2) + 5 * noise(x, y, 8))


def rock(x, y):
    v = 12 * noise(x // 2, y // 2, 9) + 6 * noise(x, y, 10)
    return around((116, 112, 108), v)


def ice(x, y):
    return around((236, 240, 246), 6 * noise(x // 2, y // 2, 11))


def town(x, y):
    """Roofs in blocks along a street grid: red and grey tiles, the streets a dusty grey."""
    if x % 16 < 3 or y % 16 < 3:
        return around((150, 144, 132), 4 * noise(x, y, 12))
    roof = (150, 62, 48) if noise(x // 16, y // 16, 13) > -0.2 else (96, 96, 104)
    ridge = -14 if (y % 16) in (9, 10) else 0
    return around(roof, ridge + 6 * noise(x, y // 2, 14))


def void(x, y):
    return (0, 0, 0)


# The ground tiles: a look each, and the material of the same name (data/sample/core/materials.xml).
GROUND_TILES = {"farms1": fields, "clear1": meadow, "forest1": canopy, "water1": water, "dunes1": sand,
                "rocky1": rock, "icy1": ice, "town1": town, "null1": void}


# A fire base beside the towns of these supercells, one each side.
FIRE_BASE_SUPERCELLS = ((1, 5), (6, 5))


# A village's houses round its control point: (east, north) offsets in metres and the heading in
# eighths; a street runs east-west through the middle and one north-south, kept clear.
VILLAGE = [(-180, -24, 0), (-120, -24, 0), (-60, -26, 0), (60, -24, 0), (120, -26, 0), (180, -24, 0),
           (-150, 26, 4), (-90, 24, 4), (90, 26, 4), (150, 24, 4), (-24, 110, 2), (26, -110, 6)]
HOUSE_IDS = 20


# The fan under a town's control point (the supercell's middle): column 8 of row 8.
TOWN_FAN = 8 * 16 + 8


# The towns' names: English villages in the west half, German ones in the east, one a supercell.
WEST_STEMS = ["Ash", "Bram", "Cold", "Dun", "Elm", "Fern", "Hart", "Thorn"]
WEST_ENDS = ["ford", "ley", "bury", "wick"]
EAST_STEMS = ["Alt", "Berg", "Dorn", "Eich", "Fels", "Hoch", "Kirch", "Lind"]
EAST_ENDS = ["dorf", "heim", "bach", "hausen"]


def town_name(sx, sy):
    if sx < 4:
        return WEST_STEMS[sy] + WEST_ENDS[sx]
    return EAST_STEMS[sy] + EAST_ENDS[sx - 4]


def town_side(sx, sy):
    """Side and country of a sample town: the west half British, the east half German."""
    return (1, 1) if sx < 4 else (2, 4)


def world():
    files = {}
    for sx in range(8):
        for sy in range(8):
            base_x, base_y = sx * 12800, sy * 12800
            # Heights in the render frame (z down): the objects stand on the ground under them.
            objs = [object_record("terrain/to/rock%d" % ((sx + sy) % 3 + 1), base_x + 400.0 + 800 * k,
                                  base_y + 6400.0, -ground_height(base_x + 400.0 + 800 * k, base_y + 6400.0),
                                  heading=k % 8) for k in range(4)
                    if not in_river(round((base_x + 400.0 + 800 * k) / 400.0))
                    and not on_bridge_road(base_x + 400.0 + 800 * k, base_y + 6400.0)]
            buildings = []
            if (sx, sy) != TEST_SUPERCELL:
                # The village: its houses where the strategic records put them, each a terrain
                # object of the same place and model (the client ties the two by them).
                level = town_level(sx, sy)
                cx, cy = (int(v * 400) for v in town_centre(sx, sy))
                for k, (dx, dy, heading) in enumerate(VILLAGE):
                    x, y = cx + dx, cy + dy
                    if (sx, sy) == GUN_SUPERCELL and math.hypot(x - (base_x + 6200), y - (base_y + 6200)) < 30:
                        continue
                    buildings.append(building_record(HOUSE_IDS + k, 1, x, y, "house", "house1", parent_kind=(1, 1)))
                    objs.append(object_record("terrain/bld/house1", float(x), float(y), -float(level),
                                              heading=heading))
            cp = cp_record(1, base_x + 6400, base_y + 6400, town_name(sx, sy),
                           side=town_side(sx, sy)[0], country=town_side(sx, sy)[1])
            if (sx, sy) == TEST_SUPERCELL:
                # Control point 1's spawn pad: its spawn nodes give the places and headings.
                objs.append(object_record("terrain/spwn/spawnpad", float(SPAWN_PAD[0]), float(SPAWN_PAD[1]),
                                          -float(FLAT_HEIGHT)))  # render frame: z down
                cp = cp_record(1, SPAWN_PAD[0], SPAWN_PAD[1], town_name(sx, sy), "spawnpad")
                objs.append(object_record("terrain/spwn/spawnpad", float(GV_PAD[0]), float(GV_PAD[1]),
                                          -float(FLAT_HEIGHT)))
                objs.append(object_record("terrain/spwn/spawnpad", float(INF_PAD[0]), float(INF_PAD[1]),
                                          -float(FLAT_HEIGHT)))
                # The infantry spawn comes first among the town's children and the ground-vehicle
                # spawn last: a later child whose name isn't a ground-vehicle spawn's clears a
                # tank's choice, so the air spawn stands between them.
                buildings.append(building_record(7, 1, INF_PAD[0], INF_PAD[1], "in_spawn", "spawnpad", kind=3,
                                                 parent_kind=(1, 1)))
                buildings.append(building_record(8, 1, AIR_PAD[0], AIR_PAD[1], "airstrip", "airstrip", kind=3,
                                                 parent_kind=(1, 1)))
                buildings.append(building_record(5, 1, GV_PAD[0], GV_PAD[1], "gv_spawn", "spawnpad", kind=3,
                                                 parent_kind=(1, 1)))
                objs.append(object_record("terrain/bld/targetwall", float(TARGET_WALL[0]), float(TARGET_WALL[1]),
                                          -float(FLAT_HEIGHT)))
                buildings.append(building_record(6, 1, TARGET_WALL[0], TARGET_WALL[1], "target wall", "targetwall"))
                # Aircraft find no named spawn point of their own: offline the point named as its
                # terrain object (the record above) serves them.
                objs.append(object_record("terrain/spwn/airstrip", float(AIR_PAD[0]), float(AIR_PAD[1]),
                                          -float(FLAT_HEIGHT)))
            if (sx, sy) == GUN_SUPERCELL:
                # The gun pit's town belongs to country 1 (side 1), whose gun it mans.
                cp = cp_record(1, base_x + 6400, base_y + 6400, town_name(sx, sy), side=1, country=1)
                # A gun pit with an automatic gun of type 5 (vehicles\autogun.txt of the sample set).
                objs.append(object_record("terrain/bld/gunpit", base_x + 6200.0, base_y + 6200.0,
                                          -float(town_level(sx, sy))))
                buildings.append(building_record(3, 1, base_x + 6200, base_y + 6200, "gun pit", "gunpit", gun=5))
                # A house whose chimney smokes while it stands, and damage smoke for when it burns.
                objs.append(object_record("terrain/bld/chimneyhouse", base_x + 6400.0, base_y + 6400.0,
                                          -float(town_level(sx, sy))))
            cps = [cp]
            if (sx, sy) == BRIDGE_SUPERCELL:
                # The bridge: a control point of its own (type 5), its building (type 6) and the
                # object at their place, the deck at the banks' level.
                bx, by = BRIDGE_AT
                cps.append(cp_record(BRIDGE_CP_ID, bx, by, "Eich bridge", "terrain/brdg/bridge1", kind=5,
                                     side=town_side(sx, sy)[0], country=town_side(sx, sy)[1]))
                buildings.append(building_record(BRIDGE_BUILDING_ID, BRIDGE_CP_ID, bx, by, "Eich bridge", "bridge1",
                                                 kind=6, parent_kind=(1, 5)))
                objs.append(object_record("terrain/brdg/bridge1", float(bx), float(by), -float(bridge_level())))
            if (sx, sy) == (FORD_AT[0] // 12800, FORD_AT[1] // 12800):
                objs.append(object_record("terrain/to/ford1", float(FORD_AT[0]), float(FORD_AT[1]), -ford_level()))
            facilities = []
            if (sx, sy) in FIRE_BASE_SUPERCELLS:
                # A fire base (type 7) of the town; it opens only when a game server says so.
                side, country = town_side(sx, sy)
                facilities.append(facility_record(3, base_x + 7600, base_y + 5200, town_name(sx, sy) + " fire base",
                                                  kind=7, parent=(sx * 16, sy * 16, 1, 1, 1), side=side,
                                                  country=country))
            st = strat(cps=cps, facilities=facilities, buildings=buildings)
            tr = forest(sx, sy)
            # Every fan to one of three tiles in stripes, always taking the mesh's first fan; the
            # town's own fan (under its control point) to roofs and streets, but on the test ground.
            tiles = ["farms1.bmp", "clear1.bmp", "forest1.bmp", "town1.bmp"]
            edit = [(i, 0, 0, ((i // 16) + sx + sy) % 3, i % 4, 0, 0, 0) for i in range(256)]
            if (sx, sy) != TEST_SUPERCELL:
                edit[TOWN_FAN] = (TOWN_FAN, 0, 0, 3, 0, 0, 0, 0)
            if sx == RIVER_SUPERCELL_X:
                tiles.append("water1.bmp")
                for i in range(0, 256, 16):  # fan column 0, every row
                    edit[i] = (i, 0, 0, len(tiles) - 1, 0, 0, 0, 0)
            files["%04x_%04x.sdm" % (sx, sy)] = supercell(points=plain_section(sloped(sx, sy)),
                                                         normals=plain_section(normals_of(sx, sy)), tex=tiles, edit=edit,
                                                         objs=objs, strat_block=st, tree_block=tr)
    files["default.sdm"] = supercell(flags=3, points=coded_section([(POSTS, 0)]), normals=coded_section([(POSTS, 63)]))
    files["sample.hdr"] = ("BYTEORDER I\nLAYOUT BIL\nNROWS 257\nNCOLS 257\nNBANDS 1\nNBITS 16\n"
                           "NODATA -9999\nXDIM 400\nYDIM 400\n").encode("ascii")
    for name, look in GROUND_TILES.items():
        files[name + ".bmp"] = bmp_image(TILE_SIZE, look)
    for k in (1, 2, 3):
        files["to/rock%d.mdl" % k] = rock_model("rock%d" % k, 6.0 * k)
    files["to/ford1.mdl"] = ford_model()
    files["bld/gunpit.mdl"] = gunpit_model()
    files["spwn/spawnpad.mdl"] = spawnpad_model()
    files["spwn/airstrip.mdl"] = airstrip_model()
    files["bld/chimneyhouse.mdl"] = chimney_house_model()
    files["bld/house1.mdl"] = house_model()
    files["brdg/bridge1.mdl"] = bridge_model()
    files["bld/targetwall.mdl"] = target_wall_model()
    files["bld/targetwall_1.mdl"] = target_wall_ruin_model()
    files["ag/gun88.mdl"] = gun_model()
    return files


def slope_height(x, y):
    """The ground's height under a world position, or None on the test ground (kept clear of
    trees)."""
    if on_test_ground(x, y, margin=1.0):
        return None
    return ground_height(x, y)


# The soldier's spawn on the test ground and the grove round it: trees of every packed kind in a
# ring GROVE_RADII from it, none within GROVE_LANE of the lines through it along x and y (where
# soldiers walk and vehicles drop and drive).
SOLDIER_SPAWN = (42400, 15200)
GROVE_RADII = (18.0, 60.0)
GROVE_LANE = 8.0
GROVE_SIZE = 36


def grove(sx, sy):
    """(group, column, row, dx, dy) of the grove's trees in supercell (sx, sy): on the flat test
    ground round the soldier's spawn, so that he stands among the trees; none elsewhere."""
    if (sx, sy) != TEST_SUPERCELL:
        return []
    rng = random.Random(4711)
    out = []
    while len(out) < GROVE_SIZE:
        angle = rng.uniform(0.0, 2 * math.pi)
        radius = rng.uniform(*GROVE_RADII)
        dx, dy = radius * math.cos(angle), radius * math.sin(angle)
        if abs(dx) < GROVE_LANE or abs(dy) < GROVE_LANE:
            continue
        x, y = int(SOLDIER_SPAWN[0] + dx) - sx * 12800, int(SOLDIER_SPAWN[1] + dy) - sy * 12800
        out.append((len(out) % 6, x // 800, y // 800, x % 800, y % 800))
    return out


def forest(sx, sy, count=320):
    """A few hundred trees a supercell over the six packed groups (kinds 9, 10, 11, 18, 19, 20),
    standing on the ground; none where it stands more than the 409.5 the
    packing holds above the supercell's base. The grove round the soldier's spawn counts among
    them, standing on the test ground."""
    rng = random.Random(sx * 8 + sy + 1)
    base = float(min(sloped(sx, sy)))  # the supercell's lowest post
    groups = [[] for _ in range(6)]
    for group, column, row, dx, dy in grove(sx, sy):
        groups[group].append(tree_entry(column, row, dx, dy, int((FLAT_HEIGHT - base) * 10)))
    for _ in range(count * 50):
        if sum(len(g) for g in groups) >= count:
            break
        column, row, dx, dy = rng.randrange(16), rng.randrange(16), rng.randrange(800), rng.randrange(800)
        x = sx * 12800 + column * 800 + dx
        h = slope_height(x, sy * 12800 + row * 800 + dy)
        if h is None or in_river(x / 400.0 - 0.5) or in_river(x / 400.0 + 0.5) or not base <= h <= base + 409.0:
            continue
        groups[rng.randrange(6)].append(tree_entry(column, row, dx, dy, int((h - base) * 10)))
    return trees(groups, base)


GUN_SUPERCELL = (1, 1)


def dof_frame():
    """DOF parameters of a node turning about its own origin with the model axes."""
    return [0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0] + [0.0] * 36


# Third flag word: no grass on the object. The placed objects' faces name no surface, so they would
# take the default ground row, on which the radial clutter grows: without it tufts stood on the
# bridge's planks and the roofs.
NO_GRASS = 0x10


def gunpit_model():
    """root (group) > pit walls, and the gun's placement point 1 m up: DOF "ailocate" with the
    mount's traverse limit, highest and lowest elevation (degrees)."""
    root = mdl_writer.Node("gunpit", mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    s = 3.0
    base = [(-s, -s, 0.0), (s, -s, 0.0), (s, s, 0.0), (-s, s, 0.0), (0.0, 0.0, -1.0)]
    root.add(mdl_writer.Node("gunpit_walls", 0x22F, flags3=NO_GRASS, vertices=base,
                             triangles=outward(base, [(0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)], (0.0, 0.0, 0.0))))
    root.add(mdl_writer.Node("mount", mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE, comment="ailocate\n180,80,-5",
                             dof=dof_frame()))
    return mdl_writer.build(root)


SPAWN_NODES = [((0.0, 0.0), 0), ((20.0, 0.0), 2)]  # (offset east, north), heading in eighths


def spawnpad_model(name="spawnpad", size=(8.0, 8.0), nodes=SPAWN_NODES):
    """root (group) > a flat marker slab a little under the ground, and the spawn nodes "spawn0",
    "spawn1" (groups placed by their matrices; the second 20 m east, turned a quarter)."""
    root = mdl_writer.Node(name, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    sx, sy = size[0] / 2, size[1] / 2
    # A quarter metre down: a soldier stepping off it climbs well within his half-metre step, not
    # at its very limit, where the rounding of the ground probe decides whether he finds the ground.
    d = 0.25
    slab = [(-sx, -sy, d), (sx, -sy, d), (sx, sy, d), (-sx, sy, d)]
    # Its top faces up, as every model's outer faces do: one stood on it is on it, not in it.
    top = outward(slab, [(0, 1, 2), (0, 2, 3)], (0.0, 0.0, d + 1.0))
    root.add(mdl_writer.Node(name + "_slab", 0x22F, vertices=slab, triangles=top))
    for k, ((dx, dy), eighths) in enumerate(nodes):
        a = eighths * math.pi / 4
        c, n = math.cos(a), math.sin(a)
        matrix = [c, n, 0.0, 0.0, -n, c, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, dx, dy, 0.0, 1.0]
        root.add(mdl_writer.Node("spawn%d" % k, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE, matrix=matrix,
                                 position=(dx, dy, 0.0)))
    return mdl_writer.build(root)


def airstrip_model():
    """The air spawn's strip: the spawn pad's slab as long as the take-off, one spawn node."""
    return spawnpad_model("airstrip", AIR_STRIP, AIR_SPAWN_NODES)


def target_wall_model():
    """root (group) > a wall 40 m wide and 1 m thick across the view north, from 3 m under the
    ground (rounds fired level from a hull's floor fly at ground height) to 12 m up, and its
    damage node (the name makes the model damageable, its tag the least energy of a damaging hit);
    render frame: z down."""
    root = mdl_writer.Node("targetwall", mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    w, t, h = 20.0, 0.5, 12.0
    box = [(x, y, z) for z in (3.0, -h) for y in (-t, t) for x in (-w, w)]
    # Wound so that each face's normal points out of the wall: the impacts' decals need it.
    faces = [(0, 5, 1), (0, 4, 5), (2, 7, 6), (2, 3, 7), (0, 6, 4), (0, 2, 6), (1, 7, 3), (1, 5, 7),
             (4, 7, 5), (4, 6, 7)]
    root.add(mdl_writer.Node("targetwall_walls", 0x22F, flags3=NO_GRASS, vertices=box, triangles=faces))
    # Its tag gives the least energy a hit needs to damage the wall.
    root.add(mdl_writer.Node("targetwall_damage", mdl_writer.OBJECT_GROUP, comment="damage=1000"))
    return mdl_writer.build(root)


# The ruin's soot-black: far from the standing wall's orange, so a view tells one from the other.
RUIN_COLOUR = (40, 36, 34, 255)


def target_wall_ruin_model():
    """The target wall's damaged look (the model "<name>_1" of a building): its stumps, 4 m high,
    in soot-black, either side of a breach 16 m wide where the rounds struck (render frame: z down)."""
    root = mdl_writer.Node("targetwall_1", mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    t, h = 0.5, 4.0
    for side, (x0, x1) in (("left", (-20.0, -8.0)), ("right", (8.0, 20.0))):
        box = [(x, y, z) for z in (3.0, -h) for y in (-t, t) for x in (x0, x1)]
        faces = [(0, 5, 1), (0, 4, 5), (2, 7, 6), (2, 3, 7), (0, 6, 4), (0, 2, 6), (1, 7, 3), (1, 5, 7),
                 (4, 7, 5), (4, 6, 7)]
        root.add(mdl_writer.Node("targetwall_1_" + side, 0x22F, flags3=NO_GRASS, vertices=box, triangles=faces,
                                 colour=RUIN_COLOUR))
    return mdl_writer.build(root)


def outward(vertices, faces, centre):
    """The faces wound so that each one's normal, (b - a) x (c - a), points away from centre."""
    out = []
    for a, b, c in faces:
        pa, pb, pc = vertices[a], vertices[b], vertices[c]
        u = [pb[k] - pa[k] for k in range(3)]
        v = [pc[k] - pa[k] for k in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        mid = [(pa[k] + pb[k] + pc[k]) / 3 - centre[k] for k in range(3)]
        out.append((a, b, c) if sum(n[k] * mid[k] for k in range(3)) >= 0 else (a, c, b))
    return out


# A village house: limewashed walls and a red tiled roof, each face its own shade so that the
# sample light's flat vertex colours still show the house's shape.
HOUSE_SIZE = (5.0, 3.5, 4.5, 3.0)  # half length, half depth, eaves height, ridge above the eaves
HOUSE_WALLS = ((226, 214, 190, 255), (196, 184, 160, 255))  # long sides, gable ends
HOUSE_ROOF = ((168, 64, 44, 255), (132, 48, 34, 255))  # south slope, north slope


def house_model():
    """root (group) > walls (the long sides and the gable ends, from 1 m under the ground to the
    eaves) and the two roof slopes over them, ridge along x (render frame: z down)."""
    root = mdl_writer.Node("house1", mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    w, d, h, r = HOUSE_SIZE
    centre = (0.0, 0.0, -h / 2)

    def part(name, vertices, faces, colour, middle=centre):
        root.add(mdl_writer.Node(name, 0x22F, flags3=NO_GRASS, vertices=vertices,
                                 triangles=outward(vertices, faces, middle),
                                 colour=colour))

    for side, y in (("south", -d), ("north", d)):
        part("house1_wall_" + side, [(-w, y, 1.0), (w, y, 1.0), (w, y, -h), (-w, y, -h)], [(0, 1, 2), (0, 2, 3)],
             HOUSE_WALLS[0])
    for side, x in (("west", -w), ("east", w)):
        # The gable end runs up to the ridge.
        part("house1_wall_" + side, [(x, -d, 1.0), (x, d, 1.0), (x, d, -h), (x, 0.0, -h - r), (x, -d, -h)],
             [(0, 1, 2), (0, 2, 4), (4, 2, 3)], HOUSE_WALLS[1])
    roof_middle = (0.0, 0.0, -h - r / 3)
    for k, (side, y) in enumerate((("south", -d), ("north", d))):
        # The eaves overhang the walls by half a metre.
        e = 0.5
        ye = y + (e if y > 0 else -e)
        part("house1_roof_" + side, [(-w - e, ye, -h + e * r / d), (w + e, ye, -h + e * r / d),
                                     (w + e, 0.0, -h - r), (-w - e, 0.0, -h - r)],
             [(0, 1, 2), (0, 2, 3)], HOUSE_ROOF[k], roof_middle)
    return mdl_writer.build(root)


# The bridge: a deck of weathered planks on grey stone piers, so that from above it reads apart
# from the water's blue.
BRIDGE_DECK = (800.0, 6.0, 1.0)  # half length (x), half width, height over the banks
BRIDGE_RAMP = 40.0  # metres at each end from the bank up to the deck
BRIDGE_CLEAR = 50.0  # metres round the bridge kept free of scenery
BRIDGE_COLOURS = ((150, 116, 78, 255), (104, 82, 60, 255), (128, 126, 120, 255))  # deck, sides, piers


def bridge_model():
    """root (group) > the deck (a flat top with a ramp down to the bank at each end, over the
    river's 800 m of water and the slopes down to it) and its piers into the water (render
    frame: z down; the origin at the banks' level)."""
    root = mdl_writer.Node("bridge1", mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    length, width, up = BRIDGE_DECK
    # Each ramp ends on the bank itself: one that ran on under it would leave a vehicle's wheels
    # a step below the bank where it ends.
    profile = [(-length, 0.0), (-length + BRIDGE_RAMP, -up), (length - BRIDGE_RAMP, -up), (length, 0.0)]
    top, sides = [], []
    for k, ((x0, z0), (x1, z1)) in enumerate(zip(profile, profile[1:])):
        quad = [(x0, -width, z0), (x1, -width, z1), (x1, width, z1), (x0, width, z0)]
        top += [quad]
        for y in (-width, width):
            # A side face a metre deep under the deck's edge.
            sides += [[(x0, y, z0), (x1, y, z1), (x1, y, z1 + 1.0), (x0, y, z0 + 1.0)]]

    def part(name, quads, colour, centre):
        vertices, faces = [], []
        for q in quads:
            n = len(vertices)
            vertices += q
            faces += [(n, n + 1, n + 2), (n, n + 2, n + 3)]
        root.add(mdl_writer.Node(name, 0x22F, flags3=NO_GRASS, vertices=vertices,
                                 triangles=outward(vertices, faces, centre), colour=colour))

    part("bridge1_deck", top, BRIDGE_COLOURS[0], (0.0, 0.0, 10.0))
    part("bridge1_sides", sides, BRIDGE_COLOURS[1], (0.0, 0.0, -up))
    # Piers two metres square under each edge of the deck every 70 m, down into the riverbed.
    vertices, faces = [], []
    for x in range(-350, 351, 70):
        for y in (-width + 1.0, width - 1.0):
            box = [(px, py, pz) for pz in (-up + 1.0, RIVER_DEPTH + 2.0) for py in (y - 1.0, y + 1.0)
                   for px in (x - 1.0, x + 1.0)]
            n = len(vertices)
            vertices += box
            quads = ((0, 1, 5, 4), (2, 3, 7, 6), (0, 2, 6, 4), (1, 3, 7, 5))
            tris = [t for q0, q1, q2, q3 in quads for t in ((q0, q1, q2), (q0, q2, q3))]
            faces += [(n + i, n + j, n + k) for i, j, k in outward(box, tris, (x, y, (RIVER_DEPTH + 3.0 - up) / 2))]
    root.add(mdl_writer.Node("bridge1_piers", 0x22F, flags3=NO_GRASS, vertices=vertices, triangles=faces,
                             colour=BRIDGE_COLOURS[2]))
    return mdl_writer.build(root)


def chimney_house_model():
    """root (group, carrying effect nodes: second flag word 0x80000) > the effect nodes first, so
    that the root's first-child line ends at them: "i_smoke1" (its tag names the chimney's effect)
    4 m up, "d_smoke1"; then the walls (render frame: z down)."""
    root = mdl_writer.Node("chimneyhouse", mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE, flags2=0x80000)
    up = list(mdl_writer.IDENTITY)
    up[14] = -4.0
    root.add(mdl_writer.Node("i_smoke1", mdl_writer.OBJECT_VISIBLE, comment="effect=chimneysmoke", matrix=up,
                             position=(0.0, 0.0, -4.0)))
    root.add(mdl_writer.Node("d_smoke1", mdl_writer.OBJECT_VISIBLE, matrix=up, position=(0.0, 0.0, -4.0)))
    s = 2.5
    base = [(-s, -s, 0.0), (s, -s, 0.0), (s, s, 0.0), (-s, s, 0.0), (0.0, 0.0, -3.0)]
    root.add(mdl_writer.Node("chimneyhouse_walls", 0x22F, flags3=NO_GRASS, vertices=base,
                             triangles=outward(base, [(0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)], (0.0, 0.0, 0.0))))
    return mdl_writer.build(root)


def gun_model():
    """root (group) > traverse DOF > elevation DOF > barrel, fire point and view point DOFs."""
    root = mdl_writer.Node("gun88", mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    turn = root.add(mdl_writer.Node("turn", mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE,
                                    comment="aitraverse\n-1,0,1", dof=dof_frame()))
    lift = turn.add(mdl_writer.Node("lift", mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE,
                                    comment="aielevate\n-1,0,1", dof=dof_frame()))
    lift.add(mdl_writer.Node("barrel", 0x22F, vertices=[(-0.1, 0.0, 0.0), (0.1, 0.0, 0.0), (0.0, 3.0, 0.0)],
                             triangles=[(0, 1, 2)]))
    lift.add(mdl_writer.Node("muzzle", mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE, comment="aifire\n0,0,1",
                             dof=dof_frame()))
    lift.add(mdl_writer.Node("sight", mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE, comment="aiview\n0,0,1",
                             dof=dof_frame()))
    return mdl_writer.build(root)


def ford_level():
    """The ford's water surface, m: FORD_DEPTH over the bed's post at its middle."""
    return post_height(FORD_AT[0] // 400, FORD_AT[1] // 400) + FORD_DEPTH


def ford_model():
    """root (group) > one level square of water (render frame: z down), its faces flagged as water
    to the drawing (third flag word 0x80) and to the physics world ("ode=4"), wound to face up
    (away from a point under it), as every model's outer faces are."""
    root = mdl_writer.Node("ford1", mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    h = FORD_HALF
    square = [(-h, -h, 0.0), (h, -h, 0.0), (h, h, 0.0), (-h, h, 0.0)]
    faces = [(0, 1, 2), (0, 2, 3)]
    up = outward(square, faces, (0.0, 0.0, 1.0))
    root.add(mdl_writer.Node("ford1_water", 0x22F, flags3=0x80, comment="ode=4", vertices=square, triangles=up,
                             colour=(40, 70, 110, 255)))
    return mdl_writer.build(root)


def rock_model(name, size):
    """root (group) > a small pyramid standing on its base (render frame: z down)."""
    root = mdl_writer.Node(name, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    base = [(-size, -size, 0.0), (size, -size, 0.0), (size, size, 0.0), (-size, size, 0.0), (0.0, 0.0, -size)]
    root.add(mdl_writer.Node(name + "_body", 0x22F, vertices=base,
                             triangles=outward(base, [(0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)], (0.0, 0.0, 0.0))))
    return mdl_writer.build(root)


def cloud_model(name):
    """A cloud without geometry of its own: the loader makes, names and removes it."""
    return mdl_writer.build(mdl_writer.Node(name, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE))


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main(argv):
    if argv[1:2] == ["town_alts"] and len(argv) == 4 and argv[3] in ("write", "check"):
        want = town_altitudes()
        if argv[3] == "write":
            with open(argv[2], "w", encoding="ascii", newline="") as f:
                f.write(want)
            return 0
        with open(argv[2], encoding="ascii", newline="") as f:
            have = f.read()
        if have != want:
            sys.stderr.write("%s is not the town altitudes of the sample ground; write it with\n"
                             "  gen_supercells.py town_alts %s write\n" % (argv[2], argv[2]))
            return 1
        return 0
    if len(argv) != 3 or argv[1] not in ("fixtures", "world"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "fixtures":
        write(os.path.join(argv[2], "terrain"), fixtures())
    else:
        write(os.path.join(argv[2], "terrain"), world())
        write(argv[2], {"cloud01.mdl": cloud_model("cloud01"), "raincloud01.mdl": cloud_model("raincloud01")})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
