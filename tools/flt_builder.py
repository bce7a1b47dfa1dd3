#!/usr/bin/env python3
"""OpenFlight record builder: writes ".flt" model sources from the published record layouts.

Standard library only, written from the byte layouts alone. Every record is big-endian:
opcode (u16), length including the 4-byte header (u16), then the body.

  flt_builder.py fixtures DIR   test fixtures (the reader's tests name them)
  flt_builder.py corpus DIR     seed inputs for the fuzz target, good and malformed
  flt_builder.py samples DIR    sample models with textures and their companions
"""
import os
import struct
import sys


def rec(opcode, body):
    return struct.pack(">HH", opcode, 4 + len(body)) + body


def text(s, size):
    b = s.encode("latin-1")[:size]
    return b + b"\0" * (size - len(b))


def header(revision=1570):
    # ID (8), format revision (i32 at 12), edit revision (i32 at 16), date (32 at 20), ... 324 in all
    body = text("db", 8) + struct.pack(">ii", revision, 0) + b"\0" * (324 - 4 - 16)
    return rec(1, body)


def group(ident):
    # ID (8 at 4), relative priority (i16 at 12), reserved, flags (u32 at 16), ... 44 in all
    return rec(2, text(ident, 8) + b"\0" * (44 - 12))


def obj(ident, flags=0, priority=0, transparency=0):
    # ID (8 at 4), flags (u32 at 12), relative priority (i16 at 16), transparency (u16 at 18),
    # special effect IDs (2 x i16), significance (i16), reserved: 28 in all
    return rec(4, text(ident, 8) + struct.pack(">IhHhhhh", flags, priority, transparency, 0, 0, 0, 0))


def face(ident="f", draw=0, color_name=0, billboard=0, pattern=-1, material=-1, surface=0, feature=0,
         transparency=0, flags=0, color_index=0):
    b = bytearray(80 - 4)
    def put(off, fmt, *v):
        struct.pack_into(fmt, b, off - 4, *v)
    put(4, "8s", text(ident, 8))
    put(18, ">B", draw)
    put(20, ">H", color_name)
    put(25, ">B", billboard)
    put(26, ">h", -1)           # detail texture
    put(28, ">h", pattern)
    put(30, ">h", material)
    put(32, ">h", surface)
    put(34, ">h", feature)
    put(40, ">H", transparency)
    put(44, ">I", flags)
    put(64, ">h", -1)           # texture mapping
    put(68, ">I", color_index)
    put(72, ">I", 0xFFFFFFFF)   # alternate colour index
    return rec(5, bytes(b))


def push():
    return rec(10, b"")


def pop():
    return rec(11, b"")


def push_subface():
    return rec(19, b"")


def pop_subface():
    return rec(20, b"")


def comment(s):
    return rec(31, s.encode("latin-1"))


def long_id(s):
    return rec(33, s.encode("latin-1") + b"\0")


def color_palette(colors):
    # reserved (128 at 4), then 4-byte entries (alpha, blue, green, red) from 132
    body = b"\0" * 128 + b"".join(struct.pack(">BBBB", a, bl, g, r) for (r, g, bl, a) in colors)
    return rec(32, body)


def matrix(m):
    return rec(49, struct.pack(">16f", *m))


def texture(filename, pattern):
    # file name (200 at 4), pattern index (i32 at 204), x, y location (i32 at 208, 212)
    return rec(64, text(filename, 200) + struct.pack(">iii", pattern, 0, 0))


def material_entry(name, ambient=(0.2, 0.2, 0.2), diffuse=(0.8, 0.8, 0.8), specular=(0, 0, 0),
                   emissive=(0, 0, 0), shininess=1.0, alpha=1.0, flags=0):
    # 14 floats (ambient, diffuse, specular, emissive RGB, shininess, alpha), flags, name: 184
    floats = list(ambient) + list(diffuse) + list(specular) + list(emissive) + [shininess, alpha]
    return struct.pack(">14fI", *floats, flags) + text(name, 184 - 60)


def material_table(entries):
    return rec(66, b"".join(entries))


