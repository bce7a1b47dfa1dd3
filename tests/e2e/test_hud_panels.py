"""The HUD's text panels in the running client: spawned offline into the generated fighter, the
sample "hud" page shows the readout's flight lines and the game information; the screenshot key's
read-back holds their colours where the page puts them. The HUD key ("h" in the sample key maps)
closes the HUD and opens it again: the interface script hears game.oncyclehud() each time, with
"app.hudvisible" 0 and then 2, and the saved preferences keep the last."""
import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from test_input import xtest
from test_ui import read_pixels
from vy7run import PrivateX, hold_until_seen, start_vy7, wait_until

XK_H, XK_F12 = 0x0068, 0xFFC9
# The interface lays its pages out on 1024 x 768; the test's display is 800 x 600.
SCALE = 800 / 1024

GAME_JS = """game.consoleprint("TEST hud game.js");
game.oncyclehud = function () { game.consoleprint("TEST game.oncyclehud() " + game.getpref("app.hudvisible", 1)); };
"""


def archive_dir():
    """The sample archives, the sample interface with the test's game.js in place of its own."""
    build = os.environ["VY7_BUILD_DIR"]
    source = os.environ["VY7_SOURCE_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7hud_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7hudtree_")
    shutil.copytree(os.path.join(source, "data", "sample", "ui"), tree, dirs_exist_ok=True)
    with open(os.path.join(tree, "ui", "game.js"), "w") as f:
        f.write(GAME_JS)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "hudtest.vy7"), tree],
                   check=True, capture_output=True)
    shutil.rmtree(tree, ignore_errors=True)
    return folder


def count_pixels(pixel, box, test):
    x0, y0, x1, y1 = (int(v * SCALE) for v in box)
    return sum(1 for x in range(x0, x1) for y in range(y0, y1) if test(*pixel(x, y)))


class HudPanelsTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_panels_show_and_the_hud_key_cycles_the_hud(self):
        server = PrivateX()
        x11, xtst = xtest()
        folder = archive_dir()
        proc, home = start_vy7(["-log", "1"], extra_env={
            "DISPLAY": server.display, "VY7_ARCHIVE_DIR": folder, "VY7_SPAWN": "UkV00 25700,-100,800,0.5"})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def count(text):
            return sum(1 for line in list(lines) if text in line)

        def wait_for(what, ready):
            wait_until(self, proc, lines, ready, what + " never came", 150)

        def tap(keysym, text, times):
            # Pressed again when its answer doesn't come: a loaded machine lost a press once.
            hold_until_seen(self, proc, lines, x11, xtst, dpy, keysym, lambda: count(text) >= times, text)

        try:
            wait_for("the keyboard", lambda: count("Keyboard acquried") > 0)
            wait_for("the own aircraft", lambda: count("Own vehicle UkV00 listed") > 0)
            wait_for("the interface script", lambda: count("TEST hud game.js") > 0)
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            if count("Loaded UIXML hud.uixml") == 0:
                # Spawned without the spawn screen: the HUD key puts the HUD up.
                tap(XK_H, "TEST game.oncyclehud() 2", 1)
            wait_for("the HUD page", lambda: count("Loaded UIXML hud.uixml") > 0)
            time.sleep(1.5)
            tap(XK_F12, "Screenshot written", 1)
            shot = re.search(r"Screenshot written: (\S+)", "".join(lines)).group(1)
            width, height, pixel = read_pixels(shot)
            self.assertEqual((width, height), (800, 600))
            # The readout's flight lines are yellow, low on the left where the page puts it; the
            # game information's gold text is top right.
            yellow = count_pixels(pixel, (8, 110, 600, 260), lambda r, g, b: r > 200 and g > 200 and b < 90)
            gold = count_pixels(pixel, (560, 560, 1024, 768),
                                lambda r, g, b: r > 170 and 140 < g < 230 and b < 70 and r > g)
            self.assertGreater(yellow, 40, "readout text")
            self.assertGreater(gold, 40, "game information text")

            before = count("TEST game.oncyclehud()")
            tap(XK_H, "TEST game.oncyclehud() 0", 1)
            tap(XK_H, "TEST game.oncyclehud() 2", count("TEST game.oncyclehud() 2") + 1)
            self.assertEqual(count("TEST game.oncyclehud()"), before + 2)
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
        prefs_file = os.path.join(home, "state", "user", "zararu.xml")
        for path in glob.glob(os.path.join(home, "**", "zararu.xml"), recursive=True):
            prefs_file = path
        with open(prefs_file) as f:
            prefs = f.read()
        self.assertRegex(prefs, r'name="app.hudvisible"[^>]*>?[^<]*2|value="2"[^>]*name="app.hudvisible"', prefs)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
