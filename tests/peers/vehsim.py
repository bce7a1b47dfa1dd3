#!/usr/bin/env python3
"""An independent model of the own vehicle's 20 ms modelling tick on plain ground planes.

Written from the laws of the modelling loop and the gear contact (weights, the stiff penalty force,
static and sliding friction, rolling resistance, the brakes' dead band, fifteen relaxation steps of
the wheel's spin with the approximate root, the start brakes, the integration and the settle
ticks) and from the Euler conventions of the core maths, never from the client's code. Single
precision where the laws name it (the orientation matrices, the angle composition, the slip's
approximate root) is emulated with struct.

  vehsim.py describe SCENARIO          the scenario's vehicle, ground and start as one JSON line
  vehsim.py run SCENARIO               one line a tick: n x y z vx vy vz ax ay az (world frame)
  vehsim.py compare SCENARIO TRACE     the client's trace (same form) against this model; exit 1
                                       on the first tick off by more than 1 mm, 1 mm/s or 1e-4 rad
  vehsim.py compare-run SCENARIO TRACE the same for the ticks the trace holds (a run ended early)
  vehsim.py drive TICKS [F S R]        the distance in metres the sortie's tank goes on flat ground
                                       with the gas held TICKS ticks from rest in first gear, its
                                       engine idling (grip F, sliding S, rolling factor R; by default
                                       the sample ground's 0.8 and 0.6 with the tank's 0.75 static
                                       friction, rolling 1)

Scenarios: drop (1 m onto flat ground), ramp (10 degrees, held by the start brakes, then rolling),
brake (from 10 m/s with brake 1), tile_ramp (dropped level from 1 m onto a ramp rising 71 in 400, the
sample world's, then held by the start brakes and rolling).

The tank's drive train follows the engine run (starter, ignition edge, idle throttle, manifold
density, pumping loss, the idle floor), the automatic clutch's twenty sub-steps, the gearbox's
coupling after its shift time with its automatic change (a gear up once its shaft turns at the
engine's military revolutions, a gear down once the gear below would turn it at 0.8 of them or
less, a second's wait after each change) and the clutch-and-brake transmission's split, and hands
the drive torque to the wheels' relaxation steps.
"""
import json
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from autogun_lead import density  # noqa: E402  the standard atmosphere of the drag steps

DT = 0.02
TICK_MS = 20
GRAVITY = 9.8
MAX_SPIN = 4.2
STIFFNESS = 250000.0
DAMPING = 15000.0
START_BRAKE_TICKS = 50


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def approx_sqrt(x):
    # Half the float's bit pattern plus 0x1FC00000.
    bits = struct.unpack("<I", struct.pack("<f", x))[0]
    bits = ((bits >> 1) + 0x1FC00000) & 0xFFFFFFFF
    return struct.unpack("<f", struct.pack("<I", bits))[0]


# ---- Euler conventions -----------------------------------------------------------------------

def euler_to_matrix(order, a0, a1, a2):
    """The 3 x 3 part of the single-precision matrix of order 0 or 21 (row vectors)."""
    axis = [0, 1, 2, 0]
    nxt = [1, 2, 0, 1]
    frame, rep, parity = order & 1, (order >> 1) & 1, (order >> 2) & 1
    i = axis[(order >> 3) & 3]
    j = nxt[i + parity]
    k = nxt[i + 1 - parity]
    ti, tj, th = f32(a0), f32(a1), f32(a2)
    if frame == 1:
        ti, th = th, ti
    if parity == 0:
        ti, tj, th = -ti, -tj, -th
    ci, cj, ch = f32(math.cos(ti)), f32(math.cos(tj)), f32(math.cos(th))
    si, sj, sh = f32(math.sin(ti)), f32(math.sin(tj)), f32(math.sin(th))
    cc, cs, sc, ss = f32(ci * ch), f32(ci * sh), f32(si * ch), f32(si * sh)
    S = [[0.0] * 3 for _ in range(3)]
    assert rep == 0
    S[i][i] = f32(cj * ch)
    S[i][j] = f32(f32(sj * sc) - cs)
    S[i][k] = f32(f32(sj * cc) + ss)
    S[j][i] = f32(cj * sh)
    S[j][j] = f32(f32(sj * ss) + cc)
    S[j][k] = f32(f32(sj * cs) - sc)
    S[k][i] = -sj
    S[k][j] = f32(cj * si)
    S[k][k] = f32(cj * ci)
    return [[S[c][r] for c in range(3)] for r in range(3)]