def material_palette(index, name, ambient=(0.2, 0.2, 0.2), diffuse=(0.8, 0.8, 0.8), specular=(0, 0, 0),
                     emissive=(0, 0, 0), shininess=1.0, alpha=1.0, flags=0):
    # index (i32 at 4), name (12 at 8), flags (u32 at 20), ambient (24), diffuse (36),
    # specular (48), emissive (60) RGB floats, shininess (72), alpha (76), reserved: 84 in all
    body = struct.pack(">i", index) + text(name, 12) + struct.pack(">I", flags)
    body += struct.pack(">12f", *(list(ambient) + list(diffuse) + list(specular) + list(emissive)))
    body += struct.pack(">ffI", shininess, alpha, 0)
    return rec(113, body)


def lod(ident, switch_in, switch_out, centre):
    # ID (8 at 4), reserved (4), switch-in (f64 at 16), switch-out (f64 at 24), fx ID (i16 at 32),
    # reserved, flags (u32 at 36), centre x y z (f64 at 40, 48, 56), transition range (64): 72
    body = text(ident, 8) + b"\0" * 4 + struct.pack(">ddhhI", switch_in, switch_out, 0, 0, 0)
    body += struct.pack(">dddd", centre[0], centre[1], centre[2], 0.0)
    return rec(73, body)


def dof(ident, values):
    """values: dict of the record's doubles by field name (missing ones are 0)."""
    # ID (8 at 4), reserved (4), local origin (16), point on x axis (40), point in xy plane (64),
    # then min, max, current, increment for z (88), y (120), x (152), pitch (184), roll (216),
    # yaw (248), z scale (280), y scale (312), x scale (344); flags (u32 at 376), reserved: 384
    b = bytearray(384 - 4)
    def put(off, v):
        struct.pack_into(">d", b, off - 4, v)
    struct.pack_into("8s", b, 0, text(ident, 8))
    for k, base in (("origin", 16), ("xaxis", 40), ("xyplane", 64)):
        for a, axis in enumerate("xyz"):
            put(base + 8 * a, values.get(k + axis, 0.0))
    groups = {"z": 88, "y": 120, "x": 152, "pitch": 184, "roll": 216, "yaw": 248,
              "zscale": 280, "yscale": 312, "xscale": 344}
    for name, base in groups.items():
        for q, what in enumerate(("min", "max", "cur", "inc")):
            put(base + 8 * q, values.get(what + name, 0.0))
    return rec(14, bytes(b))


def extension():
    return rec(100, b"\0" * 20)


def raw(opcode, body):
    return rec(opcode, body)


class VertexPalette:
    """Vertex records; offset() of each counts from the palette record's start."""

    def __init__(self):
        self.records = []
        self.size = 8

    def add(self, pos, normal=None, uv=None):
        x, y, z = pos
        head = struct.pack(">HHHHddd", 0, 0, 0, 0, x, y, z)  # opcode, length, colour name, flags
        if normal is not None and uv is not None:
            op, tail = 70, struct.pack(">fffffIII", *normal, *uv, 0, 0, 0)
        elif normal is not None:
            op, tail = 69, struct.pack(">fffIII", *normal, 0, 0, 0)
        elif uv is not None:
            op, tail = 71, struct.pack(">ffII", *uv, 0, 0)
        else:
            op, tail = 68, struct.pack(">II", 0, 0)
        r = bytearray(head + tail)
        struct.pack_into(">HH", r, 0, op, len(r))
        offset = self.size
        self.records.append(bytes(r))
        self.size += len(r)
        return offset

    def bytes(self):
        # opcode 67, length 8, total length of the palette (header and vertex records)
        return struct.pack(">HHI", 67, 8, self.size) + b"".join(self.records)


def vertex_list(offsets):
    return rec(72, b"".join(struct.pack(">I", o) for o in offsets))


WHITE = (255, 255, 255, 255)
PALETTE = [WHITE, (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)]


def full(colour):
    """Colour index of a palette colour at full intensity."""
    return colour * 128 + 127


# ---------------------------------------------------------------- models

