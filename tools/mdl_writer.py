#!/usr/bin/env python3
"""Independent writer and reader of MDL model files, from the byte layout alone.

    mdl_writer.py fixtures DIR   writes the test fixtures (good and damaged files) into DIR
    mdl_writer.py vehicles DIR   writes the trucks and ships of the owned-effect tests into DIR/vehicles
    mdl_writer.py dump FILE      prints a file node by node (the tests compare our writer's files)
    mdl_writer.py big FILE N     writes one mesh model of N triangles (benchmarks)
    mdl_writer.py samples DIR    writes the sample world's models (data/sample/world)
    mdl_writer.py check DIR      fails unless DIR holds the sample world's models as samples writes them
    mdl_writer.py selftest       checks the record sizes

Layout (all little-endian):
  header 64 bytes: magic "VYMD", u16 version 1, u16 header size 64, u32 file size,
    then (count, offset) u32 pairs for nodes, vertices, indices, DOF parameters, (size, offset)
    for the string block, u32 source size, u32 source time, u32 reserved.
  node 240 bytes: u32 name, comment, material, texture (string offsets, 0xFFFFFFFF none);
    i32 child, sibling, chain, dof; u32 flags, flags2, flags3, reserved; f32 matrix[16];
    f32 position[3]; f32 sphere centre[3]; f32 squared radius; f32 bounds centre[3];
    f32 box min[3], max[3]; f32 lod out, lod in; f32 lod centre[3]; f32 dist min, max;
    i16 priority, feature, surface, depth bias, alpha ref, draw setting, material index,
    texture index; u8 alpha; i8 component; u16 vertex count, triangle count, node flags;
    u32 first vertex, first index, reserved.
  vertex 36 bytes: f32 position[3], f32 normal[3], u8 rgba[4], f32 uv[2].
  index u16; DOF parameters 45 x f32.
"""
import os
import struct
import sys

HEADER = struct.Struct('<4sHH14I')
NODE = struct.Struct('<4I4i4I16f3f3ff3f3f3f2f3f2f8hBbHHHIII')
VERTEX = struct.Struct('<3f3f4B2f')
DOF = struct.Struct('<45f')
NONE = 0xFFFFFFFF
IDENTITY = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]

OBJECT_VISIBLE = 0x1
OBJECT_LIT = 0x2 | 0x4  # both bits: the draw lights the node by the sun and ambient
OBJECT_TRIANGLE_LIST = 0x20 | 0x200  # indexed triangles
OBJECT_DOF = 0x20000000
OBJECT_LOD = 0x40000000
OBJECT_GROUP = 0x80000000


class Node:
    def __init__(self, name, flags=OBJECT_VISIBLE, **kw):
        self.name = name
        self.flags = flags
        self.flags2 = kw.get('flags2', 0)
        self.flags3 = kw.get('flags3', 0)
        self.comment = kw.get('comment')
        self.material = kw.get('material')
        self.texture = kw.get('texture')
        self.matrix = kw.get('matrix', IDENTITY)
        self.position = kw.get('position', (0.0, 0.0, 0.0))
        self.vertices = kw.get('vertices', [])   # (x, y, z) tuples
        self.triangles = kw.get('triangles', [])  # (a, b, c) tuples
        self.uvs = kw.get('uvs')                 # (u, v) per vertex, or None
        self.normals = kw.get('normals')         # (x, y, z) per vertex, or None: from the faces
        self.smooth = kw.get('smooth', False)    # shared vertices take the mean of their faces' normals
        self.dof = kw.get('dof')                 # 45 floats or None
        self.children = []
        self.chain = []
        self.texture_index = kw.get('texture_index', -1)
        self.material_index = kw.get('material_index', -1)
        self.surface = kw.get('surface', 0)
        self.node_flags = kw.get('node_flags', 0)
        self.colour = kw.get('colour', (255, 128, 64, 255))  # every vertex's RGBA
        self.alpha = kw.get('alpha', 255)

    def add(self, child):
        self.children.append(child)
        return child


