-- The packages tutorial: opens every script package, then loads a box, colours it red and
-- moves it, and says where it is.
local names = {"fp", "cfg", "ui", "tutorial", "input", "player", "vehicle", "morv", "strat",
               "weapon", "terrain", "ob", "map", "scenario"}
local open = 0
for _, name in ipairs(names) do
    game.LoadLib(name)
    if type(_G[name]) == "table" then
        open = open + 1
    end
end
common.say("Packages tutorial: " .. open .. " packages open")

local box = ui.uiLoadView("scriptbox", true, true)
if box then
    box:SetBackgroundColor(1, 0, 0)
    box:MoveTo(600, 400)
    common.say(string.format("Packages tutorial: box at %d %d size %d %d",
                             box:X(), box:Y(), box:Width(), box:Height()))
else
    common.say("Packages tutorial: no box")
end
