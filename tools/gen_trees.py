#!/usr/bin/env python3
"""The sample tree folder "terrain/trees/" (standard library only), from the byte layouts:

    gen_trees.py OUT-DIR      writes OUT-DIR/terrain/trees/

- the six writer models of tools/atf_writer.py, each with a map bank naming its branch,
  composite and billboard maps ("bark.png" and the others, stored under other extensions);
- trees.xml: 21 entries over the six models, so that tree kinds 9 to 11 and 18 to 20 (the kinds
  the sample world places) are six distinct types, and the other kinds share them;
- the maps as 64 x 64 32-bit DDS and TGA images drawn here: ridged brown bark and its detail
  and normal maps, a clump of leaves on a clear card for the composite and leaf maps, the crown over its trunk
  and the crown from above for the billboards, and "ArboraWind.ini" (the writer's wind definition text);
- "Christmas_Tree/": its own trees.xml over the same models and the fixed composite maps.

It also writes OUT-DIR/terrain/grass/: the card atlas "radialclutter.dds" (4 x 4 cells of
uncompressed BGRA, each a tuft of blades in its own green, clear between them)
and the 24-bit layout bitmaps "grass1.bmp" to "grass3.bmp" and "grass_pos.bmp" (black: no card;
pure red, green, blue and white among the others).
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atf_writer as atf  # noqa: E402
import gen_texture_fixtures as tex  # noqa: E402

MODELS = {
    "trunk.atf": lambda: atf.trunk_model(8, 6)[0],
    "broadleaf.atf": atf.broadleaf_model,
    "fronds_extruded.atf": lambda: atf.fronds_model(atf.EXTRUDED_FRONDS, atf.EXTRUDED_CONDITION,
                                                    atf.FROND_RECTANGLES),
    "fronds_blades.atf": lambda: atf.fronds_model(atf.BLADE_FRONDS, atf.BLADE_CONDITION),
    "mesh_leaves.atf": atf.mesh_leaves_model,
    "billboards.atf": atf.billboard_model,
}
SIX = list(atf.SIX_MODELS)

# The names the models give; the files hold other extensions (the loader tries .dds, .DDS, .tga,
# .TGA in turn).
BANK = {
    "branch": atf.collection(["bark.png", "bark_detail.dds", "bark_n.png"]),
    "leaf_sets": [atf.collection(["leaf_a.tga"]), atf.collection(["leaf_b.tga"])],
    "frond_sets": [atf.collection(["frond_a.dds"])],
    "composite": atf.collection(["maps\\trees/composite_d.png", "", "maps/composite_n.png"]),
    "billboard": atf.collection(["billboard_d.png", "billboard_x.png", "billboard_n.png"]),
    "self_shadow": "",
}
FILES = {"bark.dds": "dds", "bark_n.tga": "tga", "composite_d.dds": "dds", "composite_n.DDS": "dds",
         "billboard_d.dds": "dds", "billboard_x.tga": "tga", "billboard_n.TGA": "tga", "leaf_a.tga": "tga",
         "leaf_b.tga": "tga", "frond_a.dds": "dds"}
# The bark's detail map, written apart so the other maps keep their seeds.
DETAIL_FILES = {"bark_detail.dds": ("dds", 50)}
CHRISTMAS_FILES = {"CompositeMap_Diffuse.dds": "dds", "CompositeMap_Normal.dds": "dds", "bark.dds": "dds"}


def entries():
    """(name, near, far, clusternear, clusterfar) of the 21 entries: entry i names model i mod 6."""
    out = []
    for i in range(21):
        near, far = 100.0 + 10 * (i % 3), 1100.0 + 100 * (i % 4)
        out.append((SIX[i % 6], near, far, 12.5 if i % 5 == 0 else 0.0, 0.0))
    return out


def trees_xml(rows):
    lines = ['<?xml version="1.0"?>', "<trees>"]
    for name, near, far, cnear, cfar in rows:
        lines.append('  <tree name="%s">' % name)
        lines.append("    <near>%g</near>" % near)
        lines.append("    <far>%g</far>" % far)
        if cnear:
            lines.append("    <clusternear>%g</clusternear>" % cnear)
        if cfar:
            lines.append("    <clusterfar>%g</clusterfar>" % cfar)
        lines.append("  </tree>")
    lines.append("</trees>")
    return ("\n".join(lines) + "\n").encode()


SIZE = 64


def noise(x, y, seed):
    """A repeatable 0..255 value a texel."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return (h ^ (h >> 16)) & 0xFF


def shade(colour, f):
    return tuple(max(0, min(255, int(c * f))) for c in colour)


