#!/usr/bin/env python3
"""The voice protocol's wire forms, written from the byte layouts alone: the voice packets'
variable-length integers, control frames and OCB2 over AES-128 (aes_peer.AES).

Reads one command a line on stdin and answers one line on stdout (hex in and out):
  varint VALUE              -> the varint's bytes (VALUE decimal, may be negative)
  readvarint HEX            -> "VALUE USED" for the varint at the start of HEX
  frame TYPE HEX            -> the control frame of a message
  ocbenc KEY NONCE PLAIN    -> "CIPHER TAG" (16-byte tag)
  ocbdec KEY NONCE CIPHER   -> "PLAIN TAG"
  ocbforge KEY NONCE        -> a 16-byte ciphertext whose last block decrypts to delta
  ocbvectors SEED           -> lines "KEY NONCE PLAIN CIPHER TAG" for plaintexts of 0..70 bytes
"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from aes_peer import AES  # noqa: E402

MASK64 = (1 << 64) - 1


def varint(value):
    v = value & MASK64
    out = bytearray()
    if v >> 63 and (~v & MASK64) < (1 << 32):
        v = ~v & MASK64
        if v <= 3:
            return bytes([0xFC | v])
        out.append(0xF8)
    if v < 0x80:
        out.append(v)
    elif v < 0x4000:
        out += bytes([0x80 | (v >> 8), v & 0xFF])
    elif v < 0x200000:
        out += bytes([0xC0 | (v >> 16), (v >> 8) & 0xFF, v & 0xFF])
    elif v < 0x10000000:
        out += bytes([0xE0 | (v >> 24)]) + (v & 0xFFFFFF).to_bytes(3, "big")
    elif v < (1 << 32):
        out += b"\xF0" + v.to_bytes(4, "big")
    else:
        out += b"\xF4" + v.to_bytes(8, "big")
    return bytes(out)


def read_varint(data, pos=0):
    """(value, next position); bytes past the end read as 0."""
    def byte(i):
        return data[i] if i < len(data) else 0

    def big(i, n):
        return int.from_bytes(bytes(byte(i + k) for k in range(n)), "big")

    f = byte(pos)
    if f < 0x80:
        return f, pos + 1
    if f < 0xC0:
        return ((f & 0x3F) << 8) | byte(pos + 1), pos + 2
    if f < 0xE0:
        return ((f & 0x1F) << 16) | big(pos + 1, 2), pos + 3
    if f < 0xF0:
        return ((f & 0x0F) << 24) | big(pos + 1, 3), pos + 4
    kind = f & 0xFC
    if kind == 0xF0:
        return big(pos + 1, 4), pos + 5
    if kind == 0xF4:
        return big(pos + 1, 8), pos + 9
    if kind == 0xF8:
        inner, nxt = read_varint(data, pos + 1)
        return ~inner & MASK64, nxt
    return ~(f & 3) & MASK64, pos + 1


def frame(kind, payload):
    return struct.pack(">HI", kind, len(payload)) + payload


def _xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def _double(block):
    n = int.from_bytes(block, "big")
    n <<= 1
    if n >> 128:
        n = (n & ((1 << 128) - 1)) ^ 0x87
    return n.to_bytes(16, "big")


def _triple(block):
    return _xor(block, _double(block))


def _length_block(r):
    return bytes(12) + struct.pack(">I", r * 8)


def ocb_encrypt(aes, nonce, plain):
    """OCB2.0: (ciphertext, full tag)."""
    delta = aes.encrypt_block(nonce)
    checksum = bytes(16)
    out = bytearray()
    pos = 0
    while len(plain) - pos > 16:
        delta = _double(delta)
        block = plain[pos:pos + 16]
        out += _xor(delta, aes.encrypt_block(_xor(block, delta)))
        checksum = _xor(checksum, block)
        pos += 16
    tail = plain[pos:]
    r = len(tail)
    delta = _double(delta)
    pad = aes.encrypt_block(_xor(_length_block(r), delta))
    out += _xor(tail, pad[:r])
    checksum = _xor(checksum, tail + pad[r:])
    delta = _triple(delta)
    return bytes(out), aes.encrypt_block(_xor(delta, checksum))


def ocb_decrypt(aes, nonce, cipher):
    delta = aes.encrypt_block(nonce)
    checksum = bytes(16)
    out = bytearray()
    pos = 0
    while len(cipher) - pos > 16:
        delta = _double(delta)
        block = _xor(delta, aes.decrypt_block(_xor(cipher[pos:pos + 16], delta)))
        out += block
        checksum = _xor(checksum, block)
        pos += 16
    tail = cipher[pos:]
    r = len(tail)
    delta = _double(delta)
    pad = aes.encrypt_block(_xor(_length_block(r), delta))
    last = _xor(tail + bytes(16 - r), pad)
    out += last[:r]
    checksum = _xor(checksum, last)
    delta = _triple(delta)
    return bytes(out), aes.encrypt_block(_xor(delta, checksum))


def answer(words):
    cmd = words[0]
    if cmd == "varint":
        return varint(int(words[1])).hex()
    if cmd == "readvarint":
        value, used = read_varint(bytes.fromhex(words[1]))
        return "%d %d" % (value, used)
    if cmd == "frame":
        return frame(int(words[1]), bytes.fromhex(words[2] if len(words) > 2 else "")).hex()
    if cmd in ("ocbenc", "ocbdec"):
        aes = AES(bytes.fromhex(words[1]))
        data = bytes.fromhex(words[3] if len(words) > 3 else "")
        fn = ocb_encrypt if cmd == "ocbenc" else ocb_decrypt
        out, tag = fn(aes, bytes.fromhex(words[2]), data)
        return "%s %s" % (out.hex() or "-", tag.hex())
    if cmd == "ocbforge":
        # A one-block ciphertext whose decryption gives T equal to delta.
        aes = AES(bytes.fromhex(words[1]))
        delta = _double(aes.encrypt_block(bytes.fromhex(words[2])))
        pad = aes.encrypt_block(_xor(_length_block(16), delta))
        return _xor(delta, pad).hex()
    if cmd == "ocbvectors":
        rng = random.Random(int(words[1]))
        lines = []
        for length in range(71):
            key = bytes(rng.getrandbits(8) for _ in range(16))
            nonce = bytes(rng.getrandbits(8) for _ in range(16))
            plain = bytes(rng.getrandbits(8) for _ in range(length))
            cipher, tag = ocb_encrypt(AES(key), nonce, plain)
            lines.append(" ".join([key.hex(), nonce.hex(), plain.hex() or "-", cipher.hex() or "-", tag.hex()]))
        return "\n".join(lines)
    return "error unknown command " + cmd


def main():
    for line in sys.stdin:
        words = [w if w != "-" else "" for w in line.split()]
        if words:
            print(answer(words), flush=True)


if __name__ == "__main__":
    main()
