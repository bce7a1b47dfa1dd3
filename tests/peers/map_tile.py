#!/usr/bin/env python3
"""An independent picture of one supercell tile of the strategic map, from the supercell file's
byte layout: the 16 x 16 icon mosaic (ground texture map, then terrain objects into cells still
free, or the ground by height without texture names) and the black height contours.

  map_tile.py compare FILE.sdm TX TY ICONS.json SPACING READBACK.ppm
      renders the tile (x, y) at the read-back's size (empty cells black) and compares: outside
      the contours every pixel's colour within 40 per channel on 99 % of the pixels; 95 % of
      the read-back's black pixels over icons within 2 pixels of a level crossing here, and 80 % of the crossings here within 2
      pixels of a black pixel there. Prints the counts; exit status 1 when a bound fails.

ICONS.json: {"name": [[r, g, b] * 4]}: an icon image of 2 x 2 texels, texel (0, 0) (s and t
below one half), (1, 0), (0, 1), (1, 1), covering texture coordinates 0 to 1 (nearest texel).

File layout (little-endian, sections back to back): 16-byte header (u16 0x444B, u16 0x4453,
u16 version, u16 flags: bit 0 heights coded, bit 1 normals coded; u32, u32); heights: i16 length
L, L bytes of 1089 i16 values (plain) or (u16 count, i16 value) runs (coded), row 0 the tile's
north edge; normals the same; textures: i16 n, n 32-byte names; edits: i16 n, n 8-byte entries
(u16, u16, u8, u8 texture, u8 rotation in the low 3 bits, u8); objects: i16 n, n 112-byte entries
(16 f32 matrix, f32 x, y, z, 33-byte name, u8 heading, u8 reserved, u8 flags).
"""
import json
import math
import struct
import sys


def parse(data):
    at = 16
    flags = struct.unpack_from("<H", data, 6)[0]

    def section(coded):
        nonlocal at
        length = struct.unpack_from("<H", data, at)[0]
        body = data[at + 2:at + 2 + length]
        at += 2 + length
        values = []
        if coded:
            for i in range(0, len(body) - 3, 4):
                count, value = struct.unpack_from("<Hh", body, i)
                values += [value] * count
        else:
            values = [struct.unpack_from("<h", body, i)[0] for i in range(0, len(body) - 1, 2)]
        return (values + [0] * 1089)[:1089]

    heights = section(flags & 1)
    section(flags & 2)
    n = struct.unpack_from("<h", data, at)[0]
    at += 2
    names = [data[at + 32 * i:at + 32 * i + 32].split(b"\0")[0].decode("latin-1") for i in range(n)]
    at += 32 * n
    n = struct.unpack_from("<h", data, at)[0]
    at += 2
    edits = [(data[at + 8 * i + 5], data[at + 8 * i + 6] & 7) for i in range(n)]
    at += 8 * n
    n = struct.unpack_from("<h", data, at)[0]
    at += 2
    objects = []
    for i in range(n):
        rec = data[at + 112 * i:at + 112 * i + 112]
        x, y = struct.unpack_from("<2f", rec, 64)
        name = rec[76:109].split(b"\0")[0].decode("latin-1")
        objects.append((x, y, name, rec[111]))
    return heights, names, edits, objects