ROOT_NAME = None  # when set, every model's root group takes this name


def model(root, body, palette=True, vertices=None, pre=b""):
    root = ROOT_NAME or root
    out = header()
    if palette:
        out += color_palette(PALETTE)
    out += pre
    if vertices is not None:
        out += vertices.bytes()
    out += push() + group(root) + body + pop()
    return out


def quad_vertices(normal=True, uv=False, size=1.0):
    vp = VertexPalette()
    corners = [(0, 0, 0), (size, 0, 0), (size, size, 0), (0, size, 0)]
    uvs = [(0, 0), (1, 0), (1, 1), (0, 1)]
    offs = [vp.add(c, (0, 0, 1) if normal else None, uvs[i] if uv else None) for i, c in enumerate(corners)]
    return vp, offs


def face_obj(ident="o1", draw=0, offsets=None, **kw):
    """An object record at the current level with one face below it."""
    kw.setdefault("color_index", full(0))
    return obj(ident) + push() + face(draw=draw, **kw) + push() + vertex_list(offsets) + pop() + pop()


def one_face(ident="o1", draw=0, offsets=None, **kw):
    """One level down: an object with one face."""
    return push() + face_obj(ident, draw, offsets, **kw) + pop()


def fixtures():
    f = {}
    vp, q = quad_vertices()
    f["quad.flt"] = model("quad", one_face(offsets=q), vertices=vp)
    f["quad1.flt"] = model("quad1", one_face(draw=1, offsets=q), vertices=vp)
    f["wire3.flt"] = model("wire3", one_face(draw=3, offsets=q), vertices=vp)
    f["wire2.flt"] = model("wire2", one_face(draw=2, offsets=q), vertices=vp)
    f["alpha.flt"] = model("alpha", one_face(offsets=q, transparency=100), vertices=vp)
    f["alphas.flt"] = model("alphas", one_face(offsets=q, transparency=100, surface=7), vertices=vp)
    f["hidden.flt"] = model("hidden", one_face(offsets=q, flags=0x4000000, feature=12), vertices=vp)
    f["subface.flt"] = model("subface", push() + obj("o1", priority=2) + push() + push_subface() +
                             face(color_index=full(1)) + push() + vertex_list(q) + pop() + pop_subface() +
                             pop() + pop(), vertices=vp)
    # Offsets past the palette and below its header stop the vertex loop.
    bad = [q[0], q[1], vp.size + 100, q[3]]
    f["pastpal.flt"] = model("pastpal", one_face(offsets=bad), vertices=vp)
    f["lowoff.flt"] = model("lowoff", one_face(offsets=[q[0], q[1], 4, q[3]]), vertices=vp)
    # Two faces of one object, the second chained behind the first.
    f["chain.flt"] = model("chain", push() + obj("o1") + push() +
                           face(color_index=full(1)) + push() + vertex_list(q) + pop() +
                           face(color_index=full(2)) + push() + vertex_list(q) + pop() + pop() + pop(),
                           vertices=vp)
    # Face colours: two materials with different alphas on one colour index.
    mats = material_table([material_entry("flt_matA", alpha=1.0), material_entry("flt_matB", alpha=0.5)])
    f["matalph.flt"] = model("matalph", push() + obj("o1") + push() +
                              face(color_index=full(3), material=0) + push() + vertex_list(q) + pop() +
                              face(color_index=full(3), material=1) + push() + vertex_list(q) + pop() +
                              face(color_index=full(3), material=5) + push() + vertex_list(q) + pop() +
                              pop() + pop(), vertices=vp, pre=mats)
    f["matpal.flt"] = model("matpal", one_face(offsets=q, material=3), vertices=vp,
                            pre=material_palette(3, "flt_pal*x", diffuse=(0.1, 0.2, 0.3), alpha=0.25))
    f["nocolor.flt"] = model("nocolor", one_face(offsets=q), palette=False, vertices=vp)
    # A colour palette too short for its first entry gives no colours.
    f["smallp.flt"] = model("smallp", one_face(offsets=q), palette=False, vertices=vp, pre=raw(32, b"\0" * 100))
    f["badcolr.flt"] = model("badcolr", push() + obj("o1") + push() + face(color_index=99999) + push() +
                              vertex_list(q) + pop() + pop() + pop(), vertices=vp)
    f["oldrev.flt"] = header(1400) + color_palette(PALETTE) + vp.bytes() + push() + group("oldrev") + push() + \
        obj("o1") + push() + face(color_name=full(2), color_index=full(1)) + push() + vertex_list(q) + \
        pop() + pop() + pop() + pop()
    # Levels of detail, scaled by the test.
    f["lod.flt"] = model("lod", push() + lod("lod1", 10.0, 200.0, (1.0, 2.0, 3.0)) + push() + one_face(offsets=q) +
                         pop() + lod("fxlod", 0.0, 50.0, (0, 0, 0)) + pop(), vertices=vp)
    vals = {}
    n = 1.0
    for k in ("origin", "xaxis", "xyplane"):
        for a in "xyz":
            vals[k + a] = n
            n += 1
    for group_names in (("x", "y", "z"), ("pitch", "roll", "yaw"), ("xscale", "yscale", "zscale")):
        for what in ("min", "max", "cur", "inc"):
            for g in group_names:
                vals[what + g] = n
                n += 1
    f["dof.flt"] = model("dof", push() + dof("door", vals) + pop())
    # Comment tags.
    f["grass.flt"] = model("grass", comment("grass =3") + push() + face_obj(offsets=q) +
                           face_obj("o2", offsets=q) + group("plain") + one_face("o3", offsets=q) + pop(),
                           vertices=vp)
    f["popup.flt"] = model("popup", comment("popup=1\r\ngrass\r\n") + one_face(offsets=q), vertices=vp)
    f["tags.flt"] = model("tags", comment("flag spawnobject capture nofire") + push() + obj("o1") +
                          comment("popup=2 spawnobject capture") + push() + face(color_index=full(0)) +
                          push() + vertex_list(q) + pop() + pop() + pop(), vertices=vp)
    f["instnc.flt"] = model("instnc", push() + obj("o1") + comment("instance tree") +
                              matrix([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1]) + push() +
                              face(color_index=full(0)) + push() + vertex_list(q) + pop() + pop() + pop(),
                              vertices=vp)
    # Root names: an 8-character base name waits for the long ID.
    f["longname.flt"] = model("longnam", long_id("LONGNAME") + one_face(offsets=q), vertices=vp)
    f["longbadx.flt"] = model("longbad", long_id("OTHERNAM") + one_face(offsets=q), vertices=vp)
    f["longnoid.flt"] = model("longnoi", one_face(offsets=q), vertices=vp)
    f["arbora.flt"] = model("arbora", push() + group("arbora1") + one_face(offsets=q) + pop(), vertices=vp)
    f["mode2.flt"] = model("mode2", one_face(offsets=q), vertices=vp)
    # Skipped records: the sound palette (93) silently, an unknown one with a line.
    f["skip.flt"] = model("skip", raw(93, b"\1\2\3\4\5\6") + raw(200, b"\0" * 8) + extension() +
                          one_face(offsets=q), vertices=vp)
    f["faceroot.flt"] = header() + color_palette(PALETTE) + vp.bytes() + push() + obj("o1") + push() + \
        face(color_index=full(0)) + push() + vertex_list(q) + pop() + pop() + pop()
    f["nonode.flt"] = header() + color_palette(PALETTE) + push() + pop()
    # A textured quad: the builder writes the texture beside it.
    vpt, qt = quad_vertices(uv=True)
    f["texd.flt"] = model("texd", one_face(offsets=qt, pattern=4, billboard=1), vertices=vpt,
                              pre=texture("C:\\models\\tex\\flt_tex.rgb", 4))
    f["water.flt"] = model("water", one_face(offsets=qt, pattern=0), vertices=vpt,
                           pre=texture("a/b/flt_water.tga", 0))
    f["notex.flt"] = model("notex", one_face(offsets=qt), vertices=vpt, pre=texture("missing_tex.tga", 0))
    f["tex65.flt"] = model("tex65", one_face(offsets=qt), vertices=vpt,
                           pre=b"".join(texture("flt_tex%d.tga" % i, i) for i in range(65)))
    f["tex64.flt"] = model("tex64", one_face(offsets=qt), vertices=vpt,
                           pre=b"".join(texture("flt_tex%d.tga" % i, i) for i in range(64)))

    # Failure rows: each file fails the load (name: what goes wrong).
    f["fail_noobject.flt"] = model("fail_noobject", push() + face() + push() + vertex_list(q) + pop() + pop(),
                                   vertices=vp)
    f["fail_degenerate.flt"] = model("fail_degenerate", one_face(offsets=q[:2]), vertices=vp)
    f["fail_points.flt"] = model("fail_points", one_face(draw=2, offsets=q[:1]), vertices=vp)
    f["fail_levels.flt"] = header() + push() * 32 + pop() * 32
    f["badroot.flt"] = model("other", b"")
    f["fail_default.flt"] = header() + push() + group("fail_de") + push() + group("Default") + pop() + pop()
    f["fail_matindex.flt"] = model("fail_matindex", b"", pre=material_palette(64, "m"))
    f["fail_matcount.flt"] = model("fail_matcount", b"",
                                   pre=b"".join(material_palette(i % 64, "flt_m%d" % i) for i in range(65)))
    f["fail_mattable.flt"] = model("fail_mattable", b"",
                                   pre=material_table([material_entry("flt_t%d" % i) for i in range(65)]))
    f["fail_matrest.flt"] = model("fail_matrest", b"", pre=raw(66, material_entry("flt_r") + b"\0" * 10))
    f["fail_comment.flt"] = model("fail_comment", raw(31, b""))
    f["fail_longid.flt"] = model("fail_longid", raw(33, b""))
    f["fail_short.flt"] = header() + push() + raw(2, b"short") + pop()
    f["fail_emptylist.flt"] = model("fail_emptylist", push() + obj("o1") + push() + face() + push() +
                                    raw(72, b"") + pop() + pop() + pop(), vertices=vp)
    # Bad chunks: lengths 0 to 3 and past the end of the file.
    for n in range(4):
        f["chunk_len%d.flt" % n] = header() + struct.pack(">HH", 2, n) + b"\0" * 40
    f["chunk_past.flt"] = header() + struct.pack(">HH", 2, 200) + b"\0" * 40
    return f


