"""The soldier's weapon in first person: spawned offline as the sample set's rifleman, whose visible
loadout puts a rifle in row 0, he stands idle with it; XTest holds the fire key of a user key map,
and the weapon state machine logs the change from idle to firing from the hip and, once the key is
let go and the shot's animation is over, back. His weapon keys then take up the grenade of his
third row and the rifle again, each in hand within a few seconds of game time of the key: the old
weapon goes down, the new one comes up."""
import os
import re
import shutil
import signal
import threading
import time
import unittest

from test_input import xtest
from vy7run import PrivateX, hold_until_seen, make_home, start_vy7, wait_until

XK_F, XK_1, XK_3 = 0x66, 0x31, 0x33
IDLE, STAND_FIRE = 7, 1
CHANGE = re.compile(r"State change from ([0-9]+) to ([0-9]+), control 0x([0-9a-f]+), state 0x([0-9a-f]+)")
TICK = re.compile(r"Vehicle tick ([0-9]+) ")
TICKS_PER_SECOND = 50
SWITCH_LIMIT = 4  # s of game time from the key to the weapon in hand: lowering and raising take about one
KEYMAP = ('<?xml version="1.0"?>\n<!DOCTYPE controlset SYSTEM "cfml.dtd">\n'
          '<controlset version="1.1.0" language="english" keyboard="us">\n'
          '\t<control function="fpfire">\n\t\t<key>f</key>\n\t</control>\n'
          '\t<control function="fpweapon0">\n\t\t<key>one</key>\n\t</control>\n'
          '\t<control function="fpweapon2">\n\t\t<key>three</key>\n\t</control>\n</controlset>\n')


def changes(lines):
    return [(int(m.group(1)), int(m.group(2))) for m in (CHANGE.search(l) for l in list(lines)) if m]


def last_tick(lines):
    """The soldier's last traced tick in lines (0 before the first)."""
    for line in reversed(lines):
        m = TICK.search(line)
        if m:
            return int(m.group(1))
    return 0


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
            "VY7_VEHICLE_TRACE": "1", "VY7_IN_GAME": "1",
            "VY7_INPUT_TRACE": "1", "VY7_DEBUG_MESSAGES": "1"})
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
            # The grenade's key, then the rifle's: in game time (his traced ticks) from the key the
            # client saw last to the weapon in his hand.
            for keysym, row, name in ((XK_3, 2, "fpweapon2"), (XK_1, 0, "fpweapon0")):
                hand = "Weapon in hand: row %d" % row
                mark = len(lines)
                hold_until_seen(self, proc, lines, x11, xtst, dpy, keysym,
                                lambda h=hand, m=mark: any(h in l for l in list(lines)[m:]), "row %d in hand" % row)
                seen = list(lines)
                at = next(i for i in range(mark, len(seen)) if hand in seen[i])
                key = [i for i in range(mark, at) if "Input function %s 1" % name in seen[i]]
                self.assertTrue(key, "no press of %s before row %d came to hand:\n%s" % (
                    name, row, "".join(seen[mark:at])[-4000:]))
                seconds = (last_tick(seen[:at]) - last_tick(seen[:key[-1]])) / TICKS_PER_SECOND
                self.assertLess(seconds, SWITCH_LIMIT, "row %d came to hand %.2f s after its key" % (row, seconds))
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
