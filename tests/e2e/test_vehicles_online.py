"""Others' vehicles and the own vehicle's reports end to end: the client, spawned by the lobby road
as the lone crew of the sample tank, meets the cell host's vehicle messages from the game host
peer. A first update without identity is dropped; 50 remotes join (5 riding the first), repeat
stamps apply nothing, the first one's held trigger shows its rounds, all go stale after a minute without updates and one comes back; the host's
hit reaches the own vehicle's components; the removal list releases them all and the server's end
order ends the sortie. What the client sent, as the peer decoded it from its own layouts, equals
the golden transcript once the own state's motion and report numbers are set aside; its motion is
checked against the spawn point instead."""
import os
import re
import shutil
import tempfile
import unittest

from test_lobby import stop
import test_online_spawn  # its road, not its tests: the class stays out of this module's names
from test_online_spawn import say
from vy7run import LOG_WINDOW

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", "vehiclesOnline.txt")
# DeV02's key bytes in record order (variant, class, category, country).
TYPE = "01030204"
AMMO = "ap75:0:0.075:6.8:792:0"
OWN = 3  # the index the peer grants
FIRST, COUNT = 10, 50
MOTION = re.compile(r"pos=(-?\d+),(-?\d+),(-?\d+) vel=\S+ acc=\S+ spin=\S+ ang=\S+")


def normalised(lines):
    """The transcript with the own state's motion and report number set aside and each run of
    equal lines kept once: how many reports fall between two orders depends on the machine."""
    out = []
    for line in lines:
        line = MOTION.sub("pos=*", line.rstrip("\n"))
        line = re.sub(r"values=\d+,", "values=*,", line)
        if not out or out[-1] != line:
            out.append(line)
    return out


class VehiclesOnlineTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vy7vehonline_")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.machine = os.path.join(self.folder, "machine-id")
        with open(self.machine, "w") as f:
            f.write("0123456789abcdef0123456789abcdef\n")
        self.transcript = os.path.join(self.folder, "transcript.txt")

    def start(self):
        # The online spawn's road, with the lone crew's station and the transcript; its checks
        # read only the log, so the window is a small one rather than the whole screen. Most of
        # the road is a minute of waiting on the host's silence, on real time: ten frames a second
        # serve it as well as twenty.
        self.host, self.seen, self.proc, self.log = test_online_spawn.OnlineSpawnTest.start_road(
            self, ["--grant-station", "0", "--ammo", AMMO, "--transcript", self.transcript],
            {"VY7_MIN_FRAME_MS": "100"}, LOG_WINDOW)

    def client_lines(self, pattern, count, seconds=60):
        """Waits until the client's log holds count lines matching pattern; returns them."""
        rx = re.compile(pattern)
        for _ in range(2):
            found = [l for l in self.log.all if rx.search(l)]
            if len(found) >= count:
                return found
            self.log.wait_for(lambda l: len([x for x in self.log.all if rx.search(x)]) >= count, seconds)
        found = [l for l in self.log.all if rx.search(l)]
        self.assertGreaterEqual(len(found), count, "%s\n%s" % (pattern, self.log.text()[-6000:]))
        return found

    def next_report(self):
        """Waits for the own state's next report at the peer, so it stands after what went before."""
        line = self.seen.wait_for(lambda l: l.startswith("UPDATE index=%d " % OWN), 60)
        self.assertIsNotNone(line, self.seen.text()[-4000:] + self.log.text()[-4000:])
        return line

    def order(self, command):
        say(self.host, command)
        self.assertIsNotNone(self.seen.wait_for(lambda l: l.startswith("DONE"), 30), self.seen.text()[-3000:])

    def test_others_vehicles_and_the_own_reports_against_the_game_host(self):
        self.start()
        granted = self.seen.wait_for(lambda l: l.startswith("GRANTED"), 240)
        self.assertIsNotNone(granted, self.seen.text()[-6000:] + self.log.text()[-6000:])
        self.client_lines(r"Spawn Position: x=43200\.0+, y=16000\.0+, z=380\.0+", 1)
        # The lone crew simulates the vehicle and reports its motion, ten times a second.
        first = self.next_report()
        self.assertIn(" pos=", first)
        for _ in range(20):
            at = MOTION.search(self.next_report())
            self.assertIsNotNone(at)
        x, y, z = (int(v) for v in at.groups())
        self.assertAlmostEqual(x, 4320000, delta=300)
        self.assertAlmostEqual(y, 1600000, delta=300)
        self.assertAlmostEqual(z, (380 + 2000) * 100, delta=500)

        # Records from here on stand relative to the spawn point.
        self.order("wbase cell 43200 16000 380")
        self.next_report()
        self.order("wupdate cell index=1/flags=0x80/stamp=1/x=5/type=%s" % TYPE)
        self.client_lines(r"Received an update for vehicle not being tracked, index = 1$", 1)
        self.next_report()

        self.order("wfleet cell %d %d 10 carrier=%d riders=5 type=%s" % (FIRST, COUNT, FIRST, TYPE))
        joined = self.client_lines(r"Vehicle index \d+ p\d+ of type DeV02 joins", COUNT)
        riders = sorted(int(re.search(r"index (\d+)", l).group(1)) for l in joined if l.rstrip().endswith(
            "carrier %d" % FIRST))
        self.assertEqual(riders, list(range(FIRST + COUNT - 5, FIRST + COUNT)))
        self.next_report()
        # The same stamps again, then new ones: no vehicle joins twice.
        self.order("wfleet cell %d %d 10 dx=3 type=%s" % (FIRST, COUNT, TYPE))
        self.next_report()
        self.order("wfleet cell %d %d 11 dx=3 type=%s" % (FIRST, COUNT, TYPE))
        self.next_report()
        self.assertEqual(len(self.client_lines(r"Vehicle index \d+ p\d+ of type DeV02 joins", COUNT)), COUNT)
        # The first remote's gunner holds the trigger of its first group: its rounds are shown.
        self.order("wupdate cell index=%d/flags=0x80/stamp=12/fire=1" % FIRST)
        self.client_lines(r"Vehicle index %d p%d fires group 0 \(\w+\)$" % (FIRST, FIRST), 1)
        self.next_report()
        self.order("wupdate cell index=%d/flags=0x80/stamp=13/fire=0" % FIRST)
        self.next_report()

        # A minute without updates: every remote goes stale; an update brings one back, its gap logged.
        stale = self.client_lines(r"Vehicle index \d+ p\d+ stale: no update for", COUNT, 150)
        self.assertEqual(len(stale), COUNT)
        self.next_report()
        self.order("wupdate cell index=%d/flags=0x80/stamp=14/x=1" % (FIRST + 7))
        gap = self.client_lines(r"Vehicle index %d p%d, delta time between updates = \d+" % (FIRST + 7, FIRST + 7), 1)
        self.assertGreater(int(gap[0].rsplit("=", 1)[1]), 60000)
        self.next_report()

        # The host's hit on the own vehicle, by the first remote, reaches its component.
        self.order("hosthit cell %d %d 0:2:1500" % (OWN, FIRST))
        self.client_lines(r"WEAP COMM Received hit message from host, vehicle index = %d$" % OWN, 1)
        part = self.client_lines(r"WEAP COMM Hit part \S*, CompID=0 damage approx 750\.0+/hit, hits = 2", 1)
        self.assertNotIn("DOES NOT applies", self.log.text())
        # The player feels it: two hits of 1500 J on the model.
        self.client_lines(r"Hit feedback on \S+: 2 hits, 1500 J$", 1)
        self.next_report()

        self.order("remove cell " + ",".join(str(i) for i in range(FIRST, FIRST + COUNT)))
        removed = self.client_lines(r"v:\d+ removal indicated", COUNT)
        self.assertEqual(len(removed), COUNT)
        self.next_report()

        # The server ends the sortie: a forced report, then the player exit with result 1.
        self.order("exitorder cell 5")
        exit_line = self.seen.wait_for(lambda l: l.startswith("EXIT"), 60)
        self.assertIsNotNone(exit_line, self.seen.text()[-4000:] + self.log.text()[-4000:])
        self.client_lines(r"ec:5 fce", 1)

        stop(self.proc)
        self.assertEqual(self.proc.returncode, 0, self.log.text()[-6000:])
        say(self.host, "quit")
        stop(self.host)
        with open(self.transcript) as f:
            got = normalised(f)
        if os.environ.get("VY7_WRITE_GOLDEN"):  # after a reviewed change of the traffic
            with open(GOLDEN, "w") as f:
                f.write("\n".join(got) + "\n")
        with open(GOLDEN) as f:
            golden = f.read().splitlines()
        self.assertEqual(got, golden, part)


if __name__ == "__main__":
    unittest.main()
