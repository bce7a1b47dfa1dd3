#pragma once
// What the vehicle states keep in each vehicle record: the moving parts' targets and positions,
// the emitters' states, nodes and effect markers, the drive of the DOF nodes (wheels, treads,
// recoil, displayed turret angles) and the caches of their nodes. Plain values, all zero in a
// new record; the node pointers point into the vehicle's own model instance.
#include <cstdint>

struct OBJECT;
class VisualDamageBody;

constexpr int VISDAM_CANOPIES = 16;
constexpr int VISDAM_PROPELLERS = 8;
constexpr int VISDAM_EMITTERS = 8;
constexpr int VISDAM_GLYCOL_OUTLETS = 4;
constexpr int VISDAM_ORDINALS = 16;
constexpr int VISDAM_TURRETS = 16;
constexpr int VISDAM_WHEELS = 32;

// Status bits of VehicleVisualState::status.
enum : uint8_t {
    VISDAM_TURRET_LOST = 0x01,
    VISDAM_UPDATED = 0x02, // updated at least once
};

// Positions of the moving parts: gear, flap (0 to the notch), canopies, hatches, bomb bay, dive
// brake; 0 to 1 otherwise.
struct VisdamPositions {
    float gear, flap;
    float canopy[VISDAM_CANOPIES], hatch[VISDAM_CANOPIES];
    float bombBay, diveBrake;
};

struct VehicleVisualState {
    // Moving parts.
    uint32_t gearTarget, flapTarget;
    uint32_t canopyTarget[VISDAM_CANOPIES], hatchTarget[VISDAM_CANOPIES];
    uint32_t bombBayTarget, diveBrakeTarget;
    uint32_t gearTime, flapTime, canopyTime[VISDAM_CANOPIES], hatchTime[VISDAM_CANOPIES], bombBayTime,
        diveBrakeTime; // ms for a full move
    VisdamPositions position;
    VisdamPositions published; // copied after each update; what the DOF drive reads
    int32_t propRequested[VISDAM_PROPELLERS];
    int32_t propApplied[VISDAM_PROPELLERS];
    float propRate[VISDAM_PROPELLERS];  // revolutions per minute
    float propPhase[VISDAM_PROPELLERS]; // turn fraction 0 to 1
    uint8_t status;                     // VISDAM_ bits
    OBJECT* damageNode[VISDAM_ORDINALS];
    int32_t debrisRequest[VISDAM_ORDINALS], explosionRequest[VISDAM_ORDINALS];
    uint64_t badStates; // bit per state index: a bad number was logged once
    uint64_t missingNodes; // bit per state index: its missing emitter node was logged once

    // Emitters.
    OBJECT* exhaustNodes[VISDAM_EMITTERS][2];
    int32_t exhaustFlag[VISDAM_EMITTERS];
    int32_t engineStartTime;
    int32_t exhaustInstance[VISDAM_EMITTERS][2];
    int32_t oilLeak[VISDAM_EMITTERS], fuelLeak[VISDAM_EMITTERS], engineFire[VISDAM_EMITTERS],
        fuelFire[VISDAM_EMITTERS];
    int32_t glycolLeak[VISDAM_EMITTERS][VISDAM_GLYCOL_OUTLETS];
    int32_t wingVortex[2];
    int32_t treadDust[VISDAM_EMITTERS];
    OBJECT *oilLeakNode[VISDAM_EMITTERS], *fuelLeakNode[VISDAM_EMITTERS], *engineFireNode[VISDAM_EMITTERS],
        *fuelFireNode[VISDAM_EMITTERS], *treadDustNode[VISDAM_EMITTERS];
    OBJECT* glycolNode[VISDAM_EMITTERS][VISDAM_GLYCOL_OUTLETS];
    OBJECT* wingVortexNode[2];
    // -1 effect wanted, 0 none, else the effect the vehicle effects started.
    int32_t engineFireMarker[VISDAM_EMITTERS], oilLeakMarker[VISDAM_EMITTERS], fuelLeakMarker[VISDAM_EMITTERS];
    int32_t fuelFireMarker[VISDAM_EMITTERS][3];
    int32_t glycolMarker[VISDAM_EMITTERS][VISDAM_GLYCOL_OUTLETS];
    int32_t tankFireActive, tankFireStart, tankFireKind;
    int32_t tankFireInstance[8];
    int32_t crashRequested, crashDone;
    int32_t ejectRiders;
    int32_t pitchStamp;
    int32_t sirenSlot;
    float ownEngineFactor[2];

    // DOF drive.
    int32_t wheelAnimation;
    float treadOffset[2];
    float wheelPhase[VISDAM_WHEELS];
    float control[3];
    int32_t recoilStart[VISDAM_TURRETS];
    float recoilOutput[VISDAM_TURRETS];
    float recoilTime[VISDAM_TURRETS]; // s
    float shownTraverse[VISDAM_TURRETS], shownElevation[VISDAM_TURRETS];
    int32_t traverseStamp[VISDAM_TURRETS], elevationStamp[VISDAM_TURRETS];
    float turnValue; // the motion's turn value, read for the steering control value
    // The received turret angles of the last frame, for the remote turret sounds.
    float prevTraverse[VISDAM_TURRETS], prevElevation[VISDAM_TURRETS];
    uint32_t smoothStamp; // soldiers' elevation smoothing

    // Nodes the model setup gives: the track and brake sounds' and the one a crash hides.
    OBJECT* trackNodes[8];
    OBJECT* crashHiddenNode;

    // Damaged models and wrecks.
    uint8_t applyingDamage;       // set while a damaged model is applied
    uint8_t damageDisplayChanged; // the own vehicle's drawn damage changed
    VisualDamageBody* damageBodies; // flying loose parts and the hulk, newest first; owned
};
