#!/usr/bin/env python3
"""Writes ATF tree files for the tree kit's tests, from the format's byte layout alone.

    atf_writer.py <out-dir>
    atf_writer.py --bench <file>    one main block with 64 branch levels and 256 leaf maps
    atf_writer.py --broadleaf <file>  the three-level broadleaf model with leaves
    atf_writer.py --kitchen-sink-big <file>  every section, about 1 MB, in the order a save writes

Writes <out-dir>/*.atf and <out-dir>/manifest.json. The manifest names, for each file, whether
it loads, whether saving it gives its bytes back (or, "saves_as", another file's), whether it is
read under texture flip, and the values a load must show (the form tools/treedump prints).
"kitchen_sink.atf" holds every section, in another order than a save's; "full.atf" is what its
save must give. Its "blocks" name lone engine LOD blocks (9005 .. 9006, *.blk) with
the values they carry, or the message reading them must raise. Its "winds" name wind definition
texts (wind_*.ini: the twelve groups in any order, both gust forms, groups missing, repeated or
unreadable) with whether they load and the settings loading them gives (oscillators in the
setter's order: low angle, high angle, low speed, high speed). Little-endian throughout: int and float 4 bytes, bool 1 byte, string an
int length then its bytes, vector three floats, curve a string in the curve text form.
"""

import json
import os
import struct
import sys

FORMAT = b"__ArbAtf_02_"


class Stream:
    def __init__(self):
        self.data = bytearray()

    def i(self, v):
        self.data += struct.pack("<i", v)
        return self

    def f(self, v):
        self.data += struct.pack("<f", v)
        return self

    def b(self, v):
        self.data += bytes([v])
        return self

    def s(self, text):
        raw = text.encode("latin-1") if isinstance(text, str) else text
        self.i(len(raw))
        self.data += raw
        return self

    def v(self, xyz):
        for c in xyz:
            self.f(c)
        return self

    def raw(self, bytes_):
        self.data += bytes_
        return self


def curve_text(c):
    """The curve text form: "%g" numbers, one point a line, an empty line before the brace."""
    out = "BezierSpline %g %g %g\n{\n\t%d\n" % (c["min"], c["max"], c["variance"], len(c["points"]))
    for p in c["points"]:
        out += "\t%g %g %g %g %g\n" % tuple(p)
    return out + "\n}\n"


def curve(lo, hi, var, points):
    return {"min": lo, "max": hi, "variance": var, "points": points}


CONSTANT = curve(0, 1, 0, [[0, 1, 1, 0, 0.25], [1, 1, 1, 0, 0.25]])
RAMP = curve(2, 4, 0.5, [[0, 0, 1, 0, 0.25], [0.5, 0.5, 1, 0, 0.125], [1, 1, 1, 0, 0.25]])
EMPTY = curve(0, 1, 0, [])


def branch_level(k):
    """A general branch block's values (k varies them between levels)."""
    curves = {}
    for t in range(6000, 6008):
        curves[str(t)] = RAMP if (t + k) % 2 else CONSTANT
    curves["6017"] = EMPTY if k else RAMP
    return {
        "curves": curves,
        "sides": 5 + k,
        "segments": 4 + k,
        "first_child": 0.25,
        "last_child": 0.75,
        "child_frequency": 1.5 + k,
        "u_scale": 2.0,
        "v_scale": 0.5,
        "u_absolute": False,
        "v_absolute": True,
    }


def write_general_branch(s, lv):
    for t in range(6000, 6008):
        s.i(t).s(curve_text(lv["curves"][str(t)]))
    s.i(6008).i(lv["sides"]).i(6009).i(lv["segments"])
    s.i(6010).f(lv["first_child"]).i(6011).f(lv["last_child"]).i(6012).f(lv["child_frequency"])
    s.i(6013).f(lv["u_scale"]).i(6014).f(lv["v_scale"])
    s.i(6015).b(lv["u_absolute"]).i(6016).b(lv["v_absolute"])
    s.i(6017).s(curve_text(lv["curves"]["6017"]))


# Supplemental branch fields in written order: (token, kind, value).
SUPPLEMENTAL = [
    (15003, "f", 12.5), (15002, "b", True), (16002, "f", 1.25), (16003, "i", 3),
    (16004, "f", 0.75), (16005, "f", 45.0), (16006, "f", 5.0), (16007, "f", 2.0),
    (16008, "f", 0.625), (16009, "f", 0.125), (16010, "f", 0.5), (16011, "f", 0.25),
    (16012, "f", 1.5), (26004, "f", 0.5), (26015, "f", 20.0), (26016, "f", 4.0),
    (26017, "f", 0.25), (26005, "f", 0.5), (26006, "f", 0.75), (26007, "f", 0.125),
    (26008, "i", 2), (26009, "b", True), (26010, "f", 0.5), (26011, "f", 15.0),
    (26012, "i", 3), (26013, "c", RAMP), (26014, "c", CONSTANT), (26018, "c", RAMP),
    (26019, "c", CONSTANT), (26020, "c", RAMP), (26022, "c", CONSTANT), (26021, "f", 0.5),
    (26023, "b", True),
]


def write_value(s, kind, value):
    {"f": s.f, "i": s.i, "b": s.b}.get(kind, lambda v: s.s(curve_text(v)))(value)


LEAF = {
    "alternate_threshold": -0.5, "ancestor_depth": 2, "alternate_probability": 0.25,
    "darkening": False, "darkening_strength": 0.5, "spacing_tolerance": 0.75, "placement_test": 1,
    "maps": [
        {"alternate": False, "color": [0.5, 0.75, 0.25], "color_variance": 0.125,
         "texture": "leaf_oak.tga", "origin": [0.5, 0.0, 0.0], "relative_size": [0.25, 0.5, 0.0],
         "size": [8.0, 16.0, 0.0]},
        {"alternate": True, "color": [1.0, 1.0, 1.0], "color_variance": 0.0,
         "texture": "leaf_alt.tga", "origin": [0.25, 1.0, 0.0], "relative_size": [0.0, 0.5, 0.0],
         "size": [4.0, 4.0, 0.0]},
    ],
}

WIND = {"parameters": [0.25, 0.75, 0.5], "range": [-10.0, 30.0, 3.0], "strength": 0.5}

GENERAL = {"branch_texture": "bark_oak.tga", "far_lod": 1500.0, "near_lod": 150.0, "seed": 77,
           "size": 40.0, "size_variance": 5.0}


def write_leaf(s, leaf):
    s.i(1004)
    s.i(3000).f(leaf["alternate_threshold"]).i(3001).i(leaf["ancestor_depth"])
    s.i(3002).f(leaf["alternate_probability"]).i(3003).b(0).i(3004).f(-1.0)
    s.i(3009).b(leaf["darkening"]).i(3010).f(leaf["darkening_strength"])
    s.i(3005).f(-1.0).i(3006).b(0)
    s.i(3007).f(leaf["spacing_tolerance"]).i(3008).i(leaf["placement_test"])
    s.i(1009).i(1006).i(len(leaf["maps"]))
    for m in leaf["maps"]:
        s.i(1007).i(4000).b(m["alternate"]).i(4001).v(m["color"]).i(4002).f(m["color_variance"])
        s.i(4003).s(m["texture"]).i(4004).v(m["origin"]).i(4005).v(m["relative_size"])
        s.i(4006).v(m["size"])
        x, y = m["relative_size"][0], m["relative_size"][1]
        ratio = struct.unpack("<f", struct.pack("<f", y / x))[0] if x > 0 else 1.0
        s.i(4007).f(ratio).i(1008)
    s.i(1010).i(1005)


def write_wind(s, wind):
    s.i(1011).i(5000).v([0, 0, 0]).i(5001).v([0, 0, 0]).i(5002).v(wind["range"])
    s.i(5003).v([0, 0, 0]).i(5004).v(wind["parameters"]).i(5005).f(wind["strength"]).i(5006).b(0)
    s.i(1012)


def write_main(s, general, levels, leaf, wind):
    s.i(1000).s(FORMAT).i(1002)
    s.i(2000).s(general["branch_texture"]).i(2001).f(general["far_lod"]).i(2002).b(0)
    s.i(2003).f(general["near_lod"]).i(2005).i(general["seed"]).i(2006).f(general["size"])
    s.i(2004).i(0).i(2007).f(general["size_variance"])
    s.i(1014).i(len(levels))
    for lv in levels:
        s.i(1016)
        write_general_branch(s, lv)
        s.i(1017)
    s.i(1015).i(1003)
    write_leaf(s, leaf)
    write_wind(s, wind)
    s.i(1001)


