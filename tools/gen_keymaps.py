#!/usr/bin/env python3
"""Writes the sample key-map presets: "cfml/presets.xml" and the default control sets it names.

    gen_keymaps.py OUT_DIR      writes OUT_DIR/cfml/presets.xml and OUT_DIR/cfml/*.cfml
    gen_keymaps.py --list       prints function|key of every binding, per preset file

Written from the file formats alone, never from the client's readers:
  presets.xml: <presets> holding one <category name="GROUP"> per key-map group, each holding
    <preset path="FILE" name="NAME" ez="LEVEL" requires="keyboard|mouse|joystick"/> rows in the
    order the client tries them; FILE is relative to the "cfml" folder.
  control sets: <?xml version='1.0'?>, <!DOCTYPE controlset SYSTEM "cfml.dtd">, a <controlset
    version="1.1.0" language="english" keyboard="us"> root, one <control function="NAME"> per
    function, each holding its controls (<key>, <mousebutton>, <joybutton stick="N">, <joyaxis
    stick="N">, <mouseaxis>) with the control's English name as text (mouse
    and joystick buttons by number, sticks from 1); a key that moves an axis sits inside a
    <keydelta value="RATE%" per="keypress|sec"> (steps) or <keyabsolute value="POS%"
    onrelease="POS%"> (a position while held, another on release) element; one tab per depth level.
"""
import os
import sys

GROUPS = ["general", "views", "air", "tank", "truck", "atgun", "infantry", "sea", "ez"]

# The keyboard presets' bindings: (function, element, control text, attributes). F1 to F6 are
# the chat's channel keys in the game world (each also opens the typing field), so no game
# function is bound to them.
GENERAL = [
    ("showingamemap", "key", "m"),
    ("mapin", "key", "numpadadd"),
    ("mapout", "key", "numpadsubtract"),
    ("exitvehicle", "key", "e"),
    ("guicursor", "key", "tab"),
    ("showstats", "key", "f11"),
    ("changehudmode", "key", "h"),
    ("screenshot", "key", "f12"),
    ("ivctransmitchat", "key", "t"),
    ("ivctransmitradio", "key", "y"),
    ("ivctransmitcycle", "key", "u"),
    ("ivctoggleactive", "key", "pause"),
]
# Keypad 5, amid the look keys, hands the mouse from the aim to the look and back.
VIEWS = [
    ("togglemouselook", "key", "numpadfive"),
    ("toggleinternalexternalviews", "key", "f7"),
    ("mouselookx", "mouseaxis", "x"),
    ("mouselooky", "mouseaxis", "y"),
    ("changefov", "mousebutton", "wheelup"),
    ("lookviewone", "key", "numpadeight"),
    ("lookviewtwo", "key", "numpadtwo"),
    ("gunsightview", "key", "f8"),
    ("instrumentview", "key", "f10"),
]
# Every armed vehicle group: the two triggers, reloads and the crew positions.
ARMED = [
    ("primarytrigger", "key", "space"),
    ("primarytrigger", "mousebutton", "1"),
    ("secondarytrigger", "key", "leftcontrol"),
    ("secondarytrigger", "mousebutton", "2"),
    ("cycleammo", "key", "r"),
    ("engstart", "key", "i"),
    ("positionone", "key", "one"),
    ("positiontwo", "key", "two"),
    ("positionthree", "key", "three"),
]


def held(position, release, index=0):
    """A key that holds an axis at position (percent of its travel) and lets it go to release."""
    return {"value": "%.2f" % position, "onrelease": "%.2f" % release, "index": str(index)}


def step(rate, index):
    """A key that steps an axis by rate (percent of its range) at each press."""
    return {"value": "%.2f" % rate, "per": "keypress", "index": str(index)}


