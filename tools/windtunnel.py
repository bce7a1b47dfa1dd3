#!/usr/bin/env python3
"""Wind tunnel: an airframe's airfoil files and the forces its airfoils and propeller must give.

Written from the airfoil and propeller laws alone (polars per whole degree, flaps, stall buffet,
compressibility, blanking, induced drag, ground effect, propeller wash; the blade-element
propeller), never from the client's code.

    windtunnel.py OUT_DIR

OUT_DIR gets "fighter.afl" with its polar, stall and compressibility files, "airfoil_cases.txt"
and "propeller_cases.txt". An airfoil case line is
    name ; component keys ; x ; vx vy vz alt height flap elevator rudder aileron trim dive washAxial washSwirl ;
    stall fx fy fz moment centre buffet [lo_fx lo_fy lo_fz hi_fx hi_fy hi_fz]
(stall 1: the stall draw is random, the force lies between lo and hi, the buffet is exact).
A propeller case line is
    name ; component keys ; mass ; vx vy vz alt step wx wy wz pitch manual rpm power blade target induced ;
    fx fy fz mx my mz rpm blade washAxial washSwirl absorbed target
"""
import math
import os
import struct
import sys

DEG = 0.01745329238474369
PI = math.pi


def f32(x):
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def density(alt):
    # Standard atmosphere at a whole 100 m (the cases stay below 11000 m).
    alt = min(max(alt, 0.0), 20000.0)
    return 1.225 * (1 - alt / 44328.6) ** 5.255876


def sound_speed(alt):
    return math.sqrt(288.15 * (1 - alt / 44330.0) * 401.884)


# ---- airframe files ---------------------------------------------------------------------------

def thin(a_deg, shift):
    """Thin-airfoil section: 2 pi alpha up to 15 degrees, a flat plate beyond."""
    a = (a_deg + shift) * DEG
    if abs(a_deg + shift) <= 15:
        return 2 * PI * a, 0.008 + 0.02 * a * a, -0.04 - 0.01 * a
    return 2 * math.sin(a) * math.cos(a), 0.008 + 1.8 * math.sin(a) ** 2, -0.125 * math.sin(a)


def polar_text(shift, skip=()):
    lines = ["# angle cl cd cm"]
    table = [[0.0, 0.0, 0.0] for _ in range(360)]
    for d in range(-180, 180):
        if d in skip:
            continue
        cl, cd, cm = thin(d, shift)
        lines.append("%d %.6f %.6f %.6f" % (d, cl, cd, cm))
        table[d + 180] = [f32(float("%.6f" % cl)), f32(float("%.6f" % cd)), f32(float("%.6f" % cm))]
    # Lines the reader must skip: out of range, not a number.
    lines += ["180 9 9 9", "-181 9 9 9", "nan 9 9 9", "inf 9 9 9", "12"]
    return "\n".join(lines) + "\n", table


TYPES = {
    "wingsec": {"stall": (14.0, 18.0, -12.0, -16.0), "mdiv": (0.7, 0.62, 0.66), "move": 0.1},
    "tailsec": {"stall": (12.0, 16.0, -12.0, -16.0), "mdiv": (0.75, 0.7, 0.7), "move": 0.05},
    # The thick section a vehicle's plain airfoil component names.
    "naca23015": {"stall": (15.0, 19.0, -13.0, -17.0), "mdiv": (0.68, 0.6, 0.64), "move": 0.1},
}


