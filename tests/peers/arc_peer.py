#!/usr/bin/env python3
"""Independent peer for the ".vy7" resource archive: writes archives and reads/verifies them.

Written from the byte layout alone, never from our archive code, so that a mistake made the same
way on both sides can't pass. Standard library only (AES and the settable-state MD5 are in
aes_peer.py beside this file).

Layout: 24-byte header ("asrc", zero word, 16-byte archive digest over every byte from 24 to the
end), then entries: a 164-byte record (bytes 0..143 enciphered with the directory key) followed at
once by the entry's stored data. Text entries (every byte below 0x80) are padded with 0xFF to a
multiple of 16 and enciphered with a key that depends on the entry's length.

The constants the format leaves to the implementation form a Profile. How the entry value is mixed
into the key, the directory value and the sampling generator are the documented ones of the format
header; the key (VY7_ARCHIVE_KEY, 64 hexadecimal digits, as for the program) and the system digest's
four initial state words (VY7_ARCHIVE_DIGEST_INIT, "w0,w1,w2,w3" in hexadecimal) are given by the
caller, or by --key and --digest-init before the command.

Usage:
  arc_peer.py [--key HEX] [--digest-init W0,W1,W2,W3] COMMAND ...
  arc_peer.py write OUT.vy7 (--dir DIR | --entries FILE.json) [--seed N]
      FILE.json: [{"name": "...", "hex": "...", "text": "...", "enciphered": bool?, "seed": N?}, ...]
  arc_peer.py read ARCHIVE          JSON description of the header and every entry (data as hex)
  arc_peer.py verify ARCHIVE        like read, exit 1 and print the problems when any field is wrong
  arc_peer.py dump ARCHIVE DIR       DIR/manifest.txt ("index<TAB>length<TAB>stored<TAB>flags<TAB>name"
                                    a line) and DIR/<index>.bin; exit 1, problems on stderr, if any
  arc_peer.py digest FILE           system digest of the file's bytes from offset 24 on
  arc_peer.py normalise NAME...     the normalised names, one a line
  arc_peer.py selftest
"""

import json
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from aes_peer import AES, Digest  # noqa: E402

HEADER_SIZE = 24
RECORD_SIZE = 164
RECORD_CIPHERED = 144
NAME_SIZE = 128
MAGIC = b"asrc"
FLAG_ENCIPHERED = 1
DIR_VALUE = 0xD1C7A5E3
LCG = (214013, 2531011)


class Profile:
    """The implementation's own constants."""

    def __init__(self, key, digest_init, dir_value=DIR_VALUE, lcg=LCG):
        if len(key) != 32:
            raise ValueError("archive key must be 32 bytes")
        self.key = bytes(key)
        self.dir_value = dir_value
        self.digest_init = tuple(digest_init)
        self.lcg = lcg
        self._ciphers = {}

    @classmethod
    def from_env(cls):
        key, init = os.environ.get("VY7_ARCHIVE_KEY"), os.environ.get("VY7_ARCHIVE_DIGEST_INIT")
        if not key or not init:
            raise SystemExit("arc_peer: give the archive key and the digest's initial state "
                             "(VY7_ARCHIVE_KEY, VY7_ARCHIVE_DIGEST_INIT or --key, --digest-init)")
        return cls(parse_key(key), parse_init(init))

    def entry_key(self, value):
        return mix_key(self.key, value)

    def cipher(self, value):
        c = self._ciphers.get(value)
        if c is None:
            c = self._ciphers[value] = AES(self.entry_key(value))
        return c

    def encipher(self, data, value):
        return self._apply(data, value, False)

    def decipher(self, data, value):
        return self._apply(data, value, True)

    def _apply(self, data, value, decrypt):
        # Whole blocks only; the bytes of a trailing partial block come back as zeros.
        whole = len(data) - len(data) % 16
        return self.cipher(value).ecb(bytes(data[:whole]), decrypt) + bytes(len(data) - whole)

    def digest(self, data=b""):
        return Digest(self.digest_init).update(data)

    def rand(self, seed):
        a, c = self.lcg
        state = seed & 0xFFFFFFFF
        while True:
            state = (state * a + c) & 0xFFFFFFFF
            yield (state >> 16) & 0x7FFF

    def entry_digest(self, data, seed):
        n = len(data) // 1280
        d = self.digest()
        if n == 0:
            d.update(data)
        else:
            gen = self.rand(seed)
            span = len(data) - 64
            for _ in range(n):
                off = (next(gen) * next(gen)) % span
                d.update(data[off:off + 64])
        return d.digest()


