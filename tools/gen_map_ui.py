#!/usr/bin/env python3
"""The map's interface files: the pages "ingamemap", "minimap" and "fullmap" and the four
textures of the player marker and the scale bar, for tests and for data/sample/ui.

  ui/xml/ingamemap.uixml, ui/xml/minimap.uixml, ui/xml/fullmap.uixml
  ui/textures/navring.bmp   a green ring on the colour key (magenta, transparent)
  ui/textures/navhome.bmp   a green wedge pointing up
  ui/textures/navarrow.bmp  a yellow arrow pointing up (north)
  ui/textures/map-scale.bmp a white bar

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


TEXTURES = {
    "ui/textures/navring.bmp": (64, 64, ring),
    "ui/textures/navhome.bmp": (32, 32, wedge),
    "ui/textures/navarrow.bmp": (32, 32, arrow),
    "ui/textures/map-scale.bmp": (32, 8, lambda x, y: WHITE),
}

PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE view SYSTEM "loc://ui.dtd">
<view id="{name}" x="{x}" y="{y}" width="{w}" height="{h}">
  <mapview id="mapview" x="0" y="0" width="{w}" height="{h}" scale="{scale}" scalebar="on"
           style="background-color: #203040"{extra}>
    <object type="player" size="0.25"/>
  </mapview>
</view>
"""

PAGES = {
    "ui/xml/ingamemap.uixml": PAGE.format(name="ingamemap", x=112, y=84, w=800, h=600, scale=4, extra=""),
    "ui/xml/minimap.uixml": PAGE.format(name="minimap", x=824, y=568, w=200, h=200, scale=2,
                                        extra=' minimapalpha="1"'),
    "ui/xml/fullmap.uixml": PAGE.format(name="fullmap", x=0, y=0, w=1024, h=768, scale=8, extra=""),
}


def files():
    out = {name: bmp(w, h, f) for name, (w, h, f) in TEXTURES.items()}
    out.update({name: text.encode() for name, text in PAGES.items()})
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
