#!/usr/bin/env python3
"""A voice server for the connection tests, written from the control-frame layout
(u16 type, u32 length, payload; both big-endian) and the message tables of voice_wire.py.

  voice_server.py certs DIR
      makes a test CA and server certificates with the openssl command line: ca.pem,
      server.pem/.key and chain.pem (server then CA) for localhost, 127.0.0.1 and ::1;
      wrongname.pem (a trusted chain naming other.test), expired.pem, selfsigned.pem/.key.
  voice_server.py tokens DB CERT TOKEN...
      adds token rows to the store DB for the server of CERT (its digest: SHA-1 of the public
      key's DER, by the openssl command line); prints the digest's hex.
  voice_server.py serve --cert PEM --key KEY [--host 127.0.0.1] [--port 0]
                        [--silent HOST] [--greet]
      listens on HOST (TLS) and, with --silent, on that address with the same port (TCP
      accepted, never answered). Prints "PORT N" first.

Reports, one a line: "ACCEPT", "TLS ok CIPHER VERSION", "TLS failed REASON", "SILENT accept",
"RECV TYPE_NAME FIELD=VALUE ..." (voice_wire's decoding), "RECV bad ..." for a frame that does
not decode, "CLOSED".
Commands on stdin, to the newest client: "pb MESSAGE F=V ..." (sent as one frame), "frame TYPE
HEX", "many N MESSAGE F=V ..." (N frames in one write), "burst SPEC ; SPEC ..." (frames in one
write, each "MESSAGE F=V ..." or "frame:TYPE:HEX"), "oversize", "close", "quit".
"""

import argparse
import os
import socket
import ssl
import struct
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import voice_wire  # noqa: E402

OUT_LOCK = threading.Lock()


def report(line):
    with OUT_LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
            "-subj", "/O=Test Voice CA/CN=Test Voice Root", cwd=folder)

    def leaf(name, subject, alt, days="30"):
        with open(os.path.join(folder, name + ".ext"), "w") as f:
            f.write("subjectAltName=%s\nextendedKeyUsage=serverAuth\n" % alt)
        openssl("req", *ec, "-keyout", name + ".key", "-out", name + ".csr", "-subj", subject, cwd=folder)
        openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-days", days, "-extfile", name + ".ext", "-out", name + ".pem", cwd=folder)

    names = "DNS:localhost,DNS:voice.test,DNS:dual.test,DNS:silent.test,DNS:split.test,IP:127.0.0.1,IP:::1"
    leaf("server", "/CN=localhost", names)
    leaf("wrongname", "/CN=other.test", "DNS:other.test")
    leaf("expired", "/CN=localhost", names, days="0")
    # Roots for the organisation filter: the word in O (two letter cases), and only in CN, OU
    # or the issuer; one without any O.
    for name, subject in (("org-o", "/O=Acme ExcludedOrg Ltd/CN=Root A"), ("org-caps", "/O=EXCLUDEDORG/CN=Root B"),
                          ("org-cn", "/O=Fine Roots/CN=ExcludedOrg Root"), ("org-ou", "/O=Fine Roots/OU=ExcludedOrg/CN=Root C"),
                          ("org-none", "/CN=Root D"), ("org-issuer-ca", "/O=ExcludedOrg Issuing/CN=Issuer")):
        openssl("req", "-x509", *ec, "-keyout", name + ".key", "-out", name + ".pem", "-days", "30", "-subj", subject,
                cwd=folder)
    openssl("req", *ec, "-keyout", "org-issued.key", "-out", "org-issued.csr", "-subj", "/O=Fine Roots/CN=Issued",
            cwd=folder)
    openssl("x509", "-req", "-in", "org-issued.csr", "-CA", "org-issuer-ca.pem", "-CAkey", "org-issuer-ca.key",
            "-CAcreateserial", "-days", "30", "-out", "org-issued.pem", cwd=folder)
    openssl("req", "-x509", *ec, "-keyout", "selfsigned.key", "-out", "selfsigned.pem", "-days", "30",
            "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", cwd=folder)
    ca = open(os.path.join(folder, "ca.pem")).read()
    for name in ("server", "wrongname", "expired"):
        with open(os.path.join(folder, name + "-chain.pem"), "w") as f:
            f.write(open(os.path.join(folder, name + ".pem")).read() + ca)
    print("CERTS %s" % folder, flush=True)


def add_tokens(database, cert, tokens):
    import hashlib
    import sqlite3
    key = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"], check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "DER"], input=key, check=True,
                         capture_output=True).stdout
    digest = hashlib.sha1(der).digest()
    with sqlite3.connect(database) as db:
        db.execute("CREATE TABLE IF NOT EXISTS `tokens` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `digest` BLOB, "
                   "`token` TEXT)")
        for token in tokens:
            db.execute("INSERT INTO `tokens` (`digest`, `token`) VALUES (?, ?)", (digest, token))
    print("DIGEST %s" % digest.hex(), flush=True)


