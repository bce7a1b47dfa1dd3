#pragma once
// Scenario objects: one per definition line, owned by the scenario manager, inert until an
// occasion registers them.
#include <cstdint>
#include <string>
#include <vector>

enum ScenarioOccasion : uint32_t {
    SCENARIO_ON_START = 1,
    SCENARIO_ON_TERRAIN = 2,
    SCENARIO_ON_TERRAIN_DONE = 4,
    SCENARIO_ON_CONTENT = 8,
    SCENARIO_ON_SPAWN = 16,
    SCENARIO_ON_RUN = 32,
};

class ScenarioObject {
public:
    enum TYPE : int32_t {
        TYPE_TERRAIN = 1,
        TYPE_PLACE = 2,
        TYPE_SPAWN = 3,
        TYPE_EMITTER = 4,
        TYPE_SOUND = 5,
        TYPE_COMMAND = 6,
        TYPE_INCLUDE = 7,
        TYPE_AREA = 8,
        TYPE_VEHICLE = 9,
        TYPE_EVENT = 10,
        TYPE_BOMBINGRUN = 11,
        TYPE_BARRAGE = 12,
        TYPE_CHAT = 13,
        TYPE_ALERT = 14,
        TYPE_CLONE = 15,
        TYPE_BLOCK = 16,
        TYPE_BOUNDARY = 17,
        TYPE_AMMO = 18,
        TYPE_COAST = 19,
        TYPE_WAYPOINT = 20,
        TYPE_LOCATION = 21,
        TYPE_CALL = 22,
        TYPE_MESSAGE = 23,
        TYPE_LIMIT = 24,
        TYPE_RIVER = 25,
        TYPE_VOLUME = 26,
        TYPE_HANDLER = 27,
        TYPE_FIREPOINT = 28,
        TYPE_FPSFX = 29,
        TYPE_WAVE = 30,
        TYPE_OCEAN = 31,
        TYPE_CLUTTER = 32,
        TYPE_STRAT = 33,
        TYPE_PERMISSION = 34,
    };
    ScenarioObject(int32_t kind, uint32_t registerOn) : kind(kind), registerOn(int32_t(registerOn)) {}
    virtual ~ScenarioObject() = default;
    virtual void Run() {}
    bool RegistersOn(uint32_t occasion) const { return (uint32_t(registerOn) & occasion) != 0; }

    int32_t kind;
    int32_t team = 0, round = 0, stage = 0;
    int32_t value = 0;
    int32_t registerOn;
    int32_t nextRun = 0;
    int32_t repeat = 0;
    std::string name;
    std::string text;
    void* handle = nullptr;
    uint32_t stoId = 0;   // the server-tracked object a placed model or clone made
    bool retired = false; // cleared from the manager while a walk still held it
};

class ScenarioWorldObject : public ScenarioObject {
public:
    using ScenarioObject::ScenarioObject;
    double x = 0, y = 0, z = 0;
    double tilt1 = 0, tilt2 = 0, heading = 0;
};

class ScenarioFPSFX : public ScenarioWorldObject {
public:
    ScenarioFPSFX() : ScenarioWorldObject(TYPE_FPSFX, SCENARIO_ON_RUN) {}
    // One shot of battle noise near the player.
    void Fire();
};

class ScenarioWaveObject : public ScenarioWorldObject {
public:
    ScenarioWaveObject() : ScenarioWorldObject(TYPE_WAVE, SCENARIO_ON_RUN) {}
    double direction[2] = {0, 0};
    double rollAmplitude = 0, pitchAmplitude = 0, heaveAmplitude = 0;
    double rollRate = 0, pitchRate = 0, heaveRate = 0;
    // One placed object it moves: held by its server-tracked id, so a removed one is skipped.
    struct Motion {
        int32_t phase;
        uint32_t stoId;
        float base[16];
        float baseX, baseY, baseZ;
    };
    std::vector<Motion> motion;
    uint32_t searched = ~0u; // the content generation of the last search that found nothing
    // Every frame in the game world.
    void Run() override;
};

class ScenarioSound : public ScenarioWorldObject {
public:
    ScenarioSound() : ScenarioWorldObject(TYPE_SOUND, SCENARIO_ON_RUN) {}
    float volume = 0, nearDistance = 0, farDistance = 0;
    int32_t slot = -1;
};

class ScenarioFirepoint : public ScenarioWorldObject {
public:
    ScenarioFirepoint() : ScenarioWorldObject(TYPE_FIREPOINT, SCENARIO_ON_RUN) {}
    // Takes over one of the clones named by text: aims its weapon group and pulls its trigger.
    void Activate();
    std::string clone;
    int32_t group = -1, trigger = -1;
    double aim[2] = {0, 0}, spread[2] = {0, 0};
};

