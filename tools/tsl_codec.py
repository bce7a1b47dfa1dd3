#!/usr/bin/env python3
"""Test-only encoders for the kit's compressed tsl sections (types 1 and 2).

Written from the byte layouts alone: a range encoder and a bit arithmetic encoder, each driving a
mirror of its adaptive model, and an LZ77 writer that codes a section in three parts with their
parameter blocks. Nothing here is shared with the runtime's decoders.

  tsl_codec.py fixtures DIR   writes DIR/<name>.raw and DIR/<name>.t1 / .t2 for a set of contents
  tsl_codec.py selftest
"""
import os
import random
import struct
import sys

M32 = 0xFFFFFFFF


# ----------------------------------------------------------------------------------------------
# Range encoder: 31-bit low window, bytes carried one bit out of step with the decoder.

class RangeEncoder:
    TOP = 1 << 31
    BOTTOM = 1 << 23

    def __init__(self):
        self.low = 0
        self.range = self.TOP
        self.pending = None     # byte waiting for a possible carry
        self.follow = 0         # 0xFF bytes waiting behind it
        self.out = bytearray()
        self.first = True

    def _emit(self, b):
        if self.first:          # the window starts one byte late: the very first byte is implicit
            self.first = False
            assert b == 0
            return
        self.out.append(b & 0xFF)

    def _shift(self):
        while self.range <= self.BOTTOM:
            top = self.low >> 23
            if self.pending is None:
                self.pending = 0
            if top < 0xFF:
                self._emit(self.pending)
                for _ in range(self.follow):
                    self._emit(0xFF)
                self.follow = 0
                self.pending = top
            elif top >= 0x100:
                self._emit(self.pending + 1)
                for _ in range(self.follow):
                    self._emit(0x00)
                self.follow = 0
                self.pending = top & 0xFF
            else:
                self.follow += 1
            self.low = (self.low << 8) & (self.TOP - 1)
            self.range = (self.range << 8) & M32

    def encode(self, start, size, total):
        self._shift()
        r = self.range // total
        self.low += r * start
        if start + size < total:
            self.range = r * size
        else:
            self.range -= r * start

    def encode_shift(self, start, size, shift):
        self._shift()
        r = self.range >> shift
        self.low += r * start
        if start + size < (1 << shift):
            self.range = r * size
        else:
            self.range -= r * start

    def uniform(self, v, n):
        assert 0 <= v < n
        self.encode(v, 1, n)

    def finish(self):
        self._shift()
        value = (self.low >> 23) + 1          # a value inside [low, low + range), low bits zero
        if value >= 0x100:
            self._emit((0 if self.pending is None else self.pending) + 1)
            for _ in range(self.follow):
                self._emit(0x00)
        else:
            self._emit(0 if self.pending is None else self.pending)
            for _ in range(self.follow):
                self._emit(0xFF)
        self._emit(value & 0xFF)
        self.out += b'\0\0\0\0'               # the decoder's look-ahead
        return bytes(self.out)


