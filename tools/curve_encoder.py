#!/usr/bin/env python3
"""Curve encoder for tests: float knots and controls into bare curve format records.

Written from the record layouts (8-byte pointers, packed), apart from the runtime's decoder. For
each of the 19 storage formats it writes one record, its arrays and what a decoder must give back:
the knot times and the controls, knot after knot.

Output (little-endian): b"CURV", u32 case count, then per case
  u32 format, u32 dimension, u32 knot count, u32 has times, u32 record size, u32 array count,
  record bytes, per array (u32 pointer offset in the record, u32 byte length, bytes),
  knot count f32 times, knot count * dimension f32 controls.
"""
import math
import struct
import sys

NAMES = ['DaKeyframes32f', 'DaK32fC32f', 'DaIdentity', 'DaConstant32f', 'D3Constant32f', 'D4Constant32f',
         'DaK16uC16u', 'DaK8uC8u', 'D4nK16uC15u', 'D4nK8uC7u', 'D3K16uC16u', 'D3K8uC8u', 'D9I1K16uC16u',
         'D9I3K16uC16u', 'D9I1K8uC8u', 'D9I3K8uC8u', 'D3I1K32fC32f', 'D3I1K16uC16u', 'D3I1K8uC8u']
F = {name: i for i, name in enumerate(NAMES)}

QUAT_ROWS = [(1.4142135, -0.70710677), (0.70710677, -0.35355338), (0.35355338, -0.53033006),
             (0.35355338, -0.17677669), (0.35355338, 0.17677669), (0.17677669, -0.17677669),
             (0.17677669, -0.088388346), (0.17677669, 0.0)]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def trunc_scale(scale):
    bits = struct.unpack('<I', struct.pack('<f', scale))[0]
    assert bits & 0xFFFF == 0
    return bits >> 16


class Case:
    def __init__(self, fmt, dimension, size):
        self.fmt, self.dimension = F[fmt], dimension
        self.record = bytearray(size)
        self.record[0] = self.fmt
        self.record[1] = 1  # linear
        self.arrays = []
        self.times = []
        self.controls = []
        self.has_times = True

    def put(self, offset, fmt, *values):
        struct.pack_into('<' + fmt, self.record, offset, *values)

    def array(self, count_offset, fmt, values):
        self.put(count_offset, 'i', len(values))
        data = struct.pack('<%d%s' % (len(values), fmt), *values)
        self.arrays.append((count_offset + 4, data))

    def knot_times(self, steps, scale):
        r = f32(1.0 / scale)
        self.times = [f32(f32(float(q)) * r) for q in steps]

    def serialise(self):
        out = struct.pack('<6I', self.fmt, self.dimension, len(self.times), int(self.has_times), len(self.record),
                          len(self.arrays))
        out += bytes(self.record)
        for offset, data in self.arrays:
            out += struct.pack('<2I', offset, len(data)) + data
        out += struct.pack('<%df' % len(self.times), *self.times)
        out += struct.pack('<%df' % len(self.controls), *self.controls)
        return out


def quantise(values, levels):
    lo, hi = min(values), max(values)
    scale = f32((hi - lo) / levels) if hi > lo else 1.0
    stored = [max(0, min(levels, round((v - lo) / scale))) for v in values]
    return f32(scale), f32(lo), stored


