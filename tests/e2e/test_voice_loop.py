"""The game client's voice end to end on the null devices: with VY7_VOICE_MODE=loop the tone its
microphone plays comes back through the loopback user into the speaker's WAV; with
VY7_VOICE_MODE=continuous and VY7_VOICE_SERVER it speaks to our voice relay, which counts its
Opus packets (header 0x80, sequence steps of 2), records them and replays them to it as another
user's, whose voice is then in the speaker's WAV."""
import json
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from test_voice import start_dns_responder, Lines, stop
from vy7run import start_vy7

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")


def peer(args):
    return subprocess.Popen([sys.executable, os.path.join(PEERS, args[0])] + args[1:], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)


def write_tone(path, freq, seconds, rate=48000):
    frames = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * freq * i / rate)))
                      for i in range(int(rate * seconds)))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(frames)) + frames
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read_float_wav(path):
    """(rate, first channel's samples) of a RIFF file of 32-bit floats."""
    with open(path, "rb") as f:
        data = f.read()
    pos, rate, channels, samples = 12, 48000, 2, []
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            _, channels, rate = struct.unpack("<HHI", body[:8])
        elif tag == b"data":
            count = len(body) // 4
            values = struct.unpack("<%df" % count, body[:count * 4])
            samples = list(values[0::channels])
        pos += 8 + size + (size & 1)
    return rate, samples


