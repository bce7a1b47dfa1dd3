"""The settings program on a fake install under its own X server: the dialog shows its five lists
filled, Enter saves the choices into the game's preferences document beside what the game client
wrote there, and the client reads that document and keeps the choices when it saves it again."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

from xlib import window_geometry, x11
from vy7run import PrivateX, client_env, make_home, run_vy7

XK_RETURN = 0xFF0D

# Template positions of the five lists (dialog units: x, y, width) and the template's size.
LISTS = {"language": (19, 22, 83), "connection": (114, 22, 150), "video": (19, 65, 245),
         "resolution": (19, 96, 245), "sound": (17, 149, 247)}
TEMPLATE = (285, 206)


def dark_pixels(lib, dpy, rect):
    """Count of text-dark pixels inside rect (x, y, w, h) of the root window."""
    x, y, w, h = rect
    image = lib.XGetImage(dpy, lib.XDefaultRootWindow(dpy), x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return -1
    count = 0
    for j in range(h):
        for i in range(w):
            p = lib.XGetPixel(image, i, j)
            if ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 240:
                count += 1
    return count


class SettingsProgramTest(unittest.TestCase):
    def make_install(self):
        """(home, install folder with the settings program, the preferences document's path)."""
        source = os.environ["VY7_SOURCE_DIR"]
        home = make_home()
        install = tempfile.mkdtemp(prefix="settings_install_")
        subprocess.run([sys.executable, os.path.join(source, "tools", "gen_settings_data.py"), "install", install],
                       check=True)
        shutil.copy2(os.path.join(os.path.dirname(os.environ["VY7_BIN"]), "settings"), os.path.join(install, "settings"))
        return home, install, os.path.join(home, "data", "MorvZoduve", "zararu.xml")

    def save_with_enter(self, home, install):
        """Starts the settings program, checks its five lists show entries, and presses Enter."""
        program = os.path.join(install, "settings")
        lib, xtst = x11()

        def start():
            server = PrivateX()
            env = client_env(home, {"DISPLAY": server.display, "QT_QPA_PLATFORM": "xcb", "LANG": "en_US.UTF-8",
                                    "SDL_AUDIODRIVER": "dummy"})
            env.pop("VY7_MSGBOX_ANSWER", None)
            return server, subprocess.Popen([program], env=env, cwd=install, stdin=subprocess.DEVNULL,
                                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

        server, proc = start()
        starts = 1
        dpy = None
        try:
            deadline = time.monotonic() + 120
            geometry = None
            while geometry is None:
                if proc.poll() is not None:
                    out = proc.stdout.read()
                    # Another test's X server can take the display number while ours starts (seen
                    # under parallel runs): a fresh server, not the program, is what that needs.
                    if "could not connect to display" in out and starts < 3:
                        server.close()
                        server, proc = start()
                        starts += 1
                        continue
                    self.fail("settings ended early (%s): %s" % (proc.returncode, out))
                self.assertLess(time.monotonic(), deadline, "no settings window")
                time.sleep(0.2)
                geometry = window_geometry(server.display, "Game Settings")
            time.sleep(1.0)  # the first paint
            dpy = lib.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            x0, y0, width, height = geometry
            # Dialog units as the window's size gives them back.
            bx, by = width * 4.0 / TEMPLATE[0], height * 8.0 / TEMPLATE[1]
            for name, (x, y, w) in LISTS.items():
                rect = (x0 + int(x * bx / 4) + 3, y0 + int(y * by / 8) + 3, int(w * bx / 4) - 24, int(by) + 2)
                self.assertGreater(dark_pixels(lib, dpy, rect), 15, "the %s list shows no entry" % name)
            # Enter, with the pointer over the dialog so the key reaches it: Save.
            xtst.XTestFakeMotionEvent(dpy, -1, x0 + width // 2, y0 + height // 3, 0)
            code = lib.XKeysymToKeycode(dpy, XK_RETURN)
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            lib.XFlush(dpy)
            out, _ = proc.communicate(timeout=60)
            self.assertEqual(proc.returncode, 0, out)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                lib.XCloseDisplay(dpy)
            server.close()

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xwininfo") and x11(), "needs Xvfb, xwininfo and XTest")
    def test_a_first_save_without_a_document_writes_the_programs_defaults(self):
        home, install, document = self.make_install()
        self.assertFalse(os.path.exists(document))
        self.save_with_enter(home, install)
        values = {e.get("name"): e.get("value") for e in ET.parse(document).getroot()}
        # The default display is the text "Primary Display Driver", which names no device: the
        # first card is chosen; the default resolution is the primary display's current mode
        # (the private X server's 800 by 600); the default sound text "Primary" matches no
        # output's identifier, so the primary driver stays chosen.
        self.assertEqual(values, {"config.authoritative": "true", "app.video": "\\\\.\\DISPLAY1",
                                  "app.resolution": "800x600x32", "app.language": "0",
                                  "app.usenetworkroute": "0", "app.sound": "Primary", "app.wantsse2": "true"})
        # The client finds the display it names.
        after = run_vy7([], home=home)
        self.assertEqual(after.returncode, 0, after.stderr)
        self.assertNotIn("Resorting to primary display", after.stderr)

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xwininfo") and x11(), "needs Xvfb, xwininfo and XTest")
    def test_dialog_shows_filled_lists_and_enter_saves_what_the_client_then_finds(self):
        home, install, document = self.make_install()

        # The client writes its document first: the settings program must keep what it holds.
        before = run_vy7([], home=home)
        self.assertEqual(before.returncode, 0, before.stderr)
        # The client's own default display is empty, which names no device: it says so (before
        # its message system opens) and takes the primary one.
        self.assertIn("Requested display '' not found. Resorting to primary display.", before.stderr)
        client_keys = {e.get("name") for e in ET.parse(document).getroot()}
        self.assertIn("config.authoritative", client_keys)

        self.save_with_enter(home, install)

        root = ET.parse(document).getroot()
        values = {e.get("name"): e.get("value") for e in root}
        self.assertLessEqual(client_keys, set(values))
        self.assertEqual(values["app.video"], "\\\\.\\DISPLAY1")
        self.assertRegex(values["app.resolution"], r"^\d+x\d+x32$")
        self.assertEqual(values["app.language"], "0")
        self.assertEqual(values["app.usenetworkroute"], "0")
        self.assertTrue(values["app.sound"])

        # The client reads the choices and writes them back as they were.
        after = run_vy7([], home=home)
        self.assertEqual(after.returncode, 0, after.stderr)
        self.assertNotIn("Resorting to primary display", after.stderr)
        again = {e.get("name"): e.get("value") for e in ET.parse(document).getroot()}
        for key in ("app.video", "app.resolution", "app.language", "app.usenetworkroute", "app.sound"):
            self.assertEqual(again.get(key), values[key], key)

        # A saved document naming a display this machine doesn't have: the client falls back.
        tree = ET.parse(document)
        for e in tree.getroot():
            if e.get("name") == "app.video":
                e.set("value", "\\\\.\\DISPLAY9")
        tree.write(document, encoding="UTF-8", xml_declaration=True)
        gone = run_vy7([], home=home)
        self.assertEqual(gone.returncode, 0, gone.stderr)
        self.assertRegex(gone.stderr, r"\] W :0 \d+# Requested display '\\\\\.\\DISPLAY9' not found\. "
                                      r"Resorting to primary display\.\n")


if __name__ == "__main__":
    unittest.main()