def cases():
    steps = [0, 7, 15, 30]
    scale = 30.0
    out = []

    c = Case('DaKeyframes32f', 2, 16)
    frames = [0.5, -1.0, 2.0, 3.5, -4.25, 5.0]
    c.put(2, 'h', 2)
    c.array(4, 'f', frames)
    c.times, c.controls, c.has_times = [0.0] * 3, frames, False
    out.append(c)

    c = Case('DaK32fC32f', 2, 28)
    knots = [0.0, 0.25, 0.5, 1.0]
    ctl = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0]
    c.array(4, 'f', knots)
    c.array(16, 'f', ctl)
    c.times, c.controls = knots, ctl
    out.append(c)

    for name, dim in (('DaK16uC16u', 2), ('DaK8uC8u', 2)):
        levels = 65535 if '16' in name else 255
        c = Case(name, dim, 28)
        raw = [[-1.0, 3.0], [0.5, 2.0], [1.5, -2.0], [2.0, 0.25]]
        so, stored = [], []
        per = []
        for d in range(dim):
            s, o, st = quantise([r[d] for r in raw], levels)
            per.append((s, o, st))
        so = [p[0] for p in per] + [p[1] for p in per]
        c.put(2, 'H', trunc_scale(scale))
        c.array(4, 'f', so)
        vals = list(steps)
        for k in range(len(steps)):
            for d in range(dim):
                vals.append(per[d][2][k])
                c.controls.append(f32(f32(float(per[d][2][k]) * per[d][0]) + per[d][1]))
        c.array(16, 'H' if levels == 65535 else 'B', vals)
        c.knot_times(steps, scale)
        out.append(c)

    for name in ('D4nK16uC15u', 'D4nK8uC7u'):
        wide = '16' in name
        mag, flag = (32767, 0x8000) if wide else (127, 0x80)
        unit = f32(1.0 / 32767) if wide else f32(1.0 / 127)
        # rows: x 3, y 0, z 11 (mirror of 3), w 0
        rows = [3, 0, 11, 0]
        c = Case(name, 4, 20)
        c.put(2, 'H', rows[0] | rows[1] << 4 | rows[2] << 8 | rows[3] << 12)
        c.put(4, 'f', scale)
        quats = [(0.1, -0.2, 0.05, 0.97), (0.0, 0.6, -0.1, -0.79), (0.1, 0.9, 0.05, 0.3), (0.0, 0.0, 0.0, -1.0)]
        vals = list(steps)
        for q in quats:
            n = math.sqrt(sum(v * v for v in q))
            q = [v / n for v in q]
            o = max(range(4), key=lambda i: abs(q[i]))
            words, dec = [], [0.0] * 4
            for j in range(3):
                comp = (o + 1 + j) % 4
                r = rows[comp]
                s, off = QUAT_ROWS[r % 8]
                if r >= 8:
                    s, off = -s, -off
                cs = f32(f32(s) * unit)
                m = max(0, min(mag, round((q[comp] - off) / cs)))
                words.append(m)
                dec[comp] = f32(f32(m * cs) + f32(off))
            rest = 1.0 - (dec[0] ** 2 + dec[1] ** 2 + dec[2] ** 2 + dec[3] ** 2 - dec[o] ** 2)
            dec[o] = math.sqrt(max(rest, 0.0)) * (-1 if q[o] < 0 else 1)
            if q[o] < 0:
                words[0] |= flag
            if o & 2:
                words[1] |= flag
            if o & 1:
                words[2] |= flag
            vals += words
            c.controls += dec
        c.array(8, 'H' if wide else 'B', vals)
        c.knot_times(steps, scale)
        out.append(c)

    for name, per, dim in (('D3K16uC16u', 3, 3), ('D3K8uC8u', 3, 3), ('D9I3K16uC16u', 3, 9), ('D9I3K8uC8u', 3, 9),
                           ('D9I1K16uC16u', 1, 9), ('D9I1K8uC8u', 1, 9), ('D3I1K16uC16u', 1, 3),
                           ('D3I1K8uC8u', 1, 3), ('D3I1K32fC32f', 1, 3)):
        levels = 65535 if '16' in name else 255
        floats = '32f' in name
        i1 = per == 1
        d9i1 = name.startswith('D9I1')
        c = Case(name, dim, 24 if d9i1 else 40)
        raw = [[1.0, -2.0, 0.5], [1.5, -1.0, 0.25], [2.0, 0.0, 0.75], [0.5, 1.0, 1.0]]
        per_comp = [quantise([r[d] for r in raw], levels) for d in range(per)]
        if floats:
            per_comp = [(1.0, 0.0, [r[0] for r in raw])]
        if d9i1:
            c.put(2, 'H', trunc_scale(scale))
            c.put(4, 'f', per_comp[0][0])
            c.put(8, 'f', per_comp[0][1])
            count_at = 12
        else:
            if not floats:
                c.put(2, 'H', trunc_scale(scale))
            if i1 and not d9i1:
                line_s, line_o = [2.0, -1.0, 0.5], [10.0, 20.0, -30.0]
                sc = [f32(per_comp[0][0] * s) for s in line_s]
                of = [f32(o + s * per_comp[0][1]) for s, o in zip(line_s, line_o)]
            else:
                sc = [p[0] for p in per_comp]
                of = [p[1] for p in per_comp]
            c.put(4, '3f', *sc)
            c.put(16, '3f', *of)
            count_at = 28
        vals = list(steps)
        if floats:
            c.knot_times(steps, scale)
            vals = [f32(q / scale) for q in steps]
            c.times = list(vals)
        for k in range(len(steps)):
            stored = [per_comp[d][2][k] for d in range(per)]
            vals += stored
            if d9i1:
                s = f32(f32(float(stored[0]) * per_comp[0][0]) + per_comp[0][1])
                c.controls += [s, 0, 0, 0, s, 0, 0, 0, s]
            elif dim == 9:
                s = [f32(f32(float(stored[d]) * sc[d]) + of[d]) for d in range(3)]
                c.controls += [s[0], 0, 0, 0, s[1], 0, 0, 0, s[2]]
            elif i1:
                c.controls += [f32(f32(float(stored[0]) * sc[d]) + of[d]) for d in range(3)]
            else:
                c.controls += [f32(f32(float(stored[d]) * sc[d]) + of[d]) for d in range(3)]
        c.array(count_at, 'f' if floats else ('H' if levels == 65535 else 'B'), vals)
        if not floats:
            c.knot_times(steps, scale)
        out.append(c)

    c = Case('DaIdentity', 3, 4)
    c.put(2, 'h', 3)
    c.times, c.controls = [0.0], [7.0, 8.0, 9.0]  # the test's identity value
    out.append(c)
    c = Case('DaConstant32f', 3, 16)
    c.array(4, 'f', [1.5, -2.5, 3.5])
    c.times, c.controls = [0.0], [1.5, -2.5, 3.5]
    out.append(c)
    c = Case('D3Constant32f', 3, 16)
    c.put(4, '3f', 0.25, 0.5, 0.75)
    c.times, c.controls = [0.0], [0.25, 0.5, 0.75]
    out.append(c)
    c = Case('D4Constant32f', 4, 20)
    c.put(4, '4f', 0.0, 0.6, 0.0, 0.8)
    c.times, c.controls = [0.0], [0.0, 0.6, 0.0, 0.8]
    out.append(c)
    return out


def main():
    all_cases = cases()
    assert sorted(c.fmt for c in all_cases) == list(range(19))
    data = b'CURV' + struct.pack('<I', len(all_cases)) + b''.join(c.serialise() for c in all_cases)
    with open(sys.argv[1], 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