def write_billboard_leaf(s, leaf):
    """One leaf record, 7004 .. 7005, fields in the written order."""
    s.i(7004).i(7006).i(leaf["color"]).i(0).i(7007).b(leaf["rocking_group"]).i(7008).b(leaf["brightness"])
    s.i(7010).v(leaf["normal"]).i(7011).b(leaf["slot"]).i(7012).b(leaf["weight_byte"])
    s.i(7013).i(leaf["wind_group"]).i(7015).v(leaf["position"]).i(7016).f(0.0).i(7005)


def billboard_leaf(k, slot):
    return {"color": 0x7F102030 + k, "rocking_group": k % 3, "brightness": 100 + k, "normal": [0.0, 0.0, 1.0],
            "slot": slot, "weight_byte": 51 * (k % 6), "wind_group": k, "position": [k * 1.5, -k, 2.0 * k]}


def write_leaf_lods(s, count, levels):
    """The leaf LOD block after the main block: 7000, count, levels of leaf records, 7001."""
    s.i(7000).i(count)
    for level in levels:
        s.i(7002)
        for leaf in level:
            write_billboard_leaf(s, leaf)
        s.i(7003)
    s.i(7001)


def leaf_lod_values(leaf):
    """What a load keeps of a leaf record."""
    return {"position": leaf["position"], "slot": leaf["slot"], "brightness": leaf["brightness"],
            "rocking_group": leaf["rocking_group"], "color": leaf["color"], "wind_group": leaf["wind_group"],
            "weight_byte": leaf["weight_byte"]}


# Engine LOD fields in written order: (token, kind, value).
ENGINE_LOD = [(9007, "i", 4), (9008, "f", 0.25), (9010, "f", 0.5), (9011, "i", 3), (9012, "f", 0.75),
              (9013, "f", 0.125), (9014, "f", 0.0625)]


def engine_lod_block(fields):
    s = Stream().i(9005)
    for token, kind, value in fields:
        s.i(token)
        write_value(s, kind, value)
    return s.i(9006)


ROOT = {"root_level": 2, "position_min": 0.125, "position_max": 0.5, "frequency": 0.75}


def write_root_and_extras(s, extras):
    s.i(16013).i(extras["flare_seed"]).i(16014).f(extras["fade_hold"])
    s.i(21000).f(extras["rock_table_scale"]).i(21001).f(extras["flutter_table_scale"])
    s.i(22000).b(extras["secondary_weight_decay"])
    write_root(s)


EXTRAS = {"flare_seed": 9001, "fade_hold": 0.25, "rock_table_scale": 1.5,
          "flutter_table_scale": 0.5, "secondary_weight_decay": True}


def full_values():
    values = dict(GENERAL)
    values["branch_levels"] = [branch_level(0), branch_level(1), branch_level(2)]
    values["leaf"] = LEAF
    values["wind"] = WIND
    values.update(EXTRAS)
    root = dict(ROOT)
    root["general"] = branch_level(1)
    root["supplemental"] = {str(t): v for t, _, v in SUPPLEMENTAL}
    values["root_support"] = root
    return values


def main_block(general=GENERAL, levels=None, leaf=LEAF, wind=WIND):
    s = Stream()
    write_main(s, general, levels if levels is not None else [branch_level(0)], leaf, wind)
    return s


# ---------------------------------------------------------------------------------------------
# Supplemental sections, each from its byte layout: begin token, items, end token.

LOD_INFO = {"mode": 1, "transition": 0.125, "fade_exponent": 0.375, "leaf_size_increase": 0.75}


def write_lod(s, lod, engine=ENGINE_LOD):
    s.i(9000).i(9002).i(lod["mode"]).i(9003).f(lod["transition"]).i(9004).f(lod["fade_exponent"])
    s.i(9009).f(lod["leaf_size_increase"]).raw(engine_lod_block(engine).data).i(9001)


def write_wind_level(s, level):
    s.i(11000).i(11002).i(level).i(11001)


def flip_v(coords):
    return [-c if k % 2 else c for k, c in enumerate(coords)]


def write_coordinates(s, token, sets, flip=False):
    s.i(token).i(len(sets))
    for one in sets:
        for c in (flip_v(one) if flip else one):
            s.f(c)


TEX_COORDS = {
    "leaf": [[1.0, 1.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0], [0.5, 0.5, 0.25, 0.5, 0.25, 0.25, 0.5, 0.25]],
    "billboards": [[0.125 * k, 0.25, 0.0, 0.5, 0.75, 0.0, 1.0, -0.5] for k in range(3)],
    "fronds": [[0.0, 0.25, 0.5, 0.75, 1.0, 0.125, 0.375, 0.625]],
    "composite": "composite_oak.dds", "composite_path": "maps\\trees/composite_oak.dds",
    "horizontal": True, "second": False,
    "shadow": [0.5, 0.5, 0.25, 0.0, 0.0, 0.25, 0.75, 0.125],
}


def write_tex_coords(s, t, flip=False):
    """10000: leaf maps, billboard sets (v stored unflipped), frond maps."""
    s.i(10000)
    write_coordinates(s, 10002, t["leaf"])
    write_coordinates(s, 10003, t["billboards"], flip)
    write_coordinates(s, 10004, t["fronds"])
    s.i(10001)


FROND_PROFILE = curve(0, 1, 0, [[0, 0, 1, 0, 0.25], [0.5, 1, 1, 0, 0.125], [1, 0, 1, 0, 0.25]])
FROND_INFO = {"level": 2, "type": 0, "blades": 3, "profile": FROND_PROFILE, "segments": 5, "enabled": True,
              "lods": 3, "lod_start": 0.875, "lod_end": 0.125, "random_blend": 0.25, "large": 0.0625,
              "min_segments": 3, "min_profile": 2,
              "maps": [{"name": "palm_a.dds", "path": "maps\\fronds/palm_a.dds", "scale": 0.75, "factor": 1.25,
                        "min_angle": -10.0, "max_angle": 20.0},
                       {"name": "palm_b.dds", "path": "palm_b.dds", "scale": 0.5, "factor": 1.0,
                        "min_angle": 0.0, "max_angle": 0.0}]}
FROND_SUPPLEMENTAL = {"level": 1, "threshold": -0.5, "above": 0, "below": 2, "override": 4, "use": True}


def write_frond_info(s, f, saved=True):
    """13000 in the order a save writes it; the maps' names with their folders unless saved."""
    s.i(13000).i(13002).i(f["level"]).i(13003).i(f["type"]).i(13004).i(f["blades"])
    s.i(13005).s(curve_text(f["profile"])).i(13006).i(f["segments"]).i(13007).b(f["enabled"])
    s.i(13009).i(f["lods"]).i(13010).f(f["lod_start"]).i(13011).f(f["lod_end"]).i(13012).f(f["random_blend"])
    s.i(13013).f(f["large"]).i(14007).i(f["min_segments"]).i(14008).i(f["min_profile"])
    s.i(13008).i(len(f["maps"]))
    for m in f["maps"]:
        s.i(14000).i(14002).s(m["name"] if saved else m["path"]).i(14003).f(m["scale"]).i(14004).f(m["factor"])
        s.i(14005).f(m["min_angle"]).i(14006).f(m["max_angle"]).i(14001)
    s.i(13001)


def write_supplemental_frond(s, f):
    s.i(25000).i(25003).i(f["level"]).i(25002).f(f["threshold"]).i(25004).i(f["above"]).i(25005).i(f["below"])
    s.i(25006).i(f["override"]).i(25007).b(f["use"]).i(25001)


def write_tex_coord_extras(s, t, name):
    s.i(20000).i(20002).s(name).i(20003).b(t["horizontal"]).i(20004).b(t["second"]).i(20005)
    for c in t["shadow"]:
        s.f(c)
    s.i(20001)


COLLISION = [
    {"kind": 0, "position": [1.0, 2.0, 3.0], "dimensions": [0.5, 0.0, 0.0], "angles": [10.0, 0.0, -5.0]},
    {"kind": 1, "position": [0.0, 0.0, 4.0], "dimensions": [0.75, 8.0, 0.0], "angles": [0.0, 90.0, 0.0]},
    {"kind": 2, "position": [-1.0, 0.5, 0.0], "dimensions": [1.0, 2.0, 3.0], "angles": [45.0, 30.0, 15.0]},
]


def write_collision(s, objects):
    s.i(12000)
    for o in objects:
        s.i(12002 + o["kind"]).v(o["position"])
        for d in o["dimensions"][:o["kind"] + 1]:
            s.f(d)
    s.i(12001)