def bounds(vertices):
    if not vertices:
        return (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0
    lo = tuple(min(v[k] for v in vertices) for k in range(3))
    hi = tuple(max(v[k] for v in vertices) for k in range(3))
    c = tuple((lo[k] + hi[k]) / 2 for k in range(3))
    r2 = max(sum((v[k] - c[k]) ** 2 for k in range(3)) for v in vertices)
    return lo, hi, c, r2


def face_normal(a, b, c):
    """The unit normal (b - a) x (c - a) of a triangle: its outward side as the generators wind them;
    (0, 0, 0) for a degenerate one."""
    u = [b[k] - a[k] for k in range(3)]
    v = [c[k] - a[k] for k in range(3)]
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = sum(x * x for x in n) ** 0.5
    return tuple(x / length for x in n) if length > 1e-12 else (0.0, 0.0, 0.0)


def middle(vertices):
    return tuple(sum(v[k] for v in vertices) / len(vertices) for k in range(3))


def outward_normal(a, b, c, centre):
    """A face's normal turned away from the node's centre: both windings of a closed shape's face
    get its outside. A face through the centre (a flat panel) keeps its winding's."""
    n = face_normal(a, b, c)
    off = sum(n[k] * ((a[k] + b[k] + c[k]) / 3 - centre[k]) for k in range(3))
    return tuple(-x for x in n) if off < -1e-6 else n


def unit(n):
    length = sum(x * x for x in n) ** 0.5
    return tuple(x / length for x in n) if length > 1e-12 else (0.0, 0.0, -1.0)


def shaded(node):
    """(vertices, uvs, normals, triangles) of a node as written. Given normals stand; a smooth node's
    vertex takes the mean of its faces' outward normals; otherwise each face is flat: a vertex shared
    by faces facing apart (the edges of a box, both sides of a two-sided panel) is written once per
    face direction, so every face keeps its own outward normal."""
    verts, tris = node.vertices, node.triangles
    uvs = node.uvs if node.uvs else [(float(i), float(i) / 2) for i in range(len(verts))]
    if node.normals is not None:
        return verts, uvs, list(node.normals), tris
    if any(i >= len(verts) for t in tris for i in t):
        # A damaged fixture: written as it stands.
        return verts, uvs, [(0.0, 0.0, -1.0)] * len(verts), tris
    # A face given in both windings takes the side away from the node's centre for both; a face
    # given once faces the way it is wound.
    wound = {tuple(t) for t in tris}
    reversed_ = {(a, c, b) for a, b, c in wound} | {(b, a, c) for a, b, c in wound} | {(c, b, a) for a, b, c in wound}
    both = {frozenset(t) for t in wound if t in reversed_}
    centre = middle(verts) if verts else (0.0, 0.0, 0.0)
    faces = [outward_normal(verts[a], verts[b], verts[c], centre) if frozenset((a, b, c)) in both
             else face_normal(verts[a], verts[b], verts[c]) for a, b, c in tris]
    if node.smooth:
        sums = [[0.0, 0.0, 0.0] for _ in verts]
        for t, n in zip(tris, faces):
            for i in t:
                for k in range(3):
                    sums[i][k] += n[k]
        return verts, uvs, [unit(s) for s in sums], tris
    # Each vertex stays where it was with its first face's normal; a face facing another way gets
    # a copy at the end, so a node without such corners keeps its numbering.
    out_v, out_uv = list(verts), list(uvs)
    out_n = [None] * len(verts)
    out_t, made = [], {}
    for t, n in zip(tris, faces):
        n = n if any(n) else (0.0, 0.0, -1.0)
        key_n = tuple(round(x, 4) for x in n)
        corner = []
        for i in t:
            if out_n[i] is None:
                out_n[i] = n
                made[(i, key_n)] = i
            elif (i, key_n) not in made:
                made[(i, key_n)] = len(out_v)
                out_v.append(verts[i])
                out_uv.append(uvs[i])
                out_n.append(n)
            corner.append(made[(i, key_n)])
        out_t.append(tuple(corner))
    # Vertices no face names keep the model's up (render frame: z down).
    out_n = [n if n is not None else (0.0, 0.0, -1.0) for n in out_n]
    return out_v, out_uv, out_n, out_t


def flatten(root):
    """Node order: root first, then each sibling list with chains behind their heads (any order
    works for a reader; this one differs from ours on purpose: depth first)."""
    order = []

    def visit(n):
        order.append(n)
        for m in n.chain:
            order.append(m)
        for c in n.children:
            visit(c)
    visit(root)
    return order


def build(root, source=(0, 0), patch=None):
    """The file bytes. patch(records, header) may damage the records before packing."""
    order = flatten(root)
    index = {id(n): i for i, n in enumerate(order)}
    strings = bytearray()
    string_at = {}

    def text(s):
        if s is None:
            return NONE
        if s not in string_at:
            string_at[s] = len(strings)
            strings.extend(s.encode() + b'\0')
        return string_at[s]

    dofs = []
    verts = bytearray()
    idx = bytearray()
    nvert = 0
    nidx = 0
    records = []
    links = {}
    # child/sibling/chain links from the Python tree
    for n in order:
        links[id(n)] = {'child': -1, 'sibling': -1, 'chain': -1}
    for n in order:
        if n.children:
            links[id(n)]['child'] = index[id(n.children[0])]
            for a, b in zip(n.children, n.children[1:]):
                links[id(a)]['sibling'] = index[id(b)]
        if n.chain:
            links[id(n)]['chain'] = index[id(n.chain[0])]
            for a, b in zip(n.chain, n.chain[1:]):
                links[id(a)]['chain'] = index[id(b)]
    for n in order:
        vertices, uvs, normals, triangles = shaded(n)
        lo, hi, c, r2 = bounds(vertices)
        dof = -1
        if n.dof is not None:
            dof = len(dofs)
            dofs.append(n.dof)
        rec = {
            'name': text(n.name), 'comment': text(n.comment), 'material': text(n.material),
            'texture': text(n.texture), 'dof': dof, 'flags': n.flags, 'flags2': n.flags2,
            'flags3': n.flags3, 'matrix': list(n.matrix), 'position': list(n.position),
            'centre': c, 'r2': r2, 'lo': lo, 'hi': hi, 'vcount': len(vertices),
            'tcount': len(triangles), 'vfirst': nvert, 'ifirst': nidx,
            'surface': n.surface, 'tex': n.texture_index, 'mat': n.material_index,
            'nflags': n.node_flags, 'alpha': n.alpha,
        }
        rec.update(links[id(n)])
        for v, uv, nv in zip(vertices, uvs, normals):
            verts += VERTEX.pack(v[0], v[1], v[2], *nv, *n.colour, float(uv[0]), float(uv[1]))
        for t in triangles:
            idx += struct.pack('<3H', *t)
        nvert += len(vertices)
        nidx += 3 * len(triangles)
        records.append(rec)
    header = {'magic': b'VYMD', 'version': 1, 'hsize': 64, 'ncount': len(records),
              'vcount': nvert, 'icount': nidx, 'dcount': len(dofs), 'ssize': len(strings),
              'source': source, 'strings': strings, 'extra': b''}
    if patch:
        patch(records, header)
    nodes = b''.join(NODE.pack(
        r['name'], r['comment'], r['material'], r['texture'],
        r['child'], r['sibling'], r['chain'], r['dof'],
        r['flags'], r['flags2'], r['flags3'], 0,
        *r['matrix'], *r['position'], *r['centre'], r['r2'], *r['centre'],
        *r['lo'], *r['hi'], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
        0, 0, r['surface'], 0, 0, 0, r['mat'], r['tex'],
        r['alpha'], 0, r['vcount'], r['tcount'], r['nflags'], r['vfirst'], r['ifirst'], 0)
        for r in records)
    dof_bytes = b''.join(DOF.pack(*d) for d in dofs)
    # Sections in another order than our writer: strings, DOF, nodes, indices, vertices.
    off = HEADER.size
    string_off = off
    off += len(header['strings'])
    off = (off + 3) & ~3
    dof_off = off
    off += len(dof_bytes)
    node_off = off
    off += len(nodes)
    index_off = off
    off += len(idx)
    off = (off + 3) & ~3
    vert_off = off
    off += len(verts)
    size = off + len(header['extra'])
    out = bytearray(size)
    out[string_off:string_off + len(header['strings'])] = header['strings']
    out[dof_off:dof_off + len(dof_bytes)] = dof_bytes
    out[node_off:node_off + len(nodes)] = nodes
    out[index_off:index_off + len(idx)] = idx
    out[vert_off:vert_off + len(verts)] = verts
    offs = {'node': node_off, 'vert': vert_off, 'index': index_off, 'dof': dof_off,
            'string': string_off}
    offs.update(header.get('offsets', {}))
    out[0:64] = HEADER.pack(header['magic'], header['version'], header['hsize'],
                            header.get('fsize', size), header['ncount'], offs['node'],
                            header['vcount'], offs['vert'], header['icount'], offs['index'],
                            header['dcount'], offs['dof'], header['ssize'], offs['string'],
                            header['source'][0], header['source'][1], 0)
    return bytes(out)


def sample_model():
    """root (group) > body (triangle, chain member skirt), turret (DOF) > gun, place7, damage1."""
    root = Node('root', OBJECT_GROUP)
    body = root.add(Node('body', comment='hitmap\r\nnofiltering', material='stone',
                         texture='wall.dds', position=(1.0, 2.0, 3.0),
                         vertices=[(0, 0, 0), (10, 0, 0), (0, 10, 0)], triangles=[(0, 1, 2)],
                         texture_index=3, material_index=2, surface=7))
    body.chain.append(Node('skirt', vertices=[(0, 0, -1), (4, 0, -1), (4, 4, -1), (0, 4, -1)],
                           triangles=[(0, 1, 2), (0, 2, 3)]))
    turret = root.add(Node('turret', OBJECT_DOF, dof=[float(i) for i in range(45)],
                           node_flags=0x4))
    turret.add(Node('gun', vertices=[(0, 0, 5), (1, 0, 5), (0, 1, 5)], triangles=[(2, 1, 0)]))
    root.add(Node('lod place7', OBJECT_LOD, node_flags=0x10))
    root.add(Node('damage1'))
    return root


def lit_box_model():
    """root (group) > box: a lit 2 x 4 x 6 box round (1, 2, 3) whose eight corners every face shares,
    each face in both windings, and a two-sided panel beside it at z = 10 (render frame)."""
    root = Node('litbox', OBJECT_GROUP)
    box = [(x, y, z) for z in (0.0, 6.0) for y in (0.0, 4.0) for x in (0.0, 2.0)]
    faces = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
             (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)]
    root.add(Node('box', OBJECT_VISIBLE | OBJECT_LIT | OBJECT_TRIANGLE_LIST, vertices=box,
                  triangles=faces + [(a, c, b) for a, b, c in faces]))
    panel = [(5.0, 0.0, 10.0), (6.0, 0.0, 10.0), (6.0, 1.0, 10.0), (5.0, 1.0, 10.0)]
    root.add(Node('panel', OBJECT_VISIBLE | OBJECT_LIT | OBJECT_TRIANGLE_LIST, vertices=panel,
                  triangles=[(0, 1, 2), (0, 2, 3), (0, 2, 1), (0, 3, 2)]))
    return root


