#!/usr/bin/env python3
"""The weather's day schedule of one index, worked out from its description alone (standard
library only), to check the client's against.

  weather_schedule.py INDEX  -> lines "first DRAW", "starts S1 S2 ...", "durations D1 D2 ...",
                                "thunder T1 T2 ..."

Seeds by index: 1259 1489 1823 1811 2083 3163 4969 5261 5743 6151 6569 6793 7027 7451 7681 7879.
Arithmetic on floats is single precision, as the client's is.
"""
import struct
import sys

from mt19937 import MT

SEEDS = [1259, 1489, 1823, 1811, 2083, 3163, 4969, 5261, 5743, 6151, 6569, 6793, 7027, 7451, 7681, 7879]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def fdraw(mt):
    return f32(mt.draw() * 2.0 ** -32)


def cdiv(a, b):
    """C integer division (towards zero)."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def schedule(index):
    mt = MT(SEEDS[index])
    first = mt.draw()
    n = first % 13 + 4
    starts, durations = [], []
    for _ in range(n):
        h = f32(fdraw(mt) * f32(24.0))
        starts.append(int(f32(h * f32(3600.0))))
        night = h < 6 or h > 18
        f = fdraw(mt)
        d = f32(f32(f * 35) + 20) if night else f32(f32(f * 25) + 5)
        durations.append(int(f32(d * 60)))
    starts.sort()
    thunder = []
    if mt.draw() % 17 >= 5:
        for i in range(n):
            durations[i] += mt.draw() % 55 + 3
            if mt.draw() & 3:
                continue
            s, d = starts[i], durations[i]
            thunder.append(s - 30 + mt.draw() % (d + 61))
            last = 16 if 21600 <= s <= 68399 else 3
            for j in range(2, last + 1):
                if d >= 120 and mt.draw() % j == 0:
                    thunder.append(s + 57 + mt.draw() % (d - 113))
    thunder = [cdiv(t, 5) for t in thunder]
    for k in range(24):
        b = 3600 * k
        count = mt.draw() % (4 if 6 <= k <= 18 else 2)
        if count == 0:
            continue
        c = mt.draw()
        d = 0
        for _ in range(count):
            t = b + d % 3600
            while cdiv(t, 5) in thunder:
                t = b + (t + mt.draw() % 53 + 37) % 3600
            thunder.append(cdiv(t, 5))
            d += c % 3481 + 3858
    thunder = [t * (mt.draw() % 6 + 5) for t in thunder]
    thunder.sort()
    return first, starts, durations, thunder


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    first, starts, durations, thunder = schedule(int(sys.argv[1]))
    print("first", first)
    print("starts", *starts)
    print("durations", *durations)
    print("thunder", *thunder)


if __name__ == "__main__":
    main()
