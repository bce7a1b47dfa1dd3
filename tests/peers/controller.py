#!/usr/bin/env python3
"""The voice controller: a pair1 socket (the system's libnng through ctypes) on 127.0.0.1 and a
FlatBuffers coder of its own, written from the message slot tables alone.

  controller.py encode JSON...     prints the body of each message as hex, one a line
  controller.py decode HEX...      prints the message each body holds as JSON, one a line
  controller.py serve PORT SCRIPT  runs a JSON list of steps, one JSON report line per step;
                                   PORT 0 takes a port the kernel gives and prints "PORT N" first

Messages as JSON: {"type": 1, "channels": [{"refId": 7, "server": "a", "friendlyName": "F",
"channelName": "n", "channelType": "t"}, ...]}, {"type": 2, "reason": "r", "banSeconds": 5};
"order": "reverse" lays every table's fields in reverse slot order, a key left out is absent;
"no_message": true leaves the envelope without its message table, "no_channels": true a list
without its vector.

Steps: {"op": "listen"}, {"op": "close"} (drops the link), {"op": "sleep", "ms": N},
{"op": "recv", "ms": N} (reports the message or "timeout"), {"op": "until", "type": T, "ms": N}
(receives until a message of type T, reporting how many others came first),
{"op": "send", "msg": {...}}, {"op": "send_hex", "hex": "..."}. The peer ends by itself after
the last step or after 120 s (serve's optional third argument: after that many seconds).
"""
import ctypes
import ctypes.util
import json
import signal
import socket
import struct
import sys
import time

# Envelope: slot 0 message type (u8), slot 1 message (table). Tables by type, slot by slot.
CHANNEL_ENTRY = [("refId", "u32"), ("server", "str"), ("friendlyName", "str"), ("channelName", "str"),
                 ("channelType", "str")]
TABLES = {
    1: [("channels", "vec")],
    2: [("reason", "str"), ("banSeconds", "i64")],
    3: [("playerId", "u32"), ("playerName", "str")],
    4: [("playerId", "u32")],
}
SIZES = {"u8": 1, "u32": 4, "i64": 8, "str": 4, "vec": 4, "table": 4}
PACK = {"u8": "<B", "u32": "<I", "i64": "<q"}


class Writer:
    """Lays a buffer out front to back: each table's vtable, then the table, then what it points
    to, so every offset points forward as the format wants."""

    def __init__(self, reverse):
        self.buf = bytearray()
        self.reverse = reverse

    def pad(self, align):
        while len(self.buf) % align:
            self.buf.append(0)

    def patch_offset(self, at, target):
        struct.pack_into("<I", self.buf, at, target - at)

    def string(self, text):
        data = text.encode("utf-8")
        self.pad(4)
        at = len(self.buf)
        self.buf += struct.pack("<I", len(data)) + data + b"\0"
        return at

    def table(self, fields):
        """fields: (slot, kind, value); kind "table" values are (fields) lists, "vec" lists of them."""
        if self.reverse:
            fields = list(reversed(fields))
        slots = max((f[0] for f in fields), default=-1) + 1
        layout, end, align = [], 4, 4
        for slot, kind, value in fields:
            size = SIZES[kind]
            end = (end + size - 1) // size * size
            layout.append((slot, kind, value, end))
            end += size
            align = max(align, size)
        table_size = (end + 3) // 4 * 4
        self.pad(2)
        vtable = len(self.buf)
        entries = [0] * slots
        for slot, _, _, off in layout:
            entries[slot] = off
        self.buf += struct.pack("<HH", 4 + 2 * slots, table_size)
        self.buf += b"".join(struct.pack("<H", e) for e in entries)
        self.pad(align)
        start = len(self.buf)
        self.buf += bytes(table_size)
        struct.pack_into("<i", self.buf, start, start - vtable)
        for slot, kind, value, off in layout:
            if kind in PACK:
                struct.pack_into(PACK[kind], self.buf, start + off, value)
        for slot, kind, value, off in layout:
            if kind == "str":
                self.patch_offset(start + off, self.string(value))
            elif kind == "table":
                self.patch_offset(start + off, self.table(value))
            elif kind == "vec":
                self.pad(4)
                at = len(self.buf)
                self.buf += struct.pack("<I", len(value)) + bytes(4 * len(value))
                self.patch_offset(start + off, at)
                for i, element in enumerate(value):
                    self.patch_offset(at + 4 + 4 * i, self.table(element))
        return start


def fields_of(layout, record):
    return [(slot, kind, record[name]) for slot, (name, kind) in enumerate(layout) if name in record]


def encode(message):
    w = Writer(message.get("order") == "reverse")
    kind = message["type"]
    if kind == 1:
        body = [(0, "vec", [fields_of(CHANNEL_ENTRY, c) for c in message.get("channels", [])])]
        if message.get("no_channels"):
            body = []
    else:
        body = fields_of(TABLES[kind], message)
    envelope = [(0, "u8", kind)] if message.get("no_message") else [(0, "u8", kind), (1, "table", body)]
    w.buf += bytes(4)
    root = w.table(envelope)
    struct.pack_into("<I", w.buf, 0, root)
    return bytes(w.buf)