def fixtures(folder):
    os.makedirs(folder, exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)

    good = build(sample_model(), source=(1234, 99))
    write('sample.mdl', good)
    write('lit_box.mdl', build(lit_box_model()))
    write('nosource.mdl', build(sample_model()))

    def patched(fn):
        return build(sample_model(), patch=fn)

    def field(rec_index, key, value):
        def fn(records, header):
            records[rec_index][key] = value
        return fn

    def head(key, value):
        def fn(records, header):
            header[key] = value
        return fn

    def offset(key, value):
        def fn(records, header):
            header.setdefault('offsets', {})[key] = value
        return fn

    bad = {
        'truncated.mdl': good[:len(good) - 7],
        'header_only.mdl': good[:40],
        'bad_magic.mdl': patched(head('magic', b'VYMX')),
        'version2.mdl': patched(head('version', 2)),
        'header_size.mdl': patched(head('hsize', 80)),
        'size_mismatch.mdl': patched(head('fsize', len(good) + 4)),
        'node_offset_past_end.mdl': patched(offset('node', len(good) - 100)),
        'vertex_offset_in_header.mdl': patched(offset('vert', 8)),
        'index_count_past_end.mdl': patched(head('icount', 100000)),
        'node_count_huge.mdl': patched(head('ncount', 0x7FFFFFFF)),
        'no_nodes.mdl': patched(head('ncount', 0)),
        'string_past_block.mdl': patched(field(1, 'name', 100000)),
        'string_unterminated.mdl': patched(lambda r, h: h.__setitem__('ssize', h['ssize'] - 1)),
        'index_past_vertices.mdl': patched(lambda r, h: None),  # replaced below
        'vertex_range_past.mdl': patched(field(1, 'vfirst', 11)),
        'index_range_past.mdl': patched(field(4, 'ifirst', 10)),
        'child_cycle.mdl': patched(field(4, 'child', 0)),
        'shared_child.mdl': patched(field(5, 'child', 4)),
        'root_sibling.mdl': patched(field(0, 'sibling', 1)),
        'link_out_of_range.mdl': patched(field(1, 'chain', 50)),
        'unreachable_node.mdl': patched(field(0, 'child', 3)),
        'dof_out_of_range.mdl': patched(field(3, 'dof', 5)),
    }
    # A triangle naming vertex 3 of a three-vertex node.
    root = sample_model()
    root.children[0].triangles = [(0, 1, 3)]
    bad['index_past_vertices.mdl'] = build(root)
    # A chain of 300 nested nodes: deeper than any reader walk should go.
    deep = Node('deep', OBJECT_GROUP)
    n = deep
    for i in range(300):
        n = n.add(Node('d%d' % i, OBJECT_GROUP))
    bad['too_deep.mdl'] = build(deep)
    for name, data in bad.items():
        write(name, data)
    with open(os.path.join(folder, 'bad.txt'), 'w') as f:
        f.write('\n'.join(sorted(bad)) + '\n')


