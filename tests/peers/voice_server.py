#!/usr/bin/env python3
"""A voice server for the connection tests, written from the control-frame layout
(u16 type, u32 length, payload; both big-endian) and the message tables of voice_wire.py.

  voice_server.py certs DIR
      makes a test CA and server certificates with the openssl command line: ca.pem,
      server.pem/.key and chain.pem (server then CA) for localhost, 127.0.0.1 and ::1;
      wrongname.pem (a trusted chain naming other.test), expired.pem, selfsigned.pem/.key;
      excluded.pem/.key and excluded-chain.pem (issued by the ExcludedOrg root org-issuer-ca.pem)
      with excluded-trust.pem (ca.pem and that root).
  voice_server.py tokens DB CERT TOKEN...
      adds token rows to the store DB for the server of CERT (its digest: SHA-1 of the public
      key's DER, by the openssl command line); prints the digest's hex.
  voice_server.py serve --cert PEM --key KEY [--host 127.0.0.1] [--port 0]
                        [--silent HOST] [--reserve HOST] [--greet]
      listens on HOST (TLS) and, with --silent, on that address with the same port (TCP
      accepted, never answered); --reserve holds the same port on that address bound but not
      listening (connections there are refused, and the kernel hands the port to no one else,
      while another server of ours may still take it with --port). Port 0 is the kernel's
      choice, taken for every address at once: the set is bound again on a fresh port when one
      of them is in use. Prints "PORT N" first.

Reports, one a line: "ACCEPT", "TLS ok CIPHER VERSION", "TLS failed REASON", "SILENT accept",
"RECV TYPE_NAME FIELD=VALUE ..." (voice_wire's decoding), "RECV bad ..." for a frame that does
not decode, "CLOSED".
With --relay it is a voice relay: it keys each client with CipherSync after its Authenticate,
sends it the channels of --channels "ID:NAME,..." (ChannelUpdates under the root 0), the others'
UserUpdates, its own, and SessionReady (session 1, 2, ...; --bandwidth N
adds bandwidth_limit); answers Ping frames and UDP pings (type 1, echoed encrypted); puts the
sender's session after the header of each voice packet (from a datagram or a VoiceTunnel
frame) and relays it to every other client (target 31: back to the sender), by datagram when
the receiver's datagrams reach the relay, else tunnelled. Its reports: "KEYED SESSION",
"VOICE from=S via=udp|tcp header=HH seq=N size=W len=L", "UDPPING from=S HEX", "PING from=S
relay_good=G FIELD=VALUE ...", "UNDECRYPTABLE". Relay commands: "udp on|off|in|out" (off drops both directions;
in drops client to relay; out drops relay to client), "silent on|off" (no ping answers on
either path), "foreign" (a valid datagram to the newest client from another port), "record
FILE" (each voice packet received, as sent, one hex line), "replay FILE SESSION" (those
packets to the newest client as SESSION's, 20 ms apart), "user SESSION NAME" (a UserUpdate of
a user of no connection), "tunnel HEX" (a VoiceTunnel frame of that packet), "datagram HEX"
(that plaintext, encrypted, to the newest client).
Commands on stdin, to the newest client: "pb MESSAGE F=V ..." (sent as one frame), "frame TYPE
HEX", "many N MESSAGE F=V ..." (N frames in one write), "burst SPEC ; SPEC ..." (frames in one
write, each "MESSAGE F=V ..." or "frame:TYPE:HEX"), "oversize", "close", "quit".
"""

