"""An offline scenario: VY7_SCENARIO starts the generated sample scenario with the session in the
world. Its rules script runs and sees every option, its content scripts place the barn, VY7_SPAWN
spawns the player at the scenario's spawn point, the bombing run drops its bombs one a second,
and closing the client unloads the scenario (the Lua machine stops) before it exits cleanly."""
import re
import unittest

from test_gamehost import PASSWORD, GameHost
from vy7run import run_vy7, run_vy7_until

SCENARIO = "scenarios/sample/sample.xml"


def ordered(log, texts):
    at = -1
    for text in texts:
        found = log.find(text, at + 1)
        if found == -1:
            return text
        at = found
    return None


class ScenarioTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Runs until the fourth bomb and 2.5 s of game time after it (a fifth would come within
        # one), then closes as the desktop would.
        fourth = "Scenario ordnance ammo00 launched at 200.0"
        cls.vy7 = run_vy7_until(["-log", "1"], lambda line: fourth in line, linger=2.5, extra_env={
            "VY7_SCENARIO": SCENARIO, "VY7_SPAWN": "DeV02", "VY7_IN_GAME": "1", "VY7_TERRAIN": "sample",
            "VY7_QUIT_AFTER_FRAMES": "600", "VY7_DEBUG_MESSAGES": "1"})
        cls.log = cls.vy7.stderr

    def test_runs_and_exits_cleanly(self):
        self.assertEqual(self.vy7.returncode, 0, self.log[-4000:])
        self.assertNotIn("Sanitizer", self.log)
        self.assertNotIn("scenMainLoad: %s FAILED" % SCENARIO, self.log)

    def test_the_rules_script_runs_and_sees_the_options_then_the_content(self):
        missing = ordered(self.log, [
            "CONSOLE: started Lua interpreter",
            "CONSOLE: LUA RUN SCRIPT: scenarios/rules/sample.lua",
            "Sample scenario: rules running",
            "Sample scenario: option terrain=isle",
            # The record's attributes in byte order of their names.
            "Sample scenario: option enemyicons=true",
            "Sample scenario: option hour=15",
            "Sample scenario: option name=sample",
            "Sample scenario: option rules=sample",
            "Sample scenario: option weather=1",
            "Sample scenario: option creator=true",
            "Sample scenario: option init=true",
            "Sample scenario: option callsign=offline",
            "Sample scenario: option load=content",
            "Sample scenario: objects loaded",
            "Sample scenario: events loaded",
            "Sample scenario: option network=start",
            "Scenario object barn1 placed: scenbarn at 0.0 0.0 -42.0",
            "Sample scenario: player team=1",
        ])
        self.assertIsNone(missing, self.log[-6000:])

    def test_the_player_spawns_at_the_scenarios_spawn_point(self):
        missing = ordered(self.log, [
            "Sample scenario: option network=start",
            "SetSpawnStuff called, scx = 0, scy = 0, sid = -1, n = 1",
            "Own vehicle DeV02 listed with id 0",
            "Spawn Position: x=0.000000, y=0.000000, z=2.",
        ])
        self.assertIsNone(missing, self.log[-6000:])

    def test_the_offline_spawn_logs_its_loadout_in_the_debug_messages(self):
        # The debug message system's own line: level letter D (6), the source file and line.
        line = re.search(r"\] D scenplayer\.cpp:\d+ \d+# \[ScenarioManager::Spawn\] loadout: (\d+)\n", self.log)
        self.assertIsNotNone(line, self.log[-6000:])
        self.assertEqual(line.group(1), "0", "offline there is no optional loadout")
        self.assertLess(self.log.find("Sample scenario: option network=start"), line.start())
        self.assertEqual(self.log.count("[ScenarioManager::Spawn] loadout:"), 1)

    def test_the_bombing_run_drops_four_bombs_along_its_line(self):
        missing = ordered(self.log, ["Scenario ordnance ammo00 launched at %s 200.0 500.0" % x
                                     for x in ("-100.0", "0.0", "100.0", "200.0")])
        self.assertIsNone(missing, self.log[-6000:])
        self.assertEqual(self.log.count("Scenario ordnance ammo00 launched"), 4, "then it rests")

    def test_the_main_tile_is_dressed_and_scanned_from_its_exposure_file(self):
        """The isle's "exposed.xml" dresses the main tile with its blend texture (loaded from the
        scenario's terrain folder in the archive) and names a clutter mask of 2 x 2 blocks whose
        red channel passes every sample: applying the terrain scans four rock positions, the ground
        rays find the main tile under them, and each rock stands at the height the terrain's own
        collision gives under it."""
        self.assertIn("[loadTexture] scenarios/terrain/isle/isleblend.dds texture created", self.log)
        self.assertNotIn("refused: outside the scenario's terrain folders", self.log)
        line = re.search(r"Scenario tile isle \(maintile\): (\d+) of (\d+) positions on the ground, (\d+) trees, "
                         r"(\d+) grass, (\d+) clutter", self.log)
        self.assertIsNotNone(line, self.log[-6000:])
        hits, positions, trees, grass, clutter = (int(v) for v in line.groups())
        # Every position the masks give lands on the flat isle: four of the tree mask (one a
        # block), the grass mask's points (every texel, each channel) and four rocks.
        self.assertEqual(hits, positions, line.group(0))
        self.assertGreater(positions, 4 + 64 + 4, line.group(0))
        self.assertEqual((grass, clutter), (64, 4), line.group(0))
        rocks = re.findall(r"Scenario object  placed: scenrock at (\S+) (\S+) (\S+)", self.log)
        self.assertEqual(len(rocks), clutter)
        ground = {(x, y): z for x, y, z in
                  re.findall(r"Scenario object scenrock ground at (\S+) (\S+): (\S+)", self.log)}
        for x, y, z in rocks:
            self.assertLessEqual(abs(float(x)), 400.0)
            self.assertLessEqual(abs(float(y)), 400.0)
            self.assertIn((x, y), ground)
            self.assertNotEqual(ground[(x, y)], "none", "no ground under the rock at %s %s" % (x, y))
            self.assertAlmostEqual(float(z), float(ground[(x, y)]), delta=0.1)

    def test_the_grass_mask_adds_its_cards_into_the_grass_cells(self):
        """The isle's grass mask gives 64 points of grass kind 0: the grass cells are cleared as the
        scenario terrain reloads, then each point is a card of the renderer."""
        self.assertIn("Scenario tile isle (maintile)", self.log)
        self.assertRegex(self.log, r"Scenario tile isle \(maintile\): \d+ of \d+ positions on the ground, \d+ trees, "
                                   r"64 grass")

    # The sample scenario lies at the world's corner (0, 0), which the terrain skips once at
    # start-up, and its island spans four supercells: a scenario tree goes only into a loaded
    # supercell that holds it, so the scenario loads that window before it places them.
    def test_the_tree_mask_stands_the_scenarios_trees_on_the_ground(self):
        """The isle's tree mask stands four broadleaf trees (the sample's tree type 19) inside the
        800 m square round the tile's centre, each at the ground's height under it, and each
        placement is its own line; the scenario's tree list holds them."""
        trees = re.findall(r"Scenario tree (\d+) placed: type (\d+) at (\S+) (\S+) (\S+)\n", self.log)
        self.assertEqual([int(t[0]) for t in trees], [1, 2, 3, 4], self.log[-6000:])
        tile = self.log.find("Scenario tile isle (maintile)")
        self.assertLess(self.log.find("Scenario tree 4 placed"), tile)
        # The isle is flat: the ground the rocks found under them is the trees' ground too.
        ground = {float(z) for z in re.findall(r"Scenario object scenrock ground at \S+ \S+: (\S+)", self.log)}
        self.assertEqual(len(ground), 1, ground)
        level = ground.pop()
        for _, kind, x, y, z in trees:
            self.assertEqual(kind, "19")
            self.assertLessEqual(abs(float(x)), 400.0)
            self.assertLessEqual(abs(float(y)), 400.0)
            self.assertAlmostEqual(float(z), level, delta=0.1)
        self.assertEqual(len({(x, y) for _, _, x, y, _ in trees}), 4, "four trees, four places")
        # The spawn reloads the window round the isle: each slot loaded anew stands its trees again.
        warp = self.log.rfind("Warping to new terrain location")
        self.assertGreater(warp, tile, "the spawn's reload")
        again = re.findall(r"Supercell \((-?\d+), (-?\d+)\) loaded anew: (\d+) scenario trees stand again",
                           self.log[warp:])
        self.assertEqual(sum(int(n) for _, _, n in again), 4, again)

    def test_the_physics_ground_is_the_drawn_isle_where_the_trees_stand(self):
        """The isle lies where the world's own supercells are loaded too, hundreds of metres
        higher and not drawn: once the player is in, the physics ground at points of the isle is
        the drawn tile's, and the trees stand at that height."""
        warp = self.log.rfind("Warping to new terrain location")
        points = re.findall(r"Scenario tile ground at (\S+) (\S+): drawn (\S+), physics (\S+)\n", self.log)
        self.assertEqual(len(points), 5, self.log[-6000:])
        self.assertGreater(self.log.find("Scenario tile ground at"), warp, "checked after the spawn's reload")
        self.assertIn("World terrain ground out of the physics world", self.log)
        for x, y, drawn, physics in points:
            self.assertNotEqual(drawn, "none", "no drawn tile at %s %s" % (x, y))
            self.assertNotEqual(physics, "none", "no physics ground at %s %s" % (x, y))
            self.assertAlmostEqual(float(physics), float(drawn), delta=0.05, msg="at %s %s" % (x, y))
        self.assertGreater(max(abs(float(x)) for x, _, _, _ in points), 200.0, "points spread over the isle")
        level = float(points[0][2])
        trees = re.findall(r"Scenario tree \d+ placed: type \d+ at \S+ \S+ (\S+)\n", self.log)
        self.assertTrue(trees)
        for z in trees:
            self.assertAlmostEqual(float(z), level, delta=0.1)

    def test_every_height_lookup_reads_the_drawn_isle(self):
        """The world's supercells under the isle stay loaded, hidden and hundreds of metres
        higher: at the same points of the isle, the height a loaded supercell's trees and grass
        read, the one the remote setting reads and the ground the rain lands on are the drawn
        tile's, not the world's."""
        drawn = {(x, y): float(d) for x, y, d, _ in
                 re.findall(r"Scenario tile ground at (\S+) (\S+): drawn (\S+), physics (\S+)\n", self.log)}
        heights = re.findall(r"Scenario tile heights at (\S+) (\S+): supercell (\S+), terrain (\S+), rain (\S+)\n",
                             self.log)
        self.assertEqual(len(heights), 5, self.log[-6000:])
        self.assertTrue(any(slot != "none" for _, _, slot, _, _ in heights), "no world supercell loaded under the isle")
        for x, y, slot, terrain, rain in heights:
            level = drawn[(x, y)]
            if slot != "none":
                self.assertAlmostEqual(float(slot), level, delta=0.05, msg="supercell at %s %s" % (x, y))
            self.assertAlmostEqual(float(terrain), level, delta=0.05, msg="terrain at %s %s" % (x, y))
            self.assertAlmostEqual(float(rain), level, delta=0.05, msg="rain at %s %s" % (x, y))

    def test_closing_unloads_the_scenario(self):
        missing = ordered(self.log, ["[gmlpMainKill] Begin", "CONSOLE: Stopping Lua VM", "[gmlpMainKill] End"])
        self.assertIsNone(missing, self.log[-4000:])


class ScenarioOnlineTest(unittest.TestCase):
    def test_online_the_spawn_asks_the_host_for_the_spawn_point(self):
        """Online the scenario's spawn point goes to the host as a spawn-at request: the peer reads
        the vehicle's spec id (DeV02: type 1, class 3, branch 2, country 4) and the point."""
        host = GameHost("--spawn-road")
        run = run_vy7(["-log", "1", "-serverip", "127.0.0.1", "-serverport", str(host.map), "-serverotp", PASSWORD],
                      timeout=280, extra_env={"VY7_SCENARIO": SCENARIO, "VY7_SPAWN": "DeV02", "VY7_IN_GAME": "1",
                                              "VY7_TERRAIN": "sample", "VY7_QUIT_AFTER_FRAMES": "300"})
        seen = host.finish()
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertIn("Sample scenario: rules running", run.stderr)
        spawns = [line for line in seen.splitlines() if line.startswith("SPAWNAT")]
        self.assertEqual(spawns, ["SPAWNAT type=0x4020301 x=0 y=0 z=2 present=1 bytes=29"], seen[-3000:])


class ScenarioSettingTest(unittest.TestCase):
    def test_an_unusable_name_is_refused_and_a_missing_one_fails(self):
        run = run_vy7(["-log", "1"], extra_env={"VY7_SCENARIO": "../x", "VY7_QUIT_AFTER_FRAMES": "4"})
        self.assertEqual(run.returncode, 0, run.stderr[-4000:])
        self.assertIn('VY7_SCENARIO="../x" is not usable', run.stderr)
        self.assertNotIn("started Lua interpreter", run.stderr)
        run = run_vy7(["-log", "1"], extra_env={"VY7_SCENARIO": "scenarios/none.xml", "VY7_QUIT_AFTER_FRAMES": "4"})
        self.assertEqual(run.returncode, 0, run.stderr[-4000:])
        self.assertIn("scenMainLoad: scenarios/none.xml FAILED", run.stderr)


if __name__ == "__main__":
    unittest.main()