def euler_from_matrix21(m):
    # Order 21: frame 1, no repetition, parity 1, axes i = 2, j = 1, k = 0.
    i, j, k = 2, 1, 0
    S = lambda a, b: m[b][a]
    limit = f32(0.0000019073486328125)
    cy = f32(math.sqrt(f32(f32(S(i, i) * S(i, i)) + f32(S(j, i) * S(j, i)))))
    if cy > limit:
        e0 = f32(math.atan2(S(k, j), S(k, k)))
        e1 = f32(math.atan2(-S(k, i), cy))
        e2 = f32(math.atan2(S(j, i), S(i, i)))
    else:
        e0 = f32(math.atan2(-S(j, k), S(j, j)))
        e1 = f32(math.atan2(-S(k, i), cy))
        e2 = 0.0
    return e2, e1, e0  # frame 1: the outer two exchanged


def mat_mul_f(a, b):
    return [[f32(f32(f32(f32(a[r][0] * b[0][c]) + f32(a[r][1] * b[1][c])) + f32(a[r][2] * b[2][c])))
             for c in range(3)] for r in range(3)]


def euler_combine(a, b):
    """The orientation c with rotate(v, c) = rotate(rotate(v, a), b), in single precision."""
    ma = euler_to_matrix(21, -a[1], -a[0], -a[2])
    mb = euler_to_matrix(21, -b[1], -b[0], -b[2])
    e0, e1, e2 = euler_from_matrix21(mat_mul_f(ma, mb))
    return [-e1, -e0, -e2]


def rotate_euler(p, a):
    """p turned about z by a.z, then about y by a.x, then about x by a.y (double)."""
    x, y, z = p
    c, s = math.cos(a[2]), math.sin(a[2])
    x, y = x * c - y * s, x * s + y * c
    c, s = math.cos(a[0]), math.sin(a[0])
    x, z = x * c + z * s, z * c - x * s
    c, s = math.cos(a[1]), math.sin(a[1])
    y, z = y * c - z * s, y * s + z * c
    return [x, y, z]


def orientation_matrix(angles):
    """Body to world from the dynamics angles: the world angles (x, -y, -z) through order 0 with
    the first two exchanged."""
    return euler_to_matrix(0, -angles[1], angles[0], -angles[2])


def row_times(v, m):
    return [v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c] for c in range(3)]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def normalised(v, least):
    n = math.sqrt(dot(v, v))
    if n < least:
        return [0.0, 0.0, 0.0]
    return [x / n for x in v]


# ---- scenarios ---------------------------------------------------------------------------------

def truck():
    wheels = []
    for x, y in ((-1, -1.5), (1, -1.5), (-1, 1.5), (1, 1.5)):
        wheels.append({"kind": "gear", "pos": [x, y, 0.0], "mass": 100.0, "radius": 0.4, "inertia": 20.0,
                       "friction": 0.8, "sliding": 0.6, "rolling": 1.0, "brakeType": 3, "brakeStrength": 30000.0,
                       "roll": 0.0, "inertias": [0.0, 0.0, 0.0]})
    m = 2000.0
    ballast = {"kind": "ballast", "pos": [0.0, 0.0, 0.5], "mass": m,
               "inertias": [m * 5 / 12, m * 17 / 12, m * 20 / 12]}
    crew = {"kind": "crew", "pos": [-0.4, 0.8, 1.2], "mass": 80.0, "inertias": [0.0, 0.0, 0.0]}
    crew2 = {"kind": "crew", "pos": [0.4, 0.8, 1.2], "mass": 80.0, "inertias": [0.0, 0.0, 0.0]}
    return wheels + [ballast, crew, crew2]


def centre_of(parts):
    m = sum(p["mass"] for p in parts)
    return [sum(p["mass"] * p["pos"][i] for p in parts) / m for i in range(3)]


