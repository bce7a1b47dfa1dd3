#!/usr/bin/env python3
"""First-person model fixtures (Python standard library only), written with the tsl writer
(tsl_writer.py, through tsl_character.py's helpers) from the file layout, never with the game's
reader:

  tsl_fps.py OUTDIR           OUTDIR/tslData/FPS/... and OUTDIR/fps.manifest (animation lengths)
  tsl_fps.py --sample OUTDIR  the sample data's share (packed into the infantry archive): the same
                              skeleton, legs and animations (the still ones swaying a degree or two)
                              without the broken weapon and the manifest, and arms, rifle and clip
                              of their own shape: hands in skin and forearms in olive khaki sleeves on
                              "rifle-control"; a walnut and blued steel rifle with butt, wrist,
                              receiver, bolt, fore-end, barrel, sights and sling; a steel magazine;
                              each from one 32 x 32 texture of four strips

Files (under tslData/FPS):
  fullskeleton.tsl            the first-person skeleton: bones "Bip01", "rifle-control" (0.08, 0.6,
                              -0.1 from it) and "arm-l"; model "fullskeleton" without meshes
  arms/armsmesh-britinf.tsl   the arms on the skeleton's bones: meshes "arms" and "sleeve", red
                              (texture fpsarms 230, 40, 30); the other five arms files the same
  legs/brit-legs.tsl          legs on "Bip01" (grey); german-legs and french-legs the same
  weapons/rifle.tsl           the rifle: bones "gun-connect", "firepoint" (0, 0.7, 0.05), "ejectpoint",
                              "clip-connect", "bipod" (0, 0.5, -0.05); meshes "gun" (blue, texture
                              fpsgun 30, 60, 230), "scope", "bayonet" and "sling"
  weapons/rifleclip.tsl       the clip: bone "clip", mesh "clip" (green)
  weapons/broken.tsl          a weapon whose only bone is "grip" (no connect bone)
  mills36mk1/animations/...   the hand grenade's arms: held, drawn back, thrown (on "rifle-control")
  enfield/animations/*.tsl    arms animations on "rifle-control" and weapon animations on "gun-connect"
                              of the lengths listed in fps.manifest ("anim <path> <seconds>");
                              weap-reload.evt hides the rifle's "bayonet" from 0.5 s to 1.5 s (not in
                              the sample)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tsl_character as tc  # noqa: E402
import tsl_writer as tw  # noqa: E402

I9 = tw.IDENTITY[3]
Q0 = (0.0, 0.0, 0.0, 1.0)


def bone(name, parent, pos):
    return (name, parent, (3, pos, Q0, I9))


SKELETON = [bone('Bip01', -1, (0.0, 0.0, 0.0)), bone('rifle-control', 0, (0.08, 0.6, -0.1)),
            bone('arm-l', 0, (-0.1, 0.35, -0.25))]
ARMS_RGB = (230, 40, 30)
GUN_RGB = (30, 60, 230)
CLIP_RGB = (30, 200, 60)
LEGS_RGB = (90, 90, 90)


def quad(w, T, name, bone_name, centre, size, material):
    """Two triangles facing along y (a quad in the x-z plane) rigid on one bone."""
    x, y, z = centre
    vs = [{'Position': [tc.f32(x - size), tc.f32(y), tc.f32(z - size)], 'Normal': [0.0, -1.0, 0.0],
           'TextureCoordinates0': [0.0, 0.0]},
          {'Position': [tc.f32(x + size), tc.f32(y), tc.f32(z - size)], 'Normal': [0.0, -1.0, 0.0],
           'TextureCoordinates0': [1.0, 0.0]},
          {'Position': [tc.f32(x + size), tc.f32(y), tc.f32(z + size)], 'Normal': [0.0, -1.0, 0.0],
           'TextureCoordinates0': [1.0, 1.0]},
          {'Position': [tc.f32(x - size), tc.f32(y), tc.f32(z + size)], 'Normal': [0.0, -1.0, 0.0],
           'TextureCoordinates0': [0.0, 1.0]}]
    return tc.mesh(w, T, name, tc.layout('rigid', ['P', 'N', 'UV2']), vs, [0, 1, 2, 0, 2, 3], [(0, 0, 2)],
                   [(bone_name,) + tc.BOX], materials=[material])


def world_of(bones, name):
    worlds = tw.rest_worlds(bones)
    for i, b in enumerate(bones):
        if b[0] == name:
            return worlds[i][3][:3]
    raise KeyError(name)


def skeleton_file():
    w, T = tc.new_writer()
    skel = tw.skeleton_object(w, T, 'FPSSkeleton', SKELETON, [0.0] * len(SKELETON), lod_type=0)
    m = tc.model(w, T, 'fullskeleton', skel, [])
    return w.write(T['root'], tc.root(w, T, 'fullskeleton.max', Skeletons=[skel], Models=[m]))


def arms_file():
    w, T = tc.new_writer()
    skel = tw.skeleton_object(w, T, 'FPSArms', SKELETON, [0.0] * len(SKELETON), lod_type=0)
    tex = tc.texture(w, T, 'fpsarms', ARMS_RGB)
    mat = w.obj(T['material'], {'Name': 'arms', 'Texture': tex})
    hand = world_of(SKELETON, 'rifle-control')
    left = world_of(SKELETON, 'arm-l')
    arms = quad(w, T, 'arms', 'rifle-control', (hand[0] + 0.04, hand[1] - 0.1, hand[2] - 0.04), 0.08, mat)
    sleeve = quad(w, T, 'sleeve', 'arm-l', (left[0], left[1], left[2]), 0.1, mat)
    m = tc.model(w, T, 'arms', skel, [arms, sleeve])
    return w.write(T['root'], tc.root(w, T, 'arms.max', Textures=[tex], Materials=[mat], Skeletons=[skel],
                                      Meshes=[arms, sleeve], Models=[m]))


def legs_file():
    w, T = tc.new_writer()
    bones = [bone('Bip01', -1, (0.0, 0.0, 0.0))]
    skel = tw.skeleton_object(w, T, 'FPSLegs', bones, [0.0], lod_type=0)
    tex = tc.texture(w, T, 'fpslegs', LEGS_RGB)
    mat = w.obj(T['material'], {'Name': 'legs', 'Texture': tex})
    legs = quad(w, T, 'legs', 'Bip01', (0.0, 0.3, -1.2), 0.2, mat)
    m = tc.model(w, T, 'legs', skel, [legs])
    return w.write(T['root'], tc.root(w, T, 'legs.max', Textures=[tex], Materials=[mat], Skeletons=[skel],
                                      Meshes=[legs], Models=[m]))


RIFLE_BONES = [bone('gun-connect', -1, (0.0, 0.0, 0.0)), bone('firepoint', 0, (0.0, 0.7, 0.05)),
               bone('ejectpoint', 0, (0.02, 0.2, 0.05)), bone('clip-connect', 0, (0.0, 0.15, -0.03)),
               bone('bipod', 0, (0.0, 0.5, -0.05))]


def rifle_file():
    w, T = tc.new_writer()
    skel = tw.skeleton_object(w, T, 'Rifle', RIFLE_BONES, [0.0] * len(RIFLE_BONES), lod_type=0)
    tex = tc.texture(w, T, 'fpsgun', GUN_RGB)
    mat = w.obj(T['material'], {'Name': 'gun', 'Texture': tex})
    meshes = [quad(w, T, 'gun', 'gun-connect', (0.0, 0.2, 0.0), 0.08, mat),
              quad(w, T, 'scope', 'gun-connect', (0.0, 0.25, 0.08), 0.02, mat),
              quad(w, T, 'bayonet', 'gun-connect', (0.0, 0.75, 0.0), 0.02, mat),
              quad(w, T, 'sling', 'gun-connect', (0.0, 0.1, -0.08), 0.02, mat)]
    m = tc.model(w, T, 'rifle', skel, meshes)
    return w.write(T['root'], tc.root(w, T, 'rifle.max', Textures=[tex], Materials=[mat], Skeletons=[skel],
                                      Meshes=meshes, Models=[m]))


def clip_file():
    w, T = tc.new_writer()
    bones = [bone('clip', -1, (0.0, 0.0, 0.0))]
    skel = tw.skeleton_object(w, T, 'Clip', bones, [0.0], lod_type=0)
    tex = tc.texture(w, T, 'fpsclip', CLIP_RGB)
    mat = w.obj(T['material'], {'Name': 'clip', 'Texture': tex})
    clip = quad(w, T, 'clip', 'clip', (0.0, 0.0, -0.03), 0.03, mat)
    m = tc.model(w, T, 'rifleclip', skel, [clip])
    return w.write(T['root'], tc.root(w, T, 'clip.max', Textures=[tex], Materials=[mat], Skeletons=[skel],
                                      Meshes=[clip], Models=[m]))


def broken_file():
    w, T = tc.new_writer()
    bones = [bone('grip', -1, (0.0, 0.0, 0.0))]
    skel = tw.skeleton_object(w, T, 'Broken', bones, [0.0], lod_type=0)
    tex = tc.texture(w, T, 'fpsbroken', (200, 200, 200))
    mat = w.obj(T['material'], {'Name': 'broken', 'Texture': tex})
    gun = quad(w, T, 'gun', 'grip', (0.0, 0.2, 0.0), 0.05, mat)
    m = tc.model(w, T, 'broken', skel, [gun])
    return w.write(T['root'], tc.root(w, T, 'broken.max', Textures=[tex], Materials=[mat], Skeletons=[skel],
                                      Meshes=[gun], Models=[m]))


def animation_file(name, bone_name, rest, duration, degrees):
    """One animation turning a bone about x from 0 to degrees over its duration, at its rest place."""
    w, T = tc.new_writer()
    c = tw.CurveMaker(w, T)
    q = [list(tw.quat_axis_angle((1, 0, 0), degrees * k / 2)) for k in range(3)]
    tracks = [c.track(name, bone_name, c.spline(1, [0.0, duration / 2, duration], q[0] + q[1] + q[2]),
                      c.constant(list(rest)), c.identity(9))]
    loc = w.obj(T['transform_track'], None, count=len(tracks), values=tracks)
    group = w.obj(T['track_group'], {'Name': name, 'TransformTracks': (len(tracks), loc),
                                     'InitialPlacement': tw.IDENTITY, 'AccumulationFlags': 0})
    anim = w.obj(T['animation'], {'Name': name, 'Duration': duration, 'TimeStep': 1.0 / 30, 'Oversampling': 1.0,
                                  'TrackGroups': (1, w.pointers([group]))})
    return w.write(T['root'], tc.root(w, T, name + '.max', TrackGroups=[group], Animations=[anim]))


# The rifle's state animations (the names the first-person animation sets give the Enfield).
ARMS_ANIMS = {'arms-idle': 1.0, 'arms-stand_fire': 0.4, 'arms-recycle': 0.8, 'arms-reload': 2.0,
              'arms-lower': 0.5, 'arms-trot': 0.6, 'arms-aim': 1.0, 'arms-kneel': 1.0}
WEAPON_ANIMS = {'weap-reload': 2.0, 'weap-recycle': 0.8}
# The hand grenade's arms (the Mills bomb's set, files under their names there): held, drawn back
# while the throw winds up, and the throw itself, the arm swinging over and forward.
GRENADE_ANIMS = {'mills36mk1-stand(1)': ('mills36mk1/animations', 1.0, 2.0),
                 'charge-arms-mills36mk1(45)': ('mills36mk1/animations/fire', 1.5, 40.0),
                 'fire-arms-mills36mk1(20)': ('mills36mk1/animations/fire', 0.67, -70.0)}

ARMS_FILES = ['armsmesh-britinf', 'armsmesh-germinf', 'armsmesh-frenchinf', 'brit_para_armmesh',
              'germ_para_armmesh', 'french_para_armmesh']
LEGS_FILES = ['brit-legs', 'german-legs', 'french-legs']


def files():
    out = {'fullskeleton.tsl': skeleton_file(), 'weapons/rifle.tsl': rifle_file(),
           'weapons/rifleclip.tsl': clip_file(), 'weapons/broken.tsl': broken_file()}
    arms = arms_file()
    for name in ARMS_FILES:
        out['arms/%s.tsl' % name] = arms
    legs = legs_file()
    for name in LEGS_FILES:
        out['legs/%s.tsl' % name] = legs
    manifest = []
    hand = SKELETON[1][2][1]
    for name, seconds in ARMS_ANIMS.items():
        out['enfield/animations/%s.tsl' % name] = animation_file(name, 'rifle-control', hand, seconds, 20.0)
        manifest.append('anim FPS\\enfield\\animations\\%s %r' % (name, seconds))
    for name, seconds in WEAPON_ANIMS.items():
        out['enfield/animations/%s.tsl' % name] = animation_file(name, 'clip-connect', (0.0, 0.15, -0.03), seconds,
                                                                 30.0)
        manifest.append('anim FPS\\enfield\\animations\\%s %r' % (name, seconds))
    for name, (folder, seconds, degrees) in GRENADE_ANIMS.items():
        out['%s/%s.tsl' % (folder, name)] = animation_file(name, 'rifle-control', hand, seconds, degrees)
        manifest.append('anim FPS\\%s\\%s %r' % (folder.replace('/', '\\'), name, seconds))
    # The reload takes the bayonet off for its middle second (mesh events 2 hide, 3 show).
    out['enfield/animations/weap-reload.evt'] = b'2 0.5 bayonet\n3 1.5 bayonet\n'
    return out, manifest


# The sample's own arms, rifle and clip: boxes shaped as a rifleman's hands, sleeves and a rifle,
# each model drawn from one texture whose cells hold its materials. The fixtures above stay plain
# single colours, which the tests read back.
CELLS = 4
TEX_SIZE = 32
# Base colours: the battledress's olive khaki, skin, walnut, blued steel, leather.
WOOL_RGB = (110, 114, 62)
CUFF_RGB = (88, 92, 50)
SKIN_RGB = (222, 170, 132)
KNUCKLE_RGB = (200, 146, 112)
WOOD_RGB = (128, 70, 34)
STEEL_RGB = (56, 60, 68)
LEATHER_RGB = (96, 62, 34)
BUTT_RGB = (100, 54, 26)


def grain(x, y, seed):
    """A repeatable value in [0, 1) for a texel (no random module: the files stay the same)."""
    n = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65536.0


def shade(rgb, f):
    return tuple(max(0, min(255, int(round(c * f)))) for c in rgb)


def wool(x, y, rgb):
    # Woven twill: diagonal ribs and a little fleck.
    return shade(rgb, 0.92 + 0.08 * (((x + y) // 2) % 2) + 0.06 * (grain(x, y, 1) - 0.5))


def skin(x, y, rgb):
    return shade(rgb, 0.97 + 0.06 * grain(x // 2, y // 2, 2))


def wood(x, y, rgb):
    # Grain running along the stock (the texture's v), rings of darker wood across it.
    ring = grain(x, 0, 3)
    return shade(rgb, 0.82 + 0.22 * ring + 0.05 * grain(x, y // 4, 4))


def steel(x, y, rgb):
    return shade(rgb, 0.9 + 0.15 * grain(x, y // 8, 5))


def atlas(w, T, name, cells):
    """A TEX_SIZE square texture of CELLS vertical strips, strip k drawn by cells[k] = (look, rgb)."""
    strip = TEX_SIZE // CELLS
    data = bytearray()
    for y in range(TEX_SIZE):
        for x in range(TEX_SIZE):
            look, rgb = cells[min(x // strip, len(cells) - 1)]
            data += bytes(look(x % strip, y, rgb))
    level = w.obj(T['texture_mip_level'], None, count=1, values=[
        {'Stride': 3 * TEX_SIZE, 'PixelBytes': (len(data), w.obj(T['UInt8'], None, part=2, count=len(data),
                                                                 values=[{'UInt8': b} for b in data]))}])
    image = w.obj(T['texture_image'], {'MIPLevels': (1, level)})
    return w.obj(T['texture'], {'FromFileName': 'textures\\' + name + '.tga', 'TextureType': 0, 'Width': TEX_SIZE,
                                'Height': TEX_SIZE, 'Encoding': 1, 'SubFormat': 0,
                                'Layout': {'BytesPerPixel': 3, 'ShiftForComponent': [0, 8, 16, 0],
                                           'BitsForComponent': [8, 8, 8, 0]},
                                'Images': (1, image)})


def axes_along(a, b):
    """Right-handed unit axes (side, along, up) of a box whose middle line runs from a to b, its
    side level where it can be."""
    d = [q - p for p, q in zip(a, b)]
    length = sum(c * c for c in d) ** 0.5
    along = [c / length for c in d]
    ref = (0.0, 0.0, 1.0) if abs(along[2]) < 0.9 else (1.0, 0.0, 0.0)
    side = [along[1] * ref[2] - along[2] * ref[1], along[2] * ref[0] - along[0] * ref[2],
            along[0] * ref[1] - along[1] * ref[0]]
    n = sum(c * c for c in side) ** 0.5
    side = [c / n for c in side]
    up = [side[1] * along[2] - side[2] * along[1], side[2] * along[0] - side[0] * along[2],
          side[0] * along[1] - side[1] * along[0]]
    return (side, along, up), length


def span(lo, hi, cell):
    """A box from corner lo to corner hi along the model's axes, textured from atlas strip cell."""
    centre = [(a + b) / 2 for a, b in zip(lo, hi)]
    return (centre, tc.MODEL_AXES, [abs(b - a) / 2 for a, b in zip(lo, hi)], cell)


