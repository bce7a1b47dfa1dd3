#pragma once
// Component damage of vehicles and the hit messages that carry it to the game server: every hit
// on a vehicle adds energy (joules) to one hit-map component of a listed vehicle; once a frame the
// block becomes a hit message (players' vehicles) or damage calls on the server-tracked object a
// vehicle stands for. The host's hit messages damage the own vehicle. Main thread only.
#include <cstdint>
#include <cstddef>
#include <deque>

struct Vehicle;
struct weapAmmo;
struct weapAmmoType;
struct VehicleHitMessage;

// Hit-map components are numbered 1 to 128; element 0 stays 0. 128 is refused (its number does
// not fit the hit message's 7-bit field).
constexpr int VEH_HIT_COMPONENTS = 129;
constexpr int VEH_MAX_BUILDINGS_HIT = 16;
// The blast code passes this for an explosion too large to be expressed: it bypasses the
// threshold and counts as 1 in the clamped sum.
constexpr double VEH_DAMAGE_OVERWHELMING = -1691582932.0;
constexpr double VEH_DAMAGE_CLAMP = 1691582976.0;
// Check values the game server knows: damage without a projectile (blast, collision) and repairs.
constexpr uint64_t VEH_AMMO_CHECK_BLAST = 0xB1A57B1A57B1A57Bull;
constexpr uint64_t VEH_AMMO_CHECK_REPAIR = 0x5E9A15E9A15E9A15ull;
// The newest received hit messages kept for the kill credit.
constexpr size_t VEH_RECEIVED_HITS_KEPT = 4096;

// The damage block and building slots of a vehicle; zero with the record.
struct VehDamageBlock {
    int32_t componentEffective[VEH_HIT_COMPONENTS] = {};
    uint32_t componentHits[VEH_HIT_COMPONENTS] = {};
    uint32_t componentLastShot[VEH_HIT_COMPONENTS] = {};
    double componentDamage[VEH_HIT_COMPONENTS] = {};    // clamped
    double componentRequested[VEH_HIT_COMPONENTS] = {}; // as requested
    uint64_t ammoCheck = 0;
    int32_t lastShooter = 0; // vehicle id of the other player whose projectile hit last
    uint32_t firstDamageTime = 0;
    uint32_t lastHitReportTime = 0;
    int32_t unreportedHits = 0;

    uint32_t buildingHitCount = 0;
    int32_t buildingHitCellX[VEH_MAX_BUILDINGS_HIT] = {};
    int32_t buildingHitCellY[VEH_MAX_BUILDINGS_HIT] = {};
    int32_t buildingHitId[VEH_MAX_BUILDINGS_HIT] = {};
    double buildingHitDamage[VEH_MAX_BUILDINGS_HIT] = {};
    double buildingHitRequested[VEH_MAX_BUILDINGS_HIT] = {};
    uint64_t buildingAmmoCheck = 0;
    uint32_t buildingAmmoCheckCount = 0;
};

// One received hit message as kept for the kill credit.
struct VehReceivedHit {
    uint32_t shooter = 0;
    uint32_t vehicleIndex = 0;
    uint32_t count = 0;
    uint64_t time = 0; // transport clock when received
    uint8_t components[16] = {}; // the entries' component numbers, count of them
};

// Adds energy to a component of a listed vehicle (see the damage rules in vehdamage.cpp); the
// energy may be rewritten by the threshold. Always 0.
int vehApplyDamageToVehicleComponent(Vehicle* vehicle, int component, double energy, uint32_t shotId,
                                     const weapAmmo* ammo);
// Merges the type's check value into *check (a stored real value is never replaced by another);
// counts hits with that value in *counter when given. Returns the type's value.
uint64_t weapAmmoCheckForHit(const weapAmmoType* type, uint64_t* check, uint32_t* counter);
// The per-frame report step of one vehicle: server-tracked objects' damage through their
// queueValue, players' vehicles' blocks as a hit message. 0.
int _sendSTODamage(Vehicle* vehicle);
// Drains at most 15 components of the block into a hit message and sends it (the own vehicle's
// are applied locally first). 0.
int vehSendHitMessage(Vehicle* vehicle, VehDamageBlock* block);
// Applies a host hit message to the own vehicle (the listed vehicle of that index with a
// modelling record); at most the record's 16 entries are read.
void vehProcessHitMessage(const VehicleHitMessage& message);
// The received-hit list, newest last; emptied with vehReceivedHitsClear.
const std::deque<VehReceivedHit>& vehReceivedHits();
void vehReceivedHitsClear();
// Ammunition damage to a terrain object (a trnObjectEntry): placed objects take it through their
// server-tracked object, buildings into one of the reporting vehicle's 16 building slots (null:
// the player's vehicle), which the next state report sends. Negative energy repairs. 0.
int ProcessAmmoDamage(double energy, const void* building, const void* reporter, const weapAmmo* ammo);
// A double's value in the hit message's 64-bit fields: two's complement below 0.
uint64_t vehDamageToWire(double value);

// ---- Building presence -------------------------------------------------------------------------

struct OBJECT;
struct trnObjectEntry;
namespace StratDB {
class StratObject;
}

// What the ray down from a place found: inside an interior material, the terrain object and its
// strategic object (none outside or when the object has none).
struct VehBuildingProbe {
    bool inside = false;
    OBJECT* object = nullptr; // the first object the ray met
    trnObjectEntry* entry = nullptr;
    StratDB::StratObject* building = nullptr;
};
// The first object within 32 m below a point 0.5 m above the world position.
VehBuildingProbe vehProbeBuilding(const double position[3]);
// The model's interior bit and the vehicle's inside flag by the probe; for the own vehicle (with
// a modelling record) the current building: leaving raises the tutorial's leave event and
// "game.onleavebuilding()" on the HUD, entering another the enter event and
// "game.onenterbuilding()".
void vehApplyBuildingProbe(Vehicle* vehicle, const VehBuildingProbe& probe);
// Probes under a placed, shown model and applies the result (every 500 ms per vehicle).
void vehUpdateBuildingPresence(Vehicle* vehicle);
// The frame steps' call: the presence update once more than 500 ms have passed since the last.
void vehCheckBuildingPresence(Vehicle* vehicle);
// The own vehicle's current building, and its terrain object into *entry; null outside.
StratDB::StratObject* vehGetCurrentBuilding(trnObjectEntry** entry);
// Forgets the current building without events (a new session, tests).
void vehForgetCurrentBuilding();
