"""The cell host's vehicle messages (class 140) for gamehost.py, from the byte layouts alone.

Out (commands on gamehost's input, KIND is the connection, usually "cell"):
  wupdate KIND REC[;REC...]        one WORLD_UPDATE 140/22 of the records (mode 0, at most 20)
  wfleet KIND FIRST COUNT STAMP [carrier=ID riders=N] [dx=M] [type=KEY]
                                   COUNT full records for indexes FIRST.., 20 a message; index
                                   FIRST+k stands at x = 10 k (+ dx), y = -5 k, height 2 k m,
                                   velocity (k, -k, 0) m/s; the last N ride carrier ID; all of
                                   type KEY (as a record's type)
  remove KIND ID[,ID...]           REMOVE_LIST 140/33: count 8 | ids as 4 raw bytes, host order
  hosthit KIND INDEX SHOOTER C:HITS:DAMAGE[,...]   HOST_HIT 140/27 (the entries' check value
                                   is the peer's own for the first --ammo)
  exitorder KIND CODE              PLAYER_EXIT 140/32: exit word 32 | destination 32 | place
  wbase KIND X Y Z                 the base point (metres) of the world updates that follow
                                   (at first 0, 0, 2000: the record's heights are 2000 m up)
A record REC is key=value pairs separated by "/": index, stamp, flags (hex or decimal),
type (8 hex digits: the four key bytes in order), name, x, y, z (metres), vx, vy, vz (m/s),
yaw (rad), link, seat, states (value B), high (value C: a soldier's key from bit 16 on),
fire (groups bit mask), pairs (k:first:second,...), ff (the list byte).

In (decoded lines on stdout and, with --transcript, in that file):
  UPDATE 140/21, CLIENTHIT 140/26, EXIT 140/32, KILLCREDIT 140/35, DAMAGELIST 140/132.
The transcript also holds a "SENT <command>" line for every command above, in the order of the
traffic, so what the client answered stands after what it was sent.

Bit fields most significant bit first; the header, raw position and stamp bytes in host order
(little-endian), as the client copies them raw.
"""
import struct

LIST_FLAG_BITS = 16
OWN_FLAG_BITS = 24


def fnv_check(spec):
    """Ammunition check value: FNV-1a 64 over the lower-case name, then kind (int32) and
    diameter, weight, velocity, explosive (float32), each 4 little-endian bytes.
    spec is "name:kind:diameter:weight:velocity:explosive"."""
    name, kind, *values = spec.split(":")
    data = name.lower().encode() + struct.pack("<i", int(kind)) + struct.pack("<4f", *(float(v) for v in values))
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def i16le(value):
    return struct.pack("<h", max(-32768, min(32767, int(round(value)))))


class Record:
    def __init__(self, text=""):
        self.f = {}
        for item in filter(None, text.split("/")):
            key, _, value = item.partition("=")
            self.f[key] = value

    def num(self, key, default=0):
        v = self.f.get(key)
        if v is None:
            return default
        return int(v, 0)

    def real(self, key, default=0.0):
        return float(self.f.get(key, default))


def put_sized(w, value):
    value &= 0xFFFFFFFFFFFFFFFF
    code = 0 if value < 1 << 16 else 1 if value < 1 << 32 else 2 if value < 1 << 48 else 3
    return w.put(code, 2).put(value, 16 * (code + 1))


def get_sized(r):
    code = r.get(2)
    return r.get(16 * (code + 1))


def signed(value, bits):
    return value - (1 << bits) if value & (1 << (bits - 1)) else value


