"""Tree types in the running client: with the sample archives (the generated "vegetation" among
them) the client logs one line for each of the 21 tree types of the sample trees.xml, on both GL
paths, with levels of every kind and billboard images as the models have them, and no error text
of the tree kit."""
import re
import unittest

from vy7run import run_vy7

LINE = re.compile(r"Tree type (\d+) \(([^)]*)\): (\d+) branch, (\d+) frond, (\d+) leaf levels, "
                  r"(\d+) billboard images \((legacy|core) path\)")


def start(path):
    env = {"VY7_QUIT_AFTER_FRAMES": "4", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1"}
    if path == "core":
        env["VY7_GL_PATH"] = "core"
    return run_vy7(["-log", "1"], timeout=280, extra_env=env)


class TreesTest(unittest.TestCase):
    def check(self, path):
        run = start(path)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertNotIn("CArboraRT::", run.stderr)  # the kit's error texts
        # The sample names a detail map that exists nowhere: its slot takes the blank texture.
        self.assertIn("Unable to load texture bark_detail.dds with path terrain/trees/", run.stderr)
        types = {}
        for m in LINE.finditer(run.stderr):
            self.assertEqual(m.group(7), path)
            types[int(m.group(1))] = (m.group(2), tuple(int(m.group(k)) for k in range(3, 7)))
        self.assertEqual(sorted(types), list(range(21)), run.stderr[-3000:])
        models = ["trunk.atf", "broadleaf.atf", "fronds_extruded.atf", "fronds_blades.atf", "mesh_leaves.atf",
                  "billboards.atf"]
        for index, (name, levels) in types.items():
            self.assertEqual(name, models[index % 6])
            self.assertEqual(levels, types[index % 6][1])  # one model, one type
        branches, fronds, leaves, images = zip(*(types[k][1] for k in range(6)))
        self.assertEqual(branches, (6,) * 6)
        self.assertEqual(fronds, (0, 0, 4, 3, 0, 0))
        self.assertEqual(leaves, (0, 4, 4, 4, 4, 4))
        self.assertEqual(images[5], 2)  # three sets, the last one the horizontal billboard

    def test_legacy_path_logs_the_21_types(self):
        self.check("legacy")

    def test_core_path_logs_the_21_types(self):
        self.check("core")


if __name__ == "__main__":
    unittest.main()
