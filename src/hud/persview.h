#pragma once
// What the player update and the crew-position change call of the view modes, cameras, wound
// effects and sights. Main thread only.
#include <cstdint>

struct OBJECT;
struct Vehicle;

// Called with each step's name by the player view's steps that are still to come (tests follow
// the frame's order with it; null: none).
using PersTraceHook = void (*)(const char* step);
void persSetTraceHook(PersTraceHook hook);
void persTrace(const char* step);

// ---- view modes, view keys, view points and the death view

// Camera callbacks are called every frame of the external view with the eye and the target (both
// camera frame, writable); a first call with both null starts them. False lets the caller raise
// the target by the target height. Pan callbacks place the target (true: placed).
using PersCameraCallback = bool (*)(float* eye, float* target);

enum : int { PERS_CAMERA_ORBIT = 0, PERS_CAMERA_FIXED = 2 };
enum : int { PERS_VIEWPOINT_NONE = 0, PERS_VIEWPOINT_INSTRUMENT = 1, PERS_VIEWPOINT_GUNSIGHT = 2 };

// Heading and pitch in degrees (pitch clamped to -90..90), distance at least 0; switches to the
// external view when asked. Cancels any orbit move and the pan callback.
void persSetOrbitCamera(float heading, float pitch, float distance, bool toExternal);
// Turns the orbit by the changes (degrees) and pulls it in by dd within T seconds (0: none).
void persStartOrbitMove(float dh, float dp, float dd, float seconds);
// Once per frame in the external view; skip only restarts the step clock.
void persStepOrbitMove(bool skip = false);
// The mouse swings the orbit camera (radians); false when the view is not the orbit.
bool persOrbitTurn(float heading, float pitch);
void persSetCameraCallback(PersCameraCallback callback);
void persSetPanCallback(PersCameraCallback callback);
void persClearCameraCallback();
// The field of view of the view (degrees); persApplyFieldOfView also sets the projection (near 1).
void persSetFieldOfView(float degrees);
void persApplyFieldOfView(float degrees);
// The view-key handlers (value, code, extra).
void persSetExternalView(int pressed, int, const int* = nullptr);
int persToggleView();
bool persIsInternalView();
// Kind 1 instrument or 2 gunsight point by index; anything else the normal view.
void persSelectViewPoint(int kind, int index);
void persShowNormalView();
void persShowGunsightPoint(int index);
void persShowInstrumentPoint(int index);
// Kind 2 when the player is killed, 1 when the vehicle was ended or abandoned.
void persOnOwnDeath(int kind);
bool persIsKilledKind1();
// The camera callback of a wrecked ground vehicle's death view: despawns after 4 s in a scenario.
bool persDespawnAfterDeath(float* eye, float* target);
// Subtracts a world-origin shift from the fixed camera.
void persShiftFixedCamera(const float shift[3]);
float persGetFogScale();
// The view-point overlay, once per frame after the world; 1 when something was handled.
int persDrawViewOverlay();
// Covers the screen in opaque black.
void persDrawBlind();
// The same viewport-sized quad in black at the given alpha (0 to 255), blended over the frame.
void persDrawShade(uint32_t alpha);
// Draws a view node's geometry (and, with siblings, the nodes after it in its chain).
void persDrawViewGeometry(OBJECT* node, bool siblings);
// Marks the node and the drawable nodes below it as view geometry (drawn by the overlay only).
void persMarkViewGeometry(OBJECT* node);
// The instrument ("iview%d") and gunsight ("gview%d") view points of a crew position.
void persFindViewPoints(OBJECT* root, int position);
// The count of view points a view text gives (0 when it does not start with a name), and its
// four fields of view (unread ones 0).
int persParseViewText(const char* text, float fieldsOfView[4]);
// Binds the view keys: the toggle, internal and external views when allowed, the sight views
// when no simplified-control manager binds its own.
void persBindViewKeys(bool viewToggles, bool sightViews);
// The key handler of the view codes 256 to 273, 1024 and 1025.
void persOnViewKey(int value, int code, const int* extra);

// ---- camera placement (eye in the camera frame: relative to the origin, x and y negated, z up)

int persUpdateInternalCamera(float* eye, float* angles);
int persUpdateExternalCamera(float* eye, float* angles);
void persUpdateHeadMotion();
// Row-vector 4 x 4: the felt acceleration's squeeze of the view (identity outside the eye).
int persGetViewMatrix(float* m);
bool persChaseCamera(float* eye, float* target);
void persGetVehiclePose(float position[3], float rotation[16]);
void persLookAtAngles(float angles[3], const float eye[3], const float target[3]);

// ---- wound effects

void persWoundEffects();
void persCancelDelayedHitSounds();
// An explosion near the player: its blast value and world position.
void persEarRinging(float blast, const double position[3]);
void persQueueHitSounds(OBJECT* object, int hits, float strength);
// Plays the file into the holder (or updates the holder's sound).
void persPlayEffectSound(const char* file, int32_t* holder, float volume, float pitch, int durationMs);
bool persIsHeartbeatPlaying();
bool persIsBreathingPlaying();
// The "basiccolor" program (made once, unless the device runs the fixed-function path) and a new
// material of it that the view overlays draw with; the material is null on the legacy path.
class oglMaterial;
void persInitBasicColorMaterial();
oglMaterial* persGetBasicColorMaterial();
// Drops the material (the shutdown, while the device still runs).
void persReleaseBasicColorMaterial();

void persGunsightApplyMainMatrix();
void persGunsightApplyInstrumentMatrix();
void persGunsightClearAll();
void persGunsightLoadMain(const char* file);
void persGunsightLoadInstrument(const char* file);
// record 0 main, 1 instrument.
int persGunsightSetObject(int record, OBJECT* mountNode, OBJECT* sightObject, float alignmentRange);
void persGunsightClearObjects();
void persBombsightUpdateIfActive();