def pb_decode(message, data):
    """FIELD=VALUE words of a control message, from its table in voice_wire.SCHEMA: strings as
    text, bytes and nested messages hex, packed repeated scalars as one word per value."""
    rows = {row[0]: row for row in voice_wire.SCHEMA[message]}
    words = []
    pos = 0

    def varint():
        nonlocal pos
        value, shift = 0, 0
        while True:
            if pos >= len(data):
                raise ValueError("varint past the end")
            byte = data[pos]
            pos += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value
    while pos < len(data):
        key = varint()
        number, wire = key >> 3, key & 7
        row = rows.get(number)
        name = row[1] if row else "#%d" % number
        kind = row[3] if row else ""
        if wire == 0:
            value = varint()
            words.append("%s=%s" % (name, ("true" if value else "false") if kind == "bool" else value))
        elif wire == 2:
            length = varint()
            chunk = data[pos:pos + length]
            if len(chunk) != length:
                raise ValueError("field past the end")
            pos += length
            if kind == "string":
                words.append("%s=%s" % (name, chunk.decode("utf-8")))
            elif kind in voice_wire.WIRE_VARINT:
                inner, data_saved, pos_saved = chunk, data, pos
                data, pos = inner, 0
                while pos < len(data):
                    words.append("%s=%d" % (name, varint()))
                data, pos = data_saved, pos_saved
            else:
                words.append("%s=%s" % (name, chunk.hex() or "-"))
        elif wire == 5:
            words.append("%s=%s" % (name, data[pos:pos + 4].hex()))
            pos += 4
        elif wire == 1:
            words.append("%s=%s" % (name, data[pos:pos + 8].hex()))
            pos += 8
        else:
            raise ValueError("wire type %d" % wire)
    return words


class Client:
    def __init__(self, sock):
        self.sock = sock
        self.lock = threading.Lock()

    def send(self, data):
        with self.lock:
            try:
                self.sock.sendall(data)
            except OSError:
                pass

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


CURRENT = []


def serve_client(raw, context):
    report("ACCEPT")
    try:
        sock = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError) as e:
        report("TLS failed %s" % (getattr(e, "reason", None) or e))
        raw.close()
        return
    report("TLS ok %s %s" % (sock.cipher()[0], sock.version()))
    client = Client(sock)
    CURRENT.append(client)
    buffer = b""
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            buffer += chunk
            while len(buffer) >= 6:
                kind, length = struct.unpack(">HI", buffer[:6])
                if len(buffer) < 6 + length:
                    break
                payload, buffer = buffer[6:6 + length], buffer[6 + length:]
                name = voice_wire.TYPES[kind] if kind < len(voice_wire.TYPES) else str(kind)
                try:
                    report(" ".join(["RECV", name] + pb_decode(name, payload)))
                except (ValueError, KeyError, UnicodeDecodeError) as e:
                    report("RECV bad %s %s" % (name, e))
    except (ssl.SSLError, OSError):
        pass
    report("CLOSED")
    if client in CURRENT:
        CURRENT.remove(client)


def listen(host, port):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((host, port))
    sock.listen(64)
    return sock


def accept_loop(sock, handler):
    while True:
        try:
            raw, _ = sock.accept()
        except OSError:
            return
        threading.Thread(target=handler, args=(raw,), daemon=True).start()


def silent(raw):
    report("SILENT accept")
    try:
        while raw.recv(4096):
            pass
    except OSError:
        pass
    raw.close()


def command(words):
    if not words:
        return True
    if words[0] == "quit":
        return False
    client = CURRENT[-1] if CURRENT else None
    if client is None:
        report("NOCLIENT %s" % words[0])
        return True
    if words[0] == "pb":
        client.send(voice_wire.frame(voice_wire.TYPES.index(words[1]), voice_wire.pb_encode(words[1], words[2:])))
    elif words[0] == "many":
        one = voice_wire.frame(voice_wire.TYPES.index(words[2]), voice_wire.pb_encode(words[2], words[3:]))
        client.send(one * int(words[1]))
    elif words[0] == "burst":
        data = b""
        for spec in " ".join(words[1:]).split(";"):
            parts = spec.split()
            if parts[0].startswith("frame:"):
                _, kind, payload = parts[0].split(":")
                data += voice_wire.frame(int(kind), bytes.fromhex(payload))
            else:
                data += voice_wire.frame(voice_wire.TYPES.index(parts[0]), voice_wire.pb_encode(parts[0], parts[1:]))
        client.send(data)
    elif words[0] == "frame":
        client.send(voice_wire.frame(int(words[1]), bytes.fromhex(words[2] if len(words) > 2 else "")))
    elif words[0] == "oversize":
        client.send(struct.pack(">HI", 11, 0x800000))
    elif words[0] == "close":
        client.close()
    report("DONE %s" % words[0])
    return True


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "certs":
        make_certs(sys.argv[2])
        return
    if len(sys.argv) > 3 and sys.argv[1] == "tokens":
        add_tokens(sys.argv[2], sys.argv[3], sys.argv[4:])
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["serve"])
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--silent")
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    main_sock = listen(args.host, args.port)
    port = main_sock.getsockname()[1]
    socks = [main_sock]
    if args.silent:
        socks.append(listen(args.silent, port))
        threading.Thread(target=accept_loop, args=(socks[1], silent), daemon=True).start()
    threading.Thread(target=accept_loop, args=(main_sock, lambda raw: serve_client(raw, context)),
                     daemon=True).start()
    report("PORT %d" % port)
    for line in sys.stdin:
        if not command(line.split()):
            break
    for sock in socks:
        sock.close()
    for client in list(CURRENT):
        client.close()


if __name__ == "__main__":
    main()
