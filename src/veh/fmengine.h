#pragma once
// The power plant: engine types of the engine file, the common detail of every engine-system
// component (propeller, engine, tanks, radiator, drive train), their per-tick dispatch, the tanks
// with their leaks and fires, and the engine messages. rpm, watts (745.7 per horsepower),
// milliseconds. Main thread only.
#include <cstdint>

struct AirfoilList;
struct AirfoilType;
struct OBJECT;
struct Vehicle;
struct VehicleComponent;
struct VehicleComponentTable;
struct VehicleModelData;

constexpr double FM_WATTS_PER_HP = 745.7;

struct EngineType {
    int32_t kind; // 1 propeller
    char name[36];
    double baseHp, baseHpAlt, baseHpPress, baseHpRpm;
    double fuelPerHpSec, fuelPerHpSecEcon, oilPerSec;
    double negGFuelCutout, negGTimeLimit;
    double wepMaxPress, milMaxPress, climbMaxPress, econMaxPress;
    int32_t manifoldUnits;
    double wepRpm, milRpm, climbRpm, econRpm, idleRpm;
    double maxWepTime, maxMilTime;
    int32_t superchargerType; // 0 none, 1 single, 2 two-speed, 3 turbo, 4 single with neutral, 5 two with neutral
    double superchargingAltFloor, speed1CritAlt, speed2CritAlt, shiftAlt, neutralShiftAlt;
    double speed1MilBoost, speed1WepBoost, speed2MilBoost, speed2WepBoost, neutralMilBoost, neutralWepBoost;
    double speed1ClimbBoost, injWepBoost;
    double speed1EffTop, speed1EffBottom, speed2EffTop, speed2EffBottom;
    int32_t propSpinDirection;
    double exhaustThrustAngle, exhaustThrustForce; // radians, newtons at base power
    int32_t wepType;
    double wepConsumption; // per second
    double propGearRatio, idlePressAtIdle, idlePressAtMaxRpm, idleThrottlePos, baseHpExhaustTemp;
    double criticalRpm, starterRpm, starterHp;
    double maxCoolSpeed, tempScaleFactor;
    double maxSafeRpm;
};

struct EngineTypeList {
    int32_t count;
    int32_t running; // engines running in the current frame
    EngineType* types;
};

enum : int32_t {
    ENGINE_NONE = 0,
    ENGINE_PROPELLER = 1,
    ENGINE_ENGINE = 2,
    ENGINE_FUELTANK = 3,
    ENGINE_OILTANK = 4,
    ENGINE_RADIATOR = 5,
    ENGINE_WEPTANK = 6,
    ENGINE_TRANSMISSION = 7,
    ENGINE_TORQUEGENERATOR = 8,
    ENGINE_CLUTCH = 9,
    ENGINE_GEARBOX = 10,
};

// The detail of every engine-system component; one layout for all kinds.
struct EngineData {
    int32_t kind; // ENGINE_*
    char typeName[36];
    EngineType* type;
    VehicleComponent* propeller; // the next element: engine -> propeller or clutch -> gearbox -> transmission
    VehicleComponent* oilTank;
    VehicleComponent* radiator[4];
    VehicleComponent* fuelTank[8];
    VehicleComponent* wepTank;
    // Tank state.
    double contents, fullContents;
    double fullInertia[3]; // roll, pitch, yaw
    int32_t tankInitialised;
    int32_t tankNumber; // 0: no gauge, no leaks
    // Propeller.
    double diameter, efficiency, area, mdiv, mdiv10, maxCl, minCl, response, maxAngle, minAngle, cd;
    double clDragMult, powerEfficiency, blastMult;
    int32_t governed;
    int32_t engineNumber; // from 1
    // Drive train.
    int32_t transType; // 1 limited slip, 2 clutch and brake, 3 epicyclic
    double flywheelInertia;
    int32_t forwardGears, reverseGears;
    double gearRatio[16], reverseRatio[8];
    double epicyclicRatio;
    int32_t preselector;
    double clutchForce, clutchStart, clutchEnd, clutchDisengagedPoint;
    VehicleComponent* driveWheel[2];
    char engineSound[64], idleSound[64], starterSound[64];
    int32_t fuelTankType; // 0 none .. 6 integral with extinguisher
    char fuelBurn[8][64];
    AirfoilType* propAirfoil;
    float propPowerEfficiency, propInducedDragMult;

