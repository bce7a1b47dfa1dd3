"""The generated showcase vehicle (UkV18) in the running client, offline over the sample world on
the core GL path: spawned on the pad of supercell (3, 1) with the view looking straight down on it
from 40 m above.

Its model's "efx" group holds the two tread-dust outlets its state file names: the vehicle's
effect groups are made on them as its model instance is made. Its roof carries a glass tagged as
the first seat's reflector sight: each frame the sight projects the eye through that seat's
"gview1" frame, so the reticle texture (red left of its middle, blue right of it, clamped) lands
with its middle straight below the eye, which is the centre of the view. Drawn with the model
file's own texture coordinates the glass would show the reticle repeated across it. The sample's
debris and muzzle-flash models fill the weapon effects' pools at start-up.

The generic ground types (the generic component file in a truck's, a tank's and a gun's hull) run
as the showcase does: spawned over the flat tile, a generic truck, tank and gun each tick, drop
onto their wheels and come to rest there, level, without the modelling loop ever falling behind;
so does a generic tank spawned with its second loadout (a component file of its own)."""
import glob
import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET

from test_drawn_models import pixel_at
from test_flight_model import built_file, component_sections
from test_scene import read_bmp
from vy7run import SMALL_WINDOW, run_vy7, run_vy7_until

sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", "../.."), "tools"))
import gen_vehdata  # noqa: E402  (the generic types' model kinds)

PAD = (43200, 16000)
# Generic ground types with loadouts, by the kind of hull their model takes, spawned without one
# (as the spawn list does) and the tank with loadout 2 too.
GENERIC = [("truck", "UkV03", 3, 0), ("tank", "UkV09", 9, 0), ("gun", "UkV39", 39, 0), ("tank", "UkV09", 9, 2)]
# The sample world's flat tile, 380 m high, clear of the town (supercell (3, 1)).
FLAT = (42400.0, 15200.0, 380.0)
NUM = r"(-?[0-9.]+|nan|-?inf)"
TICK = re.compile(r"Vehicle tick ([0-9]+) pos %s %s %s vel %s %s %s ang %s %s %s" % ((NUM,) * 9))
# Ticks of 20 ms: four seconds to land and settle, then four at rest.
SETTLED, LAST = 200, 400
BEHIND = "Number of modelling loop tics exceeded"


def loadout_stem(ident, loadout=0):
    """The stem of the component file a loadout type reads: its non-loadout stem without a loadout,
    its loadout stem and number with one (the sample set has loadout 2's)."""
    root = ET.parse(built_file("%s.xml" % ident.lower())).getroot()
    if loadout:
        return root.get("loadout"), "%s_%d" % (root.get("loadoutfilename") or "", loadout)
    return root.get("loadout"), root.get("nonloadoutfilename") or ""


def centre_of_gravity_height(cmp_name):
    """How far the type's centre of gravity lies above its origin, from the component file the
    client reads."""
    with open(built_file(cmp_name), errors="replace") as f:
        masses = [(float(k["mass"]), float(k.get("z", 0))) for _, k in component_sections(f.read()) if "mass" in k]
    return sum(m * z for m, z in masses) / sum(m for m, _ in masses)


def shoot():
    env = {"VY7_QUIT_AFTER_FRAMES": "30", "VY7_SCREENSHOT_AT_FRAME": "25", "VY7_TERRAIN": "sample",
           "VY7_IN_GAME": "1", "VY7_TOD": "43200,100", "VY7_GL_PATH": "core", "VY7_SPAWN": "UkV18 3,1,1,1",
           "VY7_TERRAIN_CAMERA": "%d,%d,1 %d,%d,100" % (PAD * 2), "VY7_TERRAIN_EYE": "420"}
    run = run_vy7(["-log", "1"], timeout=280, extra_env=env)
    shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
    return run, shots


def reticle(rgb):
    """'L' for the reticle's left colour, 'R' for its right one, '' for anything else."""
    r, g, b = rgb
    if r > 150 and g < 90 and b < 90:
        return "L"
    if b > 150 and r < 90 and g < 90:
        return "R"
    return ""


