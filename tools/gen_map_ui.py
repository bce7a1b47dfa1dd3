#!/usr/bin/env python3
"""The map's interface files: the pages "ingamemap", "minimap" and "fullmap" and the four
textures of the player marker and the scale bar, for tests and for data/sample/ui.

  ui/xml/ingamemap.uixml, ui/xml/minimap.uixml, ui/xml/fullmap.uixml
  ui/textures/navring.bmp   a green ring on the colour key (magenta, transparent)
  ui/textures/navhome.bmp   a green wedge pointing up
  ui/textures/navarrow.bmp  a yellow arrow pointing up (north)
  ui/textures/map-scale.bmp a white bar
  ui/textures/atlas/mapcp.bmp, .atlas   the control-point layer's icons: one row of 16-pixel cells
                            (v 0 to 1, so the image's row order does not matter), each one colour
  ui/uidata/icons/cp/american/americonflag1.bmp, cp_flag.bmp   the two flags named by path
  ui/uidata/icons/brigade/<kind>-anim.bmp   the unit emblems: 4 x 4 sheets of 16-pixel frames,
                            frames 0 to 9 used, each frame a shade of the kind's colour
  ui/textures/mapvehicles.bmp, waypoint.bmp, targeticon1.bmp, marker.bmp   white, tinted by
                            the players' and waypoints' colours
  ui/textures/atlas/mapterrain.bmp, .atlas   the ground icons: each ground name ("water1" to
                            "icy1", "farms1", "clear1", "forest1") as itself and as "<name>_icon_icon",
                            one row of 16-pixel cells, each one colour (GROUND_ICONS)
  ui/textures/atlas/mapbld_small.bmp, .atlas, .xy   the building icons "<model>_icon" of the
                            sample world's buildings and "farmruin_icon"; the .xy lines give each
                            icon's offsets and scale (BUILDING_ICONS)
  ui/textures/vuvor-map.bmp  the theatre picture: a 64 x 64 gradient, green to brown
  scenarios/terrain/isle/map0.dds   the sample scenario's own map picture: 32 x 32 RGBA, a sand
                            square on sea blue
  The in-game and full map pages have the ground layers ("icon", "texture", "topo", "terrainobj",
  "frontlines") under the "strat", "hclinks", "players", "waypoints" and "aws" layers (the warning
  grid on); a right click on the full map adds a rally waypoint there.

Usage: gen_map_ui.py <folder>          (writes the files under the folder)
       gen_map_ui.py ground <folder>   the ground layers' test supercells, DIR/terrain/*.sdm
                                       (see ground() below)
"""
import math
import os
import struct
import sys

KEY = (255, 0, 255)
YELLOW = (255, 230, 0)
GREEN = (0, 200, 0)
WHITE = (255, 255, 255)


def bmp(width, height, colour_at):
    """A 24-bit bottom-up BMP; colour_at(x, y) with y from the bottom gives (r, g, b)."""
    stride = (width * 3 + 3) // 4 * 4
    rows = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            r, g, b = colour_at(x, y)
            row += bytes((b, g, r))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + bytes(rows)


def ring(x, y, size=64):
    d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
    return GREEN if size / 2 - 4 <= d <= size / 2 - 1 else KEY


def wedge(x, y, size=32):
    # Up from the bottom: wide at the bottom, a point at the top.
    half = (size - y) / 2
    return GREEN if abs(x + 0.5 - size / 2) <= half else KEY


