#!/usr/bin/env python3
"""Game host peer: the map, chat and cell hosts of the game-server protocol, from the byte layouts.

Listens on 127.0.0.1 on three ports of its own choosing and prints "PORTS <map> <chat> <cell>"
first. Each accepted connection speaks the transport (framing, handshake, scrambling and
keep-alives of nurl_peer.py) and then the host side of the game protocol:

  hello 250/212 in:   login word 32 | client version 32 | text 76 bytes | serial 32   (704 bits)
  hello reply 250/213 out: a 32-bit word (0) | result, signed 32
  SERVER_INFO 205/212 out (map, after accepting): login word 32 | address 32 | port 16
  host assignment 128/3 out: type 8 | port 16 | address 32 | 32 | back channel s32 | enable 32
                             | 32 | theme 32 | key data 64 bytes when back channel and enable
  vehicle request 140/28 in (with --machine-id-file): reported as MSG and checked, "VEHREQ ..."
  with --spawn-road, the map and cell hosts of a spawn:
    FE_CLIENT_SPAWN 227/214 in (map): object id | flag 1 | loadout 8, reported "SPAWNREQ ...";
      answered on the map connection with FE_SPAWN_NOTIFY 227/215, host assignment 128/3
      type 6 and the indication 0/22 that moves the client to the cell host
    FE_SPAWN_NOTIFY 227/215 out: position present 32 (0) | byte 8 | three flags 1 | 5 |
      spawn place object id | loadout 8 | s32 | vehicle type 32
    object id: serial 32 | tag 16 | x 16 | y 16 (when the tag is not 0) | vehicle type 32
    VEH_JOIN_REQUEST 140/28 in (cell): answered with GRANT_VEHICLE_JOIN 140/20: host index 32 |
      weapon spec 32 | place (tag 16 [| x 16 | y 16]) | vehicle index 8 | station 8 | rank 8 |
      loadout 8 (the request's)
  indication 0/22 out: route 8 | address 32 | check 32 (token ^ 0x5A3C96E1) | port 16 | token 32
                       | reserved 64
  error notice 0/3 out: code s32

Bit fields go most significant bit first (own writer below). What arrives is reported on
stdout, one line per event: CONNECT, OPEN, HELLO, MSG, CLOSED. Commands come on stdin, one
per line (see Host.command). The peer stops on "quit", at the end of its input or after
--lifetime seconds.
"""
import argparse
import hashlib
import hmac
import os
import random
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from nurl_peer import descramble, handshake_payload, parse_handshake, scramble  # noqa: E402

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
        elif x == 140 and y == 28 and self.host.args.machine_id_file:
            emit("MSG %s %d %d %d %s" % (self.kind, self.n, x, y, payload.hex()))
            self.on_vehicle_request(payload)
            if self.host.args.spawn_road:
                self.grant_vehicle(payload)
        elif x == 227 and y == 214 and self.host.args.spawn_road:
            emit("MSG %s %d %d %d %s" % (self.kind, self.n, x, y, payload.hex()))
            self.on_client_spawn(payload)
        else:
            emit("MSG %s %d %d %d %s" % (self.kind, self.n, x, y, payload.hex()))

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

    def on_client_spawn(self, payload):
        """FE_CLIENT_SPAWN: answered with the notification, the cell assignment and the move."""
        r = BitReader(payload)
        serial, tag, x, y, vtype = self.read_object_id(r)
        flag = r.get(1)
        loadout = r.get(8)
        emit("SPAWNREQ serial=%u tag=%#x x=%d y=%d type=%#x flag=%d loadout=%d"
             % (serial, tag, x, y, vtype, flag, loadout))
        w = BitWriter().put(0, 32).put(6, 8).put(0, 1).put(0, 1).put(0, 1).put(0, 5)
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
        w = BitWriter().put(3, 32).put(vtype, 32).put(tag, 16)
        if tag:
            w.put(x, 16).put(y, 16)
        w.put(1, 8).put(2, 8).put(5, 8).put(loadout, 8)
        self.send(140, 20, w.data())
        emit("GRANTED type=%#x loadout=%d" % (vtype, loadout))

    def reply(self, result):
        self.send(250, 213, BitWriter().put(0, 32).put(result & 0xFFFFFFFF, 32).data())


class Host:
    def __init__(self, args):
        self.args = args
        self.listeners = {}
        self.connections = []
        self.results = {k: self.parse_results(getattr(args, k + "_results")) for k in KINDS}
        self.answered = {k: 0 for k in KINDS}
        self.input = bytearray()
        self.done = False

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
        if kind in self.args.truncated:
            c.send(250, 213, bytes(5))
        c.reply(result)
        if kind in self.args.duplicate:
            c.reply(result)
        if kind == "map" and result >= 0 and not self.args.no_server_info:
            self.server_info(c)

    def server_info(self, c):
        w = BitWriter().put(self.args.chat_word, 32).put(LOCALHOST, 32).put(self.port("chat"), 16)
        c.send(205, 212, w.data())

    def port(self, kind):
        return self.listeners[kind].getsockname()[1]

    def assignment(self, c, kind_type, theme, backchannel, enable, keys):
        w = BitWriter().put(kind_type, 8).put(self.port("cell"), 16).put(LOCALHOST, 32).put(0, 32)
        w.put(backchannel & 0xFFFFFFFF, 32).put(enable, 32).put(7, 32).put(theme, 32)
        if backchannel and enable and keys:
            w.put_bytes(bytes(range(64)))
        c.send(128, 3, w.data())

    def command(self, line):
        """assign KIND TYPE THEME BACKCHANNEL ENABLE [keys] | indicate KIND [PORT] | notice KIND CODE
        | close KIND | send KIND X Y HEX | serverinfo | quit"""
        words = line.split()
        if not words:
            return
        verb = words[0]
        if verb == "quit":
            self.done = True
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
        elif verb == "send":
            c.send(int(words[2]), int(words[3]), bytes.fromhex(words[4]) if len(words) > 4 else b"")
        emit("DONE %s" % verb)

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


def main():
    parser = argparse.ArgumentParser()
    for kind in KINDS:
        parser.add_argument("--%s-results" % kind, default="", help="hello results in turn, the last repeating")
    parser.add_argument("--silent", action="append", default=[], help="kind that never answers a hello")
    parser.add_argument("--duplicate", action="append", default=[], help="kind that answers each hello twice")
    parser.add_argument("--truncated", action="append", default=[], help="kind that sends a short reply first")
    parser.add_argument("--no-server-info", action="store_true")
    parser.add_argument("--chat-word", type=int, default=0x0C4A7)
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--machine-id-file", default="", help="check vehicle requests against this id")
    parser.add_argument("--machine-app-id", default="", help="the application id the id is keyed over")
    parser.add_argument("--spawn-road", action="store_true", help="answer spawn and vehicle requests")
    args = parser.parse_args()
    try:
        return Host(args).run()
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