import argparse
import errno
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
    # A server certificate whose issuer the organisation filter drops from the TLS layer's roots
    # while the system's trust store holds it.
    with open(os.path.join(folder, "excluded.ext"), "w") as f:
        f.write("subjectAltName=%s\nextendedKeyUsage=serverAuth\n" % names)
    openssl("req", *ec, "-keyout", "excluded.key", "-out", "excluded.csr", "-subj", "/CN=localhost", cwd=folder)
    openssl("x509", "-req", "-in", "excluded.csr", "-CA", "org-issuer-ca.pem", "-CAkey", "org-issuer-ca.key",
            "-CAcreateserial", "-days", "30", "-extfile", "excluded.ext", "-out", "excluded.pem", cwd=folder)
    ca = open(os.path.join(folder, "ca.pem")).read()
    issuer = open(os.path.join(folder, "org-issuer-ca.pem")).read()
    for name in ("server", "wrongname", "expired"):
        with open(os.path.join(folder, name + "-chain.pem"), "w") as f:
            f.write(open(os.path.join(folder, name + ".pem")).read() + ca)
    with open(os.path.join(folder, "excluded-chain.pem"), "w") as f:
        f.write(open(os.path.join(folder, "excluded.pem")).read() + issuer)
    with open(os.path.join(folder, "excluded-trust.pem"), "w") as f:
        f.write(ca + issuer)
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


# --- the relay --------------------------------------------------------------------------------

def le_increment(nonce, start=0):
    n = bytearray(nonce)
    for i in range(start, 16):
        n[i] = (n[i] + 1) & 0xFF
        if n[i]:
            break
    return bytes(n)


class Peer:
    """One client's datagram state: its key, the nonces of both directions, its UDP address."""

    def __init__(self, client, session):
        self.client = client
        self.session = session
        self.key = os.urandom(16)
        self.aes = voice_wire.AES(self.key)
        self.client_nonce = os.urandom(16)  # client to relay: the client's encrypt nonce
        self.server_nonce = os.urandom(16)  # relay to client
        self.addr = None
        self.good = 0
        self.name = "user%d" % session
        self.lock = threading.Lock()

    def encrypt(self, plain):
        with self.lock:
            self.server_nonce = le_increment(self.server_nonce)
            nonce = self.server_nonce
        cipher, tag = voice_wire.ocb_encrypt(self.aes, nonce, plain)
        return bytes([nonce[0]]) + tag[:3] + cipher

    def decrypt(self, data):
        """The plaintext, or None; packets in order, or later with some lost, are accepted."""
        if len(data) < 4:
            return None
        with self.lock:
            nonce = bytearray(self.client_nonce)
            if data[0] <= nonce[0]:
                nonce = bytearray(le_increment(bytes(nonce), 1))
            nonce[0] = data[0]
            plain, tag = voice_wire.ocb_decrypt(self.aes, bytes(nonce), data[4:])
            if tag[:3] != data[1:4]:
                return None
            self.client_nonce = bytes(nonce)
            self.good += 1
        return plain


