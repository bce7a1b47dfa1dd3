"""Spawning offline: VY7_SPAWN asks for a vehicle of the generated sample set as the interface's
spawn buttons do; the reply is made at once and the next frame lists the own vehicle, reads its
vehicle file and places it at the spawn place, in this order in the log."""
import re
import unittest

from vy7run import run_vy7, run_vy7_until


NUMBER = r"(-?[0-9.]+)"
TICK = re.compile(r"Vehicle tick ([0-9]+) pos %s %s %s vel %s %s %s ang %s %s %s" % ((NUMBER,) * 9))
# The generated tank's mass (tools/gen_vehdata.py): the reader's test sections (the hull's 2000 kg
# and eight 10 kg parts, one a wheelless gear under the middle), four 500 kg sprockets and idlers,
# six 300 kg road wheels, the hull's 21020 kg and its drive train's 3100 kg.
TANK_KG = 2080 + 2000 + 1800 + 21020 + 3100
# The running gear's ten contact points lie this far under the hull's.
WHEELS, WHEEL_Z = 10, -0.08


def rest_height():
    """The traced centre of mass over the ground at rest: the hull's contact points 0.05 m up less
    the springs' give, where the running gear and the middle gear share the weight (the running
    gear sunk deeper by its place), and the centre lowered by the running gear's mass."""
    depth = (TANK_KG * 9.8 / 250000 + WHEELS * WHEEL_Z) / (WHEELS + 1)
    return 0.05 - depth + 3800 * WHEEL_Z / TANK_KG


def tick_line(number):
    """A test for the trace line of the given tick: the runs last game time, not frames."""
    mark = "Vehicle tick %d " % number
    return lambda line: mark in line


def ordered(log, texts):
    at = -1
    for text in texts:
        found = log.find(text, at + 1)
        if found == -1:
            return text
        at = found
    return None


