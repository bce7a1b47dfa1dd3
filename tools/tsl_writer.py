#!/usr/bin/env python3
"""Test-only writer of tsl files (Python standard library only).

Written from the tsl byte layout (magic block, header, 44-byte section entries, 12-byte pointer
fix-ups, 16-byte marshalling records, 44-byte member definitions, the member kind table and the
file-info records), sharing nothing with the runtime's reader. It writes the files the skeletal
tests and the fuzz corpus use:

  tsl_writer.py OUTDIR               every fixture file into OUTDIR
  tsl_writer.py selftest             its own record sizes and header against the format
  tsl_writer.py --big FILE MB FIXUPS one large plain file for the reading benchmark

Files: skinned.tsl with skinned.manifest (meshes in every skinning layout bound to two
skeletons), model.tsl (64-bit little-endian), model_be.tsl (the same content big-endian, with
marshalling records), variants with older headers, another revision, another type tag, 32-bit
pointers, no sections, only empty sections, and damaged files named damaged_*.tsl.
"""
import struct
import sys
import zlib
import os
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tsl_codec  # noqa: E402  (compressed sections)
import tsl_packed  # noqa: E402

# Member kinds: code, size with 4-byte pointers, size with 8-byte pointers, marshalling unit.
KINDS = {
    'End': (0, 0, 0, 0), 'Inline': (1, None, None, 0), 'Reference': (2, 4, 8, 0),
    'ReferenceToArray': (3, 8, 12, 4), 'ArrayOfReferences': (4, 8, 12, 4),
    'VariantReference': (5, 8, 16, 0), 'Removed': (6, 0, 0, 0),
    'ReferenceToVariantArray': (7, 12, 20, 4), 'String': (8, 4, 8, 4), 'Transform': (9, 68, 68, 4),
    'Real32': (10, 4, 4, 4), 'Int8': (11, 1, 1, 1), 'UInt8': (12, 1, 1, 1), 'BinormalInt8': (13, 1, 1, 1),
    'NormalUInt8': (14, 1, 1, 1), 'Int16': (15, 2, 2, 2), 'UInt16': (16, 2, 2, 2),
    'BinormalInt16': (17, 2, 2, 2), 'NormalUInt16': (18, 2, 2, 2), 'Int32': (19, 4, 4, 4),
    'UInt32': (20, 4, 4, 4), 'Real16': (21, 2, 2, 2), 'EmptyReference': (22, 4, 8, 0),
}
SINGLE = {'Reference', 'ReferenceToArray', 'ArrayOfReferences', 'VariantReference',
          'ReferenceToVariantArray', 'String', 'EmptyReference'}
SCALAR_FMT = {'Real32': 'f', 'Int8': 'b', 'UInt8': 'B', 'BinormalInt8': 'b', 'NormalUInt8': 'B',
              'Int16': 'h', 'UInt16': 'H', 'BinormalInt16': 'h', 'NormalUInt16': 'H', 'Int32': 'i',
              'UInt32': 'I', 'Real16': 'H'}

MAGIC = [
    bytes.fromhex('29de6cc0baa4532b25f5b7a5f666e2ee'),  # 32 little
    bytes.fromhex('0e1195b56aa5b54beb28285025 78b304'.replace(' ', '')),  # 32 big
    bytes.fromhex('e59b495e6f631f141e13eba990beedc4'),  # 64 little
    bytes.fromhex('3195d4e320dc4f62cc36d03ab182ff89'),  # 64 big
]
OLD_MAGIC = bytes.fromhex('b867b0caf86db10f84728c7e5e19001e')
TYPE_TAG = 0x80000039


class Type:
    """A type definition: members (kind, name, referenced Type or None, width)."""

    def __init__(self, name, members=None):
        self.name = name
        self.members = members or []

    def size(self, p):
        total = 0
        for kind, _name, ref, width in self.members:
            count = 1 if kind in SINGLE or width == 0 else width
            element = ref.size(p) if kind == 'Inline' else KINDS[kind][1 if p == 4 else 2]
            total += element * count
        return total

    def units(self):
        u = 0
        for kind, _name, ref, _width in self.members:
            u |= ref.units() if kind == 'Inline' else KINDS[kind][3]
        return u


def reverse_type_bytes(t, data, at, p):
    """What the reader's per-type reversal does to one object at data[at:]; returns the end."""
    for kind, _name, ref, width in t.members:
        count = 1 if kind in SINGLE or width == 0 else width
        if kind == 'Inline':
            for _ in range(count):
                at = reverse_type_bytes(ref, data, at, p)
            continue
        size = KINDS[kind][1 if p == 4 else 2] * count
        unit = KINDS[kind][3]
        if unit == 2:
            for i in range(at, at + size - 1, 2):
                data[i], data[i + 1] = data[i + 1], data[i]
        elif unit == 4:
            for i in range(at, at + size - 3, 4):
                data[i:i + 4] = data[i:i + 4][::-1]
        at += size
    return at


class Loc:
    def __init__(self, sec, part, off):
        self.sec, self.part, self.off = sec, part, off


class Section:
    def __init__(self, index):
        self.index = index
        self.parts = [bytearray(), bytearray(), bytearray()]
        self.fixups = []       # (slot Loc, target Loc)
        self.marshal = []      # (object Loc, count, type Loc)
        self.compression = 0
        self.alignment = 4
        self.force_empty = False
        self.objects = []      # (Loc, count, Type) of every object, for member-wise byte order
        self.typedefs = []     # (Loc, size) of every type definition

    def alloc(self, part, data, align=1):
        buf = self.parts[part]
        while len(buf) % align:
            buf.append(0)
        loc = Loc(self, part, len(buf))
        buf.extend(data)
        return loc

    def layout(self):
        while len(self.parts[0]) % 4:
            self.parts[0].append(0)
        while len(self.parts[1]) % 2:
            self.parts[1].append(0)
        self.first16 = len(self.parts[0])
        self.first8 = self.first16 + len(self.parts[1])
        self.expanded = self.first8 + len(self.parts[2])

    def absolute(self, loc):
        return [0, self.first16, self.first8][loc.part] + loc.off


class Writer:
    def __init__(self, p=8, section_count=8):
        self.p = p
        self.sections = [Section(i) for i in range(section_count)]
        self.type_locs = {}
        self.strings = {}

    # -- primitives ------------------------------------------------------------------------
    def string(self, text, sec=0):
        key = (text, sec)
        if key not in self.strings:
            self.strings[key] = self.sections[sec].alloc(2, text.encode() + b'\0')
        return self.strings[key]

    def type(self, t, sec=0):
        """Emits a type definition (and those it references) as 44-byte records (8-byte pointers)."""
        if id(t) in self.type_locs:
            return self.type_locs[id(t)]
        s = self.sections[sec]
        record = 4 + self.p + self.p + 4 + 12 + self.p
        loc = s.alloc(0, bytes(record * (len(t.members) + 1)), 4)
        self.type_locs[id(t)] = loc
        s.typedefs.append((loc, record * (len(t.members) + 1)))
        for i, (kind, name, ref, width) in enumerate(t.members):
            at = loc.off + i * record
            struct.pack_into('<i', s.parts[0], at, KINDS[kind][0])
            struct.pack_into('<i', s.parts[0], at + 4 + 2 * self.p, width)
            s.fixups.append((Loc(s, 0, at + 4), self.string(name, sec)))
            if ref is not None:
                s.fixups.append((Loc(s, 0, at + 4 + self.p), self.type(ref, sec)))
        return loc

    def pack(self, t, value, sec, buf, at):
        """Packs one object of t at buf[at:] (little-endian); pointer slots become fix-ups."""
        p = self.p
        s = self.sections[sec]
        for kind, name, ref, width in t.members:
            v = value.get(name) if value else None
            count = 1 if kind in SINGLE or width == 0 else width
            if kind == 'Inline':
                items = v if isinstance(v, list) else [v] * count
                for k in range(count):
                    at = self.pack(ref, items[k] if k < len(items) else None, sec, buf, at)
                continue
            size = KINDS[kind][1 if p == 4 else 2]
            if kind in ('Reference', 'EmptyReference'):
                if v is not None:
                    self.pending.append((at, v))
            elif kind in ('ReferenceToArray', 'ArrayOfReferences'):
                n, target = v if v else (0, None)
                struct.pack_into('<i', buf, at, n)
                if target is not None:
                    self.pending.append((at + 4, target))
            elif kind == 'VariantReference':
                if v:
                    if v[0] is not None:
                        self.pending.append((at, v[0]))
                    if v[1] is not None:
                        self.pending.append((at + p, v[1]))
            elif kind == 'ReferenceToVariantArray':
                if v:
                    if v[0] is not None:
                        self.pending.append((at, v[0]))
                    struct.pack_into('<i', buf, at + p, v[1])
                    if v[2] is not None:
                        self.pending.append((at + p + 4, v[2]))
            elif kind == 'String':
                if v is not None:
                    self.pending.append((at, v if isinstance(v, Loc) else self.string(v, sec)))
            elif kind == 'Transform':
                flags, pos, quat, ss = v if v else (0, (0, 0, 0), (0, 0, 0, 1), (1, 0, 0, 0, 1, 0, 0, 0, 1))
                struct.pack_into('<I3f4f9f', buf, at, flags, *pos, *quat, *ss)
                at += 68 * count - 68
            else:
                fmt = '<' + SCALAR_FMT[kind]
                items = v if isinstance(v, (list, tuple)) else [v if v is not None else 0] * count
                for k in range(count):
                    struct.pack_into(fmt, buf, at + k * size, items[k])
                at += size * (count - 1)
            at += size
        return at

    def obj(self, t, value, sec=0, part=0, count=1, values=None):
        """Emits count objects of t; a mixed object gets a marshalling record."""
        size = t.size(self.p)
        buf = bytearray(size * count)
        self.pending = []
        for k in range(count):
            self.pack(t, (values[k] if values else value), sec, buf, k * size)
        s = self.sections[sec]
        loc = s.alloc(part, buf, 4 if part == 0 else 2 if part == 1 else 1)
        for off, target in self.pending:
            s.fixups.append((Loc(s, part, loc.off + off), target))
        s.objects.append((loc, count, t))
        u = t.units()
        if u & (u - 1) and count:
            s.marshal.append((loc, count, self.type(t)))
        loc.type = t
        return loc

    def pointers(self, targets, sec=0):
        """An array of object pointers."""
        s = self.sections[sec]
        loc = s.alloc(0, bytes(self.p * len(targets)), 4)
        for k, target in enumerate(targets):
            if target is not None:
                s.fixups.append((Loc(s, 0, loc.off + k * self.p), target))
        return loc

    # -- file ------------------------------------------------------------------------------
    def write(self, root_type, root, big=False, magic=None, version=7, tag=TYPE_TAG, old_header=False,
              damage=None, compression=0, array_pad=0):
        damage = damage or {}
        if compression:
            for s in self.sections:
                s.compression = compression
        p = self.p
        type_loc = self.type(root_type) if root_type is not None else None
        for s in self.sections:
            s.layout()
        e = '>' if big else '<'
        n = len(self.sections)
        # array_pad zero bytes between the header and the section array (which may leave it unaligned).
        array_offset = (40 if old_header else 72) + array_pad
        header_size = 32 + array_offset + 44 * n

        def ref(loc):
            return (loc.sec.index, loc.sec.absolute(loc)) if loc is not None else (0, 0)

        # Section payloads, byte-order converted the way the reader undoes it.
        payloads = []
        for s in self.sections:
            data = bytearray(s.parts[0] + s.parts[1] + s.parts[2])
            if big and p == 4:
                # Files for 4-byte pointers are converted member by member: every value in the
                # big-endian order of its own member, nothing reversed in bulk.
                for loc, count, t in s.objects:
                    at = s.absolute(loc)
                    for _ in range(count):
                        at = reverse_type_bytes(t, data, at, p)
                for loc, size in s.typedefs:
                    at = s.absolute(loc)
                    for i in range(at, at + size, 4):
                        data[i:i + 4] = data[i:i + 4][::-1]
            elif big:
                for loc, count, tloc in s.marshal:
                    at = s.absolute(loc)
                    for _ in range(count):
                        if at + loc.type.size(p) > len(data):
                            break  # a damaged record: the reader must refuse it
                        at = reverse_type_bytes(loc.type, data, at, p)
                for i in range(0, s.first16, 4):
                    data[i:i + 4] = data[i:i + 4][::-1]
                for i in range(s.first16, s.first8 - 1, 2):
                    data[i], data[i + 1] = data[i + 1], data[i]
            payloads.append(data)

        body = bytearray()
        entries = []
        cursor = header_size
        for s, data in zip(self.sections, payloads):
            while cursor % 4:
                body.append(0)
                cursor += 1
            if s.compression in (1, 2):
                data = tsl_codec.squeeze(s.compression, data, s.first16, s.first8, big)
            elif s.compression == 3:
                data = tsl_packed.pack_type3(bytes(data), s.first16, s.first8)
            elif s.compression == 4:
                data = tsl_packed.pack(bytes(data))
            entries.append({'offset': cursor, 'size': len(data)})
            body.extend(data)
            cursor += len(data)
        for i, s in enumerate(self.sections):
            fix = bytearray()
            for slot, target in s.fixups:
                ts, to = ref(target)
                fix += struct.pack(e + '3I', s.absolute(slot), ts, to)
            mar = bytearray()
            for loc, count, tloc in s.marshal:
                ts, to = ref(tloc)
                mar += struct.pack(e + '4I', count, s.absolute(loc), ts, to)
            if s.compression == 4:  # each array is its length and one stream
                fix = struct.pack(e + 'I', 0) + bytes(fix) if not fix else \
                    struct.pack(e + 'I', len(tsl_packed.pack(bytes(fix)))) + tsl_packed.pack(bytes(fix))
                mar = struct.pack(e + 'I', 0) + bytes(mar) if not mar else \
                    struct.pack(e + 'I', len(tsl_packed.pack(bytes(mar)))) + tsl_packed.pack(bytes(mar))
            while cursor % 4:
                body.append(0)
                cursor += 1
            entries[i]['fix'] = (cursor, len(s.fixups))
            body.extend(fix)
            cursor += len(fix)
            entries[i]['mar'] = (cursor, len(s.marshal))
            body.extend(mar)
            cursor += len(mar)

        array = bytearray()
        for i, (s, ent) in enumerate(zip(self.sections, entries)):
            fields = [s.compression, ent['offset'], ent['size'], s.expanded, s.alignment, s.first16, s.first8,
                      ent['fix'][0], ent['fix'][1], ent['mar'][0], ent['mar'][1]]
            for key, value in damage.get(('section', i), {}).items():
                fields[key] = value
            array += struct.pack(e + '11I', *fields)
        rt, ro = ref(type_loc), ref(root)
        if 'root' in damage:
            ro = damage['root']
        crc = zlib.crc32(bytes(array) + bytes(body)) & 0xFFFFFFFF
        total = header_size + len(body)
        header = struct.pack(e + '5I', version, total, crc, array_offset, n)
        header += struct.pack(e + '5I', rt[0], rt[1], ro[0], ro[1], tag)
        header += struct.pack(e + '4I', 11, 22, 33, 44) + struct.pack(e + '4I', 0, 0, 0, 0)
        if old_header:
            header = header[:40]
        header += bytes(array_pad)
        if magic is None:
            magic = MAGIC[3 if big else 2] if p == 8 else MAGIC[1 if big else 0]
        block = magic + struct.pack(e + 'I', header_size) + struct.pack('<I', damage.get('format', 0)) + bytes(8)
        return bytes(block + header + array + body)


