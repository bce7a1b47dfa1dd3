#!/usr/bin/env python3
"""Sample sky data, written from the file layouts with the standard library only.

    gen_sky.py data DIR       the sky archive's files (packed as sky.vy7)
    gen_sky.py fixtures DIR   the two disk models alone (unit-test data folders)

data writes:
  terrain/xml/light.xml, terrain/xml/fog.xml    three lighting rows (clear, copy, overcast): the
                                                horizon (also the fog and clear colour) is the
                                                row's colour, the sky overhead a deeper one; fog sets
  sunglare1.mdl, fullmoon1.mdl                  the sun and moon disk models (root > disk quad)
  fullmoon1.tga, horizon1.tga                   moon and (white) horizon textures
  terrain/to/*.bmp                              the seven water textures below "Terrain\\to\\"
  scenarios/terrain/sample/skybox_*.tga         five faces of one solid colour each
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mdl_writer  # noqa: E402  (the independent MDL writer)

# (horizon, diffuse) per set; row 0 clear, row 2 overcast. Values are eighths so that they
# survive float and byte conversion without rounding doubts.
ROWS = [
    {"DAY": (0.375, 0.625, 0.875), "DUSK_DAWN": (0.875, 0.5, 0.25), "NIGHT": (0.0625, 0.0625, 0.1875)},
    None,  # a copy of row 0
    {"DAY": (0.625, 0.625, 0.625), "DUSK_DAWN": (0.5, 0.4375, 0.4375), "NIGHT": (0.125, 0.125, 0.125)},
]
# The sky overhead per set, deeper than the horizon, so the sky's top and its horizon differ
# (and never as blue as the tests' sample rifle).
SKY = [
    {"DAY": (0.1875, 0.4375, 0.8125), "DUSK_DAWN": (0.375, 0.25, 0.5), "NIGHT": (0.0, 0.0, 0.0625)},
    None,
    {"DAY": (0.5, 0.5, 0.5625), "DUSK_DAWN": (0.375, 0.3125, 0.375), "NIGHT": (0.0625, 0.0625, 0.0625)},
]

SKYBOX = {"north": (200, 40, 40), "east": (40, 200, 40), "south": (40, 40, 200), "west": (200, 200, 40),
          "top": (40, 200, 200)}

WATER = ["water1", "rivers1", "rivers2", "rivers3", "rivers4", "rivermouth1r", "coast1-4r3w"]


def colour(r, g, b, a=1.0):
    return "%g %g %g %g" % (r, g, b, a)


def light_xml():
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<lightdata>"]
    for row, sky in zip(ROWS, SKY):
        if row is None:
            out.append("  <TerrainSky/>")
            continue
        out.append("  <TerrainSky>")
        out.append("    <scale>1.0</scale>")
        for name in ("DAY", "DUSK_DAWN", "NIGHT"):
            r, g, b = row[name]
            amb = 0.25 if name == "DAY" else 0.125
            out.append("    <%s>" % name)
            out.append("      <DIFFUSE>%s</DIFFUSE>" % colour(min(1, r + amb), min(1, g + amb), min(1, b + amb)))
            out.append("      <SPECULAR>%s</SPECULAR>" % colour(0.5, 0.5, 0.5))
            out.append("      <AMBIENT>%s</AMBIENT>" % colour(amb, amb, amb))
            out.append("      <HORIZON>%s</HORIZON>" % colour(r, g, b))
            out.append("      <SKY>%s</SKY>" % colour(*sky[name]))
            out.append("      <SUN_DISK>%s</SUN_DISK>" % colour(1.0, 0.95, 0.8))
            out.append("    </%s>" % name)
        out.append("  </TerrainSky>")
    out.append("</lightdata>")
    return ("\n".join(out) + "\n").encode("ascii")


def fog_xml():
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<fogdata>"]
    for k in range(3):
        out.append("  <TerrainFog>")
        for option in range(2):
            out.append("    <Option>")
            for hhmm, a, b in ((0, 0.0003, 0.0002), (600, 0.0004, 0.0003), (1200, 0.0002, 0.0001),
                               (1800, 0.0004, 0.0003), (2400, 0.0003, 0.0002)):
                out.append("      <fog>%04d %g %g</fog>" % (hhmm, a * (k + 1) * (option + 1), b * (k + 1)))
            out.append("    </Option>")
        out.append("  </TerrainFog>")
    out.append("</fogdata>")
    return ("\n".join(out) + "\n").encode("ascii")


def tga(width, height, pixel):
    """Uncompressed true-colour TGA (type 2), 24 bits, rows bottom first; pixel(x, y) -> (r, g, b)."""
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    assert len(head) == 18
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)
            body += bytes((b, g, r))
    return head + bytes(body)


def bmp(width, height, rgb):
    """24-bit BMP, rows bottom first, each padded to 4 bytes."""
    stride = (width * 3 + 3) // 4 * 4
    image = bytearray()
    for _ in range(height):
        row = bytes((rgb[2], rgb[1], rgb[0])) * width
        image += row + b"\0" * (stride - len(row))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(image), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    return head + info + bytes(image)


def disk_model(name, size):
    """root (visible group) > disk: a quad in the x-z plane facing the eye once the sky turns it."""
    root = mdl_writer.Node(name, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    quad = [(-size, 0.0, -size), (size, 0.0, -size), (size, 0.0, size), (-size, 0.0, size)]
    root.add(mdl_writer.Node(name + "_disk", 0x22F, texture=name + ".tga", vertices=quad,
                             triangles=[(0, 1, 2), (0, 2, 3)]))
    return mdl_writer.build(root)


def data_files():
    files = {
        "terrain/xml/light.xml": light_xml(),
        "terrain/xml/fog.xml": fog_xml(),
        "sunglare1.mdl": disk_model("sunglare1", 300.0),
        "fullmoon1.mdl": disk_model("fullmoon1", 250.0),
        "horizon1.tga": tga(8, 8, lambda x, y: (255, 255, 255)),
        "sunglare1.tga": tga(16, 16, lambda x, y: (255, 240, 200)),
        "fullmoon1.tga": tga(16, 16, lambda x, y: (230, 230, 210) if (x - 7.5) ** 2 + (y - 7.5) ** 2 < 56 else (0, 0, 0)),
    }
    for name in WATER:
        files["terrain/to/%s.bmp" % name] = bmp(4, 4, (40, 120, 200))
    for face, rgb in SKYBOX.items():
        files["scenarios/terrain/sample/skybox_%s.tga" % face] = tga(8, 8, lambda x, y, rgb=rgb: rgb)
    return files


def fixture_files():
    return {"sunglare1.mdl": disk_model("sunglare1", 300.0), "fullmoon1.mdl": disk_model("fullmoon1", 250.0)}


def write(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("data", "fixtures"):
        sys.stderr.write(__doc__)
        return 2
    write(argv[2], data_files() if argv[1] == "data" else fixture_files())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
