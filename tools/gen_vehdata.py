#!/usr/bin/env python3
"""Writes a vehicle definition data set and the tables a client must load from it.

Written from the file formats alone (sectioned weapon tables, the vehicle catalogue with its vehicle
files, variants and includes, and the per-vehicle text files), never from the client's readers.

    gen_vehdata.py OUT_DIR [--types N] [--seed S] [--json FILE] [--vehfile-json FILE] [--fighters]

OUT_DIR gets th_vuvor/weapon/*.csv and vehicles/...; paths inside the data use "\\" and mixed case,
and the files on disk are named in other letter cases than the data names them. --json writes the
expected tables as canonical JSON (sorted keys); see expected() for its shape. --vehfile-json writes
what the own-vehicle files (".veh", ".pos" and the loadouts' ".cmp") of every type must give.
--fighters adds the two take-off fighters and the runway ground row (see takeoff_fighters) after
everything else, which stays as it is; the --json tables don't describe them.
"""
import json
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mdl_writer  # noqa: E402
import windtunnel  # noqa: E402

COUNTRIES = [  # row, prefix, name, side, enabled
    (1, "UK_", "MORV_ENGLAND", "ALLIED", 1),
    (2, "US_", "MORV_USA", "Allied", 1),
    (3, "FR_", "MORV_FRANCE", "ALLIED", 0),
    (4, "DE_", "morv_germany", "AXIS", 1),
]
BRANCHES = ["", "AC_", "GV_", "SV_", "IN_", "MN_"]
CLASSES = {  # branch -> [(number, name)]
    "AC_": [(1, "fighter"), (2, "bomber")],
    "GV_": [(3, "tank"), (4, "truck"), (5, "gun")],
    "SV_": [(6, "destroyer")],
    "IN_": [(7, "rifleman")],
}
CLASS_BRANCH = {n: BRANCHES.index(b) for b, rows in CLASSES.items() for n, _ in rows}
CLASS_NAME = {n: name for rows in CLASSES.values() for n, name in rows}
CATEGORY_OF_BRANCH = {1: "air", 2: "ground", 3: "sea", 4: "person"}
CATEGORY_NUM = {"float": 1, "person": 2, "air": 3, "ground": 4, "sea": 5}

DEG = 0.01745329238474369


def f32(x):
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def cut(text, width):
    return text[: width - 1]


def mixcase(text, rnd):
    return "".join(c.upper() if rnd.random() < 0.5 else c.lower() for c in text)


class Writer:
    def __init__(self, root, rnd):
        self.root = root
        self.rnd = rnd

    def write(self, rel, text):
        """rel uses "/"; every component is written in a random letter case."""
        parts = [mixcase(p, self.rnd) for p in rel.split("/")]
        # Keep one spelling per folder so that two files of one folder share it.
        path = self.root
        for i, p in enumerate(parts):
            want = p
            if os.path.isdir(path):
                for e in os.listdir(path):
                    if e.lower() == p.lower():
                        want = e
            path = os.path.join(path, want)
            if i < len(parts) - 1:
                os.makedirs(path, exist_ok=True)
        with open(path, "w", newline="") as f:
            f.write(text)


# ---- weapon tables ------------------------------------------------------------------------------

def weapon_tables(w, types, rnd):
    country_lines = ["section,countries"]
    for row, prefix, name, side, enabled in COUNTRIES:
        country_lines.append("%d,%s,%s,%s,%d" % (row, prefix, name, side, enabled))
    w.write("th_vuvor/weapon/weapCountry.csv", "\r\n".join(country_lines) + "\r\n")
    class_lines = []
    for branch, rows in CLASSES.items():
        class_lines.append("section,%s" % branch.lower())
        for n, name in rows:
            class_lines.append("%d,%s" % (n, name))
    w.write("th_vuvor/weapon/weapClasses.csv", "\n".join(class_lines) + "\n")

    entries = []  # in load order
    enabled = [c for c in COUNTRIES if c[4]]
    for row, prefix, _, _, _ in enabled:
        for j in range(1, 6):
            mine = [t for t in types if t["weap"] and t["weap"]["country"] == row and t["weap"]["branch"] == j]
            if j == 5 and row == 1:
                continue  # the fifth branch's file may be missing
            lines = ["# weapons of %s%s" % (prefix, BRANCHES[j])]
            by_class = {}
            for t in mine:
                by_class.setdefault(t["weap"]["class"], []).append(t)
            for cls in sorted(by_class):
                lines.append("section,%s" % CLASS_NAME[cls])
                for t in by_class[cls]:
                    e = t["weap"]
                    lines.append("%d,%s,%s,%s,%d,%d,%d" % (e["variant"], e["short"], e["long"], e["codeText"],
                                                         e["rangeA"], e["alert"], e["valueC"]))
                    entries.append(t)
            w.write("th_vuvor/weapon/%s%sweap.csv" % (prefix, BRANCHES[j]), "\n".join(lines) + "\n")
    spawn = {}
    for row, prefix, _, _, _ in enabled:
        for j in range(1, 6):
            if j == 5 and row == 1:
                continue
            lines = []
            lists = {}
            # Each entry in its own branch's file: a list takes an entry once.
            mine = [t for t in types if t["weap"] and t["weap"]["country"] == row and t["weap"]["variant"]
                    and t["spawn"] and t["weap"]["branch"] == j]
            cat = mine
            if cat:
                lines.append("section,category")
                for t in cat:
                    lines.append("spawn,%s" % t["weap"]["short"].upper())
                lists[j * 256] = cat
            by_class = {}
            for t in mine:
                by_class.setdefault(t["weap"]["class"], []).append(t)
            for cls in sorted(by_class):
                lines.append("section,%s" % CLASS_NAME[cls])
                for t in by_class[cls]:
                    lines.append("spawn,%s" % t["weap"]["short"])
                lists[cls] = lists.get(cls, []) + by_class[cls]
            for k, v in lists.items():
                spawn.setdefault(k, {})
                for t in v:
                    spawn[k][key_value(t["weap"])] = t["weap"]["short"]
            w.write("th_vuvor/weapon/%s%sspawn.csv" % (prefix, BRANCHES[j]), "\n".join(lines) + "\n")
    return entries, spawn


def fits(c, f):
    return c == f or f == 4 or c == 2 or (c == 4 and f != 3)


def key_value(e):
    return e["variant"] | e["class"] << 8 | e["branch"] << 16 | e["country"] << 24


# ---- per-vehicle files ----------------------------------------------------------------------------

def hit_file(rnd, n, id_):
    lines = ["# hit list of " + id_, "-hitsound1=hit_a", "-hitsound3 = hit_c", "-shraphitsound2=shrap_b",
             "-hitenergymaxvolume=2500.5", "-hitsound 4", "x"]
    comps = []
    for i in range(n):
        name = "part%d" % i
        if i == 1:
            lines.append(name)  # name only
            comps.append({"name": name, "armour": 0.0, "v2": 0.0, "v3": 0.0, "v4": 0, "threshold": 0.0})
            continue
        armour = rnd.randint(1, 120)
        v2, v3, v4, thr = rnd.randint(0, 9) / 4, rnd.randint(0, 99) / 2, rnd.randint(0, 5), rnd.randint(100, 90000)
        lines.append("%s,%d,%s,%s,%d,%d" % (name, armour, v2, v3, v4, thr))
        comps.append({"name": name, "armour": f32(f32(armour) / 1000.0) if False else f32(armour / 1000.0),
                      "v2": f32(v2), "v3": f32(v3), "v4": v4, "threshold": f32(thr)})
    settings = {"hitSound": ["hit_a", "", "hit_c"], "shrapHitSound": ["", "shrap_b", ""],
                "hitEnergyMaxVolume": f32(2500.5)}
    return "\n".join(lines) + "\n", comps, settings


def sound_file(rnd, ranges):
    lines = ["engine=eng1", "engine3 eng3", "stukasiren=siren", "rollsound = roll", "brakesound=brake",
             "hastreadsound=1", "hasbrakesound=1", "enginespeedstart=5", "newspeedrange=ignored"]
    start = [0.0] * 8
    end = [0.0] * 8
    pitch0 = [0.0] * 8
    pitch1 = [0.0] * 8
    r = -1
    for i in range(ranges):
        lines.append("newspeedrange")
        r = min(r + 1, 7)
        a, b, c, d = i * 10 + 1, i * 10 + 9, 0.5 + i / 8, 1.0 + i / 8
        lines += ["enginespeedstart=%s" % a, "enginespeedend=%s" % b, "enginepitchstart=%s" % c,
                  "enginepitchend=%s" % d]
        start[r], end[r], pitch0[r], pitch1[r] = f32(a), f32(b), f32(c), f32(d)
    return "\n".join(lines) + "\n", {
        "engineSound": ["eng1", "", "eng3", ""], "sirenSound": "siren", "rollSound": "roll", "brakeSound": "brake",
        "hasTreadSound": 1, "hasBrakeSound": 1, "engineSpeedStart": start, "engineSpeedEnd": end,
        "enginePitchStart": pitch0, "enginePitchEnd": pitch1}


VIS18 = ["turret", "engine", "fuel", "lwing", "rwing", "hulk"]
VIS21 = ["backleftwheel", "backrightwheel", "frontrightwheel", "frontleftwheel", "lefttread", "righttread", "tail",
         "lhstab", "rhstab", "cvstab", "prop"] + ["wheel%d" % i for i in range(1, 9)]


def state_entry(cls=0, kind=0, v1=0, v2=0, crew=0, name="", obj="", name3="", dep="", vis=0.0):
    return {"class": cls, "kind": kind, "value1": v1, "value2": v2, "crew": crew, "name": name,
            "effectObject": obj, "name3": name3, "dependsOn": dep, "visValue": vis}


def state_file(rnd, lines_wanted):
    """A state file of lines_wanted entry lines (plus ignored ones); returns text, entries 0..count-1."""
    lines = ["# states", "unknownword 1 2"]
    entries = [state_entry(6, 22, name="spawnprotect")]
    vis = 0
    makers = []

    def dof(i):
        kinds = [("gear", 1), ("flap", 2), ("prop", 3), ("canopy", 4), ("hatch", 5), ("bombbaydoor", 14),
                 ("divebrake", 17), ("wobble", 0)]
        word, code = kinds[i % len(kinds)]
        if code in (2, 3, 4, 5):
            lines.append("dofstate %d dof%d %s %d %d" % (i % 16, i, word, i, i + 1))
            return state_entry(1, code, i, i + 1, i % 16, "dof%d" % i)
        if code == 0:
            lines.append("dofstate %d dof%d %s" % (i % 16, i, word))
            return state_entry(1, 0, 0, 0, i % 16, "dof%d" % i)
        lines.append("dofstate=%d dof%d %s %d" % (i % 16, i, word, i * 3))
        return state_entry(1, code, i * 3, 0, i % 16, "dof%d" % i)

    def smoke(i):
        kinds = [("exhaust", 6), ("oilleak", 7), ("fuelleak", 8), ("glycolleak", 9), ("enginefire", 10),
                 ("fuelfire", 11), ("wingvortex", 12), ("tankfire", 15), ("treaddust", 20), ("steam", 0)]
        word, code = kinds[i % len(kinds)]
        if code == 9:
            lines.append("smokestate %d smk%d emit%d %s %d %d" % (i % 16, i, i, word, i, 2 * i))
            return state_entry(2, 9, i, 2 * i, i % 16, "smk%d" % i, "emit%d" % i)
        if code == 0:
            lines.append("smokestate %d smk%d emit%d %s" % (i % 16, i, i, word))
            return state_entry(2, 0, 0, 0, i % 16, "smk%d" % i, "emit%d" % i)
        lines.append("smokestate %d smk%d emit%d %s %d" % (i % 16, i, i, word, i + 7))
        return state_entry(2, code, i + 7, 0, i % 16, "smk%d" % i, "emit%d" % i)

    def sound(i):
        if i % 3 == 0:
            lines.append("sound %d snd%d enginesound %d" % (i % 16, i, i))
            return state_entry(3, 13, i, 0, i % 16, "snd%d" % i)
        if i % 3 == 1:
            lines.append("sound %d snd%d stukasiren" % (i % 16, i))
            return state_entry(3, 16, 0, 0, i % 16, "snd%d" % i)
        lines.append("sound %d snd%d whistle" % (i % 16, i))
        return state_entry(3, 0, 0, 0, i % 16, "snd%d" % i)

    def effect(i):
        word, code = [("crashexplosion", 18), ("crashejectriders", 19), ("fireworks", 0)][i % 3]
        lines.append("effect %d eff%d %s" % (i % 16, i, word))
        return state_entry(4, code, 0, 0, i % 16, "eff%d" % i)

    def visdamage(i):
        nonlocal vis
        names = [(p + "x%d" % i, 18) for p in VIS18] + [(p + "x%d" % i, 21) for p in VIS21] + [("wheel9", 0)]
        name, code = names[i % len(names)]
        ordinal = vis
        vis += 1
        if i % 2:
            lines.append("visdamage %s" % name)
            return state_entry(5, code, ordinal, name=name)
        value = (i % 7) / 4
        lines.append("visdamage %s n3_%d obj%d %s dep%d" % (name, i, i, value, i))
        return state_entry(5, code, ordinal, name=name, name3="n3_%d" % i, obj="obj%d" % i, dep="dep%d" % i,
                           vis=value)

    makers = [dof, smoke, sound, effect, visdamage]
    for i in range(lines_wanted):
        e = makers[i % len(makers)](i)
        if len(entries) < 64:
            entries.append(e)
    # The dropped lines: a sound "enginesound" without value and a dofstate cut before its kind do not
    # advance; their half-filled entry is overwritten by the next line that does.
    return "\n".join(lines) + "\n", entries


def tank_states(text, states):
    """The tank's first visible-damage line becomes its "hulk", the state that shows its wreck (a
    low entry, so it travels in a report's first sixteen state bits)."""
    k = next(k for k, e in enumerate(states) if e["class"] == 5)
    lines = text.split("\n")
    at = next(i for i, line in enumerate(lines) if line.startswith("visdamage "))
    lines[at] = "visdamage hulk"
    states = list(states)
    states[k] = state_entry(5, 18, states[k]["value1"], name="hulk")
    return "\n".join(lines), states


def loadout_file(rnd, weapons, has_loadout, main_gun=None, hand_weapon=None):
    """With main_gun, loadout 1's second mount (the gunner's) carries that gun alone; the first
    keeps its machine gun. With hand_weapon, loadout 1 has a third mount carrying it alone."""
    lines = ["# loadouts", "sound1=gun_a", "sound8 = gun_h", "sound9=ignored", "mountnum=1", "weapon=ignored"]
    sounds = ["gun_a"] + [""] * 6 + ["gun_h"]
    mounts = {}  # (L, M) -> mount
    changes = {}  # weapon -> {shockDust, MaxOverSupply, InfResupply}
    for L in range(2):
        lines.append("loadout=%d" % (L + 1))
        for M in range(3 if hand_weapon and L == 0 else 2):
            m = {"object": "mnt%d_%d" % (L, M), "sound": 2 + M, "recoilNum": M + 1, "recoilTime": f32(0.25 * (M + 1)),
                 "weapons": [], "weaponObjects": ["", "", "", ""]}
            lines += ["mountnum=%d" % (M + 1), "mountsound=sound%d" % (2 + M), "shockdust=5",
                      "mountobject=%s" % m["object"], "recoilnum=%d" % (M + 1), "recoiltime=%s" % (0.25 * (M + 1))]
            lines.append("weapon=notaweapon")
            names = [weapons[(L + M + k) % len(weapons)] for k in range(M + 1)]
            if main_gun and (L, M) == (0, 1):
                names = [main_gun]
            if M == 2:
                names = [hand_weapon]
            for wname in names:
                lines.append("weapon=%s" % wname)
                m["weapons"].append(wname)
            lines.append("weaponobject=wobj%d%d" % (L, M))
            m["weaponObjects"][len(m["weapons"]) - 1] = "wobj%d%d" % (L, M)
            last = m["weapons"][-1]
            lines += ["maxoversupply=%d" % (3 + M), "infresupply=%s" % (0.5 + M)]
            changes[last] = {"MaxOverSupply": 3 + M, "InfResupply": f32(0.5 + M)}
            mounts[(L, M)] = m
    lines += ["loadout=9", "mountnum=1", "mountobject=lost", "sound2=gun_b"]
    sounds[1] = "gun_b"
    return "\n".join(lines) + "\n", sounds, mounts, changes


