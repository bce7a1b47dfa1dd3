#!/usr/bin/env python3
"""The sample tree folder "terrain/trees/" (standard library only), from the byte layouts:

    gen_trees.py OUT-DIR      writes OUT-DIR/terrain/trees/

- the six writer models of tools/atf_writer.py, each with a map bank naming its branch,
  composite and billboard maps ("bark.png" and the others, stored under other extensions);
- trees.xml: 21 entries over the six models, so that tree kinds 9 to 11 and 18 to 20 (the kinds
  the sample world places) are six distinct types, and the other kinds share them;
- the textures from tools/gen_texture_fixtures.py (DDS and TGA), the composite and billboard
  maps, and "ArboraWind.ini" (the writer's wind definition text);
- "Christmas_Tree/": its own trees.xml over the same models and the fixed composite maps.

It also writes OUT-DIR/terrain/grass/: the card atlas "radialclutter.dds" (4 x 4 cells of
uncompressed BGRA, each a tuft of its own green opaque over its middle and clear at the sides)
and the 24-bit layout bitmaps "grass1.bmp" to "grass3.bmp" and "grass_pos.bmp" (black: no card;
pure red, green, blue and white among the others).
"""
import struct
import os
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
         "billboard_d.dds": "dds", "billboard_x.tga": "tga", "billboard_n.TGA": "tga"}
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


def texture(kind, seed):
    if kind == "dds":
        return tex.dds_plain(8, 8, 1, "BGRA", True, seed=seed)[0]
    return tex.tga(8, 8, 32, False, False, seed=seed)[0]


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
            fh.write(texture(kind, seed + 1))
    for name, (kind, seed) in sorted(DETAIL_FILES.items()):
        with open(os.path.join(folder, name), "wb") as fh:
            fh.write(texture(kind, seed))
    for seed, (name, kind) in enumerate(sorted(CHRISTMAS_FILES.items())):
        with open(os.path.join(christmas, name), "wb") as fh:
            fh.write(texture(kind, seed + 30))
    lines = atf.wind_lines(atf.WIND_DEF)
    with open(os.path.join(folder, "ArboraWind.ini"), "wb") as fh:
        fh.write(atf.wind_text(lines, list(lines)))


ATLAS = 64
CELL = ATLAS // 4


def atlas_dds():
    """Cell c's tuft: opaque in its middle half, a shade of green that grows with c."""
    data = bytearray()
    for y in range(ATLAS):
        for x in range(ATLAS):
            c = (y // CELL) * 4 + x // CELL
            inside = CELL // 4 <= x % CELL < CELL - CELL // 4 and y % CELL >= 2
            r, g, b = 40 + 8 * c, 200 - 4 * c, 30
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
