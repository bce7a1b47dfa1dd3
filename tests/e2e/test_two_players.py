"""Two players meet: two clients, each on an X server and in a home of its own, take the lobby road
to the sample tank against the relaying host (tests/peers/relay_host.py), which shows each one's
reports to the other as world updates. Each client sees the other's tank join; B's greeting
reaches A's chat host as B's line. B's host spawns him 40 m ahead of A, turned half round, so
each one's gunner sees the other's tank ahead in his sight. A's gunner holds the trigger, his
rounds fly and B sees them fired: A's rounds strike the front of B's tank in A's world, A's client
reports the hit, the relay hands it to B as the host's, and B's client takes it on the component
of his hit map that A's round struck: A's gun is the tank's cannon, whose shell damages the part,
and the host knows its ammunition.
B's tank becomes a wreck (its ammunition cooking off, or as he leaves it with the exit key): his
death view gives way to the exit view, which takes him out, and the host keeps his wreck as a
tracked hulk, which A's world draws where the tank stood (A's sight read back: B's orange hull
before the hit, the hulk's burnt paint and none of the orange after). His page spawns him again,
his host holding the request until A's sight is read back; A, back in the commander's seat, turns
his turret with the mouse and B's copy of his tank turns it; B's second sortie starts clean: its
exit key takes him out at once and its end names no killer.
Then both come back as riflemen facing each other: A throws his hand grenade, whose ordnance
record goes by the relay to both, and it goes off in both worlds; A's round strikes a bone of B's
body in A's world, the relay hands the hit to B, and B's soldier takes it in that bone's zone.
Both clients end with 0, and the relay's transcript, player by player, equals the golden file."""
import math
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

from test_drawn_models import is_hull, pixel_at
from test_lobby import stop
from test_scene import read_bmp
from test_online_spawn import MACHINE_APP_ID, SAMPLE_TYPE, archive_dir, peer, quit_peer
from test_sortie import Player
from vy7run import Lines, PrivateX, start_vy7
from xlib import x11

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import gen_supercells  # noqa: E402  (the sample town's spawn pad)

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", "twoPlayers.txt")
# The sample tank's rounds: its cannon's armour-piercing shell and its machine gun's two belts.
AMMO = "ap75:0:0.075:6.8:792:0,ammo00:0:0.007:0.01:700:0,ammo01:1:0.008:0.02:701:0.5"
# UkV06 of the generated sample set, the rifleman: variant 1, class 7, infantry (4), country 1.
RIFLEMAN_TYPE = 0x01040701
INDEX = {"A": 3, "B": 4}
# A spawns on the sample town's spawn pad, facing north; B's host spawns him 40 m north of it,
# facing south: the two stand face to face (x, y, z in world metres, the heading in radians).
B_SPAWN = (gen_supercells.SPAWN_PAD[0], gen_supercells.SPAWN_PAD[1] + 40, float(gen_supercells.FLAT_HEIGHT), math.pi)
HANDLE = {"A": "alpha", "B": "bravo"}
XK_1, XK_2, XK_3, XK_E, XK_R, XK_S, XK_SPACE, XK_F12 = 0x31, 0x32, 0x33, 0x65, 0x72, 0x73, 0x20, 0xFFC9
ZONES = ("head", "torso", "arms", "legs")
SCREEN = (800, 600)
# The page a player comes back to online after his vehicle: on each visit it asks for the weapon
# list again and spawns the next vehicle of his list (the lobby road's pages keep the persona,
# brigade and mission); after the list, no more.
MISSION = r"""<?xml version="1.0" encoding="UTF-8"?>
<view id="mission" x="0" y="0" width="1024" height="768" onupdate="again()">
  <script>
  var stage = 0, frames = 0, want = "";
  function again() {
    var c = game.player.client;
    frames++;
    if (stage == 0) {
      stage = 1;
      if (typeof visits == "undefined") visits = 0;
      var wants = [%s];
      if (visits &gt;= wants.length) { say("mission page, no more sorties"); stage = 9; return; }
      want = wants[visits++];
      var t = c.currentmission ? c.currentmission.target : null;
      say("mission page again at " + (t ? t.name : "none") + (t ? " " + c.requestweaponlist(t) : ""));
      frames = 0;
    } else if (stage == 1) {
      var v = null;
      for (var i = 0; i &lt; c.spawnablevehicles.length; i++)
        if (c.spawnablevehicles[i].id == want) v = c.spawnablevehicles[i];
      if (!v &amp;&amp; frames &lt; 200) return;
      stage = 2;
      say("again vehicles " + c.spawnablevehicles.length + " " + want + (v ? " reserve " + c.reserveweapon(v) : ""));
      c.spawn(true, 0);
      say("spawn asked again");
    }
  }
  </script>
</view>
"""
# The riflemen's meeting: both spawn, A sees B and fires at him through his sights; his round
# strikes a bone box of B's body in A's world and B takes the hit.
RIFLEMEN_MEET = True
# Each player's sorties after his first: B takes his tank again, then both the rifleman.
AGAIN = {"A": ["UkV06"], "B": ["DeV02", "UkV06"]} if RIFLEMEN_MEET else {"A": [], "B": ["DeV02"]}
# A's rifle round striking a bone of B's body, in A's world.
BODY_STRIKE = re.compile(r"striking part (\d+) of .*\(%s\)" % HANDLE["B"])
# B's soldier taking a hit: the component (bone + 1), its zone and the damage.
SOLDIER_HIT = re.compile(r"Soldier hit on component (\d+): (\w+), damage ([0-9.]+)")
# A's hand grenade online: his ordnance record to the host, and a grenade's body on the physics
# world of a client (the host's record brings it back to him as to B).
GRENADE_SENT = re.compile(r"WEAP grenade36\(\d+\) ordnance record class (\d+) sent")
GRENADE_BODY = re.compile(r"WEAP grenade36\((\d+)\) thrown body fuse")
# The exit view, shown once the exit key has ended the vehicle: it takes the player out of the world.
EXIT = r"""<?xml version="1.0" encoding="UTF-8"?>
<view id="exitvehicle" x="312" y="352" width="400" height="64">
  <script>say("exit view"); game.despawn();</script>
</view>
"""
# The wreck a leaver leaves, made in A's world from the host's tracked hulk (its vehicle id is the
# client's own, below zero).
HULK_WRECK = re.compile(r"Vehicle index -\d+ .*is a wreck")
SHOT = re.compile(r"Screenshot written: (\S+)")


