"""The autopilot's alerts in the running client: offline, in the generated take-off fighter with
the start-on-autopilot option (on by default), the spawn starts the automatic take-off; the fighter
rolls down the sample world's flat ground, lifts off, climbs out and goes over to the speed mode.
The interface's event handler of the page gets each alert's text in the language of the interface."""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from vy7run import SMALL_WINDOW, run_vy7_until

GAME_JS = """
function ongameevent() {
  var parts = [];
  for (var i = 0; i < arguments.length; i++)
    parts.push(typeof arguments[i] + ":" + arguments[i]);
  game.consoleprint("TEST event " + parts.join(","));
}
"""
TAKEOFF_TEXT = "Autopilot: automatic take-off"
SPEED_TEXT = "Autopilot: holding the speed"
UI_DTD = ('<!ENTITY hud.alerts.autopilot.autotakeoff "%s">\n'
          '<!ENTITY hud.alerts.autopilot.speed "%s">\n' % (TAKEOFF_TEXT, SPEED_TEXT))
NUMBER = r"(-?[0-9.]+)"
TICK = re.compile(r"Vehicle tick ([0-9]+) pos %s %s %s" % ((NUMBER,) * 3))


# The nose-wheel fighter on its wheels on the sample world's flat test ground (380 m up).
RUNWAY_START = "UsT41 43200,17500,382.3,3.14159"


def page(name):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<view id="%s" x="0" y="0" width="1024" height="768">\n'
            '  <script>game.consoleprint("TEST page %s");</script>\n</view>\n' % (name, name))


def pack(archive, tree):
    subprocess.run([os.path.join(os.environ["VY7_BUILD_DIR"], "tools", "arcpack"), "pack", archive, tree],
                   check=True, capture_output=True)


def archive_dir():
    """The sample archives, but the interface's and the vehicle data: a test page with its event
    log and the alert texts, and the vehicle data with the take-off fighters."""
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7ap_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) not in ("ui.vy7", "vehdata.vy7"):
            shutil.copy(path, folder)
    ui = tempfile.mkdtemp(prefix="vy7apui_")
    files = {"ui/game.js": GAME_JS, "ui/xml/offline.uixml": page("offline"), "ui/xml/spawn.uixml": page("spawn"),
             "languages/english/ui.dtd": UI_DTD}
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(ui, name)), exist_ok=True)
        with open(os.path.join(ui, name), "w") as f:
            f.write(text)
    pack(os.path.join(folder, "uitest.vy7"), ui)
    veh = tempfile.mkdtemp(prefix="vy7apveh_")
    subprocess.run([sys.executable, os.path.join(os.environ["VY7_SOURCE_DIR"], "tools", "gen_vehdata.py"), veh,
                    "--types", "40", "--fighters"], check=True, capture_output=True)
    pack(os.path.join(folder, "vehdata.vy7"), veh)
    shutil.rmtree(ui, ignore_errors=True)
    shutil.rmtree(veh, ignore_errors=True)
    return folder


def alert_line(text):
    return "TEST event number:11,string:" + text


class AutopilotTest(unittest.TestCase):
    def test_the_spawn_on_autopilot_takes_off_and_raises_its_alerts_on_the_page(self):
        folder = archive_dir()
        try:
            # The option is on unless the player turned it off. The trace logs each tick's place,
            # which tells when the wheels left the ground. The take-off takes its game time whatever
            # the frame rate: 20 frames a second leave the processor to other tests.
            run = run_vy7_until(["-log", "1"] + SMALL_WINDOW, lambda line: alert_line(SPEED_TEXT) in line, timeout=240,
                                extra_env={"VY7_ARCHIVE_DIR": folder, "VY7_TERRAIN": "sample",
                                           "VY7_SPAWN": RUNWAY_START, "VY7_VEHICLE_TRACE": "1",
                                           "VY7_MIN_FRAME_MS": "50"})
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        log = run.stderr
        self.assertEqual(run.returncode, 0, run.excerpt())
        listed = log.find("Own vehicle UsT41 listed with id 0")
        self.assertGreaterEqual(listed, 0, log[-4000:])
        takeoff, speed = log.find(alert_line(TAKEOFF_TEXT)), log.find(alert_line(SPEED_TEXT))
        self.assertGreater(takeoff, listed, log[-4000:])
        self.assertGreater(speed, takeoff, log[-4000:])
        self.assertEqual(log.count(alert_line(TAKEOFF_TEXT)), 1)
        self.assertEqual(log.count(alert_line(SPEED_TEXT)), 1)
        self.assertNotIn("?hud.alerts.autopilot", log)
        self.assertNotIn("Sanitizer", log)
        # Before the speed alert: it came to rest on its wheels, rolled along the runway's axis
        # (heading south) and climbed well clear of the ground (the flaps come in 152.4 m above the
        # ground under it, which beyond the flat ground is not the runway's height).
        ticks = [(m.start(), [float(v) for v in m.groups()[1:]]) for m in TICK.finditer(log)]
        before = [p for at, p in ticks if at < speed]
        self.assertGreater(len(before), 500, log[-4000:])
        x0, y0, _ = before[0]
        rest = before[250][2]
        on_ground = [p for p in before if p[2] < rest + 3]
        self.assertLess(max(abs(p[0] - x0) for p in on_ground), 40, "the roll strayed from the runway's axis")
        self.assertLess(on_ground[-1][1], y0 - 500, "lifted off without a take-off roll")
        self.assertGreater(before[-1][2], rest + 100, "the speed mode before the climb-out")


if __name__ == "__main__":
    unittest.main()
