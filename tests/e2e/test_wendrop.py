"""The launcher on a fake install under its own X server: the terms of service show the sample
license over their skin, a second copy is turned away while the first runs, Agree leads through
the region (one, on 127.0.0.1) to the login, and the launcher closes in order, its network
thread joined, with the start-up's steps in its log. With no server there, refusing to keep
retrying opens the support page and closes the launcher; against the fake authentication
server (tests/peers/auth_server.py, its port given to the launcher by VY7_AUTH_PORT) a typed login is answered and the
status line reads "Logged In!" in blue."""
import ctypes
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from xlib import window_geometry, x11
from vy7run import PrivateX, client_env, make_home

TERMS_TITLE = "Morv Zireza: Terms of Service."
LOGIN_TITLE = "Morv Zireza: Account Login."
TEMPLATE = (425, 343)        # the terms dialog, dialog units
AGREE = (358, 308, 50, 18)   # its Agree button
TEXT = (16, 106, 393, 198)   # its text view


def grab(lib, dpy, rect):
    """Rows of (r, g, b) of the root window inside rect (x, y, w, h)."""
    x, y, w, h = rect
    image = lib.XGetImage(dpy, lib.XDefaultRootWindow(dpy), x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return None
    rows = []
    for j in range(h):
        row = []
        for i in range(w):
            p = lib.XGetPixel(image, i, j)
            row.append(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
        rows.append(row)
    return rows


def write_png(path, rows):
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def in_dialog(geometry, du):
    """A dialog-unit rectangle of the template as screen pixels: the dialog's own size gives the
    factor, whatever the font."""
    x, y, w, h = geometry
    return (x + du[0] * w // TEMPLATE[0], y + du[1] * h // TEMPLATE[1], du[2] * w // TEMPLATE[0],
            du[3] * h // TEMPLATE[1])


def tos_skin(y):
    """The generated "bg-tos.bmp" at row y (tools/gen_launcher_data.py)."""
    return (220 - y // 8, 205 - y // 8, 160 - y // 8)


def near(a, b, tolerance=14):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xwininfo") and x11(), "needs Xvfb, xwininfo and XTest")
class WendropTest(unittest.TestCase):
    def setUp(self):
        source = os.environ["VY7_SOURCE_DIR"]
        self.home = make_home()
        self.install = tempfile.mkdtemp(prefix="wendrop_install_")
        subprocess.run([sys.executable, os.path.join(source, "tools", "gen_launcher_data.py"), "install",
                        self.install], check=True)
        self.program = os.path.join(self.install, "Wendrop")
        shutil.copy2(os.path.join(os.path.dirname(os.environ["VY7_BIN"]), "Wendrop"), self.program)
        self.logs = os.path.join(self.home, "logs")
        self.runtime = os.path.join(self.home, "run")
        os.makedirs(self.runtime, mode=0o700)
        self.opened = os.path.join(self.home, "opened.txt")
        opener = os.path.join(self.home, "opener.sh")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.opened)
        os.chmod(opener, 0o700)
        self.opener = opener

        # The launcher's authentication port: one held here without listening (connections are
        # refused) until a test's fake server takes a port of its own.
        self.closed = socket.socket()
        self.closed.bind(("127.0.0.1", 0))
        self.addCleanup(self.closed.close)
        self.auth_port = self.closed.getsockname()[1]

    def env(self, display):
        env = client_env(self.home, {"DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "LANG": "en_US.UTF-8",
                                     "LC_ALL": "en_US.UTF-8", "DEFAULT_LOGDIR": self.logs,
                                     "XDG_RUNTIME_DIR": self.runtime, "VY7_URL_OPENER": self.opener,
                                     "VY7_AUTH_PORT": str(self.auth_port)})
        return env

    def start_auth_server(self, args):
        """The fake authentication server on a port the kernel gives; the launcher is sent there."""
        source = os.environ["VY7_SOURCE_DIR"]
        peer = subprocess.Popen([sys.executable, os.path.join(source, "tests", "peers", "auth_server.py"), "--port",
                                 "0"] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        first = peer.stdout.readline()
        if not first.startswith("PORT"):
            peer.kill()
            self.fail("the fake server could not listen: " + first + peer.stdout.read())
        self.auth_port = int(first.split()[1])
        return peer

    def start(self, server, args=()):
        return subprocess.Popen([self.program, *args], env=self.env(server.display), cwd=self.home,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def log_text(self):
        text = ""
        for name in sorted(os.listdir(self.logs)) if os.path.isdir(self.logs) else []:
            if name.startswith("Wendrop"):
                with open(os.path.join(self.logs, name), errors="replace") as f:
                    text += f.read()
        return text

    def test_terms_then_region_then_login_and_an_orderly_close(self):
        lib, xtst = x11()
        server = PrivateX()
        proc = self.start(server)
        dpy = None
        try:
            deadline = time.monotonic() + 120
            geometry = None
            while geometry is None:
                if proc.poll() is not None:
                    self.fail("Wendrop ended before its terms showed:\n" + proc.stdout.read())
                self.assertLess(time.monotonic(), deadline, "the terms dialog never appeared")
                time.sleep(0.2)
                geometry = window_geometry(server.display, TERMS_TITLE)
            dpy = lib.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)

            # The screenshot: the skin around the text, the license's words inside the view.
            text_rect = in_dialog(geometry, TEXT)
            found = False
            rows = None
            look_until = time.monotonic() + 60
            while not found and time.monotonic() < look_until:
                time.sleep(0.3)
                rows = grab(lib, dpy, geometry)
                if rows is None:
                    continue
                tx, ty = text_rect[0] - geometry[0], text_rect[1] - geometry[1]
                ink = sum(1 for j in range(ty + 4, ty + text_rect[3] - 4) for i in range(tx + 4, tx + text_rect[2] - 24)
                          if sum(rows[j][i]) < 200)
                skin = [near(rows[y][x], tos_skin(y)) for x, y in ((30, 30), (geometry[2] - 30, 60), (30, 150))]
                found = ink > 300 and all(skin)
            shot = os.path.join(os.environ.get("VY7_BUILD_DIR", self.home), "wendrop_terms.png")
            if rows:
                write_png(shot, rows)
            self.assertTrue(found, "no license text over the terms skin; screenshot in %s" % shot)

            # A second copy is turned away while this one runs, an invalid argument first.
            for args, shown in (((), "Wendrop is already running."),
                                (("-Game=x",), "Invalid parameter 'Game=x' passed into Wendrop.")):
                second = subprocess.run([self.program, *args], env=self.env(server.display), cwd=self.home,
                                        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
                self.assertEqual(second.returncode, 0)
                self.assertIn(shown, second.stderr)
                if args:  # the argument ends it before the instance check
                    self.assertNotIn("Wendrop is already running.", second.stderr)
            self.assertIsNone(proc.poll())

            # Agree.
            ax, ay, aw, ah = in_dialog(geometry, AGREE)
            xtst.XTestFakeMotionEvent(dpy, -1, ax + aw // 2, ay + ah // 2, 0)
            xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
            xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
            lib.XFlush(dpy)
            out, _ = proc.communicate(timeout=120)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                lib.XCloseDisplay(dpy)
            server.close()
        self.assertEqual(proc.returncode, 0, out)
        log = self.log_text()
        steps = ["Wendrop launching information:", "Regions\n", "TOS\n", "Regions follow-up\n",
                 "Auto-selecting Local", "lookup() gave 127.0.0.1", "Login dialog\n"]
        at = 0
        for step in steps:
            found_at = log.find(step, at)
            self.assertGreaterEqual(found_at, 0, "%r missing or out of order in the log:\n%s" % (step, log))
            at = found_at
        self.assertIn("Wendrop version 2.1.1.9.", log)
        self.assertNotIn("No regions using US defaults", log)
        # Nothing listens on the launcher's port (the held one): the boxes answer "no" to keep retrying.
        with open(self.opened) as f:
            self.assertEqual(f.read(), "https://www.quillon.example/support?error=authconnect\n")

    def test_cancelling_the_terms_ends_before_the_region(self):
        server = PrivateX()
        proc = self.start(server)
        try:
            deadline = time.monotonic() + 120
            while window_geometry(server.display, TERMS_TITLE) is None:
                if proc.poll() is not None:
                    self.fail("Wendrop ended before its terms showed:\n" + proc.stdout.read())
                self.assertLess(time.monotonic(), deadline, "the terms dialog never appeared")
                time.sleep(0.2)
            # Cancel is the default button: Enter refuses the terms.
            self.press_return(server)
            out, _ = proc.communicate(timeout=120)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            server.close()
        self.assertEqual(proc.returncode, 0, out)
        log = self.log_text()
        self.assertIn("TOS\n", log)
        self.assertNotIn("Regions follow-up", log)
        self.assertNotIn("Login dialog", log)

    def agree(self, lib, xtst, dpy, server, proc):
        deadline = time.monotonic() + 120
        geometry = None
        while geometry is None:
            if proc.poll() is not None:
                self.fail("Wendrop ended before its terms showed:\n" + proc.stdout.read())
            self.assertLess(time.monotonic(), deadline, "the terms dialog never appeared")
            time.sleep(0.2)
            geometry = window_geometry(server.display, TERMS_TITLE)
        time.sleep(0.5)
        ax, ay, aw, ah = in_dialog(geometry, AGREE)
        xtst.XTestFakeMotionEvent(dpy, -1, ax + aw // 2, ay + ah // 2, 0)
        xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
        xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
        lib.XFlush(dpy)

    def type_text(self, lib, xtst, dpy, text):
        lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        for ch in text:
            keysym = {"\t": 0xFF09, "\n": 0xFF0D}.get(ch, ord(ch))
            code = lib.XKeysymToKeycode(dpy, keysym)
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            lib.XFlush(dpy)
            time.sleep(0.05)

    def test_login_against_the_fake_server(self):
        source = os.environ["VY7_SOURCE_DIR"]
        peer = self.start_auth_server(["--connections", "1", "--password", "secret", "--notice",
                                      "--survey", "300", "--lifetime", "240"])
        lib, xtst = x11()
        server = PrivateX()
        proc = self.start(server)
        dpy = lib.XOpenDisplay(server.display.encode())
        blue = False
        try:
            self.assertTrue(dpy)
            self.agree(lib, xtst, dpy, server, proc)
            deadline = time.monotonic() + 120
            geometry = None
            while geometry is None:
                if proc.poll() is not None:
                    self.fail("Wendrop ended before its login showed:\n" + proc.stdout.read())
                self.assertLess(time.monotonic(), deadline, "the login dialog never appeared")
                time.sleep(0.2)
                geometry = window_geometry(server.display, LOGIN_TITLE)
            # The fields open once the connection is up; the account field then takes the focus.
            deadline = time.monotonic() + 120
            while "connected calling callback" not in self.log_text():
                self.assertLess(time.monotonic(), deadline, "never connected:\n" + self.log_text())
                time.sleep(0.2)
            time.sleep(1.0)
            xtst.XTestFakeMotionEvent(dpy, -1, geometry[0] + geometry[2] // 2, geometry[1] + 20, 0)
            lib.XFlush(dpy)
            time.sleep(0.3)
            self.type_text(lib, xtst, dpy, "player1\tsecret\n")
            # "Logged In!" in blue on the status line, for the 1.5 s before the dialog closes.
            deadline = time.monotonic() + 60
            shot = os.path.join(os.environ.get("VY7_BUILD_DIR", self.home), "wendrop_logged_in.png")
            while not blue and time.monotonic() < deadline and proc.poll() is None:
                rows = grab(lib, dpy, geometry)
                if rows:
                    status = rows[geometry[3] - 30:geometry[3] - 8]
                    if sum(1 for row in status for px in row if px[2] > 180 and px[0] < 60 and px[1] < 60) > 20:
                        blue = True
                        write_png(shot, rows)
                time.sleep(0.05)
            # The server selection follows; its Cancel ends the launcher.
            sx, sy, sw, sh = self.wait_window(server, proc, "Morv Zireza: Choose a server.")
            time.sleep(0.5)
            xtst.XTestFakeMotionEvent(dpy, -1, sx + (7 + 25) * sw // 452, sy + (255 + 7) * sh // 276, 0)
            xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
            xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
            lib.XFlush(dpy)
            out, _ = proc.communicate(timeout=120)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                lib.XCloseDisplay(dpy)
            server.close()
            peer.kill()
            peer_out = peer.communicate()[0]
        self.assertEqual(proc.returncode, 0, out)
        log = self.log_text()
        self.assertIn("LOGIN player1 ok 3", peer_out)
        # The survey the server asked for as the connection opened, answered from the login
        # dialog with the machine's details and nothing of the user's.
        self.assertIn("SURVEY size=500 one=1 ", peer_out)
        self.assertIn("SURVEY-CLEAN yes", peer_out)
        self.assertLess(peer_out.index("SURVEY size=500"), peer_out.index("LOGIN player1"))
        gl = [line for line in peer_out.splitlines() if line.startswith("SURVEY-GL ")]
        self.assertEqual(len(gl), 1, peer_out)
        self.assertNotEqual(gl[0][10:14], "0000", gl[0])  # a GL version of at least 1
        self.assertNotIn("SURVEY-GL 00000000 |", gl[0])
        self.assertIn("Login reply [y]", log)
        self.assertTrue(blue, "no blue status line; log:\n" + log)
        self.assertNotIn("secret", log)
        self.assertNotIn("5ebe2294ecd0e0f08eab7690d2a6ee69", log)  # the digest never reaches the log
        found = [os.path.join(d, "lg.dat") for d, _, files in os.walk(self.home) if "lg.dat" in files]
        self.assertEqual(len(found), 1, found)
        out = subprocess.run([sys.executable, os.path.join(source, "tests", "peers", "login_history.py"), "read",
                              found[0]], capture_output=True, text=True, check=True).stdout
        self.assertIn("account=player1 ", out)
        self.assertIn("passwordLength=-1 ", out)
        self.assertEqual(os.stat(found[0]).st_mode & 0o777, 0o600)

    def test_server_list_play_starts_the_client(self):
        """Login, the server list in its colours (screenshot), a click on a server, Play: the client
        starts with the server's address, port and one-time password, and Wendrop is gone."""
        record = os.path.join(self.home, "client_args.txt")
        client = os.path.join(self.install, "VY7")
        with open(client, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$PWD\" \"$@\" > '%s'\n" % record)
        peer = self.start_auth_server(["--connections", "1", "--password", "secret", "--decode", "--launch", "go",
                                      "--servers", "Alpha Front:1:0:40,Busy:1:0:100,Closed:1:20:5,Down:1:-7:5",
                                      "--lifetime", "240"])
        lib, xtst = x11()
        server = PrivateX()
        proc = self.start(server, ["-params=-windowed"])
        dpy = lib.XOpenDisplay(server.display.encode())
        coloured = False
        try:
            self.assertTrue(dpy)
            self.agree(lib, xtst, dpy, server, proc)
            geometry = self.wait_window(server, proc, LOGIN_TITLE)
            deadline = time.monotonic() + 120
            while "connected calling callback" not in self.log_text():
                self.assertLess(time.monotonic(), deadline, "never connected:\n" + self.log_text())
                time.sleep(0.2)
            time.sleep(1.0)
            xtst.XTestFakeMotionEvent(dpy, -1, geometry[0] + geometry[2] // 2, geometry[1] + 20, 0)
            lib.XFlush(dpy)
            time.sleep(0.3)
            self.type_text(lib, xtst, dpy, "player1\tsecret\n")
            servers = self.wait_window(server, proc, "Morv Zireza: Choose a server.")
            sx, sy, sw, sh = servers
            # The list (313,30 124x83 of a 452x276 template) once the rows arrived: each row's
            # words in its class colour on white.
            lx, ly, lw, lh = sx + 313 * sw // 452, sy + 30 * sh // 276, 124 * sw // 452, 83 * sh // 276
            deadline = time.monotonic() + 60
            rows = None
            while not coloured and time.monotonic() < deadline:
                time.sleep(0.3)
                rows = grab(lib, dpy, (lx, ly, lw, lh))
                if not rows:
                    continue
                # Open and full: class 0; maintenance with bit 8 clear: class 1; locked: black.
                green = sum(1 for r in rows for px in r if near(px, (0, 128, 0), 10))
                maint = sum(1 for r in rows for px in r if near(px, (32, 144, 32), 10))
                black = sum(1 for r in rows for px in r if sum(px) < 30)
                coloured = green > 20 and maint > 20 and black > 20
            shot = os.path.join(os.environ.get("VY7_BUILD_DIR", self.home), "wendrop_servers.png")
            if rows:
                write_png(shot, rows)
            self.assertTrue(coloured, "no coloured server rows; screenshot in %s" % shot)
            # A click on the first row, then Play.
            xtst.XTestFakeMotionEvent(dpy, -1, lx + lw // 3, ly + 7, 0)
            xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
            xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
            lib.XFlush(dpy)
            time.sleep(1.5)
            px, py = sx + (395 + 25) * sw // 452, sy + (255 + 7) * sh // 276
            xtst.XTestFakeMotionEvent(dpy, -1, px, py, 0)
            xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
            xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
            lib.XFlush(dpy)
            out, _ = proc.communicate(timeout=120)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                lib.XCloseDisplay(dpy)
            server.close()
            peer.kill()
            peer_out = peer.communicate()[0]
        self.assertEqual(proc.returncode, 0, out)
        log = self.log_text()
        self.assertIn("JOIN-FIELDS arena=1 zero=0 zero8=0 version=02010109 name=player1 ", peer_out, log)
        self.assertIn("ANSWER-FIELDS name=player1 ", peer_out)
        deadline = time.monotonic() + 30
        while not os.path.exists(record) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(record) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines, [os.path.realpath(self.install), "-serverip", "10.1.2.3", "-serverport", "27016",
                                 "-serverotp", "987654321", "-side", "0", "-windowed"], log)

    def patch_keys(self):
        """A test CA with a certificate for 127.0.0.1, a signing key, and a signed stub patch that
        notes where it ran: (folder, CA file, public key hex, record)."""
        keys = tempfile.mkdtemp(prefix="wendrop_keys_", dir=self.home)
        files = os.path.join(keys, "files")
        os.makedirs(files)
        with open(os.path.join(keys, "ext.cnf"), "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\n")
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        for command in (["req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=TestCA"],
                        ["req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"],
                        ["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"],
                        ["genpkey", "-algorithm", "ed25519", "-out", "sign.pem"],
                        ["pkey", "-in", "sign.pem", "-pubout", "-outform", "DER", "-out", "sign.der"]):
            subprocess.run(["openssl", *command], cwd=keys, check=True, capture_output=True)
        record = os.path.join(self.home, "patch_ran.txt")
        with open(os.path.join(files, "update.exe"), "w") as f:
            f.write("#!/bin/sh\nprintf 'ran %%s\\n' \"$(pwd)\" > '%s'\n" % record)
        subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", "../sign.pem", "-in", "update.exe", "-out",
                        "update.exe.sig"], cwd=files, check=True, capture_output=True)
        with open(os.path.join(keys, "sign.der"), "rb") as f:
            public = f.read()[-32:].hex()
        return keys, os.path.join(keys, "ca.pem"), public, record

    def test_update_runs_the_signed_patch(self):
        """Play answered with an update: the patch comes from the HTTPS server, its signature
        checks, it runs, and Wendrop ends; with the run flag 0 the "Auth error" box ends it and
        nothing runs."""
        source = os.environ["VY7_SOURCE_DIR"]
        keys, ca, public, record = self.patch_keys()
        files = os.path.join(keys, "files")
        web = subprocess.Popen([sys.executable, os.path.join(source, "tests", "peers", "patch_server.py"), "--root", files,
                                "--cert", os.path.join(keys, "server.pem"), "--key", os.path.join(keys, "server.key"),
                                "--lifetime", "400"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        port = int(web.stdout.readline().split()[1])
        try:
            for run, ran in ((1, True), (0, False)):
                if os.path.exists(record):
                    os.remove(record)
                out, log, code = self.play_with_update("https://127.0.0.1:%d/ok/update.exe" % port, run,
                                                       {"VY7_CA_FILE": ca, "VY7_PATCH_PUBLIC_KEY": public})
                self.assertEqual(code, 0, out)
                if ran:
                    deadline = time.monotonic() + 30
                    while not os.path.exists(record) and time.monotonic() < deadline:
                        time.sleep(0.1)
                    with open(record) as f:
                        text = f.read()
                    self.assertTrue(text.startswith("ran /"), text)
                    self.assertIn("AppLaunch flag 0", log)
                else:
                    self.assertIn("Unexpected authentication behavior", out)
                    time.sleep(1.0)
                    self.assertFalse(os.path.exists(record))
        finally:
            web.kill()
            web.communicate()

    def play_with_update(self, address, run, extra_env):
        # Each run types its login into empty fields.
        for folder, _, names in os.walk(self.home):
            if "lg.dat" in names:
                os.remove(os.path.join(folder, "lg.dat"))
        peer = self.start_auth_server(["--connections", "1", "--password", "secret", "--launch", "patch",
                                      "--patch-url", address, "--run-patch", str(run), "--servers", "Alpha Front:0:0:40",
                                      "--lifetime", "240"])
        lib, xtst = x11()
        server = PrivateX()
        env = self.env(server.display)
        env.update(extra_env)
        proc = subprocess.Popen([self.program], env=env, cwd=self.home, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        dpy = lib.XOpenDisplay(server.display.encode())
        try:
            self.assertTrue(dpy)
            self.agree(lib, xtst, dpy, server, proc)
            geometry = self.wait_window(server, proc, LOGIN_TITLE)
            deadline = time.monotonic() + 120
            while "connected calling callback" not in self.log_text():
                self.assertLess(time.monotonic(), deadline, "never connected:\n" + self.log_text())
                time.sleep(0.2)
            time.sleep(1.0)
            xtst.XTestFakeMotionEvent(dpy, -1, geometry[0] + geometry[2] // 2, geometry[1] + 20, 0)
            lib.XFlush(dpy)
            time.sleep(0.3)
            self.type_text(lib, xtst, dpy, "player1\tsecret\n")
            sx, sy, sw, sh = self.wait_window(server, proc, "Morv Zireza: Choose a server.")
            # The server of arena 0 is the remembered one after the region change: selected at
            # once; Play.
            deadline = time.monotonic() + 60
            while "Server is ready for play" not in self.log_text() and "Arena list" not in self.log_text():
                self.assertLess(time.monotonic(), deadline, "no server list:\n" + self.log_text())
                time.sleep(0.2)
            time.sleep(1.5)
            # Play; pressed again if Wendrop is still up long after (a loaded machine can lose
            # a click the list's window gets while it is still being drawn).
            for attempt in range(3):
                xtst.XTestFakeMotionEvent(dpy, -1, sx + (395 + 25) * sw // 452, sy + (255 + 7) * sh // 276, 0)
                xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
                xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
                lib.XFlush(dpy)
                try:
                    out, _ = proc.communicate(timeout=60)
                    break
                except subprocess.TimeoutExpired:
                    if attempt == 2:
                        peer.kill()
                        self.fail("three Play clicks never ended Wendrop:\n--- Wendrop's log\n%s\n--- the server\n%s"
                                  % (self.log_text(), peer.communicate()[0]))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                lib.XCloseDisplay(dpy)
            server.close()
            peer.kill()
            peer.communicate()
        log = self.log_text()
        for name in os.listdir(self.logs) if os.path.isdir(self.logs) else []:
            os.remove(os.path.join(self.logs, name))
        return out, log, proc.returncode

    def wait_window(self, server, proc, title):
        deadline = time.monotonic() + 120
        while True:
            if proc.poll() is not None:
                self.fail("Wendrop ended before %r showed:\n%s" % (title, proc.stdout.read()))
            self.assertLess(time.monotonic(), deadline, "%r never appeared" % title)
            geometry = window_geometry(server.display, title)
            if geometry is not None:
                return geometry
            time.sleep(0.2)

    def press_return(self, server):
        lib, xtst = x11()
        dpy = lib.XOpenDisplay(server.display.encode())
        lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        code = lib.XKeysymToKeycode(dpy, 0xFF0D)
        # Keys go to the focused window: without a window manager that is the one under the
        # pointer, so the pointer goes to the dialog first.
        geometry = window_geometry(server.display, TERMS_TITLE)
        xtst.XTestFakeMotionEvent(dpy, -1, geometry[0] + geometry[2] // 2, geometry[1] + 20, 0)
        lib.XFlush(dpy)
        time.sleep(0.3)
        xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
        xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
        lib.XFlush(dpy)
        lib.XCloseDisplay(dpy)


if __name__ == "__main__":
    unittest.main()
