#pragma once
// Scene rendering passes. Main thread only.

// A frame-pass callback: receives one int, returns 1.
using ScnPassCallback = int (*)(int arg);

// Registers the callback of a pass kind (1 to 4); other kinds are ignored.
void scnSetPassCallback(ScnPassCallback callback, int kind);
// The registered callback of a kind, or null.
ScnPassCallback scnGetPassCallback(int kind);
// Prepares the passes for the frame.
void scnPrepareFrame();
// The world pass: legacy and core device path.
void scnRenderWorld();
void scnRenderWorldCore();
// Draws the other vehicles' markers (kind-2 pass).
void scnDrawVehicleMarkers();
// Frees the pass buffers.
void scnKillPasses();

struct OBJECT;
// Scene start-up and shutdown of the object manager.
void scnInit();
void scnKill();
// Per-frame drop-shadow update; its result is the object manager's frame result.
int scnUpdateDropShadows();
// Registry of objects whose second flag word has its top bit: entered by the object tree walks,
// left when the object is released. Least behaviour: a set keyed by the object.
void scnRegisterFlaggedObject(OBJECT* object);
void scnReleaseFlaggedObject(OBJECT* object);
bool scnIsFlaggedObject(const OBJECT* object);
