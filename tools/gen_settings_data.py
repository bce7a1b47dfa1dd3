#!/usr/bin/env python3
"""Fixtures of the settings program, written from the file formats alone (standard library only).

  install DIR            a fake install: a stub "VY7" program and data/loc/<language>/settings.dtd
  loc DIR                only the seven language files under DIR/loc
  document PATH KIND     a preferences document: full, foreign-root, big
  cfg PATH               an older "zararu.cfg"
  dtd PATH KIND          a language file: twice (one entity declared twice), external, bom
  compare BEFORE AFTER NAME=VALUE...
                         reads both documents with ElementTree: every element of BEFORE other than
                         the named ones is in AFTER with the same attributes (nested messages
                         whole), and each named one holds the value given; exit status 1 if not
  seeds DIR              fuzz seeds: DIR/settings_document, DIR/settings_cfg, DIR/settings_dtd
"""
import os
import stat
import sys
import xml.etree.ElementTree as ET

LANGUAGES = ["english", "italian", "french", "german", "spanish", "chinese", "russian"]

# Entity texts by language; the order of ENTITIES is the order written.
ENTITIES = [
    "settings.text.title", "settings.text.language", "settings.text.connection", "settings.text.video",
    "settings.text.videocard", "settings.text.resolution", "settings.text.sound", "settings.text.soundcard",
    "settings.button.save", "settings.button.cancel",
    "settings.language.english", "settings.language.italian", "settings.language.french",
    "settings.language.german", "settings.language.spanish", "settings.language.chinese",
    "settings.language.russian",
    "settings.net.usebest", "settings.net.useprimary", "settings.net.usesecondary",
    "settings.video.primary", "settings.sound.primary",
]

LANGUAGE_NAMES = ["English", "Italiano", "Fran\u00e7ais", "Deutsch", "Espa\u00f1ol", "\u4e2d\u6587",
                  "\u0420\u0443\u0441\u0441\u043a\u0438\u0439"]

TEXTS = {
    "english": ["Game Settings", "Language", "Connection", "Video", "Video Card", "Resolution", "Sound",
                "Sound Card", "Save", "Cancel"],
    "italian": ["Impostazioni", "Lingua", "Connessione", "Video", "Scheda video", "Risoluzione", "Audio",
                "Scheda audio", "Salva", "Annulla"],
    "french": ["Param\u00e8tres", "Langue", "Connexion", "Vid\u00e9o", "Carte vid\u00e9o", "R\u00e9solution",
               "Son", "Carte son", "Enregistrer", "Annuler"],
    "german": ["Einstellungen", "Sprache", "Verbindung", "Grafik", "Grafikkarte", "Aufl\u00f6sung", "Ton",
               "Soundkarte", "Speichern", "Abbrechen"],
    "spanish": ["Configuraci\u00f3n", "Idioma", "Conexi\u00f3n", "V\u00eddeo", "Tarjeta de v\u00eddeo",
                "Resoluci\u00f3n", "Sonido", "Tarjeta de sonido", "Guardar", "Cancelar"],
    "chinese": ["\u6e38\u620f\u8bbe\u7f6e", "\u8bed\u8a00", "\u8fde\u63a5", "\u89c6\u9891", "\u663e\u5361",
                "\u5206\u8fa8\u7387", "\u58f0\u97f3", "\u58f0\u5361", "\u4fdd\u5b58", "\u53d6\u6d88"],
    "russian": ["\u041d\u0430\u0441\u0442\u0440\u043e\u0439\u043a\u0438", "\u042f\u0437\u044b\u043a",
                "\u0421\u043e\u0435\u0434\u0438\u043d\u0435\u043d\u0438\u0435", "\u0412\u0438\u0434\u0435\u043e",
                "\u0412\u0438\u0434\u0435\u043e\u043a\u0430\u0440\u0442\u0430",
                "\u0420\u0430\u0437\u0440\u0435\u0448\u0435\u043d\u0438\u0435", "\u0417\u0432\u0443\u043a",
                "\u0417\u0432\u0443\u043a\u043e\u0432\u0430\u044f \u043a\u0430\u0440\u0442\u0430",
                "\u0421\u043e\u0445\u0440\u0430\u043d\u0438\u0442\u044c", "\u041e\u0442\u043c\u0435\u043d\u0430"],
}

ROUTES = {
    "english": ["Best route", "Primary route", "Secondary route"],
    "german": ["Beste Route", "Prim\u00e4re Route", "Sekund\u00e4re Route"],
}

# German lacks this one, so a missing text shows in a test.
GERMAN_MISSING = "settings.button.save"


def entity_texts(language):
    texts = list(TEXTS[language]) + LANGUAGE_NAMES
    routes = ROUTES.get(language, ["%s route %d" % (language[:2], i) for i in range(3)])
    texts += routes
    # What the defaults take from English: the texts the client's own device lists hold.
    texts += ["Primary Display Driver", "Primary"]
    return dict(zip(ENTITIES, texts))


def dtd_text(language):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    for name, text in entity_texts(language).items():
        if language == "german" and name == GERMAN_MISSING:
            continue
        text = text.replace("&", "&#38;").replace('"', "&#34;").replace("%", "&#37;")
        lines.append('<!ENTITY %s "%s">' % (name, text))
    return "\n".join(lines) + "\n"


