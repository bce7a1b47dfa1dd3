"""Faults on the road of an offline sortie: the sample archives packed again with a file missing or
broken. The tank's vehicle file, the rifleman's weapon file, a model that won't load: each choice
and its spawn leaves the player on the offline page with the reason in its status line and
"Spawn failed: <reason>" in the log, and the page goes on: another vehicle can be chosen, "Quit"
ends the client with 0."""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from test_sortie import Player, end_road_run
from vy7run import PrivateX, click_until_seen, start_vy7, wait_until
from xlib import x11

SCREEN = (400, 300)
ROW = re.compile(r"spawn list: row (\d+) (\S+)")
TANK, RIFLEMAN = "DeV02", "UkV06"


def find(tree, relative):
    """The path under tree of a file named without regard to case (the generated trees mix it)."""
    path = tree
    for part in relative.split("/"):
        names = {n.lower(): n for n in os.listdir(path)}
        path = os.path.join(path, names[part.lower()])
    return path


def archives_with(changes):
    """The sample archives (linked), those changes name packed again from their generated tree:
    {archive: [(file, None to remove it or the bytes it is to hold)]}."""
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7arc_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        name = os.path.basename(path)
        if name[:-4] not in changes:
            os.symlink(path, os.path.join(folder, name))
    for archive, files in changes.items():
        tree = tempfile.mkdtemp(prefix="vy7tree_")
        shutil.copytree(os.path.join(build, "generated", archive), tree, dirs_exist_ok=True)
        for relative, content in files:
            path = find(tree, relative)
            if content is None:
                os.remove(path)
            else:
                with open(path, "wb") as f:
                    f.write(content)
        subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, archive + ".vy7"),
                        tree], check=True, capture_output=True)
        shutil.rmtree(tree, True)
    return folder


def truncated(tree_file):
    """The first third of a generated file."""
    build = os.environ["VY7_BUILD_DIR"]
    with open(os.path.join(build, "generated", tree_file), "rb") as f:
        data = f.read()
    return data[:len(data) // 3]


# The rifleman's weapon (his kit's "mp40"), the tank's model and the rifleman's nearest body mesh.
WEAPON_FILE = "vehicles/ground/groundman/weapons/mp40.txt"
TANK_MODEL = "shape_2.mdl"
BODY_MESH = "tslData/TPS/meshes/british_inf/inf_uk_lod1.tsl"


@unittest.skipUnless(shutil.which("Xvfb") and x11(), "needs Xvfb and XTest")
class RoadFaultTest(unittest.TestCase):
    def road(self, changes, choices):
        """Chooses each vehicle of choices in turn on the offline page and spawns it, each time
        until the page comes back with a reason, then quits. The exit status and the log's lines
        with the line each choice started at."""
        archives = archives_with(changes)
        self.addCleanup(shutil.rmtree, archives, True)
        server = PrivateX("%dx%dx24" % SCREEN)
        proc, home = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": server.display, "VY7_ARCHIVE_DIR": archives, "SDL_AUDIODRIVER": "dummy"})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        player = None
        marks = []

        def count(text, since=0):
            return sum(1 for line in list(lines)[since:] if text in line)

        def wait_for(what, text, since=0, limit=60):
            wait_until(self, proc, lines, lambda: count(text, since) >= 1, what + " never came", limit)

        def press(page_x, page_y, what, text, since):
            click_until_seen(self, proc, lines, player, what, page_x, page_y, lambda: count(text, since) >= 1, each=30)

        try:
            wait_for("the offline page", "Loaded UIXML offline.uixml", limit=150)
            wait_for("the keyboard", "Keyboard acquried")
            player = Player(server.display, SCREEN)
            for name in choices:
                at = len(lines)
                marks.append(at)
                # "Play offline", the vehicle's row (15.5 page units apart from the list's top at
                # page y 644) and "Spawn" where "Play offline" was.
                press(512, 384, "the spawn list", "spawn list: row 20", at)
                rows = {m.group(2): int(m.group(1)) for m in (ROW.search(line) for line in list(lines)[at:]) if m}
                press(200, 644 - 8 - 15.5 * rows[name], "the choice of " + name, "spawn list: chose " + name, at)
                press(512, 384, "the spawn of " + name, "spawn list: spawning " + name, at)
                wait_for("the page after the spawn of " + name, "CONSOLE: page: ", since=at, limit=30)
                time.sleep(0.5)
            marks.append(len(lines))
            press(312, 260, "the quit", "CONSOLE: quit pressed", marks[-1])
            status = proc.wait(timeout=60)
        finally:
            end_road_run(player, proc, server, reader)
        return status, lines, marks

    def check(self, lines, marks, reasons):
        """Each choice: the cause in the log, then "Spawn failed: <reason>", the offline page
        back and its status line given the reason; never the world."""
        log = "".join(lines)
        self.assertNotIn("Sanitizer", log)
        self.assertNotIn("JS ERROR", log)
        for i, (cause, reason) in enumerate(reasons):
            part = "".join(lines[marks[i]:marks[i + 1]])
            order = ["CONSOLE: spawn list: chose ", cause, "Spawn failed: " + reason, "CONSOLE: back to the page offline",
                     "CONSOLE: page: " + reason]
            found = [part.find(text) for text in order]
            self.assertNotIn(-1, found, "%s\n%s" % (dict(zip(order, found)), part[-3000:]))
            self.assertEqual(found, sorted(found), part[-3000:])
            # The page's status line, as it reads it back once its panel has loaded, still gives
            # the reason: the greeting doesn't write over it.
            shown = [line for line in lines[marks[i]:marks[i + 1]] if "CONSOLE: status: " in line]
            self.assertTrue(shown, part[-3000:])
            self.assertNotIn("Ready to play", shown[-1])
            self.assertNotEqual(shown[-1].split("CONSOLE: status: ", 1)[1].strip(), "", shown[-1])
            self.assertNotIn("CONSOLE: in the world", part)
            self.assertNotIn("listed with id", part)
        self.assertIn("CONSOLE: quit pressed", "".join(lines[marks[-1]:]))

    def test_a_missing_vehicle_file_and_a_missing_weapon_file_leave_the_player_on_the_page(self):
        status, lines, marks = self.road(
            {"vehdata": [("VeHicLes/dE/dEV02/dev02.veh", None)], "infantry": [(WEAPON_FILE, None)]},
            [TANK, RIFLEMAN])
        self.assertEqual(status, 0, "".join(lines)[-3000:])
        self.check(lines, marks, [("Failed to load vehicle file vehicles\\de/DeV02\\dev02.veh", "offline.spawnfailed"),
                                  ("Soldier UkV06: weapon mp40 has no weapon file", "offline.noweaponfile")])

    def test_a_model_that_wont_load_leaves_the_player_on_the_page(self):
        status, lines, marks = self.road(
            {"vehdata": [(TANK_MODEL, truncated("vehdata/" + TANK_MODEL))], "infantry": [(BODY_MESH, b"not a mesh" * 40)]},
            [TANK, RIFLEMAN])
        self.assertEqual(status, 0, "".join(lines)[-3000:])
        self.check(lines, marks, [("Model file shape_2.mdl unusable: file too short", "offline.modelunreadable"),
                                  ("tslLoadModel: failed to load model TPS\\meshes\\british_inf\\inf_uk_lod1",
                                   "offline.modelunreadable")])


if __name__ == "__main__":
    unittest.main()
