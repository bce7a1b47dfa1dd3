#pragma once
// Player-placed objects: the specifications in "ppo.xml", which of them a vehicle may build,
// the player's placement list, the active build and its preview. Main thread only.
//
// "ppo.xml" (our layout):
//   <ppo>
//     <spec id="12" kind="7" name="Mobile spawn" model="vehicles\ground\groundman\ppo_tent"
//           leader="1" cooldown="300">
//       <builder side="1" country="3" class="1" type="5"/>  any attribute left out: any
//       <spawn country="3" class="1" type="5"/>             who may spawn at it (kind 7)
//     </spec>
//   </ppo>
// Numbers out of range, specs without an id in 1-65535 and repeated ids are left out with a
// log line; the rest of the file still loads.
#include "core/xmlloader.h"

#include <cstdint>
#include <string>
#include <vector>

struct OBJECT;

constexpr int PPO_KIND_MOBILE_SPAWN = 7; // left out while online
constexpr uint32_t PPO_COLOUR_OK = 65280;  // preview colour where a build may go
constexpr uint32_t PPO_COLOUR_NOT_OK = 255;

struct PPORule {
    int side = -1, country = -1, vehicleClass = -1, vehicleType = -1; // -1: any
    bool matches(int s, int c, int vc, int vt) const
    {
        return (side < 0 || side == s) && (country < 0 || country == c) && (vehicleClass < 0 || vehicleClass == vc) &&
               (vehicleType < 0 || vehicleType == vt);
    }
};

struct PPOSpec {
    uint16_t number; // first field: the specification number
    int kind = 0;
    std::string name;
    std::string model;
    bool requiresLeader = false;
    int cooldown = 0; // seconds
    std::vector<PPORule> builders; // empty: nobody
    std::vector<PPORule> spawns;   // empty: nobody
};