def write(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def write_loc(base):
    for language in LANGUAGES:
        write(os.path.join(base, "loc", language, "settings.dtd"), dtd_text(language))


def write_install(base):
    write_loc(os.path.join(base, "data"))
    stub = os.path.join(base, "VY7")
    write(stub, "#!/bin/sh\nexit 0\n")
    os.chmod(stub, os.stat(stub).st_mode | stat.S_IXUSR)


# The round-trip document: every type the client writes, a scalar, a nested message, and the
# texts a careless rewrite changes (a tiny double, a short, a char, a pointer, a capital True).
FULL_DOCUMENT = """<?xml version="1.0" encoding="UTF-8"?>
<message what="1234">
  <value name="config.authoritative" type="bool" value="true"/>
  <value name="app.language" type="long" value="1"/>
  <value name="app.usenetworkroute" type="long" value="2"/>
  <value name="app.video" type="string" value="\\\\.\\DISPLAY2"/>
  <value name="app.resolution" type="string" value="1024x768x32"/>
  <value name="app.sound" type="string" value="Primary"/>
  <value name="app.gamma" type="float" value="1.250000"/>
  <value name="app.tiny" type="double" value="1e-07"/>
  <value name="app.half" type="double" value="0.5"/>
  <value name="app.short" type="short" value="-123"/>
  <value name="app.char" type="char" value="x"/>
  <value name="app.pointer" type="pointer" value="4096"/>
  <value name="app.capital" type="bool" value="True"/>
  <value name="app.player" type="string" value="Gr\u00fc\u00dfe &amp; &lt;tags&gt; \u4e2d"/>
  <scalar name="app.scalar" type="long" value="77"/>
  <message name="app.window" what="5">
    <value name="x" type="long" value="10"/>
    <value name="y" type="double" value="2.5e-05"/>
  </message>
</message>
"""


def big_document(count):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<message what="0">']
    kinds = [("long", "%d"), ("double", "%g"), ("string", "text %d"), ("bool", "true"), ("float", "%d.500000")]
    for i in range(count):
        kind, fmt = kinds[i % len(kinds)]
        value = fmt % i if "%" in fmt else fmt
        lines.append('  <value name="app.key%04d" type="%s" value="%s"/>' % (i, kind, value))
    lines.append("</message>")
    return "\n".join(lines) + "\n"


def write_document(path, kind):
    if kind == "full":
        write(path, FULL_DOCUMENT)
    elif kind == "foreign-root":
        write(path, '<?xml version="1.0"?>\n<prefs what="3"><value name="app.language" type="long" value="2"/></prefs>\n')
    elif kind == "big":
        write(path, big_document(2000))
    else:
        raise SystemExit("unknown document kind " + kind)


CFG = (
    "gamma 1.2\n"          # begins the row gammared: app.gamma, float
    "video x\n"            # app.video is a default already: nothing
    "bsoundenable true\n"  # bool
    "shadowsizeselect 3\n"  # long (code 8)
    "nosuchkey 5\n"        # no row
    "noline\n"             # no space: the line end is part of the key, no row
    "sound " + "y" * 90 + "\n"  # a piece longer than 78 characters goes on as a piece of its own
)


def write_dtd(path, kind):
    if kind == "twice":
        write(path, '<!ENTITY settings.text.title "First">\n<!ENTITY settings.text.title "Second">\n')
    elif kind == "external":
        write(path, '<!ENTITY settings.text.title SYSTEM "file:///etc/passwd">\n'
                    '<!ENTITY settings.button.save "Keep">\n')
    elif kind == "bom":
        write(path, b"\xef\xbb\xbf" + '<!ENTITY settings.text.title "Marked \u00e9">\n'.encode("utf-8"))
    else:
        raise SystemExit("unknown language file kind " + kind)


def element_key(e):
    return (e.tag, e.get("name"))


def compare(before, after, wanted):
    old = ET.parse(before).getroot()
    new = ET.parse(after).getroot()
    problems = []
    if new.tag != "message":
        problems.append("root is %s" % new.tag)
    found = {}
    for e in new:
        found.setdefault(element_key(e), e)
    for e in old:
        name = e.get("name")
        if name in wanted:
            continue
        got = found.get(element_key(e))
        if got is None:
            problems.append("lost %s %s" % element_key(e))
        elif ET.tostring(got).strip() != ET.tostring(e).strip() and e.tag == "message":
            problems.append("nested %s changed" % name)
        elif dict(got.attrib) != dict(e.attrib):
            problems.append("%s: %s became %s" % (name, dict(e.attrib), dict(got.attrib)))
    for name, value in wanted.items():
        hits = [e for e in new if e.get("name") == name]
        if len(hits) != 1 or hits[0].get("value") != value:
            problems.append("%s: wanted %r, found %r" % (name, value, [h.get("value") for h in hits]))
    for p in problems:
        print(p)
    return 1 if problems else 0


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    what = argv[1]
    if what == "install":
        write_install(argv[2])
    elif what == "loc":
        write_loc(argv[2])
    elif what == "document":
        write_document(argv[2], argv[3])
    elif what == "cfg":
        write(argv[2], CFG)
    elif what == "dtd":
        write_dtd(argv[2], argv[3])
    elif what == "compare":
        wanted = dict(a.split("=", 1) for a in argv[4:])
        return compare(argv[2], argv[3], wanted)
    elif what == "seeds":
        write(os.path.join(argv[2], "settings_document", "full.xml"), FULL_DOCUMENT)
        write(os.path.join(argv[2], "settings_document", "big.xml"), big_document(40))
        write(os.path.join(argv[2], "settings_document", "broken.xml"), FULL_DOCUMENT[:300])
        write(os.path.join(argv[2], "settings_cfg", "zararu.cfg"), CFG)
        write(os.path.join(argv[2], "settings_dtd", "english.dtd"), dtd_text("english"))
        write(os.path.join(argv[2], "settings_dtd", "russian.dtd"), dtd_text("russian"))
        write(os.path.join(argv[2], "settings_dtd", "parameter.dtd"),
              '<!ENTITY % outside SYSTEM "file:///etc/hostname">\n%outside;\n<!ENTITY a "b">\n')
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
