"""The frame timing in the running client: with VY7_FRAME_TIMING it times a window of frames of
the game loop and, once the window is done, logs the whole frame, the own steps against the rest
and the areas and steps; a value it can't use is refused in the log and the client runs on."""
import re
import unittest

from vy7run import run_vy7

NUMBER = r"([0-9]+\.[0-9]{3})"
FRAME = re.compile(r"Frame timing: (\d+) frames from frame (\d+): frame mean %s ms max %s ms" % (NUMBER, NUMBER))
OWN = re.compile(r"Frame timing: own steps mean %s ms max %s ms, of it the frame thread's CPU %s ms; "
                 r"rest \(swap, GL driver\) mean %s ms" % ((NUMBER,) * 4))
AREA = re.compile(r"Frame timing area ([a-z ]+): mean %s ms max %s ms CPU %s ms" % ((NUMBER,) * 3))
STEP = re.compile(r"Frame timing step (\S+) \(([a-z ]+)\): mean %s ms" % NUMBER)


class FrameTimingTest(unittest.TestCase):
    def test_a_window_of_frames_is_timed_by_step_and_logged_once(self):
        run = run_vy7(["-log", "1"], timeout=200, extra_env={"VY7_FRAME_TIMING": "3,4", "VY7_QUIT_AFTER_FRAMES": "10"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        log = run.stderr
        frames = FRAME.findall(log)
        self.assertEqual(len(frames), 1, log[-4000:])
        count, first, mean, worst = frames[0]
        self.assertEqual((count, first), ("4", "3"))
        own, own_max, cpu, rest = (float(v) for v in OWN.search(log).groups())
        # The whole frame holds the own steps and the rest; the thread's CPU time is within them.
        self.assertAlmostEqual(own + rest, float(mean), delta=0.002)
        self.assertLessEqual(own, own_max + 0.001)
        self.assertLessEqual(float(mean), float(worst) + 0.001)
        self.assertLessEqual(cpu, own + 0.002)
        areas = {name: float(m) for name, m, _, _ in AREA.findall(log)}
        for name in ("terrain", "scene lists", "vehicles", "weapons", "interface", "sound"):
            self.assertIn(name, areas)
        self.assertAlmostEqual(sum(areas.values()), own, delta=0.02)
        steps = dict((name, area) for name, area, _ in STEP.findall(log))
        self.assertTrue(steps, log[-4000:])
        self.assertIn("Frame timing largest area: ", log)
        self.assertNotIn("Sanitizer", log)

    def test_a_value_it_cant_use_is_refused_and_the_client_runs_on(self):
        run = run_vy7(["-log", "1"], timeout=200, extra_env={"VY7_FRAME_TIMING": "3,x", "VY7_QUIT_AFTER_FRAMES": "4"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertIn("VY7_FRAME_TIMING", run.stderr)
        self.assertNotIn("Frame timing:", run.stderr)


if __name__ == "__main__":
    unittest.main()