def write_collision_angles(s, objects):
    s.i(73000)
    for o in objects:
        s.i(73002).i(73004).f(o["angles"][0]).i(73005).f(o["angles"][1]).i(73006).f(o["angles"][2]).i(73003)
    s.i(73001)


FLARE_TOKENS = list(range(16002, 16013))


def flares(k):
    """Per level in token order: segment exponent, count, then nine floats."""
    return [1.5 + k, 2 + k, 0.75, 40.0, 5.0, 2.0, 0.625 + 0.125 * k, 0.125, 0.5, 0.25, 1.25]


def write_flares(s, levels):
    s.i(16000)
    for values in levels:
        for token, value in zip(FLARE_TOKENS, values):
            s.i(token)
            if token == 16003:
                s.i(value)
            else:
                s.f(value)
    s.i(16001)


def write_texture_controls(s, levels):
    """15000: per level 15002 random offset, 15003 twist."""
    s.i(15000)
    for random_offset, twist in levels:
        s.i(15002).b(random_offset).i(15003).f(twist)
    s.i(15001)


SHADOW = {"axes": [[1.0, 0.0, 0.0], [0.0, 0.0, 1.0], [0.0, 1.0, 0.0]], "texture": "shadow_oak.tga",
          "path": "textures/trees\\shadow_oak.tga"}


def write_shadow(s, axes, name):
    s.i(18000).i(18002).v(axes[0]).i(18003).v(axes[1]).i(18004).v(axes[2]).i(18005).s(name).i(18001)


def write_user_data(s, text):
    s.i(19000).i(19002).s(text).i(19001)


# Per branch level (26002 .. 26003), in written order.
BRANCH_EXTRA_TOKENS = [26004, 26015, 26016, 26017, 26005, 26006, 26007, 26008, 26009, 26010, 26011, 26012,
                       26013, 26014, 26018, 26019, 26020, 26022, 26021, 26023]
BRANCH_EXTRA_KINDS = dict((t, k) for t, k, _ in SUPPLEMENTAL if t >= 26000)


def branch_extras(k):
    values = dict((t, v) for t, _, v in SUPPLEMENTAL if t >= 26000)
    values[26004] = 0.25 * k
    values[26012] = 1 + k
    values[26022] = RAMP if k % 2 else CONSTANT
    return values


def write_branch_extras(s, levels):
    s.i(26000)
    for values in levels:
        s.i(26002)
        for token in BRANCH_EXTRA_TOKENS:
            s.i(token)
            write_value(s, BRANCH_EXTRA_KINDS[token], values[token])
        s.i(26003)
    s.i(26001)


FLOOR = {"enabled": True, "height": -2.5, "level": 2, "exponent": 1.5, "resistance": 0.75}
LEAF_NORMALS = {"switch": True, "angle": 22.5, "depth": 3}


def write_floor(s, f):
    s.i(27000).i(27002).b(f["enabled"]).i(27003).f(f["height"]).i(27004).i(f["level"])
    s.i(27005).f(f["exponent"]).i(27006).f(f["resistance"]).i(27001)


def write_leaf_normals(s, n):
    s.i(28000).i(28002).b(n["switch"]).i(28003).f(n["angle"]).i(28004).i(n["depth"]).i(28001)


def write_cluster(s, level):
    s.i(29000).i(29002).i(level).i(29001)


# Shader support values 1 to 8; 30002..30007 carry values 1..6, 30008 value 8, 30009 value 7.
SHADER = [0.25, 0.5, 0.75, 1.25, 1.5, 1.75, 2.25, 2.5]

# Section 8000: three methods, three materials (13 floats), adjustment and style.
LIGHTING = {"branch_method": 1, "branch_material": [0.5 + k / 16 for k in range(13)],
            "leaf_method": 1, "leaf_material": [0.25 + k / 32 for k in range(13)],
            "leaf_adjustment": 0.375, "static_style": 3, "frond_method": 0,
            "frond_material": [1.0 - k / 64 for k in range(13)]}
LIGHTING_FIELDS = [(8002, "i", "branch_method"), (8003, "m", "branch_material"), (8004, "i", "leaf_method"),
                   (8005, "m", "leaf_material"), (8006, "f", "leaf_adjustment"), (8007, "i", "static_style"),
                   (8008, "i", "frond_method"), (8009, "m", "frond_material")]


def write_lighting(s, lighting, order=None):
    """8000 .. 8001 with the fields in order (indexes into LIGHTING_FIELDS, repeats allowed; a
    field may be given as (index, value) to write another value)."""
    s.i(8000)
    for item in (order if order is not None else range(len(LIGHTING_FIELDS))):
        k, value = item if isinstance(item, tuple) else (item, None)
        token, kind, key = LIGHTING_FIELDS[k]
        value = lighting[key] if value is None else value
        s.i(token)
        if kind == "i":
            s.i(value)
        elif kind == "f":
            s.f(value)
        else:
            for x in value:
                s.f(x)
    s.i(8001)


def write_shader_support(s, v):
    s.i(30000)
    for k in range(6):
        s.i(30002 + k).f(v[k])
    s.i(30008).f(v[7]).i(30009).f(v[6]).i(30001)


# Texture coordinate controls of one layer in written order (token, kind, name).
LAYER_FIELDS = [(50004, "f", "u_scale"), (50005, "f", "v_scale"), (50006, "b", "u_absolute"),
                (50007, "b", "v_absolute"), (50009, "b", "random_offset"), (50008, "f", "twist"),
                (50010, "f", "v_offset"), (50017, "f", "u_offset"), (50011, "b", "u_window"),
                (50012, "b", "v_window"), (50013, "f", "u_start"), (50014, "f", "u_end"),
                (50015, "f", "v_start"), (50016, "f", "v_end"), (50018, "b", "copy")]


def layer(level, k):
    """Layer 0 shares its scales, switches, offset switch and twist with the general block
    (6013 .. 6016) and 15000 / 40007, so it carries their values."""
    if k == 0:
        return {"u_scale": 2.0, "v_scale": 0.5, "u_absolute": False, "v_absolute": True, "random_offset": True,
                "twist": 12.5, "v_offset": 0.5, "u_offset": 0.25 * level, "u_window": True, "v_window": False,
                "u_start": 0.125, "u_end": 0.625, "v_start": 0.0, "v_end": 1.0, "copy": True}
    return {"u_scale": 1.0 + k, "v_scale": 0.5 + 0.25 * level, "u_absolute": k % 2 == 0, "v_absolute": k == 3,
            "random_offset": k == 1, "twist": 0.125 * k, "v_offset": 0.25, "u_offset": 0.125 * level,
            "u_window": k == 2, "v_window": k == 5, "u_start": 0.25, "u_end": 0.75, "v_start": 0.125,
            "v_end": 0.875, "copy": k == 6}


def write_layers(s, groups):
    """50000: per group (each branch level, then the root support) seven layers."""
    s.i(50000)
    for layers in groups:
        for lay in layers:
            s.i(50002)
            for token, kind, name in LAYER_FIELDS:
                s.i(token)
                write_value(s, kind, lay[name])
            s.i(50003)
    s.i(50001)


def collection(names):
    return list(names) + [""] * (7 - len(names))


MAP_BANK = {
    "branch": collection(["bark_oak.dds", "bark_detail.dds", "bark_normal.dds"]),
    "leaf_sets": [collection(["leaf_oak.dds", "", "leaf_oak_n.dds"]), collection(["leaf_alt.dds"])],
    "frond_sets": [collection(["frond_a.dds"]), collection(["frond_b.dds", "", "", "", "", "", "frond_b_u2.dds"])],
    "composite": collection(["composite_oak.dds", "", "composite_n.dds"]),
    "billboard": collection(["bb_oak.dds", "bb_detail.dds", "bb_n.dds", "", "bb_spec.dds"]),
    "self_shadow": "shadow_oak.tga",
}


def write_collection(s, names):
    s.i(70000)
    for k, name in enumerate(names):
        s.i(70002 + k).s(name)
    s.i(70001)


def write_map_bank(s, bank):
    s.i(60000).i(60002)
    write_collection(s, bank["branch"])
    s.i(60003).i(60007).i(len(bank["leaf_sets"]))
    for names in bank["leaf_sets"]:
        write_collection(s, names)
    s.i(60004).i(60008).i(len(bank["frond_sets"]))
    for names in bank["frond_sets"]:
        write_collection(s, names)
    s.i(60005)
    write_collection(s, bank["composite"])
    s.i(60009)
    write_collection(s, bank["billboard"])
    s.i(60006).s(bank["self_shadow"]).i(60001)


