#include "script/scenario.h"

#include "script/tutevent.h"
#include "script/tutorial.h"

#include "core/rand.h"
#include "ui/markercolour.h"

#include <strings.h>

ScenarioManager* ScenarioManager::GetInstance()
{
    static ScenarioManager manager;
    return &manager;
}

int scenModeActive = 0;

bool ScenarioManager::SetFlag(uint32_t bits, bool on)
{
    if (!active_)
        return false;
    if (on) {
        if (flags & bits)
            return false;
        flags |= bits;
        return true;
    }
    if (!(flags & bits))
        return false;
    flags &= ~bits;
    return true;
}

void ScenarioManager::SetOption(const char* name, const char* value)
{
    if (!name)
        name = "";
    if (!value)
        value = "";
    static const struct {
        const char* name;
        uint32_t bit;
    } flagOptions[] = {
        {"enemydeaths", ENEMY_DEATHS},           {"enemyicons", ENEMY_ICONS},
        {"fastenemyicons", FAST_ENEMY_ICONS},    {"firingenemyicons", FIRING_ENEMY_ICONS},
        {"hideproneenemyicons", HIDE_PRONE_ENEMY_ICONS}, {"enemyicontypeonly", ENEMY_ICON_TYPES_ONLY},
    };
    for (const auto& option : flagOptions)
        if (strcasecmp(name, option.name) == 0 && strcasecmp(value, "true") == 0)
            SetFlag(option.bit, true);
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_SET, {TutValue(name), TutValue(value)});
}

int ScenarioManager::GetTeam() const
{
    // The player's vehicle and persona decide online; offline without one the default holds.
    return defaultTeam;
}

void ScenarioManager::ClearObjects()
{
    if (walkDepth_ > 0)
        for (auto& o : objects) {
            o->retired = true;
            retired_.push_back(std::move(o));
        }
    spawnPoints.clear();
    events.clear();
    proximitySounds.clear();
    namedObjects.clear();
    areas.clear();
    boundaries.clear();
    vehicleMasks.clear();
    waves.clear();
    objects.clear();
}

uint32_t scenParseSideColor(const char* text)
{
    if (!text)
        return 0xFF00FF00;
    int team = ScenarioManager::GetInstance()->GetTeam();
    if (strcasecmp(text, "allied") == 0)
        return team == 1 ? friendlyMarkerColour() : enemyMarkerColour();
    if (strcasecmp(text, "axis") == 0)
        return team == 2 ? friendlyMarkerColour() : enemyMarkerColour();
    if (strcasecmp(text, "enemy") == 0)
        return enemyMarkerColour();
    if (strcasecmp(text, "friendly") == 0)
        return friendlyMarkerColour();
    unsigned r, g, b;
    if (sscanf(text, "#%02x%02x%02x", &r, &g, &b) == 3)
        return r | (g << 8) | (b << 16);
    return 0xFF00FF00;
}

double scenHeadingToRadians(double degrees) { return (180.0 - degrees) * 3.14159265358979323846 / 180.0; }

float scenRandomRange(float a, float b) { return a + (b - a) * float(randNext()) / 32767.0f; }
