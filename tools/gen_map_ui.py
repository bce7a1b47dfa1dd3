#!/usr/bin/env python3
"""The map's interface files: the pages "ingamemap", "minimap" and "fullmap" and the four
textures of the player marker and the scale bar, for tests and for data/sample/ui.

  ui/xml/ingamemap.uixml, ui/xml/minimap.uixml, ui/xml/fullmap.uixml
  ui/textures/navring.bmp   a green ring on the colour key (magenta, transparent)
  ui/textures/navhome.bmp   a green wedge pointing up
  ui/textures/navarrow.bmp  a yellow arrow pointing up (north)
  ui/textures/map-scale.bmp a white bar

Usage: gen_map_ui.py <folder>   (writes the files under the folder)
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


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write(sys.argv[1])
