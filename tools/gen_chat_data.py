#!/usr/bin/env python3
"""The chat's sample data, written from the file layouts with the standard library only.

    gen_chat_data.py write DIR    writes the files below into DIR (the committed data/sample/ui)
    gen_chat_data.py check DIR    exit status 1, naming each file, when DIR's copy differs

Files (paths inside the ui archive):
  ui/xml/chat.uixml                     the chat window: history list, typing field, say button,
                                        six channel icons and the height toggle of its script
  ui/uidata/chat/commicons3.bmp, .uv    the icon atlas: 64 icons of 16 x 16 pixels on a 128 x 128
                                        24-bit BMP, one "left top right bottom" line per icon
  languages/<language>/badwords.xml     a few filter rules (one "rule" element each)
  languages/<language>/ui.dtd           the chat's texts: everything after the marker line below
                                        is this generator's; the lines before it are kept
"""
import os
import struct
import sys

MARKER = "<!-- Chat texts: written by tools/gen_chat_data.py; edit the generator, not these lines. -->"

ICON = 16
ATLAS_SIDE = 8  # icons per row and per column
ATLAS = ICON * ATLAS_SIDE

PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE view SYSTEM "loc://ui.dtd">
<!-- The chat window in the lower left: the six channel icons, the history above the typing
     field and the say button; toggleChatHeight() doubles the history's height and back.
     The say action (Enter or a function key with nothing focused, or a click) puts the
     typing field into focus; Enter in the field sends its line; leaving the chat (Escape, a
     sent line) takes the focus away. Escape fires the say action after the chat was left:
     that one focuses nothing. -->
<view id="chat" x="8" y="8" width="496" height="184">
  <script>
    var tall = false;
    var left = false;
    function toggleChatHeight() {
      tall = !tall;
      var history = document.findview('chathistory');
      history.height = tall ? 296 : 148;
      document.height = tall ? 368 : 184;
    }
    function chatSay() {
      if (left)
        left = false;
      else {
        document.findview('chatmsg').focused = true;
        game.consoleprint("chat: typing");
      }
    }
    function chatSend() {
      var field = document.findview('chatmsg');
      var line = field.text;
      field.text = '';
      game.player.client.sendchatmessage(line);
      left = false;
    }
    game.onchatdeactivate = function () {
      document.findview('chatmsg').focused = false;
      left = true;
    };
  </script>
%(icons)s  <chat id="chathistory" x="0" y="36" width="496" height="148" style="color: #ffffff"/>
  <chatinput id="chatmsg" x="0" y="18" width="416" height="18" history="20" style="color: #ffffff"
             onenter="chatSend()"/>
  <button id="chatsay" x="420" y="18" width="76" height="18" label="&chat.say;" onclick="chatSay()"/>