def scenario(name):
    parts = truck()
    cog = centre_of(parts)
    weight = sum(p["mass"] for p in parts) * GRAVITY
    rest = weight / 4 / STIFFNESS  # each wheel's share sinks it this far
    s = {"name": name, "parts": parts, "slope": 0.0, "ticks": 600, "brakes": [0.0, 0.0, 0.0],
         "settle": 5, "velocity": [0.0, 0.0, 0.0], "angles": [0.0, 0.0, 0.0], "spin": 0.0}
    if name == "drop":
        s["position"] = [0.0, 0.0, 1.0 + cog[2]]
    elif name == "ramp":
        slope = 10 * math.pi / 180
        s["slope"] = slope
        # Pitched with the ramp (nose up along +y) so the four wheels meet it together.
        for sign in (1, -1):
            if orientation_matrix([0.0, sign * slope, 0.0])[1][2] > 0:
                s["angles"] = [0.0, sign * slope, 0.0]
        m = orientation_matrix(s["angles"])
        up = m[2]
        # The wheels' middle 0.02 m over the ramp along its normal.
        height = 0.02 / math.cos(slope)
        s["position"] = [cog[0] * m[0][0] + cog[1] * m[1][0] + cog[2] * m[2][0],
                         cog[0] * m[0][1] + cog[1] * m[1][1] + cog[2] * m[2][1],
                         height + cog[0] * m[0][2] + cog[1] * m[1][2] + cog[2] * m[2][2]]
        del up
    elif name == "tile_ramp":
        s["slope"] = math.atan2(71.0, 400.0)
        s["position"] = [0.0, 0.0, 1.0 + cog[2]]
    elif name == "brake":
        s["position"] = [0.0, 0.0, 0.05 - rest + cog[2]]
        s["settle"] = 0
        s["velocity"] = [0.0, 10.0, 0.0]
        s["spin"] = 10.0 / 0.4
        s["brakes"] = [0.0, 0.0, 1.0]
    else:
        raise SystemExit("unknown scenario %s" % name)
    return s


# ---- the model ---------------------------------------------------------------------------------

