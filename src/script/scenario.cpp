#include "script/scenario.h"

ScenarioManager* ScenarioManager::GetInstance()
{
    static ScenarioManager manager;
    return &manager;
}