# ---------------------------------------------------------------------------------------------
# File-info records as the runtime's type table names them.

def file_info_types():
    T = {}
    for name in ('transform', 'curve2', 'art_tool_info', 'exporter_info', 'material', 'material_map',
                 'model', 'model_mesh_binding', 'skeleton', 'bone', 'animation', 'track_group',
                 'vector_track', 'transform_track', 'text_track', 'text_track_entry', 'periodic_loop',
                 'Real32', 'root', 'keyframes', 'k32c32', 'curve_header', 'test_record', 'Int16', 'UInt16',
                 'Int32', 'UInt8', 'strings', 'vertex_annotation_set', 'vertex_data', 'morph_target',
                 'material_binding', 'bone_binding', 'tri_material_group', 'tri_annotation_set', 'tri_topology',
                 'mesh', 'pixel_layout', 'texture_mip_level', 'texture_image', 'texture'):
        T[name] = Type(name)
    T['Real32'].members = [('Real32', 'Real32', None, 0)]
    T['Int16'].members = [('Int16', 'Int16', None, 0)]
    T['Int32'].members = [('Int32', 'Int32', None, 0)]
    T['UInt8'].members = [('UInt8', 'UInt8', None, 0)]
    T['strings'].members = [('String', 'String', None, 0)]
    # Model data records: vertex data, topology, meshes, textures.
    T['vertex_annotation_set'].members = [
        ('String', 'Name', None, 0), ('ReferenceToVariantArray', 'VertexAnnotations', None, 0),
        ('Int32', 'IndicesMapFromVertexToAnnotation', None, 0),
        ('ReferenceToArray', 'VertexAnnotationIndices', T['Int32'], 0)]
    T['vertex_data'].members = [
        ('ReferenceToVariantArray', 'Vertices', None, 0),
        ('ReferenceToArray', 'VertexComponentNames', T['strings'], 0),
        ('ReferenceToArray', 'VertexAnnotationSets', T['vertex_annotation_set'], 0)]
    T['morph_target'].members = [('String', 'ScalarName', None, 0), ('Reference', 'VertexData', T['vertex_data'], 0),
                                 ('Int32', 'DataIsDeltas', None, 0)]
    T['material_binding'].members = [('Reference', 'Material', T['material'], 0)]
    T['bone_binding'].members = [('String', 'BoneName', None, 0), ('Real32', 'OBBMin', None, 3),
                                 ('Real32', 'OBBMax', None, 3), ('ReferenceToArray', 'TriangleIndices', T['Int32'], 0)]
    T['tri_material_group'].members = [('Int32', 'MaterialIndex', None, 0), ('Int32', 'TriFirst', None, 0),
                                       ('Int32', 'TriCount', None, 0)]
    T['tri_annotation_set'].members = [
        ('String', 'Name', None, 0), ('ReferenceToVariantArray', 'TriAnnotations', None, 0),
        ('Int32', 'IndicesMapFromTriToAnnotation', None, 0),
        ('ReferenceToArray', 'TriAnnotationIndices', T['Int32'], 0)]
    T['tri_topology'].members = [('ReferenceToArray', 'Groups', T['tri_material_group'], 0),
                                 ('ReferenceToArray', 'Indices', T['Int32'], 0),
                                 ('ReferenceToArray', 'Indices16', T['Int16'], 0)] + [
        ('ReferenceToArray', name, T['Int32'], 0) for name in (
            'VertexToVertexMap', 'VertexToTriangleMap', 'SideToNeighborMap', 'PolygonIndexStarts', 'PolygonIndices',
            'BonesForTriangle', 'TriangleToBoneIndices')] + [
        ('ReferenceToArray', 'TriAnnotationSets', T['tri_annotation_set'], 0)]
    T['mesh'].members = [('String', 'Name', None, 0), ('Reference', 'PrimaryVertexData', T['vertex_data'], 0),
                         ('ReferenceToArray', 'MorphTargets', T['morph_target'], 0),
                         ('Reference', 'PrimaryTopology', T['tri_topology'], 0),
                         ('ReferenceToArray', 'MaterialBindings', T['material_binding'], 0),
                         ('ReferenceToArray', 'BoneBindings', T['bone_binding'], 0),
                         ('VariantReference', 'ExtendedData', None, 0)]
    T['pixel_layout'].members = [('Int32', 'BytesPerPixel', None, 0), ('Int32', 'ShiftForComponent', None, 4),
                                 ('Int32', 'BitsForComponent', None, 4)]
    T['texture_mip_level'].members = [('Int32', 'Stride', None, 0), ('ReferenceToArray', 'PixelBytes', T['UInt8'], 0)]
    T['texture_image'].members = [('ReferenceToArray', 'MIPLevels', T['texture_mip_level'], 0)]
    T['texture'].members = [
        ('String', 'FromFileName', None, 0), ('Int32', 'TextureType', None, 0), ('Int32', 'Width', None, 0),
        ('Int32', 'Height', None, 0), ('Int32', 'Encoding', None, 0), ('Int32', 'SubFormat', None, 0),
        ('Inline', 'Layout', T['pixel_layout'], 0), ('ReferenceToArray', 'Images', T['texture_image'], 0),
        ('VariantReference', 'ExtendedData', None, 0)]
    T['UInt16'].members = [('UInt16', 'UInt16', None, 0)]
    T['curve2'].members = [('VariantReference', 'CurveData', None, 0)]
    T['curve_header'].members = [('UInt8', 'Format', None, 0), ('UInt8', 'Degree', None, 0)]
    T['keyframes'].members = [('Inline', 'CurveDataHeader_DaKeyframes32f', T['curve_header'], 0),
                              ('Int16', 'Dimension', None, 0),
                              ('ReferenceToArray', 'Controls', T['Real32'], 0)]
    T['k32c32'].members = [('Inline', 'CurveDataHeader_DaK32fC32f', T['curve_header'], 0),
                           ('Int16', 'Padding', None, 0),
                           ('ReferenceToArray', 'Knots', T['Real32'], 0),
                           ('ReferenceToArray', 'Controls', T['Real32'], 0)]
    T['art_tool_info'].members = [
        ('String', 'FromArtToolName', None, 0), ('Int32', 'ArtToolMajorRevision', None, 0),
        ('Int32', 'ArtToolMinorRevision', None, 0), ('Int32', 'ArtToolPointerSize', None, 0),
        ('Real32', 'UnitsPerMeter', None, 0), ('Real32', 'Origin', None, 3), ('Real32', 'RightVector', None, 3),
        ('Real32', 'UpVector', None, 3), ('Real32', 'BackVector', None, 3),
        ('VariantReference', 'ExtendedData', None, 0)]
    T['exporter_info'].members = [
        ('String', 'ExporterName', None, 0), ('Int32', 'ExporterMajorRevision', None, 0),
        ('Int32', 'ExporterMinorRevision', None, 0), ('Int32', 'ExporterCustomization', None, 0),
        ('Int32', 'ExporterBuildNumber', None, 0), ('VariantReference', 'ExtendedData', None, 0)]
    T['material'].members = [('String', 'Name', None, 0), ('ReferenceToArray', 'Maps', T['material_map'], 0),
                             ('Reference', 'Texture', T['texture'], 0), ('VariantReference', 'ExtendedData', None, 0)]
    T['material_map'].members = [('String', 'Usage', None, 0), ('Reference', 'Map', T['material'], 0)]
    T['bone'].members = [('String', 'Name', None, 0), ('Int32', 'ParentIndex', None, 0),
                         ('Transform', 'Transform', None, 0), ('Real32', 'InverseWorldTransform', None, 16),
                         ('Real32', 'LODError', None, 0), ('VariantReference', 'ExtendedData', None, 0)]
    T['skeleton'].members = [('String', 'Name', None, 0), ('ReferenceToArray', 'Bones', T['bone'], 0),
                             ('Int32', 'LODType', None, 0), ('VariantReference', 'ExtendedData', None, 0)]
    T['model_mesh_binding'].members = [('Reference', 'Mesh', T['mesh'], 0)]
    T['model'].members = [('String', 'Name', None, 0), ('Reference', 'Skeleton', T['skeleton'], 0),
                          ('Transform', 'InitialPlacement', None, 0),
                          ('ReferenceToArray', 'MeshBindings', T['model_mesh_binding'], 0),
                          ('VariantReference', 'ExtendedData', None, 0)]
    T['periodic_loop'].members = [('Real32', 'Radius', None, 0), ('Real32', 'dAngle', None, 0),
                                  ('Real32', 'dZ', None, 0), ('Real32', 'BasisX', None, 3),
                                  ('Real32', 'BasisY', None, 3), ('Real32', 'Axis', None, 3)]
    T['vector_track'].members = [('String', 'Name', None, 0), ('UInt32', 'TrackKey', None, 0),
                                 ('Int32', 'Dimension', None, 0), ('Inline', 'ValueCurve', T['curve2'], 0)]
    T['transform_track'].members = [('String', 'Name', None, 0), ('Int32', 'Flags', None, 0),
                                    ('Inline', 'OrientationCurve', T['curve2'], 0),
                                    ('Inline', 'PositionCurve', T['curve2'], 0),
                                    ('Inline', 'ScaleShearCurve', T['curve2'], 0)]
    T['text_track_entry'].members = [('Real32', 'TimeStamp', None, 0), ('String', 'Text', None, 0)]
    T['text_track'].members = [('String', 'Name', None, 0),
                               ('ReferenceToArray', 'Entries', T['text_track_entry'], 0)]
    T['track_group'].members = [
        ('String', 'Name', None, 0), ('ReferenceToArray', 'VectorTracks', T['vector_track'], 0),
        ('ReferenceToArray', 'TransformTracks', T['transform_track'], 0),
        ('ReferenceToArray', 'TransformLODErrors', T['Real32'], 0),
        ('ReferenceToArray', 'TextTracks', T['text_track'], 0), ('Transform', 'InitialPlacement', None, 0),
        ('Int32', 'AccumulationFlags', None, 0), ('Real32', 'LoopTranslation', None, 3),
        ('Reference', 'PeriodicLoop', T['periodic_loop'], 0), ('VariantReference', 'ExtendedData', None, 0)]
    T['animation'].members = [
        ('String', 'Name', None, 0), ('Real32', 'Duration', None, 0), ('Real32', 'TimeStep', None, 0),
        ('Real32', 'Oversampling', None, 0), ('ArrayOfReferences', 'TrackGroups', T['track_group'], 0),
        ('Int32', 'DefaultLoopCount', None, 0), ('Int32', 'Flags', None, 0),
        ('VariantReference', 'ExtendedData', None, 0)]
    T['test_record'].members = [
        ('Int32', 'Id', None, 0), ('Int16', 'Pair', None, 2), ('UInt8', 'Bytes', None, 4),
        ('Real16', 'Half', None, 0), ('Int16', 'Short', None, 0), ('Real32', 'Scale', None, 0),
        ('ReferenceToArray', 'Shorts', T['Int16'], 0), ('ReferenceToArray', 'Floats', T['Real32'], 0),
        ('ReferenceToArray', 'Indices', T['UInt16'], 0), ('Reference', 'Empty', T['Real32'], 0),
        ('String', 'Label', None, 0)]
    T['root'].members = [
        ('Reference', 'ArtToolInfo', T['art_tool_info'], 0), ('Reference', 'ExporterInfo', T['exporter_info'], 0),
        ('String', 'FromFileName', None, 0), ('ArrayOfReferences', 'Textures', T['texture'], 0),
        ('ArrayOfReferences', 'Materials', T['material'], 0), ('ArrayOfReferences', 'Skeletons', T['skeleton'], 0),
        ('ArrayOfReferences', 'VertexDatas', T['vertex_data'], 0),
        ('ArrayOfReferences', 'TriTopologies', T['tri_topology'], 0), ('ArrayOfReferences', 'Meshes', T['mesh'], 0), ('ArrayOfReferences', 'Models', T['model'], 0),
        ('ArrayOfReferences', 'TrackGroups', T['track_group'], 0),
        ('ArrayOfReferences', 'Animations', T['animation'], 0), ('VariantReference', 'ExtendedData', None, 0)]
    return T