# ---------------------------------------------------------------- mixed models

def grid_vertices(side=12):
    """A grid of every vertex kind (by index), for faces picked at random."""
    vp = VertexPalette()
    offs = []
    for y in range(side):
        for x in range(side):
            kind = (x + y) % 4
            pos = (float(x), float(y), float((x * y) % 3))
            normal = (0.0, 0.0, 1.0) if kind in (1, 2) else None
            uv = (x / side, y / side) if kind in (2, 3) else None
            offs.append(vp.add(pos, normal, uv))
    return vp, offs


def random_face(rnd, offs, side, draw=None, nested=True):
    if draw is None:
        draw = rnd.choice([0] * 14 + [1] * 3 + [2, 3])
    n = rnd.randint(2 if draw in (2, 3) else 3, 6)
    x, y = rnd.randrange(side - 2), rnd.randrange(side - 2)
    ring = [(0, 0), (1, 0), (2, 0), (2, 1), (2, 2), (1, 2)]
    pts = [offs[(y + dy) * side + x + dx] for dx, dy in ring[:n]]
    kw = dict(draw=draw, color_index=full(rnd.randrange(4)) - rnd.randrange(3),
              transparency=rnd.choice([0, 0, 0, 0, 400]), surface=rnd.choice([0] * 6 + [3]),
              flags=rnd.choice([0] * 8 + [0x4000000]), feature=rnd.randrange(3))
    vl = vertex_list(pts)
    body = face("f%d" % rnd.randrange(100), **kw) + (push() + vl + pop() if nested else vl)
    if rnd.random() < 0.1:
        body = push_subface() + body + pop_subface()
    return body