# Keys on axes follow the key mapper's choice: keys that set end positions on the pedals, levers
# and steering (the second key at index 10; the self-centring ones spring back on release), and
# stepping keys on the throttle (indexes 2 and 3) and fine stepping keys on the trims (0 and 1).
DRIVE = [
    ("gas", "keyabsolute", "w", held(100, 0)),
    ("bothbrake", "keyabsolute", "s", held(100, 0)),
]
TRACKS = [
    ("lefttrackclutch", "keyabsolute", "a", held(100, 0)),
    ("righttrackclutch", "keyabsolute", "d", held(100, 0)),
]
WHEELS = [
    ("steering", "keyabsolute", "a", held(0, 50)),
    ("steering", "keyabsolute", "d", held(100, 50, 10)),
]
GROUND = ARMED + [
    ("shiftup", "key", "pageup"),
    ("shiftdown", "key", "pagedown"),
    ("reverse", "key", "backspace"),
    ("gunsightrangeinc", "key", "home"),
    ("gunsightrangedec", "key", "end"),
    ("turretraverse", "mouseaxis", "x"),
    ("turretelevate", "mouseaxis", "y"),
]
# The tank's crew opens and shuts the hatch.
TANK = GROUND + DRIVE + TRACKS + [("hatchcontrol", "key", "c")]
TRUCK = GROUND + DRIVE + WHEELS
# The stick keys hold the stick over while pressed and centre it on release.
AIR = ARMED + [
    ("throttle", "keydelta", "equals", step(10, 2)),
    ("throttle", "keydelta", "minus", step(-10, 3)),
    ("elevator", "keyabsolute", "up", held(0, 50)),
    ("elevator", "keyabsolute", "down", held(100, 50, 10)),
    ("aileron", "keyabsolute", "left", held(0, 50)),
    ("aileron", "keyabsolute", "right", held(100, 50, 10)),
    ("rudder", "keyabsolute", "z", held(0, 50)),
    ("rudder", "keyabsolute", "x", held(100, 50, 10)),
    ("gearhandle", "key", "g"),
    ("flapcontrol", "keyabsolute", "f", {"value": "100.00", "index": "0"}),
    ("flapcontrol", "keyabsolute", "v", {"value": "0.00", "index": "10"}),
    # The trims step finely at each press, a hundredth of their travel, and stay where they are put,
    # so a pilot can fly slow on the approach without holding the stick back: the home and end
    # keys trim the nose down and up, the keys either side of them trim the rudder (insert,
    # page up) and the ailerons (delete, page down) left and right.
    ("elevtrim", "keydelta", "home", step(-1, 0)),
    ("elevtrim", "keydelta", "end", step(1, 1)),
    ("ruddertrim", "keydelta", "insert", step(-1, 0)),
    ("ruddertrim", "keydelta", "pageup", step(1, 1)),
    ("ailerontrim", "keydelta", "delete", step(-1, 0)),
    ("ailerontrim", "keydelta", "pagedown", step(1, 1)),
    # The wheel brakes, to stop after landing.
    ("bothbrake", "keyabsolute", "b", held(100, 0)),
    ("togglewep", "key", "w"),
    ("jettison", "key", "j"),
    ("bombbaydoor", "key", "o"),
]
AIR_JOYSTICK = [
    ("primarytrigger", "joybutton", "1", {"stick": "1"}),
    ("secondarytrigger", "joybutton", "2", {"stick": "1"}),
    ("elevator", "joyaxis", "y", {"stick": "1"}),
    ("aileron", "joyaxis", "x", {"stick": "1"}),
    ("rudder", "joyaxis", "rz", {"stick": "1"}),
    ("throttle", "joyaxis", "slider1", {"stick": "1", "invert": "1"}),
] + AIR
# The crew push the gun while the keys are held.
ATGUN = ARMED + [
    ("atgunleftright", "keyabsolute", "a", held(0, 50)),
    ("atgunleftright", "keyabsolute", "d", held(100, 50, 10)),
    ("atgunforwardbackwards", "keyabsolute", "w", held(100, 50)),
    ("atgunforwardbackwards", "keyabsolute", "s", held(0, 50, 10)),
    ("turretraverse", "mouseaxis", "x"),
    ("turretelevate", "mouseaxis", "y"),
    ("toggletowbar", "key", "k"),
]
INFANTRY = [
    ("fpforward", "key", "w"),
    ("fpbackward", "key", "s"),
    ("fpstrafeleft", "key", "a"),
    ("fpstraferight", "key", "d"),
    ("fpcrouch", "key", "c"),
    ("fpprone", "key", "z"),
    ("fpfast", "key", "leftshift"),
    ("fpfire", "mousebutton", "1"),
    ("fpgunsight", "mousebutton", "2"),
    ("fpreload", "key", "r"),
    ("fpnextweapon", "mousebutton", "wheelup"),
    ("fpprevweapon", "mousebutton", "wheeldown"),
    # The number keys take the weapon of their row: 1 the first.
    ("fpweapon0", "key", "one"),
    ("fpweapon1", "key", "two"),
    ("fpweapon2", "key", "three"),
    ("fpweapon3", "key", "four"),
    ("fptorsohorizontalaxis", "mouseaxis", "x"),
    ("fptorsoverticalaxis", "mouseaxis", "y"),
]
SEA = ARMED + [
    ("throttle", "keydelta", "w", step(10, 2)),
    ("throttle", "keydelta", "s", step(-10, 3)),
    ("steering", "mouseaxis", "x"),
    ("gunsightrangeinc", "key", "pageup"),
    ("gunsightrangedec", "key", "pagedown"),
]
EZ = [("primarytrigger", "key", "space"), ("showingamemap", "key", "m")]

