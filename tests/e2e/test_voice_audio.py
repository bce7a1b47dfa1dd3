"""The game client offline with VY7_VOICE_NULL_AUDIO (with or without VY7_VOICE_SERVER): the
voice client registers its audio back ends, opens the null microphone (a 44.1 kHz stereo WAV) and
speaker, reports the Opus library, converts the microphone for the encoder, and stops both
engines, capture first, when it quits."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from test_voice import start_dns_responder, Lines, stop
from vy7run import start_vy7

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")


def peer(args, stdin=subprocess.PIPE):
    return subprocess.Popen([sys.executable, os.path.join(PEERS, args[0])] + args[1:], stdin=stdin,
                            stdout=subprocess.PIPE, text=True)


class VoiceAudioTest(unittest.TestCase):
    def test_null_devices_open_convert_and_stop_in_order(self):
        folder = tempfile.mkdtemp(prefix="vy7voiceaudio_")
        self.addCleanup(shutil.rmtree, folder, True)
        made = subprocess.run([sys.executable, os.path.join(PEERS, "voice_server.py"), "certs", folder],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(made.returncode, 0, made.stderr)
        made = subprocess.run([sys.executable, os.path.join(PEERS, "wav_gen.py"), "--voice", folder],
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(made.returncode, 0, made.stderr)
        mic = os.path.join(folder, "voice", "tone_44100_2ch_s16.wav")
        out = os.path.join(folder, "speaker.wav")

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

        proc, _ = start_vy7(["-log", "1"], extra_env={
            "VY7_VOICE_SERVER": "voice.test:%d" % int(port_line.split()[1]),
            "VY7_VOICE_DNS_SERVER": address,
            "SSL_CERT_FILE": os.path.join(folder, "ca.pem"),
            "VY7_VOICE_NULL_AUDIO": mic + "," + out,
        })
        self.addCleanup(stop, proc)
        log = Lines(proc.stderr)
        for line in ("WinAudioInit: Registered the WASAPI capture and playback back ends",
                     "Static Version libopus",
                     "WASAPI: Opened default device null-capture",
                     "WASAPI: Opened default device null-render",
                     "CaptureEngine: Initialized mixer for 2 channel 44100 hz mic and 0 channel 48000 hz echo",
                     "CaptureEngine: Using Speex as noise canceller"):
            if line not in log.text():
                self.assertIsNotNone(log.wait_for(lambda l, line=line: line in l, 120), line + "\n" + log.text()[-4000:])
        text = log.text()
        self.assertLess(text.index("WinAudioInit: Registered"), text.index("Static Version libopus"),
                        "the endpoints initialise before the codec")

        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=60)
        self.assertEqual(code, 0, log.text()[-4000:])
        text = log.text()
        self.assertIn("Audio: capture engine stopped", text)
        self.assertIn("Audio: playback engine stopped", text)
        self.assertLess(text.index("Audio: capture engine stopped"), text.index("Audio: playback engine stopped"))
        server.stdin.write("quit\n")
        server.stdin.flush()

    def test_null_audio_alone_runs_the_voice_client_on_the_null_devices(self):
        folder = tempfile.mkdtemp(prefix="vy7voicenull_")
        self.addCleanup(shutil.rmtree, folder, True)
        made = subprocess.run([sys.executable, os.path.join(PEERS, "wav_gen.py"), "--voice", folder],
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(made.returncode, 0, made.stderr)
        mic = os.path.join(folder, "voice", "tone_44100_2ch_s16.wav")
        out = os.path.join(folder, "speaker.wav")
        proc, _ = start_vy7(["-log", "1"], extra_env={"VY7_VOICE_NULL_AUDIO": mic + "," + out})
        self.addCleanup(stop, proc)
        log = Lines(proc.stderr)
        for line in ("WinAudioInit: Registered the WASAPI capture and playback back ends",
                     "WASAPI: Opened default device null-capture",
                     "WASAPI: Opened default device null-render",
                     "CaptureEngine: Initialized mixer for 2 channel 44100 hz mic and 0 channel 48000 hz echo"):
            if line not in log.text():
                self.assertIsNotNone(log.wait_for(lambda l, line=line: line in l, 120), line + "\n" + log.text()[-4000:])
        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=60)
        self.assertEqual(code, 0, log.text()[-4000:])
        text = log.text()
        self.assertNotIn("Zuzodu server instance starting", text)
        self.assertLess(text.index("Audio: capture engine stopped"), text.index("Audio: playback engine stopped"))


if __name__ == "__main__":
    unittest.main()
