"""The road two players run on one machine, through scripts/online as the README gives it
(headless, two players: each with an X server and a home of his own): for alpha and for bravo,
Wendrop's terms, login, the realm's server list, "Front A" and Play; Wendrop starts the build's
VY7 with the server's address, port and a one-time password drawn for that launch; the client logs
in to the relaying host behind the server with it, and the player takes the lobby's road (persona,
brigade, mission, vehicle, spawn) into the world, where each sees the other's tank; a chat line
typed by alpha reaches bravo's chat. Alpha's password again, and one never handed out, are refused
by the host and the client's page says why. Both quit; every program ends with 0, each player's
preferences and Wendrop's login history are written, and the servers' transcripts equal the
golden file."""
import ctypes
import glob
import os
import random
import shlex
import re
import shutil
import signal
import struct
import tempfile
import subprocess
import sys
import time
import unittest

from test_sortie_online import (MACHINE_APP_ID, MISSION_ROW, PERSONA_ROW, BRIGADE_ROW, SAMPLE_TYPE,
                                SPAWN_BUTTON, VEHICLE_ROW, Player)
from test_two_players import by_player
from test_voice_loop import power, read_float_wav, write_tone
from test_wendrop import AGREE, LOGIN_TITLE, TERMS_TITLE, TEXT, grab, in_dialog, near, tos_skin
from vy7run import SHOT_WINDOW, STARTED_MIN_FRAME_MS, Lines, act_until, run_vy7
from xlib import window_geometry, x11

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SERVERS_TITLE = "Morv Zireza: Choose a server."
PASSWORDS = {"alpha": "road5150", "bravo": "road6160"}  # typed with keys that need no shift
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", "wholeRoad.txt")
INDEX = {"alpha": 3, "bravo": 4}
CHAT = "hello bravo"
XK_RETURN = 0xFF0D
# The pages' own shape (4:3), at half the size of the players' screens.
CLIENT_WINDOW = ["-window", "1", "-width", "512", "-height", "384"]
# The lobby road's host: the sample tank at the mission's one place, a German persona.
HOST_ARGS = ["--spawn-road", "--mission-origin=1:48:16", "--mission-target=1:48:16",
             "--weapon-types=%#x" % SAMPLE_TYPE, "--personas=102:4:2:60", "--brigades=60,61", "--grant-station=0",
             "--machine-app-id=" + MACHINE_APP_ID]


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


class HomeLog:
    """A client's log files in its home, read as they grow: the lines so far in .all."""

    def __init__(self, home):
        self.home = home
        self.seen = {}
        self.lines = []

    @property
    def all(self):
        for folder, _, names in os.walk(self.home):
            for name in sorted(names):
                if name.startswith("ZaraRU") and name.endswith(".log"):
                    path = os.path.join(folder, name)
                    with open(path, errors="replace") as f:
                        f.seek(self.seen.get(path, 0))
                        text = f.read()
                    # Only whole lines: the rest waits for its end.
                    cut = text.rfind("\n") + 1
                    self.seen[path] = self.seen.get(path, 0) + len(text[:cut].encode(errors="replace"))
                    # The voice client's idle polls say nothing of the road.
                    self.lines.extend(l for l in text[:cut].splitlines(True) if "fromControllerUnsolicited" not in l)
        return self.lines

    def has(self, text):
        return any(text in line for line in self.all)


