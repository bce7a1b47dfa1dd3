"""Trees in the running client: with the sample archives (the generated "vegetation" among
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


# Centre of supercell (1, 1), then a jump to (6, 6), held there.
PATH = "19200,19200,1 19200,19200,150 83200,83200,1 83200,83200,200"
FILED = re.compile(r"Supercell +([0-9a-f]+)- *([0-9a-f]+) filed (\d+) trees")
RELEASED = re.compile(r"Supercell +([0-9a-f]+)- *([0-9a-f]+) released (\d+) trees")


class ForestTest(unittest.TestCase):
    def test_camera_path_files_each_slots_trees_and_releases_them_as_it_leaves(self):
        run = run_vy7(["-log", "1"], timeout=280, extra_env={
            "VY7_QUIT_AFTER_FRAMES": "500", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1",
            "VY7_TERRAIN_CAMERA": PATH})
        self.assertEqual(run.returncode, 0, run.excerpt())
        log = run.stderr
        self.assertNotIn("Sanitizer", log)
        jump = log.find("Force reload of all cells, Out of range supercell became center square (0006_0006)")
        self.assertNotEqual(jump, -1, log[-3000:])
        filed = [(m.start(), (int(m.group(1), 16), int(m.group(2), 16)), int(m.group(3)))
                 for m in FILED.finditer(log)]
        released = [(m.start(), (int(m.group(1), 16), int(m.group(2), 16)), int(m.group(3)))
                    for m in RELEASED.finditer(log)]
        # Every supercell file of the sample world holds 320 trees, all of known kinds.
        self.assertTrue(filed, log[-3000:])
        for _, cell, count in filed:
            self.assertEqual(count, 320, cell)
        before = {cell for at, cell, _ in filed if at < jump}
        after = {cell for at, cell, _ in filed if at > jump}
        self.assertIn((1, 1), before)
        self.assertIn((6, 6), after)
        # Leaving (1, 1) for (6, 6) releases the trees of the slots round (1, 1) that the sample holds.
        gone = {cell for at, cell, count in released if at > jump and count == 320}
        self.assertIn((1, 1), gone)
        self.assertTrue(gone <= before, gone - before)


if __name__ == "__main__":
    unittest.main()