def random_object(rnd, name, offs, side, faces, draw=None):
    out = obj(name, flags=rnd.choice([0, 0, 0x80000000, 0x10000000]), priority=rnd.randrange(3)) + push()
    for _ in range(faces):
        out += random_face(rnd, offs, side, draw)
    return out + pop()


def stress():
    """Models of many objects and faces in every combination the merge of faces meets."""
    import random
    rnd = random.Random(32)
    side = 12
    vp, offs = grid_vertices(side)
    m = {}
    body = b""
    for g in range(4):
        body += comment("grass=%d" % g) if g == 2 else b""
        body += push() + group("g%d" % g) + push()
        for o in range(6):
            if rnd.random() < 0.3:
                body += comment("popup=1 capture")
            body += random_object(rnd, "o%d" % o, offs, side, rnd.choice([1, 2, 5, 40]))
        if g == 1:
            body += lod("l1", 0.0, 500.0, (1.0, 2.0, 3.0)) + push() + \
                random_object(rnd, "lo", offs, side, 30) + pop()
        body += pop() + pop()
    # One object past the 65535 vertices of a merged face, with back faces near the limit.
    body += push() + random_object(rnd, "big", offs, side, 6000, draw=0) + \
        random_object(rnd, "big2", offs, side, 5600, draw=1) + pop()
    m["mix.flt"] = model("mix", body, vertices=vp)
    # Records that break the usual group > object > face nesting.
    odd = push() + obj("a") + push() + random_face(rnd, offs, side) + random_face(rnd, offs, side) + \
        comment("nofire") + random_face(rnd, offs, side) + long_id("renamed") + \
        random_face(rnd, offs, side) + group("inner") + random_face(rnd, offs, side) + \
        random_face(rnd, offs, side) + pop() + pop()
    odd += push() + obj("b") + push() + random_face(rnd, offs, side, 0) + random_face(rnd, offs, side, 0) + \
        lod("lb", 1.0, 90.0, (0, 0, 0)) + random_face(rnd, offs, side, 0) + random_face(rnd, offs, side, 1) + \
        pop() + obj("c") + push() + random_face(rnd, offs, side, 0) + random_face(rnd, offs, side, 0) + pop() + pop()
    # Vertex lists at their face's level keep the object open past its level.
    odd += push() + obj("d") + random_face(rnd, offs, side, 0, False) + random_face(rnd, offs, side, 1, False) + pop()
    m["odd.flt"] = model("odd", odd, vertices=vp)
    # An object open at the outermost level: its faces stay chained until the end of the load.
    flat = b"".join(random_face(rnd, offs, side, 0, False) for _ in range(4))
    # Both-sided triangles of 3 + 3 vertices: the front of face 10923 reaches 65535 vertices
    # exactly, and its back face no longer fits.
    tri = face("t", draw=1, color_index=full(0)) + push() + vertex_list(offs[:2] + offs[side:side + 1]) + pop()
    m["edge.flt"] = model("edge", push() + obj("e") + push() + tri * 10925 + pop() + pop(), vertices=vp)
    m["open.flt"] = header() + color_palette(PALETTE) + vp.bytes() + push() + obj("o1") + flat + pop() + \
        flat + push() + group("open") + random_object(rnd, "o2", offs, side, 8) + pop()
    # Faces at level 0 with their vertex lists one level down (each pop comes back to level 0),
    # in an object record that a later pop from level 2 closes.
    nested = b"".join(face("n", color_index=full(0)) + push() + vertex_list(offs[:2] + offs[side:side + 1]) + pop()
                      for _ in range(4))
    m["open2.flt"] = header() + color_palette(PALETTE) + vp.bytes() + push() + obj("o1") + pop() + nested + \
        push() + push() + pop() + pop() + push() + group("open2") + pop()
    m["ids.flt"] = ids_model(rnd)
    return m


