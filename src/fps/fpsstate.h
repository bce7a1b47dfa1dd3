#pragma once
// The local soldier's first-person state: one record, read and written on the main thread only.
// Position, velocity and heading stay in the own-vehicle record; this holds the rest.
#include "fps/fpsenums.h"

#include <cstdint>

struct OBJECT;
struct VehicleWeaponSlot;
struct tslModel;
struct tslAnimation;
struct tslControl;

// stateFlags
enum : uint32_t {
    FPS_STATE_STILL = 0x1,
    FPS_STATE_FORWARD = 0x2,
    FPS_STATE_FAST = 0x4,
    FPS_STATE_BACKWARD = 0x8,
    FPS_STATE_STAND = 0x10,
    FPS_STATE_CROUCH = 0x20,
    FPS_STATE_PRONE = 0x40,
    FPS_STATE_STRAFE_LEFT = 0x80,
    FPS_STATE_STRAFE_RIGHT = 0x100,
    FPS_STATE_TURN_RIGHT = 0x200,
    FPS_STATE_TURN_LEFT = 0x400,
    FPS_STATE_LOOK_RIGHT = 0x800,
    FPS_STATE_LOOK_LEFT = 0x1000,
    FPS_STATE_AIM = 0x2000,
    FPS_STATE_TRIGGER = 0x4000,
    FPS_STATE_DEAD = 0x8000,
    FPS_STATE_RECYCLE = 0x10000,
    FPS_STATE_FIRING = 0x20000,
    FPS_STATE_STEADY = 0x40000,
    FPS_STATE_SEATED = 0x80000,
    FPS_STATE_MOVE_LOCKED = 0x100000,
    FPS_STATE_RELEASE_SHOT = 0x200000,
    FPS_STATE_SWITCHING = 0x400000,
    FPS_STATE_SWIMMING = 0x800000,
    FPS_STATE_RELAXED = 0x1000000,
    FPS_STATE_WALKING = 0x2000000,
    FPS_STATE_RELOADING = 0x4000000,
    FPS_STATE_EMOTE = 0x8000000,
    FPS_STATE_KNIFE_ATTACK = 0x10000000,
    FPS_STATE_DEPLOYED = 0x20000000,
    FPS_STATE_DEPLOYING = 0x40000000,
};
constexpr uint32_t FPS_STATE_FRESH = FPS_STATE_STILL | FPS_STATE_STAND;
constexpr uint32_t FPS_STATE_KILLED = FPS_STATE_FRESH | FPS_STATE_DEAD | FPS_STATE_MOVE_LOCKED;

// controlFlags: the held inputs after filtering
enum : uint32_t {
    FPS_CONTROL_SPRINT = 0x1,
    FPS_CONTROL_CROUCH = 0x2,
    FPS_CONTROL_PRONE = 0x4,
    FPS_CONTROL_FORWARD = 0x8,
    FPS_CONTROL_BACKWARD = 0x10,
    FPS_CONTROL_STRAFE_RIGHT = 0x20,
    FPS_CONTROL_STRAFE_LEFT = 0x40,
    FPS_CONTROL_TURN_RIGHT = 0x80,
    FPS_CONTROL_TURN_LEFT = 0x100,
    FPS_CONTROL_GUNSIGHT = 0x200,
    FPS_CONTROL_FIRE = 0x400,
    FPS_CONTROL_LOOK_LEFT = 0x800,
    FPS_CONTROL_LOOK_RIGHT = 0x1000,
    FPS_CONTROL_AUTORUN = 0x2000,
    FPS_CONTROL_RELAXED = 0x4000,
    FPS_CONTROL_WALK = 0x8000,
    FPS_CONTROL_RANGE_UP = 0x80000,
    FPS_CONTROL_RANGE_DOWN = 0x100000,
};

// viewFlags
enum : uint32_t {
    FPS_VIEW_RELOAD_REQUEST = 0x4,
    FPS_VIEW_VEHICLE_STEP = 0x8,
    FPS_VIEW_POSE_CHANGED = 0x10,
    FPS_VIEW_FREEZE_RECOIL = 0x80,
};