def arrow(x, y, size=32):
    half = (size - y) / 2.2
    return YELLOW if abs(x + 0.5 - size / 2) <= half or (y < size // 3 and abs(x + 0.5 - size / 2) < size / 6) else KEY


# The control-point atlas: name and colour of each cell, in order.
CP_ICONS = [
    ("british_cp_flag", (40, 90, 255)), ("french_cp_flag", (120, 220, 255)), ("german_cp_flag", (230, 30, 30)),
    ("briticonflag1", (40, 90, 255)), ("frenchiconflag1", (120, 220, 255)), ("germaniconflag1", (230, 30, 30)),
    ("groundattackicon_on2", (250, 120, 0)), ("airattackicon_on2", (250, 140, 0)), ("infattackicon_on2", (250, 160, 0)),
    ("seaattackicon_on2", (250, 180, 0)), ("groundattackicon_off2", (200, 120, 60)),
    ("airattackicon_off2", (200, 140, 60)), ("infattackicon_off2", (200, 160, 60)), ("seaattackicon_off2", (200, 180, 60)),
    ("groundattackicon_on3", (250, 120, 0)), ("airattackicon_on3", (250, 140, 0)), ("infattackicon_on3", (250, 160, 0)),
    ("seaattackicon_on3", (250, 180, 0)), ("groundattackicon_off3", (200, 120, 60)),
    ("airattackicon_off3", (200, 140, 60)), ("infattackicon_off3", (200, 160, 60)), ("seaattackicon_off3", (200, 180, 60)),
    ("navybaseflag", (0, 60, 160)), ("airbaseflag", (150, 200, 250)), ("paraflag", (250, 250, 250)),
    ("portbaseflag", (0, 40, 120)), ("bomberbaseflag", (100, 150, 200)), ("bridge1_off", (140, 100, 60)),
    ("holdall1", (255, 255, 0)), ("fallback1", (255, 200, 0)), ("alertcamped1", (255, 0, 0)),
    ("contention1-off", (255, 255, 120)), ("city1-off", (180, 180, 180)), ("factory1-off", (150, 150, 150)),
    ("base1-off", (120, 160, 120)), ("gdepot1-off", (160, 120, 80)), ("firebase1-off", (255, 128, 64)),
    ("airbase1-off", (160, 200, 240)), ("armybase1-off", (90, 140, 90)), ("navybase1-off", (60, 90, 160)),
]
CELL = 16
ATLAS_WIDTH = 1024  # room for 64 cells


def cp_atlas():
    def colour(x, y):
        i = x // CELL
        return CP_ICONS[i][1] if i < len(CP_ICONS) else (0, 0, 0)

    rows = ["# name u1 v1 u2 v2: one row of %d-pixel cells" % CELL]
    for i, (name, _) in enumerate(CP_ICONS):
        # Half a texel in from each side, so linear filtering stays inside the cell.
        u1, u2 = (i * CELL + 0.5) / ATLAS_WIDTH, ((i + 1) * CELL - 0.5) / ATLAS_WIDTH
        rows.append("%s %.6f 0 %.6f 1" % (name, u1, u2))
    return bmp(ATLAS_WIDTH, CELL, colour), ("\n".join(rows) + "\n").encode()


BRIGADE_SHEETS = {
    "surrender": (235, 235, 235), "britbat": (60, 110, 255), "amerbat": (60, 200, 80), "frenbat": (110, 230, 255),
    "germbat": (200, 40, 40),
}


def sheet(base):
    def colour(x, y):
        frame = (3 - y // CELL) * 4 + x // CELL  # rows counted from the top of the image
        f = 1.0 - 0.04 * (frame % 10)
        return tuple(int(c * f) for c in base)
    return bmp(4 * CELL, 4 * CELL, colour)


# The ground icons in atlas order: name and colour.
GROUND_ICONS = [
    ("water1", (40, 80, 200)), ("dunes1", (220, 200, 120)), ("farms1", (230, 190, 40)),
    ("clear1", (120, 220, 80)), ("forest1", (20, 110, 40)), ("rocky1", (130, 120, 110)), ("icy1", (240, 240, 250)),
]
# The building icons: name, colour, x and y offsets and scale of the .xy table.
BUILDING_ICONS = [
    ("gunpit_icon", (90, 60, 30), -8, -8, 25.0), ("chimneyhouse_icon", (150, 40, 40), -8, -8, 25.0),
    ("spawnpad_icon", (200, 200, 200), -8, -8, 50.0), ("farmruin_icon", (100, 90, 80), -8, -8, 25.0),
]


def cell_atlas(entries, names_of):
    """A row of 16-pixel cells, one colour each, and its list: every name of each cell."""
    width = 16 * CELL

    def colour(x, y):
        i = x // CELL
        return entries[i][1] if i < len(entries) else (0, 0, 0)

    rows = ["# name u1 v1 u2 v2: one row of %d-pixel cells" % CELL]
    for i, entry in enumerate(entries):
        u1, u2 = (i * CELL + 0.5) / width, ((i + 1) * CELL - 0.5) / width
        for name in names_of(entry):
            rows.append("%s %.6f 0 %.6f 1" % (name, u1, u2))
    return bmp(width, CELL, colour), ("\n".join(rows) + "\n").encode()


def theatre(x, y):
    return (60 + x * 2, 140 - x, 40 + y)


def dds_rgba(width, height, colour_at):
    """An uncompressed 32-bit DDS, rows top first, bytes B G R A."""
    flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000            # caps, height, width, pitch, pixel format
    pixel_format = struct.pack("<II4sIIIII", 32, 0x41, b"\0\0\0\0", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    header = struct.pack("<IIIIIII", 124, flags, height, width, width * 4, 0, 0) + b"\0" * 44 + pixel_format
    header += struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    texels = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b = colour_at(x, y)
            texels += bytes((b, g, r, 255))
    return b"DDS " + header + bytes(texels)


def island(x, y):
    return (220, 200, 120) if 8 <= x < 24 and 8 <= y < 24 else (30, 70, 160)


TEXTURES = {
    "ui/textures/navring.bmp": (64, 64, ring),
    "ui/textures/navhome.bmp": (32, 32, wedge),
    "ui/textures/navarrow.bmp": (32, 32, arrow),
    "ui/textures/map-scale.bmp": (32, 8, lambda x, y: WHITE),
    "ui/textures/mapvehicles.bmp": (64, 64, lambda x, y: WHITE),
    "ui/textures/waypoint.bmp": (16, 16, lambda x, y: WHITE),
    "ui/textures/targeticon1.bmp": (16, 16, lambda x, y: WHITE),
    "ui/textures/marker.bmp": (16, 16, lambda x, y: WHITE),
}

PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE view SYSTEM "loc://ui.dtd">
<view id="{name}" x="{x}" y="{y}" width="{w}" height="{h}">
  <mapview id="mapview" x="0" y="0" width="{w}" height="{h}" scale="{scale}" scalebar="on"
           style="background-color: #203040"{extra}>
{layers}    <object type="player" size="0.25"/>
  </mapview>
</view>
"""

STRATEGIC_LAYERS = """    <layer type="strat"/>
    <layer type="hclinks"/>
    <layer type="aws" id="aws" enabled="true"/>
    <layer type="waypoints" id="waypoints"/>
    <layer type="players" id="players"/>
"""

GROUND_LAYERS = """    <layer type="icon"/>
    <layer type="texture"/>
    <layer type="topo" spacing="100"/>
    <layer type="terrainobj"/>
    <layer type="frontlines"/>
"""

PAGES = {
    "ui/xml/ingamemap.uixml": PAGE.format(name="ingamemap", x=112, y=84, w=800, h=600, scale=4, extra="",
                                          layers=GROUND_LAYERS + STRATEGIC_LAYERS),
    "ui/xml/minimap.uixml": PAGE.format(name="minimap", x=824, y=568, w=200, h=200, scale=2,
                                        extra=' minimapalpha="1"', layers=""),
    "ui/xml/fullmap.uixml": PAGE.format(name="fullmap", x=0, y=0, w=1024, h=768, scale=8,
                                        extra=' onrightclick="addwaypoint(\'rally\', mx, my)"',
                                        layers=GROUND_LAYERS + STRATEGIC_LAYERS),
}


def files():
    out = {name: bmp(w, h, f) for name, (w, h, f) in TEXTURES.items()}
    out.update({name: text.encode() for name, text in PAGES.items()})
    out["ui/textures/atlas/mapcp.bmp"], out["ui/textures/atlas/mapcp.atlas"] = cp_atlas()
    out["ui/uidata/icons/cp/american/americonflag1.bmp"] = bmp(CELL, CELL, lambda x, y: (200, 200, 60))
    out["ui/uidata/icons/cp/american/cp_flag.bmp"] = bmp(CELL, CELL, lambda x, y: (200, 200, 60))
    for kind, colour in BRIGADE_SHEETS.items():
        out["ui/uidata/icons/brigade/%s-anim.bmp" % kind] = sheet(colour)
    out["ui/textures/atlas/mapterrain.bmp"], out["ui/textures/atlas/mapterrain.atlas"] = cell_atlas(
        GROUND_ICONS, lambda e: (e[0], e[0] + "_icon_icon"))
    out["ui/textures/atlas/mapbld_small.bmp"], out["ui/textures/atlas/mapbld_small.atlas"] = cell_atlas(
        BUILDING_ICONS, lambda e: (e[0],))
    out["ui/textures/atlas/mapbld_small.xy"] = "".join(
        "%s %d %d %g\n" % (name, x, y, scale) for name, _, x, y, scale in BUILDING_ICONS).encode()
    out["ui/textures/vuvor-map.bmp"] = bmp(64, 64, theatre)
    out["scenarios/terrain/isle/map0.dds"] = dds_rgba(32, 32, island)
    return out


def write(folder):
    for name, data in files().items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def cell(column, row):
    """World position of the middle of cell (column, row) of supercell GROUND."""
    return GROUND[0] * 12800 + column * 800 + 400, GROUND[1] * 12800 + row * 800 + 400


# The icon layer's test supercell and what it holds: cell (column, row) is texture-map entry
# row * 16 + column, a texture byte and a rotation byte.
GROUND = (2, 3)
PICTURE = (5, 3)


def ground():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import gen_supercells as sdm

    def entry(texture, rotation=0):
        return (0, 0, 0, texture, rotation, 0, 0, 0)

    names = ["null1.bmp", "grass1.bmp", "farms1.bmp"]
    # Row 0: null, grass turned 0..3, farms, a byte past the three names, null for the rest.
    entries = [entry(0), entry(1, 0), entry(1, 1), entry(1, 2), entry(1, 3), entry(2), entry(40)]
    entries += [entry(0)] * (16 * 3 - len(entries))   # rows 1 and 2 all null; rows 3.. not listed
    objs = [
        sdm.object_record("terrain/bld/barn1", *cell(0, 0), 0.0, heading=2),       # into a null cell
        sdm.object_record("terrain/bld/shed1", *cell(0, 0), 0.0),                   # same cell: dropped
        sdm.object_record("terrain/bld/barn1", *cell(1, 0), 0.0),                   # on grass: dropped
        # 801 west and south of the tile: column and row 1 by the magnitude of the quotient.
        sdm.object_record("terrain/bld/shed1", GROUND[0] * 12800 - 801, GROUND[1] * 12800 - 801, 0.0),
        sdm.object_record("terrain/bld/shed1", GROUND[0] * 12800 + 16 * 800 + 5, cell(0, 2)[1], 0.0),  # past
    ]
    files = {"%04x_%04x.sdm" % GROUND: sdm.supercell(tex=names, edit=entries, objs=objs)}
    # Heights only (no texture names): the ground by height, one band per row pair.
    posts = [0] * (33 * 33)
    bands = [5000, 2000, 700, 300, 50, 10, -5, 0]
    for gy in range(33):
        for gx in range(33):
            posts[gy * 33 + gx] = bands[min((32 - gy) // 4, 7)]
    files["0004_0003.sdm"] = sdm.supercell(points=sdm.plain_section(posts))
    # The picture compared with tests/peers/map_tile.py: every cell one of two icons or null in a
    # pattern, each rotation; a curved slope from 0 to some 2100 for contours; an object in
    # the null cell (3, 1) and one in a cell that has ground already.
    pattern = [entry((i + i // 16) % 3, i % 4) for i in range(256)]
    slope = [40 * col + 25 * (32 - row) + col * col // 8 for row in range(33) for col in range(33)]
    px, py = PICTURE[0] * 12800, PICTURE[1] * 12800
    files["%04x_%04x.sdm" % PICTURE] = sdm.supercell(
        points=sdm.plain_section(slope), tex=["grass1.bmp", "farms1.bmp", "null1.bmp"], edit=pattern,
        objs=[sdm.object_record("terrain/bld/barn1", px + 3 * 800 + 100, py + 1 * 800 + 700, 0.0, flags=2),
              sdm.object_record("terrain/bld/barn1", px + 400, py + 400, 0.0)])
    return files


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "ground":
        os.makedirs(os.path.join(sys.argv[2], "terrain"), exist_ok=True)
        for name, data in ground().items():
            with open(os.path.join(sys.argv[2], "terrain", name), "wb") as f:
                f.write(data)
        sys.exit(0)
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write(sys.argv[1])
