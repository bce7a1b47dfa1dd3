#!/usr/bin/env python3
"""Sample infantry data (Python standard library only), written from the file descriptions,
never from the game's readers:

  gen_infantry.py OUTDIR [--json EXPECTED]

OUTDIR/vehicles/ground/groundman/: fpsData.txt (every tuning key, every weapon-file key, one key
no table knows), weapons/<identifier name>.txt for the 63 weapons that have a file, the 15
weapons/default_<KIND>.txt files, visloadouts.xml and zadjust.xml, with the third-person data of
tools/gen_tps.py (timings, surfaces, kits.xml, the blend files and the soldier models). EXPECTED:
the JSON of what a reader must load from them: the 65 weapon records, the 142 tuning values, the
loadouts, the two adjustment sets with the answer of every (pose, move, set) query from -3 to 4 and
-1 to 13, and the third-person tables ("tps").
"""
import json
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_tps  # noqa: E402

NAMES = ["none", "thompson", "mp40", "mas", "alliedsatchel", "kar98k", "enfield", "lebel", "m1935a", "luger",
         "mills36mk1", "frbang", "stigr", "webley", "binocs", "axisknife", "alliedknife", "bren", "mg34", "fm29",
         "hgr39", "m18", "frsmoke", "ammo", "mas36", "mas40", "rgg30", "rgvb", "rgmills", "boysmk1", "pzb39",
         "bridgerepair", "map", "enfieldmk4", "lebelmle", "kar98ks", "axissatchel", "ukltmortar", "frltmortar",
         "deltmortar", "buildtool", "m1garand", "browningbar", "colt1911", "springfld1903", "gew43", "gew41",
         "m1thompson", "mark2", "bazooka", "pzschreck", "m1903a3", "ussmoke", "piat", "stenmk2", "m3a1", "mp34",
         "fg42g", "carcano", "beretta38", "stg44", "m1a1carbine", "m1carbine", "m1919", "mg42"]
KINDS = ["SMG", "SATCHEL", "RIFLE", "AUTO_PISTOL", "GRENADE", "REVOLVER", "ITEM", "KNIFE", "LMG", "RIFLE_GRENADE",
         "ATR", "LTMORTAR", "BUILD", "AUTO_RIFLE", "ROCKET"]
INFANTRY = ["ukarmy", "dearmy", "frarmy", "ukhc", "dehc", "frhc", "ukpara", "depara", "frpara", "ukparanopack",
            "deparanopack", "frparanopack", "ukparaself", "deparaself", "frparaself", "ukml", "deml", "frml",
            "usarmy", "itarmy", "uspara", "usparanopack", "usparaself"]

# The weapon record's fields in order with their types: f32, f64f (single precision widened),
# f64, int, uint, text, model ("FPS\" + value); flags by bit.
FIELDS = [("muzzleRise", "f32"), ("muzzleReturn", "f32"), ("muzzleClimbRate", "f32"), ("bulletJitter", "f64f"),
          ("horizJitterMult", "f64f"), ("speedMultiplier", "f32"), ("weaponType", "kind"),
          ("firepointDisplacement", "f32"), ("firepointZDistance", "f32"), ("firepointHorizOffset", "f32"),
          ("firepointVertOffset", "f32"), ("grenadeVisDelay", "f64f"), ("fireDelay", "f32"),
          ("minimumDispersion", "f32"), ("unaimedDispersionMod", "f32"), ("controlability", "f32"), ("aimFOV", "f32"),
          ("reloadSound", "text"), ("reload2Sound", "text"), ("reload3Sound", "text"), ("recycleSound", "text"),
          ("rgReloadSound", "text"), ("deploySound", "text"), ("undeploySound", "text"), ("weaponModel", "model"),
          ("weaponConnectTo", "text"), ("weaponConnect", "text"), ("clipModel", "model"), ("clipConnectTo", "text"),
          ("clipConnect", "text"), ("hiddenMeshes", "text"), ("auxRGCupModel", "model"),
          ("auxRGCupConnectTo", "text"), ("auxRGGrenadeConnectTo", "text"), ("auxRGCupConnect", "text"),
          ("auxRGGrenadeConnect", "text"), ("auxRGCupConnectToAlt", "text"), ("auxRGGrenadeConnectToAlt", "text"),
          ("auxAltRGCupConnectTime", "f32"), ("auxAltRGGrenadeConnectTime", "f32"),
          ("auxAltRGCupDisconnectTime", "f32"), ("grenadeDelayTime", "int"), ("aimVerticalCorrection", "f32"),
          ("aimHorizontalCorrection", "f32"), ("convergenceDistance", "f32"), ("hudIconType", "int"),
          ("holdfire", "int"), ("ejectDelay", "f32"), ("shellScale", "f32"), ("weaponMoveMultiplier", "f32"),
          ("weaponHeartMultiplier", "f32"), ("weaponBreathMultiplier", "f32"), ("weaponPoseMultiplier", "f32"),
          ("deployPivotBone", "text"), ("rgFiringRules", "int"), ("rgFiringAngle", "f32"),
          ("weapDeployUpAngleStand", "f32"), ("weapDeployUpAngleCrouch", "f32"), ("weapDeployUpAngleProne", "f32"),
          ("weapDeployDownAngleStand", "f32"), ("weapDeployDownAngleCrouch", "f32"),
          ("weapDeployDownAngleProne", "f32"), ("weapDeployKneelDeployUpAngle", "f32"),
          ("weapDeployKneelDeployDownAngle", "f32"), ("numConvDists", "int"), ("startConvDists", "int"),
          ("incConvDists", "int"), ("sightAdjustTime", "f32"), ("sightAdjustSound", "text"),
          ("dryFireSoundLength", "f32"), ("dryFireSound", "text"), ("sniperGunSight", "text"),
          ("sniperScopeDelay", "f64"), ("sniperScopeEndDelay", "f64f"), ("placedObject", "int"),
          ("clipBullets", "int"), ("suppressAim", "uint"), ("perBulletATP", "f32"), ("delayAfterFire", "f32")]
