#pragma once
// Vehicles: records and the per-frame vehicle management. Main thread only.
#include "core/pname.h"

#include <cstdint>

struct OBJECT;
struct VehicleType;

enum : int32_t {
    VEH_TYPE_NONE = 0,
    VEH_TYPE_FLOATER = 1,
    VEH_TYPE_PERSON = 2,
    VEH_TYPE_AIR = 3,
    VEH_TYPE_GROUND = 4,
    VEH_TYPE_SEA = 5,
};

// Relation bits of `Vehicle::relations`.
enum : uint8_t {
    VEH_IS_MY_MISS_LEADER = 0x01,
    VEH_IS_MISS_LEADER = 0x02,
    VEH_IS_MISS_MATE = 0x04,
    VEH_IS_BRIG_MATE = 0x08,
    VEH_IS_BLDR = 0x10,
    VEH_IS_TRNR = 0x20,
};
// Bits 6 and 7 of `Vehicle::markerFlags`; bits 0 to 5 are the world-marker bits.
enum : uint8_t {
    VEH_IS_SQUAD_MATE = 0x40,
    VEH_IS_HC = 0x80,
};
constexpr uint32_t VEH_STATUS_DESTROYED = 1u << 29;
constexpr uint32_t VEH_STATUS_HIGHLIGHT = 1u << 4; // set by the host's vehicle state updates

// The player's own-control record: present only on the own vehicle.
struct VehOwnControl {
    double position[3] = {};
    double velocity[3] = {};
    double aimDirection[3] = {};
    double heading = 0;      // radians
    float aimValues[3] = {}; // -1 to 1, elevation first
    uint32_t flags = 0;
    uint32_t triggers = 0;   // held trigger bits of the weapon groups
};

// One weapon row of a soldier: its fire sound and the state of a looping fire sound.
struct VehWeaponRow {
    const char* fireSound = nullptr;
    float soundMin = 0, soundMax = 0;
    bool loopActive = false;
    int32_t loopSlot = -1;
};

// A vehicle record; the frame loop reads its world position.
struct Vehicle {
    double position[3] = {}; // world position: x, y horizontal, z up
    int32_t soundSlots[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // 8 groups of 4 sound-slot ids; above 0 is a slot the vehicle holds, -1 empty
    uint64_t identity = 0;  // 64-bit identity the server tracks it by
    uint32_t endedTime = 0; // game clock when it ended; 0 while it lives
    int crewStation = 0;    // the player's crew station in it
    const VehicleType* type = nullptr; // null until creation stores it
    int32_t visDamageId = 0;                 // 1 to 256, 0: no visual-damage record

    int32_t side = 0;
    int16_t rank = 0;
    int32_t country = 0;
    PackedName chatHandle = 0;
    char tagLine[13] = {}; // empty when none
    uint8_t relations = 0; // VEH_IS_MY_MISS_LEADER ...
    uint32_t status = 0;   // VEH_STATUS_ bits
    uint32_t flagWord = 0;
    int32_t floaterState = 0; // visible state of a floater
    int32_t hostIndex = -1;
    OBJECT* modelRoot = nullptr;
    float modelHeight = 0.0f;
    int32_t modelLevel = 0; // negative: not drawn this frame

    float modelRadius = 0.0f; // of the model data; 0 without
    bool dead = false;        // a soldier's character model reports death
    Vehicle* next = nullptr;  // vehicle list

    // World markers.
    uint8_t markerFlags = 0; // WM_ bits 0 to 5, VEH_IS_SQUAD_MATE, VEH_IS_HC
    float markerAlpha = 0.0f;
    float ringFraction = 0.0f;
    float viewFade = 0.0f;
    uint32_t markerColor = 0; // 0xAABBGGRR
    int32_t blinkUntil = 0;   // game clock, ms; 0: no blinking
    int32_t markerTime = 0;

    // Soldiers: what the trooper animation reads and writes. Values received from the server
    // may be anything; readers treat non-finite ones as 0.
    OBJECT* trooperObject = nullptr;     // the soldier's trooper world object
    VehOwnControl* ownControl = nullptr; // the player's own vehicle only
    double velocity[3] = {};
    float speedValue = 0.0f;
    double orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double heading = 0.0;            // radians
    double aimDirection[3] = {};
    float aimValues[3] = {};         // -1 to 1, elevation first
    float mountedAim[2] = {};        // elevation, traverse of a deployed weapon
    int32_t carrierId = 0;           // the vehicle it rides; 0 none
    VehWeaponRow weaponRows[10];
    uint32_t movementTime = 0;       // game clock of the last movement
    uint32_t displayFlags = 0;       // bit 0 animated, bit 4 drawn enlarged
    bool interiorLighting = false;
    char name[14] = {};
    uint32_t fireState = 0;          // received trigger bits of the weapon groups
    uint32_t trooperKey = 0;         // own vehicle: the packed animation key sent
    int32_t lastFireRow = -1;
    uint32_t lastAnimStateTime = 0;
    uint8_t spawnProtected = 0;
};

// Whether the trigger of weapon group 0 to 15 is held: the own vehicle's from its own-control
// record, others' from the received fire state.
bool vehIsTriggerHeld(const Vehicle* vehicle, int group);

// The first vehicle of the vehicle list (walked by `next`), or null. Until vehicle creation
// keeps the list, the list is whatever was last given.
Vehicle* vehGetFirstVehicle();
void vehSetVehicleListStandIn(Vehicle* first);
// The listed vehicle whose identity is id, or null.
// stand-in: vehicle creation's own look-up replaces this walk over the list.
Vehicle* vehFindById(uint64_t id);
// Destroyed: status bit 29, or the model root's flag bit 0.
bool vehCheckModelFlag(const Vehicle* vehicle);
// Start-up: the catalogue and definition files, every type's component summary (unless the
// "nowor" switch is given), visual damage and the world markers. 0, or 1 when the catalogue can't
// be read (then nothing after it runs).
int vehInit();
void vehKill();
// Per-frame vehicle management.
void vehUpdate();
// Stamps the current game time on every vehicle.
void vehStampAllVehicles();

// Whether the player has bailed out; the stand-in flag starts at 0.
int vehHasBailedOut();
void vehSetBailedOutStandIn(int flag);
