#!/usr/bin/env python3
"""Squad records and squad list entries, packed and unpacked from their layouts (gamehost.py).

  squadcodec.py pack record|entry key=value ...   prints the packed bits as hex and their count
  squadcodec.py unpack record|entry HEX           prints the fields as key=value words, or
                                                  "ERROR ..." for bits that end inside a field
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gamehost import (BitReader, BitWriter, fields, read_squad_list_entry, read_squad_record,  # noqa: E402
                      squad_list_entry, squad_record)


def main(argv):
    if len(argv) < 3 or argv[0] not in ("pack", "unpack") or argv[1] not in ("record", "entry"):
        print(__doc__, file=sys.stderr)
        return 2
    if argv[0] == "pack":
        w = BitWriter()
        (squad_record if argv[1] == "record" else squad_list_entry)(w, fields(argv[2:]))
        print("%s %d" % (w.data().hex(), w.count))
        return 0
    r = BitReader(bytes.fromhex(argv[2]))
    try:
        words = (read_squad_record if argv[1] == "record" else read_squad_list_entry)(r)
    except ValueError as e:
        print("ERROR %s" % e)
        return 0
    print(" ".join(words + ["bits=%d" % r.pos]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
