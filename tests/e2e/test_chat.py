"""The chat window of the running client, logged in to the game host peer: the host's notice,
player line and capture report become rows, keys typed on the display send lines through the
chat host, Escape leaves the chat, and a click on a row with a join link sends its action."""
import ctypes
import glob
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest

from test_input import xtest
from test_ui import read_pixels
from vy7run import PrivateX, act_until, start_vy7

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")
PASSWORD = "27182818"
XK_RETURN, XK_ESCAPE, XK_F2, XK_F9 = 0xFF0D, 0xFF1B, 0xFFBF, 0xFFC6
# The interface lays its pages out on 1024 x 768 and the test's display is 800 x 600.
SCALE = 800 / 1024


class Lines:
    """The lines a stream gives, collected by a thread of their own."""

    def __init__(self, stream):
        self.lines = []
        self.thread = threading.Thread(target=lambda: self.lines.extend(stream), daemon=True)
        self.thread.start()

    def text(self):
        return "".join(list(self.lines))

    def having(self, part):
        return [line for line in list(self.lines) if part in line]


class ChatTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_rows_typed_lines_escape_and_a_clicked_row(self):
        host = subprocess.Popen([sys.executable, os.path.join(PEERS, "gamehost.py"), "--lifetime", "250"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        map_port = int(host.stdout.readline().split()[1])
        peer = Lines(host.stdout)
        server = PrivateX()
        x11, xtst = xtest()
        xtst.XTestFakeRelativeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        word, num = ctypes.c_ulong, ctypes.c_int
        x11.XQueryPointer.argtypes = [ctypes.c_void_p, word, ctypes.POINTER(word), ctypes.POINTER(word),
                                      ctypes.POINTER(num), ctypes.POINTER(num), ctypes.POINTER(num),
                                      ctypes.POINTER(num), ctypes.POINTER(ctypes.c_uint)]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        proc, home = start_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", str(map_port),
                                "-serverotp", PASSWORD], extra_env={"DISPLAY": server.display})
        log = Lines(proc.stderr)
        dpy = None

        def wait_for(what, ready):
            deadline = time.monotonic() + 120
            while not ready():
                self.assertIsNone(proc.poll(), log.text())
                self.assertLess(time.monotonic(), deadline,
                                "%s never came:\n%s\npeer:\n%s" % (what, log.text(), "".join(peer.lines)))
                time.sleep(0.1)

        def command(line):
            done = "DONE " + line.split()[0]
            count = len(peer.having(done))
            host.stdin.write(line + "\n")
            host.stdin.flush()
            wait_for(done, lambda: len(peer.having(done)) > count)

        def key(sym, held_until=None):
            code = x11.XKeysymToKeycode(dpy, sym)
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            x11.XFlush(dpy)
            if held_until:
                held_until()
            else:
                time.sleep(0.05)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XFlush(dpy)
            time.sleep(0.05)

        def open_field():
            # The say action focuses the field a frame after the key: what is typed waits for it.
            before = len(log.having("CONSOLE: chat: typing"))
            act_until(self, proc, log, lambda: key(XK_RETURN), lambda: len(log.having("CONSOLE: chat: typing")) > before,
                      "the typing field")

        def type_text(text):
            for ch in text:
                key(ord(ch))

        def sent():
            return peer.having("CHATMSG")

        try:
            wait_for("the chat window and the chat host",
                     lambda: log.having("Loaded UIXML chat.uixml") and peer.having("HELLO chat")
                     and log.having("Keyboard acquried"))
            command("cevent chat a=2 b=40 t0=now")
            command("cline chat kind=2 r0=0 r1=3 r2=5 sender=@alice "
                    "text=Armour%20at%20Dunkirk%20[Click%20To%20Join%20Mission]")
            command("cgci chat type=5 ox=16 oy=32 oid=9 place=Antwerp")
            time.sleep(1)
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)

            # F9 writes the frame: the notice's text is yellow in the history's first row. The
            # key is held until then, so a frame's key snapshot sees it however slow frames are.
            key(XK_F9, lambda: wait_for("the screenshot", lambda: log.having("Screenshot written")))

            # Enter with nothing focused opens the field with the say flag; "/help" prints the
            # command list and sends nothing.
            open_field()
            # The focused field brings the input method's own view over it, its script running
            # (no script error, checked below).
            wait_for("the input method's view", lambda: log.having("Loaded UIXML ime.uixml"))
            type_text("/help")
            key(XK_RETURN)
            # F2 in the field turns slot 1 on: the line goes out on slot 1 with the say flag.
            open_field()
            type_text("hello")
            key(XK_F2)
            key(XK_RETURN)
            wait_for("the typed line", lambda: sent())
            self.assertEqual(len(sent()), 1, "".join(peer.lines))
            self.assertIn("channel=66 length=5 link=0,0,0 ping=0 text=hello", sent()[0])

            # Escape in the field empties it and clears every slot's transmit flag: what is
            # typed next goes out alone, with the say flag only.
            open_field()
            type_text("lost")
            key(XK_ESCAPE)
            time.sleep(1)
            open_field()
            type_text("after")
            key(XK_RETURN)
            wait_for("the line after Escape", lambda: len(sent()) == 2)
            self.assertIn("channel=64 length=5 link=0,0,0 ping=0 text=after", sent()[1])

            # A click on alice's row (the second) runs its join action, ".j alice": the squad
            # command asks the host to join her squad. The client holds the pointer and follows its
            # relative motion, as a mouse moves it. On a loaded machine the motion can reach the
            # client after the click: until the request comes, move and click again (a click
            # beside the rows does nothing).
            def joined():
                return len(peer.having("JOIN alice")) > 0

            row_y = int(600 - (8 + 36 + 148) * SCALE + 18)
            tries = []

            def move_and_click():
                tries.append(1)
                at = [ctypes.c_ulong(), ctypes.c_ulong()] + [ctypes.c_int() for _ in range(4)] + [ctypes.c_uint()]
                x11.XQueryPointer(dpy, x11.XDefaultRootWindow(dpy), *[ctypes.byref(v) for v in at])
                xtst.XTestFakeRelativeMotionEvent(dpy, 100 - at[2].value, row_y - at[3].value, 0)
                x11.XFlush(dpy)
                time.sleep(0.5 + len(tries) - 1)  # each try gives the motion longer to arrive
                xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
                x11.XFlush(dpy)
                time.sleep(0.1)
                xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
                x11.XFlush(dpy)

            act_until(self, proc, log, move_and_click, joined, "the clicked row's join request", each=30, tries=6)
            self.assertEqual(len(sent()), 2, "the join action is a command, not a chat line")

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
        log.thread.join(timeout=10)
        peer.thread.join(timeout=10)
        proc.stderr.close()
        host.stdout.close()
        text = log.text()
        self.assertNotIn("JS ERROR", text)
        # The history goes to the log at shutdown: every row in order.
        at = text.index("chat: history of")
        rows = [line.split("chat: ", 1)[1].strip() for line in text[at:].splitlines()[1:] if "chat: " in line]
        self.assertEqual(rows[:4], ["Alert: Warning", "alice: Armour at Dunkirk [click to join]",
                                    "The enemy has captured Antwerp.", "Commands:"])
        # The command list, sorted: the chat's own commands among the squad and officer ones.
        listed = rows[4].split(", ")
        self.assertEqual(listed, sorted(listed), rows[4])
        for name in ("bug", "help", "report", "time", "who", "join", "oicvolunteer"):
            self.assertIn(name, listed, rows[4])

        shots = glob.glob(os.path.join(home, "data", "MorvZoduve", "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, text)
        width, height, pixel = read_pixels(shots[0])
        # The first row of the history, from the window's top edge down one row.
        top = int(height - (8 + 36 + 148) * SCALE)
        yellow = sum(1 for y in range(top, top + 14) for x in range(0, width // 2)
                     if (lambda p: p[0] > 160 and p[1] > 160 and p[2] < 100)(pixel(x, height - 1 - y)))
        self.assertGreater(yellow, 40, "the notice's text in yellow")


if __name__ == "__main__":
    unittest.main()
