#!/usr/bin/env python3
"""Sample third-person soldier data (Python standard library only), written from the file
descriptions, never from the game's readers. tools/gen_infantry.py calls write() for its set:

  vehicles/ground/groundman/tpsData.txt      timings, the water and landing sounds, bone assignments (good and bad),
                                             keys in any case, comments, lines without a value
  vehicles/ground/groundman/surfaces/        surface_00.txt to surface_09.txt but two, every first- and
                                             third-person key in any case, repeated and unknown keys
  vehicles/ground/groundman/kits.xml         model definitions (one defined twice, "models" lod
                                             defaults, "lod" children), objects, kits and trooper
                                             entries, references to names not (yet) defined
  tslData/TPS/Inf_BaseSkeleton.tsl           the soldier skeleton on 39 "Bip01 ..." bones
  tslData/TPS/blends/*.txt                   about 40 blend files by weapon type and weapon short name,
                                             with the twitch and death mixins, the default blends and
                                             the animation they play; the kneeling and prone still
                                             blends of the rifle and any weapon, each holding its
                                             posture (tps_kneel, tps_prone)
  tslData/TPS/meshes/...                     the damage model, the parachute, the faces, every body and
                                             weapon model the trooper tables name, and the kit models

write() returns what a reader must load from them: the timing record, the 60 hit locations, the
surface records, the four kit tables and the blend table (key, file name).
"""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tsl_writer  # noqa: E402

FOLDER = os.path.join("vehicles", "ground", "groundman")

POSES = ["stand", "crouch", "prone", "sit", "swim"]
MOVES = ["still", "idle", "walk", "forward", "sprint", "backward", "deployed", "leanleft", "leanright", "emote",
         "turn", "fall", "strafeleft", "straferight"]
TYPES = ["rifle", "smg", "pistol", "grenade", "empty", "satchel", "binocs", "knife", "lmg", "atr", "map", "ltmortar",
         "build", "rocket", "any"]
POINTS = ["relax", "ready", "aim", "reload", "action1", "action2", "attack1", "attack2", "stow", "toprone",
          "tocrouch", "tostand", "motion", "para"]
SHORT = ["none", "thompson", "mp40", "mas38", "satchel", "k98k", "enfield", "lebel", "m1935", "luger", "uk_he_nade",
         "fr_he_nade", "stigr", "enfmk2", "binocs", "knife", "knife", "bren", "mg34", "fm39", "stigr_smk",
         "uk_smoke_nade", "fr_smoke_nade", "ammocan", "mas36", "mas40", "rg_g30", "rg_vb", "rg_mills", "boyes", "pzb",
         "repair", "map", "enfield", "lebel", "k98k", "satchel", "blmortar", "flmortar", "glmortar", "buildtool",
         "garand", "bar", "colt", "springfield_sniper", "gewehr", "g41", "m1thompson", "mills", "bazooka",
         "pzschreck", "m1903a3", "smoke", "piat", "Sten", "GreaseGun", "mp34", "fg42g", "carcano", "beretta38",
         "stg44", "m1a1carbine", "m1carbine", "m1919", "mg42"]
assert len(SHORT) == 65

TIMING_KEYS = ["toProneInTime", "toProneOutTime", "toProneWeight", "toStandInTime", "toStandOutTime",
               "toStandWeight", "emoteCombatMaxDistance", "emoteFullBodyMaxDistance", "waterSoundHalfDistance",
               "waterSoundMaxDistance", "fireSnapUpTime", "fireSnapDownTime", "fireHoldTime", "deathSoundFMin",
               "deathSoundFMax"]

# First-person surface names in their record order, and the cells each third-person prefix sets
# with its plain and its "Aim" field words (posture, movement).
FP_WORDS = ["CrawlSound", "CreepSound", "CreepAimSound", "TrotSound", "TrotAimSound", "SprintSound"]
TP_CELLS = {"tpsTrot": ([(0, 3), (0, 5), (0, 10)], [(0, 2)]),
            "tpsSprint": ([(0, 4), (1, 4)], []),
            "tpsCreep": ([(1, 3), (1, 5)], [(1, 3)]),
            "tpsCrawl": ([(2, 3), (2, 5)], [])}