def cells(heights, names, edits, objects, tx, ty, icons):
    """Cell (column, row) -> (icon name, rotation), row 0 at the tile's south edge."""
    out = {}
    if names:
        null = names.index("null1.bmp") if "null1.bmp" in names else -1
        for e, (texture, rotation) in enumerate(edits[:256]):
            if texture == null or texture >= len(names) or names[texture] not in icons:
                continue
            out[(e % 16, e // 16)] = (names[texture], rotation & 3)
        for x, y, name, flags in objects:
            if name not in icons:
                continue
            column = abs(int((x - tx * 12800) / 800))
            row = abs(int((y - ty * 12800) / 800))
            if column < 16 and row < 16 and (column, row) not in out:
                out[(column, row)] = (name, (flags >> 1) & 3)
    else:
        for i in range(16):
            for j in range(16):
                h = heights[(31 - 2 * i) * 33 + 2 * j + 1]
                name = ("icy1" if h > 3000 else "rocky1" if h > 1000 else "forest1" if h > 500 else
                        "clear1" if h > 200 else "farms1" if h > 20 else "dunes1" if h > 0 else "water1")
                if name in icons:
                    out[(j, i)] = (name, j & 3)
    return out


def texel(icon, fx, fy, rotation):
    """The icon's colour at (fx, fy) of its cell (0 to 1, y north). Unturned, the image's t runs
    south to north; each quarter turn moves the image's corners one place round the cell:
    south-west, south-east, north-east, north-west take the corners t0 s0, s1 t0 ... in turn."""
    # Corners of the cell in the order north-west, south-west, south-east, north-east and the
    # texture coordinates they carry unturned.
    corners = [(0, 1), (0, 0), (1, 0), (1, 1)]
    coords = [(0, 1), (0, 0), (1, 0), (1, 1)]
    at = {corners[i]: coords[(i + rotation) % 4] for i in range(4)}
    s = sum(at[c][0] * (fx if c[0] else 1 - fx) * (fy if c[1] else 1 - fy) for c in at)
    t = sum(at[c][1] * (fx if c[0] else 1 - fx) * (fy if c[1] else 1 - fy) for c in at)
    return icon[(1 if s >= 0.5 else 0) + (2 if t >= 0.5 else 0)]


def mosaic(size, cellmap, icons):
    image = [[(0, 0, 0)] * size for _ in range(size)]  # [y from the south][x]
    for y in range(size):
        for x in range(size):
            mx, my = (x + 0.5) / size * 16, (y + 0.5) / size * 16
            key = (int(mx), int(my))
            if key in cellmap:
                name, rotation = cellmap[key]
                image[y][x] = tuple(texel(icons[name], mx - key[0], my - key[1], rotation))
    return image


def crossings(size, heights, spacing, first=0.0, last=10000.0):
    """Pixels whose square spans a contour level (heights interpolated bilinearly)."""
    def height(u, v):  # u, v from 0 to 1, v north
        gx, gy = u * 32, v * 32
        i, j = min(int(gx), 31), min(int(gy), 31)
        fx, fy = gx - i, gy - j
        h = lambda c, r: heights[(32 - r) * 33 + c]  # noqa: E731
        return (h(i, j) * (1 - fx) * (1 - fy) + h(i + 1, j) * fx * (1 - fy) + h(i, j + 1) * (1 - fx) * fy +
                h(i + 1, j + 1) * fx * fy)

    corner = [[height(x / size, y / size) for x in range(size + 1)] for y in range(size + 1)]
    out = set()
    for y in range(size):
        for x in range(size):
            hs = (corner[y][x], corner[y][x + 1], corner[y + 1][x], corner[y + 1][x + 1])
            lo, hi = min(hs), max(hs)
            level = max(math.ceil((lo - first) / spacing), 0) * spacing + first
            if lo < hi and level <= hi and level <= last:
                out.add((x, y))
    return out


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    # PPM rows run top first: turn them south first.
    return width, [[tuple(pixels[((height - 1 - y) * width + x) * 3:((height - 1 - y) * width + x) * 3 + 3])
                    for x in range(width)] for y in range(height)]


def near(points, x, y, d):
    return any((x + i, y + j) in points for i in range(-d, d + 1) for j in range(-d, d + 1))


def compare(sdm, tx, ty, icons_path, spacing, ppm):
    with open(sdm, "rb") as f:
        heights, names, edits, objects = parse(f.read())
    with open(icons_path) as f:
        icons = json.load(f)
    size, got = read_ppm(ppm)
    want = mosaic(size, cells(heights, names, edits, objects, tx, ty, icons), icons)
    lines = crossings(size, heights, spacing)
    # Black over an icon is a contour line; the empty cells are black too.
    black = {(x, y) for y in range(size) for x in range(size) if max(got[y][x]) < 60 and max(want[y][x]) >= 60}
    compared = same = 0
    for y in range(size):
        for x in range(size):
            if near(lines, x, y, 2) or near(black, x, y, 1):
                continue
            compared += 1
            same += all(abs(a - b) <= 40 for a, b in zip(got[y][x], want[y][x]))
    on_lines = sum(1 for x, y in black if near(lines, x, y, 2))
    # Lines over empty cells are black on black: only those over icons show.
    shown = [(x, y) for x, y in lines if max(want[y][x]) >= 60]
    found = sum(1 for x, y in shown if near(black, x, y, 2))
    print("colours %d of %d; black %d, %d on levels; levels %d, %d drawn" %
          (same, compared, len(black), on_lines, len(shown), found))
    ok = compared > size * size // 2 and same >= 0.99 * compared
    ok = ok and on_lines >= 0.95 * len(black) and len(shown) > size and found >= 0.8 * len(shown)
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) == 8 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], float(sys.argv[6]), sys.argv[7]))
    sys.exit(__doc__)
