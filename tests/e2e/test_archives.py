import os
import tempfile
import unittest

from vy7run import run_vy7


class ArchivesTest(unittest.TestCase):
    def test_empty_archive_folder_is_fatal(self):
        empty = tempfile.mkdtemp(prefix="vy7arc_")
        run = run_vy7([], extra_env={"VY7_ARCHIVE_DIR": empty})
        self.assertNotEqual(run.returncode, 0, run.stderr)
        self.assertIn("Archive directory path contains no files.", run.stderr)

    def test_corrupt_archive_is_refused(self):
        folder = tempfile.mkdtemp(prefix="vy7arc_")
        with open(os.path.join(folder, "broken.vy7"), "wb") as f:
            f.write(b"asrc\0\0\0\0" + b"\0" * 16 + b"\x01" * 100)
        run = run_vy7([], extra_env={"VY7_ARCHIVE_DIR": folder})
        self.assertNotEqual(run.returncode, 0, run.stderr)
        self.assertIn("refused", run.stderr)
        self.assertIn("Could not access archives.", run.stderr)

    def test_sample_archives_beside_the_program_are_opened(self):
        run = run_vy7(["-log", "1"])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn("Archives not found", run.stderr)


if __name__ == "__main__":
    unittest.main()
