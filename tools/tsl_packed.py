#!/usr/bin/env python3
"""Test-only writer of the kit's type 3 and 4 section codec: LZ77 tokens with recent offsets,
adaptive 15-bit models and two interleaved rANS states, coded backward per 64 KiB block.

Written from the stream description alone; nothing is shared with the runtime's decoder.

  tsl_packed.py fixtures DIR   writes DIR/<name>.raw, .t3, .t4 and hand-vector streams
"""
import os
import random
import struct
import sys

MAGIC = 0x75B1
BLOCK = 65536


class Model:
    def __init__(self, n):
        self.n = n
        if n == 300:
            self.cum = [i * 32732 // 264 if i <= 264 else 32732 + (i - 264) for i in range(301)]
        else:
            self.cum = [i * 32768 // n for i in range(n + 1)]
        self.inc = [1] * n
        self.countdown = 1024

    def take(self, s):
        c, f = self.cum[s], self.cum[s + 1] - self.cum[s]
        assert f > 0
        self.inc[s] += 31
        self.countdown -= 1
        if self.countdown == 0:
            self.countdown = 1024
            self.inc[s] += 1025 - self.n
            total = 0
            for i in range(self.n):
                total += self.inc[i]
                self.inc[i] = 1
                self.cum[i + 1] = self.cum[i + 1] + ((total - self.cum[i + 1]) >> 1)
        return c, f


class Writer:
    """Forward simulation of the decoder's state; collects rANS steps per block."""

    def __init__(self, size, check_room=True):
        self.size = size
        self.check_room = check_room
        self.out = bytearray()
        self.lit = [Model(300) for _ in range(4)]
        self.off = [Model(40) for _ in range(4)]
        self.bits = Model(21)
        self.recent = [1] * 8
        self.order = list(range(8))      # list position -> slot
        self.last = 1
        self.stream = bytearray(struct.pack('<H', MAGIC))

    def block_end(self):
        return min((len(self.out) // BLOCK + 1) * BLOCK, self.size)

    def stored(self, data):
        end = self.block_end()
        assert len(data) == end - len(self.out)
        self.stream += b'\0\0' + bytes(data)
        if len(data) % 2:
            self.stream += b'\0'
        self.out += data

    def compressed(self, toks):
        """toks: ('lit', byte) and ('match', length, offset); must fill at least to the block end."""
        end = self.block_end()
        steps = []      # ('sym', c, f) / ('raw', v, n) / ('word', w)

        def sym(model, s):
            c, f = model.take(s)
            steps.append(('sym', c, f))

        if not self.out and self.size:
            first = toks[0]
            assert first[0] == 'lit'
            steps.append(('raw', first[1], 8))
            self.out.append(first[1])
            toks = toks[1:]
        for t in toks:
            assert len(self.out) < end, 'token after the block end'
            at = len(self.out)
            if t[0] == 'lit':
                u = (t[1] - self.out[at - self.last]) & 0xFF
                sym(self.lit[at & 3], u)
                self.out.append(t[1])
                continue
            _, length, offset = t
            assert 2 <= length <= 8223 and 1 <= offset <= at
            assert not self.check_room or self.size - at >= (length + 7) // 8 * 8, 'room below 8-rounded length'
            if length <= 33:
                sym(self.lit[at & 3], length + 254)
            else:
                d = (length - 32).bit_length() - 1
                sym(self.lit[at & 3], 287 + d)
                steps.append(('raw', length - 32 - (1 << d), d))
            pos = None
            for j in range(8):
                if self.recent[self.order[j]] == offset:
                    pos = j
                    break
            if pos is not None:
                sym(self.off[at & 3], pos)
                slot = self.order.pop(pos)
                self.order.insert(0, slot)
            else:
                q, r = divmod(offset - 1, 32)
                i = (q + 1).bit_length() - 1
                v = q + 1 - (1 << i)
                sym(self.off[at & 3], r + 8)
                sym(self.bits, i)
                if i <= 15:
                    steps.append(('raw', v, i))
                else:
                    steps.append(('raw', v >> 16, i - 16))
                    steps.append(('word', v & 0xFFFF))
                s6, s7 = self.order[6], self.order[7]
                self.recent[s7] = self.recent[s6]
                self.recent[s6] = offset
            for k in range(length):
                self.out.append(self.out[at - offset + k])
            self.last = offset
        assert len(self.out) >= end, 'block not filled'
        self.stream += encode_block(steps)

    def finish(self):
        assert len(self.out) == self.size
        return bytes(self.stream)


def encode_block(steps):
    states = [65536, 65536]
    # state index of each step: steps alternate, direct words take none
    idx = []
    k = 0
    for s in steps:
        idx.append(None if s[0] == 'word' else k % 2)
        if s[0] != 'word':
            k += 1
    rev = []
    for s, which in zip(reversed(steps), reversed(idx)):
        if s[0] == 'word':
            rev.append(s[1])
            continue
        x = states[which]
        if s[0] == 'sym':
            _, c, f = s
            if x >= f << 17:
                rev.append(x & 0xFFFF)
                x >>= 16
            x = ((x // f) << 15) + (x % f) + c
        else:
            _, v, n = s
            if x >= 1 << (32 - n):
                rev.append(x & 0xFFFF)
                x >>= 16
            x = (x << n) | v
        assert 65536 <= x < 1 << 32
        states[which] = x
    header = state_header(states[0], states[1])
    words = header + rev[::-1]
    return b''.join(struct.pack('<H', w) for w in words)


def state_header(a, b):
    k = b.bit_length() - 17
    low = (b >> 16) - (1 << k)
    bword = b & 0xFFFF
    m = (a << k) | low
    if m < 1 << 28:
        h = (m << 4) | k
        words = [h >> 16, h & 0xFFFF, bword]
    elif m < 1 << 32:
        h = ((m >> 16) << 4) | k
        words = [h >> 16, h & 0xFFFF, m & 0xFFFF, bword]
    else:
        m = ((a >> 16) << k) | low
        if m < 1 << 28:
            h = (m << 4) | k
            words = [h >> 16, h & 0xFFFF, a & 0xFFFF, bword]
        else:
            h = ((m >> 16) << 4) | k
            words = [h >> 16, h & 0xFFFF, m & 0xFFFF, a & 0xFFFF, bword]
    assert words[0] != 0
    assert read_header(words) == (a, b), (a, b, words)
    return words


def read_header(w):
    h = (w[0] << 16) | w[1]
    k, l = h & 15, h >> 4
    if l < 65536:
        m, i = (l << 16) | w[2], 3
    else:
        m, i = l, 2
    a = m >> k
    if a < 65536:
        a = (a << 16) | w[i]
        i += 1
    b = (1 << (16 + k)) + ((m & ((1 << k) - 1)) << 16) + w[i]
    return a, b


def parse(data, start, end, size):
    """Greedy tokens for data[start:end] (the writer's output runs from its own start)."""
    toks = []
    heads = {}
    p = start
    recent = []
    while p < end:
        best = (0, 0)
        if p + 3 <= len(data):
            for q in reversed(heads.get(bytes(data[p:p + 3]), [])[-8:]):
                n = 0
                lim = min(len(data) - p, 8223)
                while n < lim and data[q + n] == data[p + n]:
                    n += 1
                if n > best[0]:
                    best = (n, p - q)
        for off in recent[-8:]:
            if off <= p:
                n = 0
                lim = min(len(data) - p, 8223)
                while n < lim and data[p - off + n] == data[p + n]:
                    n += 1
                if n >= 2 and n + 1 >= best[0]:
                    best = (n, off)
        n, off = best
        room = size - p
        while n >= 2 and (n + 7) // 8 * 8 > room:
            n -= 1
        if n >= 2 and (n >= 3 or off in recent[-8:]):
            toks.append(('match', n, off))
            recent.append(off)
        else:
            toks.append(('lit', data[p]))
            n = 1
        for i in range(p, p + n):
            if i + 3 <= len(data):
                heads.setdefault(bytes(data[i:i + 3]), []).append(i)
        p += n
    return toks


def pack(data, stored=()):
    """One stream for data; block numbers in stored are written as stored blocks."""
    data = bytes(data)
    w = Writer(len(data))
    block = 0
    while len(w.out) < len(data):
        start = len(w.out)
        end = w.block_end()
        if block in stored:
            w.stored(data[start:end])
        else:
            toks = parse(data[:], start, end, len(data)) if start else parse(data, 0, end, len(data))
            # parse works on absolute positions; cut the token list at the block end
            cut, p = [], start
            for t in toks:
                if p >= end:
                    break
                cut.append(t)
                p += 1 if t[0] == 'lit' else t[1]
            w.compressed(cut)
            if len(w.out) != p:
                raise AssertionError('parse and writer disagree')
        block += 1
    return w.finish()


def pack_type3(data, split16, split8, stored=()):
    return b''.join(pack(data[a:b], stored) for a, b in ((0, split16), (split16, split8), (split8, len(data))))


def hand_vectors():
    """Token-level streams for the edge cases, with their expected output."""
    out = {}

    def tokens_stream(size, blocks, check_room=True):
        w = Writer(size, check_room)
        for kind, arg in blocks:
            if kind == 'stored':
                w.stored(arg)
            else:
                w.compressed(arg)
        return w.finish(), bytes(w.out)

    out['empty'] = tokens_stream(0, [])
    # lengths 2, 33, 35 and offsets 1 and 32, recent offsets reused
    lit = [('lit', b) for b in b'0123456789abcdefghijklmnopqrstuvwxyzABCDEF']
    toks = lit + [('match', 2, 1), ('match', 33, 32), ('match', 35, 32), ('match', 5, 1), ('match', 4, 32),
                  ('lit', 7)]
    size = 42 + 2 + 33 + 35 + 5 + 4 + 1
    out['lengths'] = tokens_stream(size + 8, [('tokens', toks + [('lit', 1)] * 8)])
    # an odd stored block, then a compressed block starting past the first
    rnd = random.Random(3)
    first = bytes(rnd.randrange(256) for _ in range(BLOCK))
    out['stored_odd'] = tokens_stream(BLOCK + 7, [('stored', first), ('stored', b'1234567')])
    # a compressed block whose last match runs past the 64 KiB boundary
    toks = [('lit', 9)] + [('lit', (i * 7) & 0xFF) for i in range(BLOCK - 3)] + [('match', 20, 100)]
    more = [('lit', i & 0xFF) for i in range(22)]
    out['past_boundary'] = tokens_stream(BLOCK + 40, [('tokens', toks), ('tokens', more)])
    # a match of 3 starting 5 bytes before the end: refused (room 5 < 8); with 8 bytes left it is fine
    lits = [('lit', b) for b in b'abcdefgh']
    out['room5'] = tokens_stream(13, [('tokens', lits + [('match', 3, 1), ('lit', 1), ('lit', 2)])], False)
    out['room8'] = tokens_stream(16, [('tokens', lits + [('match', 3, 1)] + [('lit', 1)] * 5)])
    # wide copies: offsets 12, 16, 20 and 48, the last match ending where its room is just its
    # length rounded up to 8
    lits = [('lit', (i * 37 + 11) & 0xFF) for i in range(48)]
    toks = lits + [('match', 35, 20), ('match', 20, 12), ('match', 17, 16), ('match', 37, 48)]
    out['copies'] = tokens_stream(160, [('tokens', toks + [('lit', 1), ('lit', 2), ('lit', 3)])])
    # a new offset of 16 or more bits: 33 stored blocks, then a match reaching back over them
    big = bytes(rnd.randrange(256) for _ in range(33 * BLOCK))
    blocks = [('stored', big[i * BLOCK:(i + 1) * BLOCK]) for i in range(33)]
    blocks.append(('tokens', [('lit', 5), ('match', 40, (1 << 21) + 100), ('lit', 6)] + [('lit', 0)] * 8))
    out['far_offset'] = tokens_stream(33 * BLOCK + 50, blocks)
    return out


def contents():
    rnd = random.Random(11)
    words = [bytes(rnd.randrange(97, 123) for _ in range(rnd.randrange(3, 10))) for _ in range(300)]
    prose = b' '.join(rnd.choice(words) for _ in range(16000))
    floats = b''.join(struct.pack('<f', (i % 53) * 0.5) for i in range(2000))
    items = {
        'prose': (prose, 4 * (len(prose) // 12), len(prose) // 2),
        'mixed': (floats + prose[:3000], len(floats), len(floats) + 1000),
        'empty_middle': (floats[:400] + b'abcabcabcabc' * 20, 400, 400),
        'noise': (bytes(rnd.randrange(256) for _ in range(3000)), 1000, 2000),
        'tiny': (b'xy', 0, 1),
        'nothing': (b'', 0, 0),
    }
    return items


def write_fixtures(directory):
    os.makedirs(directory, exist_ok=True)
    index = []
    for name, (data, s16, s8) in contents().items():
        with open(os.path.join(directory, name + '.raw'), 'wb') as f:
            f.write(data)
        with open(os.path.join(directory, name + '.t3'), 'wb') as f:
            f.write(pack_type3(data, s16, s8))
        with open(os.path.join(directory, name + '.t4'), 'wb') as f:
            f.write(pack(data))
        index.append('%s %d %d %d' % (name, s16, s8, len(data)))
    data = contents()['prose'][0]
    with open(os.path.join(directory, 'prose_stored.t4'), 'wb') as f:
        f.write(pack(data, stored={0}))
    for name, (stream, expect) in hand_vectors().items():
        with open(os.path.join(directory, 'hand_' + name + '.t4'), 'wb') as f:
            f.write(stream)
        with open(os.path.join(directory, 'hand_' + name + '.raw'), 'wb') as f:
            f.write(expect)
    with open(os.path.join(directory, 'index.txt'), 'w') as f:
        f.write('\n'.join(index) + '\n')


def main(argv):
    if len(argv) == 3 and argv[1] == 'fixtures':
        write_fixtures(argv[2])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