class VehicleHost:
    def __init__(self, args, writer, reader, pname, emit):
        self.args = args
        self.Writer = writer
        self.Reader = reader
        self.pname = pname
        self.emit_line = emit
        # Every round the shooters may fire: a vehicle's guns carry more than one kind.
        specs = [spec for spec in args.ammo.split(",") if spec]
        self.checks = {fnv_check(spec) for spec in specs}
        self.check = fnv_check(specs[0]) if specs else 0  # what this host's own hits carry
        self.transcript = open(args.transcript, "w") if args.transcript else None
        self.base = (0, 0, 200000)

    def emit(self, line):
        self.emit_line(line)
        if self.transcript:
            self.transcript.write(line + "\n")
            self.transcript.flush()

    # -- out ---------------------------------------------------------------------------------
    def slot(self, w, rec):
        """One list record: head (flags 16 bits), offsets from the base (0, 0, 200000), aux,
        turrets, list byte."""
        flags = rec.num("flags", 0xC0)
        if "link" in rec.f:
            flags |= 0x800
        if "states" in rec.f:
            flags |= 0x4
        if "high" in rec.f:
            flags |= 0x8
        if "fire" in rec.f:
            flags |= 0x3
        if "pairs" in rec.f:
            flags |= 0x10
        w.put(rec.num("index"), 32).put(flags, LIST_FLAG_BITS).put(rec.num("stamp"), 32)
        if flags & 0x800:
            w.put(rec.num("link"), 32).put(rec.num("seat"), 8)
        if flags & 0x1000:
            w.put_bytes(bytes(7))
        if flags & 0x20:
            w.put(0, 32)
        if flags & 0x4:
            w.put(rec.num("states"), 16)
        if flags & 0x8:
            w.put(rec.num("high"), 16)
        if flags & 0x1:
            w.put(rec.num("fire") & 0xFF, 8)
        if flags & 0x2:
            w.put((rec.num("fire") >> 8) & 0xFF, 8)
        if flags & 0x40:
            w.put_bytes(bytes.fromhex(rec.f.get("type", "01020404")))
            w.put(0, 16).put(0, 7).put(0, 1)
            w.put(self.pname(rec.f.get("name", "pilot")), 64)
            w.put(0, 16)
        if flags & 0x400:
            w.put(0, 32)
        if flags & 0x80:
            for axis in ("x", "y", "z"):
                w.put(int(round(rec.real(axis) * 100)), 24)
            velocity = b"".join(i16le(rec.real(k) * 50) for k in ("vx", "vy", "vz"))
            acceleration = bytes(6)
            spin = bytes(6)
            angles = i16le(0) + i16le(0) + i16le(rec.real("yaw") * 10000)
            # Groups in the order second, first, third, fourth: velocity, acceleration, spin, angles.
            for group in (velocity, acceleration, spin, angles):
                w.put_bytes(group)
        if flags & 0x10:
            pairs = {}
            for p in rec.f["pairs"].split(","):
                k, a, b = (int(v) for v in p.split(":"))
                pairs[k] = (a, b)
            mask = 0
            for k in pairs:
                mask |= 1 << k
            w.put(mask, 8)
            for k in range(8):
                if mask >> k == 0:
                    break
                if mask & (1 << k):
                    a, b = pairs[k]
                    w.put_bytes(struct.pack("<HH", a, b))
        w.put(rec.num("ff"), 8)

    def world_update(self, c, records):
        w = self.Writer()
        w.put_bytes(struct.pack("<iiiBBBBBB", *self.base, 0, 1, 0, len(records), 0, 0))
        for rec in records:
            self.slot(w, rec)
        w.put_bytes(struct.pack("<Q", 1234))
        c.send(140, 22, w.data())

    def fleet(self, c, words):
        first, count, stamp = int(words[0]), int(words[1]), int(words[2])
        opts = dict(w.split("=", 1) for w in words[3:])
        riders = int(opts.get("riders", 0))
        carrier = opts.get("carrier")
        dx = float(opts.get("dx", 0))
        records = []
        for k in range(count):
            text = "index=%d/stamp=%d/x=%g/y=%d/z=%d/vx=%d/vy=%d/name=p%d" % (
                first + k, stamp, 10 * k + dx, -5 * k, 2 * k, k, -k, first + k)
            if "type" in opts:
                text += "/type=%s" % opts["type"]
            if carrier and k >= count - riders:
                text += "/link=%s/seat=3" % carrier
            records.append(Record(text))
        for at in range(0, len(records), 20):
            self.world_update(c, records[at:at + 20])

    def command(self, c, verb, words):
        if self.transcript:
            self.transcript.write("SENT %s %s\n" % (verb, " ".join(words)))
            self.transcript.flush()
        if verb == "wbase":
            x, y, z = (float(v) for v in words[:3])
            self.base = (int(round(x * 100)), int(round(y * 100)), int(round((z + 2000) * 100)))
        elif verb == "wupdate":
            self.world_update(c, [Record(t) for t in " ".join(words).split(";") if t])
        elif verb == "wfleet":
            self.fleet(c, words)
        elif verb == "remove":
            ids = [int(v) for v in words[0].split(",")] if words else []
            c.send(140, 33, bytes([len(ids)]) + b"".join(struct.pack("<I", i) for i in ids))
        elif verb == "hosthit":
            index, shooter = int(words[0]), int(words[1])
            entries = [tuple(int(v) for v in e.split(":")) for e in words[2].split(",")]
            w = self.Writer().put(index, 32).put(shooter, 32).put(len(entries), 8)
            for comp, hits, damage in entries:
                w.put(comp, 7).put(1, 1).put(hits, 13)
                put_sized(put_sized(put_sized(w, damage), damage), self.check)
            c.send(140, 27, w.data())
        elif verb == "exitorder":
            c.send(140, 32, self.Writer().put(0, 32).put(int(words[0]), 32).put(0, 16).data())
        else:
            return False
        return True

    # -- in ----------------------------------------------------------------------------------
    def decode(self, y, payload):
        """A decoded line for what the client sent, or None when the method is not ours."""
        try:
            if y == 21:
                return self.decode_update(self.Reader(payload))
            if y == 26:
                return self.decode_hit(self.Reader(payload))
            if y == 32:
                return self.decode_exit(self.Reader(payload))
            if y == 35:
                return "KILLCREDIT killer=%d" % struct.unpack("<I", payload[:4])[0]
            if y == 132:
                return self.decode_damage_list(self.Reader(payload))
        except (ValueError, struct.error) as e:
            return "VEHBAD %d %s" % (y, e)
        return None

    def decode_update(self, r):
        index, flags, stamp = r.get(32), r.get(OWN_FLAG_BITS), r.get(32)
        out = ["UPDATE index=%d flags=%#x" % (index, flags)]
        if flags & 0x800:
            out.append("link=%d seat=%d" % (r.get(32), r.get(8)))
        if flags & 0x1000:
            b = r.get_bytes(7)
            x, y, z = struct.unpack("<hhh", b[:6])
            out.append("ride=%d,%d,%d heading=%d" % (x, y, z, b[6]))
        if flags & 0x20:
            out.append("high=%#x" % r.get(32))
        if flags & 0x4:
            out.append("low=%#x" % r.get(16))
        if flags & 0x8:
            out.append("mid=%#x" % r.get(16))
        fire = 0
        if flags & 0x1:
            fire |= r.get(8)
        if flags & 0x2:
            fire |= r.get(8) << 8
        out.append("fire=%#x" % fire)
        if flags & 0x40:
            raise ValueError("the own state carries no identity")
        if flags & 0x400:
            out.append("killer=%d" % r.get(32))
        if flags & 0x80:
            x, y, z = struct.unpack("<iii", r.get_bytes(12))
            groups = [r.get_bytes(6) for _ in range(4)]
            velocity, acceleration, spin, angles = (struct.unpack("<hhh", g) for g in groups)
            out.append("pos=%d,%d,%d vel=%d,%d,%d acc=%d,%d,%d spin=%d,%d,%d ang=%d,%d,%d" % (
                x, y, z, *velocity, *acceleration, *spin, *angles))
        if flags & 0x10:
            mask = r.get(8)
            pairs = []
            for k in range(8):
                if mask >> k == 0:
                    break
                if mask & (1 << k):
                    a, b = struct.unpack("<HH", r.get_bytes(4))
                    pairs.append("%d:%d:%d" % (k, a, b))
            out.append("pairs=" + ",".join(pairs))
        out.append("values=%d,%d" % (r.get(32), r.get(32)))
        if r.get(1):
            out.append("extra=%d,%d" % (r.get(16), r.get(1)))
        clock = r.get(64)
        out.append("clock=%s" % ("yes" if clock else "none"))
        return " ".join(out)

    def decode_exit(self, r):
        word, destination, tag = r.get(32), r.get(32), r.get(16)
        place = "tag=%d" % tag
        if tag:
            place += " x=%d y=%d" % (signed(r.get(16), 16), signed(r.get(16), 16))
        return "EXIT word=%d destination=%d %s" % (word, destination, place)

    def decode_hit(self, r):
        index, shooter, count = r.get(32), r.get(32), r.get(8)
        entries = []
        checks = set()
        for _ in range(min(count, 16)):
            comp, flag, hits = r.get(7), r.get(1), r.get(13)
            damage, requested, check = get_sized(r), get_sized(r), get_sized(r)
            checks.add(check)
            entries.append("%d:%d:%d:%d:%d" % (comp, flag, hits, signed(damage, 64), signed(requested, 64)))
        verdict = "none" if not self.checks else "ok" if checks and checks <= self.checks else "bad"
        return "CLIENTHIT index=%d shooter=%d count=%d check=%s %s" % (index, shooter, count, verdict, " ".join(entries))

    def decode_damage_list(self, r):
        count = r.get(8)
        entries = []
        for _ in range(min(count, 16)):
            tag = r.get(16)
            x = y = 0
            if tag:
                x, y = signed(r.get(16), 16), signed(r.get(16), 16)
            damage, requested = signed(r.get(64), 64), signed(r.get(64), 64)
            check, hits = r.get(64), r.get(32)
            entries.append("%d:%d:%d:%d:%d:%s:%d" % (x, y, tag, damage, requested,
                                                      "ok" if check in self.checks else "%x" % check, hits))
        return "DAMAGELIST count=%d %s" % (count, " ".join(entries))
