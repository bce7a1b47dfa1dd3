#!/usr/bin/env python3
"""Effect definition files and the particle atlas, written from the file layouts (standard
library only).

  gen_fx.py sample DIR    the sample set: DIR/fx/fx2.dds, DIR/fx/xml/fx_uv2.xml, DIR/fx/xml/effects2.xml
  gen_fx.py fixtures DIR  the sample set in DIR/sample, edge cases in DIR/cases and the group and
                          emitter counting set in DIR/groups

Atlas layout ("FXUV"): one <particle name="..."> per image with <u1>, <v1>, <u2>, <v2> children,
v counted from the top of the image. Definitions ("FXEFFECTS"): <particleeffect name="..."> with
one child element per key, <transformeffect name="..."> with <emitter> children.

The atlas texture is a 256 x 256 uncompressed 32-bit DDS ("DDS ", 124-byte header, pixel format
RGB|ALPHAPIXELS with masks R 0x00FF0000, G 0x0000FF00, B 0x000000FF, A 0xFF000000; rows top first,
each texel B, G, R, A). It is an 8 x 8 grid of 32-pixel cells; image i is cell (i % 8, i // 8)
counted from the top left. The effects' images have their look: the fire a yellow-to-red flame,
sparks small hot points, the flash a star, the tracer a streak along v, smoke, dust and spray soft
puffs, the bullet holes dark with a rim; "rain" is a 1-pixel streak down the middle of its
cell, clear elsewhere; "white" and the other plain images one solid colour.
"""
import os
import sys
from xml.sax.saxutils import escape

from gen_water_textures import dds

GRID = 8
CELL = 32
SIZE = GRID * CELL

# The images named first; the rest of the 64 cells are "fx<nn>" (image 35 is "fx35").
NAMED = [
    "white", "rain", "snow", "spark", "flash", "fire", "glowwhite", "tracer",
    "scorch", "smoke", "dust", "water", "waterwake", "debris", "wood", "stone",
    "concrete bullet hole", "dirtbullethit", "metaldent1", "metalhole", "woodbullethit",
    "glassbullethit", "bloodbullethit", "blood spurt 1", "blood spurt 2", "blood spurt 3",
    "corpse ground blood", "error",
]
NAMES = NAMED + ["fx%02d" % i for i in range(len(NAMED), GRID * GRID)]

# Plain cells' colours as (r, g, b, a). Row 0's plain cells are white so that a v flipped upside
# down (row 7, blue) shows in a read-back.
def cell_colour(i):
    row, col = divmod(i, GRID)
    if row == 0:
        return (255, 255, 255, 255)
    if row == GRID - 1:
        return (0, 0, 255, 255)
    return (40 + 25 * col, 40 + 25 * row, 128, 255)


RAIN = NAMES.index("rain")
# Image 35 is the explosions' shock ring: a white band round the middle of its cell, clear inside
# and outside.
RING = 35
# A scorch mark is sooty black.
SCORCH = NAMES.index("scorch")


def mix(a, b, t):
    return tuple(int(round(a[k] + (b[k] - a[k]) * t)) for k in range(3))


def soft(r, radius):
    """Alpha 255 at the middle falling to 0 at the radius."""
    return max(0, min(255, int(255 * (1.0 - r / radius) * 1.4)))


