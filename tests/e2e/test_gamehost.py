"""The game client logs in to the game host peer, runs frames online and goes back down."""
import os
import subprocess
import sys
import unittest

from vy7run import run_vy7

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")
PASSWORD = "27182818"


class GameHost:
    def __init__(self, *args):
        self.proc = subprocess.Popen([sys.executable, os.path.join(PEERS, "gamehost.py"), "--lifetime", "100", *args],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        words = self.proc.stdout.readline().split()
        self.map, self.chat, self.cell = (int(w) for w in words[1:4])

    def finish(self):
        out, _ = self.proc.communicate("quit\n", timeout=30)
        return out


def files_under(root):
    for folder, _, names in os.walk(root):
        for name in names:
            yield os.path.join(folder, name)


class GameHostTest(unittest.TestCase):
    def test_login_runs_frames_online_and_never_logs_the_password(self):
        host = GameHost()
        run = run_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", str(host.map),
                       "-serverotp", PASSWORD])
        seen = host.finish()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Connected to host", run.stderr)
        self.assertIn("[rnmainInit]", run.stderr)
        self.assertNotIn("Failed to connect to server", run.stderr)
        self.assertIn("HELLO map 1 login=%s" % PASSWORD, seen)
        # The chat hello carries the chat host's word from SERVER_INFO (the peer's 50343).
        self.assertIn("HELLO chat 2 login=50343", seen)
        self.assertNotIn(PASSWORD, run.stderr)
        for path in files_under(run.home):
            with open(path, "rb") as f:
                self.assertNotIn(PASSWORD.encode(), f.read(), path)

    def test_refused_login_is_told_on_the_page_with_the_hosts_reason(self):
        # Codes of the host's own refusals, each with its text; the page's button quits.
        for code, text in ((40105, "the host has no player record for this login"),
                           (40114, "this account is already playing")):
            host = GameHost("--map-results", "-%d" % code)
            run = run_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", str(host.map),
                           "-serverotp", PASSWORD], extra_env={"VY7_QUIT_AFTER_FRAMES": "6"})
            host.finish()
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn("Client::Login generated an error: -1, connect.login.auth.failed", run.stderr)
            self.assertIn("Failed to connect to server: 'connect.fail'", run.stderr)
            self.assertIn("net error: Game host: %s (%d) [quit]" % (text, code), run.stderr)
            self.assertIn("Loaded UIXML neterror.uixml", run.stderr)
            self.assertNotIn(PASSWORD, run.stderr)


if __name__ == "__main__":
    unittest.main()