# The third-person turn factors: given by some weapon files, outside the random draws above.
TURN_FIELDS = [("tpsTurnLeft", "f32"), ("tpsTurnRight", "f32")]
ALIASES = {"fpYOffset": "firepointZDistance", "fpxOffset": "firepointHorizOffset", "fpZOffset": "firepointVertOffset"}
FLAGS = ["ejectImmediate", "onlyFireDeployed", "leanFireOK", "riseStopsReload", "staticDeploy"]
ONES = ["speedMultiplier", "unaimedDispersionMod", "controlability", "weaponMoveMultiplier", "weaponHeartMultiplier",
        "weaponBreathMultiplier", "weaponPoseMultiplier"]

# value number: (key hash or None, type)
TUNING = {
    1: (None, 'f64'),
    2: (6586671961743969, 'f32'),
    3: (373893924383105633, 'f32'),
    4: (None, 'f32'),
    5: (None, 'f32'),
    6: (None, 'f32'),
    7: (None, 'f32'),
    8: (None, 'f32'),
    9: (None, 'f32'),
    10: (None, 'f32'),
    11: (None, 'f32'),
    12: (None, 'f32'),
    13: (None, 'f32'),
    14: (None, 'f32'),
    15: (None, 'f32'),
    16: (None, 'f32'),
    17: (166419, 'f32'),
    18: (748307, 'f32'),
    19: (943242696211, 'f32'),
    20: (13902370323, 'f32'),
    21: (102578130, 'f32'),
    22: (25021116788, 'q'),
    23: (14259152, 'f64f'),
    24: (1005075335, 'f64f'),
    25: (45160604257, 'f64f'),
    26: (228229072, 'f32'),
    27: (3650623440, 'f32'),
    28: (944218210256, 'f32'),
    29: (15107490322384, 'f32'),
    30: (6156819, 'f32'),
    31: (24130067, 'f32'),
    32: (1606163, 'f32'),
    33: (5660179, 'f32'),
    34: (1502739, 'f32'),
    35: (1741331, 'f32'),
    36: (1745427, 'f32'),
    37: (1590803, 'f32'),
    38: (92065299, 'f32'),
    39: (377084138003, 'f32'),
    40: (None, 'f32'),
    41: (14793714195, 'f64f'),
    42: (13787081235, 'f64f'),
    43: (936402489296, 'f64f'),
    44: (725071024007, 'f32'),
    45: (25997987719, 'f32'),
    46: (1137189473, 'f32'),
    47: (2243437153, 'f32'),
    48: (5997339233, 'f32'),
    49: (1325933153, 'f32'),
    50: (1278204, 'f32'),
    51: (225532, 'f32'),
    52: (954755752403553, 'f32'),
    53: (6313312583465575009, 'f32'),
    54: (59039556193, 'f32'),
    55: (385334785876577, 'f32'),
    56: (1304185807457, 'f32'),
    57: (22537657950, 'f32'),
    58: (6469468037849697, 'f32'),
    59: (3835038177698401, 'f32'),
    60: (5731695735612001, 'f32'),
    61: (15995405684, 'f32'),
    62: (14519010676, 'f32'),
    63: (47601780, 'f32'),
    64: (52195844, 'f32'),
    65: (13297082337600097, 'f32'),
    66: (6603255547699809, 'f32'),
    67: (928646096, 'f32'),
    68: (99679348, 'f32'),
    69: (6170228, 'f32'),
    70: (241988440309712, 'f32'),
    71: (3871815043913680, 'f32'),
    72: (3871815044210640, 'f32'),
    73: (15487260178661328, 'f32'),
    74: (366571701008867937, 'f32'),
    75: (6434542103287046753, 'f32'),
    76: (1608636325307097697, 'f32'),
    77: (1745655, 'text'),
    78: (111134455, 'text'),
    79: (1741559, 'text'),
    80: (102483703, 'text'),
    81: (1606391, 'text'),
    82: (24130295, 'text'),
    83: (6118135, 'text'),
    84: (1591493367, 'text'),
    85: (407421678327, 'text'),
    86: (399334135, 'text'),
    87: (102228914935, 'text'),
    88: (71063011980023, 'text'),
    89: (70734977196791, 'text'),
    90: (190407415, 'text'),
    91: (398717687, 'text'),
    92: (24681207, 'text'),
    93: (205563849, 'f32'),
    94: (51391703, 'f32'),
    95: (824068041, 'f32'),
    96: (206017751, 'f32'),
    97: (201332, 'f32'),
    98: (100075173842, 'f64'),
    99: (100138960850, 'f64'),
    100: (368179154, 'f64'),
    101: (79433717108, 'f32'),
    102: (79433873356, 'f32'),
    103: (1105234019700, 'f32'),
    104: (18108246933381729, 'f32'),
    105: (4441434420705, 'f32'),
    106: (276308554259, 'f32'),
    107: (1037661936604, 'f32'),
    108: (17683799080695, 'text'),
    109: (17765762727671, 'text'),
    110: (18192141033233143, 'text'),
    111: (None, 'f32'),
    112: (21324858786, 'f32'),
    113: (41622715, 'f32'),
    114: (24993979, 'f32'),
    115: (101446519, 'f32'),
    116: (1623088839, 'f32'),
    117: (415510744246, 'f32'),
    118: (6492215239, 'f32'),
    119: (1662007102646, 'f32'),
    120: (1662099844227, 'f32'),
    121: (26592687615107, 'f32'),
    122: (6807728033803395, 'f32'),
    123: (106368454552707, 'f32'),
    124: (27230324369828995, 'f32'),
    125: (405785607, 'f32'),
    126: (389501815, 'f32'),
    127: (6231973575, 'f32'),
    128: (6381597813891, 'f32'),
    129: (102104655129731, 'f32'),
    130: (100759415, 'f32'),
    131: (1612095175, 'f32'),
    132: (25446263, 'f32'),
    133: (407084743, 'f32'),
    134: (6316919, 'f32'),
    135: (6492958748, 'f32'),
    136: (415546407341, 'f32'),
    137: (1554559004, 'f32'),
    138: (1554624540, 'f32'),
    139: (407105564, 'f32'),
    140: (98078732316, 'f32'),
    141: (108122683, 'f32'),
    142: (1155165, 'f32'),
}
WEAPON_FILE_KEYS = [
    (1, 'thompson1928File', 23506296048),
    (2, 'mp40File', 199920),
    (3, 'masFile', 54256),
    (4, 'satchelFile', 20188400),
    (5, 'kar98kFile', 2697200),
    (6, 'enfieldFile', 8089840),
    (7, 'lebelFile', 797936),
    (8, 'm1935aFile', -888336),
    (9, 'lugerFile', 1082096),
    (10, 'mills36mk1File', 998242800),
    (11, 'frbangFile', 2456560),
    (12, 'stigrFile', 1534704),
    (13, 'enfmk2File', 2030320),
    (14, 'binocsFile', 1063920),
    (15, 'knife_axisFile', 929014768),
    (16, 'knife_alliedFile', 14863455472),
    (17, 'brenFile', 93936),
    (18, 'mg34File', 163056),
    (19, 'fm29File', 73200),
    (20, 'hgr39File', 569840),
    (21, 'm18File', -10000),
    (22, 'frsmokeFile', 11144688),
    (23, 'ammoFile', 65520),
    (24, 'mas36File', 802544),
    (25, 'mas40File', 802032),
    (26, 'g30File', -34576),
    (27, 'vbFile', 22256),
    (28, 'millsFile', 978928),
    (29, 'boysmk1File', 6633968),
    (30, 'pzb39File', 1339888),
    (31, 'bridgerepairFile', 6258684656),
    (33, 'enfieldmk4File', 517766384),
    (34, 'lebelmleFile', 51098096),
    (35, 'kar98ksFile', 10791920),
    (36, 'satchelaxFile', 323012848),
    (37, 'ukltmortarFile', 1580434160),
    (38, 'frltmortarFile', 691241712),
    (39, 'deltmortarFile', 338920176),
    (40, 'buildtoolFile', 112518384),
    (41, 'm1garandFile', 1865968),
    (42, None, 1724818160),
    (43, 'colt1911File', 26186224),
    (44, 'springfld1903File', 98766393328),
    (45, 'gew43File', 491504),
    (46, 'gew41File', 490992),
    (47, 'm1thompsonFile', 91825904),
    (48, 'mark2File', 854768),
    (49, 'bazookaFile', 2984432),
    (50, 'pzschreckFile', 376673264),
    (51, 'm1903a3File', -3623952),
    (52, 'ussmokeFile', 27135472),
    (53, 'piatFile', 283888),
    (54, 'stenmk2File', 24378096),
    (55, 'm3a1File', -3600),
    (56, 'mp34_File', 797680),
    (57, 'fg42gFile', 195568),
    (58, 'carcanoFile', 3261424),
    (59, 'beretta38File', 53928176),
    (60, 'stg44File', 1458416),
    (61, 'm1a1carbineFile', -198051344),
    (62, 'm1carbineFile', 3275248),
    (63, 'm1919File', -222736),
    (64, 'mg42File', 163568),
]
THIRTEEN_KEY = 2722382
THIRTEEN_DEFAULTS = [0.26, 0.313, 0.313, 0.4, 0.4, 1.229, 1.3, 1.322, 1.142, 1.4, 1.602, 1.702, 1.577]
# Key texts the file descriptions give for values 77 to 83.
VALUE_KEY_TEXTS = {77: "CrawlSound", 78: "CreepAimSound", 79: "CreepSound", 80: "TrotAimSound", 81: "TrotSound",
                   82: "SprintSound", 83: "waterSound"}
