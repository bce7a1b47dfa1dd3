"""Pool-model instances in the running client: a spawned vehicle's model is drawn where it stands.
Offline over the sample world, DeV02 spawns at the spawn pad of supercell (3, 1) (the flat tile,
380 m up) and the view looks straight down on it from 40 m above; the generated tank (its hull
3 m across and 6 m long between the tracks, the gun ahead) shows in the middle of the screenshot as
one block, about twice as long as it is wide, against a run that spawns nothing; on both paths its
roof shows the orange paint lit by the sun.

The sample scenario's placed model shows too: with VY7_SCENARIO and no vehicle the eye looks
straight down on the barn's roof 30 m below it, a 20 m square filling the middle of the view.

The sample ship (DeV05) in the noon sun, seen level from beside it and from ahead of its bow:
its vertical faces turned from the sun (the sides) show its grey paint under the ambient light,
not black, and those turned to the sun (the bow's and the deck's, the sun standing high over
+y) are lit brighter than the sides."""
import glob
import os
import unittest

from test_scene import distance, pixel, read_bmp
from vy7run import SHOT_WINDOW, run_vy7

PAD = (43200, 16000)
# The sample hull's roof lit by the noon sun.
SUNLIT_ROOF = (191, 144, 34)


def shoot(spawn, path):
    env = {"VY7_QUIT_AFTER_FRAMES": "60", "VY7_SCREENSHOT_AT_FRAME": "55", "VY7_TERRAIN": "sample",
           "VY7_IN_GAME": "1", "VY7_TOD": "43200,100",
           "VY7_TERRAIN_CAMERA": "%d,%d,1 %d,%d,100" % (PAD * 2), "VY7_TERRAIN_EYE": "420"}
    if spawn:
        env["VY7_SPAWN"] = spawn
    if path:
        env["VY7_GL_PATH"] = path
    run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env=env)
    shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
    return run, shots


def pixel_at(shot, x, y):
    data, offset, width, height, size = shot
    stride = (width * size + 3) // 4 * 4
    at = offset + (height - 1 - y) * stride + x * size
    b, g, r = data[at:at + 3]
    return (r, g, b)


def is_hull(p):
    """The sample hull's orange paint as the sun lights it: its sunlit roof (about (191, 144, 34)) and
    its shaded sides (red about 108) keep the paint's hue, red over green over little blue."""
    r, g, b = p
    return r > 80 and 0.45 * r < g < 0.85 * r and b < 0.35 * r


def is_grass(p):
    """The tufts' greens, bright to olive: the grass grows round a spawned vehicle, not in the bare
    run."""
    r, g, b = p
    return g >= r and g > b + 60


def changed_block(shot, bare, step=2):
    """The bounding box (x0, y0, x1, y1) of the block of pixels that differ clearly from the bare
    run round the middle of the view, the number of them, and their colours. The grass round the
    vehicle and what stands apart from the block (the ground's scattered objects) are left out."""
    width, height = shot[2], shot[3]
    changed = {}
    for y in range(0, height, step):
        for x in range(0, width, step):
            p = pixel_at(shot, x, y)
            if distance(p, pixel_at(bare, x, y)) > 48 and not is_grass(p):
                changed[(x, y)] = p
    if not changed:
        return None, 0, []
    seed = min(changed, key=lambda xy: (xy[0] - width / 2) ** 2 + (xy[1] - height / 2) ** 2)
    block, todo = {seed}, [seed]
    while todo:
        x, y = todo.pop()
        for dx in (-step, 0, step):
            for dy in (-step, 0, step):
                near = (x + dx, y + dy)
                if near in changed and near not in block:
                    block.add(near)
                    todo.append(near)
    xs, ys = [x for x, _ in block], [y for _, y in block]
    return (min(xs), min(ys), max(xs), max(ys)), len(block), [changed[xy] for xy in block]


