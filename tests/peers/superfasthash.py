"""SuperFastHash written from Paul Hsieh's published description (standard library only), the
independent twin of the client's: python3 superfasthash.py prints "hex-bytes hash" lines for a
fixed set of inputs (every tail length, bytes with the top bit set, long runs)."""
import random
import sys

M = 0xFFFFFFFF


def signed_byte(b):
    return b - 256 if b >= 128 else b


def superfasthash(data):
    if not data:
        return 0
    h = len(data)
    rem = len(data) % 4
    i = 0
    for _ in range(len(data) // 4):
        h = (h + (data[i] | data[i + 1] << 8)) & M
        tmp = (((data[i + 2] | data[i + 3] << 8) << 11) ^ h) & M
        h = ((h << 16) & M) ^ tmp
        i += 4
        h = (h + (h >> 11)) & M
    if rem == 3:
        h = (h + (data[i] | data[i + 1] << 8)) & M
        h ^= (h << 16) & M
        h ^= (signed_byte(data[i + 2]) << 18) & M
        h = (h + (h >> 11)) & M
    elif rem == 2:
        h = (h + (data[i] | data[i + 1] << 8)) & M
        h ^= (h << 11) & M
        h = (h + (h >> 17)) & M
    elif rem == 1:
        h = (h + signed_byte(data[i])) & M
        h ^= (h << 10) & M
        h = (h + (h >> 1)) & M
    h ^= (h << 3) & M
    h = (h + (h >> 5)) & M
    h ^= (h << 4) & M
    h = (h + (h >> 17)) & M
    h ^= (h << 25) & M
    h = (h + (h >> 6)) & M
    return h


def cases():
    out = [b"a", b"ab", b"abc", b"abcd", b"grass1", b"radclutter8", b"\xff", b"\x80\x81\xfe", b"\xff\xfe"]
    rng = random.Random(108)
    for n in range(1, 70):
        out.append(bytes(rng.randrange(256) for _ in range(n)))
    out.append(bytes(rng.randrange(256) for _ in range(1000)))
    return out


if __name__ == "__main__":
    for c in cases():
        sys.stdout.write("%s %d\n" % (c.hex(), superfasthash(c)))