def shaped(i, dx, dy):
    """The texel of an image that has a look of its own, or None for a plain cell. dx, dy from
    the cell's middle, in texels."""
    name = NAMES[i]
    r = (dx * dx + dy * dy) ** 0.5
    half = CELL / 2.0
    if name == "fire":
        # A flame: a yellow heart going orange and red to its soft edge.
        return mix((255, 236, 130), (220, 70, 16), min(1.0, r / half)) + (soft(r, half),)
    if name == "spark":
        return mix((255, 250, 210), (255, 170, 40), min(1.0, r / 6.0)) + (soft(r, 7.0),)
    if name == "flash":
        # A star: a bright disc with four rays.
        ray = max(soft(abs(dx) + 4 * abs(dy), half), soft(abs(dy) + 4 * abs(dx), half))
        return mix((255, 255, 230), (255, 200, 80), min(1.0, r / half)) + (max(soft(r, half * 0.5), ray),)
    if name == "tracer":
        # A streak along v: a hot core, red at its sides and ends.
        across = abs(dx) / 4.0
        along = abs(dy) / half
        return mix((255, 230, 150), (255, 60, 20), min(1.0, across)) + (soft(max(across * half, along * half), half),)
    puffs = {"smoke": (150, 150, 150), "dust": (168, 140, 104), "water": (205, 222, 236), "waterwake": (232, 240, 245),
             "debris": (96, 74, 52)}
    if name in puffs:
        return puffs[name] + (soft(r, half),)
    holes = {"concrete bullet hole": (40, 38, 36), "dirtbullethit": (70, 52, 34), "metaldent1": (60, 62, 66),
             "metalhole": (18, 18, 20), "woodbullethit": (58, 38, 22)}
    if name in holes:
        # A dark hole with a lighter rim.
        colour = holes[name] if r < half * 0.5 else mix(holes[name], (120, 116, 110), (r - half * 0.5) / (half * 0.5))
        return colour + (255 if r < half * 0.8 else 0,)
    return None


