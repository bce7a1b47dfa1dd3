#!/usr/bin/env python3
"""Test-only character model fixtures (Python standard library only), written with the tsl
writer (tsl_writer.py) from the file layout, never with the game's reader:

  tsl_character.py OUTDIR      OUTDIR/tslData/... model, animation and event files and
                               OUTDIR/soldier.manifest (rest transforms of the soldier's bones)

Files (under tslData):
  multi.tsl      models m0, m1, m2 on skeletons of 2, 3 and 4 bones, one rigid mesh each
  soldier.tsl    the soldier: bones root, spine, arm, hand, head; meshes "body" (skinned, bound to
                 its bones in another order than the skeleton's), "helmet" (rigid on head), "bad"
                 (a vertex names bone 5 of a 2-bone binding); textures sky_normal (a cube map),
                 soldier, soldier_normal, soldier_spec
  kit.tsl        model "kit" whose mesh "vest" is bound to bones named as the soldier's
  weapon.tsl     model "weapon": bones grip, muzzle; rigid mesh "gun" on grip
  lods.tsl       models "lod0", "lod1", "lod2" on the soldier's skeleton: one rigid triangle each about
                 (0, 0.5, 0), 0.3 wide, textured red, green and blue (textures lodred, lodgreen, lodblue)
  huge.tsl       model "huge" on the weapon's bones: rigid mesh "huge" of 65,537 vertices (one triangle
                 drawn from them) and rigid mesh "gun" of three
  empty.tsl      a skeleton and no model
  materials.tsl  model "outfit" on bones grip, tip: rigid mesh "outfit", four triangles drawn with the
                 materials "body*decal" (texture body), "bare" (no texture) and "cloth" (maps only: a map
                 whose extended "File Name" is maps\Cloth.tga, and a map of texture cloth_normal), then
                 "paint" (one map whose "File Name" is art\Paint.tga, a file no model holds); textures
                 body, cloth, cloth_normal. Beside it tslData/textures/paint.tga and paint_spec.tga
                 (2 x 2 uncompressed 24-bit TGA files); mesh "sleeve" skinned on both bones without
                 tangents, drawn with "cloth"
  coat.tsl       model "coat" on the outfit's bones: rigid mesh "coat" drawn with material "coat" whose
                 texture is another file's "body" (a darker colour, textures\\body.tga)
  big250.tsl, big251.tsl   one model on a chain of 250 / 251 bones
  anim/walk.tsl  "walk", 1 s: the arm turns about z by 45 degrees in its first half; walk.evt: events at
                 0.1, 0.5 and 0.95 s
  anim/raise.tsl "raise", 2 s: the arm turns about z from 0 to -45 degrees, no event file
  anim/many.tsl  with many.evt of 60 lines; anim/blank.tsl with blank.evt of blank and one-field lines
  trooper.tsl    the third-person soldier: model 0 "skeleton" on 39 bones ("Bip01" ... "Bip01 Spine1" 9,
                 "Bip01 Head" 18, "Bip01 R Hand" 24) without meshes; model 1 "damage" whose mesh binds all
                 39 bones with boxes of 0.1; models 2 to 6 the body levels "body1" .. "body5" (a triangle on
                 bone 9, 0.3 down to 0.1 wide); model 7 "parabody"; model 8 "chute" (a triangle on bone 0)
  rifle.tsl      model "rifle": bones grip, firepoint (0.6 along x), ejectpoint, alt_firepoint; mesh "gun"
                 and mesh "PiatShell"; model 1 "rifle_lo" the same with a smaller gun
  pistol.tsl     model "pistol": bone grip only (no "firepoint")
  OUTDIR/sounds/step.wav, loop.wav, fire.wav, troop/waterwalk.wav, grenadesplash.wav: 0.1 s of 16-bit mono silence
"""
import os
import struct
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tsl_writer as tw  # noqa: E402

I9 = tw.IDENTITY[3]