def mesh_vertex(k):
    return {"position": [k, 0.5 * k, -1.0], "normal": [0.0, 0.0, 1.0], "frame1": [1.0, 0.0, 0.0],
            "frame2": [0.0, 1.0, 0.0], "uv": [0.25 * k, 1.0 - 0.25 * k]}


MESHES = [
    {"name": "leaf_card", "vertices": [mesh_vertex(k) for k in range(4)], "indices": [0, 1, 2, 2, 1, 3]},
    {"name": "", "vertices": [], "indices": []},
    {"name": "leaf_tri", "vertices": [mesh_vertex(k) for k in range(3)], "indices": [0, 1, 2]},
]


def write_meshes(s, meshes, count=None):
    s.i(71000).i(71001).i(len(meshes) if count is None else count)
    for m in meshes:
        s.i(71002).i(71003).s(m["name"]).i(71004).i(len(m["vertices"]))
        for v in m["vertices"]:
            s.i(71005).i(71006).v(v["position"]).i(71007).v(v["normal"]).i(71008).v(v["frame1"])
            s.i(71009).v(v["frame2"]).i(71010).f(v["uv"][0]).f(v["uv"][1]).i(71011)
        s.i(71012).i(len(m["indices"]))
        for index in m["indices"]:
            s.i(71013).i(index)
        s.i(71014)
    s.i(71015)


LEAF_MESHES = [{"uses_mesh": True, "mesh_index": 2, "placement": [0.5, -0.25]},
               {"uses_mesh": False, "mesh_index": 0, "placement": [0.0, 1.5]}]


def write_leaf_meshes(s, entries):
    s.i(72000)
    for e in entries:
        s.i(7000).i(72001).b(e["uses_mesh"]).i(72003).i(e["mesh_index"]).i(72005).f(e["placement"][0])
        s.i(72006).f(e["placement"][1]).i(7001)
    s.i(72004)


def write_rotation(s, degrees):
    s.i(74000).i(74002).f(degrees).i(74001)


GEOMETRY_OPTIONS = {"branch_value": 0x80000001, "frond_value": 7, "frond_flag": True, "alpha_offset": 0.125}


def write_geometry_options(s, g):
    s.i(75000).raw(struct.pack("<iI", 75002, g["branch_value"])).raw(struct.pack("<iI", 75003, g["frond_value"]))
    s.i(75004).b(g["frond_flag"]).i(75005).f(g["alpha_offset"]).i(75001)


def write_seams(s, levels):
    s.i(23000)
    for a, b in levels:
        s.i(23002).f(a).i(23003).f(b)
    s.i(23001)


def write_leaf_placement(s, value, count):
    s.i(24000).i(24002).f(value).i(24003).i(count).i(24001)


def write_root(s):
    s.i(40000).i(40002).i(ROOT["root_level"]).i(40003).f(ROOT["position_min"])
    s.i(40004).f(ROOT["position_max"]).i(40005).f(ROOT["frequency"])
    s.i(40006).i(1016)
    write_general_branch(s, branch_level(1))
    s.i(1017).i(40007)
    for token, kind, value in SUPPLEMENTAL:
        s.i(token)
        write_value(s, kind, value)
    s.i(40008).i(40001)


KS_LEVELS = 3
KS_WIND_LEVEL = 2
KS_FLARE_SEED = 9001
KS_CLUSTER = 1
KS_ROTATION = 22.5
KS_USER = "kitchen sink: every section"


def ks_groups():
    """Layers of every branch level and then the root support."""
    return [[layer(level, k) for k in range(7)] for level in range(KS_LEVELS + 1)]


# The sections a save writes only when the tree has their data, by what the tree lacks.
OPTIONAL_SECTIONS = {"tex_coords": (10000, 20000), "collision": (12000, 73000), "shadow": (18000,),
                     "user_data": (19000,)}


def kitchen_sink_saved(flip=False, omit=()):
    """Every section a save writes, in the save order, with the values of the kitchen sink; the
    optional sections of `omit` (keys of OPTIONAL_SECTIONS) left out, as a tree without them saves."""
    s = main_block(levels=[branch_level(k) for k in range(KS_LEVELS)])
    groups = ks_groups()
    write_lighting(s, LIGHTING)
    write_lod(s, LOD_INFO)
    write_wind_level(s, KS_WIND_LEVEL)
    if "tex_coords" not in omit:
        write_tex_coords(s, TEX_COORDS, flip)
    if "collision" not in omit:
        write_collision(s, COLLISION)
    write_frond_info(s, FROND_INFO)
    # 15000 carries layer 0 of each level as 50000 leaves it.
    write_texture_controls(s, [(groups[k][0]["random_offset"], groups[k][0]["twist"]) for k in range(KS_LEVELS)])
    write_flares(s, [flares(k) for k in range(KS_LEVELS)])
    s.i(16013).i(KS_FLARE_SEED).i(16014).f(EXTRAS["fade_hold"])
    if "shadow" not in omit:
        write_shadow(s, SHADOW["axes"], SHADOW["texture"])
    if "user_data" not in omit:
        write_user_data(s, KS_USER)
    if "tex_coords" not in omit:
        write_tex_coord_extras(s, TEX_COORDS, TEX_COORDS["composite"])
    s.i(21000).f(EXTRAS["rock_table_scale"]).i(21001).f(EXTRAS["flutter_table_scale"])
    s.i(22000).b(EXTRAS["secondary_weight_decay"])
    write_supplemental_frond(s, FROND_SUPPLEMENTAL)
    write_branch_extras(s, [branch_extras(k) for k in range(KS_LEVELS)])
    write_floor(s, FLOOR)
    write_leaf_normals(s, LEAF_NORMALS)
    write_cluster(s, KS_CLUSTER)
    write_shader_support(s, SHADER)
    write_root(s)
    write_layers(s, groups)
    write_map_bank(s, MAP_BANK)
    write_meshes(s, MESHES)
    write_leaf_meshes(s, LEAF_MESHES)
    if "collision" not in omit:
        write_collision_angles(s, COLLISION)
    write_rotation(s, KS_ROTATION)
    write_geometry_options(s, GEOMETRY_OPTIONS)
    return s


def kitchen_sink():
    """The same values in another order, with folder names, a 15000 that 50000 overrides, and
    the sections a save drops (7000, 23000, 24000)."""
    s = main_block(levels=[branch_level(k) for k in range(KS_LEVELS)])
    write_leaf_lods(s, 3, [[billboard_leaf(0, 0), billboard_leaf(1, 1)], [billboard_leaf(2, 2)], []])
    groups = ks_groups()
    write_geometry_options(s, GEOMETRY_OPTIONS)
    write_rotation(s, KS_ROTATION)
    write_map_bank(s, MAP_BANK)
    write_texture_controls(s, [(False, 9.5)] * KS_LEVELS)
    write_layers(s, groups)
    write_leaf_meshes(s, LEAF_MESHES)
    write_meshes(s, MESHES, count=5)
    write_leaf_placement(s, 0.75, 4)
    write_seams(s, [(0.5, 0.25)] * KS_LEVELS)
    write_collision(s, COLLISION)
    write_collision_angles(s, COLLISION)
    write_tex_coords(s, TEX_COORDS)
    write_tex_coord_extras(s, TEX_COORDS, TEX_COORDS["composite_path"])
    write_shadow(s, SHADOW["axes"], SHADOW["path"])
    write_user_data(s, KS_USER)
    write_shader_support(s, SHADER)
    write_cluster(s, KS_CLUSTER)
    write_leaf_normals(s, LEAF_NORMALS)
    write_floor(s, FLOOR)
    write_branch_extras(s, [branch_extras(k) for k in range(KS_LEVELS)])
    s.i(22000).b(7).i(21001).f(EXTRAS["flutter_table_scale"]).i(21000).f(EXTRAS["rock_table_scale"])
    s.i(16014).f(EXTRAS["fade_hold"]).i(16013).i(KS_FLARE_SEED)
    write_flares(s, [flares(k) for k in range(KS_LEVELS)])
    write_root(s)
    write_wind_level(s, KS_WIND_LEVEL)
    # Fields in another order; the style and the leaf material first with other values, then again.
    write_lighting(s, LIGHTING, [(5, 9), (3, [0.0] * 13), 7, 6, 4, 3, 2, 1, 0, 5])
    write_lod(s, LOD_INFO)
    write_supplemental_frond(s, FROND_SUPPLEMENTAL)
    write_frond_info(s, FROND_INFO, saved=False)
    return s


