#!/usr/bin/env python3
"""The loading screen's interface files: the pages "loadingscreen43" and "loadingscreen69" (a
picture, the status line, the progress bar and the version) and their pictures, for tests and for
data/sample/ui.

  ui/xml/loadingscreen43.uixml, ui/xml/loadingscreen69.uixml
  screens/loadingscreen43.bmp, screens/loadingscreen69.bmp    dark blue with a lighter band
  screens/splashscreen43.bmp, screens/splashscreen69.bmp      dark red with a lighter band
  screens/progressfill.bmp   orange; screens/progressback.bmp  dark grey

Usage: gen_loading_ui.py <folder>   (writes the files under the folder)
"""
import os
import sys

from gen_map_ui import bmp

ORANGE = (240, 150, 20)
GREY = (40, 40, 40)


def picture(base, band):
    def colour(x, y, h=0):
        return band if 40 <= y < 56 else base
    return colour


TEXTURES = {
    "screens/loadingscreen43.bmp": (128, 96, picture((20, 30, 70), (60, 80, 140))),
    "screens/loadingscreen69.bmp": (192, 96, picture((20, 30, 70), (60, 80, 140))),
    "screens/splashscreen43.bmp": (128, 96, picture((80, 20, 20), (160, 60, 60))),
    "screens/splashscreen69.bmp": (192, 96, picture((80, 20, 20), (160, 60, 60))),
    "screens/progressfill.bmp": (8, 8, lambda x, y: ORANGE),
    "screens/progressback.bmp": (8, 8, lambda x, y: GREY),
}

PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE view SYSTEM "loc://ui.dtd">
<!-- The loading page: the picture over the whole page, the status line, the progress bar that
     the start-up fills by elapsed time, and the version. -->
<view id="{name}" x="0" y="0" width="{w}" height="768">
  <image id="picture" x="0" y="0" width="{w}" height="768" src="screens/{name}.bmp"/>
  <caption id="status" x="{left}" y="120" width="600" height="30" value="" style="color: #ffffff"/>
  <progressbar id="progress" x="{left}" y="80" width="600" height="24" minvalue="0" maxvalue="1" value="0"
               fill="screens/progressfill.bmp" background="screens/progressback.bmp"/>
  <caption id="version" x="{left}" y="40" width="600" height="24" value="" style="color: #c0c0c0"/>
</view>
"""

PAGES = {
    "ui/xml/loadingscreen43.uixml": PAGE.format(name="loadingscreen43", w=1024, left=212),
    "ui/xml/loadingscreen69.uixml": PAGE.format(name="loadingscreen69", w=1366, left=383),
}


def files():
    out = {name: bmp(w, h, f) for name, (w, h, f) in TEXTURES.items()}
    out.update({name: text.encode() for name, text in PAGES.items()})
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name, data in files().items():
        path = os.path.join(sys.argv[1], name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