class EscapeModelEnc:
    """Mirror of the escape model: same counts, tables and schedule as the decoder's."""

    def __init__(self, a, b):
        r = max(256, min(32 * a, 15160))
        self.rescale_limit = r
        il = 2 * a
        if il < 128:
            il = 128
        else:
            il = min(il, r // 2 - 32)
        self.interval_limit = il
        self.total = 4
        self.next_rebuild = 8
        self.interval = 4
        self.top = 0
        self.mark = 0
        self.limit = b
        self.counts = [0] * (b + 2)
        self.syms = [0] * (b + 2)
        self.counts[0] = 4
        self.cum = [0x8000, 0xC000]

    def _rescale(self):
        c = self.counts
        c[0] //= 2
        self.total = c[0]
        best, best_count = 0, 0
        i = 1
        while i <= self.top:
            stop = False
            while c[i] <= 1:
                if i >= self.top:
                    c[i] = 0
                    self.top -= 1
                    stop = True
                    break
                c[i], self.syms[i] = c[self.top], self.syms[self.top]
                c[self.top] = 0
                self.top -= 1
            if stop:
                break
            c[i] //= 2
            self.total += c[i]
            if c[i] > best_count:
                best, best_count = i, c[i]
            i += 1
        if best and self.top > 0 and best != self.top:
            t = self.top
            c[best], c[t] = c[t], c[best]
            self.syms[best], self.syms[t] = self.syms[t], self.syms[best]
        if self.top != self.limit and c[0] == 0:
            c[0] = 1
            self.total += 1

    def _rebuild(self):
        if self.next_rebuild >= self.rescale_limit:
            self._rescale()
        unit = 0x20000 // self.total
        cum = [0x8000]
        run = 0x8000
        for s in range(self.top + 1):
            run += unit * self.counts[s] // 8
            cum.append(run & 0xFFFF)
        cum[self.top + 1] = 0xC000
        self.cum = cum
        if 2 * self.interval <= self.interval_limit:
            self.interval *= 2
            self.next_rebuild = self.total + self.interval
        else:
            self.next_rebuild = self.total + self.interval_limit
        self.mark = self.top

    def encode(self, enc, symbol):
        """Codes symbol; returns True when it was new and its value must follow."""
        if self.total >= self.next_rebuild:
            self._rebuild()
        slot = None
        for s in range(1, self.top + 1):
            if self.syms[s] == symbol:
                slot = s
                break
        if slot is not None and slot <= self.mark:
            enc.encode_shift(self.cum[slot] - 0x8000, self.cum[slot + 1] - self.cum[slot], 14)
            self.counts[slot] += 1
            self.total += 1
            return False
        enc.encode_shift(0, self.cum[1] - self.cum[0], 14)
        self.counts[0] += 1
        self.total += 1
        if slot is not None:
            enc.encode_shift(1, 1, 1)
            enc.uniform(slot - self.mark - 1, self.top - self.mark)
            self.counts[slot] += 2
            self.total += 2
            return False
        if self.mark != self.top:
            enc.encode_shift(0, 1, 1)
        assert self.top < self.limit, 'alphabet larger than the escape limit'
        self.top += 1
        self.counts[self.top] += 2
        self.syms[self.top] = symbol
        self.total += 2
        if self.top == self.limit:
            self.total -= self.counts[0]
            self.counts[0] = 0
        return True


# ----------------------------------------------------------------------------------------------
# Bit arithmetic encoder: 31-bit registers, bits packed lowest first into little-endian words.

class ArithEncoder:
    HALF = 1 << 30
    QUARTER = 1 << 29

    def __init__(self):
        self.low = 0
        self.high = 0x7FFFFFFF
        self.follow = 0
        self.bits = []

    def _bit(self, b):
        self.bits.append(b)
        self.bits.extend([1 - b] * self.follow)
        self.follow = 0

    def encode(self, start, size, total):
        width = self.high - self.low + 1
        self.high = self.low - 1 + (start + size) * width // total
        self.low = self.low + start * width // total
        while True:
            if self.high < self.HALF:
                self._bit(0)
            elif self.low >= self.HALF:
                self._bit(1)
                self.low -= self.HALF
                self.high -= self.HALF
            elif self.low >= self.QUARTER and self.high < self.HALF + self.QUARTER:
                self.follow += 1
                self.low -= self.QUARTER
                self.high -= self.QUARTER
            else:
                break
            self.low = 2 * self.low
            self.high = 2 * self.high + 1

    def uniform(self, v, n):
        assert 0 <= v < n
        self.encode(v, 1, n)

    def finish(self):
        self.follow += 1
        self._bit(0 if self.low < self.QUARTER else 1)
        self.bits.extend([0] * 64)           # the decoder's look-ahead
        while len(self.bits) % 32:
            self.bits.append(0)
        out = bytearray()
        for w in range(0, len(self.bits), 32):
            word = 0
            for i, b in enumerate(self.bits[w:w + 32]):
                word |= b << i
            out += struct.pack('<I', word)
        return bytes(out)


def bucket_layout(n):
    if n < 6:
        return 0, 0
    best = None
    shift = 0
    while shift <= 15:
        w = 1 << shift
        k = min(-(-n // w), 16)
        tail = max(n - w * (k - 1), w)
        if best is None or tail < best[0]:
            best = (tail, shift)
        if w > n:
            break
        shift += 1
    return best[1], 15 << best[1]


class BucketModelEnc:
    """Mirror of the bucket model; only the counts matter to the coder, the sums are recomputed."""

    def __init__(self, b):
        self.limit = b
        self.counts = [0] * (b + 2)
        self.syms = [0] * (b + 2)
        self.top = 0
        self.shift, self.bucketed = bucket_layout(b + 1)
        self.counts[0] = 3

    def _bucket(self, s):
        return s >> self.shift if s < self.bucketed else 15

    def _rescale(self):
        self.shift, self.bucketed = bucket_layout(self.top + 1)
        c = self.counts
        c[0] //= 2
        best, best_count = 0, 0
        i = 1
        while i <= self.top:
            stop = False
            while c[i] < 2:
                if i >= self.top:
                    c[i] = 0
                    self.top -= 1
                    stop = True
                    break
                c[i], self.syms[i] = c[self.top], self.syms[self.top]
                c[self.top] = 0
                self.top -= 1
            if stop:
                break
            c[i] //= 2
            if c[i] > best_count:
                best, best_count = i, c[i]
            i += 1
        if best:
            if self.top >= self.bucketed:
                e = self.bucketed
            else:
                e = (self.top >> self.shift) << self.shift
            e = e or 1
            if e != best:
                c[best], c[e] = c[e], c[best]
                self.syms[best], self.syms[e] = self.syms[e], self.syms[best]
        if self.top != self.limit and c[0] == 0:
            c[0] = 2

    def encode(self, enc, symbol):
        if sum(self.counts) >= 0x4000:
            self._rescale()
        total = sum(self.counts)
        slot = None
        for s in range(1, self.top + 1):
            if self.syms[s] == symbol:
                slot = s
                break
        s = slot if slot is not None else 0
        enc.encode(sum(self.counts[:s]), self.counts[s], total)
        self.counts[s] += 1
        if slot is not None:
            return False
        assert self.top < self.limit, 'alphabet larger than the escape limit'
        self.top += 1
        self.counts[self.top] += 2
        self.syms[self.top] = symbol
        if self.top == self.limit:
            self.counts[0] = 0
        return True


# ----------------------------------------------------------------------------------------------
# LZ77 section writer.

LONG_LENGTHS = {128: 61, 192: 62, 256: 63, 512: 64}


def tokens(data, start, end, bound, min_match=3, literal_only=False):
    """Greedy parse of data[start:end]: (0, byte) literals and (length symbol, distance) matches
    reaching only inside the part and at most bound + 1 back."""
    out = []
    heads = {}
    p = start
    while p < end:
        best_n, best_d = 0, 0
        if not literal_only and p + 2 <= end:
            key = bytes(data[p:p + 2])
            for q in reversed(heads.get(key, [])[-16:]):
                d = p - q
                if d - 1 > bound or d > p - start:
                    continue
                n = 0
                limit = min(end - p, 512)
                while n < limit and data[q + n] == data[p + n]:
                    n += 1
                if n > best_n:
                    best_n, best_d = n, d
        n = 0
        if best_n >= 512:
            n = 512
        elif best_n >= 256:
            n = 256
        elif best_n >= 192:
            n = 192
        elif best_n >= 128:
            n = 128
        elif best_n >= max(min_match, 2):
            n = min(best_n, 61)
        if n:
            out.append((LONG_LENGTHS.get(n, n - 1), best_d))
        else:
            out.append((0, data[p]))
            n = 1
        for i in range(p, p + n):
            if i + 2 <= end:
                heads.setdefault(bytes(data[i:i + 2]), []).append(i)
        p += n
    return out


def length_of(sym):
    return sym + 1 if sym <= 60 else {61: 128, 62: 192, 63: 256, 64: 512}[sym]


def param_block(kind, L, B, lit_limit, high_limit, len_limits, big):
    w0 = (L & 0x1FF) | (B << 9)
    if kind == 1:
        w1 = (lit_limit & 0x1FF) | (high_limit << 9)
    else:
        w1 = (lit_limit & 0x1FF) | ((high_limit - 1) << 19)
    w2 = (len_limits[0] << 24) | (len_limits[1] << 16) | (len_limits[2] << 8) | len_limits[3]
    return struct.pack('>III' if big else '<III', w0, w1 & M32, w2)


def squeeze(kind, data, split16, split8, big=False, bound=None, min_match=3, literal_only=False):
    """Codes data as compression type kind (1 or 2) in three parts; big: file byte order differs."""
    data = bytes(data)
    ends = [split16, split8, len(data)]
    if kind == 1:
        B = 65536 if bound is None else bound
        high_limit = (B >> 2) + 1
        enc = ArithEncoder()
    else:
        B = 0x3FFFF if bound is None else bound
        high_limit = (B >> 10) + 1
        enc = RangeEncoder()
    part_tokens = []
    start = 0
    for end in ends:
        part_tokens.append(tokens(data, start, end, B, min_match, literal_only))
        start = end
    return code_tokens(kind, part_tokens, big, bound)


def code_tokens(kind, part_tokens, big=False, bound=None):
    """Codes three parts' token lists as they stand (damaged ones too, for the decoder's checks)."""
    if kind == 1:
        B = 65536 if bound is None else bound
        high_limit = (B >> 2) + 1
        enc = ArithEncoder()
    else:
        B = 0x3FFFF if bound is None else bound
        high_limit = (B >> 10) + 1
        enc = RangeEncoder()
    blocks = b''.join(param_block(kind, 256, B, 256, high_limit, [65, 65, 65, 65], big) for _ in range(3))
    p = 0
    for toks in part_tokens:
        if kind == 1:
            lit = [BucketModelEnc(256)]
            lens = [BucketModelEnc(65) for _ in range(65)]
            low = BucketModelEnc(min(B, 4))
            high = BucketModelEnc(high_limit)
        else:
            lit = [EscapeModelEnc(255, 256) for _ in range(4)]
            lens = [EscapeModelEnc(64, 65) for _ in range(65)]
            low = EscapeModelEnc(min(B + 1, 4) - 1, min(B + 1, 4))
            high = EscapeModelEnc(B >> 10, high_limit)
            mid_size = min((B >> 2) + 1, 256)
            mids = {}
        prev = 0
        produced = 0
        for sym, arg in toks:
            if lens[prev].encode(enc, sym):
                enc.uniform(sym, 65)
            prev = sym
            if sym == 0:
                m = lit[0] if kind == 1 else lit[p % 4]
                if m.encode(enc, arg):
                    enc.uniform(arg, 256)
                p += 1
                produced += 1
                continue
            n = length_of(sym)
            v = arg - 1
            bnd = min(produced, B)
            if kind == 1:
                lo, hi = v & 3, v >> 2
                if low.encode(enc, lo):
                    enc.uniform(lo, min(B, 4))
                if high.encode(enc, hi):
                    enc.uniform(hi, (bnd >> 2) + 1)
            else:
                lo, mi, hi = v & 3, (v >> 2) & 0xFF, v >> 10
                if low.encode(enc, lo):
                    enc.uniform(lo, min(B + 1, 4))
                if high.encode(enc, hi):
                    enc.uniform(hi, (bnd >> 10) + 1)
                if hi not in mids:
                    mids[hi] = EscapeModelEnc(mid_size - 1, mid_size)
                if mids[hi].encode(enc, mi):
                    enc.uniform(mi, (bnd >> 2) + 1 if bnd < 1024 else 256)
            produced += n
            p += n
    stream = enc.finish()
    if kind == 1 and big:
        stream = b''.join(stream[i:i + 4][::-1] for i in range(0, len(stream), 4))
    return blocks + stream


# ----------------------------------------------------------------------------------------------
# Reference expansion of a token list, to check the parser itself.

def expand(toks, out):
    for sym, arg in toks:
        if sym == 0:
            out.append(arg)
        else:
            for _ in range(length_of(sym)):
                out.append(out[-arg])


def contents():
    """Named test contents with their split points (first 16-bit, first 8-bit offsets)."""
    rnd = random.Random(7)
    items = {}
    floats = b''.join(struct.pack('<f', (i % 37) * 0.25) for i in range(600))
    shorts = b''.join(struct.pack('<H', (i * 7) % 300) for i in range(500))
    text = b'bone_%03d pelvis spine neck head ' * 40
    items['mixed'] = (floats + shorts + text, len(floats), len(floats) + len(shorts))
    items['empty_first'] = (shorts + text, 0, len(shorts))
    items['empty_middle'] = (floats + text, len(floats), len(floats))
    items['runs'] = (b'\0' * 3000 + b'A' * 700 + bytes(range(256)) * 3, 1200, 2400)
    items['noise'] = (bytes(rnd.randrange(256) for _ in range(5000)), 2000, 3000)
    # Many distinct long-range repeats: high offsets, rescales and alphabets that fill up.
    words = [bytes(rnd.randrange(97, 123) for _ in range(rnd.randrange(3, 12))) for _ in range(400)]
    prose = b' '.join(rnd.choice(words) for _ in range(12000))
    items['prose'] = (prose, 8 * (len(prose) // 24), 2 * (len(prose) // 3))
    items['tiny'] = (b'ab', 0, 0)
    items['one'] = (b'\x05', 0, 1)
    items['nothing'] = (b'', 0, 0)
    return items


def write_fixtures(directory):
    os.makedirs(directory, exist_ok=True)
    index = []
    for name, (data, s16, s8) in contents().items():
        with open(os.path.join(directory, name + '.raw'), 'wb') as f:
            f.write(data)
        for kind in (1, 2):
            for big in (False, True):
                stream = squeeze(kind, data, s16, s8, big)
                suffix = '.t%d%s' % (kind, 'b' if big else '')
                with open(os.path.join(directory, name + suffix), 'wb') as f:
                    f.write(stream)
        index.append('%s %d %d %d' % (name, s16, s8, len(data)))
    # Small bounds and literal-only streams reach the narrow alphabets.
    data, s16, s8 = contents()['runs']
    for kind, bound in ((1, 4), (1, 9), (2, 0), (2, 3), (2, 1500)):
        name = 'bound%d_%d' % (kind, bound)
        with open(os.path.join(directory, name + '.raw'), 'wb') as f:
            f.write(data)
        with open(os.path.join(directory, name + '.t%d' % kind), 'wb') as f:
            f.write(squeeze(kind, data, s16, s8, bound=bound))
        index.append('%s %d %d %d' % (name, s16, s8, len(data)))
    # Damaged token lists, each with its expanded size: a match reaching before the destination,
    # a match running past its part's end.
    damaged = {
        'reach_back': ([[(0, 65), (2, 2)], [], []], 4, 4, 4),
        'past_part': ([[(0, 65), (8, 1)], [], [(0, 66)]], 4, 4, 5),
        'far_reach': ([[], [], [(0, 1), (0, 2), (0, 3), (3, 4)]], 0, 0, 7),
    }
    for name, (toks, s16, s8, size) in damaged.items():
        for kind in (1, 2):
            with open(os.path.join(directory, name + '.t%d' % kind), 'wb') as f:
                f.write(code_tokens(kind, toks))
        with open(os.path.join(directory, name + '.bad'), 'w') as f:
            f.write('%d %d %d\n' % (s16, s8, size))
    with open(os.path.join(directory, 'index.txt'), 'w') as f:
        f.write('\n'.join(index) + '\n')


def selftest():
    for name, (data, s16, s8) in contents().items():
        start = 0
        out = bytearray()
        for end in (s16, s8, len(data)):
            expand(tokens(data, start, end, 0x3FFFF), out)
            start = end
        assert bytes(out) == data, name
    print('ok')
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == 'selftest':
        return selftest()
    if len(argv) == 3 and argv[1] == 'fixtures':
        write_fixtures(argv[2])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
