"""An online sortie as a player plays it, through the sample interface's pages and the player's
pointer and keys only: the offline page's "Play online" button, name and password typed into the
login page, a click on the authentication server's arena, then persona, brigade, mission and
vehicle picked from the lobby's lists and the spawn button pressed; in the world the client sends
its own state, sees the host's vehicle join and move, takes the host's hit, fires its gun and
is rearmed at the host's supply point beside it (a server-tracked mobile spawn point), and the exit key ends
the sortie; the page it comes back to logs the player out. What both peers received, message by
message with their fields, equals the golden transcript. A refused spawn leaves the player on the
lobby page with the host's text; the world host's connection dropping mid-sortie brings the
player back to a page that says so, and the client still logs out cleanly. No function the road
runs reaches a stand-in (the harness fails any test whose client logs one)."""
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from test_lobby import stop
from vy7run import Lines, PrivateX, act_until, start_vy7
from xlib import window_geometry, x11

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", "sortieOnline.txt")
USER = "pilot"
PASSWORD = "Sesame-4711"
MACHINE_APP_ID = "vy7.vehicle-request.machine"
# DeV02 of the generated sample set: variant 1, class 3 (tank), category 2 (ground), country 4,
# and its key bytes in record order.
SAMPLE_TYPE = 0x04020301
TYPE_BYTES = "01030204"
AMMO = "ap75:0:0.075:6.8:792:0"  # the round of the host's hit
OWN = 3  # the vehicle index the peer grants
OTHER = 20
REFUSAL_VALUE, REFUSAL_TEXT = 7, "The depot is closed"
# The client takes the whole screen; the road reads no pixels and its clicks scale with the
# window, so a small screen of the pages' shape spares the software rasterizer.
SCREEN = (512, 384)

XK_RETURN, XK_E, XK_2, XK_R, XK_SPACE = 0xFF0D, ord("e"), ord("2"), ord("r"), 0x20
SPAWNED_AT = re.compile(r"Spawn Position: x=(-?[\d.]+), y=(-?[\d.]+), z=(-?[\d.]+)")
REARMED = re.compile(r"Rearmed (\d+) belts: rounds (\d+) -> (\d+) of (\d+)")
ROUND_ENDED = re.compile(r"WEAP (ammo0[01]|ap75)\(\d+\) (timed out after|_KillAmmo)")

# Page places (the interface's 1024 x 768 frame, x from the left, y from the top) of what the
# player clicks: the centre of buttons, a point inside the first row of lists.
PLAY_ONLINE = (312, 448)
ARENA_ROW = (400, 342)
PERSONA_ROW, BRIGADE_ROW, MISSION_ROW, VEHICLE_ROW = (139, 134), (385, 134), (631, 134), (877, 134)
SPAWN_BUTTON = (877, 384)
LOG_OUT = (720, 324)


def peer(args, stdin=subprocess.PIPE):
    return subprocess.Popen([sys.executable, os.path.join(PEERS, args[0])] + args[1:], stdin=stdin,
                            stdout=subprocess.PIPE, text=True)


def tell(process, line):
    process.stdin.write(line + "\n")
    process.stdin.flush()


# What varies from run to run and machine to machine: the own state's motion and report
# numbers, serials the transport draws, hex dumps of payloads, ports and connection numbers.
NORMALISE = [
    (re.compile(r"pos=(-?\d+),(-?\d+),(-?\d+) vel=\S+ acc=\S+ spin=\S+ ang=\S+"), "pos=*"),
    (re.compile(r"values=\d+,"), "values=*,"),
    (re.compile(r"^(HELLO \w+) \d+ "), r"\1 "),
    (re.compile(r" serial=\d+ bits="), " serial=* bits="),
    (re.compile(r"^JOIN [0-9a-f]+$"), "JOIN"),
    (re.compile(r" halves=[0-9a-f]+"), ""),
]
# Lines of the peers that are messages (the rest are connections and hex dumps); "DONE" marks
# where the host sent what the test ordered.
MESSAGE = re.compile(r"^(LOGIN|POLL|JOIN|HELLO|PERSONALISTREQ|PERSONASEL|BRIGADESEL|BRIGADELISTREQ|BRIGADES|"
                     r"MISSIONLISTREQ|DETAILREQ|WEPLISTREQ|RESERVE|POSTACCEPT|SPAWNREQ|SPAWNREFUSED|SPAWNED|"
                     r"VEHREQ|GRANTED|UPDATE|EXIT|HIT|DAMAGE|KILL|INSTSEL|DONE)\b")


