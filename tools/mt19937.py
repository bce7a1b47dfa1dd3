#!/usr/bin/env python3
"""MT19937 as the effects' generator is described: the first state word is the seed with its
lowest bit set, every further word the one before times 69069 (mod 2^32); draws are the
standard Mersenne Twister twist and tempering; the float draw is the 32-bit draw times 2^-32.

Usage: mt19937.py SEED COUNT  -> COUNT lines "draw float" (float as the hex of its IEEE single).
"""
import struct
import sys

N, M = 624, 397
UPPER, LOWER = 0x80000000, 0x7FFFFFFF
A = 0x9908B0DF
MASK = 0xFFFFFFFF


class MT:
    def __init__(self, seed):
        x = (seed | 1) & MASK
        self.mt = [x]
        for _ in range(1, N):
            x = (x * 69069) & MASK
            self.mt.append(x)
        self.index = N  # twist before the first draw

    def twist(self):
        mt = self.mt
        for k in range(N):
            y = (mt[k] & UPPER) | (mt[(k + 1) % N] & LOWER)
            v = mt[(k + M) % N] ^ (y >> 1)
            if y & 1:
                v ^= A
            mt[k] = v
        self.index = 0

    def draw(self):
        if self.index >= N:
            self.twist()
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & MASK


def single_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def main():
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1259
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    g = MT(seed)
    for i in range(count):
        d = g.draw()
        # Every second line: the float draw of the next value (draws alternate in the fixture).
        if i % 2:
            print("f %08x" % single_bits(d * 2.0 ** -32))
        else:
            print("u %u" % d)


if __name__ == "__main__":
    main()