def turret_file(rnd, folder, bombsight=True, neutral_traverse=10):
    """The turret file; without bombsight (ground and sea types) position 2 names no bomb sight.
    The neutral traverse is a fraction of a turn: 10 spins the turret round ten times as it starts."""
    lines = ["# turret", "type=360turret", "multicrewpos 3 5", "multicrewpos 4 2", "multicrewpos 17 2",
             "position=1", "type=360turret", "traverserate=12.5", "elevationrate 8", "childgunposition=2",
             "neutral=canopyopen", "neutraltraverse=%g" % neutral_traverse, "neutralelevate=-5", "elevatestart=1",
             "elevatemax=60", "elevatemin=-10", "traversestart=2", "traversemax=180", "traversemin=-180",
             "hoistturret=1", "gunsightfile=sight1.gs", "instgunsightfile=inst1.gs",
             "gunsightalignmentmountobject=align1", "instgunsightalignmentmountobject=ialign1",
             "gunsightalignmentrange=300", "gunsightblocked=deployed", "instsightblocked=bombbayopen",
             "turretelevate=elev_snd", "turrettraverse=trav_snd", "turretgeneral=gen_snd",
             "position=2", "type=wobbly", "neutral=nothing", "bombsight=BritMk9a", "bombmount=bay1",
             "manualbombdoor=1", "position=20", "traverserate=99", "position=3", "type=gravity"]
    if not bombsight:
        for line in ("bombsight=BritMk9a", "bombmount=bay1", "manualbombdoor=1"):
            lines.remove(line)
    pos = {}

    def p(i):
        return pos.setdefault(i, {"traverseRate": 0.0, "elevationRate": 0.0, "turretKind": 0, "positionOrder": 0,
                                  "neutralState": 0, "neutralTraverse": 0.0, "neutralElevate": 0.0,
                                  "elevateStart": 0.0, "elevateMax": 0.0, "elevateMin": 0.0, "traverseStart": 0.0,
                                  "traverseMax": 0.0, "traverseMin": 0.0, "hoistTurret": 0, "childGunPosition": -1,
                                  "parentGunPosition": -1, "gunsightFile": "", "instGunsightFile": "",
                                  "gunsightAlignMountObject": "", "instGunsightAlignMountObject": "",
                                  "gunsightAlignRange": 0.0, "gunsightBlocked": 0, "instSightBlocked": 0,
                                  "multiCrewMode": 0, "sounds": {}})

    p(0).update({"turretKind": 1, "positionOrder": 1, "traverseRate": f32(12.5), "elevationRate": f32(8),
                 "childGunPosition": 1, "neutralState": 1, "neutralTraverse": f32(neutral_traverse), "neutralElevate": f32(-5),
                 "elevateStart": f32(1), "elevateMax": f32(60), "elevateMin": f32(-10), "traverseStart": f32(2),
                 "traverseMax": f32(180), "traverseMin": f32(-180), "hoistTurret": 1,
                 "gunsightFile": "vehicles\\%s\\sight1.gs" % folder, "instGunsightFile": "vehicles\\%s\\inst1.gs" % folder,
                 "gunsightAlignMountObject": "align1", "instGunsightAlignMountObject": "ialign1",
                 "gunsightAlignRange": f32(300), "gunsightBlocked": 5, "instSightBlocked": 0,
                 "sounds": {"turretelevate": "elev_snd", "turrettraverse": "trav_snd", "turretgeneral": "gen_snd"}})
    p(1).update({"positionOrder": 2, "parentGunPosition": 0})
    p(2).update({"positionOrder": 4, "turretKind": 4, "multiCrewMode": 1})
    p(3).update({"multiCrewMode": 2})
    bomb = {"bombSight": 1, "bombMount": "bay1", "bombSightPosition": 1, "manualBombDoor": 1}
    if not bombsight:
        bomb = {"bombSight": 0, "bombMount": "", "bombSightPosition": 0, "manualBombDoor": 0}
    return "\n".join(lines) + "\n", pos, bomb


# An aircraft's plain airfoil component: the airfoil list's thick section, a tenth of a square
# metre whose lift multiplier can be worked out.
PLAIN_AIRFOIL = [("AirfoilType", "naca23015"), ("area", "0.1"), ("wingchord", "0.25"), ("innerchord", "0.25"),
                 ("outerchord", "0.25"), ("aspectratio", "4.0"), ("wingspan", "0.4")]


# Where the generic components stand in a ground vehicle's hull (model frame: x right, y forward,
# z up; the hull's box 3 m wide, 6 m long and 2 m high on the origin): the ballast at the hull's
# middle on the floor, the engine at the rear, the pitot on the roof's front, the crew ahead of the
# middle, the tow point at the tail and the haul point at the nose; the mount where the model's
# mount groups stand. The first wheel is the generic gear's place; the others follow as gear of
# their own.
GROUND_AT = {"ballast": (0.0, 0.0, 0.0), "airfoil": (0.0, 0.0, 1.0), "engine": (0.0, -2.0, 0.8),
             "pitot": (0.0, 2.8, 1.8), "weaponmount": None, "crew": (-0.4, 0.8, 1.2), "towpoint": (0.0, -3.0, 0.5),
             "haulpoint": (0.0, 3.0, 0.5)}
# A ship's, in its 20 m hull (keel 1.5 m under the origin, deck 1 m over it): the ballast of the
# generic file amidships low in the hull, the engine aft of it, the pitot on the bridge, the crew
# on deck ahead of the bridge, the tow point at the stern and the haul point at the bow. Its
# generic gear stands amidships above the water line, where it meets no water: the hull's floats
# carry the ship.
SEA_AT = {"ballast": (0.0, 0.0, -0.8), "airfoil": (0.0, 0.0, 0.0), "engine": (0.0, -4.0, -0.5),
          "pitot": (0.0, 0.5, 3.4), "weaponmount": None, "crew": (-0.9, 3.0, 1.5), "towpoint": (0.0, -9.5, 0.5),
          "haulpoint": (0.0, 9.0, 0.5), "gear": (0.0, 0.0, 0.0)}
# The gun's axle stands ahead of the hull's middle, its trail's skid twice as far behind: the
# ballast between them lies a third of the way from the axle, so the two wheels and the skid each
# carry a third of the weight, are pressed in alike, and the gun stands level.
GUN_AXLE = 1.5
# The ballast of a generic ground hull on its wheels: its weight, and the inertia of a box of the
# hull's size about its middle. Each contact is a stiff, damped spring stepped once a tick, so a
# hull turns steadily on its wheels only while its inertia is large beside their damping times
# their spread: with the test truck's inertia (a narrower hull on wheels 1 m from the middle) one
# this wide rocks on its wheels without end, and a tank, on three wheels a side, needs its weight.
HULL_MASS = {"truck": 2000, "gun": 2000, "tank": 4000}


def hull_inertia(mass):
    w, l, h = HULL
    return ["inertiaroll=%r" % (mass * (w * w + h * h) / 12), "inertiapitch=%r" % (mass * (l * l + h * h) / 12),
            "inertiayaw=%r" % (mass * (w * w + l * l) / 12)]


# The wheels of each ground model (model frame, their contact points on the ground under the
# model's wheels and tracks; radius): four wheels beside a truck's hull, three a side under a tank's
# tracks, and a gun's two with the skid of its trail behind, which keeps it from tipping back.
GROUND_WHEELS = {
    "truck": [(x, y, 0.0, 0.4) for y in (-1.5, 1.5) for x in (-1.65, 1.65)],
    "tank": [(x, y, 0.0, 0.4) for y in (-2.4, 0.0, 2.4) for x in (-1.7, 1.7)],
    "gun": [(-1.65, GUN_AXLE, 0.0, 0.6), (1.65, GUN_AXLE, 0.0, 0.6), (0.0, -2 * GUN_AXLE, 0.0, 0.1)],
}


def component_layout(kind, centre=0.0):
    """(places by generic kind, the further wheels) of a model kind, its centre line at x = centre
    (the sample tank's running gear stands about x = 1)."""
    if kind == "sea":
        places = dict(SEA_AT)
        wheels = []
    elif kind == "person":
        # A soldier's file is read for its crew, mount and hit map: his body is the trooper model,
        # so every component stands at one point, on the one wheel he rests on.
        places = {k: (1.0, 0.0, 0.0) for k in GROUND_AT}
        places["gear"] = (1.0, 0.0, 0.0)
        return {**places, "gear_radius": 0.4}, []
    else:
        places = dict(GROUND_AT)
        all_wheels = GROUND_WHEELS.get(kind, GROUND_WHEELS["truck"]) if centre == 0.0 else [(0.0, 0.0, 0.0, 0.4)]
        places["gear"] = all_wheels[0][:3]
        places["gear_radius"] = all_wheels[0][3]

        wheels = all_wheels[1:]
    radius = places.pop("gear_radius", 0.4)
    places["weaponmount"] = MOUNT_AT
    places = {k: (v[0] + centre if k != "weaponmount" else v[0], v[1], v[2]) for k, v in places.items()}
    places["gear_radius"] = radius
    return places, [(x + centre, y, z, r) for x, y, z, r in wheels]


def cmp_file(rnd, hit_names, airframe=False, model="truck", centre=0.0):
    """A component file; returns text, summary rows and the hit-map numbers it marks. With airframe
    (aircraft) it also holds the fighter's wing sections, tail and engine (see AIRFRAME); otherwise
    its components stand in the hull of the model kind (component_layout)."""
    places, more_wheels = component_layout(model, centre)
    lines = ["totalmass=1.0", "# components"]
    rows = []
    used = set()
    kinds = ["ballast", "airfoil", "engine", "pitot", "gear", "weaponmount", "crew", "towpoint", "haulpoint"]
    for i, kind in enumerate(kinds):
        lines.append("[%s_%d]" % (kind, i))
        lines.append("subtype=wheel")  # before the type: ignored
        lines.append("type=%s" % kind)
        slots = [0] * 10
        extended = 0
        h = [1 + (i + s) % len(hit_names) for s in range(3)]
        for s in range(3):
            lines.append("hitmapcomponent%d=%s" % (s + 1, hit_names[h[s] - 1]))
            slots[s] = h[s]
        if kind == "crew":
            lines.append("hitmapcomponent_7=%s" % hit_names[0])
            slots[6] = 1
            extended = 1
            lines.append("crewposition=16")
        if kind == "gear":
            lines += ["strutshockstrength=4", "wheelradius=%g" % places["gear_radius"], "drivewheel=airfoil"]
        # Keys of the airfoil, engine and mount readers: the summary keeps none of them.
        if kind == "airfoil":
            # Its section from the aircraft's airfoil list (the wind tunnel's); a vehicle without
            # one names none, or the reader finds no such type.
            if airframe:
                lines += ["%s=%s" % kv for kv in PLAIN_AIRFOIL]
            else:
                lines.append("wingspan=11.5")
            lines += ["Blank2_PitchEnd=3", "maxclosespeed=200kph"]
        if kind == "engine":
            lines += ["subtype=engine", "Gear16Ratio=1.5", "fuelburncomponent8=%s" % hit_names[0]]
        if kind == "weaponmount":
            lines += ["beltname=before any weapon", "confignum=1", "mountnum=2", "weapon=mg", "AmmoCount=-5",
                      "ammocount2=40", "beltname2=Mixed_belt", "ammofile2=mountbelt", "TriggerType=Both",
                      "position=2", "weaponsound=sounds\\mg.wav", "jettisonpositions=1,2,3", "minconvergence=100",
                      "multicrewpos=2"]
        dormant = kind == "pitot"
        if dormant:
            lines.append("activateiffail=1")
        # The ballast carries the hull's weight, so the one wheel rests on the ground under it. An
        # aircraft's rest on the centre line and weigh little: its own airframe balances it.
        if airframe:
            lines += ["x=0", "mass=10", "criticalsecondary=7"]
        else:
            hull = HULL_MASS.get(model, HULL_MASS["truck"]) if more_wheels else 2000
            lines += ["x=%g" % places[kind][0], "y=%g" % places[kind][1], "z=%g" % places[kind][2],
                      "mass=%d" % (hull if kind == "ballast" else 10), "criticalsecondary=7"]
            if kind == "ballast" and more_wheels:
                # On its own wheels the hull turns as the box it is, not as a point.
                lines += hull_inertia(hull)
        rows.append({"name": "%s_%d" % (kind, i), "type": i + 1, "hitMap": slots, "extended": extended})
        if 2 <= i + 1 <= 7:  # the summary reads no dormancy
            marks = 10 if kind == "crew" and extended else 4
            used.update(x for x in slots[:marks] if x)
    if airframe:
        # The take-off fighter's airframe, gear, fuselage and pilot: the aircraft stand on their
        # wheels and fly.
        for name, keys in takeoff_airframe(0, rigged=True):
            lines.append("[%s]" % name)
            lines += ["%s=%s" % kv for kv in keys]
            rows.append({"name": name, "type": kinds.index(dict(keys)["type"]) + 1, "hitMap": [0] * 10,
                         "extended": 0})
    if not airframe:
        for k, (x, y, z, radius) in enumerate(more_wheels):
            name = "wheel_%d" % (k + 2)
            lines.append("[%s]" % name)
            lines += ["type=gear", "subtype=wheel", "x=%g" % x, "y=%g" % y, "z=%g" % z, "mass=100",
                      "wheelradius=%g" % radius, "wheelrotationalinertia=20", "braketype=center", "brakestrength=30000"]
            rows.append({"name": name, "type": 5, "hitMap": [0] * 10, "extended": 0})
    lines.append("[last]")
    lines.append("totalmass=1234.5")
    rows.append({"name": "last", "type": 0, "hitMap": [0] * 10, "extended": 0})
    return "\n".join(lines) + "\n", rows, sorted(used)


# The fighter's airframe on the wind tunnel's sections: wing sections outboard to inboard on each
# side (the outer ones ailerons), the tailplane halves and the fin, every one with the geometry of
# its lift multiplier; the propeller and fuel tank before the engine that names them.
WING = [("airfoiltype", "wingsec"), ("area", "4.0"), ("wingchord", "1.6"), ("innerchord", "1.8"),
        ("outerchord", "1.4"), ("aspectratio", "6.0"), ("wingspan", "10.0")]
TAIL = [("airfoiltype", "tailsec"), ("area", "1.2"), ("wingchord", "0.8"), ("innerchord", "0.9"),
        ("outerchord", "0.7"), ("aspectratio", "4.0"), ("wingspan", "3.6")]
AILERON = [("subtype", "aileron"), ("controlmin", "-15"), ("controlmax", "15")]
# The wing sits WING_AT ahead of the body's origin, so the centre of gravity (engine forward, tail
# aft) lies a little ahead of its lift: stable, with the elevator's travel left to pull up.
WING_AT = "0.5"
# The propeller's "efficiency" scales its blades' induced drag, CL^2 x efficiency / disc ratio
# (the disc ratio being the radius squared over the blade area): for blades of aspect ratio 6 and
# span efficiency 0.85, 1 / (pi x 0.85 x 6) of the disc ratio (2.13). With 0.9 the blades lost a
# third of the power a propeller turns into thrust at take-off, and the fighter crept off the ground.
PROP_INDUCED = "0.13"
AIRFRAME = [
    ("leftwingouter", [("type", "airfoil")] + AILERON + WING + [("x", "-3.75"), ("y", WING_AT), ("mass", "120")]),
    ("leftwinginner", [("type", "airfoil"), ("subtype", "normal")] + WING + [("x", "-1.25"), ("y", WING_AT),
                                                                          ("mass", "180")]),
    ("rightwinginner", [("type", "airfoil"), ("subtype", "normal")] + WING + [("x", "1.25"), ("y", WING_AT),
                                                                            ("mass", "180")]),
    ("rightwingouter", [("type", "airfoil")] + AILERON + WING + [("x", "3.75"), ("y", WING_AT), ("mass", "120")]),
    ("lefttailplane", [("type", "airfoil"), ("subtype", "elevator"), ("controlmin", "-20"), ("controlmax", "20")]
     + TAIL + [("x", "-0.9"), ("y", "-5.5"), ("mass", "30")]),
    ("righttailplane", [("type", "airfoil"), ("subtype", "elevator"), ("controlmin", "-20"), ("controlmax", "20")]
     + TAIL + [("x", "0.9"), ("y", "-5.5"), ("mass", "30")]),
    ("fin", [("type", "airfoil"), ("subtype", "rudder"), ("controlmin", "-25"), ("controlmax", "25")] + TAIL
     + [("x", "0.5"), ("y", "-5.6"), ("z", "0.8"), ("attroll", "90"), ("mass", "25")]),
    ("propeller1", [("type", "engine"), ("subtype", "propeller"), ("enginetype", "inline12"), ("enginenumber", "1"),
                    ("propairfoil", "wingsec"), ("propellerdiameter", "3.2"), ("propellerarea", "1.2"),
                    ("propellerefficiency", PROP_INDUCED), ("propellerresponse", "20"), ("propellermaxangle", "60"),
                    ("propellerminangle", "5"), ("governedprop", "1"), ("flywheelrotinertia", "10"), ("y", "3.4"),
                    ("mass", "80")]),
    ("fueltank1", [("type", "engine"), ("subtype", "fueltank"), ("enginenumber", "1"), ("tanknum", "1"),
                   ("y", "1.0"), ("mass", "200")]),
    ("engine1", [("type", "engine"), ("subtype", "engine"), ("enginetype", "inline12"), ("enginenumber", "1"),
                 ("propellercomponent", "propeller1"), ("fueltank1component", "fueltank1"), ("y", "2.2"),
                 ("mass", "600")]),
]

FIGHTER_ENGINE = """# engines of the fighter
[inline12]
type propeller
basehorsepower 1500
basehppress 1.4
basehprpm 2700
weprpm 3000
milrpm 2700
climbrpm 2400
econrpm 2000
idlerpm 600
criticalrpm 300
starterrpm 400
starterhp 20
idlethrottlepos 0.2
fuelperhphour 0.5
propgearratio 0.5
propspindirection 1
superchargetype singlespeed
speed1maxmilboost 1.2
speed1maxwepboost 1.4
speed1critalt 4000
speed1efficiencytop 0.9
maxweptime 300
"""


