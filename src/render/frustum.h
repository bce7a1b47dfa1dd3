#pragma once
// The view frustum of the camera set up last, shared by every drawing pass.
//
// Two forms of one frustum: camera-space side coefficients and a cull far distance for the
// sphere and object tests, and six clip planes (double precision, from the device's model-view
// and projection matrices) for the box test. Module state lives for the run; main thread only.
#include <cstdint>
#include <vector>

struct OBJECT;

// One clip plane a x + b y + c z + d = 0, positive distance inside. upperCorner is the box
// corner farthest along the normal (bit 0 max x, bit 1 max y, bit 2 max z), lowerCorner the
// opposite one.
struct FrustumPlane {
    double a = 0, b = 0, c = 0, d = 0;
    uint32_t upperCorner = 0, lowerCorner = 7;
    void set(double a, double b, double c, double d);
    void updateCorners();
};

// What the last update left behind (read by tests and the passes' diagnostics).
struct FrustumState {
    float cullFar = 0;           // fog end x 1.05, every update
    float horizontal[2] = {};    // applied to camera x and to depth
    float vertical[2] = {};      // applied to camera y and to depth
    float lastFov = 0;           // horizontal field of view (radians) of the last full update
    int32_t lastWidth = 0, lastHeight = 0;
    std::vector<FrustumPlane> planes;
    uint32_t clipMask = 0;
    int fullUpdates = 0;         // side coefficients recomputed
    int updates = 0;             // every frustumUpdate call
};
const FrustumState& frustumGetState();

// Far distance from the fog end every call; side coefficients and planes only when force is
// set or the field of view or viewport changed since the last full update.
void frustumUpdate(int force);
// Six clip planes from view x projection (the render frame); clip mask 63.
void frustumBuildPlanes();
// 1 when the sphere (render frame) may be visible, 0 when outside. Radius 1000 or more is never
// culled by distance. NaN values are never culled.
int frustumTestSphere(const float centre[3], float radius);
// The same for an object's bounding sphere through its world matrix; when visible the object's
// viewDepth becomes the depth of the centre.
int frustumTestObject(OBJECT* object);
// The name the shadow and render-list passes use for it.
inline int frustumTestBox(OBJECT* object) { return frustumTestObject(object); }
// 1 when the box (min x, y, z, max x, y, z) lies outside an active plane, else 0. The mask says
// which planes to test and comes back with the planes the box crosses; mask 0 returns 0.
int frustumCullBox(uint32_t* mask, const float box[6]);

// Overwrites the side-test factors (horizontal: lateral, depth; vertical: lateral, depth) until
// the next full frustumUpdate; the shadow passes' (-1, -1, 1, -1) cull a part whose lateral
// distance exceeds its depth plus its radius.
void frustumSetSideFactors(float h0, float h1, float v0, float v1);

// Number of frustumUpdate calls so far.
int frustumUpdateCount();
