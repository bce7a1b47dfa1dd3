#pragma once
// Vehicles: records and the per-frame vehicle management. Main thread only.
#include "core/pname.h"
#include "fx/visdam_state.h"
#include "ml/mlmodel.h"
#include "veh/vehdamage.h"
#include "veh/vehmount.h"
#include "veh/vehsmooth.h"
#include "weap/weap.h"

#include <cstdint>
#include <map>
#include <string>

struct OBJECT;
struct VehicleType;
struct VehicleObjectData;
class VehicleSTO;
struct dxSpace;
class colliderQuery;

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
constexpr uint32_t VEH_STATUS_MODEL_DATA = 1u << 0; // made player-controlled
constexpr uint32_t VEH_STATUS_HOST_DRIVEN = 1u << 2;
constexpr uint32_t VEH_STATUS_CLONE = 1u << 3;
constexpr uint32_t VEH_STATUS_PARATROOPER = 1u << 28;
constexpr uint32_t VEH_STATUS_DESTROYED = 1u << 29;
constexpr uint32_t VEH_STATUS_NO_REMOTE_STEP = 1u << 31;
// `Vehicle::stateFlags` bits.
enum : uint8_t {
    VEH_STATE_IN_USE = 0x01,
    VEH_STATE_SINKING = 0x04,
    VEH_STATE_FROM_HOST = 0x08,
    VEH_STATE_FRIENDLY_FIRE = 0x10,
};
constexpr uint8_t VEH_MARK_HULK = 0x40; // `Vehicle::markFlags`
constexpr int VEH_POOL_SIZE = 256;
constexpr int VEH_WEAPON_SLOTS = 64; // 16 groups of 4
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

// A remote vehicle's motion: the last applied update's stamp, the three state blocks and the
// carrier interpolation.
struct VehicleMotion {
    uint32_t lastStamp = 0;
    VehicleDynamicsState predicted{};
    VehicleDynamicsState received{}; // angles[2] is the yaw with the sign opposite to the own vehicle's
    VehicleDynamicsState display{};
    double prevCarrierOffset[3] = {}, nextCarrierOffset[3] = {};
    double prevCarrierHeading = 0, nextCarrierHeading = 0;
    float prevPlaceTime = 0, nextPlaceTime = 0;
    VehSmoothing smoothing; // the remote vehicle's blend between updates
};

// A vehicle record; the frame loop reads its world position.
struct Vehicle {
    VehicleWeaponSlot weaponSlots[VEH_WEAPON_SLOTS] = {}; // group x 4 + position
    int32_t ident = 0;     // minus the server-tracked object's id; 0 for players' vehicles
    int32_t vehicleId = 0; // the host's vehicle index
    uint32_t hostByte = 0;
    uint64_t hostKey = 0;
    uint32_t hostVehicleId = 0;
    WEAPON_SPEC identity{}; // the weapon key
    VehicleModelData* modelData = nullptr;  // owned; the simulated vehicle only
    VehicleObjectData* objectData = nullptr; // owned
    uint32_t carrierPosition = 0;
    int32_t reportedCarrierId = 0;
    double carrierOffset[3] = {};
    double carrierHeading = 0;
    int32_t damaged = 0;
    uint32_t createTime = 0;
    int32_t weaponAnimFlag = 0;
    int32_t detailClass = 0; // 0 nearest, 1 next three, 2 others, -1 after a reset
    int32_t corpse = 0;
    int32_t stale = 0;
    int32_t instancePending = 0;
    uint32_t lastUpdateTime = 0;
    int32_t cloneTag = 0;
    uint32_t lastFiredTime = 0; // game clock (ms) of the vehicle's last shot, 0 never
    int32_t wreckPending = 0;
    uint8_t spawnAlertShown = 0;
    VehicleMotion motion;
    int32_t stateValue[64] = {};    // the type's states: current values
    int32_t statePrevious[64] = {}; // the values at the end of the last visdamUpdate
    uint32_t stampTime = 0;
    float groupElevation[16] = {}; // turns
    float groupTraverse[16] = {};
    uint32_t groupFlags[16] = {};
    uint32_t slotFlags[16][4] = {};
    PackedName callsignKey = 0;
    uint8_t markFlags = 0;
    uint8_t extraByte = 0;
    uint8_t stateFlags = 0; // VEH_STATE_ bits
    int32_t protectSeconds = 0;
    double protectRadius = 0;
    int16_t extraWord = 0;
    int16_t badge = 0;
    uint8_t m_optionalLoadout = 0;
    dxSpace* physicsGeom = nullptr;     // owned
    char handle[14] = {};
    char unitName[14] = {};
    uint32_t unitId = 0;       // high-command unit of the driver, from the server's vehicle record
    uint8_t personalDecal = 0; // the player's personal marking, 1 to 64; 0 none
    colliderQuery* query = nullptr; // owned
    uint32_t lastBuildingCheck = 0;
    uint32_t spottedUntil = 0; // game clock; 0: not spotted

