#!/usr/bin/env python3
"""Test-only encoder for the kit's wavelet textures, written from the stream layout alone.

Forward CDF 9/7 analysis by lifting (two-tap averages for narrow levels), a per-band quantiser,
DPCM of the coarsest low band, runs of coded and zero coefficients with neighbourhood contexts,
row flags, and either coder version through the range / arithmetic encoders of tsl_codec.py.
Nothing here is shared with the runtime's decoder.

  tsl_wavelet.py fixtures DIR   images DIR/<name>.rgba (source pixels) and DIR/<name>.wt (stream),
                                DIR/index.txt lines "name width height flags"
  tsl_wavelet.py bench FILE     a 1024 x 1024 photo-like texture stream (coder version 1)
  tsl_wavelet.py selftest
"""
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tsl_codec import ArithEncoder, BucketModelEnc, EscapeModelEnc, RangeEncoder  # noqa: E402

ALPHA, DIRECT, CODER1 = 1, 2, 4

# Lifting constants of the irreversible 9/7 filter; the scaling K matches the decoder's taps
# (lows times K, highs times -1/K: the synthesis reverses the high band's sign).
LA, LB, LG, LD = -1.586134342059924, -0.052980118572961, 0.882911075530934, 0.443506852043971
LK = 1.149604398860241


def analyse97(x):
    n = len(x)
    y = [float(v) for v in x]

    def m(i):
        return -i if i < 0 else (2 * n - 2 - i if i >= n else i)
    for c, start in ((LA, 1), (LB, 0), (LG, 1), (LD, 0)):
        for i in range(start, n, 2):
            y[i] += c * (y[m(i - 1)] + y[m(i + 1)])
    return [v * LK for v in y[0::2]], [-v / LK for v in y[1::2]]


