#pragma once
// Scenarios. Main thread only.
#include "script/scenobject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ScenarioManager {
public:
    enum FLAGS : uint32_t {
        ALL_OFF = 0,
        WHO_KILLED_ME = 1,
        ENEMY_DEATHS = 2,
        ENEMY_ICONS = 4,
        FAST_ENEMY_ICONS = 8,
        FIRING_ENEMY_ICONS = 16,
        HIDE_PRONE_ENEMY_ICONS = 32,
        ENEMY_ICON_TYPES_ONLY = 64,
        RUN_EVENTS = 128,
        ENEMY_INTEL = 256,
        RESUPPLY_ME = 512,
        RESPAWN_ME = 1024,
    };

    // The one static manager.
    static ScenarioManager* GetInstance();
    // Whether a scenario is loaded.
    bool IsActive() const { return active_; }
    // Test seams: scenario load and unload mark the manager; terrain is the scenario's terrain
    // folder name.
    void SetActive(bool on) { active_ = on; }
    void SetTerrain(std::string terrain) { terrain_ = std::move(terrain); }
    const std::string& Terrain() const { return terrain_; }
    // The scenario's text for a localisation key, or null (scenarios bring no texts yet).
    const char16_t* FindLocString(const char*) const { return nullptr; }

    // False without a scenario. On: sets the bits when none is set; off: clears them when any
    // is set. True when something changed.
    bool SetFlag(uint32_t bits, bool on = true);
    // Whether a scenario is active and any of the flag bits is set.
    bool HasFlag(uint32_t bits) const { return active_ && (flags & bits) != 0; }
    void SetFlags(uint32_t word) { flags = word; }
    // Known names set their flag or setting; every option reaches the rules script.
    void SetOption(const char* name, const char* value);

    int GetTeam() const;
    int GetOtherTeam() const { return GetTeam() == 1 ? 2 : 1; }
    int GetRound() const { return round; }
    int GetStage() const { return stage; }

    // One definition line: the index of the new object in objects (of the extended area or
    // boundary in its list), or -1 for a line that is refused.
    int AddContent(const char* line);
    // Forgets every object (nothing registered is touched). Inside a walk over objects the
    // objects live on, inert, until the walk ends.
    void ClearObjects();

    // Registration on an occasion (filters, run timing, then the kind's work) and its undoing.
    void RegisterObject(ScenarioObject* object, uint32_t occasion, const char* argument = nullptr);
    void UnregisterObject(ScenarioObject* object);
    // Registers (on) or unregisters every object of that exact name, or of that kind.
    void RunObject(const char* name, int on, const char* argument = nullptr);
    void RunObject(int32_t kind, int on, const char* argument = nullptr);
    void LoadObjects(uint32_t occasion = SCENARIO_ON_START);
    // Whether the object's team, round and stage filters admit the player now.
    bool PassesFilters(const ScenarioObject* object) const;

    // Appends the parents named by "parent.txt" under "scenarios/terrain/<name>/", nearest first.
    // The chain ends at a missing file, at a name already in it and at a name that is not a plain
    // folder name.
    void ReadParentChain(const char* terrain);
    // The scenario's terrain name, "na" without one.
    std::string GetTerrainName() const { return active_ && !terrain_.empty() ? terrain_ : "na"; }
    std::vector<std::string> terrainChain;

    // -1: the next one. The round or stage afterwards.
    int SetRound(int round = -1);
    int SetStage(int stage = -1);
    void OnStageChange(int round, int stage);

    // Tests: the game clock.
    using Clock = uint32_t (*)();
    void SetClockForTest(Clock clock) { clock_ = clock; }

    uint32_t flags = 0;
    uint32_t globalFlags = 0;
    int32_t round = 0;
    int32_t stage = 0;
    int32_t defaultTeam = 1;
    int32_t startRound = 1, startStage = 1;
    std::vector<std::unique_ptr<ScenarioObject>> objects;
    std::vector<ScenarioWorldObject*> spawnPoints;
    std::vector<ScenarioEvent*> events;
    std::vector<ScenarioSound*> proximitySounds;
    std::vector<ScenarioObject*> namedObjects;
    std::vector<ScenarioArea*> areas;
    std::vector<ScenarioBoundary*> boundaries;
    std::vector<ScenarioVehicleMask*> vehicleMasks;
    std::vector<ScenarioWaveObject*> waves;

private:
    int addObject(std::unique_ptr<ScenarioObject> object);
    uint32_t now() const;
    // Acts on a collected list; objects cleared meanwhile are skipped and freed afterwards.
    void walk(const std::vector<ScenarioObject*>& list, int on, uint32_t occasion, const char* argument);
    Clock clock_ = nullptr;
    int walkDepth_ = 0;
    std::vector<std::unique_ptr<ScenarioObject>> retired_;
    bool active_ = false;
    std::string terrain_;
};

// Set while an offline scenario runs.
extern int scenModeActive;

// The path of a file (with the suffix, or none) in the running scenario's terrain folder, else in
// the first folder of its chain that has it, else the path in its own folder. A fresh text every
// call.
std::string scenResolveTerrainPath(const char* file, const char* suffix = nullptr);
// The older callers' form: the manager is the one static manager, the flags are unused.
std::string scenResolveTerrainPath(ScenarioManager* manager, const char* file, int flags);
// A terrain or parent name that stays one folder below "scenarios/terrain/".
bool scenTerrainNameValid(const char* name);

// Colour word, red in the low byte: "allied", "axis", "enemy", "friendly" or "#rrggbb"; else
// 0xFF00FF00.
uint32_t scenParseSideColor(const char* text);
// A compass heading in degrees as the world's yaw.
double scenHeadingToRadians(double degrees);
float scenRandomRange(float a, float b);
