"""The corpus runner: a harness runs under the name it was registered with, over every file of its
folders; a name it doesn't hold or a folder with no inputs fails instead of passing with nothing run.
usage: corpus_runner_test.py RUNNER CORPUS (RUNNER holds fuzz_archive, CORPUS is its seed folder)"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

RUNNER, CORPUS = sys.argv[1:3]


def run(*args):
    return subprocess.run([RUNNER, *args], capture_output=True, text=True, timeout=240)


class CorpusRunner(unittest.TestCase):
    def test_runs_every_file_of_the_folder_and_its_subfolders(self):
        inputs = [os.path.join(d, n) for d, _, names in os.walk(CORPUS) for n in names]
        self.assertGreater(len(inputs), 0)
        with tempfile.TemporaryDirectory() as folder:
            # The seeds at the top and again two folders down.
            for sub in ("", os.path.join("a", "b")):
                os.makedirs(os.path.join(folder, sub), exist_ok=True)
                for k, path in enumerate(inputs):
                    shutil.copy(path, os.path.join(folder, sub, "%d" % k))
            r = run("fuzz_archive", folder)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.strip().splitlines()[-1], "%d passed, 0 failed" % (2 * len(inputs)))

    def test_unknown_target_is_refused_with_the_names_held(self):
        r = run("fuzz_no_such_reader", CORPUS)
        self.assertEqual(r.returncode, 2)
        self.assertIn(" fuzz_archive", r.stderr.split("targets:", 1)[1])
        self.assertNotIn("passed", r.stdout)

    def test_no_target_is_refused(self):
        self.assertEqual(run().returncode, 2)

    def test_folder_without_inputs_fails(self):
        with tempfile.TemporaryDirectory() as empty:
            os.mkdir(os.path.join(empty, "sub"))
            for folder in (empty, os.path.join(empty, "missing")):
                r = run("fuzz_archive", CORPUS, folder)
                self.assertEqual(r.returncode, 1, folder)
                self.assertIn("no inputs in " + folder, r.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
