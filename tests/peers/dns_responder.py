#!/usr/bin/env python3
"""A small DNS responder over UDP, written from the DNS message layout: answers SRV, A and AAAA
questions from a zone given as JSON, each answer after the name's delay, so that tests decide
the order in which look-ups finish.

  dns_responder.py [--bind ADDRESS] [--port 53] --zone ZONE.json

The client's resolver asks port 53 only, so tests running side by side share that port: without
--bind the responder takes port 53 on a loopback address of its own choosing (random in
127.0.0.0/8, another one while the chosen one is in use) and names it in its READY line.

ZONE: {"srv": {"_zuzodu._tcp.two.test": [[priority, weight, port, "a.test"], ...]},
       "a": {"a.test": ["127.0.0.1"]}, "aaaa": {"a.test": ["::1"]},
       "empty": ["e.test"],            # known names without records: NOERROR, no answer
       "delay": {"a.test": 0.3}}       # seconds before the answers for that name go out
Any other name is NXDOMAIN. Prints "READY ADDRESS" once bound, then "Q TYPE NAME" per question;
stops when its input closes.
"""

import argparse
import errno
import ipaddress
import json
import random
import socket
import struct
import sys
import threading
import time

TYPE_A, TYPE_AAAA, TYPE_SRV = 1, 28, 33
NAMES = {TYPE_A: "A", TYPE_AAAA: "AAAA", TYPE_SRV: "SRV"}


def encode_name(name):
    out = b""
    for label in name.rstrip(".").split("."):
        if label:
            raw = label.encode()
            out += bytes([len(raw)]) + raw
    return out + b"\x00"


def read_name(data, pos):
    labels = []
    while True:
        if pos >= len(data):
            raise ValueError("name runs past the message")
        length = data[pos]
        if length == 0:
            return ".".join(labels), pos + 1
        if length & 0xC0:
            raise ValueError("compressed names do not occur in questions")
        labels.append(data[pos + 1:pos + 1 + length].decode())
        pos += 1 + length


def answer(query, zone, out):
    ident, _flags, qdcount = struct.unpack(">HHH", query[:6])
    if qdcount < 1:
        return None, 0
    name, pos = read_name(query, 12)
    qtype, qclass = struct.unpack(">HH", query[pos:pos + 4])
    question = query[12:pos + 4]
    key = name.lower()
    records = []
    known = key in zone.get("empty", [])
    if qtype == TYPE_SRV and key in zone.get("srv", {}):
        known = True
        for priority, weight, port, target in zone["srv"][key]:
            rdata = struct.pack(">HHH", priority, weight, port) + encode_name(target)
            records.append((TYPE_SRV, rdata))
    for kind, table in ((TYPE_A, "a"), (TYPE_AAAA, "aaaa")):
        for entry_name, addresses in zone.get(table, {}).items():
            if entry_name.lower() == key:
                known = True
                if qtype == kind:
                    for address in addresses:
                        records.append((kind, ipaddress.ip_address(address).packed))
    for entry_name in zone.get("srv", {}):
        known = known or entry_name.lower() == key
    rcode = 0 if known else 3
    header = struct.pack(">HHHHHH", ident, 0x8180 | rcode, 1, len(records), 0, 0)
    body = question
    for kind, rdata in records:
        body += struct.pack(">HHHIH", 0xC00C, kind, qclass, 60, len(rdata)) + rdata
    out.write("Q %s %s\n" % (NAMES.get(qtype, str(qtype)), name))
    out.flush()
    return header + body, zone.get("delay", {}).get(key, 0)


def bind(address, port):
    """The bound socket and its address: the one asked for, else a free loopback address."""
    if address:
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind((address, port))
        return sock, address
    chooser = random.SystemRandom()
    for _ in range(1000):
        # Not 127.0.0.1 (real services) nor 127.0.0.53 (the system's stub resolver).
        candidate = "127.%d.%d.%d" % (chooser.randrange(256), chooser.randrange(256), chooser.randrange(2, 255))
        if candidate == "127.0.0.53":
            continue
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            sock.bind((candidate, port))
            return sock, candidate
        except OSError as e:
            sock.close()
            if e.errno != errno.EADDRINUSE:
                raise
    raise OSError(errno.EADDRINUSE, "no loopback address with port %d free" % port)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind")
    parser.add_argument("--port", type=int, default=53)
    parser.add_argument("--zone", required=True)
    args = parser.parse_args()
    with open(args.zone) as f:
        zone = json.load(f)
    zone["delay"] = {k.lower(): v for k, v in zone.get("delay", {}).items()}
    zone["empty"] = [k.lower() for k in zone.get("empty", [])]
    zone["srv"] = {k.lower(): v for k, v in zone.get("srv", {}).items()}
    sock, address = bind(args.bind, args.port)
    lock = threading.Lock()
    print("READY %s" % address, flush=True)

    def serve():
        while True:
            try:
                query, peer = sock.recvfrom(4096)
            except OSError:
                return
            try:
                with lock:
                    reply, delay = answer(query, zone, sys.stdout)
            except (ValueError, struct.error, UnicodeDecodeError):
                continue
            if reply is None:
                continue

            def later(reply=reply, peer=peer, delay=delay):
                time.sleep(delay)
                try:
                    sock.sendto(reply, peer)
                except OSError:
                    pass
            threading.Thread(target=later, daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    for _ in sys.stdin:
        pass
    sock.close()


if __name__ == "__main__":
    main()
