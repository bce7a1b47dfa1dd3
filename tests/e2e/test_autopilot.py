"""The autopilot's alert in the running client: offline, in the generated take-off fighter with
the start-on-autopilot option (on by default), the spawn starts the automatic take-off, and the interface's
event handler of the page gets the alert's text in the language of the interface."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from vy7run import run_vy7_until

GAME_JS = """
function ongameevent() {
  var parts = [];
  for (var i = 0; i < arguments.length; i++)
    parts.push(typeof arguments[i] + ":" + arguments[i]);
  game.consoleprint("TEST event " + parts.join(","));
}
"""
TAKEOFF_TEXT = "Autopilot: automatic take-off"
UI_DTD = '<!ENTITY hud.alerts.autopilot.autotakeoff "%s">\n' % TAKEOFF_TEXT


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


class AutopilotTest(unittest.TestCase):
    def test_the_spawn_on_autopilot_raises_the_take_off_alert_on_the_page(self):
        folder = archive_dir()
        try:
            # The option is on unless the player turned it off.
            alert = "TEST event number:11,string:" + TAKEOFF_TEXT
            run = run_vy7_until(["-log", "1"], lambda line: alert in line, timeout=200,
                                extra_env={"VY7_ARCHIVE_DIR": folder, "VY7_TERRAIN": "sample",
                                           "VY7_SPAWN": RUNWAY_START})
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        log = run.stderr
        self.assertEqual(run.returncode, 0, run.excerpt())
        listed = log.find("Own vehicle UsT41 listed with id 0")
        self.assertGreaterEqual(listed, 0, log[-4000:])
        self.assertGreater(log.find(alert), listed, log[-4000:])
        self.assertEqual(log.count(alert), 1)
        self.assertNotIn("?hud.alerts.autopilot", log)
        self.assertNotIn("Sanitizer", log)


if __name__ == "__main__":
    unittest.main()