// contactFlags of the last collision pass (besides the ground contact's category bits)
enum : uint32_t {
    FPS_CONTACT_WATER = 0x10,
    FPS_CONTACT_STRATEGIC_AREA = 0x40000,
    FPS_CONTACT_CAPTURE_AREA = 0x80000,
};

// unitFlags of the own unit's first-person record
enum : uint32_t {
    FPS_UNIT_DEAD = 0x2,
    FPS_UNIT_OUTSIDE_VIEW = 0x4,
    FPS_UNIT_FALLING = 0x20,
};

constexpr int FPS_NUM_SLOTS = 10;

struct FPSState {
    bool ready;
    int infantryType;
    int weaponInHand;
    int currentSlot;
    int slotWeapons[FPS_NUM_SLOTS];
    int selectedSlot;
    VehicleWeaponSlot* weaponGroup;
    int weaponState;
    int poseTarget, poseNow;
    uint32_t stateFlags, controlFlags, viewFlags, controlBlock;
    float eyeOffset, eyeOffsetAtDeath;
    float forwardSpeed, strafeSpeed;
    float wadingDepth;
    bool deepWater;
    uint32_t contactFlags;
    bool inCaptureArea;
    bool riding, ridePending;
    bool cupGrenadeFired; // a grenade left the attached cup since it was fitted
    bool parachuteKit, parachuteReady;
    int lastDismountTime;
    int groundMaterial;
    bool inputSuspended;
    bool autoReload;
    int spawnValue;
    int pendingEvent, pendingEventTime;
    int emoteId, emoteKind;
    double emoteStart;
    float emoteDuration;
    double freeLookYaw, freeLookPitch;
    double aimPitch;
    float recoilPitch, recoilPending;
    float viewMatrix[16];
    int lastViewUpdate, lastModelUpdateTick;
    int lastFireTime, lastShotTime;
    int fireSoundSlot, loopSoundSlot;
    int reportHold;
    float speedFactor;
    int lastResupplyTime;
    int touchingObject, touchingObjectTime;
    void* scenarioTrigger;
    bool collideRequest;
    bool deathMarker;  // the own soldier's death is shown (set by the kill)
    bool touchingVehicle; // a probe of this tick's vehicle step met a vehicle

    // The first-person models and animations, filled by the model load and released by the reset.
    struct WeaponModels {
        tslModel* weapon;
        tslModel* clip;
        tslModel* attachments[2];
        tslAnimation* single[3];
        tslAnimation* arms[NUM_WEAP_STATES];
        tslAnimation* weaponAnim[NUM_WEAP_STATES];
        tslAnimation* clipAnim[NUM_WEAP_STATES];
        bool drawAttachment[2];
    } weapons[NUM_WEAPONS];
    tslModel* armsModels[NUM_INFANTRY_TYPES];
    tslModel* legsModels[NUM_INFANTRY_TYPES];
    tslModel* skeleton;
    tslModel* replacementArms;
    tslModel *armsInUse, *weaponInUse, *clipInUse, *legsInUse, *attachmentsInUse[2];
    bool drawArms, drawWeapon, drawClip;

    // The weapon state machine, postures, deploying and switching.
    uint32_t poseBits;         // posture bits last applied (FPS_STATE_STAND, _CROUCH or _PRONE)
    float eyeHeight;           // starts at 1.7
    int32_t raiseGate;         // no shot before it (game clock ms); 0 none
    int32_t switchStart, fireStart, throwStart, deployStart, lastDryFire, highlightTime, emoteEnd, knifeStart;
    int32_t reloadStart[FPS_NUM_SLOTS]; // per row: the magazine's reload start; 0 none
    int pendingSlot, previousSlot, wantedSlot, previousWeapon; // -1 none
    int mortarSlot;
    bool deployRequest, undeployRequest, deployCaptured;
    float deployPivot[3], deployPivotHeight;
    float deployYaw, deployPitch;  // the deployed traverse (degrees)
    tslControl* controls[4];       // arms, weapon, clip, auxiliary
    int32_t pendingAction;         // the third-person key's pending action
    int loggedState;               // the state "= currentFPSstate" was last logged for, +1
    int lastSetStateTick;
    int modelTicks;                // once-a-tick model updates made
    bool eyeFirstStep;             // the next eye step after getting on or off runs with dt 5
    float zoom;                    // read by the view each frame; 0 before the set-up
    double aimPitchB, aimPitchC;   // the two further view-pitch terms (degrees)
    double lookYaw;                // degrees
    double headingOffset;          // view minus body (radians)
    double viewHeading;            // radians
    double followedHeading;        // the body heading the last view follow left
    int followState;               // 0 no view heading given, 1 given, 2 followed since
    int32_t firePressTime, fireReleaseTime;
    float sightElevation[NUM_WEAPONS]; // degrees
    int rangeIndex[NUM_WEAPONS];
    float mortarAngle[NUM_WEAPONS];    // degrees
    int32_t lastSightAdjust;
    float animationSpeed;          // the global animation speed
    float attachMatrix[16], attachPosition[3]; // attachment 0's placement
    bool leaningSet;
    float leanEyeRate, leanEyeRateFast;
    bool deathViewStarted;
    float deathA, deathB, deathTargetA, deathTargetB, deathOffset[2];
};

