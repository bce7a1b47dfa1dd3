#pragma once
// Scenarios. Main thread only.
#include "script/scenobject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

struct Scenario;
struct Vehicle;
struct VehicleType;
class ServerTrackedObject;

// One scenario player: the rules scripts own the states; the game only reads them.
struct ScenarioPlayer {
    uint64_t id = 0;
    int32_t updatedAt = 0;
    std::map<std::string, std::string> states;

    // Empty text, 0 or false for a missing state.
    const std::string& GetState(const std::string& key) const;
    int GetWeapon() const { return GetInt("weapon"); }
    int GetTeam() const { return GetInt("team"); }
    int GetKills() const { return GetInt("kills"); }
    int GetDeaths() const { return GetInt("deaths"); }
    int GetScore() const { return GetInt("score"); }
    double GetX() const;
    double GetY() const;
    bool IsReady() const { return GetBool("ready"); }
    bool IsSpawned() const { return GetBool("spawned"); }
    bool IsLocal() const;
    // The highest command grade the score reaches (score / 5), 0 without command grades.
    int GetGrade() const;

private:
    int GetInt(const char* key) const;
    bool GetBool(const char* key) const;
};

// Every call a scenario start or unload makes on the game (and its own big steps) goes through
// this with a label of the call and its arguments; a test sets a recorder that calls on, to see
// them in order. Unset, the calls are made directly.
using ScenarioCallHook = std::function<void(const std::string& label, const std::function<void()>& call)>;
void scenSetCallHook(ScenarioCallHook hook);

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
    enum GLOBAL_FLAGS : uint32_t { GLOBAL_NONE = 0, GLOBAL_GENERATE_MAP = 1 };

    ScenarioManager();
    ~ScenarioManager();
    ScenarioManager(const ScenarioManager&) = delete;
    ScenarioManager& operator=(const ScenarioManager&) = delete;

    // The one static manager.
    static ScenarioManager* GetInstance();
    void Init() {}
    // Whether a scenario is loaded.
    bool IsActive() const { return scenario != nullptr; }
    bool IsScenarioComplete() const { return complete; }
    // False while the loaded scenario's own terrain content waits to be put in place.
    bool IsReady() const { return !IsActive() || !terrainApplyPending; }
    void SetScenarioComplete() { complete = true; }
    // Test seams: on gives the manager a blank scenario record of its own (with the terrain of
    // SetTerrain) and switches scenarioTerrainActive on; off forgets it and switches it off.
    // Scenario loads never go through these.
    void SetActive(bool on);
    void SetTerrain(std::string terrain);
    // The scenario's text for a key: by team, round and stage, then by team, then the key, then
    // the attribute of that key; null without one. Valid until the next call.
    const char16_t* FindLocString(const char* key);

    // False without a scenario. On: sets the bits when none is set; off: clears them when any
    // is set. True when something changed.
    bool SetFlag(uint32_t bits, bool on = true);
    // Whether a scenario is active and any of the flag bits is set.
    bool HasFlag(uint32_t bits) const { return IsActive() && (flags & bits) != 0; }
    void SetFlags(uint32_t word) { flags = word; }
    // Known names set their flag or setting; every option reaches the rules script.
    void SetOption(const char* name, const char* value);

    int GetTeam() const;
    int GetOtherTeam() const { return GetTeam() == 1 ? 2 : 1; }
    int GetRound() const { return round; }
    int GetStage() const { return stage; }
    // Runs the chat command text of every command object of that phase (2 start, 4 unload,
    // 8 spawned, 16 despawned).
    void RunCommands(int phase);

    // Starts the named scenario (unloading a running one): false when its record can't be read.
    bool scenMainLoad(const char* name, bool init = true);
    // Back to normal play. True.
    bool Unload();
    // Once a frame, after the tutorial manager's.
    void Update();
    void RequestTerrainApply(bool pending);
    // The in-world icon rule for an enemy vehicle.
    void ApplyEnemyIcon(Vehicle* vehicle);

    // One definition line: the index of the new object in objects (of the extended area or
    // boundary in its list), or -1 for a line that is refused.
    int AddContent(const char* line);
    // A clutter model placed at a position with a heading in degrees, as a "clutter" line would
    // place it; -1 (nothing added) for a name that names no model.
    int AddClutter(const char* model, const float position[3], float rotation);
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
    // Whether the vehicle mask of that name (if any) admits the player's vehicle.
    bool PlayerRelevant(const char* name) const;
    bool PlayerRelevant(const ScenarioObject* object) const;
    // Model of a terrain object (or the main tile), and a cloned vehicle: true once placed.
    bool PlaceWorldObject(ScenarioObject* object);
    bool PlaceClone(ScenarioObject* object);
    // The server-tracked object a placed object or clone holds, null when gone.
    ServerTrackedObject* PlacedObject(const ScenarioObject* object) const;
    // Starts the sounds the player has come near and re-arms those that have ended.
    void CheckProximitySounds();

    // Index includes become objects; everything registers for the content.
    void LoadContent();
    // Unregisters and frees every object.
    void UnloadContent();
    // Places the terrain objects (and once the main tile), then the objects that stand on it.
    void ApplyTerrain();

    // Appends the parents named by "parent.txt" under "scenarios/terrain/<name>/", nearest first.
    // The chain ends at a missing file, at a name already in it and at a name that is not a plain
    // folder name.
    void ReadParentChain(const char* terrain);
    // The scenario's terrain name, "na" without one.
    std::string GetTerrainName() const;

    // -1: the next one. The round or stage afterwards.
    int SetRound(int round = -1);
    int SetStage(int stage = -1);
    void OnStageChange(int round, int stage);

    // Players (the rules scripts report them).
    void UpdatePlayer(const char* callsign, const char* key, const char* value);
    ScenarioPlayer* FindPlayer(const char16_t* callsign);
    const std::map<uint64_t, ScenarioPlayer>& GetPlayers() const { return players; }
    int GetPlayerCount(int team = 0) const;
    int GetReadyCount(int team = 0) const;
    void SetLocalPlayerState(const char* key, const char* value);
    // The local player's id: the account online, "offline" packed offline.
    uint64_t LocalPlayerId() const;

    // Vehicles and spawning.
    bool IsVehicleAllowed(const VehicleType* type);
    // Logs, at points of the main tile, the drawn tile's height and the physics ground's: the
    // player stands where he sees the ground only when they agree.
    void LogTileGrounds();
    ScenarioVehicleMask* FindVehicleMask(const VehicleType* type, bool best, bool spawnRequired);
    int GetVehicleLimit(const VehicleType* type) const;
    int CountVehicleInUse(const VehicleType* type) const;
    ScenarioWorldObject* ChooseSpawnPoint(const VehicleType* type);
    bool Spawn(const VehicleType* type);
    bool Respawn();
    void SetSpawnVehicle(uint32_t specId) { spawnVehicle = specId; }

    // Events.
    void RunEvent(const char* name);
    void FireEvent(ScenarioEvent* event);
    bool LaunchOrdnance(const char* ammo, const double position[3], const double direction[3]);

    // Tests: the game clock, and a launcher in place of the weapons layer (with the type name,
    // position and direction; the ammunition type need not exist).
    using Clock = uint32_t (*)();
    void SetClockForTest(Clock clock) { clock_ = clock; }
    using Launcher = void (*)(const char* ammo, const double position[3], const double direction[3]);
    void SetLauncherForTest(Launcher launcher) { launcher_ = launcher; }
    uint32_t now() const;

    uint32_t flags = 0;
    uint32_t globalFlags = 0;
    int32_t round = 0;
    int32_t stage = 0;
    int32_t defaultTeam = 1;
    int32_t startRound = 1, startStage = 1;
    int32_t nextAreaCheck = 0;
    int32_t nextPlayerUpdate = 0;
    int32_t lastUpdate = 0;
    int32_t terrainApplyAt = 0;
    bool playersChanged = true;
    bool terrainApplyPending = false;
    bool complete = true;
    uint32_t spawnVehicle = 0;
    Scenario* scenario = nullptr;
    uint32_t terrainTile = 0; // server-tracked object id of the main tile, 0 for none
    std::vector<std::string> terrainChain;
    std::vector<std::unique_ptr<ScenarioObject>> objects;
    std::vector<ScenarioWorldObject*> spawnPoints;
    std::vector<ScenarioEvent*> events;
    std::set<ScenarioSound*> proximitySounds;
    std::vector<ScenarioObject*> namedObjects;
    // namedObjects by name (a view of the object's own name), each name's objects in creation
    // order.
    using NameIndex = std::multimap<std::string_view, ScenarioObject*>;
    std::pair<NameIndex::const_iterator, NameIndex::const_iterator> Named(std::string_view name) const;
    // Changes whenever an object is added or the objects are cleared.
    uint32_t ContentGeneration() const { return generation_; }
    std::vector<ScenarioArea*> areas;
    std::vector<ScenarioBoundary*> boundaries;
    std::vector<ScenarioVehicleMask*> vehicleMasks;
    std::vector<ScenarioWaveObject*> waves;
    std::map<uint64_t, ScenarioPlayer> players;