def extras_values(k):
    return {str(t): v for t, v in branch_extras(k).items()}


def kitchen_sink_values(saved):
    """What treedump must show after loading the kitchen sink (saved: its saved form)."""
    v = full_values()
    groups = ks_groups()
    levels = []
    for k in range(KS_LEVELS):
        lv = branch_level(k)
        supplemental = extras_values(k)
        supplemental.update({str(t): x for t, x in zip(FLARE_TOKENS, flares(k))})
        supplemental["15002"] = groups[k][0]["random_offset"]
        supplemental["15003"] = groups[k][0]["twist"]
        lv["supplemental"] = supplemental
        lv["layers"] = groups[k]
        lv["light_seam"] = [1.0, 1.0] if saved else [0.5, 0.25]
        levels.append(lv)
    v["branch_levels"] = levels
    v["root_support"] = dict(v["root_support"], layers=groups[KS_LEVELS])
    v["flare_seed"] = KS_FLARE_SEED
    v["lod"] = dict(LOD_INFO, engine={str(t): x for t, _, x in ENGINE_LOD})
    v["wind_level"] = KS_WIND_LEVEL
    v["tex_coords"] = {k: TEX_COORDS[k] for k in ("leaf", "billboards", "fronds", "composite", "shadow")}
    v["horizontal_billboard"] = TEX_COORDS["horizontal"]
    v["second_billboard"] = TEX_COORDS["second"]
    v["collision"] = COLLISION
    v["shadow"] = {"axes": SHADOW["axes"], "texture": SHADOW["texture"]}
    v["user_data"] = KS_USER
    v["lighting_attributes"] = [SHADER[3], SHADER[0], SHADER[1], SHADER[2], SHADER[4], SHADER[5], SHADER[6],
                                SHADER[7]]
    v["floor"] = FLOOR
    v["leaf_normals"] = LEAF_NORMALS
    v["geometry_start_level"] = KS_CLUSTER
    v["initial_rotation"] = KS_ROTATION
    v["leaf_placement"] = [0.0, 0] if saved else [0.75, 4]
    v["map_bank"] = MAP_BANK
    v["meshes"] = MESHES
    v["leaf"] = dict(LEAF, maps=[dict(m, **e) for m, e in zip(LEAF["maps"], LEAF_MESHES)])
    v["geometry_options"] = GEOMETRY_OPTIONS
    v["frond_fade_lod_transitions"] = True
    v["lighting"] = LIGHTING
    if saved:
        v["leaf_lods"] = []
    else:
        v["leaf_lods"] = [[leaf_lod_values(billboard_leaf(0, 0)), leaf_lod_values(billboard_leaf(1, 1))],
                          [leaf_lod_values(billboard_leaf(2, 2))], []]
    v["leaf_lod_count"] = 3
    return v


def main(out):
    os.makedirs(out, exist_ok=True)
    files = {}

    def put(name, data, entry):
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(bytes(data))
        files[name] = entry

    # The main block with the inline values and the root support only.
    s = main_block(levels=[branch_level(0), branch_level(1), branch_level(2)])
    write_root_and_extras(s, EXTRAS)
    put("root_support.atf", s.data, {"loads": True, "round_trip": False, "values": full_values()})

    # Every section a save writes, in the order it writes them: saving gives the bytes back.
    put("full.atf", kitchen_sink_saved().data, {"loads": True, "round_trip": True, "values": kitchen_sink_values(True)})
    # The same file under texture flip: billboard v is negated in memory and again on saving.
    put("full_flipped.atf", kitchen_sink_saved().data,
        {"loads": True, "round_trip": True, "texture_flip": True,
         "values": {"tex_coords": {"billboards": [flip_v(b) for b in TEX_COORDS["billboards"]]}}})
    # A tree without the data of an optional section saves without it, the rest in the same order.
    for what in list(OPTIONAL_SECTIONS) + ["all"]:
        omit = tuple(OPTIONAL_SECTIONS) if what == "all" else (what,)
        put("full_without_%s.atf" % what, kitchen_sink_saved(omit=omit).data, {"loads": True, "round_trip": True})
    # Every section, read-only ones too, in another order: it saves as full.atf.
    put("kitchen_sink.atf", kitchen_sink().data,
        {"loads": True, "saves_as": "full.atf", "values": kitchen_sink_values(False)})

    # Main block only: loads, nothing supplemental.
    s = main_block(levels=[])
    v = dict(GENERAL, branch_levels=[], leaf=LEAF, wind=WIND)
    put("main_only.atf", s.data, {"loads": True, "round_trip": False, "values": v})

    # An unknown supplemental token ends loading; the flare seed after it is not read.
    s = main_block(levels=[])
    s.i(16014).f(0.75).i(99000).i(16013).i(5)
    v = dict(GENERAL, branch_levels=[], flare_seed=444, fade_hold=0.75)
    put("unknown_token.atf", s.data, {"loads": True, "round_trip": False, "values": v})

    # Sections of the main block in another order, one repeated, one missing; defaults stay.
    s = Stream().i(1000).s(FORMAT)
    write_wind(s, WIND)
    s.i(1002).i(2001).f(900.0).i(1003).i(1002).i(2003).f(50.0).i(1003).i(1001)
    v = {"far_lod": 900.0, "near_lod": 50.0, "seed": 1200, "size": 50.0, "wind": WIND,
         "leaf": {"alternate_threshold": 0.75, "placement_test": 2, "maps": []}}
    put("reordered.atf", s.data, {"loads": True, "round_trip": False, "values": v})

    failures = {
        "bad_begin.atf": Stream().i(999).s(FORMAT).i(1001),
        "format_13.atf": Stream().i(1000).s(FORMAT + b"!").i(1002).i(1003).i(1001),
        "empty_main.atf": Stream().i(1000).s(FORMAT).i(1001),
        "general_empty.atf": Stream().i(1000).s(FORMAT).i(1002).i(1003).i(1001),
        "no_1016.atf": Stream().i(1000).s(FORMAT).i(1002).i(1014).i(1).i(6008).i(4).i(1017)
                               .i(1015).i(1003).i(1001),
        "negative_levels.atf": Stream().i(1000).s(FORMAT).i(1002).i(1014).i(-3).i(1015)
                                       .i(1003).i(1001),
        "huge_levels.atf": Stream().i(1000).s(FORMAT).i(1002).i(1014).i(0x7FFFFFFF).i(1016),
        "huge_maps.atf": Stream().i(1000).s(FORMAT).i(1004).i(1009).i(1006).i(0x40000000)
                                 .i(1007).i(1008),
        "negative_string.atf": Stream().i(1000).s(FORMAT).i(1002).i(2000).i(-8).i(1003).i(1001),
        "long_string.atf": Stream().i(1000).s(FORMAT).i(1002).i(2000).i(1000).raw(b"bark"),
        "leaf_lod.atf": Stream().i(1000).s(FORMAT).i(1002).i(2006).f(20.0).i(1003).i(1001).i(7000)
                                .i(0),
        "bad_leaf_token.atf": Stream().i(1000).s(FORMAT).i(1004).i(3011).i(1005).i(1001),
        "bad_map_token.atf": Stream().i(1000).s(FORMAT).i(1004).i(1009).i(1006).i(1).i(1007)
                                     .i(4008).i(1008).i(1010).i(1005).i(1001),
        "bad_wind_token.atf": Stream().i(1000).s(FORMAT).i(1011).i(5007).i(1012).i(1001),
        "bad_root_token.atf": main_block(levels=[]).i(40000).i(40009).i(40001),
        "bad_supplemental_token.atf": main_block(levels=[]).i(40000).i(40007).i(26024).f(0)
                                                .i(40008).i(40001),
        "bad_branch_token.atf": Stream().i(1000).s(FORMAT).i(1002).i(1014).i(1).i(1016).i(6018)
                                        .i(0).i(1017).i(1015).i(1003).i(1001),
    }
    # Leaf levels given by the file: three announced, two written; a record whose slot names no
    # leaf map (two maps: slots 0 to 3) is dropped.
    levels = [[billboard_leaf(0, 0), billboard_leaf(1, 5), billboard_leaf(2, 3)], [billboard_leaf(3, 1)]]
    s = main_block(levels=[])
    write_leaf_lods(s, 3, levels)
    kept = [[leaf_lod_values(x) for x in level if x["slot"] < 4] for level in levels] + [[]]
    put("leaf_lods.atf", s.data, {"loads": True, "round_trip": False,
                                  "values": dict(GENERAL, leaf_lods=kept, leaf_lod_count=3)})

    failures["too_many_leaf_lods.atf"] = Stream()
    write_leaf_lods(failures["too_many_leaf_lods.atf"], 2, [[], [billboard_leaf(0, 0)], []])
    failures["negative_leaf_lods.atf"] = Stream().i(7000).i(-1).i(7001)
    failures["bad_leaf_lod_token.atf"] = Stream().i(7000).i(1).i(7003).i(7001)
    failures["bad_billboard_leaf.atf"] = Stream().i(7000).i(1).i(7002).i(7004).i(7009).i(7005).i(7003).i(7001)
    for name in ("too_many_leaf_lods.atf", "negative_leaf_lods.atf", "bad_leaf_lod_token.atf",
                 "bad_billboard_leaf.atf"):
        failures[name] = main_block(levels=[]).raw(failures[name].data)

    failures["lighting_empty.atf"] = main_block(levels=[]).i(8000).i(8001)
    failures["lighting_bad_token.atf"] = main_block(levels=[]).i(8000).i(8002).i(1).i(8010).i(8001)
    failures["lighting_cut.atf"] = main_block(levels=[]).i(8000).i(8003).f(0.5).f(0.5)
    for name, stream in failures.items():
        put(name, stream.data, {"loads": False})

    blocks = {}

    def put_block(name, stream, entry):
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(bytes(stream.data))
        blocks[name] = entry

    put_block("engine_lod.blk", engine_lod_block(ENGINE_LOD), {"values": {str(t): v for t, _, v in ENGINE_LOD}})
    # Any order, repeats (the last wins).
    put_block("engine_lod_repeat.blk", engine_lod_block([(9014, "f", 0.5), (9007, "i", 2), (9014, "f", 0.25)]),
              {"values": {"9007": 2, "9014": 0.25}})
    put_block("engine_lod_empty.blk", Stream().i(9005).i(9006), {"error": "malformed engine lod data"})
    put_block("engine_lod_negative.blk", engine_lod_block([(9007, "i", -1)]), {"error": "malformed engine lod data"})
    put_block("engine_lod_unknown.blk", engine_lod_block([(9009, "f", 1.0)]), {"error": "malformed engine lod data"})

    # Growth models: the trunk alone, the trunk at the vertex limit and past it, the broadleaf.
    models = {}
    for name, sides, segments in (("trunk.atf", 8, 6), ("trunk_65535.atf", 256, 254), ("trunk_65792.atf", 256, 255)):
        s, vertices = trunk_model(sides, segments)
        put(name, s.data, {"loads": True, "round_trip": False, "values": {}})
        models[name] = {"computes": vertices <= 65535, "vertices": vertices, "rings": segments + 1,
                        "ring_vertices": sides + 1}
    put("broadleaf.atf", broadleaf_model().data, {"loads": True, "round_trip": False, "values": {}})
    models["broadleaf.atf"] = {"computes": True, "levels": 3, "leaf_maps": 2}
    v = {"floor": BROADLEAF_FLOOR, "initial_rotation": 30.0,
         "branch_levels": [{"layers": [broadleaf_layer(level, k) for k in range(7)],
                            "supplemental": {str(t): x for t, x in zip(FLARE_TOKENS, BROADLEAF_FLARES[level])}}
                           for level in range(3)]}
    put("broadleaf_sections.atf", broadleaf_sections().data, {"loads": True, "round_trip": False, "values": v})
    models["broadleaf_sections.atf"] = {"computes": True, "levels": 3, "leaf_maps": 2}
    put("billboards.atf", billboard_model().data, {"loads": True, "round_trip": False, "values": {}})
    models["billboards.atf"] = {"computes": True, "levels": 3, "leaf_maps": 2}

    put("fronds_extruded.atf", fronds_model(EXTRUDED_FRONDS, EXTRUDED_CONDITION, FROND_RECTANGLES).data,
        {"loads": True, "round_trip": False, "values": {}})
    models["fronds_extruded.atf"] = {"computes": True, "levels": 3, "leaf_maps": 2, "fronds": "extruded"}
    put("fronds_blades.atf", fronds_model(BLADE_FRONDS, BLADE_CONDITION).data,
        {"loads": True, "round_trip": False, "values": {}})
    models["fronds_blades.atf"] = {"computes": True, "levels": 3, "leaf_maps": 2, "fronds": "blades"}
    put("mesh_leaves.atf", mesh_leaves_model().data, {"loads": True, "round_trip": False, "values": {}})
    models["mesh_leaves.atf"] = {"computes": True, "levels": 3, "leaf_maps": 2, "leaf_meshes": [4, 3]}

    winds = write_winds(out)
    with open(os.path.join(out, "manifest.json"), "w") as fh:
        json.dump({"files": files, "blocks": blocks, "models": models, "winds": winds}, fh, indent=1,
                  sort_keys=True)