def parse_key(text):
    key = bytes.fromhex(text.strip())
    if len(key) != 32:
        raise ValueError("archive key must be 64 hexadecimal digits")
    return key


def parse_init(text):
    words = tuple(int(w, 16) & 0xFFFFFFFF for w in text.split(","))
    if len(words) != 4:
        raise ValueError("digest initial state must be four words")
    return words


def mix_key(key, value):
    words = list(struct.unpack("<8I", key))
    for i in range(8):
        x = (value * 0x9E3779B1 + i * 0x7F4A7C15) & 0xFFFFFFFF
        r = (3 * i + 1) % 32
        words[i] ^= ((x << r) | (x >> (32 - r))) & 0xFFFFFFFF
    return struct.pack("<8I", *words)


def normalise(name):
    if isinstance(name, str):
        name = name.encode("utf-8")
    name = bytes(name).split(b"\0", 1)[0][:127]
    i = 0
    while i < len(name) and name[i] in b"./:\\":
        i += 1
    out = bytearray()
    for ch in name[i:]:
        if ch in b"\\:":
            ch = ord("/")
        elif ord("A") <= ch <= ord("Z"):
            ch += 32
        if ch == ord("/") and out and out[-1] == ord("/"):
            continue
        out.append(ch)
    return bytes(out[:126])


def round16(n):
    return (n + 15) & ~15


def is_text(data):
    return all(b < 0x80 for b in data)


class Writer:
    def __init__(self, path, profile=None):
        self.p = profile or Profile.from_env()
        self.f = open(path, "wb")
        self.f.write(MAGIC + bytes(4) + bytes(16))

    def add(self, name, data, enciphered=None, seed=0):
        data = bytes(data)
        if enciphered is None:
            enciphered = is_text(data)
        if enciphered:
            stored = self.p.encipher(data + b"\xff" * (round16(len(data)) - len(data)), len(data))
        else:
            stored = data
        nm = normalise(name)
        rec = bytearray(RECORD_SIZE)
        rec[0:len(nm)] = nm
        struct.pack_into("<IIIII", rec, 128, len(stored), len(data), zlib.crc32(data),
                         FLAG_ENCIPHERED if enciphered else 0, seed & 0xFFFFFFFF)
        rec[148:164] = self.p.entry_digest(data, seed)
        rec[0:RECORD_CIPHERED] = self.p.encipher(bytes(rec[0:RECORD_CIPHERED]), self.p.dir_value)
        self.f.write(rec)
        self.f.write(stored)

    def close(self):
        self.f.close()
        with open(self.f.name, "r+b") as f:
            body = f.read()[HEADER_SIZE:]
            f.seek(8)
            f.write(self.p.digest(body).digest())


