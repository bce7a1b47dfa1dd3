#!/usr/bin/env python3
"""Game host peer: the map, chat and cell hosts of the game-server protocol, from the byte layouts.

Listens on 127.0.0.1 on three ports of its own choosing and prints "PORTS <map> <chat> <cell>"
first. Each accepted connection speaks the transport (framing, handshake, scrambling and
keep-alives of nurl_peer.py) and then the host side of the game protocol:

  hello 250/212 in:   login word 32 | client version 32 | text 76 bytes | serial 32   (704 bits)
  hello reply 250/213 out: a 32-bit word (0) | result, signed 32; with --otp-file a map hello
    whose login word the authentication peer did not hand out for this map port, or that was
    used before, gets --otp-refusal ("REFUSED map <n> unknown|reused result=<r>")
  SERVER_INFO 205/212 out (map, after accepting): login word 32 | address 32 | port 16
  host assignment 128/3 out: type 8 | port 16 | address 32 | 32 | back channel s32 | enable 32
                             | 32 | theme 32 | key data 64 bytes when back channel and enable
  FE_DIRECT_SPAWN 227/220 in (map): vehicle type 32 | x, y, z doubles | present 1, reported as MSG
    and "SPAWNAT type= x= y= z= present= bytes="
  vehicle request 140/28 in (with --machine-id-file): reported as MSG and checked, "VEHREQ ..."
  with --spawn-road, the map and cell hosts of a spawn:
    FE_POST_REQ 227/200 in (map): place | type word 32 | value 32, reported "RESERVE ...";
      answered with FE_POST_ACCEPT 227/201: object id | s16 | two flags 1, "POSTACCEPT ...", or
      with --post-deny V by FE_POST_DENY 227/202: type word 32 | V 32 | flag 1, "POSTDENY ..."
    FE_CLIENT_SPAWN 227/214 in (map): object id | flag 1 | loadout 8, reported "SPAWNREQ ...";
      answered on the map connection with FE_SPAWN_NOTIFY 227/215, host assignment 128/3
      type 6 and the indication 0/22 that moves the client to the cell host ("SPAWNED ..."); with
      --hold-spawn only at the "spawn" command ("SPAWNHELD" first)
    FE_SPAWN_NOTIFY 227/215 out: position present 32 (0) | byte 8 | three flags 1 | 5 |
      spawn place object id | loadout 8 | s32 | vehicle type 32; with --spawn-position
      X,Y,Z,HEADING (world metres, radians) present is 1 and the place follows it, position and
      orientation (0, 0, HEADING) as the raw bits of six doubles, where the client spawns
    object id: serial 32 | tag 16 | x 16 | y 16 (when the tag is not 0) | vehicle type 32
    VEH_JOIN_REQUEST 140/28 in (cell): answered with GRANT_VEHICLE_JOIN 140/20: host index 32 |
      weapon spec 32 | place (tag 16 [| x 16 | y 16]) | vehicle index 8 | station 8 | rank 8 |
      loadout 8 (the request's)
  indication 0/22 out: route 8 | address 32 | check 32 (token ^ 0x5A3C96E1) | port 16 | token 32
                       | reserved 64
  error notice 0/3 out: code s32
  lobby notices of class 208 ("l..." commands) and the poll vote and tutorial status the
  client sends: see lobby_notices.py

with --lobby, the map host's lobby, mission and instance replies (classes 208, 238, 209), from
their layouts (see Lobby): requests are reported (PLAYERLISTREQ, PERSONALISTREQ, PERSONASEL,
BRIGADELISTREQ, BRIGADESEL, MISSIONLISTREQ, DETAILREQ, POSTREQ, UPDATEREQ, MISSIONEXIT, WEPLISTREQ, INSTSEL
lines) and
answered as the options say; "l..." commands send the unasked ones (update action, room list,
results, the player and persona lists).

The cell host's vehicle messages (class 140: world updates, removals, host hits, the end order
out; the own state, client hits, kill credit and building hits in, decoded): see vehicle_host.py.

Chat listener (class 205 on the chat host connection): what the client sends is decoded and
reported (CHATMSG, TUNE, RECEIVE, SQUADREQ, WAYPOINT, WPCTRL, FLAGS, VALUE lines), and the
"c..." commands build the host's chat messages from their layouts (see ChatBuilder).
With --chat-relay NAME each chat line (205/202) goes back as NAME's CHAT_LINE 205/203 (kind 2,
the words reversed), reported "RELAYED NAME text=...".

A supply point ("supply KIND X Y Z COUNTRY [ID]"): one server-tracked mobile spawn point of the
country at X, Y, Z in a 205/244 stream (count 8 | record, see sto_wire.py), "DONE supply id=".

INF_DEATH 140/39 out ("infdeath KIND"): 272 bits (34 bytes) that carry nothing the client reads.

Aircraft warning (205/19, on any connection): a request (first row 10 | first column 12 | 4 |
range changed 1) is reported "AWSREQ row= column= changed=" (rows signed) and answered with the
16 x 16 block from there (first row 10 | first column 11 | present 1 | per row: flag 1 [| per
cell: 0 for level 0, 1 0 for 1, 1 1 for 2]); the levels are the --aws cells ("column:row:level,...")
and those of the "aws column:row:level ..." command; the answer is reported "AWSROWS n" (rows with
a level).

Bit fields go most significant bit first (own writer below). What arrives is reported on
stdout, one line per event: CONNECT, OPEN, HELLO, MSG, CLOSED. Commands come on stdin, one
per line (see Host.command). The peer stops on "quit", at the end of its input or after
--lifetime seconds.
"""
import argparse
import fcntl
import hashlib
import hmac
import math
import os
import random
import select
import socket
import struct
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from nurl_peer import descramble, handshake_payload, parse_handshake, scramble  # noqa: E402
import lobby_notices  # noqa: E402
import sto_wire  # noqa: E402
import vehicle_host  # noqa: E402

KINDS = ("map", "chat", "cell")
LOCALHOST = 0x7F000001
INDICATION_MASK = 0x5A3C96E1


class BitWriter:
    """Most significant bit first, fields back to back."""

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


class BitReader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def get(self, bits):
        if self.pos + bits > len(self.data) * 8:
            raise ValueError("field past the payload")
        whole = int.from_bytes(self.data, "big")
        total = len(self.data) * 8
        value = (whole >> (total - self.pos - bits)) & ((1 << bits) - 1)
        self.pos += bits
        return value

    def get_bytes(self, count):
        return bytes(self.get(8) for _ in range(count))


def emit(line):
    print(line, flush=True)