PLANTED_UNKNOWN = "plantedUnknownKey"
FOLDER = os.path.join("vehicles", "ground", "groundman")


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def key_hash(text):
    h = 0
    for c in text.lower():
        h = (4 * h + (ord(c) - 97)) & 0xFFFFFFFFFFFFFFFF
    return h - (1 << 64) if h >= 1 << 63 else h


def key_for(h):
    """A lower-case key text whose hash is h (h > 0): its base-4 digits as the letters a to d."""
    assert h > 0
    text = ""
    while h:
        text = "abcd"[h % 4] + text
        h //= 4
    return text


def fresh_record():
    r = {}
    for name, kind in FIELDS + TURN_FIELDS:
        r[name] = None if kind in ("text", "model") else (1.0 if name in ONES else 0)
    r["flags"] = 0
    return r


def convert(kind, text):
    if kind == "f32":
        return f32(float(text))
    if kind == "f64f":
        return f32(float(text))
    if kind == "f64":
        return float(text)
    if kind in ("int", "uint"):
        return int(text)
    if kind == "model":
        return "FPS\\" + text
    return text


class WeaponFiles:
    """Writes the weapon and default files and keeps what a reader must end with."""

    def __init__(self, rng):
        self.rng = rng
        self.kinds = dict(FIELDS + TURN_FIELDS)
        self.defaults = {}  # kind word: list of (key, value text)
        self.files = {}     # file name: text

    def value(self, name, kind):
        r = self.rng
        if kind in ("f32", "f64f", "f64"):
            return "%.4f" % r.uniform(-50, 50)
        if kind in ("int",):
            return str(r.randint(-1000, 100000))
        if kind == "uint":
            return str(r.randint(0, 4000000000))
        return "%s_%d" % (name.lower(), r.randint(0, 9999)) if kind == "text" else "w%d\\w%d" % (
            r.randint(0, 99), r.randint(0, 99))

    def apply(self, record, key, text, notes, file):
        """Applies one line to record as the file description says; returns a default file to read."""
        if key in ALIASES:
            key = ALIASES[key]
        if key in FLAGS:
            bit = 1 << FLAGS.index(key)
            record["flags"] = record["flags"] | bit if int(text) & 1 else record["flags"] & ~bit
            return None
        if key.startswith("convDist"):
            if file not in notes:
                notes.append(file)
            return None
        if key == "weaponType":
            word = text.upper()
            record["weaponType"] = KINDS.index(word)
            return "default_%s.txt" % word
        record[key] = convert(self.kinds[key], text)
        return None

    def make_defaults(self):
        keys = [n for n, k in FIELDS if k != "kind"]
        for i, word in enumerate(KINDS):
            lines = [(k, self.value(k, self.kinds[k])) for k in self.rng.sample(keys, 12)]
            lines.append((FLAGS[i % 5], str(1 + 2 * self.rng.randint(0, 3))))
            if i % 4 == 0:
                lines.append(("convDist%d" % (1 + i % 10), "100"))
            self.defaults[word] = lines
            self.files["default_%s.txt" % word] = "".join("%s = %s\n" % kv for kv in lines)

    def make_weapon(self, wid, records, notes):
        name = NAMES[wid] + ".txt"
        record = records[wid]
        word = "GRENADE" if wid == GRENADE_WEAPON else KINDS[wid % 15]
        keys = [n for n, k in FIELDS if k != "kind"]
        # Every field in some file: this weapon's share of them, then a few at random.
        share = [k for i, k in enumerate(keys) if i % 63 == (wid - 1) % 63] + self.rng.sample(keys, 6)
        before = [(k, self.value(k, self.kinds[k])) for k in self.rng.sample(keys, 3)]
        after = [(k, self.value(k, self.kinds[k])) for k in share]
        after.append((list(ALIASES)[wid % 3], self.value("x", "f32")))
        after.append((FLAGS[wid % 5], str(self.rng.randint(0, 3))))
        if wid % 5 == 0:
            after += [("numConvDists", str(1 + wid % 7)), ("convDist2", "200"), ("convDist7", "300")]
        if wid == RIFLEMAN_WEAPON:
            after += [("clipBullets", "5"), ("holdfire", "1")]  # the rifleman's weapon fires
            # and, with the first-person models of tools/tsl_fps.py, hangs on the skeleton and
            # throws a case from its eject point a tenth of a second after each shot.
            after += [("weaponModel", "weapons\\rifle"), ("weaponConnect", "gun-connect"),
                      ("weaponConnectTo", "rifle-control"), ("ejectDelay", "0.1"), ("shellScale", "1")]
            # Its round leaves where he looks: no sight corrections, no sway, a small spread, and a
            # recoil that rises a little and comes back.
            after += [("aimVerticalCorrection", "0"), ("aimHorizontalCorrection", "0"), ("convergenceDistance", "0"),
                      ("weaponMoveMultiplier", "0"), ("weaponHeartMultiplier", "0"),
                      ("weaponBreathMultiplier", "0"), ("weaponPoseMultiplier", "0"), ("minimumDispersion", "0.1"),
                      ("unaimedDispersionMod", "2"), ("controlability", "1"), ("speedMultiplier", "0.1"),
                      ("muzzleRise", "1.5"), ("muzzleClimbRate", "30"), ("muzzleReturn", "6"),
                      ("bulletJitter", "0.01"), ("horizJitterMult", "1")]
        if wid == GRENADE_WEAPON:
            # The rifleman's grenade: its throw winds up while the fire key is held (held fire, up
            # to 3 s), the grenade leaves 0.3 s after the key is let go and is out of the hand 0.2 s
            # into the throw. Every number the other lines and the kind's defaults gave goes back to its
            # plain value: it leaves from the eye, without sway or flags.
            own = {"fireDelay": "3", "grenadeDelayTime": "300", "grenadeVisDelay": "0.2", "clipBullets": "1",
                   "holdfire": "1"}
            touched = [k for k, _ in before + self.defaults[word] + after if k in self.kinds] + list(ALIASES.values())
            for k in dict.fromkeys(touched):
                if self.kinds[k] not in ("text", "model", "kind") and k not in own:
                    own[k] = "1" if k in ONES else "0"
            after += list(own.items()) + [(f, "0") for f in FLAGS]
        if wid % 3 == 1 and wid != RIFLEMAN_WEAPON:
            after += [("tpsTurnLeft", "%d" % (wid % 20)), ("tpsTurnRight", "%d.5" % (wid % 30))]
        text = ["# %s\n" % NAMES[wid]]
        text += ["%s = %s\n" % kv for kv in before]
        text.append("weaponType = %s\n" % (word.lower() if wid % 2 else word))
        text += ["  %s   =  %s \n" % kv if i % 3 == 0 else "%s=%s\n" % kv for i, kv in enumerate(after)]
        text.append("noValueHere =\n")
        if wid == 5:
            text.append(PLANTED_UNKNOWN + " = 1\n")  # the weapon reader's unknown-key line
        self.files[name] = "".join(text)
        for k, v in before:
            self.apply(record, k, v, notes, name)
        record["weaponType"] = KINDS.index(word)
        for k, v in self.defaults[word]:
            self.apply(record, k, v, notes, "default_%s.txt" % word)
        for k, v in after:
            self.apply(record, k, v, notes, name)
        return name


