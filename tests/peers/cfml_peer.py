#!/usr/bin/env python3
"""Control-set (.cfml) and calibration (.calib) files, written from the file formats alone.

  cfml_peer.py check FILE   checks a control set's layout (header lines, tab depth, attribute
                            order, number formats) and prints one line per binding:
                            function|element|attr=value,...|text|child texts joined by '+'
  cfml_peer.py gen DIR      writes sample.cfml and sample.calib as another writer would.
"""
import re
import sys
import xml.etree.ElementTree as ET

CONTROLS = {"key", "mousebutton", "joybutton"}
GROUPS = {"combo", "keydelta", "keyabsolute"}
AXES = {"joyaxis", "mouseaxis"}
ORDER = {
    "keydelta": ["value", "per", "edit", "index"],
    "keyabsolute": ["value", "onrelease", "edit", "index"],
}
DEFAULT_ORDER = ["stick", "edit", "index", "halfaxis", "invert", "emulatejoystick"]
NUMBER = re.compile(r"^-?\d+\.\d\d$")


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def check(path):
    raw = open(path, "rb").read()
    try:
        raw.decode("ascii")
    except UnicodeDecodeError:
        fail("not plain ASCII")
    lines = raw.decode("ascii").split("\n")
    if lines[0] != "<?xml version='1.0'?>":
        fail("line 1: %r" % lines[0])
    if lines[1] != '<!DOCTYPE controlset SYSTEM "cfml.dtd">':
        fail("line 2: %r" % lines[1])
    stack = []
    for n, line in enumerate(lines[2:], 3):
        if not line.strip():
            continue
        tabs = len(line) - len(line.lstrip("\t"))
        body = line[tabs:]
        m = re.match(r"<(/?)([a-z]+)((?:\s+[a-z]+=\"[^\"]*\")*)\s*(/?)>", body)
        if not m:
            fail("line %d: %r" % (n, line))
        closing, name, attrs, empty = m.groups()
        if closing:
            if not stack or stack[-1] != name:
                fail("line %d: unbalanced %s" % (n, name))
            stack.pop()
            if tabs != len(stack):
                fail("line %d: closing depth %d" % (n, tabs))
            continue
        if tabs != len(stack):
            fail("line %d: depth %d, expected %d" % (n, tabs, len(stack)))
        want = {"controlset": 0, "control": 1}.get(name)
        if want is None:
            want = 3 if stack and stack[-1] in GROUPS else 2
        if tabs != want:
            fail("line %d: %s at depth %d" % (n, name, tabs))
        names = re.findall(r"([a-z]+)=", attrs)
        order = ORDER.get(name, DEFAULT_ORDER)
        if name not in ("controlset", "control"):
            pos = [order.index(a) if a in order else -1 for a in names]
            if -1 in pos or pos != sorted(pos):
                fail("line %d: attribute order %s" % (n, names))
        for a, v in re.findall(r"([a-z]+)=\"([^\"]*)\"", attrs):
            if a in ("value", "onrelease") and not NUMBER.match(v):
                fail("line %d: number %r" % (n, v))
            if a == "index" and not v.isdigit():
                fail("line %d: index %r" % (n, v))
        rest = body[m.end():]
        if not empty and not rest.endswith("</%s>" % name):
            stack.append(name)
    if stack:
        fail("unclosed %s" % stack)

    root = ET.fromstring(raw)
    if root.tag != "controlset" or root.attrib != {"version": "1.1.0", "language": "english", "keyboard": "us"}:
        fail("root %s %s" % (root.tag, root.attrib))
    for control in root:
        function = control.attrib.get("function", "")
        for b in control:
            attrs = ",".join("%s=%s" % kv for kv in sorted(b.attrib.items()))
            children = "+".join((c.tag + ":" + (c.text or "")) for c in b)
            print("%s|%s|%s|%s|%s" % (function, b.tag, attrs, (b.text or "").strip(), children))


def gen(folder):
    # Names in other spellings, references and CDATA: what any XML writer may produce.
    with open(folder + "/sample.cfml", "w", encoding="ascii") as f:
        f.write('<?xml version="1.0" encoding="US-ASCII"?>\n')
        f.write('<!DOCTYPE controlset SYSTEM "cfml.dtd">\n')
        f.write('<ControlSet Version="1.1.0" language="english" keyboard="us">\n')
        f.write('  <control function="FP Forward"><KEY>&#x61;</KEY></control>\n')
        f.write('  <control><function>fpbackward</function><Combo Index="7"><key><![CDATA[Left Shift]]></key>'
                '<key>s</key></Combo></control>\n')
        f.write('  <control function="fpcrouch"><keydelta value="%.2f" per="sec" edit="0"><key>c</key></keydelta>'
                '</control>\n' % (-12.5))
        f.write('  <control function="fpprone"><keyabsolute value="%.2f" onrelease="%.2f" index="2">'
                '<joybutton stick="2">POV3sw</joybutton></keyabsolute></control>\n' % (75.0, 0.0))
        f.write('  <control function="fpwalk"><joyaxis stick="4" halfaxis="+" invert="1">rz</joyaxis>'
                '<mouseaxis emulatejoystick="1">y</mouseaxis><mousebutton>wheeldown</mousebutton></control>\n')
        f.write('  <control function="no such &amp; function"><key>a</key></control>\n')
        f.write('</ControlSet>\n')
    with open(folder + "/sample.calib", "w", encoding="ascii") as f:
        f.write("# written by hand\n")
        f.write("%s,%f,%f\n" % (hex(0x80000000), 1.75, 0.5))
        f.write("%d,%f,%f,%f,%f\n" % (0x81000003, 0.1, 0.3, 0.7, 0.95))
        f.write("0X80000001 , %f , %f\n" % (1.25, 0.6))
        f.write("\n0,9\n")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        check(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "gen":
        gen(sys.argv[2])
    else:
        print(__doc__)
        sys.exit(2)