TP_FIELDS = ["Sound", "LeftStep", "RightStep", "SoundHalfDistance", "SoundMaxDistance"]
MISSING_SURFACES = (4, 7)

TWITCHES = ["TPS/mixins/twitches/stand/twitchstand1.txt", "TPS/mixins/twitches/stand/twitchstand2.txt",
            "TPS/mixins/twitches/stand/twitchstand3.txt", "TPS/mixins/twitches/kneel/twitchkneel1.txt",
            "TPS/mixins/twitches/prone/twitchprone1.txt", "TPS/mixins/twitches/prone/twitchprone2.txt",
            "TPS/mixins/twitches/prone/twitchprone3.txt", "TPS/mixins/twitches/swim/twitchswim1.txt"]
SPECIAL_BLENDS = ["TPS/mixins/deaths/death_para.txt", "TPS/blends/stand/idle.txt",
                  "TPS/blends/stand/idle/ui/relaxed.txt"]
ANIMATION = "tps_idle"
# The held postures another soldier is seen in: their animations and the still blends that play
# them, for the rifle and for any weapon, relaxed, ready and aiming.
POSTURE_ANIMATIONS = {"tps_kneel": "kneel", "tps_prone": "prone"}
POSTURE_BLENDS = [(1, "tps_kneel"), (2, "tps_prone")]

# Every model a soldier may load (the model loader stops the program on a missing one): the
# damage model, the parachute, the faces, the bodies by infantry type (folder, prefix, levels) and
# the carried and alternate weapon models, below "TPS/meshes/".
BODIES = [("british_inf", "inf_uk", 5), ("german_inf", "inf_de", 5), ("french_inf", "inf_fr", 5),
          ("para_brit", "para_uk_chute", 5), ("para_germ", "para_de_chute", 5), ("para_french", "para_fr_chute", 5),
          ("para_brit", "para_uk", 5), ("para_germ", "para_de", 5), ("para_french", "para_fr", 5),
          ("american_inf", "inf_us", 4), ("italian_inf", "inf_it", 5), ("para_us", "para_us_chute", 5),
          ("para_us", "para_us", 5)]
