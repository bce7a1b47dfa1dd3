#pragma once
// Airfoils: the airfoil list of an aircraft (types with three section polars, stall and
// compressibility data), the airfoil detail of a component and the per-tick force of one airfoil.
// Degrees in files and polars, metres, seconds, newtons inside. Main thread only.
#include <cstdint>

struct OBJECT;
struct VehicleComponent;
struct VehicleComponentTable;
struct VehicleModelData;

// One slot per whole degree, -180 (slot 0) to 179 (slot 359): lift, drag, moment.
struct AirfoilPolar {
    float c[360][3];
};

struct AirfoilType {
    char name[32];
    AirfoilPolar base, up, down; // neutral, surface 10 degrees up, 10 degrees down
    double stallPosStart, stallPosFull, stallNegStart, stallNegFull;
    double clMovement; // read, unused by the force code
    double mdivNeutral, mdivPos10, mdivNeg10;
    double compressClMovement;
};

struct AirfoilList {
    int32_t count;
    AirfoilType* types; // zero-filled, count records
};

enum : int32_t {
    AIRFOIL_NONE = 0,
    AIRFOIL_NORMAL = 1,
    AIRFOIL_AILERON = 2,
    AIRFOIL_ELEVATOR = 3,
    AIRFOIL_RUDDER = 4,
    AIRFOIL_FUSELAGE = 5,
    AIRFOIL_VORTEXPOINT = 6,
    AIRFOIL_FLAP = 7,
    AIRFOIL_VORTEXPOINT_AILERON = 8,
    AIRFOIL_VORTEXPOINT_ELEVATOR = 9,
    AIRFOIL_VORTEXPOINT_RUDDER = 10,
    AIRFOIL_GEAR = 11,
    AIRFOIL_CANOPY = 12,
    AIRFOIL_DEPLOY = 13,
};

// One blanking zone: yaw (stored negated from the file) and pitch, each start, start-full,
// end-full, end.
struct AirfoilBlankZone {
    double yaw[4];
    double pitch[4];
};

// The airfoil detail of a component; zero-filled when the component's type is read.
struct AirfoilData {
    int32_t kind; // AIRFOIL_*
    char typeName[36];
    AirfoilType* type;
    double area, chord, innerChord, outerChord, aspectRatio, span;
    double liftMultiplier; // starts 1
    int32_t liftMultiplierDone;
    double controlMin, controlMax; // degrees at full negative and positive input
    double dragArea, dragK;
    int32_t usesDownwash;
    double downwashMinAoa, downwashMaxAoa;
    VehicleComponent* downwashComponent;
    double downwashOut, remainingSpeedOut;
    double downwashPercent;
    VehicleComponent* washComponent; // normally a propeller
    double washAxialShare, washSwirlShare;
    int32_t usesSlots;
    AirfoilType* slotType;
    double slotDeployMinAoa, slotCloseAoa, slotDeployMaxAoa;
    double slotPosition;     // 0 to 1
    double slotTimeConstant; // the file's value / 3.6
    int32_t slotDeployed;
    double lastMoment;
    double wingTwist, diveBrakeArea, diveBrakeAngle;
    double lastLift; // last lift coefficient
    VehicleComponent* inducedDragComponent;
    int32_t jammed, secondFailure;
    AirfoilBlankZone blank[3];
    int32_t blanked;
    double flapCl[5], flapCd[5], flapCm[5]; // position 0 stays 0
    double trimUp, trimDown;               // degrees per unit of stabiliser trim
    int32_t stallSound;
    int32_t slotSound[2]; // left, right sound slot ids
    int32_t vortexShown, vortexSide; // side 1 left, 2 right
    VehicleComponent* inducedDrag[8];
    double inducedDragMult, downwashMult;
    int32_t positionIndex; // 0 to 15
    double maxDamageSpeed;
    VehicleComponent* gearLink;
    double beginMaxG, endMaxG, beginMaxNegG, endMaxNegG;
    double beginGDamage, endGDamage; // per second
    int32_t broken;
};

// 0 with *out the list read from "<folder>\<file>"; 1 (*out null) when the name is empty or the
// file can't be opened.
int fmReadAirfoilList(AirfoilList** out, const char* file, const char* folder);
// Reads "<folder>\<file>" into polar (slots no line names are left as they were): 0, or 1 when
// the file can't be opened.
int fmReadPolarFile(AirfoilPolar* polar, const char* file, const char* folder);
// Frees the array and sets the count to 0; the record itself stays the caller's.
void fmFreeAirfoilList(AirfoilList* list);
// Frees a list the reader made together with its array; null is nothing.
void fmDeleteAirfoilList(AirfoilList* list);
// The airfoil subtype word: 0, or 1 when either is missing.
int fmReadAirfoilKind(int32_t* kind, const char* value);
// One key of an airfoil section: 0 when handled or unrecognised (logged); 1 when data, key,
// value or list is missing. vehicle may be null.
int fmReadAirfoilKey(AirfoilData* data, const char* key, const char* value, const AirfoilList* list,
                     VehicleComponentTable* table, const char* componentName, VehicleModelData* vehicle);

// One tick of an airfoil. flow is the local airflow (x spanwise, y chordwise, z normal); force
// and moment come out in the component's frame, the pitching moment in moment[1]. 1 (outputs
// zero) without airfoil data; 0 with the outputs untouched without an airfoil type.
int fmAirfoilForces(double force[3], double moment[3], double* centreOffset, VehicleComponent* component,
                    const double flow[3], double altitude, double height, double flap, int stepMs, double elevator,
                    double rudder, double aileron, double* buffet, double trim, const char* leftSlotSound,
                    const char* rightSlotSound, OBJECT* model, int diveBrake);
// Base-polar coefficients at the angle (radians), linear between whole degrees.
void fmPolarLookup(double* lift, double* drag, double* moment, double angle, const AirfoilType* type);
// The wing's overload check: the square of the overload fraction (0 when not overloaded).
double fmWingBreak(VehicleComponent* component, double gLoad, double stepSeconds, VehicleModelData* vehicle);

// The computed span factor of a wing section: 1 when it can't be computed. Logs the result.
double fmWingLiftMultiplier(const VehicleComponent* component);
// The ground factor at height h for the span: 1 away from the ground.
double fmGroundFactor(double span, double height);
