#pragma once
// Player view: the per-frame player update, the eye, the overlays and the gunsights.
// Main thread only.
#include "core/vec.h"

#include <cstdint>

struct Vehicle;

struct OBJECT;
struct VehicleModelData;
using OwnVehicleState = VehicleModelData;

// The local player's state: which vehicle and crew position he holds, the view nodes found in
// its model, the timers of the death and exit views. One record for the process.
struct PersPlayerState {
    Vehicle* vehicle;        // may be null
    uint32_t crewPosition;   // 0..15
    OBJECT* viewAnchor;      // a soldier's "posit%d" node
    OBJECT* seatNode;        // "posit%d" of the current position
    OBJECT* headNodes[3];    // DOF 50, 52 and 51 below the seat, each below the previous; [2] the eye
    OBJECT* instrumentViewNode;
    OBJECT* gunsightViewNode;
    float eyeOffset[3];      // eye relative to the vehicle, per frame
    int viewMode;            // 0 internal, 1 external
    int viewPointKind;       // 1 instrument, 2 gunsight
    float fieldOfView;       // degrees
    float orbitHeading, orbitPitch, orbitDistance; // degrees, metres
    int deathKind;           // 0 alive; 1 or 2
    bool deathRequested;
    uint32_t exitViewTime;   // game clock; 0 none
    float shakeValue;
    uint32_t shakeStart, shakeDuration;
    int32_t sightIndexes[16];
    char trackedName[64];
    int32_t painSound, earRingSound, heartbeatSound, breathingSound; // sound slots, 0 none
    int32_t lastResupplyCode;

    // View modes and cameras (orbit angles above are radians, the pitch stored negated).
    int externalKind;            // 0 orbit, 2 fixed
    float internalFieldOfView;   // restored by the normal internal view
    float orbitRoll;
    int slew[3];                 // heading, pitch, distance: -1, 0 or +1
    float moveHeading, movePitch, moveTargetDistance; // remaining changes (degrees), target
    float rateHeading, ratePitch, rateDistance;       // per second
    uint32_t moveTime;           // last orbit-move step; 0 no move
    float fixedPosition[3];      // camera frame
    bool fixedSet;
    bool (*cameraCallback)(float* eye, float* target);
    bool (*panCallback)(float* eye, float* target);
    float viewFov[2][4];         // [0] instrument, [1] gunsight points
    int viewCount[2], viewIndex[2];
    float fogScale;
    bool despawnStarted;
    uint32_t despawnTime;
    uint32_t externalTime, headTime; // last external-camera and head-motion updates
    double headLook[3], bodyLook[3]; // smoothed
    uint32_t headShakeTime;
    bool externalLogged;         // the external camera's first placement was logged
    // Breathing and the delayed hit sounds.
    int breathCounter, breathIntensity;
    uint32_t nextBreathTime, nextExertionCheck;
    struct DelayedHit {
        uint32_t due; // 0 free
        double position[3];
        OBJECT* object;
        float volume;
    } hits[64];
};
PersPlayerState* persGetPlayerState();

// Start-up (field of view, rank list, resupply options, orbit camera, the "basiccolor" program
// and material) and the module's shutdown hook. persInit returns 0.
int persInit();
void persKill();
// The per-frame player update, after the vehicles and before the weapons. 0.
int persUpdate();
void persUpdateEffectLevels();
// The eye (camera frame) and view angles of the current view mode. 0.
int persUpdateCamera(float* eye, float* angles);
void persEndFrame();

// The player vehicle (null before spawning): one field, also named playerGetVehicle.
Vehicle* persGetPlayerVehicle();
// Tests: sets the field alone, without the view set-up (null: none).
void persSetPlayerVehicleStandIn(const Vehicle* vehicle);
// The own-vehicle state of the player vehicle, its model's root object; null without.
OwnVehicleState* persGetOwnVehicle();
OBJECT* persGetVehicleObject();
// Online, active, at station 0 or 1 and with a model: the player vehicle; else null.
Vehicle* persGetLiveVehicle();
// The current crew position: the simplified-control manager's when it has one (0..15), else the
// stored one. persGetStoredCrewPosition is the stored one alone.
int persGetCrewPosition();
int persGetStoredCrewPosition();
// The linked position of the current one, or the current one.
int persGetLinkedPosition();
bool persIsVehicleCategory(int category);
bool persIsBombsightPosition();
bool persIsFirstPosition();
bool persIsOversupplied();
// The own vehicle's supercell and cell indexes; false with all four -1 without one.
bool persGetGridLocation(int* superX, int* superY, int* cellX, int* cellY);
// The sight index remembered per crew position (0 for positions outside 0..15).
void persSetPositionSightIndex(int position, int index);
int persGetPositionSightIndex(int position);
void persClearPositionSightIndexes();
// The tracked player's name (cut to 63 characters); the getter copies at most length - 1
// characters, terminated (nothing for length 0) and says whether the name is non-empty.
void persSetTrackedName(const char* text);
bool persGetTrackedName(char* buffer, int length);
Vehicle* persGetTrackedVehicle();

