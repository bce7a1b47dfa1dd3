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

Usage: gen_dtl.py fixtures DIR    DIR/rawTerrain/*.dtl, the reader's cases (see fixtures())
       gen_dtl.py tree DIR        a build's source tree (see tree()): DIR/Data/rivizOri.csv,
                                  DIR/rawTerrain/.hdr (the raster header of an unnamed terrain),
                                  tiles inside and outside its extent and the default tile
"""
import os
import struct
import sys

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


def tree():
    """Files of a build's source tree, by path below its folder."""
    files = {"Data/rivizOri.csv": b"id,name\n", "rawTerrain/.hdr": HEADER.encode()}
    for x in (-27, -26, -25):
        for y in (209, 210, 211):
            heights = plain([(x * 7 + y * 3 + i) % 500 for i in range(POINTS)])
            suffix = ".DTL" if (x, y) == (-25, 211) else ".dtl"  # the suffix in any case
            files["rawTerrain/%04x_%04x%s" % (x & 0xFFFF, y & 0xFFFF, suffix)] = tile(heights=heights)
    files["rawTerrain/0000_0000.DTL"] = tile()  # listed (suffix without case), outside the extent
    files["rawTerrain/Default.dtl"] = tile(tex=("null1.bmp",))
    return files


def write(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("fixtures", "tree"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "tree":
        write(argv[2], tree())
    else:
        write(argv[2], {"rawTerrain/" + n: d for n, d in fixtures().items()})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