</view>
"""

ICON_LINE = '  <chaticon id="chaticon%d" x="%d" y="0" width="16" height="16"/>\n'

# Rules: plain words, a class with a quantifier, and an alternation; the filter masks the
# literal texts they match, without regard to case.
BADWORDS = {
    "english": ["blast", "sh[a-z]+t", "dam(n|mit)"],
    "german": ["mist", "verdammt", "schei(ss|\u00df)e"],
}

# (key, English, German). Capture texts take the place as {1}; "loc.host.N" is kind N's prefix.
TEXTS = [
    ("chat.say", "Say", "Sagen"),
    ("chat.ratelimited", "Too many lines: wait a moment before sending again.",
     "Zu viele Zeilen: bitte kurz warten."),
    ("loc.ui.0", "Unknown capture report.", "Unbekannte Eroberungsmeldung."),
    ("loc.ui.258", "Commands:", "Befehle:"),
    ("loc.ui.click.join", "[click to join]", "[zum Beitreten klicken]"),
    ("loc.ui.125", "{1} has been captured.", "{1} wurde erobert."),
    ("loc.ui.126", "{1} has been acquired.", "{1} wurde \u00fcbernommen."),
    ("loc.ui.127", "{1} has been liberated.", "{1} wurde befreit."),
    ("loc.ui.128", "{1} has been lost again.", "{1} ging wieder verloren."),
    ("loc.ui.129", "The enemy has captured {1}.", "Der Feind hat {1} erobert."),
    ("loc.ui.130", "The enemy has acquired {1}.", "Der Feind hat {1} \u00fcbernommen."),
    ("loc.ui.131", "The enemy has liberated {1}.", "Der Feind hat {1} befreit."),
    ("loc.ui.132", "The enemy has lost {1} again.", "Der Feind hat {1} wieder verloren."),
    ("loc.ui.245", "{1} is contested.", "{1} ist umk\u00e4mpft."),
    ("loc.ui.246", "Ground forces move on {1}.", "Bodentruppen r\u00fccken auf {1} vor."),
    ("loc.ui.247", "Armour moves on {1}.", "Panzer r\u00fccken auf {1} vor."),
    ("loc.ui.248", "Air forces move on {1}.", "Luftstreitkr\u00e4fte greifen {1} an."),
    ("loc.ui.249", "Naval forces move on {1}.", "Seestreitkr\u00e4fte greifen {1} an."),
    ("loc.ui.519", "{1} has been withdrawn.", "{1} wurde zur\u00fcckgezogen."),
    ("loc.ui.602", "Your vehicle was ended by the server.", "Ihr Fahrzeug wurde vom Server beendet."),
    ("loc.host.2", "Alert", "Alarm"),
    ("loc.host.40", "Warning", "Warnung"),
    ("loc.host.49", "Server", "Server"),
    ("loc.host.197", "Allied", "Verb\u00fcndet"),
    ("loc.host.198", "Axis", "Achse"),
    ("loc.host.242", "Orders", "Befehle"),
    ("brigade.control.appointed", "{1} is now in charge of {2}.", "{1} f\u00fchrt jetzt {2}."),
    ("brigade.control.appointed.me", "You are now in charge of {1}.", "Sie f\u00fchren jetzt {1}."),
    ("chat.holdfall.req", "{2} asks whether {1} holds: {3}.", "{2} fragt, ob {1} h\u00e4lt: {3}."),
    ("chat.holdfall.report", "{1} reported.", "{1} gemeldet."),
    ("chat.holdfall.stand", "{1}: {2} for {3}.", "{1}: {2} seit {3}."),
    ("dotcom.help.help", ".help [command]: lists the commands, or explains one.",
     ".hilfe [Befehl]: listet die Befehle auf oder erkl\u00e4rt einen."),
    ("dotcom.who.help", ".who name: shows who a player is.", ".who Name: zeigt, wer ein Spieler ist."),
    ("dotcom.bug.help", ".bug text: sends a problem report.", ".bug Text: schickt einen Fehlerbericht."),
    ("dotcom.report.help", ".report text: sends a problem report.",
     ".report Text: schickt einen Fehlerbericht."),
    ("dotcom.time.help", ".time: prints the local time.", ".zeit: zeigt die Ortszeit."),
    # Localised command names: German only, so English lists the names as registered.
    ("dotcom.help", None, "hilfe"),
    ("dotcom.time", None, "zeit"),
]

LANGUAGES = ["english", "german"]

# Icons whose colour the channels pick (see the channel names of the chat icon element); the
# rest share one grey. Colours are (red, green, blue).
ICON_COLOURS = {
    9: (200, 60, 60), 10: (200, 120, 40), 11: (60, 160, 60), 12: (60, 120, 220), 13: (160, 160, 60),
    14: (150, 150, 150), 18: (120, 60, 200), 19: (60, 200, 200), 20: (220, 200, 40), 22: (240, 240, 240),
    48: (90, 90, 90),
}


def dtd_value(text):
    # "%" starts a parameter entity and "&" an entity reference inside an entity value.
    return text.replace("&", "&#38;#38;").replace("%", "&#37;").replace('"', "&#34;").replace("<", "&#60;")


def dtd_section(language):
    column = 1 if language == "english" else 2
    lines = [MARKER]
    for row in TEXTS:
        if row[column] is not None:
            lines.append('<!ENTITY %s "%s">' % (row[0], dtd_value(row[column])))
    return "\n".join(lines) + "\n"


def badwords(language):
    rules = "".join("  <rule>%s</rule>\n" % r for r in BADWORDS[language])
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<!-- Language filter rules, %s. -->\n<badwords>\n%s'
            "</badwords>\n" % (language, rules)).encode("utf-8")


def icon_pixel(index, x, y):
    # A filled square with a one-pixel dark frame and the icon's number in binary as a row of
    # light dots along its top, so each icon is told apart by eye and by pixel.
    if x == 0 or y == 0 or x == ICON - 1 or y == ICON - 1:
        return (16, 16, 16)
    if y == 2 and 2 <= x < 14 and x % 2 == 0 and (index >> ((x - 2) // 2)) & 1:
        return (255, 255, 255)
    return ICON_COLOURS.get(index, (110, 110, 110))


def atlas_bmp():
    row_bytes = ATLAS * 3  # 384: already a multiple of 4
    pixels = bytearray()
    for y in range(ATLAS - 1, -1, -1):  # rows bottom first
        for x in range(ATLAS):
            index = (y // ICON) * ATLAS_SIDE + x // ICON
            r, g, b = icon_pixel(index, x % ICON, y % ICON)
            pixels += bytes((b, g, r))
    assert len(pixels) == row_bytes * ATLAS
    info = struct.pack("<IiiHHIIiiII", 40, ATLAS, ATLAS, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + bytes(pixels)


def atlas_uv():
    lines = []
    for i in range(ATLAS_SIDE * ATLAS_SIDE):
        col, row = i % ATLAS_SIDE, i // ATLAS_SIDE
        lines.append("%g %g %g %g" % (col / ATLAS_SIDE, row / ATLAS_SIDE, (col + 1) / ATLAS_SIDE,
                                      (row + 1) / ATLAS_SIDE))
    return ("\n".join(lines) + "\n").encode("ascii")


def page():
    icons = "".join(ICON_LINE % (i + 1, i * 18) for i in range(6))
    return (PAGE % {"icons": icons}).encode("utf-8")


def with_section(existing, language):
    # Keeps what precedes the marker (the hand-written texts) and replaces the rest.
    head = existing.split(MARKER, 1)[0]
    if head and not head.endswith("\n"):
        head += "\n"
    return (head + dtd_section(language)).encode("utf-8")


def files(root):
    out = {
        "ui/xml/chat.uixml": page(),
        "ui/uidata/chat/commicons3.bmp": atlas_bmp(),
        "ui/uidata/chat/commicons3.uv": atlas_uv(),
    }
    for language in LANGUAGES:
        out["languages/%s/badwords.xml" % language] = badwords(language)
        dtd = os.path.join(root, "languages", language, "ui.dtd")
        existing = ""
        if os.path.exists(dtd):
            with open(dtd, encoding="utf-8") as f:
                existing = f.read()
        out["languages/%s/ui.dtd" % language] = with_section(existing, language)
    return out


def main(argv):
    if len(argv) != 3 or argv[1] not in ("write", "check"):
        sys.stderr.write(__doc__)
        return 2
    root = argv[2]
    wanted = files(root)
    if argv[1] == "write":
        for name, data in wanted.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        return 0
    differ = 0
    for name, data in wanted.items():
        path = os.path.join(root, name)
        try:
            with open(path, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if not same:
            print("differs from the generator: %s" % name)
            differ = 1
    return differ


if __name__ == "__main__":
    sys.exit(main(sys.argv))