# Wind definition texts: the settings in the setter's order (oscillators: low angle, high angle,
# low speed, high speed; the text writes low angle, low speed, high angle, high speed).
WIND_DEF = {"counts": [6, 8], "response": [1.5, 0.25], "bend": 12.5, "exponents": [1.25, 0.75],
            "gust": [0.125, 0.625, 0.5, 1.5, 3.25],
            "oscillators": [[10.0, 4.0, 0.0625, 0.375], [8.5, 3.5, 0.125, 0.5], [20.0, 10.0, 0.25, 1.25],
                            [15.0, 5.0, 0.75, 2.5]]}
WIND_OSCILLATOR_KEYS = ["BranchOscillationX_LaLsHaHs", "BranchOscillationY_LaLsHaHs", "LeafRocking_LaLsHaHs",
                        "LeafRustling_LaLsHaHs"]


def num(x):
    return repr(float(x)) if not isinstance(x, str) else x


def wind_lines(w):
    """The twelve groups as key -> line (without the line feed)."""
    g = w["gust"]
    lines = {
        "NumWindMatricesAndLeafAngles": "NumWindMatricesAndLeafAngles %s %s" % tuple(w["counts"]),
        "WindResponseAndLimit": "WindResponseAndLimit %s %s" % tuple(num(x) for x in w["response"]),
        "MaxBendAngle": "MaxBendAngle %s" % num(w["bend"]),
        "BranchExponent": "BranchExponent %s" % num(w["exponents"][0]),
        "LeafExponent": "LeafExponent %s" % num(w["exponents"][1]),
        "GustStrengthMinMax": "GustStrengthMinMax %s %s" % (num(g[0]), num(g[1])),
        "GustDurationMinMax": "GustDurationMinMax %s %s" % (num(g[3]), num(g[4])),
        "GustFrequency": "GustFrequency %s" % num(g[2]),
    }
    for key, (la, ha, ls, hs) in zip(WIND_OSCILLATOR_KEYS, w["oscillators"]):
        lines[key] = "%s %s %s %s %s" % (key, num(la), num(ls), num(ha), num(hs))
    return lines


def wind_text(lines, order, end="\n"):
    return "".join(lines[k] + end for k in order).encode()