class DrawnModelTest(unittest.TestCase):
    def check_path(self, path):
        run, shots = shoot("DeV02 3,1,1,1", path)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertIn("Spawn Position: x=43200.000000, y=16000.000000, z=380.000000", run.stderr)
        self.assertNotIn("Model shape_2 not found", run.stderr)
        self.assertEqual(len(shots), 1, run.stderr[-2000:])
        bare_run, bare_shots = shoot(None, path)
        self.assertEqual(bare_run.returncode, 0, bare_run.excerpt())
        self.assertEqual(len(bare_shots), 1, bare_run.stderr[-2000:])
        shot, bare = read_bmp(shots[0]), read_bmp(bare_shots[0])
        self.assertEqual(shot[2:4], bare[2:4])
        width, height = shot[2], shot[3]
        box, count, colours = changed_block(shot, bare)
        self.assertIsNotNone(box, "nothing drawn where the vehicle stands")
        x0, y0, x1, y1 = box
        # In the middle (the hull stands within a metre of the pad's centre), and nothing else.
        self.assertLess(abs((x0 + x1) / 2 - width / 2), width * 0.06, box)
        self.assertLess(abs((y0 + y1) / 2 - height / 2), height * 0.06, box)
        w, h = x1 - x0 + 2, y1 - y0 + 2
        self.assertGreater(w, 8, box)
        self.assertAlmostEqual(h / w, 2.0, delta=0.5)
        # One block: the tank fills its box (three quarters of it from above: the hull and
        # turret between the tracks, the gun ahead), most of it the colour of its middle, the
        # turret's (the tracks and the gun are dark; its edges blend into the ground).
        self.assertGreater(count, 0.6 * (w // 2) * (h // 2), (box, count))
        middle = pixel_at(shot, (x0 + x1) // 2, (y0 + y1) // 2)
        alike = sum(1 for c in colours if distance(c, middle) < 16)
        self.assertGreater(alike, 0.6 * len(colours), (middle, colours[:20]))
        return middle

    def check_lit_roof(self, path):
        # The roof in the noon sun: the paint (240, 140, 30) under the sample light's bluish diffuse
        # and grey ambient, alike on both paths; an unlit draw shows the paint's own colour.
        middle = self.check_path(path)
        self.assertTrue(is_hull(middle), middle)
        self.assertLess(max(abs(middle[k] - SUNLIT_ROOF[k]) for k in range(3)), 16, middle)

    def test_legacy_frame_shows_the_vehicle_lit_by_the_sun(self):
        self.check_lit_roof(None)

    def test_core_frame_shows_the_vehicle_lit_by_the_sun(self):
        self.check_lit_roof("core")


# Inside the barn's roof (it spans about a quarter of the view each way from the middle) and
# beside it.
ROOF = [(0.5, 0.5), (0.45, 0.45), (0.55, 0.55), (0.45, 0.55)]
BESIDE = [(0.25, 0.5), (0.75, 0.5), (0.5, 0.15), (0.5, 0.85)]


SHIP_AT = (43200, 16500, 381)


def is_ship(p):
    """The ship's grey paint, lit or in shade: neither the grass's green nor the sky's blue."""
    r, g, b = p
    return r >= 25 and g - r < 40 and b - r < 50 and abs(g - b) < 30


def luminance(p):
    return (p[0] + p[1] + p[2]) / 3.0


def ship_view(camera, turn):
    """The ship's pixels in the middle band of a level view from camera (x, y) turned by turn
    degrees, the eye 4 m over the ground."""
    x, y, z = SHIP_AT
    env = {"VY7_QUIT_AFTER_FRAMES": "40", "VY7_SCREENSHOT_AT_FRAME": "35", "VY7_TERRAIN": "sample",
           "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_SPAWN": "DeV05 %d,%d,%d" % SHIP_AT,
           "VY7_TERRAIN_CAMERA": "%d,%d,1 %d,%d,100" % (camera * 2), "VY7_TERRAIN_EYE": "%d,-80,%d" % (z + 4, turn)}
    run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env=env)
    shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
    return run, shots


class ShipInTheSunTest(unittest.TestCase):
    def ship_pixels(self, camera, turn):
        run, shots = ship_view(camera, turn)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertEqual(len(shots), 1, run.excerpt())
        shot = read_bmp(shots[0])
        width, height = shot[2], shot[3]
        band = [pixel_at(shot, x, y) for x in range(width // 5, width * 4 // 5, 2)
                for y in range(int(height * 0.35), int(height * 0.55), 2)]
        return [p for p in band if is_ship(p)]

    def test_the_ships_faces_are_lit_by_the_noon_sun(self):
        x, y, _ = SHIP_AT
        # From 22 m off its starboard side, looking west at it: its side fills a wide band.
        side = self.ship_pixels((x + 22, y), 90)
        self.assertGreater(len(side), 300, side[:10])
        shade = sorted(luminance(p) for p in side)[len(side) // 2]
        # The paint (130, 135, 140) under the ambient light alone keeps close to half its grey.
        self.assertGreater(shade, 45, side[::40])
        # From 30 m ahead of its bow, looking south at it: the faces turned to the sun (the bow's,
        # the deck's) outshine the sides.
        bow = self.ship_pixels((x, y + 30), 180)
        self.assertGreater(len(bow), 30, bow[:10])
        lit = sorted((luminance(p) for p in bow), reverse=True)
        self.assertGreater(lit[len(lit) // 10], 1.3 * shade, (shade, lit[:10]))


class ScenarioModelTest(unittest.TestCase):
    def check_path(self, path):
        env = {"VY7_QUIT_AFTER_FRAMES": "80", "VY7_SCREENSHOT_AT_FRAME": "70", "VY7_TERRAIN": "sample",
               "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_SCENARIO": "scenarios/sample/sample.xml"}
        if path:
            env["VY7_GL_PATH"] = path
        run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env=env)
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertIn("Scenario object barn1 placed: scenbarn at 0.0 0.0 -42.0", run.stderr)
        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.stderr[-2000:])
        shot = read_bmp(shots[0])
        roof = pixel(shot, *ROOF[0])
        for at in ROOF:
            self.assertLess(distance(pixel(shot, *at), roof), 16, (at, pixel(shot, *at)))
        for at in BESIDE:
            self.assertGreater(distance(pixel(shot, *at), roof), 48, (at, pixel(shot, *at), roof))
        return roof

    def test_legacy_frame_shows_the_placed_model(self):
        self.check_path(None)

    def test_core_frame_shows_the_placed_model_in_its_colour(self):
        r, g, b = self.check_path("core")
        self.assertTrue(r > 200 and 100 < g < 180 and b < 100, (r, g, b))


if __name__ == "__main__":
    unittest.main()