IDENTITY = (0, (0, 0, 0), (0, 0, 0, 1), (1, 0, 0, 0, 1, 0, 0, 0, 1))

def layout_type(name, members):
    """A vertex layout: (kind, name, width) members."""
    return Type(name, [(kind, member, None, width) for kind, member, width in members])


def half(value):
    return struct.unpack('<H', struct.pack('<e', value))[0]


def model_meshes(w, T):
    """Three meshes: a 44-byte tangent layout with 16-bit indices, a layout with a third texture
    coordinate and 32-bit indices, and half positions with packed normals. Returns manifest lines."""
    lines = []
    full = layout_type('full', [('Real32', 'Position', 3), ('Real32', 'Normal', 3), ('Real32', 'Tangent', 3),
                                ('Real32', 'TextureCoordinates0', 2)])
    uvw = layout_type('uvw', [('Real32', 'position', 3), ('Real32', 'TextureCoordinates0', 3),
                              ('Real32', 'Normal', 3)])
    packed = layout_type('packed', [('Real16', 'Position', 3), ('UInt32', 'Normal', 0),
                                    ('Real32', 'TextureCoordinates0', 2)])

    def vertex(i):
        return (float(i), i + 0.5, -float(i)), (0.0, 0.0, 1.0), (1.0, 0.0, 0.0), (i * 0.25, 1.0 - i * 0.25)

    meshes, datas, topologies = [], [], []
    specs = [
        ('body', full, lambda i: {'Position': list(vertex(i)[0]), 'Normal': list(vertex(i)[1]),
                                  'Tangent': list(vertex(i)[2]), 'TextureCoordinates0': list(vertex(i)[3])},
         ('Indices16', [0, 1, 2, 2, 1, 0]), 1),
        ('head', uvw, lambda i: {'position': list(vertex(i)[0]), 'TextureCoordinates0': list(vertex(i)[3]) + [9.0],
                                 'Normal': list(vertex(i)[1])},
         ('Indices', [0, 1, 2, 70000, 1, 2]), 2),
        ('helmet', packed, lambda i: {'Position': [half(v) for v in vertex(i)[0]],
                                      'Normal': 511 | 511 << 10 | 1023 << 20,
                                      'TextureCoordinates0': list(vertex(i)[3])},
         ('Indices16', [2, 1, 0]), 0),
    ]
    for name, layout, make, (index_kind, indices), bone_count in specs:
        vertices = w.obj(layout, None, count=3, values=[make(i) for i in range(3)])
        names = w.obj(T['strings'], None, count=len(layout.members),
                      values=[{'String': m[1]} for m in layout.members])
        data = w.obj(T['vertex_data'], {'Vertices': (w.type(layout), 3, vertices),
                                        'VertexComponentNames': (len(layout.members), names)})
        if index_kind == 'Indices16':
            arr = w.obj(T['Int16'], None, part=1, count=len(indices),
                        values=[{'Int16': v - 65536 if v > 32767 else v} for v in indices])
        else:
            arr = w.obj(T['Int32'], None, count=len(indices), values=[{'Int32': v} for v in indices])
        groups = w.obj(T['tri_material_group'], None, count=2,
                       values=[{'MaterialIndex': 0, 'TriFirst': 0, 'TriCount': 1},
                               {'MaterialIndex': 1, 'TriFirst': 1, 'TriCount': len(indices) // 3 - 1}])
        topo = w.obj(T['tri_topology'], {'Groups': (2, groups), index_kind: (len(indices), arr)})
        bones = w.obj(T['bone_binding'], None, count=bone_count, values=[
            {'BoneName': ['Bip01', 'Bip01 Head'][k], 'OBBMin': [-1, -1, -1], 'OBBMax': [1, 1, 1]}
            for k in range(bone_count)]) if bone_count else None
        m = w.obj(T['mesh'], {'Name': name, 'PrimaryVertexData': data, 'PrimaryTopology': topo,
                              'BoneBindings': (bone_count, bones)})
        meshes.append(m)
        datas.append(data)
        topologies.append(topo)
        # The game copies indices at 2 bytes: a 32-bit index keeps its low 16 bits.
        lines.append('mesh %s %d %d %s' % (name, 3, len(indices), ' '.join(str(v & 0xFFFF) for v in indices)))
    return meshes, datas, topologies, lines


# -- textures ------------------------------------------------------------------------------------
def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)


def expand565(c):
    r, g, b = c >> 11, (c >> 5) & 63, c & 31
    return [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)], (r, g, b)


def dxt_colour_block(c0, c1, indices, dxt1):
    """Decoded (r, g, b, a) of the 16 pixels, S3TC rules, plus the 8 block bytes."""
    e0, raw0 = expand565(c0)
    e1, raw1 = expand565(c1)
    if dxt1:
        def mix(f):
            r = [f(raw0[k], raw1[k]) for k in range(3)]
            return [(r[0] << 3) | (r[0] >> 2), (r[1] << 2) | (r[1] >> 4), (r[2] << 3) | (r[2] >> 2), 255]
        if c0 > c1:
            colours = [e0 + [255], e1 + [255], mix(lambda a, b: (2 * a + b + 1) // 3),
                       mix(lambda a, b: (a + 2 * b + 1) // 3)]
        else:
            colours = [e0 + [255], e1 + [255], mix(lambda a, b: (a + b) // 2), [0, 0, 0, 0]]
    else:
        if c0 > c1:
            colours = [e0 + [255], e1 + [255], [(2 * e0[k] + e1[k]) // 3 for k in range(3)] + [255],
                       [(e0[k] + 2 * e1[k]) // 3 for k in range(3)] + [255]]
        else:
            colours = [e0 + [255], e1 + [255], [(e0[k] + e1[k]) // 2 for k in range(3)] + [255], [0, 255, 255, 255]]
    word = 0
    for p, idx in enumerate(indices):
        word |= idx << (2 * p)
    return [list(colours[i]) for i in indices], struct.pack('<HHI', c0, c1, word)


def dxt5_alpha_block(a0, a1, indices):
    if a0 > a1:
        table = [a0, a1] + [((7 - k) * a0 + k * a1) // 7 for k in range(1, 7)]
    else:
        table = [a0, a1] + [((5 - k) * a0 + k * a1) // 5 for k in range(1, 5)] + [0, 255]
    bits = 0
    for p, idx in enumerate(indices):
        bits |= idx << (3 * p)
    return [table[i] for i in indices], bytes([a0, a1]) + bits.to_bytes(6, 'little')


def bgr8(pixels):
    return ''.join('%02x%02x%02x' % (p[2], p[1], p[0]) for p in pixels)


def model_textures(w, T):
    """Raw (2 levels, padded rows), DXT1, DXT3, DXT5, luma/chroma and wavelet textures; manifest lines
    hold each level 0 as BGR8 hex, computed here from the block rules."""
    lines, textures = [], []

    def texture(name, width, height, encoding, sub, layout, levels):
        mips = w.obj(T['texture_mip_level'], None, count=len(levels), values=[
            {'Stride': stride, 'PixelBytes': (len(data), w.obj(T['UInt8'], None, part=2, count=len(data),
                                                               values=[{'UInt8': b} for b in data]))}
            for stride, data in levels])
        image = w.obj(T['texture_image'], {'MIPLevels': (len(levels), mips)})
        t = w.obj(T['texture'], {'FromFileName': name + '.tga', 'TextureType': 0, 'Width': width, 'Height': height,
                                 'Encoding': encoding, 'SubFormat': sub,
                                 'Layout': {'BytesPerPixel': layout[0], 'ShiftForComponent': list(layout[1]),
                                            'BitsForComponent': list(layout[2])},
                                 'Images': (1, image)})
        textures.append(t)

    # Raw RGB8 (row 5 of the pixel layouts), 4x2 with 16-byte rows, level 1 2x1.
    pixels = [[10 * i, 100 + i, 200 - i] for i in range(8)]
    data = bytearray()
    for y in range(2):
        for x in range(4):
            data += bytes(pixels[4 * y + x])
        data += b'\xEE' * 4
    texture('raw', 4, 2, 1, 0, (3, (0, 8, 16, 0), (8, 8, 8, 0)), [(16, bytes(data)), (6, bytes([1, 2, 3, 4, 5, 6]))])
    lines.append('texture raw 4 2 ' + bgr8(pixels))

    idx = [(p * 7 + p // 4) % 4 for p in range(16)]
    c0, c1 = rgb565(255, 0, 0), rgb565(0, 0, 255)
    decoded, block = dxt_colour_block(c0, c1, idx, True)
    texture('dxt1', 4, 4, 2, 0, (4, (0, 8, 16, 24), (8, 8, 8, 8)), [(0, block)])
    lines.append('texture dxt1 4 4 ' + bgr8(decoded))

    decoded, block = dxt_colour_block(c1, c0, idx, True)  # c0 < c1: three colours and black
    texture('dxt1_three', 4, 4, 2, 1, (4, (0, 8, 16, 24), (8, 8, 8, 8)), [(0, block)])
    lines.append('texture dxt1_three 4 4 ' + bgr8(decoded))

    nibbles = [(15 * p) % 16 for p in range(16)]
    alpha = bytes([nibbles[2 * k] | nibbles[2 * k + 1] << 4 for k in range(8)])
    decoded, block = dxt_colour_block(rgb565(0, 255, 0), rgb565(255, 255, 255), idx, False)
    texture('dxt3', 4, 4, 2, 2, (4, (0, 8, 16, 24), (8, 8, 8, 8)), [(0, alpha + block)])
    lines.append('texture dxt3 4 4 ' + bgr8(decoded))

    aidx = [p % 8 for p in range(16)]
    _alphas, ablock = dxt5_alpha_block(200, 40, aidx)
    decoded, block = dxt_colour_block(rgb565(255, 128, 0), rgb565(0, 128, 255), idx, False)
    texture('dxt5', 4, 4, 2, 3, (4, (0, 8, 16, 24), (8, 8, 8, 8)), [(0, ablock + block)])
    lines.append('texture dxt5 4 4 ' + bgr8(decoded))

    # Luma/chroma: luma in alpha, Cg in green, Co in red.
    alphas, ablock = dxt5_alpha_block(200, 100, aidx)
    decoded, block = dxt_colour_block(rgb565(127, 255, 0), rgb565(127, 127, 0), idx, False)
    ycc = []
    for (r, g, _b, _a), y in zip(decoded, alphas):
        cg, co = g - 127, r - 127
        ycc.append([min(255, max(0, y + co - cg)), min(255, max(0, y + cg)), min(255, max(0, y - co - cg))])
    texture('luma', 4, 4, 4, 0, (4, (0, 8, 16, 24), (8, 8, 8, 8)), [(0, ablock + block)])
    # The luma/chroma result's bytes 0, 1, 2 go to red, green, blue.
    lines.append('texture luma 4 4 ' + ''.join('%02x%02x%02x' % (p[2], p[1], p[0]) for p in ycc))

    texture('wavelet', 2, 2, 3, 0, (4, (0, 8, 16, 24), (8, 8, 8, 8)), [(0, bytes(16))])
    lines.append('texture wavelet 2 2 ' + '00' * 12)
    return textures, lines



def model_file(p=8, damage=None, extended=None):
    """The model file: values the C++ tests check are noted beside them. `extended` points the
    root's ExtendedData at the track group instead of the test record: 'foreign' still naming the
    test record's type, 'group' naming the track group's type."""
    damage = damage or {}
    w = Writer(p)
    T = file_info_types()
    w.type(T['root'])
    art = w.obj(T['art_tool_info'], {'FromArtToolName': 'Blender', 'ArtToolMajorRevision': 2,
                                     'ArtToolMinorRevision': 93, 'ArtToolPointerSize': 64, 'UnitsPerMeter': 1.0,
                                     'Origin': [0, 0, 0], 'RightVector': [1, 0, 0], 'UpVector': [0, 0, 1],
                                     'BackVector': [0, -1, 0]})
    exp = w.obj(T['exporter_info'], {'ExporterName': 'vy7 test writer', 'ExporterMajorRevision': 2,
                                     'ExporterMinorRevision': 7, 'ExporterBuildNumber': 31})
    # Two materials whose maps point at each other.
    mat_a = w.sections[0].alloc(0, bytes(T['material'].size(p)), 4)
    mat_b = w.sections[0].alloc(0, bytes(T['material'].size(p)), 4)
    maps_a = w.obj(T['material_map'], None, values=[{'Usage': 'Detail', 'Map': mat_b}], count=1)
    maps_b = w.obj(T['material_map'], None, values=[{'Usage': 'Base', 'Map': mat_a}], count=1)
    for loc, name, maps in ((mat_a, 'Skin', maps_a), (mat_b, 'Cloth', maps_b)):
        w.pending = []
        w.pack(T['material'], {'Name': name, 'Maps': (1, maps)}, 0, w.sections[0].parts[0], loc.off)
        for off, target in w.pending:
            w.sections[0].fixups.append((Loc(w.sections[0], 0, off), target))
        w.sections[0].objects.append((loc, 1, T['material']))
    bones = w.obj(T['bone'], None, count=2, values=[
        {'Name': 'Bip01', 'ParentIndex': -1, 'Transform': (3, (0, 0, 1), (0, 0, 0, 1), IDENTITY[3]),
         'InverseWorldTransform': [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1], 'LODError': 2.5},
        {'Name': 'Bip01 Head', 'ParentIndex': 0, 'Transform': IDENTITY,
         'InverseWorldTransform': [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1], 'LODError': 0.5}])
    skel = w.obj(T['skeleton'], {'Name': 'Soldier', 'Bones': (2, bones), 'LODType': 1})
    model = w.obj(T['model'], {'Name': 'soldier', 'Skeleton': skel,
                               'InitialPlacement': (1, (1.0, 2.0, 3.0), (0, 0, 0, 1), IDENTITY[3]),
                               'MeshBindings': (0, None)})
    # Curves: keyframes (format 0) and knots with controls (format 1).
    controls = w.obj(T['Real32'], None, count=8, values=[{'Real32': float(v)} for v in range(8)])
    knots = w.obj(T['Real32'], None, count=2, values=[{'Real32': 0.0}, {'Real32': 1.0}])
    key_curve = w.obj(T['keyframes'], {'CurveDataHeader_DaKeyframes32f': {'Format': 0, 'Degree': 0},
                                       'Dimension': 4, 'Controls': (8, controls)})
    k_curve = w.obj(T['k32c32'], {'CurveDataHeader_DaK32fC32f': {'Format': 1, 'Degree': 1},
                                  'Knots': (2, knots), 'Controls': (6, controls)})
    kt, k1 = w.type(T['keyframes']), w.type(T['k32c32'])
    tracks = w.obj(T['transform_track'], None, count=2, values=[
        {'Name': 'Bip01', 'Flags': 1, 'OrientationCurve': {'CurveData': (kt, key_curve)},
         'PositionCurve': {'CurveData': (k1, k_curve)}, 'ScaleShearCurve': {'CurveData': (k1, k_curve)}},
        {'Name': 'Bip01 Head', 'Flags': 0, 'OrientationCurve': {'CurveData': (k1, k_curve)},
         'PositionCurve': {'CurveData': (k1, k_curve)}, 'ScaleShearCurve': {'CurveData': (k1, k_curve)}}])
    vtrack = w.obj(T['vector_track'], {'Name': 'Blink', 'TrackKey': 0xBEEF, 'Dimension': 1,
                                       'ValueCurve': {'CurveData': (kt, key_curve)}})
    lod = w.obj(T['Real32'], None, count=2, values=[{'Real32': 0.25}, {'Real32': 0.125}])
    entries = w.obj(T['text_track_entry'], None, count=2,
                    values=[{'TimeStamp': 0.5, 'Text': 'step'}, {'TimeStamp': 1.5, 'Text': 'land'}])
    ttrack = w.obj(T['text_track'], {'Name': 'Events', 'Entries': (2, entries)})
    loop = w.obj(T['periodic_loop'], {'Radius': 2.0, 'dAngle': 0.5, 'dZ': 0.25, 'BasisX': [1, 0, 0],
                                      'BasisY': [0, 1, 0], 'Axis': [0, 0, 1]})
    group = w.obj(T['track_group'], {'Name': 'soldier', 'VectorTracks': (1, vtrack),
                                     'TransformTracks': (2, tracks), 'TransformLODErrors': (2, lod),
                                     'TextTracks': (1, ttrack), 'InitialPlacement': IDENTITY,
                                     'AccumulationFlags': 2, 'LoopTranslation': [0, 0, 0], 'PeriodicLoop': loop})
    groups = w.pointers([group])
    anim = w.obj(T['animation'], {'Name': 'walk', 'Duration': 1.25, 'TimeStep': 0.03125, 'Oversampling': 1.0,
                                  'TrackGroups': (1, groups), 'DefaultLoopCount': 0, 'Flags': 1})
    # Mixed data across sections: 16-bit and float arrays elsewhere, an empty section's pointer.
    shorts = w.obj(T['Int16'], None, sec=1, part=1, count=3,
                   values=[{'Int16': -2}, {'Int16': 300}, {'Int16': 0x1234}])
    floats = w.obj(T['Real32'], None, sec=1, count=3, values=[{'Real32': 1.5}, {'Real32': -2.25}, {'Real32': 1e6}])
    indices = w.obj(T['UInt16'], None, sec=2, part=1, count=4,
                    values=[{'UInt16': v} for v in (0, 1, 2, 0xFFFE)])
    empty = Loc(w.sections[3], 0, 0)
    record = w.obj(T['test_record'], {'Id': 0x01020304, 'Pair': [0x0506, -2], 'Bytes': [1, 2, 3, 0xFF],
                                      'Half': 0x3E00, 'Short': -3, 'Scale': 0.75, 'Shorts': (3, shorts),
                                      'Floats': (3, floats), 'Indices': (4, indices), 'Empty': empty,
                                      'Label': w.string('discardable', 6)})
    meshes, datas, topologies, manifest = model_meshes(w, T)
    textures, texture_lines = model_textures(w, T)
    manifest += texture_lines
    # The model binds the first two meshes (reached from the root too: shared, not copied).
    bindings = w.obj(T['model_mesh_binding'], None, count=2, values=[{'Mesh': meshes[0]}, {'Mesh': meshes[1]}])
    w.pending = []
    mb_at = model.off + Type('prefix', T['model'].members[:3]).size(p)
    struct.pack_into('<i', w.sections[0].parts[0], mb_at, 2)
    w.sections[0].fixups.append((Loc(w.sections[0], 0, mb_at + 4), bindings))
    root = w.obj(T['root'], {'ArtToolInfo': art, 'ExporterInfo': exp, 'FromFileName': 'soldier.max',
                             'Materials': (2, w.pointers([mat_a, mat_b])),
                             'Textures': (len(textures), w.pointers(textures)),
                             'VertexDatas': (len(datas), w.pointers(datas)),
                             'TriTopologies': (len(topologies), w.pointers(topologies)),
                             'Meshes': (len(meshes), w.pointers(meshes)),
                             'Skeletons': (1, w.pointers([skel])), 'Models': (1, w.pointers([model])),
                             'TrackGroups': (1, groups), 'Animations': (1, w.pointers([anim])),
                             'ExtendedData': {None: (w.type(T['test_record']), record),
                                              'foreign': (w.type(T['test_record']), group),
                                              'group': (w.type(T['track_group']), group)}[extended]})
    w.record_loc = record
    w.types = T
    w.manifest = manifest
    return w, T['root'], root


# -- skinned meshes ------------------------------------------------------------------------------
# Meshes in every source layout of the skinning table, each bound by name to bones of two
# skeletons whose bones come in different orders. The manifest (skinned.manifest) states what the
# C++ tests compare against, computed here in double precision:
#   skeleton NAME BONECOUNT
#   bone SKELETON INDEX NAME m00 ... m33     (the inverse rest world matrix stored for the bone)
#   mesh NAME LAYOUT VERTEXCOUNT BINDINGCOUNT BONENAME...   (LAYOUT: member tokens joined by '-')
#   box MESH K minx miny minz maxx maxy maxz
#   vertex MESH I TOKEN VALUES... TOKEN VALUES...
SKIN_MEMBERS = {
    'P': ('Real32', 'Position', 3), 'N': ('Real32', 'Normal', 3), 'T': ('Real32', 'Tangent', 3),
    'B': ('Real32', 'Binormal', 3), 'UV2': ('Real32', 'TextureCoordinates0', 2),
    'UV3': ('Real32', 'TextureCoordinates0', 3), 'W2': ('NormalUInt8', 'BoneWeights', 2),
    'W4': ('NormalUInt8', 'BoneWeights', 4), 'I2': ('UInt8', 'BoneIndices', 2), 'I4': ('UInt8', 'BoneIndices', 4),
    'I1': ('UInt32', 'BoneIndices', 1),
}
SKIN_LAYOUTS = [
    'P I1 N UV2', 'P I1 N T UV2', 'P I1 N T B UV2', 'P W2 I2 N UV2', 'P W2 I2 N T UV2', 'P W2 I2 N T B UV2',
    'P W4 I4 N UV2', 'P W4 I4 N T UV2', 'P W4 I4 N T B UV2', 'P N UV2', 'P N T UV2', 'P N T B UV2',
    'P W2 I2 UV2', 'P W2 I2 N T', 'P W4 I4 N T', 'P I1 N T UV3',
]


def quat_rows(q):
    """Row-vector rotation (v' = v . M) of a unit quaternion (x, y, z, w)."""
    x, y, z, w = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)],
            [2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)],
            [2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)]]


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def affine_inverse(m):
    """Inverse of a row-vector affine matrix (last column 0, 0, 0, 1)."""
    a = [row[:3] for row in m[:3]]
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    inv = [[(a[(c + 1) % 3][(r + 1) % 3] * a[(c + 2) % 3][(r + 2) % 3] -
             a[(c + 1) % 3][(r + 2) % 3] * a[(c + 2) % 3][(r + 1) % 3]) / det for c in range(3)] for r in range(3)]
    t = [-sum(m[3][k] * inv[k][c] for k in range(3)) for c in range(3)]
    return [inv[0] + [0.0], inv[1] + [0.0], inv[2] + [0.0], t + [1.0]]


def skin_skeleton(w, T, name, bones, rng):
    """bones: (name, parent) in order; random rest transforms. Returns (loc, manifest lines)."""
    worlds, values, lines = [], [], ['skeleton %s %d' % (name, len(bones))]
    for i, (bone_name, parent) in enumerate(bones):
        axis = [rng.uniform(-1, 1) for _ in range(3)]
        norm = sum(v * v for v in axis) ** 0.5 or 1.0
        angle = rng.uniform(-2.0, 2.0)
        import math
        s = math.sin(angle / 2) / norm
        q = (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2))
        pos = [rng.uniform(-1, 1) for _ in range(3)]
        q = tuple(struct.unpack('<f', struct.pack('<f', v))[0] for v in q)
        pos = [struct.unpack('<f', struct.pack('<f', v))[0] for v in pos]
        r = quat_rows(q)
        local = [r[0] + [0.0], r[1] + [0.0], r[2] + [0.0], pos + [1.0]]
        world = mat_mul(local, worlds[parent]) if parent >= 0 else local
        worlds.append(world)
        inverse = affine_inverse(world)
        flat = [v for row in inverse for v in row]
        values.append({'Name': bone_name, 'ParentIndex': parent, 'Transform': (3, tuple(pos), q, IDENTITY[3]),
                       'InverseWorldTransform': flat, 'LODError': float(len(bones) - i)})
        stored = [struct.unpack('<f', struct.pack('<f', v))[0] for v in flat]
        lines.append('bone %s %d %s %s' % (name, i, bone_name, ' '.join(repr(v) for v in stored)))
    arr = w.obj(T['bone'], None, count=len(values), values=values)
    return w.obj(T['skeleton'], {'Name': name, 'Bones': (len(values), arr), 'LODType': 1}), lines


def skin_mesh(w, T, name, layout_text, bone_names, rng, count=6):
    """One mesh of a layout given as member tokens bound to bone_names; vertex values random but exact in float."""
    tokens = layout_text.split()
    layout = layout_type(name + '_vertex', [SKIN_MEMBERS[t] for t in tokens])
    f32 = lambda v: struct.unpack('<f', struct.pack('<f', v))[0]  # noqa: E731
    nb = max(len(bone_names), 1)
    values, lines = [], []
    for i in range(count):
        v, parts = {}, []
        for t in tokens:
            kind, member, width = SKIN_MEMBERS[t]
            if t == 'P':
                x = [f32(rng.uniform(-5, 5)) for _ in range(3)]
            elif kind == 'Real32':
                x = [f32(rng.uniform(-1, 1)) for _ in range(width)]
            elif t[0] == 'W':
                x = [rng.randrange(256) for _ in range(width)]
            else:
                x = [rng.randrange(nb) for _ in range(width)]
            v[member] = x if width > 1 or kind == 'Real32' else x[0]
            parts.append(t + ' ' + ' '.join(repr(e) for e in x))
        values.append(v)
        lines.append('vertex %s %d %s' % (name, i, ' '.join(parts)))
    vertices = w.obj(layout, None, count=count, values=values)
    data = w.obj(T['vertex_data'], {'Vertices': (w.type(layout), count, vertices)})
    boxes = []
    for k, bone_name in enumerate(bone_names):
        lo = [float(-k - 1), float(-2 * k - 1), -0.5]
        hi = [float(k + 1), float(2 * k + 1), 0.25 * (k + 1)]
        boxes.append({'BoneName': bone_name, 'OBBMin': lo, 'OBBMax': hi})
        lines.append('box %s %d %s' % (name, k, ' '.join(repr(e) for e in lo + hi)))
    bones = w.obj(T['bone_binding'], None, count=len(boxes), values=boxes) if boxes else None
    m = w.obj(T['mesh'], {'Name': name, 'PrimaryVertexData': data, 'BoneBindings': (len(boxes), bones)})
    head = 'mesh %s %s %d %d %s' % (name, '-'.join(tokens), count, len(bone_names), ' '.join(bone_names))
    return m, [head.rstrip()] + lines


def skinned_file(p=8):
    """The skinned-mesh file and its manifest text."""
    import random
    rng = random.Random(48)
    w = Writer(p)
    T = file_info_types()
    w.type(T['root'])
    rig_bones = [('root', -1), ('spine', 0), ('head', 1), ('arm_l', 1), ('twin', 3), ('arm_r', 1), ('twin', 5)]
    # The same names (one twin) in another order, parents first.
    other_bones = [('spine', -1), ('arm_r', 0), ('root', 0), ('head', 0), ('arm_l', 0), ('twin', 4)]
    rig, manifest = skin_skeleton(w, T, 'Rig', rig_bones, rng)
    other, lines = skin_skeleton(w, T, 'Other', other_bones, rng)
    manifest += lines
    meshes = []
    bound = ['head', 'root', 'spine', 'arm_l', 'twin']
    for k, layout_text in enumerate(SKIN_LAYOUTS):
        m, lines = skin_mesh(w, T, 'layout%02d' % k, layout_text, bound, rng)
        meshes.append(m)
        manifest += lines
    for name, names in (('bare', []), ('single', ['spine']), ('cased', ['Head', 'arm_r'])):
        m, lines = skin_mesh(w, T, name, 'P W2 I2 N UV2', names, rng, count=2)
        meshes.append(m)
        manifest += lines
    model = w.obj(T['model'], {'Name': 'rig', 'Skeleton': rig, 'InitialPlacement': IDENTITY,
                               'MeshBindings': (1, w.obj(T['model_mesh_binding'], {'Mesh': meshes[7]}))})
    root = w.obj(T['root'], {'FromFileName': 'rig.blend', 'Skeletons': (2, w.pointers([rig, other])),
                             'Meshes': (len(meshes), w.pointers(meshes)), 'Models': (1, w.pointers([model]))})
    return w.write(T['root'], root), '\n'.join(manifest) + '\n'


def old_curve_file(p=8):
    """Another tag: curves stored as degree, knots and controls; a root without TrackGroups."""
    w = Writer(p)
    T = file_info_types()
    old = Type('old_curve', [('Int32', 'Degree', None, 0), ('ReferenceToArray', 'Knots', T['Real32'], 0),
                             ('ReferenceToArray', 'Controls', T['Real32'], 0)])
    track = Type('transform_track', [('String', 'Name', None, 0), ('Int32', 'Flags', None, 0),
                                     ('Inline', 'OrientationCurve', old, 0), ('Inline', 'PositionCurve', old, 0),
                                     ('Inline', 'ScaleShearCurve', old, 0)])
    group = Type('track_group', [('String', 'Name', None, 0), ('ReferenceToArray', 'TransformTracks', track, 0)])
    anim = Type('animation', [('String', 'Name', None, 0), ('Real32', 'Duration', None, 0),
                              ('ArrayOfReferences', 'TrackGroups', group, 0)])
    root_type = Type('root', [m for m in T['root'].members if m[1] not in ('TrackGroups', 'Animations')] +
                     [('ArrayOfReferences', 'Animations', anim, 0)])
    knots = w.obj(T['Real32'], None, count=3, values=[{'Real32': v} for v in (0.0, 0.5, 1.0)])
    def curve(dimension):
        n = 3 * dimension
        controls = w.obj(T['Real32'], None, count=n, values=[{'Real32': float(v)} for v in range(n)])
        return {'Degree': 1, 'Knots': (3, knots), 'Controls': (n, controls)}
    tracks = w.obj(track, {'Name': 'Bip01', 'Flags': 0, 'OrientationCurve': curve(4), 'PositionCurve': curve(3),
                           'ScaleShearCurve': curve(9)})
    g = w.obj(group, {'Name': 'walk', 'TransformTracks': (1, tracks)})
    a = w.obj(anim, {'Name': 'walk', 'Duration': 1.0, 'TrackGroups': (1, w.pointers([g]))})
    root = w.obj(root_type, {'FromFileName': 'old.max', 'Animations': (1, w.pointers([a])),
                             'Animations2': None})
    return w.write(root_type, root, tag=0x80000038)


# ---------------------------------------------------------------------------------------------
# Animated skeletons: bone transforms, rest matrices and the arm file.

def quat_axis_angle(axis, degrees):
    import math
    n = math.sqrt(sum(a * a for a in axis))
    h = math.radians(degrees) / 2
    s = math.sin(h) / n
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h))


def transform_rows(t):
    """Row-vector 4x4 of a bone transform: a point v maps to R(q) S v + p (S only with flag 4)."""
    flags, p, q, ss = t
    x, y, z, w = q
    r = [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
         [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
         [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]
    s = [list(ss[0:3]), list(ss[3:6]), list(ss[6:9])] if flags & 4 else [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    a = [[sum(r[i][k] * s[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    return [[a[0][0], a[1][0], a[2][0], 0], [a[0][1], a[1][1], a[2][1], 0], [a[0][2], a[1][2], a[2][2], 0],
            [p[0], p[1], p[2], 1]]


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def mat_inverse(m):
    n = 4
    a = [list(m[i]) + [1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    for c in range(n):
        pivot = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[pivot] = a[pivot], a[c]
        d = a[c][c]
        a[c] = [v / d for v in a[c]]
        for r in range(n):
            if r != c:
                f = a[r][c]
                a[r] = [a[r][k] - f * a[c][k] for k in range(2 * n)]
    return [row[n:] for row in a]


def rest_worlds(bones):
    """World matrices (Local · ParentWorld) of (name, parent, transform) bones, parents first."""
    worlds = []
    for _name, parent, t in bones:
        local = transform_rows(t)
        worlds.append(local if parent < 0 else mat_mul(local, worlds[parent]))
    return worlds


def skeleton_object(w, T, name, bones, lod_errors, lod_type=1):
    """A skeleton record of (name, parent, transform) bones with their inverse rest matrices."""
    values = []
    for (bone_name, parent, t), world, error in zip(bones, rest_worlds(bones), lod_errors):
        inverse = mat_inverse(world)
        values.append({'Name': bone_name, 'ParentIndex': parent, 'Transform': t,
                       'InverseWorldTransform': [v for row in inverse for v in row], 'LODError': error})
    array = w.obj(T['bone'], None, count=len(values), values=values)
    return w.obj(T['skeleton'], {'Name': name, 'Bones': (len(values), array), 'LODType': lod_type})


ARM_BONES = [
    ('Shoulder', -1, (3, (0.0, 0.0, 1.5), quat_axis_angle((0, 0, 1), 30), IDENTITY[3])),
    ('Elbow', 0, (3, (0.3, 0.0, 0.0), quat_axis_angle((0, 1, 0), -40), IDENTITY[3])),
    ('Hand', 1, (7, (0.25, 0.0, 0.0), quat_axis_angle((1, 0, 0), 15), (1.2, 0.1, 0, 0, 0.9, 0, 0, 0, 1.1))),
]
ARM_LOD_ERRORS = [3.0, 1.0, 0.25]


def curve_types(T):
    """Record types of the curve formats the animation fixtures use (besides k32c32 and keyframes)."""
    T['const32'] = Type('const32', [('Inline', 'CurveDataHeader_DaConstant32f', T['curve_header'], 0),
                                    ('Int16', 'Padding', None, 0), ('ReferenceToArray', 'Controls', T['Real32'], 0)])
    T['identity'] = Type('identity', [('Inline', 'CurveDataHeader_DaIdentity', T['curve_header'], 0),
                                      ('Int16', 'Dimension', None, 0)])


class CurveMaker:
    """Curves written into a file, each also noted (degree, dimension, knots, controls) in a
    manifest line so that tests can evaluate the original curve on their own."""

    def __init__(self, w, T):
        self.w, self.T = w, T
        curve_types(T)
        self.lines = []

    def floats(self, values):
        return self.w.obj(self.T['Real32'], None, count=len(values), values=[{'Real32': float(v)} for v in values])

    def spline(self, degree, knots, controls):
        rec = self.w.obj(self.T['k32c32'], {'CurveDataHeader_DaK32fC32f': {'Format': 1, 'Degree': degree},
                                            'Knots': (len(knots), self.floats(knots)),
                                            'Controls': (len(controls), self.floats(controls))})
        dim = len(controls) // len(knots)
        return {'CurveData': (self.w.type(self.T['k32c32']), rec)}, ('spline', degree, dim, knots, controls)

    def constant(self, values):
        rec = self.w.obj(self.T['const32'], {'CurveDataHeader_DaConstant32f': {'Format': 3, 'Degree': 0},
                                             'Controls': (len(values), self.floats(values))})
        return {'CurveData': (self.w.type(self.T['const32']), rec)}, ('spline', 0, len(values), [0.0], values)

    def identity(self, dim):
        rec = self.w.obj(self.T['identity'], {'CurveDataHeader_DaIdentity': {'Format': 2, 'Degree': 0},
                                              'Dimension': dim})
        return {'CurveData': (self.w.type(self.T['identity']), rec)}, ('identity', 0, dim, [], [])

    def keyframes(self, dim, values):
        rec = self.w.obj(self.T['keyframes'], {'CurveDataHeader_DaKeyframes32f': {'Format': 0, 'Degree': 0},
                                               'Dimension': dim, 'Controls': (len(values), self.floats(values))})
        return {'CurveData': (self.w.type(self.T['keyframes']), rec)}, ('keyframes', 0, dim, [], values)

    def track(self, anim, name, orientation, position, scale, flags=0):
        for component, (_, note) in (('orientation', orientation), ('position', position), ('scale', scale)):
            kind, degree, dim, knots, controls = note
            self.lines.append('curve %s %s %s %s %d %d %s %s' % (
                anim, name, component, kind, degree, dim, ','.join(repr(float(k)) for k in knots) or '-',
                ','.join(repr(float(c)) for c in controls) or '-'))
        return {'Name': name, 'Flags': flags, 'OrientationCurve': orientation[0], 'PositionCurve': position[0],
                'ScaleShearCurve': scale[0]}


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def arm_animations(w, T, c):
    """Animations of the arm, one track group each; returns the animation locations."""
    I9 = list(IDENTITY[3])

    def group(anim, name, tracks, flags=0):
        loc = w.obj(T['transform_track'], None, count=len(tracks), values=tracks)
        return w.obj(T['track_group'], {'Name': name, 'TransformTracks': (len(tracks), loc),
                                        'InitialPlacement': IDENTITY, 'AccumulationFlags': flags})

    def animation(name, duration, groups, loops=0, flags=0, step=1.0 / 30):
        return w.obj(T['animation'], {'Name': name, 'Duration': duration, 'TimeStep': step, 'Oversampling': 1.0,
                                      'TrackGroups': (len(groups), w.pointers(groups)), 'DefaultLoopCount': loops,
                                      'Flags': flags})

    def q(axis, degrees):
        return list(quat_axis_angle(axis, degrees))

    anims = []
    # "wave": every curve kind on the three bones, and a track no bone uses.
    tracks = [
        c.track('wave', 'Shoulder', c.spline(1, [0.0, 0.5, 1.0], q((0, 0, 1), 30) + q((0, 0, 1), 70) + q((0, 0, 1), 30)),
                c.constant([0.0, 0.0, 1.5]), c.identity(9)),
        c.track('wave', 'Unused', c.identity(4), c.constant([9.0, 9.0, 9.0]), c.identity(9)),
        c.track('wave', 'Elbow', c.spline(2, [0.0, 0.25, 0.5, 0.75, 1.0],
                                          q((0, 1, 0), -40) + q((0, 1, 0), -10) + q((0, 1, 0), -80) +
                                          q((0, 1, 0), -60) + q((0, 1, 0), -40)),
                c.spline(1, [0.0, 1.0], [0.3, 0.0, 0.0, 0.35, 0.05, 0.0]), c.identity(9)),
        c.track('wave', 'Hand', c.constant(q((1, 0, 0), 15)),
                c.spline(1, [0.0, 0.4, 1.0], [0.25, 0, 0, 0.2, 0.1, 0, 0.25, 0, 0]),
                c.spline(1, [0.0, 1.0], [1.2, 0.1, 0, 0, 0.9, 0, 0, 0, 1.1, 1.0, 0, 0.2, 0, 1.0, 0, 0, 0, 1.0])),
    ]
    anims.append(animation('wave', 1.0, [group('wave', 'wave', tracks)]))
    # "raise": a second animation for cross-fades, two seconds, shoulder and elbow only.
    tracks = [
        c.track('raise', 'Elbow', c.spline(1, [0.0, 2.0], q((0, 1, 0), -20) + q((0, 1, 0), -90)),
                c.constant([0.3, 0.0, 0.0]), c.identity(9)),
        c.track('raise', 'Shoulder', c.spline(1, [0.0, 1.0, 2.0], q((1, 0, 0), 10) + q((1, 0, 0), 50) +
                                              q((1, 0, 0), 20)),
                c.spline(1, [0.0, 2.0], [0.0, 0.0, 1.5, 0.0, 0.2, 1.5]), c.identity(9)),
    ]
    anims.append(animation('raise', 2.0, [group('raise', 'raise', tracks)]))
    # "rooted": accumulation bit 2 (the root keeps only its scale-shear), loops for ever.
    tracks = [c.track('rooted', 'Shoulder', c.constant(q((0, 0, 1), 45)), c.constant([1.0, 2.0, 3.0]),
                      c.constant([2.0, 0, 0, 0, 2.0, 0, 0, 0, 2.0])),
              c.track('rooted', 'Elbow', c.constant(q((0, 1, 0), 10)), c.constant([0.5, 0.0, 0.0]), c.identity(9))]
    anims.append(animation('rooted', 1.0, [group('rooted', 'rooted', tracks, flags=4)], loops=0, flags=1))
    # "keyed": five position keyframes over one second (meant for preprocessing: warned).
    tracks = [c.track('keyed', 'Hand', c.identity(4),
                      c.keyframes(3, [0, 0, 0, 1, 0, 0, 2, 0, 0, 4, 0, 0, 8, 0, 0]), c.identity(9))]
    anims.append(animation('keyed', 1.0, [group('keyed', 'keyed_group', tracks)], step=0.25))
    # "dup": two tracks named Elbow in an unsorted group; the first drives the bone.
    tracks = [c.track('dup', 'Elbow', c.identity(4), c.constant([1.0, 0, 0]), c.identity(9)),
              c.track('dup', 'Elbow', c.identity(4), c.constant([2.0, 0, 0]), c.identity(9))]
    anims.append(animation('dup', 1.0, [group('dup', 'dup', tracks)]))
    # "flip": first and last orientation knots in opposite hemispheres.
    tracks = [c.track('flip', 'Shoulder', c.spline(1, [0.0, 1.0], q((0, 0, 1), 10) + [-v for v in q((0, 0, 1), 20)]),
                      c.identity(3), c.identity(9))]
    anims.append(animation('flip', 1.0, [group('flip', 'flip', tracks)]))
    # "badloop": asks for a negative loop count.
    anims.append(animation('badloop', 1.0, [group('badloop', 'badloop', [])], loops=-1, flags=1))
    # "empty": no track groups at all.
    anims.append(w.obj(T['animation'], {'Name': 'empty', 'Duration': 1.0, 'TimeStep': 0.1, 'Oversampling': 1.0,
                                        'TrackGroups': (0, None)}))
    return anims


def arm_file(p=8):
    """A three-bone arm (Shoulder, Elbow, Hand with scale-shear), models "arm" and "arm_copy" on the
    same skeleton, and the arm animations. Returns the file and the curve manifest lines."""
    w = Writer(p)
    T = file_info_types()
    w.type(T['root'])
    skel = skeleton_object(w, T, 'Arm', ARM_BONES, ARM_LOD_ERRORS)
    models = [w.obj(T['model'], {'Name': name, 'Skeleton': skel, 'InitialPlacement': IDENTITY,
                                 'MeshBindings': (0, None)}) for name in ('arm', 'arm_copy')]
    c = CurveMaker(w, T)
    anims = arm_animations(w, T, c)
    root = w.obj(T['root'], {'FromFileName': 'arm.max', 'Skeletons': (1, w.pointers([skel])),
                             'Models': (2, w.pointers(models)), 'Animations': (len(anims), w.pointers(anims))})
    return w.write(T['root'], root), c.lines


def soldier39_file(p=8):
    """A 39-bone skeleton (a tree, parents first, one bone with scale-shear) on model "soldier39",
    with an animation "idle" driving every bone. Returns the file and the curve manifest lines."""
    import math
    w = Writer(p)
    T = file_info_types()
    w.type(T['root'])
    bones = []
    for i in range(39):
        parent = -1 if i == 0 else (i - 1) // 2
        flags = 7 if i == 5 else 3
        scale = (1.1, 0.05, 0, 0, 0.95, 0, 0, 0, 1.0) if i == 5 else IDENTITY[3]
        bones.append(('bone%02d' % i, parent, (flags, (0.1 * (i % 3), 0.2, 0.05 * i),
                                               quat_axis_angle((i % 3, 1, 1), 5 * i), scale)))
    skel = skeleton_object(w, T, 'Soldier39', bones, [0.1 * i for i in range(39)])
    model = w.obj(T['model'], {'Name': 'soldier39', 'Skeleton': skel, 'InitialPlacement': IDENTITY,
                               'MeshBindings': (0, None)})
    c = CurveMaker(w, T)
    tracks = []
    for i in range(39):
        name = 'bone%02d' % i
        angles = [5 * i + 20 * math.sin(k + i) for k in range(4)]
        orientation = c.spline(2, [0.0, 0.5, 1.0, 1.5], sum((list(quat_axis_angle((1, i % 2, 1), a)) for a in angles), []))
        position = c.spline(1, [0.0, 1.5], [0.1 * (i % 3), 0.2, 0.05 * i, 0.1 * (i % 3), 0.25, 0.05 * i])
        scale = (c.spline(1, [0.0, 1.5], [1.1, 0.05, 0, 0, 0.95, 0, 0, 0, 1.0, 1.0, 0, 0, 0, 1.2, 0, 0, 0, 1.0])
                 if i == 5 else c.identity(9))
        tracks.append(c.track('idle', name, orientation, position, scale))
    loc = w.obj(T['transform_track'], None, count=len(tracks), values=tracks)
    group = w.obj(T['track_group'], {'Name': 'idle', 'TransformTracks': (len(tracks), loc),
                                     'InitialPlacement': IDENTITY, 'AccumulationFlags': 2})  # sorted by name
    anim = w.obj(T['animation'], {'Name': 'idle', 'Duration': 1.5, 'TimeStep': 1.0 / 30, 'Oversampling': 1.0,
                                  'TrackGroups': (1, w.pointers([group])), 'DefaultLoopCount': 0, 'Flags': 1})
    root = w.obj(T['root'], {'FromFileName': 'soldier39.max', 'Skeletons': (1, w.pointers([skel])),
                             'Models': (1, w.pointers([model])), 'Animations': (1, w.pointers([anim]))})
    return w.write(T['root'], root), c.lines, bones


def write_model(p=8, big=False, **kw):
    damage = kw.pop('damage', None)
    w, rt, root = model_file(p, extended=kw.pop('extended', None))
    if damage and 'edit' in damage:
        damage['edit'](w)
    return w.write(rt, root, big=big, damage=damage, **kw)


def patch_u32(data, offset, value, big=False):
    b = bytearray(data)
    struct.pack_into('>I' if big else '<I', b, offset, value)
    return bytes(b)


def section_entry_offset(i):
    return 32 + 72 + 44 * i


def fixture_files():
    files = {}
    files['model.tsl'] = write_model()
    files['model_be.tsl'] = write_model(big=True)
    files['revision6.tsl'] = write_model(version=6)
    files['othertag.tsl'] = write_model(tag=0x80000038)
    files['othertag_foreign_extended.tsl'] = write_model(tag=0x80000038, extended='foreign')
    files['othertag_group_extended.tsl'] = write_model(tag=0x80000038, extended='group')
    files['old_header.tsl'] = write_model(old_header=True)
    files['old_header_be.tsl'] = write_model(old_header=True, big=True)
    files['old_magic.tsl'] = write_model(p=4, magic=OLD_MAGIC)
    files['ptr32.tsl'] = write_model(p=4)
    files['ptr32_be.tsl'] = write_model(p=4, big=True)
    files['oldcurves.tsl'] = old_curve_file()
    files['arm.tsl'] = arm_file()[0]
    files['soldier39.tsl'] = soldier39_file()[0]
    for big in (False, True):
        suffix = '_be' if big else ''
        # A string slot without a fix-up holding a raw 32-bit value.
        w = Writer(4)
        t = Type('raw_string', [('Int32', 'Id', None, 0), ('String', 'Label', None, 0)])
        w.type(t)
        obj = w.obj(t, {'Id': 7})
        struct.pack_into('<I', w.sections[0].parts[0], obj.off + 4, 0x89ABCDEF)
        files['ptr32_rawstring%s.tsl' % suffix] = w.write(t, obj, big=big)
        # A root whose type has no members: a raw file the conversion cannot walk.
        w = Writer(4)
        t = Type('raw', [])
        obj = w.sections[0].alloc(0, bytes(8), 4)
        files['ptr32_raw%s.tsl' % suffix] = w.write(t, obj, big=big)
        # An array of the most elements a file may claim, of a type with no members: no bytes
        # behind them, so only the conversion's own bound keeps its work small.
        w = Writer(4)
        empty = Type('empty', [])
        t = Type('holder', [('Int32', 'Id', None, 0), ('ReferenceToArray', 'Items', empty, 0)])
        w.type(t)
        target = w.sections[0].alloc(0, bytes(4), 4)
        obj = w.obj(t, {'Id': 5, 'Items': (1 << 26, target)})
        files['ptr32_empty_elements%s.tsl' % suffix] = w.write(t, obj, big=big)
    # The same array in a 64-bit file of another type tag: its stored tree is checked, then converted.
    w = Writer(8)
    empty = Type('empty', [])
    t = Type('holder', [('Int32', 'Id', None, 0), ('ReferenceToArray', 'Items', empty, 0)])
    w.type(t)
    target = w.sections[0].alloc(0, bytes(4), 4)
    obj = w.obj(t, {'Id': 5, 'Items': (3, target)})
    files['othertag_empty_elements.tsl'] = w.write(t, obj, tag=0x80000038)
    for kind in (1, 2, 3, 4):
        files['model_t%d.tsl' % kind] = write_model(compression=kind)
        files['model_be_t%d.tsl' % kind] = write_model(big=True, compression=kind)
    files['unaligned_array.tsl'] = write_model(array_pad=1)
    files['unaligned_array_be.tsl'] = write_model(big=True, array_pad=3)
    w = Writer(8, section_count=0)
    files['no_sections.tsl'] = w.write(None, None)
    w = Writer(8, section_count=3)
    files['empty_sections.tsl'] = w.write(None, None)

    model = files['model.tsl']
    damaged = {}
    damaged['bad_magic'] = bytes([model[0] ^ 0xFF]) + model[1:]
    damaged['header_format'] = write_model(damage={'format': 1})
    damaged['short_region'] = model[:32 + 72 + 20]
    b = bytearray(write_model(old_header=True))
    struct.pack_into('<I', b, 16, struct.unpack_from('<I', b, 16)[0] - 4)  # array not a multiple of 44
    damaged['array_not_44'] = bytes(b)
    damaged['array_overflow'] = patch_u32(model, 32 + 16, 1000)
    first_size = struct.unpack_from('<I', model, section_entry_offset(0) + 8)[0]
    first_off = struct.unpack_from('<I', model, section_entry_offset(0) + 4)[0]
    damaged['cut_data'] = model[:first_off + first_size // 2]
    damaged['type7'] = write_model(damage={('section', 0): {0: 7}})
    damaged['split_order'] = write_model(damage={('section', 1): {5: 8, 6: 4}})
    damaged['stored_mismatch'] = write_model(damage={('section', 1): {2: 4}})
    damaged['alignment'] = write_model(damage={('section', 0): {4: 1 << 20}})
    # A packed section claiming 4 GB from a few stored bytes.
    damaged['packed_claim'] = write_model(compression=4, damage={('section', 0): {3: 0xFF000000}})
    damaged['packed_claim_t1'] = write_model(compression=1, damage={('section', 0): {3: 0xFF000000}})
    damaged['packed_claim_t2'] = write_model(compression=2, damage={('section', 0): {3: 0x10000001}})

    def fix_edit(slot=None, target=None, offset=None):
        def edit(w):
            s = w.sections[0]
            slot_loc, target_loc = s.fixups[0]
            if slot is not None:
                slot_loc = Loc(s, 2, slot)  # near the end of the section
            if target is not None:
                far = Section(target)
                far.layout()
                target_loc = Loc(far, 0, 0)
            if offset is not None:
                target_loc = Loc(target_loc.sec, 2, offset)
            s.fixups[0] = (slot_loc, target_loc)
        return edit

    w, rt, root = model_file()
    tail = len(w.sections[0].parts[2])
    damaged['fixup_slot'] = write_model(damage={'edit': fix_edit(slot=tail - 4)})
    damaged['fixup_section'] = write_model(damage={'edit': fix_edit(target=99)})
    damaged['fixup_offset'] = write_model(damage={'edit': fix_edit(offset=1 << 20)})
    damaged['root_offset'] = write_model(damage={'root': (0, 1 << 24)})
    damaged['root_section'] = write_model(damage={'root': (42, 0)})

    def bad_kind(w):
        loc = w.type(w.types['periodic_loop'])
        struct.pack_into('<i', w.sections[0].parts[0], loc.off + 44 * 2, 40)
    damaged['bad_kind'] = write_model(damage={'edit': bad_kind})

    def inline_cycle(w):
        t = w.types['periodic_loop']
        loc = w.type(t)
        # The loop's first member becomes an inline member of its own type.
        s = w.sections[0]
        struct.pack_into('<i', s.parts[0], loc.off, 1)
        s.fixups.append((Loc(s, 0, loc.off + 4 + 8), loc))
    damaged['inline_cycle'] = write_model(damage={'edit': inline_cycle})

    def long_array(w):
        # The record's count of shorts grows far past its array.
        struct.pack_into('<i', w.sections[0].parts[0], w.record_loc.off + 20, 100000)
    damaged['array_count'] = write_model(damage={'edit': long_array})

    def misaligned_array(w):
        # The track group's level-of-detail errors (floats) move two bytes on: still inside the
        # section, but off the floats' alignment.
        s = w.sections[0]
        for k, (slot, target) in enumerate(s.fixups):
            if getattr(target, 'type', None) is w.types['Real32']:
                s.fixups[k] = (slot, Loc(target.sec, target.part, target.off + 2))
                break
    damaged['misaligned_array'] = write_model(damage={'edit': misaligned_array})

    def open_string(w):
        # The record's label points into the shorts at the end of section 1, which hold no zero byte.
        s = w.sections[0]
        rec = w.record_loc
        label_slot = rec.off + w.types['test_record'].size(8) - 8
        for k, (slot, target) in enumerate(s.fixups):
            if slot.part == 0 and slot.off == label_slot:
                s.fixups[k] = (slot, Loc(w.sections[1], 1, 2))
    damaged['open_string'] = write_model(damage={'edit': open_string})

    def marshal_out(w):
        s = w.sections[0]
        loc, count, tloc = s.marshal[0]
        s.marshal[0] = (loc, 1000000, tloc)
    damaged['marshal_count'] = write_model(big=True, damage={'edit': marshal_out})

    def marshal_overlap(w):
        s = w.sections[0]
        loc, count, tloc = s.marshal[0]
        target = w.type_locs[id(w.types['keyframes'])]
        target.type = w.types['keyframes']
        s.marshal[0] = (target, 1, tloc)
    damaged['marshal_overlap'] = write_model(big=True, damage={'edit': marshal_overlap})

    for name, data in damaged.items():
        files['damaged_' + name + '.tsl'] = data
    return files


def big_file(path, megabytes, fixups):
    """One plain section of about megabytes MB holding fixups pointer slots, all pointing into it."""
    T = Type('big', [('Int32', 'Count', None, 0)])
    w = Writer(8, section_count=1)
    s = w.sections[0]
    size = megabytes * 1024 * 1024
    s.parts[0] = bytearray(size)
    stride = max(8, (size // max(fixups, 1)) & ~7)
    for k in range(fixups):
        s.fixups.append((Loc(s, 0, (k * stride) % (size - 8)), Loc(s, 0, (k * 64) % size)))
    root = Loc(s, 0, 0)
    data = w.write(T, root)
    with open(path, 'wb') as f:
        f.write(data)


def selftest():
    """The writer's own tables against the record sizes the format gives."""
    T = file_info_types()
    sizes = {'root': 148, 'art_tool_info': 88, 'exporter_info': 40, 'material': 44, 'material_map': 16,
             'model': 112, 'model_mesh_binding': 8, 'animation': 56, 'track_group': 164, 'vector_track': 32,
             'transform_track': 60, 'text_track': 20, 'text_track_entry': 12, 'curve2': 16, 'periodic_loop': 48,
             'keyframes': 16, 'k32c32': 28}
    bad = [(name, T[name].size(8), size) for name, size in sizes.items() if T[name].size(8) != size]
    data = write_model()
    header_size = struct.unpack_from('<I', data, 16)[0]
    count = struct.unpack_from('<I', data, 32 + 16)[0]
    crc = zlib.crc32(data[104:104 + 44 * count] + data[header_size:]) & 0xFFFFFFFF
    if header_size != 32 + 72 + 44 * count or crc != struct.unpack_from('<I', data, 32 + 8)[0]:
        bad.append(('header', header_size, count))
    if len(data) != struct.unpack_from('<I', data, 32 + 4)[0]:
        bad.append(('file size', len(data), None))
    for name, got, want in bad:
        print('mismatch', name, got, want)
    return 1 if bad else 0


def infantry_bones():
    """The 39 bones of the soldier skeleton "TPS\\Inf_BaseSkeleton", in bone order."""
    import tsl_character  # noqa: E402  (it builds on this writer)
    return list(tsl_character.TROOPER_NAMES)


# The sample soldier's body: per bone, boxes of his standing rest pose (tsl_character.STANDING)
# as (lo, hi) corners or ('along', a, b, width, depth), and their colour: 0 the uniform, 1 skin.
BODY_PARTS = [
    ('Bip01 Pelvis', ((-0.17, -0.1, 0.84), (0.17, 0.1, 1.03)), 0),
    ('Bip01 Spine1', ((-0.19, -0.11, 1.03), (0.19, 0.11, 1.5)), 0),
    ('Bip01 Head', ((-0.05, -0.05, 1.49), (0.05, 0.05, 1.56)), 1),
    ('Bip01 Head', ((-0.095, -0.11, 1.56), (0.095, 0.1, 1.8)), 1),
    ('Bip01 L UpperArm', ((0.15, -0.055, 1.16), (0.25, 0.055, 1.49)), 0),
    ('Bip01 L Forearm', ('along', (0.2, 0.03, 1.19), (-0.02, -0.45, 1.19), 0.085, 0.085), 0),
    ('Bip01 L Hand', ((-0.06, -0.5, 1.14), (0.02, -0.41, 1.21)), 1),
    ('Bip01 L Thigh', ((0.02, -0.08, 0.48), (0.18, 0.08, 0.9)), 0),
    ('Bip01 L Calf', ((0.035, -0.065, 0.08), (0.165, 0.065, 0.5)), 0),
    ('Bip01 L Foot', ((0.04, -0.2, 0.0), (0.16, 0.06, 0.09)), 0),
]
# The right side is the left's mirror, but for the forearm and hand, which hold the rifle's grip.
BODY_PARTS += [(b.replace(' L ', ' R '), ((-hi[0], lo[1], lo[2]), (-lo[0], hi[1], hi[2])), k)
               for b, (lo, hi), k in [p for p in BODY_PARTS if ' L ' in p[0] and p[0][-4:] not in ('earm', 'Hand')]]
BODY_PARTS += [('Bip01 R Forearm', ('along', (-0.2, 0.03, 1.19), (-0.06, -0.24, 1.19), 0.085, 0.085), 0),
               ('Bip01 R Hand', ((-0.1, -0.3, 1.13), (-0.02, -0.21, 1.2)), 1)]
UNIFORMS = {'british_inf': (150, 126, 80), 'para_brit': (150, 126, 80), 'german_inf': (108, 112, 84),
            'para_germ': (108, 112, 84), 'french_inf': (140, 124, 84), 'para_french': (140, 124, 84),
            'american_inf': (112, 106, 64), 'para_us': (112, 106, 64), 'italian_inf': (124, 122, 90)}
UNIFORM = (150, 126, 80)
SKIN = (206, 160, 128)
# The rifle, held forward at the waist in the right hand: stock, breech, barrel (in STANDING's
# frame, as the soldier's rest pose places it), with its bones riflemount at the grip, firepoint
# at the muzzle and ejectpoint at the breech.
RIFLE_PARTS = [(((-0.085, -0.24, 1.1), (-0.025, 0.07, 1.22)), 0), (((-0.08, -0.56, 1.14), (-0.03, -0.24, 1.22)), 0),
               (((-0.067, -1.02, 1.17), (-0.043, -0.56, 1.195)), 1)]
RIFLE_BONES = {'riflemount': (-0.055, -0.25, 1.17), 'firepoint': (-0.055, -1.02, 1.1825),
               'ejectpoint': (-0.055, -0.4, 1.22)}
# Weapons not held like a rifle: a small box in the right hand.
SMALL_WEAPONS = ('beretta38/', 'binoculars/', 'colt1911/', 'de_gren_he/', 'fr_gren_he/', 'fr_gren_smk/', 'knife/',
                 'luger/', 'm1935/', 'map/', 'mills-rg/', 'satchel/', 'shovel/', 'supbox/', 'uk_gren_he/',
                 'uk_gren_smk/', 'us_gren_he/', 'us_gren_smk/', 'bridge_repair/')
SMALL_PARTS = [(((-0.1, -0.36, 1.12), (-0.02, -0.24, 1.24)), 1)]
WOOD, STEEL = (112, 72, 38), (64, 64, 70)


def infantry_files(soldier_models, weapon_models, kit_models, animation, postures=None):
    """The sample infantry models, by path below tslData (".tsl" added): the soldier skeleton
    standing in its rest pose, a man of boxes rigidly on its bones for each body of
    soldier_models (in the uniform colour of its folder), a head-sized box named faces, the
    damage model an untextured man of the same boxes whose bone boxes, in each bone's own frame,
    hold them (the shot test's boxes), an untextured triangle on the spine for the parachute; for each of
    weapon_models a rifle of boxes (or a small box in the hand) on its own bones riflemount,
    firepoint and ejectpoint; a one-bone model of each of kit_models, and the animation of that
    name on the skeleton; and for each (name, posture) of postures an animation holding the
    skeleton kneeling or lying (tsl_character.posture_bones)."""
    import tsl_character as tc  # noqa: E402

    bones = tc.standing_trooper_bones()
    worlds = dict(zip(tc.TROOPER_NAMES, rest_worlds(bones)))
    places = {n: world[3][:3] for n, world in worlds.items()}

    def held(p):
        # The weapon is drawn in the soldier's own frame, where his skeleton stands turned a
        # quarter round about the vertical (its heading's offset): so is the rifle.
        return (p[1], -p[0], p[2])

    def one(name, build):
        w, T = tc.new_writer()
        return w.write(T['root'], build(w, T))

    def solid(spec):
        if spec[0] == 'along':
            return tc.box_along(*spec[1:])
        return tc.box_between(*spec)

    def textured(w, T, name, colours):
        textures = [tc.texture(w, T, '%s_%d' % (name, k), rgb) for k, rgb in enumerate(colours)]
        return textures, [w.obj(T['material'], {'Name': '%s_%d' % (name, k), 'Texture': t})
                          for k, t in enumerate(textures)]

    def on_soldier(name, parts, colours):
        def build(w, T):
            skel = skeleton_object(w, T, 'Trooper', bones, [0.0] * 39, lod_type=0)
            textures, mats = [], []
            meshes = []
            if parts and not colours:
                mats = [w.obj(T['material'], {'Name': 'plain'})]
                for bone in dict.fromkeys(b for b, _s, _k in parts):
                    meshes.append(tc.rigid_boxes(w, T, '%s_%s' % (name, bone.split(' ', 1)[1].replace(' ', '_')),
                                                 bone, places[bone],
                                                 [(solid(spec), 0) for b, spec, _k in parts if b == bone], mats,
                                                 [row[:3] for row in worlds[bone][:3]]))
            elif parts:
                textures, mats = textured(w, T, name, colours)
                for bone in dict.fromkeys(b for b, _s, _k in parts):
                    meshes.append(tc.rigid_boxes(w, T, '%s_%s' % (name, bone.split(' ', 1)[1].replace(' ', '_')),
                                                 bone, places[bone],
                                                 [(solid(spec), k) for b, spec, k in parts if b == bone], mats))
            elif name:
                mats = [w.obj(T['material'], {'Name': 'plain'})]
                meshes = [tc.rigid_on(w, T, name, 'Bip01 Spine1', places['Bip01 Spine1'], 0.1, mats[0])]
            return tc.root(w, T, (name or 'skeleton') + '.max', Textures=textures, Materials=mats, Skeletons=[skel],
                           Meshes=meshes, Models=[tc.model(w, T, name or 'skeleton', skel, meshes)])
        return one(name, build)

    def weapon(name, parts):
        def build(w, T):
            names = ['riflemount', 'firepoint', 'ejectpoint']
            mount = held(tc.to_model(RIFLE_BONES['riflemount']))
            rows = [(b, -1 if i == 0 else 0,
                     (3, tuple(c - (0.0 if i == 0 else m) for c, m in zip(held(tc.to_model(RIFLE_BONES[b])), mount)),
                      (0.0, 0.0, 0.0, 1.0), IDENTITY[3]))
                    for i, b in enumerate(names)]
            skel = skeleton_object(w, T, name, rows, [0.0] * len(rows), lod_type=0)
            textures, mats = textured(w, T, name, [WOOD, STEEL])
            boxes = []
            for c, k in parts:
                centre, axes, half = tc.box_between(*c)
                boxes.append(((held(centre), [held(a) for a in axes], half), k))
            mesh = tc.rigid_boxes(w, T, name, 'riflemount', mount, boxes, mats)
            return tc.root(w, T, name + '.max', Textures=textures, Materials=mats, Skeletons=[skel], Meshes=[mesh],
                           Models=[tc.model(w, T, name, skel, [mesh])])
        return one(name, build)

    def own_bones(name, names):
        def build(w, T):
            rows = [(b, -1 if i == 0 else 0, (3, (0.1 * i, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), IDENTITY[3]))
                    for i, b in enumerate(names)]
            skel = skeleton_object(w, T, name, rows, [0.0] * len(rows), lod_type=0)
            mat = w.obj(T['material'], {'Name': 'plain'})
            mesh = tc.rigid_on(w, T, name, names[0], (0.05, 0.0, 0.0), 0.05, mat)
            return tc.root(w, T, name + '.max', Materials=[mat], Skeletons=[skel], Meshes=[mesh],
                           Models=[tc.model(w, T, name, skel, [mesh])])
        return one(name, build)

    out = {'TPS/Inf_BaseSkeleton.tsl': on_soldier(None, None, None)}
    for path in soldier_models:
        name = path.split('/')[-1]
        folder = path.split('/')[-2]
        if name == 'faces':
            parts = [(b, spec, 1) for b, spec, _k in BODY_PARTS if b == 'Bip01 Head']
        elif path.startswith('TPS/meshes/chute/'):
            parts = None
        else:
            parts = BODY_PARTS
        damage = path.startswith('TPS/meshes/damage/')
        out[path + '.tsl'] = on_soldier(name, parts, None if damage else [UNIFORMS.get(folder, UNIFORM), SKIN])
    for path in weapon_models:
        small = any(path.split('/', 2)[2].startswith(p) for p in SMALL_WEAPONS)
        out[path + '.tsl'] = weapon(path.split('/')[-1], SMALL_PARTS if small else RIFLE_PARTS)
    for path in kit_models:
        out[path + '.tsl'] = own_bones(path.split('/')[-1], ['kitroot'])
    out['TPS/animations/%s.tsl' % animation] = tc.animation_file(animation, 1.0, 20.0)
    for name, posture in (postures or {}).items():
        out['TPS/animations/%s.tsl' % name] = tc.posture_animation_file(name, posture)
    return out


def main(argv):
    if len(argv) == 2 and argv[1] == 'selftest':
        return selftest()
    if len(argv) == 5 and argv[1] == '--big':
        big_file(argv[2], int(argv[3]), int(argv[4]))
        return 0
    if len(argv) != 2 or argv[1].startswith('-'):
        print(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    w, _rt, _root = model_file()
    with open(os.path.join(argv[1], 'model.manifest'), 'w') as f:
        f.write('\n'.join(w.manifest) + '\n')
    with open(os.path.join(argv[1], 'arm.curves'), 'w') as f:
        f.write('\n'.join(arm_file()[1]) + '\n')
    with open(os.path.join(argv[1], 'soldier39.curves'), 'w') as f:
        f.write('\n'.join(soldier39_file()[1]) + '\n')
    for name, data in fixture_files().items():
        with open(os.path.join(argv[1], name), 'wb') as f:
            f.write(data)
    skinned, skinned_manifest = skinned_file()
    with open(os.path.join(argv[1], 'skinned.tsl'), 'wb') as f:
        f.write(skinned)
    with open(os.path.join(argv[1], 'skinned.manifest'), 'w') as f:
        f.write(skinned_manifest)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
