#!/usr/bin/env python3
"""The tree kit's random generator as it is described: a multiplicative congruential generator
(16807, modulus 2^31 - 1, Schrage's form) with a 128-entry shuffle table in single precision.

Usage: newran.py integer N COUNT [MIN MAX]   seeds the state N
       newran.py real S COUNT [MIN MAX]      seeds from S in (0, 1)
Prints COUNT lines, each the hex of an IEEE single: the next draw, or with MIN and MAX the draw
scaled to the range as the kit's uniform draw does (single precision throughout).
"""
import struct
import sys

MODULUS = 2147483647


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def step(x):
    hi, lo = x // 127773, x % 127773  # states stay positive, so floor is truncation
    y = 16807 * lo - 2836 * hi
    return y + MODULUS if y <= 0 else y


def scale(y):
    return f32(f32(float(y)) * 2.0 ** -31)  # a power of two: exact after the rounding of y


class Newran:
    def __init__(self, x):
        self.table = []
        for _ in range(128):
            x = step(x)
            self.table.append(scale(x))
        self.state = x

    @classmethod
    def real(cls, s):
        if not 0.0 < s < 1.0:
            raise ValueError("seed out of range")
        return cls(int(s * 2147483648.0))

    def next(self):
        x1 = step(self.state)
        i = int(f32(f32(f32(float(x1)) * 2.0 ** -31) * 128.0))
        i = min(i, 127)
        result = self.table[i]
        x2 = step(x1)
        self.state = x2
        self.table[i] = scale(x2)
        return result

    def uniform(self, lo, hi):
        span = f32(f32(hi) - f32(lo))
        return f32(f32(self.next() * span) + f32(lo))


def main(argv):
    if len(argv) not in (4, 6) or argv[1] not in ("integer", "real"):
        sys.exit(__doc__)
    gen = Newran(int(argv[2])) if argv[1] == "integer" else Newran.real(float(argv[2]))
    count = int(argv[3])
    bounds = (float(argv[4]), float(argv[5])) if len(argv) == 6 else None
    out = []
    for _ in range(count):
        v = gen.uniform(*bounds) if bounds else gen.next()
        out.append("%08x" % struct.unpack("<I", struct.pack("<f", v))[0])
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv)
