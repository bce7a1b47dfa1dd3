#include "script/scenario.h"

ScenarioManager* ScenarioManager::GetInstance()
{
    static ScenarioManager manager;
    return &manager;
}

int scenModeActive = 0;

std::string scenResolveTerrainPath(ScenarioManager* manager, const char* file, int)
{
    std::string path = "scenarios/terrain/";
    if (manager && !manager->Terrain().empty())
        path += manager->Terrain() + "/";
    return path + (file ? file : "");
}
