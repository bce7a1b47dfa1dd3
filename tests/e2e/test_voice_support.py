"""The game's voice support online: the voice preferences are applied once the persona list made
the voice client, the transmit channel type is chosen after the controller's channel list, and a
type switched off in the preferences is neither joined nor asked to be heard."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from test_voice import start_dns_responder, Lines, PASSWORD, PLAYER_ID, controller_port, stop
from vy7run import make_home, start_vy7

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")


def peer(args, stdin=subprocess.PIPE):
    return subprocess.Popen([sys.executable, os.path.join(PEERS, args[0])] + args[1:], stdin=stdin,
                            stdout=subprocess.PIPE, text=True)


def requests(lines, field, channel):
    """The UserUpdate lines the server received that carry FIELD=CHANNEL."""
    word = re.compile(r"(^| )%s=%d( |$)" % (field, channel))
    return [l for l in lines if l.startswith("RECV UserUpdate") and word.search(l)]


class VoiceSupportTest(unittest.TestCase):
    def run_online(self, prefs):
        """One client run against the lobby host, the controller and the voice server; the
        client's log and the server's report lines once the channel type was chosen."""
        folder = tempfile.mkdtemp(prefix="vy7voicesupport_")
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

        # Mission, squad and side on one server: mission comes first in the game's type order.
        channels = [{"refId": 11, "server": "voice.test", "friendlyName": "Mission", "channelName": "m-1",
                     "channelType": "mission"},
                    {"refId": 9, "server": "voice.test", "friendlyName": "Squad", "channelName": "s-1",
                     "channelType": "squad"},
                    {"refId": 13, "server": "voice.test", "friendlyName": "Side", "channelName": "d-1",
                     "channelType": "side"}]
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

        home = make_home()
        if prefs:
            with open(os.path.join(home, "data", "MorvZoduve", "zararu.xml"), "w") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n<message what="0">\n')
                for key, value in prefs.items():
                    f.write('  <value name="%s" type="bool" value="%s"/>\n' % (key, "true" if value else "false"))
                f.write('</message>\n')
        proc, _ = start_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", ports.split()[1],
                             "-serverotp", PASSWORD], home=home,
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

        self.assertIsNotNone(heard.wait_for(lambda l: l.startswith("RECV Authenticate"), 120),
                             heard.text() + log.text()[-4000:])
        server.stdin.write("burst ChannelUpdate channel_id=0 name=Root ; "
                           "ChannelUpdate channel_id=9 parent=0 name=s-1 ; "
                           "ChannelUpdate channel_id=11 parent=0 name=m-1 ; "
                           "ChannelUpdate channel_id=13 parent=0 name=d-1 ; "
                           "SessionReady session=7\n")
        server.stdin.flush()
        changed = "ivcSupport.UpdateCurrentChannelType(): Changed to channel type mission"
        self.assertIsNotNone(log.wait_for(lambda l: changed in l, 90), log.text()[-6000:])
        # The pass asked to hear the side channel (the exclusive registration keeps the server from
        # being asked); the join has reached the server.
        self.assertIn("Requesting listen on channel 13 state 1", log.text())
        self.assertIsNotNone(heard.wait_for(lambda l: requests([l], "channel_id", 11), 60), heard.text())

        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=60)
        self.assertEqual(code, 0, log.text()[-4000:])
        for stdin in (server.stdin, host.stdin):
            stdin.write("quit\n")
            stdin.flush()
        return log.text(), heard.all

    def test_preferences_applied_and_the_mission_type_chosen(self):
        text, lines = self.run_online({})
        # After the persona list, in order; then the choice after the controller's list.
        start = text.find("[src/sn/ivcSupport::AudioSetIVCDevices::76] Start")
        self.assertNotEqual(start, -1, text[-6000:])
        at = start
        for mark in ("::117] setDeviceProperty", "::124] setDeviceProperty",
                     "::129] silenceChannelByType SUCCESSFUL...IVC local channel: 1",
                     "::142] silenceChannelByType SUCCESSFUL...IVC squad channel: 1",
                     "::171] silenceChannelByType SUCCESSFUL...IVC lobby channel: 1", "::182] end",
                     "ivcSupport.UpdateCurrentChannelType(): Changed to channel type mission"):
            found = text.find(mark, at)
            self.assertNotEqual(found, -1, "%r missing after %d:\n%s" % (mark, at, text[start:start + 6000]))
            at = found
        self.assertIn("pershud.cpp.channelChanged(): Cycled to channel type mission", text)
        self.assertTrue(requests(lines, "channel_id", 11), "\n".join(lines))
        self.assertIn("Requesting listen on channel 9 state 1", text)
        self.assertFalse(requests(lines, "channel_id", 9), "\n".join(lines))
        self.assertFalse(requests(lines, "channel_id", 13), "\n".join(lines))

    def test_a_squad_switched_off_is_neither_joined_nor_heard(self):
        text, lines = self.run_online({"app.voice_squad": False})
        self.assertIn("::142] silenceChannelByType SUCCESSFUL...IVC squad channel: 0", text)
        self.assertTrue(requests(lines, "channel_id", 11), "\n".join(lines))
        self.assertFalse(requests(lines, "channel_id", 9), "\n".join(lines))
        self.assertFalse(requests(lines, "listen_add", 9), "\n".join(lines))
        self.assertNotIn("Requesting listen on channel 9 ", text)
        self.assertNotIn("Asking server to listen to channel: 9", text)


if __name__ == "__main__":
    unittest.main()
