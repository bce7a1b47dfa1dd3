#!/usr/bin/env python3
"""Reference of the drag of external bombs, written from the description of the mount tick.

For each weapon with rounds in its first belt the force loses
rounds x weight x (rho(h) Cd(M) |v| / (C 1790)) x v, M = |v| / the speed of sound at h, with the
weight and ballistic coefficient of the weapon's first ammunition type. The drag chart here is
the test range's: from (0, 0) straight to (0.5, 0.2).

Usage: python3 tests/peers/mount_drag.py  (prints the scenario of the mount drag test)
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from autogun_lead import density, sound  # noqa: E402


def cd(mach):
    return 0.2 * mach / 0.5 if mach < 0.5 else 0.0


def drag(velocity, altitude, loads):
    """loads: (rounds, weight, bc) per weapon."""
    s = math.sqrt(sum(x * x for x in velocity))
    k = density(altitude) * cd(s / sound(altitude)) * s
    f = [0.0, 0.0, 0.0]
    for rounds, weight, bc in loads:
        if rounds <= 0:
            continue
        for i in range(3):
            f[i] -= rounds * weight * (k / (bc * 1790.0)) * velocity[i]
    return f


if __name__ == "__main__":
    # Two 500 kg torpedo-type stores and an empty rack, 100 m/s level and climbing at 1000 m.
    print("%.10f %.10f %.10f" % tuple(drag([60.0, 80.0, 10.0], 1000.0, [(2, 500.0, 5.0), (0, 500.0, 5.0)])))