def dump(path):
    """One line per node: name, flags, counts, parent-independent links resolved to names."""
    data = open(path, 'rb').read()
    h = HEADER.unpack_from(data, 0)
    magic, version, hsize, fsize = h[0], h[1], h[2], h[3]
    assert magic == b'VYMD' and version == 1 and hsize == 64 and fsize == len(data)
    ncount, noff, vcount, voff, icount, ioff, dcount, doff, ssize, soff, src_size, src_time = h[4:16]
    strings = data[soff:soff + ssize]

    def text(o):
        if o == NONE:
            return '-'
        return strings[o:strings.index(b'\0', o)].decode()

    nodes = [NODE.unpack_from(data, noff + i * NODE.size) for i in range(ncount)]
    names = [text(n[0]) for n in nodes]
    print('source %d %d nodes %d vertices %d indices %d dofs %d' %
          (src_size, src_time, ncount, vcount, icount, dcount))
    for n in nodes:
        child, sibling, chain, dof = n[4:8]
        flags, flags2, flags3 = n[8:11]
        position = n[28:31]
        vc, tc, nf, vfirst, ifirst = n[61], n[62], n[63], n[64], n[65]
        vsum = 0.0
        for i in range(vc):
            v = VERTEX.unpack_from(data, voff + (vfirst + i) * VERTEX.size)
            vsum += v[0] + 2 * v[1] + 3 * v[2] + v[10]
        tris = struct.unpack_from('<%dH' % (3 * tc), data, ioff + 2 * ifirst)
        dofsum = sum(DOF.unpack_from(data, doff + dof * DOF.size)) if dof >= 0 else -1
        link = lambda i: names[i] if i >= 0 else '-'
        print('%s|%s|%s|%s|%08x %08x %08x|child=%s sibling=%s chain=%s|pos=%g,%g,%g|v=%d t=%d'
              ' vsum=%g tris=%s|dof=%g|nf=%d|tex=%d mat=%d surf=%d' %
              (names[nodes.index(n)], text(n[1]).replace('\r\n', '/'), text(n[2]), text(n[3]),
               flags, flags2, flags3, link(child), link(sibling), link(chain), *position, vc, tc,
               vsum, ','.join(map(str, tris)), dofsum, nf, n[58], n[57], n[53]))


