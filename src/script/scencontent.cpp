// The scenario's terrain folders: its own, then the parents its "parent.txt" files name, then
// "common". Names come from scenario data, so each must stay one plain folder name.
#include "script/scenario.h"

#include "app/worldterrain.h"
#include "character/tslanim.h"
#include "core/fs.h"
#include "fps/fps.h"
#include "hud/pers.h"
#include "ml/ml.h"
#include "net/sto.h"
#include "ui/chat.h"
#include "ui/contentdata.h"
#include "world/obpool.h"
#include "world/trnent.h"
#include "world/trnscenario.h"

#include <algorithm>
#include <cstring>

// Only plain names of 1 to 31 characters pass. ReadParentChain pastes the name straight into a
// path, so a separator, a colon or ".." could lead out of the terrain folder. A single dot is
// fine: "v1.2" passes, "a..b" does not.
bool scenTerrainNameValid(const char* name)
{
    if (!name || !*name || std::strlen(name) > 31)
        return false;
    if (std::strpbrk(name, "/\\:") || std::strstr(name, ".."))
        return false;
    return true;
}

// Appends each parent to terrainChain, nearest first, which is the order scenResolveTerrainPath
// searches. If a names b and b names c, the chain gains b, then c; a itself is not added.
void ScenarioManager::ReadParentChain(const char* terrain)
{
    if (!scenTerrainNameValid(terrain)) {
        uiChatPrintLine("Scenario terrain name refused: %s", terrain ? terrain : "(none)");
        return;
    }
    std::string current = terrain;
    for (;;) {
        const std::string path = "scenarios/terrain/" + current + "/parent.txt";
        int64_t file = fsOpen(path.c_str(), true);
        if (file < 0)
            return;
        char line[32] = {};
        const int read = fsReadLine(file, line, 31);
        fsClose(file);
        if (read <= 1)
            return; // nothing on the first line
        // A trailing blank or carriage return would otherwise become part of the folder name. A
        // line of blanks only ends up empty and is refused below.
        size_t n = std::strlen(line);
        while (n && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r'))
            line[--n] = 0;
        if (!scenTerrainNameValid(line)) {
            uiChatPrintLine("Scenario terrain parent refused in %s: %s", path.c_str(), line);
            return;
        }
        // Breaks loops: with a naming b and b naming a, the second step meets the starting name
        // and stops.
        if (line == std::string(terrain) || std::find(terrainChain.begin(), terrainChain.end(), line) != terrainChain.end()) {
            uiChatPrintLine("Scenario terrain chain of %s ends at %s: already in it", terrain, line);
            return;
        }
        terrainChain.emplace_back(line);
        current = line;
    }
}

namespace {

bool opens(const std::string& path)
{
    int64_t file = fsOpen(path.c_str(), true);
    if (file < 0)
        return false;
    fsClose(file);
    return true;
}

} // namespace

// The first folder that has the file wins. If none has it, the scenario's own path comes back, so
// a result does not prove that the file exists.
std::string scenResolveTerrainPath(const char* file, const char* suffix)
{
    const ScenarioManager* m = ScenarioManager::GetInstance();
    const std::string tail = std::string("/") + (file ? file : "") + (suffix ? suffix : "");
    std::string own = "scenarios/terrain/" + m->GetTerrainName() + tail;
    if (opens(own))
        return own;
    for (const std::string& entry : m->terrainChain) {
        std::string candidate = "scenarios/terrain/" + entry + tail;
        if (opens(candidate))
            return candidate;
    }
    return own;
}

std::string scenResolveTerrainPath(ScenarioManager*, const char* file, int) { return scenResolveTerrainPath(file, nullptr); }

void ScenarioManager::LoadContent()
{
    jsContentData index;
    if (scenario && scenario->LoadIndex(&index))
        for (const std::string& include : index.includes)
            AddContent(("include " + include).c_str());
    SetOption("load", "content");
    // The walk gets its own list of plain pointers, so objects added to the vector meanwhile
    // cannot disturb the loop.
    std::vector<ScenarioObject*> list;
    for (const auto& o : objects)
        list.push_back(o.get());
    walk(list, 1, SCENARIO_ON_CONTENT, nullptr);
    trnObjectsChanged(true);
}

void ScenarioManager::UnloadContent()
{
    std::vector<ScenarioObject*> list;
    for (const auto& o : objects)
        list.push_back(o.get());
    // Must run before ClearObjects, because the list only borrows what objects owns.
    walk(list, 0, 0, nullptr);
    ClearObjects();
    obpoolRunReleases();
}

void ScenarioManager::ApplyTerrain()
{
    LoadObjects(SCENARIO_ON_TERRAIN);
    mlUpdateOwnVehicleState(0);
    if (scenario && !scenario->terrain.empty() && !terrainTile) {
        const std::string tile = scenario->tileModel;
        for (ScenarioObject* o : namedObjects)
            if (o->kind == ScenarioObject::TYPE_TERRAIN && o->name == tile && o->stoId) {
                terrainTile = o->stoId;
                break;
            }
        // No loaded terrain object carries the tile's name, so a temporary one is placed. It never
        // joins objects; only its stoId is kept.
        if (!terrainTile && !tile.empty()) {
            ScenarioWorldObject main(ScenarioObject::TYPE_TERRAIN, SCENARIO_ON_RUN);
            main.name = tile;
            main.text = "maintile";
            if (PlaceWorldObject(&main)) {
                terrainTile = main.stoId;
                mlUpdateOwnVehicleState(0);
            }
        }
        // Runs whether or not a tile was found, but only while terrainTile was still unset on
        // entry.
        resetWorld();
        trnSetDrawEnabled(0);
        mlUpdateOwnVehicleState(0);
        TerrainScenario::instance()->Reload((globalFlags & GLOBAL_GENERATE_MAP) != 0);
    }
    if (persIsVehicleCategory(2))
        fpFPSCollideSurroundings(true);
    // Place, clutter and clone lines carry this stage, so they follow the terrain.
    LoadObjects(SCENARIO_ON_TERRAIN_DONE);
}