def power(samples, rate, freq):
    """Goertzel power at freq, per sample."""
    k = 2 * math.cos(2 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / max(1, len(samples)) ** 2


class VoiceRelayCase(unittest.TestCase):
    """A test folder with the microphone's tone; clients on the null devices and the relay."""
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vy7voiceloop_")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.mic = os.path.join(self.folder, "tone.wav")
        self.out = os.path.join(self.folder, "speaker.wav")
        write_tone(self.mic, 440.0, 30.0)

    def run_vy7(self, env, seconds, wait_line, during=None):
        proc, _ = start_vy7(["-log", "1"], extra_env=dict(env, VY7_VOICE_NULL_AUDIO=self.mic + "," + self.out))
        self.addCleanup(stop, proc)
        log = Lines(proc.stderr)
        self.assertIsNotNone(log.wait_for(lambda l: wait_line in l, 120), log.text()[-4000:])
        time.sleep(seconds)
        if during:
            during()
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=60), 0, log.text()[-4000:])
        return log

    def assert_tone(self, log):
        rate, samples = read_float_wav(self.out)
        # The voice comes back well after the start; look at the loudest second.
        loudest, best = [], 0.0
        for start in range(0, max(1, len(samples) - rate), rate // 2):
            chunk = samples[start:start + rate]
            energy = sum(x * x for x in chunk)
            if energy > best:
                best, loudest = energy, chunk
        # The noise suppressor takes a steady tone down by some 25 dB after its first second.
        self.assertGreater(best / max(1, len(loudest)), 1e-5, "the speaker stayed silent\n" + log.text()[-3000:])
        at, off = power(loudest, rate, 440.0), power(loudest, rate, 1000.0)
        self.assertGreater(at, 20 * off, "no 440 Hz tone in the speaker's WAV")

    def start_relay(self, extra=()):
        """(relay process, its report lines, the environment that points a client at it)."""
        made = subprocess.run([sys.executable, os.path.join(PEERS, "voice_server.py"), "certs", self.folder],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(made.returncode, 0, made.stderr)
        zone = os.path.join(self.folder, "zone.json")
        with open(zone, "w") as f:
            json.dump({"a": {"voice.test": ["127.0.0.1"]}}, f)
        address = start_dns_responder(self, zone)
        relay = peer(["voice_server.py", "serve", "--relay", "--cert", os.path.join(self.folder, "server-chain.pem"),
                      "--key", os.path.join(self.folder, "server.key")] + list(extra))
        self.addCleanup(stop, relay)
        seen = Lines(relay.stdout)
        port_line = seen.wait_for(lambda l: l.startswith("PORT"), 30)
        self.assertIsNotNone(port_line, seen.text())
        env = {"VY7_VOICE_MODE": "continuous",
               "VY7_VOICE_SERVER": "voice.test:%d" % int(port_line.split()[1]),
               "VY7_VOICE_DNS_SERVER": address,
               "SSL_CERT_FILE": os.path.join(self.folder, "ca.pem")}
        return relay, seen, env


class VoiceLoopTest(VoiceRelayCase):
    def test_loop_mode_plays_the_microphone_back(self):
        log = self.run_vy7({"VY7_VOICE_MODE": "loop"}, 6,
                           "CaptureEngine: Initialized mixer for 1 channel 48000 hz mic")
        self.assert_tone(log)

    def test_continuous_mode_speaks_to_the_relay(self):
        relay, seen, env = self.start_relay()
        recorded = os.path.join(self.folder, "packets.txt")
        relay.stdin.write("record %s\n" % recorded)
        relay.stdin.flush()

        def replay():
            # What the relay recorded comes back as user 77's voice.
            relay.stdin.write("user 77 bob\nreplay %s 77\n" % recorded)
            relay.stdin.flush()
            self.assertIsNotNone(seen.wait_for(lambda l: l.startswith("REPLAYED"), 60), seen.text()[-2000:])
            time.sleep(1)

        log = self.run_vy7(env, 4, "Finished server sync processing", replay)
        voice = [l for l in seen.text().splitlines() if l.startswith("VOICE from=")]
        self.assertGreater(len(voice), 20, seen.text()[-3000:])
        fields = [dict(w.split("=", 1) for w in l.split()[1:]) for l in voice]
        self.assertTrue(all(f["header"] == "80" for f in fields), voice[:5])
        steps = {int(b["seq"]) - int(a["seq"]) for a, b in zip(fields, fields[1:])}
        self.assertEqual(steps, {2}, voice[:10])
        self.assert_tone(log)
        relay.stdin.write("quit\n")
        relay.stdin.flush()


    def test_the_servers_bandwidth_limit_reaches_the_running_encoder(self):
        # 16 kbit/s leaves 8 kbit/s in 40 ms packets, with or without the position and the tunnel.
        relay, seen, env = self.start_relay(["--bandwidth", "16000"])
        log = self.run_vy7(env, 4, "Finished server sync processing")
        text = log.text()
        started = text.find("CaptureEngine: 40000 bits/s")
        synced = text.find("Finished server sync processing")
        self.assertGreaterEqual(started, 0, text[-3000:])
        self.assertLess(started, synced, "the engine ran before the server's limit came")
        voice = [l for l in seen.text().splitlines() if l.startswith("VOICE from=")]
        self.assertGreater(len(voice), 10, seen.text()[-3000:])
        fields = [dict(w.split("=", 1) for w in l.split()[1:]) for l in voice]
        steps = [int(b["seq"]) - int(a["seq"]) for a, b in zip(fields, fields[1:])]
        # Packets already on their way may still be of 20 ms; from the limit on all are of 40.
        self.assertEqual(set(steps[-10:]), {4}, voice[:20])
        sizes = [int(f["size"]) & 0x1FFF for f in fields[-10:]]
        self.assertEqual(set(sizes), {40}, voice[-10:])  # constant bit rate: 8000 / 8 * 0.04
        relay.stdin.write("quit\n")
        relay.stdin.flush()

    def test_one_client_hears_the_other_through_the_relay(self):
        relay, seen, env = self.start_relay()
        # B listens on a silent microphone (a file that is not there) while A speaks the tone.
        quiet = os.path.join(self.folder, "none.wav")
        heard = os.path.join(self.folder, "heard.wav")
        b, _ = start_vy7(["-log", "1"], extra_env=dict(env, VY7_VOICE_NULL_AUDIO=quiet + "," + heard))
        self.addCleanup(stop, b)
        b_log = Lines(b.stderr)
        self.assertIsNotNone(b_log.wait_for(lambda l: "Finished server sync processing" in l, 120), b_log.text()[-3000:])
        self.run_vy7(env, 4, "Finished server sync processing")
        b.send_signal(signal.SIGTERM)
        self.assertEqual(b.wait(timeout=60), 0, b_log.text()[-3000:])
        voice = [l for l in seen.text().splitlines() if l.startswith("VOICE from=")]
        self.assertTrue(any("via=udp" in l for l in voice), voice[:5])
        self.out = heard
        self.assert_tone(b_log)


if __name__ == "__main__":
    unittest.main()
