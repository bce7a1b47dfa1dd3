"""The interface inside the game client: main script, page scripts and events, drawing, texts."""
import ctypes
import ctypes.util
import glob
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from vy7run import act_until, make_home, run_vy7, start_vy7

GAME_JS = 'game.consoleprint("TEST game.js " + game.getlocstring("test.hello"));\n'

PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE view SYSTEM "loc://ui.dtd">
<view id="offline" x="0" y="0" width="1024" height="768" style="background-color: #102030"
      onclick="game.consoleprint('TEST clicked')">
  <script>var updates = 0; game.consoleprint("TEST page script");</script>
  <view id="top" x="0" y="668" width="1024" height="100" style="background-color: #e08000"
        onclick="game.consoleprint('TEST clicked')"/>
  <view id="box" x="312" y="184" width="400" height="400" style="background-color: #00c040"
        onload="game.consoleprint('TEST onload &test.hello;')" onclick="game.consoleprint('TEST clicked')"
        onupdate="updates++; if (updates == 1) game.consoleprint('TEST onupdate');"/>
</view>
"""

DTD = '<!ENTITY test.hello "Hello from English">\n'


def read_pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4

    def pixel(x, y_from_bottom):
        at = offset + y_from_bottom * stride + x * 3
        b, g, r = data[at:at + 3]
        return r, g, b
    return width, height, pixel


def archive_dir():
    """The sample archives without the sample interface, plus one with the test's interface."""
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7ui_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7uitree_")
    files = {"ui/game.js": GAME_JS, "ui/xml/offline.uixml": PAGE, "languages/english/ui.dtd": DTD}
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "w") as f:
            f.write(text)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "uitest.vy7"), tree],
                   check=True, capture_output=True)
    return folder


def with_language(index):
    home = make_home()
    with open(os.path.join(home, "data", "MorvZoduve", "zararu.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<message what="0">\n'
                '  <value name="app.language" type="long" value="%d"/>\n</message>\n' % index)
    return home


def assert_in_order(test, text, tags):
    at = 0
    for tag in tags:
        found = text.find(tag, at)
        test.assertNotEqual(found, -1, "%r missing after position %d:\n%s" % (tag, at, text))
        at = found + len(tag)


class InterfaceTest(unittest.TestCase):
    def run_client(self, home=None):
        run = run_vy7(["-log", "1"], home=home,
                      extra_env={"VY7_ARCHIVE_DIR": archive_dir(), "VY7_QUIT_AFTER_FRAMES": "6",
                                 "VY7_SCREENSHOT_AT_FRAME": "4"})
        self.assertEqual(run.returncode, 0, run.stderr)
        return run

    def test_scripts_run_in_order_and_the_page_is_drawn(self):
        run = self.run_client()
        assert_in_order(self, run.stderr, [
            "CONSOLE: TEST game.js Hello from English",
            "CONSOLE: TEST page script",
            "CONSOLE: ------------- Loaded UIXML offline.uixml -------------",
            "CONSOLE: TEST onload Hello from English",
            "CONSOLE: TEST onupdate",
        ])
        self.assertEqual(run.stderr.count("TEST onupdate"), 1, run.stderr)
        self.assertNotIn("JS ERROR", run.stderr)

        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.stderr)
        width, height, pixel = read_pixels(shots[0])
        near = lambda got, want: all(abs(a - b) <= 8 for a, b in zip(got, want))
        for x, y, want in [(width // 2, height // 2, (0x00, 0xC0, 0x40)),   # the box, centred
                           (width // 2, height - 4, (0xE0, 0x80, 0x00)),    # the top band
                           (4, 4, (0x10, 0x20, 0x30))]:                     # the page behind
            self.assertTrue(near(pixel(x, y), want), "pixel (%d, %d) is %r, not %r" % (x, y, pixel(x, y), want))

    def test_a_language_without_texts_falls_back_to_english(self):
        run = self.run_client(with_language(3))
        with open(os.path.join(run.user_dir, "zararu.xml")) as f:
            self.assertIn('name="app.language" type="long" value="3"', f.read())  # the setting was in force
        self.assertIn("CONSOLE: TEST game.js Hello from English", run.stderr)
        self.assertIn("CONSOLE: TEST onload Hello from English", run.stderr)

    @unittest.skipUnless(shutil.which("Xvfb") and ctypes.util.find_library("Xtst"), "needs Xvfb and XTest")
    def test_a_click_on_the_page_runs_its_onclick_text(self):
        read, write = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                                  pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            display = ":" + f.readline().strip()
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        proc, _ = start_vy7(["-log", "1"], extra_env={"DISPLAY": display, "VY7_ARCHIVE_DIR": archive_dir()})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None
        try:
            def wait_for(text):
                deadline = time.monotonic() + 120
                while not any(text in line for line in list(lines)):
                    self.assertIsNone(proc.poll(), "".join(lines))
                    self.assertLess(time.monotonic(), deadline, "%r never came:\n%s" % (text, "".join(lines)))
                    time.sleep(0.1)
            wait_for("TEST onupdate")
            dpy = x11.XOpenDisplay(display.encode())
            self.assertTrue(dpy)
            # Every view of the page answers a click the same way: where the pointer lands
            # depends on the mouse mode the display gives. Each state is held long enough for
            # a frame to see it.
            def click():
                xtst.XTestFakeMotionEvent(dpy, -1, 400, 300, 0)
                x11.XFlush(dpy)
                time.sleep(0.5)
                xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
                x11.XFlush(dpy)
                time.sleep(0.5)
                xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
                x11.XFlush(dpy)

            act_until(self, proc, lines, click, lambda: any("CONSOLE: TEST clicked" in l for l in list(lines)),
                      "the click's answer")
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, "".join(lines))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.terminate()
            server.wait(timeout=30)
        reader.join(timeout=10)
        self.assertEqual("".join(lines).count("TEST clicked"), 1, "".join(lines))


if __name__ == "__main__":
    unittest.main()