def bark(x, y, seed):
    """Brown bark in vertical ridges: each column pair its own depth, a little grain along it."""
    ridge = noise(x // 3, 0, seed) / 255.0
    grain = noise(x, y // 4, seed + 1) / 255.0
    return shade((104, 72, 46), 0.7 + 0.35 * ridge + 0.1 * grain) + (255,)


def bark_detail(x, y, seed):
    v = 112 + noise(x, y // 2, seed) // 8
    return (v, v, v, 255)


def flat_normal(x, y, seed):
    """A normal map of a surface bent a little by the bark's ridges, mostly facing out."""
    tilt = noise(x // 3, 0, seed) // 16 - 8
    return (128 + tilt, 128, 250, 255)


# Darker than any ground tile's green, so that a crown stands out over fields, meadow and forest.
LEAF_GREENS = [(24, 66, 18), (28, 72, 20), (20, 60, 16), (26, 70, 24)]


def leaf_clump(seed):
    """The leaves of one card: (centre x, centre y, cos, sin, half length, half width, green)
    each, overlapping inside a disc so that a card reads as a clump of foliage at any distance."""
    out = []
    for k in range(28):
        a = noise(k, 1, seed) / 255.0 * 6.2832
        r = (noise(k, 2, seed) / 255.0) ** 0.5 * SIZE * 0.34
        turn = noise(k, 3, seed) / 255.0 * 3.1416
        length = SIZE * (0.11 + noise(k, 4, seed) / 255.0 * 0.05)
        out.append((SIZE / 2.0 + r * math.cos(a), SIZE / 2.0 + r * math.sin(a), math.cos(turn),
                    math.sin(turn), length, length * 0.45, LEAF_GREENS[k % len(LEAF_GREENS)]))
    return out


CLUMPS = {}


def leaves(x, y, seed):
    """A clump of overlapping leaves (ellipses, a lighter vein along each) filling a disc of the
    card, clear round it; the last leaf drawn over a texel is the one seen."""
    clump = CLUMPS.setdefault(seed, leaf_clump(seed))
    for cx, cy, c, s, half_length, half_width, green in reversed(clump):
        px, py = x + 0.5 - cx, y + 0.5 - cy
        u, v = px * c + py * s, py * c - px * s
        if (u / half_length) ** 2 + (v / half_width) ** 2 <= 1.0:
            f = 0.9 + noise(x, y, seed) / 255.0 * 0.2 + (0.12 if abs(v) < 0.8 else 0.0)
            return shade(green, f) + (255,)
    return (22, 62, 18, 0)


def billboard_side(x, y, seed):
    """The tree seen from the side: a round crown over a trunk, clear elsewhere (top row first)."""
    crown = (x - 31.5) ** 2 + (y - 24) ** 2 <= 23 ** 2
    if crown:
        return shade(LEAF_GREENS[0], 0.85 + noise(x // 2, y // 2, seed) / 255.0 * 0.3) + (255,)
    if 29 <= x <= 34 and y >= 40:
        return bark(x, y, seed)
    return (22, 62, 18, 0)


def billboard_top(x, y, seed):
    """The tree seen from above: the crown's disc."""
    if (x - 31.5) ** 2 + (y - 31.5) ** 2 <= 30 ** 2:
        return shade(LEAF_GREENS[1], 0.85 + noise(x // 2, y // 2, seed) / 255.0 * 0.3) + (255,)
    return (22, 62, 18, 0)


def dark_needles(x, y, seed):
    r, g, b, a = leaves(x, y, seed)
    return (r // 2, int(g * 0.75), b // 2 + 10, a)


# What each map shows: the file names (lower case, without extension) to their texel function.
LOOKS = {"bark": bark, "bark_detail": bark_detail, "bark_n": flat_normal, "composite_d": leaves,
         "composite_n": flat_normal, "billboard_d": billboard_side, "billboard_x": billboard_top,
         "billboard_n": flat_normal, "leaf_a": leaves, "leaf_b": leaves, "frond_a": leaves,
         "compositemap_diffuse": dark_needles, "compositemap_normal": flat_normal}


def image_rows(name, seed):
    look = LOOKS[os.path.splitext(name)[0].lower()]
    return [[look(x, y, seed) for x in range(SIZE)] for y in range(SIZE)]


def texture(kind, seed, name):
    """The map NAME as a 32-bit DDS (rows top first) or a bottom-up 32-bit TGA."""
    rows = image_rows(name, seed)
    if kind == "dds":
        masks = (0xFF0000, 0xFF00, 0xFF, 0xFF000000)
        head = tex.dds_header(SIZE, SIZE, 1, tex.DDPF_RGB | tex.DDPF_ALPHAPIXELS, None, 32, masks, SIZE * 4)
        return head + b"".join(bytes((b, g, r, a)) for row in rows for (r, g, b, a) in row)
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 8)
    return head + b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)


def model_bytes(name):
    s = MODELS[name]()
    atf.write_map_bank(s, BANK)
    return bytes(s.data)


def write(out):
    folder = os.path.join(out, "terrain", "trees")
    christmas = os.path.join(folder, "Christmas_Tree")
    os.makedirs(christmas, exist_ok=True)
    for name in SIX:
        with open(os.path.join(folder, name), "wb") as fh:
            fh.write(model_bytes(name))
    with open(os.path.join(folder, "trees.xml"), "wb") as fh:
        fh.write(trees_xml(entries()))
    # The winter list: the same models, one of them a Christmas tree by name.
    with open(os.path.join(folder, "Christmas_Tree_broadleaf.atf"), "wb") as fh:
        fh.write(model_bytes("broadleaf.atf"))
    with open(os.path.join(christmas, "trees.xml"), "wb") as fh:
        fh.write(trees_xml([("Christmas_Tree_broadleaf.atf", 100.0, 1100.0, 0.0, 0.0)] + entries()[1:]))
    for seed, (name, kind) in enumerate(sorted(FILES.items())):
        with open(os.path.join(folder, name), "wb") as fh:
            fh.write(texture(kind, seed + 1, name))
    for name, (kind, seed) in sorted(DETAIL_FILES.items()):
        with open(os.path.join(folder, name), "wb") as fh:
            fh.write(texture(kind, seed, name))
    for seed, (name, kind) in enumerate(sorted(CHRISTMAS_FILES.items())):
        with open(os.path.join(christmas, name), "wb") as fh:
            fh.write(texture(kind, seed + 30, name))
    lines = atf.wind_lines(atf.WIND_DEF)
    with open(os.path.join(folder, "ArboraWind.ini"), "wb") as fh:
        fh.write(atf.wind_text(lines, list(lines)))


ATLAS = 64
CELL = ATLAS // 4


def tuft_blade(c, k):
    """Blade k of cell c's tuft: (foot x, lean over its height, height, foot width) in texels."""
    foot = CELL * (0.18 + 0.64 * ((k * 5 + c * 3) % 7) / 6.0)
    lean = (noise(c, k, 11) / 255.0 - 0.5) * CELL * 0.7
    height = CELL * (0.6 + 0.4 * noise(c, k, 12) / 255.0)
    return foot, lean, height, 1.4 + noise(c, k, 13) / 255.0


def atlas_dds():
    """Cell c's tuft: seven tapering blades rising from the cell's foot and leaning apart, clear
    between them, a shade of green that yellows a little with c (a little darker at the foot), but
    stays a grass green: an olive tuft among the fields reads as a stone."""
    data = bytearray()
    blades = [[tuft_blade(c, k) for k in range(7)] for c in range(16)]
    for y in range(ATLAS):
        for x in range(ATLAS):
            c = (y // CELL) * 4 + x // CELL
            up = CELL - 0.5 - y % CELL  # texels above the cell's foot (its bottom row)
            inside = False
            for foot, lean, height, width in blades[c]:
                t = up / height
                if 0.0 <= t <= 1.0 and abs(x % CELL + 0.5 - (foot + lean * t * t)) <= width * (1.0 - t) + 0.3:
                    inside = True
                    break
            f = 0.8 + 0.2 * min(1.0, up / CELL * 2.0)
            r, g, b = int((40 + 4 * c) * f), int((200 - 2 * c) * f), int(30 * f)
            data += bytes((b, g, r, 255 if inside else 0))
    masks = (0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    head = tex.dds_header(ATLAS, ATLAS, 1, tex.DDPF_RGB | tex.DDPF_ALPHAPIXELS, None, 32, masks, ATLAS * 4)
    return head + bytes(data)


def bmp24(width, height, pixel):
    """A bottom-up 24-bit BMP; pixel(x, y) -> (r, g, b) with y = 0 the top row."""
    stride = (width * 3 + 3) // 4 * 4
    body = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        body += row + bytes(stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return header + info + bytes(body)


def field(seed):
    colours = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (90, 160, 40)]

    def pixel(x, y):
        v = (x * 7 + y * 13 + seed * 5) % 9
        return colours[v] if v < len(colours) else (0, 0, 0)
    return pixel


def write_grass(out):
    folder = os.path.join(out, "terrain", "grass")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "radialclutter.dds"), "wb") as fh:
        fh.write(atlas_dds())
    for i in range(1, 4):
        with open(os.path.join(folder, "grass%d.bmp" % i), "wb") as fh:
            fh.write(bmp24(16, 16, field(i)))
    with open(os.path.join(folder, "grass_pos.bmp"), "wb") as fh:
        fh.write(bmp24(8, 8, field(7)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write(sys.argv[1])
    write_grass(sys.argv[1])
