#!/usr/bin/env python3
"""Reads and writes the launcher's login history "lg.dat" from its byte layout alone.

  login_history.py read FILE    prints one line of key=value fields
  login_history.py write FILE k=v ...   writes a record: defaults overridden by the pairs
                                 (account, region, passwordLength, digestHigh, digestLow,
                                  lastArenaId, persistent, size=<bytes to keep>)
"""
import struct
import sys

SIZE = 600


def text16(raw):
    units = struct.unpack("<%dH" % (len(raw) // 2), raw)
    out = []
    for u in units:
        if u == 0:
            break
        out.append(u)
    return "".join(chr(u) for u in out)


def read(path):
    data = open(path, "rb").read()
    if len(data) != SIZE:
        print("size=%d" % len(data))
        return
    fields = {
        "size": len(data),
        "header": data[0:4].hex(),
        "account": text16(data[0x04:0x2C]),
        "reserved2C": data[0x2C:0x30].hex(),
        "passwordLength": struct.unpack_from("<i", data, 0x30)[0],
        "reserved34": struct.unpack_from("<I", data, 0x34)[0],
        "digestHigh": "%016x" % struct.unpack_from("<Q", data, 0x38)[0],
        "digestLow": "%016x" % struct.unpack_from("<Q", data, 0x40)[0],
        "lastArenaId": struct.unpack_from("<i", data, 0x48)[0],
        "reserved4C": data[0x4C:0x50].hex(),
        "region": text16(data[0x50:0x150]),
        "persistent": data[0x150],
        "writePending": data[0x151],
        "tailZero": int(data[0x152:] == bytes(SIZE - 0x152)),
    }
    print(" ".join("%s=%s" % (k, v) for k, v in fields.items()))


def write(path, pairs):
    v = dict(p.split("=", 1) for p in pairs)
    data = bytearray(SIZE)
    data[0:4] = bytes([0x00, 0xFF, 0x01, 0x00])
    data[0x2C:0x30] = bytes([0xC3, 0xA8, 0xAC, 0xF1])
    data[0x4C:0x50] = bytes([0xAB, 0x49, 0xC3, 0xA1])
    account = v.get("account", "").encode("utf-16-le")
    region = v.get("region", "").encode("utf-16-le")
    data[0x04:0x04 + min(len(account), 40)] = account[:40]  # no terminator when it fills the field
    data[0x50:0x50 + min(len(region), 256)] = region[:256]
    struct.pack_into("<i", data, 0x30, int(v.get("passwordLength", "-1")))
    struct.pack_into("<Q", data, 0x38, int(v.get("digestHigh", "0"), 16))
    struct.pack_into("<Q", data, 0x40, int(v.get("digestLow", "0"), 16))
    struct.pack_into("<i", data, 0x48, int(v.get("lastArenaId", "1")))
    data[0x150] = int(v.get("persistent", "0"))
    size = int(v.get("size", str(SIZE)))
    open(path, "wb").write(bytes(data[:size]))


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3:])
