"""The input devices of the game client: listed and acquired at start-up, released at shutdown."""
import ctypes
import ctypes.util
import glob
import os
import re
import shutil
import signal
import subprocess
import threading
import time
import unittest

from vy7run import PrivateX, run_vy7, start_vy7

XK_F9 = 0xFFC6


def xtest():
    x11 = ctypes.util.find_library("X11")
    xtst = ctypes.util.find_library("Xtst")
    if not x11 or not xtst:
        return None
    x11 = ctypes.CDLL(x11)
    xtst = ctypes.CDLL(xtst)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    return x11, xtst


def lines_of(stderr):
    return [re.sub(r"^\[[^]]*\] ", "", line) for line in stderr.splitlines()]


class InputTest(unittest.TestCase):
    def test_devices_at_start_up_and_shutdown_in_order(self):
        run = run_vy7(["-log", "1"])
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = lines_of(run.stderr)
        # Acquisition follows the window's activation, which a shared display may not give.
        want = ["Direct Input Devices", "[dipKill]", "[dimainKill]"]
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

    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_f9_outside_the_world_writes_a_screenshot(self):
        server = PrivateX()
        x11, xtst = xtest()
        proc, home = start_vy7(["-log", "1"], extra_env={"DISPLAY": server.display})
        shot_pattern = os.path.join(home, "data", "MorvZoduve", "screenshots", "SShot_*.bmp")
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None
        try:
            deadline = time.monotonic() + 120
            while not any("Keyboard acquried" in line for line in list(lines)):
                self.assertIsNone(proc.poll(), "".join(lines))
                self.assertLess(time.monotonic(), deadline, "input never acquired:\n" + "".join(lines))
                time.sleep(0.1)
            time.sleep(0.5)
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            code = x11.XKeysymToKeycode(dpy, XK_F9)
            # Held until the shot is written, so a frame's key snapshot sees it go down however
            # slow the frames of a loaded machine are.
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            x11.XFlush(dpy)
            deadline = time.monotonic() + 120
            while not glob.glob(shot_pattern) and time.monotonic() < deadline and proc.poll() is None:
                time.sleep(0.2)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XFlush(dpy)
            time.sleep(0.5)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, "".join(lines))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
        reader.join(timeout=10)
        shots = glob.glob(shot_pattern)
        self.assertEqual(len(shots), 1, "".join(lines))


if __name__ == "__main__":
    unittest.main()