class Relay:
    def __init__(self, host, udp, bandwidth, channels=()):
        self.udp = udp  # bound to the TCP listener's port
        self.channels = list(channels)
        self.family = udp.family
        self.host = host
        self.bandwidth = bandwidth
        self.peers = []
        self.lock = threading.Lock()
        self.next_session = 1
        self.drop_in = False
        self.drop_out = False
        self.silent = False
        self.recording = None
        threading.Thread(target=self.udp_loop, daemon=True).start()

    def add(self, client):
        with self.lock:
            peer = Peer(client, self.next_session)
            self.next_session += 1
            self.peers.append(peer)
        client.peer = peer
        return peer

    def remove(self, client):
        with self.lock:
            self.peers = [p for p in self.peers if p.client is not client]

    def others(self, peer):
        with self.lock:
            return [p for p in self.peers if p is not peer]

    def on_frame(self, client, kind, payload):
        """True when the relay handled the frame."""
        peer = getattr(client, "peer", None)
        name = voice_wire.TYPES[kind] if kind < len(voice_wire.TYPES) else ""
        if name == "Authenticate" and peer is None:
            peer = self.add(client)
            for word in pb_decode("Authenticate", payload):
                if word.startswith("username="):
                    peer.name = word[len("username="):]
            client.send(voice_wire.frame(15, voice_wire.pb_encode("CipherSync", [
                "key=" + peer.key.hex(), "client_nonce=" + peer.client_nonce.hex(),
                "server_nonce=" + peer.server_nonce.hex()])))
            if self.channels:
                client.send(voice_wire.frame(7, voice_wire.pb_encode("ChannelUpdate", ["channel_id=0", "name=Root"])))
            for number, channel in self.channels:
                client.send(voice_wire.frame(7, voice_wire.pb_encode("ChannelUpdate", [
                    "channel_id=%d" % number, "parent=0", "name=" + channel])))
            for other in self.others(peer):
                client.send(self.user_update(other.session, other.name))
            update = self.user_update(peer.session, peer.name)
            for other in self.others(peer):
                other.client.send(update)
            client.send(update)
            fields = ["session=%d" % peer.session]
            if self.bandwidth is not None:
                fields.append("bandwidth_limit=%d" % self.bandwidth)
            client.send(voice_wire.frame(5, voice_wire.pb_encode("SessionReady", fields)))
            report("KEYED %d" % peer.session)
            return False
        if peer is None:
            return False
        if name == "Ping":
            words = pb_decode("Ping", payload)
            stamp = [w for w in words if w.startswith("timestamp=")]
            report("PING from=%d relay_good=%d %s" % (peer.session, peer.good, " ".join(words)))
            if not self.silent:
                fields = stamp + ["good=%d" % peer.good, "late=0", "lost=0", "resync=0"]
                client.send(voice_wire.frame(3, voice_wire.pb_encode("Ping", fields)))
            return True
        if name == "VoiceTunnel":
            self.voice(peer, payload, "tcp")
            return True
        return False

    @staticmethod
    def user_update(session, name):
        return voice_wire.frame(9, voice_wire.pb_encode("UserUpdate", [
            "session=%d" % session, "name=%s" % name, "channel_id=0"]))

    def udp_loop(self):
        while True:
            try:
                data, addr = self.udp.recvfrom(4096)
            except OSError:
                return
            if self.drop_in:
                continue
            with self.lock:
                peers = list(self.peers)
            # The sender's address first, then every key (its first datagram).
            peers.sort(key=lambda p: p.addr != addr)
            for peer in peers:
                if peer.addr not in (None, addr):
                    continue
                plain = peer.decrypt(data)
                if plain is None:
                    continue
                peer.addr = addr
                self.datagram(peer, plain)
                break
            else:
                report("UNDECRYPTABLE %d" % len(data))

    def send_udp(self, peer, plain):
        if peer.addr is None or self.drop_out:
            return False
        try:
            self.udp.sendto(peer.encrypt(plain), peer.addr)
        except OSError:
            pass
        return True

    def datagram(self, peer, plain):
        if not plain:
            return
        kind = plain[0] >> 5
        if kind == 1:
            report("UDPPING from=%d %s" % (peer.session, plain.hex()))
            if not self.silent:
                self.send_udp(peer, plain)
            return
        self.voice(peer, plain, "udp")

    def voice(self, peer, packet, via):
        if not packet:
            return
        header = packet[0]
        seq, after = voice_wire.read_varint(packet, 1)
        size = voice_wire.read_varint(packet, after)[0] if header >> 5 == 4 else 0
        report("VOICE from=%d via=%s header=%02x seq=%d size=%d len=%d" % (
            peer.session, via, header, seq, size, len(packet)))
        if self.recording is not None:
            self.recording.write(packet.hex() + "\n")
            self.recording.flush()
        relayed = bytes([header]) + voice_wire.varint(peer.session) + packet[1:]
        targets = [peer] if header & 0x1F == 31 else self.others(peer)
        for target in targets:
            self.deliver(target, relayed)

    def deliver(self, peer, relayed):
        # By datagram only to a client whose datagrams reach the relay.
        if peer.addr is not None and not self.drop_in and not self.drop_out:
            self.send_udp(peer, relayed)
        else:
            peer.client.send(voice_wire.frame(1, relayed))

    def newest(self):
        with self.lock:
            return self.peers[-1] if self.peers else None

    def command(self, words):
        """True when the command was the relay's."""
        cmd = words[0]
        if cmd == "udp":
            mode = words[1]
            self.drop_in = mode in ("off", "in")
            self.drop_out = mode in ("off", "out")
        elif cmd == "silent":
            self.silent = words[1] == "on"
        elif cmd == "record":
            self.recording = open(words[1], "w")
        elif cmd == "replay":
            peer = self.newest()
            session = int(words[2])
            lines = [bytes.fromhex(l.strip()) for l in open(words[1]) if l.strip()]

            def play():
                import time
                for packet in lines:
                    if peer:
                        self.deliver(peer, bytes([packet[0]]) + voice_wire.varint(session) + packet[1:])
                    time.sleep(0.02)
                report("REPLAYED %d" % len(lines))
            threading.Thread(target=play, daemon=True).start()
        elif cmd == "user":
            for peer in self.others(None):
                peer.client.send(self.user_update(int(words[1]), words[2]))
        elif cmd == "tunnel":
            peer = self.newest()
            if peer:
                peer.client.send(voice_wire.frame(1, bytes.fromhex(words[1])))
        elif cmd == "datagram":
            peer = self.newest()
            if peer:
                self.send_udp(peer, bytes.fromhex(words[1]))
        elif cmd == "foreign":
            peer = self.newest()
            if peer and peer.addr:
                other = socket.socket(self.family, socket.SOCK_DGRAM)
                other.bind((self.host, 0))
                other.sendto(peer.encrypt(bytes([0x80]) + voice_wire.varint(1) + bytes([0, 0])), peer.addr)
                other.close()
        else:
            return False
        report("DONE %s" % cmd)
        return True


