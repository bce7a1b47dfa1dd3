#pragma once
// The vehicle catalogue: one VehicleType per kind of vehicle, filled once at start-up by
// vehReadDefinitions from "vehicles.xml", the vehicle XML files and the per-vehicle text files.
// Look-ups return pointers into the table, valid until the next read (or vehtypeSetTable).
// Main thread only.
#include "weap/weap.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct _xmlNode;

constexpr int VEH_MAXTYPE = 6;
constexpr int VEH_MAX_STATES = 64;
constexpr int VEH_MAX_HITLIST = 128;
constexpr int VEH_MAX_MASSES = 32;
constexpr int VEH_LOADOUTS = 8;
constexpr int VEH_MOUNTS = 16;
constexpr int VEH_POSITIONS = 16;

// One of a type's 64 state definitions.
struct VehicleStateDef {
    int32_t StateType;    // 1 dofstate, 2 smokestate, 3 sound, 4 effect, 5 visdamage, 6 built in; 0 unused
    int32_t StateSubType; // what it drives: 1 gear ... 22 spawn protection
    int32_t number, secondNumber; // the line's numbers; visible damage: number is the ordinal
    int32_t crewPosition;         // 0 on visible damage and the built-in entry
    char name[32];
    char nodeName[32];   // the model node it acts on (emitters, visible damage)
    char partName[32];   // visible damage: base name of the detachable parts
    char parentName[32]; // visible damage: the state this one belongs to
    double launchSpeed;  // visible damage: least launch speed of its parts, m/s
};

// A control the own report sends and the others' copies take: its kind (1 one-sided, 2, 3 two
// centred values; 0 no entry), the pair slot it travels in (surface 1 to 8) and the crew position
// (1 to 16) whose player works it.
enum { VEH_CONTROL_ONE_SIDED = 1, VEH_CONTROL_SURFACE = 2, VEH_CONTROL_TURRET = 3 };
struct VehicleControlEntry {
    int32_t kind;
    int32_t surface;
    int32_t crewPosition;
};

struct VehicleMassEntry {
    char name[64]; // empty: not filled
    double massValue;
    double volume;
    double centreOfMass[3];
    double unitInertia[3][3]; // row-major xx xy xz / yx yy yz / zx zy zz
};

struct VehicleLoadout {
    char mountObject[VEH_MOUNTS][32];
    int32_t mountSound[VEH_MOUNTS]; // 1 to 8 into loadoutSounds, 0 none
    int32_t recoilNum[VEH_MOUNTS];
    float recoilTime[VEH_MOUNTS];
    weaponType* mountWeapons[VEH_MOUNTS][4];
    char weaponObject[VEH_MOUNTS][4][32];
};

struct VehicleType {
    std::map<std::string, std::string> turretSounds[VEH_POSITIONS];
    std::string infoText;
    int32_t VehicleTypeNum;
    int32_t Type; // VEH_TYPE_*
    WEAPON_SPEC WeaponSpec;
    int32_t ZoduveOnly;
    int32_t VehicleIsMultiCrew;
    int32_t hasTreadSound, hasBrakeSound;
    VehicleLoadout loadouts[VEH_LOADOUTS];
    uint8_t hasLoadout;
    int32_t stateCount;
    VehicleStateDef states[VEH_MAX_STATES];
    float totalMass;
    VehicleMassEntry massEntries[VEH_MAX_MASSES];
    char shape[32];
    char Id[32];
    char icon[32];
    char description[64];
    char folder[64];
    char vehFile[64];
    char controlFile[64];
    char hitFile[64];
    char stateFile[64];
    char turretFile[64];
    char loadoutFile[64];
    char soundFile[64];
    char autopilotFile[64];
    char loadoutFilename[64];
    char nonloadoutFilename[64];
    char engineSound[4][32];
    char rollSound[32], brakeSound[32];
    float engineSpeedStart[8], engineSpeedEnd[8], enginePitchStart[8], enginePitchEnd[8];
    char sirenSound[32];
    char loadoutSounds[8][32];
    char hitSound[3][32];
    char shrapHitSound[3][32];
    float hitEnergyMaxVolume;
    int32_t componentCount;
    char componentNames[VEH_MAX_HITLIST][32];
    float componentArmour[VEH_MAX_HITLIST];
    float componentValue2[VEH_MAX_HITLIST], componentValue3[VEH_MAX_HITLIST];
    int32_t componentValue4[VEH_MAX_HITLIST];
    float componentThreshold[VEH_MAX_HITLIST];
    int32_t hitMapUsed[VEH_MAX_HITLIST];
    int32_t multiCrewMode[VEH_POSITIONS];
    int32_t returnToNeutral[VEH_POSITIONS];
    // Turret data per crew position (position - 1).
    float traverseRate[VEH_POSITIONS];
    float elevationRate[VEH_POSITIONS];
    int32_t turretKind[VEH_POSITIONS]; // 1 360turret, 2 limitedturret, 3 flexible, 4 gravity
    // The turrets' traverse and elevation as control entries (the turret file's order).
    VehicleControlEntry controls[VEH_POSITIONS];
    int32_t positionOrder[VEH_POSITIONS];
    int32_t neutralState[VEH_POSITIONS];
    float neutralTraverse[VEH_POSITIONS];
    float neutralElevate[VEH_POSITIONS];
    float elevateStart[VEH_POSITIONS], elevateMax[VEH_POSITIONS], elevateMin[VEH_POSITIONS];
    float traverseStart[VEH_POSITIONS], traverseMax[VEH_POSITIONS], traverseMin[VEH_POSITIONS];
    int32_t hoistTurret[VEH_POSITIONS];
    int32_t childGunPosition[VEH_POSITIONS];  // zero-based, -1 none
    int32_t parentGunPosition[VEH_POSITIONS]; // zero-based, -1 none
    char gunsightFile[VEH_POSITIONS][96];
    char instGunsightFile[VEH_POSITIONS][96];
    char gunsightAlignMountObject[VEH_POSITIONS][32];
    char instGunsightAlignMountObject[VEH_POSITIONS][32];
    float gunsightAlignRange[VEH_POSITIONS];
    int32_t gunsightBlocked[VEH_POSITIONS];
    int32_t instSightBlocked[VEH_POSITIONS];
    int32_t bombSight; // 0 none, 1 britmk9a, 2 germlotfec7b
    char bombMount[32];
    int32_t bombSightPosition;
    int32_t manualBombDoor;
    float smoothingTime; // s: soldiers' displayed elevation follows the received one
    // Crew positions as the player moves between them (position 0 to 15): the station number
    // (0 none), where the position goes when it must be left and the position it is linked to
    // (-1 none), the sight nodes and the gunsight's field of view (degrees); a turret may be left
    // at its neutral traverse.
    int32_t stationNumber[VEH_POSITIONS];
    int32_t leaveTarget[VEH_POSITIONS];
    int32_t linkedPosition[VEH_POSITIONS];
    char gunsightNode[VEH_POSITIONS][32];
    char instSightNode[VEH_POSITIONS][32];
    float gunsightFov[VEH_POSITIONS];
    int32_t multiStation; // positions are chosen by station