# The values the soldier's movement reads, set so that he walks as a soldier would: the speed
# table by speed class (still, sprint, trot, quick, walk, creep, crawl, swim, backwards, backwards
# crouched, m/s), the turn rate (deg/s), the accelerations (m/s^2), the minimum staminas, the look
# and pitch limits, no swim offset.
MOVEMENT = {30: 0, 31: 6.5, 32: 4.25, 33: 2.5, 34: 1.6, 35: 1.0, 36: 0.5, 37: 1.25, 38: 1.75, 39: 1.125,
            43: 120, 113: 8, 114: 8, 135: 0.2, 136: 0.3, 137: 0.1, 138: 0.1, 139: 0.1, 140: 0.1,
            23: 45, 24: 30, 25: 4, 26: 80, 27: 80, 105: 0}
# The soldier's own timings, s: the weapon switch waits value 22 (0.75 times the file's number,
# so 0.6 s) after the weapon starts going down, about its 0.5 s lower animation of
# tools/tsl_fps.py, before the new weapon is taken up.
TIMING = {22: 0.8}
# The weapon of the rifleman's visible loadout: identifier 2, whose file makes it of the rifle kind.
RIFLEMAN_WEAPON = 2
assert KINDS[RIFLEMAN_WEAPON % 15] == "RIFLE"
# His hand grenade, in row 2 (the third line of his ".jmm" file gives its rounds): the file of
# identifier 10 makes it of the grenade kind.
GRENADE_WEAPON = 10
GRENADE_ROW = 2
# Weapon-slot files of the sample vehicle set's soldier types (tools/gen_vehdata.py makes the types
# UkV06, UsV13, DeV20, UkV27 and UsV34): "vehicles/<folder>/<base>.jmm".
JMM = {"uk/UkV06/ukv06.jmm": "# rifleman\n60,12 1\n3 2\n# spare grenades\n2,1 3\n",
       "us/UsV13/usv13.jmm": "# comments only\n"}