def analyse2(x):
    # inverse of x0 = (2L + H) / 2, x1 = (2L - H) / 2
    return ([(x[2 * i] + x[2 * i + 1]) / 2 for i in range(len(x) // 2)],
            [float(x[2 * i] - x[2 * i + 1]) for i in range(len(x) // 2)])


def forward(plane, wp, hp):
    """plane: list of rows (floats). Returns (LL4, {level: (HL, LH, HH)}) as lists of rows."""
    bands = {}
    cur = plane
    w, h = wp, hp
    for level in (1, 2, 3, 4):
        rows_fn = analyse97 if w >= 12 else analyse2
        cols_fn = analyse97 if h >= 10 else analyse2
        lo_rows, hi_rows = [], []
        for row in cur:
            lo, hi = rows_fn(row)
            lo_rows.append(lo)
            hi_rows.append(hi)

        def columns(rows):
            cw = len(rows[0])
            lo_c, hi_c = [[0.0] * cw for _ in range(h // 2)], [[0.0] * cw for _ in range(h // 2)]
            for x in range(cw):
                lo, hi = cols_fn([r[x] for r in rows])
                for y in range(h // 2):
                    lo_c[y][x] = lo[y]
                    hi_c[y][x] = hi[y]
            return lo_c, hi_c
        ll, lh = columns(lo_rows)      # low columns: low rows, high rows
        hl, hh = columns(hi_rows)      # high columns
        bands[level] = (hl, lh, hh)   # horizontal, vertical, diagonal detail
        cur = ll
        w, h = w // 2, h // 2
    return cur, bands


# ----------------------------------------------------------------------------------------------
# Raw-bit writer: 32-bit little-endian words, lowest bit first.

class RawBits:
    def __init__(self):
        self.acc = 0
        self.n = 0
        self.out = bytearray()

    def put(self, value, count):
        self.acc |= (value & ((1 << count) - 1)) << self.n
        self.n += count
        while self.n >= 32:
            self.out += struct.pack('<I', self.acc & 0xFFFFFFFF)
            self.acc >>= 32
            self.n -= 32

    def finish(self):
        if self.n:
            self.out += struct.pack('<I', self.acc & 0xFFFFFFFF)
        return bytes(self.out)


def bit_length(x):
    return x.bit_length()


class FastBucketModel(BucketModelEnc):
    """The bucket model mirror with its total kept as it goes (same coding as the base class)."""

    def __init__(self, b):
        super().__init__(b)
        self.where = {}

    def encode(self, enc, symbol):
        counts = self.counts
        if not hasattr(self, 'total_'):
            self.total_ = sum(counts)
        if self.total_ >= 0x4000:
            self._rescale()
            self.total_ = sum(counts)
            self.where = {self.syms[s]: s for s in range(1, self.top + 1)}
        slot = self.where.get(symbol)
        s = slot if slot is not None else 0
        enc.encode(sum(counts[:s]), counts[s], self.total_)
        counts[s] += 1
        self.total_ += 1
        if slot is not None:
            return False
        self.top += 1
        counts[self.top] += 2
        self.total_ += 2
        self.syms[self.top] = symbol
        self.where[symbol] = self.top
        if self.top == self.limit:
            self.total_ -= counts[0]
            counts[0] = 0
        return True


class Coder:
    def __init__(self, version):
        self.v1 = version == 1
        self.enc = RangeEncoder() if self.v1 else ArithEncoder()

    def model(self, largest):
        return EscapeModelEnc(largest, largest + 1) if self.v1 else FastBucketModel(largest + 1)

    def contexts(self, qm):
        k = 1 + bit_length(qm)
        return k if self.v1 else min(k, 16)

    def context(self, c):
        k = bit_length(c >> 2)
        return k if self.v1 else min(k, 15)

    def symbol(self, model, value, fresh):
        if model.encode(self.enc, value):
            fresh(value)


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def encode_low(coder, raw, band):
    h, w = len(band), len(band[0])
    flat = [v for row in band for v in row]
    if all(v == flat[0] for v in flat):
        raw.put(1, 1)
        raw.put(flat[0], 16)
        return 0
    raw.put(0, 1)
    res = []
    for y in range(h):
        for x in range(w):
            if y == 0 and x == 0:
                continue
            if y == 0:
                pred = band[0][x - 1]
            elif x == 0:
                pred = band[y - 1][0]
            else:
                p = band[y][x - 1] + band[y - 1][x]
                pred = int(p / 2)   # cut toward zero
            res.append(band[y][x] - pred)
    m = max(abs(r) for r in res)
    raw.put(m, 16)
    raw.put(band[0][0], 16)
    model = coder.model(m)
    for r in res:
        coder.symbol(model, abs(r), lambda v: coder.enc.uniform(v, m + 1))
        if r:
            raw.put(1 if r < 0 else 0, 1)
    return 6 * (m + 10)


RUN_CODES = [(1024, 63), (512, 62), (256, 61), (128, 60)]
ZERO_CODES = [(3074, 255), (2050, 254), (1026, 253), (514, 252)]


def encode_high(coder, raw, band, q, coded=False):
    """band: quantised symbols (signed ints). Returns the model bytes it needs."""
    h, w = len(band), len(band[0])
    flat = [v for row in band for v in row]
    raw.put(q, 16)
    if not coded and all(v == flat[0] for v in flat):
        raw.put(1, 1)
        raw.put(flat[0], 16)
        return 0
    raw.put(0, 1)
    m = max(abs(v) for v in flat)
    raw.put(m, 16)
    k_count = coder.contexts(q * m)
    models = [coder.model(m) for _ in range(k_count)]
    runs, zeros = coder.model(63), coder.model(255)
    deq = [s16(q * v) for v in flat]
    n = len(flat)

    def sign(v):
        if v:
            raw.put(1 if v < 0 else 0, 1)

    coder.enc.uniform(abs(flat[0]), m + 1)
    sign(flat[0])

    def context(i):
        x, y = i % w, i // w
        if y == 0:
            return (abs(deq[max(i - 3, 0)]) + abs(deq[max(i - 2, 0)]) + 2 * abs(deq[i - 1]))
        a = abs(deq[i - w])
        al = abs(deq[i - w - 1]) if x > 0 else a
        left = abs(deq[i - 1]) if x > 0 else a
        ar = abs(deq[i - w + 1]) if x < w - 1 else left
        return al + a + ar + left

    # where each zero run of 3 or more starts
    p = 1
    while p < n:
        # coded coefficients up to the next run of >= 3 zeros (or the end)
        i = p
        while i < n:
            if flat[i] == 0:
                j = i
                while j < n and flat[j] == 0:
                    j += 1
                if j - i >= 3:
                    break
                i = j
            else:
                i += 1
        d = i - p
        if d >= 128:
            d, dcode = next((v, c) for v, c in RUN_CODES if v <= d)
        else:
            d = min(d, 59)
            dcode = d
        z = 0
        if p + d == i:
            j = i
            while j < n and flat[j] == 0:
                j += 1
            z = j - i
        if z < 3:
            z, zcode = 0, 0
        elif z <= 253:
            zcode = z - 2
        elif z >= 514:
            z, zcode = next((v, c) for v, c in ZERO_CODES if v <= z)
        else:
            z, zcode = 253, 251
        coder.symbol(runs, dcode, lambda v: raw.put(v, 6))
        coder.symbol(zeros, zcode, lambda v: raw.put(v, 8))
        for t in range(p, p + d):
            k = coder.context(context(t))
            assert k < k_count
            coder.symbol(models[k], abs(flat[t]), lambda v: coder.enc.uniform(v, m + 1))
            sign(flat[t])
        p += d + z
    return k_count * 6 * (m + 10) + 6 * (64 + 10) + 6 * (256 + 10)


def encode_plane(version, plane, wp, hp, steps):
    """plane: rows of samples. steps(level) -> quantiser step of that level's detail bands."""
    coder = Coder(version)
    raw = RawBits()
    ll, bands = forward(plane, wp, hp)
    ll = [[int(round(v)) for v in row] for row in ll]
    need = encode_low(coder, raw, ll)
    level1_rows = {}
    for level in (4, 3, 2, 1):
        q = steps(level)
        quantised = []
        for band in bands[level]:
            qb = [[int(round(v / q)) for v in row] for row in band]
            need = max(need, encode_high(coder, raw, qb, q))
            quantised.append(qb)
        if level == 1:
            level1_rows = quantised
    # row flags: a plane row whose level-1 high half is all zero
    hl, lh, hh = level1_rows
    flags = []
    for r in range(hp):
        src = hl[r // 2] if r % 2 == 0 else hh[r // 2]
        flags.append(0 if all(v == 0 for v in src) else 1)
    n0 = flags.count(0)
    coder.enc.uniform(n0, hp + 1)
    for f in flags:
        if f == 0:
            coder.enc.encode(0, n0, hp)
        else:
            coder.enc.encode(n0, hp - n0, hp)
    coded = coder.enc.finish()
    bits = raw.finish()
    return struct.pack('<II', len(coded), len(bits)) + coded + bits, need


def pad(v):
    return (v + 15) // 16 * 16


def encode_texture(width, height, rgba, flags, quality=1.0):
    """rgba: bytes of width * height * 4. Returns the stored image bytes."""
    if width * height <= 256:
        if flags & ALPHA:
            return bytes(rgba)
        return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)
    wp, hp = pad(width), pad(height)
    count = 4 if flags & ALPHA else 3
    planes = [[[0.0] * wp for _ in range(hp)] for _ in range(4)]
    for y in range(hp):
        sy = min(y, height - 1)
        for x in range(wp):
            sx = min(x, width - 1)
            r, g, b, a = rgba[4 * (sy * width + sx):4 * (sy * width + sx) + 4]
            if flags & DIRECT:
                vals = (4 * r, 4 * g, 4 * b, 4 * a)
            else:
                vals = ((r + 2 * g + b) >> 2, r - g, b - g, a)
            for k in range(4):
                planes[k][y][x] = float(vals[k])
    version = 1 if flags & CODER1 else 0
    scale = 4.0 if flags & DIRECT else 1.0

    def steps(level):
        return max(1, int(round(quality * scale * (3.0 if level == 1 else 2.0 if level == 2 else 1.0))))
    sections = []
    need = 0
    for k in range(count):
        data, n = encode_plane(version, planes[k], wp, hp, steps)
        sections.append(data)
        need = max(need, n)
    s = (hp + 7) // 8 * 8 + max(2 * wp * hp, need)
    return struct.pack('<I', s) + b''.join(sections)


# ----------------------------------------------------------------------------------------------
# Test images

def image(kind, w, h, rnd):
    px = bytearray()
    for y in range(h):
        for x in range(w):
            if kind == 'gradient':
                p = (x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), (x + y) * 255 // max(w + h - 2, 1), 255)
            elif kind == 'checker':
                c = 220 if ((x // 8) + (y // 8)) % 2 else 30
                p = (c, 255 - c, c // 2, 255)
            elif kind == 'alpha':
                p = (120 + (x % 7) * 3, 60 + y * 2 % 120, 200, (x * 255 // max(w - 1, 1)))
            elif kind == 'photo':
                v = 128 + 60 * math.sin(x / 9.0) * math.cos(y / 13.0) + rnd.uniform(-6, 6)
                p = (int(v), int(v * 0.8), int(255 - v), 255)
            elif kind == 'noise':
                p = (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), 255)
            elif kind == 'flat':
                p = (77, 140, 9, 200)
            else:
                raise ValueError(kind)
            px += bytes(max(0, min(255, int(c))) for c in p)
    return bytes(px)


FIXTURES = [
    # name, kind, width, height, flags
    ('gradient_v0', 'gradient', 48, 40, 0),
    ('gradient_v1', 'gradient', 48, 40, CODER1),
    ('checker_v0', 'checker', 64, 32, 0),
    ('checker_v1', 'checker', 64, 32, CODER1),
    ('alpha_v0', 'alpha', 40, 24, ALPHA),
    ('alpha_v1', 'alpha', 40, 24, ALPHA | CODER1),
    ('direct_v0', 'photo', 32, 48, DIRECT | ALPHA),
    ('direct_v1', 'photo', 32, 48, DIRECT | ALPHA | CODER1),
    ('direct3_v1', 'gradient', 32, 32, DIRECT | CODER1),
    ('photo_v0', 'photo', 96, 80, 0),
    ('photo_v1', 'photo', 96, 80, CODER1),
    ('odd_v1', 'gradient', 17, 16, CODER1),
    ('odd_v0', 'checker', 17, 16, 0),
    ('narrow_v1', 'photo', 16, 64, CODER1),
    ('flat_v0', 'flat', 32, 32, ALPHA),
    ('flat_v1', 'flat', 32, 32, ALPHA | CODER1),
    ('noise_v1', 'noise', 32, 32, CODER1),
    ('noise_v0', 'noise', 32, 32, 0),
    ('raw16', 'gradient', 16, 16, CODER1),
    ('raw16a', 'alpha', 16, 16, ALPHA),
]


def write_fixtures(directory):
    os.makedirs(directory, exist_ok=True)
    rnd = random.Random(43)
    index = []
    for name, kind, w, h, flags in FIXTURES:
        src = image(kind, w, h, rnd)
        stream = encode_texture(w, h, src, flags)
        with open(os.path.join(directory, name + '.rgba'), 'wb') as f:
            f.write(src)
        with open(os.path.join(directory, name + '.wt'), 'wb') as f:
            f.write(stream)
        index.append('%s %d %d %d' % (name, w, h, flags))
    with open(os.path.join(directory, 'index.txt'), 'w') as f:
        f.write('\n'.join(index) + '\n')


def band_vectors():
    """Single bands for the edge cases of runs, contexts and prediction: name -> (kind, w, h, q,
    rows of symbols); a low band's rows are its samples."""
    rnd = random.Random(9)
    v = {}
    # 130 coded coefficients (a run count of 128 then 2), then 253 zeros, then 514, then 3074 + 4
    seq = [rnd.choice((1, -1, 2, -3)) for _ in range(130)] + [0] * 253 + [5] + [0] * 514 + [-1] + [0] * 3078
    seq += [2] * (64 * 64 - len(seq))
    v['runs'] = ('high', 64, 64, 3, [seq[i * 64:(i + 1) * 64] for i in range(64)])
    v['column'] = ('high', 1, 16, 2, [[(i * 5) % 7 - 3] for i in range(16)])
    v['zero_m'] = ('high', 4, 4, 7, [[0] * 4 for _ in range(4)])
    v['const'] = ('high', 8, 2, 9, [[-4] * 8 for _ in range(2)])
    v['contexts'] = ('high', 16, 8, 40, [[rnd.randrange(-900, 900) if rnd.random() < 0.6 else 0 for _ in range(16)]
                                         for _ in range(8)])
    v['low'] = ('low', 2, 2, 0, [[0, 0], [-3, -1]])
    v['low_wide'] = ('low', 6, 3, 0, [[rnd.randrange(-2000, 2000) for _ in range(6)] for _ in range(3)])
    v['low_const'] = ('low', 3, 3, 0, [[-77] * 3 for _ in range(3)])
    return v


def write_bands(directory):
    os.makedirs(directory, exist_ok=True)
    index = []
    for name, (kind, w, h, q, rows) in band_vectors().items():
        for version in (0, 1):
            coder = Coder(version)
            raw = RawBits()
            if kind == 'low':
                encode_low(coder, raw, rows)
                expect = [x for row in rows for x in row]
            else:
                encode_high(coder, raw, rows, q, coded=(name == 'zero_m'))
                expect = [s16(q * x) for row in rows for x in row]
            coded = coder.enc.finish()
            bits = raw.finish()
            with open(os.path.join(directory, '%s_v%d.band' % (name, version)), 'wb') as f:
                f.write(struct.pack('<II', len(coded), len(bits)) + coded + bits)
            with open(os.path.join(directory, '%s_v%d.expect' % (name, version)), 'wb') as f:
                f.write(struct.pack('<%dh' % len(expect), *expect))
            index.append('%s_v%d %s %d %d %d' % (name, version, kind, version, w, h))
    with open(os.path.join(directory, 'index.txt'), 'w') as f:
        f.write('\n'.join(index) + '\n')


def write_bench(path):
    w = h = 1024
    rnd = random.Random(5)
    # Built at 256 x 256 and scaled up, with fine noise added per pixel: smooth areas, edges and
    # texture detail in the proportions of an ordinary colour map.
    base = image('photo', 256, 256, rnd)
    px = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            o = 4 * ((y // 4) * 256 + x // 4)
            n = rnd.randrange(-4, 5)
            i = 4 * (y * w + x)
            for k in range(3):
                px[i + k] = max(0, min(255, base[o + k] + n))
            px[i + 3] = 255
    with open(path, 'wb') as f:
        f.write(encode_texture(w, h, bytes(px), CODER1, quality=2.0))


def selftest():
    x = [random.uniform(-50, 50) for _ in range(32)]
    lo, hi = analyse97(x)
    assert len(lo) == 16 and len(hi) == 16
    rb = RawBits()
    rb.put(5, 3)
    rb.put(0xABCD, 16)
    assert rb.finish() == struct.pack('<I', 5 | (0xABCD << 3))
    print('ok')
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == 'selftest':
        return selftest()
    if len(argv) == 3 and argv[1] == 'fixtures':
        write_fixtures(argv[2])
        write_bands(os.path.join(argv[2], 'bands'))
        return 0
    if len(argv) == 3 and argv[1] == 'bench':
        write_bench(argv[2])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
