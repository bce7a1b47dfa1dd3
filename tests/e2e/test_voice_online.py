"""The game client online against the lobby host, the voice controller and our voice server: the
controller's channel list names the voice server, the voice client connects it, gets its
synchronisation and joins the chosen channel there."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from test_voice import start_dns_responder, Lines, PASSWORD, PLAYER_ID, controller_port, stop
from vy7run import start_vy7

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")


def peer(args, stdin=subprocess.PIPE):
    return subprocess.Popen([sys.executable, os.path.join(PEERS, args[0])] + args[1:], stdin=stdin,
                            stdout=subprocess.PIPE, text=True)


class VoiceOnlineTest(unittest.TestCase):
    def test_the_listed_voice_server_is_connected_and_the_chosen_channel_joined(self):
        folder = tempfile.mkdtemp(prefix="vy7voiceonline_")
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
        heard = Lines(server.stdout)
        port_line = heard.wait_for(lambda l: l.startswith("PORT"), 30)
        self.assertIsNotNone(port_line, heard.text())

        # One squad channel (type "squad") and one country channel: the squad comes first in the
        # game's type order, so it is the one joined; the other is listened to.
        channels = [{"refId": 12, "server": "voice.test", "friendlyName": "Country", "channelName": "c-x-y",
                     "channelType": "ch"},
                    {"refId": 9, "server": "voice.test", "friendlyName": "Squad", "channelName": "s-1",
                     "channelType": "squad"}]
        script = [{"op": "listen"}, {"op": "until", "type": 3, "ms": 90000},
                  {"op": "send", "msg": {"type": 1, "channels": channels}}, {"op": "sleep", "ms": 100000}]
        controller = peer(["controller.py", "serve", "0", json.dumps(script)], stdin=None)
        self.addCleanup(stop, controller)
        steps = Lines(controller.stdout)
        port = controller_port(self, steps)
        self.assertIsNotNone(steps.wait_for(lambda l: '"listen"' in l, 30), steps.text())

        host = peer(["gamehost.py", "--lifetime", "150", "--lobby", "--player-id", str(PLAYER_ID)])
        self.addCleanup(stop, host)
        seen = Lines(host.stdout)
        ports = seen.wait_for(lambda l: l.startswith("PORTS"), 30)
        self.assertIsNotNone(ports, seen.text())

        proc, _ = start_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", ports.split()[1],
                             "-serverotp", PASSWORD],
                            extra_env={"VY7_VOICE_CONTROLLER_PORT": str(port),
                                       "VY7_VOICE_RECV_TIMEOUT_MS": "50",
                                       "VY7_VOICE_PORT": port_line.split()[1],
                                       "VY7_VOICE_DNS_SERVER": address,
                                       "SSL_CERT_FILE": os.path.join(folder, "ca.pem")})
        self.addCleanup(stop, proc)
        log = Lines(proc.stderr)
        self.assertIsNotNone(seen.wait_for(lambda l: l.startswith("HELLO map"), 120), seen.text())
        self.assertIsNotNone(log.wait_for(lambda l: "[rnmainInit]" in l, 120), log.text()[-4000:])
        host.stdin.write("lpersonas map\n")
        host.stdin.flush()

        # The list names our server: the voice client opens a session there.
        authenticate = heard.wait_for(lambda l: l.startswith("RECV Authenticate"), 120)
        self.assertIsNotNone(authenticate, heard.text() + log.text()[-4000:])
        server.stdin.write("burst ChannelUpdate channel_id=0 name=Root ; "
                           "ChannelUpdate channel_id=9 parent=0 name=s-1 ; "
                           "ChannelUpdate channel_id=12 parent=0 name=c-x-y ; "
                           "SessionReady session=7\n")
        server.stdin.flush()
        self.assertIsNotNone(log.wait_for(lambda l: "Zuzodu server instance started, connected = 1" in l, 60),
                             log.text()[-4000:])
        self.assertIn("Have a valid server sync", log.text())

        # The chosen channel is joined at the server with the own session.
        joined = heard.wait_for(lambda l: l.startswith("RECV UserUpdate") and "channel_id=9" in l, 60)
        self.assertIsNotNone(joined, heard.text() + log.text()[-4000:])
        self.assertIn("session=7", joined)

        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=60)
        self.assertEqual(code, 0, log.text()[-4000:])
        self.assertIsNotNone(heard.wait_for(lambda l: l.startswith("CLOSED"), 30), heard.text())
        self.assertNotIn(PASSWORD, log.text())
        for stdin in (server.stdin, host.stdin):
            stdin.write("quit\n")
            stdin.flush()


if __name__ == "__main__":
    unittest.main()
