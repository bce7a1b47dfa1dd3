#!/usr/bin/env python3
"""Reads a supercell file (".sdm", version 0x0101) from its byte layout alone and prints it as JSON,
for round-trip checks of the build's writer (tools/gen_supercells.py is the independent writer).

Layout, little-endian, sections back to back:
  header    u16 0x444B, u16 0x4453, u16 0x0101, u16 flags, u32 value, u32 length of the sections
            from the end of the header to the end of the object list
  points    i16 byte length L, L / 2 heights (or (u16 count, i16 value) pairs when flag bit 0)
  normals   the same (flag bit 1)
  textures  i16 n, n x 32-byte names
  edits     i16 n, n x 8 bytes
  objects   i16 n, n x 112 bytes: 16 x f32 matrix (rows; elements 12 to 14 the absolute x, y, z),
            f32 x, y, z, 33-byte name, u8 heading, u8 reserved, u8 flags; a name of up to 31
            characters leaves byte 108 to the build, which puts the tile's null texture index there
  strat     8 x u16 (counts of CPs, facilities, buildings, links, waypoints, 3 reserved), then
            records of 116, 124, 119, 101 and 42 bytes
  trees     6 x u16 counts, f32 base height, then per group count x (u8 cell, u32 packed):
            cell bits 0-3 column, 4-7 row; packed bits 31-22 x, 21-12 y, 11-0 tenths of height

Usage: read_sdm.py FILE SUPERCELL_X SUPERCELL_Y
"""
import json
import struct
import sys

STRAT_SIZES = (116, 124, 119, 101, 42)


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("file ends at %d, wanted %d more" % (self.at, n))
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))


def grid(r, coded):
    (length,) = r.unpack("h")
    words = list(struct.unpack("<%dh" % (length // 2), r.take(length // 2 * 2)))
    if length % 2:
        r.take(1)
    if not coded:
        return words
    out = []
    for i in range(0, len(words) - 1, 2):
        out += [words[i + 1]] * (words[i] & 0xFFFF)
    return out


def read(data, sx, sy):
    r = Reader(data)
    marker, terrain, version, flags, value, length = r.unpack("HHHHII")
    if (marker, terrain, version) != (0x444B, 0x4453, 0x0101):
        raise ValueError("not a version 0x0101 supercell file")
    out = {"value": value, "length": length}
    out["heights"] = grid(r, flags & 1)
    out["normals"] = grid(r, flags & 2)
    (n,) = r.unpack("h")
    out["textures"] = [r.take(32).split(b"\0")[0].decode("latin-1") for _ in range(n)]
    (n,) = r.unpack("h")
    out["edits"] = [list(r.take(8)) for _ in range(n)]
    (n,) = r.unpack("h")
    objs = []
    for _ in range(n):
        rec = r.take(112)
        m = struct.unpack_from("<16f", rec, 0)
        objs.append({"matrix": list(m), "position": list(struct.unpack_from("<3f", rec, 64)),
                     "model": rec[76:109].split(b"\0")[0].decode("latin-1"),
                     "heading": rec[109], "reserved": rec[110], "flags": rec[111], "byte108": rec[108]})
    out["objects"] = objs
    out["strat_offset"] = r.at
    counts = r.unpack("8H")[:5]
    out["strat"] = [[r.take(size).hex() for _ in range(count)] for count, size in zip(counts, STRAT_SIZES)]
    counts = r.unpack("6H")
    (base,) = r.unpack("f")
    out["tree_base"] = base
    trees = []
    for group, count in enumerate(counts):
        for _ in range(count):
            cell, packed = r.unpack("BI")
            column, row = cell & 15, cell >> 4
            trees.append({"group": group,
                          "x": sx * 12800 + column * 800 + (packed >> 22),
                          "y": sy * 12800 + row * 800 + ((packed >> 12) & 0x3FF),
                          "height": base + (packed & 0xFFF) * 0.1})
    out["trees"] = trees
    out["rest"] = len(data) - r.at
    return out


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        result = read(data, int(argv[2]), int(argv[3]))
    except ValueError as e:
        print(json.dumps({"error": str(e)}))
        return 1
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
