"""An online spawn end to end: the lobby road (authentication server, arena, persona, brigade,
mission) asks the game host peer for the weapon list, which offers a vehicle type of the sample
data; the client reserves it, spawns, moves to the cell host, asks to join the vehicle there and,
granted, creates it in the world. The voice client, connected to our voice server through the
voice controller's channel list, then links the built-in positional plugin to the player's vehicle
and tells the server its context "vy7ol"."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from test_lobby import GAME_JS, OFFLINE, PERSONA, PASSWORD, USER, in_order, stop
from test_voice import start_dns_responder, controller_port
from test_voice_loop import write_tone
from vy7run import Lines, start_vy7

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")
sys.path.insert(0, PEERS)
import voice_wire  # noqa: E402
# DeV02 of the generated sample set: variant 1, class 3 (tank), category 2 (ground), country 4.
SAMPLE_TYPE = 0x04020301
MACHINE_APP_ID = "vy7.vehicle-request.machine"
CONTEXT = b"vy7ol\0".hex()
# The client's reservation as the page sees it, after the host's accept and the spawn notice.
RESERVED_JS = r"""
var onreserveweapon = function () {
  var r = game.player.client.reservedweapon;
  say("reserved " + (r ? r.serial + " at " + r.location.name : "none"));
};
"""


def peer(args, stdin=subprocess.PIPE):
    return subprocess.Popen([sys.executable, os.path.join(PEERS, args[0])] + args[1:], stdin=stdin,
                            stdout=subprocess.PIPE, text=True)


def archive_dir(folder, pages=None):
    """The sample archives without the sample interface, plus one with the lobby road's pages (and
    the further pages given, name: text)."""
    build = os.environ["VY7_BUILD_DIR"]
    archives = os.path.join(folder, "archives")
    tree = os.path.join(folder, "tree")
    os.makedirs(archives)
    for name in os.listdir(os.path.join(build, "src", "program", "quilarc")):
        if name.endswith(".vy7") and name != "ui.vy7":
            shutil.copy(os.path.join(build, "src", "program", "quilarc", name), archives)
    files = {"ui/game.js": GAME_JS + RESERVED_JS, "ui/xml/offline.uixml": OFFLINE % {"user": USER, "password": PASSWORD},
             "ui/xml/persona.uixml": PERSONA, "languages/english/ui.dtd": "\n"}
    files.update(pages or {})
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "w") as f:
            f.write(text)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(archives, "lobbytest.vy7"), tree],
                   check=True, capture_output=True)
    return archives


def packet_positions(path):
    """Per recorded Opus voice packet the position it carries, or None: header | sequence varint |
    size word varint (length in the low 13 bits) | the Opus bytes | x, y, z as little-endian floats."""
    positions = []
    if not os.path.exists(path):
        return positions
    with open(path) as f:
        for line in f:
            packet = bytes.fromhex(line.strip())
            if not packet or packet[0] >> 5 != 4:
                continue
            _, at = voice_wire.read_varint(packet, 1)
            word, at = voice_wire.read_varint(packet, at)
            at += word & 0x1FFF
            positions.append(struct.unpack("<3f", packet[at:]) if len(packet) - at == 12 else None)
    return positions


def say(process, line):
    process.stdin.write(line + "\n")
    process.stdin.flush()


def quit_peer(process):
    try:
        say(process, "quit")
    except (OSError, ValueError):
        pass


class OnlineSpawnTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vy7onlinespawn_")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.machine = os.path.join(self.folder, "machine-id")
        with open(self.machine, "w") as f:
            f.write("0123456789abcdef0123456789abcdef\n")

    def start_road(self, host_args, env, client_args=()):
        """The game host and authentication peers, and the client (with client_args) on the lobby
        road's pages: (host process, its lines, client process, client lines)."""
        host = peer(["gamehost.py", "--lifetime", "280", "--lobby", "--spawn-road", "--mission-origin", "1:48:16",
                     "--mission-target", "1:48:16", "--machine-id-file", self.machine,
                     "--machine-app-id", MACHINE_APP_ID, "--weapon-types", "%#x" % SAMPLE_TYPE] + host_args)
        self.addCleanup(stop, host)
        self.addCleanup(quit_peer, host)
        seen = Lines(host.stdout)
        ports = seen.wait_for(lambda l: l.startswith("PORTS"), 30)
        self.assertIsNotNone(ports, seen.text())
        auth = peer(["auth_server.py", "--lifetime", "280", "--password", PASSWORD, "--servers", "Tunis:12:3:40",
                     "--game-port", ports.split()[1]], stdin=None)
        self.addCleanup(stop, auth)
        auth_seen = Lines(auth.stdout)
        auth_port = auth_seen.wait_for(lambda l: l.startswith("PORT"), 30)
        self.assertIsNotNone(auth_port, auth_seen.text())
        proc, _ = start_vy7(["-log", "1", "-authserverport", auth_port.split()[1], *client_args],
                            extra_env=dict({"VY7_ARCHIVE_DIR": archive_dir(self.folder), "VY7_TERRAIN": "sample",
                                            "VY7_MACHINE_ID_FILE": self.machine}, **env))
        self.addCleanup(stop, proc)
        return host, seen, proc, Lines(proc.stderr)

    def test_lobby_spawn_creates_the_vehicle_and_the_voice_server_hears_the_context(self):
        folder = self.folder
        # The voice server, found by name through our DNS responder.
        made = subprocess.run([sys.executable, os.path.join(PEERS, "voice_server.py"), "certs", folder],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(made.returncode, 0, made.stderr)
        zone = os.path.join(folder, "zone.json")
        with open(zone, "w") as f:
            json.dump({"a": {"voice.test": ["127.0.0.1"]}}, f)
        address = start_dns_responder(self, zone)
        server = peer(["voice_server.py", "serve", "--relay", "--cert", os.path.join(folder, "server-chain.pem"),
                       "--key", os.path.join(folder, "server.key")])
        self.addCleanup(stop, server)
        self.addCleanup(quit_peer, server)
        heard = Lines(server.stdout)
        voice_port = heard.wait_for(lambda l: l.startswith("PORT"), 30)
        self.assertIsNotNone(voice_port, heard.text())
        recorded = os.path.join(folder, "packets.txt")
        say(server, "record %s" % recorded)
        microphone = os.path.join(folder, "tone.wav")
        write_tone(microphone, 440.0, 60.0)

        channels = [{"refId": 9, "server": "voice.test", "friendlyName": "Squad", "channelName": "s-1",
                     "channelType": "squad"}]
        script = [{"op": "listen"}, {"op": "until", "type": 3, "ms": 200000},
                  {"op": "send", "msg": {"type": 1, "channels": channels}}, {"op": "sleep", "ms": 200000}]
        controller = peer(["controller.py", "serve", "0", json.dumps(script)], stdin=None)
        self.addCleanup(stop, controller)
        steps = Lines(controller.stdout)
        port = controller_port(self, steps)
        self.assertIsNotNone(steps.wait_for(lambda l: '"listen"' in l, 30), steps.text())

        host, seen, proc, log = self.start_road(["--hold-spawn"], {
            "VY7_VOICE_CONTROLLER_PORT": str(port), "VY7_VOICE_RECV_TIMEOUT_MS": "50",
            "VY7_VOICE_PORT": voice_port.split()[1], "VY7_VOICE_DNS_SERVER": address,
            "VY7_VOICE_MODE": "continuous",
            "VY7_VOICE_NULL_AUDIO": microphone + "," + os.path.join(folder, "out.wav"),
            "SSL_CERT_FILE": os.path.join(folder, "ca.pem")})

        # The road to the spawn: the weapon list's sample vehicle is listed, reserved and the spawn
        # asked for; the host holds its answer until the voice is flowing.
        self.assertIsNotNone(seen.wait_for(lambda l: l.startswith("SPAWNHELD"), 240),
                             seen.text()[-6000:] + log.text()[-6000:])

        # The voice session: the relay keys the client and makes it session 1; the channels follow.
        self.assertIsNotNone(heard.wait_for(lambda l: l.startswith("KEYED 1"), 120),
                             heard.text() + log.text()[-4000:])
        say(server, "burst ChannelUpdate channel_id=0 name=Root ; ChannelUpdate channel_id=9 parent=0 name=s-1")
        # Without a vehicle in the world the voice carries no position and no context is sent.
        before = []
        for _ in range(60):
            before = packet_positions(recorded)
            if len(before) >= 10:
                break
            time.sleep(1)
        self.assertGreaterEqual(len(before), 10, heard.text()[-3000:])
        self.assertEqual([p for p in before if p is not None], [])
        self.assertNotIn("position_context", heard.text())
        say(host, "spawn")

        granted = seen.wait_for(lambda l: l.startswith("GRANTED"), 240)
        self.assertIsNotNone(granted, seen.text()[-6000:] + log.text()[-6000:])
        self.assertEqual(granted.strip(), "GRANTED type=%#x loadout=0" % SAMPLE_TYPE)
        in_order(self, seen.text(), ["WEPLISTREQ tag=0x1 x=48 y=16", "RESERVE tag=0x1 x=48 y=16 type=%#x" % SAMPLE_TYPE,
                                     "POSTACCEPT serial=9001 type=%#x" % SAMPLE_TYPE,
                                     "SPAWNREQ serial=9001 tag=0x1 x=48 y=16 type=%#x" % SAMPLE_TYPE,
                                     "HELLO cell", "VEHREQ hmac=ok raw=absent", "GRANTED"])
        in_order(self, log.text(), ["LOBBY reserved 9001 at ", "LOBBY vehicles 1 reserve true", "LOBBY spawn asked"])

        # The own vehicle in the world: the plugin links to it and the server hears its context.
        context = heard.wait_for(lambda l: l.startswith("RECV UserUpdate") and "position_context=" in l, 120)
        self.assertIsNotNone(context, heard.text() + log.text()[-6000:])
        self.assertIn("session=1", context)
        self.assertIn("position_context=%s" % CONTEXT, context)
        self.assertNotIn("pWeapon == nullptr", log.text())
        in_order(self, log.text(), ["Own vehicle DeV02 listed", "Spawning': scx=3, scy=1, id=1, num=1",
                                    "Spawn Position: x=43200.000000, y=16000.000000, z=380.000000"])

        # The voice it sends from then on carries the vehicle's place: x east, y up, z north, on
        # the spawn pad 380 m up at (43200, 16000).
        placed = []
        for _ in range(60):
            placed = [p for p in packet_positions(recorded)[len(before):] if p and p != (0.0, 0.0, 0.0)]
            if len(placed) >= 5:
                break
            time.sleep(1)
        self.assertGreaterEqual(len(placed), 5, heard.text()[-3000:])
        for x, y, z in placed[-5:]:
            self.assertAlmostEqual(x, 43200, delta=1)
            self.assertAlmostEqual(z, 16000, delta=1)
            self.assertAlmostEqual(y, 380, delta=2)

        stop(proc)
        self.assertEqual(proc.returncode, 0, log.text()[-6000:])
        self.assertNotIn(PASSWORD, log.text())

    def test_a_denied_reservation_reserves_nothing(self):
        _, seen, proc, log = self.start_road(["--post-deny", "7"], {})
        self.assertIsNotNone(log.wait_for(lambda l: "LOBBY done" in l, 240), log.text()[-6000:])
        self.assertIn("LOBBY vehicles 1 reserve false", log.text())
        self.assertNotIn("LOBBY reserved 9001", log.text())
        self.assertRegex(log.text(), r"(?m)t:\d+ pDen$")
        # The spawn that follows asks for no reserved weapon.
        spawn = seen.wait_for(lambda l: l.startswith("SPAWNREQ"), 60)
        self.assertIsNotNone(spawn, seen.text()[-4000:])
        in_order(self, seen.text(), ["RESERVE tag=0x1 x=48 y=16 type=%#x" % SAMPLE_TYPE,
                                     "POSTDENY type=%#x value=7" % SAMPLE_TYPE, "SPAWNREQ serial=0 tag=0x0"])
        stop(proc)
        self.assertEqual(proc.returncode, 0, log.text()[-6000:])


if __name__ == "__main__":
    unittest.main()
