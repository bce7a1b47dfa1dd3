#!/usr/bin/env python3
"""Accepting end of the Nurl transport, written from the byte layouts alone.

Listens on 127.0.0.1 (TCP, or UDP with --udp), prints "PORT <n>" on its first line, takes one
connection, answers the handshake with --version (0x0201 scrambles, 0x0200 stays plain),
answers keep-alives, echoes application packets (class 15 and above) and can inject one
fault (--fault). It exits when the connection ends or after --lifetime seconds.

Packet: byte 0 high nibble token (9 or 6), low nibble + bytes 1-2 the 20-bit big-endian size
(length - 3); byte 3 tag; 4-5 clock (little-endian); 6 class x; 7 method y; payload.
Handshake payload (SYN 0/5, SAK 0/6, SAA 0/7): version u16, time-out u24, random u32, key
u64, all big-endian. Keep-alive 0/10 and reply 0/11: one random byte. Error notice 0/3: s32.
"""
import argparse
import os
import random
import select
import socket
import struct
import sys
import time

M64 = (1 << 64) - 1
REPORT_X = 200  # class of the reports this peer sends to the test


def mix(s, v):
    r = ((s ^ v) & 3) + 1
    t = v ^ (1 << (s & 7))
    rot = ((s << r) | (s >> (64 - r))) & M64
    return rot ^ (~t & M64)


def _words(b, s, m):
    for i in range(m):
        mask = (((s + i) & M64) >> (i % 32)) & 0xFFFFFFFF
        w = int.from_bytes(b[4 * i:4 * i + 4], "little") ^ mask
        b[4 * i:4 * i + 4] = w.to_bytes(4, "little")


def scramble(s, b):
    n = len(b)
    k = n % 8
    for i in range(n - k, n):
        p = b[i]
        b[i] = p ^ (s & 0xFF)
        s = mix(s, p)
    m = (n - k) // 4
    if m == 0:
        return s
    s = mix(s, n)
    first = int.from_bytes(b[0:4], "little")
    _words(b, s, m)
    last = int.from_bytes(b[4 * m - 4:4 * m], "little")
    s = mix(s, first)
    if last != first:
        s = mix(s, last)
    return s


def descramble(s, b):
    n = len(b)
    k = n % 8
    for i in range(n - k, n):
        b[i] ^= s & 0xFF
        s = mix(s, b[i])
    m = (n - k) // 4
    if m == 0:
        return s
    s = mix(s, n)
    last = int.from_bytes(b[4 * m - 4:4 * m], "little")
    _words(b, s, m)
    first = int.from_bytes(b[0:4], "little")
    s = mix(s, first)
    if last != first:
        s = mix(s, last)
    return s


def handshake_payload(version, timeout, key):
    return (struct.pack(">H", version) + (timeout & 0xFFFFFF).to_bytes(3, "big")
            + struct.pack(">I", random.getrandbits(32)) + struct.pack(">Q", key))


def parse_handshake(payload):
    if len(payload) < 17:
        raise ValueError("short handshake payload")
    version = struct.unpack(">H", payload[0:2])[0]
    timeout = int.from_bytes(payload[2:5], "big")
    key = struct.unpack(">Q", payload[9:17])[0]
    return version, timeout, key


