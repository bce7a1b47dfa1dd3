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
    for note in expected["convDistNotes"]:
        if "Data file %s is still using old convDistN" % note not in run.stderr:
            print("no sight-range note for", note)
            status = 1
    if "Unknown hash: 'plantedUnknownKey'" not in run.stderr:
        print("the planted unknown key was not logged")
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