def big(path, triangles):
    """One mesh node of about `triangles` triangles split over nodes of at most 65535 each."""
    root = Node('big', OBJECT_GROUP)
    left = triangles
    k = 0
    while left > 0:
        t = min(left, 20000)
        side = int((t / 2) ** 0.5) + 1
        verts = [(float(x), float(y), float((x * y) % 7)) for y in range(side + 1) for x in range(side + 1)]
        tris = []
        for y in range(side):
            for x in range(side):
                a = y * (side + 1) + x
                tris.append((a, a + 1, a + side + 1))
                tris.append((a + 1, a + side + 2, a + side + 1))
        tris = tris[:t]
        root.add(Node('part%d' % k, vertices=verts, triangles=tris, smooth=True))
        left -= t
        k += 1
    with open(path, 'wb') as f:
        f.write(build(root))


# A box's twelve faces over its corners x + 2y + 4z, wound outwards as every closed model is:
# (b - a) x (c - a) points out of the box, the side the renderer draws.
BOX_OUTWARDS = [(a, c, b) for a, b, c in ((0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
                                         (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3))]


def shell_model():
    """A shell casing: a small box 12 mm across and 50 mm long, along its second axis."""
    w, l = 0.006, 0.025
    box = [(x, y, z) for z in (-w, w) for y in (-l, l) for x in (-w, w)]
    return Node('shell', vertices=box, triangles=BOX_OUTWARDS)


# Drawn pieces: visible, their triangles through the index array.
PIECE_FLAGS = OBJECT_VISIBLE | OBJECT_TRIANGLE_LIST


def debris_model():
    """A piece of debris thrown out by hits and explosions: a flat wedge about 0.3 m across, the
    first child of the model's root (the effects take that child)."""
    v = [(-0.15, -0.1, 0.0), (0.15, -0.1, 0.0), (0.0, 0.15, 0.0), (0.0, 0.0, 0.06)]
    root = Node('debris2', OBJECT_GROUP | OBJECT_VISIBLE)
    root.add(Node('debris2_piece', PIECE_FLAGS, vertices=v, triangles=[(0, 2, 1), (0, 1, 3), (1, 2, 3), (2, 0, 3)]))
    return root


def muzzle_flash_model():
    """A gun's muzzle flash: two crossed quads 0.4 m long along the barrel (the second axis), both
    windings, the first child of the model's root (the effects take that child)."""
    w, l = 0.1, 0.4
    v = [(-w, 0, 0), (w, 0, 0), (w, l, 0), (-w, l, 0), (0, 0, -w), (0, 0, w), (0, l, w), (0, l, -w)]
    faces = [(0, 1, 2), (0, 2, 3), (4, 5, 6), (4, 6, 7)]
    root = Node('muzzleflash', OBJECT_GROUP | OBJECT_VISIBLE)
    root.add(Node('muzzleflash_piece', PIECE_FLAGS, vertices=v, colour=(255, 240, 160, 255),
                  triangles=faces + [(a, c, b) for a, b, c in faces]))
    return root


def samples(folder):
    """The sample world's models: a crate (building), a watch tower (control point), the shell
    casing the soldiers' weapons eject, and the debris and muzzle flash of the weapon effects."""
    crate = Node('crate', OBJECT_GROUP)
    box = [(x, y, z) for z in (0.0, 4.0) for y in (-2.0, 2.0) for x in (-2.0, 2.0)]
    faces = BOX_OUTWARDS
    crate.add(Node('crate_body', texture='crate.dds', vertices=box, triangles=faces))
    tower = Node('tower', OBJECT_GROUP)
    legs = tower.add(Node('tower_place2', OBJECT_GROUP))
    legs.add(Node('legs', vertices=[(v[0], v[1], v[2] * 3) for v in box], triangles=faces))
    tower.add(Node('damage_top', vertices=[(v[0], v[1], v[2] + 12) for v in box], triangles=faces))
    os.makedirs(os.path.join(folder, 'terrain', 'bld'), exist_ok=True)
    os.makedirs(os.path.join(folder, 'terrain', 'cp'), exist_ok=True)
    with open(os.path.join(folder, 'terrain', 'bld', 'crate.mdl'), 'wb') as f:
        f.write(build(crate))
    with open(os.path.join(folder, 'terrain', 'cp', 'tower.mdl'), 'wb') as f:
        f.write(build(tower))
    for name, model in (('shell', shell_model()), ('debris2', debris_model()), ('muzzleflash', muzzle_flash_model())):
        with open(os.path.join(folder, name + '.mdl'), 'wb') as f:
            f.write(build(model))


def check_samples(folder):
    """0 when every model samples() writes is in folder with the same bytes; else 1, naming each."""
    import filecmp
    import tempfile
    with tempfile.TemporaryDirectory() as fresh:
        samples(fresh)
        stale = []
        for base, _, names in os.walk(fresh):
            for name in names:
                made = os.path.join(base, name)
                rel = os.path.relpath(made, fresh)
                kept = os.path.join(folder, rel)
                if not os.path.isfile(kept) or not filecmp.cmp(made, kept, shallow=False):
                    stale.append(rel)
    for rel in stale:
        print('%s: not what "mdl_writer.py samples" writes' % rel)
    return 1 if stale else 0


def vehicle_effect_models(folder):
    """Vehicles for the owned-effect tests, in folder/vehicles: trucks with and without a "wrotate"
    wheel (its tyre 0.9 m wide, so 0.45 either side) over tread-dust nodes "tdustl1" and
    "tdustr1" under "efx"; ships with both screws and with only "rscrew"."""
    tyre = [(x, y, z) for z in (0.0, 1.0) for y in (-0.5, 0.5) for x in (-0.45, 0.45)]
    faces = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5)]

    def truck(name, tagged):
        root = Node(name, OBJECT_GROUP)
        wheel = root.add(Node('wheel1', OBJECT_GROUP, comment='wrotate' if tagged else 'axle'))
        wheel.add(Node('tyre1', vertices=tyre, triangles=faces))
        efx = root.add(Node('efx', OBJECT_GROUP))
        efx.add(Node('tdustl1', position=(-1.0, -2.0, 0.0)))
        efx.add(Node('tdustr1', position=(1.0, -2.0, 0.0)))
        return root

    def ship(name, screws):
        root = Node(name, OBJECT_GROUP)
        root.add(Node('hull', vertices=tyre, triangles=faces))
        for screw in screws:
            root.add(Node(screw, position=(0.0, -10.0, 1.0)))
        return root

    out = os.path.join(folder, 'vehicles')
    os.makedirs(out, exist_ok=True)
    for model in (truck('truckwheel', True), truck('truckplain', False), ship('shipboth', ('lscrew', 'rscrew')),
                  ship('shipright', ('rscrew',))):
        with open(os.path.join(out, model.name + '.mdl'), 'wb') as f:
            f.write(build(model))


def selftest():
    assert HEADER.size == 64, HEADER.size
    assert NODE.size == 240, NODE.size
    assert VERTEX.size == 36 and DOF.size == 180
    data = build(sample_model())
    assert data[:4] == b'VYMD' and struct.unpack_from('<I', data, 8)[0] == len(data)
    return 0


if __name__ == '__main__':
    cmd = sys.argv[1] if len(sys.argv) > 1 else 'selftest'
    if cmd == 'fixtures':
        fixtures(sys.argv[2])
    elif cmd == 'dump':
        dump(sys.argv[2])
    elif cmd == 'samples':
        samples(sys.argv[2])
    elif cmd == 'check':
        sys.exit(check_samples(sys.argv[2]))
    elif cmd == 'vehicles':
        vehicle_effect_models(sys.argv[2])
    elif cmd == 'big':
        big(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(selftest())
