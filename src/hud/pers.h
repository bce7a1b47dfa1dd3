#pragma once
// Player view: the per-frame player update, the eye, the overlays and the gunsights.
// Main thread only.
#include "core/vec.h"

#include <cstdint>

struct Vehicle;

void persInit();
void persKill();
// Per-frame player update and blending of the view's effect strengths.
void persUpdate();
void persUpdateEffectLevels();
// Whether the player's vehicle is of the category (3: aircraft).
bool persIsVehicleCategory(int category);
// The current crew position (0 to 15).
int persGetCrewPosition();
// Moves the player to crew position code - 1536 (0 to 15), releasing the triggers first; nothing
// when already there.
void persSwitchCrewPosition(int mode, int code, const int* extra);
// The key handler of the position keys (codes 1536 to 1545): a press moves the player there, not
// while the vehicle is an infantryman.
void persSelectCrewPosition(int value, int code, const int* extra);
// Whether a crew position is open through its first or second opening (16 and above: never).
bool persPositionOpenFirst(int position);
bool persPositionOpenSecond(int position);
// The own vehicle's root-object velocity (render frame); zero without one.
void persGetViewerVelocity(float* v);
// The viewer vector of the own vehicle's root object (render frame), zero while the external
// view is on. stand-in: the player view replaces this (the root-object velocity above).
void persGetViewerPosition(float* v);
// Hearing (one minus the head-injury value) and the threshold it must exceed (0.5).
void persGetHearing(float* hearing, float* threshold);

// Until the player view is built: the values the sound code reads, which tests may set.
struct PersSoundStandIn {
    int vehicleCategory = -1; // none
    int crewPosition = 0;
    bool openFirst[16] = {};
    bool openSecond[16] = {};
    Vec3f viewerVelocity = {0, 0, 0};
    float hearing = 1.0f;
};
PersSoundStandIn& persSoundStandIn();
// The player's vehicle, or null before spawning.
const Vehicle* persGetPlayerVehicle();
// Until the player view is built: the vehicle that persGetPlayerVehicle answers (null: none).
void persSetPlayerVehicleStandIn(const Vehicle* vehicle);
// Whether the view is the external view (of the own vehicle from outside).
bool persIsExternalView();
// stand-in: the player view's view modes replace this (false until set).
void persSetExternalViewStandIn(bool external);
// Set while the player is in the game world.
bool persPlayerInWorld();
// The view key's visibility factor: 1.0, 0.75, 0.5 or 0.25 (1.0 until the key is built).
float persGetVisibilityFactor();
void persSetVisibilityFactor(float factor);
// The player view's view mode (2: the near plane drops to 0.05).
int persGetViewMode();
// The current field of view in degrees.
float persGetFieldOfView();
void persDrawOverlays();
void persDrawScreenTint();
void persGunsightLoadTextures();
void persGunsightKill();
// Re-selects the gunsight (kind-4 pass).
void persSelectGunsight();
void persInitScratch();
void persFreeScratch();

// The fields of the own-vehicle record that mouse look reads and turns.
struct PersOwnVehicle {
    int category;     // of the vehicle's definition: 1 turns viewAngles, 2 is infantry
    Vec3d viewAngles; // the own vehicle's view angle triple
    Vec3d position;   // world position
    uint32_t spawnTime; // game clock when set up; 0 until then (no shadow work)
    double autopilotSpeed = 0; // metres per second
};

struct PersLookStandIn {
    Vec3f eyeOffset;             // negated camera position in the render frame
    Vec3f viewAngles;            // radians about x, y and z
    float viewEffect[16];        // identity unless a vehicle shakes the view
    float headMotionFactor;      // player-state factor for head motion
    Vec3f freeCamera;            // stored free-camera point (held negated)
    PersOwnVehicle* ownVehicle;  // null: no own vehicle
    int internalViewCount;       // times the internal view was selected
};
PersLookStandIn& persLookStandIn();

void persGetEyePosition(Vec3f* eyeOffset, Vec3f* viewAngles);
// Stores a value with a duration, or clears it when value <= 0.0001 or ms <= 0.
void persSetTimedValue(float value, int ms);
void persGetViewEffectMatrix(float* m);
// Subtracts the shift from the stored free-camera point.
void persShiftFreeCamera(const Vec3f& shift);
void persSetInternalView(int a, int b, int c);
// Either pointer may be null.
void persGetHeadMotionFactor(float* factor, float* second);
PersOwnVehicle* persGetOwnVehicle();
// The gun-sight range in metres, kept within 0 to 800.
void persGunsightSetRange(float range);
float persGunsightGetRange();
// The wingman's callsign (the chat passes at most 20 characters).
void persSetWingman(const char* callsign);
const char* persGetWingman();

// Key-map handlers of the HUD views and the voice keys (value, code, extra), bound by imapInit.
// The views toggle on a press; the transmit keys hold while the value is 1.
void persHUDToggleGameInfo(int value, int code, const int* extra);
void persHUDToggleVoiceComms(int value, int code, const int* extra);
void persHUDToggleTeInfo(int value, int code, const int* extra);
void persIvcTransmitChat(int value, int code, const int* extra);
void persIvcTransmitRadio(int value, int code, const int* extra);
void persIvcTransmitCycle(int value, int code, const int* extra);
void persIvcToggleActive(int value, int code, const int* extra);
// stand-in: the game information, "tehud" and voice comms views and the voice client replace this.
struct PersHudStandIn {
    bool gameInfoShown = false;
    bool teInfoShown = false;
    bool voiceCommsShown = false;
    bool transmitProximity = false; // ivctransmitchat held
    bool transmitPrimary = false;   // ivctransmitradio held
    int channelCycles = 0;          // ivctransmitcycle presses
    bool voiceEnabled = false;      // ivctoggleactive
};
PersHudStandIn& persHudStandIn();
