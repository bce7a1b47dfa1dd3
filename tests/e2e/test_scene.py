"""A hand-placed world object under the X server: the client starts the sample terrain at noon
with VY7_SCENE_OBJECT, which places a white square in front of the eye of the first frame, and
takes a screenshot. The square covers the middle of the screen (a quarter of the view across) and
nothing else: against a run without it the middle changes and a point well outside stays, and
the square is white on both paths. On
the legacy path the frame ends with the post-render chain, which needs the lens flare's glow
target; the core path never builds the chain."""
import glob
import os
import struct
import unittest

from vy7run import run_vy7


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    return data, offset, width, height, bits // 8


def pixel(shot, fx, fy):
    """The colour at a fraction of the width and height from the top left, as (r, g, b)."""
    data, offset, width, height, size = shot
    stride = (width * size + 3) // 4 * 4
    x, y = int(width * fx), int(height * fy)
    at = offset + (height - 1 - y) * stride + x * size
    b, g, r = data[at:at + 3]
    return (r, g, b)


def distance(a, b):
    return max(abs(a[i] - b[i]) for i in range(3))


def shoot(path, with_object):
    env = {"VY7_QUIT_AFTER_FRAMES": "8", "VY7_SCREENSHOT_AT_FRAME": "6", "VY7_TERRAIN": "sample",
           "VY7_IN_GAME": "1", "VY7_TOD": "43200,100"}
    if with_object:
        env["VY7_SCENE_OBJECT"] = "50"
    if path:
        env["VY7_GL_PATH"] = path
    run = run_vy7(["-log", "1"], timeout=280, extra_env=env)
    shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
    return run, shots


# Inside the square (its half-width is an eighth of the view at most) and well outside it.
INSIDE = [(0.5, 0.5), (0.45, 0.45), (0.55, 0.55)]
OUTSIDE = [(0.85, 0.5), (0.5, 0.9), (0.05, 0.05)]


class SceneTest(unittest.TestCase):
    def check_path(self, path):
        run, shots = shoot(path, True)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertIn("Scene object placed 50.0 in front of the eye", run.stderr)
        self.assertEqual(len(shots), 1, run.stderr[-2000:])
        bare_run, bare_shots = shoot(path, False)
        self.assertEqual(bare_run.returncode, 0, bare_run.excerpt())
        self.assertNotIn("Scene object placed", bare_run.stderr)
        self.assertEqual(len(bare_shots), 1, bare_run.stderr[-2000:])
        shot, bare = read_bmp(shots[0]), read_bmp(bare_shots[0])
        self.assertEqual(shot[2:4], bare[2:4])
        # The square differs clearly from what lies behind it, and is one colour across.
        for at in INSIDE:
            self.assertGreater(distance(pixel(shot, *at), pixel(bare, *at)), 48, (at, pixel(shot, *at)))
            self.assertLess(distance(pixel(shot, *at), pixel(shot, *INSIDE[0])), 16, at)
        # Away from it the frame is as drawn without it (a display of fewer bits a channel and
        # the chain's blur of the scene move a colour a little).
        for at in OUTSIDE:
            self.assertLess(distance(pixel(shot, *at), pixel(bare, *at)), 12, (at, pixel(shot, *at)))
        return run, shot

    def test_legacy_frame_shows_the_object_through_the_post_chain(self):
        run, shot = self.check_path(None)
        self.assertIn("Post-render filter built: 2-D targets", run.stderr)
        self.assertIn("Post-render filter running", run.stderr)
        # Unlit white vertices: the chain keeps nine tenths of the scene and adds its blurred copy.
        self.assertTrue(all(c >= 200 for c in pixel(shot, 0.5, 0.5)), pixel(shot, 0.5, 0.5))

    def test_core_frame_shows_the_object(self):
        run, shot = self.check_path("core")
        self.assertNotIn("Post-render filter built", run.stderr)
        self.assertNotIn("Post-render filter running", run.stderr)
        # White as on the legacy path: the default program takes the vertex colour, and a
        # material without textures samples the white texture.
        self.assertTrue(all(c >= 200 for c in pixel(shot, 0.5, 0.5)), pixel(shot, 0.5, 0.5))


if __name__ == "__main__":
    unittest.main()
