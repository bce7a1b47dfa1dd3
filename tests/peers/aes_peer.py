#!/usr/bin/env python3
"""Small AES (Rijndael, 128-bit blocks, 128/192/256-bit keys) and MD5 with a settable initial
state, for the archive peer. Standard library only; written from the published algorithms.

Run as a script for the self-test against the published test vectors.
"""

import hashlib
import struct
import sys


def _xtime(b):
    b <<= 1
    return (b ^ 0x11B) if b & 0x100 else b


def _gmul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a = _xtime(a)
        b >>= 1
    return r


def _make_sbox():
    # Multiplicative inverse in GF(2^8) followed by the affine map.
    inv = [0] * 256
    for x in range(1, 256):
        for y in range(1, 256):
            if _gmul(x, y) == 1:
                inv[x] = y
                break
    sbox = []
    for x in range(256):
        b = inv[x]
        s = b
        for i in range(1, 5):
            s ^= ((b << i) | (b >> (8 - i))) & 0xFF
        sbox.append(s ^ 0x63)
    inv_sbox = [0] * 256
    for i, s in enumerate(sbox):
        inv_sbox[s] = i
    return sbox, inv_sbox


SBOX, INV_SBOX = _make_sbox()
_MUL = {k: [_gmul(x, k) for x in range(256)] for k in (2, 3, 9, 11, 13, 14)}


class AES:
    """One key, both directions. Blocks are 16-byte bytes objects."""

    def __init__(self, key):
        if len(key) not in (16, 24, 32):
            raise ValueError("AES key must be 16, 24 or 32 bytes")
        self.nk = len(key) // 4
        self.nr = self.nk + 6
        self.w = self._expand(bytes(key))

    def _expand(self, key):
        nk, nr = self.nk, self.nr
        words = [list(key[4 * i:4 * i + 4]) for i in range(nk)]
        rcon = 1
        for i in range(nk, 4 * (nr + 1)):
            t = list(words[i - 1])
            if i % nk == 0:
                t = t[1:] + t[:1]
                t = [SBOX[b] for b in t]
                t[0] ^= rcon
                rcon = _xtime(rcon)
            elif nk > 6 and i % nk == 4:
                t = [SBOX[b] for b in t]
            words.append([a ^ b for a, b in zip(words[i - nk], t)])
        # Round keys as 16-byte lists in column order (state index = 4*col + row).
        return [sum(words[4 * r:4 * r + 4], []) for r in range(nr + 1)]

    @staticmethod
    def _add(s, k):
        return [a ^ b for a, b in zip(s, k)]

    @staticmethod
    def _shift(s, inverse):
        out = [0] * 16
        for c in range(4):
            for r in range(4):
                src = (c + r) % 4 if not inverse else (c - r) % 4
                out[4 * c + r] = s[4 * src + r]
        return out

    @staticmethod
    def _mix(s, m):
        out = []
        for c in range(4):
            col = s[4 * c:4 * c + 4]
            for r in range(4):
                v = 0
                for i in range(4):
                    k = m[(i - r) % 4]
                    v ^= col[i] if k == 1 else _MUL[k][col[i]]
                out.append(v)
        return out

    def encrypt_block(self, block):
        assert len(block) == 16
        s = self._add(list(block), self.w[0])
        for rnd in range(1, self.nr + 1):
            s = [SBOX[b] for b in s]
            s = self._shift(s, False)
            if rnd != self.nr:
                s = self._mix(s, (2, 3, 1, 1))
            s = self._add(s, self.w[rnd])
        return bytes(s)

    def decrypt_block(self, block):
        assert len(block) == 16
        s = self._add(list(block), self.w[self.nr])
        for rnd in range(self.nr - 1, -1, -1):
            s = self._shift(s, True)
            s = [INV_SBOX[b] for b in s]
            s = self._add(s, self.w[rnd])
            if rnd != 0:
                s = self._mix(s, (14, 11, 13, 9))
        return bytes(s)

    def ecb(self, data, decrypt=False):
        """Whole 16-byte blocks only; a trailing partial block is left out of the result."""
        f = self.decrypt_block if decrypt else self.encrypt_block
        return b"".join(f(data[i:i + 16]) for i in range(0, len(data) - len(data) % 16, 16))

    def cbc(self, data, iv, decrypt=False):
        out, prev = [], bytes(iv)
        for i in range(0, len(data) - len(data) % 16, 16):
            blk = data[i:i + 16]
            if decrypt:
                out.append(bytes(a ^ b for a, b in zip(self.decrypt_block(blk), prev)))
                prev = blk
            else:
                prev = self.encrypt_block(bytes(a ^ b for a, b in zip(blk, prev)))
                out.append(prev)
        return b"".join(out)


# MD5 (RFC 1321) with a settable initial state: the archive's own digest differs from MD5 only there.
MD5_INIT = (0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476)
_T = [int(abs(__import__("math").sin(i + 1)) * 2 ** 32) & 0xFFFFFFFF for i in range(64)]
_S = [7, 12, 17, 22] * 4 + [5, 9, 14, 20] * 4 + [4, 11, 16, 23] * 4 + [6, 10, 15, 21] * 4


