#pragma once
// The third-person data the trooper animation reads: model sets by distance, the blend table and
// special blends, the trooper model paths, the infantry weapon table, timings and surface sounds,
// and the sound calls of the infantry code. Main thread only.
#include "character/tslmodel.h"

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

struct OBJECT;

#include "character/tslmodelset.h"

// A pooled model loaded through tslLoadModel, attached to the parent when given.
tslModel* tslLoadModelEx(const char* path, tslModel* parent, tslModel** out, int instantiate, int index,
                         int textureFlag);

// The data files fill these at the trooper start-up (tslLoadTrooperModels).
struct tslTPSSurfaceSounds {
    std::string loop[5][14];
    float loopMin[5][14] = {};
    float loopMax[5][14] = {};
    std::string step[5][14][2];
};
struct tslTPSWeaponRecord {
    int32_t kind = 0;  // infantry weapon kind
    float turnLeft = 0, turnRight = 0;  // the weapon file's tpsTurnLeft and tpsTurnRight
};
struct tslTPSData {
    std::string skeletonPath, damagePath, chutePath;
    std::map<int, std::array<std::string, 5>> bodyPaths;       // per uniform
    std::map<int, std::array<std::string, 5>> weaponPaths;     // per weapon identifier
    std::map<int, std::array<std::string, 5>> altWeaponPaths;  // per weapon identifier
    std::string facesPath;
    std::string defaultBlends[2];                              // the interface pose, the idle stand
    std::string mountBone[15];                                 // per TPS weapon type; empty: no mount
    std::string mountHand[15];                                 // the soldier's hand bone of the type
    int32_t mountLeft[15] = {};                                // 1 where the hand is the left one
    int32_t mountSecond[15] = {};
    std::map<int, tslTPSWeaponRecord> weapons;                 // the infantry weapon table
    std::string landingSound, paraLandingSound, waterSound;
    float waterMin = 0, waterMax = 0;
    tslTPSSurfaceSounds surfaces[10];
    std::string deathSounds[10];                   // set by tslLoadTrooperModels
    float deathSoundMin = 0, deathSoundMax = 0;    // 0: the sound slot's own distances
    // Blend table by tslBlendKey; it owns its blends, as it does the death and twitch blends.
    std::map<uint32_t, tslAnimationBlend*> blends;
    tslAnimationBlend* basePose = nullptr;       // the idle stand of the default blends
    tslAnimationBlend* interfacePose = nullptr;  // the interface pose of the default blends
    tslModel* faces = nullptr;
    tslAnimationBlend* paraDeath = nullptr;
    tslAnimationBlend* twitches[5][5] = {};
    int32_t twitchCount[5] = {};
};
tslTPSData& tslTPSGetData();

// The 19-bit key of a blend: point (4 bits), weapon (7: a third-person weapon type, or with
// specific set a weapon identifier), movement (4), posture (3), the specific flag (1).
uint32_t tslBlendKey(int pose, int move, int weapon, int point, int specific);
// File words of the third-person enumerations; null outside their ranges.
const char* tslPoseWord(int pose);
const char* tslMoveWord(int move);
const char* tslWeaponTypeWord(int type);
const char* tslPointWord(int point);
// The word of emote 0 to 13 (6 to 9 are all "salute"); null outside.
const char* fpTPSEmoteWord(int emote);
// Seconds a full-body emote (entry 0 to 7) lasts; outside entries take the last one's.
float fpTPSFullBodyEmoteLength(int entry);
// The trooper start-up's blends: trooper data, then every "tslData\TPSlends\<pose>_<move>_
// <weapon>_<point>.txt" that exists for the weapon types and the weapons' short names, then the
// death and twitch blends (a twitch blend that does not load stops the program). Without the
// skeleton "TPS\Inf_BaseSkeleton" no blend can be bound and none is loaded. Returns 1.
int tslLoadBlendSets();
// Releases the table's blends, the special blends and the faces model, and empties the table.
void tslFreeBlendSets();
// The infantry weapon table from the weapon records (fpweapon.h): one entry per weapon
// identifier 1 to 64 with the record's kind and turn factors. Run after the first-person data load.
void tslFillWeaponTable();
// Empties and fills the trooper model name tables of tslTPSGetData(), reads the timing, surface
// and hit-location data (fptpsdata.h) and sets the death sounds.
void tslLoadTrooperModels();
// The blend of the key; without one and with weaponSpecific 0, that of weapon type "any".
tslAnimationBlend* tslFindBlendSet(int pose, int move, int weapon, int point, int weaponSpecific);
inline tslAnimationBlend* tslFindTPSBlend(int pose, int move, int weapon, int point, int weaponSpecific)
{
    return tslFindBlendSet(pose, move, weapon, point, weaponSpecific);
}

// Weapon kinds and classes.
int fpTPSConvertWeaponTypes(int kind);
int fpTPSGetWeaponClass(int type);
// Groups of a first-person weapon kind the trooper animation tells apart: A 1 SMG, rifle and rifle
// grenade, 2 satchel and LMG, 3 automatic pistol, 4 revolver, 5 knife, 6 light mortar and
// automatic rifle; B 1 SMG, satchel, rifle, LMG and rifle grenade, 2 pistols, light mortar and
// automatic rifle; 0 for any other.
int fpTPSWeaponGroupA(int kind);
int fpTPSWeaponGroupB(int kind);
int fpTPSGetFireClass(int type);

// Start-up steps of the infantry code.
void fpLoadFPSAnimationSets();

// Sounds: slot id or -1 ("nullptr sound" logged for a missing name).
int fpPlaySoundAttached(const char* name, int priority, int kind, void* unused, OBJECT* object);
int fpPlaySoundAt(const char* name, OBJECT* object, float minDistance, float maxDistance);
int fpPlayLoopSoundAt(const char* name, OBJECT* object, float minDistance, float maxDistance, void* userData,
                      void (*ended)(int slot, void* userData));