def tuning_defaults():
    values = {n: (None if t == "text" else 0.0) for n, (_h, t) in TUNING.items()}
    values[1] = 0.05729576041450061
    for i, d in enumerate(THIRTEEN_DEFAULTS):
        values[4 + i] = f32(d)
    values[40] = f32(0.4)
    values[43] = 120.0
    return values


def descent(a, b, c):
    a, b, c = f32(a), f32(b), f32(c)
    t = f32(f32(f32(f32(4.9) * a) * a))
    t = f32(c - t)
    t = f32(2.0 * t)
    den = f32(max(f32(f32(9.8) * a), b) + b)
    if den == 0:
        return 0.0
    return f32(a + f32(t / den))


POSE_WORDS = ["stand", "crouch", "prone", "sit", "swim"]
MOVE_WORDS = ["still", "idle", "walk", "forward", "sprint", "backward", "deployed", "leanleft", "leanright", "emote",
              "turn", "fall", "strafeleft", "straferight"]


def pose_key(text):
    if text is None:
        return -1
    if text.lower() == "dead":
        return -2
    if text.lower() == "emote":
        return -3
    return POSE_WORDS.index(text.lower()) if text.lower() in POSE_WORDS else -1


# A move is found by its enumeration name: "tps_movetype_" + the word, without regard to case, so
# the four words of two parts ("leanleft" ...) need their underscore ("lean_left").
MOVE_NAMES = ["still", "idle", "walk", "forward", "sprint", "backward", "deployed", "lean_left", "lean_right", "emote",
              "turn", "fall", "strafe_left", "strafe_right"]


