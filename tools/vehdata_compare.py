#!/usr/bin/env python3
"""vehdata_compare.py EXPECTED LOADED: equal JSON trees (numbers compared by value); prints the first
differences and exits 1 when they differ."""
import json
import sys


def diff(a, b, path, out):
    if isinstance(a, dict) and isinstance(b, dict):
        for k in sorted(set(a) | set(b)):
            if k not in a or k not in b:
                out.append("%s/%s: only in %s" % (path, k, "expected" if k in a else "loaded"))
            else:
                diff(a[k], b[k], "%s/%s" % (path, k), out)
    elif isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            out.append("%s: length %d != %d" % (path, len(a), len(b)))
        for i, (x, y) in enumerate(zip(a, b)):
            diff(x, y, "%s[%d]" % (path, i), out)
    elif a != b or (isinstance(a, bool) != isinstance(b, bool)):
        out.append("%s: expected %r, loaded %r" % (path, a, b))


def main():
    with open(sys.argv[1]) as f:
        expected = json.load(f)
    with open(sys.argv[2]) as f:
        loaded = json.load(f)
    out = []
    diff(expected, loaded, "", out)
    for line in out[:40]:
        print(line)
    return 1 if out else 0


if __name__ == "__main__":
    sys.exit(main())