class Peer:
    def __init__(self, args):
        self.args = args
        self.tx_tag = 0
        self.rx_tag = 0
        self.tx_key = random.getrandbits(64)
        self.rx_key = 0
        self.scrambling = False
        self.version = 0
        self.open = False
        self.keepalive_replies = 0
        self.deadline = time.monotonic() + args.lifetime
        self.conn = None
        self.udp = None
        self.udp_peer = None
        self.buffer = bytearray()

    # --- framing ---------------------------------------------------------------------
    def build(self, x, y, payload, token=9, tag=None, size=None):
        self.tx_tag = (self.tx_tag + 1) & 0xFF
        packet = bytearray(8 + len(payload))
        length = len(packet) - 3 if size is None else size
        packet[0] = (token << 4) | ((length >> 16) & 0x0F)
        packet[1] = (length >> 8) & 0xFF
        packet[2] = length & 0xFF
        packet[3] = self.tx_tag if tag is None else tag
        clock = int(time.monotonic() * 1000) & 0xFFFF
        packet[4] = clock & 0xFF
        packet[5] = clock >> 8
        packet[6] = x
        packet[7] = y
        packet[8:] = payload
        if token == 9 and self.scrambling:
            body = packet[3:]
            self.tx_key = scramble(self.tx_key, body)
            packet[3:] = body
        return bytes(packet)

    def write(self, data, bytewise=False):
        if self.udp:
            self.udp.sendto(data, self.udp_peer)
            return
        if bytewise:
            for i in range(len(data)):
                self.conn.sendall(data[i:i + 1])
                time.sleep(0.02)
        else:
            self.conn.sendall(data)

    def send(self, x, y, payload, **kw):
        bytewise = kw.pop("bytewise", False)
        self.write(self.build(x, y, payload, **kw), bytewise)

    def report(self, y, payload=b""):
        self.send(REPORT_X, y, payload)

    def read_packets(self):
        if self.udp:
            data, source = self.udp.recvfrom(65536)
            if self.udp_peer is None:
                self.udp_peer = source
            elif source != self.udp_peer:
                return []
            return [bytearray(data)]
        data = self.conn.recv(65536)
        if not data:
            raise EOFError
        self.buffer += data
        packets = []
        while len(self.buffer) >= 3:
            size = ((self.buffer[0] & 0x0F) << 16) | (self.buffer[1] << 8) | self.buffer[2]
            if len(self.buffer) < size + 3:
                break
            packets.append(bytearray(self.buffer[:size + 3]))
            del self.buffer[:size + 3]
        return packets

    # --- protocol --------------------------------------------------------------------
    def on_packet(self, packet):
        token = packet[0] >> 4
        if token not in (6, 9):
            raise ValueError("bad token %d" % token)
        if token == 9 and self.scrambling:
            body = packet[3:]
            self.rx_key = descramble(self.rx_key, body)
            packet[3:] = body
        tag, x, y = packet[3], packet[6], packet[7]
        if not self.udp:
            expected = (self.rx_tag + 1) & 0xFF
            if tag != expected:
                raise ValueError("tag %d, expected %d" % (tag, expected))
            self.rx_tag = tag
        payload = bytes(packet[8:])
        if x == 0 and y == 5:
            self.on_syn(payload)
        elif x == 0 and y == 7:
            self.on_saa(payload)
        elif x == 0 and y == 10:
            if self.args.fault != "silent":
                self.send(0, 11, bytes([random.getrandbits(8)]))
        elif x == 0 and y == 11:
            self.keepalive_replies += 1
        elif x >= 15:
            if self.args.fault == "silent":
                return
            self.send(x, y, payload)
        else:
            raise ValueError("unexpected control message %d,%d" % (x, y))

    def on_syn(self, payload):
        offered, _timeout, key = parse_handshake(payload)
        self.rx_key = key
        mine = self.args.version
        self.version = 0 if self.udp else (0x0201 if offered > 0x0200 and mine > 0x0200 else 0x0200)
        fault = self.args.fault
        if fault == "stray-udp":
            # While the connector still waits for its answer, from another port.
            stray = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            stray.bind(("127.0.0.1", 0))
            stray.sendto(self.build(0, 6, handshake_payload(0, 3000, 1)), self.udp_peer)
            stray.sendto(b"", self.udp_peer)
            stray.close()
            self.tx_tag = 0
        if fault == "stray-saa":
            self.send(0, 7, handshake_payload(self.version, self.args.timeout, self.tx_key))
        if fault == "truncated-sak":
            self.send(0, 6, handshake_payload(self.version, self.args.timeout, self.tx_key)[:5])
        self.send(0, 6, handshake_payload(self.version, self.args.timeout, self.tx_key),
                  bytewise=(fault == "bytewise"))

    def on_saa(self, payload):
        parse_handshake(payload)
        self.scrambling = self.version > 0x0200
        self.open = True
        self.after_open()

    def after_open(self):
        fault = self.args.fault
        hs = handshake_payload(self.version, self.args.timeout, self.tx_key)
        if fault == "dup-sak":
            self.send(0, 6, hs)
        elif fault == "bad-token":
            self.write(bytes([0x50, 0x00, 0x05, 1, 0, 0, REPORT_X, 1]))
        elif fault == "size0":
            self.write(bytes([0x90, 0x00, 0x00]))
        elif fault == "size-short":
            self.write(bytes([0x90, 0x00, 0x04, 1, 0, 0, REPORT_X]))
        elif fault == "wrong-tag":
            self.tx_tag = (self.tx_tag + 1) & 0xFF
            self.send(REPORT_X, 1, struct.pack(">I", 7))
        elif fault == "truncated-app":
            self.send(REPORT_X, 2, b"\x01")
        elif fault == "error-notice":
            self.send(0, 3, struct.pack(">i", 20033))
        elif fault == "keepalive":
            self.send(0, 10, bytes([random.getrandbits(8)]))
            self.report_at = time.monotonic() + 1.0
        elif fault == "privileged":
            self.send(166, 1, b"\x00")
        elif fault == "unknown-callback":
            self.send(201, 77, b"")
        elif fault == "big-udp":
            self.write(bytes([0x90, (1497 >> 8) & 0xFF, 1497 & 0xFF]) + bytes(1497))
            self.report(3, b"\x01")
        elif fault == "stray-udp":
            self.report(3, b"\x02")
        elif fault == "indication":
            body = struct.pack(">BIIHIQ", 0xFF, 0x0A000001, 0x1234 ^ 0x5A3C96E1, 4242, 0x1234, 0)
            self.send(0, 22, body)
        if fault in ("bad-token", "size0", "size-short"):
            self.conn.shutdown(socket.SHUT_WR)

    def run(self):
        if self.args.udp:
            self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.udp.bind(("127.0.0.1", 0))
            print("PORT %d" % self.udp.getsockname()[1], flush=True)
            source = self.udp
        else:
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            print("PORT %d" % listener.getsockname()[1], flush=True)
            listener.settimeout(self.args.lifetime)
            self.conn, _ = listener.accept()
            listener.close()
            self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            source = self.conn
        self.report_at = None
        last_heard = time.monotonic()
        while time.monotonic() < self.deadline:
            ready, _, _ = select.select([source], [], [], 0.05)
            # A datagram connection has no end: it is over once the other side goes quiet.
            if self.udp and not ready and time.monotonic() - last_heard > self.args.idle:
                return 0
            if ready:
                last_heard = time.monotonic()
            if self.report_at is not None and time.monotonic() >= self.report_at:
                self.report(9, bytes([self.keepalive_replies]))
                self.report_at = None
            if not ready:
                continue
            try:
                packets = self.read_packets()
            except (EOFError, ConnectionResetError):
                return 0
            for packet in packets:
                self.on_packet(packet)
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", type=lambda v: int(v, 0), default=0x0201)
    parser.add_argument("--timeout", type=int, default=30000)
    parser.add_argument("--fault", default="")
    parser.add_argument("--udp", action="store_true")
    parser.add_argument("--lifetime", type=float, default=30.0)
    parser.add_argument("--idle", type=float, default=1.0)
    args = parser.parse_args()
    try:
        return Peer(args).run()
    except (ValueError, OSError) as error:
        print("nurl_peer: %s" % error, file=sys.stderr, flush=True)
        return 1


if __name__ == "__main__":
    sys.exit(main())