def ids_model(rnd):
    """Faces whose vertices repeat in every way a join of faces meets: the same values at two
    palette offsets, zeros of both signs on one axis, entries that give no vertex or end the
    list, colours changing from face to face, and a second palette at the same offsets."""
    def palette(shift):
        vp = VertexPalette()
        offs = []
        for y in range(6):
            for x in range(6):
                pos = (float(x) + shift, float(y), float((x + y) % 2))
                offs.append(vp.add(pos, (0.0, 0.0, 1.0), (x / 5, y / 5)))
        # The same values again at other offsets, and zeros of the other sign.
        offs += [vp.add((0.0 + shift, 0.0, 0.0), (0.0, 0.0, 1.0), (0.0, 0.0)),
                 vp.add((-0.0, 1.0, -0.0), (0.0, 0.0, 1.0), (0.0, 0.2)),
                 vp.add((-0.0, 2.0, 0.0), (-0.0, 0.0, 1.0), (-0.0, 0.4))]
        # A record of no vertex kind inside the palette.
        odd = vp.size
        vp.records.append(struct.pack(">HH", 99, 40) + b"\0" * 36)
        vp.size += 40
        return vp, offs, odd

    def faces(offs, odd, count, past, repeats=0.15):
        out = b""
        for i in range(count):
            n = rnd.choice([3, 4, 4, 5])
            x, y = rnd.randrange(4), rnd.randrange(4)
            ring = [(0, 0), (1, 0), (2, 0), (2, 1), (2, 2)][:n]
            pts = [offs[(y + dy) * 6 + x + dx] for dx, dy in ring]
            pick = rnd.random()
            if pick < repeats:
                pts[rnd.randrange(n)] = rnd.choice(offs[36:])
            elif pick < repeats + 0.05:
                pts[rnd.randrange(n)] = odd
            elif pick < repeats + 0.1:
                pts[-1] = past
            colour = full(rnd.choice([0, 0, 1])) - rnd.choice([0, 0, 5])
            out += face("f%d" % i, color_index=colour) + push() + vertex_list(pts) + pop()
        return out

    vp, offs, odd = palette(0.0)
    vp2, offs2, odd2 = palette(10.0)
    body = push() + group("ids") + push()
    body += obj("a") + push() + faces(offs, odd, 120, vp.size + 64) + pop()
    # Under a comment naming "arbora" the joined face keeps the box it was given when joined.
    body += group("t") + comment("arbora") + push() + obj("b") + push() + \
        faces(offs, odd, 40, vp.size + 64, 0.5) + pop() + pop()
    body += vp2.bytes()
    body += obj("c") + push() + faces(offs2, odd2, 80, vp2.size + 64) + pop()
    body += pop() + pop()
    return header() + color_palette(PALETTE) + vp.bytes() + body


