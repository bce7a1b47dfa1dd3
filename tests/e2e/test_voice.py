"""The game client online against the lobby host and the voice controller peers: the persona
list registers the player with the controller, whose channel list reaches the voice client, and
closing the game ends the link."""
import json
import os
import signal
import subprocess
import sys
import time
import unittest

from vy7run import Lines, start_vy7

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")
PASSWORD = "27182818"
PLAYER_ID = 5150


def controller_port(test, lines):
    """The port the controller peer (started with port 0) reports first."""
    line = lines.wait_for(lambda l: l.startswith("PORT "), 30)
    test.assertIsNotNone(line, "the controller reported no port: " + lines.text())
    return int(line.split()[1])


def stop(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()


def start_dns_responder(test, zone):
    """Starts tests/peers/dns_responder.py with the zone file, stopped when the test ends; the
    loopback address it took (port 53 there, the one the client's resolver asks: the responder
    picks an address no other test holds)."""
    dns = subprocess.Popen([sys.executable, os.path.join(PEERS, "dns_responder.py"), "--zone", zone],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    test.addCleanup(stop, dns)
    ready = Lines(dns.stdout).wait_for(lambda l: l.startswith("READY"), 30)
    test.assertIsNotNone(ready, "the DNS responder took no loopback address")
    return ready.split()[1]


class VoiceTest(unittest.TestCase):
    def test_persona_list_registers_and_the_channel_list_reaches_the_client(self):
        channels = [{"refId": 8, "server": "vs-b", "friendlyName": "Mission", "channelName": "m",
                     "channelType": "mission"},
                    {"refId": 7, "server": "vs-a", "friendlyName": "Country", "channelName": "c-x-y",
                     "channelType": "ch"}]
        script = [{"op": "listen"}, {"op": "until", "type": 3, "ms": 90000},
                  {"op": "send", "msg": {"type": 1, "channels": channels}}, {"op": "sleep", "ms": 100000}]
        controller = subprocess.Popen([sys.executable, os.path.join(PEERS, "controller.py"), "serve", "0",
                                       json.dumps(script)], stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop, controller)
        peer = Lines(controller.stdout)
        port = controller_port(self, peer)
        self.assertIsNotNone(peer.wait_for(lambda l: '"listen"' in l, 30), peer.text())

        host = subprocess.Popen([sys.executable, os.path.join(PEERS, "gamehost.py"), "--lifetime", "150", "--lobby",
                                 "--player-id", str(PLAYER_ID)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        self.addCleanup(stop, host)
        seen = Lines(host.stdout)
        ports = seen.wait_for(lambda l: l.startswith("PORTS"), 30)
        self.assertIsNotNone(ports, seen.text())
        map_port = int(ports.split()[1])

        proc, _ = start_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", str(map_port),
                             "-serverotp", PASSWORD],
                            extra_env={"VY7_VOICE_CONTROLLER_PORT": str(port), "VY7_VOICE_RECV_TIMEOUT_MS": "50"})
        self.addCleanup(stop, proc)
        log = Lines(proc.stderr)
        self.assertIsNotNone(seen.wait_for(lambda l: l.startswith("HELLO map"), 120), seen.text())
        self.assertIsNotNone(log.wait_for(lambda l: "[rnmainInit]" in l, 120), log.text())

        # The lobby's lists arrive: the persona list makes and registers the voice client.
        host.stdin.write("lpersonas map\n")
        host.stdin.flush()
        self.assertIsNotNone(seen.wait_for(lambda l: l.startswith("DONE lpersonas"), 30), seen.text())
        until = peer.wait_for(lambda l: '"until"' in l, 60)
        self.assertIsNotNone(until, peer.text() + log.text())
        registration = json.loads(until)["msg"]
        self.assertIsNotNone(registration, log.text())
        self.assertEqual(registration["type"], 3)
        self.assertEqual(registration["playerId"], PLAYER_ID)
        self.assertNotEqual(registration["playerName"], "")

        # The controller's list reaches the voice client: a server per host, in host order.
        self.assertIsNotNone(peer.wait_for(lambda l: '"send"' in l, 30), peer.text())
        self.assertIsNotNone(log.wait_for(lambda l: "Found new channel c-x-y with refid 7" in l, 30), log.text())
        self.assertIsNotNone(log.wait_for(lambda l: "Found new channel m with refid 8" in l, 30), log.text())
        text = log.text()
        self.assertIn("Client::+registerPlayer( %d, %s, 127.0.0.1" % (PLAYER_ID, registration["playerName"]), text)
        # The library reports the new pipe on a thread of its own, which may log after the list.
        if "Pipe established to server" not in log.text():
            self.assertIsNotNone(log.wait_for(lambda l: "Pipe established to server" in l, 30), log.text())
        text = log.text()
        self.assertLess(text.find("Creating slave for vs-a"), text.find("Creating slave for vs-b"), text)
        self.assertNotEqual(text.find("Creating slave for vs-a"), -1, text)

        # Closing the game ends the link at once.
        start = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=60)
        self.assertEqual(code, 0, log.text())
        self.assertLess(time.monotonic() - start, 15, log.text())
        text = log.text()
        self.assertIn("Connection to IVC Server Restored", text)
        self.assertIn("Pipe lost to server", text[text.find("WM_CLOSE"):])
        self.assertNotIn(PASSWORD, text)
        host.stdin.write("quit\n")
        host.stdin.flush()


if __name__ == "__main__":
    unittest.main()
