#pragma once
// Weapons, ballistics and damage. Main thread only.
#include "core/vec.h"

#include <cstdint>

void weapInit();
void weapKill();
// Per-frame weapons update (worker queues, then ammunition in flight).
void weapUpdate();
// The frame's tracer-quad pass: the module lists no tracer segments (tracers are effect groups
// and models draw through the tracker), so it draws nothing; 1.
int weapDrawAmmo();

// The camera's per-frame call, an alias of weapPlaceTracker (weapdraw.h).
void weapSetViewOffset(const Vec3f& eyeOffset);
Vec3f weapGetViewOffset();

// ---- Weapon and spawn tables -----------------------------------------------------------------
// The 4-byte key of a vehicle, kit or weapon; ordered and compared as a little-endian 32-bit
// number (weapSpecValue). All zero is the empty key.
struct WEAPON_SPEC {
    uint8_t wType;     // variant number
    uint8_t wClass;    // class 1 to 63
    uint8_t wCategory; // branch 1 "AC_" ... 5 "MN_"
    uint8_t wCountry;  // country row 1 to 7
};
static_assert(sizeof(WEAPON_SPEC) == 4);
inline uint32_t weapSpecValue(WEAPON_SPEC s)
{
    return uint32_t(s.wType) | uint32_t(s.wClass) << 8 | uint32_t(s.wCategory) << 16 | uint32_t(s.wCountry) << 24;
}
inline WEAPON_SPEC weapSpecFromValue(uint32_t v)
{
    return WEAPON_SPEC{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// One row of a weap.csv file. Owned by the tables; valid until weapFreeTables or the next read.
struct WeaponEntry {
    WEAPON_SPEC key;
    uint16_t code[3];   // the code column's number, three times
    uint32_t counters[4]; // run-time counters, zero at load
    uint32_t vehicleTypeIndex; // linked by the vehicle catalogue; 0 until then
    uint32_t rangeA;           // metres
    uint32_t valueC;
    uint32_t alertRange; // metres
    uint64_t rangeASquared;
    uint64_t alertRangeSquared;
    char shortName[32]; // lower case, unique
    char longName[64];
};

// Reads "weapCountry.csv", "weapClasses.csv" and every enabled country's weapon and spawn files
// below folder ("th_vuvor/weapon"), starting from empty tables. False at the first file that
// fails (logged); a missing file of the fifth branch is skipped.
bool weapReadWeaponTables(const char* folder);
// Empties the indexes and spawn lists and deletes every entry.
void weapFreeTables();
// True once a read completed.
bool weapTablesRead();
const WeaponEntry* weapFindWeapon(WEAPON_SPEC key);
// Links the entry of that short name (lower-cased, cut to 31) to a vehicle type and gives its
// key; logs "weapon %s not defined li:%u" and gives the empty key when there is none.
WEAPON_SPEC* weapFindWeaponByName(WEAPON_SPEC* out, const char* name, uint32_t vehicleTypeIndex);
// The key of the entry whose short name equals name exactly; empty key otherwise.
WEAPON_SPEC* weapKeyByName(WEAPON_SPEC* out, const char* name);
// Entry linked to a vehicle type index, or null.
const WeaponEntry* weapFindWeaponByVehicleType(uint32_t vehicleTypeIndex);
// "AC_bomber.1", "UK_AC_bomber.1": {variant, class, branch, country}; the empty key when the text
// has no "." or "_" or the variant is above 255.
WEAPON_SPEC* weapParseIdentString(WEAPON_SPEC* out, const char* text);
WEAPON_SPEC weapCreateSpec(int country, int branch, int weaponClass, int variant);
// Empty key with the branch of prefix ("AC_" ... "MN_", any case; 0 for none).
WEAPON_SPEC* weapMakeBranchKey(WEAPON_SPEC* out, const char* prefix);
uint32_t weapHashName(const char* name);
int weapClassByName(const char* name);
// Name of a used class slot, or null.
const char* weapClassName(int weaponClass);
int weapCountryByName(const char* name);
// Tests and tools: gives class slot number (1 to 63) the name; nothing else changes.
void weapSetClassForTest(int number, const char* name);
int weapSideByName(const char* name);
// Country row 1 to 7: its side (0 when the row is unused).
int weapCountrySide(int country);
// Entries of spawn list number (a class, or branch * 256), in key order.
int weapSpawnListSize(uint32_t list);
const WeaponEntry* weapSpawnListEntry(uint32_t list, int n);
// Entries in load order.
int weapEntryCount();
const WeaponEntry* weapEntryAt(int n);

// ---- Weapon types of the weapons file ------------------------------------------------------------
struct weapAmmoType;
// One weapon type of "vehicles\weapons.txt", in list order. The three words after
// noMuzzleSmoke are the vehicle loadout reader's; the weapons reader leaves them 0.
struct weaponType {
    char name[32]; // lower case
    char muzzleFlash[32];
    float mass;
    uint32_t fireType;    // 0 none, 1 singleshot, 2 syncauto, 3 auto
    float cycleTime;      // s between shots: 60 / rateoffire
    float ghostCycleTime; // s between others' shown shots: 60 / ghostrof
    float dispersion;     // degrees
    int32_t hideOnLastDrop;
    int32_t clipSize;
    float reloadTime; // s
    int32_t isPlaced;
    int32_t noMuzzleSmoke;
    uint32_t shockDust;
    int32_t MaxOverSupply;
    float InfResupply;
    int32_t clipType; // -1 na, 0 clip, 1 magazine, 2 belt, 3 reload, 4 drum
    float maxPlaceSpeed;
    weapAmmoType* ammo[8];
    weapAmmoType* ghostAmmo;
};
enum : uint32_t { weapFT_NONE = 0, weapFT_SINGLESHOT = 1, weapFT_SYNCAUTO = 2, weapFT_AUTO = 3 };
// *out = the weapon type named exactly name, or null. 1 when either argument is null, else 0.
// The table is read at start-up; a lookup before that reads it.
int weapFindWeaponType(weaponType** out, const char* name);

// A flying ordnance record (bombs, torpedoes): what sounds that follow it read.
struct weapOrdnanceRecord {
    double position[3]; // world
    double velocity[3]; // world
};

// ---- Firing ----------------------------------------------------------------------------------
struct Vehicle;
struct VehicleWeaponSlot;
// The last of the soldiers' shown shots, as the row form of weapFire was called (tests read it).
struct WeapShownShot {
    int calls = 0;
    const void* slot = nullptr;
    double position[3] = {};
    float matrix[16] = {};
    float elapsed = 0, clock = 0;
    uint32_t flags = 0;
    const Vehicle* vehicle = nullptr;
};
WeapShownShot& weapLastShownShot();
// The weapon group of one of the soldier's weapon rows (row r: group r, the group his own
// first-person side fires), or null for a row that is not his.
VehicleWeaponSlot* weapRowSlot(Vehicle* vehicle, const void* row);
// Fires another soldier's weapon row locally from a world position along the firing matrix:
// elapsed seconds since the soldier's last animation state, the clock in seconds, flags;
// nonzero (also into *result) when a shot left. The weapons' own form is in weap/weapammo.h.
int weapFire(void* result, const void* slot, const double position[3], void* out, const float matrix[16], float elapsed,
             float clock, int a, int b, uint32_t flags, void* c, void* d, void* e, Vehicle* vehicle);
