#!/usr/bin/env python3
"""Reference of an automatic gun's lead step, written from the description of the drag steps.

A round leaves the view point along the aim direction; every 0.05 s it loses the mean of this and
the previous step's drag deceleration, rho(h) Cd(M) |v| / (C 1790) times v, and 0.49 m/s of its
vertical speed; while its horizontal speed falls it moves by its old velocity plus half the mean
deceleration over the step, else by its new velocity. The target flies on at its velocity. The
lead is the target-minus-round offset of the closest step, less its part along the aim.

Usage: python3 tests/peers/autogun_lead.py  (prints the scenario of the guns' lead test)
"""
import math


def density(h):
    # The standard atmosphere in 100 m steps, linearly interpolated, 0 to 20000 m.
    def at(a):
        if a < 11000:
            r = (1.0 - a / 44328.6) ** 5.255876
        elif a < 20000:
            r = 0.2233422 * math.exp((11000.0 - a) / 6341.36)
        else:
            r = 0.05402977
        return 1.225 * r
    h = min(max(h, 0.0), 20000.0)
    c = int(h / 100)
    f = (h - 100.0 * c) / 100.0
    return f * at(100.0 * (c + 1)) + (1 - f) * at(100.0 * c)


def sound(h):
    t = 288.15 * (1 - h / 44330) if h < 11000 else 288.15 * 0.751861
    return math.sqrt(t * 401.88399999999996)


def lead(eye, aim, target_velocity, speed, bc, lifetime, cd, steps=None):
    """steps: the path ends after that many steps (it met a terrain object)."""
    d = [aim[i] - eye[i] for i in range(3)]
    n = math.sqrt(sum(x * x for x in d))
    d = [x / n for x in d]
    pos = list(eye)
    vel = [x * speed for x in d]
    tp = list(aim)
    prev = None
    best, best_d = None, None
    t = 0.0
    n = 0
    while t < lifetime and (steps is None or n < steps):
        n += 1
        s = math.sqrt(sum(x * x for x in vel))
        k = density(pos[2]) * cd(s / sound(pos[2])) * s / (bc * 1790.0)
        dec = [x * k for x in vel]
        if prev is None:
            prev = dec
        mean = [(dec[i] + prev[i]) / 2 for i in range(3)]
        prev = dec
        old = list(vel)
        vel = [vel[i] - mean[i] * 0.05 for i in range(3)]
        vel[2] -= 0.49
        if abs(vel[0]) < abs(old[0]) or abs(vel[1]) < abs(old[1]):
            nxt = [pos[i] + old[i] * 0.05 - 0.5 * mean[i] * 0.05 * 0.05 for i in range(3)]
        else:
            nxt = [pos[i] + vel[i] * 0.05 for i in range(3)]
        tp = [tp[i] + target_velocity[i] * 0.05 for i in range(3)]
        off = [tp[i] - nxt[i] for i in range(3)]
        dist = math.sqrt(sum(x * x for x in off))
        if best_d is None or dist < best_d:
            best, best_d = off, dist
        pos = nxt
        t += 0.05
    along = sum(best[i] * d[i] for i in range(3))
    return [best[i] - along * d[i] for i in range(3)]


if __name__ == "__main__":
    r = lead([0, 0, 100], [0, 600, 400], [120, 0, 0], 755.0, 0.3, 5.0, lambda m: 0.3)
    print("%.8f %.8f %.8f" % tuple(r))
    # A wall 100 m out: the third step's segment meets it.
    r = lead([0, 0, 100], [0, 600, 400], [120, 0, 0], 755.0, 0.3, 5.0, lambda m: 0.3, steps=3)
    print("%.8f %.8f %.8f" % tuple(r))