# The test truck (the ground type TRUCK_ID): four plain wheels, the hull's ballast and two crew,
# the vehicle of tests/peers/vehsim.py, which the client's per-tick trace is matched against.
TRUCK_ID = "UsV04"
TRUCK_WHEEL = """[%s]
type=gear
subtype=wheel
x=%s
y=%s
mass=100
wheelradius=0.4
wheelrotationalinertia=20
braketype=center
brakestrength=30000
"""
TRUCK_CMP = "# the test truck\n" + "".join(
    TRUCK_WHEEL % w for w in (("leftrear", -1, "-1.5"), ("rightrear", 1, "-1.5"), ("leftfront", -1, "1.5"),
                              ("rightfront", 1, "1.5"))) + """[hull]
type=ballast
z=0.5
mass=2000
inertiaroll=833.3333333333334
inertiapitch=2833.3333333333335
inertiayaw=3333.3333333333335
[driver]
type=crew
x=-0.4
y=0.8
z=1.2
mass=80
[gunner]
type=crew
x=0.4
y=0.8
z=1.2
mass=80
"""


def truck_cmp():
    """The truck's component file, its summary rows and the hit-map numbers it marks (none)."""
    text = TRUCK_CMP + "[last]\ntotalmass=1234.5\n"
    rows = []
    for name, kind in (("leftrear", 5), ("rightrear", 5), ("leftfront", 5), ("rightfront", 5), ("hull", 1),
                       ("driver", 7), ("gunner", 7), ("last", 0)):
        rows.append({"name": name, "type": kind, "hitMap": [0] * 10, "extended": 0})
    return text, rows, []


# The sortie's tank (the ground type TANK_ID) drives: besides the reader's test sections its
# component file holds its running gear (sprockets, road wheels and idlers under its 30 t), the
# hull's mass with its inertias, a fuel tank
# and the engine with its clutch, gearbox and clutch-and-brake transmission to the two rear
# wheels, each section after those it names. Its engine catches on the first turn of the starter
# (no critical revolutions), so the start key starts it at once; tests/peers/vehsim.py models it.
TANK_ID = "DeV02"
TANK_ENGINE = """# the tank's engine
[tankengine]
type propeller
basehorsepower 300
basehppress 1.0
basehprpm 2600
weprpm 2800
milrpm 2600
idlerpm 600
maxsaferpm 2800
starterrpm 300
starterhp 20
idlethrottlepos 0.1
fuelperhphour 0.25
propspindirection 0
"""
# The left drive wheel sits behind the hull's first hit part (its rear slice) and the left idler
# behind its last (its front): a shell through either that passes its last damage level breaks the
# track, and that loss destroys the tank, whether it came from behind or from ahead.
TANK_CRITICAL = """hitmapcomponent1=%s
damagelevel1=250000
damagelevel2=500000
damagelevel3=750000
damagelevel4=1000000
criticalprimary=1
"""
# Every wheel rolls with the tracks' coefficient and touches the ground under the hull, where the
# suspension carries the weight: the sprockets at the back and the idlers at the front brake, three
# road wheels a side between them roll free.
TANK_WHEEL = """[%s]
type=gear
subtype=wheel
x=%s
y=%s
z=-0.08
mass=%s
wheelradius=0.4
wheelrotationalinertia=%s
braketype=%s
brakestrength=%s
rollcoefficient=0.05
"""
TANK_CORNERS = [("leftdrive", "-0.2", "-2.4"), ("rightdrive", "2.2", "-2.4"), ("leftidler", "-0.2", "2.4"),
                ("rightidler", "2.2", "2.4")]
TANK_ROAD_WHEELS = [("%sroad%d" % (side, k + 1), x, y) for side, x in (("left", "-0.2"), ("right", "2.2"))
                    for k, y in enumerate(("-1.2", "0", "1.2"))]
TANK_TRACK_ENDS = ("leftdrive", "leftidler")  # on the first and the last hit part
TANK_DRIVE = "".join(TANK_WHEEL % (n, x, y, 500, 40, "center", 60000) for n, x, y in TANK_CORNERS).replace(
    "[rightdrive]", TANK_CRITICAL + "[rightdrive]").replace("[rightidler]", TANK_CRITICAL + "[rightidler]") + "".join(
    TANK_WHEEL % (n, x, y, 300, 20, "none", 0) for n, x, y in TANK_ROAD_WHEELS) + """[hull]
type=ballast
x=1
mass=21020
inertiaroll=19706.25
inertiapitch=67001.25
inertiayaw=78825
[fueltank1]
type=engine
subtype=fueltank
enginenumber=1
tanknum=1
x=1
y=0.5
mass=400
[transmission]
type=engine
subtype=transmission
transtype=clutchandbrake
drivewheel1=leftdrive
drivewheel2=rightdrive
x=1
y=-1.2
mass=800
[gearbox]
type=engine
subtype=gearbox
propellercomponent=transmission
numforwardgears=4
numreversegears=1
gear1ratio=35
gear2ratio=25
gear3ratio=15
gear4ratio=10
reverse1ratio=35
x=1
y=-1
mass=600
[clutch]
type=engine
subtype=clutch
propellercomponent=gearbox
flywheelrotinertia=20
clutchforce=2000
clutchstart=0.1
clutchend=0.9
clutchdisengaged=0.5
x=1
y=-0.8
mass=100
[engine1]
type=engine
subtype=engine
enginetype=tankengine
enginenumber=1
propellercomponent=clutch
fueltank1component=fueltank1
x=1
y=-0.5
mass=1200
"""
TANK_DRIVE_ROWS = ([(n, 5) for n, _, _ in TANK_CORNERS + TANK_ROAD_WHEELS] + [("hull", 1), ("fueltank1", 3),
                   ("transmission", 3), ("gearbox", 3), ("clutch", 3), ("engine1", 3)])


def with_ap_belt(text):
    """The tank's gun mount loads its cannon's shells as its second belt, in place of the mixed
    machine-gun belt."""
    return text.replace("beltname2=Mixed_belt", "beltname2=AP_belt").replace("ammofile2=mountbelt", "ammofile2=apbelt")


def with_drive_train(text, rows, hit_names):
    """The tank's component file and summary rows with the drive train before the last section;
    its track ends on the first and the last of the hit list's parts."""
    at = text.rindex("[last]")
    ends = dict(zip(TANK_TRACK_ENDS, (1, len(hit_names))))
    extra = [{"name": n, "type": k, "hitMap": [ends.get(n, 0) if s == 0 else 0 for s in range(10)], "extended": 0}
             for n, k in TANK_DRIVE_ROWS]
    drive = TANK_DRIVE % (hit_names[0], hit_names[-1])
    return text[:at] + drive + text[at:], rows[:-1] + extra + rows[-1:]


# A ship floats on its hull's floats: gear near the ends of the hull's bottom, their contact points
# its water line (half a metre over the keel of ship_lod's hull), probing from a metre and a half
# above it. Their struts' springs carry the ship's weight far short of full travel: a sea
# vehicle's gear whose strut passes nine tenths of it loses the water, and that is how a holed
# ship goes down. The keel's ballast carries the hull's weight and its turn about each axis (a box
# 5 m wide, 20 m long and 2.5 m high).
SHIP_FLOAT = """[%s]
type=gear
subtype=skid
x=%s
y=%s
z=-0.5
mass=50
collidelength=1.5
strutspringstrength=400000
strutshockstrength=20000
strutlength=0.3
rollcoefficient=0.05
"""
# The bow's pair stands where the hull narrows towards the stem, within its sides at the water line.
SHIP_FLOATS = [("floatportbow", "-1.3", "6.5"), ("floatstarboardbow", "1.3", "6.5"), ("floatportstern", "-1.9", "-8.0"),
               ("floatstarboardstern", "1.9", "-8.0")]
SHIP_KEEL = """[keel]
type=ballast
z=-0.8
mass=8000
inertiaroll=20833
inertiapitch=270833
inertiayaw=283333
"""
# The water line of a floating ship: its origin this far above the water's surface.
SHIP_WATER_LINE = 0.5


def with_hull_floats(text, rows):
    """A ship's component file and summary rows with its floats and keel before the last section."""
    at = text.rindex("[last]")
    extra = [{"name": n, "type": 5, "hitMap": [0] * 10, "extended": 0} for n, _, _ in SHIP_FLOATS]
    extra.append({"name": "keel", "type": 1, "hitMap": [0] * 10, "extended": 0})
    body = "".join(SHIP_FLOAT % f for f in SHIP_FLOATS) + SHIP_KEEL
    return text[:at] + body + text[at:], rows[:-1] + extra + rows[-1:]


def folder_on_disk(root, rel):
    """The path of an existing folder whatever letter case the writer gave its parts."""
    path = root
    for p in rel.split("/"):
        for e in os.listdir(path):
            if e.lower() == p.lower():
                p = e
        path = os.path.join(path, p)
    return path


def write_fighter_files(root, folder):
    """The airfoil list with its polar, stall and compressibility files (the wind tunnel's), and the
    engine file, beside an aircraft's vehicle file."""
    path = folder_on_disk(root, "vehicles/" + folder)
    windtunnel.write_airframe(path)
    with open(os.path.join(path, "fighter.eng"), "w") as f:
        f.write(FIGHTER_ENGINE)


ATP = """# autopilot
maxtrim=1,2,3
MaxAuto.Pitch=4.5
TrimP[2]=7,8,9
TrimP[3]=1,1,1
TrimI=5,6,7
IsNoseWheel=0x10
ClimbSpeedIncKPH=12.25
MaxAuto=1,2
RotateSpeedKPH
"""


def atp_expected():
    z = [0.0, 0.0, 0.0]
    return {"BestClimbSpeedKPH": 0.0, "RotateSpeedKPH": 0.0, "MaxTrim": [1.0, 2.0, 3.0], "MaxAuto": [0.0, 4.5, 0.0],
            "IsNoseWheel": 16, "UseWepAutoTakeoff": 0, "ClimbSpeedIncKPH": 12.25,
            "TrimP": [z, z, [7.0, 8.0, 9.0]], "TrimI": [[5.0, 6.0, 7.0], z, z], "TrimD": [z, z, z], "failed": 3}


def takeoff_atp_expected():
    z = [0.0, 0.0, 0.0]
    return {"BestClimbSpeedKPH": 324.0, "RotateSpeedKPH": 165.0, "MaxTrim": [1.0, 1.0, 1.0],
            "MaxAuto": [0.75, 0.75, 0.75], "IsNoseWheel": 0, "UseWepAutoTakeoff": 0, "ClimbSpeedIncKPH": 4.0,
            "TrimP": [z, z, z], "TrimI": [z, z, z], "TrimD": [z, z, z], "failed": 0}


# ---- ammunition -----------------------------------------------------------------------------------

AMMO_KINDS = ["ballistic", "grenade", "airburst", "bomb", "torpedo", "rocket", "placed", "nuke", "knife", "mortar",
              "artillery"]
FUZES = ["fixtime", "fixprox", "fixbaryo", "fixproxalt", "vartime", "varbaryo", "varprox", "varproxalt"]


# A gun or rifle round's flight: long enough for any range the sample world offers (about 2 km).
BALLISTIC_LIFETIME = 4


# The tank's main gun and its armour-piercing shell: 6.8 kg at 792 m/s strike with about 2 MJ,
# past every component's threshold (at most 90 kJ), where the machine guns' rounds (1-5 kJ) stay
# below them.
CANNON = "cannon75"
AP_ROUND = {"name": "Ap75", "diameter": 0.075, "weight": 6.8, "velocity": 792, "bc": 2.5}

# The rifleman's hand grenade (his loadout's third mount): thrown at up to 20 m/s, it bounces and
# rolls on the physics world and goes off 3 to 4 s later with about 60 kJ.
RIFLEMAN_ID = "UkV06"
HAND_GRENADE = "grenade36"
GRENADE_ROUND = {"name": "Grenade36", "diameter": 0.06, "weight": 0.6, "velocity": 20, "explosive": 60000,
                 "fuzetime": 3, "lifetime": 8, "restitution": 0.3, "rotaterate": 1.5, "hiteffect": "grenade"}
# What flies and lies of it: a model of its own (the body it rolls on is sized from it), shown to
# the other players online through the host's ordnance records, as every thrown type is.
GRENADE_MODEL = "handgrenade36"
GRENADE_COLOUR = (92, 104, 38, 255)


def ammo(w, rnd, count):
    names = ["Ammo%02d" % i for i in range(count)]
    listed = names + [AP_ROUND["name"], GRENADE_ROUND["name"], "MissingAmmo"]
    w.write("vehicles/ammo.txt", "# ammunition\n" + "\n".join(n + ("  " if i % 2 else "") for i, n in
                                                               enumerate(listed)) + "\n\n")
    out = []
    for i, n in enumerate(names):
        kind = i % len(AMMO_KINDS)
        fuze = i % len(FUZES)
        d, wgt, vel, expl = 0.007 + i / 1000, 0.01 * (i + 1), 700 + i, i * 0.5
        lines = ["name=%s" % n, "type=%s" % AMMO_KINDS[kind].upper(), "diameter=%s" % d, "weight=%s" % wgt,
                 "velocity=%s" % vel, "explosive=%s" % expl, "fuzetype=%s" % FUZES[fuze], "nhe_min_pieces=10",
                 "use_new_he=%d" % (i % 2), "nhe_max_mass_mult=0.5", "ricochetangle=45", "hiteffect=fx_%d" % i,
                 "bogus=1", "max_calc_dist=4000000000   "]
        if AMMO_KINDS[kind] == "ballistic":
            lines.append("bc=%s" % (2 + i / 100))  # gun shells fly against drag: the sights' range tables need it
            lines.append("lifetime=%s" % BALLISTIC_LIFETIME)  # seconds of flight before the round ends
        w.write("vehicles/ammo/%s" % n, "\n".join(lines) + "\n")
        e = {"name": n.lower(), "index": i, "kind": kind, "diameter": f32(d), "weight": f32(wgt),
             "velocity": f32(vel), "explosive": f32(expl), "fuzeType": fuze, "useNewHE": i % 2,
             "nheMinPieces": 500 if i % 2 else 10, "nheMaxMassMult": 1.0, "ricochetAngle": f32(45 * DEG),
             "hitEffect": "fx_%d" % i, "tracerScale": 4.0, "penetrationConstant": f32(1e-11),
             "maxCalcDistance": 4000000000}
        e["check"] = ammo_check(e)
        out.append(e)
    a = AP_ROUND
    # A writer of its own, so the other files keep their letter cases.
    Writer(w.root, random.Random(CANNON)).write("vehicles/ammo/%s" % a["name"], "\n".join([
        "name=%s" % a["name"], "type=BALLISTIC", "diameter=%s" % a["diameter"], "weight=%s" % a["weight"],
        "velocity=%s" % a["velocity"], "explosive=0", "fuzetype=fixtime", "nhe_min_pieces=10", "use_new_he=0",
        "nhe_max_mass_mult=0.5", "ricochetangle=45", "hiteffect=fx_ap", "max_calc_dist=4000000000",
        "bc=%s" % a["bc"], "lifetime=%s" % BALLISTIC_LIFETIME]) + "\n")
    e = {"name": a["name"].lower(), "index": count, "kind": 0, "diameter": f32(a["diameter"]),
         "weight": f32(a["weight"]), "velocity": f32(a["velocity"]), "explosive": 0.0, "fuzeType": 0, "useNewHE": 0,
         "nheMinPieces": 10, "nheMaxMassMult": 1.0, "ricochetAngle": f32(45 * DEG), "hitEffect": "fx_ap",
         "tracerScale": 4.0, "penetrationConstant": f32(1e-11), "maxCalcDistance": 4000000000}
    e["check"] = ammo_check(e)
    out.append(e)
    g = GRENADE_ROUND
    Writer(w.root, random.Random(HAND_GRENADE)).write("vehicles/ammo/%s" % g["name"], "\n".join([
        "name=%s" % g["name"], "type=GRENADE", "diameter=%s" % g["diameter"], "weight=%s" % g["weight"],
        "velocity=%s" % g["velocity"], "explosive=%s" % g["explosive"], "fuzetype=fixtime",
        "fuzetime=%s" % g["fuzetime"], "lifetime=%s" % g["lifetime"], "grenaderestitution=%s" % g["restitution"],
        "grenaderotaterate=%s" % g["rotaterate"], "hiteffect=%s" % g["hiteffect"], "object=%s" % GRENADE_MODEL,
        "ghostroundsto=1", "nhe_min_pieces=10",
        "use_new_he=0", "nhe_max_mass_mult=0.5", "ricochetangle=45", "max_calc_dist=4000000000"]) + "\n")
    e = {"name": g["name"].lower(), "index": count + 1, "kind": 1, "diameter": f32(g["diameter"]),
         "weight": f32(g["weight"]), "velocity": f32(g["velocity"]), "explosive": f32(g["explosive"]), "fuzeType": 0,
         "useNewHE": 0, "nheMinPieces": 10, "nheMaxMassMult": 1.0, "ricochetAngle": f32(45 * DEG),
         "hitEffect": g["hiteffect"], "tracerScale": 4.0, "penetrationConstant": f32(1e-11),
         "maxCalcDistance": 4000000000}
    e["check"] = ammo_check(e)
    out.append(e)
    return out


def ammo_check(e):
    """The check value as the server forms it: FNV-1a 64 over name, kind and four float32 fields."""
    h = 0xCBF29CE484222325
    data = e["name"].encode() + struct.pack("<i4f", e["kind"], e["diameter"], e["weight"], e["velocity"],
                                            e["explosive"])
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


