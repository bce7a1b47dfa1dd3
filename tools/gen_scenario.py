#!/usr/bin/env python3
"""Offline scenario data, written from the formats alone with the standard library.

    gen_scenario.py data DIR       the sample scenario "scenarios/sample/sample.xml" (packed as
                                   scenario.vy7)
    gen_scenario.py fixtures DIR   the unit tests' scenarios (a loose data folder)

A scenario is a content document (root "content", each child element an attribute, "include"
elements a list) read from "languages/<language>/" + its path, the "index.xml" of its folder
whose includes are Lua scripts run at content load, a rules script "scenarios/rules/<rules>.lua"
and, optionally, a terrain folder "scenarios/terrain/<name>/" whose "parent.txt" names the next
folder searched.

data writes:
  languages/english/scenarios/sample/sample.xml   the record: rules "sample", terrain "isle",
                                                  hour 15, the option enemyicons
  languages/english/scenarios/sample/index.xml    two content scripts, run in this order
  scenarios/rules/sample.lua                      reports its start and every option, keeps the
                                                  players through the scenario package and starts
                                                  the bombing run
  scenarios/sample/objects.lua, events.lua        definition text: the barn, a spawn mask and point,
                                                  a limit, a bombing run and its event
  scenarios/terrain/isle/parent.txt               "sample" (whose skybox the sky data holds)
  isle.mdl, scenbarn.mdl and their textures       the main tile (a green square 2 km wide) and the
                                                  barn (a red box 20 m wide, 12 m high)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mdl_writer  # noqa: E402  (the independent MDL writer)

# Where the barn stands, and its size: its roof 30 m straight below the eye of a session without a
# vehicle, where the end-to-end test looks for it in a screenshot.
BARN = (0.0, 0.0, -42.0)
BARN_HALF, BARN_HEIGHT = 10.0, 12.0
SPAWN = (0.0, 0.0, 2.0, 90.0)
RUN_START, RUN_END = (-200.0, 200.0, 0.0), (200.0, 200.0, 0.0)


def content(elements):
    """A content document of (element, text) pairs."""
    body = "".join("<%s>%s</%s>" % (name, text, name) for name, text in elements)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<content type="5">%s</content>\n' % body).encode()


def tga(width, height, rgb):
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, width & 255, width >> 8, height & 255, height >> 8, 24, 0])
    r, g, b = rgb
    return header + bytes([b, g, r]) * (width * height)


# Indexed triangles (0x20 | 0x200), unlit: without the triangle bit a node draws as points.
MESH = mdl_writer.OBJECT_VISIBLE | 0x220


def box_model(name, half, height, texture):
    root = mdl_writer.Node(name, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    box = [(x, y, z) for z in (0.0, height) for y in (-half, half) for x in (-half, half)]
    faces = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
             (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)]
    # Both windings: the box shows from every side whichever way a path culls.
    faces += [(a, c, b) for a, b, c in faces]
    root.add(mdl_writer.Node(name + "_body", MESH, texture=texture, vertices=box, triangles=faces))
    return mdl_writer.build(root)


def tile_model(name, half, texture):
    root = mdl_writer.Node(name, mdl_writer.OBJECT_GROUP | mdl_writer.OBJECT_VISIBLE)
    quad = [(-half, -half, 0.0), (half, -half, 0.0), (half, half, 0.0), (-half, half, 0.0)]
    root.add(mdl_writer.Node(name + "_ground", MESH, texture=texture, vertices=quad,
                             triangles=[(0, 1, 2), (0, 2, 3), (0, 2, 1), (0, 3, 2)]))
    return mdl_writer.build(root)


RULES = """-- Rules of the sample scenario: says what it sees, keeps the players, spawns the player.
game.LoadLib("scenario")
sm = scenario.ScenarioManager:GetInstance()
sample = {}

function scenario.SetPlayerState(key, value)
    sm:UpdatePlayer(sample.callsign or "offline", key, value)
    common.say("Sample scenario: player " .. key .. "=" .. value)
end

function scenario.AddPlayerState(key, value)
    scenario.SetPlayerState(key, value)
end

function sample.onStart(self)
    common.say("Sample scenario: rules running")
end

