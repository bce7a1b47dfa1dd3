"""The generated key-map presets in the running client: once a vehicle is spawned its key maps are
read from "cfml/presets.xml" and the control sets it names, so a key pressed on the display reaches
the functions they bind. "m" (showingamemap) opens the in-game map, which runs the interface's
shipped game.js's onmapactivate(), and closes it again, which runs its onmapdeactivate(); space
(primarytrigger), once "2" (positiontwo) has put the player at the gunner's position and "r"
(cycleammo) has loaded the next belt, presses the own vehicle's primary trigger: held, the
gunner's mount fires rounds from its muzzle node, and the release lets it go."""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from test_input import xtest
from vy7run import PrivateX, hold_until_seen, start_vy7, wait_until

sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                                "tools"))
import gen_map_ui  # noqa: E402

XK_M, XK_SPACE, XK_2, XK_R = 0x006D, 0x0020, 0x0032, 0x0072
# A projectile of the sample mount's second belt ("mountbelt": two ammunition types) coming to its end.
ROUND_ENDED = re.compile(r"WEAP (ammo0[01]|ap75)\(\d+\) (timed out after|_KillAmmo)")

# The shipped interface script, whose map handlers print when the map opens and closes.
SHIPPED_GAME_JS = os.path.join(os.environ.get("VY7_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                               "data", "sample", "ui", "ui", "game.js")
MAP_ON, MAP_OFF = "CONSOLE: game.onmapactivate()", "CONSOLE: game.onmapdeactivate()"


def archive_dir():
    """The sample archives with the map pages and the shipped game.js."""
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7keys_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7keystree_")
    files = dict(gen_map_ui.files())
    with open(SHIPPED_GAME_JS, "rb") as f:
        files["ui/game.js"] = f.read()
    files["languages/english/ui.dtd"] = b'<!ENTITY test.hello "Hello">\n'
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "wb") as f:
            f.write(data)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "keystest.vy7"), tree],
                   check=True, capture_output=True)
    shutil.rmtree(tree, ignore_errors=True)
    return folder


class KeymapTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_keys_reach_the_map_and_the_trigger(self):
        server = PrivateX()
        x11, xtst = xtest()
        # The flat test tile: the town's first spawn lies on the sample's sawtooth relief, where
        # the tank can stand inside a slope and be wrecked as under the terrain.
        folder = archive_dir()
        proc, home = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": server.display, "VY7_ARCHIVE_DIR": folder, "VY7_SPAWN": "DeV02 42400,15200,380",
            "VY7_INPUT_TRACE": "1"})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def count(text):
            return sum(1 for line in list(lines) if text in line)

        def fired():
            return sum(1 for line in list(lines) if ROUND_ENDED.search(line))

        def wait_for(what, ready):
            wait_until(self, proc, lines, ready, what + " never came", 120)

        def tap(keysym, text, times):
            hold_until_seen(self, proc, lines, x11, xtst, dpy, keysym, lambda: count(text) >= times, text)

        try:
            wait_for("the keyboard", lambda: count("Keyboard acquried") > 0)
            wait_for("the own vehicle", lambda: count("Own vehicle DeV02 listed") > 0)
            wait_for("the interface script", lambda: count("CONSOLE: game.js: ") > 0)
            time.sleep(1.0)
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            # The map key opens the map, and the same key closes it again.
            tap(XK_M, MAP_ON, 1)
            self.assertEqual(count("Input function showingamemap 1"), 1)
            time.sleep(0.5)
            self.assertEqual(count(MAP_OFF), 0)
            tap(XK_M, MAP_OFF, 1)
            time.sleep(0.5)
            self.assertEqual(count(MAP_ON), 1)
            # The gunner's position (the sample mounts' crew position), then the trigger key holds
            # the own vehicle's primary trigger while it is down.
            tap(XK_2, "Input function positiontwo 1", 1)
            # The first belt of the sample mounts is spent: cycling the ammunition loads the next.
            tap(XK_R, "Input function cycleammo 1", 1)
            code = x11.XKeysymToKeycode(dpy, XK_SPACE)
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            x11.XFlush(dpy)
            wait_for("the trigger pressed", lambda: count("Input function primarytrigger 1") > 0)
            self.assertEqual(fired(), 0, "no round before the trigger")
            # Held through the new belt's loading, the gunner's mount fires its rounds; each ends
            # in flight, which the weapons log.
            wait_for("a round fired", lambda: fired() > 0)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XFlush(dpy)
            wait_for("the trigger released", lambda: count("Input function primarytrigger 0") > 0)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, "".join(lines[-200:]))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
            shutil.rmtree(folder, ignore_errors=True)
        reader.join(timeout=10)
        log = "".join(lines)
        self.assertNotIn("Sanitizer", log)
        # On the ground, not in it: a wrecked tank's rounds strike its own hull and end no flight.
        self.assertNotIn("Vehicle under the terrain", log)


if __name__ == "__main__":
    unittest.main()