WEAPON_MODELS = ["bar/us_weap_bar", "bar/us_weap_bar_deployed", "beretta38/beretta38", "binoculars/binocs",
                 "boysmk1/boys2", "boysmk1/boys2-deployed", "boysmk1/boysmk1", "boysmk1/boysmk1-deployed",
                 "bren/bren", "bren/bren2", "bren/bren2_deployed", "bren/bren_deployed",
                 "bridge_repair/repairtool", "carcano/carcano", "colt1911/us_weap_pistol",
                 "de_gren_he/de_gren_he", "enfield/enfield", "enfield/enfield-2", "enfield/enfield-scope",
                 "enfmk2/enfmk2", "fg42g/fg42g", "fg42g/fg42g_Deployed", "fm29/fm29", "fm29/fm292",
                 "fm29/fm292_deployed", "fm29/fm29_deployed", "fr_gren_he/fr_gren_he", "fr_gren_smk/fr_gren_smk",
                 "g30/g30", "g30/g30-2", "gewehr/gewehr", "gewehr41/gewehr41", "k98k/k98k", "k98k/k98k-2",
                 "k98k/k98k-scope", "knife/knife", "lebel/lebel", "lebel/lebelSniper", "ltmortar_de/lmortarMesh",
                 "ltmortar_de/lmortarMeshLOD2", "ltmortar_de/lmortarStowedMesh",
                 "ltmortar_de/lmortarStowedMeshLOD2", "ltmortar_fr/brandtMesh", "ltmortar_fr/brandtMeshLOD2",
                 "ltmortar_fr/lmortarStowedMesh", "ltmortar_fr/lmortarStowedMeshLOD2", "ltmortar_uk/brit2inMesh",
                 "ltmortar_uk/brit2inMeshLOD2", "ltmortar_uk/lmortarStowedMesh",
                 "ltmortar_uk/lmortarStowedMeshLOD2", "luger/luger", "m1919/m1919", "m1919/m19192",
                 "m1919/m19192_deployed", "m1919/m1919_deployed", "m1935/m1935", "m1a1carbine/m1a1carbine",
                 "m1carbine/m1carbine", "m1garand/us_weap_rifle", "m3a1/m3a1", "m9bazooka/m9bazooka", "map/map",
                 "mas/mas", "mas/mas2", "mas36/mas36", "mas40/mas40", "mg34/mg34", "mg34/mg342",
                 "mg34/mg342_deployed", "mg34/mg34_deployed", "mg42/mg342", "mg42/mg342_deployed", "mg42/mg42",
                 "mg42/mg42_deployed", "mills-rg/mills", "mills-rg/mills-2", "mp34/mp34", "mp40/mp40",
                 "mp40/mp402", "panzerschreck/panzerschreck", "piat/piat", "pzb39/pzb39", "pzb39/pzb39-deployed",
                 "pzb39/pzb392", "pzb39/pzb392-deployed", "satchel/AlliedSatchel", "satchel/AxisSatchel",
                 "shovel/shovel", "springfield/us_weap_sniper", "springfield/us_weap_springfield",
                 "stenmk2/stenmk2", "stg44/stg44", "supbox/supbox", "thompson/m1thompson", "thompson/thompson",
                 "thompson/thompson2", "uk_gren_he/uk_gren_he", "uk_gren_he/uk_gren_he_lod2",
                 "uk_gren_smk/uk_gren_smk", "us_gren_he/us_gren_he", "us_gren_smk/m8smoke", "vb/vb", "vb/vb-2"]
SOLDIER_MODELS = (["TPS/meshes/damage/damagemodel", "TPS/meshes/chute/chute", "TPS/meshes/faces/faces"] +
                  ["TPS/meshes/%s/%s_lod%d" % (folder, prefix, n) for folder, prefix, levels in BODIES
                   for n in range(1, levels + 1)])


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def hit_class(name):
    for words, c in ((("Head", "Neck"), 0), (("Pelvis", "Spine"), 1), (("Thigh", "Calf", "Foot", "Toe"), 3),
                     (("Clavicle", "UpperArm", "Forearm", "Hand", "Finger"), 2)):
        if any(w in name for w in words):
            return c
    return -1


def any_case(rng, text):
    c = rng.randrange(3)
    return text.upper() if c == 0 else text.lower() if c == 1 else text


