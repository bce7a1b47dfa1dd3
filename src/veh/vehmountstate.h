#pragma once
// What the own vehicle's record keeps for its weapon mounts, turrets, line colliders and the
// trooper probes. Zero with the record.
#include <cstdint>

struct OBJECT;
struct weapAmmoType;

// What the HUD shows for the weapons of one trigger.
struct MountReadout {
    int32_t weaponId;
    char ammoName[32];
    int32_t rounds;     // in the current magazine
    int32_t magazines;  // full magazines besides
};

// One line collider's values between the two collision passes of a tick.
struct LineColliderValues {
    float contactVelocity[3];
    float contactPoint[3]; // relative to the centre of gravity
    float contactForce[3]; // pass 0's force
    float slidingFriction, bumpSize, bumpHeight;
    double spare[2];       // cleared after every contact computation
    float rollingFactor;   // of the surface hit; 199 water
    double hitNormal[3];
    double forceShare[3];  // the collider's share of the non-contact forces (pass 1)
    double prevStart[3];
    double penetration;
    int32_t fullFriction;  // the sliding friction is 1
    int32_t started;       // prevStart holds a point
};

constexpr int ML_LINE_COLLIDERS = 64;

struct VehicleMountState {
    // Trigger words: [0] held, [1] pressed and not yet used by a pickle mount.
    int32_t primaryTrigger[2], secondaryTrigger[2];
    int32_t selectedSelector; // 0 up; a mount answers selector number + 1 (99 every one)
    int32_t jettisonRequest, reloadRequest;
    int32_t reloadPending; // the "cycleammo" press, the next tick's reload request
    int32_t currentCrewStation; // 0 any
    double gunSmoke;
    uint32_t gunSmokeTime;
    int32_t mountFired[16]; // per mount number 1 to 16, until the state report sends it
    uint32_t unmannedMounts;
    int32_t primaryFiring, secondaryFiring;
    MountReadout primaryReadout, secondaryReadout;
    weapAmmoType* secondaryWeapon;
    int32_t ordnanceRemaining; // -1: not counted this tick
    double ordnanceTotal;
    int32_t groupNextFire[16]; // ms, per weapon group of the current loadout
    int32_t groupValue[16];
    int32_t mountRounds[16]; // rounds in the current belts, per mount number - 1 (the HUD's)

    // Deployables and turrets, per turret position 0 to 15.
    int32_t canopyOpen[16], hatchOpen[16], bombsightLock[16];
    int32_t canopyJettisoned[16];
    int32_t canopySound, hatchSound, bayDoorSound; // sound slots of the moving parts, -1 or 0 none
    float traverseInput[16], elevationInput[16];
    float traverse[16];        // full-turn turrets, turns within -0.5 .. 0.5
    float elevation[16];       // -1 .. 1
    float limitedTraverse[16]; // -1 .. 1
    float prevTraverse[16], prevElevation[16], prevLimitedTraverse[16];
    float traverseAimTarget[16], elevationAimTarget[16];
    int32_t traverseAimActive[16], elevationAimActive[16];
    int32_t turretsInitialised;
    int32_t hoistPosition; // 1-based, 0 none
    float hoistInput;
    int32_t carriedVehicleId, barrelCheckArmed;

    LineColliderValues colliders[ML_LINE_COLLIDERS];

    // Trooper probes: the posture reference points (model frame), the touched object and when
    // a notice was last shown.
    float postureRef[4][3];
    OBJECT* touchedObject;
    uint32_t lastNoticeTime;
    int32_t killerId;
};
