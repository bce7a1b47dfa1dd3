#!/usr/bin/env python3
"""Sample water and material textures, written from the DDS byte layout (uncompressed 32-bit
BGRA, one level) with the standard library only.

    gen_water_textures.py OUTDIR

writes terrain/to/water1.dds (a blue-green water colour with a soft ripple),
terrain/to/water/water1_normal.dds (a tangent-space normal map of two crossing waves) and
default_spec.dds (a mid-grey specular level) under OUTDIR.
"""
import math
import os
import struct
import sys


def dds(w, h, texels):
    """texels: rows top first of (r, g, b, a)."""
    head = struct.pack("<4sIIIIIII44x", b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x1000, h, w, w * 4, 0, 0)
    head += struct.pack("<IIIIIIII", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    head += struct.pack("<IIII4x", 0x1000, 0, 0, 0)
    assert len(head) == 128
    body = bytearray()
    for row in texels:
        for r, g, b, a in row:
            body += bytes((b, g, r, a))
    return head + bytes(body)


def water_colour(n):
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            k = 0.5 + 0.5 * math.sin(2 * math.pi * (x + 2 * y) / n)
            row.append((int(30 + 20 * k), int(70 + 25 * k), int(90 + 30 * k), 255))
        rows.append(row)
    return rows


def water_normal(n):
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            dx = 0.3 * math.cos(2 * math.pi * 2 * x / n)
            dy = 0.3 * math.cos(2 * math.pi * 3 * y / n)
            length = math.sqrt(dx * dx + dy * dy + 1)
            nx, ny, nz = -dx / length, -dy / length, 1 / length
            row.append((int(round((nx * 0.5 + 0.5) * 255)), int(round((ny * 0.5 + 0.5) * 255)),
                        int(round((nz * 0.5 + 0.5) * 255)), 255))
        rows.append(row)
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    files = {
        "terrain/to/water1.dds": dds(64, 64, water_colour(64)),
        "terrain/to/water/water1_normal.dds": dds(64, 64, water_normal(64)),
        "default_spec.dds": dds(4, 4, [[(128, 128, 128, 255)] * 4] * 4),
    }
    for name, data in files.items():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
