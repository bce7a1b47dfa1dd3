import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from vy7run import run_vy7

SAMPLE_ARCHIVES = os.path.join(os.environ.get("VY7_BUILD_DIR", ""), "src", "program", "quilarc")
HEADER_SIZE, RECORD_SIZE = 24, 164  # the archive header and an entry's record


def pack(archive, tree):
    subprocess.run([os.path.join(os.environ["VY7_BUILD_DIR"], "tools", "arcpack"), "pack", archive, tree],
                   check=True, capture_output=True)


def sample_copy(leave_out=()):
    """A folder with the sample archives but those named in leave_out."""
    folder = tempfile.mkdtemp(prefix="vy7arc_")
    for path in glob.glob(os.path.join(SAMPLE_ARCHIVES, "*.vy7")):
        if os.path.basename(path) not in leave_out:
            shutil.copy(path, folder)
    return folder


def add_damaged(folder, name, data):
    """An archive opened after the others (names are opened in order) whose only entry, name,
    has one byte inside its stored data flipped."""
    tree = tempfile.mkdtemp(prefix="vy7tree_")
    os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
    with open(os.path.join(tree, name), "wb") as f:
        f.write(data)
    path = os.path.join(folder, "zz_damaged.vy7")
    pack(path, tree)
    with open(path, "r+b") as f:
        at = HEADER_SIZE + RECORD_SIZE + min(3, len(data) - 1)
        f.seek(at)
        byte = f.read(1)[0]
        f.seek(at)
        f.write(bytes([byte ^ 0x21]))
    return path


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

    def test_damaged_optional_entry_is_refused_and_the_page_comes_up(self):
        folder = sample_copy()
        damaged = add_damaged(folder, "cfml/presets.xml",
                              b'<?xml version="1.0"?>\n<presets><preset group="0" path="x.xml"/></presets>\n')
        run = run_vy7(["-log", "1"], extra_env={"VY7_ARCHIVE_DIR": folder})
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Archive %s: entry cfml/presets.xml is damaged" % damaged, run.stderr)
        self.assertIn("Loaded UIXML offline.uixml", run.stderr)
        self.assertNotIn("parser error", run.stderr)

    def test_damaged_needed_entry_ends_start_up_as_a_missing_one_does(self):
        with open(os.path.join(os.environ["VY7_SOURCE_DIR"], "data", "sample", "core", "terrain",
                               "town_alts.txt"), "rb") as f:
            town_alts = f.read()
        folder = sample_copy()
        add_damaged(folder, "terrain/town_alts.txt", town_alts)
        damaged = run_vy7([], extra_env={"VY7_ARCHIVE_DIR": folder})
        self.assertIn("entry terrain/town_alts.txt is damaged", damaged.stderr)
        self.assertIn("Can't find altitudes file: town_alts.txt", damaged.stderr)

        # The same archives with the entry left out of the core archive.
        tree = tempfile.mkdtemp(prefix="vy7core_")
        shutil.copytree(os.path.join(os.environ["VY7_SOURCE_DIR"], "data", "sample", "core"), tree,
                        dirs_exist_ok=True)
        os.remove(os.path.join(tree, "terrain", "town_alts.txt"))
        missing_folder = sample_copy(leave_out=("core.vy7",))
        pack(os.path.join(missing_folder, "core.vy7"), tree)
        missing = run_vy7([], extra_env={"VY7_ARCHIVE_DIR": missing_folder})
        self.assertIn("Can't find altitudes file: town_alts.txt", missing.stderr)
        self.assertNotEqual(missing.returncode, 0, missing.stderr)
        self.assertEqual(damaged.returncode, missing.returncode, damaged.stderr)


if __name__ == "__main__":
    unittest.main()
