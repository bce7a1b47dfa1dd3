#!/usr/bin/env python3
"""Expected values for the maths tests, computed independently with the standard library.

Run it to print the tables that src/app/tests/*_test.cpp embed. Matrices are row-major and
used with row vectors (p' = p . M, translation in row 3), products apply the left factor first.
"""
import math


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def rx(t):
    c, s = math.cos(t), math.sin(t)
    return [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]]


def ry(t):
    c, s = math.cos(t), math.sin(t)
    return [[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]]


def rz(t):
    c, s = math.cos(t), math.sin(t)
    return [[c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def ident():
    return [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]


def trans(x, y, z):
    m = ident()
    m[3][:3] = [x, y, z]
    return m


def inverse(m):
    """Plain Gauss-Jordan with partial pivoting on an augmented matrix."""
    n = 4
    a = [list(map(float, m[i])) + ident()[i] for i in range(n)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        if abs(a[p][c]) < 1e-12:
            return None
        a[c], a[p] = a[p], a[c]
        pv = a[c][c]
        a[c] = [v / pv for v in a[c]]
        for r in range(n):
            if r != c:
                f = a[r][c]
                a[r] = [a[r][k] - f * a[c][k] for k in range(2 * n)]
    return [row[n:] for row in a]


def show(name, m):
    print(name)
    for row in m:
        print("   ", ", ".join("%.9g" % v for v in row))


def crt_rand(seed, n):
    s, out = seed, []
    for _ in range(n):
        s = (s * 214013 + 2531011) & 0xFFFFFFFF
        out.append((s >> 16) & 0x7FFF)
    return out


def lcg(state):
    s = (state * 1103515245 + 12345) & 0xFFFFFFFF
    signed = s - (1 << 32) if s & 0x80000000 else s
    return signed, signed >> 16


def seed_for(state_after):
    inv = pow(214013, -1, 1 << 32)
    return ((state_after - 2531011) * inv) & 0xFFFFFFFF


def main():
    print("seed whose first draw is 32767:", seed_for(0x7FFF0000), crt_rand(seed_for(0x7FFF0000), 1))
    print("seed whose first draw is 0:", seed_for(0), crt_rand(seed_for(0), 1))
    print("rand seed 1:", crt_rand(1, 6))
    print("rand seed 12345:", crt_rand(12345, 6))
    for s in (0, 1, -1, 0x7FFFFFFF):
        print("lcg", s, lcg(s))

    a = [[1, 2, 3, 0], [0, 1, 4, 0], [5, 6, 0, 0], [7, 8, 9, 1]]
    b = [[2, 0, 1, 0], [1, 3, 0, 0], [0, 1, 4, 0], [-1, 2, 5, 1]]
    show("A.B", mul(a, b))
    show("inverse A (affine)", inverse(a))
    proj = [[1.5, 0, 0, 0], [0, 2, 0, 0], [0, 0, 1.002, 1], [0, 0, -2.002, 0]]
    show("inverse projection", inverse(proj))
    g = [[2, 1, 0, 3], [1, 3, 2, 0], [0, 1, 4, 1], [5, 0, 1, 2]]
    show("inverse general", inverse(g))

    # look-at: eye (1, 2, 3), centre (4, 6, 3), up (0, 0, 1)
    eye, centre, up = (1, 2, 3), (4, 6, 3), (0, 0, 1)
    f = [c - e for c, e in zip(centre, eye)]
    fl = math.sqrt(sum(v * v for v in f))
    f = [v / fl for v in f]
    s = [f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]]
    sl = math.sqrt(sum(v * v for v in s))
    s = [v / sl for v in s]
    u = [s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]]
    r = ident()
    for i in range(3):
        r[i][0], r[i][1], r[i][2] = s[i], u[i], -f[i]
    show("lookAt", mul(trans(-1, -2, -3), r))

    show("euler 0 (0.3,-0.7,1.1) = Rx.Ry.Rz", mul(mul(rx(0.3), ry(-0.7)), rz(1.1)))
    show("euler 21 (0.3,-0.7,1.1) = Rz.Ry.Rx", mul(mul(rz(1.1), ry(-0.7)), rx(0.3)))

    # camera: R = Rz(a2).Ry(a1).Rx(a0) as ordinary matrices, used as the row-vector matrix;
    # fourth row of the view matrix = p . R
    a0, a1, a2 = 0.3, 0.5, 0.7
    qc = mul(mul(rz(a2), ry(a1)), rx(a0))
    show("camera R (0.3,0.5,0.7)", qc)
    p = (3, -2, 5)
    print("camera view row 3:", [sum(p[k] * qc[k][j] for k in range(3)) for j in range(3)])
    pe = (3, -2, 10)  # p . diag(1, 1, 2), the view effect of the test
    print("camera view row 3 with effect:", [sum(pe[k] * qc[k][j] for k in range(3)) for j in range(3)])

    # head motion: clock restarted at 20000 ms, next call at 20016 ms; the step count is the
    # truncated (T - simulated time) / 0.001 in doubles, which gives 15 here, not 16.
    steps = int((20016 / 1000.0 - 20000 / 1000.0) / 0.001)

    def spring(force, stiff, damp, n):
        p = v = 0.0
        for _ in range(n):
            v2 = v + force * 0.001 - stiff * p * 0.001 - damp * v * 0.001
            p = p + (v + v2) / 2 * 0.001 + force * 0.001 * 0.001 / 2
            v = v2
        return p, v

    # k = factor 1 x 0.7 + 0.3 = 1; felt force z = gravity 9.8, x = -(acceleration 3)
    pz, vz = spring(9.8, 2450.0, 20.0, steps)
    oz = 0.05 * math.sqrt(0.08) - 0.05 * math.sqrt(abs(pz) / 0.05)
    print("head steps %d z: p %.12g o.z %.12g" % (steps, pz, max(-0.05, min(0.05, oz))))
    k = 1.0
    px, vx = spring(-3.0, (k * 0.9 + 0.1) * 245.00000000000003, 20 * k, steps)
    ox = max(-0.04, min(0.04, -px))
    print("head x: p %.12g o.x %.12g a.x %.12g" % (px, ox, ox * 0.26179938577115536 / 0.04))


if __name__ == "__main__":
    main()