class Model:
    def __init__(self, s):
        self.s = s
        self.parts = [dict(p) for p in s["parts"]]
        for p in self.parts:
            if p["kind"] == "gear":
                p.update({"spin": s["spin"], "last": 0.0, "normal": [0.0, 0.0, 1.0], "penalty": [0.0] * 3,
                          "cv": [0.0] * 3, "world": [0.0] * 3})
        self.p = list(s["position"])
        self.v = list(s["velocity"])
        self.ang = list(s["angles"])
        self.a = [0.0] * 3
        self.w = [0.0] * 3
        self.e = [0.0] * 3
        self.settle = s["settle"]
        self.ticks = 0
        self.mass = sum(p["mass"] for p in self.parts)
        self.cog = centre_of(self.parts)
        self.inertia = self.inertia_of()
        self.world_state()

    def inertia_of(self):
        c = self.cog
        I = [0.0, 0.0, 0.0]
        for p in self.parts:
            r = [p["pos"][i] - c[i] for i in range(3)]
            m = p["mass"]
            I[0] += m * (r[0] * r[0] + r[2] * r[2]) + p["inertias"][0]
            I[1] += m * (r[1] * r[1] + r[2] * r[2]) + p["inertias"][1]
            I[2] += m * (r[0] * r[0] + r[1] * r[1]) + p["inertias"][2]
        return I

    def world_state(self):
        self.b2w = orientation_matrix(self.ang)
        self.w2b = [[self.b2w[c][r] for c in range(3)] for r in range(3)]
        turned = row_times(self.cog, self.b2w)
        self.origin = [self.p[i] - turned[i] for i in range(3)]

    # The ground: z = y tan(slope); its normal leans back against the rise.
    def ground_hit(self, top, bottom):
        t = math.tan(self.s["slope"])
        t0 = top[2] - top[1] * t
        t1 = bottom[2] - bottom[1] * t
        if t0 < 0 or t1 > 0:
            return None
        f = t0 / (t0 - t1)
        return [top[i] + (bottom[i] - top[i]) * f for i in range(3)]

    def add_force_at(self, r, F):
        # Weights: F turned into the body by the orientation; the sums take -F.
        f = rotate_euler(F, self.ang)
        self.moment[0] += r[0] * f[2] - r[2] * f[0]
        self.moment[1] += r[1] * f[2] - r[2] * f[1]
        self.moment[2] += r[0] * f[1] - r[1] * f[0]
        for i in range(3):
            self.force[i] -= F[i]

    def add_world_force_at(self, r, F):
        f = row_times(F, self.w2b)
        self.moment[0] += r[0] * f[2] - r[2] * f[0]
        self.moment[1] += r[1] * f[2] - r[2] * f[1]
        self.moment[2] += r[0] * f[1] - r[1] * f[0]
        self.force[0] -= F[0]
        self.force[1] += F[1]
        self.force[2] -= F[2]

    def contact(self, g, B):
        """Pass 0 of one wheel: its contact point and velocity, probe and penalty force."""
        turned = row_times(g["pos"], self.b2w)
        g["world"] = [self.origin[i] + turned[i] for i in range(3)]
        r = [g["pos"][i] - self.cog[i] for i in range(3)]
        later = orientation_matrix([self.ang[i] + self.w[i] * 0.001 for i in range(3)])
        now, then = row_times(r, self.b2w), row_times(r, later)
        wv = [-self.v[0], self.v[1], -self.v[2]]
        g["cv"] = [wv[i] + (then[i] - now[i]) * 1000 for i in range(3)]
        up = max(g["radius"], 1.0)
        axis = self.b2w[2]
        top = [g["world"][i] + axis[i] * up for i in range(3)]
        bottom = [g["world"][i] - axis[i] * 0.05 for i in range(3)]
        hit = self.ground_hit(top, bottom)
        g["penalty"] = [0.0] * 3
        if hit is None:
            penetration = 1.0
        else:
            penetration = -math.sqrt(sum((hit[i] - bottom[i]) ** 2 for i in range(3)))
        if penetration > 0:
            depth = g["last"] / 2
            penetration = 0.0
        else:
            depth = (penetration + g["last"]) / 2
            sl = self.s["slope"]
            g["normal"] = [0.0, -math.sin(sl), math.cos(sl)]
        g["last"] = penetration
        if depth < 0:
            n = g["normal"]
            vn = dot(g["cv"], n)
            size = STIFFNESS * abs(depth) - DAMPING * vn
            g["penalty"] = [n[i] * size for i in range(3)]
            for i in range(3):
                B[i] += g["penalty"][i]

    def friction(self, g, A, B, brakes):
        """Pass 1 of one wheel: the contact force, world frame."""
        P = g["penalty"]
        N = math.sqrt(dot(P, P))
        if N <= 0:
            return [0.0, 0.0, 0.0]
        share = [(A[i] - B[i]) * (P[i] / B[i]) if B[i] != 0 else 0.0 for i in range(3)]
        along = normalised(cross(cross(share, P), P), 0.00001)
        size = dot(share, along)
        limit = g["friction"] * N
        size = max(-limit, min(limit, size))
        static = [-along[i] * size for i in range(3)]
        roll = g["roll"] if g["roll"] != 0 else 0.02
        dead = [max(0.0, (b - 0.3) / 0.7) if b > 0.3 else 0.0 for b in brakes]
        fraction = {1: max(dead[0], dead[2]), 2: max(dead[1], dead[2]), 3: dead[2]}.get(g["brakeType"], 0.0)
        brake = fraction * g["brakeStrength"]
        if g["rolling"] > 0.0001:
            roll *= g["rolling"]
        inertia = g["inertia"] if g["inertia"] != 0 else 1.0
        resistance = roll * N + brake + inertia * 0.1
        n = [x / N for x in P]
        side = normalised(cross(self.b2w[1], n), 1e-9)
        forward = cross(n, side)
        vlong, vlat = dot(g["cv"], forward), dot(g["cv"], side)
        slong, slat = dot(static, forward), dot(static, side)
        step = TICK_MS * 0.001 / 15
        R = g["radius"]
        drive = g.get("drive", 0.0) / R if R != 0 else 0.0
        sums = [0.0, 0.0, 0.0]
        for _ in range(15):
            rim = g["spin"] * R
            s = approx_sqrt(f32((vlong - rim) * (vlong - rim) + vlat * vlat))
            q = 5 * s if s < 0.2 else 1.0
            dl = (vlong - rim) / s if s > 0 else 0.0
            dq = vlat / s if s > 0 else 0.0
            flong = -g["sliding"] * q * dl * N + (1 - q) * slong
            flat = -g["sliding"] * q * dq * N + (1 - q) * slat
            rim_force = drive - flong
            spin = g["spin"]
            if spin > 0:
                net = rim_force - resistance
                if spin <= 1 and abs(rim_force) <= resistance:
                    net *= spin
            else:
                net = rim_force + resistance
                if spin >= -1 and abs(rim_force) <= resistance:
                    net *= -spin
            g["spin"] = spin + net * R / inertia * step
            sums[0] += flong
            sums[1] += flat
            sums[2] += g["spin"]
        flong, flat = sums[0] / 15, sums[1] / 15
        g["spin"] = sums[2] / 15
        return [side[i] * flat + forward[i] * flong + n[i] * N for i in range(3)]

    def tick(self):
        self.ticks += 1
        prev_a, prev_v, prev_p, prev_ang, prev_e = list(self.a), list(self.v), list(self.p), list(self.ang), list(self.e)
        # The masses don't change: centre and inertia stay, and so does the angular momentum.
        self.force = [0.0] * 3
        self.moment = [0.0] * 3
        A, B = [0.0] * 3, [0.0] * 3
        self.drive_train()
        for p in self.parts:
            if p["kind"] == "gear":
                self.contact(p, B)
            r = [p["pos"][i] - self.cog[i] for i in range(3)]
            self.add_force_at(r, [0.0, 0.0, -GRAVITY * p["mass"]])
        A = [-self.force[0], self.force[1], -self.force[2]]
        brakes = [1.0, 1.0, 1.0] if self.ticks < START_BRAKE_TICKS else self.s["brakes"]
        for p in self.parts:
            if p["kind"] == "gear":
                F = self.friction(p, A, B, brakes)
                r = [p["pos"][i] - self.cog[i] for i in range(3)]
                self.add_world_force_at(r, F)
        # Integration: the mean of the old and new accelerations.
        self.a = [self.force[i] / self.mass for i in range(3)]
        self.e = [self.moment[i] / self.inertia[i] for i in range(3)]
        for i in range(3):
            self.v[i] += (prev_a[i] + self.a[i]) / 2 * DT
            self.w[i] = max(-MAX_SPIN, min(MAX_SPIN, self.w[i] + (prev_e[i] + self.e[i]) / 2 * DT))
        step = [(self.a[i] + prev_a[i]) / 2 * 0.5 * DT * DT + prev_v[i] * DT for i in range(3)]
        turn = [(self.e[i] + prev_e[i]) / 2 * 0.5 * DT * DT + self.w[i] * DT for i in range(3)]
        self.p[0] -= step[0]
        self.p[1] += step[1]
        self.p[2] -= step[2]
        self.ang = euler_combine(self.ang, turn)
        if self.settle > 0:
            self.p, self.ang = prev_p, prev_ang
            self.settle -= 1
        self.world_state()

    def drive_train(self):
        pass

    def line(self):
        wv = [-self.v[0], self.v[1], -self.v[2]]
        wa = [self.ang[0], -self.ang[1], -self.ang[2]]
        return "%d %.9f %.9f %.9f %.9f %.9f %.9f %.9f %.9f %.9f" % ((self.ticks,) + tuple(self.p) + tuple(wv) + tuple(wa))


