#pragma once
// What the player update and the crew-position change call of the view modes, cameras, wound
// effects and sights. Main thread only.
struct OBJECT;
struct Vehicle;

// Called with each step's name by the player view's steps that are still to come (tests follow
// the frame's order with it; null: none).
using PersTraceHook = void (*)(const char* step);
void persSetTraceHook(PersTraceHook hook);
void persTrace(const char* step);

void persSetOrbitCamera(float heading, float pitch, float distance, bool move);
void persStepOrbitMove();
void persOnOwnDeath(int kind);
void persUpdateHeadMotion();
void persWoundEffects();
void persCancelDelayedHitSounds();
void persInternalCamera(float* eye, float* angles);
void persExternalCamera(float* eye, float* angles);
void persClearCameraCallback();
// The instrument ("iview%d") and gunsight ("gview%d") view points of a crew position.
void persFindViewPoints(OBJECT* root, int position);
// Binds the view keys: the toggle, internal and external views when allowed, the sight views
// when no simplified-control manager binds its own.
void persBindViewKeys(bool viewToggles, bool sightViews);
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
