#!/usr/bin/env python3
"""Writes the launcher's skin bitmaps and test bitmaps, from the BMP layout (not from any reader).

  gen_launcher_data.py skins FOLDER        "bg.bmp" and "bg-tos.bmp" in FOLDER
  gen_launcher_data.py regions PATH LINE... a "regions.txt": each LINE "name,auth suffix,web suffix"
  gen_launcher_data.py install FOLDER      a launcher install without the program: a stub client
                                           "VY7", the skins in data/wendrop, docs/regions.txt with
                                           one region on 127.0.0.1, and the sample docs/license.rtf
  gen_launcher_data.py quadrants PATH W H  a W x H bitmap in four colours: top-left red,
                                           top-right green, bottom-left blue, bottom-right white

Files are Windows bitmaps: a 14-byte file header ("BM", file size, two reserved words, offset
of the pixels), a 40-byte BITMAPINFOHEADER (size, width, height > 0 for rows stored bottom-up,
1 plane, 24 bits, no compression, image size, 2835 pixels per metre both ways, no palette),
then rows of blue, green, red bytes, each row padded to a multiple of 4 bytes."""
import os
import shutil
import stat
import struct
import sys

# The hand-written sample files of the launcher install (not a game archive, so not in data/sample).
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Launcher", "sample")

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


def skins(folder):
    # A dark olive field with lighter diagonal bands: the dialogs' texts stay readable on it.
    def skin(x, y):
        band = ((x + y) // 24) % 2
        return (60 + 20 * band, 70 + 20 * band, 40 + 10 * band)
    # The terms: a warm parchment shading down, as large as the terms dialog gets.
    def tos(x, y):
        return (220 - y // 8, 205 - y // 8, 160 - y // 8)
    write(os.path.join(folder, "bg.bmp"), bmp(480, 320, skin))
    write(os.path.join(folder, "bg-tos.bmp"), bmp(800, 640, tos))


def regions(path, lines):
    text = "# Regions: name, authentication suffix (or the server itself), web suffix\n"
    text += "".join(line + "\n" for line in lines)
    write(path, text.encode("utf-8"))


def install(folder):
    skins(os.path.join(folder, "data", "wendrop"))
    regions(os.path.join(folder, "docs", "regions.txt"), ["Local, 127.0.0.1, .quillon.example"])
    shutil.copyfile(os.path.join(SAMPLE, "license.rtf"), os.path.join(folder, "docs", "license.rtf"))
    client = os.path.join(folder, "VY7")
    write(client, b"#!/bin/sh\nexit 0\n")
    os.chmod(client, os.stat(client).st_mode | stat.S_IXUSR)


def main(argv):
    if len(argv) == 3 and argv[1] == "skins":
        skins(argv[2])
        return 0
    if len(argv) >= 3 and argv[1] == "regions":
        regions(argv[2], argv[3:])
        return 0
    if len(argv) == 3 and argv[1] == "install":
        install(argv[2])
        return 0
    if len(argv) == 5 and argv[1] == "quadrants":
        write(argv[2], quadrants(int(argv[3]), int(argv[4])))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