def transcript(*streams):
    """The peers' message lines in the order each logged them, normalised, each run of equal
    lines kept once (how many own-state reports fall between two orders depends on the machine)."""
    out = []
    for name, lines in streams:
        for line in lines:
            line = line.rstrip("\n")
            if not MESSAGE.match(line):
                continue
            for rx, to in NORMALISE:
                line = rx.sub(to, line)
            line = "%s: %s" % (name, line)
            if not out or out[-1] != line:
                out.append(line)
    return out


def tail(lines, size=8000):
    """The end of the client's log without the voice client's idle lines."""
    return "".join(l for l in lines.all if "fromControllerUnsolicited" not in l)[-size:]


class Player:
    """The player's hands: keys and pointer through XTest on the client's private X server."""

    def __init__(self, case, display, proc, log):
        self.case, self.proc, self.log = case, proc, log
        self.lib, self.xtst = x11()
        word, num = ctypes.c_ulong, ctypes.c_int
        self.lib.XQueryPointer.argtypes = [ctypes.c_void_p, word, ctypes.POINTER(word), ctypes.POINTER(word),
                                           ctypes.POINTER(num), ctypes.POINTER(num), ctypes.POINTER(num),
                                           ctypes.POINTER(num), ctypes.POINTER(ctypes.c_uint)]
        self.xtst.XTestFakeRelativeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                           ctypes.c_ulong]
        self.display = display
        self.dpy = self.lib.XOpenDisplay(display.encode())
        case.assertTrue(self.dpy)
        case.addCleanup(self.lib.XCloseDisplay, self.dpy)

    def key(self, sym, hold=0.15):
        code = self.lib.XKeysymToKeycode(self.dpy, sym)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.lib.XFlush(self.dpy)
        time.sleep(hold)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.lib.XFlush(self.dpy)
        time.sleep(0.1)

    def key_until(self, sym, done, what, tries=5):
        """Presses the key until done() holds: on a loaded machine a press can go unseen."""
        for _ in range(tries):
            self.key(sym)
            deadline = time.monotonic() + 20
            while not done() and time.monotonic() < deadline:
                time.sleep(0.1)
            if done():
                return
        self.wait(what, done, 1)

    def hold(self, sym, done, what, limit=120):
        """Holds the key down until done() holds."""
        code = self.lib.XKeysymToKeycode(self.dpy, sym)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.lib.XFlush(self.dpy)
        try:
            self.wait(what, done, limit)
        finally:
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
            self.lib.XFlush(self.dpy)

    def type(self, text):
        for ch in text:
            if ch.isupper():
                shift = self.lib.XKeysymToKeycode(self.dpy, 0xFFE1)
                self.xtst.XTestFakeKeyEvent(self.dpy, shift, 1, 0)
                self.key(ord(ch.lower()))
                self.xtst.XTestFakeKeyEvent(self.dpy, shift, 0, 0)
                self.lib.XFlush(self.dpy)
            else:
                self.key(ord(ch) if ch != "-" else 0x2D)

    def wait(self, what, ready, limit=180):
        deadline = time.monotonic() + limit
        while not ready():
            self.case.assertIsNone(self.proc.poll(), "%s: the client ended\n%s" % (what, tail(self.log)))
            self.case.assertLess(time.monotonic(), deadline, "%s never came:\n%s" % (what, tail(self.log)))
            time.sleep(0.1)

    def click(self, place, done, what):
        """Moves the pointer to a page place and clicks until done() holds. The client may hold
        the pointer and follow its relative motion, as a mouse moves it; on a loaded machine the
        motion can reach it after the click, so a click that changed nothing is made again."""
        geometry = window_geometry(self.display, "ZaraRU") or (0, 0) + SCREEN
        x = int(geometry[0] + place[0] * geometry[2] / 1024)
        y = int(geometry[1] + place[1] * geometry[3] / 768)
        tries = []

        def move_and_click():
            tries.append(1)
            at = [ctypes.c_ulong(), ctypes.c_ulong()] + [ctypes.c_int() for _ in range(4)] + [ctypes.c_uint()]
            self.lib.XQueryPointer(self.dpy, self.lib.XDefaultRootWindow(self.dpy), *[ctypes.byref(v) for v in at])
            self.xtst.XTestFakeRelativeMotionEvent(self.dpy, x - at[2].value, y - at[3].value, 0)
            self.lib.XFlush(self.dpy)
            time.sleep(0.5 + len(tries) - 1)  # each try gives the motion longer to arrive
            self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
            self.lib.XFlush(self.dpy)
            time.sleep(0.15)
            self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
            self.lib.XFlush(self.dpy)

        act_until(self.case, self.proc, self.log, move_and_click, done, what, each=30, tries=6)