class Reader:
    def __init__(self, data):
        self.data = data

    def need(self, at, size):
        if at < 0 or at + size > len(self.data):
            raise ValueError("offset %d+%d outside %d bytes" % (at, size, len(self.data)))

    def scalar(self, fmt, at):
        self.need(at, struct.calcsize(fmt))
        return struct.unpack_from(fmt, self.data, at)[0]

    def field(self, table, slot):
        """Absolute position of a field, or None when absent."""
        vtable = table - self.scalar("<i", table)
        vsize = self.scalar("<H", vtable)
        if 4 + 2 * slot + 2 > vsize:
            return None
        off = self.scalar("<H", vtable + 4 + 2 * slot)
        return table + off if off else None

    def follow(self, at):
        return at + self.scalar("<I", at)

    def read_table(self, table, layout):
        out = {}
        for slot, (name, kind) in enumerate(layout):
            at = self.field(table, slot)
            if at is None:
                continue
            if kind in PACK:
                out[name] = self.scalar(PACK[kind], at)
            elif kind == "str":
                s = self.follow(at)
                n = self.scalar("<I", s)
                self.need(s + 4, n + 1)
                out[name] = self.data[s + 4:s + 4 + n].decode("utf-8")
            elif kind == "vec":
                v = self.follow(at)
                n = self.scalar("<I", v)
                out[name] = [self.read_table(self.follow(v + 4 + 4 * i), CHANNEL_ENTRY) for i in range(n)]
        return out


def decode(data):
    r = Reader(data)
    envelope = r.scalar("<I", 0)
    at = r.field(envelope, 0)
    kind = r.scalar("<B", at) if at is not None else 0
    out = {"type": kind}
    at = r.field(envelope, 1)
    if at is not None and kind in TABLES:
        out.update(r.read_table(r.follow(at), TABLES[kind]))
    return out


class Nng:
    RECV_TIMEOUT = b"recv-timeout"
    FLAG_ALLOC = 1
    ETIMEDOUT = 5

    def __init__(self):
        self.lib = ctypes.CDLL(ctypes.util.find_library("nng") or "libnng.so.1")
        self.sock = None

    def listen(self, port):
        sock = ctypes.c_uint32(0)
        rv = self.lib.nng_pair1_open(ctypes.byref(sock))
        if rv:
            raise OSError("nng_pair1_open %d" % rv)
        rv = self.lib.nng_listen(sock, ("tcp://127.0.0.1:%d" % port).encode(), None, 0)
        if rv:
            raise OSError("nng_listen %d" % rv)
        self.sock = sock

    def close(self):
        if self.sock is not None:
            self.lib.nng_close(self.sock)
            self.sock = None

    def recv(self, ms):
        self.lib.nng_socket_set_ms(self.sock, self.RECV_TIMEOUT, ctypes.c_int32(ms))
        ptr, size = ctypes.c_void_p(), ctypes.c_size_t()
        rv = self.lib.nng_recv(self.sock, ctypes.byref(ptr), ctypes.byref(size), self.FLAG_ALLOC)
        if rv == self.ETIMEDOUT:
            return None
        if rv:
            raise OSError("nng_recv %d" % rv)
        data = ctypes.string_at(ptr, size.value)
        self.lib.nng_free(ptr, size)
        return data

    def send(self, data):
        rv = self.lib.nng_send(self.sock, data, ctypes.c_size_t(len(data)), 0)
        if rv:
            raise OSError("nng_send %d" % rv)


def report(**kv):
    print(json.dumps(kv, sort_keys=True), flush=True)


def received(data):
    try:
        return decode(data)
    except (ValueError, struct.error, UnicodeDecodeError) as e:
        return {"error": str(e)}


def reserve():
    """A port of 127.0.0.1 held for the whole run: bound with address reuse and never listening,
    so the kernel hands it to no one else and refuses connections until a "listen" step (whose
    listener reuses the address too) takes it, after a "close" step again."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    return sock


def serve(port, steps):
    held = None
    if port == 0:
        held = reserve()
        port = held.getsockname()[1]
        print("PORT %d" % port, flush=True)
    nng = Nng()
    for step in steps:
        op = step["op"]
        if op == "listen":
            nng.listen(port)
            report(op=op)
        elif op == "close":
            nng.close()
            report(op=op)
        elif op == "sleep":
            time.sleep(step["ms"] / 1000.0)
        elif op == "recv":
            data = nng.recv(step["ms"])
            report(op=op, msg=None if data is None else received(data), size=0 if data is None else len(data))
        elif op == "until":
            others, deadline, found = 0, time.monotonic() + step["ms"] / 1000.0, None
            while found is None and time.monotonic() < deadline:
                data = nng.recv(max(1, int((deadline - time.monotonic()) * 1000)))
                if data is None:
                    break
                message = received(data)
                if message.get("type") == step["type"]:
                    found = message
                else:
                    others += 1
            report(op=op, msg=found, others=others)
        elif op == "send":
            nng.send(encode(step["msg"]))
            report(op=op)
        elif op == "send_hex":
            nng.send(bytes.fromhex(step["hex"]))
            report(op=op)
    nng.close()
    report(op="end")


def main():
    mode = sys.argv[1]
    # serve PORT SCRIPT [SECONDS]: a longer life for a realm a player plays in.
    signal.alarm(int(sys.argv[4]) if mode == "serve" and len(sys.argv) > 4 else 120)
    if mode == "encode":
        for arg in sys.argv[2:]:
            print(encode(json.loads(arg)).hex())
    elif mode == "decode":
        for arg in sys.argv[2:]:
            print(json.dumps(received(bytes.fromhex(arg)), sort_keys=True))
    elif mode == "serve":
        serve(int(sys.argv[2]), json.loads(sys.argv[3]))


if __name__ == "__main__":
    main()
