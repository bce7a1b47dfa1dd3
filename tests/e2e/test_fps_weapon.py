"""The soldier's weapon in first person: spawned offline as the sample set's rifleman, whose visible
loadout puts a rifle in row 0, he stands idle with it; XTest holds the fire key of a user key map,
and the weapon state machine logs the change from idle to firing from the hip and, once the key is
let go and the shot's animation is over, back."""
import os
import re
import shutil
import signal
import threading
import time
import unittest

from test_input import xtest
from vy7run import PrivateX, make_home, start_vy7, wait_until

XK_F = 0x66
IDLE, STAND_FIRE = 7, 1
CHANGE = re.compile(r"State change from ([0-9]+) to ([0-9]+), control 0x([0-9a-f]+), state 0x([0-9a-f]+)")
KEYMAP = ('<?xml version="1.0"?>\n<!DOCTYPE controlset SYSTEM "cfml.dtd">\n'
          '<controlset version="1.1.0" language="english" keyboard="us">\n'
          '\t<control function="fpfire">\n\t\t<key>f</key>\n\t</control>\n</controlset>\n')


def changes(lines):
    return [(int(m.group(1)), int(m.group(2))) for m in (CHANGE.search(l) for l in list(lines)) if m]


class FpsWeaponTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and xtest(), "needs Xvfb and XTest")
    def test_the_fire_key_takes_the_rifle_from_idle_to_firing_and_back(self):
        server = PrivateX()
        x11, xtst = xtest()
        home = make_home()
        os.makedirs(os.path.join(home, "data", "MorvZoduve", "cfml"))
        with open(os.path.join(home, "data", "MorvZoduve", "cfml", "infantry.cfml"), "w") as f:
            f.write(KEYMAP)
        proc, home = start_vy7(["-log", "1"], home=home, extra_env={
            "DISPLAY": server.display, "VY7_TERRAIN": "sample", "VY7_SPAWN": "UkV06 42400,15200,380",
            "VY7_VEHICLE_TRACE": "1", "VY7_IN_GAME": "1"})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        dpy = None

        def wait_for(test, what, limit=120):
            wait_until(self, proc, lines, test, what, limit)

        try:
            wait_for(lambda: any("Keyboard acquried" in l for l in list(lines)), "input never acquired")
            wait_for(lambda: sum(1 for l in list(lines) if "Vehicle tick" in l) > 50, "the soldier never ticked")
            before = len(changes(lines))
            dpy = x11.XOpenDisplay(server.display.encode())
            self.assertTrue(dpy)
            code = x11.XKeysymToKeycode(dpy, XK_F)
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            x11.XFlush(dpy)
            wait_for(lambda: (IDLE, STAND_FIRE) in changes(lines)[before:], "the fire key never fired", 150)
            time.sleep(0.5)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XFlush(dpy)
            wait_for(lambda: any(c[0] == STAND_FIRE for c in changes(lines)[before:]), "never left the fire state", 150)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=120), 0, "".join(lines[-200:]))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if dpy:
                x11.XCloseDisplay(dpy)
            server.close()
        reader.join(timeout=10)
        log = "".join(lines)
        # Spawned with the loadout's rifle in hand, idle, and every change logged with its words.
        self.assertIn("starting state 7, currentState 7", log)
        fire = [m for m in (CHANGE.search(l) for l in lines) if m and int(m.group(2)) == STAND_FIRE]
        self.assertTrue(fire, log[-3000:])
        self.assertTrue(int(fire[0].group(3), 16) & 0x400 or int(fire[0].group(4), 16) & 0x4000,
                        "the change came with the fire control or the fire request:\n" + log[-3000:])


if __name__ == "__main__":
    unittest.main()
