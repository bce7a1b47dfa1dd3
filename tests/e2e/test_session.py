"""The game session under the X server: the whole start-up to the frame loop and back down."""
import os
import socket
import unittest

from vy7run import PrivateX, make_home, run_vy7

TICKET = "user x\nserver y\nhost 127.0.0.1\nport %d\nz z\notp 27182818\n\n"


def closed_port(test):
    """A port of 127.0.0.1 the kernel chose, held bound and never listening for the test: the
    client's connection there is refused, whatever else runs on the machine."""
    held = socket.socket()
    held.bind(("127.0.0.1", 0))
    test.addCleanup(held.close)
    return held.getsockname()[1]


def assert_in_order(test, text, tags):
    at = 0
    for tag in tags:
        found = text.find(tag, at)
        test.assertNotEqual(found, -1, "%r missing after position %d:\n%s" % (tag, at, text))
        at = found + len(tag)


def run_client(test, args, home=None):
    # The client runs until its window closes: close it after a few frames.
    run = run_vy7(["-log", "1", *args], home=home, extra_env={"VY7_QUIT_AFTER_FRAMES": "3"})
    test.assertEqual(run.returncode, 0, run.stderr)
    return run


def needs_session(test, run):
    test.assertIn("Completed ddpInit", run.stderr)  # the window opened, so the session ran


def write_ticket(test, home, mode):
    path = os.path.join(home, "ticket.txt")
    with open(path, "w") as f:
        f.write(TICKET % closed_port(test))
    os.chmod(path, mode)
    return path


class SessionTest(unittest.TestCase):
    def test_offline_start_runs_to_the_frame_loop_and_back_down(self):
        run = run_client(self, [])
        needs_session(self, run)
        assert_in_order(self, run.stderr, [
            "Date and time: ",
            "CONSOLE: game.js: ",
            "CONSOLE: ------------- Loaded UIXML offline.uixml -------------",
            "[rnmainInit]",
            "Player position: x=0.000000, y=0.000000, z=0.000000",
            "Player rotation: x=0.000000, y=0.000000, z=0.000000",
            "[tslAnimKill]",  # the character pools drain before the world objects go
            "[obmainKill]",
            "[sndsKill]",
            "[rnmainKill]",
            "[piKill]",  # the session goes down while the device still exists
        ])
        self.assertEqual(run.stderr.count("[rnmainKill]"), 1, run.stderr)
        self.assertNotIn("Failed to connect to server", run.stderr)

    def test_failed_login_is_told_on_the_page_and_the_session_still_goes_down_cleanly(self):
        # Nothing answers on the port: the start-up goes on without the host, the page says
        # which host failed and why, and its button would quit; the session goes down as ever.
        run = run_client(self, ["-serverip", "127.0.0.1", "-serverport", str(closed_port(self)), "-serverotp", "31415926"])
        self.assertNotIn("31415926", run.stderr)
        needs_session(self, run)
        assert_in_order(self, run.stderr, [
            "Failed to connect to server: 'connect.fail'",
            "Loaded UIXML offline.uixml",
            "net error: Game host: the connection was closed (126) [quit]",
            "Loaded UIXML neterror.uixml",
            "[rnmainInit]",
            "[obmainKill]",
            "[rnmainKill]",
            "[piKill]",
        ])
        self.assertEqual(run.stderr.count("[rnmainKill]"), 1, run.stderr)
        # Not logged in: no client marker file of an online start.
        self.assertNotIn("Client Marker File - Startup: Creating.", run.stderr)

    def test_ticket_file_is_consumed_and_never_logged(self):
        home = make_home()
        path = write_ticket(self, home, 0o600)
        run = run_client(self, ["-ticket", path], home=home)
        self.assertFalse(os.path.exists(path))
        self.assertNotIn("27182818", run.stderr)
        needs_session(self, run)
        self.assertIn("Failed to connect to server: 'connect.fail'", run.stderr)

    def test_ticket_readable_by_others_is_refused_and_start_stays_offline(self):
        home = make_home()
        path = write_ticket(self, home, 0o644)
        run = run_client(self, ["-ticket", path], home=home)
        self.assertIn("Ticket file refused: file is accessible to other users", run.stderr)
        self.assertTrue(os.path.exists(path))
        needs_session(self, run)
        self.assertIn("Loaded UIXML offline.uixml", run.stderr)

    def test_a_screen_without_a_gl_visual_ends_the_start_up_with_an_error(self):
        """An 8-bit X screen offers no GL visual: the client says so and fails, never hangs or
        ends as if it had run."""
        server = PrivateX("640x480x8")
        self.addCleanup(server.close)
        run = run_vy7(["-log", "1"], extra_env={"DISPLAY": server.display, "VY7_QUIT_AFTER_FRAMES": "3"})
        self.assertNotEqual(run.returncode, 0, run.stderr)
        self.assertIn("The game was unable to initialize the video display: no GL window (", run.stderr)
        self.assertNotIn("[rnmainInit]", run.stderr)


if __name__ == "__main__":
    unittest.main()
