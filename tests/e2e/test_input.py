"""The input devices of the game client: listed and acquired at start-up, released at shutdown."""
import re
import unittest

from vy7run import run_vy7


def lines_of(stderr):
    return [re.sub(r"^\[[^]]*\] ", "", line) for line in stderr.splitlines()]


class InputTest(unittest.TestCase):
    def test_devices_at_start_up_and_shutdown_in_order(self):
        run = run_vy7(["-log", "1"])
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = lines_of(run.stderr)
        want = ["Direct Input Devices", "Keyboard acquried", "Mouse acquried", "[dipKill]", "[dimainKill]"]
        at = 0
        for text in want:
            self.assertIn(text, lines[at:], "%r missing or out of order in:\n%s" % (text, run.stderr))
            at = lines.index(text, at) + 1
        start = lines.index("Direct Input Devices")
        devices = [l for l in lines[start:] if re.match(r"^\d+ - Name: .*, Product: .*$", l)]
        self.assertTrue(any("Name: Keyboard" in l for l in devices), run.stderr)
        self.assertTrue(any("Name: Mouse" in l for l in devices), run.stderr)
        # Each device line is followed by its type in words.
        first = lines.index(devices[0])
        self.assertRegex(lines[first + 1], r"^DI8DEVTYPE_\w+: .* \([0-9a-f]+\)$")
        self.assertEqual(lines.count("[dipKill]"), 1)


if __name__ == "__main__":
    unittest.main()