function sample.onSet(self, name, value)
    common.say("Sample scenario: option " .. name .. "=" .. value)
    if name == "callsign" then
        sample.callsign = value
    elseif name == "network" and value == "start" then
        sm:RunEvent("raid")
    end
    return 1
end

tm:AddHandler(tutorial.TUT_EVENT_START, "sample.onStart", "")
tm:AddHandler(tutorial.TUT_EVENT_SET, "sample.onSet", "")
"""

OBJECTS = """-- The sample scenario's objects.
local sm = scenario.ScenarioManager:GetInstance()
sm:AddContent("place barn1 scenbarn %g %g %g 0 0 0 1 1 1 0")
sm:AddContent("vehicle any x 4 0 0 0")
sm:AddContent("spawn any x %g %g %g %g")
sm:AddContent("limit DeV02 4")
common.say("Sample scenario: objects loaded")
""" % (BARN + SPAWN)

EVENTS = """-- The sample scenario's bombing run: four bombs along the north edge, one a second.
local sm = scenario.ScenarioManager:GetInstance()
sm:AddContent("bombingrun raid ammo00 %g %g %g %g %g %g")
sm:AddContent("event raid 1.0 600000 1000 4")
common.say("Sample scenario: events loaded")
""" % (RUN_START + RUN_END)


def data_files():
    return {
        "languages/english/scenarios/sample/sample.xml": content([
            ("name", "sample"), ("rules", "sample"), ("terrain", "isle"), ("hour", "15"), ("weather", "1"),
            ("enemyicons", "true")]),
        "languages/english/scenarios/sample/index.xml": content([
            ("include", "scenarios/sample/objects.lua"), ("include", "scenarios/sample/events.lua")]),
        "scenarios/rules/sample.lua": RULES.encode(),
        "scenarios/sample/objects.lua": OBJECTS.encode(),
        "scenarios/sample/events.lua": EVENTS.encode(),
        "scenarios/terrain/isle/parent.txt": b"sample\n",
        "isle.mdl": tile_model("isle", 1000.0, "isle.tga"),
        "isle.tga": tga(8, 8, (40, 150, 60)),
        "scenbarn.mdl": box_model("scenbarn", BARN_HALF, BARN_HEIGHT, "scenbarn.tga"),
        "scenbarn.tga": tga(8, 8, (220, 30, 30)),
    }


def fixture_files():
    """A scenario of every kind of file for the unit tests: "campaign/one.xml" with its index of
    two scripts, its rules and a three-folder terrain chain islandB, islandA, base."""
    return {
        "languages/english/campaign/one.xml": content([
            ("name", "one"), ("rules", "campaign.one"), ("terrain", "islandB"), ("offset", "10,20"),
            ("hour", "6"), ("weather", "3"), ("greeting", "hello"), ("enemyicons", "TRUE")]),
        "languages/english/campaign/index.xml": content([
            ("include", "scenarios/campaign/first.lua"), ("include", "scenarios/campaign/second.lua")]),
        "languages/english/campaign/plain.xml": content([("name", "plain"), ("rules", "plain")]),
        "scenarios/rules/campaign/one.lua": b"order = (order or '') .. 'rules;'\n"
                                            b"options = ''\n"
                                            b"function onset(self, n, v) options = options .. n .. '=' .. v .. ';' return 1 end\n"
                                            b"tm:AddHandler(tutorial.TUT_EVENT_SET, 'onset', '')\n",
        "scenarios/rules/plain.lua": b"order = (order or '') .. 'plain;'\n",
        "scenarios/campaign/first.lua": b"order = (order or '') .. 'first;'\n",
        "scenarios/campaign/second.lua": b"order = (order or '') .. 'second;'\n",
        "scenarios/terrain/islandB/parent.txt": b"islandA\n",
        "scenarios/terrain/islandA/parent.txt": b"base\n",
        "scenarios/terrain/base/only_base.txt": b"base\n",
        "islandA.mdl": tile_model("islandA", 100.0, "isle.tga"),
        "scenbarn.mdl": box_model("scenbarn", BARN_HALF, BARN_HEIGHT, "scenbarn.tga"),
    }


def write(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path) or folder, exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("data", "fixtures"):
        sys.stderr.write(__doc__)
        return 2
    write(argv[2], data_files() if argv[1] == "data" else fixture_files())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
