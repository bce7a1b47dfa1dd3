#!/usr/bin/env python3
"""Offline scenario data, written from the formats alone with the standard library.

    gen_scenario.py data DIR       the sample scenario "scenarios/sample/sample.xml" (packed as
                                   scenario.vy7)
    gen_scenario.py fixtures DIR   the unit tests' scenarios (a loose data folder)
    gen_scenario.py terrain DIR    scenario terrains for the terrain tests: "exposed.xml" variants,
                                   DXT1 masks, blend textures and layer images

A scenario is a content document (root "content", each child element an attribute, "include"
elements a list) read from "languages/<language>/" + its path, the "index.xml" of its folder
whose includes are Lua scripts run at content load, a rules script "scenarios/rules/<rules>.lua"
and, optionally, a terrain folder "scenarios/terrain/<name>/" whose "parent.txt" names the next
folder searched.

data writes:
  languages/english/scenarios/sample/sample.xml   the record: rules "sample", terrain "isle",
                                                  hour 15, the option enemyicons
  languages/english/scenarios/sample/index.xml    two content scripts, run in this order
  scenarios/rules/sample.lua                      reports its start and every option, keeps the
                                                  players through the scenario package and starts
                                                  the bombing run
  scenarios/sample/objects.lua, events.lua        definition text: the barn, a spawn mask and point,
                                                  a limit, a bombing run and its event
  scenarios/terrain/isle/parent.txt               "sample" (whose skybox the sky data holds)
  isle.mdl, scenbarn.mdl and their textures       the main tile (a green square 2 km wide) and the
                                                  barn (a red box 20 m wide, 12 m high)
  scenarios/terrain/isle/exposed.xml and files    the main tile's layers and blend texture, a tree
                                                  mask that stands four broadleaf trees on it, a
                                                  grass mask of 64 grass points and a clutter mask
                                                  that puts four rocks (scenrock.mdl) on it
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mdl_writer  # noqa: E402  (the independent MDL writer)

# Where the barn stands, and its size: its roof 30 m straight below the eye of a session without a
# vehicle, where the end-to-end test looks for it in a screenshot.
BARN = (0.0, 0.0, -42.0)
BARN_HALF, BARN_HEIGHT = 10.0, 12.0
SPAWN = (0.0, 0.0, 2.0, 90.0)
# The kind of the isle's four scenario trees: the broadleaf of the sample's trees.xml.
ISLE_TREE = 19
RUN_START, RUN_END = (-200.0, 200.0, 0.0), (200.0, 200.0, 0.0)


def content(elements):
    """A content document of (element, text) pairs."""
    body = "".join("<%s>%s</%s>" % (name, text, name) for name, text in elements)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<content type="5">%s</content>\n' % body).encode()


def tga(width, height, rgb):
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, width & 255, width >> 8, height & 255, height >> 8, 24, 0])
    r, g, b = rgb
    return header + bytes([b, g, r]) * (width * height)


# Indexed triangles, lit by the sun: without the triangle bit a node draws as points.
MESH = mdl_writer.OBJECT_VISIBLE | mdl_writer.OBJECT_LIT | mdl_writer.OBJECT_TRIANGLE_LIST


def box_model(name, half, height, texture):
    root = mdl_writer.Node(name, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    box = [(x, y, z) for z in (0.0, height) for y in (-half, half) for x in (-half, half)]
    faces = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
             (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)]
    # Both windings: the box shows from every side whichever way a path culls.
    faces += [(a, c, b) for a, b, c in faces]
    root.add(mdl_writer.Node(name + "_body", MESH, texture=texture, vertices=box, triangles=faces))
    return mdl_writer.build(root)


def tile_model(name, half, texture):
    root = mdl_writer.Node(name, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    quad = [(-half, -half, 0.0), (half, -half, 0.0), (half, half, 0.0), (-half, half, 0.0)]
    root.add(mdl_writer.Node(name + "_ground", MESH, texture=texture, vertices=quad,
                             triangles=[(0, 1, 2), (0, 2, 3), (0, 2, 1), (0, 3, 2)]))
    return mdl_writer.build(root)


RULES = """-- Rules of the sample scenario: says what it sees, keeps the players, spawns the player.
game.LoadLib("scenario")
sm = scenario.ScenarioManager:GetInstance()
sample = {}

function scenario.SetPlayerState(key, value)
    sm:UpdatePlayer(sample.callsign or "offline", key, value)
    common.say("Sample scenario: player " .. key .. "=" .. value)