class SpawnTest(unittest.TestCase):
    def run_spawn(self, setting):
        run = run_vy7(["-log", "1"], extra_env={"VY7_QUIT_AFTER_FRAMES": "6", "VY7_SPAWN": setting})
        self.assertEqual(run.returncode, 0, run.stderr[-4000:])
        self.assertNotIn("AddressSanitizer", run.stderr)
        return run.stderr

    def test_spawn_at_a_position(self):
        log = self.run_spawn("DeV02 25700,-100,5,0.5")
        missing = ordered(log, ["Vehicle catalogue read: 40 types", "Own vehicle DeV02 listed with id 0",
                                "Pos x=25700.000000, y=-100.000000, z=5.200000",
                                "TempPos x=-25700.000000, y=100.000000, z=-5.200000",
                                "TempPos x=0.000000, y=100.000000, z=-5.200000",
                                "Spawning': scx=2, scy=-1, id=0, num=1",
                                "Spawn Position: x=25700.000000, y=-100.000000, z=5.200000",
                                "[gmlpMainKill] End"])
        self.assertIsNone(missing, log[-4000:])
        # The own vehicle's model file and the files it names were read.
        self.assertNotIn("Failed to load vehicle file", log)
        self.assertNotIn("Unidentified variable vehiclename", log)
        self.assertIn("Unidentified variable nokeyword in file dev02.veh", log)

    def test_spawn_at_a_supercell_spawn(self):
        # Without terrain there is no strategic spawn point: the message, and no place is made up.
        log = self.run_spawn("DeV02 3,4,7,2")
        missing = ordered(log, ["SetSpawnStuff called, scx = 3, scy = 4, sid = 7, n = 2",
                                "Own vehicle DeV02 listed with id 0",
                                "Cannot find strat spawn object for scx = 3, scy = 4, id = 7"])
        self.assertIsNone(missing, log[-4000:])
        self.assertNotIn("Spawning'", log)

    def test_a_spawn_point_without_its_spawn_object(self):
        # The sample world's control point 1 of supercell (3, 4) is found; no terrain object there
        # carries its spawn nodes.
        run = run_vy7(["-log", "1"], extra_env={"VY7_QUIT_AFTER_FRAMES": "6", "VY7_TERRAIN": "sample",
                                                 "VY7_SPAWN": "DeV02 3,4,1,1"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        log = run.stderr
        missing = ordered(log, ["SetSpawnStuff called, scx = 3, scy = 4, sid = 1, n = 1",
                                "Pos x=44800.000000, y=57600.000000, z=0.000000",
                                "Cannot find spawn object for scx = 3, scy = 4, id = 1"])
        self.assertIsNone(missing, log[-4000:])
        self.assertNotIn("Cannot find strat spawn object", log)
        self.assertNotIn("Spawning'", log)

    def test_a_spawn_at_a_spawn_object(self):
        # Control point 1 of supercell (3, 1) has a spawn pad on the sample world's flat tile
        # (380 m up): its node "spawn0" at the pad, "spawn1" 20 m east and turned a quarter.
        for number, x, yaw in ((1, 43200, 0.0), (2, 43220, 1.570796)):
            with self.subTest(number=number):
                run = run_vy7_until(["-log", "1"], tick_line(80),
                                    extra_env={"VY7_TERRAIN": "sample", "VY7_VEHICLE_TRACE": "1",
                                               "VY7_SPAWN": "DeV02 3,1,1,%d" % number})
                self.assertEqual(run.returncode, 0, run.excerpt())
                log = run.stderr
                missing = ordered(log, ["SetSpawnStuff called, scx = 3, scy = 1, sid = 1, n = %d" % number,
                                        "Pos x=43200.000000, y=16000.000000, z=0.000000",
                                        "Spawning': scx=3, scy=1, id=1, num=%d" % number,
                                        "Spawn Position: x=%d.000000, y=16000.000000, z=380.000000" % x])
                self.assertIsNone(missing, log[-4000:])
                # The spawn's own look-ups (the sample belt names an unknown round on purpose).
                self.assertNotIn("Cannot find spawn object", log)
                self.assertNotIn("Cannot find strat spawn object", log)
                ticks = [tuple(float(v) for v in m.groups()) for m in TICK.finditer(log)]
                self.assertGreater(len(ticks), 60, run.excerpt())
                self.assertAlmostEqual(ticks[0][9], yaw, places=5)
                # It stands on the tile where the pad put it.
                last = ticks[-1]
                self.assertAlmostEqual(last[3], 380.0 + rest_height(), delta=0.02)
                self.assertLess(abs(last[1] - x) + abs(last[2] - 16000), 0.01)

    def test_the_vehicle_comes_to_rest_on_the_ground(self):
        # Dropped from 1 m onto the sample world's ground (367 m up there on a hillside, sloping a
        # quarter of a percent each way; tools/gen_supercells.py ground_height): the
        # per-tick trace shows the fall, the bounce on the gear and the rest on it, held in place
        # by the ground row's friction.
        run = run_vy7_until(["-log", "1"], tick_line(480),
                            extra_env={"VY7_TERRAIN": "sample", "VY7_VEHICLE_TRACE": "1",
                                       "VY7_SPAWN": "DeV02 30900,10300,368,0.01"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        ticks = [tuple(float(x) for x in m.groups()) for m in TICK.finditer(run.stderr)]
        self.assertGreater(len(ticks), 450, run.excerpt())
        numbers = [t[0] for t in ticks]
        self.assertEqual(numbers, list(range(1, len(ticks) + 1)))
        # Placed 0.2 m higher, as ground vehicles are; the five settle ticks hold it there.
        self.assertAlmostEqual(ticks[0][3], 368.2, places=6)
        self.assertAlmostEqual(ticks[4][3], 368.2, places=6)
        self.assertLess(ticks[5][3], 368.2)
        self.assertLess(min(t[3] for t in ticks), 367.0)
        # At rest: the gears share the weight, the hull's contact points 0.05 m less the springs'
        # give above the ground.
        for t in ticks[-20:]:
            self.assertAlmostEqual(t[3], 367.0 + rest_height(), delta=0.02)
            self.assertLess(abs(t[6]), 0.05)
            # Friction holds it where it stopped, within a few centimetres of where it fell.
            self.assertEqual((t[1], t[2]), (ticks[-1][1], ticks[-1][2]))
            self.assertLess(abs(t[1] - 30900) + abs(t[2] - 10300), 0.1)

    def test_an_unknown_type_is_refused(self):
        log = self.run_spawn("NoSuchType")
        self.assertIn('VY7_SPAWN="NoSuchType" is not usable', log)
        self.assertNotIn("Spawn Position", log)


if __name__ == "__main__":
    unittest.main()
