"""Players, waypoints and the aircraft-warning grid on the strategic map of the running client,
logged in to the game host peer. The peer reports a mission room of two members near the world
origin, a mission waypoint and a contact report, and answers the grid's requests with rows it
writes from the byte layout; the screenshot shows the members' icons in the mission colour, the
waypoint's red icon and the filled cells; the page's script sees the report and adds an "attack"
waypoint, which the peer receives as WAYPOINT_XFER under the handle "A1"."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from test_chat import PASSWORD, PEERS, Lines
from test_input import xtest
from test_ui import read_pixels
from vy7run import PrivateX, screenshot_by_key, start_vy7

sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                                "tools"))
import gen_map_ui  # noqa: E402

XK_F9 = 0xFFC6

# Left half: the world origin (where the viewer is before a world loads) at scale 0.5, 1024 pixels
# a supercell. Right half: supercell (10, 230) inside the warning grid at scale 8, 64 pixels a
# supercell, a grid cell (1.25 supercells) 80 pixels.
PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE view SYSTEM "loc://ui.dtd">
<view id="persona" x="0" y="0" width="1024" height="768">
  <script>
    var sent = 0;
    function watch(map) {
      var r = map.reports;
      if (sent || r.length == 0)
        return;
      sent = 1;
      game.consoleprint("TEST report " + r[0].name + " " + r[0].type + " " + r[0].creator);
      map.addwaypoint("attack", 256, 600);
    }
  </script>
  <mapview id="mapview" x="0" y="0" width="512" height="768" sx="0" sy="0" scale="0.5"
           minpanx="-30" minpany="-30" style="background-color: #203040" onupdate="watch(this)">
    <layer type="waypoints" id="waypoints"/>
    <layer type="players" id="players"/>
  </mapview>
  <mapview id="gridview" x="512" y="0" width="512" height="768" sx="10" sy="230" scale="8"
           style="background-color: #203040">
    <layer type="aws" id="aws" enabled="true"/>
  </mapview>
</view>
"""

# Grid column 29 holds supercell 10, row 16 supercell 230: a block of high and low cells there.
AWS_CELLS = ",".join("%d:%d:%d" % (c, r, 2 if c < 29 else 1) for c in range(27, 31) for r in range(15, 18))
MISSION_CYAN = (0, 255, 255)


def archive_dir():
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7live_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7livetree_")
    files = dict(gen_map_ui.files())
    files["ui/game.js"] = b'game.consoleprint("TEST live game.js");\n'
    files["ui/xml/persona.uixml"] = PAGE.encode()
    files["languages/english/ui.dtd"] = b'<!ENTITY test.hello "Hello">\n'
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "wb") as f:
            f.write(data)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "live.vy7"), tree],
                   check=True, capture_output=True)
    shutil.rmtree(tree, ignore_errors=True)
    return folder


def near(colour, want, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, want))


class MapLiveTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_members_waypoints_and_the_warning_grid(self):
        host = subprocess.Popen([sys.executable, os.path.join(PEERS, "gamehost.py"), "--lifetime", "280",
                                 "--aws", AWS_CELLS],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        map_port = int(host.stdout.readline().split()[1])
        peer = Lines(host.stdout)
        server = PrivateX()
        x11, xtst = xtest()
        archives = archive_dir()
        proc, home = start_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", str(map_port),
                                "-serverotp", PASSWORD],
                               # The grid's first request 20 s into the run rather than a minute:
                               # after the cell host opens (a request before it goes unanswered and
                               # the next comes a minute later, within the wait for it below).
                               extra_env={"DISPLAY": server.display, "VY7_ARCHIVE_DIR": archives,
                                          "VY7_AWS_FIRST_REQUEST_MS": "20000"})
        log = Lines(proc.stderr)
        shots = os.path.join(home, "data", "MorvZoduve", "screenshots", "SShot_*.bmp")
        dpy = None

        def wait_for(what, ready, limit=150):
            deadline = time.monotonic() + limit
            while not ready():
                self.assertIsNone(proc.poll(), log.text())
                self.assertLess(time.monotonic(), deadline,
                                "%s never came:\n%s\npeer:\n%s" % (what, log.text(), "".join(peer.lines)))
                time.sleep(0.2)

        def command(line):
            done = "DONE " + line.split()[0]
            count = len(peer.having(done))
            host.stdin.write(line + "\n")
            host.stdin.flush()
            wait_for(done, lambda: len(peer.having(done)) > count)

        def shot():
            return read_pixels(screenshot_by_key(self, proc, log, x11, xtst, dpy, XK_F9))

        def count(pixels, x0, x1, test):
            width, height, pixel = pixels
            return sum(1 for x in range(int(x0 * width), int(x1 * width), 2) for y in range(0, height, 2)
                       if test(pixel(x, y)))

        try:
            wait_for("the page and the keyboard",
                     lambda: log.having("Loaded UIXML persona.uixml") and log.having("Keyboard acquried"))
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            wait_for("the chat host", lambda: peer.having("OPEN chat"))
            # The cell host, where the grid's requests go.
            command("indicate map")
            wait_for("the cell host", lambda: peer.having("OPEN cell"))
            command("cmembers chat name=alpha,spec=1.1.4.1,x=300,y=100 name=bravo,spec=1.1.4.1,x=-300,y=-100")
            command("cwaypoint chat key=2 id=@T9 owner=@lead type=9 second=0 x=0 y=300 age=0")
            command("cwaypoint chat key=2 id=@C7 owner=@scout type=3 second=2 x=200 y=-300 age=0")
            # The page's script sees the report and adds its waypoint.
            wait_for("the report in the script", lambda: log.having("TEST report C7 3 scout"))
            wait_for("the attack waypoint", lambda: [l for l in peer.having("WAYPOINT action=1") if "name=A1" in l])
            sent = [l for l in peer.having("WAYPOINT action=1") if "name=A1" in l][-1]
            self.assertIn(" type=4 ", sent)
            # Members in the mission colour and the mission waypoint in red on the left.
            pixels = shot()
            cyan = count(pixels, 0, 0.5, lambda c: near(c, MISSION_CYAN))
            red = count(pixels, 0, 0.5, lambda c: near(c, (255, 0, 0)))
            self.assertGreater(cyan, 40, "no member icons:\n" + log.text())
            self.assertGreater(red, 20, "no waypoint icon")
            # The grid asks once the layer has shown its range for a while; the answer fills cells.
            wait_for("a warning request", lambda: peer.having("AWSREQ cell"), limit=150)
            # The peer logs the request's rows after the request itself.
            wait_for("the warning request's rows", lambda: peer.having("AWSROWS"))
            self.assertEqual(peer.having("AWSROWS")[0].strip(), "AWSROWS 3")

            def filled():
                p = shot()
                return (count(p, 0.5, 1, lambda c: c[0] > 70 and c[0] - c[2] > 35 and c[1] < 60),
                        count(p, 0.5, 1, lambda c: c[0] > 70 and c[1] > 70 and c[0] - c[2] > 35))

            deadline = time.monotonic() + 30
            high, low = filled()
            while (high < 200 or low < 200) and time.monotonic() < deadline:
                time.sleep(1)
                high, low = filled()
            self.assertGreater(high, 200, "no high cells")
            self.assertGreater(low, 200, "no low cells")
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, log.text())
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
            try:
                host.stdin.write("quit\n")
                host.stdin.close()
                host.wait(timeout=30)
            except (subprocess.TimeoutExpired, BrokenPipeError):
                host.kill()
                host.wait()
            shutil.rmtree(archives, ignore_errors=True)
        log.thread.join(timeout=10)
        shutil.rmtree(home, ignore_errors=True)
        peer.thread.join(timeout=10)
        proc.stderr.close()
        host.stdout.close()


if __name__ == "__main__":
    unittest.main()
