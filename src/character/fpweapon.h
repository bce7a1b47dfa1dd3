#pragma once
// Infantry weapons: the 65 weapon identifiers with their names, the 15 weapon kinds, and the
// per-weapon tuning record filled from the text files in "vehicles\ground\groundman\weapons\"
// (each pulling in the default file of its kind first). Read once at the trooper start-up; the
// first-person code reads the records by identifier. Main thread only.
#include <cstddef>
#include <cstdint>

#include "fps/fpsenums.h"

// Bits of FPSWeaponData::flags the weapon files set.
enum : uint32_t {
    FPS_WEAPONFLAG_EJECT_IMMEDIATE = 1u << 0,
    FPS_WEAPONFLAG_ONLY_FIRE_DEPLOYED = 1u << 1,
    FPS_WEAPONFLAG_LEAN_FIRE_OK = 1u << 2,
    FPS_WEAPONFLAG_RISE_STOPS_RELOAD = 1u << 3,
    FPS_WEAPONFLAG_STATIC_DEPLOY = 1u << 4,
};

// Identifier names (data-file keys, loadouts) and short names (third-person blend files); null
// outside 0 to 64.
const char* fpWeaponName(int id);
const char* fpWeaponShortName(int id);
// The file word of a kind ("SMG" ... "ROCKET"); null outside 0 to 14.
const char* fpWeaponKindWord(int kind);

// Texts are interned (strIntern) and never freed; null when not set.
struct FPSWeaponData {
    float muzzleRise, muzzleReturn, muzzleClimbRate;
    double bulletJitter, horizJitterMult;
    float speedMultiplier;
    int32_t weaponType;
    float firepointDisplacement, firepointZDistance, firepointHorizOffset, firepointVertOffset;
    double grenadeVisDelay;
    float fireDelay, minimumDispersion, unaimedDispersionMod, controlability, aimFOV;
    const char *reloadSound, *reload2Sound, *reload3Sound, *recycleSound, *rgReloadSound, *deploySound,
        *undeploySound;
    const char *weaponModel, *weaponConnectTo, *weaponConnect;
    const char *clipModel, *clipConnectTo, *clipConnect;
    const char* hiddenMeshes;
    const char* auxRGCupModel;
    const char *auxRGCupConnectTo, *auxRGGrenadeConnectTo, *auxRGCupConnect, *auxRGGrenadeConnect,
        *auxRGCupConnectToAlt, *auxRGGrenadeConnectToAlt;
    float auxAltRGCupConnectTime, auxAltRGGrenadeConnectTime, auxAltRGCupDisconnectTime;
    int32_t grenadeDelayTime;
    float aimVerticalCorrection, aimHorizontalCorrection, convergenceDistance;
    int32_t hudIconType, holdfire;
    float ejectDelay, shellScale;
    float weaponMoveMultiplier, weaponHeartMultiplier, weaponBreathMultiplier, weaponPoseMultiplier;
    const char* deployPivotBone;
    int32_t rgFiringRules;
    float rgFiringAngle;
    float weapDeployUpAngleStand, weapDeployUpAngleCrouch, weapDeployUpAngleProne;
    float weapDeployDownAngleStand, weapDeployDownAngleCrouch, weapDeployDownAngleProne;
    float weapDeployKneelDeployUpAngle, weapDeployKneelDeployDownAngle;
    int32_t numConvDists, startConvDists, incConvDists;
    float sightAdjustTime;
    const char* sightAdjustSound;
    float dryFireSoundLength;
    const char* dryFireSound;
    const char* sniperGunSight;
    double sniperScopeDelay, sniperScopeEndDelay;
    uint32_t flags;  // FPS_WEAPONFLAG_ bits; the others belong to the first-person code
    int32_t placedObject, clipBullets;
    int32_t runtimeValue;  // the first-person code's; no file sets it
    uint32_t suppressAim;
    float perBulletATP, delayAfterFire;
    // Degrees a soldier seen from outside turns the weapon per unit of his aim turn, left and right.
    float tpsTurnLeft, tpsTurnRight;
    // Kept by the first-person code while the weapon is carried.
    int32_t roundsInWeapon;  // seeded from clipBullets
    int32_t rgCupFitted, rgCupAttached, rgGrenadeLoaded;
    int32_t sniperSightMark;
};

// The 65 records by identifier.
FPSWeaponData* fpGetWeaponData();
// A record by identifier; null outside 0 to 64.
FPSWeaponData* fpWeaponData(int id);
// Clears a record (numbers 0, no texts) and sets its seven factors to 1.0.
void fpResetWeaponData(FPSWeaponData* record);
// Reads "vehicles\ground\groundman\weapons\" + file into the record of the identifier; a
// weaponType line first reads the default file of the kind. Failures are logged, never fatal.
void fpLoadWeaponFile(int id, const char* file);
// Whether the record's own file was read since its last reset (false outside 0 to 64).
bool fpWeaponFileRead(int id);
// Records with sight ranges get ranges of 100 from 100 where their file gave none.
void fpApplySightRangeDefaults();

// Lines of the infantry data files: at most this many characters.
constexpr int kFpDataLineLength = 255;
// The next line into line (kFpDataLineLength + 1 bytes); false at the end. A longer line is
// skipped whole with a log line naming the file.
bool fpReadDataLine(int64_t handle, char* line, const char* file);
// One key=value line of an infantry data file: the key before the first "=", the value after it
// up to the next "=", both without spaces at their ends (tabs stay). False for a line without
// "=" or without a value. key and value hold at least as many bytes as the line.
bool fpSplitKeyValue(const char* line, char* key, size_t keySize, char* value, size_t valueSize);
// Numbers of the infantry data files, read in the C locale: leading blanks and a sign allowed,
// the number ends at the first other character, no digits give 0; integers saturate.
double fpParseDouble(const char* text);
int32_t fpParseInt(const char* text);
uint32_t fpParseUnsigned(const char* text);
// Single precision, saturated rather than infinite.
float fpToF32(double value);
