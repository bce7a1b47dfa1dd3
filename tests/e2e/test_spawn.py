"""Spawning offline: VY7_SPAWN asks for a vehicle of the generated sample set as the interface's
spawn buttons do; the reply is made at once and the next frame lists the own vehicle, reads its
vehicle file and places it at the spawn place, in this order in the log."""
import unittest

from vy7run import run_vy7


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
        log = self.run_spawn("DeV02 3,4,7,2")
        missing = ordered(log, ["SetSpawnStuff called, scx = 3, scy = 4, sid = 7, n = 2",
                                "Own vehicle DeV02 listed with id 0", "Spawning': scx=3, scy=4, id=7, num=2",
                                "Spawn Position: x=44800.000000, y=57600.000000, z=0.000000"])
        self.assertIsNone(missing, log[-4000:])

    def test_an_unknown_type_is_refused(self):
        log = self.run_spawn("NoSuchType")
        self.assertIn('VY7_SPAWN="NoSuchType" is not usable', log)
        self.assertNotIn("Spawn Position", log)


if __name__ == "__main__":
    unittest.main()
