#!/usr/bin/env python3
"""Test-only ragdoll fixture (Python standard library only), written with the tsl writer from the
file layout, never with the game's reader:

  tsl_ragdoll.py OUTDIR     OUTDIR/tslData/TPS/ragdoll.tsl, gun.tsl and OUTDIR/ragdoll.manifest

ragdoll.tsl: model 0 "skeleton", a standing trooper 1.7 m tall on the "Bip01" bones the ragdoll
needs (and a few it does not); model 1 "short" on a skeleton that lacks "Bip01 L Foot"; model 2
"body" on the first skeleton with one mesh: a torso quad across y (-0.2 to 0.2) from 1.0 m to
1.45 m up on "Bip01 Spine", and a thigh quad (y 0.05 to 0.15, 0.5 m to 0.92 m) on "Bip01 L Thigh".
gun.tsl: model "gun" on the bones "grip" (the root) and "muzzle" 0.6 m along x, with one triangle.
Limb bones point their x axis along the limb towards the next joint and their z axis sideways,
so elbows and knees bend about z. The man is drawn below with +z up; like the game's soldiers he
is written into the model's frame, whose z points down (the render frame): turned half about x.
The manifest lists each bone's rest position in the model's frame.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tsl_character as tc  # noqa: E402
import tsl_writer as tw  # noqa: E402

UP = ((0, 0, 1), (1, 0, 0), (0, 1, 0))     # x up, z across the body
DOWN = ((0, 0, -1), (-1, 0, 0), (0, 1, 0))  # x down, z across
FORWARD = ((1, 0, 0), (0, 0, -1), (0, 1, 0))
ROOT = ((1, 0, 0), (0, 1, 0), (0, 0, 1))

# name, parent name, world position, world axes (rows: images of local x, y, z)
BONES = [
    ('Bip01', None, (0, 0, 0), ROOT),
    ('Bip01 Pelvis', 'Bip01', (0, 0, 0.95), UP),
    ('Bip01 Spine', 'Bip01 Pelvis', (0, 0, 1.0), UP),
    ('Bip01 Spine2', 'Bip01 Spine', (0, 0, 1.2), UP),
    ('Bip01 Neck', 'Bip01 Spine2', (0, 0, 1.45), UP),
    ('Bip01 Head', 'Bip01 Neck', (0, 0, 1.52), UP),
    ('Bip01 L UpperArm', 'Bip01 Neck', (0, 0.2, 1.42), DOWN),
    ('Bip01 L Forearm', 'Bip01 L UpperArm', (0, 0.2, 1.14), DOWN),
    ('Bip01 L Hand', 'Bip01 L Forearm', (0, 0.2, 0.88), DOWN),
    ('Bip01 L Finger11', 'Bip01 L Hand', (0, 0.2, 0.78), DOWN),
    ('Bip01 R UpperArm', 'Bip01 Neck', (0, -0.2, 1.42), DOWN),
    ('Bip01 R Forearm', 'Bip01 R UpperArm', (0, -0.2, 1.14), DOWN),
    ('Bip01 R Hand', 'Bip01 R Forearm', (0, -0.2, 0.88), DOWN),
    ('Bip01 R Finger11', 'Bip01 R Hand', (0, -0.2, 0.78), DOWN),
    ('Bip01 L Thigh', 'Bip01 Pelvis', (0, 0.1, 0.92), DOWN),
    ('Bip01 L Calf', 'Bip01 L Thigh', (0, 0.1, 0.5), DOWN),
    ('Bip01 L Foot', 'Bip01 L Calf', (0, 0.1, 0.1), FORWARD),
    ('Bip01 R Thigh', 'Bip01 Pelvis', (0, -0.1, 0.92), DOWN),
    ('Bip01 R Calf', 'Bip01 R Thigh', (0, -0.1, 0.5), DOWN),
    ('Bip01 R Foot', 'Bip01 R Calf', (0, -0.1, 0.1), FORWARD),
    ('Bip01 Prop1', 'Bip01 R Hand', (0, -0.17, 0.84), DOWN),  # off the hand's axis: across it too
]


def to_model(p):
    """A point or direction of the drawing (z up) in the model's frame (z down): half a turn about x."""
    return (p[0], -p[1], -p[2])


def world_matrix(pos, axes):
    axes = [to_model(a) for a in axes]
    return [list(axes[0]) + [0.0], list(axes[1]) + [0.0], list(axes[2]) + [0.0], list(to_model(pos)) + [1.0]]