class PPOSpecLoader : public XMLLoader2<PPOSpecLoader> {
public:
    static constexpr const char* kPath = "vehicles/ground/groundman/ppo.xml";
    // Registers the element handlers and the file layer's input; reads nothing.
    PPOSpecLoader();
    // Loads path (default kPath) now, replacing what was loaded; false when it can't be read.
    bool loadFile(const char* path = nullptr);
    // The specification with that number, loading the file on first use; null when none.
    const PPOSpec* findSpec(int number);
    const std::vector<PPOSpec>& specs() const { return specs_; }
    bool loaded() const { return loaded_; }

private:
    bool onSpec(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onRule(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    std::vector<PPOSpec> specs_;
    int current_ = -1; // index of the spec whose children are being read
    bool loaded_ = false;
    bool tried_ = false;
};

// The loader the game uses.
PPOSpecLoader& ppoSpecLoader();
// Loads the specifications (game-loop start-up).
void ppoLoadSpecs();
// The number of player-placed object kinds (specifications loaded).
int ppoKindCount();
// Specifications that vehicle may build into out; online leaves kind 7 out. Non-zero when any.
int ppoSpecsFor(PPOSpecLoader& loader, int side, int country, int vehicleClass, int vehicleType,
                std::vector<const PPOSpec*>* out, bool online);
// Whether a vehicle may use a placed object of that specification to spawn.
bool ppoIsSpawnAllowed(int subtype, int country, int vehicleClass, int vehicleType);

// The player's placement list (id, requires-leader) with the current index (-1 none).
struct PPOPlacementItem {
    uint16_t id;
    bool requiresLeader;
};
struct PPOPlacementList {
    std::vector<PPOPlacementItem> items;
    int current = -1;
};
PPOPlacementList& ppoPlacementList();
// Fills the list from ppoSpecsFor; the number of items.
int ppoSetPlacementList(int side, int country, int vehicleClass, int vehicleType, bool online);
// Selects the next kind after `current` (wrapping) or, with 0, keeps the current one; the new
// current index, -1 with an empty list. Refreshes the HUD.
int ppoSelectNext(int next);
// Prepares the selection when the build tool is taken in hand: the first kind when none is.
void ppoStartBuildTool();

// The active build's preview (an instance of the spec's model), or null.
OBJECT* ppoGetActive();
// Replaces the active preview (the old one is released); null closes it and its HUD view.
void ppoSetActive(OBJECT* object);
// Makes the preview of the current kind of the list (or of placementId when >= 1) and makes it
// active; null when there is no such kind or its model can't be loaded.
OBJECT* fpPPOCreate(int placementId, void*, void*, void*, int);
// Builds the current kind: with an active preview, counts one step of building, sets the
// building bit in *state and keeps the builder kneeling (*posture 1); 0 without a preview.
int ppoBuild(uint32_t* state, uint32_t* control, int* posture);
int ppoBuildSteps();
// The build in progress: the active preview while build steps have been taken, else null.
OBJECT* ppoGetBuild();
// Stops the build in progress; the preview stays.
void ppoStopBuild();
// Game-clock millisecond (gmlpFrameTime) before which no build may start; 0: none.
void ppoSetCooldownEnd(uint32_t gameMs);
uint32_t ppoCooldownEnd();
bool ppoInCooldown();
// Cancels the active build; clearList also empties the placement list.
void ppoCancel(bool clearList);
// With 1 ends the placement (closes the preview); refreshes the placement view.
void ppoRefresh(int flag);

// ---------------------------------------------------------------- placement status

// The placement's stored text: its status as the interface shows it (why it can't go where it
// is, or what it waits for). Cleared when the active build changes.
void ppoSetPlacementText(const std::string& text);
const std::string& ppoPlacementText();
// Raises interface game event 29 with text, or with the stored placement text when null.
// ppoHudEvent is the same operation.
void ppoNotify(const char* text);
void ppoHudEvent(const char* text);
// Shows the localised placed-object message of key ({1}..{n} filled from args, never read as a
// format) as a chat window line.
void ppoShowMessage(const char* key, const std::vector<std::string>& args = {});

// The pending placement: the active build handed on for placing (ppoMarkPending) whose
// server-tracked object has not arrived yet. ppoPendingCheck is true when it must be closed:
// its preview is gone, or it has waited PPO_PENDING_MS of game clock. ppoPlaced (the arriving
// object's specification number) ends a pending placement of that specification: its preview
// goes, the placed object stands in for it.
constexpr uint32_t PPO_PENDING_MS = 30000;
void ppoMarkPending();
bool ppoIsPending();
bool ppoPendingCheck();
void ppoPlaced(int specNumber);

// Opens the build popup of the active preview (object must be it, with a specification): the
// interface script "openPpoPopup(<spec number>, <name>)". Non-zero when it opened.
int ppoInitPopup(OBJECT* object);
// The popup's text (the specification's name while open, empty otherwise).
const std::string& ppoPopupText();

// Ammunition type codes as the projectile carries them.
enum : int {
    PPO_AMMO_BALLISTIC = 0,
    PPO_AMMO_GRENADE,
    PPO_AMMO_AIRBURST,
    PPO_AMMO_BOMB,
    PPO_AMMO_TORPEDO,
    PPO_AMMO_ROCKET,
    PPO_AMMO_PLACED,
    PPO_AMMO_NUKE,
    PPO_AMMO_KNIFE,
    PPO_AMMO_MORTAR,
    PPO_AMMO_ARTILLERY,
};
// The damage a player-placed object or mobile spawn takes from a projectile of ammunition type
// ammoType carrying energy joules: explosive kinds the whole energy, ballistic shot a quarter,
// torpedoes and knives nothing; nothing for no energy (repairs don't come this way) or an unknown
// type.
int ppoDamageFromEnergy(int ammoType, int energy);

// Preview colours from the preferences "app.ppook" (65280) and "app.pponok" (255).
void ppoLoadPreviewColours();
uint32_t ppoPreviewColour(bool placeable);

// HUD calls made by this module, oldest first (the interface is not connected yet).
const std::vector<std::string>& ppoHudLog();
void ppoHudLogClear();
