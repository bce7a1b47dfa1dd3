"""High command in the running client, logged in to the game host peer: a unit list in two
packets fills the registry (its log line), an officer command typed in the chat reaches the
peer as the brigade request for the unit named by its callsign, and the host's answer, a
command notice, becomes a line of the chat."""
import os
import signal
import shutil
import subprocess
import sys
import time
import unittest

from test_chat import PASSWORD, PEERS, XK_RETURN, Lines
from test_input import xtest
from vy7run import PrivateX, act_until, start_vy7


class HighCommandTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_unit_list_and_a_typed_volunteer_request(self):
        host = subprocess.Popen([sys.executable, os.path.join(PEERS, "gamehost.py"), "--lifetime", "250"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        map_port = int(host.stdout.readline().split()[1])
        peer = Lines(host.stdout)
        server = PrivateX()
        x11, xtst = xtest()
        proc, _ = start_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", str(map_port),
                             "-serverotp", PASSWORD], extra_env={"DISPLAY": server.display})
        log = Lines(proc.stderr)
        dpy = None

        def wait_for(what, ready):
            deadline = time.monotonic() + 120
            while not ready():
                self.assertIsNone(proc.poll(), log.text())
                self.assertLess(time.monotonic(), deadline,
                                "%s never came:\n%s\npeer:\n%s" % (what, log.text(), "".join(peer.lines)))
                time.sleep(0.1)

        def command(line):
            host.stdin.write(line + "\n")
            host.stdin.flush()

        def key(sym):
            code = x11.XKeysymToKeycode(dpy, sym)
            for down in (1, 0):
                xtst.XTestFakeKeyEvent(dpy, code, down, 0)
                x11.XFlush(dpy)
                time.sleep(0.05)

        try:
            wait_for("the chat window and the chat host",
                     lambda: log.having("Loaded UIXML chat.uixml") and peer.having("HELLO chat")
                     and log.having("Keyboard acquried"))
            # Units 100 and 101 (callsigns cs0, cs1), then 102 in a second packet.
            command("lunits map new=1 complete=0 count=2 units=2 first=100")
            command("lunits map new=0 complete=1 count=1 units=1 first=102")
            wait_for("the completed list", lambda: log.having("HCUnit list completed: 3 units in 2 packets"))
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            # The say action focuses the field a frame after the key: what is typed waits for it.
            act_until(self, proc, log, lambda: key(XK_RETURN), lambda: log.having("CONSOLE: chat: typing"),
                      "the typing field")
            for ch in ".oicvolunteer cs1":
                key(ord(ch))
            key(XK_RETURN)
            wait_for("the volunteer request", lambda: peer.having("BRIGADECTL "))
            request = peer.having("BRIGADECTL ")[0]
            self.assertIn("BRIGADECTL type=4 ", request)
            self.assertIn(" unit=101 ", request)
            self.assertFalse(peer.having("CHATMSG"), "a command is not sent as a line")
            # The host appoints bob to unit 101 (notice 5): a line of the chat, kept in its history.
            command("cbrigade chat action=4 country=1 branch=1 unit=101 officer=@bob notice=5 window=30")
            wait_for("the notice sent", lambda: peer.having("DONE cbrigade"))
            time.sleep(2)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, log.text())
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
            try:
                host.stdin.write("quit\n")
                host.stdin.close()
                host.wait(timeout=30)
            except (subprocess.TimeoutExpired, BrokenPipeError):
                host.kill()
                host.wait()
        log.thread.join(timeout=10)
        peer.thread.join(timeout=10)
        proc.stderr.close()
        host.stdout.close()
        text = log.text()
        at = text.index("chat: history of")
        rows = [line.split("chat: ", 1)[1].strip() for line in text[at:].splitlines()[1:] if "chat: " in line]
        appointed = [r for r in rows if "is now in charge of" in r]
        self.assertEqual(len(appointed), 1, rows)
        self.assertTrue(appointed[0].startswith("bob is now in charge of "), appointed[0])


if __name__ == "__main__":
    unittest.main()