// Makes the vehicle the player's, seated at the position (0..15; others are refused with a log
// line): view nodes, view keys, conditions reset on a change of vehicle.
void persSetPlayerVehicle(Vehicle* vehicle, int position);
// Moves the player to a crew position (station rules, sights, bomb-bay door); 1 when there is no
// player vehicle afterwards, else 0.
int persSelectCrewPosition(int position);
// Once per tick: leaves a position whose sight is blocked for its leave target or linked one.
void persFollowLinkedPosition();
// The key handler of IMAP_MOM_POSITION_1 (1536) to IMAP_MOM_POSITION_10 (1545).
void persOnPositionKey(int pressed, int code, const int* extra = nullptr);
// Forgets the vehicle when it is the player's.
void persClearPlayerVehicle(const Vehicle* vehicle);
void persRequestDeathView();
void persSetExitViewTime(uint32_t time);
// Opening condition 1..6 of a position (A, B its openings, C the vehicle's); others never.
bool persTestOpeningCondition(int code, int position);
bool persIsGunsightBlocked(int position);
// Whether the crew of the position hears the outside through opening A or B (16 and up: never).
bool persIsExposedA(int position);
bool persIsExposedB(int position);

// The own vehicle's root-object velocity (render frame); zero without one.
void persGetViewerVelocity(float* v);
// The world position (x, y, height up) of the top-most parent of the player vehicle's model
// (its model set's root, else its model root); zero in the external view with the fixed camera.
// 1 without a player vehicle or model, else 0; v is zeroed first.
int persGetViewerPosition(float* v);
#include "hud/perscrew.h"

// Until the camera placement is built: the viewer velocity, which tests may set.
struct PersSoundStandIn {
    Vec3f viewerVelocity = {0, 0, 0};
};
PersSoundStandIn& persSoundStandIn();
// Whether the view is the external view (of the own vehicle from outside).
bool persIsExternalView();
// Tests: sets the view mode alone (1 external, 0 internal), without the view set-up.
void persSetExternalViewStandIn(bool external);
// Set while the player is in the game world: the session's spawned flag.
bool persPlayerInWorld();
// The fog scale the view keys select: 1.0, 0.75, 0.5 or 0.25 (persGetFogScale under the name
// the sky reads); the setter is for tests.
float persGetVisibilityFactor();
void persSetVisibilityFactor(float factor);
// The player view's view mode: 0 internal, 1 external.
int persGetViewMode();
// The current field of view in degrees.
float persGetFieldOfView();
// persDrawViewOverlay under the name the main loop calls.
void persDrawOverlays();
void persDrawScreenTint();
// The own crew position's darkening (0 none): a position its hatch exposes, with the hatch shut,
// looks out through the hull's slits. The tint darkens the internal view by (value - 0.8) x 4.
constexpr float kClosedHatchDarkening = 0.875f;
float persGetDarkening();
#include "hud/gunsight.h"
// The external camera's angles as the player left them in each vehicle type: remembered when
// the player's vehicle ends (before the death view turns the camera; not from the chase camera
// or a death view) and given back by persSaveViewPositions at the next spawn of that type.
void persRememberViewPositions();
void persSaveViewPositions(const Vehicle* vehicle);
void persForgetViewPositions();
// The bomb-bay doors at the bombsight position: open shows its gunsight view point, closed takes
// the normal view back; elsewhere nothing.
void persBombBayDoor(int open);
// Re-selects the gunsight (kind-4 pass).
void persSelectGunsight();
void persInitScratch();
void persFreeScratch();

// The eye without a player vehicle: tools (the camera path) and tests place it.
struct PersFreeEye {
    Vec3f eyeOffset;             // camera frame: the negated render-frame eye
    Vec3f viewAngles;            // radians about x, y and z
    float viewEffect[16];        // the view matrix without a player vehicle
    float headMotionFactor;      // player-state factor for head motion
    bool placed;                 // set by a tool that flies the eye: it wins over the vehicle's
};
PersFreeEye& persFreeEye();

// persUpdateCamera under the name the camera and the origin shift call.
void persGetEyePosition(Vec3f* eyeOffset, Vec3f* viewAngles);
// The shake: value for ms, or cleared when value <= 0.0001, ms <= 0 or after a bail-out.
void persSetTimedValue(float value, int ms);
// persGetViewMatrix under the camera's name.
void persGetViewEffectMatrix(float* m);
// persShiftFixedCamera under the terrain's name: subtracts the shift from the fixed camera.
void persShiftFreeCamera(const Vec3f& shift);
// The internal view (acts when pressed is 1).
void persSetInternalView(int pressed, int, int);
// Either pointer may be null.
void persGetHeadMotionFactor(float* factor, float* second);
// The default gun convergence in metres, kept within 0 to 800 (persGunsightSetConvergence).
void persGunsightSetRange(float range);
float persGunsightGetRange();
// The wingman's callsign (the chat passes at most 20 characters).
void persSetWingman(const char* callsign);
const char* persGetWingman();

#include "hud/hudswitch.h"