def read_archive(blob, profile=None):
    """Returns a description of the archive and the list of problems found in it."""
    p = profile or Profile.from_env()
    problems = []
    head = blob[:HEADER_SIZE]
    if len(head) < HEADER_SIZE:
        return {"entries": []}, ["header shorter than 24 bytes"]
    if head[:4] != MAGIC:
        problems.append("bad magic %s" % head[:4].hex())
    if head[4:8] != bytes(4):
        problems.append("non-zero word at offset 4")
    digest = p.digest(blob[HEADER_SIZE:]).digest()
    info = {"digest": head[8:24].hex(), "computed_digest": digest.hex(), "entries": []}
    if head[8:24] != digest:
        problems.append("archive digest %s, computed %s" % (head[8:24].hex(), digest.hex()))
    pos = HEADER_SIZE
    while pos + RECORD_SIZE <= len(blob):
        rec = p.decipher(blob[pos:pos + RECORD_CIPHERED], p.dir_value) + blob[pos + RECORD_CIPHERED:pos + RECORD_SIZE]
        raw_name = rec[:NAME_SIZE]
        name = raw_name.split(b"\0", 1)[0]
        stored_len, length, crc, flags, seed = struct.unpack_from("<IIIII", rec, 128)
        edigest = rec[148:164]
        where = "entry %r at %d" % (name, pos)
        pos += RECORD_SIZE
        stored = blob[pos:pos + stored_len]
        if len(stored) < stored_len:
            problems.append("%s: data truncated (%d of %d bytes)" % (where, len(stored), stored_len))
        pos += stored_len
        if len(name) >= NAME_SIZE:
            problems.append("%s: name not terminated" % where)
        elif raw_name[len(name):] != bytes(NAME_SIZE - len(name)):
            problems.append("%s: name not zero-filled" % where)
        if normalise(name) != name:
            problems.append("%s: name not normalised (%r)" % (where, normalise(name)))
        if flags & ~FLAG_ENCIPHERED:
            problems.append("%s: unknown flags %#x" % (where, flags))
        if flags & FLAG_ENCIPHERED:
            plain = p.decipher(stored, length)
            if stored_len != round16(length):
                problems.append("%s: stored length %d for %d enciphered bytes" % (where, stored_len, length))
            elif plain[length:] != b"\xff" * (stored_len - length):
                problems.append("%s: padding is not 0xFF" % where)
        else:
            plain = stored
            if stored_len != length:
                problems.append("%s: stored length %d for %d plain bytes" % (where, stored_len, length))
        data = plain[:length]
        if bool(flags & FLAG_ENCIPHERED) != is_text(data):
            problems.append("%s: enciphered flag %d for %s data" % (where, flags & 1, "text" if is_text(data) else "binary"))
        if zlib.crc32(data) != crc:
            problems.append("%s: CRC %08x, computed %08x" % (where, crc, zlib.crc32(data)))
        want = p.entry_digest(data, seed)
        if want != edigest:
            problems.append("%s: entry digest %s, computed %s" % (where, edigest.hex(), want.hex()))
        info["entries"].append({"name": name.decode("latin-1"), "length": length, "stored": stored_len,
                                "crc": crc, "flags": flags, "seed": seed, "digest": edigest.hex(),
                                "hex": data.hex()})
    if pos != len(blob):
        problems.append("%d trailing bytes after the last whole record" % (len(blob) - pos))
    return info, problems


def _entries_from_dir(root):
    out = []
    for base, dirs, files in os.walk(root):
        dirs.sort()
        for fn in sorted(files):
            full = os.path.join(base, fn)
            with open(full, "rb") as f:
                out.append({"name": os.path.relpath(full, root).replace(os.sep, "/"), "data": f.read()})
    return out


def _entries_from_json(path):
    with open(path) as f:
        rows = json.load(f)
    out = []
    for r in rows:
        data = bytes.fromhex(r["hex"]) if "hex" in r else r.get("text", "").encode("utf-8")
        out.append({"name": r["name"], "data": data, "enciphered": r.get("enciphered"), "seed": r.get("seed")})
    return out


def write_archive(path, entries, seed=1, profile=None):
    w = Writer(path, profile)
    for i, e in enumerate(entries):
        s = e.get("seed")
        w.add(e["name"], e["data"], e.get("enciphered"), seed + 7919 * i if s is None else s)
    w.close()