    // A zero-filled record (maps and text empty).
    VehicleType();
};

// The control entries of a type's turrets: each full-turn or limited turret, in crew position
// order, the next pair slot (at most eight); the other entries cleared.
void vehTurretControls(VehicleType* type);

// Catalogue: 0, or -1 when "vehicles.xml" can't be read (the table is then empty).
int vehReadDefinitions();
// The definitions' kill: the table stays until the next read. 0.
int vehKillDefinitions();
int vehTypeCount();
// The record at index, or null when the index is not below the count.
const VehicleType* vehtypeGetByIndex(int index);
VehicleType* vehtypeGetByIndexMutable(int index);
// First record whose Id equals id exactly, or null.
const VehicleType* vehTypeGetById(const char* id);
const VehicleType* vehTypeGetBySpec(WEAPON_SPEC spec);
// The same by the key as a 32-bit number; *index (when given) gets the table index.
const VehicleType* vehTypeGetBySpec(uint32_t spec, int* index = nullptr);
WEAPON_SPEC vehTypeGetSpecByIndex(int index);
// Replaces the whole table (tests, tools); VehicleTypeNum is not touched.
void vehtypeSetTable(std::vector<VehicleType> table);

// The weapon group a mount of a loadout (both numbered from 1) fires as: a loadout's mounts are
// its weapon groups, so mount n is group n - 1 when the loadout gives it an object or a weapon;
// -1 for no type, a number outside the table or a mount the loadout leaves empty.
int vehTypeWeaponGroup(const VehicleType* type, int loadout, int mountNumber);

// The localised text of a type: 1 category, 2 class, 3 name, 4 icon name; kinds 3 and 4 fall
// back to the description and icon. Empty for no type or another kind. Valid until the next call.
const char16_t* vehGetLocalizedNameKey(int kind, const VehicleType* type);

// Derived values the key maps read. The key-map class is the weapon-table name of the type's
// class (lower case; empty without one); the control-set base name is the type's Id.
std::string vehtypeKeymapClass(const VehicleType& type);
const char* vehtypeControlSetName(const VehicleType& type);
// Hidden from the key-map groups: types without a weapon-table entry.
bool vehtypeHidden(const VehicleType& type);
inline uint32_t vehtypeSpec(const VehicleType& type) { return weapSpecValue(type.WeaponSpec); }

// ---- Per-vehicle files (each opens "vehicles\<folder>\<file>"); all return 0 -------------------
int vehReadHitListFile(VehicleType* type, const char* folder, const char* file);
int vehReadSoundFile(VehicleType* type, const char* folder, const char* file);
int vehReadStateFile(VehicleType* type, const char* folder, const char* file);
int vehReadLoadoutFile(VehicleType* type, const char* folder, const char* file);
int vehReadTurretFile(VehicleType* type, const char* folder, const char* file);
// Reads the `mass` children of a `masses` element.
void vehReadMasses(VehicleType* type, _xmlNode* masses);
// Blocking-state codes of the turret file: "canopyopen" 1 ... "bombsightlocked" 8; else 0.
int vehStateNameCode(const char* text);
// "vehicles\<folder>\<file>" into out (128 bytes); false (logged as refused) when folder or file
// is absolute or climbs with "..", or the joined path is over 127 characters.
bool vehJoinDataPath(char (&out)[128], const char* folder, const char* file);
// The type's part (state definition) of exactly that name, ending at the first unnamed; null when
// none.
const VehicleStateDef* vehTypeFindPart(const VehicleType* type, const char* name);
// The type's damage body (mass entry) of exactly that name; a shared empty entry when none.
const VehicleMassEntry* vehTypeFindDamageBody(const VehicleType* type, const char* name);
// Relative and not climbing with "..": what a data path may be.
bool vehIsPlainDataPath(const char* path);
// The file of the chosen loadout: "<loadout stem>_<n><ext>" when n is above 0 and that file is in
// the type's folder, else "<non-loadout stem><ext>". A name that would be cut is no name.
void vehLoadoutFileName(char (&out)[64], const VehicleType* type, int loadout, const char* ext);
