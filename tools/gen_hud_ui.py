#!/usr/bin/env python3
"""The HUD views' sample images, for tests and for data/sample/ui:

  ui/uidata/chat/commrank.bmp + .uv   eight rank badges in a row (1 to 8 bars), 32x32 each
  ui/uidata/map/mapkey.bmp + .uv      four map-key symbols (square, circle, triangle, cross)
  ui/textures/compass.bmp             a compass rose: a red north needle on a grey ring
  ui/textures/hudarrow.bmp            a white arrow pointing up (the off-screen target arrow)
  ui/textures/hudtarget.bmp           a green target ring
  ui/xml/hudpage.uixml                a HUD page with one of each view
  ui/xml/hud.uixml                    the in-game HUD: readout, game information and voice panels
  ui/xml/scenarios/hud.uixml          the HUD of a scenario (the same panels)
  ui/xml/tehud.uixml                  the team information view
  ui/xml/widgets/hud/<kind>.uixml     the waypoint labels (origin, target, rally, attack, bomb,
                                      scenario, leader) with updateHUDObjectName/updateHUDObject

Magenta is the colour key (transparent). Usage: gen_hud_ui.py <folder>
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_map_ui import bmp  # noqa: E402  (the same 24-bit BMP writer)

KEY = (255, 0, 255)
WHITE = (255, 255, 255)
RED = (230, 20, 20)
GREEN = (0, 200, 0)
GREY = (140, 140, 140)
GOLD = (230, 190, 40)


def ranks(x, y):
    badge, lx = divmod(x, 32)
    bars = badge + 1
    if 4 <= lx < 28 and 2 <= y < 30:
        row = (y - 2) // 3
        return GOLD if row < bars and (y - 2) % 3 != 2 else KEY
    return KEY


def mapkey(x, y):
    sym, lx = divmod(x, 32)
    cx, cy = lx - 15.5, y - 15.5
    inside = [abs(cx) < 11 and abs(cy) < 11,
              math.hypot(cx, cy) < 12,
              cy > -11 and abs(cx) < (11 - cy) / 2,
              abs(abs(cx) - abs(cy)) < 3 and abs(cx) < 12][sym]
    return WHITE if inside else KEY


def compass(x, y, size=64):
    cx, cy = x + 0.5 - size / 2, y + 0.5 - size / 2
    d = math.hypot(cx, cy)
    if cy > 0 and abs(cx) < 3 and cy < size / 2 - 6:
        return RED
    return GREY if size / 2 - 5 <= d <= size / 2 - 1 else KEY


def arrow(x, y, size=32):
    half = (size - y) / 2.2
    return WHITE if abs(x + 0.5 - size / 2) <= half or (y < size // 3 and abs(x + 0.5 - size / 2) < size / 6) else KEY


def target(x, y, size=32):
    d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
    return GREEN if size / 2 - 4 <= d <= size / 2 - 1 else KEY


def strip(count):
    # One "u0 v0 u1 v1" line per icon of a horizontal strip.
    return "".join("%g 0 %g 1\n" % (i / count, (i + 1) / count) for i in range(count))


PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<view id="hudpage" x="0" y="0" width="1024" height="768">
  <rankicon id="hudrank" x="10" y="10" width="32" height="32" rank="3"/>
  <mapkeyicon id="hudkey" x="50" y="10" width="32" height="32" icon="1"/>
  <imageuv id="hudimage" x="90" y="10" width="32" height="32" src="ui/textures/hudtarget.bmp" u1="0" v1="0" u2="1" v2="1"/>
  <compass id="hudcompass" x="130" y="10" width="64" height="64" src="ui/textures/compass.bmp"/>
  <target id="hudwaypoint" x="0" y="0" width="1024" height="768" asrc="ui/textures/hudarrow.bmp" tsrc="ui/textures/hudtarget.bmp"/>
  <movie id="hudmovie" x="200" y="10" width="64" height="48" src="intro.bik"/>
</view>
"""


# The HUD's text panels: the readout low on the left, the game information top right, the voice
# panel low on the right. Each grows away from the screen edge it sits at.
HUD = """<?xml version="1.0" encoding="UTF-8"?>
<view id="%(id)s" x="0" y="0" width="1024" height="768">
  <readout id="hudreadout" x="8" y="120" width="420" height="40"
           style="background-color: #00000066; border-width: 6; border-height: 4"/>
  <gameinfo id="hudgameinfo" x="800" y="680" width="216" height="80"
            style="background-color: #00000066; border-width: 6; border-height: 4"/>
  <voicecomms id="hudvoicecomms" x="800" y="40" width="216" height="120"
              style="background-color: #00000066; border-width: 6; border-height: 4"/>
</view>
"""

TEHUD = """<?xml version="1.0" encoding="UTF-8"?>
<view id="tehud" x="0" y="0" width="1024" height="768">
  <caption id="teinfo" x="400" y="700" width="224" height="24" value="Team" style="color: #ffffff"/>
</view>
"""

# A waypoint label: the target view projects the point; its first child is the label, whose
# caption the script fills. The key arrives as a string argument, never as script text.
LABEL = """<?xml version="1.0" encoding="UTF-8"?>
<target id="wp_%(kind)s" x="0" y="0" width="1024" height="768">
  <script>
    var objectName = "";
    var lastUpdate = "";
    function updateHUDObjectName(name) {
      objectName = name;
      document.findview("wplabel_%(kind)s").text = "%(kind)s" + name;
    }
    function updateHUDObject(edge, distance, opacity, hudMode, missionPoints, otherPoints) {
      lastUpdate = edge + "," + distance + "," + opacity + "," + hudMode + "," + missionPoints + "," + otherPoints;
      var label = document.findview("wplabel_%(kind)s");
      label.text = "%(kind)s" + objectName + (distance &gt;= 0 ? " " + distance + "m" : "");
    }
  </script>
  <view id="wpbox_%(kind)s" x="0" y="0" width="120" height="20">
    <caption id="wplabel_%(kind)s" x="0" y="0" width="120" height="20" value="" style="color: #ffffff"/>
  </view>
</target>
"""

LABEL_KINDS = ("origin", "target", "rally", "attack", "bomb", "scenario", "leader")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    files = {
        "ui/uidata/chat/commrank.bmp": bmp(256, 32, ranks),
        "ui/uidata/chat/commrank.uv": strip(8).encode(),
        "ui/uidata/map/mapkey.bmp": bmp(128, 32, mapkey),
        "ui/uidata/map/mapkey.uv": strip(4).encode(),
        "ui/textures/compass.bmp": bmp(64, 64, compass),
        "ui/textures/hudarrow.bmp": bmp(32, 32, arrow),
        "ui/textures/hudtarget.bmp": bmp(32, 32, target),
        "ui/xml/hudpage.uixml": PAGE.encode(),
        "ui/xml/hud.uixml": (HUD % {"id": "hud"}).encode(),
        "ui/xml/scenarios/hud.uixml": (HUD % {"id": "scenariohud"}).encode(),
        "ui/xml/tehud.uixml": TEHUD.encode(),
    }
    for kind in LABEL_KINDS:
        files["ui/xml/widgets/hud/%s.uixml" % kind] = (LABEL % {"kind": kind}).encode()
    for name, data in files.items():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
