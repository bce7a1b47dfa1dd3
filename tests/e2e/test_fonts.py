import os
import shutil
import tempfile
import unittest

from vy7run import run_vy7


def archive_folder(*names):
    folder = tempfile.mkdtemp(prefix="vy7fonts_")
    source = os.path.join(os.environ["VY7_BUILD_DIR"], "src", "program", "quilarc")
    for name in names:
        shutil.copy(os.path.join(source, name), folder)
    return folder


class FontsTest(unittest.TestCase):
    def test_starts_on_the_generated_font_pages(self):
        run = run_vy7(["-log", "1"], extra_env={"VY7_ARCHIVE_DIR": archive_folder("core.vy7", "fonts.vy7")})
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn("western font data not found", run.stderr)

    def test_typewriter_pages_with_altfont(self):
        run = run_vy7(["-altfont", "-log", "1"])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn("western font data not found", run.stderr)

    def test_without_font_pages_the_client_ends(self):
        run = run_vy7(["-log", "1"], extra_env={"VY7_ARCHIVE_DIR": archive_folder("core.vy7")})
        self.assertEqual(run.returncode, 255, run.stderr)
        self.assertIn("western font data not found", run.stderr)
        self.assertTrue(run.stderr.rstrip().endswith("western font data not found"), run.stderr[-400:])


if __name__ == "__main__":
    unittest.main()