# ---- the tank and its drive train ----------------------------------------------------------------

W_PER_HP = 745.7
# The sortie's tank: the engine type of its engine file, the clutch, the gearbox's forward ratios.
ENGINE = {"hp": 300.0, "press": 1.0, "base_rpm": 2600.0, "wep_rpm": 2800.0, "idle_rpm": 600.0,
          "critical_rpm": 0.0, "starter_rpm": 300.0, "starter_hp": 20.0, "idle_throttle": 0.1}
CLUTCH = {"force": 2000.0, "start": 0.1, "end": 0.9, "inertia": 20.0}
GEARS = [35.0, 25.0, 15.0, 10.0]
SHIFT_MS = 500
MIL_RPM = 2600.0
SETTLE_MS = 1000
# Its running gear, every wheel with the tracks' rolling coefficient and its contact point under
# the hull, where the suspension takes the weight: the sprockets at the back (braked, driven), three
# free road wheels a side and the idlers at the front (braked); the middle gear of the test
# sections takes what is left.
TRACK_ROLL = 0.05
WHEEL_Z = -0.08
CORNER_WHEEL = {"mass": 500.0, "inertia": 40.0, "brake": 60000.0}
ROAD_WHEEL = {"mass": 300.0, "inertia": 20.0}
ROAD_WHEELS_Y = (-1.2, 0.0, 1.2)
HULL = 21020.0


