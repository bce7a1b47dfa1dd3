"""The script object game in the running client: a test "game.js" lists the spawnable vehicles,
spawns the first offline (the spawn cycle lists the own vehicle), loads a HUD page with one of
each HUD view, stores a preference and ends the client with game.quit(), which saves it."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from vy7run import run_vy7

GAME_JS = """game.consoleprint("TEST e2e game.js");
function ongameevent(code) { game.consoleprint("TEST event " + code); }
var vehicles = game.spawnablevehicles;
game.consoleprint("TEST vehicles " + vehicles.length + " " + (vehicles === game.spawnablevehicles));
var tank = vehicles[0];
for (var i = 0; i < vehicles.length; ++i)
    if (vehicles[i].id == "DeV02")
        tank = vehicles[i];
game.setloadoutnumber(0);
// Offline without a place nothing is chosen; the request goes out and a place then follows.
game.consoleprint("TEST spawn " + game.spawn(tank) + " " + tank.id);
game.consoleprint("TEST spawnAt " + game.spawnAt(tank, 25700, -100, 5, 0.5));
game.consoleprint("TEST setpref " + game.setpref("test.e2e", 6, "kept"));
// Every kind of preference comes back as it was stored.
[[0, true], [1, 42], [2, 7], [3, -5], [4, 0.5], [5, 0.25], [6, "six"]].forEach(function (c) {
    var key = "test.e2e.kind" + c[0];
    game.consoleprint("TEST kind " + c[0] + " " + game.setpref(key, c[0], c[1]) + " " + game.getpref(key, c[0]));
});
// The HUD page goes up once the player is in the world (the spawn screen clears the pages).
function showhud() {
    var hud = game.load("e2ehud");
    game.consoleprint("TEST hud " + hud.id + " " + game.ingame + " " + game.findview("e2eimage").texid + " " +
                      game.findview("e2emovie").playing);
}
var frames = 0, hudframes = 0;
"""

PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<view id="e2ehud" x="0" y="0" width="1024" height="768">
  <rankicon id="e2erank" x="10" y="10" width="32" height="32" rank="3"/>
  <mapkeyicon id="e2ekey" x="50" y="10" width="32" height="32" icon="1"/>
  <imageuv id="e2eimage" x="90" y="10" width="32" height="32" src="nosuch.bmp" texid="-1" u2="1" v2="1"/>
  <compass id="e2ecompass" x="130" y="10" width="64" height="64" src="ui/textures/compass.bmp"/>
  <target id="e2etarget" x="0" y="0" width="1024" height="768" asrc="ui/textures/hudarrow.bmp" ts="40"/>
  <movie id="e2emovie" x="200" y="10" width="64" height="48" src="intro.bik"/>
  <view id="e2ehudtick" x="300" y="10" width="10" height="10"
        onupdate="if (++hudframes == 30) { game.consoleprint('TEST quit ' + game.ingame); game.quit(); }"/>
</view>
"""

# The page shown while the player is put into the world.
SPAWN = """<?xml version="1.0" encoding="UTF-8"?>
<view id="spawn" x="0" y="0" width="1024" height="768" style="background-color: #000000"/>
"""

# The chat window shows again when the player is in the world: then the HUD page loads.
CHAT = """<?xml version="1.0" encoding="UTF-8"?>
<view id="chatwindow" x="0" y="0" width="400" height="200" onshow="if (game.ingame &amp;&amp; !game.findview('e2ehud')) showhud();">
  <chat id="chathistory" x="0" y="20" width="400" height="180"/>
  <chatinput id="chatmsg" x="0" y="0" width="400" height="20"/>
</view>
"""


def archive_dir():
    """The sample archives without the sample interface, plus one with the test's interface."""
    build = os.environ["VY7_BUILD_DIR"]
    source = os.environ["VY7_SOURCE_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7game_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7gametree_")
    subprocess.run([sys.executable, os.path.join(source, "tools", "gen_hud_ui.py"), tree], check=True)
    for name, text in {"ui/game.js": GAME_JS, "ui/xml/e2ehud.uixml": PAGE, "ui/xml/chat.uixml": CHAT,
                       "ui/xml/spawn.uixml": SPAWN}.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "w") as f:
            f.write(text)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "uitest.vy7"), tree],
                   check=True, capture_output=True)
    shutil.rmtree(tree)
    return folder


class GameObjectTest(unittest.TestCase):
    def test_spawn_hud_and_quit(self):
        folder = archive_dir()
        try:
            # The frame limit only guards against a quit that never comes.
            run = run_vy7(["-log", "1"], timeout=240,
                          extra_env={"VY7_ARCHIVE_DIR": folder, "VY7_QUIT_AFTER_FRAMES": "400"})
        finally:
            shutil.rmtree(folder)
        log = run.stderr
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("JS ERROR", log)
        self.assertIn("CONSOLE: TEST e2e game.js", log)
        self.assertRegex(log, r"CONSOLE: TEST vehicles [1-9][0-9]* true")
        self.assertIn("CONSOLE: TEST spawn false", log)   # offline: no spawn point was chosen
        self.assertIn("CONSOLE: TEST setpref true", log)
        for kind, value in ((0, "true"), (1, "42"), (2, "7"), (3, "-5"), (4, "0.5"), (5, "0.25"), (6, "six")):
            self.assertIn("CONSOLE: TEST kind %d true %s" % (kind, value), log)
        self.assertIn("CONSOLE: TEST spawnAt true", log)
        # The spawn cycle: the reply was made locally, the own vehicle listed and placed, the
        # player in the world with the HUD page up, then the quit and an orderly shutdown.
        missing = None
        at = -1
        for text in ["Own vehicle DeV02 listed with id 0", "Spawn Position: x=25700.000000, y=-100.000000",
                     "in the world", "CONSOLE: TEST hud e2ehud true -1 false", "CONSOLE: TEST quit true",
                     "[gmlpMainKill] End"]:
            at = log.find(text, at + 1)
            if at < 0:
                missing = text
                break
        self.assertIsNone(missing, log[-3000:])
        with open(os.path.join(run.user_dir, "zararu.xml")) as f:
            prefs = f.read()
        self.assertIn('name="test.e2e"', prefs)
        self.assertIn("kept", prefs)
        shutil.rmtree(run.home, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