// The one record (all zero at program start).
FPSState& fpFPSGetState();

// Queries
int fpFPSGetPlayerPose();
uint32_t fpFPSGetCurrentWeapon();
// The weapon identifier in the selected slot; 0 for a slot outside 0 to 9.
int fpFPSGetCurrentWeaponId();
// The kind of the weapon in the current slot; FPS_WEAPONTYPE_ITEM with no slot, a slot outside
// 0 to 9 or a weapon outside the table.
int fpFPSGetCurrentWeaponKind();
uint32_t fpFPSIsReloading();
uint32_t fpFPSIsProne();
uint32_t fpFPSIsCrouch();
bool fpFPSIsAim();
uint32_t fpFPSIsFast();
uint32_t fpFPSIsWalking();
bool fpFPSIsDead();
bool fpFPSIsSwimming();
int fpFPSIsWading();
float fpFPSWaterDepth();
int fpFPSIsMoving(float speed);
bool fpFPSIsIdle();
bool fpFPSIsBinoculars();
bool fpFPSIsRiding();
bool fpFPSInCaptureArea();
int fpFPSGetDeployMode();
bool fpFPSIsFalling();
// Another soldier's model: its third-person posture is seated; the own soldier (or no object):
// seated with no posture change.
bool fpFPSIsTrooperSitting(OBJECT* object);
bool fpFPSCanExitVehicle(bool force);
float fpFPSGetZoomFactor();
// The ammunition slot in use (0 to 3) of the weapon group in hand; 0 without one.
int fpFPSGetAmmoSlot(bool forFiring);
int fpFPSGetAmmoSlotOfGroup(const VehicleWeaponSlot* group);
// Always false: the eye stays where the view update places it.
bool fpFPSGetEyeOffset(float* eye, float* look);
void fpFPSGetBlastValues(float* bridge, float* second, float* fireBase);
float fpFPSGetViewValueA();
float fpFPSGetViewValueB();
int fpFPSGetLastDismountTime();
// Whether a probe of the current vehicle step touched a vehicle (the step clears it first).
bool fpFPSTouchFlag();

// Setters
bool fpFPSControlBlocked(int mask);
void fpFPSControlBlockSet(int mask);
void fpFPSControlBlockClear(int mask);
void fpFPSControlBlockReset();
int fpFPSTakePendingEvent();
void fpFPSSetAutoReload(bool on);
// Flips the automatic reload and says so in the chat window.
void fpFPSToggleAutoReload();
void fpFPSSetSpeedFactor(float value);
// Stores the value online, 1 offline.
void fpFPSSetSpawnValue(int value);
void fpFPSSetGroundMaterial(int index);
void fpFPSSetFreezeRecoil(bool on);
void fpFPSSetInVehicleStep(bool on);
void fpFPSSetCollideRequest(bool on);
bool fpFPSGetCollideRequest();
// The trooper's probes met a vehicle (1), or the step starts afresh (0).
void fpFPSSetTouchFlag(int on);
// A wound throws the soldier off his sights: the gunsight hold and the aim end until pressed again.
void fpFPSCancelSighting();

// Back to the fresh soldier: idle, standing, no flags, every model and animation released, both
// sounds stopped; the queries that need the models refuse until the next load.
void fpFPSResetState();
// The own soldier dies (nothing without an own unit).
void fpFPSKillTrooper();