class Connection:
    serial = 0

    def __init__(self, host, sock, kind):
        Connection.serial += 1
        self.n = Connection.serial
        self.host = host
        self.sock = sock
        self.kind = kind
        self.buffer = bytearray()
        self.tx_tag = 0
        self.rx_tag = 0
        self.tx_key = random.getrandbits(64)
        self.rx_key = 0
        self.version = 0
        self.scrambling = False
        self.open = False
        self.hellos = 0

    def send(self, x, y, payload):
        self.tx_tag = (self.tx_tag + 1) & 0xFF
        packet = bytearray(8 + len(payload))
        length = len(packet) - 3
        packet[0] = (9 << 4) | ((length >> 16) & 0x0F)
        packet[1] = (length >> 8) & 0xFF
        packet[2] = length & 0xFF
        packet[3] = self.tx_tag
        clock = int(time.monotonic() * 1000) & 0xFFFF
        packet[4] = clock & 0xFF
        packet[5] = clock >> 8
        packet[6] = x
        packet[7] = y
        packet[8:] = payload
        if self.scrambling:
            body = packet[3:]
            self.tx_key = scramble(self.tx_key, body)
            packet[3:] = body
        try:
            self.sock.sendall(bytes(packet))
        except OSError:
            pass

    def read(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.buffer += data
        while len(self.buffer) >= 3:
            size = ((self.buffer[0] & 0x0F) << 16) | (self.buffer[1] << 8) | self.buffer[2]
            if len(self.buffer) < size + 3:
                break
            packet = bytearray(self.buffer[:size + 3])
            del self.buffer[:size + 3]
            self.on_packet(packet)

    def on_packet(self, packet):
        if packet[0] >> 4 == 9 and self.scrambling:
            body = packet[3:]
            self.rx_key = descramble(self.rx_key, body)
            packet[3:] = body
        x, y, payload = packet[6], packet[7], bytes(packet[8:])
        if x == 0 and y == 5:
            offered, _timeout, key = parse_handshake(payload)
            self.rx_key = key
            self.version = 0x0201 if offered > 0x0200 else 0x0200
            self.send(0, 6, handshake_payload(self.version, 30000, self.tx_key))
        elif x == 0 and y == 7:
            self.scrambling = self.version > 0x0200
            self.open = True
            emit("OPEN %s %d" % (self.kind, self.n))
        elif x == 0 and y == 10:
            self.send(0, 11, bytes([random.getrandbits(8)]))
        elif x == 0:
            pass
        elif x == 250 and y == 212:
            self.on_hello(payload)
        elif self.host.lobby and self.kind == "map" and (x, y) in LOBBY_HANDLERS:
            try:
                LOBBY_HANDLERS[(x, y)](self.host.lobby, self, BitReader(payload))
            except ValueError as e:
                emit("LOBBYBAD %d %d %s" % (x, y, e))
        elif x == 205 and y == 19:
            row, column, changed = decode_aws_request(BitReader(payload))
            emit("AWSREQ %s row=%d column=%d changed=%d" % (self.kind, row, column, changed))
            grid, filled = build_aws_grid(row, column, self.host.aws)
            self.send(205, 19, grid)
            emit("AWSROWS %d" % filled)
        elif x == 205 and self.kind == "chat" and y in CHAT_DECODERS:
            try:
                emit(CHAT_DECODERS[y](BitReader(payload)))
            except ValueError as e:
                emit("CHATBAD %d %s" % (y, e))
                return
            if y == 202 and self.host.args.chat_relay:
                self.relay_chat(payload)
        elif x == 140 and y == 28 and self.host.args.machine_id_file:
            emit("MSG %s %d %d %d %s" % (self.kind, self.n, x, y, payload.hex()))
            self.on_vehicle_request(payload)
            if self.host.args.spawn_road:
                self.grant_vehicle(payload)
        elif x == 140 and y in (21, 26, 32, 35, 132):
            emit("MSG %s %d %d %d %s" % (self.kind, self.n, x, y, payload.hex()))
            self.host.vehicles.emit(self.host.vehicles.decode(y, payload))
        elif x == 208 and lobby_notices.decode(y, payload):
            emit(lobby_notices.decode(y, payload))
        elif x == 227 and y == 220:
            emit("MSG %s %d %d %d %s" % (self.kind, self.n, x, y, payload.hex()))
            emit(self.describe_direct_spawn(payload))
        elif x == 227 and y == 200 and self.host.args.spawn_road:
            emit("MSG %s %d %d %d %s" % (self.kind, self.n, x, y, payload.hex()))
            self.on_post_request(payload)
        elif x == 227 and y == 214 and self.host.args.spawn_road:
            emit("MSG %s %d %d %d %s" % (self.kind, self.n, x, y, payload.hex()))
            self.on_client_spawn(payload)
        else:
            emit("MSG %s %d %d %d %s" % (self.kind, self.n, x, y, payload.hex()))

    def relay_chat(self, payload):
        """--chat-relay NAME: a chat line the client sent comes back to it as NAME's CHAT_LINE
        (kind 2), as the host relays what another player says: its text reversed word by word, so
        that the relayed row is told apart from the client's own."""
        r = BitReader(payload)
        length, _channel = r.get(10), r.get(8)
        said = r.get_bytes(length).split(b"\0", 1)[0]
        back = b" ".join(reversed(said.split(b" ")))
        self.send(205, CHAT_METHODS["cline"], build_line(["kind=2", "sender=@" + self.host.args.chat_relay,
                                                          "text=" + urllib.parse.quote_from_bytes(back)]))
        emit("RELAYED %s text=%s" % (self.host.args.chat_relay, shown(back)))

    def on_hello(self, payload):
        r = BitReader(payload)
        login = r.get(32)
        version = r.get(32)
        text = r.get_bytes(76)
        serial = r.get(32)
        shown = text.split(b"\0", 1)[0].decode("latin-1")
        emit("HELLO %s %d login=%u version=%u text=%s serial=%u bits=%d"
             % (self.kind, self.n, login, version, shown, serial, len(payload) * 8))
        self.hellos += 1
        self.login = login
        self.host.answer_hello(self)

    def on_vehicle_request(self, payload):
        """VEH_JOIN_REQUEST: serial 32 | tag 16 [| x 16 | y 16] | type 32 | country 8 | side 8 |
        station 8 | first half 64 | second half 64 | loadout 8. The halves must be the first 16
        bytes of HMAC-SHA256(key: the machine id, message: the application id)."""
        r = BitReader(payload)
        r.get(32)
        if r.get(16):
            r.get(32)
        r.get(32)
        r.get(24)
        halves = "%016x%016x" % (r.get(64), r.get(64))
        loadout = r.get(8)
        with open(self.host.args.machine_id_file, "rb") as f:
            key = f.read().strip()
        expected = hmac.new(key, self.host.args.machine_app_id.encode(), hashlib.sha256).hexdigest()[:32]
        raw = key in payload or key.lower() in payload.hex().encode()
        emit("VEHREQ hmac=%s raw=%s halves=%s loadout=%d"
             % ("ok" if halves == expected else "bad", "present" if raw else "absent", halves, loadout))

    @staticmethod
    def read_object_id(r):
        serial = r.get(32)
        tag = r.get(16)
        x = y = 0
        if tag:
            x, y = r.get(16), r.get(16)
        return serial, tag, x, y, r.get(32)

    @staticmethod
    def put_object_id(w, serial, tag, x, y, vtype):
        w.put(serial, 32).put(tag, 16)
        if tag:
            w.put(x, 16).put(y, 16)
        return w.put(vtype, 32)

    @staticmethod
    def describe_direct_spawn(payload):
        """FE_DIRECT_SPAWN 227/220: vehicle type 32 | x, y, z as big-endian doubles | present 1."""
        try:
            r = BitReader(payload)
            vtype = r.get(32)
            xyz = [struct.unpack(">d", r.get_bytes(8))[0] for _ in range(3)]
            present = r.get(1)
        except ValueError as e:
            return "SPAWNATBAD %s" % e
        return "SPAWNAT type=%#x x=%g y=%g z=%g present=%d bytes=%d" % (vtype, xyz[0], xyz[1], xyz[2], present, len(payload))

    def on_post_request(self, payload):
        """FE_POST_REQ: place | type word 32 | value 32; accepted with FE_POST_ACCEPT 227/201:
        object id (a new serial at the place, the type asked for) | s16 | two flags 1, or denied
        (--post-deny)."""
        try:
            r = BitReader(payload)
            tag, x, y = get_place(r)
            vtype, value = r.get(32), r.get(32)
        except ValueError as e:
            emit("RESERVEBAD %s" % e)
            return
        emit("RESERVE tag=%#x x=%d y=%d type=%#x value=%d" % (tag, x, y, vtype, value))
        deny = self.host.args.post_deny
        if deny >= 0:
            # FE_POST_DENY 227/202: type word 32 | value 32 | flag 1
            self.send(227, 202, BitWriter().put(vtype, 32).put(deny, 32).put(0, 1).data())
            emit("POSTDENY type=%#x value=%d" % (vtype, deny))
            return
        self.host.posts += 1
        serial = 9000 + self.host.posts
        w = BitWriter()
        self.put_object_id(w, serial, tag, x & 0xFFFF, y & 0xFFFF, vtype).put(0, 16).put(0, 1).put(0, 1)
        self.send(227, 201, w.data())
        emit("POSTACCEPT serial=%d type=%#x" % (serial, vtype))

    def on_client_spawn(self, payload):
        """FE_CLIENT_SPAWN: answered with the notification, the cell assignment and the move."""
        r = BitReader(payload)
        serial, tag, x, y, vtype = self.read_object_id(r)
        flag = r.get(1)
        loadout = r.get(8)
        emit("SPAWNREQ serial=%u tag=%#x x=%d y=%d type=%#x flag=%d loadout=%d"
             % (serial, tag, x, y, vtype, flag, loadout))
        if self.host.args.refuse_spawn:
            self.refuse_spawn(vtype)
            return
        if self.host.args.hold_spawn:
            self.host.held_spawn = (self, serial, tag, x, y, vtype, loadout)
            emit("SPAWNHELD")
            return
        self.answer_spawn(serial, tag, x, y, vtype, loadout)

    def refuse_spawn(self, vtype):
        """--refuse-spawn VALUE:TEXT: the host's reason as a host line on the chat connection
        (CHAT_LINE 205/203, kind 0, no sender), then the post refused for the spawn (FE_POST_DENY
        227/202: type word 32 | value 32 | flag 1)."""
        value, _, reason = self.host.args.refuse_spawn.partition(":")
        chat = self.host.latest("chat")
        if chat is not None:
            chat.send(205, CHAT_METHODS["cline"], build_line(["kind=0", "text=" + reason]))
        self.send(227, 202, BitWriter().put(vtype, 32).put(int(value), 32).put(0, 1).data())
        emit("SPAWNREFUSED type=%#x value=%s text=%s" % (vtype, value, reason))

    def answer_spawn(self, serial, tag, x, y, vtype, loadout):
        w = BitWriter()
        at = self.host.args.spawn_position
        if at:
            # A place of the host's own: the client spawns there, facing the heading.
            w.put(1, 32)
            for v in (at[0], at[1], at[2], 0.0, 0.0, at[3]):
                w.put(struct.unpack(">Q", struct.pack(">d", v))[0], 64)
        else:
            w.put(0, 32)
        w.put(6, 8).put(0, 1).put(0, 1).put(0, 1).put(0, 5)
        self.put_object_id(w, serial, tag, x, y, vtype).put(loadout, 8).put(0xFFFFFFF7, 32).put(vtype, 32)
        self.send(227, 215, w.data())
        self.host.assignment(self, 6, 0, 0, 0, False)
        self.host.command("indicate map")
        emit("SPAWNED notify assign indicate")

    def grant_vehicle(self, payload):
        """VEH_JOIN_REQUEST: granted with the post's vehicle type, place and loadout."""
        r = BitReader(payload)
        _serial, tag, x, y, vtype = self.read_object_id(r)
        r.get(24)
        r.get(128)
        loadout = r.get(8)
        w = BitWriter().put(self.host.args.grant_index, 32).put(vtype, 32).put(tag, 16)
        if tag:
            w.put(x, 16).put(y, 16)
        w.put(1, 8).put(self.host.args.grant_station, 8).put(5, 8).put(loadout, 8)
        self.send(140, 20, w.data())
        emit("GRANTED type=%#x loadout=%d" % (vtype, loadout))

    def reply(self, result):
        self.send(250, 213, BitWriter().put(0, 32).put(result & 0xFFFFFFFF, 32).data())


# --- chat listener ---------------------------------------------------------------------------

def pname(text):
    """Packed name, narrow form: six bits per character, the first in the low bits."""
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


def unpname(value):
    out = ""
    for i in range(10):
        code = (value >> (6 * i)) & 63
        if code == 0:
            break
        if code <= 26:
            out += chr(ord("a") + code - 1)
        elif code <= 52:
            out += chr(ord("A") + code - 27)
        elif code <= 62:
            out += chr(ord("0") + code - 53)
        else:
            out += "-"
    return out


def fields(words):
    """key=value words (values: numbers, @name for a packed name, text percent-encoded)."""
    out = {}
    for w in words:
        k, _, v = w.partition("=")
        out[k] = v
    return out


def num(f, key, default=0):
    v = f.get(key, "")
    if v == "":
        return default
    if v.startswith("@"):
        return pname(v[1:])
    return int(v, 0)


def text(f, key):
    return urllib.parse.unquote_to_bytes(f.get(key, ""))


def put_text(w, data, maximum):
    width = 8 if maximum <= 255 else 16
    w.put(len(data), width).put_bytes(data)


def put_place(w, tag, x=0, y=0):
    w.put(tag, 16)
    if tag:
        w.put(x, 16).put(y, 16)


def build_line(words):
    f = fields(words)
    data = text(f, "text")
    w = BitWriter().put(len(data), 10).put(num(f, "kind"), 6)
    for i in range(6):
        w.put(num(f, "r%d" % i), 6)
    return w.put(num(f, "sender"), 64).put_bytes(data + b"\0").data()


def build_tune(words):
    f = fields(words)
    return (BitWriter().put(num(f, "slot"), 4).put(num(f, "channel"), 12).put(num(f, "name"), 64)
            .put(num(f, "rx"), 1).put(num(f, "tx"), 1).data())


def build_clear(words):
    f = fields(words)
    return BitWriter().put(num(f, "value"), 64).put(num(f, "slot"), 8).data()


def who_record(w, f):
    a, b, v = num(f, "A"), num(f, "B"), num(f, "v")
    w.put(num(f, "name"), 64).put(a, 1).put(b, 1).put(v, 3)
    if b:
        w.put(num(f, "age"), 8)
    if not a:
        return
    ingame = num(f, "ingame")
    w.put(num(f, "away"), 1).put(num(f, "hc"), 1).put(ingame, 1)
    if b and v > 2:
        w.put(num(f, "extra"), 1)
    level = num(f, "level")
    w.put(level, 6)
    if not level:
        return
    k1 = num(f, "k1")
    w.put(k1, 4)
    if not k1:
        return
    k2 = num(f, "k2")
    w.put(k2, 3)
    if not k2:
        return
    unit = num(f, "unit")
    w.put(unit, 16)
    if not unit or not (b or ingame):
        return
    v1 = num(f, "v1")
    w.put(v1, 32)
    if not v1 or not ingame:
        return
    v2 = num(f, "v2")
    w.put(v2, 32)
    if not v2 or not ingame:
        return
    place = num(f, "tag")
    w.put(num(f, "ml"), 1).put(1 if place else 0, 1)
    if place:
        put_place(w, place, num(f, "x"), num(f, "y"))


def array(key, records, writer):
    """type 8 (1) | key 64 | value 32 | count 16 (0x8000: last) | elements."""
    w = BitWriter().put(1, 8).put(key, 64).put(0, 32).put(0x8000 | len(records), 16)
    for r in records:
        writer(w, r)
    return w.data()


def build_who(words):
    key = int(words[0], 0)
    return array(key, [fields(r.split(",")) for r in words[1:]], who_record)


def build_ignores(words):
    return array(0, [fields(r.split(",")) for r in words],
                 lambda w, f: w.put(num(f, "name"), 64).put(num(f, "value"), 32))


# Squad record:
#   id 32 | short name 64 | first 64 | commanding officer 64 | voting 1 | recruiting 1 |
#   created 32 | rookie days 8 | minimum missions 32 | name (40) | description (255) |
#   motd (400) | home page (80) | second 64 | third 32 | night day 8 | night hour 8 |
#   timezone s8 | language 8 | slogan (80)
# A text: its length in 8 bits up to a maximum of 255, else 16, then the bytes.
SQUAD_NUMBERS_HEAD = (("squadid", 32), ("callsign", 64), ("first", 64), ("co", 64), ("voting", 1),
                      ("recruiting", 1), ("created", 32), ("rookiedays", 8), ("minmissions", 32))
SQUAD_TEXTS = (("squadname", 40), ("description", 255), ("motd", 400), ("homepage", 80))
SQUAD_NUMBERS_TAIL = (("second", 64), ("third", 32), ("nightday", 8), ("nighthour", 8), ("timezone", -8),
                      ("language", 8))


def get_text(r, maximum):
    length = r.get(8 if maximum <= 255 else 16)
    if length > maximum:
        raise ValueError("text longer than its maximum")
    return r.get_bytes(length)


def squad_record(w, f):
    for key, bits in SQUAD_NUMBERS_HEAD:
        w.put(num(f, key), bits)
    for key, maximum in SQUAD_TEXTS:
        put_text(w, text(f, key), maximum)
    for key, bits in SQUAD_NUMBERS_TAIL:
        put_signed(w, num(f, key), -bits) if bits < 0 else w.put(num(f, key), bits)
    put_text(w, text(f, "slogan"), 80)


def read_squad_record(r):
    """The record as "key=value" words in wire order (texts percent-encoded)."""
    out = []
    for key, bits in SQUAD_NUMBERS_HEAD:
        out.append("%s=%d" % (key, r.get(bits)))
    for key, maximum in SQUAD_TEXTS:
        out.append("%s=%s" % (key, urllib.parse.quote(get_text(r, maximum))))
    for key, bits in SQUAD_NUMBERS_TAIL:
        out.append("%s=%d" % (key, signed(r.get(-bits), -bits) if bits < 0 else r.get(bits)))
    out.append("slogan=%s" % urllib.parse.quote(get_text(r, 80)))
    return out


# Squad list entry: value 64 | value 64 | five values of 8 | name (40) | text (80) |
#   tagged id: tag 16, then x 16 and y 16 when the tag is not 0
def squad_list_entry(w, f):
    w.put(num(f, "v0"), 64).put(num(f, "v1"), 64)
    for i in range(5):
        w.put(num(f, "b%d" % i), 8)
    put_text(w, text(f, "name"), 40)
    put_text(w, text(f, "text"), 80)
    put_place(w, num(f, "tag"), num(f, "x") & 0xFFFF, num(f, "y") & 0xFFFF)


def read_squad_list_entry(r):
    out = ["v0=%d" % r.get(64), "v1=%d" % r.get(64)]
    out += ["b%d=%d" % (i, r.get(8)) for i in range(5)]
    out.append("name=%s" % urllib.parse.quote(get_text(r, 40)))
    out.append("text=%s" % urllib.parse.quote(get_text(r, 80)))
    tag, x, y = get_place(r)
    out += ["tag=%d" % tag, "x=%d" % x, "y=%d" % y]
    return out


def build_squad(words):
    f = fields(words)
    kind = num(f, "kind")
    w = BitWriter().put(1, 8).put(kind, 8)
    if kind > 2:
        squad_record(w, f)
    inviter = num(f, "inviter")
    w.put(inviter, 64)
    if inviter:
        w.put(num(f, "rank"), 8)
    return w.data()


def build_reply(words):
    f = fields(words)
    return BitWriter().put(num(f, "result"), 8).put(num(f, "type"), 8).put(num(f, "name"), 64).data()


def build_event(words):
    f = fields(words)
    texts = [text(f, "t%d" % i) for i in range(6)]
    block = b"\0".join(texts) + b"\0" if any(texts) else b"\0"
    return (BitWriter().put(num(f, "a"), 12).put(num(f, "b"), 12).put(len(block), 16).put(num(f, "kind"), 8)
            .put_bytes(block).data())


def waypoint_record(w, f):
    w.put(num(f, "id"), 64).put(num(f, "owner"), 64).put(num(f, "type"), 8).put(num(f, "second"), 8)
    w.put(num(f, "x"), 24).put(num(f, "y"), 24).put(num(f, "age"), 16)
    data = text(f, "text")
    w.put(len(data), 16).put_bytes(data)


def build_waypoint(words):
    f = fields(words)
    w = BitWriter().put(1, 8).put(num(f, "key"), 64).put(0, 32)
    waypoint_record(w, f)
    return w.data()


def build_waypoints(words):
    return array(0, [fields(r.split(",")) for r in words], waypoint_record)


def member_record(w, f):
    """name 64 | active 8 | [spec 32, first byte lowest | [position 1 | [y s31 | x s32]]]"""
    w.put(pname(text(f, "name").decode()), 64)
    active = num(f, "active", 1)
    w.put(active, 8)
    if not active:
        return
    spec = [int(v, 0) for v in f.get("spec", "1.1.4.1").split(".")]
    word = spec[0] | spec[1] << 8 | spec[2] << 16 | spec[3] << 24
    w.put(word, 32)
    if not spec[0]:
        return
    if "x" in f:
        w.put(1, 1).put(num(f, "y") & 0x7FFFFFFF, 31).put(num(f, "x") & 0xFFFFFFFF, 32)
    else:
        w.put(0, 1)


def build_members(words):
    """MISSION_MEMBER_UPDATE: an array of members, one "name=..,spec=a.b.c.d,x=..,y=.." each."""
    return array(0, [fields(r.split(",")) for r in words], member_record)


def decode_aws_request(r):
    row, column, _, changed = r.get(10), r.get(12), r.get(4), r.get(1)
    return signed(row, 10), column, changed


def build_aws_grid(row, column, levels):
    """The block of 16 rows from (row, column): the rows with a level and the count of them."""
    w = BitWriter().put(row & 0x3FF, 10).put(column & 0x7FF, 11).put(1, 1)
    filled = 0
    for i in range(16):
        cells = [levels.get((column + j, row + i), 0) for j in range(16)]
        if not any(cells):
            w.put(0, 1)
            continue
        filled += 1
        w.put(1, 1)
        for v in cells:
            if v <= 0:
                w.put(0, 1)
            else:
                w.put(1, 1).put(1 if v >= 2 else 0, 1)
    return w.data(), filled


def parse_aws(words):
    cells = {}
    for word in words:
        for item in word.split(","):
            if item:
                column, row, level = (int(v, 0) for v in item.split(":"))
                cells[(column, row)] = level
    return cells


def build_wpctrl(words):
    f = fields(words)
    return BitWriter().put(0, 8).put(num(f, "key"), 64).put(num(f, "value"), 32).data()


def build_holdfall(words):
    f = fields(words)
    w = BitWriter().put(num(f, "reporter"), 64)
    put_place(w, num(f, "tag"), num(f, "x"), num(f, "y"))
    w.put(num(f, "kind"), 8).put(num(f, "seconds"), 16)
    for v in f.get("values", "0,0,0,0,0").split(","):
        w.put(int(v), 8)
    return w.data()


def build_gci(words):
    """CLIENT_GCI_MESSAGE, 88 bytes: type LE 32 | object 8 | second object 8 | place name to the end
    (an object: cell x LE 16 | cell y LE 16 | id LE 16 | class 8 | type 8)."""
    f = fields(words)
    name = text(f, "place")[:68]

    def obj(prefix):
        return struct.pack("<HHHBB", num(f, prefix + "x"), num(f, prefix + "y"), num(f, prefix + "id"), 0, 0)

    return struct.pack("<I", num(f, "type")) + obj("o") + obj("s") + name + b"\0" * (68 - len(name))


def build_brigade_notice(words):
    """HC_COMMAND as a notice: the request (action 4 bytes least significant first | country byte |
    branch byte | officer present 1 | sponsor present 1 | country 5 | branch 3 | brigade 16 |
    officer 64 | sponsor 64 | target place | origin place) | notice 8 | error 16 when the notice
    is 0 | window 16 | veto rule 8. An officer or sponsor of 0 is left out."""
    f = fields(words)
    officer, sponsor = num(f, "officer"), num(f, "sponsor")
    w = BitWriter().put_bytes(struct.pack("<i", num(f, "action")))
    w.put(num(f, "country"), 8).put(num(f, "branch"), 8)
    w.put(1 if officer else 0, 1).put(1 if sponsor else 0, 1)
    w.put(num(f, "country"), 5).put(num(f, "branch"), 3).put(num(f, "unit"), 16)
    if officer:
        w.put(officer, 64)
    if sponsor:
        w.put(sponsor, 64)
    put_place(w, num(f, "ttag"), num(f, "tx"), num(f, "ty"))
    put_place(w, num(f, "otag"), num(f, "ox"), num(f, "oy"))
    notice = num(f, "notice")
    w.put(notice, 8)
    if notice == 0:
        w.put(num(f, "error"), 16)
    return w.put(num(f, "window"), 16).put(num(f, "veto"), 8).data()


CHAT_BUILDERS = {
    "cbrigade": build_brigade_notice,
    "cgci": build_gci,
    "cline": build_line, "ctune": build_tune, "cclear": build_clear, "cwho": build_who,
    "cignores": build_ignores, "csquad": build_squad, "creply": build_reply, "cevent": build_event,
    "cwaypoint": build_waypoint, "cwaypoints": build_waypoints, "cwpctrl": build_wpctrl,
    "choldfall": build_holdfall, "cmembers": build_members,
}
def build_recruiters(words):
    """RECRUITER_LIST 247, an array of recruiters: id 64 | squad 64 | five bytes | name (len 8,
    <= 40) | text (len 8, <= 80) | place; one per "rec=@ID,@SQUAD,NAME" word (ID and SQUAD
    callsigns, NAME percent-encoded), none for an empty list."""
    def recruiter(w, item):
        ident, squad, name = item.split(",", 2)
        w.put(pname(ident.lstrip("@")), 64).put(pname(squad.lstrip("@")), 64).put_bytes(bytes([1, 2, 3, 4, 5]))
        put_text(w, urllib.parse.unquote_to_bytes(name), 40)
        put_text(w, b"", 80)
        put_place(w, 0)
    return array(0, [v for k, v in (x.partition("=")[::2] for x in words) if k == "rec"], recruiter)


CHAT_METHODS = {
    "cbrigade": 242,
    "cgci": 216,
    "cline": 203, "ctune": 204, "cclear": 208, "cwho": 7, "cignores": 253, "csquad": 227, "creply": 228,
    "cevent": 222, "cwaypoint": 238, "cwaypoints": 240, "cwpctrl": 239, "choldfall": 20, "cmembers": 219,
}
CHAT_BUILDERS["crecruiters"] = build_recruiters
CHAT_METHODS["crecruiters"] = 247


def signed(value, bits):
    return value - (1 << bits) if value >> (bits - 1) else value


def shown(data):
    return "".join(chr(b) if 0x21 <= b < 0x7F and b != 0x25 else "%%%02X" % b for b in data)


def decode_message(r):
    length, channel = r.get(10), r.get(8)
    data = r.get_bytes(length)
    tag = r.get(16)
    x = y = 0
    if tag:
        x, y = signed(r.get(16), 16), signed(r.get(16), 16)
    ping = signed(r.get(32), 32)
    return "CHATMSG channel=%d length=%d link=%d,%d,%d ping=%d text=%s" % (channel, length, tag, x, y, ping,
                                                                           shown(data))


def decode_tune(r):
    slot, channel, name, rx, tx = r.get(4), r.get(12), r.get(64), r.get(1), r.get(1)
    return "TUNE slot=%d channel=%d name=%s rx=%d tx=%d" % (slot, channel, unpname(name) or "0", rx, tx)


def decode_receive(r):
    return "RECEIVE slot=%d on=%d" % (r.get(7), r.get(1))


def decode_squad_request(r):
    kind = r.get(8)
    rest = ""
    if kind in (3, 6, 8, 9, 11):
        rest = " name=%s" % unpname(r.get(64))
    elif kind == 13:
        rest = " id=%d" % r.get(64)
    return "SQUADREQ type=%d%s bits=%d" % (kind, rest, len(r.data) * 8)


def decode_waypoint(r):
    action, key, value = r.get(8), r.get(64), r.get(32)
    line = "WAYPOINT action=%d key=%d value=%d" % (action, key, value)
    if action == 1:
        wid, owner, kind, second = r.get(64), r.get(64), r.get(8), r.get(8)
        x, y, age = signed(r.get(24), 24), signed(r.get(24), 24), r.get(16)
        data = r.get_bytes(r.get(16))
        line += " id=%d owner=%s type=%d second=%d x=%d y=%d text=%s name=%s" % (
            wid, unpname(owner) or "0", kind, second, x, y, shown(data), unpname(wid) or "0")
    return line


def decode_wpctrl(r):
    return "WPCTRL action=%d key=%d value=%d" % (r.get(8), r.get(64), r.get(32))


CHAT_DECODERS = {
    202: decode_message, 205: decode_tune, 206: decode_receive, 228: decode_squad_request,
    238: decode_waypoint, 239: decode_wpctrl,
    255: lambda r: "FLAGS %d" % r.get(32), 220: lambda r: "MOTDREQ %d" % r.get(8),
    248: lambda r: "RECRUITERREQ %d" % r.get(8), 21: lambda r: "JOIN %s" % unpname(r.get(64)),
}
CHAT_DECODERS[242] = lambda r: decode_brigade_control(r)


# --- lobby, missions and instances (map host) ------------------------------------------------

def put_signed(w, value, bits):
    return w.put(value & ((1 << bits) - 1), bits)


def put_cstring(w, data, maximum):
    """A C text: a length field of 8 bits below 256, else 16, then the bytes."""
    w.put(len(data), 8 if maximum < 256 else 16)
    return w.put_bytes(data)


def get_cstring(r, maximum):
    return r.get_bytes(r.get(8 if maximum < 256 else 16))


def get_place(r):
    tag = r.get(16)
    if tag:
        return tag, signed(r.get(16), 16), signed(r.get(16), 16)
    return 0, 0, 0


class Lobby:
    """The map host's side of classes 208, 238 and 209.

    Summary (mission list entries and detail bodies):
      missionId 32 | squadId 32 | current 1 | mobileSpawn 1 | open 1 | canMobileSpawn 1 |
      type 4 raw bytes (little-endian word) | subtype s4 | population 4 | origin place |
      target place | brigade 16 | value 4 | 3 raw bytes | poster 64
    """

    def __init__(self, args):
        self.args = args
        self.handle = pname(args.handle)
        self.personas = []
        for item in args.personas.split(","):
            pid, country, branch, brigade = (int(v) for v in item.split(":"))
            self.personas.append({"id": pid, "country": country, "branch": branch, "brigade": brigade})
        self.persona = None  # (country, branch) selected
        self.detail_answer = True
        self.missions = {5: "Take the bridge", 7: "Hold the depot"}
        self.target = tuple(int(v, 0) for v in args.mission_target.split(":"))
        self.origin = tuple(int(v, 0) for v in args.mission_origin.split(":"))

    # -- builders --
    def summary(self, w, mission, current=0, target=(0, 0, 0), origin=(0, 0, 0)):
        w.put(mission, 32).put(0, 32).put(current, 1).put(0, 1).put(1, 1).put(0, 1)
        w.put_bytes(struct.pack("<I", 2))
        put_signed(w, -1, 4).put(3, 4)
        put_place(w, *origin)
        put_place(w, *target)
        w.put(60, 16).put(0, 4).put_bytes(b"\0\0\0").put(self.handle, 64)

    def hcunit(self, w, unit, branch):
        w.put(unit, 16).put(0, 16).put(1, 2).put(branch, 4).put(0, 2).put(pname("bde"), 64)
        w.put(0, 3).put(0, 5).put(0, 8).put(0, 64)
        put_cstring(w, b"Brigade %d" % unit, 60)
        put_cstring(w, b"", 25)
        # the summary repeats the unit id; no officers
        w.put(unit, 16).put(0, 1).put(0, 1).put(0, 6).put(0, 6).put(0, 5).put(0, 4)
        put_place(w, 0)
        put_cstring(w, b"motd", 400)
        put_cstring(w, b"motto", 40)

    # -- class 208 --
    def player_list_request(self, c, r):
        emit("PLAYERLISTREQ bits=%d" % (len(r.data) * 8))
        self.player_list(c)

    def player_list(self, c):
        w = BitWriter().put(0, 1).put(0, 1).put(1, 1).put(0, 7).put(1, 7)
        w.put(self.args.player_id, 32).put(self.handle, 64)
        c.send(208, 1, w.data())

    def persona_list_request(self, c, r):
        emit("PERSONALISTREQ")
        self.persona_list(c)

    def persona_list(self, c):
        w = BitWriter().put(1, 1).put(len(self.personas), 7).put(self.handle, 64)
        for p in self.personas:
            w.put(p["id"], 32).put(0, 32).put(p["brigade"], 16).put(0, 32).put(p["country"], 5)
            w.put(p["branch"], 3).put(2, 8).put(50, 8).put(0, 8)
        w.put(0, 4).put(0, 32)
        w.put(1 << 38, 64).put(4, 8).put(5, 8).put(6, 8).put(7, 8).put(0, 32)
        c.send(208, 2, w.data())

    def persona_select(self, c, r):
        kind, pid, country, branch = r.get(8), r.get(32), r.get(5), r.get(3)
        emit("PERSONASEL kind=%d id=%d country=%d branch=%d" % (kind, pid, country, branch))
        answer = self.args.persona_kind
        if answer < 0:
            return
        if answer in (1, 2):
            self.persona = (country, branch)
        w = BitWriter().put(answer, 8).put(pid, 32).put(country, 5).put(branch, 3).put(9, 8).put(0x1234, 16)
        w.put(77, 32)
        if answer == 2:
            w.put(1 << 38, 64).put(8, 8).put(9, 8).put(10, 8).put(11, 8).put(0, 32)
        c.send(208, 3, w.data())

    def brigade_select(self, c, r):
        kind = r.get(8)
        unit = r.get(16)
        emit("BRIGADESEL kind=%d unit=%d" % (kind, unit))
        answer = self.args.brigade_kind
        if answer < 0:
            return
        w = BitWriter().put(answer, 8)
        if answer in (1, 2):
            self.hcunit(w, unit, self.persona[1] if self.persona else 1)
        else:
            w.put(unit, 16)
        c.send(208, 5, w.data())

    def mission_list_request(self, c, r):
        kind = r.get(2)
        emit("MISSIONLISTREQ kind=%d" % kind)
        w = BitWriter().put(kind, 2)
        if kind == 0:
            w.put(len(self.missions), 6)
            for mission in sorted(self.missions):
                self.summary(w, mission)
            w.put(1, 1).put(1, 1)
        w.put(1, 1).put(0, 32)
        c.send(208, 6, w.data())

    def brigade_list_request(self, c, r):
        """XCHG_BRIGADE_LIST: the request is an empty collection (empty 1 | last block 1 | start 7 |
        count 7). Without --brigades the answer is the one-bit empty collection. With them the
        units go first as an HCUnit list (new 1 | complete 1 | count 6 | units: id 16 | parent 16 |
        type 2 | country 4 | branch 2 | callsign 64 | movement 3 | class 5 | owner rank 8 | owner
        64 | name, nick (len 8 | bytes)), a training unit (a parentless brigade whose callsign
        begins "trng") for each id marked "t"; then the summaries in two blocks (empty 1 | last
        block 1 | start 7 | count 7 | per summary: unit 16 | flag 1 | flag 1 | population rank 6 |
        missions 6 | officers 5 | mobile spawns 4 | objective place), with an unasked mission list
        (replaced, empty) between them, so the client's wait for the last block sees another
        reply arrive first."""
        empty, last, start, count = r.get(1), r.get(1), r.get(7), r.get(7)
        emit("BRIGADELISTREQ empty=%d last=%d start=%d count=%d bits=%d"
             % (empty, last, start, count, len(r.data) * 8))
        units = []
        for item in self.args.brigades.split(","):
            if item:
                units.append((int(item.rstrip("t")), item.endswith("t")))
        if not units:
            c.send(208, 4, BitWriter().put(1, 1).data())
            emit("BRIGADES empty")
            return
        w = BitWriter().put(1, 1).put(1, 1).put(len(units), 6)
        for unit, training in units:
            name = (b"Training %d" if training else b"Brigade %d") % unit
            w.put(unit, 16).put(0, 16).put(1, 2).put(4, 4).put(1, 2)
            w.put(pname(("trng%d" if training else "bde%d") % unit), 64).put(0, 3).put(0, 5).put(0, 8).put(0, 64)
            w.put(len(name), 8).put_bytes(name).put(0, 8)
        c.send(208, 0, w.data())
        first, rest = units[:1], units[1:]
        for block, begin, final in ((first, 0, not rest), (rest, len(first), True)):
            if not block:
                continue
            w = BitWriter().put(0, 1).put(1 if final else 0, 1).put(begin, 7).put(len(block), 7)
            for unit, _ in block:
                w.put(unit, 16).put(0, 1).put(0, 1).put(3, 6).put(2, 6).put(0, 5).put(1, 4)
                put_place(w, 0)
            c.send(208, 4, w.data())
            if not final:
                c.send(208, 6, BitWriter().put(0, 2).put(0, 6).put(1, 1).put(1, 1).put(1, 1).put(0, 32).data())
        emit("BRIGADES %s" % ",".join(str(u) for u, _ in units))

    # -- class 238 --
    def detail_request(self, c, r):
        action, key, value = r.get(8), r.get(64), r.get(32)
        emit("DETAILREQ action=%d key=%d value=%d" % (action, key, value))
        if not self.detail_answer:
            return
        w = BitWriter().put(1, 8).put(key, 64).put(value, 32)
        w.put(0, 8).put(1, 1)
        self.summary(w, key, current=value, target=self.target, origin=self.origin)
        text = self.missions.get(key, "Mission %d" % key).encode()
        w.put(0, 16)
        put_cstring(w, text, 480)
        w.put(60, 16)
        c.send(238, 201, w.data())

    def post_request(self, c, r):
        get_place(r)
        get_place(r)
        r.get(16)
        text = get_cstring(r, 480)
        r.get(4)
        r.get(4)
        r.get(32)
        mission = r.get(32)
        emit("POSTREQ mission=%d text=%s" % (mission, shown(text)))
        new = mission == 0
        if new:
            mission = 5
        self.missions[mission] = text.decode("latin-1")
        w = BitWriter().put(1, 32).put(mission, 32)
        put_signed(w, 0 if new else 1, 8)
        c.send(238, 203, w.data())

    def update_request(self, c, r):
        posted, mission, code = signed(r.get(32), 32), r.get(32), signed(r.get(8), 8)
        emit("UPDATEREQ posted=%d mission=%d code=%d" % (posted, mission, code))

    def mission_exit(self, c, r):
        emit("MISSIONEXIT mission=%d" % r.get(32))

    def weapon_list_request(self, c, r):
        """Answered with two vehicles, or those of --weapon-types: kind 8 | place | count 16 | value 8 |
        per entry: type word 32 | cost 32 | capacity 10 | current 10 | side locked 1 | state 3 | the
        rank bytes | last 16."""
        tag, x, y = get_place(r)
        first, second = r.get(1), r.get(1)
        emit("WEPLISTREQ tag=%#x x=%d y=%d first=%d second=%d" % (tag, x, y, first, second))
        w = BitWriter().put(2, 8)
        put_place(w, tag, x, y)
        types = self.args.weapon_types
        if types:
            # Vehicles to spawn: free, open and permitted, no rank needed.
            entries = [(t, 0, 40, 0, 0, 0) for t in types]
            ranks = bytes(len(types))
        else:
            entries = [(0x03010207, 1500, 999, 12, 1, 3), (0x03010108, 0, 40, 0, 0, 0)]
            ranks = bytes([3, 5])
        w.put(len(entries), 16).put(9, 8)
        for vtype, cost, capacity, current, locked, state in entries:
            w.put(vtype, 32).put(cost, 32).put(capacity, 10).put(current, 10).put(locked, 1).put(state, 3)
        w.put_bytes(ranks).put(0xBEEF, 16)
        c.send(238, 205, w.data())

    # -- class 209 --
    def instance_select(self, c, r):
        category = r.get(12)
        kind = owner = ident = 0
        if category > 1:
            kind, owner, ident = r.get(12), r.get(64), r.get(48)
        emit("INSTSEL category=%d type=%d owner=%d id=%d" % (category, kind, owner, ident))
        result = self.args.instance_result
        if result < 0:
            return
        w = BitWriter().put(result, 8).put(category, 12)
        if category > 1:
            w.put(kind, 12).put(owner, 64).put(ident, 48)
        c.send(209, 2, w.data())

    # -- unasked messages, by command --
    def command(self, c, verb, words):
        f = fields(words)
        if verb == "lpost":
            w = BitWriter().put(num(f, "posted", 1), 32).put(num(f, "mission"), 32)
            put_signed(w, num(f, "reason"), 8)
            c.send(238, 203, w.data())
        elif verb == "lupdate":
            # missionId | value | origin | target | flag | targetChange 1 | flag | s3 | s4 | time 15 | 13 bytes
            w = BitWriter().put(num(f, "mission"), 32).put(0, 32)
            put_place(w, 0)
            put_place(w, num(f, "tag"), num(f, "x"), num(f, "y"))
            w.put(0, 1).put(1, 1).put(0, 1)
            put_signed(w, num(f, "type"), 3)
            put_signed(w, 0, 4)
            w.put(0, 15).put_bytes(b"target\0\0\0\0\0\0\0")
            c.send(238, 216, w.data())
        elif verb == "lroom":
            # count 8 | kind 3 | flags 5 | callsign 64 | weapon 32 | serial 32 when the weapon's
            # first byte (its type, the word's low byte) is not 0 | rank 8
            entries = [fields(e.split(",")) for e in words]
            w = BitWriter().put(len(entries), 8)
            for e in entries:
                weapon = num(e, "weapon")
                w.put(num(e, "kind"), 3).put(num(e, "flags"), 5).put(num(e, "callsign"), 64)
                w.put(weapon, 32)
                if weapon & 0xFF:
                    w.put(num(e, "serial"), 32)
                w.put(num(e, "rank"), 8)
            c.send(238, 209, w.data())
        elif verb == "lresults":
            c.send(238, 208, self.results(f))
        elif verb == "ldetail":
            self.detail_answer = words[0] == "on"
        elif verb == "lpersonas":
            # Both lists unasked, as the lobby screen's requests would bring them.
            self.player_list(c)
            self.persona_list(c)
        elif verb == "llist":
            c.send(208, 6, BitWriter().put(0, 2).put(0, 6).put(num(f, "replace"), 1).put(num(f, "second"), 1)
                   .put(1, 1).put(0, 32).data())

    def results(self, f):
        w = BitWriter().put(self.handle, 64).put(num(f, "mission"), 32).put(100, 24)
        w.put(1, 16).put(1, 16)
        w.put(0x04010203, 32).put(2, 12).put(1, 12)
        w.put(0x04010203, 32).put(pname("foe"), 64)
        w.put(1, 1).put(num(f, "promoted"), 1).put(0, 1).put(0, 2).put(0, 3)
        put_place(w, 0)
        serial = num(f, "serial")
        w.put(serial, 32)
        put_place(w, 0x0102, 160, 65376)
        w.put(0x03010207, 32)
        w.put(num(f, "rank"), 8).put(0, 12)
        for _ in range(6):
            w.put(0, 12)
        w.put(0, 16).put(0, 12).put(0, 1)
        w.put(10, 20).put(20, 20).put(30, 20).put(4, 8).put(0, 16).put(0, 16)
        w.put(0, 12).put(0, 12).put(0, 12)
        w.put(0, 1)  # no killedby
        w.put(0, 16).put(0, 8).put(0, 8).put(0, 24)
        w.put(0, 32).put(num(f, "vp"), 32).put(0, 64)
        w.put(0, 8).put(0, 8).put(0, 8).put(0, 8)
        return w.data()


LOBBY_HANDLERS = {
    (208, 1): Lobby.player_list_request, (208, 2): Lobby.persona_list_request,
    (208, 3): Lobby.persona_select, (208, 5): Lobby.brigade_select, (208, 6): Lobby.mission_list_request,
    (238, 201): Lobby.detail_request, (238, 202): Lobby.post_request, (238, 215): Lobby.update_request,
    (238, 211): Lobby.mission_exit, (238, 204): Lobby.weapon_list_request, (209, 2): Lobby.instance_select,
}
LOBBY_HANDLERS[(208, 4)] = Lobby.brigade_list_request
VEHICLE_VERBS = ("wupdate", "wfleet", "remove", "hosthit", "exitorder", "wbase")
LOBBY_VERBS = ("lpost", "lupdate", "lroom", "lresults", "ldetail", "llist", "lpersonas")


def decode_brigade_control(r):
    """HC_COMMAND: action (4 bytes, least significant first) | country byte | branch byte |
    officer present 1 | sponsor present 1 | country 5 | branch 3 | brigade 16 | officer 64 when
    present | sponsor 64 when present | target place | origin place (tag 16, then x 16 and y 16
    when the tag is not 0)."""
    kind = struct.unpack("<i", r.get_bytes(4))[0]
    head_country, head_branch = r.get(8), r.get(8)
    has_officer, has_sponsor = r.get(1), r.get(1)
    five, three, unit = r.get(5), r.get(3), r.get(16)
    officer = r.get(64) if has_officer else 0
    sponsor = r.get(64) if has_sponsor else 0
    target, origin = get_place(r), get_place(r)
    return ("BRIGADECTL type=%d country=%d branch=%d unit=%d head=%d,%d officer=%#x sponsor=%#x "
            "target=%d,%d,%d origin=%d,%d,%d" % ((kind, five, three, unit, head_country, head_branch, officer, sponsor)
                                                 + target + origin))


class Host:
    def __init__(self, args):
        self.args = args
        self.listeners = {}
        self.connections = []
        self.results = {k: self.parse_results(getattr(args, k + "_results")) for k in KINDS}
        self.answered = {k: 0 for k in KINDS}
        self.input = bytearray()
        self.done = False
        self.lobby = Lobby(args) if args.lobby else None
        self.aws = parse_aws([args.aws])
        self.vehicles = vehicle_host.VehicleHost(args, BitWriter, BitReader, pname, emit)
        self.posts = 0
        self.held_spawn = None
        self.gone_ports = {}

    @staticmethod
    def parse_results(text):
        return [int(v) for v in text.split(",")] if text else [0]

    def latest(self, kind):
        for c in reversed(self.connections):
            if c.kind == kind:
                return c
        return None

    def answer_hello(self, c):
        kind = c.kind
        if kind in self.args.silent:
            return
        results = self.results[kind]
        result = results[min(self.answered[kind], len(results) - 1)]
        self.answered[kind] += 1
        if kind == "map" and self.args.otp_file:
            why = self.check_password(c.login)
            if why:
                result = self.args.otp_refusal
                emit("REFUSED map %d %s result=%d" % (c.n, why, result))
        if kind in self.args.truncated:
            c.send(250, 213, bytes(5))
        c.reply(result)
        if kind in self.args.duplicate:
            c.reply(result)
        if kind == "map" and result >= 0 and not self.args.no_server_info:
            self.server_info(c)

    def check_password(self, word):
        """--otp-file: the map hello's login word must be a one-time password the authentication
        peer handed out for this host's map port, not used before (kept in FILE.used, shared by
        every host of the realm). Gives "" when it is good, else the reason."""
        port = self.port("map")
        try:
            with open(self.args.otp_file) as f:
                issued = {tuple(int(v) for v in line.split()[:2]) for line in f if len(line.split()) >= 2}
        except (OSError, ValueError):
            issued = set()
        if (port, word) not in issued:
            return "unknown"
        used_path = self.args.otp_file + ".used"
        fd = os.open(used_path, os.O_RDWR | os.O_CREAT | os.O_APPEND, 0o600)
        with os.fdopen(fd, "r+") as f:
            fcntl.flock(f, fcntl.LOCK_EX)
            f.seek(0)
            if str(word) in f.read().split():
                return "reused"
            f.write("%d\n" % word)
        return ""

    def server_info(self, c):
        w = BitWriter().put(self.args.chat_word, 32).put(LOCALHOST, 32).put(self.port("chat"), 16)
        c.send(205, 212, w.data())

    def port(self, kind):
        if kind in self.gone_ports:
            return self.gone_ports[kind]
        return self.listeners[kind].getsockname()[1]

    def assignment(self, c, kind_type, theme, backchannel, enable, keys):
        w = BitWriter().put(kind_type, 8).put(self.port("cell"), 16).put(LOCALHOST, 32).put(0, 32)
        w.put(backchannel & 0xFFFFFFFF, 32).put(enable, 32).put(7, 32).put(theme, 32)
        if backchannel and enable and keys:
            w.put_bytes(bytes(range(64)))
        c.send(128, 3, w.data())

    def command(self, line):
        """assign KIND TYPE THEME BACKCHANNEL ENABLE [keys] | indicate KIND [PORT] | notice KIND CODE
        | close KIND | gone KIND (closes its connections and its port) | send KIND X Y HEX | serverinfo | spawn (the held spawn request) | infdeath KIND (INF_DEATH 140/39, 34 bytes) | supply KIND X Y Z COUNTRY [ID] (a mobile spawn point, 205/244) | quit"""
        words = line.split()
        if not words:
            return
        verb = words[0]
        if verb == "quit":
            self.done = True
            return
        if verb == "aws":
            self.aws.update(parse_aws(words[1:]))
            emit("DONE aws")
            return
        if verb == "spawn":
            held, self.held_spawn = self.held_spawn, None
            if held:
                held[0].answer_spawn(*held[1:])
            else:
                emit("NOSPAWN")
            return
        if verb == "refuse":
            self.args.refuse_spawn = "" if words[1:] in ([], ["off"]) else words[1]
            emit("DONE refuse")
            return
        if verb == "serverinfo":
            c = self.latest("map")
            if c:
                self.server_info(c)
            return
        c = self.latest(words[1]) if len(words) > 1 else None
        if c is None:
            emit("NOCONN %s" % line)
            return
        if verb in LOBBY_VERBS and self.lobby:
            self.lobby.command(c, verb, words[2:])
            emit("DONE %s" % verb)
            return
        if verb.startswith("c") and verb in CHAT_BUILDERS:
            payload = CHAT_BUILDERS[verb](words[2:])
            c.send(205, CHAT_METHODS[verb], payload)
            emit("DONE %s" % verb)
            return
        if verb in lobby_notices.BUILDERS:
            c.send(208, lobby_notices.METHODS[verb], lobby_notices.BUILDERS[verb](words[2:]))
            emit("DONE %s" % verb)
            return
        if verb == "supply":
            # supply KIND X Y Z COUNTRY [ID]: a server-tracked mobile spawn point of the country
            # there (205/244), the supply source of a stopped ground unit of its side.
            x, y, z = (float(v) for v in words[2:5])
            sto_id = int(words[6]) if len(words) > 6 else 77
            c.send(205, 244, bytes.fromhex(sto_wire.supply(x, y, z, int(words[5]), sto_id).hex()))
            emit("DONE supply id=%d" % sto_id)
            return
        if verb == "infdeath":
            # INF_DEATH 140/39: 272 bits the client skips; the bytes are 0..33 so that a reader
            # that took them for fields would see something.
            c.send(140, 39, bytes(range(34)))
            emit("DONE infdeath")
            return
        if verb in VEHICLE_VERBS:
            self.vehicles.command(c, verb, words[2:])
            emit("DONE %s" % verb)
            return
        if verb == "assign":
            self.assignment(c, int(words[2]), int(words[3]), int(words[4]), int(words[5]), len(words) > 6)
        elif verb == "indicate":
            port = int(words[2]) if len(words) > 2 else self.port("cell")
            token = 0x1234
            body = struct.pack(">BIIHIQ", 3, LOCALHOST, token ^ INDICATION_MASK, port, token, 0)
            c.send(0, 22, body)
        elif verb == "notice":
            c.send(0, 3, struct.pack(">i", int(words[2])))
        elif verb == "close":
            self.drop(c)
        elif verb == "gone":
            self.gone(c)
        elif verb == "send":
            c.send(int(words[2]), int(words[3]), bytes.fromhex(words[4]) if len(words) > 4 else b"")
        emit("DONE %s" % verb)

    def gone(self, c):
        """The host of c's kind goes away: its connections close and its port takes no more."""
        for other in [o for o in self.connections if o.kind == c.kind]:
            self.drop(other)
        listener = self.listeners.pop(c.kind, None)
        if listener is not None:
            self.gone_ports[c.kind] = listener.getsockname()[1]
            listener.close()
        emit("GONE %s" % c.kind)

    def drop(self, c):
        emit("CLOSED %s %d" % (c.kind, c.n))
        try:
            c.sock.close()
        except OSError:
            pass
        if c in self.connections:
            self.connections.remove(c)

    def run(self):
        for kind in KINDS:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(("127.0.0.1", 0))
            s.listen(8)
            self.listeners[kind] = s
        emit("PORTS %d %d %d" % tuple(self.port(k) for k in KINDS))
        deadline = time.monotonic() + self.args.lifetime
        stdin = sys.stdin.fileno()
        while not self.done and time.monotonic() < deadline:
            watch = [stdin] + list(self.listeners.values()) + [c.sock for c in self.connections]
            ready, _, _ = select.select(watch, [], [], 0.05)
            for r in ready:
                if r == stdin:
                    data = os.read(stdin, 4096)
                    if not data:
                        return 0
                    self.input += data
                    while b"\n" in self.input:
                        line, _, rest = bytes(self.input).partition(b"\n")
                        self.input = bytearray(rest)
                        self.command(line.decode())
                    continue
                kind = next((k for k, s in self.listeners.items() if s is r), None)
                if kind:
                    sock, _ = r.accept()
                    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    c = Connection(self, sock, kind)
                    self.connections.append(c)
                    emit("CONNECT %s %d" % (kind, c.n))
                    continue
                c = next((c for c in self.connections if c.sock is r), None)
                if c is None:
                    continue
                try:
                    c.read()
                except (EOFError, OSError, ValueError):
                    self.drop(c)
        return 0


def spawn_position(text):
    values = [float(v) for v in text.split(",")]
    if len(values) != 4 or not all(math.isfinite(v) for v in values):
        raise argparse.ArgumentTypeError("X,Y,Z,HEADING: four finite numbers")
    return values


def main():
    parser = argparse.ArgumentParser()
    for kind in KINDS:
        parser.add_argument("--%s-results" % kind, default="", help="hello results in turn, the last repeating")
    parser.add_argument("--otp-file", default="", help="one-time passwords handed out (lines 'port word'): "
                        "a map hello with any other login word, or one used before, is refused")
    parser.add_argument("--otp-refusal", type=int, default=-40105, help="the refused hello's result")
    parser.add_argument("--silent", action="append", default=[], help="kind that never answers a hello")
    parser.add_argument("--duplicate", action="append", default=[], help="kind that answers each hello twice")
    parser.add_argument("--truncated", action="append", default=[], help="kind that sends a short reply first")
    parser.add_argument("--no-server-info", action="store_true")
    parser.add_argument("--chat-word", type=int, default=0x0C4A7)
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--machine-id-file", default="", help="check vehicle requests against this id")
    parser.add_argument("--machine-app-id", default="", help="the application id the id is keyed over")
    parser.add_argument("--spawn-road", action="store_true", help="answer spawn and vehicle requests")
    parser.add_argument("--lobby", action="store_true", help="answer lobby, mission and instance requests")
    parser.add_argument("--handle", default="pilot", help="the player's callsign")
    parser.add_argument("--player-id", type=int, default=4242)
    parser.add_argument("--personas", default="101:1:1:0,102:4:2:60", help="id:country:branch:brigade,...")
    parser.add_argument("--persona-kind", type=int, default=2, help="persona select reply kind, -1 none")
    parser.add_argument("--brigade-kind", type=int, default=2, help="brigade select reply kind, -1 none")
    parser.add_argument("--brigades", default="", help="unit ids the brigade list answers, \"t\" marking a training unit")
    parser.add_argument("--instance-result", type=int, default=1, help="instance select result, -1 none")
    parser.add_argument("--ammo", default="", help="name:kind:diameter:weight:velocity:explosive of the hits' rounds, "
                        "several separated by commas")
    parser.add_argument("--grant-index", type=int, default=3, help="the host index of a granted vehicle")
    parser.add_argument("--grant-station", type=int, default=2, help="the crew station (control mode) of a granted vehicle")
    parser.add_argument("--transcript", default="", help="also write the decoded vehicle messages to this file")
    parser.add_argument("--aws", default="", help="warning levels column:row:level,... of the grid")
    parser.add_argument("--weapon-types", default="", type=lambda t: [int(v, 0) for v in t.split(",") if v],
                        help="type words (type | class << 8 | category << 16 | country << 24) the weapon list offers")
    parser.add_argument("--spawn-position", default=None, type=spawn_position,
                        help="X,Y,Z,HEADING: the place (world metres) and heading (radians) every spawn notice gives")
    parser.add_argument("--hold-spawn", action="store_true", help="answer a spawn request at the \"spawn\" command")
    parser.add_argument("--refuse-spawn", default="", help="VALUE:TEXT (text percent-encoded): refuse every spawn request")
    parser.add_argument("--chat-relay", default="", help="NAME: send each chat line back as NAME's, words reversed")
    parser.add_argument("--post-deny", type=int, default=-1, help="deny weapon reservations with this value")
    parser.add_argument("--mission-origin", default="0:0:0", help="the detail's origin place tag:x:y")
    parser.add_argument("--mission-target", default="0x0105:20:30", help="the detail's target place tag:x:y")
    args = parser.parse_args()
    try:
        return Host(args).run()
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
