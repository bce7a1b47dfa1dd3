#!/usr/bin/env python3
"""Writes the launcher's skin bitmaps and test bitmaps, from the BMP layout (not from any reader).

  gen_launcher_data.py skins FOLDER        "bg.bmp" and "bg-tos.bmp" in FOLDER
  gen_launcher_data.py quadrants PATH W H  a W x H bitmap in four colours: top-left red,
                                           top-right green, bottom-left blue, bottom-right white

Files are Windows bitmaps: a 14-byte file header ("BM", file size, two reserved words, offset
of the pixels), a 40-byte BITMAPINFOHEADER (size, width, height > 0 for rows stored bottom-up,
1 plane, 24 bits, no compression, image size, 2835 pixels per metre both ways, no palette),
then rows of blue, green, red bytes, each row padded to a multiple of 4 bytes."""
import os
import struct
import sys

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)


def bmp(width, height, pixel):
    """pixel(x, y) -> (r, g, b), with y = 0 the top row."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def quadrants(width, height):
    def pixel(x, y):
        left, top = x < width // 2, y < height // 2
        return (RED if left else GREEN) if top else (BLUE if left else WHITE)
    return bmp(width, height, pixel)


def write(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) >= 3 and argv[1] == "skins":
        # A dark olive field with lighter diagonal bands: the dialogs' texts stay readable on it.
        def skin(x, y):
            band = ((x + y) // 24) % 2
            return (60 + 20 * band, 70 + 20 * band, 40 + 10 * band)
        def tos(x, y):
            return (200 - y // 4, 190 - y // 5, 160 - y // 6)
        write(os.path.join(argv[2], "bg.bmp"), bmp(480, 320, skin))
        write(os.path.join(argv[2], "bg-tos.bmp"), bmp(480, 320, tos))
        return 0
    if len(argv) == 5 and argv[1] == "quadrants":
        write(argv[2], quadrants(int(argv[3]), int(argv[4])))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
