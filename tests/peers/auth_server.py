#!/usr/bin/env python3
"""Fake authentication server, written from the byte layouts alone.

Listens on 127.0.0.1, prints "PORT <n>", takes one transport connection (handshake and framing
from nurl_peer.py) and speaks the class-250 messages, all bit-packed most significant bit
first; a text <= m is an 8-bit length and its bytes:

  221 login request   user text<=48, digest text<=33, kind u8      -> reply: flag 1 bit, code text<=16
  220 arena poll      (empty)                                       -> list: count u8, per arena
                      name text<=128, id u8, state s8, load u8; for the first 15: flags u8, A u32, B u32
  216 join request    arena s32, 0 u32, 0 u8, version u32, user 16 bytes, digest 33 bytes
                                                                    -> AppVerify 203: V0..V4 s32, 4 bytes
  204 AppVerify answer                                              -> AppLaunch 205: flag s32,
                      version s32, length s32, text, address u32, port u32, D u32, password u32,
                      state s32, 4 bytes, E u32, F s32

It reports what it received on standard output ("LOGIN user digest-ok kind", "POLL", "JOIN <hex>",
"ANSWER <hex>"; --game-port N launches to 127.0.0.1:N; with --decode also "JOIN-FIELDS ..." and "ANSWER-FIELDS ..." decoded from the
byte layouts: join arena u32, 0 u32, 0 u8, version u32, name 16, digest 33; answer name 16,
digest 33, 0 u32, V1, V2, V4, client version, length L (u32 each), L bytes, kind u8, 33 + 33 zero
bytes, 0 u32) and ends with the connection or after --lifetime seconds.

For the launcher's launch: --verify-truncate cuts AppVerify after 9 bytes; --launch page sends
--page with flag --page-flag; --launch textlen256 a 256-byte text; --launch patch an update
(flag --patch-flag) for --patch-url with patch kind --patch-kind (the port field) and run flag
--run-patch; --servers "name:id:state:load,..." is the arena list.

For the launcher: --connections N serves N connections one after the other on the same port
("ACCEPT" for each, "CLOSED" when it ends, and with --say-open "OPEN" once its handshake completes); --hangup open drops each of
the first --drops connections as soon as it is open; --notice sends the notice (218, no payload)
once a connection is open; --silent accepts connections and never answers them; --port listens
on the given port (0: the kernel's choice, reported as ever) and serves as --connections does.

Survey: --survey L sends the survey request (199, 0) once a connection is open: a 16-bit length
(--survey-claim, default L) and L bytes. The reply (199, 1) is decoded from its 500-byte layout
(little-endian) and reported as "SURVEY size=<bytes> one=<n> memory=<n> colour=<n> mixer=<n>
ddraw=<n>", then "SURVEY-GL <version hex> <vendor>|<renderer>" and "SURVEY-CLEAN yes" when
neither the password nor $HOME occurs in it (else "SURVEY-CLEAN no").

Login: a user name equal to a reply code (full, login, internal, unknown, game, install, locked,
invuser, invpass, weird) is refused with that code; any other name succeeds when its digest is the
MD5 of --password, else gets "invpass". A success carries --login-flag (default 1) as its flag;
--login-truncate cuts every reply inside its code. With --account NAME:PASSWORD (repeated) only
those names log in, each with its own password; any other gets "invuser".

A realm on this machine: --arena-ports "arena:port[:user],..." launches each arena to 127.0.0.1 on
its game host's port (an item with a user: that account's host of the arena) ("LAUNCH arena=N"); with --otp-file PATH every launch draws a fresh one-time
password and appends "port password" to PATH (mode 0600), which the game host checks.
"""
import argparse
import hashlib
import os
import secrets
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nurl_peer  # noqa: E402

AUTH = 250
SURVEY = 199
REFUSALS = {"full", "login", "internal", "unknown", "game", "install", "locked", "invuser", "invpass", "weird"}
VERIFY = (0x11111111, -2, 3, -4, 5)
GAME_ADDRESS = 0x0A010203  # 10.1.2.3
GAME_PORT = 27016
GAME_PASSWORD = 987654321