def _selftest():
    import tempfile
    fails = []
    p = Profile(bytes(range(32)), (1, 2, 3, 4))
    assert normalise("./\\:Data\\\\Sub:/X.TXT") == b"data/sub/x.txt"
    assert normalise("a" * 200) == b"a" * 126
    assert normalise("../a//b") == b"a/b"
    big = bytes(i % 251 for i in range(5000))
    entries = [{"name": "T.txt", "data": b"x" * 20}, {"name": "bin", "data": b"\x80"},
               {"name": "empty", "data": b""}, {"name": "big", "data": big},
               {"name": "forced", "data": b"\x90" * 5, "enciphered": True}]
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "t.vy7")
        write_archive(path, entries, profile=p)
        blob = open(path, "rb").read()
        info, problems = read_archive(blob, p)
        got = {e["name"]: e for e in info["entries"]}
        if problems != ["entry b'forced' at %d: enciphered flag 1 for binary data" % (len(blob) - 164 - 16)]:
            fails.append("problems: %r" % problems)
        if (got["t.txt"]["stored"], got["t.txt"]["flags"]) != (32, 1):
            fails.append("20 text bytes: %r" % got["t.txt"])
        if (got["bin"]["stored"], got["bin"]["flags"]) != (1, 0):
            fails.append("binary byte: %r" % got["bin"])
        if (got["empty"]["stored"], got["empty"]["flags"], got["empty"]["crc"]) != (0, 1, 0):
            fails.append("empty: %r" % got["empty"])
        if bytes.fromhex(got["big"]["hex"]) != big or bytes.fromhex(got["forced"]["hex"]) != b"\x90" * 5:
            fails.append("data")
        # The padding of the 20-byte entry is twelve 0xFF bytes before enciphering.
        stored = blob[24 + 164:24 + 164 + 32]
        if p.decipher(stored, 20) != b"x" * 20 + b"\xff" * 12:
            fails.append("padding")
        # A wrong key reads as garbage names, never as the right entries.
        info2, _ = read_archive(blob, Profile(bytes(32), (1, 2, 3, 4)))
        if any(e["name"] == "t.txt" for e in info2["entries"]):
            fails.append("wrong key read the entries")
    for f in fails:
        print("FAIL", f)
    print("arc_peer self-test: %d failed" % len(fails))
    return 1 if fails else 0


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    while len(argv) >= 2 and argv[0] in ("--key", "--digest-init"):
        os.environ["VY7_ARCHIVE_KEY" if argv[0] == "--key" else "VY7_ARCHIVE_DIGEST_INIT"] = argv[1]
        argv = argv[2:]
    if not argv:
        print(__doc__)
        return 2
    cmd, args = argv[0], argv[1:]
    if cmd == "selftest":
        return _selftest()
    if cmd == "normalise":
        for a in args:
            sys.stdout.buffer.write(normalise(a) + b"\n")
        return 0
    if cmd == "digest":
        with open(args[0], "rb") as f:
            print(Profile.from_env().digest(f.read()[HEADER_SIZE:]).digest().hex())
        return 0
    if cmd in ("read", "verify"):
        with open(args[0], "rb") as f:
            info, problems = read_archive(f.read())
        info["problems"] = problems
        json.dump(info, sys.stdout, indent=1)
        print()
        return 1 if problems and cmd == "verify" else 0
    if cmd == "dump":
        with open(args[0], "rb") as f:
            info, problems = read_archive(f.read())
        os.makedirs(args[1], exist_ok=True)
        with open(os.path.join(args[1], "manifest.txt"), "w", encoding="latin-1") as m:
            for i, e in enumerate(info["entries"]):
                m.write("%d\t%d\t%d\t%d\t%s\n" % (i, e["length"], e["stored"], e["flags"], e["name"]))
                with open(os.path.join(args[1], "%d.bin" % i), "wb") as f:
                    f.write(bytes.fromhex(e["hex"]))
        for pr in problems:
            print(pr, file=sys.stderr)
        return 1 if problems else 0
    if cmd == "write":
        out, rest, seed, entries = args[0], args[1:], 1, None
        i = 0
        while i < len(rest):
            if rest[i] == "--dir":
                entries = _entries_from_dir(rest[i + 1])
            elif rest[i] == "--entries":
                entries = _entries_from_json(rest[i + 1])
            elif rest[i] == "--seed":
                seed = int(rest[i + 1], 0)
            else:
                print("unknown option %s" % rest[i], file=sys.stderr)
                return 2
            i += 2
        if entries is None:
            print("write needs --dir or --entries", file=sys.stderr)
            return 2
        write_archive(out, entries, seed)
        return 0
    print("unknown command %s" % cmd, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
