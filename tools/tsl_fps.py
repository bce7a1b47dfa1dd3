#!/usr/bin/env python3
"""First-person model fixtures (Python standard library only), written with the tsl writer
(tsl_writer.py, through tsl_character.py's helpers) from the file layout, never with the game's
reader:

  tsl_fps.py OUTDIR           OUTDIR/tslData/FPS/... and OUTDIR/fps.manifest (animation lengths)
  tsl_fps.py --sample OUTDIR  the sample data's share: the same models and animations without the
                              broken weapon and the manifest (packed into the infantry archive)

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
    # The reload takes the bayonet off for its middle second (mesh events 2 hide, 3 show).
    out['enfield/animations/weap-reload.evt'] = b'2 0.5 bayonet\n3 1.5 bayonet\n'
    return out, manifest


# Fixtures only: a weapon no sample record names, and the reload's mesh events.
TEST_ONLY = ['weapons/broken.tsl', 'enfield/animations/weap-reload.evt']


def main(argv):
    sample = len(argv) == 3 and argv[1] == '--sample'
    args = argv[2:] if sample else argv[1:]
    if len(args) != 1 or args[0].startswith('-'):
        print(__doc__)
        return 2
    data, manifest = files()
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
