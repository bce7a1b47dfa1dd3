#pragma once
// The modelling record of the one vehicle the client simulates itself, in the order the
// own-vehicle code lays it out. Zero-filled when made; the matrices are then set to identity and
// the friction factors to 1 by the own-vehicle start.
#include "veh/fmstate.h"

#include <cstdint>

struct Vehicle;
struct OBJECT;
struct VehicleComponentTable;
struct trnObjectEntry;

// Dynamics state: 41 doubles. The body-frame acceleration and the rotation matrix are filled
// only in the world-convention copy.
struct VehicleDynamicsState {
    double reserved0[2];
    double acceleration[3];
    double velocity[3];
    double position[3]; // world metres
    double bodyAcceleration[3];
    double angularAcceleration[3];
    double angularVelocity[3]; // rad/s
    double angles[3];          // radians; the second is the pitch
    double reserved1[2];
    double rotation[4][4];
};
static_assert(sizeof(VehicleDynamicsState) == 41 * sizeof(double));

// A running mean of one vector quantity over the ticks of a frame.
struct MotionMean {
    double sum[3];
    int32_t count;
    double mean[3];
};
struct MotionAverages {
    MotionMean acceleration, velocity, position, angularAcceleration, angularVelocity, attitude;
};

// One control surface.
struct ControlChannel {
    double position; // -1 to 1
    double tabDeflection;
    double responseTime; // seconds
    double maxSpeed;     // m/s
    double compressSpeed; // Mach number
    double tabRatio;
    double trim, trimTarget;
    double springTabRatio;
    double tabStatic;
};

// What the crew position file sets per crew position (position - 1). Volumes marked "1 -" are
// stored as one minus the file's value.
struct CrewPositionData {
    float canopyClosedVolume[16], canopyOpenVolume[16]; // 1 -
    float hatchClosedVolume[16], hatchOpenVolume[16];   // 1 -
    float engineIdleVolume[16], engineFullPowerVolume[16]; // 1 -
    char canopySound[16][32], hatchSound[16][32], canopyCloseSound[16][32], hatchCloseSound[16][32];
    char deploySound[16][32], undeploySound[16][32];
    float deployVolume[16], undeployVolume[16];
    int32_t secondaryGroupCount[16]; // the file's count minus 1
    char groupMessages[16][4][32];   // groups 1 to 3; the fourth stays empty
    int32_t defaultCanopyPos[16], defaultHatchPos[16];
    int32_t exposedByCanopy[16], exposedByHatch[16], alwaysExposed[16];
    int32_t hasBombBayDoor[16], bombBayDoor[16];
};

// The throttle keeps only these two of a channel.
struct ThrottleChannel {
    double position; // 0 to 1
    double responseTime;
};

enum { ML_SOUND_STALL, ML_SOUND_GEAR, ML_SOUND_FLAPS, ML_SOUND_CANOPY, ML_SOUND_PRIMARY_GUN, ML_SOUND_SECONDARY_GUN,
       ML_SOUND_LEFT_SLAT, ML_SOUND_RIGHT_SLAT, ML_SOUND_WIND, ML_SOUND_HATCH, ML_SOUND_GEAR_JAM, ML_SOUND_FLAP_JAM,
       ML_SOUND_CANOPY_JAM, ML_SOUND_COUNT };

