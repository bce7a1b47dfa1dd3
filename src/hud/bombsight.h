#pragma once
// The bombsight of a bomber crew position: its calibration nodes in the vehicle model, the set
// altitude and speed, the drop angle and the stabilised sight head. Main thread only.
#include <cstdint>

struct OBJECT;
struct VehicleModelData;

struct BOMBSIGHT {
    OBJECT* pivot;        // DOF "bmpivot"
    OBJECT* altitudeNode; // DOF "balt"
    OBJECT* speedNode;    // DOF "bspeed"
    OBJECT* foresight;    // DOF "bforesight"
    OBJECT* backsight;    // DOF "bbacksight"
    float altitude, speed;              // m, m/s
    float altitudeMin, altitudeMax;
    float speedMin, speedMax;
    float altitudeStep, speedStep;      // per second while a key is held
    int32_t imperial;                   // the readout is in feet and miles per hour
};

// Kinds of the vehicle key "bombsight": 0 none, 1 "britmk9a", 2 "germlotfec7b".
int persBombsightKindFromName(const char* name);

// Start-up: forgets the record.
void persBombsightInit();
// 1, or 0 when a value is missing, the kind is 0 or the vehicle has no components; kinds 1 and 2
// run the set-up and return its result. The kind becomes the active kind either way.
int persBombsightActivate(int kind, const char* bombMount, VehicleModelData* vehicle);
// Finds the bomb mount's ammunition and the five sight nodes of the vehicle's model: 1 with the
// record made, or 0 (logged) without one.
int persBombsightSetup(const char* bombMount, VehicleModelData* vehicle, int kind);
// Frees the record; the active kind becomes 0.
void persBombsightRelease();
// Per frame: the update when the active kind is 1 or 2.
void persBombsightUpdateIfActive();
void persBombsightUpdate();
// The settings; 0 without a record.
float persBombsightGetAltitude();
float persBombsightGetSpeed();
const BOMBSIGHT* persBombsightGet();
// Sets both settings within the kind's limits (a readout's direct entry); nothing without a record.
void persBombsightSetSettings(float altitude, float speed);
int persBombsightActiveKind();
// Smoothed pitch and roll of the sight head (radians).
void persBombsightHeadAngles(float* pitch, float* roll);

// Mapped-function handlers: the speed keys hold for any non-zero state, the altitude keys for 1.
void persBombsightSpeedInc(int value, int code, const int* extra);
void persBombsightSpeedDec(int value, int code, const int* extra);
void persBombsightAltInc(int value, int code, const int* extra);
void persBombsightAltDec(int value, int code, const int* extra);