def move_key(text):
    return MOVE_NAMES.index(text.lower()) if text is not None and text.lower() in MOVE_NAMES else -1


def adjustment(sets, pose, move, which):
    table = sets[1 if which == 1 else 0]
    if (pose, move) in table:
        return table[(pose, move)]
    if move >= 0:
        if (pose, -1) in table:
            return table[(pose, -1)]
        if pose >= 0 and (-1, -1) in table:
            return table[(-1, -1)]
    return 0.0 if which == 1 else f32(1.602)


# The poses a soldier holds on his feet, knees or belly (pose keys), and his eye's height in each.
HELD_POSES = (0, 1, 2)
EYE_HEIGHTS = (1.6, 1.05, 0.35)


def make_adjustments(rng, folder):
    """zadjust.xml: "fps" and "tps" elements anywhere (children of theirs are not entries), poses
    and moves in any case, unknown words, missing attributes, zero adjusts and repeated keys."""
    sets = ({}, {})
    xml = ["<?xml version=\"1.0\"?>\n<adjustments>\n"]
    poses = POSE_WORDS + ["dead", "EMOTE", "lying", None]
    moves = MOVE_WORDS + ["hop", "Lean_Left", "strafe_right", None]
    for i in range(90):
        which = i % 2
        pose = poses[rng.randrange(len(poses))]
        move = moves[rng.randrange(len(moves))]
        if pose and i % 3 == 0:
            pose = pose.upper()
        value = 0.0 if i % 11 == 5 else round(rng.uniform(-1.5, 2.5), 3)
        attrs = ""
        if pose is not None:
            attrs += " pose=\"%s\"" % pose
        if move is not None:
            attrs += " move=\"%s\"" % move
        if value != 0.0 or i % 4 == 1:
            attrs += " adjust=\"%s\"" % value
        element = "fps" if which == 0 else "tps"
        # A soldier's body stands on the ground in his held poses: no drawn offset for them (nor
        # for every pose at once), whose absence the reader answers with 0.
        if which == 1 and (pose_key(pose) in HELD_POSES or (pose_key(pose) == -1 and move_key(move) == -1)):
            continue
        inner = "<tps pose=\"stand\" move=\"still\" adjust=\"9.5\"/>" if i % 13 == 7 else ""
        line = "<%s%s>%s</%s>" % (element, attrs, inner, element)
        if i % 7 == 3:
            line = "<group name=\"g%d\">%s</group>" % (i, line)
        xml.append("  %s\n" % line)
        if value != 0.0:
            sets[which][(pose_key(pose), move_key(move))] = f32(value)
    # The eye of a standing, kneeling and lying soldier at a man's heights, whatever he does in the
    # pose (given last: a repeated key takes the later entry): his rounds leave from there, and
    # another soldier's body, about 1.8 m tall, stands in their way.
    for pose, height in zip(("stand", "crouch", "prone"), EYE_HEIGHTS):
        for k, move in enumerate([None] + MOVE_NAMES):
            word = pose.upper() if k % 5 == 2 else pose
            attrs = " pose=\"%s\"" % word + ("" if move is None else " move=\"%s\"" % move)
            xml.append("  <fps%s adjust=\"%s\"></fps>\n" % (attrs, height))
            sets[0][(pose_key(pose), move_key(move))] = f32(height)
    xml.append("</adjustments>\n")
    with open(os.path.join(folder, "zadjust.xml"), "w", newline="\n") as f:
        f.write("".join(xml))
    answers = [[pose, move, which, adjustment(sets, pose, move, which)]
               for pose in range(-3, 5) for move in range(-1, 14) for which in (0, 1)]
    return {"firstPerson": sorted([p, m, v] for (p, m), v in sets[0].items()),
            "thirdPerson": sorted([p, m, v] for (p, m), v in sets[1].items()), "answers": answers}


