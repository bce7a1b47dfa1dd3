"""The road a player runs, through scripts/online as the README gives it (headless: an X server
and a home of the script's own): Wendrop's terms, login as alpha, the realm's server list, Play;
Wendrop starts the build's VY7 with the server's address, port and a one-time password drawn for
that launch; the client logs in to the relaying host with it and reaches the lobby page; the same
password again, and one never handed out, are refused by the host and the client's page says why; the
client quits, and every program ends with 0 and Wendrop's login history is written."""
import ctypes
import glob
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest

from test_wendrop import AGREE, LOGIN_TITLE, TERMS_TITLE, in_dialog
from vy7run import SHOT_WINDOW, Lines, run_vy7
from xlib import window_geometry, x11

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SERVERS_TITLE = "Morv Zireza: Choose a server."
PASSWORD = "road5150"  # typed with keys that need no shift


def click(lib, xtst, dpy, x, y):
    xtst.XTestFakeMotionEvent(dpy, -1, x, y, 0)
    xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
    xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
    lib.XFlush(dpy)


def type_text(lib, xtst, dpy, text):
    lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    for ch in text:
        code = lib.XKeysymToKeycode(dpy, {"\t": 0xFF09, "\n": 0xFF0D}.get(ch, ord(ch)))
        xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
        xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
        lib.XFlush(dpy)
        time.sleep(0.05)