def write_winds(out):
    """Wind definition texts with what loading each must give; written into the manifest's "winds"."""
    lines = wind_lines(WIND_DEF)
    keys = list(lines)
    shuffled = keys[::-1]
    winds = {}

    def put(name, text, loads, values):
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(text)
        winds[name] = {"loads": loads, "values": values}

    put("wind_saved_order.ini", wind_text(lines, keys), True, WIND_DEF)
    # Any order, a comment line, blanks after the key, CR LF line ends in one file.
    put("wind_any_order.ini", b"; written by hand\n" + wind_text(lines, shuffled), True, WIND_DEF)
    put("wind_crlf.ini", wind_text(lines, keys[3:] + keys[:3], "\r\n"), True, WIND_DEF)
    spaced = dict(lines, MaxBendAngle="MaxBendAngle     %s" % num(WIND_DEF["bend"]))
    put("wind_blanks.ini", wind_text(spaced, keys), True, WIND_DEF)
    # A key given twice: the later line wins.
    twice = wind_text(dict(lines, MaxBendAngle="MaxBendAngle 99"), ["MaxBendAngle"]) + wind_text(lines, keys)
    put("wind_repeated.ini", twice, True, WIND_DEF)
    # The short gust form sets strength, frequency and duration at once.
    short = {k: v for k, v in lines.items() if not k.startswith("Gust")}
    short["GustStrengthFreqDuration"] = "GustStrengthFreqDuration 0.4 2 3"
    gust = [0.25 * 0.4, 1.25 * 0.4, 2.0, 1.5, 4.5]
    put("wind_gust_short.ini", wind_text(short, list(short)), True, dict(WIND_DEF, gust=gust))
    # Loading stops once every group is read: what follows is never looked at.
    put("wind_stops.ini", wind_text(lines, keys) + b"MaxBendAngle 77\n", True, WIND_DEF)
    # Counts of 0 and below become 1.
    put("wind_counts_low.ini", wind_text(dict(lines, NumWindMatricesAndLeafAngles="NumWindMatricesAndLeafAngles 0 -3"),
                                         keys), True, dict(WIND_DEF, counts=[1, 1]))
    # Failures keep what was read before them.
    for missing in ("LeafRocking_LaLsHaHs", "GustFrequency", "NumWindMatricesAndLeafAngles"):
        rest = [k for k in keys if k != missing]
        values = {k: v for k, v in WIND_DEF.items() if k != "oscillators"}
        if missing == "GustFrequency":
            values["gust"] = WIND_DEF["gust"][:2] + [0.0] + WIND_DEF["gust"][3:]
        if missing == "NumWindMatricesAndLeafAngles":
            values["counts"] = [6, 8]
        put("wind_missing_%s.ini" % missing, wind_text(lines, rest), False, values)
    # A line that cannot be read ends the load at once; the lines after it are not read.
    for name, bad in (("nan", "MaxBendAngle nan"), ("inf", "MaxBendAngle inf"), ("short", "MaxBendAngle"),
                      ("word", "MaxBendAngle twelve")):
        text = wind_text(lines, keys[:2]) + bad.encode() + b"\n" + wind_text(lines, keys[2:])
        put("wind_bad_%s.ini" % name, text, False, {"counts": WIND_DEF["counts"], "response": WIND_DEF["response"],
                                                    "bend": 0.0})
    # A counts line past the limit fails before any table is made.
    put("wind_huge_counts.ini", b"NumWindMatricesAndLeafAngles 4000000000 8\n" + wind_text(lines, keys[1:]), False,
        {"counts": [6, 8]})
    put("wind_big_counts.ini", b"NumWindMatricesAndLeafAngles 70000 8\n" + wind_text(lines, keys[1:]), False,
        {"counts": [6, 8]})
    put("wind_empty.ini", b"", False, {"counts": [6, 8]})
    return winds


def flat(value, variance=0.0):
    """A curve that is value everywhere, with a variance."""
    return curve(0, value, variance, [[0, 1, 1, 0, 0.25], [1, 1, 1, 0, 0.25]])


def falling(top, bottom):
    """A curve from top at the start to bottom at the end."""
    return curve(bottom, top, 0, [[0, 1, 1, 0, 0.25], [1, 0, 1, 0, 0.25]])


def grown_level(jitter, gravity, length, radius, start_angle, sides, segments, first, last, frequency,
                gravity_direction=0.5, length_variance=0.0):
    """A branch level for growth: curve 6000 jitter (variance), 6001 gravity amount, 6002 and 6003
    wind flexibility, 6004 length, 6005 radius, 6006 radius profile (1 to 0.5), 6007 start angle."""
    curves = {"6000": flat(1.0, jitter), "6001": flat(gravity), "6002": flat(1.0), "6003": flat(0.5),
              "6004": flat(length, length_variance), "6005": flat(radius), "6006": falling(1.0, 0.5),
              "6007": flat(start_angle), "6017": flat(gravity_direction)}
    return {"curves": curves, "sides": sides, "segments": segments, "first_child": first, "last_child": last,
            "child_frequency": frequency, "u_scale": 1.0, "v_scale": 1.0, "u_absolute": True, "v_absolute": False}


def write_root_support(s, root, general):
    s.i(40000).i(40002).i(root["root_level"]).i(40003).f(root["position_min"])
    s.i(40004).f(root["position_max"]).i(40005).f(root["frequency"])
    s.i(40006).i(1016)
    write_general_branch(s, general)
    s.i(1017).i(40001)


NO_LEAVES = {"alternate_threshold": 0.75, "ancestor_depth": 1, "alternate_probability": 0.8, "darkening": True,
             "darkening_strength": 1.0, "spacing_tolerance": 0.5, "placement_test": 2, "maps": []}


def trunk_model(sides, segments):
    """One branch level, no children, no roots, no leaf maps: (segments + 1) rings of sides + 1
    vertices, one strip per LOD."""
    general = dict(GENERAL, seed=5, size=20.0, size_variance=0.0)
    level = grown_level(0.0, 0.0, 1.0, 0.05, -90.0, sides, segments, 0.0, 1.0, 0.0)
    s = main_block(general=general, levels=[level], leaf=NO_LEAVES)
    write_root_support(s, {"root_level": 9, "position_min": 0.0, "position_max": 0.1, "frequency": 0.0}, level)
    return s, (segments + 1) * (sides + 1)


BROADLEAF_LEAF = {
    "alternate_threshold": 0.5, "ancestor_depth": 1, "alternate_probability": 0.5, "darkening": True,
    "darkening_strength": 0.5, "spacing_tolerance": 0.25, "placement_test": 2,
    "maps": [
        {"alternate": False, "color": [0.4, 0.7, 0.2], "color_variance": 0.1, "texture": "leaf_a.tga",
         "origin": [0.5, 0.0, 0.0], "relative_size": [0.09, 0.09, 0.0], "size": [1.0, 1.0, 0.0]},
        {"alternate": True, "color": [0.6, 0.6, 0.1], "color_variance": 0.05, "texture": "leaf_b.tga",
         "origin": [0.5, 0.0, 0.0], "relative_size": [0.1, 0.07, 0.0], "size": [1.0, 1.0, 0.0]},
    ],
}


def broadleaf_model():
    """Trunk, branches and a leaf level: 30 branches of 7 rings of 9 vertices on a trunk of 9
    rings of 13, three roots, leaves on the branches spaced by test mode 2."""
    general = dict(GENERAL, seed=4242, size=30.0, size_variance=2.0)
    trunk = grown_level(1.0, 0.0, 1.0, 0.04, -90.0, 12, 8, 0.3, 1.0, 30.0)
    branch = grown_level(4.0, 0.3, 0.4, 0.012, 55.0, 8, 6, 0.2, 1.0, 40.0, gravity_direction=0.75,
                         length_variance=0.05)
    leaf = grown_level(0.0, 0.0, 0.1, 0.005, 0.0, 4, 1, 0.0, 1.0, 0.0)
    root = grown_level(2.0, 0.0, 0.2, 0.015, 110.0, 6, 3, 0.0, 1.0, 0.0)
    s = main_block(general=general, levels=[trunk, branch, leaf], leaf=BROADLEAF_LEAF)
    write_root_support(s, {"root_level": 1, "position_min": 0.0, "position_max": 0.05, "frequency": 3.0}, root)
    return s


BROADLEAF_FLARES = [[1.0, 4, 1.0, 40.0, 10.0, 1.0, 0.75, 0.25, 0.25, 0.125, 1.0],
                    [1.25, 2, 1.0, 30.0, 5.0, 1.0, 0.5, 0.25, 0.3125, 0.125, 1.0],
                    [1.0, 0, 1.0, 30.0, 10.0, 1.0, 0.5, 0.25, 0.3125, 0.125, 1.0]]
BROADLEAF_FLOOR = {"enabled": True, "height": 2.0, "level": 1, "exponent": 2.0, "resistance": 0.5}


def broadleaf_layer(level, k):
    """Layer k of a broadleaf level: layer 0 as the general block has it, windows on 1 and 2."""
    lay = {"u_scale": 1.0, "v_scale": 1.0, "u_absolute": True, "v_absolute": False, "random_offset": False,
           "twist": 0.0, "v_offset": 0.0, "u_offset": 0.0, "u_window": False, "v_window": False, "u_start": 0.0,
           "u_end": 1.0, "v_start": 0.0, "v_end": 1.0, "copy": False}
    if k == 1:
        lay.update(u_window=True, u_offset=1.0, u_scale=2.0, u_start=0.25, u_end=0.75, v_window=True,
                   v_start=0.5, v_end=1.5)
    if k == 2:
        lay.update(twist=0.5 + level, v_offset=0.25)
    return lay


def billboard_model():
    """The broadleaf with 360-degree billboard sets and a horizontal one (the last set), its
    projected shadow, collision capsules and the geometry options with an alpha offset."""
    s = broadleaf_model()
    write_tex_coords(s, TEX_COORDS)
    write_tex_coord_extras(s, TEX_COORDS, TEX_COORDS["composite"])
    write_shadow(s, SHADOW["axes"], SHADOW["texture"])
    write_collision(s, COLLISION)
    write_geometry_options(s, GEOMETRY_OPTIONS)
    return s