def put(out, relative, data):
    path = os.path.join(out, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w", **({} if isinstance(data, bytes) else {"newline": "\n"})) as f:
        f.write(data)


def timings(rng, out):
    record = {k: 0.0 for k in TIMING_KEYS}
    record["waterSound"] = None
    lines = ["# trooper timings\n", "\n", "toProneInTime\n", "fireHoldTime =\n", "= 3\n", "unknownTiming = 4\n"]
    for k in TIMING_KEYS + TIMING_KEYS[:4]:
        text = "%.4f" % rng.uniform(0, 50)
        record[k] = f32(float(text))
        lines.append("  %s = %s  \n" % (any_case(rng, k), text))
    lines.append("WATERSOUND = sounds\\troop\\waterwalk.wav\n")
    record["waterSound"] = "sounds\\troop\\waterwalk.wav"
    # The two landing sounds; the later line of a key wins.
    lines.append("landingSound = sounds\\troop\\first.wav\n")
    lines.append("LandingSound = sounds\\troop\\land.wav\n")
    lines.append("PARALANDINGSOUND = sounds\\troop\\paraland.wav\n")
    record["landingSound"] = "sounds\\troop\\land.wav"
    record["paraLandingSound"] = "sounds\\troop\\paraland.wav"
    # Bones below the skeleton's count: the classification overwrites them; the bad ones are logged.
    good, bad = ["38 4", "0 2", "20 1"], ["39 0", "-1 2", "5 5", "7", "x y"]
    for value in good + bad:
        lines.append("boneLoc = %s\n" % value)
    lines.append("# boneLoc = 3 3\n")
    put(out, os.path.join(FOLDER, "tpsData.txt"), "".join(lines))
    return record, bad


def surfaces(rng, out):
    records = []
    for i in range(10):
        fp = [None] * 6
        cells = {}
        if i in MISSING_SURFACES:
            records.append({"fps": fp, "cells": {}})
            continue
        lines = ["# surface %d\n" % i, "fpsNoSuchSound = x.wav\n", "tpsTrotAimSprint = y.wav\n", "tpsCrawlAimSound = z.wav\n"]
        keys = []
        for n, word in enumerate(FP_WORDS):
            keys.append(("fps" + word, ("fp", n)))
        for prefix, (plain, aim) in TP_CELLS.items():
            for field in TP_FIELDS:
                keys.append((prefix + field, ("tp", plain, field)))
                if aim:
                    keys.append((prefix + "Aim" + field, ("tp", aim, field)))
        rng.shuffle(keys)
        keys += keys[:6]  # repeated: the last line wins
        for key, what in keys:
            if rng.random() < 0.15:
                continue
            if what[0] == "tp" and what[2].endswith("Distance"):
                text = "%.3f" % rng.uniform(1, 300)
                value = f32(float(text))
            else:
                text = "sounds\\surf%d\\%s.wav" % (i, key.lower())
                value = text
            lines.append("%s = %s\n" % (any_case(rng, key), text))
            if what[0] == "fp":
                fp[what[1]] = value
            else:
                for cell in what[1]:
                    entry = cells.setdefault("%d,%d" % cell, {f: (0.0 if f.endswith("Distance") else None)
                                                               for f in TP_FIELDS})
                    entry[what[2]] = value
        put(out, os.path.join(FOLDER, "surfaces", "surface_%02d.txt" % i), "".join(lines))
        records.append({"fps": fp, "cells": cells})
    return records


def kits(out):
    """kits.xml and its four tables as a reader must hold them."""
    models, objects, kit_table, troopers = {}, {}, {}, {}
    xml = ["<?xml version=\"1.0\"?>\n<kits>\n"]
    files = set()

    def model(name, path, attach, lod=None, lods=(), default=0):
        attrs = " name=\"%s\" path=\"%s\"" % (name, path)
        if attach is not None:
            attrs += " attach=\"%d\"" % attach
        if lod is not None:
            attrs += " lod=\"%d\"" % lod
        inner = "".join("<lod path=\"%s\"%s/>" % (p, "" if l is None else " lod=\"%d\"" % l) for p, l in lods)
        xml.append("    <model%s>%s</model>\n" % (attrs, inner))
        models[name] = {"attach": attach or 0,
                        "files": [[path, default if lod is None else lod]] +
                                 [[p, default if l is None else l] for p, l in lods]}
        files.add(path)

    xml.append("  <models>\n")
    model("helmet_uk", "TPS\\meshes\\kits\\helmet_uk", 18, lods=[("TPS\\meshes\\kits\\helmet_uk_lod2", 40)])
    model("pack", "TPS\\meshes\\kits\\pack", 9, lod=120)
    model("pouch", "TPS\\meshes\\kits\\pouch", 1)
    model("pouch_far", "TPS\\meshes\\kits\\pouch", 38)
    xml.append("  </models>\n  <models lod=\"300\">\n")
    model("shovel", "TPS\\meshes\\kits\\shovel", 8, default=300, lods=[("TPS\\meshes\\kits\\shovel_lod2", None)])
    model("cap", "TPS\\meshes\\kits\\cap", None, default=300)
    xml.append("  </models>\n")

    def entry(table, element, key, child, known, name, first, more=()):
        """An object, kit or trooper entry: its first reference as an attribute, more as children;
        names not defined (yet) are left out."""
        xml.append("  <%s %s=\"%s\" %s=\"%s\">%s</%s>\n" % (
            element, key, name, child, first, "".join("<%s name=\"%s\"/>" % (child, m) for m in more), element))
        table[name] = [m for m in [first] + list(more) if m in known]

    def obj(name, first, more=()):
        entry(objects, "object", "name", "model", models, name, first, more)

    obj("head", "helmet_uk", ["cap", "beret"])
    obj("back", "pack")
    obj("belt", "pouch", ["pouch_far", "shovel"])
    obj("nothing", "beret")
    # Defined again after the objects that name it: they see its new bone and files.
    xml.append("  <group><model name=\"pack\" path=\"TPS\\meshes\\kits\\pack2\" attach=\"10\"/></group>\n")
    models["pack"] = {"attach": 10, "files": [["TPS\\meshes\\kits\\pack2", 300]]}
    files.add("TPS\\meshes\\kits\\pack2")

    def kit(name, first, more=()):
        entry(kit_table, "kit", "name", "object", objects, name, first, more)

    kit("rifleman", "head", ["back", "belt"])
    kit("light", "head")
    kit("bare", "nothing", ["ghost"])
    kit("UsV13", "belt")

    def trooper(ident, first, more=()):
        entry(troopers, "trooper", "id", "kit", kit_table, ident, first, more)

    trooper("UkV06", "rifleman", ["light", "bare"])
    trooper("DeV06", "light")
    trooper("FrV06", "missing", ["missing2"])
    xml.append("</kits>\n")
    put(out, os.path.join(FOLDER, "kits.xml"), "".join(xml))
    return {"models": models, "objects": objects, "kits": kit_table, "troopers": troopers}, files


def blend_text(rng):
    lines = ["# blend\n", "version 2\n", "type %d %g %g\n" % (rng.randrange(3), rng.randrange(4), rng.randrange(4)),
             "anim %s.TSL 1\n" % ANIMATION, "3 0.5\n", "end\n"]
    return "".join(lines)


def posture_text(animation):
    return "# held posture\nversion 2\ntype 0 0 0\nanim %s.TSL 1\nend\n" % animation


def blends(rng, out):
    """The blend files by type and by weapon with the (key, file name) entries a reader must hold."""
    table = {}
    names = set()

    def key(pose, move, weapon, point, specific):
        return point | weapon << 4 | move << 11 | pose << 15 | specific << 18

    def add(pose, move, word, point):
        def built(w):  # the name a probe builds, which the blend keeps
            return "%s_%s_%s_%s.txt" % (POSES[pose], MOVES[move], w, POINTS[point])
        names.add(built(word))
        if word in TYPES:
            table[key(pose, move, TYPES.index(word), point, 0)] = built(word)
        # Every weapon of that short name (some share one) gets the file, found in any case.
        for wid, short in enumerate(SHORT):
            if short.lower() == word.lower():
                table[key(pose, move, wid, point, 1)] = built(short)

    add(0, 3, "rifle", 1)     # stand, forward, rifle, ready
    add(0, 3, "any", 1)
    add(4, 13, "garand", 13)  # weapon 41
    add(1, 2, "knife", 6)     # weapons 15 and 16
    add(2, 0, "sten", 0)      # weapon 54, "Sten" in the table
    while len(names) < 40:
        pose, move, point = rng.randrange(5), rng.randrange(14), rng.randrange(14)
        word = TYPES[rng.randrange(15)] if rng.random() < 0.5 else SHORT[rng.randrange(1, 65)]
        add(pose, move, word, point)
    random_names = set(names)
    held = {}
    for pose, animation in POSTURE_BLENDS:
        for word in ("rifle", "any"):
            for point in (0, 1, 2):
                add(pose, 0, word, point)
                held["%s_%s_%s_%s.txt" % (POSES[pose], MOVES[0], word, POINTS[point])] = animation
    for name in sorted(random_names):
        put(out, os.path.join("tslData", "TPS", "blends", name), blend_text(rng))
    for name, animation in sorted(held.items()):
        put(out, os.path.join("tslData", "TPS", "blends", name), posture_text(animation))
    # Names the probe never builds: another extension, a fifth word.
    put(out, os.path.join("tslData", "TPS", "blends", "stand_forward_smg_ready.txt.bak"), blend_text(rng))
    put(out, os.path.join("tslData", "TPS", "blends", "stand_forward_smg_ready_x.txt"), blend_text(rng))
    for name in TWITCHES + SPECIAL_BLENDS:
        put(out, os.path.join("tslData", *name.split("/")), blend_text(rng))
    return sorted([k, v] for k, v in table.items())


# The dropped weapons' bodies: each type's default entry (weapon 0) and one weapon of its own. A
# long arm is a stock and a barrel laid along the model's x axis; without a set no weapon drops.
COLLIDERS = """<?xml version="1.0"?>
<colliders>
 <model type="0" weapon="0" damp="true">
  <capsule mass="6.5" length="0.62" diameter="0.07"><rotate x="0" y="1" z="0" w="1"/><offset x="-0.15" y="0" z="0"/></capsule>
  <capsule mass="2.5" length="0.55" diameter="0.03"><rotate x="0" y="1" z="0" w="1"/><offset x="0.40" y="0" z="0.02"/></capsule>
  <link bone="Bip01 R Hand" chance="0.8" duration="1500"/>
 </model>
 <model type="1" weapon="0" damp="true">
  <capsule mass="9" length="0.8" diameter="0.08"><rotate x="0" y="1" z="0" w="1"/></capsule>
 </model>
 <model type="2" weapon="0">
  <capsule mass="2.4" length="0.2" diameter="0.05"><rotate x="0" y="1" z="0" w="1"/></capsule>
 </model>
 <model type="8" weapon="0" damp="true">
  <capsule mass="22" length="1.15" diameter="0.1"><rotate x="0" y="1" z="0" w="1"/></capsule>
 </model>
 <model type="0" weapon="5">
  <capsule mass="6" length="0.6" diameter="0.07"><rotate x="0" y="1" z="0" w="1"/><offset x="-0.15" y="0" z="0"/></capsule>
  <capsule mass="3" length="0.5" diameter="0.03"><rotate x="0" y="1" z="0" w="1"/><offset x="0.38" y="0" z="0.02"/></capsule>
 </model>
</colliders>
"""


def write(out, rng=None):
    rng = rng or random.Random(131)
    timing, bad = timings(rng, out)
    surface = surfaces(rng, out)
    kit_tables, kit_files = kits(out)
    table = blends(rng, out)
    models = tsl_writer.infantry_files(SOLDIER_MODELS, ["TPS/meshes/" + p for p in WEAPON_MODELS],
                                       sorted(p.replace("\\", "/") for p in kit_files), ANIMATION,
                                       POSTURE_ANIMATIONS)
    for relative, data in models.items():
        put(out, os.path.join("tslData", *relative.split("/")), data)
    put(out, os.path.join("tslData", "TPS", "meshes", "colliders.xml"), COLLIDERS)
    hits = [0] * 60
    for i, name in enumerate(tsl_writer.infantry_bones()):
        hits[i] = hit_class(name)
    return {"timings": timing, "badBoneLocs": bad, "hitLocations": hits, "surfaces": surface, "kits": kit_tables,
            "blends": table, "twitchCounts": [3, 1, 3, 0, 1]}


if __name__ == "__main__":
    import json
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    print(json.dumps(write(sys.argv[1]), indent=1, sort_keys=True))