def texel(x, y):
    i = (y // CELL) * GRID + x // CELL
    look = shaped(i, x % CELL - (CELL - 1) / 2, y % CELL - (CELL - 1) / 2)
    if look is not None:
        return look
    # A rain drop is a hairline down the middle of its cell, clear around it: the drop's card is
    # a third as wide as it is long (3 m across), and a wider line fills the view with slabs.
    if i == RAIN and x % CELL != CELL // 2:
        return (255, 255, 255, 0)
    if i == RING:
        dx, dy = x % CELL - (CELL - 1) / 2, y % CELL - (CELL - 1) / 2
        r = (dx * dx + dy * dy) ** 0.5
        return (255, 255, 255, 255) if CELL / 2 - 5 <= r < CELL / 2 - 1 else (255, 255, 255, 0)
    if i == SCORCH:
        return (20, 16, 12, 255)
    return cell_colour(i)


def atlas_texture():
    return dds(SIZE, SIZE, [[texel(x, y) for x in range(SIZE)] for y in range(SIZE)])


def fmt(v):
    return ("%.6f" % v).rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def atlas_xml(entries):
    """entries: (name or None, {key: value}) in file order."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<FXUV>"]
    for name, keys in entries:
        attr = ' name="%s"' % escape(name, {'"': "&quot;"}) if name is not None else ""
        out.append("  <particle%s>" % attr)
        for k, v in keys.items():
            out.append("    <%s>%s</%s>" % (k, fmt(v), k))
        out.append("  </particle>")
    out.append("</FXUV>")
    return "\n".join(out) + "\n"


def grid_atlas():
    entries = []
    # Half a texel inside each cell, so filtering never reaches the neighbour.
    inset = 0.5 / SIZE
    for i, name in enumerate(NAMES):
        row, col = divmod(i, GRID)
        entries.append((name, {
            "u1": col / GRID + inset, "v1": row / GRID + inset,
            "u2": (col + 1) / GRID - inset, "v2": (row + 1) / GRID - inset,
        }))
    return entries


def particle(name, keys):
    """keys: list of (key, text or None for an empty element)."""
    out = ['  <particleeffect name="%s">' % name]
    for k, v in keys:
        out.append("    <%s/>" % k if v is None else "    <%s>%s</%s>" % (k, escape(str(v)), k))
    out.append("  </particleeffect>")
    return out


def transform(name, keys, emitters):
    out = ['  <transformeffect name="%s">' % name]
    for k, v in keys:
        out.append("    <%s/>" % k if v is None else "    <%s>%s</%s>" % (k, v, k))
    for em in emitters:
        out.append("    <emitter>")
        for k, v in em:
            out.append("      <%s/>" % k if v is None else "      <%s>%s</%s>" % (k, v, k))
        out.append("    </emitter>")
    out.append("  </transformeffect>")
    return out


def effects_xml(blocks):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<FXEFFECTS>"]
    for b in blocks:
        out += b
    out.append("</FXEFFECTS>")
    return "\n".join(out) + "\n"


BASE = [("texture", "white"), ("number", 1), ("alphastart", 1), ("alphaend", 0), ("sizestart", 1),
        ("sizeend", 2), ("lifetime", 1000)]


def sample_effects():
    blocks = [
        particle("smokepuff", [("texture", "smoke"), ("texture", "dust"), ("number", 3), ("number", 5),
                               ("alphastart", 0.8), ("alphaend", 0), ("sizestart", 1), ("sizeend", 6),
                               ("lifetime", 3000), ("speed", 2), ("drag", 0.4), ("rotate", 30),
                               ("posvariance", "-1 -1 -1 1 1 1"), ("randomdirection", 40), ("material", "smoke"),
                               ("colorstart", "0.6 0.6 0.6"), ("colorend", "0.3 0.3 0.3")]),
        particle("fireball", [("texture", "fire"), ("number", 4), ("alpha", 0), ("alpha", 1), ("alpha", 0.8),
                              ("alpha", 0), ("size", 0.5), ("size", 3), ("size", 4), ("size", 4.5),
                              ("time", 0), ("time", 100), ("time", 400), ("time", 600), ("glow", 300),
                              ("randomsize", "0.5 1.5"), ("material", "fire"), ("randomdirection", 180),
                              ("speed", 4), ("drag", 1.5)]),
        particle("sparks", [("texture", "spark"), ("number", 8), ("number", 12), ("alphastart", 1),
                            ("alphaend", 0.2), ("sizestart", 0.1), ("sizeend", 0.05), ("lifetime", 800),
                            ("speed", 20), ("gravity", -9.8), ("stretch", 0.05), ("glow", None),
                            ("randomdirection", 60), ("velreduction", 0.9), ("stopstretch", 500)]),
        particle("tracer", [("texture", "tracer"), ("number", 1), ("alphastart", 1), ("alphaend", 1),
                            ("sizestart", 0.2), ("sizeend", 0.2), ("lifetime", 200), ("speed", 300),
                            ("fixstretch", 4), ("noflip", None), ("glow", None)]),
        particle("dustcloud", [("texture", "dust"), ("number", 2), ("alphastart", 0.5), ("alphaend", 0),
                               ("sizestart", 2), ("sizeend", 8), ("lifetime", 4000), ("speed", 0.5),
                               ("velvariance", "-0.5 -0.5 0 0.5 0.5 0.5"), ("randomxydirection", 90),
                               ("delayeachparticle", 100), ("delaystart", 50), ("material", "stone")]),
        particle("wake", [("texture", "waterwake"), ("number", 1), ("alphastart", 0.7), ("alphaend", 0),
                          ("sizestart", 1), ("sizeend", 5), ("lifetime", 2500), ("rotate_to_dir", None),
                          ("material", "waterwake"), ("speed", 0)]),
        particle("flashframes", [("animate", "35 39"), ("number", 1), ("alphastart", 1), ("alphaend", 1),
                                 ("sizestart", 2), ("sizeend", 2), ("lifetime", -1), ("glow", None)]),
        particle("muzzlebeam", [("texture", "flash"), ("number", 1), ("alphastart", 1), ("alphaend", 0),
                                ("sizestart", 0.3), ("sizeend", 0.3), ("lifetime", 100), ("glow", None)]),
        particle("rainsplash", [("texture", "rain"), ("number", 2), ("alphastart", 0.6), ("alphaend", 0),
                                ("sizestart", 0.2), ("sizeend", 0.4), ("lifetime", 300), ("speed", 3),
                                ("gravity", -9.8), ("legacystretch", 0.02), ("randomglow", None),
                                ("color", "1 1 1"), ("color", "0.8 0.8 1"), ("color", "0.5 0.5 1"),
                                ("color", "0.2 0.2 1"), ("transformeffect", "dustburst")]),
        transform("explosion", [("flags", "standalone"), ("speed", 1), ("randomdirection", 30)],
                  [[("particleeffect", "fireball"), ("particleeffect", "sparks"), ("lifetime", 200)],
                   [("particleeffect", "smokepuff"), ("lifetime", 1500), ("fountain", 6),
                    ("alphadegradation", None)]]),
        transform("dustburst", [("gravity", -2), ("drag", 0.5)],
                  [[("particleeffect", "dustcloud"), ("lifetime", 500)]]),
        transform("boatwake", [], [[("particleeffect", "wake"), ("fountain", 4), ("flags", "watersurface")]]),
        transform("muzzleflash", [], [[("particleeffect", "flashframes"), ("flags", "animation")],
                                      [("particleeffect", "muzzlebeam"), ("flags", "particlebeam")]]),
    ] + world_effects()
    return effects_xml(blocks)


# Effects the world owns: fires and smoke of vehicles and buildings, the rain's splash, wakes,
# tracks and dust. Fire and smoke are large and bright so that a read-back finds them.
def world_effects():
    # Tongues of flame: each rises fast on its own heat, narrowing and going from yellow to deep
    # red as it climbs, blended over what stands behind it (only its first moments glow: a fire
    # all additive burns out white, one flat disc).
    flame = [("texture", "fire"), ("number", 3), ("alphastart", 1), ("alphaend", 0.3), ("sizestart", 2.4),
             ("sizeend", 0.8), ("lifetime", 1400), ("speed", 3), ("gravity", 3), ("randomdirection", 12),
             ("posvariance", "-0.9 -0.9 0 0.9 0.9 0.4"), ("colorstart", "1 0.9 0.55"), ("colorend", "0.85 0.25 0.06"),
             ("glow", 150), ("material", "fire")]
    smoke = [("texture", "smoke"), ("number", 1), ("alphastart", 0.8), ("alphaend", 0), ("sizestart", 1),
             ("sizeend", 5), ("lifetime", 4000), ("speed", 1), ("gravity", 1.5), ("randomdirection", 20),
             ("material", "smoke"), ("colorstart", "0.7 0.7 0.7"), ("colorend", "0.4 0.4 0.4")]
    def fountain(name, particle, rate, extra=()):
        return transform(name, [], [[("particleeffect", particle), ("fountain", rate)] + list(extra)])
    def trail(name, particle):
        return transform(name, [], [[("particleeffect", particle)]])
    return [
        particle("flame", flame),
        particle("chimneysmokeparticle", smoke),
        particle("smokecolumn", smoke[:-2] + [("sizestart", 2), ("sizeend", 8), ("lifetime", 6000)]),
        particle("spark", [("texture", "spark"), ("number", 3), ("alphastart", 1), ("alphaend", 0),
                           ("sizestart", 0.15), ("sizeend", 0.05), ("lifetime", 600), ("speed", 6),
                           ("randomdirection", 70), ("glow", None)]),
        particle("splashdrop", [("texture", "water"), ("number", 2), ("alphastart", 0.5), ("alphaend", 0),
                                ("sizestart", 0.1), ("sizeend", 0.2), ("lifetime", 250), ("speed", 1.5),
                                ("randomdirection", 40)]),
        particle("wakefoam", [("texture", "waterwake"), ("number", 1), ("alphastart", 0.7), ("alphaend", 0),
                              ("sizestart", 1), ("sizeend", 4), ("lifetime", 3000), ("speed", 0),
                              ("separation", 1.0)]),
        particle("dustpuff", [("texture", "dust"), ("number", 1), ("alphastart", 0.5), ("alphaend", 0),
                              ("sizestart", 1), ("sizeend", 4), ("lifetime", 2000), ("speed", 0.5),
                              ("separation", 0.8)]),
        particle("tanktrackparticle", [("texture", "dust"), ("number", 1), ("alphastart", 0.6), ("alphaend", 0),
                                       ("sizestart", 0.5), ("sizeend", 0.5), ("lifetime", 8000), ("speed", 0),
                                       ("separation", 0.75)]),
        particle("tiretrackparticle", [("texture", "dust"), ("number", 1), ("alphastart", 0.6), ("alphaend", 0),
                                       ("sizestart", 0.4), ("sizeend", 0.4), ("lifetime", 8000), ("speed", 0),
                                       ("separation", 0.6)]),
        particle("exhaustpuff", smoke[:-2] + [("sizestart", 0.3), ("sizeend", 1.5), ("lifetime", 1200)]),
        # A burst every step and a fountain: a fire shows from its first frame.
        transform("fire", [], [[("particleeffect", "flame"), ("flags", "particleeffectonly")],
                               [("particleeffect", "flame"), ("fountain", 25)]]),
        fountain("fuelfire1", "flame", 20),
        fountain("shipfuelfire1", "flame", 20),
        fountain("tankfire", "flame", 20),
        fountain("vehiclefire", "flame", 20),
        fountain("hulksmoke", "smokecolumn", 3),
        fountain("enginefire1", "flame", 15),
        fountain("fuelsparks", "spark", 8),
        fountain("exhaust1", "exhaustpuff", 6),
        fountain("oilleak1", "exhaustpuff", 4),
        fountain("fuelleak1", "exhaustpuff", 4),
        fountain("glycolleak1", "exhaustpuff", 4),
        fountain("chimneysmoke", "chimneysmokeparticle", 4),
        fountain("buildingdamagesmoke", "smokecolumn", 3),
        fountain("manydebris", "spark", 10),
        fountain("wingtipvortex", "exhaustpuff", 10),
        transform("raingroundhit", [], [[("particleeffect", "splashdrop"), ("flags", "particleeffectonly"),
                                         ("lifetime", 1)]]),
        trail("trooperwatertrail", "wakefoam"),
        trail("boattrail", "wakefoam"),
        trail("treaddust", "dustpuff"),
        trail("water_treaddust", "wakefoam"),
        trail("tanktrack", "tanktrackparticle"),
        trail("tiretrack", "tiretrackparticle"),
    ] + blast_effects()


# The explosions by size, the weapons' named bursts and the bullet hit: bright fireballs that a
# read-back finds, smaller for the small ones.
def blast_effects():
    def ball(name, size, texture="fire"):
        return particle(name, [("texture", texture), ("number", 6), ("alphastart", 1), ("alphaend", 0),
                               ("sizestart", size), ("sizeend", size * 2), ("lifetime", 1500),
                               ("speed", size), ("drag", 1.5), ("randomdirection", 180), ("glow", None)])
    def burst(name, particle_name):
        return transform(name, [], [[("particleeffect", particle_name), ("flags", "particleeffectonly")]])
    blocks = [ball("blastlarge", 12), ball("blastmedium", 6), ball("blastsmall", 3), ball("blasttiny", 1),
              ball("splashball", 4, "water"), ball("hitpuff", 0.3, "dust")]
    for name, p in [("genericlargeexplosion", "blastlarge"), ("genericmediumexplosion", "blastmedium"),
                    ("genericsmallexplosion", "blastsmall"), ("smallcannon", "blasttiny"), ("flak", "blastsmall"),
                    ("grenade", "blastsmall"), ("satchelgeneric", "blastmedium"), ("planecrashfire", "flame"),
                    ("water_genericlargeexplosion", "splashball"), ("water_genericmediumexplosion", "splashball"),
                    ("water_genericsmallexplosion", "splashball"), ("water_smallcannon", "splashball"),
                    ("watergrenade", "splashball"), ("water_satchelgeneric", "splashball"),
                    ("genericbullethit", "hitpuff")]:
        blocks.append(burst(name, p))
    return blocks


# Definitions the group and emitter tests count releases of: one particle per release.
def group_effects():
    one = [("texture", "white"), ("number", 1), ("alphastart", 1), ("alphaend", 0), ("sizestart", 1),
           ("sizeend", 1), ("lifetime", 10000), ("speed", 0), ("separation", 1.0)]
    blocks = [
        particle("one", one),
        particle("nosep", one[:-1] + [("separation", 0)]),
        particle("clamp0", one + [("clampemitter", 0)]),
        particle("clamp3", one + [("clampemitter", 3)]),
        particle("tiny", one[:-1] + [("separation", 0.01)]),
        particle("life0", one[:-3] + [("lifetime", 0), ("speed", 0), ("separation", 1.0)]),
        particle("out", one + [("outdofdirection", None)]),
        transform("trail", [], [[("particleeffect", "one")]]),
        transform("trail4", [], [[("particleeffect", "one"), ("particleeffect", "one"), ("particleeffect", "one"),
                                  ("particleeffect", "one")]]),
        transform("fountain10", [], [[("particleeffect", "one"), ("fountain", 10)]]),
        transform("fountain30", [], [[("particleeffect", "one"), ("fountain", 30)]]),
        transform("life500", [], [[("particleeffect", "one"), ("lifetime", 500)]]),
        transform("burst", [], [[("particleeffect", "one"), ("flags", "particleeffectonly")]]),
        transform("beam", [], [[("particleeffect", "one"), ("flags", "particlebeam")]]),
        transform("beamclamp0", [], [[("particleeffect", "clamp0"), ("flags", "particlebeam")]]),
        transform("trailclamp3", [], [[("particleeffect", "clamp3")]]),
        transform("nosep", [], [[("particleeffect", "nosep")]]),
        transform("tinytrail", [], [[("particleeffect", "tiny")]]),
        transform("fade0", [], [[("particleeffect", "life0"), ("lifetime", 0), ("alphadegradation", None)]]),
        transform("fadeendless", [], [[("particleeffect", "one"), ("alphadegradation", None),
                                       ("fountain", 10)]]),
        transform("fountainlong", [], [[("particleeffect", "one"), ("fountain", 1000000)]]),
        transform("missing", [], [[("particleeffect", "nosuchparticle")]]),
        transform("empty", [], []),
        transform("flyer", [("flags", "standalone"), ("speed", 0)], [[("particleeffect", "one")]]),
        transform("flyer5", [("flags", "standalone"), ("speed", 5), ("drag", 0.5), ("gravity", -2)],
                  [[("particleeffect", "one")]]),
        transform("twoparts", [], [[("particleeffect", "one"), ("particleeffect", "nosuchparticle"),
                                    ("particleeffect", "one")], [("lifetime", 100)]]),
    ] + world_effects()
    return effects_xml(blocks)


def case_atlas():
    return atlas_xml([
        ("a", {"u1": 0.0, "v1": 0.25, "u2": 0.5, "v2": 0.5}),
        (None, {"u1": 0.9, "v1": 0.9, "u2": 1.0, "v2": 1.0}),
        ("b", {"u1": 0.5, "u2": 1.0, "v2": 0.75}),
        ("white", {"u1": 0.0, "v1": 0.0, "u2": 0.125, "v2": 0.125}),
        ("rain", {"u1": 0.125, "v1": 0.0, "u2": 0.25, "v2": 0.125}),
        ("twice", {"u1": 0.1}),
        ("twice", {"u1": 0.2}),
    ])


def case_effects():
    allkeys = BASE + [
        ("glow", 200), ("stopstretch", 500), ("randomdirection", 45), ("randomxydirection", 10),
        ("clampemitter", 3), ("clampbeam", 2.5), ("rotate", 90), ("drag", 0.5), ("gravity", -3),
        ("velreduction", 0.5), ("separation", 0.3), ("delaystart", 10), ("delayeachparticle", 100),
        ("noflip", None), ("stretchalways", None), ("dontupdateposition", None), ("randomglow", None),
        ("outdofdirection", None), ("rotate_to_dir", None), ("velvariance", "1 2 3 4 5 6"),
        ("randomsize", "1 3"), ("animate", "4 8"), ("number", 5), ("transformeffect", "group"),
        ("speed", "2.5"), ("colorstart", "0.25 0.5 0.75"), ("colorend", "1 0.5 0"), ("unknownkey", 7),
        ("legacystretch", "1.5"),
    ]
    blocks = [
        particle("base", BASE),
        particle("fixempty", BASE + [("fixstretch", None)]),
        particle("fixbad", BASE + [("fixstretch", "abc")]),
        particle("stretchempty", BASE + [("stretch", None)]),
        particle("legacybad", BASE + [("legacystretch", "x")]),
        particle("posvar", BASE + [("posvariance", "1 2 3 4 5 6")]),
        particle("matnone", BASE + [("material", "nonexistent")]),
        particle("matfire", BASE + [("material", "fire")]),
        particle("dup", BASE + [("number", 7)]),
        particle("dup", [("texture", "b"), ("number", 2), ("alphastart", 1), ("alphaend", 0),
                         ("sizestart", 1), ("sizeend", 2)]),
        particle("badtex", BASE + [("texture", "nosuchimage")]),
        particle("notex", BASE[1:]),
        particle("shortalpha", BASE + [("alpha", 1)]),
        particle("shorttime", BASE + [("time", 0), ("time", 100)]),
        particle("shortcolour", BASE + [("colorstart", "1 0 0")]),
        particle("allkeys", allkeys),
        ['  <particleeffect><texture>a</texture></particleeffect>', '  <other name="x"/>'],
        transform("group", [("flags", "standalone"), ("flags", "other"), ("speed", 3), ("drag", 0.25),
                            ("gravity", -1), ("randomdirection", 30)],
                  [[("particleeffect", "base"), ("particleeffect", "dup"), ("lifetime", 500), ("fountain", 10),
                    ("flags", "animation")],
                   [("flags", "watersurface"), ("alphadegradation", None), ("flags", "particleeffectonly"),
                    ("flags", "particlebeam"), ("flags", "particlebeam watersurface")]]),
        transform("plain", [("randomdirection", None)], []),
    ]
    return effects_xml(blocks)


# Material hit properties: one element a key, the keys as the hit code reads them.
SAMPLE_MATERIALS = [
    ("dirt", {"sound1": "sounds\\dirt1.wav", "sound2": "sounds\\dirt2.wav", "sound3": "sounds\\dirt3.wav",
              "minvolume": "0.2", "maxvolumeenergy": "4000", "bullettype": "1", "bulleteffectname": "smallcannon"}),
    ("metal", {"sound1": "sounds\\metal1.wav", "sound2": "sounds\\metal2.wav", "minvolume": "0.3",
               "maxvolumeenergy": "8000", "bullettype": "2", "bulleteffectname": "fire"}),
    ("wood", {"sound1": "sounds\\wood1.wav", "bullettype": "3"}),
    ("water", {"sound1": "sounds\\water1.wav", "bullettype": "4", "bulleteffectname": ""}),
]


def materialprops_xml(materials):
    lines = ['<?xml version="1.0"?>', "<MATERIALPROPS>"]
    for name, keys in materials:
        lines.append('  <material name="%s">' % name)
        for key, value in keys.items():
            lines.append("    <%s>%s</%s>" % (key, value, key))
        lines.append("  </material>")
    lines.append("</MATERIALPROPS>")
    return "\n".join(lines) + "\n"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as f:
        f.write(data)


def write_sample(root):
    write(os.path.join(root, "fx", "fx2.dds"), atlas_texture())
    write(os.path.join(root, "fx", "xml", "fx_uv2.xml"), atlas_xml(grid_atlas()))
    write(os.path.join(root, "fx", "xml", "effects2.xml"), sample_effects())
    write(os.path.join(root, "fx", "xml", "materialprops.xml"), materialprops_xml(SAMPLE_MATERIALS))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("sample", "fixtures"):
        sys.exit(__doc__)
    root = sys.argv[2]
    if sys.argv[1] == "sample":
        write_sample(root)
        return
    write_sample(os.path.join(root, "sample"))
    write(os.path.join(root, "cases", "fx", "xml", "fx_uv2.xml"), case_atlas())
    write(os.path.join(root, "cases", "fx", "xml", "effects2.xml"), case_effects())
    write(os.path.join(root, "groups", "fx", "fx2.dds"), atlas_texture())
    write(os.path.join(root, "groups", "fx", "xml", "fx_uv2.xml"), atlas_xml(grid_atlas()))
    write(os.path.join(root, "groups", "fx", "xml", "effects2.xml"), group_effects())


if __name__ == "__main__":
    main()