# ---- weapon files and the ballistics chart ---------------------------------------------------------

WEAPON_FIRE = ["auto", "singleshot", "syncauto"]
WEAPON_CLIPS = ["belt", "clip", "magazine"]
# Mach number and drag coefficient: flat below the sound barrier, a rise through it and a slow fall.
CHART = [(0.0, 0.20), (0.7, 0.20), (0.9, 0.26), (1.0, 0.38), (1.2, 0.45), (1.5, 0.42), (2.0, 0.36),
         (3.0, 0.30), (4.0, 0.27), (5.0, 0.25), (5.5, 0.25)]


def weapon_files(w, weapons, ammo_names):
    """One key file per listed weapon ("key = value" lines), naming ammunition types of the set in
    lower case (the look-up is exact)."""
    for k, name in enumerate(weapons):
        a = ammo_names[k % len(ammo_names)].lower()
        b = ammo_names[(k + 1) % len(ammo_names)].lower()
        lines = ["# weapon %s" % name, "mass = %d" % (10 + k), "firetype = %s" % WEAPON_FIRE[k % 3],
                 "rateoffire = %d" % (600 - 50 * k), "ammotype1 = %s" % a, "ammotype2 = %s" % b,
                 "dispersion = 0.%d" % (k + 1), "ghostrof = %d" % (300 - 20 * k), "ghostammotype = %s" % a,
                 "cliprounds = %d" % (10 * (k % 2)), "reloadtime = 2.5", "cliptype = %s" % WEAPON_CLIPS[k % 3],
                 "muzzleflash = flash%d" % k, "nomuzzlesmoke = %d" % (k % 2)]
        w.write("vehicles/weapons/%s" % name, "\n".join(lines) + "\n")
    ap = AP_ROUND["name"].lower()
    Writer(w.root, random.Random(CANNON)).write("vehicles/weapons/%s" % CANNON, "\n".join([
        "# weapon %s: the tank's main gun" % CANNON, "mass = 1500", "firetype = auto", "rateoffire = 10",
        "ammotype1 = %s" % ap, "ammotype2 = %s" % ap, "dispersion = 0.01", "ghostrof = 10", "ghostammotype = %s" % ap,
        "cliprounds = 0", "reloadtime = 6", "cliptype = belt", "muzzleflash = flash0", "nomuzzlesmoke = 0"]) + "\n")
    g = GRENADE_ROUND["name"].lower()
    Writer(w.root, random.Random(HAND_GRENADE)).write("vehicles/weapons/%s" % HAND_GRENADE, "\n".join([
        "# weapon %s: the rifleman's hand grenade, one in the hand at a time" % HAND_GRENADE, "mass = 1",
        "firetype = singleshot", "rateoffire = 30", "ammotype1 = %s" % g, "ammotype2 = %s" % g, "dispersion = 0",
        "ghostrof = 30", "ghostammotype = %s" % g, "cliprounds = 1", "reloadtime = 1", "cliptype = clip",
        "nomuzzlesmoke = 1"]) + "\n")


def autogun_files(w, weapons, ammo_types):
    """"vehicles\\autogun.txt": two target groups, then gun type 5 of countries 1 and 4 (the gun pit
    of the sample terrain carries one) firing the second weapon from the belt "autogunbelt"."""
    names = [a["name"] if isinstance(a, dict) and "name" in a else str(a) for a in ammo_types][:2]
    w.write("vehicles/ammo/autogunbelt", "".join(n.lower() + "\n" for n in names))
    row = "5,%d,terrain\\ag\\gun88,%s,autogunbelt,2,0.5,4,20,10,5,1500,1,2,0,0,,,30,45"
    w.write("vehicles/autogun.txt", "# automatic guns\ngroup 1\nGV_,tank\ngroup 2\nAC_,fighter\nautoguns\n" +
            "\n".join(row % (c, weapons[1]) for c in (1, 4)) + "\n")


def mount_belt(w, ammo_types):
    """"vehicles\\ammo\\mountbelt": two ammunition types around a name that is none (no entry)."""
    names = [a["name"] if isinstance(a, dict) and "name" in a else str(a) for a in ammo_types][:2]
    w.write("vehicles/ammo/mountbelt", names[0].lower() + "\nnosuchround\n" + names[1].lower() + "\n")
    Writer(w.root, random.Random(CANNON)).write("vehicles/ammo/apbelt", AP_ROUND["name"].lower() + "\n")


def ballistics_chart(w):
    """"vehicles\\mcg1.txt": lines of a Mach number and a drag coefficient, ascending."""
    w.write("vehicles/mcg1.txt", "".join("%.3f %.4f\n" % row for row in CHART))


# ---- the catalogue --------------------------------------------------------------------------------

