"""The interface's spawn cycle offline: VY7_SPAWN's vehicle answer takes the lobby page to the
spawn screen, which is drawn at once; on the second frame the player is in the world (the spawn
screen gone, the chat back, the tutorial told), and the events raised reach "ui/game.js" with
their numbers and values. When the player's vehicle goes, the lobby page comes back."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from test_ui import read_pixels
from vy7run import run_vy7, run_vy7_until

GAME_JS = """
function ongameevent() {
  var parts = [];
  for (var i = 0; i < arguments.length; i++)
    parts.push(typeof arguments[i] + ":" + arguments[i]);
  game.consoleprint("TEST event " + parts.join(","));
}
"""

# The page script ends the vehicle's life once the player is in the world.
DESPAWN_JS = """
function ongameevent(code) {
  game.consoleprint("TEST event " + code);
  if (code == 51) game.despawn(false);
}
"""

TUTORIAL = """
game.LoadLib("ui")
spawncycle = {}
function spawncycle.onSpawn(self)
    common.say("Spawn cycle: in the world")
    ui.uiGameEvent(50, "'); game.consoleprint('TEST injected'); ('")
    ui.uiGameEvent(51, "spawned")
    return 0
end
tm:AddHandler(tutorial.TUT_EVENT_SPAWN, "spawncycle.onSpawn", "")
function spawncycle.onDespawn(self)
    common.say("Spawn cycle: back in the lobby")
    return 0
end
tm:AddHandler(tutorial.TUT_EVENT_DESPAWN, "spawncycle.onDespawn", "")
"""


def page(name, colour):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<view id="%s" x="0" y="0" width="1024" height="768" style="background-color: %s">\n'
            '  <script>game.consoleprint("TEST page %s");</script>\n</view>\n' % (name, colour, name))


SPAWN_COLOUR = (0xC0, 0x80, 0x20)
LOBBY_COLOUR = (0x10, 0x20, 0x30)


def archive_dir(game_js=GAME_JS):
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7spawn_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7spawntree_")
    files = {"ui/game.js": game_js,
             "ui/xml/offline.uixml": page("offline", "#%02x%02x%02x" % LOBBY_COLOUR),
             "ui/xml/spawn.uixml": page("spawn", "#%02x%02x%02x" % SPAWN_COLOUR),
             "languages/english/ui.dtd": '<!ENTITY test.hello "Hello">\n',
             "lua/tutorials/spawncycle.lua": TUTORIAL}
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "w") as f:
            f.write(text)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "uitest.vy7"), tree],
                   check=True, capture_output=True)
    shutil.rmtree(tree, True)
    return folder


def ordered(log, texts):
    at = -1
    for text in texts:
        found = log.find(text, at + 1)
        if found == -1:
            return text
        at = found
    return None


class SpawnScreenTest(unittest.TestCase):
    def run_spawn(self, shot_frame, **env):
        archives = archive_dir()
        self.addCleanup(shutil.rmtree, archives, True)
        run = run_vy7(["-log", "1"], timeout=200,
                      extra_env={**env, "VY7_ARCHIVE_DIR": archives, "VY7_QUIT_AFTER_FRAMES": "6",
                                 "VY7_SCREENSHOT_AT_FRAME": str(shot_frame), "VY7_TUTORIAL": "spawncycle",
                                 "VY7_SPAWN": "DeV02 25700,-100,5,0.5"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("AddressSanitizer", run.stderr)
        self.assertNotIn("JS ERROR", run.stderr)
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.excerpt())
        return run.stderr, read_pixels(shots[0])

    def test_the_lobby_gives_way_to_the_spawn_screen_then_the_world(self):
        log, (width, height, pixel) = self.run_spawn(1)
        missing = ordered(log, ["CONSOLE: TEST page offline",
                                "CONSOLE: ------------- Loaded UIXML offline.uixml -------------",
                                "CONSOLE: TEST page spawn",
                                "CONSOLE: spawn screen spawn",
                                "Own vehicle DeV02 listed with id 0",
                                "CONSOLE: ------------- Loaded UIXML chat.uixml -------------",
                                "CONSOLE: in the world",
                                "Spawn cycle: in the world",
                                "CONSOLE: TEST event number:50,string:'); game.consoleprint('TEST injected'); ('",
                                "CONSOLE: TEST event number:51,string:spawned",
                                "[gmlpMainKill] End"])
        self.assertIsNone(missing, log[-6000:])
        self.assertEqual(log.count("CONSOLE: spawn screen"), 1)
        self.assertEqual(log.count("CONSOLE: in the world"), 1)
        self.assertNotIn("TEST injected\n", log.replace("consoleprint('TEST injected')", ""))
        # The first frame after the answer still shows the spawn screen over the whole window.
        near = lambda got, want: all(abs(a - b) <= 8 for a, b in zip(got, want))
        for x, y in [(width // 2, height // 2), (4, 4), (width - 4, height - 4)]:
            self.assertTrue(near(pixel(x, y), SPAWN_COLOUR), "pixel (%d, %d) is %r" % (x, y, pixel(x, y)))

    def test_in_the_world_neither_page_is_drawn(self):
        # Over the sample world, which the 3-D passes draw over the whole window.
        _log, (width, height, pixel) = self.run_spawn(4, VY7_TERRAIN="sample")
        near = lambda got, want: all(abs(a - b) <= 8 for a, b in zip(got, want))
        centre = pixel(width // 2, height // 2)
        self.assertFalse(near(centre, SPAWN_COLOUR), centre)
        self.assertFalse(near(centre, LOBBY_COLOUR), centre)

    def test_the_vehicle_going_brings_the_lobby_page_back(self):
        archives = archive_dir(DESPAWN_JS)
        self.addCleanup(shutil.rmtree, archives, True)
        # The vehicle goes a few seconds of game time after its end: as many frames as that takes.
        run = run_vy7_until(["-log", "1"], lambda l: "Spawn cycle: back in the lobby" in l, timeout=200,
                            extra_env={"VY7_ARCHIVE_DIR": archives, "VY7_TUTORIAL": "spawncycle",
                                       "VY7_SPAWN": "DeV02 25700,-100,5,0.5"})
        log = run.stderr
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("AddressSanitizer", log)
        self.assertNotIn("JS ERROR", log)
        missing = ordered(log, ["CONSOLE: TEST page offline",
                                "CONSOLE: spawn screen spawn",
                                "CONSOLE: ------------- Loaded UIXML chat.uixml -------------",
                                "CONSOLE: ------------- Loaded UIXML hud.uixml -------------",
                                "CONSOLE: in the world",
                                "Spawn cycle: in the world",
                                "CONSOLE: TEST event 51",
                                "CONSOLE: TEST page offline",
                                "CONSOLE: back to the page offline",
                                "Spawn cycle: back in the lobby",
                                "[gmlpMainKill] End"])
        self.assertIsNone(missing, log[-6000:])
        self.assertEqual(log.count("CONSOLE: TEST page offline"), 2, log[-6000:])
        self.assertEqual(log.count("CONSOLE: in the world"), 1)


if __name__ == "__main__":
    unittest.main()