def corpus():
    """The fuzz target reads its input as "model.flt": the roots are named to match."""
    global ROOT_NAME
    ROOT_NAME = "model"
    c = {k: v for k, v in fixtures().items()}
    vp, q = quad_vertices()
    # Truncated files at every record boundary and inside records.
    whole = c["quad1.flt"]
    for cut in (3, 5, 100, 330, len(whole) // 2, len(whole) - 3):
        c["trunc_%d.flt" % cut] = whole[:cut]
    c["small_colors.flt"] = header() + raw(32, b"\0" * 60) + push() + group("small_co") + pop()
    c["palette_total.flt"] = header() + struct.pack(">HHI", 67, 8, 0xFFFFFF00) + vp.bytes()[8:]
    c["palette_zero.flt"] = header() + struct.pack(">HHI", 67, 8, 0) + push() + pop()
    c["offsets_far.flt"] = model("offsets_", one_face(offsets=[0xFFFFFFF0, 8, 7, 0x7FFFFFFF]), vertices=vp)
    c["vertex_cut.flt"] = model("vertex_c", one_face(offsets=[q[0], q[1], vp.size - 4]), vertices=vp)
    c["deep_stack.flt"] = header() + (push() + group("g")) * 31 + pop() * 31
    c["long_text.flt"] = model("long_tex", comment("x" * 4000) + long_id("y" * 300), vertices=vp)
    c["tex_many.flt"] = model("tex", one_face(offsets=q), vertices=vp,
                              pre=b"".join(texture("t%d.tga" % i, i) for i in range(70)))
    ROOT_NAME = None
    return c


# ---------------------------------------------------------------- textures

def tga(width, height, pixel):
    """Uncompressed 32-bit TGA, rows bottom up; pixel(x, y) -> (r, g, b, a)."""
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    data = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            data += bytes((b, g, r, a))
    return head + bytes(data)


def dds(width, height, pixel):
    """Uncompressed A8R8G8B8 DDS, one level, rows top down."""
    pf = struct.pack("<IIIIIIII", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    head = struct.pack("<4sIIIIIII", b"DDS ", 124, 0x100F, height, width, width * 4, 0, 1)
    head += b"\0" * 44 + pf + struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    data = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            data += bytes((b, g, r, a))
    return head + bytes(data)


def texture_files():
    t = {}
    t["flt_tex.tga"] = tga(4, 4, lambda x, y: (200, 100, 50, 128))
    t["flt_tex_normal.dds"] = dds(4, 4, lambda x, y: (128, 128, 255, 255))
    t["flt_tex_spec.dds"] = dds(4, 4, lambda x, y: (255, 255, 255, 255))
    t["flt_water.tga"] = tga(4, 4, lambda x, y: (0, 0, 255, 255))
    for i in range(65):
        t["flt_tex%d.tga" % i] = tga(2, 2, lambda x, y: (i, i, i, 255))
    return t


def samples():
    """A textured crate with a "shadow" node, its detail, bump and companion textures."""
    s = {}
    vp = VertexPalette()
    box = []
    # Five faces of a unit box standing on the ground (z up).
    quads = [((0, 0, 1), [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]),
             ((0, -1, 0), [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)]),
             ((1, 0, 0), [(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)]),
             ((0, 1, 0), [(1, 1, 0), (0, 1, 0), (0, 1, 1), (1, 1, 1)]),
             ((-1, 0, 0), [(0, 1, 0), (0, 0, 0), (0, 0, 1), (0, 1, 1)])]
    uvs = [(0, 0), (1, 0), (1, 1), (0, 1)]
    for normal, corners in quads:
        box.append([vp.add(tuple(4 * c for c in p), normal, uvs[i]) for i, p in enumerate(corners)])
    faces = b"".join(face("s%d" % i, pattern=0, color_index=full(0)) + push() + vertex_list(o) + pop()
                     for i, o in enumerate(box))
    casters = b"".join(face("c%d" % i, color_index=full(0)) + push() + vertex_list(o) + pop()
                       for i, o in enumerate(box))
    # The crate and, beside it, the "shadow" group whose children cast the drop shadow.
    body = push() + obj("crate") + push() + faces + pop() + \
        group("shadow") + push() + obj("caster") + push() + casters + pop() + pop() + pop()
    s["fltcrat.flt"] = model("fltcrat", body, vertices=vp, pre=texture("fltcrate.tga", 0))
    s["fltcrate.tga"] = tga(8, 8, lambda x, y: (150, 110, 60, 255) if (x + y) % 2 else (120, 80, 40, 255))
    s["fltcrate_normal.dds"] = dds(8, 8, lambda x, y: (128, 128, 255, 255))
    s["fltcrate_spec.dds"] = dds(8, 8, lambda x, y: (90, 90, 90, 255))
    s["fltdetail.tga"] = tga(8, 8, lambda x, y: (255, 255, 255, 255 if (x ^ y) & 1 else 160))
    # A bump texture whose normal map has the "_nrm" name.
    s["fltbump.tga"] = tga(8, 8, lambda x, y: (180, 180, 180, 255))
    s["fltbump_nrm.tga"] = tga(8, 8, lambda x, y: (128, 128, 255, 255))
    return s


def write_all(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("fixtures", "corpus", "samples"):
        sys.stderr.write(__doc__)
        return 2
    kind, folder = argv[1], argv[2]
    if kind == "fixtures":
        write_all(folder, texture_files())
        write_all(folder, fixtures())
        write_all(folder, stress())
    elif kind == "corpus":
        write_all(folder, corpus())
    else:
        write_all(folder, samples())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
