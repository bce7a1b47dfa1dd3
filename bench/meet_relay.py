#!/usr/bin/env python3
"""The two players' meeting for bench_sortie: the relaying game host (tests/peers/relay_host.py)
and one or two clients on the lobby road to the sample tank, as the two players' e2e road starts
them (an authentication peer, an X server and a home each). Client A's frame timing runs from
--first for --timed frames; with --mode other B is in the world too and his tank stands 40 m
ahead of A's (the relay shows him there), so the timed frames have him in view. With --mode alone
only A comes: the same tank at the same place with no other player.

A's log goes to --client-log once his timing's figures are in it; what went wrong goes to standard
error and the exit status is 1. The timed frames must all come after B joined in A's world (or,
alone, after A is in the world): frames count from the client's start, and a first frame too
early for this machine's road is refused rather than measured. Both clients' frames are spaced
(VY7_MIN_FRAME_MS) so the road's length in frames is about its length in seconds; the spacing's
sleep lies outside the own steps the benchmark reads.

After the timed frames A's screen is read back: the other's orange hull where B stands, and none
of it there alone."""
import argparse
import os
import shutil
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "e2e")
sys.path.insert(0, E2E)

SHOT_WAIT = 60
XK_F12 = 0xFFC9


def fail(why):
    print("meet_relay: " + why, file=sys.stderr, flush=True)
    sys.exit(1)