def write_airframe(out):
    polars = {}
    for name, t in TYPES.items():
        for kind, shift in (("base", 0.0), ("up", -4.0), ("down", 4.0)):
            text, table = polar_text(shift)
            fn = "%s_%s.plr" % (name, kind)
            with open(os.path.join(out, fn), "w") as f:
                f.write(text)
            polars[(name, kind)] = table
        s = t["stall"]
        with open(os.path.join(out, name + ".stl"), "w") as f:
            f.write("# stall\nstallposaoa_startalpha %g\nstallposaoa_fullalpha %g\nstallnegaoa_startalpha %g\n"
                    "stallnegaoa_fullalpha %g\nclmovement 0.3\n" % s)
        m = t["mdiv"]
        with open(os.path.join(out, name + ".cmp"), "w") as f:
            f.write("mdivneutral %g\nmdivpos10deg %g\nmdivneg10deg %g\ncompressclmovement %g\n"
                    % (m[0], m[1], m[2], t["move"]))
    lines = ["# airfoil list"]
    for name in TYPES:
        lines += ["[%s]" % name, "baseairfoil %s_base.plr" % name, "up10degairfoil %s_up.plr" % name,
                  "down10degairfoil %s_down.plr" % name, "stallfile %s.stl" % name,
                  "compressibilityfile %s.cmp" % name]
    with open(os.path.join(out, "fighter.afl"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return polars


# ---- the airfoil laws -------------------------------------------------------------------------

LIFT = [1.0, 1.01, 1.02, 1.03, 1.04, 1.05, 1.07, 1.095, 1.12, 1.15, 1.2, 1.24, 1.27, 1.28, 1.275, 1.245, 1.2,
        1.19, 1.2, 1.2, 1.2]
DRAG = [1.0, 1.01, 1.02, 1.04, 1.07, 1.12, 1.28, 1.5, 1.72, 2.04, 2.45, 2.97, 3.6, 4.4, 5.36, 6.52, 7.91, 9.49,
        10.22, 12.02, 13.79]
KINDS = ["none", "normal", "aileron", "elevator", "rudder", "fuselage", "vortexpoint", "flap",
         "vortexpointaileron", "vortexpointelevator", "vortexpointrudder", "gear", "canopy", "deploy"]


def interp(table, x):
    if x <= 0:
        return table[0]
    if x >= 20:
        return table[20]
    i = int(x)
    return table[i] + (x - i) * (table[i + 1] - table[i])


def reduce180(a):
    while a > 180:
        a -= 360
    while a < -180:
        a += 360
    if a >= 180:
        a -= 360
    return a


def coeffs(polars, name, angle, deflected=None, c=0.0):
    angle = reduce180(angle)
    i = math.floor(angle)
    f = angle - i
    si = i + 180
    sj = 0 if si == 359 else si + 1
    base = polars[(name, "base")]
    out = []
    for k in range(3):
        vi, vj = base[si][k], base[sj][k]
        if deflected:
            d = polars[(name, deflected)]
            vi = vi + c * (d[si][k] - vi)
            vj = vj + c * (d[sj][k] - vj)
        out.append(vi + f * (vj - vi))
    return out


def lift_multiplier(a, x):
    chord, span, ar, inner = a["wingchord"], a["wingspan"], a["aspectratio"], a["innerchord"]
    w = a["area"] / chord / 2
    lo, hi = max(0.0, abs(x) - w), min(span / 2, abs(x) + w)
    n = max(1, int(round((hi - lo) / 0.01)))
    step = (a["outerchord"] - inner) / n
    e = span * span / ar * 4 / PI / span
    terms = []
    for i in range(n):
        s = lo + i * 0.01
        c = inner + i * step
        terms.append((math.sqrt(max(0.0, 1 - (2 * s / span) ** 2)) * e / c + 1) / 2)
    return sum(terms) / len(terms)


def blank_value(a, v):
    pitch = math.degrees(math.atan2(v[2], v[1]))
    yaw = -math.degrees(math.atan2(v[0], math.hypot(v[1], v[2])))
    if pitch > 90 or pitch < -90:
        pitch += -180 if pitch > 90 else 180
        yaw = (180 if yaw >= 0 else -180) - yaw
    X = 0.0
    for z in (1, 2, 3):
        yv = [-a.get("blank%d_yaw%s" % (z, n), 0.0) for n in ("start", "startfull", "endfull", "end")]
        pv = [a.get("blank%d_pitch%s" % (z, n), 0.0) for n in ("start", "startfull", "endfull", "end")]
        if not any(yv) and not any(pv):
            continue
        for r in (yv, pv):
            if r[0] > r[3]:
                r[0], r[3] = r[3], r[0]
                r[1], r[2] = r[2], r[1]
        if pv[1] <= pitch <= pv[2] and yv[1] <= yaw <= yv[2]:
            X = 1.0
            continue
        if not (pv[0] <= pitch <= pv[3] and yv[0] <= yaw <= yv[3]):
            continue

        def ramp(x, r):
            if x < r[1]:
                return (x - r[0]) / (r[1] - r[0])
            if x > r[2]:
                return (r[3] - x) / (r[3] - r[2])
            return 1.0
        if pv[1] < pitch < pv[2]:
            X = max(X, ramp(yaw, yv))
        if yv[1] < yaw < yv[2]:
            X = max(X, ramp(pitch, pv))
    return X


def airfoil(polars, a, x, flow, alt, h, flap, elev, rud, ail, trim, dive, wash, r_draw):
    """Force, moment, centre offset, buffet and whether the stall draw mattered; r_draw in -1..1."""
    t = TYPES[a["airfoiltype"]]
    name = a["airfoiltype"]
    kind = KINDS.index(a.get("subtype", "normal"))
    ps, pf, ns, nf = t["stall"]
    rho = density(alt)
    span = a.get("wingspan", 0.0)
    G = math.sqrt(1 - ((span - h) / span) ** 2) if span > 0.001 and 0 <= h < span else 1.0
    vx, vy, vz = flow
    vy += wash[0] * a.get("vortexeffectpercent", 0.0)
    vz += wash[1] * a.get("vortexoffset", 0.0)
    phi = math.atan2(vz, vy)
    alpha = phi / DEG
    alpha -= trim * (a.get("horizstabtrimdegup", 0.0) if trim > 0 else a.get("horizstabtrimdegdown", 0.0))
    if dive:
        alpha += a.get("divebrakeangle", 0.0)
    while alpha > 180:
        alpha -= 360
    while alpha < -180:
        alpha += 360
    mult = lift_multiplier(a, x)
    angle = alpha * (G + (1 - G) * mult)
    deflected, c = None, 0.0
    if kind in (2, 3, 4):
        u = -ail if kind == 2 else elev if kind == 3 else -rud
        delta = abs(u) * (a.get("controlmin", 0.0) if u < 0 else a.get("controlmax", 0.0))
        deflected = "down" if delta > 0 else "up"
        c = abs(delta) / 10
    CL, CD, CM = coeffs(polars, name, angle, deflected, c)
    # Flaps.
    fp = min(max(flap, 0.0), 4.0)
    i = min(3, int(fp))
    fr = fp - i

    def inc(kk):
        vals = [0.0] + [a.get("flappos%d%s" % (n, kk), 0.0) for n in (1, 2, 3, 4)]
        return vals[i] + fr * (vals[i + 1] - vals[i])
    if ns < alpha < ps:
        w = 1.0
    elif nf < alpha <= ns:
        w = (alpha - nf) / (ns - nf)
    elif ps <= alpha < pf:
        w = (alpha - pf) / (ps - pf)
    else:
        w = 0.0
    CD += inc("cd")
    CL += w * inc("cl")
    CM += w * inc("cm")
    # Stall.
    s = d = 0.0
    stalled = False
    if abs(alpha) < 90:
        if ps < alpha <= pf:
            s = max(-1.0, (alpha - ps) / (pf - ps)); d = r_draw * s; stalled = True
        elif alpha > pf:
            s = max(-1.0, 1 - 2 * (pf - ps) / (alpha - pf)); d = r_draw; stalled = True
        elif nf <= alpha < ns:
            s = max(-1.0, (alpha - ns) / (nf - ns)); d = r_draw * s; stalled = True
        elif alpha < nf:
            s = max(-1.0, 1 - 2 * (nf - ns) / (alpha - nf)); d = r_draw; stalled = True
    B = min(1.0, abs(s))
    CL += 0.25 * d
    CD += 0.05 * d
    CM += 0.002 * d
    chord = a.get("wingchord", 0.0)
    if abs(alpha) > 90:
        cp = chord * 0.25
    elif alpha > pf:
        cp = chord * 0.25 * (1 - (90 - alpha) / (90 - pf))
    elif alpha < nf:
        cp = chord * 0.25 * (1 - (-90 - alpha) / (-90 - nf))
    else:
        cp = 0.0
    cp += 0.025 * d
    # Compressibility.
    m = abs(vy) / sound_speed(alt)
    CL *= interp(LIFT, m / 0.05) if m <= 1 else 1.2
    ca = min(max(alpha, ns), ps)
    md = t["mdiv"]
    M = md[0] + ((md[1] if ca >= 0 else md[2]) - md[0]) / 10 * abs(ca)
    shift = 0.0
    if m > 1:
        CD *= 13.79
        shift = t["move"] * chord
    elif m > M:
        u = (m - M) / (1 - M)
        CD *= interp(DRAG, 21 * u)
        shift = u * t["move"] * chord
    centre = cp + shift
    X = blank_value(a, (vx, vy, vz))
    brake = abs(math.cos(alpha * DEG) * a.get("divebrakearea", 0.0) * 1.11) if dive else 0.0
    V = math.hypot(vy, vz)
    q = rho * 0.5 * V * V
    area = a["area"]
    lift = q * CL * area
    mom = CM * q * area * chord
    drag = q * CD * area + q * brake
    side = rho * 0.5 * vx * vx * CD * area
    ar = a.get("aspectratio", 0.0)
    if kind in (6, 8, 9, 10) and ar != 0:
        u = CL
        D = a.get("dragk", 0.0) / ar * q * u * u * a.get("dragarea", 0.0)
        D *= a.get("induceddragmult", 0.0)
        Q = u * q * a.get("dragarea", 0.0)
        ww = 1 - B
        if abs(D) <= abs(Q):
            root = math.sqrt(Q * Q - D * D)
            lift -= ww * G * ((Q - root) if Q >= 0 else (Q + root))
        drag += D * ww * G
    normal = math.cos(phi) * lift + math.sin(phi) * drag
    chordwise = -math.sin(phi) * lift + math.cos(phi) * drag
    F = [side, chordwise, normal]
    if X > 0:
        F = [f * (0.5 + 0.3 * X) for f in F]
    return F, mom, centre, B, stalled


BASE_WING = {"airfoiltype": "wingsec", "area": 2.0, "wingchord": 1.6, "innerchord": 1.8, "outerchord": 1.4,
             "aspectratio": 6.0, "wingspan": 10.0}


def airfoil_cases(polars):
    wing = dict(BASE_WING)
    cases = []
    # name, keys, x, flow, alt, h, flap, elev, rud, ail, trim, dive, wash
    def add(name, keys, x=2.0, flow=(0.0, 100.0, 8.75), alt=0.0, h=20000.0, flap=0.0, elev=0.0, rud=0.0, ail=0.0,
            trim=0.0, dive=0, wash=(0.0, 0.0)):
        cases.append((name, keys, x, flow, alt, h, flap, elev, rud, ail, trim, dive, wash))
    V = 100.0
    def at(deg, v=V, side=0.0):
        return (side, v * math.cos(deg * DEG), v * math.sin(deg * DEG))
    add("wing5", wing, flow=at(5))
    add("wingneg3side", wing, flow=at(-3, side=12.0))
    add("wing_alt3000", wing, flow=at(4), alt=3000.0)
    add("wing_x4", wing, x=4.0, flow=at(2.5))
    ail = dict(wing, subtype="aileron", controlmin=-15.0, controlmax=15.0)
    add("aileron_full_neg", ail, flow=at(3), ail=-1.0)
    add("aileron_half_pos", ail, flow=at(3), ail=0.5)
    elev = dict(wing, airfoiltype="tailsec", subtype="elevator", controlmin=-15.0, controlmax=15.0)
    add("elevator_full_neg", elev, flow=at(2), elev=-1.0)
    add("elevator_pos", elev, flow=at(-2), elev=0.4)
    rud = dict(wing, airfoiltype="tailsec", subtype="rudder", controlmin=-20.0, controlmax=25.0)
    add("rudder", rud, flow=at(1), rud=0.6)
    flap = dict(wing, subtype="flap", flappos1cl=0.3, flappos1cd=0.02, flappos1cm=-0.01, flappos2cl=0.5,
                flappos2cd=0.05, flappos2cm=-0.02, flappos3cl=0.7, flappos3cd=0.09, flappos3cm=-0.03,
                flappos4cl=0.9, flappos4cd=0.14, flappos4cm=-0.05)
    add("flap_1_5", flap, flow=at(4), flap=1.5)
    add("flap_4_fading", flap, flow=at(15), flap=4.0)
    add("flap_neg_fading", flap, flow=at(-14), flap=2.0)
    trimmed = dict(elev, horizstabtrimdegup=2.0, horizstabtrimdegdown=3.0)
    add("trim_up", trimmed, flow=at(1), trim=0.5)
    add("trim_down", trimmed, flow=at(1), trim=-0.5)
    add("ground_1m", wing, flow=at(4), h=1.0)
    add("ground_6m", wing, flow=at(4), h=6.0)
    for mach in (0.3, 0.5, 0.72, 0.8, 0.95, 1.0, 1.2):
        a0 = sound_speed(0.0) * mach
        add("mach_%g" % mach, wing, flow=(0.0, a0, a0 * math.tan(2 * DEG)))
    blank = dict(wing, blank1_yawstart=-10.0, blank1_yawstartfull=-5.0, blank1_yawendfull=5.0, blank1_yawend=10.0,
                 blank1_pitchstart=-2.0, blank1_pitchstartfull=0.0, blank1_pitchendfull=8.0, blank1_pitchend=12.0)
    add("blank_full", blank, flow=at(3))
    add("blank_ramp_pitch", blank, flow=at(10))
    add("blank_ramp_yaw", blank, flow=(-12.0, 99.0, 5.0))
    add("blank_outside", blank, flow=at(20))
    vortex = dict(wing, subtype="vortexpoint", dragk=1.0, dragarea=2.0, induceddragmult=1.0)
    add("induced_self", vortex, flow=at(5))
    add("induced_ground", vortex, flow=at(5), h=3.0)
    washed = dict(wing, vortexcomponent="prop", vortexeffectpercent=0.8, vortexoffset=0.3)
    add("wash", washed, flow=at(3, v=40.0), wash=(25.0, 6.0))
    dive = dict(wing, divebrakearea=1.5, divebrakeangle=-4.0)
    add("dive_brake", dive, flow=at(6), dive=1)
    add("reverse_flow", wing, flow=(0.0, -50.0, 5.0))
    add("stall_onset", wing, flow=at(16))
    add("stall_full", wing, flow=at(25))
    add("stall_neg", wing, flow=at(-14))
    lines = []
    for (name, keys, x, flow, alt, h, flap, elev, rud, ail, trim, dive, wash) in cases:
        F, M, cp, B, stalled = airfoil(polars, keys, x, flow, alt, h, flap, elev, rud, ail, trim, dive, wash, 0.0)
        kv = " ".join("%s=%r" % (k, v) if not isinstance(v, str) else "%s=%s" % (k, v) for k, v in keys.items())
        inputs = " ".join(repr(float(v)) for v in list(flow) + [alt, h, flap, elev, rud, ail, trim, dive] + list(wash))
        out = "%d %r %r %r %r %r %r" % (int(stalled), F[0], F[1], F[2], M, cp, B)
        if stalled:
            lo = airfoil(polars, keys, x, flow, alt, h, flap, elev, rud, ail, trim, dive, wash, -1.0)[0]
            hi = airfoil(polars, keys, x, flow, alt, h, flap, elev, rud, ail, trim, dive, wash, 1.0)[0]
            out += " " + " ".join(repr(v) for v in lo + hi)
        lines.append("%s ; %s ; %r ; %s ; %s" % (name, kv, x, inputs, out))
    return lines


# ---- the propeller ----------------------------------------------------------------------------

ENGINE = {"climbRpm": 2400.0, "milRpm": 2700.0, "econRpm": 2000.0, "idleRpm": 600.0, "gear": 0.5}


def propeller(polars, p, mass, flow, alt, step, w, pitch, manual, rpm, power, blade, target, induced, spin):
    a = p["propellerarea"]
    pe = p.get("proppowerefficiency", 0.0)
    pe = 1.0 if pe < 0.001 else pe
    idm = p.get("propinduceddragmult", 0.0)
    idm = 1.0 if idm < 0.001 else idm
    s = step / 1000.0
    governed = p.get("governedprop", 0)
    if governed and not manual:
        if target < 10:
            target = ENGINE["climbRpm"]
        target += (500 if pitch > 0 else -500 if pitch < 0 else 0) * s
    target = max(min(target, ENGINE["milRpm"]), ENGINE["idleRpm"])
    diam = p["propellerdiameter"]
    o = diam * diam * 0.25 / a
    resp = p["propellerresponse"] * s
    if not governed and not manual:
        c = -resp if pitch < 0 else resp if pitch >= 1 else 0.0
    else:
        k = 0.5 if (not governed and manual) else 1.0
        c = -resp * k if rpm < target - 5 else resp * k if rpm > target + 5 else 0.0
    blade = max(min(blade + c, p["propellermaxangle"]), p["propellerminangle"])
    n = rpm * ENGINE["gear"]
    r = diam * 0.7937 * 0.5
    B = 2 * PI * r * n / 60
    y = flow[1] + induced
    A = p.get("propcldragmult", 0.0)
    A = A if A > 0.001 else 1.0
    rho = density(alt)
    d = float((spin > 0) - (spin < 0))
    xs = [B + d * flow[0], B - d * flow[0], B - d * flow[2], B + d * flow[2]]
    th = blade * DEG
    Ts, Qs, phis, cls = [], [], [], []
    for x in xs:
        ph = math.atan2(y, x)
        q = rho * 0.5 * (x * x + y * y)
        cl, cd, _ = coeffs(polars, p["propairfoil"], -(ph - th) / DEG)
        L = cl * q * a
        D = (A * cl) ** 2 * p["propellerefficiency"] / o * q * a * idm + cd * q * a
        Ts.append((math.cos(ph) * L - math.sin(ph) * D) * 0.25)
        Qs.append((math.sin(ph) * L + math.cos(ph) * D) * 0.25)
        phis.append(ph)
        cls.append(cl)
    thrust = sum(Ts)
    absorbed = sum(Qs) * r
    my = (Ts[0] - Ts[1]) * r
    mz = (Ts[2] - Ts[3]) * r
    V = math.hypot(xs[3], y)
    wsh = cls[3] * V / PI / o
    Vp = V - math.sqrt(V * V - wsh * wsh) if V >= wsh and d != 0 else 0.0
    axial = math.cos(th) * wsh + math.sin(th) * Vp
    swirl = (math.sin(th) * wsh + math.cos(th) * Vp) * 1.2599 / (diam * 0.5)
    bm = p.get("propblastmult", 0.0)
    if bm > 0.01:
        axial *= bm
        swirl *= bm
    if d > 0:
        swirl = -swirl
    if axial < 0:
        axial = swirl = 0.0
    y0 = flow[1]
    e = (thrust / (diam * diam * 0.25 * PI) + rho * 0.5 * y0 * y0) / (rho * 0.5)
    ve = math.sqrt(e) if e >= 0 else -math.sqrt(-e)
    if axial > 0.01 and ve - y0 > 0:
        axial = ve - y0
        swirl = math.sin(phis[3]) * (ve - y0) if abs(phis[3]) < 1.5 else ve
        if d > 0:
            swirl = -swirl
    induced = ((ve - y0) * 0.5 + induced) * 0.5
    if d == 0:
        axial = swirl = 0.0
    I = p.get("flywheelrotinertia", 0.0)
    if I <= 0.0001:
        I = diam * diam * mass * 0.125
    if d != 0:
        h = n / 60 * I
        my += -d * h * w[2]
        mz += d * h * w[1]
    g = ENGINE["gear"]
    torque = power if abs(rpm) < 50 else power / (rpm / 60) / (2 * PI)
    rpm = max(0.0, rpm + (pe * torque / g - absorbed) * g / I * s)
    return [0.0, -thrust, 0.0], [0.0, my, mz], rpm, blade, axial, swirl, absorbed, target


def propeller_cases(polars):
    prop = {"propairfoil": "wingsec", "propellerdiameter": 3.0, "propellerarea": 1.2, "propellerefficiency": 0.9,
            "propellerresponse": 10.0, "propellermaxangle": 45.0, "propellerminangle": 10.0,
            "propcldragmult": 1.1, "propblastmult": 1.0, "governedprop": 1, "flywheelrotinertia": 12.0}
    rows = [
        ("static", prop, 80.0, (0.0, 0.0, 0.0), 0.0, 20, (0.0, 0.0, 0.0), 0, 0, 2400.0, 900000.0, 20.0, 2400.0, 0.0, 1),
        ("cruise", prop, 80.0, (3.0, 90.0, -2.0), 1000.0, 20, (0.1, 0.2, -0.3), 0, 0, 2500.0, 800000.0, 28.0, 2400.0,
         5.0, -1),
        ("governor_down", prop, 80.0, (0.0, 60.0, 0.0), 0.0, 20, (0.0, 0.0, 0.0), -1, 0, 2000.0, 600000.0, 30.0,
         2400.0, 2.0, 1),
        ("no_spin", prop, 80.0, (0.0, 50.0, 1.0), 0.0, 20, (0.3, 0.2, 0.1), 0, 0, 2300.0, 500000.0, 25.0, 2400.0, 1.0,
         0),
        ("low_rpm", dict(prop, flywheelrotinertia=0.0), 80.0, (0.0, 10.0, 0.0), 0.0, 20, (0.0, 0.0, 0.0), 0, 0, 30.0,
         20000.0, 12.0, 2400.0, 0.0, 1),
    ]
    lines = []
    for (name, p, mass, flow, alt, step, w, pitch, manual, rpm, power, blade, target, induced, spin) in rows:
        F, M, r, b, ax, sw, ab, t = propeller(polars, p, mass, flow, alt, step, w, pitch, manual, rpm, power, blade,
                                               target, induced, spin)
        kv = " ".join("%s=%r" % (k, v) if not isinstance(v, str) else "%s=%s" % (k, v) for k, v in p.items())
        inputs = " ".join(repr(float(v)) for v in list(flow) + [alt, step] + list(w) +
                          [pitch, manual, rpm, power, blade, target, induced, spin])
        out = " ".join(repr(float(v)) for v in F + M + [r, b, ax, sw, ab, t])
        lines.append("%s ; %s ; %r ; %s ; %s" % (name, kv, mass, inputs, out))
    return lines


def main(argv):
    if len(argv) != 1 or argv[0].startswith("-"):
        sys.stderr.write(__doc__)
        return 0 if argv and argv[0] in ("-h", "--help") else 2
    out = argv[0]
    os.makedirs(out, exist_ok=True)
    polars = write_airframe(out)
    with open(os.path.join(out, "airfoil_cases.txt"), "w") as f:
        f.write("\n".join(airfoil_cases(polars)) + "\n")
    with open(os.path.join(out, "propeller_cases.txt"), "w") as f:
        f.write("\n".join(propeller_cases(polars)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