private:
    int addObject(std::unique_ptr<ScenarioObject> object);
    // Acts on a collected list; objects cleared meanwhile are skipped and freed afterwards.
    void walk(const std::vector<ScenarioObject*>& list, int on, uint32_t occasion, const char* argument);
    void registerWorld(ScenarioObject* object, const char* argument);
    void unregisterWorld(ScenarioObject* object);
    void resetWorld();
    // Ordnance of an ammo object at the run argument's point, or at the player's vehicle.
    void launchAmmoObject(ScenarioObject* object, const char* argument);
public:
    // The vehicle record of the clone a firepoint holds, found again by its id.
    Vehicle* firepointVehicle(const ScenarioFirepoint* firepoint) const;
    Clock clock_ = nullptr;
    Launcher launcher_ = nullptr;
    int walkDepth_ = 0;
    std::vector<std::unique_ptr<ScenarioObject>> retired_;
    // The running record, kept alive when the content loader replaces it.
    std::shared_ptr<Scenario> held_;
    // Built on the first lookup after a change, so adding content costs nothing more.
    mutable NameIndex byName_;
    mutable uint32_t indexed_ = ~0u;
    uint32_t generation_ = 0;
    std::string seamTerrain_;
    std::u16string locText_;
};

// Sets the state of the local player through the rules script (scenario.SetPlayerState), and
// adds to it (scenario.AddPlayerState); the texts travel as argument values.
void scenSetPlayerState(const char* key, const char* value);
void scenSetPlayerState(const char* key, int value);
void scenAddPlayerState(const char* key, const char* value);
// The account permission bit of a name ("bypass_spawn_delay" ...), 0 for others.
uint64_t scenPermissionMask(const char* name);
// End callback of scenario sounds: the sound is found by its slot among the living objects.
void scenSoundEnded(int slot, void* sound);
// A wave's transform (row vectors): roll about x, then pitch about y, then the base rotation, at
// (x, y, z).
void scenWaveMatrix(float out[16], float roll, float pitch, const float base[16], float x, float y, float z);

// On while a scenario with a terrain of its own is loaded.
extern bool scenarioTerrainActive;

// The path of a file (with the suffix, or none) in the running scenario's terrain folder, else in
// the first folder of its chain that has it, else the path in its own folder. A fresh text every
// call.
std::string scenResolveTerrainPath(const char* file, const char* suffix = nullptr);
// The older callers' form: the manager is the one static manager, the flags are unused.
std::string scenResolveTerrainPath(ScenarioManager* manager, const char* file, int flags);
// A scenario path of letters, digits, '_', '-', '.' and '/', never climbing out ("..", "/...").
bool scenNameUsable(const char* name);
// A terrain or parent name that stays one folder below "scenarios/terrain/".
bool scenTerrainNameValid(const char* name);

// Colour word, red in the low byte: "allied", "axis", "enemy", "friendly" or "#rrggbb"; else
// 0xFF00FF00.
uint32_t scenParseSideColor(const char* text);
// A compass heading in degrees as the world's yaw.
double scenHeadingToRadians(double degrees);
float scenRandomRange(float a, float b);