# Frond models: the broadleaf's branch level carries fronds. Extruded: a branch starting in the
# upper half of the trunk becomes a frond, the others stay branches; blades: every branch of the
# level is a frond of five cross-sections.
EXTRUDED_FRONDS = {"level": 1, "type": 1, "blades": 2, "profile": FROND_PROFILE, "segments": 4, "enabled": True,
                   "lods": 4, "lod_start": 1.0, "lod_end": 0.25, "random_blend": 0.25, "large": 0.05,
                   "min_segments": 2, "min_profile": 1,
                   "maps": [{"name": "frond_a.dds", "path": "frond_a.dds", "scale": 0.5, "factor": 1.0,
                             "min_angle": -15.0, "max_angle": 15.0},
                            {"name": "frond_b.dds", "path": "frond_b.dds", "scale": 0.25, "factor": 1.5,
                             "min_angle": 0.0, "max_angle": 30.0}]}
EXTRUDED_CONDITION = {"level": 0, "threshold": 0.5, "above": 0, "below": 1, "override": 1, "use": False}
BLADE_FRONDS = dict(EXTRUDED_FRONDS, type=0, blades=3, lods=3, lod_start=1.0, lod_end=0.5, random_blend=0.0,
                    maps=EXTRUDED_FRONDS["maps"][:1])
BLADE_CONDITION = {"level": 0, "threshold": 0.0, "above": 0, "below": 0, "override": 4, "use": True}
# Extruded fronds' map rectangles (four corner (u, v) pairs per map), embedded with the file.
FROND_RECTANGLES = [[0.5, 1.0, 0.0, 1.0, 0.0, 0.0, 0.5, 0.0], [1.0, 1.0, 0.5, 1.0, 0.5, 0.0, 1.0, 0.0]]


def fronds_model(info, condition, rectangles=None):
    s = broadleaf_model()
    write_frond_info(s, info)
    write_supplemental_frond(s, condition)
    if rectangles:
        write_tex_coords(s, dict(TEX_COORDS, leaf=TEX_COORDS["leaf"], fronds=rectangles))
    return s


# Mesh leaves: leaf map 0 draws the four-vertex card mesh, map 1 the triangle.
MESH_LEAVES = [{"uses_mesh": True, "mesh_index": 0, "placement": [0.0, 0.0]},
               {"uses_mesh": True, "mesh_index": 2, "placement": [0.0, 0.0]}]


def mesh_leaves_model():
    s = broadleaf_model()
    write_meshes(s, MESHES)
    write_leaf_meshes(s, MESH_LEAVES)
    return s


# The six models of the tests and the sample data.
SIX_MODELS = ("trunk.atf", "broadleaf.atf", "fronds_extruded.atf", "fronds_blades.atf", "mesh_leaves.atf",
              "billboards.atf")


def broadleaf_sections():
    """The broadleaf with flares, texture windows, a floor, a start rotation and roughness: values
    the growth reads from these sections."""
    s = broadleaf_model()
    write_flares(s, BROADLEAF_FLARES)
    write_layers(s, [[broadleaf_layer(level, k) for k in range(7)] for level in range(4)])
    write_floor(s, BROADLEAF_FLOOR)
    write_rotation(s, 30.0)
    extras = [dict((t, v) for t, _, v in SUPPLEMENTAL if t >= 26000) for _ in range(3)]
    for e in extras:
        e.update({26004: 0.05, 26009: False, 26007: 0.0, 26005: 1.0, 26006: 1.0, 26012: 1, 26021: 0.0,
                  26013: CONSTANT, 26014: CONSTANT, 26018: CONSTANT, 26019: CONSTANT, 26020: CONSTANT,
                  26022: CONSTANT})
    write_branch_extras(s, extras)
    return s


def kitchen_sink_big(levels=256, maps=1024):
    """The kitchen sink grown to about 1 MB for the load-and-save benchmark: 2,000 mesh vertices in
    20 meshes, 500 collision objects, 64 leaf and 64 frond map sets, many branch levels and leaf
    maps; in the save order, so a save gives the bytes back."""
    leaf = dict(LEAF)
    leaf["maps"] = [dict(LEAF["maps"][k % 2], texture="leaf_%03d.tga" % k) for k in range(maps)]
    s = main_block(levels=[branch_level(k % 3) for k in range(levels)], leaf=leaf)
    groups = [[layer(level % 3, k) for k in range(7)] for level in range(levels + 1)]
    objects = [dict(COLLISION[k % 3], position=[k, -k, 0.5 * k]) for k in range(500)]
    meshes = [{"name": "mesh_%02d" % m, "vertices": [mesh_vertex(k % 8) for k in range(100)],
               "indices": [k % 100 for k in range(294)]} for m in range(20)]
    bank = dict(MAP_BANK, leaf_sets=[collection(["leaf_%03d.dds" % k, "", "leaf_%03d_n.dds" % k]) for k in range(64)],
                frond_sets=[collection(["frond_%03d.dds" % k]) for k in range(64)])
    write_lighting(s, LIGHTING)
    write_lod(s, LOD_INFO)
    write_wind_level(s, KS_WIND_LEVEL)
    write_tex_coords(s, dict(TEX_COORDS, leaf=TEX_COORDS["leaf"] * (maps // 2)))
    write_collision(s, objects)
    write_frond_info(s, FROND_INFO)
    write_texture_controls(s, [(groups[k][0]["random_offset"], groups[k][0]["twist"]) for k in range(levels)])
    write_flares(s, [flares(k % 3) for k in range(levels)])
    s.i(16013).i(KS_FLARE_SEED).i(16014).f(EXTRAS["fade_hold"])
    write_shadow(s, SHADOW["axes"], SHADOW["texture"])
    write_user_data(s, KS_USER)
    write_tex_coord_extras(s, TEX_COORDS, TEX_COORDS["composite"])
    s.i(21000).f(EXTRAS["rock_table_scale"]).i(21001).f(EXTRAS["flutter_table_scale"])
    s.i(22000).b(EXTRAS["secondary_weight_decay"])
    write_supplemental_frond(s, FROND_SUPPLEMENTAL)
    write_branch_extras(s, [branch_extras(k % 3) for k in range(levels)])
    write_floor(s, FLOOR)
    write_leaf_normals(s, LEAF_NORMALS)
    write_cluster(s, KS_CLUSTER)
    write_shader_support(s, SHADER)
    write_root(s)
    write_layers(s, groups)
    write_map_bank(s, bank)
    write_meshes(s, meshes)
    write_leaf_meshes(s, [LEAF_MESHES[k % 2] for k in range(maps)])
    write_collision_angles(s, objects)
    write_rotation(s, KS_ROTATION)
    write_geometry_options(s, GEOMETRY_OPTIONS)
    return s


def bench(path):
    leaf = dict(LEAF)
    leaf["maps"] = [dict(LEAF["maps"][k % 2], texture="leaf_%03d.tga" % k) for k in range(256)]
    s = main_block(levels=[branch_level(k % 3) for k in range(64)], leaf=leaf)
    with open(path, "wb") as fh:
        fh.write(bytes(s.data))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--bench":
        bench(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--kitchen-sink-big":
        with open(sys.argv[2], "wb") as fh:
            fh.write(bytes(kitchen_sink_big().data))
    elif len(sys.argv) == 4 and sys.argv[1] == "--model":
        # One of the six models, by file name, to a path of its own.
        makers = {"trunk.atf": lambda: trunk_model(8, 6)[0], "broadleaf.atf": broadleaf_model,
                  "fronds_extruded.atf": lambda: fronds_model(EXTRUDED_FRONDS, EXTRUDED_CONDITION, FROND_RECTANGLES),
                  "fronds_blades.atf": lambda: fronds_model(BLADE_FRONDS, BLADE_CONDITION),
                  "mesh_leaves.atf": mesh_leaves_model, "billboards.atf": billboard_model}
        with open(sys.argv[3], "wb") as fh:
            fh.write(bytes(makers[sys.argv[2]]().data))
    elif len(sys.argv) == 3 and sys.argv[1] == "--broadleaf":
        with open(sys.argv[2], "wb") as fh:
            fh.write(bytes(broadleaf_model().data))
    elif len(sys.argv) == 2 and not sys.argv[1].startswith("-"):
        main(sys.argv[1])
    else:
        sys.exit(__doc__)
