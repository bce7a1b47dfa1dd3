// The scenario's terrain folders: its own, then the parents its "parent.txt" files name, then
// "common". Names come from scenario data, so each must stay one plain folder name.
#include "script/scenario.h"

#include "core/fs.h"
#include "ui/chat.h"

#include <algorithm>
#include <cstring>

bool scenTerrainNameValid(const char* name)
{
    if (!name || !*name || std::strlen(name) > 31)
        return false;
    if (std::strpbrk(name, "/\\:") || std::strstr(name, ".."))
        return false;
    return true;
}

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
        size_t n = std::strlen(line);
        while (n && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r'))
            line[--n] = 0;
        if (!scenTerrainNameValid(line)) {
            uiChatPrintLine("Scenario terrain parent refused in %s: %s", path.c_str(), line);
            return;
        }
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