def tank(friction, sliding, rolling):
    """The tank's masses: the hull's sections at x = 1 (the ballast and eight of 10 kg, one of them a
    wheelless gear under the middle), the sprockets (driven) and idlers, the road wheels, the hull's
    mass with its inertias, and the drive train."""
    def gear(x, y, mass, inertia, brake, driven, strength=0.0, roll=0.0, z=0.0):
        return {"kind": "gear", "pos": [x, y, z], "mass": mass, "radius": 0.4, "inertia": inertia,
                "friction": friction, "sliding": sliding, "rolling": rolling, "brakeType": brake,
                "brakeStrength": strength, "roll": roll, "inertias": [0.0, 0.0, 0.0],
                "driven": driven}
    plain = lambda pos, mass: {"kind": "mass", "pos": pos, "mass": mass, "inertias": [0.0, 0.0, 0.0]}
    parts = [plain([1.0, 0.0, 0.0], 2000.0)] + [plain([1.0, 0.0, 0.0], 10.0) for _ in range(3)]
    parts.append(gear(1.0, 0.0, 10.0, 0.0, 0, 0))
    parts += [plain([1.0, 0.0, 0.0], 10.0) for _ in range(4)]
    c, r = CORNER_WHEEL, ROAD_WHEEL
    for x, y, driven in ((-0.2, -2.4, 1), (2.2, -2.4, 2), (-0.2, 2.4, 0), (2.2, 2.4, 0)):
        parts.append(gear(x, y, c["mass"], c["inertia"], 3, driven, c["brake"], TRACK_ROLL, WHEEL_Z))
    for x in (-0.2, 2.2):
        for y in ROAD_WHEELS_Y:
            parts.append(gear(x, y, r["mass"], r["inertia"], 0, 0, 0.0, TRACK_ROLL, WHEEL_Z))
    hull = HULL
    parts.append({"kind": "mass", "pos": [1.0, 0.0, 0.0], "mass": hull,
                  "inertias": [hull * 15 / 16, hull * 51 / 16, hull * 15 / 4]})
    parts += [plain([1.0, 0.5, 0.0], 400.0), plain([1.0, -1.2, 0.0], 800.0), plain([1.0, -1.0, 0.0], 600.0),
              plain([1.0, -0.8, 0.0], 100.0), plain([1.0, -0.5, 0.0], 1200.0)]
    return parts


