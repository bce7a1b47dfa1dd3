#!/usr/bin/env python3
"""The voice protocol's wire forms, written from the byte layouts alone: the voice packets'
variable-length integers, control frames and OCB2 over AES-128 (aes_peer.AES).

Reads one command a line on stdin and answers one line on stdout (hex in and out):
  varint VALUE              -> the varint's bytes (VALUE decimal, may be negative)
  readvarint HEX            -> "VALUE USED" for the varint at the start of HEX
  frame TYPE HEX            -> the control frame of a message
  pb MESSAGE F=V ...        -> a control message's bytes (see pb_encode; strings plain or "hex:...", bytes
                               and nested messages hex, "-" empty)
  pbtype MESSAGE            -> its type number
  ocbenc KEY NONCE PLAIN    -> "CIPHER TAG" (16-byte tag)
  ocbdec KEY NONCE CIPHER   -> "PLAIN TAG"
  ocbforge KEY NONCE        -> a 16-byte ciphertext whose last block decrypts to delta
  ocbvectors SEED           -> lines "KEY NONCE PLAIN CIPHER TAG" for plaintexts of 0..70 bytes
"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from aes_peer import AES  # noqa: E402

MASK64 = (1 << 64) - 1


def varint(value):
    v = value & MASK64
    out = bytearray()
    if v >> 63 and (~v & MASK64) < (1 << 32):
        v = ~v & MASK64
        if v <= 3:
            return bytes([0xFC | v])
        out.append(0xF8)
    if v < 0x80:
        out.append(v)
    elif v < 0x4000:
        out += bytes([0x80 | (v >> 8), v & 0xFF])
    elif v < 0x200000:
        out += bytes([0xC0 | (v >> 16), (v >> 8) & 0xFF, v & 0xFF])
    elif v < 0x10000000:
        out += bytes([0xE0 | (v >> 24)]) + (v & 0xFFFFFF).to_bytes(3, "big")
    elif v < (1 << 32):
        out += b"\xF0" + v.to_bytes(4, "big")
    else:
        out += b"\xF4" + v.to_bytes(8, "big")
    return bytes(out)


def read_varint(data, pos=0):
    """(value, next position); bytes past the end read as 0."""
    def byte(i):
        return data[i] if i < len(data) else 0

    def big(i, n):
        return int.from_bytes(bytes(byte(i + k) for k in range(n)), "big")

    f = byte(pos)
    if f < 0x80:
        return f, pos + 1
    if f < 0xC0:
        return ((f & 0x3F) << 8) | byte(pos + 1), pos + 2
    if f < 0xE0:
        return ((f & 0x1F) << 16) | big(pos + 1, 2), pos + 3
    if f < 0xF0:
        return ((f & 0x0F) << 24) | big(pos + 1, 3), pos + 4
    kind = f & 0xFC
    if kind == 0xF0:
        return big(pos + 1, 4), pos + 5
    if kind == 0xF4:
        return big(pos + 1, 8), pos + 9
    if kind == 0xF8:
        inner, nxt = read_varint(data, pos + 1)
        return ~inner & MASK64, nxt
    return ~(f & 3) & MASK64, pos + 1


def frame(kind, payload):
    return struct.pack(">HI", kind, len(payload)) + payload


def _xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def _double(block):
    n = int.from_bytes(block, "big")
    n <<= 1
    if n >> 128:
        n = (n & ((1 << 128) - 1)) ^ 0x87
    return n.to_bytes(16, "big")


def _triple(block):
    return _xor(block, _double(block))


def _length_block(r):
    return bytes(12) + struct.pack(">I", r * 8)


def ocb_encrypt(aes, nonce, plain):
    """OCB2.0: (ciphertext, full tag)."""
    delta = aes.encrypt_block(nonce)
    checksum = bytes(16)
    out = bytearray()
    pos = 0
    while len(plain) - pos > 16:
        delta = _double(delta)
        block = plain[pos:pos + 16]
        out += _xor(delta, aes.encrypt_block(_xor(block, delta)))
        checksum = _xor(checksum, block)
        pos += 16
    tail = plain[pos:]
    r = len(tail)
    delta = _double(delta)
    pad = aes.encrypt_block(_xor(_length_block(r), delta))
    out += _xor(tail, pad[:r])
    checksum = _xor(checksum, tail + pad[r:])
    delta = _triple(delta)
    return bytes(out), aes.encrypt_block(_xor(delta, checksum))


def ocb_decrypt(aes, nonce, cipher):
    delta = aes.encrypt_block(nonce)
    checksum = bytes(16)
    out = bytearray()
    pos = 0
    while len(cipher) - pos > 16:
        delta = _double(delta)
        block = _xor(delta, aes.decrypt_block(_xor(cipher[pos:pos + 16], delta)))
        out += block
        checksum = _xor(checksum, block)
        pos += 16
    tail = cipher[pos:]
    r = len(tail)
    delta = _double(delta)
    pad = aes.encrypt_block(_xor(_length_block(r), delta))
    last = _xor(tail + bytes(16 - r), pad)
    out += last[:r]
    checksum = _xor(checksum, last)
    delta = _triple(delta)
    return bytes(out), aes.encrypt_block(_xor(delta, checksum))



# The control messages: for each, its fields as (number, name, label, type, key bytes as the
# tables give them, declared default). The position in TYPES is the frame's type number.
TYPES = ['Version', 'VoiceTunnel', 'Authenticate', 'Ping', 'Reject', 'SessionReady', 'ChannelDelete', 'ChannelUpdate', 'UserDelete', 'UserUpdate', 'BanTable', 'ChatText', 'AccessRefused', 'ACL', 'UserLookup', 'CipherSync', 'MenuActionChange', 'MenuAction', 'AccountList', 'SpeechTarget', 'AccessQuery', 'CodecChoice', 'PeerStats', 'DataRequest', 'ServerLimits', 'ServerAdvice']

ENUMS = {'Reject.RejectKind': [0, 1, 2, 3, 4, 5, 6, 7, 8], 'AccessRefused.DenyKind': [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13], 'MenuActionChange.Context': [1, 2, 4], 'MenuActionChange.Operation': [0, 1]}

SCHEMA = {
    'Version': [
        (1, 'version', 'optional', 'uint32', '08', ''),
        (2, 'release', 'optional', 'string', '12', ''),
        (3, 'os', 'optional', 'string', '1a', ''),
        (4, 'os_version', 'optional', 'string', '22', ''),
    ],
    'VoiceTunnel': [
        (1, 'packet', 'required', 'bytes', '0a', ''),
    ],
    'Authenticate': [
        (1, 'username', 'optional', 'string', '0a', ''),
        (2, 'password', 'optional', 'string', '12', ''),
        (3, 'tokens', 'repeated', 'string', '1a', ''),
        (4, 'legacy_codecs', 'repeated', 'int32', '20', ''),
        (5, 'opus', 'optional', 'bool', '28', 'false'),
    ],
    'Ping': [
        (1, 'timestamp', 'optional', 'uint64', '08', ''),
        (2, 'good', 'optional', 'uint32', '10', ''),
        (3, 'late', 'optional', 'uint32', '18', ''),
        (4, 'lost', 'optional', 'uint32', '20', ''),
        (5, 'resync', 'optional', 'uint32', '28', ''),
        (6, 'udp_packets', 'optional', 'uint32', '30', ''),
        (7, 'tcp_packets', 'optional', 'uint32', '38', ''),
        (8, 'udp_ping_avg', 'optional', 'float', '45', ''),
        (9, 'udp_ping_var', 'optional', 'float', '4d', ''),
        (10, 'tcp_ping_avg', 'optional', 'float', '55', ''),
        (11, 'tcp_ping_var', 'optional', 'float', '5d', ''),
    ],
    'Reject': [
        (1, 'type', 'optional', 'Reject.RejectKind', '08', ''),
        (2, 'reason', 'optional', 'string', '12', ''),
    ],
    'SessionReady': [
        (1, 'session', 'optional', 'uint32', '08', ''),
        (2, 'bandwidth_limit', 'optional', 'uint32', '10', ''),
        (3, 'greeting', 'optional', 'string', '1a', ''),
        (4, 'permissions', 'optional', 'uint64', '20', ''),
    ],
    'ChannelDelete': [
        (1, 'channel_id', 'required', 'uint32', '08', ''),
    ],
    'ChannelUpdate': [
        (1, 'channel_id', 'optional', 'uint32', '08', ''),
        (2, 'parent', 'optional', 'uint32', '10', ''),
        (3, 'name', 'optional', 'string', '1a', ''),
        (4, 'links', 'repeated', 'uint32', '20', ''),
        (5, 'description', 'optional', 'string', '2a', ''),
        (6, 'link_add', 'repeated', 'uint32', '30', ''),
        (7, 'link_remove', 'repeated', 'uint32', '38', ''),
        (8, 'temporary', 'optional', 'bool', '40', 'false'),
        (9, 'position', 'optional', 'int32', '48', '0'),
        (10, 'description_digest', 'optional', 'bytes', '52', ''),
        (11, 'user_limit', 'optional', 'uint32', '58', ''),
        (12, 'entry_restricted', 'optional', 'bool', '60', ''),
        (13, 'entry_allowed', 'optional', 'bool', '68', ''),
    ],
    'UserDelete': [
        (1, 'session', 'required', 'uint32', '08', ''),
        (2, 'actor', 'optional', 'uint32', '10', ''),
        (3, 'reason', 'optional', 'string', '1a', ''),
        (4, 'ban', 'optional', 'bool', '20', ''),
    ],
    'UserUpdate': [
        (1, 'session', 'optional', 'uint32', '08', ''),
        (2, 'actor', 'optional', 'uint32', '10', ''),
        (3, 'name', 'optional', 'string', '1a', ''),
        (4, 'user_id', 'optional', 'uint32', '20', ''),
        (5, 'channel_id', 'optional', 'uint32', '28', ''),
        (6, 'mute', 'optional', 'bool', '30', ''),
        (7, 'deaf', 'optional', 'bool', '38', ''),
        (8, 'suppress', 'optional', 'bool', '40', ''),
        (9, 'own_mute', 'optional', 'bool', '48', ''),
        (10, 'own_deaf', 'optional', 'bool', '50', ''),
        (11, 'texture', 'optional', 'bytes', '5a', ''),
        (12, 'position_context', 'optional', 'bytes', '62', ''),
        (13, 'position_identity', 'optional', 'string', '6a', ''),
        (14, 'comment', 'optional', 'string', '72', ''),
        (15, 'hash', 'optional', 'string', '7a', ''),
        (16, 'comment_digest', 'optional', 'bytes', '8201', ''),
        (17, 'picture_digest', 'optional', 'bytes', '8a01', ''),
        (18, 'priority_talker', 'optional', 'bool', '9001', ''),
        (19, 'recording', 'optional', 'bool', '9801', ''),
        (20, 'extra_tokens', 'repeated', 'string', 'a201', ''),
        (21, 'listen_add', 'repeated', 'uint32', 'a801', ''),
        (22, 'listen_remove', 'repeated', 'uint32', 'b001', ''),
    ],
    'BanTable': [
        (1, 'bans', 'repeated', 'BanTable.BanRecord', '0a', ''),
        (2, 'query', 'optional', 'bool', '10', 'false'),
    ],
    'BanTable.BanRecord': [
        (1, 'address', 'required', 'bytes', '0a', ''),
        (2, 'mask', 'required', 'uint32', '10', ''),
        (3, 'name', 'optional', 'string', '1a', ''),
        (4, 'hash', 'optional', 'string', '22', ''),
        (5, 'reason', 'optional', 'string', '2a', ''),
        (6, 'start', 'optional', 'string', '32', ''),
        (7, 'duration', 'optional', 'uint32', '38', ''),
    ],
    'ChatText': [
        (1, 'actor', 'optional', 'uint32', '08', ''),
        (2, 'session', 'repeated', 'uint32', '10', ''),
        (3, 'channel_id', 'repeated', 'uint32', '18', ''),
        (4, 'subtree_ids', 'repeated', 'uint32', '20', ''),
        (5, 'message', 'required', 'string', '2a', ''),
    ],
    'AccessRefused': [
        (1, 'permission', 'optional', 'uint32', '08', ''),
        (2, 'channel_id', 'optional', 'uint32', '10', ''),
        (3, 'session', 'optional', 'uint32', '18', ''),
        (4, 'reason', 'optional', 'string', '22', ''),
        (5, 'type', 'optional', 'AccessRefused.DenyKind', '28', ''),
        (6, 'name', 'optional', 'string', '32', ''),
    ],
    'ACL': [
        (1, 'channel_id', 'required', 'uint32', '08', ''),
        (2, 'inherit_rules', 'optional', 'bool', '10', 'true'),
        (3, 'groups', 'repeated', 'ACL.AclGroup', '1a', ''),
        (4, 'acls', 'repeated', 'ACL.AclEntry', '22', ''),
        (5, 'query', 'optional', 'bool', '28', 'false'),
    ],
    'ACL.AclGroup': [
        (1, 'name', 'required', 'string', '0a', ''),
        (2, 'inherited', 'optional', 'bool', '10', 'true'),
        (3, 'inherit', 'optional', 'bool', '18', 'true'),
        (4, 'inheritable', 'optional', 'bool', '20', 'true'),
        (5, 'add', 'repeated', 'uint32', '28', ''),
        (6, 'remove', 'repeated', 'uint32', '30', ''),
        (7, 'inherited_ids', 'repeated', 'uint32', '38', ''),
    ],
    'ACL.AclEntry': [
        (1, 'applies_here', 'optional', 'bool', '08', 'true'),
        (2, 'applies_below', 'optional', 'bool', '10', 'true'),
        (3, 'inherited', 'optional', 'bool', '18', 'true'),
        (4, 'user_id', 'optional', 'uint32', '20', ''),
        (5, 'group', 'optional', 'string', '2a', ''),
        (6, 'grant', 'optional', 'uint32', '30', ''),
        (7, 'deny', 'optional', 'uint32', '38', ''),
    ],
    'UserLookup': [
        (1, 'ids', 'repeated', 'uint32', '08', ''),
        (2, 'names', 'repeated', 'string', '12', ''),
    ],
    'CipherSync': [
        (1, 'key', 'optional', 'bytes', '0a', ''),
        (2, 'client_nonce', 'optional', 'bytes', '12', ''),
        (3, 'server_nonce', 'optional', 'bytes', '1a', ''),
    ],
    'MenuActionChange': [
        (1, 'action', 'required', 'string', '0a', ''),
        (2, 'text', 'optional', 'string', '12', ''),
        (3, 'context', 'optional', 'uint32', '18', ''),
        (4, 'operation', 'optional', 'MenuActionChange.Operation', '20', ''),
    ],
    'MenuAction': [
        (1, 'session', 'optional', 'uint32', '08', ''),
        (2, 'channel_id', 'optional', 'uint32', '10', ''),
        (3, 'action', 'required', 'string', '1a', ''),
    ],
    'AccountList': [
        (1, 'users', 'repeated', 'AccountList.User', '0a', ''),
    ],
    'AccountList.User': [
        (1, 'user_id', 'required', 'uint32', '08', ''),
        (2, 'name', 'optional', 'string', '12', ''),
        (3, 'seen_at', 'optional', 'string', '1a', ''),
        (4, 'channel_last', 'optional', 'uint32', '20', ''),
    ],
    'SpeechTarget': [
        (1, 'id', 'optional', 'uint32', '08', ''),
        (2, 'targets', 'repeated', 'SpeechTarget.Target', '12', ''),
    ],
    'SpeechTarget.Target': [
        (1, 'session', 'repeated', 'uint32', '08', ''),
        (2, 'channel_id', 'optional', 'uint32', '10', ''),
        (3, 'group', 'optional', 'string', '1a', ''),
        (4, 'links', 'optional', 'bool', '20', 'false'),
        (5, 'children', 'optional', 'bool', '28', 'false'),
    ],
    'AccessQuery': [
        (1, 'channel_id', 'optional', 'uint32', '08', ''),
        (2, 'permissions', 'optional', 'uint32', '10', ''),
        (3, 'flush', 'optional', 'bool', '18', 'false'),
    ],
    'CodecChoice': [
        (1, 'alpha', 'required', 'int32', '08', ''),
        (2, 'beta', 'required', 'int32', '10', ''),
        (3, 'prefer_first', 'required', 'bool', '18', 'true'),
        (4, 'opus', 'optional', 'bool', '20', 'false'),
    ],
    'PeerStats': [
        (1, 'session', 'optional', 'uint32', '08', ''),
        (2, 'figures_only', 'optional', 'bool', '10', 'false'),
        (3, 'certificates', 'repeated', 'bytes', '1a', ''),
        (4, 'client_counts', 'optional', 'PeerStats.Stats', '22', ''),
        (5, 'server_counts', 'optional', 'PeerStats.Stats', '2a', ''),
        (6, 'udp_packets', 'optional', 'uint32', '30', ''),
        (7, 'tcp_packets', 'optional', 'uint32', '38', ''),
        (8, 'udp_ping_avg', 'optional', 'float', '45', ''),
        (9, 'udp_ping_var', 'optional', 'float', '4d', ''),
        (10, 'tcp_ping_avg', 'optional', 'float', '55', ''),
        (11, 'tcp_ping_var', 'optional', 'float', '5d', ''),
        (12, 'version', 'optional', 'Version', '62', ''),
        (13, 'legacy_codecs', 'repeated', 'int32', '68', ''),
        (14, 'address', 'optional', 'bytes', '72', ''),
        (15, 'bandwidth', 'optional', 'uint32', '78', ''),
        (16, 'online_seconds', 'optional', 'uint32', '8001', ''),
        (17, 'idle_seconds', 'optional', 'uint32', '8801', ''),
        (18, 'verified_identity', 'optional', 'bool', '9001', 'false'),
        (19, 'opus', 'optional', 'bool', '9801', 'false'),
    ],
    'PeerStats.Stats': [
        (1, 'good', 'optional', 'uint32', '08', ''),
        (2, 'late', 'optional', 'uint32', '10', ''),
        (3, 'lost', 'optional', 'uint32', '18', ''),
        (4, 'resync', 'optional', 'uint32', '20', ''),
    ],
    'DataRequest': [
        (1, 'picture_sessions', 'repeated', 'uint32', '08', ''),
        (2, 'comment_sessions', 'repeated', 'uint32', '10', ''),
        (3, 'description_channels', 'repeated', 'uint32', '18', ''),
    ],
    'ServerLimits': [
        (1, 'bandwidth_limit', 'optional', 'uint32', '08', ''),
        (2, 'greeting', 'optional', 'string', '12', ''),
        (3, 'rich_text', 'optional', 'bool', '18', ''),
        (4, 'text_length', 'optional', 'uint32', '20', ''),
        (5, 'rich_message_length', 'optional', 'uint32', '28', ''),
        (6, 'user_limit', 'optional', 'uint32', '30', ''),
    ],
    'ServerAdvice': [
        (1, 'version', 'optional', 'uint32', '08', ''),
        (2, 'positional', 'optional', 'bool', '10', ''),
        (3, 'prefer_push_to_talk', 'optional', 'bool', '18', ''),
    ],
}


WIRE_VARINT = ("uint32", "uint64", "int32", "bool")


def _type_of(message, field):
    for row in SCHEMA[message]:
        if row[1] == field:
            return row
    raise KeyError("%s has no field %s" % (message, field))


def _proto_varint(v):
    v &= MASK64
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def _scalar(kind, text):
    if kind in WIRE_VARINT or kind.startswith("Reject.") or kind.startswith("AccessRefused.") or \
            kind.startswith("MenuActionChange."):
        if text in ("true", "false"):
            return _proto_varint(1 if text == "true" else 0)
        return _proto_varint(int(text, 0))
    if kind == "float":
        return struct.pack("<f", float(text))
    if kind == "string":
        data = bytes.fromhex(text[4:]) if text.startswith("hex:") else text.encode()
    else:  # bytes and messages: hex
        data = bytes.fromhex(text)
    return _proto_varint(len(data)) + data


def pb_encode(message, assignments):
    """Fields in the order given (callers give them in ascending number). "name=value"; a
    repeated field repeats; "name=packed:1,2,3" packs a repeated scalar; "#N=V" an unknown
    varint field N."""
    out = bytearray()
    for item in assignments:
        name, _, value = item.partition("=")
        if name.startswith("#"):
            out += _proto_varint(int(name[1:]) * 8) + _proto_varint(int(value, 0))
            continue
        number, _, label, kind, key, _ = _type_of(message, name)
        if value.startswith("packed:"):
            run = b"".join(_scalar(kind, v) for v in value[7:].split(","))
            out += _proto_varint(number * 8 + 2) + _proto_varint(len(run)) + run
            continue
        if value == "-":
            value = ""
        out += bytes.fromhex(key) + _scalar(kind, value)
    return bytes(out)


def answer(words):
    cmd = words[0]
    if cmd == "varint":
        return varint(int(words[1])).hex()
    if cmd == "readvarint":
        value, used = read_varint(bytes.fromhex(words[1]))
        return "%d %d" % (value, used)
    if cmd == "pb":
        return pb_encode(words[1], words[2:]).hex() or "-"
    if cmd == "pbtype":
        return str(TYPES.index(words[1]))
    if cmd == "frame":
        return frame(int(words[1]), bytes.fromhex(words[2] if len(words) > 2 else "")).hex()
    if cmd in ("ocbenc", "ocbdec"):
        aes = AES(bytes.fromhex(words[1]))
        data = bytes.fromhex(words[3] if len(words) > 3 else "")
        fn = ocb_encrypt if cmd == "ocbenc" else ocb_decrypt
        out, tag = fn(aes, bytes.fromhex(words[2]), data)
        return "%s %s" % (out.hex() or "-", tag.hex())
    if cmd == "ocbforge":
        # A one-block ciphertext whose decryption gives T equal to delta.
        aes = AES(bytes.fromhex(words[1]))
        delta = _double(aes.encrypt_block(bytes.fromhex(words[2])))
        pad = aes.encrypt_block(_xor(_length_block(16), delta))
        return _xor(delta, pad).hex()
    if cmd == "ocbvectors":
        rng = random.Random(int(words[1]))
        lines = []
        for length in range(71):
            key = bytes(rng.getrandbits(8) for _ in range(16))
            nonce = bytes(rng.getrandbits(8) for _ in range(16))
            plain = bytes(rng.getrandbits(8) for _ in range(length))
            cipher, tag = ocb_encrypt(AES(key), nonce, plain)
            lines.append(" ".join([key.hex(), nonce.hex(), plain.hex() or "-", cipher.hex() or "-", tag.hex()]))
        return "\n".join(lines)
    return "error unknown command " + cmd


def main():
    for line in sys.stdin:
        words = [w if w != "-" else "" for w in line.split()]
        if words:
            print(answer(words), flush=True)


if __name__ == "__main__":
    main()
