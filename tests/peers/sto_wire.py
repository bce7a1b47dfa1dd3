#!/usr/bin/env python3
"""Server-tracked object records and STO update streams, written from the byte layouts alone.

Prints one vector per line: "<name> <bits> <hex>", fields packed most significant bit first,
back to back, the last byte padded with zero bits.

  record: type 4 | flags 8 | id 24 (32 with flag 0x01) | class 8 (32 with 0x02) |
          [extra 16 (32 with 0x08), with 0x04] | [life 12 (24 with 0x20) | age25 12 (24 with 0x40),
          with 0x10] | three floats as their raw 32 bits | x, y doubles as raw 64 bits |
          z as a float's raw 32 bits | vehicle id 64
  removal: type 0 | id 32
  stream (205/244): count 8 | records
  (a client sends one record alone, parse_record reads it back)

"supply X Y Z COUNTRY ID" prints one mobile spawn point's stream (the game host's supply source).
"""
import struct
import sys

M = lambda bits: (1 << bits) - 1  # noqa: E731


class Bits:
    def __init__(self):
        self.value = 0
        self.count = 0

    def put(self, value, bits):
        self.value = (self.value << bits) | (value & M(bits))
        self.count += bits
        return self

    def cat(self, other):
        self.value = (self.value << other.count) | other.value
        self.count += other.count
        return self

    def hex(self):
        pad = (-self.count) % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big").hex()


def f32(v):
    return struct.unpack(">I", struct.pack(">f", v))[0]


def f64(v):
    return struct.unpack(">Q", struct.pack(">d", v))[0]


ORIENT = (0.5, -1.25, 2.0)
POS = (100.5, -200.25, 12.5)
VEHICLE_ID = 0x0102030405060708


def record(kind, sto_id, cls, extra=0, life=None, age25=0, vehicle_id=VEHICLE_ID, pos=POS, orient=ORIENT):
    flags = 0
    if sto_id >= 0x1000000:
        flags |= 0x01
    if cls >= 256:
        flags |= 0x02
    if extra:
        flags |= 0x04
    if extra >= 0x10000:
        flags |= 0x08
    if life is not None:
        flags |= 0x10
        if life >= 4096:
            flags |= 0x20
        if age25 >= 4096:
            flags |= 0x40
    b = Bits().put(kind, 4).put(flags, 8)
    b.put(sto_id, 32 if flags & 0x01 else 24).put(cls, 32 if flags & 0x02 else 8)
    if flags & 0x04:
        b.put(extra, 32 if flags & 0x08 else 16)
    if flags & 0x10:
        b.put(life, 24 if flags & 0x20 else 12).put(age25, 24 if flags & 0x40 else 12)
    for v in orient:
        b.put(f32(v), 32)
    b.put(f64(pos[0]), 64).put(f64(pos[1]), 64).put(f32(pos[2]), 32)
    return b.put(vehicle_id, 64)


class Reader:
    def __init__(self, data):
        self.value = int.from_bytes(data, "big")
        self.count = len(data) * 8
        self.at = 0

    def get(self, bits):
        if self.at + bits > self.count:
            raise ValueError("record ends at bit %d of %d" % (self.count, self.at + bits))
        self.at += bits
        return (self.value >> (self.count - self.at)) & M(bits)


def parse_record(data):
    """One record (a client's own 205/244 update) back into its fields; ValueError when short."""
    r = Reader(data)
    f = {"kind": r.get(4), "flags": r.get(8)}
    flags = f["flags"]
    f["id"] = r.get(32 if flags & 0x01 else 24)
    f["cls"] = r.get(32 if flags & 0x02 else 8)
    f["extra"] = r.get(32 if flags & 0x08 else 16) if flags & 0x04 else 0
    f["life"], f["age25"] = None, 0
    if flags & 0x10:
        f["life"] = r.get(24 if flags & 0x20 else 12)
        f["age25"] = r.get(24 if flags & 0x40 else 12)
    f["orient"] = tuple(struct.unpack(">f", r.get(32).to_bytes(4, "big"))[0] for _ in range(3))
    x, y = (struct.unpack(">d", r.get(64).to_bytes(8, "big"))[0] for _ in range(2))
    z = struct.unpack(">f", r.get(32).to_bytes(4, "big"))[0]
    f["pos"] = (x, y, z)
    f["vehicle_id"] = r.get(64)
    return f


def removal(sto_id):
    return Bits().put(0, 4).put(sto_id, 32)


def stream(count, *records):
    b = Bits().put(count, 8)
    for r in records:
        b.cat(r)
    return b


def vectors():
    out = {}
    out["rec_smoke_min"] = record(4, 5, 3)
    out["rec_wide_id"] = record(4, 0x1000000, 3)
    out["rec_id_ffffff"] = record(4, 0xFFFFFF, 3)
    out["rec_life1"] = record(4, 5, 3, life=1, age25=0)
    out["rec_extra"] = record(4, 7, 0x0304, extra=0x12345)
    out["rec_wide_life"] = record(2, 9, 0x04030201, extra=3, life=5000, age25=4096)

    out["stream_create"] = stream(2, record(4, 5, 3, life=400), record(3, 6, 0x04030201))
    out["stream_duplicate"] = stream(2, record(4, 5, 3, life=400), record(4, 5, 3, life=400))
    out["stream_remove"] = stream(1, removal(5))
    out["stream_remove_zero"] = stream(1, removal(0))
    out["stream_unknown"] = stream(3, record(4, 7, 3), record(5, 70, 3), record(4, 8, 3))
    out["stream_vehicle"] = stream(2, record(1, 9, 0x04030201), record(4, 10, 3))
    out["stream_bailout"] = stream(2, record(8, 11, 0x04030201, vehicle_id=0xABCDEF), record(4, 12, 3))
    out["stream_short"] = stream(3, record(4, 13, 3))
    out["stream_zero"] = stream(0)
    out["stream_smoke150"] = stream(1, record(4, 20, 3, life=400, age25=6))
    out["stream_smoke250"] = stream(1, record(4, 21, 3, life=400, age25=10))
    out["stream_smoke_unlimited"] = stream(1, record(4, 22, 3, extra=1))
    out["stream_old"] = stream(1, record(4, 23, 3, life=0xFFFFFF, age25=0xFFFFFF))
    out["stream_expire"] = stream(2, record(4, 24, 3, life=40), record(6, 25, 0x02000001))
    return out


# Another player's ordnance in flight (a thrown grenade, a mortar bomb).
ORDNANCE = 2
# A mobile spawn point: the supply source a ground unit of its side stops beside.
MOBILE_SPAWN = 7


def supply(x, y, z, country, sto_id):
    """One mobile spawn point of the country at (x, y, z), as a 205/244 stream."""
    return stream(1, record(MOBILE_SPAWN, sto_id, 0, extra=country, pos=(x, y, z), orient=(0.0, 0.0, 0.0),
                            vehicle_id=0))


def main():
    if sys.argv[1:2] == ["supply"]:
        # supply X Y Z COUNTRY ID: the stream alone, in hex
        x, y, z = (float(v) for v in sys.argv[2:5])
        print(supply(x, y, z, int(sys.argv[5]), int(sys.argv[6])).hex())
        return
    for name, b in vectors().items():
        print("%s %d %s" % (name, b.count, b.hex()))


if __name__ == "__main__":
    main()