end

function scenario.AddPlayerState(key, value)
    scenario.SetPlayerState(key, value)
end

function sample.onStart(self)
    common.say("Sample scenario: rules running")
end

function sample.onSet(self, name, value)
    common.say("Sample scenario: option " .. name .. "=" .. value)
    if name == "callsign" then
        sample.callsign = value
    elseif name == "network" and value == "start" then
        sm:RunEvent("raid")
    end
    return 1
end

tm:AddHandler(tutorial.TUT_EVENT_START, "sample.onStart", "")
tm:AddHandler(tutorial.TUT_EVENT_SET, "sample.onSet", "")
"""

OBJECTS = """-- The sample scenario's objects.
local sm = scenario.ScenarioManager:GetInstance()
sm:AddContent("place barn1 scenbarn %g %g %g 0 0 0 1 1 1 0")
sm:AddContent("vehicle any x 4 0 0 0")
sm:AddContent("spawn any x %g %g %g %g")
sm:AddContent("limit DeV02 4")
common.say("Sample scenario: objects loaded")
""" % (BARN + SPAWN)

EVENTS = """-- The sample scenario's bombing run: four bombs along the north edge, one a second.
local sm = scenario.ScenarioManager:GetInstance()
sm:AddContent("bombingrun raid ammo00 %g %g %g %g %g %g")
sm:AddContent("event raid 1.0 600000 1000 4")
common.say("Sample scenario: events loaded")
""" % (RUN_START + RUN_END)


def data_files():
    return {
        "languages/english/scenarios/sample/sample.xml": content([
            ("name", "sample"), ("rules", "sample"), ("terrain", "isle"), ("hour", "15"), ("weather", "1"),
            ("enemyicons", "true")]),
        "languages/english/scenarios/sample/index.xml": content([
            ("include", "scenarios/sample/objects.lua"), ("include", "scenarios/sample/events.lua")]),
        "scenarios/rules/sample.lua": RULES.encode(),
        "scenarios/sample/objects.lua": OBJECTS.encode(),
        "scenarios/sample/events.lua": EVENTS.encode(),
        "scenarios/terrain/isle/parent.txt": b"sample\n",
        # The main tile's exposure: three layers, and four rocks from a 2 x 2 block clutter mask.
        "scenarios/terrain/isle/exposed.xml": exposed(
            tile("maintile", [("isleblend.dds", 3)], "<treemask>isletrees.dds</treemask>"
                 "<grassmask>islegrass.dds</grassmask><cluttermask>islerocks.dds</cluttermask>")
            + '<trees name="isletrees.dds"><redclamp>0</redclamp><redweight>0</redweight>'
              '<redtypeint>%d</redtypeint></trees>' % ISLE_TREE
            + '<grass name="islegrass.dds"><redclamp>0</redclamp><redweight>0</redweight>'
              '<redtypeint>0</redtypeint><redscale>1.5</redscale></grass>'
            + '<objectclutter name="islerocks.dds"><redclamp>0</redclamp><redweight>0</redweight>'
              '<redparams>45</redparams><redtypestring>scenrock</redtypestring></objectclutter>'),
        "scenarios/terrain/isle/isletrees.dds": dxt1(solid_blocks(4, WHITE), 8),
        "scenarios/terrain/isle/islegrass.dds": dxt1(solid_blocks(4, WHITE), 8),
        "scenarios/terrain/isle/isleblend.dds": rgba_dds(4, 4, (0, 0, 0, 255)),
        "scenarios/terrain/isle/islerocks.dds": dxt1(solid_blocks(4, WHITE), 8),
        "scenarios/terrain/isle/layer0.tga": tga(4, 4, (40, 150, 60)),
        "scenarios/terrain/isle/layer1.tga": tga(4, 4, (120, 80, 40)),
        "scenarios/terrain/isle/layer2.tga": tga(4, 4, (130, 130, 130)),
        "scenrock.mdl": box_model("scenrock", 1.0, 1.0, "scenbarn.tga"),
        "isle.mdl": tile_model("isle", 1000.0, "isle.tga"),
        "isle.tga": tga(8, 8, (40, 150, 60)),
        "scenbarn.mdl": box_model("scenbarn", BARN_HALF, BARN_HEIGHT, "scenbarn.tga"),
        "scenbarn.tga": tga(8, 8, (220, 30, 30)),
    }


def fixture_files():
    """A scenario of every kind of file for the unit tests: "campaign/one.xml" with its index of
    two scripts, its rules and a three-folder terrain chain islandB, islandA, base."""
    return {
        "languages/english/campaign/one.xml": content([
            ("name", "one"), ("rules", "campaign.one"), ("terrain", "islandB"), ("offset", "10,20"),
            ("hour", "6"), ("weather", "3"), ("greeting", "hello"), ("enemyicons", "TRUE")]),
        "languages/english/campaign/index.xml": content([
            ("include", "scenarios/campaign/first.lua"), ("include", "scenarios/campaign/second.lua")]),
        "languages/english/campaign/plain.xml": content([("name", "plain"), ("rules", "plain")]),
        "scenarios/rules/campaign/one.lua": b"order = (order or '') .. 'rules;'\n"
                                            b"options = ''\n"
                                            b"function onset(self, n, v) options = options .. n .. '=' .. v .. ';' return 1 end\n"
                                            b"tm:AddHandler(tutorial.TUT_EVENT_SET, 'onset', '')\n",
        "scenarios/rules/plain.lua": b"order = (order or '') .. 'plain;'\n",
        "scenarios/campaign/first.lua": b"order = (order or '') .. 'first;'\n",
        "scenarios/campaign/second.lua": b"order = (order or '') .. 'second;'\n",
        "scenarios/terrain/islandB/parent.txt": b"islandA\n",
        "scenarios/terrain/islandA/parent.txt": b"base\n",
        "scenarios/terrain/base/only_base.txt": b"base\n",
        "islandA.mdl": tile_model("islandA", 100.0, "isle.tga"),
        "scenbarn.mdl": box_model("scenbarn", BARN_HALF, BARN_HEIGHT, "scenbarn.tga"),
    }


# ---- scenario terrains: "exposed.xml", DDS masks, blend textures and layer images

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PIXELFORMAT, DDSD_LINEARSIZE, DDSD_PITCH = 1, 2, 4, 0x1000, 0x80000, 8
DDPF_ALPHAPIXELS, DDPF_FOURCC, DDPF_RGB = 1, 4, 0x40
DDSCAPS_TEXTURE = 0x1000


def dds_header(width, height, flags, pitch, pixel_format):
    """The 128 bytes before the pixels: magic, the 124-byte surface description, its 32-byte pixel
    format inside."""
    return (b"DDS " + struct.pack("<7I", 124, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | flags,
                                  height, width, pitch, 0, 0)
            + b"\0" * 44 + pixel_format + struct.pack("<5I", DDSCAPS_TEXTURE, 0, 0, 0, 0))


def dxt1(blocks, width, height=None):
    """A DXT1 image without mipmaps from 8-byte blocks (c0, c1, 32 index bits), stored row by row
    from the top; width x height texels (the block count need not match: surplus is kept)."""
    height = width if height is None else height
    data = b"".join(struct.pack("<HHI", c0, c1, bits) for c0, c1, bits in blocks)
    pf = struct.pack("<2I4s5I", 32, DDPF_FOURCC, b"DXT1", 0, 0, 0, 0, 0)
    return dds_header(width, height, DDSD_LINEARSIZE, len(data), pf) + data


def rgba_dds(width, height, rgba):
    """An uncompressed 32-bit DDS (A8R8G8B8: bytes blue, green, red, alpha), one colour."""
    r, g, b, a = rgba
    pf = struct.pack("<2I4s5I", 32, DDPF_RGB | DDPF_ALPHAPIXELS, b"\0\0\0\0", 32, 0x00FF0000, 0x0000FF00,
                     0x000000FF, 0xFF000000)
    return dds_header(width, height, DDSD_PITCH, width * 4, pf) + bytes([b, g, r, a]) * (width * height)


def a1r5g5b5(r, g, b, a=1):
    return (a << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)


WHITE = a1r5g5b5(255, 255, 255)


def solid_blocks(count, word):
    """Blocks whose every texel is the word (index 0 everywhere)."""
    return [(word, 0, 0)] * count


def pattern_blocks(n):
    """n x n blocks of varied colours and indices: the golden scatter's mask."""
    words = [a1r5g5b5(255, 0, 0), a1r5g5b5(0, 255, 0), a1r5g5b5(0, 0, 255), WHITE, 0x7C00, 0x001F]
    out = []
    for i in range(n * n):
        c0, c1 = words[i % len(words)], words[(i * 5 + 1) % len(words)]
        out.append((c0, c1, (i * 0x9E3779B1) & 0xFFFFFFFF))
    return out


