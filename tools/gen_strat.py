#!/usr/bin/env python3
"""Writes supercell files with a strategic block, and a town altitude file, from a JSON description.

Usage: gen_strat.py DESCRIPTION.json OUTDIR

Description:
  {"cells": [{"x": 1, "y": 2,
              "cps":        [{"id", "type", "posx", "posy", "sub", "side", "country", "name", "file"}],
              "facilities": [{"id", "type", "parent": [cellx, celly, id, class, type], "posx", ...}],
              "buildings":  [{"id", "type", "parent": [id, class, type], "posx", "posy", "sub", ...}],
              "links":      [{"id", "near": [cx, cy, id, cl, ty], "far": [...], "third": [...], "name"}],
              "class": optional class override per record}],
   "town_alts": ["line", ...],
   "bulk": {"x0": .., "y0": .., "width": .., "height": .., "per_cell": ..}}   (optional, for benchmarks)
Missing fields are 0 / empty. Files go to OUTDIR/terrain/XXXX_YYYY.sdm (16-bit hex) and
OUTDIR/terrain/town_alts.txt.
"""
import json
import os
import struct
import sys


def text(value, width):
    raw = value.encode("latin-1") if isinstance(value, str) else bytes(value)
    return raw[:width].ljust(width, b"\0")


def tagged(ident):
    # cell x u16, cell y u16, id u16, class u8, type u8
    cx, cy, oid, cl, ty = (list(ident) + [0] * 5)[:5]
    return struct.pack("<HHHBB", cx & 0xFFFF, cy & 0xFFFF, oid & 0xFFFF, cl & 0xFF, ty & 0xFF)


def head(r, cls):
    return struct.pack("<HBBI", r.get("id", 0) & 0xFFFF, r.get("class", cls) & 0xFF, r.get("type", 0) & 0xFF, r.get("word", 0))


def cp(r):
    return (head(r, 1) + struct.pack("<iiBBBB", r.get("posx", 0), r.get("posy", 0), r.get("sub", 0), r.get("side", 0),
                                     r.get("country", 0), 0)
            + text(r.get("name", ""), 64) + text(r.get("file", ""), 32))


def facility(r):
    return (head(r, 2) + tagged(r.get("parent", [])) +
            struct.pack("<iiBBBB", r.get("posx", 0), r.get("posy", 0), r.get("sub", 0), r.get("side", 0),
                        r.get("country", 0), 0)
            + text(r.get("name", ""), 64) + text(r.get("file", ""), 32))


def building(r):
    pid, pcl, pty = (list(r.get("parent", [])) + [0] * 3)[:3]
    return (head(r, 3) + struct.pack("<HBB", pid, pcl, pty) +
            struct.pack("<iiBBB", r.get("posx", 0), r.get("posy", 0), r.get("sub", 0), 0, 0)
            + text(r.get("name", ""), 64) + text(r.get("file", ""), 32))


def link(r):
    return (head(r, 4) + tagged(r.get("near", [])) + tagged(r.get("far", [])) + tagged(r.get("third", [])) +
            struct.pack("<IB", 0, 0) + text(r.get("name", ""), 64))


def supercell(cell):
    out = struct.pack("<HHHHII", 0x5344, 0x4D54, 0x0101, 0, 0, 0)
    out += struct.pack("<H", 0) + struct.pack("<H", 0)         # height and normal blocks, empty
    out += struct.pack("<HHH", 0, 0, 0)                        # textures, edits, objects
    tables = [cell.get("cps", []), cell.get("facilities", []), cell.get("buildings", []), cell.get("links", [])]
    counts = [len(t) for t in tables] + [0]
    out += struct.pack("<8H", *(counts + [0, 0, 0]))
    for rec in tables[0]:
        out += cp(rec)
    for rec in tables[1]:
        out += facility(rec)
    for rec in tables[2]:
        out += building(rec)
    for rec in tables[3]:
        out += link(rec)
    return out


def bulk_cells(spec):
    cells = []
    for j in range(spec["height"]):
        for i in range(spec["width"]):
            x, y = spec["x0"] + i, spec["y0"] + j
            n = spec["per_cell"]
            cps = [{"id": k + 1, "type": 2, "posx": k, "posy": k, "name": "town %d %d %d" % (x, y, k)} for k in range(n)]
            cells.append({"x": x, "y": y, "cps": cps})
    return cells


def main():
    desc = json.load(open(sys.argv[1]))
    outdir = os.path.join(sys.argv[2], "terrain")
    os.makedirs(outdir, exist_ok=True)
    cells = list(desc.get("cells", []))
    if "bulk" in desc:
        cells += bulk_cells(desc["bulk"])
    for cell in cells:
        name = "%04x_%04x.sdm" % (cell["x"] & 0xFFFF, cell["y"] & 0xFFFF)
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(supercell(cell))
    if "town_alts" in desc:
        with open(os.path.join(outdir, "town_alts.txt"), "w", encoding="latin-1") as f:
            f.write("".join(line + "\n" for line in desc["town_alts"]))


if __name__ == "__main__":
    main()
