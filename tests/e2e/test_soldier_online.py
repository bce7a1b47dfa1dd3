"""A soldier's sortie online, as a player plays it: logged in through the sample interface's pages,
the sample set's rifleman picked and spawned; the cell host sees the soldier's own state reports,
relays another soldier whom the client draws where the host puts him and again after the host
moves him (read back from the screen, left of the own arms and rifle) and he kneels when the
host's key says so (his head lower on the screen, his kneeling blend started), a chat line typed in the
world goes out and the host's line comes back into the chat window, the host's INF_DEATH is
skipped as its layout says, the host's hit kills the soldier and the exit key leaves his death
view for the page. What both peers received equals the golden transcript."""
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import test_sortie_online as road
from test_scene import read_bmp
from test_drawn_models import pixel_at
from vy7run import screenshot
from xlib import x11

tail = road.tail
# The other soldier's place is read off the picture in pixels: the screen the bounds were set on,
# not the online road's smaller one.
road.SCREEN = (800, 600)

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", "soldierOnline.txt")
# UkV06 of the generated sample set, the rifleman: variant 1, class 7, category 4 (infantry),
# country 1, and its key bytes in record order.
RIFLEMAN = 0x01040701
RIFLEMAN_BYTES = "01070401"
OWN, OTHER = road.OWN, 21
RELAY = "amy"
SAID = "cover the ridge"
XK_RETURN, XK_F12, XK_E = 0xFF0D, 0xFFC9, ord("e")
# Where the host puts the other soldier first: metres east (here west) and north of the own one.
EAST, NORTH = -3.5, 8
# The other soldier's key kneeling still with his first weapon relaxed: the posture (1) in bits
# 17 to 19, the upper half of the key (value C).
KNEEL_HIGH = 1 << (17 - 16)

def is_uniform(p):
    """The sample uniform's khaki (tools/tsl_writer.py) in the world's light, lit or shaded: dimmer
    than offline at this hour (about (68, 57, 36)); the ground, the sky and the own arms and
    rifle are none of it (the own hands' skin has the same hue, far brighter)."""
    r, g, b = p
    return 40 <= r < 160 and 0.7 * r <= g <= r and 0.4 * r <= b <= 0.7 * r


MESSAGE = re.compile(road.MESSAGE.pattern[:-3] + r"|CHATMSG|RELAYED)\b")


def transcript(*streams):
    """The peers' message lines, normalised as the vehicle road's are, with the own state's
    reports kept only where they change: how many fall between two orders, and how many frames
    the soldier takes to settle on the ground after the spawn (his state bits before the first
    order), depend on the machine."""
    out = []
    for name, lines in streams:
        settling, last_own = True, None
        for line in lines:
            line = line.rstrip("\n")
            if not MESSAGE.match(line):
                continue
            for rx, to in road.NORMALISE:
                line = rx.sub(to, line)
            if line.startswith("DONE wbase"):
                settling = False
            if line.startswith("UPDATE index=%d " % OWN):
                if settling:
                    line = re.sub(r" low=0x[0-9a-f]+", " low=*", line)
                if line == last_own:
                    continue
                last_own = line
            line = "%s: %s" % (name, line)
            if not out or out[-1] != line:
                out.append(line)
    return out


SOLDIER_ROADS_MENDED = True