def limb(a, b, width, depth, cell):
    """A box whose middle line runs from a to b, width across and depth deep."""
    axes, length = axes_along(a, b)
    return ([(p + q) / 2 for p, q in zip(a, b)], axes, [width / 2, length / 2, depth / 2], cell)


def boxes_mesh(w, T, name, bone_name, boxes, material):
    """A rigid mesh on one bone of boxes given in the model's frame, each box's faces mapped onto
    its strip of the model's atlas."""
    vertices, indices = [], []
    for centre, axes, half, cell in boxes:
        vs, ix = tc.cuboid_vertices(centre, axes, half)
        for v in vs:
            u, t = v['TextureCoordinates0']
            v['TextureCoordinates0'] = [(cell + 0.05 + 0.9 * u) / CELLS, t]
        indices += [len(vertices) + i for i in ix]
        vertices += vs
    return tc.mesh(w, T, name, tc.layout('rigid', ['P', 'N', 'UV2']), vertices, indices,
                   [(0, 0, len(indices) // 3)], [(bone_name,) + tc.BOX], materials=[material])


def sample_arms_file():
    """Both hands on the rifle (the right at the stock's wrist, the left under the fore-end) and
    the forearms in battledress sleeves with cuffs, all moving with the rifle's control bone."""
    w, T = tc.new_writer()
    skel = tw.skeleton_object(w, T, 'FPSArms', SKELETON, [0.0] * len(SKELETON), lod_type=0)
    tex = atlas(w, T, 'fpsarms', [(wool, WOOL_RGB), (wool, CUFF_RGB), (skin, SKIN_RGB), (skin, KNUCKLE_RGB)])
    mat = w.obj(T['material'], {'Name': 'arms', 'Texture': tex})
    x, y, z = world_of(SKELETON, 'rifle-control')
    fore = y + 0.38  # where the left hand holds the fore-end
    # The eye looks down on the rifle's left side: the right thumb over the wrist and the back of
    # the hand beside it, the left hand's heel and thumb along the fore-end's near side.
    hands = [span((x + 0.012, y - 0.045, z - 0.075), (x + 0.036, y + 0.05, z + 0.012), 2),  # right hand's back
             span((x - 0.022, y - 0.045, z - 0.07), (x + 0.03, y + 0.05, z - 0.036), 2),  # its fingers round the grip
             span((x - 0.028, y + 0.0, z + 0.002), (x + 0.02, y + 0.045, z + 0.02), 3),  # its thumb over the wrist
             span((x - 0.03, fore - 0.055, z - 0.07), (x + 0.026, fore + 0.05, z - 0.03), 2),  # left palm
             span((x - 0.036, fore - 0.05, z - 0.06), (x - 0.016, fore + 0.04, z + 0.004), 3),  # its heel and thumb
             span((x + 0.016, fore - 0.045, z - 0.05), (x + 0.032, fore + 0.045, z + 0.004), 3)]  # its fingers
    # Forearms back from the wrists to elbows held out, the right one wide of the stock.
    sleeves = [limb((x + 0.03, y - 0.03, z - 0.04), (x + 0.26, y - 0.3, z - 0.2), 0.075, 0.07, 0),
               limb((x + 0.028, y - 0.028, z - 0.038), (x + 0.07, y - 0.08, z - 0.068), 0.084, 0.078, 1),
               limb((x - 0.02, fore - 0.05, z - 0.055), (x - 0.2, fore - 0.42, z - 0.24), 0.075, 0.07, 0),
               limb((x - 0.019, fore - 0.048, z - 0.054), (x - 0.044, fore - 0.1, z - 0.084), 0.084, 0.078, 1)]
    arms = boxes_mesh(w, T, 'arms', 'rifle-control', hands, mat)
    sleeve = boxes_mesh(w, T, 'sleeve', 'rifle-control', sleeves, mat)
    m = tc.model(w, T, 'arms', skel, [arms, sleeve])
    return w.write(T['root'], tc.root(w, T, 'arms.max', Textures=[tex], Materials=[mat], Skeletons=[skel],
                                      Meshes=[arms, sleeve], Models=[m]))


def sample_rifle_file():
    """A bolt-action rifle along its y from the grip: the butt and stock's wrist, the steel receiver
    with its bolt handle, the fore-end and handguard in walnut, the barrel out beyond them, the
    rear sight ("scope"), the front sight block ("bayonet") and the leather sling under it."""
    w, T = tc.new_writer()
    skel = tw.skeleton_object(w, T, 'Rifle', RIFLE_BONES, [0.0] * len(RIFLE_BONES), lod_type=0)
    tex = atlas(w, T, 'fpsgun', [(wood, WOOD_RGB), (steel, STEEL_RGB), (wood, LEATHER_RGB), (wood, BUTT_RGB)])
    mat = w.obj(T['material'], {'Name': 'gun', 'Texture': tex})
    WOOD, STEEL, LEATHER, BUTT = range(4)
    gun = [span((-0.024, -0.42, -0.1), (0.024, -0.25, 0.012), BUTT),  # the butt
           limb((0.0, -0.26, -0.04), (0.0, -0.05, -0.015), 0.036, 0.05, WOOD),  # the stock's comb
           span((-0.017, -0.06, -0.04), (0.017, 0.06, 0.004), WOOD),  # the wrist, in the right hand
           span((-0.019, 0.04, -0.012), (0.019, 0.25, 0.03), STEEL),  # the receiver
           span((-0.004, 0.0, -0.05), (0.004, 0.07, -0.038), STEEL),  # the trigger guard
           limb((0.018, 0.19, 0.018), (0.058, 0.165, -0.008), 0.012, 0.012, STEEL),  # the bolt handle
           span((0.05, 0.155, -0.02), (0.068, 0.175, -0.002), STEEL),  # its knob
           span((-0.019, 0.06, -0.032), (0.019, 0.62, 0.01), WOOD),  # the fore-end
           span((-0.015, 0.27, 0.01), (0.015, 0.58, 0.028), WOOD),  # the handguard
           span((-0.01, 0.25, 0.0), (0.01, 0.72, 0.02), STEEL),  # the barrel
           span((-0.02, 0.6, -0.03), (0.02, 0.64, 0.03), STEEL)]  # the nose cap
    scope = [span((-0.012, 0.22, 0.03), (0.012, 0.26, 0.046), STEEL)]
    bayonet = [span((-0.008, 0.665, 0.02), (0.008, 0.7, 0.042), STEEL)]
    sling = [limb((0.0, 0.5, -0.036), (0.0, -0.33, -0.104), 0.02, 0.004, LEATHER)]
    meshes = [boxes_mesh(w, T, 'gun', 'gun-connect', gun, mat), boxes_mesh(w, T, 'scope', 'gun-connect', scope, mat),
              boxes_mesh(w, T, 'bayonet', 'gun-connect', bayonet, mat),
              boxes_mesh(w, T, 'sling', 'gun-connect', sling, mat)]
    m = tc.model(w, T, 'rifle', skel, meshes)
    return w.write(T['root'], tc.root(w, T, 'rifle.max', Textures=[tex], Materials=[mat], Skeletons=[skel],
                                      Meshes=meshes, Models=[m]))


def sample_clip_file():
    """The box magazine under the receiver, in blued steel."""
    w, T = tc.new_writer()
    bones = [bone('clip', -1, (0.0, 0.0, 0.0))]
    skel = tw.skeleton_object(w, T, 'Clip', bones, [0.0], lod_type=0)
    tex = atlas(w, T, 'fpsclip', [(steel, STEEL_RGB)] * CELLS)
    mat = w.obj(T['material'], {'Name': 'clip', 'Texture': tex})
    clip = boxes_mesh(w, T, 'clip', 'clip', [span((-0.015, -0.035, -0.065), (0.015, 0.035, 0.0), 0)], mat)
    m = tc.model(w, T, 'rifleclip', skel, [clip])
    return w.write(T['root'], tc.root(w, T, 'clip.max', Textures=[tex], Materials=[mat], Skeletons=[skel],
                                      Meshes=[clip], Models=[m]))


SAMPLE_SWAY = {'arms-idle': 2.0, 'arms-aim': 1.0, 'arms-kneel': 2.0}


def sample_files():
    out, _manifest = files()
    arms = sample_arms_file()
    for name in ARMS_FILES:
        out['arms/%s.tsl' % name] = arms
    out['weapons/rifle.tsl'] = sample_rifle_file()
    out['weapons/rifleclip.tsl'] = sample_clip_file()
    # Held still, the rifle only breathes: a steady aim sways a degree or two, not the fixtures' 20.
    hand = SKELETON[1][2][1]
    for name, degrees in SAMPLE_SWAY.items():
        out['enfield/animations/%s.tsl' % name] = animation_file(name, 'rifle-control', hand, ARMS_ANIMS[name],
                                                                 degrees)
    return out


# Fixtures only: a weapon no sample record names, and the reload's mesh events.
TEST_ONLY = ['weapons/broken.tsl', 'enfield/animations/weap-reload.evt']


def main(argv):
    sample = len(argv) == 3 and argv[1] == '--sample'
    args = argv[2:] if sample else argv[1:]
    if len(args) != 1 or args[0].startswith('-'):
        print(__doc__)
        return 2
    data, manifest = files()
    if sample:
        data = sample_files()
    for name, content in data.items():
        if sample and name in TEST_ONLY:
            continue
        path = os.path.join(args[0], 'tslData', 'FPS', name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(content)
    if not sample:
        with open(os.path.join(args[0], 'fps.manifest'), 'w') as f:
            f.write('\n'.join(manifest) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