def error_box(path):
    """The band of the error box above its button (the page's middle, 38 % to 52 % from the top,
    27 % to 73 % across): the share of its pixels in the box's dark red, and the share in white,
    the box's text."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    box = white = total = 0
    for y in range(int(height * 0.38), int(height * 0.52)):
        row = offset + (height - 1 - y) * stride
        for x in range(int(width * 0.27), int(width * 0.73)):
            b, g, r = data[row + 3 * x:row + 3 * x + 3]
            total += 1
            box += abs(r - 0x40) < 16 and abs(g - 0x20) < 16 and abs(b - 0x20) < 16
            white += r > 200 and g > 200 and b > 200
    return box / total, white / total


def read_all(pattern):
    text = ""
    for path in sorted(glob.glob(pattern)):
        with open(path, errors="replace") as f:
            text += f.read()
    return text


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xwininfo") and x11(), "needs Xvfb, xwininfo and XTest")
class WholeRoadTest(unittest.TestCase):
    def wait(self, what, ready, seconds=120):
        deadline = time.monotonic() + seconds
        while True:
            value = ready()
            if value:
                return value
            if self.script.poll() is not None:
                self.fail("scripts/online ended before %s:\n%s" % (what, self.out.text()))
            self.assertLess(time.monotonic(), deadline, "%s never came:\n%s\n--- Wendrop\n%s\n--- client\n%s" % (
                what, self.out.text(), self.wendrop_log()[-3000:], self.client_log()[-3000:]))
            time.sleep(0.2)

    def line(self, word):
        for line in self.out.all:
            if line.startswith(word + " "):
                return line.split(None, 1)[1].strip()
        return None

    def wendrop_log(self):
        return read_all(os.path.join(self.home or "/nonexistent", "logs", "Wendrop*"))

    def client_log(self):
        """The client's log files, and its standard error (which Wendrop passes on to the script's)."""
        text = ""
        for folder, _, names in os.walk(self.home or "/nonexistent"):
            text += read_all(os.path.join(folder, "ZaraRU*.log"))
        return text + self.out.text()

    def test_wendrop_starts_the_client_which_logs_in_with_its_one_time_password(self):
        self.home = None
        self.script = subprocess.Popen(
            [os.path.join(ROOT, "scripts", "online"), "--headless", "--build", os.environ["VY7_BUILD_DIR"],
             "--password-alpha", PASSWORD, "--client-arg=-log", "--client-arg=1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.out = Lines(self.script.stdout)
        lib, xtst = x11()
        dpy = None
        try:
            display = self.wait("the X server", lambda: self.line("DISPLAY"))
            self.home = self.wait("the home", lambda: self.line("HOME"))
            logs = self.wait("the servers' logs", lambda: self.line("LOGS"))
            self.addCleanup(shutil.rmtree, os.path.dirname(logs), True)
            dpy = lib.XOpenDisplay(display.encode())
            self.assertTrue(dpy)

            terms = self.wait("the terms", lambda: window_geometry(display, TERMS_TITLE))
            time.sleep(0.5)
            ax, ay, aw, ah = in_dialog(terms, AGREE)
            click(lib, xtst, dpy, ax + aw // 2, ay + ah // 2)
            login = self.wait("the login dialog", lambda: window_geometry(display, LOGIN_TITLE))
            self.wait("the connection", lambda: "connected calling callback" in self.wendrop_log())
            time.sleep(1.0)
            xtst.XTestFakeMotionEvent(dpy, -1, login[0] + login[2] // 2, login[1] + 20, 0)
            lib.XFlush(dpy)
            time.sleep(0.3)
            type_text(lib, xtst, dpy, "alpha\t%s\n" % PASSWORD)
            sx, sy, sw, sh = self.wait("the server list", lambda: window_geometry(display, SERVERS_TITLE))
            self.wait("the realm's servers", lambda: "POLL" in read_all(os.path.join(logs, "auth_server.txt")))
            time.sleep(1.5)
            # The first row ("Front A"), then Play; again while no client came (a loaded
            # machine can lose a click on a window still being drawn).
            lx, ly, lw = sx + 313 * sw // 452, sy + 30 * sh // 276, 124 * sw // 452
            for attempt in range(3):
                click(lib, xtst, dpy, lx + lw // 3, ly + 7)
                time.sleep(1.0)
                click(lib, xtst, dpy, sx + (395 + 25) * sw // 452, sy + (255 + 7) * sh // 276)
                deadline = time.monotonic() + 40
                while not self.line("VY7") and time.monotonic() < deadline and self.script.poll() is None:
                    time.sleep(0.2)
                if self.line("VY7"):
                    break
            pid = int(self.wait("the client", lambda: self.line("VY7")).split()[1])

            # The client's own login to the host, and its lobby page.
            self.wait("the lobby page", lambda: "Loaded UIXML persona.uixml" in self.client_log(), 150)
            self.assertIn("Connected to host", self.client_log())
            auth = read_all(os.path.join(logs, "auth_server.txt"))
            self.assertIn("LOGIN alpha ok", auth)
            self.assertIn("LAUNCH arena=1", auth)
            with open(os.path.join(os.path.dirname(logs), "otp.txt")) as f:
                issued = [line.split() for line in f]
            self.assertEqual(len(issued), 1, issued)
            host_port, word = issued[0]
            relay = read_all(os.path.join(logs, "relay_host.txt"))
            self.assertIn("A HELLO map 1 login=%s " % word, relay)
            self.assertNotIn("REFUSED", relay)

            # The same password once more, and one never handed out: the host refuses both and
            # the client says so.
            other = str((int(word) + random.randrange(1, 1 << 20)) & 0xFFFFFFFF or 1)
            for password, why in ((word, "reused"), (other, "unknown")):
                run = run_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", host_port, "-serverotp",
                               password] + SHOT_WINDOW,
                              extra_env={"VY7_QUIT_AFTER_FRAMES": "14", "VY7_SCREENSHOT_AT_FRAME": "12"})
                self.assertEqual(run.returncode, 0, run.stderr[-3000:])
                self.assertIn("Client::Login generated an error: -1, connect.login.auth.failed", run.stderr)
                self.assertIn("Failed to connect to server: 'connect.fail'", run.stderr)
                # The page tells the player: the host, its reason (its refusal's code), and the
                # button that closes the game.
                self.assertIn("net error: Game host: the host refused the one-time password: log in again "
                              "through the launcher (40109) [quit]", run.stderr)
                self.assertIn("Loaded UIXML neterror.uixml", run.stderr)
                shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
                self.assertEqual(len(shots), 1, run.stderr[-3000:])
                box, text = error_box(shots[0])
                self.assertGreater(box, 0.8, "no error box in the middle of the page (%s)" % why)
                self.assertGreater(text, 0.001, "no text in the error box (%s)" % why)
                self.wait("the refusal (%s)" % why,
                          lambda: ("REFUSED map" in read_all(os.path.join(logs, "relay_host.txt"))
                                   and (" %s result=" % why) in read_all(os.path.join(logs, "relay_host.txt"))))
                self.assertNotIn(password, run.stderr)

            # The player quits; the script ends with every program's 0.
            lib.XCloseDisplay(dpy)
            dpy = None
            os.kill(pid, signal.SIGTERM)
            self.script.wait(timeout=120)
        finally:
            # The display goes before its server does: Xlib ends the process on a lost one.
            if dpy:
                lib.XCloseDisplay(dpy)
            if self.script.poll() is None:
                self.script.send_signal(signal.SIGTERM)
                try:
                    self.script.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    self.script.kill()
                    self.script.wait()
        self.assertEqual(self.script.returncode, 0, self.out.text())
        self.assertIn("EXIT wendrop=0 vy7=0", self.out.text())
        self.assertNotIn(PASSWORD, self.wendrop_log())
        found = [os.path.join(d, "lg.dat") for d, _, files in os.walk(self.home) if "lg.dat" in files]
        self.assertEqual(len(found), 1, found)
        history = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "peers", "login_history.py"), "read",
                                  found[0]], capture_output=True, text=True, check=True).stdout
        self.assertIn("account=alpha ", history)


if __name__ == "__main__":
    unittest.main()
