"""Lobby notices of class 208 for the game host peer, from the byte layouts.

Host to client (commands "<verb> KIND key=value ..."; texts percent-encoded, @name packed):
  lunits   0: new 1 | complete 1 | count 6 | units: id 16 | parent 16 | type 2 | country 4 |
              branch 2 | callsign 64 | movement 3 | class 5 | owner rank 8 | owner 64 |
              name (len 8, <= 60) | short name (len 8, <= 25); count=N (the field), units=M records
              (default N), first=ID, parent=ID (of every unit but the first); unit i: type 1 + i % 3,
              country 1 + i % 7, branch 1 + i % 3, callsign "cs<i>", movement i % 8, class i,
              owner rank 10 + i, owner "own", name "unit<id>", short name "n<i>"
  lvis     7: raw records: length u16 LE (whole record) | x s16 LE | y s16 LE | 4-bit states,
              two a byte, first in the low nibble; rec=X,Y,HEXDIGITS (one digit a building),
              end=1 adds a zero length, raw=HEX appends bytes as they are
  lhost    9: count 8 | per pair: key length 5 | value length 8 | key | value; every key=value
  llocs   14: array of (unit 16 | tag 16 | x 16 | y 16 when tag): loc=UNIT,TAG,X,Y
  lpoll   15: object: type 8 (1) | poll id 32 | answer count 8 | question (len 8) |
              min(count, 8) answers (len 8); id= count= question= answers=a,b,...
  ltut    17: pairs of name 64 | mask 64; pair=NAME:MASK, extra=N adds N zero bytes
  lswing  18: object: type 8 (1) | balance 7 signed | side delay 1 | spawn delay 8
  lcountry 19: array of (unit 16 | country 32 | replacement 32 | kind 32): chg=U,C,R,K
Client to host (reported):
  POLL_RESULT 16: kind 8 | when 1: poll id 32 | answer 8  -> "POLLVOTE kind= poll= answer= bits="
  TUT_PROGRESS 17: name 64 | mask 64                         -> "TUTSTATUS name= mask= bytes="
"""
import urllib.parse

METHODS = {"lunits": 0, "lvis": 7, "lhost": 9, "llocs": 14, "lpoll": 15, "ltut": 17, "lswing": 18,
           "lcountry": 19}


class Bits:
    def __init__(self):
        self.value = 0
        self.count = 0

    def put(self, value, bits):
        self.value = (self.value << bits) | (value & ((1 << bits) - 1))
        self.count += bits
        return self

    def put_bytes(self, data):
        for b in data:
            self.put(b, 8)
        return self

    def data(self):
        pad = (-self.count) % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big")


def pack_name(text):
    value = 0
    for i, ch in enumerate(text[:10]):
        if "a" <= ch <= "z":
            code = ord(ch) - ord("a") + 1
        elif "A" <= ch <= "Z":
            code = ord(ch) - ord("A") + 27
        elif "0" <= ch <= "9":
            code = ord(ch) - ord("0") + 53
        else:
            code = 63
        value |= code << (6 * i)
    return value


def name_text(value):
    out = ""
    for i in range(10):
        code = (value >> (6 * i)) & 63
        if code == 0:
            break
        out += "-" if code == 63 else chr((ord("a") + code - 1) if code <= 26 else
                                          (ord("A") + code - 27) if code <= 52 else (ord("0") + code - 53))
    return out


def pairs(words):
    return [w.partition("=")[::2] for w in words]


def one(words, key, default="0"):
    for k, v in pairs(words):
        if k == key:
            return v
    return default


def number(v):
    return pack_name(v[1:]) if v.startswith("@") else int(v, 0)


def raw_text(v):
    return urllib.parse.unquote_to_bytes(v)


def lunits(words):
    count = number(one(words, "count"))
    units = number(one(words, "units", str(count)))
    first = number(one(words, "first", "100"))
    parent = number(one(words, "parent", "0"))
    w = Bits().put(number(one(words, "new", "1")), 1).put(number(one(words, "complete", "1")), 1).put(count, 6)
    for i in range(units):
        name = ("unit%d" % (first + i)).encode()
        nick = b"n%d" % i
        w.put(first + i, 16).put(parent if i else 0, 16).put(1 + i % 3, 2).put(1 + i % 7, 4).put(1 + i % 3, 2)
        w.put(pack_name("cs%d" % i), 64).put(i % 8, 3).put(i % 32, 5).put(10 + i, 8).put(pack_name("own"), 64)
        w.put(len(name), 8).put_bytes(name).put(len(nick), 8).put_bytes(nick)
    return w.data()


