#pragma once
// Component files (".cmp"): the component table of the own vehicle, the summary every type's hit
// map is marked from, the iterators over live components and the gear keys. Main thread only.
#include <cstdint>

struct OBJECT;
struct VehicleModelData;
struct VehicleType;

enum : int32_t {
    VEH_COMP_NONE = 0,
    VEH_COMP_BALLAST = 1,
    VEH_COMP_AIRFOIL = 2,
    VEH_COMP_ENGINE = 3,
    VEH_COMP_PITOT = 4,
    VEH_COMP_GEAR = 5,
    VEH_COMP_WEAPONMOUNT = 6,
    VEH_COMP_CREW = 7,
    VEH_COMP_TOWPOINT = 8,
    VEH_COMP_HAULPOINT = 9,
};
enum : int32_t { VEH_COMP_LIVE = 0, VEH_COMP_DORMANT = 1, VEH_COMP_FAILED = 2 };

struct VehicleComponent;

// Detail of a gear component (the fields its file sets; contact state follows in later steps).
struct VehicleGear {
    int32_t subtype; // 1 wheel, 2 skid, 3 trackroad, 4 trackdrive, 5 transmission
    int32_t gearNumber;
    int32_t trackNumber;
    double wheelRadius;
    double strutSpringStrength;
    double strutShockStrength;
    double strutShockReturnStrength;
    double strutLength;
    int32_t contactPointType; // 1 tire, 2 metal, 3 wood
    double wheelRotationalInertia;
    double castorRotationalInertia;
    VehicleComponent* driveWheel;
    int32_t brakeType; // 1 left, 2 right, 3 center
    double brakeStrength;
    double rollCoefficient;
    double atSpeedRollCoefficient;
    double atSpeedSpeed; // m/s
    double collideLength;
    // Model nodes, found once the own vehicle's model is set up.
    OBJECT* wheel; // DOF 124 of the gear number
    int32_t wheelFound;
    OBJECT* strut; // DOF 126
    OBJECT* turn;  // DOF 128
    // Contact state, world frame.
    double spin;
    double strutPosition; // compression 0 to 1
    double worldContact[3], contactVelocity[3];
    double penaltyForce[3];
    double lastPenetration; // negative in the ground
    double contactNormal[3];
    float friction, slidingFriction, bumpSize, bumpHeight, rollingFactor;
    double frictionForce[3]; // the force pass's result, world frame
    double strutVelocity, strutLoad;
    double smoothedSpin;
    double trackLoadSum, prevTrackLoadSum; // handed from a track's road wheels to its drive wheel
    double trackInertiaShare;
    double rimTorque;   // mean of the last force pass
    double wobbleAngle;  // a damaged wheel's turn, 0 to 2 pi
    double modelContact[3]; // the wheel object's position in the vehicle frame
    double prevWorldContact[3];
    int32_t contactSeen; // the previous contact point is set
    double normalVelocity[3];
    int32_t onWater;     // the last probe found water
    // Animation values: the wheel's rotation rate (turns a second, negated), its track's speed
    // and the turn part's setting.
    double rotationRate, trackSpeed, turnValue;
    // Drive train: the wheel's load (newtons) and the torque the transmission hands it.
    double load;
    double driveTorque;
};

struct VehicleComponent {
    char name[32];
    int32_t type;   // VEH_COMP_*
    int32_t state;  // VEH_COMP_LIVE, _DORMANT, _FAILED
    int32_t failed;
    double position[3];
    double offset[3];
    double mass;
    double inertiaRoll, inertiaPitch, inertiaYaw;
    double attitudeRoll, attitudePitch, attitudeYaw; // radians
    double airVolume;
    int32_t internalMass;
    int32_t freeFlood;
    int32_t hitMap[10]; // hit-map component numbers 1 to 128, 0 none
    double damageLevels[4];
    double slotDamage[10];
    int32_t slotHits[10];
    double previousDamage;
    double damage;
    int32_t criticalPrimary;
    int32_t criticalSecondary; // 0, or a class 1 to 6
    int32_t damageGroup;
    double damageLevelFail;
    char visDamage[4][32];
    char visDamageParent[32];
    char triggerName[32]; // damage of this name destroys the component and shows its own damage
    int32_t hulkIfFail;
    int32_t crewPosition; // 0 to 15
    int32_t overridePosition;
    int32_t towType; // 1 light, 2 medium, 3 heavy
    double force;
    double speed;
    char haulSound[64];
    int32_t haulSoundSlot;
    int32_t haulActive;
    void* detail; // VehicleGear, crew word, mount, airfoil or engine record; owned by the table
    int32_t activateIfFail;
    int32_t extendedHitMap;
    int32_t criticalCounted; // its failure is in its critical class's count
    double towOffset[3]; // a tow point's last offset to the towing vehicle's haul point; 0 untowed
};

struct VehicleComponentTable {
    int32_t count;
    VehicleComponent* components; // count records in file order
};

struct VehicleComponentIterator {
    VehicleComponentTable* table;
    int32_t position; // after a step: the current component's number (1 up)
    VehicleComponent* current; // null at the end
};

// 0 with *out a new table, 1 (no table) when the file is missing, empty or has no section.
// Reads "<folder>\<file>". vehicle may be null (no critical counts, physics version 0).
int vehReadComponentFile(VehicleComponentTable** out, const char* file, const char* folder, void* airfoilTypes,
                         void* engineTypes, int vehicleTypeIndex, VehicleModelData* vehicle);
// The same file, keeping names, types, hit-map slots and the type's "totalmass".
int vehReadComponentSummary(VehicleComponentTable** out, const char* file, const char* folder, int vehicleTypeIndex,
                            VehicleType* vehicleType);
void vehFreeComponentTable(VehicleComponentTable* table);
// 1 when out is null (nothing written) or table or name is null (*out null); else 0 with the
// first component named exactly name, whatever its state.
int vehFindComponent(VehicleComponent** out, VehicleComponentTable* table, const char* name);
void vehComponentFirst(VehicleComponentTable* table, VehicleComponentIterator* it);
void vehComponentNext(VehicleComponentIterator* it);
int vehReadGearSubtype(VehicleGear* gear, const char* value);
int vehReadGearKey(VehicleGear* gear, const char* key, const char* value, VehicleComponentTable* table,
                   const char* componentName);
// Hit-map number (1 to 128) of name in the type's hit list, 0 for none or an empty name.
int vehFindHitMapComponent(int vehicleTypeIndex, const char* name);
// Marks every type's hit-map components that a simulated component answers for.
void vehReadComponentFiles();
