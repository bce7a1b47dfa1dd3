#pragma once
// Ammunition types: the list "vehicles\ammo.txt" and one key file per type below
// "vehicles\ammo\". Records never move while the table lives. Main thread only.
#include <cstdint>
#include <functional>
#include <map>

struct weapAmmoType {
    char name[32];
    char hitEffect[32];
    int32_t index;
    int32_t kind; // 0 ballistic ... 10 artillery
    float diameter, weight, ammoWeight, velocity, tracerTime, tracerScale, ballisticCoefficient, lifetime;
    int32_t stretchObject, dontDisplayFirstFrame, bulletObject;
    float penetrationConstant;
    float ricochetAngle; // radians
    int32_t modelSpall, numShrapnelPieces;
    float totalShrapnelMass, shrapnelPenetration, explosive, fuzeTime, fuzeStartSpeedLoss;
    int32_t fuzeType;
    float armingTime, selfDestructTime;
    char explosionSoundNear[64];
    char explosionSoundFar[64];
    float nearFarDistance;
    int32_t isPlaced;
    float grenadeRotateRate; // radians per second
    int32_t isSmokeGrenade, ghostRoundsTo;
    uint32_t maxCalcDistance;
    float shapedChargePenetration; // metres
    float torpedoRunDepth, torpedoRunSpeed;
    int32_t useNewHE;
    float nheDiameter, nheWeight, nheMinPenConst, nheRicochetAngle, nheEnergyMult;
    int32_t nheMinPieces, nheMaxPieces, nheMaxPerVehicle;
    float nheAddSpeed, nheTimeout, nheMaxMassMult;
    int32_t muzzleFlash;
    double modelCM[3];
    double unitInertiaXX, unitInertiaYY, unitInertiaZZ, unitInertiaXZ, unitInertiaXY, unitInertiaYZ;
    float grenadeOrientation; // radians
    float grenadeRestitution;
    void* attachedObject; // the weapons code's; released through fmFreeAmmoTypes' callback
};

// Extension handlers by key index: (value, record, record index).
using FmAmmoHandler = std::function<void(const char* value, weapAmmoType* type, int index)>;
using FmAmmoHandlers = std::map<uint32_t, FmAmmoHandler>;

// 0 when the list was read, -1 when it is missing (logged).
int fmReadAmmoTypes(const FmAmmoHandlers* handlers);
// 0; *out the type named exactly name (lower case), or null (logged).
int fmFindAmmoType(weapAmmoType** out, const char* name);
weapAmmoType* fmGetAmmoType(int index);
int fmAmmoTypeCount();
// Hands every attached object to release, frees the table. 0.
int fmFreeAmmoTypes(const std::function<void(void*)>& release);