def main(argv):
    if len(argv) < 2 or argv[1].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    expected_path = argv[argv.index("--json") + 1] if "--json" in argv else None
    rng = random.Random(82)
    folder = os.path.join(out, FOLDER)
    os.makedirs(os.path.join(folder, "weapons"), exist_ok=True)

    records = [fresh_record() for _ in range(65)]
    notes = []
    files = WeaponFiles(rng)
    files.make_defaults()
    data = ["# first-person tuning\n"]
    weapon_keys = {wid: (text, h) for wid, text, h in WEAPON_FILE_KEYS}
    for wid in range(1, 65):
        if wid == 32:
            continue
        name = files.make_weapon(wid, records, notes)
        text, h = weapon_keys[wid]
        key = text or key_for(h)
        assert key_hash(key) == h
        data.append("%s = %s\n" % (key.upper() if wid % 4 == 0 else key, name))
    for name, text in files.files.items():
        with open(os.path.join(folder, "weapons", name), "w", newline="\n") as f:
            f.write(text)
    for r in records:
        if r["numConvDists"]:
            r["startConvDists"] = r["startConvDists"] or 100
            r["incConvDists"] = r["incConvDists"] or 100

    values = tuning_defaults()
    thirteen = [round(rng.uniform(0, 3), 3) for _ in range(13)]
    data.append(" %s = %s\n" % (key_for(THIRTEEN_KEY), ", ".join("%g" % v for v in thirteen)))
    for i, v in enumerate(thirteen):
        values[4 + i] = f32(v)
    for n, (h, t) in sorted(TUNING.items()):
        if h is None:
            continue
        key = VALUE_KEY_TEXTS.get(n) or key_for(h)
        assert key_hash(key) == h
        if t == "text":
            text = "sounds\\fps\\value%d.wav" % n
            values[n] = text
        elif n in (103, 106, 107):
            text = {103: "2", 106: "5", 107: "100"}[n]
        elif n in MOVEMENT:
            text = "%g" % MOVEMENT[n]
        else:
            text = "%.5f" % rng.uniform(-100, 100)
            if n in TIMING:  # drawn all the same: the other values stay what they were
                text = "%g" % TIMING[n]
        if t in ("f32", "f64f"):
            values[n] = f32(float(text))
        elif t == "q":
            values[n] = f32(f32(float(text)) * f32(0.75))
        elif t == "f64":
            values[n] = float(text)
        data.append("%s=%s\n" % (key, text))
    data.append("%s = 5\n" % PLANTED_UNKNOWN)
    values[111] = descent(values[103], values[106], values[107])
    with open(os.path.join(folder, "fpsData.txt"), "w", newline="\n") as f:
        f.write("".join(data))
    for path, text in JMM.items():
        full = os.path.join(out, "vehicles", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", newline="\n") as f:
            f.write(text)

    loadouts = {}
    xml = ["<?xml version=\"1.0\"?>\n<visloadouts>\n"]
    for i in range(12):
        lid = "loadout%02d" % i
        arms = INFANTRY[(i * 5) % 23]
        para = i % 3 == 0
        atp = round(rng.uniform(0.5, 2.0), 2)
        weapons = []
        xml.append("  <visloadout id=\"%s\" arms=\"%s\" atp=\"%s\" para=\"%s\">\n" % (
            lid, arms.upper() if i % 2 else arms, atp, "TRUE" if para else "false"))
        for j in range(1 + i % 4):
            wid = rng.randint(0, 64)
            entry = {"weapon": wid, "slot": j, "aux": j == 1 and i % 2 == 1, "lastResort": j == 0}
            attrs = ""
            if i % 5 == 1 and j == 0:
                entry["slot"] = 7
                attrs += " index=\"7\""
            if entry["aux"]:
                attrs += " aux=\"true\""
            if entry["lastResort"]:
                attrs += " lastresort=\"True\""
            xml.append("    <weapon%s>%s</weapon>\n" % (attrs, NAMES[wid]))
            weapons.append({"weapon": entry["weapon"], "slot": entry["slot"], "aux": int(entry["aux"]),
                            "lastResort": int(entry["lastResort"])})
        xml.append("  </visloadout>\n")
        loadouts[lid] = {"arms": INFANTRY.index(arms), "para": int(para), "atp": f32(atp), "weapons": weapons}
    # The sample set's rifleman (vehicle type UkV06) carries a weapon of the rifle kind in row 0.
    xml.append("  <visloadout id=\"UkV06\" arms=\"ukarmy\" atp=\"1\" para=\"false\">\n"
               "    <weapon lastresort=\"True\">%s</weapon>\n    <weapon index=\"%d\">%s</weapon>\n"
               "  </visloadout>\n" % (NAMES[RIFLEMAN_WEAPON], GRENADE_ROW, NAMES[GRENADE_WEAPON]))
    loadouts["UkV06"] = {"arms": INFANTRY.index("ukarmy"), "para": 0, "atp": f32(1.0),
                         "weapons": [{"weapon": RIFLEMAN_WEAPON, "slot": 0, "aux": 0, "lastResort": 1},
                                     {"weapon": GRENADE_WEAPON, "slot": GRENADE_ROW, "aux": 0, "lastResort": 0}]}
    xml.append("</visloadouts>\n")
    # The sample places no objects of the players' own: the list is there and empty.
    with open(os.path.join(folder, "ppo.xml"), "w", newline="\n") as f:
        f.write('<?xml version="1.0"?>\n<ppo/>\n')
    with open(os.path.join(folder, "visloadouts.xml"), "w", newline="\n") as f:
        f.write("".join(xml))

    adjust = make_adjustments(random.Random(131), folder)
    tps = gen_tps.write(out)
    expected = {"weapons": records, "tuning": [values[n] for n in range(1, 143)], "loadouts": loadouts,
                "convDistNotes": sorted(set(notes)), "adjust": adjust, "tps": tps}
    if expected_path:
        with open(expected_path, "w") as f:
            json.dump(expected, f, indent=1, sort_keys=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
