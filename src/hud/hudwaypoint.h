#pragma once
// HUD waypoints and the HUD object list, with the least behaviour until the HUD is built:
// the list keeps (waypoint id, name, scale) and every change is recorded in the client's
// journal. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct Waypoint;
struct Vehicle;

struct HUDWaypoint {
    HUDWaypoint(const Waypoint& waypoint, const char* name, float scale);
    uint64_t id = 0;
    int32_t x = 0, y = 0; // the waypoint's map position
    std::string name;
    float scale = 1.0f;
};

// The waypoint that follows the mission leader's vehicle ("leader").
HUDWaypoint HUDLeaderWaypoint(const Vehicle* vehicle);

// A death marker over a destroyed vehicle or a dead soldier.
struct HUDDeath {
    enum Colour { DEFAULT, FRIENDLY_FIRE, ENEMY };
    HUDDeath(const double position[3], uint64_t callsign, Colour colour);
    double position[3];
    uint64_t callsign = 0;
    Colour colour = DEFAULT;
};

class PersHUDManager {
public:
    static PersHUDManager* Instance();
    void AddObject(const HUDWaypoint& object);
    // stand-in: the HUD draws its death markers; until then it keeps them (recorded)
    void AddObject(const HUDDeath& marker);
    std::vector<HUDDeath> deaths;
    // Removes the first waypoint of that id (with target set: the one named "target").
    void RemoveWaypoint(uint64_t id, bool target);
    void Clear()
    {
        objects.clear();
        deaths.clear();
    }
    // Deletes every HUD object (recorded).
    void DeleteAll();
    // One update pass over the objects (recorded).
    void Update();
    std::vector<HUDWaypoint> objects;
};