    double position[3] = {}; // world position: x, y horizontal, z up
    int32_t soundSlots[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // 8 groups of 4 sound-slot ids; above 0 is a slot the vehicle holds, -1 empty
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
    VehicleVisualState vis{}; // moving parts, emitters and DOF drive of its states

    // Online: what the host's state updates set and the own reports remember.
    VehDamageBlock damage;
    int32_t friendlyFireAllowed = 0; // its own side may damage it
    uint32_t syncTime = 0;           // game clock of the last update with motion
    uint32_t lastUpdateStamp = 0;    // sender's stamp of the last update applied
    uint8_t stampSeen = 0;
    // The received pair of each of the type's control entries (a soldier's: his three aim pairs),
    // -1 to 1 (a one-sided first value 0 to 1).
    float controlValues[32] = {};
    // The first and the second values of pairs 0 to 7 when the host last reported a group
    // firing, and the copy before that.
    float firingControls[2][8] = {};
    float previousFiringControls[2][8] = {};
    // What the own reports last sent per control entry (a soldier's: per aim pair).
    uint16_t reportedControls[16][2] = {};
    uint16_t reportedControlMask = 0; // entries reported at least once
    uint8_t killerReported = 0;
    uint8_t hidden = 0;        // shown 20 km down while stale
    double hiddenHeight = 0;
    // Others' shown fire: the model root its weapons were bound to, and per loadout sound index
    // the looping fire sound with the groups (one bit each) that keep it going.
    const OBJECT* weaponsBoundRoot = nullptr;
    int32_t fireLoopSlots[8] = {};
    uint16_t fireLoopUsers[8] = {};
    uint16_t firingShown = 0; // groups whose rounds have left since the trigger was pressed
    // Groups that a record since the last shown-fire step said fire: a slow frame can take the
    // record that fired and the one that let go in one poll, and the shot still shows once.
    uint16_t firedSinceStep = 0;
    // Per weapon group: the time of flight (the weapon's timing out of the shot) of its first
    // slot's last shown round, seconds of the game clock.
    double mountFlightTime[16] = {};
};

// Whether the trigger of weapon group 0 to 15 is held: the own vehicle's from its own-control
// record, others' from the received fire state.
bool vehIsTriggerHeld(const Vehicle* vehicle, int group);

// The vehicle list: newest first, walked by `next`. Offline the records come from a pool of 256,
// reused first in, first out; online from the heap, deleted no sooner than 10 s after release.
Vehicle* vehGetFirstVehicle();
// Replaces the list after the head (tests that link records of their own).
void vehSetVehicleListStandIn(Vehicle* first);
// 0 with a cleared record linked first, or 1 (no out reference, or the offline pool is empty).
int vehAllocVehicle(Vehicle** out);
// Clears the record; `next`, state-flag bits 3, 5, 6, 7 and the slots' counts stay.
void vehClearVehicle(Vehicle* vehicle);
// Takes the record out of the list (counted off).
void vehUnlink(Vehicle* vehicle);
// Gives a detached record back: 0, or 1 for a pool record already back (or null).
int vehRelease(Vehicle* vehicle);
// Deletes the released heap records and queues the 256 pool records in pool order (the list
// must be empty).
void vehPoolReset();
int vehFreeCount();
int vehCountInUse();
int vehDelayedDeleteCount();
// Records made online and not yet deleted.
int vehHeapRecordCount();
Vehicle* vehFindById(int32_t id);
// The scripts' lookup by host index: the host index is the vehicle id.
Vehicle* vehFindVehicle(uint32_t hostIndex);
int vehIsListed(const Vehicle* vehicle);
// Destroyed: status bit 29, or the hulk level object's flag bit 0 (the model root's before the
// model is set up).
bool vehCheckModelFlag(const Vehicle* vehicle);
// The death marker of a released vehicle: a destroyed ground vehicle or a dead soldier of the
// player's side (any side when the scenario shows enemy deaths) gets one 1 m over its received
// position, unless "app.deathicons" is off. True when one was added.
bool vehMarkDeath(Vehicle* vehicle, const Vehicle* player);
// The simulated position of the own vehicle, the received one of others (three doubles).
const double* vehPosition(const Vehicle* vehicle);
double vehDistanceTo(const Vehicle* vehicle, double x, double y, double z);
bool vehGroupFlag(const Vehicle* vehicle, int group);
// What scripts read of a vehicle; degrees and metres.
struct vehVehicle {
    static double GetYaw(const Vehicle* vehicle);
    static double GetPos(const Vehicle* vehicle, int axis);
    static double GetTraverse(const Vehicle* vehicle, int index, bool relative);
    static double GetElevation(const Vehicle* vehicle, int index);
};

// A listed vehicle of the type with the id and loadout (re-reading the type's loadout and turret
// files): 1, or 0 when none was made (duplicate id, no such type, pool empty).
int vehCreateNewVehicle(Vehicle** out, int32_t id, int typeIndex, PackedName callsign, int loadout);
// Gives the vehicle its modelling record: 0, or 1.
int vehMakePlayerControlled(Vehicle* vehicle, uint32_t controlMode);
// (Re)builds the vehicle's model instance and its found parts.
void vehloadCreateVehicleInstance(Vehicle* vehicle, int own);
// The offline clone command (pressed zero and online do nothing): a standing copy of the
// player's vehicle through a vehicle server-tracked object. 0.
int vehCloneVehicle(int pressed);
// What the clone takes of the player's vehicle once its record exists.
void vehCopyToClone(Vehicle* clone, const Vehicle* player, uint32_t objectId);
// Ends a vehicle's life: unlinked, its simulation and model freed, its record returned. 0.
int vehReleaseVehicle(Vehicle* vehicle);
// Detail classes by distance to the own vehicle: 0 nearest, 1 next three, 2 the rest.
int vehAssignDetailClasses();
int vehOwnFrameStep(Vehicle* own);
int vehRemoteFrameStep(Vehicle* vehicle);
// The clock hour (1 to 12) of a direction (dx, dy) seen from a heading of yaw radians.
int vehClockHour(double dx, double dy, double yaw);
// The headquarters report's sector of a direction: 0 north, 2 east, 4 south, 6 west; -1 none.
int vehHqSector(double dx, double dy);
float vehHqWeight(double cameraDistance);
// The first sector with the greatest weight, and its weight class (2 above 9, 1 above 3, else 0).
int vehHqPick(const std::map<int, float>& weights, int* weightClass);
// The headquarters report: the interval from the host's "hqreports" (looked up until present),
// the weights of enemy soldiers' directions gathered in the frame's walk, and the report when
// due (game event 11 and a chat line). Reset forgets the interval and the schedule.
void vehHqReset();
void vehHqBeginFrame();
void vehHqConsider(const Vehicle* player, const Vehicle* vehicle, int sideBalanceSign, int missionType);
const std::map<int, float>& vehHqWeights();
void vehHqReport();
// The format's first two string markers ("%s", "%ls", "%S") filled with the texts in order; the
// rest is kept as written (at most 255 characters).
std::string vehHqFillTwo(const std::string& format, const std::string& first, const std::string& second);
// Deferred hulks: one waiting object (the lowest id) makes its vehicle, marked a hulk, when more
// than 500 ms have passed since the last.
void vehQueueHulk(VehicleSTO* object);
void vehForgetHulk(const VehicleSTO* object);
size_t vehWaitingHulks();
void vehHulkStep();
void vehHulkReset();
// Start-up: the catalogue and definition files, every type's component summary (unless the
// "nowor" switch is given), visual damage and the world markers. 0, or 1 when the catalogue can't
// be read (then nothing after it runs).
int vehInit();
void vehKill();
// Per-frame vehicle management.
void vehUpdate();
// VY7_SPAWN (offline): asks once for the vehicle the setting names.
void vehSpawnSettingOnce();
// The spawn the setting's text names, requested: true, or false (said as a refused setting).
bool vehSpawnFromSetting(const char* setting);
// VY7_REMOTES (offline): others' vehicles of the named types in front of the eye, fed with state
// records ten times a second. The step reads the setting at its first call.
void vehRemoteSettingStep();
// Puts the others of the setting's text in place of any before (placed at the next step from a
// view at the own vehicle): true, or false for an empty text or a refused one (said).
bool vehRemotesFromSetting(const char* text);
// Stamps the current game time on every vehicle.
void vehStampAllVehicles();

// Whether the player has bailed out (veh/vehend.cpp); tests set it with the setter.
int vehHasBailedOut();
void vehSetBailedOutStandIn(int flag);
