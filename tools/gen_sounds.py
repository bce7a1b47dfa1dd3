#!/usr/bin/env python3
"""The weather's sounds, written from the RIFF WAVE layout (standard library only).

  gen_sounds.py DIR  -> DIR/sounds/rain.wav (a soft noise loop) and DIR/sounds/thunder.wav (a
                        low rumble that dies away)
  gen_sounds.py --casing FILE -> FILE: the clink of a shell casing on the ground (data/sample)

Layout: "RIFF", size of the rest, "WAVE"; chunk "fmt " of 16 bytes (format 1 PCM, channels 1,
rate 22050, bytes per second, block align 2, 16 bits); chunk "data" with little-endian signed
16-bit samples.
"""
import math
import os
import random
import struct
import sys

RATE = 22050


def wave(samples):
    data = b"".join(struct.pack("<h", max(-32768, min(32767, int(s)))) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def rain(seconds=2.0):
    rng = random.Random(1)
    out, last = [], 0.0
    for _ in range(int(RATE * seconds)):
        last = last * 0.6 + rng.uniform(-1, 1) * 0.4  # soft, hissing noise
        out.append(last * 6000)
    return out


def thunder(seconds=2.5):
    rng = random.Random(2)
    out, last = [], 0.0
    n = int(RATE * seconds)
    for i in range(n):
        last = last * 0.97 + rng.uniform(-1, 1) * 0.03
        out.append(last * 90000 * math.exp(-3.0 * i / n))
    return out


def casing(seconds=0.12):
    # Two bright partials of a small brass tube, gone within a tenth of a second.
    n = int(RATE * seconds)
    return [9000 * math.exp(-40.0 * i / RATE) * (math.sin(2 * math.pi * 3150 * i / RATE) +
                                                 0.6 * math.sin(2 * math.pi * 5230 * i / RATE)) for i in range(n)]


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--casing":
        with open(sys.argv[2], "wb") as f:
            f.write(wave(casing()))
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = os.path.join(sys.argv[1], "sounds")
    os.makedirs(folder, exist_ok=True)
    for name, samples in (("rain.wav", rain()), ("thunder.wav", thunder())):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(wave(samples))


if __name__ == "__main__":
    main()
