#pragma once
// The objects the HUD places over the 3-D view at world positions: waypoint labels (mission
// origin and target, rally, attack and bomb waypoints, the leader, scenario points) and death
// markers. Labels are interface views ("widgets/hud/<template>") fed by two script calls; the
// world-marker passes draw the death markers from the data kept here. Main thread only.
#include "core/pname.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TargetView;
struct Vehicle;
struct Waypoint;
namespace StratDB {
class StratObject;
}

class PersHUDManager {
public:
    enum : uint32_t { KIND_DEATH = 1, KIND_WAYPOINT = 2 };
    static constexpr uint32_t kDeathLifetimeMs = 50000;

    class HUDObject {
    public:
        // Lifetime 0: never expires; otherwise the object expires that long after now.
        HUDObject(uint32_t kind, uint32_t lifetimeMs);
        virtual ~HUDObject() = default;
        HUDObject(const HUDObject&) = delete;
        HUDObject& operator=(const HUDObject&) = delete;
        // False once the object is to be removed.
        virtual bool Update();
        virtual bool Visible() const;
        bool Expired() const;

        uint32_t kind;
        uint32_t expiry; // game clock ms; 0: never
    };

    class HUDDeath : public HUDObject {
    public:
        HUDDeath(PackedName victim, const double position[3]);
        // The marker's drawing position (rising 25 units over its life) and its opacity; 0 once
        // its time is over.
        float Placement(double out[3]) const;

        double position[3];
        uint32_t colour; // 0x00BBGGRR from "app.friendlycolor"
        PackedName victim;
    };

    class HUDWaypoint : public HUDObject {
    public:
        HUDWaypoint(const double position[3], const char* templateName, float heightOffset);
        HUDWaypoint(const Waypoint& record, const char* templateName, float heightOffset);
        HUDWaypoint(const StratDB::StratObject& object, const char* templateName, float heightOffset);
        ~HUDWaypoint() override;
        bool Update() override;
        // Loads "widgets/hud/<name>" as the label view (in the game only); whether one exists.
        virtual bool CreateLabel(const char* name);
        TargetView* Label() const { return label; }

        double position[3]; // z 0: not yet placed on the ground
        uint8_t centredPointer = 1;
        float minimumDistance = 0; // 0: none
        float heightOffset = 0;
        std::string templateName;
        TargetView* label = nullptr; // cleared when the interface deletes the view first
        PackedName key = 0;          // the waypoint's name in the game server's records

    protected:
        // Projects the world point onto the label view (tests place it themselves).
        virtual void Project();
        void closeLabel();
        void keepLabel(TargetView* view);

    private:
        class LabelWatch;
        LabelWatch* watch_ = nullptr;
    };

    // Follows the mission leader's vehicle until it is the player's own or leaves the game.
    class HUDLeaderWaypoint : public HUDWaypoint {
    public:
        explicit HUDLeaderWaypoint(const Vehicle* vehicle);
        bool Update() override;
        const Vehicle* vehicle;
    };

    using ObjectList = std::vector<std::unique_ptr<HUDObject>>;

    static PersHUDManager* Instance();
    virtual ~PersHUDManager();

    // Takes the object; a death marker is also reported to the game server as a waypoint.
    void AddObject(std::unique_ptr<HUDObject> object);
    // Updates every object once (dropping the finished ones) and lays out the labels.
    void Update();
    void Clear();
    // Deletes the first waypoint of that key.
    void RemoveWaypoint(PackedName key);
    const ObjectList& Objects() const { return objects_; }
    // The first waypoint of that template name, or null.
    HUDWaypoint* FindWaypoint(const char* templateName) const;
    // True in the game with a living own vehicle, unless a soldier aims or uses binoculars.
    static bool ShowMarkers();

private:
    ObjectList objects_;
};

using HUDObject = PersHUDManager::HUDObject;
using HUDDeath = PersHUDManager::HUDDeath;
using HUDWaypoint = PersHUDManager::HUDWaypoint;
using HUDLeaderWaypoint = PersHUDManager::HUDLeaderWaypoint;

// The "hud.death" text for a victim: a format when it holds exactly one "%ls" (and "%%" at
// most besides), else the text with the name appended; at most 254 characters.
std::u16string hudDeathText(const char16_t* format, const char16_t* name);