class Stamped:
    """A stream's lines with the monotonic time each one came, read on a thread of its own."""

    def __init__(self, stream):
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self.read, args=(stream,), daemon=True).start()

    def read(self, stream):
        for line in stream:
            with self.cond:
                self.lines.append((time.monotonic(), line.rstrip("\n")))
                self.cond.notify_all()

    def find(self, test, start=0):
        with self.cond:
            for at, line in self.lines[start:]:
                if test(line):
                    return at, line
        return None

    def wait(self, test, seconds):
        deadline = time.monotonic() + seconds
        with self.cond:
            while True:
                for at, line in self.lines:
                    if test(line):
                        return at, line
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(min(left, 1))

    def text(self):
        with self.cond:
            return "\n".join(l for _, l in self.lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build folder (its client and sample archives)")
    parser.add_argument("--mode", choices=("alone", "other"), required=True)
    parser.add_argument("--first", type=int, default=450, help="A's first timed frame, from his start")
    parser.add_argument("--timed", type=int, default=300)
    parser.add_argument("--min-frame-ms", default="40")
    parser.add_argument("--client-log", required=True)
    parser.add_argument("--seconds", type=float, default=600, help="the whole run's bound")
    args = parser.parse_args()

    os.environ["VY7_BUILD_DIR"] = args.build
    os.environ["VY7_BIN"] = os.path.join(args.build, "src", "program", "VY7")
    from test_drawn_models import is_hull, pixel_at
    from test_lobby import stop
    from test_online_spawn import MACHINE_APP_ID, SAMPLE_TYPE, archive_dir, peer, quit_peer
    from test_scene import read_bmp
    from test_sortie import Player
    from test_two_players import AMMO, EXIT, HANDLE, INDEX, MISSION, SCREEN, SHOT, WHERE_B_STANDS
    from vy7run import PrivateX, start_vy7

    folder = tempfile.mkdtemp(prefix="vy7meet_")
    cleanups = [lambda: shutil.rmtree(folder, True)]
    deadline = time.monotonic() + args.seconds

    def left():
        return max(1.0, deadline - time.monotonic())

    try:
        machine = os.path.join(folder, "machine-id")
        with open(machine, "w") as f:
            f.write("0123456789abcdef0123456789abcdef\n")
        relay = peer(["relay_host.py", "--lifetime", str(int(args.seconds)), "--",
                      "--lobby", "--spawn-road", "--mission-origin", "1:48:16", "--mission-target", "1:48:16",
                      "--machine-id-file", machine, "--machine-app-id", MACHINE_APP_ID,
                      "--weapon-types", "%#x" % SAMPLE_TYPE, "--grant-station", "0", "--ammo", AMMO])
        cleanups.append(lambda: stop(relay))
        cleanups.append(lambda: quit_peer(relay))
        seen = Stamped(relay.stdout)
        ports = {}
        for name in ("A", "B"):
            got = seen.wait(lambda l, n=name: l.startswith("PORTS %s " % n), 30)
            if not got:
                fail("the relay gave no ports for %s:\n%s" % (name, seen.text()[-3000:]))
            ports[name] = got[1].split()[2:]

        logs, players = {}, {}
        for name in ("A", "B") if args.mode == "other" else ("A",):
            auth = peer(["auth_server.py", "--lifetime", str(int(args.seconds)), "--password", "Sesame-4711",
                         "--servers", "Tunis:12:3:40", "--game-port", ports[name][0]], stdin=None)
            cleanups.append(lambda a=auth: stop(a))
            auth_seen = Stamped(auth.stdout)
            port = auth_seen.wait(lambda l: l.startswith("PORT"), 30)
            if not port:
                fail("no port from the authentication peer")
            x = PrivateX("%dx%dx24" % SCREEN)
            cleanups.append(x.close)
            home_of = os.path.join(folder, name)
            os.makedirs(home_of)
            env = {"DISPLAY": x.display, "VY7_GL_PATH": "legacy", "LIBGL_ALWAYS_SOFTWARE": "1",
                   "VY7_ARCHIVE_DIR": archive_dir(home_of, {"ui/xml/mission.uixml": MISSION % "",
                                                           "ui/xml/exitvehicle.uixml": EXIT}),
                   "VY7_TERRAIN": "sample", "VY7_MACHINE_ID_FILE": machine, "VY7_MIN_FRAME_MS": args.min_frame_ms}
            if name == "A":
                env["VY7_FRAME_TIMING"] = "%d,%d" % (args.first, args.timed)
            proc, _ = start_vy7(["-log", "1", "-authserverport", port[1].split()[1]], extra_env=env)
            cleanups.append(lambda p=proc: stop(p))
            logs[name] = Stamped(proc.stderr)
            players[name] = Player(x.display)
            cleanups.append(players[name].close)

        a = logs["A"]
        if args.mode == "other":
            rx = "Vehicle index %d %s of type DeV02 joins" % (INDEX["B"], HANDLE["B"])
            ready = a.wait(lambda l: rx in l, left())
            if not ready:
                fail("B never joined A's world:\n%s" % a.text()[-4000:])
        else:
            ready = a.wait(lambda l: "CONSOLE: in the world" in l, left())
            if not ready:
                fail("A never came into the world:\n%s" % a.text()[-4000:])
        report = a.wait(lambda l: "Frame timing largest area:" in l, left())
        first = a.find(lambda l: "Frame timing: " in l and " frames from frame " in l)
        if not report or not first:
            fail("no frame timing in A's log:\n%s" % a.text()[-4000:])
        # The timed frames began their count of frames before the report: their mean whole frame
        # each (spacing in).
        try:
            frames = int(first[1].split("Frame timing: ")[1].split()[0])
            mean_ms = float(first[1].split("frame mean ")[1].split()[0])
        except (IndexError, ValueError):
            fail("unreadable frame timing line: " + first[1])
        began = first[0] - frames * mean_ms / 1000.0
        if began < ready[0]:
            fail("the timed frames began %.1f s before %s (raise --first): %s" % (
                ready[0] - began, "B joined A's world" if args.mode == "other" else "A was in the world", ready[1]))
        if args.mode == "other" and a.find(lambda l: "v:%d removal indicated" % INDEX["B"] in l):
            fail("B left A's world during the timed frames")

        # A's screen: B's orange hull where he stands with the other in the world, none of it alone.
        players["A"].key(XK_F12)
        shot = a.wait(lambda l: bool(SHOT.search(l)), SHOT_WAIT)
        if not shot:
            fail("no screenshot of A")
        image = read_bmp(SHOT.search(shot[1]).group(1))
        width, height = image[2], image[3]
        x0, x1, y0, y1 = WHERE_B_STANDS
        orange = sum(1 for py in range(int(height * y0), int(height * y1), 2)
                     for px in range(int(width * x0), int(width * x1), 2) if is_hull(pixel_at(image, px, py)))
        print("meet_relay: %d orange points where B stands in A's view" % orange, file=sys.stderr, flush=True)
        if args.mode == "other" and orange < 40:
            fail("B's tank is not in A's view")
        if args.mode == "alone" and orange > 3:
            fail("a tank in A's view though he is alone")
        with open(args.client_log, "w") as f:
            f.write(a.text())
        return 0
    finally:
        for clean in reversed(cleanups):
            try:
                clean()
            except Exception as e:  # a cleanup's failure must not hide the others
                print("meet_relay: cleanup: %s" % e, file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
