"""The game client offline with VY7_VOICE_SERVER naming our voice server: the voice client
resolves the name, opens the TLS session with Version and Authenticate, and quitting does not
wait on the voice thread."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from test_voice import start_dns_responder, Lines, stop
from vy7run import start_vy7

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")


def peer(args, stdin=subprocess.PIPE):
    return subprocess.Popen([sys.executable, os.path.join(PEERS, args[0])] + args[1:], stdin=stdin,
                            stdout=subprocess.PIPE, text=True)


class VoiceServerTest(unittest.TestCase):
    def test_offline_client_opens_a_session_with_the_named_server(self):
        folder = tempfile.mkdtemp(prefix="vy7voice_")
        self.addCleanup(shutil.rmtree, folder, True)
        made = subprocess.run([sys.executable, os.path.join(PEERS, "voice_server.py"), "certs", folder],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(made.returncode, 0, made.stderr)

        zone = os.path.join(folder, "zone.json")
        with open(zone, "w") as f:
            json.dump({"a": {"voice.test": ["127.0.0.1"]}}, f)
        address = start_dns_responder(self, zone)

        server = peer(["voice_server.py", "serve", "--cert", os.path.join(folder, "server-chain.pem"),
                       "--key", os.path.join(folder, "server.key")])
        self.addCleanup(stop, server)
        seen = Lines(server.stdout)
        port_line = seen.wait_for(lambda l: l.startswith("PORT"), 30)
        self.assertIsNotNone(port_line, seen.text())
        port = int(port_line.split()[1])

        # As the administrator account the back-off after a loss is 5 s, so the first poll (15 s)
        # reconnects.
        proc, _ = start_vy7(["-log", "1"], extra_env={
            "VY7_VOICE_ADMIN": "player_0",
            "VY7_VOICE_SERVER": "voice.test:%d" % port,
            "VY7_VOICE_DNS_SERVER": address,
            "SSL_CERT_FILE": os.path.join(folder, "ca.pem"),
        })
        self.addCleanup(stop, proc)
        log = Lines(proc.stderr)
        version = seen.wait_for(lambda l: l.startswith("RECV "), 120)
        self.assertIsNotNone(version, seen.text() + log.text())
        self.assertTrue(version.startswith("RECV Version version=66560 release=1.4.0"), version)
        authenticate = seen.wait_for(lambda l: l.startswith("RECV "), 30)
        self.assertIsNotNone(authenticate, seen.text())
        self.assertTrue(authenticate.startswith("RECV Authenticate username=player_0"), authenticate)
        self.assertIn("opus=true", authenticate)
        server.stdin.write("pb SessionReady session=7\n")
        server.stdin.flush()
        self.assertIsNotNone(log.wait_for(lambda l: "Zuzodu server instance started, connected = 1" in l, 60),
                             log.text()[-4000:])
        self.assertIn("Have a valid server sync", log.text())
        if "Hostname lookup successful" not in log.text():
            self.assertIsNotNone(log.wait_for(lambda l: "Hostname lookup successful" in l, 30), log.text())
        self.assertIsNotNone(log.wait_for(lambda l: "[rnmainInit]" in l, 120), log.text())

        # The server drops the connection: the reconnect line, then a new session at a poll.
        server.stdin.write("close\n")
        server.stdin.flush()
        self.assertIsNotNone(log.wait_for(lambda l: "will attempt reconnect no sooner than 5000ms" in l, 30),
                             log.text()[-4000:])
        again = seen.wait_for(lambda l: l.startswith("RECV Authenticate username=player_0"), 60)
        self.assertIsNotNone(again, seen.text())

        # Quitting ends the voice thread at once.
        start = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=60)
        self.assertEqual(code, 0, log.text()[-4000:])
        self.assertLess(time.monotonic() - start, 15, log.text()[-4000:])
        self.assertIsNotNone(seen.wait_for(lambda l: l.startswith("CLOSED"), 30), seen.text())
        self.assertIn("Zuzodu server instance starting", log.text())
        server.stdin.write("quit\n")
        server.stdin.flush()


if __name__ == "__main__":
    unittest.main()