class Pid:
    """A process of the script's (not this test's child) as the helpers poll it."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                return 0 if f.read().rsplit(")", 1)[1].split()[0] == "Z" else None
        except OSError:
            return 0


class Deferred:
    """The test case as the lobby's Player sees it, its clean-ups (the X connection) kept to be run
    before the script takes the X servers away: Xlib ends the process on a lost display."""

    def __init__(self, case):
        self.case = case
        self.cleanups = []

    def addCleanup(self, function, *args):
        self.cleanups.append((function, args))

    def close(self):
        while self.cleanups:
            function, args = self.cleanups.pop()
            function(*args)

    def __getattr__(self, name):
        return getattr(self.case, name)


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xwininfo") and x11(), "needs Xvfb, xwininfo and XTest")
class WholeRoadTest(unittest.TestCase):
    def wait(self, what, ready, seconds=120):
        deadline = time.monotonic() + seconds
        while True:
            value = ready()
            if value:
                return value
            if self.script.poll() is not None:
                self.fail("scripts/online ended before %s:\n%s" % (what, self.out.text()[-6000:]))
            self.assertLess(time.monotonic(), deadline, "%s never came:\n%s\n%s" % (
                what, self.out.text()[-4000:], "".join("--- %s\n%s\n" % (n, "".join(l.all[-60:]))
                                                     for n, l in self.logs.items())))
            time.sleep(0.2)

    def line(self, word):
        for line in self.out.all:
            if line.startswith(word + " "):
                return line.split(None, 1)[1].strip()
        return None

    def server_log(self, name):
        return read_all(os.path.join(self.servers, name))

    def launch(self, account, tag):
        """Wendrop on the player's display: its terms, the login, the first server and Play, until
        the script names the client it started. Gives the client's pid."""
        lib, xtst = x11()
        display = self.wait("the X server of " + account, lambda: self.line("DISPLAY" + tag))
        home = self.wait("the home of " + account, lambda: self.line("HOME" + tag))
        self.homes[account] = home
        dpy = lib.XOpenDisplay(display.encode())
        self.assertTrue(dpy)
        try:
            terms = self.wait("the terms", lambda: window_geometry(display, TERMS_TITLE))
            time.sleep(0.5)
            ax, ay, aw, ah = in_dialog(terms, AGREE)
            click(lib, xtst, dpy, ax + aw // 2, ay + ah // 2)
            login = self.wait("the login dialog", lambda: window_geometry(display, LOGIN_TITLE))
            wendrop_log = lambda: read_all(os.path.join(home, "logs", "Wendrop*"))
            self.wait("the connection", lambda: "connected calling callback" in wendrop_log())
            time.sleep(1.0)
            xtst.XTestFakeMotionEvent(dpy, -1, login[0] + login[2] // 2, login[1] + 20, 0)
            lib.XFlush(dpy)
            time.sleep(0.3)
            polls = self.server_log("auth_server.txt").count("POLL")
            type_text(lib, xtst, dpy, "%s\t%s\n" % (account, PASSWORDS[account]))
            sx, sy, sw, sh = self.wait("the server list", lambda: window_geometry(display, SERVERS_TITLE))
            self.wait("the realm's servers", lambda: self.server_log("auth_server.txt").count("POLL") > polls)
            time.sleep(1.5)
            # The first row ("Front A"), then Play; again while no client came (a loaded
            # machine can lose a click on a window still being drawn).
            lx, ly, lw = sx + 313 * sw // 452, sy + 30 * sh // 276, 124 * sw // 452
            for attempt in range(3):
                click(lib, xtst, dpy, lx + lw // 3, ly + 7)
                time.sleep(1.0)
                click(lib, xtst, dpy, sx + (395 + 25) * sw // 452, sy + (255 + 7) * sh // 276)
                deadline = time.monotonic() + 40
                while not self.line("VY7" + tag) and time.monotonic() < deadline and self.script.poll() is None:
                    time.sleep(0.2)
                if self.line("VY7" + tag):
                    break
            self.assertNotIn(PASSWORDS[account], wendrop_log())
        finally:
            lib.XCloseDisplay(dpy)
        pid = int(self.wait("the client of " + account, lambda: self.line("VY7" + tag)).split()[1])
        self.logs[account] = HomeLog(home)
        return display, pid

    def sortie(self, account, display, pid, name):
        """From the lobby page into the world: persona, brigade, mission, vehicle, spawn."""
        log = self.logs[account]
        hands = Deferred(self)
        self.hands[account] = hands
        player = Player(hands, display, Pid(pid), log)
        self.players[account] = player
        player.wait("the lobby page of " + account, lambda: log.has("persona page: Pick a persona."), 240)
        player.click(PERSONA_ROW, lambda: log.has("persona page: Pick a brigade of Germany"), "the persona")
        player.click(BRIGADE_ROW, lambda: log.has("persona page: Pick a mission of Brigade 60"), "the brigade")
        player.click(MISSION_ROW, lambda: log.has("persona page: Pick a vehicle at"), "the mission")
        player.click(VEHICLE_ROW, lambda: log.has("persona page: Vehicle reserved:"), "the vehicle")
        relay = lambda: self.server_log("relay_host.txt")
        player.click(SPAWN_BUTTON, lambda: ("%s SPAWNREQ" % name) in relay(), "the spawn request")
        player.wait("the vehicle of " + account, lambda: ("RELAY %s GRANTED" % name) in relay(), 120)
        player.wait("the world of " + account, lambda: log.has("CONSOLE: in the world"), 120)

    def test_two_players_log_in_through_wendrop_meet_on_a_server_chat_and_quit(self):
        self.homes, self.logs, self.players, self.hands = {}, {}, {}, {}
        folder = tempfile.mkdtemp(prefix="vy7road_")
        self.addCleanup(shutil.rmtree, folder, True)
        machine = os.path.join(folder, "machine-id")
        with open(machine, "w") as f:
            f.write("0123456789abcdef0123456789abcdef\n")
        argv = [os.path.join(ROOT, "scripts", "online"), "--headless", "--players", "2", "--build",
                os.environ["VY7_BUILD_DIR"], "--password-alpha", PASSWORDS["alpha"], "--password-bravo",
                PASSWORDS["bravo"], "--client-arg=-log", "--client-arg=1", "--host-arg=--machine-id-file=" + machine]
        # The clients read no pixels of their own and the pages' clicks scale with the window: a
        # small one, at most 20 frames a second, leaves the processors to the rest of the run.
        argv += ["--client-arg=" + a for a in CLIENT_WINDOW]
        argv += ["--host-arg=" + a for a in HOST_ARGS]
        # Alpha speaks a tone into his microphone; bravo's is silent (no file), and his speaker
        # is what he hears. Both speak without the transmit key.
        tone, quiet = os.path.join(folder, "tone.wav"), os.path.join(folder, "none.wav")
        write_tone(tone, 440.0, 60.0)
        heard = {a: os.path.join(folder, "%s-speaker.wav" % a) for a in ("alpha", "bravo")}
        argv += ["--null-audio", tone + "," + heard["alpha"], "--null-audio", quiet + "," + heard["bravo"]]
        self.script = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True,
                                       env=dict(os.environ, VY7_MACHINE_ID_FILE=machine, VY7_VOICE_MODE="continuous",
                                                VY7_MIN_FRAME_MS=STARTED_MIN_FRAME_MS))
        self.out = Lines(self.script.stdout)
        try:
            logs = self.wait("the servers' logs", lambda: self.line("LOGS"))
            self.servers = logs
            if not os.environ.get("VY7_ROAD_KEEP"):  # the homes and logs, for a look at a failure
                self.addCleanup(shutil.rmtree, os.path.dirname(logs), True)

            # One after the other, so each player's events come in one order.
            display_a, pid_a = self.launch("alpha", "")
            self.sortie("alpha", display_a, pid_a, "A")
            display_b, pid_b = self.launch("bravo", "2")
            self.sortie("bravo", display_b, pid_b, "B")
            auth = self.server_log("auth_server.txt")
            for account in ("alpha", "bravo"):
                self.assertIn("LOGIN %s ok" % account, auth)
            self.assertEqual(auth.count("LAUNCH arena=1"), 2, auth)
            with open(os.path.join(os.path.dirname(logs), "otp.txt")) as f:
                issued = [line.split() for line in f]
            self.assertEqual(len(issued), 2, issued)
            relay = self.server_log("relay_host.txt")
            for (port, word), name in zip(issued, "AB"):
                self.assertIn("%s HELLO map 1 login=%s " % (name, word), relay)
            self.assertNotIn("REFUSED", relay)

            # Each sees the other's tank join by his callsign.
            for me, other in (("alpha", "bravo"), ("bravo", "alpha")):
                rx = re.compile(r"Vehicle index %d %s of type DeV02 joins" % (INDEX[other], other))
                self.players[me].wait("%s sees %s" % (me, other),
                                      lambda: any(rx.search(l) for l in self.logs[me].all), 120)

            # Each client joined the channel its controller gave it on the voice server, and
            # alpha's voice goes through it to bravo.
            voice = lambda: self.server_log("voice_server.txt")
            def joined():
                return {re.search(r"session=(\d+)", l).group(1) for l in voice().splitlines()
                        if l.startswith("RECV UserUpdate") and "channel_id=9" in l and "session=" in l}
            self.wait("both in the voice channel", lambda: len(joined()) >= 2, 120)
            keyed = self.wait("bravo's voice session", lambda: re.findall(r"^KEYED (\d+)$", voice(), re.M)[1:])
            spoken = lambda: len(re.findall(r"^VOICE from=1 ", voice().split("KEYED %s" % keyed[0], 1)[-1], re.M))
            self.wait("alpha's voice while bravo listens", lambda: spoken() > 150, 120)

            # Alpha's line goes through his chat host and the relay to bravo's.
            a = self.players["alpha"]
            act_until(self, Pid(pid_a), self.logs["alpha"], lambda: a.key(XK_RETURN),
                      lambda: self.logs["alpha"].has("CONSOLE: chat: typing"), "alpha's chat field")
            a.type(CHAT)
            a.key(XK_RETURN)
            self.wait("alpha's line at the relay", lambda: ("RELAY A CHAT text=%s to=B" % CHAT) in
                      self.server_log("relay_host.txt"))
            self.wait("the line at bravo's chat host", lambda: "B DONE cline" in self.server_log("relay_host.txt"))

            # Alpha's password once more, and one never handed out: the host refuses both and
            # the client's page says so.
            host_port, word = issued[0]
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
                          lambda: ("REFUSED map" in self.server_log("relay_host.txt")
                                   and (" %s result=" % why) in self.server_log("relay_host.txt")))
                self.assertNotIn(password, run.stderr)

            # The players quit, as the desktop closes a window; the script ends with every
            # program's 0.
            for hands in self.hands.values():
                hands.close()
            for pid in (pid_a, pid_b):
                os.kill(pid, signal.SIGTERM)
            self.script.wait(timeout=180)
        finally:
            for hands in self.hands.values():
                hands.close()
            if self.script.poll() is None:
                self.script.send_signal(signal.SIGTERM)
                try:
                    self.script.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    self.script.kill()
                    self.script.wait()
        self.assertEqual(self.script.returncode, 0, self.out.text()[-6000:])
        self.assertIn("EXIT wendrop=0,0 vy7=0,0", self.out.text())
        # Bravo's speaker played alpha's tone: its loudest second is the tone's frequency, well
        # above another.
        rate, samples = read_float_wav(heard["bravo"])
        loudest, best = [], 0.0
        for start in range(0, max(1, len(samples) - rate), rate // 2):
            chunk = samples[start:start + rate]
            energy = sum(x * x for x in chunk)
            if energy > best:
                best, loudest = energy, chunk
        self.assertGreater(best / max(1, len(loudest)), 1e-5, "bravo's speaker stayed silent")
        self.assertGreater(power(loudest, rate, 440.0), 20 * power(loudest, rate, 1000.0),
                           "no 440 Hz tone in bravo's speaker")
        # Bravo's client took alpha's line into its chat.
        self.assertTrue(any(re.search(r"chat: .*alpha.*%s" % CHAT, l) for l in self.logs["bravo"].all),
                        "".join(l for l in self.logs["bravo"].all if "chat" in l)[-3000:])
        for account, home in self.homes.items():
            self.assertTrue(os.path.isfile(os.path.join(home, "data", "MorvZoduve", "zararu.xml")),
                            "no preferences of %s saved" % account)
            found = [os.path.join(d, "lg.dat") for d, _, files in os.walk(home) if "lg.dat" in files]
            self.assertEqual(len(found), 1, found)
            history = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "peers", "login_history.py"),
                                      "read", found[0]], capture_output=True, text=True, check=True).stdout
            self.assertIn("account=%s " % account, history)
            for password in PASSWORDS.values():
                self.assertNotIn(password, read_all(os.path.join(home, "logs", "Wendrop*")))

        # The servers' transcripts: the relay's events player by player, and the logins and
        # launches of the authentication server.
        with open(os.path.join(logs, "relay_transcript.txt")) as f:
            got = [l.rstrip("\n") for l in f]
        got += ["AUTH " + l.strip() for l in self.server_log("auth_server.txt").splitlines()
                if l.startswith(("LOGIN ", "LAUNCH "))]
        if os.environ.get("VY7_WRITE_GOLDEN"):  # after a reviewed change of the traffic
            with open(GOLDEN, "w") as f:
                f.write("\n".join(got) + "\n")
        with open(GOLDEN) as f:
            golden = f.read().splitlines()
        self.assertEqual(by_player(got), by_player(golden))

    def test_the_readmes_online_road_works_on_a_fresh_clone(self):
        """The README's commands for the online road, as written (headless, as a test must), in a
        fresh clone whose build is this one: the last, the two players' road, runs; each player's
        Wendrop comes up with the terms' text, and after Agree its login finds the realm's
        authentication server; closing the logins ends everything with 0."""
        with open(os.path.join(ROOT, "README.md")) as f:
            text = f.read()
        section = text.split("### Playing online against the project's test servers", 1)
        self.assertEqual(len(section), 2, "the README has no online road")
        section = re.split(r"\n#+ ", section[1], 1)[0]
        commands = [l.strip() for l in section.splitlines() if l.startswith("    ") and l.strip()]
        self.assertEqual(commands[:1], ["scripts/online"], commands)
        self.assertEqual(commands[-1], "scripts/online --players 2", commands)
        if not shutil.which("git") or subprocess.run(["git", "-C", ROOT, "rev-parse"], capture_output=True).returncode:
            self.skipTest("the sources are no git checkout")
        folder = tempfile.mkdtemp(prefix="vy7clone_")
        self.addCleanup(shutil.rmtree, folder, True)
        clone = os.path.join(folder, "clone")
        subprocess.run(["git", "clone", "-q", "--shared", ROOT, clone], check=True, capture_output=True)
        # "Build first": the clone's build is this test's build.
        os.makedirs(os.path.join(clone, "build"))
        os.symlink(os.path.abspath(os.environ["VY7_BUILD_DIR"]), os.path.join(clone, "build", "ci"))

        self.logs = {}
        self.script = subprocess.Popen(shlex.split(commands[-1]) + ["--headless"], cwd=clone,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True)
        self.out = Lines(self.script.stdout)
        lib, xtst = x11()
        lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        displays = []
        try:
            self.assertEqual(self.wait("the build", lambda: self.line("BUILD")), os.path.join(clone, "build", "ci"))
            for account in ("alpha", "bravo"):
                self.assertRegex(self.wait("the accounts", lambda: self.line("ACCOUNT %s" % account)),
                                 r"^%s password \S+$" % account)
            logs = self.wait("the servers' logs", lambda: self.line("LOGS"))
            self.addCleanup(shutil.rmtree, os.path.dirname(logs), True)
            self.assertRegex(self.wait("the voice server", lambda: self.line("VOICE")), r"^127\.0\.0\.1:\d+$")
            for tag in ("", "2"):
                display = self.wait("the X server", lambda: self.line("DISPLAY" + tag))
                home = self.wait("the home", lambda: self.line("HOME" + tag))
                dpy = lib.XOpenDisplay(display.encode())
                self.assertTrue(dpy)
                displays.append(dpy)

                # The terms' words over the terms skin, not an empty view.
                terms = self.wait("the terms", lambda: window_geometry(display, TERMS_TITLE))
                view = in_dialog(terms, TEXT)

                def written():
                    rows = grab(lib, dpy, terms)
                    if rows is None:
                        return False
                    tx, ty = view[0] - terms[0], view[1] - terms[1]
                    ink = sum(1 for j in range(ty + 4, ty + view[3] - 4) for i in range(tx + 4, tx + view[2] - 24)
                              if sum(rows[j][i]) < 200)
                    return ink > 300 and near(rows[30][30], tos_skin(30))
                self.wait("the terms' text", written, 60)
                ax, ay, aw, ah = in_dialog(terms, AGREE)
                click(lib, xtst, dpy, ax + aw // 2, ay + ah // 2)
                login = self.wait("the login dialog", lambda: window_geometry(display, LOGIN_TITLE))
                wendrop_log = lambda: read_all(os.path.join(home, "logs", "Wendrop*"))
                self.wait("the authentication server", lambda: "connected calling callback" in wendrop_log())
                self.assertNotIn("Unable to locate the authentication server", wendrop_log())
                # The player closes the login (Escape): his Wendrop ends.
                time.sleep(1.0)
                xtst.XTestFakeMotionEvent(dpy, -1, login[0] + login[2] // 2, login[1] + 20, 0)
                lib.XFlush(dpy)
                time.sleep(0.3)
                escape = lib.XKeysymToKeycode(dpy, 0xFF1B)
                xtst.XTestFakeKeyEvent(dpy, escape, 1, 0)
                xtst.XTestFakeKeyEvent(dpy, escape, 0, 0)
                lib.XFlush(dpy)
                self.wait("Wendrop's end", lambda: self.line("WENDROP%s ended" % tag), 60)
            # The display goes before its server does: Xlib ends the process on a lost one.
            while displays:
                lib.XCloseDisplay(displays.pop())
            self.script.wait(timeout=120)
        finally:
            while displays:
                lib.XCloseDisplay(displays.pop())
            if self.script.poll() is None:
                self.script.send_signal(signal.SIGTERM)
                try:
                    self.script.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    self.script.kill()
                    self.script.wait()
        self.assertEqual(self.script.returncode, 0, self.out.text()[-4000:])
        self.assertIn("EXIT wendrop=0,0 vy7=none,none", self.out.text())
        self.assertEqual(read_all(os.path.join(logs, "auth_server.txt")).count("ACCEPT"), 2)

if __name__ == "__main__":
    unittest.main()