def is_burnt(p):
    """The wreck's plum-brown char (140, 36, 110 unlit), lit or in shade: red and blue well over
    green, red over blue."""
    r, g, b = p
    return r > 30 and r > 1.8 * g and b > 1.5 * g and r > b


# Each gunner looks ahead through his sight: the other's tank stands 40 m ahead, in this part of
# his view (fractions of the width and the height, from the top left).
WHERE_B_STANDS = (0.4, 0.6, 0.45, 0.62)


# A's round crossing a part of B's hit map, in A's world.
STRIKE = re.compile(r"striking external (\w+)\(\d+\) of .*\(%s\)" % HANDLE["B"])


def by_player(lines):
    """The transcript's lines of each player in their order: the two players' events interleave as
    the machine runs them, each one's own come in the order he played."""
    out = {}
    for line in lines:
        line = line.rstrip("\n")
        out.setdefault(line.split(" ", 1)[0], []).append(line)
    return out


@unittest.skipUnless(shutil.which("Xvfb") and x11(), "needs Xvfb and XTest")
class TwoPlayersTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vy7two_")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.machine = os.path.join(self.folder, "machine-id")
        with open(self.machine, "w") as f:
            f.write("0123456789abcdef0123456789abcdef\n")
        self.transcript = os.path.join(self.folder, "transcript.txt")

    def wait(self, lines, what, test, seconds=120):
        """The first line, kept or to come, that passes test: the lines of the other player's
        waits go by meanwhile."""
        deadline = time.monotonic() + seconds
        got = None
        while got is None and time.monotonic() < deadline:
            got = next((l for l in list(lines.all) if test(l)), None)
            if got is None:
                lines.wait_for(test, min(5, max(0.1, deadline - time.monotonic())))
        self.assertIsNotNone(got, "%s\nrelay:\n%s\nA:\n%s\nB:\n%s" % (
            what, self.seen.text()[-5000:], self.logs["A"].text()[-4000:] if "A" in self.logs else "",
            self.logs["B"].text()[-4000:] if "B" in self.logs else ""))
        return got

    def wait_count(self, lines, what, test, times, seconds=120):
        """Until times lines, kept or to come, pass test."""
        deadline = time.monotonic() + seconds
        count = lambda: sum(1 for l in list(lines.all) if test(l))
        while count() < times and time.monotonic() < deadline:
            lines.wait_for(test, min(5, max(0.1, deadline - time.monotonic())))
        self.assertGreaterEqual(count(), times, "%s\nrelay:\n%s\nA:\n%s\nB:\n%s" % (
            what, self.seen.text()[-5000:], self.logs["A"].text()[-4000:], self.logs["B"].text()[-4000:]))

    def keep_log(self, name, folder):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".log"), "w") as f:
            f.write(self.logs[name].text())
        with open(os.path.join(folder, "relay.log"), "w") as f:
            f.write(self.seen.text())

    def key_until(self, name, keysym, text, tries=3):
        """The key pressed until the client logs text once more (a key in a busy frame can go
        unseen)."""
        seen = lambda: sum(1 for l in list(self.logs[name].all) if text in l)
        before = seen()
        for _ in range(tries):
            self.players[name].key(keysym)
            if seen() > before:
                return
            self.logs[name].wait_for(lambda l: text in l, 30)
            if seen() > before:
                return

    def shot(self, name):
        """The player's screen as his client writes it (the screenshot key, again when no picture
        follows)."""
        written = lambda: [SHOT.search(l).group(1) for l in list(self.logs[name].all) if SHOT.search(l)]
        before = len(written())
        for _ in range(3):
            self.players[name].key(XK_F12)
            if self.logs[name].wait_for(lambda l: bool(SHOT.search(l)), 30) or len(written()) > before:
                break
        self.assertGreater(len(written()), before, "no screenshot of %s" % name)
        path = written()[-1]
        if os.environ.get("VY7_TWO_PLAYERS_LOG"):
            os.makedirs(os.environ["VY7_TWO_PLAYERS_LOG"], exist_ok=True)
            shutil.copy(path, os.path.join(os.environ["VY7_TWO_PLAYERS_LOG"], "%s_%d.bmp" % (name, before)))
        return read_bmp(path)

    def let_b_spawn(self, count):
        """B's count-th spawn request, held by his host, is answered."""
        self.wait_count(self.seen, "B's spawn request %d at his host" % count,
                        lambda l: l.startswith("B SPAWNHELD"), count, 180)
        self.relay.stdin.write("B spawn\n")
        self.relay.stdin.flush()

    @staticmethod
    def ahead(image, test):
        """How many pixels where the other's tank stands in a gunner's view pass test."""
        width, height = image[2], image[3]
        x0, x1, y0, y1 = WHERE_B_STANDS
        return sum(1 for py in range(int(height * y0), int(height * y1), 2)
                   for px in range(int(width * x0), int(width * x1), 2) if test(pixel_at(image, px, py)))

    def other_ahead(self, name, seconds=90):
        """The player's screen until the other's orange hull shows ahead in his gunner's sight
        (the other's first records may still be on their way to his world)."""
        deadline = time.monotonic() + seconds
        while True:
            image = self.shot(name)
            if self.ahead(image, is_hull) > 40 or time.monotonic() > deadline:
                return image
            time.sleep(1)  # the poll's pace: each look is a screenshot

    def check_wreck(self, whole, wrecked):
        """Where B's tank stands in A's view: its orange hull while it is whole; once it is a wreck
        the burnt hulk and none of the orange."""
        count = self.ahead
        self.assertGreater(count(whole, is_hull), 40, "B's whole tank is not where it stands in A's view")
        self.assertEqual(count(whole, is_burnt), 0, "the burnt paint shows on the whole tank")
        self.assertGreater(count(wrecked, is_burnt), 40, "no wreck where B's tank stood in A's view")
        self.assertLess(count(wrecked, is_hull), 4, "B's whole tank still shows in A's view")

    def client(self, name, ports, gl_path):
        """The authentication peer launching to the player's own game host, and his client."""
        auth = peer(["auth_server.py", "--lifetime", "900", "--password", "Sesame-4711", "--servers", "Tunis:12:3:40",
                     "--game-port", ports[0]], stdin=None)
        self.addCleanup(stop, auth)
        auth_seen = Lines(auth.stdout)
        port = auth_seen.wait_for(lambda l: l.startswith("PORT"), 30)
        self.assertIsNotNone(port, auth_seen.text())
        x = PrivateX("%dx%dx24" % SCREEN)
        self.addCleanup(x.close)
        folder = os.path.join(self.folder, name)
        os.makedirs(folder)
        proc, home = start_vy7(["-log", "1", "-authserverport", port.split()[1]], extra_env={
            "DISPLAY": x.display, "VY7_GL_PATH": gl_path, "VY7_ARCHIVE_DIR": archive_dir(folder, {
                "ui/xml/mission.uixml": MISSION % ", ".join('"%s"' % w for w in AGAIN[name]),
                "ui/xml/exitvehicle.uixml": EXIT}),
            "VY7_TERRAIN": "sample", "VY7_MACHINE_ID_FILE": self.machine, "VY7_INPUT_TRACE": "1"})
        self.addCleanup(stop, proc)
        self.procs[name], self.homes[name] = proc, home
        self.logs[name] = Lines(proc.stderr)
        if os.environ.get("VY7_TWO_PLAYERS_LOG"):  # the whole logs, for a look at a failure
            self.addCleanup(self.keep_log, name, os.environ["VY7_TWO_PLAYERS_LOG"])
        player = Player(x.display)
        self.addCleanup(player.close)
        self.players[name] = player

    def test_two_clients_see_each_other_fire_hit_and_chat_through_the_relay(self):
        self.procs, self.homes, self.logs, self.players = {}, {}, {}, {}
        # B's wreck stays half a minute: A's sight is read back while it stands, on a loaded
        # machine too (the hulk goes long before the riflemen meet where the tanks stood).
        # B's host holds each of his spawns for the road: his next tank would stand where his
        # wreck stands in A's view, so it waits until A's sight has been read back.
        # The peers outlive the road on a fully loaded machine, where it can take more than nine
        # minutes (past their end no hit nor death reaches the other); the relay ends by itself
        # once both have left.
        relay = peer(["relay_host.py", "--lifetime", "900", "--transcript", self.transcript, "--hulk-life", "30",
                      "--hold-spawn-of", "B", "--apart", "0,0", "--spawn-of", "B=%g,%g,%g,%.7f" % B_SPAWN, "--",
                      "--lobby", "--spawn-road", "--mission-origin", "1:48:16", "--mission-target", "1:48:16",
                      "--machine-id-file", self.machine, "--machine-app-id", MACHINE_APP_ID,
                      "--weapon-types", ",".join("%#x" % t for t in (SAMPLE_TYPE, RIFLEMAN_TYPE)[:2 if RIFLEMEN_MEET else 1]), "--grant-station", "0", "--ammo", AMMO])
        self.addCleanup(stop, relay)
        self.addCleanup(quit_peer, relay)
        self.relay = relay
        self.seen = Lines(relay.stdout)
        ports = {}
        for name in ("A", "B"):
            line = self.wait(self.seen, "the ports of " + name, lambda l, n=name: l.startswith("PORTS %s " % n), 30)
            ports[name] = line.split()[2:]

        # One after the other, so each player's events come in one order; both GL paths.
        self.client("A", ports["A"], "core")
        self.wait(self.seen, "A's vehicle", lambda l: l.startswith("RELAY A GRANTED"), 240)
        self.client("B", ports["B"], "legacy")
        self.let_b_spawn(1)
        self.wait(self.seen, "B's vehicle", lambda l: l.startswith("RELAY B GRANTED"), 240)

        # Each one's spawn screen, absent from this interface, gives way to his world, which is drawn.
        for me in ("A", "B"):
            self.wait(self.logs[me], "%s in his world" % me, lambda l: "CONSOLE: in the world" in l, 120)
        # B stands where his host's spawn notice put him, not on the spawn point he chose.
        self.wait(self.logs["B"], "B at his host's place",
                  lambda l: "Spawn Position: x=%.6f, y=%.6f, " % B_SPAWN[:2] in l, 60)
        # Each one's reports reach the other: the other's tank joins by his callsign.
        for me, other in (("A", "B"), ("B", "A")):
            rx = re.compile(r"Vehicle index %d %s of type DeV02 joins" % (INDEX[other], HANDLE[other]))
            self.wait(self.logs[me], "%s sees %s" % (me, other), lambda l: rx.search(l), 120)

        # B's gunner sees A's tank ahead: B's host spawned him facing A.
        self.key_until("B", XK_2, "Player in crew position 1")
        self.wait(self.logs["B"], "B at the gun", lambda l: "Player in crew position 1" in l, 30)
        self.assertGreater(self.ahead(self.other_ahead("B"), is_hull), 40, "A's tank is not ahead in B's sight")

        # B's greeting, sent on his lobby road, went to A's chat host under B's name (A's own came
        # before B was there to hear it).
        self.wait(self.seen, "B's chat line", lambda l: l.startswith("RELAY B CHAT text=hello all to=A"), 60)
        self.wait(self.seen, "the line at A's chat host", lambda l: l.startswith("A DONE cline"), 60)

        # A's gunner holds the trigger: his rounds fly in his world, his reports carry the gun's
        # group and B's copy of A's tank fires it.
        a = self.players["A"]
        self.key_until("A", XK_2, "Player in crew position 1")
        self.wait(self.logs["A"], "A at the gun", lambda l: "Player in crew position 1" in l, 30)
        a.key(XK_R)  # the next belt: the gun loads
        # What A's gunner sees of B's tank while it stands whole: its orange hull in his sight.
        time.sleep(1)
        whole = self.shot("A")
        code = a.x11.XKeysymToKeycode(a.dpy, XK_SPACE)
        a.xtst.XTestFakeKeyEvent(a.dpy, code, 1, 0)
        a.x11.XFlush(a.dpy)
        self.wait(self.logs["A"], "A's cannon shells", lambda l: "WEAP ap75(" in l, 120)
        fires = self.wait(self.seen, "A's firing in his reports", lambda l: l.startswith("RELAY A FIRES"), 60)
        group = int(fires.split("groups=")[1], 0)
        self.assertEqual(group & (group - 1), 0, "one gun, one group: %s" % fires)
        rx = re.compile(r"Vehicle index %d %s fires group %d " % (INDEX["A"], HANDLE["A"], group.bit_length() - 1))
        self.wait(self.logs["B"], "A's rounds in B's world", lambda l: rx.search(l), 60)

        # B faces A 40 m ahead of his gun: a round crosses a part of B's hit map in A's world, A's
        # report of it reaches B as the host's hit by A, and B takes it on that part.
        struck = self.wait(self.logs["A"], "A's round striking B", lambda l: STRIKE.search(l), 120)
        part = STRIKE.search(struck).group(1)
        self.wait(self.seen, "A's hit on B at the relay",
                  lambda l: l.startswith("RELAY A HITS target=%d shooter=%d " % (INDEX["B"], INDEX["A"])), 60)
        # The hit kills B's tank (below) and makes it a wreck: at once when the hit cooked off its
        # ammunition, else when B leaves it with the exit key. His death view gives way to the exit
        # view, which takes him out of the world. The host keeps his wreck as a tracked hulk for a
        # while, and A's world draws it where his tank stood: in A's sight the hulk in its burnt
        # paint and none of the whole tank's orange. The host's lines are the quick ones to follow.
        killed = self.wait(self.seen, "B's killer at the relay", lambda l: l.startswith("RELAY B KILLED by=%d" % INDEX["A"]), 60)
        a.xtst.XTestFakeKeyEvent(a.dpy, code, 0, 0)
        a.x11.XFlush(a.dpy)
        hulk = lambda l: l.startswith("RELAY B HULK to=A")
        if not any(hulk(l) for l in list(self.seen.all)) and not self.seen.wait_for(hulk, 8):
            self.key_until("B", XK_E, "LOBBY exit view")
        self.wait(self.seen, "B's wreck at the relay", hulk, 60)
        # His client hands the host the wreck with his end, and his exit follows at once: the
        # host's removal notice takes his tank out of A's world, and what A's sight shows where it
        # stood is the host's hulk alone.
        self.wait(self.logs["A"], "B's tank out of A's world at his exit",
                  lambda l: "v:%d removal indicated" % INDEX["B"] in l, 60)
        self.wait(self.logs["A"], "B's wreck in A's world", lambda l: bool(HULK_WRECK.search(l)), 60)
        time.sleep(0.5)
        wrecked = self.shot("A")

        self.wait(self.logs["B"], "the host's hit at B",
                  lambda l: "Received hit message from host, vehicle index = %d" % INDEX["B"] in l, 60)
        took = self.wait(self.logs["B"], "the part A struck, on B's side", lambda l: "Hit part %s, CompID=" % part in l, 60)
        # A's main gun: the shell's energy passes the part's threshold, so B's part takes damage
        # (the machine gun's rounds came as hits of no damage).
        harm = float(re.search(r"damage approx (\S+)/hit", took).group(1))
        self.assertGreater(harm, 0.0, took)
        # The front part of B's hull lies on his left idler, whose loss destroys the tank (from
        # behind the shell would have struck the rear part, his drive wheel's): B's own model names
        # it and his report names A his killer, and the host's credit reaches A.
        self.wait(self.logs["B"], "B's tank destroyed", lambda l: "Vehicle killed by component leftidler" in l, 60)
        # The host's line crediting A goes over A's chat connection: A's client takes it after the kill.
        at = self.seen.all.index(killed)
        self.wait(self.seen, "the kill credited to A",
                  lambda l: l.startswith("A DONE cline") and at in range(len(self.seen.all)) and
                  any(x.startswith("A DONE cline") for x in list(self.seen.all)[at + 1:]), 60)
        exit_view = lambda l: "LOBBY exit view" in l
        self.wait(self.logs["B"], "B's exit view after his death", exit_view, 60)
        self.wait(self.logs["B"], "B out of the world", lambda l: "CONSOLE: back to the page mission" in l, 60)
        self.wait(self.seen, "B's exit at the relay", lambda l: l.startswith("RELAY B EXIT"), 60)
        self.check_wreck(whole, wrecked)
        # His page brings him back into the world: a second sortie, shown to A again, once A's
        # sight is read back.
        self.let_b_spawn(2)
        self.wait_count(self.seen, "B's second vehicle", lambda l: l.startswith("RELAY B GRANTED"), 2, 180)
        rx = re.compile(r"Vehicle index %d %s of type DeV02 joins" % (INDEX["B"], HANDLE["B"]))
        self.wait_count(self.logs["A"], "A sees B again", lambda l: bool(rx.search(l)), 2, 120)
        self.wait_count(self.logs["B"], "B in the world again", lambda l: "Spawning': scx=3, scy=1" in l, 2, 60)

        # A, back in the commander's seat, turns his turret with the mouse: his reports carry the
        # turret's pair and B's copy of his tank turns it.
        self.key_until("A", XK_1, "Player in crew position 0")
        turned = re.compile(r"Vehicle index %d %s turret 1 traverse (-?[0-9.]+)" % (INDEX["A"], HANDLE["A"]))
        far = lambda l: bool(turned.search(l)) and abs(float(turned.search(l).group(1))) > 0.01
        for _ in range(6):
            a.move(300, 0)
            if self.logs["B"].wait_for(far, 10):
                break
        self.wait(self.logs["B"], "A's turret turning in B's world", far, 30)

        # B's second sortie starts clean (no bail-out, none of the first one's hits, no wreck), so
        # his exit key ends it at once and his exit names no killer.
        self.key_until("B", XK_E, "LOBBY exit view")
        self.wait_count(self.logs["B"], "B out of the world again",
                        lambda l: "CONSOLE: back to the page mission" in l, 2, 60)
        self.wait_count(self.seen, "B's second exit at the relay", lambda l: l.startswith("RELAY B EXIT"), 2, 60)
        if not RIFLEMEN_MEET:
            self.wait(self.logs["B"], "B's page ends his sorties", lambda l: "LOBBY mission page, no more sorties" in l, 60)
            # None of the first sortie's hits came along: the second one's end names no killer.
            second = [i for i, l in enumerate(list(self.logs["B"].all)) if "Spawning': scx=3, scy=1" in l][1]
            after = "".join(list(self.logs["B"].all)[second:])
            self.assertNotIn("KilledBy", after)
            self.assertNotIn("Vehicle killed by", after)
        else:
            self.riflemen_meet(a)
        self.both_quit(relay)

    def riflemen_meet(self, a):
        # Both come back as riflemen: B's page spawns his, and A leaves his tank with the exit key
        # for his. They stand as the tanks stood, B 40 m ahead of A and facing him.
        rifleman = lambda who: lambda l: l.startswith("RELAY %s GRANTED index=%d type=%#x" % (who, INDEX[who], RIFLEMAN_TYPE))
        self.let_b_spawn(3)
        self.wait(self.seen, "B's rifleman", rifleman("B"), 180)
        self.wait_count(self.logs["B"], "B in the world as a rifleman", lambda l: "Spawning': scx=3, scy=1" in l, 3, 60)
        # None of the first sortie's hits came along: the second one's end names no killer.
        spawns = [i for i, l in enumerate(list(self.logs["B"].all)) if "Spawning': scx=3, scy=1" in l]
        between = "".join(list(self.logs["B"].all)[spawns[1]:spawns[2]])
        self.assertNotIn("KilledBy", between)
        self.assertNotIn("Vehicle killed by", between)
        self.key_until("A", XK_E, "LOBBY exit view")
        self.wait(self.seen, "A's exit at the relay", lambda l: l.startswith("RELAY A EXIT"), 60)
        self.wait(self.seen, "A's rifleman", rifleman("A"), 180)
        self.wait_count(self.logs["A"], "A in the world as a rifleman", lambda l: "Spawning': scx=3, scy=1" in l, 2, 60)
        rx = re.compile(r"Vehicle index %d %s of type UkV06 joins" % (INDEX["B"], HANDLE["B"]))
        self.wait(self.logs["A"], "A sees B's rifleman", lambda l: bool(rx.search(l)), 120)
        self.grenade_shown_to_the_other(a)

        # A, through his sights, fires at B until a round strikes B's body in his world.
        def button(number, down):
            a.xtst.XTestFakeButtonEvent(a.dpy, number, 1 if down else 0, 0)
            a.x11.XFlush(a.dpy)

        # The client reads the button once a frame: a release and the next press inside one
        # frame (a loaded machine's frame is long) read as the button held, and no shot follows.
        # The next press waits until the release has been seen.
        released = lambda l: "Input function fpfire 0" in l
        releases = lambda: sum(1 for l in list(self.logs["A"].all) if released(l))

        def release_fire():
            before = releases()
            button(1, False)
            deadline = time.monotonic() + 30
            while releases() <= before and time.monotonic() < deadline:
                self.logs["A"].wait_for(released, min(5, max(0.1, deadline - time.monotonic())))
        hits = lambda l: l.startswith("RELAY A HITS target=%d shooter=%d " % (INDEX["B"], INDEX["A"]))
        hits_before = sum(1 for l in list(self.seen.all) if hits(l))
        # His tank's death was the first credited to A.
        kills_before = sum(1 for l in list(self.seen.all) if l.startswith("RELAY B KILLED"))
        logged = lambda test: sum(1 for l in list(self.logs["A"].all) if test(l))

        def until(test, times, seconds):
            deadline = time.monotonic() + seconds
            while logged(test) < times and time.monotonic() < deadline:
                self.logs["A"].wait_for(test, min(5, max(0.1, deadline - time.monotonic())))
            return logged(test) >= times

        sighted = lambda l: "Input function fpgunsight 1" in l

        def sights():
            raised = logged(sighted)
            button(3, True)
            until(sighted, raised + 1, 30)

        shot = lambda l: "Soldier shot:" in l
        reloaded = lambda l: "State change from 0 to" in l

        def fire():
            """One shot of A's: the trigger pressed until his rifle fires, and let go. A press that
            fires nothing (his clip is empty) is let go, and the rifle reloaded and brought up to
            the sights again."""
            before = logged(shot)
            button(1, True)
            fired = until(shot, before + 1, 30)
            release_fire()
            if not fired:
                button(3, False)
                done = logged(reloaded)
                self.players["A"].key(XK_R)
                until(reloaded, done + 1, 60)
                sights()

        sights()
        strike = lambda l: bool(BODY_STRIKE.search(l))
        strikes = logged(strike)
        # A round can pass over B's head: A fires on until one strikes his body.
        deadline = time.monotonic() + 300
        while logged(strike) == strikes and time.monotonic() < deadline:
            fire()
            until(strike, strikes + 1, 10)
        struck = self.wait(self.logs["A"], "A's round striking B's body", lambda l: bool(BODY_STRIKE.search(l)), 30)
        bone = int(BODY_STRIKE.search(struck).group(1))
        self.wait_count(self.seen, "A's hit on B's body at the relay", hits, hits_before + 1, 60)
        # A's reports carry his rifle's group while his shot's hold lasts: B's copy of A fires it.
        fires = self.wait(self.seen, "A's rifle firing in his reports", lambda l: l.startswith("RELAY A FIRES"), 60)
        group = int(fires.split("groups=")[1], 0)
        self.assertEqual(group & (group - 1), 0, "one rifle, one group: %s" % fires)
        rx = re.compile(r"Vehicle index %d %s fires group %d " % (INDEX["A"], HANDLE["A"], group.bit_length() - 1))
        self.wait(self.logs["B"], "A's rifle fire in B's world", lambda l: rx.search(l), 60)
        # A wound of the arms leaves B standing: A fires on until B is down, and B's report of
        # his death names A. On a loaded machine a hit's way back as B's death (A's next report,
        # the relay, B's frame, B's report) takes seconds: each shot's answer is waited for.
        killed = lambda l: l.startswith("RELAY B KILLED by=%d" % INDEX["A"])
        kills = lambda: sum(1 for l in list(self.seen.all) if killed(l))
        deadline = time.monotonic() + 300
        while kills() <= kills_before and time.monotonic() < deadline:
            if self.seen.wait_for(lambda l: killed(l) and kills() > kills_before, 10) or kills() > kills_before:
                break
            fire()
        self.wait_count(self.seen, "B's death at the relay, credited to A", killed, kills_before + 1, 60)
        button(3, False)
        # B's soldier takes it on the struck bone's component, in its zone, with the round's damage.
        hit = SOLDIER_HIT.search(self.wait(self.logs["B"], "B's soldier hit",
                                           lambda l: bool(SOLDIER_HIT.search(l)), 60))
        self.assertEqual(int(hit.group(1)), bone + 1, struck)
        self.assertIn(hit.group(2), ZONES)
        self.assertGreater(float(hit.group(3)), 0.0)

    def grenade_shown_to_the_other(self, a):
        """A throws his hand grenade, short of B 40 m ahead (its blast reaches a metre): online his
        client flies none of its own but sends the host an ordnance record, the relay gives it the
        host's id and hands it to both, and the grenade then flies, lands and goes off in B's world
        and in A's own, A stepping back from it meanwhile."""
        self.key_until("A", XK_3, "Weapon in hand: row 2")
        self.wait(self.logs["A"], "the grenade in A's hand", lambda l: "Weapon in hand: row 2" in l, 30)
        # The throw winds up while the button is held: held until his arms wind it up (a loaded
        # machine's frame can take longer than the wind-up's time), and that long at least.
        winding = lambda l: "the arms play charge-arms-" in l
        wound = lambda: any(winding(l) for l in list(self.logs["A"].all))
        a.xtst.XTestFakeButtonEvent(a.dpy, 1, 1, 0)
        a.x11.XFlush(a.dpy)
        least, most = time.monotonic() + 2.2, time.monotonic() + 60
        try:
            while (not wound() or time.monotonic() < least) and time.monotonic() < most:
                self.logs["A"].wait_for(winding, min(0.5, max(0.05, least - time.monotonic())))
        finally:
            a.xtst.XTestFakeButtonEvent(a.dpy, 1, 0, 0)
            a.x11.XFlush(a.dpy)
        sent = self.wait(self.logs["A"], "A's ordnance record", lambda l: bool(GRENADE_SENT.search(l)), 60)
        # Frames of over half a second, which the physics world drops while the fuse runs on, can
        # leave the host's grenade where it was thrown: A steps back from it until it goes off in
        # his world.
        back = a.x11.XKeysymToKeycode(a.dpy, XK_S)
        a.xtst.XTestFakeKeyEvent(a.dpy, back, 1, 0)
        a.x11.XFlush(a.dpy)
        self.addCleanup(a.xtst.XTestFakeKeyEvent, a.dpy, back, 0, 0)
        cls = GRENADE_SENT.search(sent).group(1)
        relayed = self.wait(self.seen, "the record at the relay",
                            lambda l: l.startswith("RELAY A ORDNANCE ") and "class=%s " % cls in l, 60)
        self.assertIn("id=", relayed)
        # Online the thrower's own grenade is the host's: his local one ends as his record goes,
        # and the one that goes off in his world is the one the record brought back.
        local = [GRENADE_BODY.search(l).group(1) for l in list(self.logs["A"].all) if GRENADE_BODY.search(l)]
        for me in ("B", "A"):
            known = local if me == "A" else []
            body = self.wait(self.logs[me], "the grenade flying in %s's world" % me,
                             lambda l: bool(GRENADE_BODY.search(l)) and GRENADE_BODY.search(l).group(1) not in known,
                             60)
            ident = GRENADE_BODY.search(body).group(1)
            self.wait(self.logs[me], "the grenade going off in %s's world" % me,
                      lambda l: "WEAP grenade36(%s) thrown body's fuse ran out" % ident in l, 60)
        a.xtst.XTestFakeKeyEvent(a.dpy, back, 0, 0)
        a.x11.XFlush(a.dpy)
        for ident in local:
            self.assertFalse(any("WEAP grenade36(%s) thrown body's fuse ran out" % ident in l
                                 for l in list(self.logs["A"].all)), "A's local grenade went off as well")
        # The rifle back in his hands.
        self.key_until("A", XK_1, "Weapon in hand: row 0")
        self.wait(self.logs["A"], "the rifle in A's hands", lambda l: "Weapon in hand: row 0" in l, 30)

    def both_quit(self, relay):
        for name in ("A", "B"):
            stop(self.procs[name])
            self.assertEqual(self.procs[name].returncode, 0, self.logs[name].text()[-6000:])
            prefs = os.path.join(self.homes[name], "data", "MorvZoduve", "zararu.xml")
            self.assertTrue(os.path.isfile(prefs), "no preferences of %s saved" % name)
        # The relay stops by itself once both have left.
        self.wait(self.seen, "the relay's end", lambda l: l.startswith("RELAY BOTH LEFT"), 120)
        relay.wait(timeout=60)
        self.assertEqual(relay.returncode, 0)

        with open(self.transcript) as f:
            got = [l.rstrip("\n") for l in f]
        if os.environ.get("VY7_WRITE_GOLDEN"):  # after a reviewed change of the traffic
            with open(GOLDEN, "w") as f:
                f.write("\n".join(got) + "\n")
        with open(GOLDEN) as f:
            golden = f.read().splitlines()
        self.assertEqual(by_player(got), by_player(golden))


if __name__ == "__main__":
    unittest.main()
