"""A quit request from the system closes the game the way closing its window does."""
import os
import shutil
import signal
import threading
import time
import unittest

from vy7run import PrivateX, start_vy7


class SignalTest(unittest.TestCase):
    def quit_with(self, sig):
        proc, home = start_vy7(["-log", "1"])
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        try:
            deadline = time.monotonic() + 120
            while not any("[rnmainInit]" in line for line in list(lines)):
                self.assertIsNone(proc.poll(), "".join(lines))
                self.assertLess(time.monotonic(), deadline, "the session never started:\n" + "".join(lines))
                time.sleep(0.1)
            time.sleep(0.5)  # a few frames into the loop
            proc.send_signal(sig)
            code = proc.wait(timeout=120)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        reader.join(timeout=10)
        text = "".join(lines)
        self.assertEqual(code, 0, text)
        at = 0
        for tag in ("WM_CLOSE", "[rnmainKill]", "[piKill]"):
            found = text.find(tag, at)
            self.assertNotEqual(found, -1, "%r missing after position %d:\n%s" % (tag, at, text))
            at = found + len(tag)
        # The preferences were written on the way out.
        self.assertTrue(os.path.isfile(os.path.join(home, "data", "MorvZoduve", "zararu.xml")), text)

    def test_sigterm_closes_cleanly_and_saves_preferences(self):
        self.quit_with(signal.SIGTERM)

    def test_sigint_closes_cleanly_and_saves_preferences(self):
        self.quit_with(signal.SIGINT)

    @unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
    def test_losing_the_display_saves_the_preferences(self):
        # What Ctrl+C does to "xvfb-run scripts/run": the X server ends under the client.
        server = PrivateX()
        proc, home = start_vy7(["-log", "1"], extra_env={"DISPLAY": server.display})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        try:
            deadline = time.monotonic() + 120
            while not any("[rnmainInit]" in line for line in list(lines)):
                self.assertIsNone(proc.poll(), "".join(lines))
                self.assertLess(time.monotonic(), deadline, "the session never started:\n" + "".join(lines))
                time.sleep(0.1)
            time.sleep(0.5)
            prefs = os.path.join(home, "data", "MorvZoduve", "zararu.xml")
            self.assertFalse(os.path.exists(prefs), "written before the display went")
            server.proc.kill()
            server.proc.wait(timeout=30)
            code = proc.wait(timeout=120)
        finally:
            if server.proc.poll() is None:
                server.close()
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        reader.join(timeout=10)
        text = "".join(lines)
        self.assertNotEqual(code, 0, text)
        self.assertIn("Display lost: saving the preferences", text)
        self.assertTrue(os.path.isfile(prefs), text)
        with open(prefs) as f:
            self.assertIn("<value name=", f.read())


if __name__ == "__main__":
    unittest.main()