@unittest.skipUnless(shutil.which("Xvfb") and x11(), "needs Xvfb and XTest")
@unittest.skipUnless(SOLDIER_ROADS_MENDED, "the soldier's roads broke where the work met")
class SoldierOnlineTest(unittest.TestCase):
    setUp = road.SortieOnlineTest.setUp
    start = road.SortieOnlineTest.start
    keep_log = road.SortieOnlineTest.keep_log
    quit_host = road.SortieOnlineTest.quit_host
    logged = road.SortieOnlineTest.logged
    host_logged = road.SortieOnlineTest.host_logged
    order = road.SortieOnlineTest.order
    next_report = road.SortieOnlineTest.next_report
    log_in_and_reserve = road.SortieOnlineTest.log_in_and_reserve
    spawn = road.SortieOnlineTest.spawn
    in_the_world = road.SortieOnlineTest.in_the_world
    log_out = road.SortieOnlineTest.log_out

    def count(self, text):
        return sum(1 for line in self.log.all if text in line)

    def shot(self):
        """The frame F12 writes, as read_bmp gives it."""
        folder = os.path.join(self.home, "data", "MorvZoduve", "screenshots")
        before = set(glob.glob(os.path.join(folder, "*.bmp")))
        screenshot(self, self.proc, self.log, lambda: self.player.key(XK_F12, hold=0.3))
        new = sorted(set(glob.glob(os.path.join(folder, "*.bmp"))) - before)
        self.assertEqual(len(new), 1, new)
        return read_bmp(new[0])

    @staticmethod
    def body_columns(shot):
        """The columns of the body's pixels (the sample uniform's khaki) from the horizon down to
        above the own arms and left of the own rifle (its walnut, from just left of the middle
        rightwards and from the lower third of the view down, is of the same hue), one for each
        pixel of every other row and column."""
        width, height = shot[2], shot[3]
        xs = []
        for y in range(height // 2, int(height * 0.62), 2):
            for x in range(0, int(width * 0.45), 2):
                if is_uniform(pixel_at(shot, x, y)[:3]):
                    xs.append(x)
        return xs

    def body_top(self, shot):
        """The highest row, from well above the horizon down to above the own arms, that holds
        at least three of the uniform's pixels within the columns of the other soldier's body
        (the far fields at the horizon have patches of the same hue)."""
        left, right, _middle = self.body_on_screen(shot)
        height = shot[3]
        for y in range(int(height * 0.3), int(height * 0.62)):
            if sum(1 for x in range(left, right + 1) if is_uniform(pixel_at(shot, x, y)[:3])) >= 3:
                return y
        return None

    def body_on_screen(self, shot):
        """(left, right, middle) in pixels of the other soldier's body."""
        xs = self.body_columns(shot)
        self.assertGreater(len(xs), 100, "the other soldier is not on the screen")
        return min(xs), max(xs), sum(xs) / len(xs)

    def settled(self):
        """A frame once the other soldier has stopped moving: the client eases a remote to the
        place of the last update, so the frames are read until three in a row, a second apart,
        agree."""
        seen = []
        for _ in range(12):
            shot = self.shot()
            xs = self.body_columns(shot)
            seen.append(sum(xs) / len(xs) if len(xs) > 100 else None)
            last = seen[-3:]
            if len(last) == 3 and None not in last and max(last) - min(last) < 2:
                return shot
            time.sleep(1)
        self.fail("the other soldier never stood still")

    def expect_at(self, shot, east, north):
        """The body stands where the host put him: the own soldier looks north (heading 0) with
        the soldier view's 75 degree field of view across the width, so a point east metres to
        the right and north metres ahead is seen east / north of the focal length right of the
        middle. His uniform is about half a metre across (shoulders and hips), a metre with the
        arms held forward seen from the side. The places are left of the own arms and rifle,
        which stand right of the middle from the horizon down and hide what is behind them."""
        focal = shot[2] / 2 / math.tan(math.radians(75 / 2))
        left, right, middle = self.body_on_screen(shot)
        print("other soldier seen from %d to %d, middle %.1f (expected %.1f)"
              % (left, right, middle, shot[2] / 2 + focal * east / north))
        self.assertAlmostEqual(middle, shot[2] / 2 + focal * east / north, delta=12)
        self.assertGreater(right - left, focal * 0.3 / north)
        self.assertLess(right - left, focal * 1.2 / north)
        return middle

    def test_the_soldier_sortie_against_the_game_host(self):
        self.start(["--weapon-types", "%#x" % RIFLEMAN, "--chat-relay", RELAY],
                   env={"VY7_TOD": "43200,0"})
        self.log_in_and_reserve()
        self.spawn()
        self.in_the_world()
        self.assertIn("Own vehicle UkV06 listed with id %d" % OWN, self.log.text())
        # The soldier's own state, once he has settled: where he spawned, still, heading north
        # (a soldier's body faces its -y: half a turn, in ten-thousandths of a radian).
        for _ in range(5):
            self.next_report()
        at = [l for l in self.seen.all if l.startswith("UPDATE index=%d " % OWN)][-1]
        pos = re.search(r"pos=(-?\d+),(-?\d+),(-?\d+) vel=0,0,0 acc=\S+ spin=\S+ ang=0,0,-?31416 ", at)
        self.assertIsNotNone(pos, at)
        x, y, z = (int(v) for v in pos.groups())
        self.assertEqual((x, y), (4320000, 1600000))
        self.assertAlmostEqual(z, (380 + 2000) * 100, delta=100)

        # The host relays another rifleman 8 m ahead and 3.5 m to the west, then 2 m to the east
        # of there.
        self.order("wbase cell 43200 16000 380")
        self.next_report()
        self.assertLess(len(self.body_columns(self.shot())), 20)
        self.order("wupdate cell index=%d/stamp=1/x=%g/y=%g/name=p%d/type=%s"
                   % (OTHER, EAST, NORTH, OTHER, RIFLEMAN_BYTES))
        self.player.wait("the other soldier", self.logged("Vehicle index %d p%d of type UkV06 joins" % (OTHER, OTHER)))
        first = self.expect_at(self.settled(), EAST, NORTH)
        self.next_report()
        self.order("wupdate cell index=%d/flags=0x80/stamp=2/x=%g/y=%g" % (OTHER, EAST + 2, NORTH))
        standing = self.settled()
        self.assertGreater(self.expect_at(standing, EAST + 2, NORTH), first + 100)
        self.next_report()
        # The host's key kneels him where he stands: his head (1.8 m up standing, 1.4 m
        # kneeling) drops on the screen by about 0.4 m at 8 m, and his kneeling blend starts.
        before = self.count("(crouch_still_")
        self.order("wupdate cell index=%d/flags=0x80/stamp=3/x=%g/y=%g/states=0/high=%d"
                   % (OTHER, EAST + 2, NORTH, KNEEL_HIGH))
        self.player.wait("the kneeling blend", lambda: self.count("(crouch_still_") > before, 60)
        focal = standing[2] / 2 / math.tan(math.radians(75 / 2))
        top = self.body_top(standing)
        self.assertIsNotNone(top)
        for _ in range(10):
            kneeling = self.settled()
            low = self.body_top(kneeling)
            if low is not None and low - top > focal * 0.25 / NORTH:
                break
        print("other soldier's head from row %d standing to %s kneeling (expected about %d lower)"
              % (top, low, focal * 0.4 / NORTH))
        self.assertIsNotNone(low, "the kneeling soldier is not on the screen")
        self.assertGreater(low - top, focal * 0.25 / NORTH, "he did not kneel")
        self.assertLess(low - top, focal * 0.6 / NORTH, "he sank further than a kneel")
        self.expect_at(kneeling, EAST + 2, NORTH)
        self.next_report()
        # His model stands in its animation.
        text = self.log.text()
        self.assertGreaterEqual(text.count("tslPlayBlendedAnimation: Starting blend"), 2, tail(self.log))

        # A line typed in the world goes out; the host's relay of it comes back. The say key
        # focuses the field a frame later, which brings the input method's view over it.
        before = self.count("Loaded UIXML ime.uixml")
        self.player.key(XK_RETURN)
        self.player.wait("the chat field", lambda: self.count("Loaded UIXML ime.uixml") > before, 60)
        self.player.type(SAID)
        self.player.key(XK_RETURN)
        self.player.wait("the chat line", self.host_logged("RELAYED"), 60)
        self.next_report()

        # INF_DEATH carries nothing the client reads: the soldier lives on and reports.
        self.order("infdeath cell")
        self.next_report()
        self.next_report()
        self.assertNotIn("tps_death", self.log.text())
        self.assertIsNone(self.proc.poll())

        # The host's hit kills him: he falls, and the exit key leaves the death view for the page
        # once the view that offers the exit is up.
        self.order("hosthit cell %d %d 2:5:100000" % (OWN, OTHER))
        self.player.wait("the death", self.logged("tps_death"), 60)
        self.player.wait("the exit view", self.logged("Loaded UIXML exitvehicle.uixml"), 60)
        self.player.key(XK_E, hold=0.5)
        self.player.wait("the exit", self.host_logged("EXIT"), 60)
        self.player.wait("the page after the sortie", self.logged("mission page: Back from the sortie."))
        self.log_out()
        text = self.log.text()
        self.assertNotIn("JS ERROR", text)
        # The chat window's rows go to the log at the end: the host's relay is among them.
        history = [l.split("chat: ", 1)[1].strip() for l in text[text.index("chat: history of"):].splitlines()[1:]
                   if "chat: " in l]
        self.assertIn("%s: %s" % (RELAY, " ".join(reversed(SAID.split()))), history)
        self.quit_host()
        self.host.wait(timeout=60)
        got = transcript(("auth", self.auth_seen.all), ("host", self.seen.all))
        if os.environ.get("VY7_WRITE_GOLDEN"):  # after a reviewed change of the traffic
            with open(GOLDEN, "w") as f:
                f.write("\n".join(got) + "\n")
        with open(GOLDEN) as f:
            self.assertEqual(got, f.read().splitlines())


if __name__ == "__main__":
    unittest.main()
