"""Offline play's spawn list as a player sees it: "Play offline" opens it, each row gives the
type's name and its class in the player's language (not a key, not the raw id), and the row the
pointer chooses stands out in the list's highlight colour while the others keep the panel's."""
import re
import shutil
import threading
import unittest

from test_sortie import SCREEN, PAGE, Player, end_road_run
from test_wendrop import grab
from vy7run import PrivateX, click_until_seen, start_vy7, wait_until
from xlib import x11

ROW = re.compile(r"spawn list: row (\d+) (\S+) (.*) \| (.*)$")
TANK = "DeV02"
HIGHLIGHT, PANEL = (0x4A, 0x78, 0xA8), (0x2A, 0x3F, 0x55)


def near(p, want, tolerance=24):
    return max(abs(a - b) for a, b in zip(p, want)) <= tolerance


@unittest.skipUnless(shutil.which("Xvfb") and x11(), "needs Xvfb and XTest")
class SpawnListTest(unittest.TestCase):
    def test_rows_name_the_types_with_their_class_and_the_chosen_one_stands_out(self):
        server = PrivateX("%dx%dx24" % SCREEN)
        proc, _home = start_vy7(["-log", "1"], extra_env={"DISPLAY": server.display, "SDL_AUDIODRIVER": "dummy",
                                                          "VY7_DEBUG_MESSAGES": "1"})
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stderr), daemon=True)
        reader.start()
        player = None

        def seen(text):
            return any(text in line for line in list(lines))

        try:
            wait_until(self, proc, lines, lambda: seen("Loaded UIXML offline.uixml") and seen("Keyboard acquried"),
                       "the offline page", 150)
            player = Player(server.display)
            click_until_seen(self, proc, lines, player, "the spawn list", 512, 384,
                             lambda: seen("spawn list: row 20"), each=90)
            rows = {}
            for line in list(lines):
                m = ROW.search(line.rstrip("\n"))
                if m:
                    rows[m.group(2)] = (int(m.group(1)), m.group(3), m.group(4))
            self.assertGreaterEqual(len(rows), 21, rows)
            # The generated tank: the German tank of the first mark, of the class "Tank".
            self.assertEqual(rows[TANK][1:], ("Kampfwagen Mk I", "Tank"))
            for ident, (_, name, cls) in rows.items():
                self.assertNotIn("?", name + cls, ident)
                self.assertNotIn(ident, name)
            # The list's rows, 15.5 page units apart, start at its top (page y 644).
            row_y = lambda row: 644 - 8 - 15.5 * row
            index = rows[TANK][0]
            click_until_seen(self, proc, lines, player, "the choice of the tank", 200, row_y(index),
                             lambda: seen("spawn list: chose " + TANK))

            def band(row):
                """The row's pixels across the list (page x 140 to 380) as the screen shows them."""
                y = SCREEN[1] - int(row_y(row) * SCREEN[1] / PAGE[1])
                line = grab(player.x11, player.dpy, (0, y, SCREEN[0], 1))[0]
                return [line[int(px * SCREEN[0] / PAGE[0])] for px in range(140, 380, 4)]

            # The page is drawn again each frame: read until the choice shows (a loaded machine's
            # frame comes late), a generous while.
            wait_until(self, proc, lines, lambda: sum(near(p, HIGHLIGHT) for p in band(index)) > 30,
                       "the chosen row's highlight: %s" % band(index)[:10], 60)
            chosen = band(index)
            self.assertGreater(sum(near(p, HIGHLIGHT) for p in chosen), len(chosen) // 2, chosen)
            for other in (index - 1, index + 1):
                pixels = band(other)
                self.assertEqual(sum(near(p, HIGHLIGHT) for p in pixels), 0, (other, pixels))
                self.assertGreater(sum(near(p, PANEL) for p in pixels), len(pixels) // 2, (other, pixels))
        finally:
            end_road_run(player, proc, server, reader)
        log = "".join(lines)
        self.assertNotIn("Sanitizer", log)
        self.assertNotIn("JS ERROR", log)
        self.assertEqual(re.findall(r"Missing text key: \S+", log), [])


if __name__ == "__main__":
    unittest.main()
