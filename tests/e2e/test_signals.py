"""A quit request from the system closes the game the way closing its window does."""
import os
import signal
import threading
import time
import unittest

from vy7run import start_vy7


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


if __name__ == "__main__":
    unittest.main()
