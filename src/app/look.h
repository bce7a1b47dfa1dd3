#pragma once
// Look views, mouse look and head motion inside a vehicle.
//
// The look keys (mapped functions 1792..1815) pick one of 26 snap views by combining the
// directions of the held keys; mouse look (toggle 1819, axes 1820..1822) turns the head freely.
// Both give a head and a torso orientation triple (roll, pitch, heading; euler.h). Head motion
// sways the head with the vehicle's accelerations. Main thread only.
#include "core/vec.h"

#include <cstdint>

constexpr int LOOK_VIEW_COUNT = 26;
constexpr int LOOK_CODE_FIRST = 1792;
constexpr int LOOK_CODE_LAST = 1817;
constexpr int LOOK_CODE_TOGGLE = 1819;
constexpr int LOOK_CODE_MOUSE_X = 1820;
constexpr int LOOK_CODE_MOUSE_Y = 1821;
constexpr int LOOK_CODE_MOUSE_Z = 1822;
constexpr int LOOK_INPUT_RELATIVE = 3; // input kind of a relative (mouse) movement
constexpr int LOOK_TUTORIAL_EVENT = 32;

struct LookView {
    Vec3d head;      // orientation triple, radians
    Vec3d torso;     // orientation triple, radians
    int32_t code;    // mapped function code
    int32_t dir[3];  // -1, 0 or +1: forward/rear, left/right, up/down
    int32_t pressed; // 0 when released
    int32_t spare;
};

// Registers the look handlers with the key map (view keys 1792..1815, toggle, mouse axes).
void lookInstallHandlers();

// Look-key handler: combines the held keys into the current view, selects the internal view.
// Ignored after a bail-out or outside 1792..1817. Returns 1.
int lookViewHandler(float value, int code);
// Mouse-look toggle: a press inverts mouse look (and recentres it unless an absolute axis drove
// it last). Returns 0.
int lookToggleMouseLook(float value, int code);
// Mouse-look axes; inputKind 0 means none given. Returns 0, or the first-person system's result
// for an infantry own vehicle.
int lookMouseAxis(float value, int code, int inputKind);
// The head and torso orientation triples of the current look view or of mouse look.
void lookGetViewAngles(Vec3d* head, Vec3d* torso);
// Recentres mouse look unless an absolute axis drove it last.
void lookResetAngles();
void lookSetMouseLook(int on);
int lookIsMouseLook();
void lookSetAimSharesMouseLook(int flag);
int lookGetAimSharesMouseLook();

// The table row of the current look view, and a row by index (null outside 0..25).
int lookGetCurrentView();
const LookView* lookGetView(int index);
// Mouse-look heading and pitch, radians.
double lookGetHeading();
double lookGetPitch();

// The vehicle simulation fields head motion reads; the accumulated sums and their count are
// cleared by the reader.
struct HeadMotionSource {
    double accelSum[3];
    int32_t accelSamples;
    double accel[3];
    Vec3d angularVelocity;     // orientation triple per second
    Vec3d angularAcceleration; // orientation triple per second squared
    float body[16];            // first body matrix
    float body2[16];           // second body matrix
};

// Sways the head: head offset o (at most 0.04 sideways, 0.05 vertically) and head angles a.
// eyeOffset is the eye relative to the centre of gravity; eye is the eye matrix. The spring model
// steps by 1 ms up to the game clock and restarts its clock after a gap of over 10 s.
// Returns 0; null source: nothing is written.
int headMotionUpdate(Vec3d* o, Vec3d* a, HeadMotionSource* source, const Vec3d& eyeOffset,
                     const float* eye);
// Clears the head-motion spring state (position, velocity, simulated time).
void headMotionReset();