class TankModel(Model):
    """The tank on flat ground at an altitude: the start key at tick start_at, one shift up at
    shift_at, the gas held from gas_at for gas_ticks ticks. The engine runs on the rules of the
    engine run, the automatic clutch, the gearbox and the clutch-and-brake transmission, before
    the gear of every tick, in the component file's order (transmission, gearbox, clutch, engine)."""

    def __init__(self, s):
        Model.__init__(self, s)
        self.altitude = s["altitude"]
        self.running = self.latch = self.ignition_before = 0
        self.idle_s = 0.0
        self.clutch_rpm = self.clutch_power = self.clutch_w = 0.0
        self.box_rpm = self.box_power = 0.0
        self.trans_rpm = self.trans_power = 0.0
        self.selected = self.engaged = self.effective = 0
        self.neutral = 1
        self.shift_end = 0
        self.request = 0
        self.shift_wait = 0
        self.gears_seen = []
        self.driven = [p for p in self.parts if p.get("driven")]
        self.driven.sort(key=lambda p: p["driven"])

    def now(self):
        return self.ticks * TICK_MS

    def drive_train(self):
        s = self.s
        tick = self.ticks
        throttle = 1.0 if s["gas_at"] <= tick < s["gas_at"] + s["gas_ticks"] else 0.0
        step = 1 if tick == s["shift_at"] else 0
        if self.request and self.engaged:
            step = self.request
        # Transmission: both steering levers free, half the power to each drive wheel.
        f = 0.5
        P = self.trans_power
        for share, g in zip((f, 1 - f), self.driven):
            w = abs(g["spin"])
            g["drive"] = share * P / w if w > 1 else share * P
        rpm = [g["spin"] / math.pi * 0.5 * 60 for g in self.driven]
        self.trans_rpm = f * rpm[0] + (1 - f) * rpm[1]
        # Gearbox, shifting by itself: the step engages at once and couples after the shift.
        if step:
            self.selected = max(0, min(len(GEARS), self.selected + step))
        if self.selected != self.engaged:
            self.engaged = self.selected
            self.shift_end = self.now() + SHIFT_MS
        if self.shift_end - self.now() <= 0:
            self.effective = self.engaged
        if self.effective:
            self.neutral = 0
            self.box_rpm = (3 * self.box_rpm + GEARS[self.effective - 1] * self.trans_rpm) / 4
            self.trans_power = (3 * self.trans_power + self.box_power) / 4
        else:
            self.neutral = 1
            self.trans_power = 0.0
        self.gears_seen.append(self.effective)
        # The automatic change the clutch asks of the gearbox for the next tick.
        self.shift_wait = max(0, self.shift_wait - TICK_MS)
        self.request = 0
        if self.engaged == 0 or self.effective != self.engaged:
            self.shift_wait = SETTLE_MS
        elif self.shift_wait == 0:
            g, o = self.engaged, abs(self.box_rpm)
            if g < len(GEARS) and o >= MIL_RPM:
                self.request = 1
            elif g > 1 and o * GEARS[g - 2] / GEARS[g - 1] <= 0.8 * MIL_RPM:
                self.request = -1
        # Clutch, closing with the engine's revolutions; in neutral it passes nothing (no steering).
        i = ENGINE["idle_rpm"]
        e = self.clutch_rpm
        lo, hi = (1.1 * i, 1.4 * i) if self.engaged < 2 else (0.6 * i, 0.8 * i)
        x = 0.0 if e < lo else 1.0 if e > hi else 1 - (hi - e) / (hi - lo)
        if x < CLUTCH["start"]:
            F = 0.0
        elif x > CLUTCH["end"]:
            F = CLUTCH["force"]
        else:
            F = CLUTCH["force"] * (x - CLUTCH["start"]) / (CLUTCH["end"] - CLUTCH["start"])
        if self.neutral:
            F = 0.0
        total = 0.0
        for _ in range(20):
            m, o, Pc = self.clutch_rpm, self.box_rpm, self.clutch_power
            torque = F * (m - o) / 100 if abs(m - o) < 100 else math.copysign(F, m - o)
            w = (Pc / (m / 60) if m > 50 else Pc / 0.8333333333333334) - torque
            self.clutch_rpm = max(0.0, ((self.clutch_w + w) * 0.5 / CLUTCH["inertia"] * TICK_MS / 1000 / 20 * 60
                                        + 4 * m) / 4)
            self.clutch_w = w
            total += torque
        self.box_power = self.clutch_rpm / 60 * (total / 20)
        self.engine(throttle, tick == s["start_at"])

    def engine(self, t, key):
        E_ = ENGINE
        R = self.clutch_rpm
        idle = E_["idle_rpm"]
        # The start logic: the key latches the start until the engine runs at idle.
        at_idle = self.running and R >= idle
        if at_idle:
            self.latch = 0
        elif key:
            self.latch = 1
        ignition = 1 if self.latch and (not self.running or R < idle) else 0
        starter = 0.0
        if ignition and R < E_["starter_rpm"]:
            starter = (E_["starter_rpm"] - R) / E_["starter_rpm"] * E_["starter_hp"] * W_PER_HP
        if ignition and not self.ignition_before:
            if self.running:
                self.running = 0
            elif R >= E_["critical_rpm"]:
                self.running = 1
        self.ignition_before = ignition
        rho, rho0 = density(self.altitude), density(0.0)
        b = E_["hp"]
        k = b * W_PER_HP / (rho0 * E_["press"]) / E_["base_rpm"] * 60
        i = E_["idle_throttle"]
        if R < idle:
            x = math.sqrt(max(0.0, (R - idle) / (E_["critical_rpm"] - idle)))
            i = (i + x) / (x + 1)
        self.idle_s = (5 * self.idle_s + i) / 6
        u = (1 - self.idle_s) * t + self.idle_s
        M = rho * min(u * E_["base_rpm"], min(R, E_["wep_rpm"])) / max(R, 50.0)
        loss = (rho - M) * k * R / 60 if rho >= M else 0.0
        E = M * k * R / 60 if self.running else 0.0
        if not ignition:
            floor = 0.01 * b * W_PER_HP
            if loss < floor and E < floor:
                loss = floor
        self.clutch_power = E - loss + starter