struct VehicleModelData {
    char vehicleName[80];
    char vehicleObjectName[80];
    int32_t physicsVersion; // above 2: gyroscopic terms
    int32_t settleTicks;
    Vehicle* vehicle;
    OBJECT* objectTree;
    VehicleComponentTable* components; // owned
    struct EngineTypeList* engines;     // owned engine list
    struct AirfoilList* airfoils;       // owned airfoil list
    int32_t selectionCounts[16];
    char selectionNames[16][4][32];
    uint32_t controlMode;
    uint32_t reportCallCount;
    uint32_t tickCount;
    double spawnPosition[3];
    double spawnAngles[3];
    VehicleDynamicsState state;
    VehicleDynamicsState prevState; // copied at the start of every tick
    VehicleDynamicsState worldState; // its angles are the world angles
    VehicleDynamicsState frameState; // the world state as last drawn
    MotionAverages motionAverages;
    double modelPosition[3];
    float bodyToWorld[4][4];
    float worldToBody[4][4];
    double force[3], moment[3];
    double prevForce[3], prevMoment[3];
    int32_t lastCrewPosition;
    double accelerationSum[3];
    double totalMass; // kg
    double centreOfGravity[3];
    double inertia[3];
    double prevCentreOfGravity[3];
    double prevInertia[3];
    uint32_t prevModelTime, modelTime, modelTimeCopy, spawnTime, placedTime; // game clock, ms
    int32_t respawnFlag;
    ControlChannel elevator, rudder, aileron;
    ThrottleChannel throttle;
    double flapTarget, flapPosition;
    int32_t numberOfFlapPositions;
    int32_t flapsAreAnalog;
    double flapDeploySpeed;
    double gearTarget, gearValue2, gearPosition;
    double gearDeploySpeed;
    double canopyOpenSpeed;
    double hatchDeploySpeed;
    int32_t selectionIndex;
    int32_t bombBayOpen;
    int32_t towed;
    int32_t primaryIsAutomatic, secondaryIsAutomatic;
    int32_t hitsPending;
    double pendingHitEnergy[128];
    int32_t pendingHitCount[128]; // per hit-map component number
    double ballastGroupSum[8];
    double ballastGroupCapacity[8];
    int32_t crewKilled, prevCrewKilled;
    int32_t destroyed;
    int32_t criticalCount[6];
    int32_t criticalLimit[6]; // per critical-secondary class 1 to 6, counted by the component file
    char sounds[ML_SOUND_COUNT][64];
    int32_t mountCount; // numbered weapon mounts
    char selectionName[32];
    float gLoad;
    int32_t crashed;
    int32_t sledgehammerStabilizer;
    int32_t hooked;
    uint64_t nearestFriendlyFacility, nearestEnemyFacility, nearestEnemyBuilding, nearestControlPoint; // 0 none
    float staticFriction, dynamicFriction;
    float maxGBaseMass;
    FmModelState fm; // the flight and engine model's inputs, limits and outputs
    int32_t groupFiring[16]; // non-zero: the weapon group is firing this tick
    CrewPositionData crew;
    // The own vehicle's line-collision segments from the model's hit box; the arrays are owned.
    int32_t hitSegmentCount;
    double (*hitSegmentStart)[3];
    double (*hitSegmentEnd)[3];
    OBJECT** hitSegmentObject;
    // Sound slots the record itself holds: the started words say a looping sound runs.
    int32_t stallSound, stallSoundStarted;
    int32_t windSound, windSoundStarted;
    int32_t flapWindSound, rattleSound, overstressSound;
    // Brake inputs, 0 to 1: left, right, both.
    double brakeLeft, brakeRight, brakeBoth;
    // The tail lock: castoring gear carries side force while it is engaged.
    int32_t tailLock;
    // The component whose failure killed the vehicle (noted once).
    int32_t killerSent;
    char killerComponent[32];
    // Near objects: terrain objects within reach, nearest first (null-terminated), the first 192
    // of them within 250 m, refreshed by the near-object scan; its last time and place.
    trnObjectEntry* nearObjects[4096 + 1];
    trnObjectEntry* veryNearObjects[192 + 1];
    int32_t nearCount, veryNearCount;
    uint32_t nearScanTime;
    int32_t nearScanDone;
    double nearScanPosition[3];
    // The tick's collision candidates: (object, node) pairs whose node box overlaps the
    // vehicle's, and the ground meshes under it.
    trnObjectEntry* candidateObjects[4096 + 1];
    OBJECT* candidateNodes[4096 + 1];
    int32_t candidateCount;
    OBJECT* cellObjects[8];
    int32_t cellObjectCount;
    // The side whose vehicles the contact tests leave out (0 none), and the time the vehicle last
    // left a carrier (0 never).
    int32_t collisionSide;
    uint32_t carrierLeftTime;
    int32_t hadCarrier;
    int32_t lastCarrierId; // the carrier seen last frame, to time the leaving
    // The game clock of the last jump check.
    uint32_t lastJumpCheckTime;
    // The time a sea vehicle's gear collapsed (0 none).
    uint32_t gearCollapseTime;
    // The pitot's indicated airspeed, m/s.
    double indicatedSpeed;
    // The crew's haul inputs, -1 to 1: left-right and forward-back.
    double haulInput[2];
    // Set by the vehicle states when a fire breaks out on board.
    int32_t fireFlag;
    // What the player view reads and keeps of the own vehicle.
    float viewOffset[3];       // the eye's offset in the vehicle (render axes)
    uint64_t spawnPlaceId;     // packed strategic id of the spawn place (0 none)
    // Per position: how open openings A (canopy) and B (hatch) are (0 to 1), and whether each
    // exposes the crew when shut rather than when open; C is the vehicle-wide opening.
    float openness[16][2];
    float opennessC;
    int32_t openingInvert[16][2];
    int32_t holdValue[16];
    int32_t leaveMark[16]; // set when the position had to be left but its turret wasn't home
    double autopilotSetSpeed;  // m/s
    // The vehicle may ask the server for an ammunition resupply.
    int32_t resupplyCapable;
    // The carrier's attach point at the last placement (world metres), while hadCarrier.
    double carrierAttach[3];
};