def one_burst(lines):
    """The gunner's cannon fires a shot at a time: each shot's trigger report (pressed, then
    released) comes once for every shot fired while the key is held, as many as the machine's
    speed gives before the third round ends. The transcript keeps the first pair of a run of them."""
    out = []
    for line in lines:
        if len(out) >= 2 and " fire=0x2 " in out[-2] and " fire=0x0 " in out[-1] \
                and line in (out[-2], out[-1]):
            continue
        out.append(line)
    return out


@unittest.skipUnless(shutil.which("Xvfb") and x11(), "needs Xvfb and XTest")
class SortieOnlineTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vy7sortie_")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.machine = os.path.join(self.folder, "machine-id")
        with open(self.machine, "w") as f:
            f.write("0123456789abcdef0123456789abcdef\n")

    def start(self, host_args=(), env=None):
        """The two peers, a private X server and the client on the sample data."""
        self.host = peer(["gamehost.py", "--lifetime", "280", "--lobby", "--spawn-road",
                          "--mission-origin", "1:48:16", "--mission-target", "1:48:16",
                          "--weapon-types", "%#x" % SAMPLE_TYPE, "--personas", "102:4:2:60", "--brigades", "60,61",
                          "--grant-station", "0", "--ammo", AMMO, "--machine-id-file", self.machine,
                          "--machine-app-id", MACHINE_APP_ID,
                          "--transcript", os.path.join(self.folder, "vehicles.txt")] + list(host_args))
        self.addCleanup(stop, self.host)
        self.addCleanup(self.quit_host)
        self.seen = Lines(self.host.stdout)
        ports = self.seen.wait_for(lambda l: l.startswith("PORTS"), 30)
        self.assertIsNotNone(ports, self.seen.text())
        self.auth = peer(["auth_server.py", "--lifetime", "280", "--password", PASSWORD, "--servers", "Tunis:12:3:40",
                          "--game-port", ports.split()[1]], stdin=None)
        self.addCleanup(stop, self.auth)
        self.auth_seen = Lines(self.auth.stdout)
        port = self.auth_seen.wait_for(lambda l: l.startswith("PORT"), 30)
        self.assertIsNotNone(port, self.auth_seen.text())
        self.x = PrivateX("%dx%dx24" % SCREEN)
        self.addCleanup(self.x.close)
        args = ["-log", "1", "-authserver", "127.0.0.1", "-authserverport", port.split()[1]]
        # The input trace shows each key's function as it reaches the game.
        env = dict({"DISPLAY": self.x.display, "VY7_MACHINE_ID_FILE": self.machine, "VY7_INPUT_TRACE": "1"},
                   **(env or {}))
        self.proc, self.home = start_vy7(args, extra_env=env)
        self.addCleanup(stop, self.proc)
        self.log = Lines(self.proc.stderr)
        if os.environ.get("VY7_SORTIE_LOG"):  # the whole client log, for a look at a failure
            self.addCleanup(self.keep_log, os.environ["VY7_SORTIE_LOG"])
        self.player = Player(self, self.x.display, self.proc, self.log)

    def keep_log(self, path):
        with open(path, "w") as f:
            f.write(self.log.text())
        with open(path + ".host", "w") as f:
            f.write(self.seen.text() + "".join(self.auth_seen.all))

    def quit_host(self):
        try:
            tell(self.host, "quit")
        except (OSError, ValueError):
            pass

    def logged(self, text):
        return lambda: any(text in line for line in self.log.all)

    def host_logged(self, prefix):
        return lambda: any(line.startswith(prefix) for line in self.seen.all)

    def order(self, command):
        count = sum(1 for l in self.seen.all if l.startswith("DONE"))
        tell(self.host, command)
        self.player.wait(command, lambda: sum(1 for l in self.seen.all if l.startswith("DONE")) > count, 30)

    def next_report(self):
        """Waits for the own state's next report at the peer."""
        count = sum(1 for l in self.seen.all if l.startswith("UPDATE index=%d " % OWN))
        self.player.wait("the own state's report",
                         lambda: sum(1 for l in self.seen.all if l.startswith("UPDATE index=%d " % OWN)) > count, 60)

    def log_in_and_reserve(self):
        """From the offline page to a reserved vehicle on the lobby page."""
        p = self.player
        p.wait("the offline page", self.logged("Loaded UIXML offline.uixml"))
        p.click(PLAY_ONLINE, self.logged("login page: Type your name"), "the login page")
        p.type(USER)
        p.key(XK_RETURN)
        # The focus moves with the page's next frame: the password waits for it.
        p.wait("the password field", self.logged("login page: Now your password"))
        p.type(PASSWORD)
        p.key(XK_RETURN)
        p.wait("the arena list", self.logged("login page: Pick an arena: 1"))
        p.click(ARENA_ROW, self.logged("login page: Joining Tunis"), "the arena")
        p.wait("the persona list", self.logged("persona page: Pick a persona."))
        p.click(PERSONA_ROW, self.logged("persona page: Pick a brigade of Germany"), "the persona")
        p.click(BRIGADE_ROW, self.logged("persona page: Pick a mission of Brigade 60"), "the brigade")
        p.click(MISSION_ROW, self.logged("persona page: Pick a vehicle at"), "the mission")
        p.click(VEHICLE_ROW, self.logged("persona page: Vehicle reserved: 9001"), "the vehicle")

    def spawn(self):
        count = len([l for l in self.seen.all if l.startswith("SPAWNREQ")])
        self.player.click(SPAWN_BUTTON, lambda: len([l for l in self.seen.all if l.startswith("SPAWNREQ")]) > count,
                          "the spawn request")

    def in_the_world(self):
        self.player.wait("the vehicle grant", self.host_logged("GRANTED"))
        self.player.wait("the world", self.logged("CONSOLE: in the world"))
        # The first report is the full one; the second is the first of the steady ones, which go
        # on however slowly the host takes its next order: the orders come after it.
        self.next_report()
        self.next_report()

    def log_out(self):
        p = self.player
        p.click(LOG_OUT, lambda: self.proc.poll() is not None, "the log out")
        self.proc.wait(timeout=120)
        self.log.wait_for(lambda line: False, 5)
        self.assertEqual(self.proc.returncode, 0, tail(self.log))

    def fire_and_rearm(self):
        """The gunner fires, and the host's supply point where the tank stands gives the rounds back."""
        p = self.player
        p.key_until(XK_2, self.logged("Player in crew position 1"), "the gunner's position")
        p.key_until(XK_R, self.logged("Input function cycleammo 1"), "the next belt")
        fired = lambda: sum(1 for l in self.log.all if ROUND_ENDED.search(l))  # noqa: E731
        p.hold(XK_SPACE, lambda: fired() >= 3, "three rounds fired")
        # The reports carry the trigger a while after its release: the next order waits until they don't.
        held = len(self.seen.all)
        p.wait("the trigger's release in the reports", lambda: any(
            l.startswith("UPDATE index=%d " % OWN) and " fire=0x0 " in l for l in self.seen.all[held:]), 60)
        self.assertFalse(any(REARMED.search(l) for l in self.log.all), "rearmed before any supply point")
        x, y, z = SPAWNED_AT.search(self.log.text()).groups()
        self.order("supply cell %s %s %s 4" % (x, y, z))
        p.wait("the rearm", lambda: any(REARMED.search(l) for l in self.log.all), 120)
        belts, before, after, full = (int(v) for v in next(REARMED.search(l) for l in self.log.all
                                                           if REARMED.search(l)).groups())
        self.assertGreater(belts, 0)
        self.assertLess(before, full, "rounds were fired")
        self.assertGreater(after, before)
        self.assertLessEqual(after, full)
        self.next_report()

    def test_the_sortie_from_the_login_to_the_log_out(self):
        self.start()
        self.log_in_and_reserve()
        self.spawn()
        self.in_the_world()
        # The world's terrain came with the login to the game host, through the world script of
        # online play (no setting names it).
        text = self.log.text()
        self.assertLess(text.find("login page: Joining Tunis"), text.find("Online play: the world's terrain started"))
        # The host's vehicle joins beside the spawn point and moves with the next update.
        # Each order is followed by an own-state report, so the transcript's order is the road's.
        self.order("wbase cell 43200 16000 380")
        self.next_report()
        self.order("wupdate cell index=%d/stamp=1/x=20/name=p%d/type=%s" % (OTHER, OTHER, TYPE_BYTES))
        self.player.wait("the other vehicle", self.logged("Vehicle index %d p%d of type DeV02 joins" % (OTHER, OTHER)))
        # An update five seconds or more after the last is logged as it reaches the vehicle.
        time.sleep(6)
        self.order("wupdate cell index=%d/flags=0x80/stamp=2/x=30" % OTHER)
        self.player.wait("the other vehicle's move",
                         self.logged("Vehicle index %d p%d, delta time between updates" % (OTHER, OTHER)))
        self.next_report()
        # The host's hit on the own vehicle, by the other.
        self.order("hosthit cell %d %d 0:2:1500" % (OWN, OTHER))
        self.player.wait("the hit", self.logged("WEAP COMM Received hit message from host, vehicle index = %d" % OWN))
        self.next_report()
        self.fire_and_rearm()
        # The exit key ends the sortie; the page after it logs the player out.
        self.player.key(XK_E, hold=0.5)
        self.player.wait("the exit", self.host_logged("EXIT"), 60)
        self.player.wait("the page after the sortie", self.logged("mission page: Back from the sortie."))
        self.log_out()
        text = self.log.text()
        self.assertNotIn("JS ERROR", text)
        self.assertNotIn(PASSWORD, text)
        self.quit_host()
        self.host.wait(timeout=60)
        got = one_burst(transcript(("auth", self.auth_seen.all), ("host", self.seen.all)))
        if os.environ.get("VY7_WRITE_GOLDEN"):  # after a reviewed change of the traffic
            with open(GOLDEN, "w") as f:
                f.write("\n".join(got) + "\n")
        with open(GOLDEN) as f:
            self.assertEqual(got, f.read().splitlines())

    def test_a_refused_spawn_stays_on_the_page_and_a_dropped_host_brings_the_page_back(self):
        self.start(["--refuse-spawn", "%d:%s" % (REFUSAL_VALUE, REFUSAL_TEXT.replace(" ", "%20"))])
        self.log_in_and_reserve()
        self.spawn()
        # The host refuses: its text on the lobby page, the player still there.
        self.player.wait("the refusal", self.host_logged("SPAWNREFUSED"))
        self.player.wait("the refusal on the page",
                         self.logged("persona page: The host refused the spawn: The depot has no vehicle of that kind left"))
        time.sleep(2)
        text = self.log.text()
        self.assertNotIn("CONSOLE: in the world", text)
        self.assertNotIn("spawn screen", text)
        self.assertIsNone(self.proc.poll())

        # Asked again, the host lets the player in; then the world host's connection drops.
        tell(self.host, "refuse off")
        self.player.wait("the host's answer", lambda: "DONE refuse" in self.seen.text(), 30)
        self.spawn()
        self.in_the_world()
        self.order("gone cell")
        self.player.wait("the message", self.logged("net error: World host:"))
        self.assertTrue(self.logged("World host connection lost")(), tail(self.log))  # and in the log
        # The page names the host and says why, in words (the error number only in brackets).
        said = re.compile(r"mission page: World host: [a-z][a-z' ]+ \(\d+\)$")
        self.player.wait("the page after the sortie", lambda: any(said.search(l.rstrip()) for l in self.log.all))
        self.assertIsNone(self.proc.poll())
        self.log_out()
        text = self.log.text()
        self.assertNotIn("JS ERROR", text)
        # The host's own line reached the chat the page shows (its history goes to the log at the end).
        history = text[text.index("chat: history of"):]
        self.assertIn(REFUSAL_TEXT, history)


if __name__ == "__main__":
    unittest.main()