class Bits:
    """Most significant bit first writer and reader."""

    def __init__(self, data=b""):
        self.bits = []
        for byte in data:
            self.bits.extend((byte >> (7 - i)) & 1 for i in range(8))
        self.at = 0

    def put(self, value, width):
        value &= (1 << width) - 1
        self.bits.extend((value >> (width - 1 - i)) & 1 for i in range(width))

    def put_text(self, text):
        self.put(len(text), 8)
        for b in text:
            self.put(b, 8)

    def get(self, width):
        if self.at + width > len(self.bits):
            raise ValueError("short message")
        value = 0
        for i in range(width):
            value = (value << 1) | self.bits[self.at + i]
        self.at += width
        return value

    def get_text(self, maximum):
        n = self.get(8)
        if n > maximum:
            raise ValueError("text too long")
        return bytes(self.get(8) for _ in range(n))

    def data(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def arena_port(args, arena, user=None):
    """--arena-ports "arena:port[:user],...": the game host on this machine behind an arena; an
    item naming a user is that account's (each player of a relaying host has a host of his own)."""
    found = None
    for item in filter(None, args.arena_ports.split(",")):
        number, port, *who = item.split(":")
        if int(number) != arena:
            continue
        if who and who[0] == user:
            return int(port)
        if not who and found is None:
            found = int(port)
    return args.game_port if found is None else found


def issue_password(path, port):
    """A fresh one-time password for the host on port, noted in path (read by the game host)."""
    word = 0
    while word == 0:
        word = secrets.randbits(32)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    with os.fdopen(fd, "a") as f:
        f.write("%d %d\n" % (port, word))
    return word


def launch_message(kind, args=None, arena=None, user=None):
    flag, text, address, port = 1, b"", GAME_ADDRESS, GAME_PORT
    password = GAME_PASSWORD
    if args is not None and (args.game_port or args.arena_ports):
        # A game host of the test's own on this machine.
        address, port = 0x7F000001, arena_port(args, arena, user)
        if args.otp_file and port:
            password = issue_password(args.otp_file, port)
    run_patch = 88
    if kind == "update":
        flag, text = 0, b"https://up.example/v2\x00"
    elif kind == "update-ftp":
        # 20-character location, its terminator and a 9-character second text.
        flag, text = 0, b"https://a.example/up\x00ftp-reply"
    elif kind in ("7", "9"):
        flag, text = int(kind), b"https://up.example/v" + kind.encode() + b"\x00"
    elif kind == "http":
        flag, text = 0, b"http://up.example/v2\x00"
    elif kind == "denied":
        flag = 8
    elif kind == "unknown":
        flag = 2
    elif kind == "port70000":
        port = 70000
    elif kind == "port0":
        port = 0
    elif kind == "address0":
        address = 0
    elif kind == "page":
        flag, text = args.page_flag, args.page.encode()
    elif kind == "textlen256":
        text = b"x" * 256
    elif kind == "patch":
        # The address, patch kind (the port field) and run flag the launcher's download reads.
        flag, text, port, run_patch = args.patch_flag, args.patch_url.encode(), args.patch_kind, args.run_patch
    b = Bits()
    b.put(flag, 32)
    b.put(0x01260402, 32)
    length = 300 if kind == "textlen300" else len(text)
    b.put(length, 32)
    for ch in text:
        b.put(ch, 8)
    for value in (address, port, 77, password, 0):
        b.put(value, 32)
    for ch in b"ABCD":
        b.put(ch, 8)
    b.put(run_patch, 32)
    b.put(-9, 32)
    return b.data()


class AuthServer(nurl_peer.Peer):
    served = 0

    def on_packet(self, packet):
        token = packet[0] >> 4
        if token not in (6, 9):
            raise ValueError("bad token %d" % token)
        if token == 9 and self.scrambling:
            body = packet[3:]
            self.rx_key = nurl_peer.descramble(self.rx_key, body)
            packet[3:] = body
        expected = (self.rx_tag + 1) & 0xFF
        if packet[3] != expected:
            raise ValueError("tag %d, expected %d" % (packet[3], expected))
        self.rx_tag = packet[3]
        x, y, payload = packet[6], packet[7], bytes(packet[8:])
        if x == 0 and y == 5:
            self.on_syn(payload)
        elif x == 0 and y == 7:
            self.on_saa(payload)
        elif x == 0 and y == 10:
            self.send(0, 11, b"\x00")
        elif x == AUTH:
            self.on_auth(y, payload)
        elif x == SURVEY and y == 1:
            self.on_survey(payload)

    def after_open(self):
        if self.args.say_open:
            self.say("OPEN")
        if self.args.notice:
            self.send(AUTH, 218, b"")
        if self.args.survey >= 0:
            claim = self.args.survey if self.args.survey_claim < 0 else self.args.survey_claim
            self.send(SURVEY, 0, struct.pack(">H", claim) + bytes((i * 7) & 0xFF for i in range(self.args.survey)))
        if self.args.hangup == "open" and self.served < self.args.drops:
            self.conn.close()
            raise EOFError

    def say(self, line):
        print(line, flush=True)

    def on_auth(self, y, payload):
        args = self.args
        if y == 221:
            b = Bits(payload)
            user = b.get_text(48).decode("latin-1")
            digest = b.get_text(33).decode("latin-1")
            kind = b.get(8)
            password = args.password
            if args.account:
                # The realm's own accounts: any other name is unknown.
                password = dict(a.split(":", 1) for a in args.account).get(user)
            good = password is not None and digest == hashlib.md5(password.encode()).hexdigest()
            self.say("LOGIN %s %s %d" % (user, "ok" if good else "bad", kind))
            self.user = user if good else None
            if args.hangup == "login":
                self.conn.close()
                raise EOFError
            code = user if user in REFUSALS else ("" if good else "invpass")
            if args.account and password is None:
                code = "invuser"
            reply = Bits()
            reply.put(args.login_flag if code == "" else 0, 1)
            if args.login_truncate:
                # The code's length promises more bytes than follow.
                reply.put(12, 8)
                reply.put_text(b"ab")
            else:
                reply.put_text(code.encode())
            self.send(AUTH, 221, reply.data())
        elif y == 220:
            self.say("POLL")
            self.send(AUTH, 220, self.arena_list())
        elif y == 216:
            self.say("JOIN " + payload.hex())
            self.arena = struct.unpack_from(">I", payload, 0)[0] if len(payload) >= 4 else None
            if args.decode:
                arena, zero, zero8, version = struct.unpack_from(">IIBI", payload, 0)
                name, digest = payload[13:29], payload[29:62]
                self.say("JOIN-FIELDS arena=%d zero=%d zero8=%d version=%08x name=%s digest=%s size=%d" % (
                    arena, zero, zero8, version, name.rstrip(b"\0").decode("latin-1"),
                    digest.rstrip(b"\0").decode("latin-1"), len(payload)))
            b = Bits()
            for v in VERIFY:
                b.put(v, 32)
            for ch in b"WXYZ":
                b.put(ch, 8)
            data = b.data()
            self.send(AUTH, 203, data[:9] if args.verify_truncate else data)
        elif y == 204:
            self.say("ANSWER " + payload.hex())
            if args.decode:
                name, digest = payload[0:16], payload[16:49]
                zero, v1, v2, v4, version, length = struct.unpack_from(">IIIIII", payload, 49)
                kind = payload[73]
                rest = payload[74:]
                self.say("ANSWER-FIELDS name=%s digest=%s zero=%d v1=%08x v2=%08x v4=%08x version=%08x length=%d "
                         "kind=%d rest=%s size=%d" % (
                             name.rstrip(b"\0").decode("latin-1"), digest.rstrip(b"\0").decode("latin-1"), zero,
                             v1, v2, v4, version, length, kind, "zero" if not any(rest) else rest.hex(),
                             len(payload)))
            self.send(AUTH, 205, launch_message(args.launch, args, getattr(self, "arena", None),
                                                     getattr(self, "user", None)))
            if args.arena_ports or args.game_port:
                self.say("LAUNCH arena=%s" % getattr(self, "arena", None))

    def on_survey(self, payload):
        record = payload[:500]
        if len(record) < 500:
            self.say("SURVEY size=%d" % len(payload))
            return
        vendor = record[0:16].split(b"\0")[0].decode("latin-1")
        renderer = record[17:65].split(b"\0")[0].decode("latin-1")
        (version,) = struct.unpack_from("<I", record, 66)
        colour = record[200 + 10]  # summary: number u8, size u16, version u16, flags u32, type u8, colour bits
        (mixer,) = struct.unpack_from("<I", record, 288)
        (ddraw,) = struct.unpack_from("<I", record, 264)
        (memory,) = struct.unpack_from("<I", record, 464)
        (one,) = struct.unpack_from("<I", record, 496)
        self.say("SURVEY size=%d one=%d memory=%d colour=%d mixer=%d ddraw=%d" % (len(payload), one, memory, colour, mixer, ddraw))
        self.say("SURVEY-GL %08x %s|%s" % (version, vendor, renderer))
        secrets = [self.args.password.encode(), hashlib.md5(self.args.password.encode()).hexdigest().encode()]
        home = os.environ.get("HOME", "")
        if len(home) > 1:
            secrets.append(home.encode())
        self.say("SURVEY-CLEAN " + ("no" if any(s in payload for s in secrets) else "yes"))

    def arena_list(self):
        if self.args.servers:
            # "name:id:state:load,..."
            rows = [r.split(":") for r in self.args.servers.split(",")]
            b = Bits()
            b.put(len(rows), 8)
            for name, arena, state, load in rows:
                b.put_text(name.encode())
                b.put(int(arena), 8)
                b.put(int(state), 8)
                b.put(int(load), 8)
            for i in range(min(len(rows), 15)):
                b.put(0, 8)
                b.put(0, 32)
                b.put(0, 32)
            return b.data()
        count = self.args.arenas
        b = Bits()
        b.put(count, 8)
        for i in range(count):
            b.put_text(b"Arena%d" % i)
            b.put(i + 1, 8)
            b.put(-1 if i == 1 else i % 9, 8)
            b.put(10 * i, 8)
        for i in range(min(count, 15)):
            b.put(i | 0x80, 8)
            b.put(1000 + i, 32)
            b.put(0xFFFFFFF0 - i, 32)
        data = b.data()
        return data[:len(data) // 2] if self.args.truncate else data

    def run(self):
        if self.args.connections <= 1 and not self.args.silent and self.args.port is None:
            try:
                return super().run()
            except EOFError:
                return 0
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", self.args.port or 0))
        listener.listen(4)
        print("PORT %d" % listener.getsockname()[1], flush=True)
        held = []
        while self.served < self.args.connections and time.monotonic() < self.deadline:
            listener.settimeout(max(0.1, self.deadline - time.monotonic()))
            try:
                conn, _ = listener.accept()
            except socket.timeout:
                break
            self.say("ACCEPT")
            if self.args.silent:
                held.append(conn)  # never answered, never closed
                self.served += 1
                continue
            self.conn = conn
            self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.tx_tag = self.rx_tag = 0
            self.rx_key, self.scrambling, self.open, self.buffer = 0, False, False, bytearray()
            try:
                self.serve()
            except (EOFError, ConnectionResetError, OSError):
                pass
            self.served += 1
            self.say("CLOSED")
        while time.monotonic() < self.deadline and held:
            time.sleep(0.05)
        return 0

    def serve(self):
        while time.monotonic() < self.deadline:
            ready, _, _ = select.select([self.conn], [], [], 0.05)
            if ready:
                for packet in self.read_packets():
                    self.on_packet(packet)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--password", default="secret")
    parser.add_argument("--arenas", type=int, default=3)
    parser.add_argument("--truncate", action="store_true")
    parser.add_argument("--launch", default="go")
    parser.add_argument("--hangup", default="")
    parser.add_argument("--lifetime", type=float, default=30.0)
    parser.add_argument("--connections", type=int, default=1)
    parser.add_argument("--drops", type=int, default=1)
    parser.add_argument("--notice", action="store_true")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--port", type=int)
    parser.add_argument("--say-open", action="store_true")
    parser.add_argument("--survey", type=int, default=-1)
    parser.add_argument("--survey-claim", type=int, default=-1)
    parser.add_argument("--login-flag", type=int, default=1)
    parser.add_argument("--decode", action="store_true")
    parser.add_argument("--verify-truncate", action="store_true")
    parser.add_argument("--page", default="https://www.quillon.example/news")
    parser.add_argument("--page-flag", type=int, default=8)
    parser.add_argument("--patch-url", default="https://127.0.0.1/update.exe")
    parser.add_argument("--patch-kind", type=int, default=2)
    parser.add_argument("--patch-flag", type=int, default=0)
    parser.add_argument("--run-patch", type=int, default=1)
    parser.add_argument("--servers", default="")
    parser.add_argument("--game-port", type=int, default=0, help="launch to 127.0.0.1 on this port")
    parser.add_argument("--login-truncate", action="store_true")
    parser.add_argument("--arena-ports", default="", help="arena:port[:user],... launch each arena to its host")
    parser.add_argument("--otp-file", default="", help="draw each launch's one-time password and note it here")
    parser.add_argument("--account", action="append", default=[], help="NAME:PASSWORD, the only names that log in")
    args = parser.parse_args()
    # What the transport peer's loop reads.
    args.version, args.timeout, args.fault, args.udp = 0x0201, 30000, "", False
    try:
        return AuthServer(args).run()
    except (ValueError, OSError) as error:
        print("auth_server: %s" % error, file=sys.stderr, flush=True)
        return 1


if __name__ == "__main__":
    sys.exit(main())
