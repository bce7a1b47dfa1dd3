#!/usr/bin/env python3
"""fpdata_check.py GENERATOR DUMP WORKDIR: generates a sample infantry set, loads it with
fpdata_dump and compares the two (numbers as numbers, so 1 and 1.0 are one value)."""
import json
import os
import shutil
import subprocess
import sys


def main(argv):
    gen, dump, work = argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    expected_path = os.path.join(work, "expected.json")
    subprocess.run([sys.executable, gen, os.path.join(work, "data"), "--json", expected_path], check=True)
    run = subprocess.run([dump, os.path.join(work, "data")], capture_output=True, text=True)
    if run.returncode:
        print(run.stderr[-4000:])
        return 1
    loaded = json.loads(run.stdout)
    expected = json.load(open(expected_path))
    status = 0
    for part in ("weapons", "tuning", "loadouts", "adjust"):
        if loaded[part] != expected[part]:
            status = 1
            a, b = loaded[part], expected[part]
            items = range(len(a)) if isinstance(a, list) else sorted(set(a) | set(b))
            for i in items:
                x = a[i] if isinstance(a, list) else a.get(i)
                y = b[i] if isinstance(b, list) else b.get(i)
                if x != y:
                    if isinstance(x, dict) and isinstance(y, dict):
                        diff = {k: (x.get(k), y.get(k)) for k in set(x) | set(y) if x.get(k) != y.get(k)}
                        print("%s[%s] differs (loaded, expected): %s" % (part, i, diff))
                    else:
                        print("%s[%s]: loaded %r, expected %r" % (part, i, x, y))
    tps, want = loaded["tps"], dict(expected["tps"])
    want["specials"] = {"paraDeath": "death_para.txt", "basePose": "idle.txt", "interfacePose": "relaxed.txt",
                        "faces": True}
    # The weapon table: the kind of every weapon record but the first.
    want["weaponTable"] = {str(i): [w["weaponType"], w["tpsTurnLeft"], w["tpsTurnRight"]]
                           for i, w in enumerate(expected["weapons"]) if i}
    if len(tps["surfaces"]) != len(want["surfaces"]):
        status = 1
        print("tps surfaces: %d loaded, %d expected" % (len(tps["surfaces"]), len(want["surfaces"])))
    for part in ("timings", "hitLocations", "kits", "blends", "weaponTable", "twitchCounts", "specials"):
        if tps[part] != want[part]:
            status = 1
            print("tps %s: loaded %s\n  expected %s" % (part, json.dumps(tps[part], sort_keys=True)[:3000],
                                                       json.dumps(want[part], sort_keys=True)[:3000]))
    for i, (a, b) in enumerate(zip(tps["surfaces"], want["surfaces"])):
        if a != b:
            status = 1
            print("tps surface %d: loaded %s\n  expected %s" % (i, json.dumps(a, sort_keys=True),
                                                                json.dumps(b, sort_keys=True)))
    lines = [("Bad data passed to fpTPSDataReadHitLocation .. >%s<" % v, "bad-data line for boneLoc " + v)
             for v in expected["tps"]["badBoneLocs"]]
    lines += [("Data file %s is still using old convDistN" % n, "sight-range note for " + n)
              for n in expected["convDistNotes"]]
    lines += [("Blend type bits used = 20", "key width line"),
              ("Unknown hash: 'plantedUnknownKey'", "line of the planted unknown key")]
    for text, what in lines:
        if text not in run.stderr:
            print("no", what)
            status = 1
    # As the client reads them: a soldier standing, kneeling or lying, whatever he does in it, has
    # his eye at a man's height (his rounds leave from there) and his drawn body on the ground.
    answers = {(p, m, w): v for p, m, w, v in loaded["adjust"]["answers"]}
    for pose, low, high in ((0, 1.4, 1.8), (1, 0.8, 1.3), (2, 0.2, 0.6)):
        for move in range(-1, 14):
            eye, body = answers[(pose, move, 0)], answers[(pose, move, 1)]
            if not low <= eye <= high or body != 0:
                print("pose %d move %d: eye %.3f m (%.1f to %.1f), body offset %.3f m" % (pose, move, eye, low, high,
                                                                                        body))
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
