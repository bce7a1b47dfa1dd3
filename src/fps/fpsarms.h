#pragma once
// The soldier's weapon in first person: the first-person models, the weapon state machine and
// its state animations, postures, deploying, weapon switching and sitting, the view model with
// its sway and firepoint, and the look and weapon details. All of it reads and writes the one
// FPSState record (fps/fpsstate.h). Main thread only.
#include <cstdint>
#include <vector>

struct OBJECT;
struct Vehicle;
struct VehicleModelData;
struct FPSUnitState;
struct FPSWeaponData;
struct VehicleWeaponSlot;
struct tslModel;
struct tslAnimation;
struct tslControl;

// ---------------------------------------------------------------- the animation layer
// What the state machine asks of the animation layer; the model layer's own functions by
// default. Tests put a recording layer here whose controls complete when the test says.
struct FPSAnimLayer {
    tslControl* (*play)(tslModel* model, tslAnimation* animation);
    void (*release)(tslControl* control);
    int (*complete)(tslControl* control);
    void (*setLoopCount)(tslControl* control, int count);
    void (*setEaseIn)(tslControl* control, float seconds);
    void (*setEaseOut)(tslControl* control, float seconds);
    void (*setSpeed)(tslControl* control, float speed);
    void (*setLastFrame)(tslControl* control);
    // 1 on success.
    int (*attach)(tslModel* model, const char* ownBone, tslModel* parent, const char* parentBone);
    void (*detach)(tslModel* model);
    // The bone's matrix (16 floats, row-vector, translation in 12..14); false when missing.
    bool (*bonePosition)(tslModel* model, const char* bone, float out[16]);
};
FPSAnimLayer& fpFPSAnimLayer();
// The model layer's functions.
FPSAnimLayer fpFPSDefaultAnimLayer();

// The controls of the current state.
enum { FPS_CONTROL_ARMS, FPS_CONTROL_WEAPON, FPS_CONTROL_CLIP, FPS_CONTROL_AUX, FPS_NUM_CONTROLS };

// ---------------------------------------------------------------- models
// Loads the spawned soldier's skeleton, arms, legs, weapons and animations and starts IDLE.
// 0 when the weapon in hand can't be attached (the spawn fails), else 1.
int fpFPSLoadModels(Vehicle* vehicle);
// Once per game tick: the state machine step, then every model is updated; with render the
// models are drawn. 0 when a draw failed.
int fpFPSUpdateModels(OBJECT* object, int render);
void fpFPSUpdateModelsNow();
FPSUnitState* fpFPSGetOwnUnitState();
bool fpFPSShowsThirdPersonBody();
// Whether the object carries the own-body mark.
bool fpFPSIsOwnBody(const OBJECT* object);
// Releases every first-person model and animation (the reset).
void fpFPSReleaseModels();
// Model file names: the arms and legs of an infantry type (null outside 0 to 22).
const char* fpFPSArmsModelName(int infantryType);
const char* fpFPSLegsModelName(int infantryType);
constexpr int kFpHiddenMeshesMax = 128;

// ---------------------------------------------------------------- state animations
int fpFPSChangeState(int weapon, int state, float easeIn, float easeOut);
int fpFPSReleaseAnimations();

// ---------------------------------------------------------------- state machine
int fpFPSSetState();
int fpFPSApplyControls();
int fpFPSSelectState();
void fpFPSWeaponStateCheck(int* state);
void fpFPSRequestReload();
bool fpFPSIsActionState(int state);
bool fpFPSIsFireState(int state);
// The weapon record in hand / its kind (FPS_WEAPONTYPE_ITEM without one).
FPSWeaponData* fpFPSWeaponInHand();
int fpFPSKindInHand();
// The weapon group of a row (null without an own vehicle or outside 0 to 9).
VehicleWeaponSlot* fpFPSRowGroup(int row);

// ---------------------------------------------------------------- postures, deploying, switching
int fpFPSCheckNewPose(int posture);
void fpFPSUpdateEyeHeight(double dt);
void fpFPSUpdateBodyHeight();
// The eye height base for the current posture (1.7 for a standing soldier).
float fpFPSBodyHeightNow();
const char* fpPoseName(int pose);
bool fpFPSCanDeploy(bool showHint);
// The deploy key.
void fpFPSDeployPress();
void fpFPSInitDeployedState();
void fpFPSHighlightWeapon(int step);
bool fpFPSCanSelectWeapon(int row);
int fpFPSRequestWeaponSwitch(int row, bool forced);
void fpFPSFindLoadedSlot();
int fpFPSAttachModels(int weapon);
int fpFPSDetachWeapon(int weapon);
void fpFPSSetSitting(bool on, Vehicle* vehicle);
void fpFPSSetupAtSpawn(Vehicle* vehicle);
// Loads the eight sounds of every loadout row's weapon and the type's loadout sounds, with trails;
// the names, in that order.
void fpFPSPreloadSounds(const Vehicle* vehicle);
std::vector<const char*> fpFPSPreloadNames(const Vehicle* vehicle);
// Steps of the state pass (keep: the current state is the answer).
bool fpFPSPostureStep();
bool fpFPSSwitchStep(int* next);
bool fpFPSDeployStep(int* next);
void fpFPSCupStep(int* state);