def _rotl(x, n):
    x &= 0xFFFFFFFF
    return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF


def md5_compress(state, block):
    x = struct.unpack("<16I", block)
    a, b, c, d = state
    for i in range(64):
        if i < 16:
            f, g = (b & c) | (~b & d), i
        elif i < 32:
            f, g = (b & d) | (c & ~d), (5 * i + 1) % 16
        elif i < 48:
            f, g = b ^ c ^ d, (3 * i + 5) % 16
        else:
            f, g = c ^ (b | ~d), (7 * i) % 16
        a, b, c, d = d, (b + _rotl(a + f + _T[i] + x[g], _S[i])) & 0xFFFFFFFF, b, c
    return tuple((s + v) & 0xFFFFFFFF for s, v in zip(state, (a, b, c, d)))


class Digest:
    """hashlib-like MD5 whose initial four state words can be chosen."""

    def __init__(self, init=MD5_INIT):
        self.state = tuple(init)
        self.count = 0
        self.buf = b""

    def update(self, data):
        data = bytes(data)
        self.count += len(data)
        self.buf += data
        while len(self.buf) >= 64:
            self.state = md5_compress(self.state, self.buf[:64])
            self.buf = self.buf[64:]
        return self

    def digest(self):
        pad = b"\x80" + b"\0" * ((55 - self.count) % 64) + struct.pack("<Q", (self.count * 8) & (2 ** 64 - 1))
        st, buf = self.state, self.buf + pad
        for i in range(0, len(buf), 64):
            st = md5_compress(st, buf[i:i + 64])
        return struct.pack("<4I", *st)


def _selftest():
    h = bytes.fromhex
    fails = 0

    def check(what, got, want):
        nonlocal fails
        if got != want:
            fails += 1
            print("FAIL %s: got %s want %s" % (what, got.hex(), want.hex()))

    # FIPS-197 Appendix C: one block with each key length, both directions.
    pt = h("00112233445566778899aabbccddeeff")
    for bits, ct in ((128, "69c4e0d86a7b0430d8cdb78070b4c55a"),
                     (192, "dda97ca4864cdfe06eaf70a0ec0d7191"),
                     (256, "8ea2b7ca516745bfeafc49904b496089")):
        a = AES(bytes(range(bits // 8)))
        check("FIPS-197 C %d enc" % bits, a.encrypt_block(pt), h(ct))
        check("FIPS-197 C %d dec" % bits, a.decrypt_block(h(ct)), pt)

    # SP 800-38A F.1 (ECB) and F.2 (CBC), four blocks, both directions.
    pt4 = h("6bc1bee22e409f96e93d7e117393172a" "ae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52ef" "f69f2445df4f9b17ad2b417be66c3710")
    iv = h("000102030405060708090a0b0c0d0e0f")
    keys = {128: "2b7e151628aed2a6abf7158809cf4f3c",
            192: "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
            256: "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"}
    ecb = {128: "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4",
           192: "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
                "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e",
           256: "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
                "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"}
    cbc = {128: "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7",
           192: "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
                "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd",
           256: "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"}
    for bits, k in keys.items():
        a = AES(h(k))
        check("SP800-38A ECB-AES%d enc" % bits, a.ecb(pt4), h(ecb[bits]))
        check("SP800-38A ECB-AES%d dec" % bits, a.ecb(h(ecb[bits]), decrypt=True), pt4)
        check("SP800-38A CBC-AES%d enc" % bits, a.cbc(pt4, iv), h(cbc[bits]))
        check("SP800-38A CBC-AES%d dec" % bits, a.cbc(h(cbc[bits]), iv, decrypt=True), pt4)

    # A trailing partial block is not processed.
    check("partial block", AES(h(keys[256])).ecb(pt4[:25]), h(ecb[256])[:16])

    # RFC 1321 test suite, and agreement with hashlib at every padding boundary.
    for msg, want in ((b"", "d41d8cd98f00b204e9800998ecf8427e"),
                      (b"a", "0cc175b9c0f1b6a831c399e269772661"),
                      (b"abc", "900150983cd24fb0d6963f7d28e17f72"),
                      (b"message digest", "f96b697d7cb7938d525a2f31aaf161d0"),
                      (b"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"),
                      (b"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                       "57edf4a22be3c955ac49da2e2107b67a")):
        check("RFC 1321 %r" % msg[:16], Digest().update(msg).digest(), h(want))
    for n in (55, 56, 63, 64, 65, 119, 120, 128, 1000):
        data = bytes((i * 7 + 3) & 0xFF for i in range(n))
        d = Digest()
        for i in range(0, n, 13):
            d.update(data[i:i + 13])
        check("md5 len %d" % n, d.digest(), hashlib.md5(data).digest())

    print("aes_peer self-test: %d failed" % fails)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(_selftest())
