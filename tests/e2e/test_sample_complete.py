"""The sample set is whole on the roads a newcomer takes first: spawned into the tank and into the
rifleman, the client draws its HUD and pages, loads the terrain, the trees and the vehicle types,
and its log names no missing text key, texture, material, data file or type; the terrain seen
from above finds each tile's texture and material; the offline pages' elements lie side by side."""
import os
import re
import shutil
import unittest
import xml.etree.ElementTree as ET

from vy7run import SHOT_WINDOW, SMALL_WINDOW, PrivateX, run_vy7, run_vy7_until

# What the log says of a hole in the sample set; each is a line the loaders write.
HOLES = [
    re.compile(r"Missing text key: \S+"),
    re.compile(r"Unable to load texture \S+"),
    re.compile(r"Terrain tile '[^']*' has no material"),
    re.compile(r"XML file \S+ is missing"),
    re.compile(r"Unable to find \w+ type \S+"),
    re.compile(r"Airfoil type \S+ for component \S+ not found"),
    re.compile(r"Referenced model was not found in the pool: \S+"),
    re.compile(r"Can't find (?:Loadout|turret) file \S+"),
]
# The vehicle list's catalogue holds three types whose vehicle file is absent on purpose (the
# catalogue reader's case of a type that keeps only its catalogue entry).
FILELESS = {"XML file vehicles/%s.xml is missing" % ident for ident in ("UsV10", "UkV21", "DeV32")}
# And every sixth type's own loadout file, which the catalogue reader logs at start-up; the files
# a spawn reads (the non-loadout stem's) are there.
FILELESS |= {"Can't find Loadout file vehicles\\de/%s\\%s.loadout" % (ident, ident.lower())
             for ident in ("DeV05", "DeV11", "DeV17", "DeV23", "DeV29", "DeV35")}

ROADS = [
    # At the town's ground-vehicle and infantry spawns, as the spawn list puts them.
    ("tank", "DeV02 3,1,5,1", "Own vehicle DeV02 listed"),
    ("rifleman", "UkV06 3,1,7,1", "Own vehicle UkV06 listed"),
]


def holes(log):
    """Each distinct hole the log names, in the order it first appears."""
    found = []
    for line in log.splitlines():
        for pattern in HOLES:
            m = pattern.search(line)
            if m and m.group(0) not in found and m.group(0) not in FILELESS:
                found.append(m.group(0))
    return found


# The elements a page lays out in rectangles of their own.
PLACED = ("view", "button", "caption", "list", "edit", "image", "mapview", "checkbox", "slider")
PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "sample", "ui", "ui", "xml")


def overlaps(text):
    """Pairs of sibling elements of a page whose rectangles cover each other, by id."""
    # The entities name texts the reader fills in; the layout doesn't need them.
    root = ET.fromstring(re.sub(r"&[\w.]+;", "", re.sub(r"<!DOCTYPE[^>]*>", "", text)))
    found = []

    def rect(e):
        try:
            return tuple(float(e.get(k)) for k in ("x", "y", "width", "height"))
        except (TypeError, ValueError):
            return None

    def walk(parent):
        kids = [(e, rect(e)) for e in parent if e.tag in PLACED and rect(e)]
        for i, (a, ra) in enumerate(kids):
            for b, rb in kids[i + 1:]:
                if ra[0] < rb[0] + rb[2] and rb[0] < ra[0] + ra[2] and ra[1] < rb[1] + rb[3] and rb[1] < ra[1] + ra[3]:
                    found.append((a.get("id"), b.get("id")))
        for e in parent:
            walk(e)
    walk(root)
    return found


class SampleCompleteTest(unittest.TestCase):
    def test_the_pages_lay_out_without_overlaps(self):
        # The check itself: a button over a panel is found, side by side ones are not.
        page = ('<view id="p" x="0" y="0" width="100" height="100"><view id="a" x="0" y="0" width="50" height="50"/>'
                '<button id="b" x="40" y="10" width="20" height="10" label="&x.y;"/>'
                '<caption id="c" x="60" y="0" width="40" height="50"/></view>')
        self.assertEqual(overlaps(page), [("a", "b")])
        for name in ("offline.uixml", "offlinespawn.uixml"):
            with open(os.path.join(PAGES, name), encoding="utf-8") as f:
                self.assertEqual(overlaps(f.read()), [], name)

    def test_the_log_names_no_hole_in_the_sample_set(self):
        # The filter itself: each kind of hole is caught, a whole line is not.
        self.assertEqual(holes("[t] Missing text key: hud.readout.gear\n[t] Material = farms1\n"
                               "[t] x: Terrain tile 'farms1.bmp' has no material\n"
                               "[t] XML file a/b.mass.xml is missing\n"
                               "[t] Unable to find engine type v12 in component engine_2\n"
                               "[t] Unable to load texture bark_detail.dds with path trees\n"
                               "[t] XML file vehicles/UkV21.xml is missing\n"
                               "[t] Unable to find ammo type bay1 for bombsight\n"
                               "[t] Can't find Loadout file vehicles\\de/DeV05\\dev05.loadout for vehicle DeV05\n"
                               "[t] Can't find Loadout file vehicles\\de/DeV05\\nl_5.loadout for vehicle DeV05\n"
                               "[t] Can't find turret file vehicles\\de/DeV05\\nl_5.turret for vehicle DeV05\n"),
                         ["Missing text key: hud.readout.gear", "Terrain tile 'farms1.bmp' has no material",
                          "XML file a/b.mass.xml is missing", "Unable to find engine type v12",
                          "Unable to load texture bark_detail.dds", "Unable to find ammo type bay1",
                          "Can't find Loadout file vehicles\\de/DeV05\\nl_5.loadout",
                          "Can't find turret file vehicles\\de/DeV05\\nl_5.turret"])

    @unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
    def test_the_tank_and_rifleman_roads_find_every_file_and_text(self):
        for name, spawn, ready in ROADS:
            with self.subTest(road=name):
                server = PrivateX()
                try:
                    # A few seconds in the vehicle: the HUD's panels ask for their texts each frame.
                    run = run_vy7_until(["-log", "1", *SMALL_WINDOW], lambda line: ready in line, linger=4, extra_env={
                        "DISPLAY": server.display, "VY7_SPAWN": spawn, "VY7_DEBUG_MESSAGES": "1"})
                finally:
                    server.close()
                self.assertIn(ready, run.stderr, run.excerpt())
                self.assertEqual(holes(run.stderr), [], name)
                self.assertNotIn("Sanitizer", run.stderr)

    def test_the_terrain_finds_each_tiles_material_and_texture(self):
        # Over the corner of four supercells, then west across a fifth: every tile of the loaded
        # slots is named, and each finds its texture and its material.
        run = run_vy7(["-log", "1"] + SHOT_WINDOW, timeout=280, extra_env={
            "VY7_QUIT_AFTER_FRAMES": "120", "VY7_TERRAIN": "sample", "VY7_IN_GAME": "1",
            "VY7_TERRAIN_CAMERA": "25600,25600,40 19200,25600,100", "VY7_TERRAIN_EYE": "3000",
            "VY7_DEBUG_MESSAGES": "1"})
        self.assertEqual(run.returncode, 0, run.excerpt())
        for tile in ("farms1", "clear1", "forest1", "town1"):
            self.assertIn("Material = %s\n" % tile, run.stderr)
        self.assertEqual(holes(run.stderr), [])
        self.assertNotIn("Could not load file as a texture", run.stderr)
        self.assertNotIn("Sanitizer", run.stderr)


if __name__ == "__main__":
    unittest.main()
