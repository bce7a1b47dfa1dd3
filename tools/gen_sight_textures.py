#!/usr/bin/env python3
"""The sights' pictures: the field-of-view mask "vehicles/vo/sightfov1.bmp" (a magenta window, the
colour key, in black) and the scope and binocular overlays "vehicles/vo/*.dds" (a clear circle in
opaque black), written with the DDS header of gen_texture_fixtures.py.

    gen_sight_textures.py OUTDIR
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_texture_fixtures as tex  # noqa: E402

SIZE = 64


def inside(x, y, radius):
    c = (SIZE - 1) / 2.0
    return (x - c) ** 2 + (y - c) ** 2 <= radius * radius


def mask_bmp():
    """24-bit, bottom row first: magenta inside the circle, black outside."""
    stride = ((SIZE * 24 + 31) // 32) * 4
    pixels = bytearray()
    for y in range(SIZE):
        line = bytearray()
        for x in range(SIZE):
            line += bytes((255, 0, 255)) if inside(x, y, SIZE / 2.0 - 1) else bytes((0, 0, 0))
        pixels += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + bytes(pixels)


def overlay_dds(radius, cross):
    """32-bit BGRA, one level: clear inside the circle (with a thin black cross when asked)."""
    data = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            clear = inside(x, y, radius) and not (cross and (x == SIZE // 2 or y == SIZE // 2))
            data += bytes((0, 0, 0, 0 if clear else 255))
    masks = [0xFF << 16, 0xFF << 8, 0xFF, 0xFF << 24]
    head = tex.dds_header(SIZE, SIZE, 1, tex.DDPF_RGB | tex.DDPF_ALPHAPIXELS, None, 32, masks, SIZE * 4)
    return head + bytes(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.join(sys.argv[1], "vehicles", "vo")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "sightfov1.bmp"), "wb") as f:
        f.write(mask_bmp())
    for name, radius, cross in (("m9optic", 24, True), ("amerscope", 30, True), ("britscope", 30, True),
                                ("frenscope", 28, True), ("germscope", 30, False), ("binos", 20, False)):
        with open(os.path.join(out, name + ".dds"), "wb") as f:
            f.write(overlay_dds(radius, cross))


if __name__ == "__main__":
    main()
