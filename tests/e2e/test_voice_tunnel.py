"""Two game clients on our voice relay with its datagrams blocked both ways: the speaker's
voice goes by datagram until the client gives up on UDP, then through the control connection,
and the listener, reached the same way, has the speaker's tone in its speaker's WAV."""
import os
import signal
import unittest

from test_voice import Lines, stop
from test_voice_loop import VoiceRelayCase
from vy7run import start_vy7


class VoiceTunnelTest(VoiceRelayCase):
    def test_one_client_hears_the_other_through_the_tunnel(self):
        relay, seen, env = self.start_relay()
        relay.stdin.write("udp off\n")
        relay.stdin.flush()
        quiet = os.path.join(self.folder, "none.wav")
        heard = os.path.join(self.folder, "heard.wav")
        b, _ = start_vy7(["-log", "1"], extra_env=dict(env, VY7_VOICE_NULL_AUDIO=quiet + "," + heard))
        self.addCleanup(stop, b)
        b_log = Lines(b.stderr)
        self.assertIsNotNone(b_log.wait_for(lambda l: "Finished server sync processing" in l, 120), b_log.text()[-3000:])
        # Twenty seconds without an answered datagram move the speaker to the tunnel; it then
        # speaks on for a while.
        a_log = self.run_vy7(env, 32, "Finished server sync processing")
        b.send_signal(signal.SIGTERM)
        self.assertEqual(b.wait(timeout=60), 0, b_log.text()[-3000:])
        voice = [l for l in seen.text().splitlines() if l.startswith("VOICE from=")]
        self.assertTrue(voice, seen.text()[-3000:] + a_log.text()[-3000:])
        self.assertTrue(all("via=tcp" in l for l in voice), voice[:5])
        self.out = heard
        self.assert_tone(b_log)
        relay.stdin.write("quit\n")
        relay.stdin.flush()


if __name__ == "__main__":
    unittest.main()