def make_types(n, rnd):
    types = []
    countries = [c for c in COUNTRIES if c[4]]
    classes = sorted(CLASS_BRANCH)
    for i in range(n):
        row, prefix = countries[i % len(countries)][:2]
        cls = classes[i % len(classes)]
        ident = "%sV%02d" % (prefix[:2].capitalize(), i)
        if ident == TRUCK_ID:
            cls = 4  # the test truck drives with the truck's keys, not the anti-tank gun's
        branch = CLASS_BRANCH[cls]
        t = {"index": i, "id": ident, "category": CATEGORY_OF_BRANCH[branch], "spawn": i % 4 != 3}
        if i % 13 == 12:
            t["weap"] = None  # not in the weapon tables
        else:
            t["weap"] = {"country": row, "branch": branch, "class": cls, "variant": (i // 7) + (0 if i == 5 else 1),
                         "short": ident.lower(), "long": "Vehicle number %d" % i, "codeText": "A%d" % (i % 100),
                         "code": i % 100, "rangeA": 10 + i, "alert": 500 + i, "valueC": i * 3}
        types.append(t)
    return types


def xml_attr(d):
    return " ".join('%s="%s"' % kv for kv in d.items())


def write_catalogue(w, types, rnd, weapons):
    cat_lines = ["<?xml version=\"1.0\"?>", "<vehicles>"]
    expected = []
    for t in types:
        i = t["index"]
        ident = t["id"]
        folder = "%s/%s" % (["uk", "us", "de"][i % 3], ident)
        base = ident.lower()
        cat = {"id": ident, "type": t["category"], "shape": "shape_%d" % i, "icon": "cat_icon",
               "description": "catalogue %d" % i}
        if i % 9 == 8:
            cat["type"] = "spaceship"
        file_attr = folder.replace("/", "\\") + "\\" + ident + ".xml"
        no_file = i % 11 == 10
        if no_file:
            # No "/": the whole value is the folder; the vehicle file itself is missing.
            file_attr = ident + ".xml"
            folder = file_attr
        cat["file"] = file_attr
        # A type with loadouts reads its component and position files without a loadout (loadout
        # 0, what a spawn asks for) under its non-loadout stem: without one it has no components
        # and never ticks. Only types without loadouts leave the stem empty.
        loadouts = i % 2 == 1
        root = {"icon": "root_icon_%d" % i, "loadout": "true" if loadouts else "no",
                "loadoutfilename": "ld_%d" % i, "nonloadoutfilename": "" if i % 3 == 0 and not loadouts else "nl_%d" % i,
                "onlineonly": ["no", "yes", "0", "maybe"][i % 4], "id": "ignored"}
        variant = {"description": "variant %d" % i, "id": ident}
        final = dict(cat)
        final.update({k: v for k, v in root.items() if k != "id"})
        final.update({k: v for k, v in variant.items() if k != "id"})

        files = {}
        body = []
        # Catalogue's own include: wins over the vehicle file's of the same kind.
        cat_children = ['<include file="%s.veh"/>' % base]
        files["vehFile"] = base + ".veh"
        ranges = 9 if i == 0 else 1 + i % 4
        hits_n = 130 if i == 1 else 4 + i % 6
        states_n = 70 if i == 2 else 5 + i % 12
        hit_text, comps, hit_settings = hit_file(rnd, hits_n, ident)
        snd_text, snd = sound_file(rnd, ranges)
        st_text, states = state_file(rnd, states_n)
        if ident == SHOWCASE_ID:
            st_text, states = showcase_states(st_text, states)
        if ident == TANK_ID:
            st_text, states = tank_states(st_text, states)
        ld_text, ld_sounds, mounts, changes = loadout_file(rnd, weapons, root["loadout"] == "true",
                                                             CANNON if ident == TANK_ID else None,
                                                             HAND_GRENADE if ident == RIFLEMAN_ID else None)
        # Bombers carry the bomb sight; fighters, like ground and sea types, none.
        fighter = CLASS_NAME[sorted(CLASS_BRANCH)[i % len(CLASS_BRANCH)]] == "fighter"
        # The tank's turret stands ahead when it spawns.
        tu_text, positions, bomb = turret_file(rnd, folder, bombsight=t["category"] == "air" and not fighter,
                                               neutral_traverse=0 if ident == TANK_ID else 10)
        body.append('<include file="%s.hit.xml"/>' % base)
        files["hitFile"] = base + ".hit"
        body.append('<include file="%s.xml"/>' % base)  # only ".xml": ignored
        body.append('<include file="noext"/>')
        body.append('<include file="%s.state"/>' % base)
        files["stateFile"] = base + ".state"
        body.append('<include><include file="%s.turret"/><include file="second.turret"/></include>' % base)
        files["turretFile"] = base + ".turret"
        body.append('<include file="%s.xsound"/>' % base)
        files["soundFile"] = base + ".xsound"
        body.append('<include file="%s.veh"/>' % ("other"))
        body.append('<include file="%s.mass.xml"/>' % base)
        # A second mass file with no entries: the first file's stand.
        body.append('<include file="extra.mass.xml"/>')
        if i % 5 == 0:
            body.append('<include file="loop.mass.xml"/>')
        variant_children = ['<include file="%s.loadout"/>' % base, '<include file="%s.control"/>' % base,
                            '<include file="%s.atp"/>' % base, '<extra/>']
        files["loadoutFile"] = base + ".loadout"
        files["controlFile"] = base + ".control"
        files["autopilotFile"] = base + ".atp"

        masses = []
        mass_lines = []
        n_mass = 40 if i == 3 else 2 + i % 5
        for k in range(n_mass):
            m = {"name": "m%d" % k, "mass": float(k + 1), "volume": k / 2, "modelcmx": k * 0.5, "modelcmy": -k,
                 "modelcmz": 0.25, "unitinertiaxx": 1.5, "unitinertiayy": 2.5, "unitinertiazz": 3.5,
                 "unitinertiaxy": 0.1 * k, "unitinertiayx": 0.2 * k, "unitinertiaxz": 0.3}
            mass_lines.append("<mass %s/>" % xml_attr({kk: str(v) for kk, v in m.items()}))
            if len(masses) < 32:
                xy = m["unitinertiayx"]
                masses.append({"name": m["name"], "mass": m["mass"], "volume": m["volume"],
                               "centreOfMass": [m["modelcmx"], m["modelcmy"], m["modelcmz"]],
                               "unitInertia": [[1.5, xy, 0.3], [xy, 2.5, 0.0], [0.3, 0.0, 3.5]]})
        mass_xml = "<masses>%s<other/></masses>" % "".join(mass_lines)
        if i % 4 == 1:
            # Through an include chain: a.mass.xml's root is an include of b.mass.xml.
            w.write("vehicles/%s/%s.mass.xml" % (folder, base), '<include file="%s2.mass.xml"/>' % base)
            w.write("vehicles/%s/%s2.mass.xml" % (folder, base), mass_xml)
        else:
            w.write("vehicles/%s/%s.mass.xml" % (folder, base), mass_xml)
        w.write("vehicles/%s/loop.mass.xml" % folder, '<include file="loop.mass.xml"/>')
        w.write("vehicles/%s/extra.mass.xml" % folder, "<masses/>")

        if no_file:
            cat_lines.append("  <vehicle %s>%s</vehicle>" % (xml_attr(cat), "".join(cat_children)))
            if i % 2 == 0:
                w.write("vehicles/%s/%s.txt" % (folder, ident), "Information about %s.\r\nSecond line.\n" % ident)
            expected.append(empty_expected(t, cat, folder, base, i))
            continue
        vfile = "<vehicle %s>\n  %s\n  <variant id=\"Other\" description=\"wrong variant\"/>\n" \
                "  <variant %s>%s</variant>\n</vehicle>\n" % (
                    xml_attr(root), "\n  ".join(body), xml_attr(variant), "".join(variant_children))
        w.write("vehicles/%s/%s.xml" % (folder, ident), vfile)
        cat_lines.append("  <vehicle %s>%s</vehicle>" % (xml_attr(cat), "".join(cat_children)))

        w.write("vehicles/%s/%s.hit" % (folder, base), hit_text)
        w.write("vehicles/%s/%s.xsound" % (folder, base), snd_text)
        w.write("vehicles/%s/%s.state" % (folder, base), st_text)
        if i % 6 != 5:
            w.write("vehicles/%s/%s.loadout" % (folder, base), ld_text)
        w.write("vehicles/%s/%s.turret" % (folder, base), tu_text)
        if loadouts:
            # A spawn without a loadout (loadout 0) reads the non-loadout stem's loadout and turret
            # files without asking whether they are there, and so does every loadout that has no
            # files of its own: each type with loadouts has them, even where the catalogue's own
            # loadout file is left out (the catalogue reader's case).
            w.write("vehicles/%s/%s.loadout" % (folder, root["nonloadoutfilename"]), ld_text)
            w.write("vehicles/%s/%s.turret" % (folder, root["nonloadoutfilename"]), tu_text)
        # A fighter's autopilot has the take-off fighter's speeds, so its automatic take-off
        # rotates and climbs out; the others keep the reader's test file.
        fighter_atp = final["type"] == "air" and fighter
        w.write("vehicles/%s/%s.atp" % (folder, base), TAKEOFF_ATP % 0 if fighter_atp else ATP)
        if i % 2 == 0:
            w.write("vehicles/%s/%s.txt" % (folder, ident), "Information about %s.\r\nSecond line.\n" % ident)
        air = final["type"] == "air"
        model = model_kind({"Type": CATEGORY_NUM.get(final["type"], 0), "Id": ident, "index": i})
        cmp_text, cmp_rows, used = cmp_file(rnd, [c["name"] for c in comps], air, model,
                                            1.0 if ident == TANK_ID else 0.0)
        if ident == TRUCK_ID:
            cmp_text, cmp_rows, used = truck_cmp()
        if ident == TANK_ID:
            cmp_text, cmp_rows = with_drive_train(with_ap_belt(cmp_text), cmp_rows, [c["name"] for c in comps])
        if final["type"] == "sea":
            cmp_text, cmp_rows = with_hull_floats(cmp_text, cmp_rows)
        w.write("vehicles/%s/%s.cmp" % (folder, base), cmp_text)
        if air:
            write_fighter_files(w.root, folder)

        weap_key = key_value(t["weap"]) if t["weap"] else 0
        have_loadout = i % 6 != 5
        mcm = [0] * 16
        for p, v in positions.items():
            mcm[p] = v["multiCrewMode"]
        e = {
            "index": i, "Id": ident, "Type": CATEGORY_NUM.get(final["type"], 0), "WeaponSpec": weap_key,
            "shape": final["shape"], "icon": final["icon"], "description": final["description"],
            "folder": folder, "hasLoadout": 1 if final["loadout"] in ("true", "yes", "1") else 0,
            "ZoduveOnly": 0 if final["onlineonly"] in ("false", "no", "0") else 1,
            "loadoutFilename": final["loadoutfilename"], "nonloadoutFilename": final["nonloadoutfilename"],
            "infoText": "Information about %s.\r\nSecond line.\n" % ident if i % 2 == 0 else "",
            "files": files, "componentCount": min(hits_n, 128), "components": comps[:128],
            "stateCount": len(states), "states": states, "masses": masses,
            "VehicleIsMultiCrew": 1 if any(m > 1 for m in mcm) else 0,
            "totalMass": f32(1234.5), "hitMapUsed": used,
            "cmp": cmp_rows,
        }
        e.update(hit_settings)
        e.update(snd)
        if have_loadout:
            e["loadoutSounds"] = ld_sounds
            e["mounts"] = [dict(m, loadout=L, mount=M) for (L, M), m in sorted(mounts.items())]
        else:
            e["loadoutSounds"] = [""] * 8
            e["mounts"] = []
        e["positions"] = {str(k): v for k, v in sorted(positions.items())}
        e.update(bomb)
        e["autopilot"] = takeoff_atp_expected() if fighter_atp else atp_expected()
        e["_changes"] = changes if have_loadout else {}
        # The mounts a spawn reads (the non-loadout loadout file) into the type.
        e["_spawnMounts"] = [dict(m, loadout=L, mount=M) for (L, M), m in sorted(mounts.items())] \
            if loadouts else e["mounts"]
        expected.append(e)
    cat_lines.append("</vehicles>")
    w.write("vehicles/vehicles.xml", "\n".join(cat_lines) + "\n")
    return expected


def empty_expected(t, cat, folder, base, i):
    """A type that keeps only its catalogue element."""
    return {
        "index": i, "Id": cat["id"], "Type": CATEGORY_NUM.get(cat["type"], 0),
        "WeaponSpec": key_value(t["weap"]) if t["weap"] else 0, "shape": cat["shape"], "icon": cat["icon"],
        "description": cat["description"], "folder": folder, "hasLoadout": 0, "ZoduveOnly": 0,
        "loadoutFilename": "", "nonloadoutFilename": "",
        "infoText": "Information about %s.\r\nSecond line.\n" % cat["id"] if i % 2 == 0 else "",
        "files": {"vehFile": base + ".veh"}, "componentCount": 0, "components": [], "stateCount": 0, "states": [],
        "masses": [], "VehicleIsMultiCrew": 0, "totalMass": 0.0, "hitMapUsed": [], "cmp": None,
        "hitSound": ["", "", ""], "shrapHitSound": ["", "", ""], "hitEnergyMaxVolume": 0.0,
        "engineSound": ["", "", "", ""], "sirenSound": "", "rollSound": "", "brakeSound": "", "hasTreadSound": 0,
        "hasBrakeSound": 0, "engineSpeedStart": [0.0] * 8, "engineSpeedEnd": [0.0] * 8,
        "enginePitchStart": [0.0] * 8, "enginePitchEnd": [0.0] * 8, "loadoutSounds": [""] * 8, "mounts": [],
        "positions": {}, "bombSight": 0, "bombMount": "", "bombSightPosition": 0, "manualBombDoor": 0,
        "autopilot": None, "_changes": {}, "_spawnMounts": []}


# ---- own-vehicle files --------------------------------------------------------------------------

def veh_file(e, rnd):
    """The vehicle file of one type (keywords in any case) and what reading it gives."""
    i = e["index"]
    base = e["files"]["vehFile"][:-4]
    name = "Vehicle %s" % e["Id"]
    obj = "obj_%d_" % i + "x" * (90 if i == 4 else 3)  # type 4's object name is cut at 79
    lines = ["# vehicle file of %s" % e["Id"], "vehicletype %s" % e["Id"],
             "%s %s" % (mixcase("vehiclename", rnd), name.replace(" ", "_")),
             "vehicleobjectname=%s" % obj, "componentfile %s.cmp" % base, "positionfile %s.pos" % base,
             "enginefile %s" % ("fighter.eng" if e["Type"] == 3 else base + ".eng"), "aileronmaxspeed 360", "physicsversion %d" % (i % 4),
             "%s %s" % ("HATCHDEPLOYSPEED" if i % 2 else "hatchdeployspeed", "2.5"),
             "staticfriction %s" % ("1" if e["Id"] == TRUCK_ID else "0.75"),
             "max_g_base_mass 1234", "stallsound stall_%d.wav" % i, "deploysound ignored.wav",
             "nokeyword 12", "none 3", "numberofflappositions"]
    if e["Type"] == 3:
        lines.append("airfoilfile fighter.afl")
        # The take-off fighter's control surface speeds and responses, so the keys fly it.
        lines += ["elevatormaxspeed 500", "ruddermaxspeed 500", "aileroncompressspeed 0.8", "elevatorcompressspeed 0.8",
                  "ruddercompressspeed 0.8", "aileronresponsetime 0.3", "elevatorresponsetime 0.3",
                  "rudderresponsetime 0.3", "throttleresponsetime 1", "ailerontabratio 1", "elevatortabratio 1",
                  "ruddertabratio 1", "ailerontabstatic %s" % AILERON_TAB, "flapdeployspeed 0.5",
                  "geardeployspeed 0.25", "dynamicfriction 0.7", "canopyopenspeed 0.5"]
    if i % 3 == 1:
        lines = [l.replace(" ", " = ", 1) if not l.startswith("#") else l for l in lines]
    expect = {"vehicleName": name.replace(" ", "_"), "vehicleObjectName": cut(obj, 80), "aileronMaxSpeed": 100.0,
              "physicsVersion": i % 4, "hatchDeploySpeed": 2.5,
              "staticFriction": 1.0 if e["Id"] == TRUCK_ID else 0.75, "maxGBaseMass": 1234.0,
              "stallSound": "stall_%d.wav" % i}
    return "\r\n".join(lines) + "\r\n", expect


# The tank's first position looks out of its hatch, open at the start; shut, the crew looks
# through the hull's vision slits.
TANK_HATCH = "position 1\nexposedbyhatch 1\ndefaulthatchpos 1\n"


def pos_file(i):
    """A crew position file: keys before any position, position 1 and 3, group messages."""
    text = ("# positions\ngroupmsg 1 early\ncanopysound early.wav\nposition 1\nenginefullpowervol 0.25\n"
            "canopysound canopy_%d.wav\nnumberofsecondarygroups 3\nposition 3\ngroupmsg 2 Guns and cannon %d\n"
            "groupmsg 4 bad\nbombbaydoor 2\nposition 17\ncanopysound lost.wav\n" % (i, i))
    expect = {"enginefullpowervol1": 0.75, "canopySound1": "canopy_%d.wav" % i, "secondaryGroups1": 2,
              "group2of3": "Guns and cannon %d" % i, "bombBayDoor3": 2}
    return text, expect


def with_second_gun(cmp_text, kind):
    """A component file with one more weapon mount (before the closing section): across the hull
    from the first, so the hull stays balanced; a soldier's at his one point, as all his others."""
    x, y, z = MOUNT_AT
    if kind != "person":
        x = -x
    mount = "[weaponmount_second]\ntype=weaponmount\nx=%g\ny=%g\nz=%g\nmass=10\n" % (x, y, z)
    return cmp_text.replace("[last]\n", mount + "[last]\n", 1)


def vehicle_files(w, vehicles, rnd):
    """Writes the own-vehicle files of every type that has a vehicle file; the expectations by Id."""
    out = {}
    for e in vehicles:
        if not e["components"] or e["cmp"] is None:
            continue
        i = e["index"]
        folder = e["folder"]
        base = e["files"]["vehFile"][:-4]
        text, expect = veh_file(e, rnd)
        w.write("vehicles/%s/%s.veh" % (folder, base), text)
        ptext, pexpect = pos_file(i)
        if e["Id"] == TANK_ID:
            ptext += TANK_HATCH
        w.write("vehicles/%s/%s.pos" % (folder, base), ptext)
        expect.update(pexpect)
        cmp_text, rows, _ = cmp_file(rnd, [c["name"] for c in e["components"]], e["Type"] == 3, model_kind(e),
                                     1.0 if e["Id"] == TANK_ID else 0.0)
        if e["Id"] == TRUCK_ID:
            cmp_text, rows, _ = truck_cmp()
        if e["Type"] == CATEGORY_NUM["sea"]:
            cmp_text, rows = with_hull_floats(cmp_text, rows)
        if e["Id"] == TANK_ID:
            cmp_text, rows = with_drive_train(with_ap_belt(cmp_text), rows, [c["name"] for c in e["components"]])
            # A writer of its own, so the other files keep their letter cases.
            Writer(w.root, random.Random(TANK_ID)).write("vehicles/%s/%s.eng" % (folder, base), TANK_ENGINE)
        expect["componentCount"] = len(rows)
        expect["mountCount"] = sum(1 for r in rows if r["type"] == 6)
        files = {0: base + ".cmp"}
        if e["hasLoadout"]:
            # The non-loadout stem serves loadout 0 and every loadout without files of its own; a
            # loadout 2 component file without its position file. Loadout 2 is the vehicle with
            # a second gun: the same hull, gear and masses, and one more weapon mount.
            nl = e["nonloadoutFilename"]
            w.write("vehicles/%s/%s.cmp" % (folder, nl), cmp_text)
            w.write("vehicles/%s/%s.pos" % (folder, nl), ptext)
            w.write("vehicles/%s/%s_2.cmp" % (folder, e["loadoutFilename"]), with_second_gun(cmp_text, model_kind(e)))
            files = {0: nl + ".cmp", 2: e["loadoutFilename"] + "_2.cmp"}
            expect["loadout2ComponentCount"] = len(rows) + 1
            expect["loadout2MountCount"] = expect["mountCount"] + 1
        expect["componentFiles"] = {str(k): v for k, v in files.items()}
        # The mount section takes weapon 1 of loadout 1, mount 2 (the per-weapon keys need it),
        # of the loadout file a spawn reads.
        m = next((m for m in e["_spawnMounts"] if m["loadout"] == 0 and m["mount"] == 1), None)
        armed = m is not None
        expect["mount"] = {"weapon": m["weapons"][0].lower() if armed else "", "triggerType": 3, "crewPosition": 1,
                           "jettison": [1, 2, 3], "minConvergence": 100.0, "rounds": [-5, 40] if armed else [0, 0],
                           "fullLoad": [0, 40] if armed else [0, 0], "beltLength2": 2 if armed else 0,
                           "beltName2": "Mixed_belt" if armed else "", "weaponSound": "sounds\\mg.wav" if armed else ""}
        if e["Id"] == TRUCK_ID:
            expect["mount"] = None  # the test truck's components carry no weapon mount
        if e["Id"] == TANK_ID and armed:
            expect["mount"].update(beltLength2=1, beltName2="AP_belt")
        expect["positionRead"] = not e["hasLoadout"] or bool(e["nonloadoutFilename"])
        out[e["Id"]] = expect
    return out


GROUND = """# ground: name, bump size, bump height, friction, sliding friction, rolling factor (199 water),
# clutter kinds x3, clutter values x2, hit sounds x3, hit values x2, extra x3, surface id, radial kinds x5, density
# the terrain's collision surface names no texture, so the default row is what grass is placed on
default,0,0,0.8,0.6,1,0,0,0,1,0,,,,0,0,0,0,0,0,1,2,3,4,5
grass,2,0.03,0.7,0.5,1.2,1,2,3,1,1,grasshit1,grasshit2,grasshit3,1,1,0,0,0,3,1,2,3,4,5,2
mud,1,0.05,0.5,0.4,2.5
rock,0,0,0.9,0.7,1
water,0,0,0.5,0.5,199
# the river's water tiles: water to the gear that meets them, and no clutter kinds, so no grass
water1,0,0,0.5,0.5,199
# the terrain's ground textures grip as the default does; their clutter kinds are the trees the
# supercell builder plants on them (0 and 9 none)
forest1,0,0,0.8,0.6,1,1,2,3
farms1,0,0,0.8,0.6,1,4,0,0
clear1,0,0,0.8,0.6,1,5,0,0
"""


def ground_rows(w):
    """The ground data: how gear grips and rolls on each surface; and the brigades' decals (the
    sample's brigades wear none)."""
    w.write("vehicles/ground.csv", GROUND)
    w.write("vehicles/brigadedecals.xml", '<?xml version="1.0"?>\n<brigadedecals/>\n')


# The ground vehicles' models: an unlit hull box of this colour (render frame, z down: the hull
# stands on the vehicle's origin), both windings, so it shows from every side on every path.
HULL = (3.0, 6.0, 2.0)  # width (x), length (y), height
HULL_COLOUR = (240, 140, 30, 255)
# The tank's wreck: its hull and turret burnt to a plum-brown char that no other part, ground or
# sky has, so a view that shows it shows the wreck.
BURNT_COLOUR = (140, 36, 110, 255)


# The mounts sit where the component file puts the weapon mounts (x = 1 m, inside the hull; the
# sample tank's running gear stands about that line); the muzzles 1 m ahead of them (model frame,
# z up).
MOUNT_AT = (1.0, 0.0, 0.0)
MUZZLE_AT = (1.0, 1.0, 0.0)
# The crew's seats: three positions at the hull's middle, 1.5 m up.
CREW_SEATS = 3
SEAT_AT = (0.0, 0.0, 1.5)
# Where each crew position's eye looks out (model frame, z up). Still DOF nodes don't move their
# children, so a translating DOF over the eye chain carries it there; inside the closed hull the
# eye would see only the hull. The truck's and the gun's: the first low at the hull's front plate,
# the second on the roof left of the gun, the third at the rear left.
CREW_EYES = [(-0.9, HULL[1] / 2 + 0.05, HULL[2] - 0.25), (-0.5, 1.3, HULL[2] + 0.95), (-0.6, -0.6, HULL[2] + 1.3)]
# The tank's, as its crew look out: the driver through his periscope on the hull roof ahead of his
# hatch, left of the gun, the front of the roof below the line ahead; the gunner through his sight
# on the turret roof, beside and above the gun's axis and ahead of the turret's face; the
# commander from his hatch at the turret's rear left, over the turret roof. The periscope's head
# stands a quarter metre over the roof: the far pass's near plane (a quarter metre) would cut the
# roof below an eye much lower, and once the eye dips on the springs as the tank lands, the ground
# would show through the hull under the roof.
TANK_EYES = [(-0.9, HULL[1] / 2 - 1.1, HULL[2] + 0.25), (-0.5, 1.3, HULL[2] + 0.95), (-0.6, -0.6, HULL[2] + 1.3)]


# The ship's: the first on the open bridge over the wheelhouse's roof, ahead of the mast, looking
# over the gun's turret and the bow; the second at the turret's rear over its roof; the third a
# lookout on the deckhouse's roof aft of the bridge.
SHIP_EYES = [(-0.6, 1.0, 4.2), (-0.4, 5.4, 2.6), (0.8, -2.0, 2.7)]


def dof_at(p):
    """DOF parameters of a still node with its origin at p and the model's axes."""
    return [p[0], p[1], p[2], p[0] + 1.0, p[1], p[2], p[0], p[1] + 1.0, p[2]] + [0.0] * 36


def box(name, lo, hi, colour, texture=None, visible=True, comment=None, open_bottom=False):
    """A closed box between two corners (model frame: x right, y forward, z up), both windings so it
    shows from every side on every path, each face carrying its texture once. An open bottom leaves
    out the floor (a hood sitting on another part, with no face lying in that part's own)."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    faces = [[(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)], [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],
             [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], [(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)],
             [(x0, y0, z0), (x0, y1, z0), (x0, y1, z1), (x0, y0, z1)], [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]]
    # Each face's outward normal in the render frame, for both its windings: whichever a path
    # draws, the face is lit as its outside.
    outwards = [(0, 0, 1), (0, 0, -1), (0, -1, 0), (0, 1, 0), (-1, 0, 0), (1, 0, 0)]
    if open_bottom:
        faces, outwards = faces[1:], outwards[1:]
    vertices, uvs, normals, triangles = [], [], [], []
    for f, n in zip(faces, outwards):
        k = len(vertices)
        vertices += [(x, y, -z) for x, y, z in f]  # render frame: z down
        uvs += [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
        normals += [tuple(float(c) for c in n)] * 4
        triangles += [(k, k + 1, k + 2), (k, k + 2, k + 3), (k, k + 2, k + 1), (k, k + 3, k + 2)]
    flags = (mdl_writer.OBJECT_VISIBLE if visible else 0) | mdl_writer.OBJECT_LIT | mdl_writer.OBJECT_TRIANGLE_LIST
    return mdl_writer.Node(name, flags, vertices=vertices, triangles=triangles, uvs=uvs, normals=normals,
                           colour=colour, texture=texture, comment=comment)


def group(name, comment=None, visible=True):
    return mdl_writer.Node(name, mdl_writer.OBJECT_GROUP | (mdl_writer.OBJECT_VISIBLE if visible else 0),
                           comment=comment)


def moving(name, kind, at, rot_min=(0.0, 0.0, 0.0), rot_max=(0.0, 0.0, 0.0)):
    """A DOF node of a kind (its comment's first word) turning about `at` within the limits
    (radians about x, y and z of the model frame)."""
    p = dof_at(at)
    p[21:24] = rot_min
    p[24:27] = rot_max
    return mdl_writer.Node(name, mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE, comment="%s\n-1,0,1" % kind, dof=p)


# Colours of the drawn parts (the hull's orange stays what the view tests look for).
TRACK_COLOUR = (70, 70, 70, 255)
METAL_COLOUR = (120, 125, 110, 255)
GLASS_COLOUR = (120, 170, 200, 255)
OBJECT2_BLENDED = 0x200  # the model loader's drawn-blended bit
# The pilot's canopy: clear glass with a faint tint, drawn blended (alpha under 255).
CANOPY_COLOUR = (120, 170, 200, 40)
PLANE_COLOUR = (110, 130, 80, 255)
SHIP_COLOUR = (130, 135, 140, 255)
# The textures the parts name (beside the models, in "vehicles").
TEXTURES = {"vehicles\\tread.bmp": "tread", "vehicles\\camo.bmp": "camo"}
PI = 3.141592653589793


def vehicle_texture(kind, size=32):
    """A 24-bit bottom-up BMP: a tread's cross bars, or a camouflage of soft blotches."""
    stride = (size * 3 + 3) // 4 * 4
    rows = b""
    for y in range(size):
        row = b""
        for x in range(size):
            if kind == "tread":
                v = 200 if y % 8 < 3 else 120
                rgb = (v, v, v)
            else:
                blotch = ((x // 8 + y // 6) % 3)
                rgb = [(230, 240, 210), (190, 210, 160), (255, 255, 235)][blotch]
            row += bytes(reversed(rgb))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + rows


def tank_parts(lod):
    """Tracks beside the hull, the turret on its traverse and the gun on its elevation."""
    w, l = HULL[0] / 2, HULL[1] / 2
    for side, x in (("l", -1), ("r", 1)):
        lo, hi = sorted((x * w, x * (w + 0.4)))
        lod.add(box("track_" + side, (lo, -l - 0.1, 0.0), (hi, l + 0.1, 1.0), TRACK_COLOUR, "vehicles\\tread.bmp"))
    traverse = lod.add(moving("turret_traverse", "ttraverse1", (0.0, 0.0, HULL[2]), (0, 0, -PI), (0, 0, PI)))
    traverse.add(box("turret", (-1.0, -1.2, HULL[2]), (1.0, 1.2, HULL[2] + 0.8), HULL_COLOUR))
    elevate = traverse.add(moving("gun_elevate", "televate1", (0.0, 1.2, HULL[2] + 0.5), (-0.1, 0, 0), (0.35, 0, 0)))
    elevate.add(box("gun", (-0.1, 1.2, HULL[2] + 0.4), (0.1, 5.0, HULL[2] + 0.6), METAL_COLOUR))


def wheels(lod, at, radius, width=0.3):
    """Wheels beside the hull on its floor: (x, y) centres."""
    for k, (x, y) in enumerate(at):
        lo, hi = sorted((x, x + (width if x > 0 else -width)))
        lod.add(box("wheel%d" % (k + 1), (lo, y - radius, 0.0), (hi, y + radius, 2 * radius), TRACK_COLOUR,
                    "vehicles\\tread.bmp"))


def truck_parts(lod):
    """Four wheels and the cab's glazed roof over the front of the load bed."""
    w = HULL[0] / 2
    wheels(lod, [(-w, -1.5), (w, -1.5), (-w, 1.5), (w, 1.5)], 0.4)
    lod.add(box("cab", (-1.3, 1.5, HULL[2]), (1.3, 2.9, HULL[2] + 0.6), GLASS_COLOUR))


def gun_parts(lod):
    """A gun on its carriage: wheels, shield and barrel on the traverse and elevation."""
    w = HULL[0] / 2
    wheels(lod, [(-w, GUN_AXLE), (w, GUN_AXLE)], 0.6)
    traverse = lod.add(moving("gun_traverse", "ttraverse1", (0.0, 0.0, HULL[2]), (0, 0, -0.5), (0, 0, 0.5)))
    traverse.add(box("shield", (-1.2, 1.0, HULL[2]), (1.2, 1.1, HULL[2] + 1.0), METAL_COLOUR))
    elevate = traverse.add(moving("gun_elevate", "televate1", (0.0, 0.5, HULL[2] + 0.4), (-0.1, 0, 0), (0.6, 0, 0)))
    elevate.add(box("gun", (-0.08, 0.5, HULL[2] + 0.32), (0.08, 5.5, HULL[2] + 0.48), METAL_COLOUR))


# The aircraft, on the take-off fighter's components (takeoff_airframe): wheel bottoms 2.15 m under
# the origin, so a spawn on the ground stands it on its main wheels.
MAIN_WHEELS = [(-1.6, 1.2, -1.8, 0.35), (1.6, 1.2, -1.8, 0.35)]
TAIL_WHEEL = (0.0, -5.0, -0.9, 0.15)
PLANE_EYE = (0.0, -1.0, 0.95)


# The airframe's line colliders (model frame: x right, y forward, z up), each from a start inside
# the airframe out to where it would first meet the ground: the nose, the tail, the wing tips, the
# belly and the fin's top. Without them only the gear touches the ground, and only straight
# under the wheels: an aircraft flown in nose or wing first passed into the terrain. Each reaches
# far enough out that a fall of 60 m/s or more along it still ends a tick across the ground
# rather than through it; on its wheels, and in the take-off's rotation, none touches.
AIRFRAME_COLLIDERS = [
    ("collide_nose", (0.0, 0.0, 0.0), (0.0, 3.6, 0.0)),
    ("collide_tail", (0.0, 0.0, 0.0), (0.0, -6.4, 0.0)),
    ("collide_lwing", (0.0, 0.0, -0.3), (-5.0, 0.0, -0.3)),
    ("collide_rwing", (0.0, 0.0, -0.3), (5.0, 0.0, -0.3)),
    ("collide_belly", (0.0, 0.0, 0.0), (0.0, 0.0, -1.3)),
    ("collide_fin", (0.0, -5.6, 0.0), (0.0, -5.6, 1.8)),
]


def line_colliders(lod):
    """The "linecollider" group: a "pointcollide" DOF per collider, its frame's origin at the start
    and its x axis point at the end (the collider runs along that axis for their distance)."""
    holder = lod.add(group("linecollider"))
    for name, start, end in AIRFRAME_COLLIDERS:
        axis = [e - s for s, e in zip(start, end)]
        # Any point off the axis completes the frame.
        side = (0.0, 0.0, 1.0) if abs(axis[2]) < 1e-6 else (0.0, 1.0, 0.0)
        p = list(start) + list(end) + [s + d for s, d in zip(start, side)] + [0.0] * 36
        holder.add(mdl_writer.Node(name, mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE,
                                   comment="pointcollide\n-1,0,1", dof=p))


def aircraft_lod(lod):
    """Fuselage, wings with ailerons and flaps, tail with its control surfaces, the propeller and
    the gear (tagged for its down and up lists, with struts and wheels on their DOFs)."""
    camo = "vehicles\\camo.bmp"
    lod.add(box("fuselage", (-0.6, -6.0, -0.6), (0.6, 3.2, 0.6), PLANE_COLOUR, camo))
    # The canopy glass before and round the pilot, seen through; open where it sits on the
    # fuselage so no face of it lies in the fuselage's top.
    glass = box("canopy_glass", (-0.45, -1.8, 0.6), (0.45, -0.4, 0.85), CANOPY_COLOUR, open_bottom=True)
    glass.flags2 |= OBJECT2_BLENDED
    glass.alpha = CANOPY_COLOUR[3]
    lod.add(glass)
    lod.add(box("wings", (-5.0, -0.8, -0.4), (5.0, 0.8, -0.25), PLANE_COLOUR, camo))
    for name, kind, x0, x1, lo, hi in (("aileron_l", "laileron", -5.0, -3.0, -0.26, 0.26),
                                       ("aileron_r", "raileron", 3.0, 5.0, -0.26, 0.26)):
        hinge = lod.add(moving(name + "_hinge", kind, ((x0 + x1) / 2, -0.8, -0.33), (lo, 0, 0), (hi, 0, 0)))
        hinge.add(box(name, (x0, -1.2, -0.38), (x1, -0.8, -0.28), PLANE_COLOUR))
    flap = lod.add(moving("flap_hinge", "flap1", (0.0, -0.8, -0.33), (0, 0, 0), (0.7, 0, 0)))
    for side, x0, x1 in (("l", -2.8, -0.6), ("r", 0.6, 2.8)):
        flap.add(box("flap_" + side, (x0, -1.2, -0.38), (x1, -0.8, -0.28), PLANE_COLOUR))
    lod.add(box("tailplane", (-1.8, -6.0, 0.0), (1.8, -5.0, 0.1), PLANE_COLOUR))
    elevator = lod.add(moving("elevator_hinge", "elevator", (0.0, -6.0, 0.05), (-0.35, 0, 0), (0.35, 0, 0)))
    elevator.add(box("elevator", (-1.8, -6.4, 0.0), (1.8, -6.0, 0.1), PLANE_COLOUR))
    lod.add(box("fin", (-0.05, -6.0, 0.6), (0.05, -5.2, 1.8), PLANE_COLOUR))
    rudder = lod.add(moving("rudder_hinge", "rudder", (0.0, -6.0, 1.2), (0, 0, -0.44), (0, 0, 0.44)))
    rudder.add(box("rudder", (-0.05, -6.4, 0.6), (0.05, -6.0, 1.8), PLANE_COLOUR))
    prop = lod.add(moving("propeller", "propspin1", (0.0, 3.3, 0.0), (0, -PI, 0), (0, PI, 0)))
    prop.add(box("spinner", (-0.2, 3.2, -0.2), (0.2, 3.6, 0.2), METAL_COLOUR))
    prop.add(box("blades", (-1.6, 3.3, -0.1), (1.6, 3.4, 0.1), TRACK_COLOUR))
    prop.add(box("blades2", (-0.1, 3.3, -1.6), (0.1, 3.4, 1.6), TRACK_COLOUR))
    line_colliders(lod)
    down = lod.add(group("gear_down", comment="geardn"))
    for k, (x, y, z, r) in enumerate(MAIN_WHEELS + [TAIL_WHEEL]):
        top = -0.6 if k == 2 else -0.4
        strut = down.add(moving("strut%d" % (k + 1), "wstrut%d" % (k + 1), (x, y, top)))
        strut.add(box("strut%d_leg" % (k + 1), (x - 0.05, y - 0.05, z), (x + 0.05, y + 0.05, top), METAL_COLOUR))
        wheel = strut.add(moving("wheel%d" % (k + 1), "wrotate1", (x, y, z)))
        wheel.add(box("wheel%d_tyre" % (k + 1), (x - 0.1, y - r, z - r), (x + 0.1, y + r, z + r), TRACK_COLOUR,
                      "vehicles\\tread.bmp"))
    up = lod.add(group("gear_up", comment="gearup"))
    for k, (x, y, z, r) in enumerate(MAIN_WHEELS):
        up.add(box("gear_door%d" % (k + 1), (x - 0.3, y - 0.4, -0.42), (x + 0.3, y + 0.4, -0.41), PLANE_COLOUR))


def solid(name, rings, colour, texture=None):
    """A closed solid through stacked outlines (model frame, z up): rings of (x, y) points, the
    same count each and anticlockwise seen from above, each at its height, from the lowest up;
    neighbouring rings joined by quads, the lowest and highest closed by fans (convex outlines).
    Both windings, as box's, each face lit as its outside."""
    vertices, uvs, normals, triangles = [], [], [], []

    def face(points, n):
        k = len(vertices)
        vertices.extend((x, y, -z) for x, y, z in points)  # render frame: z down
        uvs.extend([(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)][i % 4] for i in range(len(points)))
        length = math.sqrt(sum(c * c for c in n)) or 1.0
        normals.extend([(n[0] / length, n[1] / length, -n[2] / length)] * len(points))
        for i in range(1, len(points) - 1):
            triangles.extend([(k, k + i, k + i + 1), (k, k + i + 1, k + i)])

    for (lo, z0), (hi, z1) in zip(rings, rings[1:]):
        for i in range(len(lo)):
            j = (i + 1) % len(lo)
            a, b, c, d = (lo[i][0], lo[i][1], z0), (lo[j][0], lo[j][1], z0), (hi[j][0], hi[j][1], z1), \
                (hi[i][0], hi[i][1], z1)
            # Outward: the edge along the outline turned right (anticlockwise outlines), tilted by
            # the side's lean between the two rings.
            ex, ey = b[0] - a[0], b[1] - a[1]
            ux, uy, uz = d[0] - a[0], d[1] - a[1], d[2] - a[2]
            n = (ey * uz, -ex * uz, ex * uy - ey * ux)
            face([a, b, c, d], n)
    bottom, z0 = rings[0]
    top, z1 = rings[-1]
    face([(x, y, z0) for x, y in reversed(bottom)], (0.0, 0.0, -1.0))
    face([(x, y, z1) for x, y in top], (0.0, 0.0, 1.0))
    flags = mdl_writer.OBJECT_VISIBLE | mdl_writer.OBJECT_LIT | mdl_writer.OBJECT_TRIANGLE_LIST
    return mdl_writer.Node(name, flags, vertices=vertices, triangles=triangles, uvs=uvs, normals=normals,
                           colour=colour, texture=texture)


def hull_outline(half, stern, bow, shoulder, transom):
    """A hull's outline at one height: the transom (its half width) at the stern, the full half
    width from the quarter to the shoulder, and from there in to the stem at the bow, anticlockwise
    seen from above (starboard aft, forward to the stem, port aft)."""
    taper = [(half * (1 - t * t), shoulder + (bow - shoulder) * t) for t in (0.25, 0.5, 0.75)]
    starboard = [(transom, stern), (half, stern + 2.5), (half, shoulder)] + taper
    return starboard + [(0.0, bow)] + [(-x, y) for x, y in reversed(starboard)]


def octagon(cx, cy, r):
    return [(cx + r * math.cos(PI / 8 + k * PI / 4), cy + r * math.sin(PI / 8 + k * PI / 4)) for k in range(8)]


# The destroyer, 20 m from its raked stem to its transom: the hull below the water line (half a
# metre over the keel) in the red of its bottom paint, grey above it up to the deck at 1 m, the
# deck flaring wider than the bottom; on the deck the bridge aft of the crew's eye, the raked
# funnel aft of it with its black cap, the mast, and the forward gun's turret on its traverse with
# the barrel on its elevation.
SHIP_BOTTOM_COLOUR = (150, 60, 50, 255)
SHIP_DECK_COLOUR = (100, 100, 95, 255)
FUNNEL_CAP_COLOUR = (30, 30, 30, 255)
SHIP_KEEL_Z, SHIP_DECK_Z = -1.5, 1.0


def ship_lod(lod):
    """Hull, superstructure, funnel and mast, and the forward gun on its traverse and elevation."""
    keel = hull_outline(1.6, -8.8, 8.2, 1.0, 1.2)
    water = hull_outline(2.2, -9.6, 9.2, 2.0, 1.8)
    deck = hull_outline(2.5, -10.0, 10.0, 3.0, 2.2)
    line = SHIP_KEEL_Z + 1.0
    lod.add(solid("ship_bottom", [(keel, SHIP_KEEL_Z), (water, line)], SHIP_BOTTOM_COLOUR))
    lod.add(solid("ship_hull", [(water, line), (deck, SHIP_DECK_Z)], SHIP_COLOUR, "vehicles\\camo.bmp"))
    d = SHIP_DECK_Z
    # The bridge: a deckhouse with the wheelhouse over its front, narrowing to its roof.
    lod.add(box("deckhouse", (-1.5, -2.5, d), (1.5, 1.5, d + 1.2), SHIP_COLOUR))
    wheelhouse = [(1.3, -0.5), (1.3, 1.0), (0.9, 1.5), (-0.9, 1.5), (-1.3, 1.0), (-1.3, -0.5)]
    roof = [(1.1, -0.4), (1.1, 0.9), (0.8, 1.3), (-0.8, 1.3), (-1.1, 0.9), (-1.1, -0.4)]
    lod.add(solid("bridge", [(wheelhouse, d + 1.2), (roof, d + 2.4)], SHIP_COLOUR))
    lod.add(box("mast", (-0.08, -0.3, d + 2.4), (0.08, -0.1, d + 5.5), METAL_COLOUR))
    lod.add(box("yard", (-1.0, -0.25, d + 4.6), (1.0, -0.15, d + 4.7), METAL_COLOUR))
    # The funnel, raked aft, and its cap.
    lod.add(solid("funnel", [(octagon(0.0, -4.0, 0.7), d), (octagon(0.0, -4.5, 0.6), d + 3.2)], SHIP_COLOUR))
    lod.add(solid("funnel_cap", [(octagon(0.0, -4.5, 0.62), d + 3.2), (octagon(0.0, -4.55, 0.62), d + 3.6)],
                  FUNNEL_CAP_COLOUR))
    # The forward gun: its turret a shield rounded at the front, over a barbette.
    lod.add(solid("barbette", [(octagon(0.0, 6.0, 1.0), d), (octagon(0.0, 6.0, 1.0), d + 0.3)], SHIP_DECK_COLOUR))
    traverse = lod.add(moving("turret_traverse", "ttraverse1", (0.0, 6.0, d), (0, 0, -2.5), (0, 0, 2.5)))
    shield = [(0.9, 5.0), (0.9, 6.4), (0.5, 7.0), (-0.5, 7.0), (-0.9, 6.4), (-0.9, 5.0)]
    top = [(0.8, 5.1), (0.8, 6.3), (0.4, 6.7), (-0.4, 6.7), (-0.8, 6.3), (-0.8, 5.1)]
    traverse.add(solid("turret", [(shield, d + 0.3), (top, d + 1.3)], SHIP_COLOUR))
    elevate = traverse.add(moving("gun_elevate", "televate1", (0.0, 6.8, d + 0.8), (-0.1, 0, 0), (0.7, 0, 0)))
    elevate.add(box("gun", (-0.1, 6.6, d + 0.7), (0.1, 10.0, d + 0.9), METAL_COLOUR))


def hulk_parts(hulk):
    """The tank's wreck under "lodhulk": the hull and the turret in the burnt colour, hidden until
    the tank is wrecked. The crew's inner parts stay in the model: the hull as the whole one
    holds the inner deck, and the turret, square and as wide as the inner turret roof reaches at
    any traverse, holds that roof."""
    w, l, h = HULL[0] / 2, HULL[1] / 2, HULL[2]
    hull = hulk.add(box("hulk_hull", (-w, -l, 0.0), (w, l, h), BURNT_COLOUR, visible=False))
    hulk.add(box("hulk_turret", (-1.55, -1.55, h), (1.55, 1.55, h + 0.82), BURNT_COLOUR, visible=False,
                 open_bottom=True))
    return hull


def hit_nodes(root, components, lo, hi, kind=None):
    """The hit map: "outside" holds one box per hit-list component (slices of the shape along its
    length, so a shot's place names its part), "inside" the crew's compartment, "walk" the deck;
    then the line-collision box, the mass under "lodc", the damage group and the shadow. None of
    them is drawn."""
    hit = root.add(group("hitmap"))
    outside = hit.add(group("outside"))
    n = max(1, len(components))
    for k, c in enumerate(components or [{"name": "hull"}]):
        y0 = lo[1] + (hi[1] - lo[1]) * k / n
        y1 = lo[1] + (hi[1] - lo[1]) * (k + 1) / n
        outside.add(box(c["name"], (lo[0], y0, lo[2]), (hi[0], y1, hi[2]), HULL_COLOUR, visible=False))
    inner = [(a + b) / 2 - (b - a) / 4 for a, b in zip(lo, hi)], [(a + b) / 2 + (b - a) / 4 for a, b in zip(lo, hi)]
    hit.add(group("inside")).add(box("crew_compartment", inner[0], inner[1], HULL_COLOUR, visible=False))
    hit.add(group("walk")).add(box("deck", (lo[0], lo[1], hi[2] - 0.05), (hi[0], hi[1], hi[2]), HULL_COLOUR,
                                   visible=False))
    # The own vehicle's line-collision box stands clear of the ground its wheels rest on.
    root.add(box("hitbox", (lo[0], lo[1], lo[2] + 0.5), hi, HULL_COLOUR, visible=False))
    root.add(group("lodc", visible=False)).add(box("mass", inner[0], inner[1], HULL_COLOUR, visible=False))
    damage = root.add(group("visdamage", visible=False))
    damage.add(box("crap", inner[0], inner[1], TRACK_COLOUR, visible=False))
    damage.add(box("stub", inner[0], inner[1], TRACK_COLOUR, visible=False))
    hulk = damage.add(group("lodhulk", visible=False))
    if kind == "tank":
        hulk_parts(hulk)
    else:
        hulk.add(box("hulk", inner[0], inner[1], TRACK_COLOUR, visible=False))
    root.add(box("shadow", (lo[0], lo[1], lo[2]), (hi[0], hi[1], lo[2] + 0.01), TRACK_COLOUR, visible=False))


def inner_parts(group_node, traverse):
    """What a crew position of the tank sees of its own tank from within, where the outside is
    hidden: the hull roof in the position's cockpit group and the turret roof on the position's
    traverse (of the outside's kind, so it turns with the turret), each just within the outside's
    surface. They are drawn in the near pass with the cockpit. The gun is not among them: from
    within no barrel crosses a crew position's view."""
    w, l, h = HULL[0] / 2, HULL[1] / 2, HULL[2]
    group_node.add(box("inner_deck", (-w + 0.02, -l + 0.02, h - 0.04), (w - 0.02, l - 0.02, h - 0.02), HULL_COLOUR))
    traverse.add(box("inner_turret_roof", (-0.98, -1.18, h + 0.76), (0.98, 1.18, h + 0.78), HULL_COLOUR))


def crew_traverse(holder, p):
    return holder.add(moving("crew%d_traverse" % p, "ttraverse1", (0.0, 0.0, HULL[2]), (0, 0, -PI), (0, 0, PI)))


def cockpit_seat(holder, p):
    """The node crew position p's seat goes under in the tank's cockpit: the turret's traverse for
    those who ride in the turret, so their eyes turn with it; with the position's inner parts."""
    traverse = crew_traverse(holder, p)
    inner_parts(holder, traverse)
    return holder if p == 1 else traverse


def vehicle_model(name, extra=None, kind="tank", components=(), eye=None):
    """root (group, the shape's name) > "lod1" with the kind's drawn parts ("hull", a closed box,
    for every ground kind), the hit map and damage nodes (hit_nodes), the loadouts' mount groups
    "mnt<L>_<M>", each with a DOF "connect<k>" per weapon holding its "firepoint", and the crew's
    seats. The tank's outside stands under "extern" in "lod1", beside its inner parts and its seats
    in "vcpit" > "crew" > "crew<p>", also in "lod1". extra(root) adds further nodes before the file is built."""
    root = mdl_writer.Node(name, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    lod = root.add(group("lod1"))
    if kind == "air":
        aircraft_lod(lod)
        bounds = (-5.0, -6.4, -2.15), (5.0, 3.6, 1.8)
    elif kind == "sea":
        ship_lod(lod)
        bounds = (-2.5, -10.0, SHIP_KEEL_Z), (2.5, 10.0, 4.0)
    else:
        w, l, h = HULL[0] / 2, HULL[1] / 2, HULL[2]
        # The tank's outside is what its crew don't see from within: they see its inner parts, in
        # their cockpit groups.
        outside = lod.add(group("extern")) if kind == "tank" else lod
        outside.add(box("hull", (-w, -l, 0.0), (w, l, h), HULL_COLOUR))
        {"tank": tank_parts, "truck": truck_parts, "gun": gun_parts}[kind](outside)
        bounds = (-w - 0.4, -l - 0.1, 0.0), (w + 0.4, l + 0.1, h + 0.8)
    hit_nodes(root, list(components), *bounds, kind=kind)
    for L in range(2):
        for M in range(2):
            mount = root.add(mdl_writer.Node("mnt%d_%d" % (L, M), mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE,
                                             position=(MOUNT_AT[0], MOUNT_AT[1], -MOUNT_AT[2])))
            for k in range(M + 1):
                c = mount.add(mdl_writer.Node("mnt%d_%d_c%d" % (L, M, k), mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE,
                                              comment="connect%d\n-1,0,1" % (k + 1), dof=dof_at(MOUNT_AT)))
                c.add(mdl_writer.Node("mnt%d_%d_f%d" % (L, M, k), mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE,
                                      comment="firepoint\n-1,0,1", dof=dof_at(MUZZLE_AT)))
    # Each crew position's seat "posit<p>" with its body > head > eye chain, which the player
    # view needs to put the player in that position. The tank's stand in its cockpit, each in a
    # group of its own.
    # The cockpit is part of the nearest level, as the outside is: a wreck, which hides the
    # levels, hides the crew's inner parts with them.
    crew = lod.add(group("vcpit")).add(group("crew")) if kind == "tank" else None
    eyes = TANK_EYES if kind == "tank" else SHIP_EYES if kind == "sea" else CREW_EYES
    for p in range(1, CREW_SEATS + 1):
        holder = root
        if crew:
            holder = cockpit_seat(crew.add(group("crew%d" % p)), p)
        seat = holder.add(mdl_writer.Node("posit%d" % p, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE,
                                        position=(SEAT_AT[0], SEAT_AT[1], -SEAT_AT[2])))
        # A translating DOF (the current value stands while the input stays at its neutral).
        lift = dof_at((0.0, 0.0, 0.0))
        lift[15:18] = eye or eyes[p - 1]
        parent = seat.add(mdl_writer.Node("posit%d_lookout" % p, mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE,
                                          comment="viewpoint\n-1,0,1", dof=lift))
        for part in ("body", "head", "eye"):
            parent = parent.add(mdl_writer.Node("posit%d_%s" % (p, part), mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE,
                                                comment="%s\n-1,0,1" % part, dof=dof_at(SEAT_AT)))
        # The gunner's sight view point of the seat (one field of view: the sight's own), under the
        # hull's roof.
        seat.add(mdl_writer.Node("gview%d" % p, mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE,
                                   comment="gview\n-1,0,1\n60", dof=dof_at(SEAT_AT)))
    if extra:
        extra(root)
    return mdl_writer.build(root)


def grenade_model():
    """The hand grenade about its centre: a body 6 cm across and 9 cm tall, the fuse cap on top
    and the lever down one side, in one node, so that its bounds are the grenade's."""
    parts = [box("body", (-0.03, -0.03, -0.045), (0.03, 0.03, 0.045), GRENADE_COLOUR),
             box("cap", (-0.012, -0.012, 0.045), (0.012, 0.012, 0.056), GRENADE_COLOUR),
             box("lever", (0.03, -0.008, -0.035), (0.037, 0.008, 0.05), GRENADE_COLOUR)]
    vertices, uvs, normals, triangles = [], [], [], []
    for p in parts:
        k = len(vertices)
        vertices += p.vertices
        uvs += p.uvs
        normals += p.normals
        triangles += [(a + k, b + k, c + k) for a, b, c in p.triangles]
    return mdl_writer.build(mdl_writer.Node(GRENADE_MODEL, mdl_writer.OBJECT_VISIBLE | mdl_writer.OBJECT_LIT | mdl_writer.OBJECT_TRIANGLE_LIST, vertices=vertices,
                                            triangles=triangles, uvs=uvs, normals=normals, colour=GRENADE_COLOUR))


def model_kind(v):
    """The shape a type's model takes: by its category, and for ground types by its class."""
    if v["Type"] == CATEGORY_NUM["air"]:
        return "air"
    if v["Type"] == CATEGORY_NUM["sea"]:
        return "sea"
    if v["Type"] == CATEGORY_NUM["person"]:
        return "person"
    if v["Id"] == TRUCK_ID:
        return "truck"
    cls = CLASS_NAME.get(sorted(CLASS_BRANCH)[v["index"] % len(CLASS_BRANCH)])
    return cls if cls in ("tank", "truck", "gun") else "truck"


def vehicle_models(out, vehicles):
    """One model per vehicle type with a shape to draw, at the data root where its catalogue shape
    names it; and the textures its parts name."""
    for v in vehicles:
        if v["Type"] in (CATEGORY_NUM["ground"], CATEGORY_NUM["air"], CATEGORY_NUM["sea"]):
            kind = model_kind(v)
            extra = showcase_parts if v["Id"] == SHOWCASE_ID else None
            with open(os.path.join(out, v["shape"] + ".mdl"), "wb") as f:
                f.write(vehicle_model(v["shape"], extra, kind, v["components"], PLANE_EYE if kind == "air" else None))
    with open(os.path.join(out, GRENADE_MODEL + ".mdl"), "wb") as f:
        f.write(grenade_model())
    # Beside the files the writer put in its own letter case of "vehicles".
    folder, name = REFLECTOR_TEXTURE.split("\\")
    folder = next((e for e in os.listdir(out) if e.lower() == folder), folder)
    os.makedirs(os.path.join(out, folder), exist_ok=True)
    with open(os.path.join(out, folder, name), "wb") as f:
        f.write(reflector_texture())
    for path, kind in TEXTURES.items():
        with open(os.path.join(out, folder, path.split("\\")[1]), "wb") as f:
            f.write(vehicle_texture(kind))


# ---- the showcase vehicle: a reflector sight and effect nodes --------------------------------------

# One ground type whose model carries what the others' don't: the numbered reflector sight of its
# first seat (a glass over the roof, projected through that seat's "gview1") and the "efx" group
# with the tread-dust outlets its state file names. No other test spawns it.
SHOWCASE_ID = "UkV18"
REFLECTOR_TEXTURE = "vehicles\\reflector1.bmp"
# The reticle: every row red left of the middle and blue right of it; clamped, any row shows that.
REFLECTOR_LEFT, REFLECTOR_RIGHT = (255, 0, 0), (0, 0, 255)
# The glass: as wide as the hull, level, 0.1 m over the roof (model frame: z down).
REFLECTOR_HALF = HULL[0] / 2
REFLECTOR_Z = -(HULL[2] + 0.1)
# The tread-dust outlets at the hull's rear corners, on the ground.
DUST_NODES = [("tdustl1", (-HULL[0] / 2, -HULL[1] / 2, 0.0)), ("tdustr1", (HULL[0] / 2, -HULL[1] / 2, 0.0))]


def reflector_texture(size=64):
    """A 24-bit bottom-up BMP of the reticle."""
    stride = (size * 3 + 3) // 4 * 4
    rows = b""
    for _y in range(size):
        row = b"".join(bytes(reversed(REFLECTOR_LEFT if x < size // 2 else REFLECTOR_RIGHT)) for x in range(size))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + rows


def showcase_parts(root):
    r = REFLECTOR_HALF
    glass = [(-r, -r, REFLECTOR_Z), (r, -r, REFLECTOR_Z), (r, r, REFLECTOR_Z), (-r, r, REFLECTOR_Z)]
    root.add(mdl_writer.Node("reflector1", mdl_writer.OBJECT_VISIBLE | mdl_writer.OBJECT_TRIANGLE_LIST, comment="reflectorsight1",
                             texture=REFLECTOR_TEXTURE, vertices=glass,
                             triangles=[(0, 1, 2), (0, 2, 3), (0, 2, 1), (0, 3, 2)], colour=(255, 255, 255, 255)))
    efx = root.add(mdl_writer.Node("efx", mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE))
    for node, at in DUST_NODES:
        efx.add(mdl_writer.Node(node, mdl_writer.OBJECT_DOF | mdl_writer.OBJECT_VISIBLE, position=at,
                                dof=dof_at((at[0], at[1], -at[2]))))


def showcase_states(text, states):
    """The showcase's state file with a tread-dust state per outlet (emitters 1 and 2)."""
    for n, (node, _) in enumerate(DUST_NODES, 1):
        text += "smokestate 1 dust%d %s treaddust %d\n" % (n, node, n)
        if len(states) < 64:
            states = states + [state_entry(2, 20, n, 0, 1, "dust%d" % n, node)]
    return text, states


# ---- simplified-control files ---------------------------------------------------------------------

# The class files of the simplified controls, by weapon-table class name; and the test truck's own
# file: a driver's vehicle view and an orbit camera 12 m behind and 4 m above it, level 1 and a
# level 3 that a mode level of 1 or 2 never takes.
EZ_CLASS_FILES = {"plane": "ezplane", "tank": "eztank", "gun": "ezgun", "truck": "eztruck", "boat": "ezboat",
                  "trooper": "eztrooper"}
EZ_CATEGORY = {"ezplane": "air", "eztank": "tank", "ezgun": "atgun", "eztruck": "truck", "ezboat": "sea",
               "eztrooper": "troop"}
TRUCK_EZ = """<vehicle manager="eztruck">
  <param name="category" value="truck"/>
  <param name="hatchtime" value="500"/>
  <ez level="1">
    <param name="shifttime" value="400"/>
    <position name="camera">
      <view position="0"/>
      <camera offset="0,-12,4" focus="150"><elevation rate="1" down="-20" up="30"/></camera>
    </position>
    <position name="driver" position="0" view="1"/>
  </ez>
  <ez level="3">
    <position name="gunner" position="1" view="3"/>
  </ez>
</vehicle>
"""


def ez_class_file(manager):
    return """<vehicle manager="%s">
  <param name="category" value="%s"/>
  <ez level="1">
    <position name="camera"><view position="0"/><camera offset="0,-15,5"/></position>
  </ez>
</vehicle>
""" % (manager, EZ_CATEGORY[manager])


def ez_files(w, vehicles):
    """The class files under vehicles/ez and the test truck's own control file beside its others."""
    for name, manager in sorted(EZ_CLASS_FILES.items()):
        w.write("vehicles/ez/%s.ez" % name, ez_class_file(manager))
    for e in vehicles:
        if e["Id"] == TRUCK_ID:
            folder = e["folder"]
            w.write("vehicles/%s/%s.ez" % (folder, folder.split("/")[-1]), TRUCK_EZ)


# ---- gunsight files ------------------------------------------------------------------------------

# The gunner's sight the turret files name: black side bars and a centre post (mils; x right, y up)
# and range marks for the first ammunition that tilt up by 3 degrees over the range knob's travel.
# (The ammunition table holds its names in lower case.)
GUNNER_SIGHT = """# generated gunner sight
mag 2
thickline -400 0 -60 0 6
thickline 60 0 400 0 6
thinline 0 -12 0 -160
ammotype ammo00 3000
range 400
line -40 40
range 800
line -30 30
range 1200
line -20 20
pitchladder
setrangeanglemin 0
setrangeanglemax 3
setrangereadout
"""
# The instrument sight: a plain cross.
INSTRUMENT_SIGHT = """# generated instrument sight
thickline -200 0 200 0 4
thickline 0 -200 0 200 4
"""


def gunsight_files(w, vehicles):
    """The ".gs" files every turret file names, beside the vehicle's other files."""
    for e in vehicles:
        names = set()
        for p in e.get("positions", {}).values():
            for key in ("gunsightFile", "instGunsightFile"):
                if p.get(key):
                    names.add(p[key].split("\\")[-1])
        for name in sorted(names):
            w.write("vehicles/%s/%s" % (e["folder"], name), INSTRUMENT_SIGHT if name.startswith("inst") else GUNNER_SIGHT)


# ---- control files -------------------------------------------------------------------------------

# Which controls each crew position may use. The first position holds the whole vehicle (one player
# drives, aims and fires); the others are gunners: turret, triggers and sight. A soldier's only
# position has the first-person controls.
SIGHT_KEYS = ["gunsightrangeinc", "gunsightrangedec", "gunsightconvinc", "gunsightconvdec"]
GUNNER = ["turretraverse", "turretelevate", "turretraversesecondary", "turretelevatesecondary", "primarytrigger",
          "secondarytrigger", "cycleammo", "rangefind", "hatchcontrol"] + SIGHT_KEYS
BOMBER = ["bombsightlock", "bombbaydoor", "bombsightspeedinc", "bombsightspeeddec", "bombsightaltinc",
          "bombsightaltdec"]
DRIVER = {
    3: ["aileron", "elevator", "rudder", "throttle", "flapcontrol", "flapexecute", "enginerpm", "elevtrim",
        "ailerontrim", "ruddertrim", "leftbrake", "rightbrake", "bothbrake", "steering", "gearhandle",
        "canopycontrol", "divebrakes", "taillock", "stukasiren", "engstart", "togglewepmode", "adjustpropup",
        "adjustpropdown", "jettison", "autopilotlevel", "autopilotangle", "autopilotspeed", "autopilotwingman"]
       + BOMBER,
    4: ["gas", "clutch", "leftbrake", "rightbrake", "bothbrake", "steering", "lefttrackclutch", "righttrackclutch",
        "shiftup", "shiftdown", "reverse", "engstart", "towbar", "ridetransport", "mobilespawn", "deployweapon",
        "winch", "atgunleftright", "atgunforwardbackwards"],
    5: ["throttle", "steering", "engstart", "targetspeedinc", "targetspeeddec", "targetangleinc", "targetangledec",
        "targetmarkbearing", "targetcalcsolution", "torpedodepthinc", "torpedodepthdec"],
}
DRIVER[1] = DRIVER[4]
SOLDIER = ["fpcrouch", "fpfast", "fpautorun", "fprelaxed", "fpwalk", "fpprone", "fpforward", "fpbackward",
           "fpturnright", "fpturnleft", "fpstraferight", "fpstrafeleft", "fpleanright", "fpleanleft", "fpgunsight",
           "fpfire", "fplookleft", "fplookright", "fpreload", "fpdeploy"] + ["fpweapon%d" % k for k in range(10)] + [
           "fpnextweapon", "fpprevweapon", "fpcedouble", "fpcegetdown", "fpcehalt", "fpcemoveout", "fpceammo",
           "fpcejump", "fprideunridevehicle", "fptorsoverticalaxis", "fptorsohorizontalaxis", "gunsightrangeinc",
           "gunsightrangedec"]
# The simplified controls' commands, written as "ezcontrol" lines of the first position.
EZ_CONTROLS = ["ezmove", "ezturn", "ezaction1", "ezaction2", "ezfreelook", "ezcamerax", "ezcameray", "eznextpos",
               "ezprevpos", "ezengine"]


def position_controls(category, n):
    """The controls of crew position n (1 up) of a vehicle of the category number."""
    if category == 2:
        return SOLDIER if n == 1 else []
    if n == 1:
        return DRIVER.get(category, []) + GUNNER + ["clonevehicle"]
    return GUNNER + (BOMBER if category == 3 else [])


def control_file(category, positions):
    """A vehicle type's control file: comments, a line before the first position (ignored), the
    positions' "control" lines in the reader's spacing variants, "ezcontrol" lines, a name no
    control has and a position out of range whose lines count for nothing."""
    lines = ["# generated control file", "control = map", "# crew positions"]
    for n in positions:
        controls = position_controls(category, n)
        if not controls:
            continue
        lines.append("position = %d" % n if n % 2 else "position=%d" % n)
        lines += ["control = %s" % c if k % 3 else "control=%s" % c for k, c in enumerate(controls)]
        if n == 1:
            lines += ["ezcontrol = %s" % c for c in EZ_CONTROLS]
            lines.append("control = nosuchcontrol")
            lines.append("# the map key is not a vehicle control")
    lines += ["position = 18", "control = map"]
    return "\r\n".join(lines) + "\r\n"


def control_files(w, vehicles):
    """The ".control" file every type with a vehicle file names, beside its other files."""
    for e in vehicles:
        name = e["files"].get("controlFile")
        if not name or e["cmp"] is None:
            continue
        positions = sorted({int(k) + 1 for k in e.get("positions", {})} | {1})
        w.write("vehicles/%s/%s" % (e["folder"], name), control_file(e["Type"], positions))


# ---- the take-off fighters ------------------------------------------------------------------------

# Two fighters that stand on their wheels and fly: a tail-wheel one (the mains ahead of the centre
# of gravity, a tail wheel far behind) and a nose-wheel one (the mains behind it, a nose wheel
# ahead); the fighter's airframe with flaps on the inner wing sections and a gear drag airfoil,
# its own autopilot file and a crew position. They join the catalogue, the weapon and spawn
# tables after every other type, so nothing else the generator writes changes.
FLAP = [("flappos1cl", "0.15"), ("flappos1cd", "0.01"), ("flappos1cm", "-0.01"), ("flappos2cl", "0.3"),
        ("flappos2cd", "0.025"), ("flappos2cm", "-0.02"), ("flappos3cl", "0.45"), ("flappos3cd", "0.05"),
        ("flappos3cm", "-0.03"), ("flappos4cl", "0.6"), ("flappos4cd", "0.09"), ("flappos4cm", "-0.04")]
# Rigged as a real fighter is, so that hands off it holds its attitude: the tailplane set at an
# incidence (degrees, leading edge down) that trims it near its climb speed with the elevator
# centred, and a fixed aileron tab (a fraction of the aileron's travel) against the propeller's
# torque at climb power, which else rolls it steadily once the autopilot's aileron lets go.
TAIL_INCIDENCE = "-6"
AILERON_TAB = "0.03"
TAKEOFF_FIGHTERS = [
    # id, the weapon tables country prefix, its variant of the fighter class, nose wheel
    {"id": "UkT40", "prefix": "UK_", "variant": 20, "nose": 0},
    {"id": "UsT41", "prefix": "US_", "variant": 21, "nose": 1},
]
# The take-off's runway: the ground row the fighters' wheels roll on (friction, sliding, rolling).
RUNWAY = "runway,0,0,0.9,0.7,0.6\n"


def takeoff_airframe(nose, rigged=False):
    """Components of a take-off fighter: the fighter's airframe (flaps inboard), its gear, the
    fuselage, the pilot and a pitot; rigged, its tailplane set at the sample aircraft's incidence.
    Body frame: x right, y forward, z up, metres."""
    # The propeller first, so the tail's sections can name it as the source of their slipstream.
    # The controls move the surfaces the way the autopilot's laws expect: the left aileron's
    # limits, the elevators' and the rudder's the other way round from the fighter's.
    out = [(n, k) for n, k in AIRFRAME if dict(k)["type"] == "engine"]
    for name, keys in AIRFRAME:
        limits = {"leftwingouter": "15", "lefttailplane": "20", "righttailplane": "20", "fin": "25"}.get(name)
        if name in ("leftwinginner", "rightwinginner"):
            keys = [("type", "airfoil"), ("subtype", "flap")] + FLAP + WING + [kv for kv in keys
                                                                              if kv[0] in ("x", "y", "mass")]
        if limits:
            keys = [kv for kv in keys if kv[0] not in ("controlmin", "controlmax")]
            keys += [("controlmin", limits), ("controlmax", "-" + limits)]
        if name in ("lefttailplane", "righttailplane", "fin"):
            keys += [("vortexcomponent", "propeller1"), ("vortexeffectpercent", "1")]
        if rigged and name in ("lefttailplane", "righttailplane"):
            keys += [("attpitch", TAIL_INCIDENCE)]
        if dict(keys)["type"] != "engine":
            out.append((name, keys))
    out.append(("geardrag", [("type", "airfoil"), ("subtype", "gear"), ("airfoiltype", "tailsec"), ("area", "0.3"),
                             ("wingchord", "0.5"), ("innerchord", "0.5"), ("outerchord", "0.5"), ("aspectratio", "2"),
                             ("wingspan", "1"), ("gearnum", "1"), ("maxclosespeed", "300kph"),
                             ("maxopenspeed", "320kph"), ("z", "-1"), ("mass", "5")]))
    # The pilot's sliding canopy: it opens up to 200 km/h and closes up to 400 km/h.
    out.append(("canopy", [("type", "airfoil"), ("subtype", "canopy"), ("airfoiltype", "tailsec"), ("area", "0.4"),
                           ("wingchord", "0.6"), ("innerchord", "0.6"), ("outerchord", "0.6"), ("aspectratio", "1"),
                           ("wingspan", "0.6"), ("canopynum", "1"), ("maxopenspeed", "200kph"),
                           ("maxclosespeed", "400kph"), ("y", "-1.0"), ("z", "0.9"), ("mass", "5")]))
    main_y, small_y, small_r, small_z = ("-0.4", "3.6", "0.2", "-1.7") if nose else ("1.2", "-5.0", "0.15", "-0.9")
    wheel = [("wheelrotationalinertia", "2"), ("strutspringstrength", "60000"), ("strutshockstrength", "8000"),
             ("strutlength", "0.2"), ("contactpointtype", "tire")]
    for name, x, brake in (("leftmain", "-1.6", "left"), ("rightmain", "1.6", "right")):
        out.append((name, [("type", "gear"), ("subtype", "wheel"), ("gearnum", "1"), ("x", x), ("y", main_y),
                           ("z", "-1.8"), ("wheelradius", "0.35"), ("braketype", brake), ("brakestrength", "4000"),
                           ("mass", "60")] + wheel))
    out.append(("nosewheel" if nose else "tailwheel",
                [("type", "gear"), ("subtype", "wheel"), ("gearnum", "1"), ("y", small_y), ("z", small_z),
                 ("wheelradius", small_r), ("mass", "20")] + wheel))
    out.append(("fuselage", [("type", "ballast"), ("y", "0.4"), ("mass", "1100"), ("inertiaroll", "900"),
                             ("inertiapitch", "5200"), ("inertiayaw", "5800")]))
    out.append(("pilot", [("type", "crew"), ("y", "-1.0"), ("z", "0.6"), ("crewposition", "1"), ("mass", "80")]))
    out.append(("pitot", [("type", "pitot"), ("x", "4"), ("mass", "1")]))
    return out


TAKEOFF_ATP = """# autopilot of a take-off fighter
BestClimbSpeedKPH=324
RotateSpeedKPH=165
MaxTrim=1,1,1
MaxAuto=0.75,0.75,0.75
IsNoseWheel=%d
UseWepAutoTakeoff=0
ClimbSpeedIncKPH=4
"""


# What the moving parts' controls read of a take-off fighter: the jam sounds of the vehicle file,
# the pilot's canopy sounds, and the parts that show gear, flaps (positions 0 to 4) and canopy.
TAKEOFF_JAM_SOUNDS = [("gearjamsound", "sounds\\fighter_gearjam.wav"), ("flapjamsound", "sounds\\fighter_flapjam.wav"),
                      ("canopyjamsound", "sounds\\fighter_canopyjam.wav")]
TAKEOFF_POS = ("# positions\nposition 1\nenginefullpowervol 0.5\ncanopysound sounds\\fighter_canopyopen.wav\n"
               "canopyclosesound sounds\\fighter_canopyclose.wav\n")
TAKEOFF_STATE = ("# states of a take-off fighter\ndofstate 0 gearstate gear 1\n" +
                 "".join("dofstate 0 flapstate%d flap %d %d\n" % (k, k, k) for k in range(5)) +
                 "dofstate 0 canopystate1 canopy 1 1\n")


def takeoff_veh(f, base):
    return "\n".join([
        "# vehicle file of %s" % f["id"], "vehicletype %s" % f["id"], "vehiclename Takeoff_fighter_%s" % f["id"],
        "vehicleobjectname %s" % base, "componentfile %s.cmp" % base, "enginefile fighter.eng",
        "airfoilfile fighter.afl", "positionfile %s.pos" % base, "aileronmaxspeed 500", "elevatormaxspeed 500",
        "ruddermaxspeed 500", "aileroncompressspeed 0.8", "elevatorcompressspeed 0.8", "ruddercompressspeed 0.8",
        "aileronresponsetime 0.3", "elevatorresponsetime 0.3", "rudderresponsetime 0.3", "throttleresponsetime 1",
        "ailerontabratio 1", "elevatortabratio 1", "ruddertabratio 1",
        "numberofflappositions 4", "flapdeployspeed 0.5", "geardeployspeed 0.25", "staticfriction 0.9",
        "dynamicfriction 0.7", "canopyopenspeed 0.5"] + ["%s %s" % kv for kv in TAKEOFF_JAM_SOUNDS]) + "\n"


def takeoff_fighters(root):
    """Writes the take-off fighters beside the generated set: their folders, catalogue elements,
    weapon and spawn table rows, and the runway's ground row."""
    for f in TAKEOFF_FIGHTERS:
        ident, base = f["id"], f["id"].lower()
        folder = "%s/%s" % (f["prefix"][:2].lower(), ident)
        path = folder_on_disk(root, "vehicles/" + folder)
        os.makedirs(path, exist_ok=True)
        windtunnel.write_airframe(path)
        files = {
            ident + ".xml": '<vehicle loadout="no">\n  <include file="%s.veh"/>\n  <include file="%s.state"/>\n'
                            '  <variant id="%s" description="take-off fighter"><include file="%s.atp"/>'
                            '<include file="%s.control"/></variant>\n'
                            '</vehicle>\n' % (base, base, ident, base, base),
            base + ".veh": takeoff_veh(f, base),
            base + ".cmp": "".join("[%s]\n" % n + "".join("%s=%s\n" % kv for kv in keys)
                                   for n, keys in takeoff_airframe(f["nose"])) + "[last]\ntotalmass=2800\n",
            base + ".atp": TAKEOFF_ATP % f["nose"],
            base + ".pos": TAKEOFF_POS,
            base + ".state": TAKEOFF_STATE,
            # The pilot's seat holds every aircraft control, so the player's keys fly it too.
            base + ".control": control_file(CATEGORY_NUM["air"], [1]),
            # A tamer engine than the fighter's, so the climb-out is long enough to see each step.
            "fighter.eng": FIGHTER_ENGINE.replace("basehorsepower 1500", "basehorsepower 800"),
        }
        for name, text in files.items():
            with open(os.path.join(path, name), "w") as fh:
                fh.write(text)
        cat = folder_on_disk(root, "vehicles/vehicles.xml")
        with open(cat) as fh:
            text = fh.read()
        element = '  <vehicle id="%s" type="air" shape="shape_%s" icon="cat_icon" description="take-off fighter" ' \
                  'file="%s\\%s.xml"></vehicle>\n' % (ident, base, folder.replace("/", "\\"), ident)
        with open(cat, "w") as fh:
            fh.write(text.replace("</vehicles>", element + "</vehicles>"))
        with open(folder_on_disk(root, "th_vuvor/weapon/%sAC_weap.csv" % f["prefix"]), "a") as fh:
            fh.write("section,fighter\n%d,%s,Take-off fighter %s,A9,12,600,0\n" % (f["variant"], base, ident))
        with open(folder_on_disk(root, "th_vuvor/weapon/%sAC_spawn.csv" % f["prefix"]), "a") as fh:
            fh.write("section,fighter\nspawn,%s\n" % base)
    with open(folder_on_disk(root, "vehicles/ground.csv"), "a") as fh:
        fh.write(RUNWAY)


def main(argv):
    out = None
    count = 40
    seed = 57
    json_out = None
    vehfile_out = None
    ammo_count = 12
    fighters = False
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--types":
            count = int(argv[i + 1]); i += 2
        elif a == "--seed":
            seed = int(argv[i + 1]); i += 2
        elif a == "--json":
            json_out = argv[i + 1]; i += 2
        elif a == "--vehfile-json":
            vehfile_out = argv[i + 1]; i += 2
        elif a == "--fighters":
            fighters = True; i += 1
        elif a.startswith("-"):
            # An option we don't know (--help among them) is never an output folder.
            sys.stderr.write(__doc__)
            return 0 if a in ("-h", "--help") else 2
        else:
            out = a; i += 1
    if not out:
        sys.stderr.write(__doc__)
        return 2
    rnd = random.Random(seed)
    os.makedirs(out, exist_ok=True)
    w = Writer(out, rnd)
    weapons = ["mg_%d" % k for k in range(6)]
    w.write("vehicles/weapons.txt", "# weapon types\n" + "\n".join(weapons + [CANNON, HAND_GRENADE]) + "\n")
    types = make_types(count, rnd)
    entries, spawn = weapon_tables(w, types, rnd)
    vehicles = write_catalogue(w, types, rnd, weapons)
    ammo_types = ammo(w, rnd, ammo_count)
    weapon_files(w, weapons, ["Ammo%02d" % i for i in range(ammo_count)])
    ballistics_chart(w)
    ground_rows(w)
    # Their own random letter cases, so the files above keep theirs.
    vrnd = random.Random(seed + 1)
    own_files = vehicle_files(Writer(out, vrnd), vehicles, vrnd)
    vehicle_models(out, vehicles)

    # Weapon-type fields written by the loadouts: the last type that names a weapon wins.
    weapon_types = {n: {"shockDust": 0, "MaxOverSupply": 0, "InfResupply": 0.0} for n in weapons + [CANNON, HAND_GRENADE]}
    for v in vehicles:
        v.pop("_spawnMounts")
        for name, ch in v.pop("_changes").items():
            weapon_types[name].update(ch)
    by_id = {v["Id"]: v for v in vehicles}
    weap = []
    for t in entries:
        e = t["weap"]
        weap.append({"key": key_value(e), "short": e["short"], "long": e["long"], "code": e["code"],
                     "rangeA": e["rangeA"] * 100, "alertRange": e["alert"], "valueC": e["valueC"],
                     "vehicleTypeIndex": by_id[t["id"]]["index"]})
    result = {
        "vehicles": vehicles,
        "weapons": weap,
        "spawnLists": {str(k): [v[key] for key in sorted(v)] for k, v in sorted(spawn.items())},
        "weaponTypes": weapon_types,
        "ammo": ammo_types,
    }
    autogun_files(Writer(out, random.Random(seed + 2)), weapons, ammo_types)
    mount_belt(Writer(out, random.Random(seed + 3)), ammo_types)
    ez_files(Writer(out, random.Random(seed + 4)), vehicles)
    gunsight_files(Writer(out, random.Random(seed + 5)), vehicles)
    control_files(Writer(out, random.Random(seed + 6)), vehicles)
    if fighters:
        takeoff_fighters(out)
    if json_out:
        with open(json_out, "w") as f:
            json.dump(result, f, sort_keys=True, indent=1)
    if vehfile_out:
        with open(vehfile_out, "w") as f:
            json.dump(own_files, f, sort_keys=True, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
