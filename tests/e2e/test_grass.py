"""Grass in the running client: with the sample archives (the generated "vegetation" holds the
grass images) the game-loop start-up builds the grass types on both GL paths (the legacy path
with its four object types as well), logs them, compiles the grass programs without a failure
and shuts down cleanly. Drawing is shown by the read-back tests of src/vegetation/tests."""
import re
import unittest

from vy7run import run_vy7

LINE = re.compile(r"Grass: (\d+) types \((\d+) field, (\d+) clutter, (\d+) object\), (\d+) cards \((legacy|core) path\)")


class GrassTest(unittest.TestCase):
    def check(self, path, objects):
        env = {"VY7_QUIT_AFTER_FRAMES": "4", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1"}
        if path == "core":
            env["VY7_GL_PATH"] = "core"
        run = run_vy7(["-log", "1"], timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertNotIn("could not be found", run.stderr)
        self.assertNotIn("glCompileShader: FAILED", run.stderr)
        self.assertNotIn("glLinkProgram: FAILED", run.stderr)
        lines = LINE.findall(run.stderr)
        self.assertTrue(lines, run.stderr[-3000:])
        total, field, clutter, obj, cards, seen = lines[-1]
        self.assertEqual(seen, path)
        self.assertEqual((int(field), int(clutter), int(obj)), (3, 8, objects))
        self.assertEqual(int(total), 11 + objects)
        self.assertGreater(int(cards), 100)

    def test_legacy_path_builds_the_grass_types(self):
        self.check("legacy", 4)

    def test_core_path_builds_the_grass_types(self):
        self.check("core", 0)


if __name__ == "__main__":
    unittest.main()