def exposed(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<exposed>%s</exposed>\n' % body).encode()


LAYERS = ("mud", "grass", "rock", "sand", "snow")


def tile(name, masks, extra=""):
    """A "terraintile" with blend masks of (file, layer count) and the layer materials of LAYERS."""
    body = "<shader>terrain</shader>"
    for blend, layers in masks:
        body += '<blendmask name="%s">' % blend
        for k in range(layers):
            body += '<layer%d name="layer%d.tga"/><material>%s</material><multitexture>%d</multitexture>' % (
                k, k, LAYERS[k], 100 * (k + 1) + len(body) % 7)
        body += "</blendmask>"
    return '<terraintile name="%s">%s%s</terraintile>' % (name, body, extra)


SCATTER = (
    tile("maintile", [("blendb3.dds", 3)],
         "<treemask>trees_all.dds</treemask><grassmask>grass64.dds</grassmask>"
         "<cluttermask>clutter255.dds</cluttermask><cluttermask>rocks.dds</cluttermask>")
    + tile("golden", [("blendb3.dds", 3)],
           "<treemask>golden.dds</treemask><grassmask>golden.dds</grassmask><cluttermask>goldenc.dds</cluttermask>")
    + tile("mip", [("blendb3.dds", 1)], "<treemask>mip.dds</treemask>")
    + tile("tiny", [("blendb3.dds", 1)], "<treemask>tiny.dds</treemask><grassmask>tiny.dds</grassmask>")
    + tile("three", [("blendr.dds", 1), ("blendg.dds", 1), ("blendeq.dds", 1)])
    + "".join(tile("g_" + name[:-4], [(name, 4)]) for name in ("blendb3.dds", "blendeq.dds", "blendr.dds", "blendg.dds",
                                                                  "blendbmax.dds", "blenda.dds", "blendgt.dds"))
    + '<trees name="trees_all.dds"><redtypeint>4 5</redtypeint><greentypeint>6</greentypeint>'
      '<bluetypeint>7 8 9</bluetypeint></trees>'
    + '<trees name="golden.dds"><redweight>1</redweight><greenweight>2</greenweight><blueweight>-1</blueweight>'
      '<redclamp>100</redclamp><redtypeint>1 2 3</redtypeint><greentypeint>4</greentypeint>'
      '<bluetypeint>5</bluetypeint></trees>'
    + '<trees name="mip.dds"><redtypeint>1</redtypeint></trees>'
    + '<trees name="tiny.dds"><redtypeint>1</redtypeint></trees>'
    + '<grass name="grass64.dds"><redweight>32766</redweight><greenweight>32767</greenweight>'
      '<blueweight>32767</blueweight><redtypeint>2</redtypeint><grnscale>2.5</grnscale></grass>'
    + '<grass name="golden.dds"><redweight>40</redweight><greenweight>40</greenweight><blueweight>40</blueweight>'
      '<redtypeint>1</redtypeint><greentypeint>2 3</greentypeint><bluetypeint>4</bluetypeint>'
      '<redscale>1.5</redscale></grass>'
    + '<grass name="tiny.dds"><redtypeint>1</redtypeint></grass>'
    + '<objectclutter name="clutter255.dds"><redtypestring>rock1</redtypestring></objectclutter>'
    + '<objectclutter name="rocks.dds"><redclamp>0</redclamp><grnclamp>0</grnclamp><bluclamp>0</bluclamp>'
      '<redweight>0</redweight><greenweight>0</greenweight><blueweight>0</blueweight>'
      '<redparams>30</redparams><greenparams>30 45</greenparams>'
      '<redtypestring>rock1  rock2</redtypestring><greentypestring>rock1</greentypestring></objectclutter>'
    + '<objectclutter name="goldenc.dds"><redclamp>0</redclamp><redweight>3</redweight>'
      '<redparams>10</redparams><redtypestring>rock1 nosuchmodel</redtypestring></objectclutter>'
    + '<fogparams><start>100</start><end>900.5</end><fogcolor>10 20 30 40</fogcolor></fogparams>'
)

BLENDS = {
    # name: RGBA of every texel
    "blendb3.dds": (204, 10, 230, 0),   # red 0.8, blue 0.9
    "blendeq.dds": (128, 128, 128, 128),
    "blendr.dds": (200, 100, 50, 20),
    "blendg.dds": (100, 200, 50, 20),
    "blendbmax.dds": (100, 50, 180, 20),
    "blenda.dds": (10, 20, 30, 180),
    "blendgt.dds": (10, 240, 30, 0),
}

# Reader cases, each a terrain folder of its own: (folder, body).
VARIANTS = {
    "expo_defaults": "<trees/><grass/><objectclutter/>" + tile("plain", [("b.dds", 0)]),
    "expo_outside": '<blendmask name="stray.dds"><layer0 name="x.tga"/></blendmask>'
                    + '<terraintile name="t"><shader>s</shader></terraintile>',
    "expo_layers": '<terraintile name="t"><material>before</material><blendmask name="a.dds">'
                   '<material>first</material><layer0 name="l0.tga"/><layer1 name="l1.tga"/><layer2 name="l2.tga"/>'
                   '<material>rock</material><multitexture>64.5</multitexture></blendmask>'
                   '<trees name="nested"/><shader>ignored</shader></terraintile>',
    "expo_fogunset": "<fogparams><fogcolor>129 105 103 255</fogcolor><start>5</start></fogparams>",
    "expo_fogshort": "<fogparams><fogcolor>1 2 3</fogcolor></fogparams>",
    "expo_startout": "<trees/><start>7</start><objectclutter/><start>8</start><fogparams/><end>9</end>",
    # Tile values inside nested sections belong to those sections, not to the tile.
    "expo_nested": '<terraintile name="t"><trees name="a"><treemask>no</treemask></trees>'
                   '<grass name="b"><grassmask>no</grassmask></grass>'
                   '<objectclutter name="c"><splatmask>no</splatmask></objectclutter></terraintile>',
    "expo_replace": '<trees><redweight>1</redweight></trees><trees><redweight>2</redweight></trees>',
}

ENTITIES = ('<?xml version="1.0"?>\n<!DOCTYPE exposed [<!ENTITY a "aaaaaaaaaa">'
            + "".join('<!ENTITY %s "%s">' % (chr(98 + i), ("&%s;" % chr(97 + i)) * 10) for i in range(8))
            + ']>\n<exposed><terraintile name="t"><shader>&i;</shader></terraintile></exposed>\n')


def terrain_files():
    base = "scenarios/terrain/"
    files = {base + "expo/exposed.xml": exposed(SCATTER),
             base + "expo/trees_all.dds": dxt1(solid_blocks(16, WHITE), 16),
             base + "expo/clutter255.dds": dxt1(solid_blocks(16, WHITE), 16),
             base + "expo/rocks.dds": dxt1(solid_blocks(4, WHITE), 8),
             base + "expo/grass64.dds": dxt1(solid_blocks(256, WHITE), 64),
             base + "expo/golden.dds": dxt1(pattern_blocks(8), 32),
             base + "expo/goldenc.dds": dxt1(pattern_blocks(4)[::-1], 16),
             # 16 x 16 with two mip levels: 16 + 4 + 1 blocks, laid out 4 a row.
             base + "expo/mip.dds": dxt1(solid_blocks(21, WHITE), 16),
             base + "expo/tiny.dds": dxt1([], 4)[:-0 or None] + b"\x01\x02\x03"}
    for name, rgba in BLENDS.items():
        files[base + "expo/" + name] = rgba_dds(4, 4, rgba)
    for k, rgb in enumerate(((120, 80, 40), (40, 160, 40), (130, 130, 130))):
        files[base + "expo/layer%d.tga" % k] = tga(4, 4, rgb)
    for folder, body in VARIANTS.items():
        files[base + folder + "/exposed.xml"] = exposed(body)
    files[base + "expo_entities/exposed.xml"] = ENTITIES.encode()
    files["exposedtile.mdl"] = tile_model("exposedtile", 400.0, "isle.tga")
    files["rock1.mdl"] = box_model("rock1", 1.0, 1.0, "isle.tga")
    files["isle.tga"] = tga(8, 8, (40, 150, 60))
    return files


def write(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path) or folder, exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def main(argv):
    makers = {"data": data_files, "fixtures": fixture_files, "terrain": terrain_files}
    if len(argv) != 3 or argv[1] not in makers:
        sys.stderr.write(__doc__)
        return 2
    write(argv[2], makers[argv[1]]())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