def lvis(words):
    out = b""
    for k, v in pairs(words):
        if k == "rec":
            x, y, states = v.split(",")
            body = bytearray((len(states) + 1) // 2)
            for i, digit in enumerate(states):
                body[i // 2] |= int(digit, 16) << (4 * (i % 2))
            length = 6 + len(body)
            out += length.to_bytes(2, "little") + int(x).to_bytes(2, "little", signed=True)
            out += int(y).to_bytes(2, "little", signed=True) + bytes(body)
        elif k == "end":
            out += bytes(2)
        elif k == "raw":
            out += bytes.fromhex(v)
    return out


def lhost(words):
    table = [(k.encode(), raw_text(v)) for k, v in pairs(words)]
    w = Bits().put(len(table), 8)
    for k, v in table:
        w.put(len(k), 5).put(len(v), 8).put_bytes(k).put_bytes(v)
    return w.data()


def array(records, writer):
    w = Bits().put(1, 8).put(0, 64).put(0, 32).put(0x8000 | len(records), 16)
    for r in records:
        writer(w, [number(p) for p in r.split(",")])
    return w.data()


def llocs(words):
    def loc(w, f):
        unit, tag, x, y = (f + [0, 0, 0])[:4]
        w.put(unit, 16).put(tag, 16)
        if tag:
            w.put(x, 16).put(y, 16)
    return array([v for k, v in pairs(words) if k == "loc"], loc)


def lcountry(words):
    def chg(w, f):
        unit, country, repl, kind = (f + [0, 0, 0])[:4]
        w.put(unit, 16).put(country, 32).put(repl, 32).put(kind, 32)
    return array([v for k, v in pairs(words) if k == "chg"], chg)


def lpoll(words):
    question = raw_text(one(words, "question", ""))
    answers = [raw_text(a) for a in one(words, "answers", "").split(",") if one(words, "answers", "")]
    count = number(one(words, "count", str(len(answers))))
    w = Bits().put(1, 8).put(number(one(words, "id")), 32).put(count, 8).put(len(question), 8).put_bytes(question)
    for a in answers[:min(count, 8)]:
        w.put(len(a), 8).put_bytes(a)
    return w.data()


def ltut(words):
    out = b""
    for k, v in pairs(words):
        if k == "pair":
            name, mask = v.split(":")
            out += pack_name(name).to_bytes(8, "big") + int(mask, 0).to_bytes(8, "big")
        elif k == "extra":
            out += bytes(int(v))
    return out


def lswing(words):
    return (Bits().put(1, 8).put(number(one(words, "balance")), 7).put(number(one(words, "sidedelay")), 1)
            .put(number(one(words, "spawndelay")), 8).data())


BUILDERS = {"lunits": lunits, "lvis": lvis, "lhost": lhost, "llocs": llocs, "lpoll": lpoll, "ltut": ltut,
            "lswing": lswing, "lcountry": lcountry}


def decode(y, payload):
    """The report line of a client message of class 208 this module knows, else None."""
    value = int.from_bytes(payload, "big")
    bits = len(payload) * 8
    if y == 16 and bits >= 8:
        kind = value >> (bits - 8)
        if kind == 1 and bits >= 48:
            poll = (value >> (bits - 40)) & 0xFFFFFFFF
            answer = (value >> (bits - 48)) & 0xFF
            return "POLLVOTE kind=1 poll=%d answer=%d bytes=%d" % (poll, answer, len(payload))
        return "POLLVOTE kind=%d bytes=%d" % (kind, len(payload))
    if y == 17 and len(payload) >= 16:
        name = int.from_bytes(payload[:8], "big")
        mask = int.from_bytes(payload[8:16], "big")
        return "TUTSTATUS name=%s mask=%#x bytes=%d" % (name_text(name), mask, len(payload))
    return None