// ---------------------------------------------------------------- view model and aim
void fpFPSPlaceViewModel();
void fpFPSRotateDeployedView(float m[16], float position[3]);
float fpFPSComputeSway(float* x, float* z, float* yaw, float* pitch);
bool fpFPSGetFirePointMatrix(OBJECT* object, float out[16], bool allowThirdPerson);
bool fpFPSComputeWeaponMatrices(float out[16]);
void matRotationAxisDeg4x4f(int axis, float degrees, float m[16]);
float fpFPSGetGripFactor();
int fpFPSGetWeaponValue(int kind, float* out);
void fpFPSDeathView(double dt, float out[16]);
void fpFPSFollowViewHeading(VehicleModelData* own, double dt);
// Free look turns the head alone (its yaw, or a look key held).
bool fpFPSFreeLookActive();
double fpFPSMaxTurnRate(VehicleModelData* own);
void fpFPSSetViewHeading(double radians);
float fpFPSGetBodyHeight();
// Sight elevation and range: set-up of a carried weapon, and the range controls.
void fpFPSInitSight(int weapon);
void fpFPSStepSightRange(int direction);
void fpFPSSightZoomStep();
// The zoom the view reads (the normal zoom when nothing zooms).
float fpFPSGetViewZoom();
// The fire key's press and release times (game clock ms; release 0 while held).
void fpFPSSetFireTimes(int32_t press, int32_t release);
// Forgets the sway's state (a new soldier).
void fpFPSResetSway();

// ---------------------------------------------------------------- look and weapon details
void fpFPSTorsoInput(float value, int code);
void fpFPSFreeLookVertical(float value, const int* inputKind);
void fpFPSSmoothLook(double dt);
double fpFPSApproach(double dt, double minimum, double maximum, double* value, double target);
void fpFPSPitchReadout(VehicleModelData* own, double lower, double upper);
void fpFPSDeployedTraverse(double x);
void fpFPSDeployedElevate(double x);
bool fpFPSCanDeployHere(int direction);
enum { FPS_SWEEP_CLEAR, FPS_SWEEP_SUPPORTED };
void fpFPSSweepDeployArc(double* outMin, double* outMax, const double start[3], const double end[3], int mode);
bool fpFPSRoomToRise();
bool fpFPSJumpGate();
void fpFPSUpdateMortarAngle(int slot);
// The sight angle (radians) of the slot's ammunition type of the ammunition slot at the range, as
// the gunsights' tables give it; 0 without a weapon group, ammunition or angle.
float fpFPSMortarSightAngle(int slot, int ammoSlot, float range);
// The first slot holding the weapon, or -1.
int fpFPSSlotOfWeapon(int weapon);
int fpFPSSelectMortarAmmo(int slot, VehicleWeaponSlot* group);
int fpFPSNextReloadStage();
// The working values of the look details (all zero at start).
struct FPSLookState {
    double freeLookRaise;
    double elevationPosition, traversePosition;
    double deployArcMin, deployArcMax;
    double fireLineMin, fireLineMax;
    int32_t shotNetworkTick;
    int32_t jumpCount, lastJump, nextDecay;
    double rings[2][3];
    int ringAt[2];
    bool jumpSeen;
    double jumpFatigue; // the extra fatigue of the last rapid jump, for the fatigue rate
};
FPSLookState& fpFPSLook();
// The own soldier's pitch limits (degrees): lower (negative) and upper.
void fpFPSPitchLimits(double* lower, double* upper);
// Replaceable by tests: the terrain-object segment test (true when something lies on it) and the
// two-metre ray test (true when something is hit).
using FPSSegmentTestFn = bool (*)(const double start[3], const double end[3]);
FPSSegmentTestFn& fpFPSSegmentTestHook();
using FPSRayTestFn = bool (*)(const double start[3], const double direction[3], double length, uint32_t mask);
FPSRayTestFn& fpFPSRayTestHook();
