"""The own aircraft's flight model in the running client: spawned offline into the generated
fighter, its first tick works out the lift multiplier of every wing section, in the order the
component file lists them. And the sample aircraft's balance as its component file gives it: the
centre of gravity a little ahead of the wing's lift, so that it is stable and the elevator still
has the travel to pull the nose up. And its power: on its automatic take-off from the test town's
air spawn its propeller pulls it down the strip as a fighter's does, off the ground within a short
roll, and it climbs 100 m soon after."""
import math
import os
import re
import sys
import unittest

from vy7run import SMALL_WINDOW, run_vy7, run_vy7_until

sys.path.insert(0, os.path.join(os.environ.get("VY7_SOURCE_DIR", "../.."), "tools"))
import gen_vehdata  # noqa: E402


def lift_multiplier(keys):
    """The mean spanwise lift of a section against an elliptic wing of the same span and area,
    over stations 1 cm apart: written from the law, not the client's code."""
    k = dict(keys)
    area, chord, span = float(k["area"]), float(k["wingchord"]), float(k["wingspan"])
    inner, outer, aspect = float(k["innerchord"]), float(k["outerchord"]), float(k["aspectratio"])
    half = area / chord / 2
    at = abs(float(k.get("x", 0)))
    lo, hi = max(0.0, at - half), min(span / 2, at + half)
    n = max(1, round((hi - lo) / 0.01))
    root = span * span / aspect * 4 / 3.141592653589793 / span
    terms = []
    for i in range(n):
        s = lo + i * 0.01
        c = inner + i * (outer - inner) / n
        x = 2 * s / span
        terms.append(((max(0.0, 1 - x * x)) ** 0.5 * root / c + 1) / 2)
    return sum(terms) / len(terms)


def component_sections(text):
    """(name, {key: value}) of each section of a component file."""
    sections = []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            sections.append((line[1:-1], {}))
        elif "=" in line and sections and not line.startswith("#"):
            key, value = line.split("=", 1)
            sections[-1][1][key.strip().lower()] = value.strip()
    return sections


def built_file(name):
    """A file of the built sample vehicle set, whatever letter case its path was written in."""
    root = os.path.join(os.environ["VY7_BUILD_DIR"], "generated", "vehdata")
    for folder, _, files in os.walk(root):
        for f in files:
            if f.lower() == name:
                return os.path.join(folder, f)
    return None


CLMULT = re.compile(r"Component (\S+) CLMult = ([0-9.]+)")
NUM = r"(-?[0-9.]+|nan)"
TICK = re.compile(r"Vehicle tick ([0-9]+) pos %s %s %s vel %s %s %s" % ((NUM,) * 6))
# The flat test ground under the air spawn and how far the fighter's wheel bottoms lie under its
# origin (tools/gen_vehdata.py, MAIN_WHEELS).
GROUND, WHEELS_BELOW = 380.0, 1.8 + 0.35


class FlightModelTest(unittest.TestCase):
    def test_the_fighter_logs_each_wing_sections_lift_multiplier_once(self):
        run = run_vy7(["-log", "1"], timeout=200,
                      extra_env={"VY7_QUIT_AFTER_FRAMES": "12", "VY7_SPAWN": "UkV00 25700,-100,800,0.5"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        log = run.stderr
        self.assertIn("Own vehicle UkV00 listed with id 0", log)
        self.assertNotIn("Can't find airfoil list filename", log)
        self.assertNotIn("Can't open polar file", log)
        self.assertNotIn("Unable to compute CLMult", log)
        # The sample aircraft are built on the take-off fighter's airframe (tail wheel), after the
        # component file's plain airfoil (its second component); the canopy is an airfoil
        # without lift.
        sections = [("airfoil_1", gen_vehdata.PLAIN_AIRFOIL)]
        sections += [(name, keys) for name, keys in gen_vehdata.takeoff_airframe(0)
                     if dict(keys)["type"] == "airfoil" and dict(keys).get("subtype") != "canopy"]
        found = CLMULT.findall(log)
        self.assertEqual([n for n, _ in found], [n for n, _ in sections], log[-4000:])
        for (name, value), (_, keys) in zip(found, sections):
            self.assertAlmostEqual(float(value), lift_multiplier(keys), places=5, msg=name)
        self.assertNotIn("AddressSanitizer", log)

    def test_the_fighters_centre_of_gravity_lies_a_little_ahead_of_its_wing(self):
        path = built_file("usv28.cmp")
        self.assertIsNotNone(path)
        with open(path, errors="replace") as f:
            sections = component_sections(f.read())
        masses = [(float(k["mass"]), float(k.get("y", 0))) for _, k in sections if "mass" in k]
        cg = sum(m * y for m, y in masses) / sum(m for m, _ in masses)
        wing = [k for _, k in sections if k.get("type") == "airfoil" and k.get("wingspan") == "10.0"]
        self.assertEqual(len(wing), 4)
        chord = float(wing[0]["wingchord"])
        # The sample's physics version puts each section's lift at its own place.
        lift = sum(float(k.get("y", 0)) for k in wing) / len(wing)
        # Ahead of the lift (stable), by less than a fifth of the chord (a nose-heavy aircraft holds its
        # climb on the elevator's whole travel and can't pull up).
        self.assertGreater(cg - lift, 0, (cg, lift))
        self.assertLess(cg - lift, 0.2 * chord, (cg, lift))

    def test_the_fighter_takes_off_in_a_short_roll_and_climbs(self):
        # 1100 hp at full throttle on a 3 t fighter: a good propeller turns most of it into
        # thrust, some 15 kN as the roll starts, so the speed grows by 4 m/s every second at first
        # and the fighter rotates at 165 km/h (its autopilot file) after some 500 m. A propeller
        # that loses its power to its blades' drag leaves it creeping down the strip.
        run = run_vy7_until(["-log", "1"] + SMALL_WINDOW, lambda line: "Vehicle tick 2400 " in line, timeout=280,
                            extra_env={"VY7_TERRAIN": "sample", "VY7_SPAWN": "UsV28 3,1,8,1",
                                       "VY7_VEHICLE_TRACE": "1"})
        self.assertNotIn("Sanitizer", run.stderr)
        ticks = [[float(v) for v in m.groups()] for m in TICK.finditer(run.stderr)]
        self.assertGreaterEqual(len(ticks), 2400, run.excerpt())
        self.assertIn("Autopilot mode off -> autotakeoff", run.stderr)
        rest = GROUND + WHEELS_BELOW
        self.assertAlmostEqual(ticks[250][3], rest, delta=0.5)
        start = next(i for i, t in enumerate(ticks) if math.hypot(t[4], t[5]) > 1)  # the brakes let go
        off = next(i for i, t in enumerate(ticks) if t[3] > rest + 3)
        speed = math.hypot(*ticks[start + 500][4:6])
        self.assertGreater(speed, 40, "ten seconds into the roll at %.1f m/s" % speed)
        roll = math.hypot(ticks[off][1] - ticks[start][1], ticks[off][2] - ticks[start][2])
        self.assertLess(roll, 600, "off the ground after %.0f m" % roll)
        up = next((i for i, t in enumerate(ticks) if t[3] > rest + 100), None)
        self.assertIsNotNone(up, "never 100 m up")
        self.assertLess((up - start) / 50, 35, "100 m up %.1f s after the roll started" % ((up - start) / 50))
        self.assertGreater(min(t[3] for t in ticks[up:]), rest + 50, "came down again")


if __name__ == "__main__":
    unittest.main()