    // Run-time.
    double rpm;
    double power; // net power handed down the shaft, W
    double manifoldRatio;
    int32_t powerMode; // 0 off, 1 WEP, 2 military, 3 climb, 5 injected WEP
    int32_t wepCycle;
    int32_t prevWepKey;
    int32_t running, prevRunning, startedBefore, prevIgnition;
    int32_t leaking, onFire, seized;
    double oilLevel;
    double temperature; // 1 is the limit
    int32_t sealed;     // self-sealing state
    uint32_t lastHitTime;
    double fireTimer;
    double idleThrottle; // smoothed
    int32_t stage;       // supercharger: 0 neutral, 1 first, 2 second
    double lastRpm;
    int32_t overspeed;
    // Propeller run-time.
    double targetRpm, bladeAngle, prevBladeAngle;
    int32_t prevPitchInput;
    double flowAngle, flowAngleDeg;
    double absorbedTorque, washAxial, washSwirl, inducedSpeed;
    // Drive train run-time.
    double clutchTorquePrev;
    int32_t selectedGear, engagedGear, effectiveGear, reverse;
    int32_t clutchDisengaged, prevClutchDisengaged;
    uint32_t shiftEnd;
    float lever[2], leverStart[2];
    float display, displayStart;
    int32_t neutral, shiftRequest;
    int32_t shiftSettleMs; // clutch: the automatic gearbox's wait after a change
    double steeringFactor;
    // Sounds: slot ids, -1 or 0 none, and the words that say a slot plays.
    int32_t engineSoundSlot, idleSoundSlot, starterSoundSlot, propSoundSlot;
    int32_t damageSoundSlot[4];
    int32_t damageSoundStarted[4];
    int32_t propSoundPlaying;
};

// The engine-system inputs of one tick.
struct FmEngineInputs {
    double throttle;
    double clutch;
    int32_t gearStep;
    int32_t reverseToggle;
    double steerLeft, steerRight;
    int32_t mode; // manual propeller pitch (aircraft), automatic clutch and gearbox (ground)
    int32_t pitchInput;
    int32_t wepKey;
};

// 0 with *out the list read from "<folder>\<file>"; 1 (*out null) when the name is empty or the
// file can't be opened.
int fmReadEngineTypes(EngineTypeList** out, const char* file, const char* folder);
void fmFreeEngineTypeList(EngineTypeList* list);
// The engine subtype word: 0; 1 when any is missing.
int fmReadEngineKind(int32_t* kind, const char* value, const EngineTypeList* list);
// One key of an engine-system section: 0 when handled or unrecognised (logged); 1 when data,
// key, value or list is missing. airfoils and vehicle may be null.
int fmReadEngineComponents(EngineData* data, const char* key, const char* value, const EngineTypeList* list,
                           VehicleComponentTable* table, const char* componentName, const AirfoilList* airfoils,
                           Vehicle* vehicle);
// One tick of an engine-system component: 0, or 1 (both outs zero) when an out, the airflow or
// the detail is missing.
int fmUpdateEngineSystems(double force[3], double moment[3], VehicleComponent* component, const double flow[3],
                          double altitude, int stepMs, const double angularVelocity[3], const FmEngineInputs& in,
                          OBJECT* model, VehicleComponentTable* table, Vehicle* vehicle, uint32_t nowMs,
                          double gLoad);

// Engine messages into the chat: the numbered form puts the engine number in place of one "%d";
// any other "%" prints as written. Repeats within a tick are suppressed.
void fmEngineMessage(const char* text);
void fmEngineMessageNumbered(const char* text, int engineNumber);
void fmBeginEngineMessages();
void fmEndEngineMessages();
// The localised text of an engine message number.
const char* fmEngineText(int number);

// The engine run (one tick of an engine component).
void fmRunEngine(double force[3], double moment[3], EngineData* engine, VehicleComponent* component,
                 double altitude, const double flow[3], int stepMs, double throttle, int manualMode, int gearStep,
                 int wepKey, OBJECT* model, Vehicle* vehicle, double gLoad);
// The manifold limit as a density for the altitude; updates the stage (messages on a change).
void fmSuperchargerLimit(double* limit, double altitude, EngineData* engine, const EngineType* type);
void fmEngineSounds(VehicleComponent* component, EngineData* engine, Vehicle* vehicle, OBJECT* model, double gLoad,
                    int starterHeld);
// One tick of a propeller.
int fmPropeller(double force[3], double moment[3], EngineData* prop, VehicleComponent* component, double altitude,
                const double flow[3], int stepMs, const double angularVelocity[3], int pitchInput, int manualMode,
                OBJECT* model);
// The drive train.
int fmClutch(EngineData* clutch, VehicleComponent* component, double input, int stepMs, int automatic);
int fmGearbox(EngineData* gearbox, VehicleComponent* component, int gearStep, int reverseToggle, int automatic,
              uint32_t nowMs);
int fmTransmission(EngineData* transmission, VehicleComponent* component, int stepMs, double left, double right);

// The own vehicle's record behind a vehicle, or null (tests give none).
VehicleModelData* fmModelOf(Vehicle* vehicle);
// Stops every sound slot the detail holds (their end callbacks write into it): before the
// component table is freed.
void fmStopEngineSounds(EngineData* engine);
// Frees a list the readers made together with its array; null is nothing.
void fmDeleteEngineTypeList(EngineTypeList* list);
