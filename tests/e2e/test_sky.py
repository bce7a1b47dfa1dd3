"""The sky under the X server: the client starts the sample terrain with the world clock set by
VY7_TOD (rate 100, or 10 for dusk) and takes a screenshot; the sky in the middle of the screen shows the colour
of the generated light file's row for that time (its sky and horizon colours agree, so the sky
dome, the horizon and the fog all show the same colour)."""
import glob
import os
import struct
import unittest

from vy7run import run_vy7

# Row 0 of tools/gen_sky.py, as bytes (component x 255, truncated).
DAY = (95, 159, 223)
DUSK_DAWN = (223, 127, 63)
NIGHT = (15, 15, 47)


def centre_pixel(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    x, y = width // 2, height // 2
    at = offset + (height - 1 - y) * stride + x * 3
    b, g, r = data[at:at + 3]
    return (r, g, b)


def near(pixel, want, tolerance=8):
    """Equal up to what a display of fewer bits than 8 a channel loses (exact at 24 bits)."""
    return all(abs(pixel[i] - want[i]) <= tolerance for i in range(3))


def shoot(tod, path=None):
    env = {"VY7_QUIT_AFTER_FRAMES": "8", "VY7_SCREENSHOT_AT_FRAME": "6", "VY7_TERRAIN": "sample",
           "VY7_IN_GAME": "1", "VY7_TOD": tod}
    if path:
        env["VY7_GL_PATH"] = path
    run = run_vy7(["-log", "1"], timeout=280, extra_env=env)
    shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
    return run, shots


class SkyTest(unittest.TestCase):
    def check_run(self, run, shots, tod):
        self.assertEqual(run.returncode, 0, run.stderr[-4000:])
        self.assertNotIn("Sanitizer", run.stderr)
        start, rate = tod.split(",")
        self.assertIn("Time of day %s s at rate %s from VY7_TOD" % (start, rate), run.stderr)
        self.assertIn("Hemisphere 'sky1' created with 144 triangles comprised of 91 vertices 432 indices", run.stderr)
        self.assertEqual(len(shots), 1, run.stderr[-2000:])

    def test_noon_shows_the_day_colour(self):
        run, shots = shoot("43200,100")
        self.check_run(run, shots, "43200,100")
        pixel = centre_pixel(shots[0])
        self.assertTrue(near(pixel, DAY), pixel)

    def test_noon_on_the_core_path_shows_the_day_colour(self):
        run, shots = shoot("43200,100", "core")
        self.check_run(run, shots, "43200,100")
        pixel = centre_pixel(shots[0])
        self.assertTrue(near(pixel, DAY), pixel)

    def test_night_shows_the_night_colour(self):
        run, shots = shoot("0,100")
        self.check_run(run, shots, "0,100")
        pixel = centre_pixel(shots[0])
        self.assertTrue(near(pixel, NIGHT), pixel)

    def test_dusk_shows_the_dusk_colour_turning(self):
        # A minute before 18:00: at rate 10 the sun is within a degree of the horizon when the
        # shot is taken, however slow the start-up, so the colour is the dusk set blended a little
        # towards day or night.
        run, shots = shoot("64740,10")
        self.check_run(run, shots, "64740,10")
        pixel = centre_pixel(shots[0])

        def on_segment(towards):
            weights = [(pixel[i] - DUSK_DAWN[i]) / (towards[i] - DUSK_DAWN[i]) for i in range(3)]
            return all(-0.08 <= w <= 0.3 for w in weights) and max(weights) - min(weights) < 0.1

        self.assertTrue(near(pixel, DUSK_DAWN) or on_segment(DAY) or on_segment(NIGHT), pixel)

if __name__ == "__main__":
    unittest.main()