SOLDIER_BONES = [
    ('root', -1, (3, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9)),
    ('spine', 0, (3, (0.0, 0.2, 0.0), tw.quat_axis_angle((0, 0, 1), 10), I9)),
    ('arm', 1, (3, (0.2, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9)),
    ('hand', 2, (3, (0.5, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9)),
    ('head', 1, (3, (0.0, 0.3, 0.0), (0.0, 0.0, 0.0, 1.0), I9)),
]
# The body's bone bindings, in an order unlike the skeleton's.
BODY_BINDING = ['arm', 'hand', 'spine', 'root', 'head']


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def layout(name, tokens):
    return tw.layout_type(name, [tw.SKIN_MEMBERS[t] for t in tokens])


def topology(w, T, indices, groups):
    arr = w.obj(T['Int16'], None, part=1, count=len(indices), values=[{'Int16': v} for v in indices])
    g = w.obj(T['tri_material_group'], None, count=len(groups),
              values=[{'MaterialIndex': m, 'TriFirst': a, 'TriCount': n} for m, a, n in groups])
    return w.obj(T['tri_topology'], {'Groups': (len(groups), g), 'Indices16': (len(indices), arr)})


def mesh(w, T, name, lay, vertices, indices, groups, bones, materials=()):
    data = w.obj(T['vertex_data'], {'Vertices': (w.type(lay), len(vertices),
                                                  w.obj(lay, None, count=len(vertices), values=vertices))})
    boxes = None
    if bones:
        boxes = w.obj(T['bone_binding'], None, count=len(bones),
                      values=[{'BoneName': b, 'OBBMin': lo, 'OBBMax': hi} for b, lo, hi in bones])
    mats = None
    if materials:
        mats = w.obj(T['material_binding'], None, count=len(materials), values=[{'Material': m} for m in materials])
    return w.obj(T['mesh'], {'Name': name, 'PrimaryVertexData': data, 'PrimaryTopology': topology(w, T, indices, groups),
                             'MaterialBindings': (len(materials), mats), 'BoneBindings': (len(bones), boxes)})


def model(w, T, name, skel, meshes):
    bindings = None
    if meshes:
        bindings = w.obj(T['model_mesh_binding'], None, count=len(meshes), values=[{'Mesh': m} for m in meshes])
    return w.obj(T['model'], {'Name': name, 'Skeleton': skel, 'InitialPlacement': tw.IDENTITY,
                              'MeshBindings': (len(meshes), bindings)})


def root(w, T, name, **arrays):
    value = {'FromFileName': name}
    for key, items in arrays.items():
        value[key] = (len(items), w.pointers(items))
    return w.obj(T['root'], value)


def new_writer():
    w = tw.Writer(8)
    T = tw.file_info_types()
    w.type(T['root'])
    return w, T


def rigid_vertices(centre, size=0.1):
    x, y, z = centre
    return [{'Position': [f32(x - size), f32(y - size), f32(z)], 'Normal': [0.0, 0.0, 1.0],
             'TextureCoordinates0': [0.0, 0.0]},
            {'Position': [f32(x + size), f32(y - size), f32(z)], 'Normal': [0.0, 0.0, 1.0],
             'TextureCoordinates0': [1.0, 0.0]},
            {'Position': [f32(x), f32(y + size), f32(z)], 'Normal': [0.0, 0.0, 1.0],
             'TextureCoordinates0': [0.5, 1.0]}]


BOX = ([-0.1, -0.1, -0.1], [0.1, 0.1, 0.1])


def multi_file():
    w, T = new_writer()
    lay = layout('rigid', ['P', 'N', 'UV2'])
    models, skels = [], []
    for k, count in enumerate((2, 3, 4)):
        bones = [('m%db%d' % (k, i), i - 1, (3, (0.1 * i, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9)) for i in range(count)]
        skel = tw.skeleton_object(w, T, 'S%d' % k, bones, [0.0] * count, lod_type=0)
        m = mesh(w, T, 'm%dmesh' % k, lay, rigid_vertices((0, 0, 0)), [0, 1, 2], [(0, 0, 1)],
                 [('m%db0' % k,) + BOX])
        models.append(model(w, T, 'm%d' % k, skel, [m]))
        skels.append(skel)
    return w.write(T['root'], root(w, T, 'multi.max', Skeletons=skels, Models=models))


def texture(w, T, name, rgb, texture_type=0):
    data = bytes(rgb) * 16
    level = w.obj(T['texture_mip_level'], None, count=1, values=[
        {'Stride': 12, 'PixelBytes': (len(data), w.obj(T['UInt8'], None, part=2, count=len(data),
                                                       values=[{'UInt8': b} for b in data]))}])
    image = w.obj(T['texture_image'], {'MIPLevels': (1, level)})
    return w.obj(T['texture'], {'FromFileName': 'textures\\' + name + '.tga', 'TextureType': texture_type, 'Width': 4,
                                'Height': 4, 'Encoding': 1, 'SubFormat': 0,
                                'Layout': {'BytesPerPixel': 3, 'ShiftForComponent': [0, 8, 16, 0],
                                           'BitsForComponent': [8, 8, 8, 0]},
                                'Images': (1, image)})


def soldier_skeleton(w, T, name='Soldier'):
    return tw.skeleton_object(w, T, name, SOLDIER_BONES, [0.0] * len(SOLDIER_BONES), lod_type=0)


def soldier_worlds():
    return tw.rest_worlds(SOLDIER_BONES)


def skinned_vertex(pos, index, normal=(0.0, 0.0, 1.0)):
    return {'Position': [f32(v) for v in pos], 'BoneWeights': [255, 0, 0, 0], 'BoneIndices': [index, 0, 0, 0],
            'Normal': list(normal), 'Tangent': [1.0, 0.0, 0.0], 'TextureCoordinates0': [0.0, 0.0]}


def soldier_file():
    w, T = new_writer()
    skel = soldier_skeleton(w, T)
    worlds = soldier_worlds()
    arm, hand, head = worlds[2][3][:3], worlds[3][3][:3], worlds[4][3][:3]
    # A cube map first: the game makes textures of colour maps only and passes it over.
    textures = [texture(w, T, 'sky_normal', (9, 9, 9), texture_type=1), texture(w, T, 'soldier', (0, 0, 255)),
                texture(w, T, 'soldier_normal', (255, 128, 128)), texture(w, T, 'soldier_spec', (40, 40, 40))]
    skin = w.obj(T['material'], {'Name': 'Skin', 'Texture': textures[1]})
    # The arm: a strip from the arm bone to the hand, all on the arm bone; a triangle on the head.
    dx, dy = hand[0] - arm[0], hand[1] - arm[1]
    n = (dx * dx + dy * dy) ** 0.5
    px, py = -dy / n * 0.08, dx / n * 0.08
    a = BODY_BINDING.index('arm')
    vertices = [skinned_vertex((arm[0] + px, arm[1] + py, 0.0), a), skinned_vertex((arm[0] - px, arm[1] - py, 0.0), a),
                skinned_vertex((hand[0] - px, hand[1] - py, 0.0), a), skinned_vertex((hand[0] + px, hand[1] + py, 0.0), a),
                skinned_vertex((head[0], head[1] + 0.05, 0.0), BODY_BINDING.index('head')),
                skinned_vertex((head[0] - 0.05, head[1] - 0.05, 0.0), BODY_BINDING.index('head')),
                skinned_vertex((head[0] + 0.05, head[1] - 0.05, 0.0), BODY_BINDING.index('head'))]
    boxes = {'arm': ([0.0, -0.08, -0.08], [0.5, 0.08, 0.08]), 'hand': ([-0.05, -0.05, -0.05], [0.05, 0.05, 0.05]),
             'spine': ([-0.1, -0.2, -0.1], [0.1, 0.0, 0.1]), 'root': ([-0.1, -0.1, -0.1], [0.1, 0.1, 0.1]),
             'head': ([-0.1, -0.1, -0.1], [0.1, 0.1, 0.1])}
    body = mesh(w, T, 'body', layout('body_vertex', ['P', 'W4', 'I4', 'N', 'T', 'UV2']), vertices,
                [0, 1, 2, 0, 2, 3, 4, 5, 6], [(0, 0, 2), (1, 2, 1)], [(b,) + boxes[b] for b in BODY_BINDING],
                materials=[skin, skin])
    helmet = mesh(w, T, 'helmet', layout('rigid', ['P', 'N', 'UV2']), rigid_vertices((head[0], head[1], 0.0), 0.04),
                  [0, 1, 2], [(0, 0, 1)], [('head',) + boxes['head']], materials=[skin])
    bad_vertices = [skinned_vertex((0, 0, 0), 0), skinned_vertex((0.1, 0, 0), 5), skinned_vertex((0, 0.1, 0), 1)]
    bad = mesh(w, T, 'bad', layout('body_vertex', ['P', 'W4', 'I4', 'N', 'T', 'UV2']), bad_vertices, [0, 1, 2],
               [(0, 0, 1)], [('root',) + boxes['root'], ('spine',) + boxes['spine']])
    soldier = model(w, T, 'soldier', skel, [body, helmet, bad])
    data = w.write(T['root'], root(w, T, 'soldier.max', Textures=textures, Materials=[skin], Skeletons=[skel],
                                   Meshes=[body, helmet, bad], Models=[soldier]))
    manifest = []
    for (name, parent, (flags, pos, q, _ss)) in SOLDIER_BONES:
        manifest.append('bone %s %d %s %s' % (name, parent, ' '.join(repr(float(v)) for v in pos),
                                               ' '.join(repr(float(v)) for v in q)))
    return data, manifest


def kit_file():
    w, T = new_writer()
    bones = [('spine', -1, (3, (0.0, 0.2, 0.0), tw.quat_axis_angle((0, 0, 1), 10), I9)),
             ('arm', 0, (3, (0.2, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9))]
    skel = tw.skeleton_object(w, T, 'Kit', bones, [0.0, 0.0], lod_type=0)
    vertices = [skinned_vertex((0, 0.2, 0), 0), skinned_vertex((0.1, 0.2, 0), 1), skinned_vertex((0, 0.3, 0), 0)]
    vest = mesh(w, T, 'vest', layout('body_vertex', ['P', 'W4', 'I4', 'N', 'T', 'UV2']), vertices, [0, 1, 2],
                [(0, 0, 1)], [('spine',) + BOX, ('arm',) + BOX])
    kit = model(w, T, 'kit', skel, [vest])
    return w.write(T['root'], root(w, T, 'kit.max', Skeletons=[skel], Meshes=[vest], Models=[kit]))


def weapon_file():
    w, T = new_writer()
    bones = [('grip', -1, (3, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9)),
             ('muzzle', 0, (3, (0.3, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9))]
    skel = tw.skeleton_object(w, T, 'Gun', bones, [0.0, 0.0], lod_type=0)
    gun = mesh(w, T, 'gun', layout('rigid', ['P', 'N', 'UV2']), rigid_vertices((0.1, 0.0, 0.0), 0.05), [0, 1, 2],
               [(0, 0, 1)], [('grip',) + BOX])
    weapon = model(w, T, 'weapon', skel, [gun])
    return w.write(T['root'], root(w, T, 'weapon.max', Skeletons=[skel], Meshes=[gun], Models=[weapon]))


def lods_file():
    w, T = new_writer()
    skel = soldier_skeleton(w, T)
    textures, materials, meshes, models = [], [], [], []
    for level, (colour, rgb) in enumerate([('lodred', (255, 0, 0)), ('lodgreen', (0, 255, 0)),
                                           ('lodblue', (0, 0, 255))]):
        tex = texture(w, T, colour, rgb)
        mat = w.obj(T['material'], {'Name': colour, 'Texture': tex})
        body = rigid_on(w, T, 'body%d' % level, 'root', (0.0, 0.5, 0.0), 0.3, mat)
        textures.append(tex)
        materials.append(mat)
        meshes.append(body)
        models.append(model(w, T, 'lod%d' % level, skel, [body]))
    return w.write(T['root'], root(w, T, 'lods.max', Textures=textures, Materials=materials, Skeletons=[skel],
                                   Meshes=meshes, Models=models))


def huge_file():
    w, T = new_writer()
    bones = [('grip', -1, (3, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9))]
    skel = tw.skeleton_object(w, T, 'Huge', bones, [0.0], lod_type=0)
    one = rigid_vertices((0.1, 0.0, 0.0), 0.05)
    many = (one * 21846)[:65537]
    huge = mesh(w, T, 'huge', layout('rigid', ['P', 'N', 'UV2']), many, [0, 1, 2], [(0, 0, 1)], [('grip',) + BOX])
    gun = mesh(w, T, 'gun', layout('rigid', ['P', 'N', 'UV2']), one, [0, 1, 2], [(0, 0, 1)], [('grip',) + BOX])
    return w.write(T['root'], root(w, T, 'huge.max', Skeletons=[skel], Meshes=[huge, gun],
                                   Models=[model(w, T, 'huge', skel, [huge, gun])]))


def materials_file():
    w, T = new_writer()
    bones = [('grip', -1, (3, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9)),
             ('tip', 0, (3, (0.3, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9))]
    skel = tw.skeleton_object(w, T, 'Outfit', bones, [0.0, 0.0], lod_type=0)
    body, cloth, cloth_normal = (texture(w, T, 'body', (10, 20, 30)), texture(w, T, 'cloth', (40, 50, 60)),
                                 texture(w, T, 'cloth_normal', (128, 128, 255)))
    named = tw.Type('map_data', [('String', 'File Name', None, 0)])

    def file_map(usage, file_name):
        m = w.obj(T['material'], {'Name': usage + ' map', 'ExtendedData': (w.type(named), w.obj(named, {'File Name': file_name}))})
        return {'Usage': usage, 'Map': m}

    def with_maps(name, maps):
        arr = w.obj(T['material_map'], None, count=len(maps), values=maps)
        return w.obj(T['material'], {'Name': name, 'Maps': (len(maps), arr)})

    decal = w.obj(T['material'], {'Name': 'body*decal', 'Texture': body})
    bare = w.obj(T['material'], {'Name': 'bare'})
    bump = w.obj(T['material'], {'Name': 'bump', 'Texture': cloth_normal})
    clothed = with_maps('cloth', [file_map('Diffuse', 'maps\\Cloth.tga'), {'Usage': 'Bump', 'Map': bump}])
    paint = with_maps('paint', [file_map('Diffuse', 'art\\Paint.tga')])
    one = rigid_vertices((0.1, 0.0, 0.0), 0.05)
    outfit = mesh(w, T, 'outfit', layout('rigid', ['P', 'N', 'UV2']), one, [0, 1, 2] * 4,
                  [(0, 0, 1), (1, 1, 1), (2, 2, 1), (3, 3, 1)], [('grip',) + BOX],
                  materials=[decal, bare, clothed, paint])
    # Skinned without tangents, drawn with the normal-mapped cloth.
    sleeve = mesh(w, T, 'sleeve', layout('plain_skin', ['P', 'W4', 'I4', 'N', 'UV2']),
                  [skinned_vertex((0, 0, 0), 0), skinned_vertex((0.1, 0, 0), 1), skinned_vertex((0, 0.1, 0), 0)],
                  [0, 1, 2], [(0, 0, 1)], [('grip',) + BOX, ('tip',) + BOX], materials=[clothed])
    return w.write(T['root'], root(w, T, 'materials.max', Textures=[body, cloth, cloth_normal],
                                   Materials=[decal, bare, clothed, paint], Skeletons=[skel], Meshes=[outfit, sleeve],
                                   Models=[model(w, T, 'outfit', skel, [outfit, sleeve])]))


def coat_file():
    w, T = new_writer()
    bones = [('grip', -1, (3, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9)),
             ('tip', 0, (3, (0.3, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9))]
    skel = tw.skeleton_object(w, T, 'Coat', bones, [0.0, 0.0], lod_type=0)
    body = texture(w, T, 'body', (5, 5, 5))
    mat = w.obj(T['material'], {'Name': 'coat', 'Texture': body})
    coat = mesh(w, T, 'coat', layout('rigid', ['P', 'N', 'UV2']), rigid_vertices((0.1, 0.0, 0.0), 0.05), [0, 1, 2],
                [(0, 0, 1)], [('grip',) + BOX], materials=[mat])
    return w.write(T['root'], root(w, T, 'coat.max', Textures=[body], Materials=[mat], Skeletons=[skel],
                                   Meshes=[coat], Models=[model(w, T, 'coat', skel, [coat])]))


def tga(rgb):
    """A 2 x 2 uncompressed 24-bit TGA of one colour (rows bottom up, pixels BGR)."""
    r, g, b = rgb
    return struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 24, 0) + bytes((b, g, r)) * 4


def empty_file():
    w, T = new_writer()
    skel = soldier_skeleton(w, T)
    return w.write(T['root'], root(w, T, 'empty.max', Skeletons=[skel]))


def chain_file(count):
    w, T = new_writer()
    bones = [('b%03d' % i, i - 1, (1, (0.01, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9)) for i in range(count)]
    skel = tw.skeleton_object(w, T, 'Chain', bones, [0.0] * count, lod_type=0)
    chain = model(w, T, 'chain', skel, [])
    return w.write(T['root'], root(w, T, 'chain.max', Skeletons=[skel], Models=[chain]))


def animation_file(name, duration, arm_degrees):
    """One animation driving the soldier's arm about z from 0 to arm_degrees over its duration."""
    w, T = new_writer()
    c = tw.CurveMaker(w, T)
    # Knots at 0, half and all of the duration (0, half and all of the turn): a looping control
    # wraps the last segment, so tests look at the first half.
    q = [list(tw.quat_axis_angle((0, 0, 1), arm_degrees * k / 2)) for k in range(3)]
    tracks = [c.track(name, 'arm', c.spline(1, [0.0, duration / 2, duration], q[0] + q[1] + q[2]),
                      c.constant([0.2, 0.0, 0.0]), c.identity(9))]
    loc = w.obj(T['transform_track'], None, count=len(tracks), values=tracks)
    group = w.obj(T['track_group'], {'Name': name, 'TransformTracks': (len(tracks), loc),
                                     'InitialPlacement': tw.IDENTITY, 'AccumulationFlags': 0})
    anim = w.obj(T['animation'], {'Name': name, 'Duration': duration, 'TimeStep': 1.0 / 30, 'Oversampling': 1.0,
                                  'TrackGroups': (1, w.pointers([group]))})
    return w.write(T['root'], root(w, T, name + '.max', TrackGroups=[group], Animations=[anim]))


TROOPER_NAMES = ['Bip01', 'Bip01 Pelvis', 'Bip01 L Thigh', 'Bip01 L Calf', 'Bip01 L Foot', 'Bip01 R Thigh',
                 'Bip01 R Calf', 'Bip01 R Foot', 'Bip01 Spine', 'Bip01 Spine1', 'Bip01 Spine2', 'Bip01 Neck',
                 'Bip01 L Clavicle', 'Bip01 L UpperArm', 'Bip01 L Forearm', 'Bip01 L Hand', 'Bip01 L Finger0',
                 'Bip01 L Finger1', 'Bip01 Head', 'Bip01 HeadNub', 'Bip01 R Clavicle', 'Bip01 R UpperArm',
                 'Bip01 R Forearm', 'Bip01 R Forearm1', 'Bip01 R Hand', 'Bip01 R Finger0', 'Bip01 R Finger1',
                 'Bip01 L Toe0', 'Bip01 R Toe0', 'Bip01 Ponytail1', 'Bip01 Ponytail2', 'Bip01 L Finger01',
                 'Bip01 L Finger11', 'Bip01 R Finger01', 'Bip01 R Finger11', 'Bip01 L Finger02',
                 'Bip01 R Finger02', 'Bip01 Prop1', 'Bip01 Prop2']
assert len(TROOPER_NAMES) == 39


def trooper_bones():
    """A chain 0.045 apart along z: bone i stands at z = 0.045 i."""
    return [(n, i - 1, (3, (0.0, 0.0, 0.045 if i else 0.0), (0.0, 0.0, 0.0, 1.0), I9))
            for i, n in enumerate(TROOPER_NAMES)]


# A man standing on the origin, 1.8 m tall, drawn facing -y with +z up and his left side at +x,
# his forearms held forward at the waist: each bone's parent and its offset from it. to_model
# puts these places into the model's frame.
STANDING = {
    'Bip01': (None, (0.0, 0.0, 0.95)), 'Bip01 Pelvis': ('Bip01', (0.0, 0.0, 0.0)),
    'Bip01 L Thigh': ('Bip01 Pelvis', (0.1, 0.0, -0.05)), 'Bip01 L Calf': ('Bip01 L Thigh', (0.0, 0.0, -0.42)),
    'Bip01 L Foot': ('Bip01 L Calf', (0.0, 0.0, -0.4)), 'Bip01 R Thigh': ('Bip01 Pelvis', (-0.1, 0.0, -0.05)),
    'Bip01 R Calf': ('Bip01 R Thigh', (0.0, 0.0, -0.42)), 'Bip01 R Foot': ('Bip01 R Calf', (0.0, 0.0, -0.4)),
    'Bip01 Spine': ('Bip01 Pelvis', (0.0, 0.0, 0.08)), 'Bip01 Spine1': ('Bip01 Spine', (0.0, 0.0, 0.15)),
    'Bip01 Spine2': ('Bip01 Spine1', (0.0, 0.0, 0.15)), 'Bip01 Neck': ('Bip01 Spine2', (0.0, 0.0, 0.17)),
    'Bip01 L Clavicle': ('Bip01 Neck', (0.03, 0.0, -0.03)), 'Bip01 L UpperArm': ('Bip01 L Clavicle', (0.17, 0.0, 0.0)),
    'Bip01 L Forearm': ('Bip01 L UpperArm', (0.0, 0.0, -0.28)), 'Bip01 L Hand': ('Bip01 L Forearm', (0.0, -0.26, 0.0)),
    'Bip01 L Finger0': ('Bip01 L Hand', (-0.02, -0.03, 0.0)), 'Bip01 L Finger1': ('Bip01 L Hand', (0.0, -0.06, 0.0)),
    'Bip01 Head': ('Bip01 Neck', (0.0, 0.0, 0.08)), 'Bip01 HeadNub': ('Bip01 Head', (0.0, 0.0, 0.22)),
    'Bip01 R Clavicle': ('Bip01 Neck', (-0.03, 0.0, -0.03)),
    'Bip01 R UpperArm': ('Bip01 R Clavicle', (-0.17, 0.0, 0.0)),
    'Bip01 R Forearm': ('Bip01 R UpperArm', (0.0, 0.0, -0.28)),
    'Bip01 R Forearm1': ('Bip01 R Forearm', (0.0, -0.13, 0.0)), 'Bip01 R Hand': ('Bip01 R Forearm', (0.0, -0.26, 0.0)),
    'Bip01 R Finger0': ('Bip01 R Hand', (0.02, -0.03, 0.0)), 'Bip01 R Finger1': ('Bip01 R Hand', (0.0, -0.06, 0.0)),
    'Bip01 L Toe0': ('Bip01 L Foot', (0.0, -0.12, -0.06)), 'Bip01 R Toe0': ('Bip01 R Foot', (0.0, -0.12, -0.06)),
    'Bip01 Ponytail1': ('Bip01 Head', (0.0, 0.08, 0.05)), 'Bip01 Ponytail2': ('Bip01 Ponytail1', (0.0, 0.05, -0.05)),
    'Bip01 L Finger01': ('Bip01 L Finger0', (0.0, -0.02, 0.0)),
    'Bip01 L Finger11': ('Bip01 L Finger1', (0.0, -0.02, 0.0)),
    'Bip01 R Finger01': ('Bip01 R Finger0', (0.0, -0.02, 0.0)),
    'Bip01 R Finger11': ('Bip01 R Finger1', (0.0, -0.02, 0.0)),
    'Bip01 L Finger02': ('Bip01 L Finger01', (0.0, -0.02, 0.0)),
    'Bip01 R Finger02': ('Bip01 R Finger01', (0.0, -0.02, 0.0)),
    'Bip01 Prop1': ('Bip01 R Hand', (0.0, -0.05, 0.0)), 'Bip01 Prop2': ('Bip01 L Hand', (0.0, -0.05, 0.0)),
}
assert list(STANDING) == TROOPER_NAMES


def to_model(p):
    """A point or direction of STANDING's frame in the model's: his up is the model's -z (the
    render frame's vertical points down) and his forward its +x."""
    return (-p[1], -p[0], -p[2])


# Every bone's frame: its x along the man's up, y forward, z to his right (the model's -z, +x,
# -y), so the aim's turns of the spine and head about their x turn them about the vertical and
# the head's turn about z nods it.
BONE_TURN = (0.5, 0.5, -0.5, 0.5)


def standing_trooper_bones():
    """The soldier skeleton's bones in the standing rest pose of STANDING, parents first."""
    worlds = {}
    for n in TROOPER_NAMES:
        parent, offset = STANDING[n]
        base = worlds[parent] if parent else (0.0, 0.0, 0.0)
        worlds[n] = tuple(b + o for b, o in zip(base, offset))
    rows = tw.quat_rows(BONE_TURN)  # v . rows turns v from the bone's frame into the model's
    bones = []
    for n in TROOPER_NAMES:
        parent = STANDING[n][0]
        at = to_model(worlds[n])
        if parent is None:
            bones.append((n, -1, (3, at, BONE_TURN, I9)))
            continue
        d = [a - b for a, b in zip(at, to_model(worlds[parent]))]
        local = tuple(sum(d[k] * rows[j][k] for k in range(3)) for j in range(3))
        bones.append((n, TROOPER_NAMES.index(parent), (3, local, (0.0, 0.0, 0.0, 1.0), I9)))
    return bones


def cuboid_vertices(centre, axes, half):
    """The 24 corners of a box about centre along three right-handed unit axes with those half
    sizes, four per face with the face's outward normal, and its 12 triangles (counter-clockwise
    seen from outside)."""
    vertices, indices = [], []
    for k in range(3):
        u, v = (k + 1) % 3, (k + 2) % 3
        for sign in (-1.0, 1.0):
            base = len(vertices)
            normal = [sign * c for c in axes[k]]
            for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [centre[i] + sign * half[k] * axes[k][i] + a * half[u] * axes[u][i] + b * half[v] * axes[v][i]
                     for i in range(3)]
                vertices.append({'Position': [f32(c) for c in p], 'Normal': normal,
                                 'TextureCoordinates0': [float(a > 0), float(b > 0)]})
            quad = [0, 1, 2, 0, 2, 3] if sign > 0 else [0, 2, 1, 0, 3, 2]
            indices += [base + q for q in quad]
    return vertices, indices


MODEL_AXES = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))


def box_between(lo, hi):
    """A box from corner lo to corner hi of STANDING's frame along its axes: (centre, axes, half
    sizes) in the model's frame."""
    return (to_model([(a + b) / 2 for a, b in zip(lo, hi)]), [to_model(a) for a in MODEL_AXES],
            [abs(b - a) / 2 for a, b in zip(lo, hi)])


def box_along(a, b, width, depth):
    """A box whose middle line runs from a to b of STANDING's frame, width wide across (level,
    where it can be) and depth deep: (centre, axes, half sizes) in the model's frame."""
    d = [q - p for p, q in zip(a, b)]
    length = sum(c * c for c in d) ** 0.5
    along = [c / length for c in d]
    ref = (0.0, 0.0, 1.0) if abs(along[2]) < 0.9 else (0.0, 1.0, 0.0)
    side = [along[1] * ref[2] - along[2] * ref[1], along[2] * ref[0] - along[0] * ref[2],
            along[0] * ref[1] - along[1] * ref[0]]
    n = sum(c * c for c in side) ** 0.5
    side = [c / n for c in side]
    third = [side[1] * along[2] - side[2] * along[1], side[2] * along[0] - side[0] * along[2],
             side[0] * along[1] - side[1] * along[0]]
    return (to_model([(p + q) / 2 for p, q in zip(a, b)]), [to_model(c) for c in (side, along, third)],
            [width / 2, length / 2, depth / 2])


def rigid_boxes(w, T, name, bone, at, boxes, materials, axes=None):
    """A rigid mesh on one bone standing at at (its rest place): boxes of (centre, axes, half
    sizes) in model space with the index of their material in materials, one triangle group
    per material used; its bone's bounding box about at, along the model's axes or, given the
    bone's rest axes (three rows in model space), along the bone's own."""
    vertices, indices, groups = [], [], []
    for m in sorted({k for _box, k in boxes}):
        first = len(indices) // 3
        for (centre, axes, half), k in boxes:
            if k == m:
                vs, ix = cuboid_vertices(centre, axes, half)
                indices += [len(vertices) + i for i in ix]
                vertices += vs
        groups.append((m, first, len(indices) // 3 - first))
    rows = axes or [[1.0 if i == k else 0.0 for i in range(3)] for k in range(3)]
    local = [[sum((v['Position'][i] - at[i]) * row[i] for i in range(3)) for row in rows] for v in vertices]
    lo = [f32(min(p[k] for p in local)) for k in range(3)]
    hi = [f32(max(p[k] for p in local)) for k in range(3)]
    return mesh(w, T, name, layout('rigid', ['P', 'N', 'UV2']), vertices, indices, groups, [(bone, lo, hi)],
                materials=materials)


def rigid_on(w, T, name, bone, centre, size, material):
    return mesh(w, T, name, layout('rigid', ['P', 'N', 'UV2']), rigid_vertices(centre, size), [0, 1, 2], [(0, 0, 1)],
                [(bone,) + BOX], materials=[material])


def trooper_file():
    w, T = new_writer()
    bones = trooper_bones()
    skel = tw.skeleton_object(w, T, 'Trooper', bones, [0.0] * len(bones), lod_type=0)
    tex = texture(w, T, 'trooper', (255, 255, 255))
    mat = w.obj(T['material'], {'Name': 'Uniform', 'Texture': tex})
    lay = layout('body_vertex', ['P', 'W4', 'I4', 'N', 'T', 'UV2'])
    hit = mesh(w, T, 'hitboxes', lay, [skinned_vertex((0, 0, 0), 0), skinned_vertex((0.1, 0, 0), 0),
                                      skinned_vertex((0, 0.1, 0), 0)], [0, 1, 2], [(0, 0, 1)],
               [(n, [-0.1, -0.1, -0.1], [0.1, 0.1, 0.1]) for n in TROOPER_NAMES], materials=[mat])
    z9 = 0.045 * 9
    bodies = [rigid_on(w, T, 'body%d' % (k + 1), 'Bip01 Spine1', (0.0, 0.0, z9), 0.3 - 0.05 * k, mat) for k in range(5)]
    para = rigid_on(w, T, 'parabody', 'Bip01 Spine1', (0.0, 0.0, z9), 0.25, mat)
    chute = rigid_on(w, T, 'chute', 'Bip01', (0.0, 0.0, 2.0), 0.5, mat)
    models = [model(w, T, 'skeleton', skel, []), model(w, T, 'damage', skel, [hit])]
    models += [model(w, T, 'body%d' % (k + 1), skel, [bodies[k]]) for k in range(5)]
    models += [model(w, T, 'parabody', skel, [para]), model(w, T, 'chute', skel, [chute])]
    meshes = [hit] + bodies + [para, chute]
    return w.write(T['root'], root(w, T, 'trooper.max', Textures=[tex], Materials=[mat], Skeletons=[skel],
                                   Meshes=meshes, Models=models))


def gun_file(name, with_points):
    w, T = new_writer()
    bones = [('grip', -1, (3, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9))]
    if with_points:
        bones += [('firepoint', 0, (3, (0.6, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9)),
                  ('ejectpoint', 0, (3, (0.2, 0.0, 0.05), (0.0, 0.0, 0.0, 1.0), I9)),
                  ('alt_firepoint', 0, (3, (-0.3, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), I9))]
    skel = tw.skeleton_object(w, T, name, bones, [0.0] * len(bones), lod_type=0)
    tex = texture(w, T, name, (255, 255, 255))
    mat = w.obj(T['material'], {'Name': name, 'Texture': tex})
    gun = rigid_on(w, T, 'gun', 'grip', (0.2, 0.0, 0.0), 0.1, mat)
    shell = rigid_on(w, T, 'PiatShell', 'grip', (0.4, 0.0, 0.0), 0.05, mat)
    small = rigid_on(w, T, 'gun_lo', 'grip', (0.2, 0.0, 0.0), 0.05, mat)
    models = [model(w, T, name, skel, [gun, shell]), model(w, T, name + '_lo', skel, [small])]
    return w.write(T['root'], root(w, T, name + '.max', Textures=[tex], Materials=[mat], Skeletons=[skel],
                                   Meshes=[gun, shell, small], Models=models))


def files():
    out = {}
    out['multi.tsl'] = multi_file()
    soldier, manifest = soldier_file()
    out['soldier.tsl'] = soldier
    out['kit.tsl'] = kit_file()
    out['weapon.tsl'] = weapon_file()
    out['empty.tsl'] = empty_file()
    out['materials.tsl'] = materials_file()
    out['coat.tsl'] = coat_file()
    out['textures/paint.tga'] = tga((200, 100, 0))
    out['textures/paint_spec.tga'] = tga((30, 30, 30))
    out['huge.tsl'] = huge_file()
    out['lods.tsl'] = lods_file()
    out['big250.tsl'] = chain_file(250)
    out['big251.tsl'] = chain_file(251)
    out['anim/walk.tsl'] = animation_file('walk', 1.0, 90.0)
    out['anim/walk.evt'] = b'0 0.5 left\r\n1 0.1 right\n2 0.95 helmet\n'
    out['anim/raise.tsl'] = animation_file('raise', 2.0, -45.0)
    out['anim/many.tsl'] = animation_file('many', 1.0, 10.0)
    out['anim/many.evt'] = b''.join(b'%d %d.25 event%02d\n' % (k % 6, k % 3, k) for k in range(60))
    out['anim/blank.tsl'] = animation_file('blank', 1.0, 20.0)
    out['anim/blank.evt'] = b'\n\n   \n7\n\n'
    out['trooper.tsl'] = trooper_file()
    out['rifle.tsl'] = gun_file('rifle', True)
    out['pistol.tsl'] = gun_file('pistol', False)
    return out, manifest


def main(argv):
    if len(argv) != 2 or argv[1].startswith('-'):
        print(__doc__)
        return 2
    data, manifest = files()
    for name, content in data.items():
        path = os.path.join(argv[1], 'tslData', name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(content)
    for name in ('step', 'loop', 'fire', 'troop/waterwalk', 'grenadesplash'):
        path = os.path.join(argv[1], 'sounds', name + '.wav')
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with wave.open(path, 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(22050)
            w.writeframes(b'\0\0' * 2205)
    with open(os.path.join(argv[1], 'soldier.manifest'), 'w') as f:
        f.write('\n'.join(manifest) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))


def posture_bones(posture):
    """The soldier skeleton's bones held in a posture of the standing skeleton: "kneel" (pelvis
    0.55 m up, the left thigh forward level and its shin down, the right knee on the ground and
    its shin back along it) or "prone" (lying face down, pelvis 0.15 m up, his length along his
    facing); the bones' local places stay the rest pose's, only the turns and the root move."""
    bones = [list(b) for b in standing_trooper_bones()]
    index = {b[0]: i for i, b in enumerate(bones)}

    def turn(name, degrees):
        # Every bone's z is the man's right: a turn about it swings a limb forward or back.
        flags, at, _q, scale = bones[index[name]][2]
        bones[index[name]][2] = (flags, at, tw.quat_axis_angle((0, 0, 1), degrees), scale)

    flags, _at, q, scale = bones[0][2]
    if posture == "kneel":
        bones[0][2] = (flags, to_model((0.0, 0.0, 0.55)), q, scale)
        turn('Bip01 L Thigh', -90)
        turn('Bip01 L Calf', 90)
        turn('Bip01 R Calf', 90)
    elif posture == "prone":
        # Turned forward a quarter about his right (the model's -y): his up becomes his facing.
        down = tw.quat_axis_angle((0, -1, 0), 90)
        bones[0][2] = (flags, to_model((-0.0, 0.0, 0.15)), tw.quat_mul(down, q), scale)
    else:
        raise ValueError(posture)
    return [tuple(b) for b in bones]


def posture_animation_file(name, posture, duration=1.0):
    """An animation holding the soldier skeleton still in posture_bones(posture)."""
    w, T = new_writer()
    c = tw.CurveMaker(w, T)
    tracks = [c.track(name, bone, c.constant(list(t[2])), c.constant(list(t[1])), c.identity(9))
              for bone, _parent, t in posture_bones(posture)]
    loc = w.obj(T['transform_track'], None, count=len(tracks), values=tracks)
    group = w.obj(T['track_group'], {'Name': name, 'TransformTracks': (len(tracks), loc),
                                     'InitialPlacement': tw.IDENTITY, 'AccumulationFlags': 0})
    anim = w.obj(T['animation'], {'Name': name, 'Duration': duration, 'TimeStep': 1.0 / 30, 'Oversampling': 1.0,
                                  'TrackGroups': (1, w.pointers([group]))})
    return w.write(T['root'], root(w, T, name + '.max', TrackGroups=[group], Animations=[anim]))