def quat_from_rows(m):
    """Quaternion (x, y, z, w) of the rotation whose row-vector matrix has these rows."""
    r = [[m[c][r] for c in range(3)] for r in range(3)]  # column form
    t = r[0][0] + r[1][1] + r[2][2]
    if t > 0:
        s = math.sqrt(t + 1.0) * 2
        return ((r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25 * s)
    i = max(range(3), key=lambda k: r[k][k])
    j, k = (i + 1) % 3, (i + 2) % 3
    s = math.sqrt(1.0 + r[i][i] - r[j][j] - r[k][k]) * 2
    q = [0.0, 0.0, 0.0, (r[k][j] - r[j][k]) / s]
    q[i] = 0.25 * s
    q[j] = (r[j][i] + r[i][j]) / s
    q[k] = (r[k][i] + r[i][k]) / s
    return tuple(q)


def skeleton_bones(rows):
    names = [b[0] for b in rows]
    worlds = {b[0]: world_matrix(b[2], b[3]) for b in rows}
    out = []
    for name, parent, _pos, _axes in rows:
        w = worlds[name]
        local = w if parent is None else tw.mat_mul(w, tw.affine_inverse(worlds[parent]))
        q = quat_from_rows(local)
        p = tuple(local[3][:3])
        out.append((name, names.index(parent) if parent else -1, (3, p, q, tc.I9)))
    return out


def ragdoll_file():
    w, T = tc.new_writer()
    full = skeleton_bones(BONES)
    short_rows = [b for b in BONES if b[0] != 'Bip01 L Foot']
    short = skeleton_bones(short_rows)
    skel = tw.skeleton_object(w, T, 'Ragdoll', full, [0.0] * len(full), lod_type=0)
    skel2 = tw.skeleton_object(w, T, 'Short', short, [0.0] * len(short), lod_type=0)
    quads = [(0, -0.2, 0.2, 1.0, 1.45), (1, 0.05, 0.15, 0.5, 0.92)]  # bone binding, y range, z range
    vertices, indices = [], []
    for binding, y0, y1, z0, z1 in quads:
        first = len(vertices)
        for y, z in ((y0, z0), (y1, z0), (y1, z1), (y0, z1)):
            vertices.append(tc.skinned_vertex(to_model((0.0, y, z)), binding, normal=(1.0, 0.0, 0.0)))
        indices += [first, first + 1, first + 2, first, first + 2, first + 3]
    torso = tc.mesh(w, T, 'torso', tc.layout('body_vertex', ['P', 'W4', 'I4', 'N', 'T', 'UV2']), vertices, indices,
                    [(0, 0, len(indices) // 3)], [('Bip01 Spine',) + tc.BOX, ('Bip01 L Thigh',) + tc.BOX])
    models = [tc.model(w, T, 'skeleton', skel, []), tc.model(w, T, 'short', skel2, []),
              tc.model(w, T, 'body', skel, [torso])]
    return w.write(T['root'], tc.root(w, T, 'ragdoll.max', Skeletons=[skel, skel2], Meshes=[torso], Models=models))


def gun_file():
    w, T = tc.new_writer()
    bones = [('grip', -1, (3, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), tc.I9)),
             ('muzzle', 0, (3, (0.6, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), tc.I9))]
    skel = tw.skeleton_object(w, T, 'Gun', bones, [0.0, 0.0], lod_type=0)
    # One rigid triangle on the grip, so that a drawing of the dropped weapon can be seen.
    body = tc.mesh(w, T, 'gunmesh', tc.layout('rigid', ['P', 'N', 'UV2']), tc.rigid_vertices((0.3, 0.0, 0.0)),
                   [0, 1, 2], [(0, 0, 1)], [('grip',) + tc.BOX])
    return w.write(T['root'], tc.root(w, T, 'gun.max', Skeletons=[skel], Models=[tc.model(w, T, 'gun', skel, [body])]))


def main(argv):
    if len(argv) != 2 or argv[1].startswith('-'):
        print(__doc__)
        return 2
    path = os.path.join(argv[1], 'tslData', 'TPS', 'ragdoll.tsl')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(ragdoll_file())
    with open(os.path.join(os.path.dirname(path), 'gun.tsl'), 'wb') as f:
        f.write(gun_file())
    with open(os.path.join(argv[1], 'ragdoll.manifest'), 'w') as f:
        for name, _parent, pos, _axes in BONES:
            f.write('bone %s %g %g %g\n' % ((name.replace(' ', '_'),) + to_model(pos)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
