"""The spawn protection's alert on the interface: a vehicle spawned offline is protected from its
first modelled frame, which the interface hears as game event 32 with the localised alert, and
offline the protection has no time to last, so event 33 with the same text follows, each once."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from vy7run import SMALL_WINDOW, run_vy7_until

ALERT = "Protected while you leave the spawn"
GAME_JS = """
function ongameevent(code, text) {
  if (code == 32 || code == 33)
    game.consoleprint("TEST alert " + code + " " + text);
}
"""
OFFLINE_PAGE = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<view id="offline" x="0" y="0" width="1024" height="768"></view>\n')


def archive_dir():
    """The sample archives with a test interface in place of the sample one."""
    folder = tempfile.mkdtemp(prefix="vy7alert_")
    build = os.environ["VY7_BUILD_DIR"]
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    ui = os.path.join(folder, "ui")
    files = {"ui/game.js": GAME_JS, "ui/xml/offline.uixml": OFFLINE_PAGE,
             "languages/english/ui.dtd": '<!ENTITY hud.alerts.spawnprotected "%s">\n' % ALERT}
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(ui, name)), exist_ok=True)
        with open(os.path.join(ui, name), "w") as f:
            f.write(text)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "uitest.vy7"), ui],
                   check=True, capture_output=True)
    shutil.rmtree(ui)
    return folder


class SpawnAlertTest(unittest.TestCase):
    def test_the_alert_shows_and_goes_once(self):
        folder = archive_dir()
        shown, gone = "TEST alert 32 " + ALERT, "TEST alert 33 " + ALERT
        try:
            run = run_vy7_until(["-log", "1"] + SMALL_WINDOW, lambda line: gone in line, timeout=120, linger=1,
                                extra_env={"VY7_ARCHIVE_DIR": folder, "VY7_TERRAIN": "sample",
                                           "VY7_SPAWN": "DeV02 42400,15200,380"})
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        log = run.stderr
        self.assertEqual(run.returncode, 0, run.excerpt())
        spawned = log.find("Spawn Position:")
        self.assertGreaterEqual(spawned, 0, log[-4000:])
        self.assertGreater(log.find(shown), spawned, log[-4000:])
        self.assertGreater(log.find(gone), log.find(shown))
        self.assertEqual(log.count(shown), 1)
        self.assertEqual(log.count(gone), 1)
        self.assertNotIn("?hud.alerts.spawnprotected", log)
        self.assertNotIn("Sanitizer", log)


if __name__ == "__main__":
    unittest.main()