# group -> [(preset name, file, requires, ez, bindings)] in the order tried.
PRESETS = {
    "general": [("keyboard", "default_general.cfml", "keyboard", 0, GENERAL)],
    "views": [("mouse", "default_views.cfml", "mouse", 0, VIEWS)],
    "air": [("joystick", "default_air_joystick.cfml", "joystick", 0, AIR_JOYSTICK),
            ("keyboard", "default_air.cfml", "keyboard", 0, AIR)],
    "tank": [("keyboard", "default_tank.cfml", "keyboard", 0, TANK)],
    "truck": [("keyboard", "default_truck.cfml", "keyboard", 0, TRUCK)],
    "atgun": [("keyboard", "default_atgun.cfml", "keyboard", 0, ATGUN)],
    "infantry": [("keyboard", "default_infantry.cfml", "keyboard", 0, INFANTRY)],
    "sea": [("keyboard", "default_sea.cfml", "keyboard", 0, SEA)],
    "ez": [("simple", "default_ez.cfml", "", 1, EZ)],
}


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def control_set(bindings):
    """The control set's text: one <control> per function, its controls in the order given."""
    lines = ["<?xml version='1.0'?>", '<!DOCTYPE controlset SYSTEM "cfml.dtd">',
             '<controlset version="1.1.0" language="english" keyboard="us">']
    order = []
    by_function = {}
    for row in bindings:
        function = row[0]
        if function not in by_function:
            by_function[function] = []
            order.append(function)
        by_function[function].append(row[1:])
    for function in order:
        lines.append('\t<control function="%s">' % escape(function))
        for control in by_function[function]:
            element, text = control[0], control[1]
            attrs = control[2] if len(control) > 2 else {}
            attr_text = "".join(' %s="%s"' % (k, escape(v)) for k, v in attrs.items())
            if element in ("keydelta", "keyabsolute"):
                lines.append("\t\t<%s%s>" % (element, attr_text))
                lines.append("\t\t\t<key>%s</key>" % escape(text))
                lines.append("\t\t</%s>" % element)
            else:
                lines.append("\t\t<%s%s>%s</%s>" % (element, attr_text, escape(text), element))
        lines.append("\t</control>")
    lines.append("</controlset>")
    return "\n".join(lines) + "\n"


def presets_xml():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<presets>"]
    for group in GROUPS:
        lines.append('  <category name="%s">' % group)
        for name, path, requires, ez, _ in PRESETS[group]:
            attrs = 'path="%s" name="%s" ez="%d"' % (path, name, ez)
            if requires:
                attrs += ' requires="%s"' % requires
            lines.append("    <preset %s/>" % attrs)
        lines.append("  </category>")
    lines.append("</presets>")
    return "\n".join(lines) + "\n"


def files():
    """(relative path, bytes) of every file written."""
    out = [("cfml/presets.xml", presets_xml().encode())]
    for group in GROUPS:
        for _, path, _, _, bindings in PRESETS[group]:
            out.append(("cfml/" + path, control_set(bindings).encode("ascii")))
    return out


def main(argv):
    if argv == ["--list"]:
        for group in GROUPS:
            for _, path, _, _, bindings in PRESETS[group]:
                for row in bindings:
                    print("%s|%s|%s" % (path, row[0], row[2]))
        return 0
    if len(argv) != 1 or argv[0].startswith("-"):
        sys.stderr.write(__doc__)
        return 2
    for rel, data in files():
        path = os.path.join(argv[0], rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