class ScenarioWaypoint : public ScenarioWorldObject {
public:
    ScenarioWaypoint() : ScenarioWorldObject(TYPE_WAYPOINT, SCENARIO_ON_SPAWN) {}
    std::string colour = "#FF0000";
    uint64_t hudId = 0; // the HUD waypoint it shows, 0 for none
};

class ScenarioVolume : public ScenarioWorldObject {
public:
    ScenarioVolume() : ScenarioWorldObject(TYPE_VOLUME, SCENARIO_ON_CONTENT) {}
    int32_t shape = 0;
    double size1 = 0, size2 = 0, size3 = 0;
};

// River, coast and ocean water.
class ScenarioWater : public ScenarioObject {
public:
    using ScenarioObject::ScenarioObject;
    float heading = 0;
    double x = 0, y = 0, z = 0;
};
class ScenarioRiver : public ScenarioWater {
public:
    ScenarioRiver() : ScenarioWater(TYPE_RIVER, SCENARIO_ON_TERRAIN) {}
};
class ScenarioCoast : public ScenarioWater {
public:
    ScenarioCoast() : ScenarioWater(TYPE_COAST, SCENARIO_ON_TERRAIN) {}
};
class ScenarioOcean : public ScenarioWater {
public:
    ScenarioOcean() : ScenarioWater(TYPE_OCEAN, SCENARIO_ON_TERRAIN) {}
};

struct ScenarioPoint {
    double x, y, z;
};

class ScenarioArea : public ScenarioObject {
public:
    ScenarioArea() : ScenarioObject(TYPE_AREA, SCENARIO_ON_CONTENT) {}
    std::vector<ScenarioPoint> points;
    int32_t height = 0;
};

// A wall's box: centre, size (thickness, length, height) and unit direction along its length.
struct ScenarioWallBox {
    double centre[3];
    double size[3];
    double direction[3];
};

class ScenarioBlock : public ScenarioObject {
public:
    ScenarioBlock() : ScenarioObject(TYPE_BLOCK, SCENARIO_ON_CONTENT) {}
    double halfHeight = 10;
    double thickness = 0.5;
    double start[3] = {0, 0, 0};
    double end[3] = {0, 0, 0};
    // False when the ends coincide in x and y (no direction), or when the box isn't finite: such a
    // block builds no wall.
    bool WallBox(ScenarioWallBox& box) const;
};

// A waypoint's map coordinate as the HUD's integer: clamped to its range, not-a-number as 0.
int32_t scenWaypointCoordinate(double v);

class ScenarioBoundary : public ScenarioObject {
public:
    ScenarioBoundary() : ScenarioObject(TYPE_BOUNDARY, SCENARIO_ON_CONTENT) {}
    std::vector<ScenarioBlock> vertices;
    // The walls between consecutive vertices and from the last back to the first.
    std::vector<ScenarioBlock> Walls() const;
};

class ScenarioVehicleMask : public ScenarioObject {
public:
    ScenarioVehicleMask() : ScenarioObject(TYPE_VEHICLE, SCENARIO_ON_RUN) {}
    uint8_t match[4] = {0, 0, 0, 0}; // least significant byte of the spec id first
    // Every non-zero byte equals the spec id's byte.
    bool Matches(uint32_t specId) const;
};

class ScenarioCall : public ScenarioObject {
public:
    ScenarioCall() : ScenarioObject(TYPE_CALL, SCENARIO_ON_RUN) {}
    std::string code;
};

class ScenarioStrat : public ScenarioObject {
public:
    ScenarioStrat() : ScenarioObject(TYPE_STRAT, SCENARIO_ON_TERRAIN_DONE) {}
};

class ScenarioPermission : public ScenarioObject {
public:
    ScenarioPermission() : ScenarioObject(TYPE_PERMISSION, SCENARIO_ON_RUN) {}
};

class ScenarioBombRun : public ScenarioObject {
public:
    ScenarioBombRun() : ScenarioObject(TYPE_BOMBINGRUN, SCENARIO_ON_RUN) {}
    double start[3] = {0, 0, 0}, end[3] = {0, 0, 0};
    double step[3] = {0, 0, 0}, current[3] = {0, 0, 0};
};

class ScenarioBombBarrage : public ScenarioObject {
public:
    ScenarioBombBarrage() : ScenarioObject(TYPE_BARRAGE, SCENARIO_ON_RUN) {}
    double centre[3] = {0, 0, 0};
    double spread = 0;
};

class ScenarioEvent : public ScenarioObject {
public:
    ScenarioEvent() : ScenarioObject(TYPE_EVENT, SCENARIO_ON_RUN) {}
    float probability = 1.0f;
    int32_t lastFired = 0, nextTime = 0;
    int32_t interval = 0, stepDelay = 0, count = 1;
    int32_t counter = -1;
};