class ShowcaseVehicleTest(unittest.TestCase):
    def test_effect_nodes_and_reflector_sight(self):
        run, shots = shoot()
        self.assertEqual(run.returncode, 0, run.excerpt())
        self.assertNotIn("Sanitizer", run.stderr)
        log = run.stderr
        self.assertIn("Own vehicle UkV18 listed", log)
        # The sample's debris and muzzle-flash models fill the weapon effects' pools.
        self.assertNotIn("Weapon effects: model", log)
        for node in ("tdustl1", "tdustr1"):
            self.assertIn("Vehicle effect treaddust on %s" % node, log)
        self.assertEqual(len(shots), 1, log[-3000:])
        shot = read_bmp(shots[0])
        width, height = shot[2], shot[3]
        cx, cy = width // 2, height // 2
        # Along the centre row the glass reads one run of the left colour, then one of the right,
        # meeting at the centre column.
        row = "".join(reticle(pixel_at(shot, x, cy)) or "." for x in range(cx - width // 8, cx + width // 8))
        runs = [c for i, c in enumerate(row) if c != "." and (i == 0 or row[i - 1] != c)]
        self.assertEqual(runs, ["L", "R"], row)
        meet = cx - width // 8 + row.index("R")
        self.assertLessEqual(abs(meet - cx), 3, row)
        self.assertGreater(row.count("L"), 3, row)
        self.assertGreater(row.count("R"), 3, row)
        # The meeting line runs across the glass: the same a few rows above and below.
        for dy in (-6, 6):
            left, right = pixel_at(shot, cx - 3, cy + dy), pixel_at(shot, cx + 3, cy + dy)
            self.assertEqual((reticle(left), reticle(right)), ("L", "R"), (dy, left, right))


class GenericGroundTypesTest(unittest.TestCase):
    def test_generic_truck_tank_and_gun_tick_and_come_to_rest_level_on_their_wheels(self):
        x0, y0, ground = FLAT
        for kind, ident, index, loadout in GENERIC:
            with self.subTest(kind=kind, type=ident, loadout=loadout):
                self.assertEqual(gen_vehdata.model_kind({"Type": 4, "Id": ident, "index": index}), kind)
                run = run_vy7_until(["-log", "1"] + SMALL_WINDOW,
                                    lambda line: "Vehicle tick %d " % LAST in line or BEHIND in line, timeout=280,
                                    extra_env={"VY7_TERRAIN": "sample", "VY7_VEHICLE_TRACE": "1",
                                               "VY7_SPAWN": "%s%s %g,%g,%g" % (
                                                   ident, ":%d" % loadout if loadout else "", x0, y0, ground + 1)})
                self.assertNotIn("Sanitizer", run.stderr)
                # Without ticks the loop's clock falls behind and is set back every frame.
                self.assertEqual([line for line in run.stderr.splitlines() if BEHIND in line][:3], [])
                ticks = {int(m.group(1)): [float(v) for v in m.groups()[1:]] for m in TICK.finditer(run.stderr)}
                self.assertIn(LAST, ticks, run.excerpt())
                self.assertEqual(sorted(ticks), list(range(1, max(ticks) + 1)))
                self.assertLess(ticks[LAST][2], ticks[1][2], "it fell")
                rest = [ticks[t] for t in range(SETTLED, LAST + 1)]
                heights = [p[2] for p in rest]
                # At rest: no bobbing, rocking, creeping or turning.
                self.assertLess(max(heights) - min(heights), 0.005, (kind, min(heights), max(heights)))
                self.assertLess(max(abs(v) for p in rest for v in p[3:6]), 0.01, kind)
                self.assertLess(max(abs(p[0] - x0) + abs(p[1] - y0) for p in rest), 0.01, kind)
                for axis, name in ((6, "bank"), (7, "pitch")):
                    self.assertLess(max(abs(p[axis]) for p in rest), 0.01, (kind, name))
                self.assertLess(max(p[8] for p in rest) - min(p[8] for p in rest), 0.001, (kind, "heading"))
                # On its wheels: their contact points (the origin's height) a few centimetres over
                # the ground, pressed down a little by its weight, not sunk into it nor held above.
                has_loadouts, stem = loadout_stem(ident, loadout)
                self.assertEqual(has_loadouts, "true")
                cg = centre_of_gravity_height(stem.lower() + ".cmp")
                self.assertLess(abs(heights[-1] - cg - ground), 0.05, (kind, heights[-1], cg))


if __name__ == "__main__":
    unittest.main()