def drive_scenario(gas_ticks, friction, sliding, rolling):
    parts = tank(friction, sliding, rolling)
    cog = centre_of(parts)
    weight = sum(p["mass"] for p in parts) * GRAVITY
    lowered = sum(1 for p in parts if p["kind"] == "gear" and p["pos"][2] != 0)
    rest = (weight / STIFFNESS + lowered * WHEEL_Z) / (lowered + 1)
    return {"name": "drive", "parts": parts, "slope": 0.0, "brakes": [0.0, 0.0, 0.0], "settle": 5,
            "velocity": [0.0, 0.0, 0.0], "angles": [0.0, 0.0, 0.0], "spin": 0.0,
            "position": [0.0, 0.0, 0.4 - rest + cog[2]], "altitude": 380.0,
            "start_at": 100, "shift_at": 200, "gas_at": 300, "gas_ticks": gas_ticks}


def drive(gas_ticks, friction=0.6, sliding=0.6, rolling=1.0):
    """The distance the tank goes over the ticks the gas is held, from rest in first gear."""
    s = drive_scenario(gas_ticks, friction, sliding, rolling)
    m = TankModel(s)
    for _ in range(s["gas_at"] - 1):
        m.tick()
    before = list(m.p)
    for _ in range(gas_ticks):
        m.tick()
    return math.sqrt(sum((m.p[i] - before[i]) ** 2 for i in range(2))), m


def run(name):
    s = scenario(name)
    m = Model(s)
    out = []
    for _ in range(s["ticks"]):
        m.tick()
        out.append(m.line())
    return out


def compare(name, trace_path, whole=True):
    ours = [[float(x) for x in l.split()] for l in run(name)]
    theirs = [[float(x) for x in l.split()] for l in open(trace_path) if l.strip()]
    if not whole and 0 < len(theirs) <= len(ours):
        ours = ours[:len(theirs)]
    if len(theirs) != len(ours):
        print("%s: %d ticks in the trace, %d here" % (name, len(theirs), len(ours)))
        return 1
    limits = [0.001] * 3 + [0.001] * 3 + [1e-4] * 3
    what = ["x", "y", "z", "vx", "vy", "vz", "roll", "pitch", "yaw"]
    for o, t in zip(ours, theirs):
        if int(t[0]) != int(o[0]):
            print("%s: tick %d where %d was due" % (name, int(t[0]), int(o[0])))
            return 1
        for i in range(9):
            if not abs(o[1 + i] - t[1 + i]) <= limits[i]:
                print("%s: tick %d %s %.9f here, %.9f in the trace" % (name, int(o[0]), what[i], o[1 + i], t[1 + i]))
                return 1
    print("%s: %d ticks match" % (name, len(ours)))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "describe":
        print(json.dumps(scenario(argv[1])))
        return 0
    if len(argv) >= 2 and argv[0] == "run":
        print("\n".join(run(argv[1])))
        return 0
    if len(argv) >= 2 and argv[0] == "drive":
        grip = [float(x) for x in argv[2:5]]
        print("%.6f" % drive(int(argv[1]), *grip)[0])
        return 0
    if len(argv) >= 3 and argv[0] in ("compare", "compare-run"):
        return compare(argv[1], argv[2], argv[0] == "compare")
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