RELAY = []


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
                if RELAY and RELAY[0].on_frame(client, kind, payload):
                    continue
                name = voice_wire.TYPES[kind] if kind < len(voice_wire.TYPES) else str(kind)
                try:
                    report(" ".join(["RECV", name] + pb_decode(name, payload)))
                except (ValueError, KeyError, UnicodeDecodeError) as e:
                    report("RECV bad %s %s" % (name, e))
    except (ssl.SSLError, OSError):
        pass
    report("CLOSED")
    if RELAY:
        RELAY[0].remove(client)
    if client in CURRENT:
        CURRENT.remove(client)


def family_of(host):
    return socket.AF_INET6 if ":" in host else socket.AF_INET


def bind_all(port, wanted):
    """Binds each (host, type) of wanted to one port, the kernel's choice when port is 0; a
    choice in use on another address or type is dropped and the set bound again."""
    for _ in range(100):
        socks = []
        try:
            for host, kind in wanted:
                sock = socket.socket(family_of(host), kind)
                socks.append(sock)
                if kind == socket.SOCK_STREAM:
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                sock.bind((host, port or (socks[0].getsockname()[1] if len(socks) > 1 else 0)))
            return socks
        except OSError as e:
            for sock in socks:
                sock.close()
            if port or e.errno != errno.EADDRINUSE:
                raise
    raise OSError(errno.EADDRINUSE, "no port free on every address")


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
    if RELAY and RELAY[0].command(words):
        return True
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
    parser.add_argument("--reserve")
    parser.add_argument("--relay", action="store_true")
    parser.add_argument("--bandwidth", type=int)
    parser.add_argument("--channels", default="", help="relay: ID:NAME,... the channels each client is told of")
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    wanted = [(args.host, socket.SOCK_STREAM)]
    if args.relay:
        wanted.append((args.host, socket.SOCK_DGRAM))
    if args.silent:
        wanted.append((args.silent, socket.SOCK_STREAM))
    if args.reserve:
        wanted.append((args.reserve, socket.SOCK_STREAM))
    bound = bind_all(args.port, wanted)
    main_sock = bound[0]
    main_sock.listen(64)
    port = main_sock.getsockname()[1]
    socks = [main_sock]
    at = 1
    if args.relay:
        channels = [(int(i), n) for i, _, n in (c.partition(":") for c in args.channels.split(",") if c)]
        RELAY.append(Relay(args.host, bound[at], args.bandwidth, channels))
        at += 1
    if args.silent:
        socks.append(bound[at])
        bound[at].listen(64)
        threading.Thread(target=accept_loop, args=(bound[at], silent), daemon=True).start()
        at += 1
    if args.reserve:
        socks.append(bound[at])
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
