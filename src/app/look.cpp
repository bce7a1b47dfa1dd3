/*
 * Turns look keys, mouse movement and vehicle accelerations into head and torso orientation. Key
 * handlers store presses in the view table and choose a row, while the axis handler keeps one
 * heading and one pitch; lookGetViewAngles reads whichever of the two the mouse-look switch
 * selects. The state sits in file-level variables, so there is a single viewer. Head motion is a
 * separate damped spring, whose state headMotionUpdate carries from call to call and advances to
 * the frame clock.
 */
#include "app/look.h"

#include "core/euler.h"
#include "app/gmlp.h"
#include "core/mat.h"
#include "fps/fps.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "input/imap.h"
#include "ml/ownstate.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "veh/veh.h"

#include <cmath>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
// Single-precision pi values widened, as the view code has always used them.
constexpr double kPiF = double(3.1415927f);
constexpr double kHalfPiF = double(1.5707964f);
constexpr double kQuarterPiF = double(0.78539819f);
constexpr double kEighthPiF = 0.39269909262657166;
// 135 degrees: the 90 the head can turn plus 45 for the torso in lookGetViewAngles. The pitch
// limits split likewise: -45 is -22.5 for each of head and torso, and 90 is 45 for each.
constexpr double kHeadingLimit = 2.35619455575943;
constexpr double kPitchMin = -0.7853981852531433;
constexpr double kPitchMax = 1.5707963705062866;

LookView row(int code, int f, int s, int u, double headPitch, double headHeading,
             double torsoPitch, double torsoHeading)
{
    return {{0.0, headPitch * kDeg, headHeading * kDeg},
            {0.0, torsoPitch * kDeg, torsoHeading * kDeg},
            code,
            {f, s, u},
            0,
            0};
}

// The rows hold each combination of -1, 0 and +1 once, except all zero. With no key held nothing
// matches, and row 0 (front) stands. When held keys conflict the later row wins, so holding front
// and rear gives rear.
LookView g_views[LOOK_VIEW_COUNT] = {
    row(1792, 1, 0, 0, 0, 0, 0, 0),            // front
    row(1793, -1, 0, 0, 0, -90, 0, -45),        // rear
    row(1794, 0, 0, 1, 45, 0, 45, 0),           // up
    row(1795, 0, 0, -1, -22.5, 0, -22.5, 0),    // down
    row(1802, 1, 0, 1, 45, 0, 0, 0),
    row(1809, 1, 0, -1, -22.5, 0, -22.5, 0),
    row(1798, 0, 1, 0, 0, 90, 0, 0),            // left
    row(1799, 0, -1, 0, 0, -90, 0, 0),          // right
    row(1796, 1, 1, 0, 0, 45, 0, 0),
    row(1797, 1, -1, 0, 0, -45, 0, 0),
    row(1800, -1, 1, 0, 0, 90, 0, 45),
    row(1801, -1, -1, 0, 0, -90, 0, -45),
    row(1812, 0, 1, -1, -22.5, 90, -22.5, 0),
    row(1813, 0, -1, -1, -22.5, -90, -22.5, 0),
    row(1805, 0, 1, 1, 45, 90, 0, 0),
    row(1806, 0, -1, 1, 45, -90, 0, 0),
    row(1810, 1, 1, -1, -22.5, 45, -22.5, 0),
    row(1811, 1, -1, -1, -22.5, -45, -22.5, 0),
    row(1814, -1, 1, -1, -22.5, 90, -22.5, 45),
    row(1815, -1, -1, -1, -22.5, -90, -22.5, -45),
    row(1803, 1, 1, 1, 45, 45, 0, 0),
    row(1804, 1, -1, 1, 45, -45, 0, 0),
    row(1807, -1, 1, 1, 45, 90, 0, 45),
    row(1808, -1, -1, 1, 45, -90, 0, -45),
    row(1816, -1, 0, -1, -22.5, -90, -22.5, -45), // rear and down together
    row(1817, -1, 0, 1, 45, -90, 0, -45),         // rear and up together
};

int g_currentView = 0;
int g_mouseLook = 0;
double g_heading = 0.0;
double g_pitch = 0.0;
int g_absoluteAxis = 0;
int g_aimSharesMouseLook = 0;

struct HeadState {
    double p[3];
    double v[3];
    double time;
};
HeadState g_head = {};

double clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Brings an angle into -pi..pi by whole turns.
double wrapAngle(double a)
{
    // Infinity minus a whole turn is still infinity, so the loops below would never end.
    if (!std::isfinite(a))
        return a;
    if (std::fabs(a) > 1.0e6) // whole turns of 2 pi no longer change a value this large
        a = std::fmod(a, 2.0 * kPiF);
    while (a > kPiF)
        a -= 2.0 * kPiF;
    while (a < -kPiF)
        a += 2.0 * kPiF;
    return a;
}

int postTutorial(int code, float value)
{
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_INPUT, {uint32_t(code), int32_t(value)});
    return 0;
}

} // namespace

void lookInstallHandlers()
{
    // Codes 1816 and 1817 get no key of their own; their rows are reached by holding rear with
    // down or up.
    for (int code = LOOK_CODE_FIRST; code <= 1815; ++code)
        imapSetFunctionHandler(code, [](int v, int c, const int*) { lookViewHandler(float(v), c); });
    imapSetFunctionHandler(LOOK_CODE_TOGGLE, [](int v, int c, const int*) { lookToggleMouseLook(float(v), c); });
    for (int code = LOOK_CODE_MOUSE_X; code <= LOOK_CODE_MOUSE_Z; ++code)
        imapSetFunctionHandler(code, [](int v, int c, const int* extra) { lookMouseAxis(float(v), c, extra[0]); });
}

int lookViewHandler(float value, int code)
{
    if (vehHasBailedOut() || code < LOOK_CODE_FIRST || code > LOOK_CODE_LAST)
        return 1;
    g_currentView = 0;
    for (LookView& v : g_views)
        if (v.code == code)
            v.pressed = static_cast<int32_t>(value);
    // A held row overwrites only the axes it names. Up (0, 0, 1) and left (0, 1, 0) together give
    // (0, 1, 1), which is row 14, code 1805.
    int32_t dir[3] = {0, 0, 0};
    for (const LookView& v : g_views)
        if (v.pressed != 0)
            for (int i = 0; i < 3; ++i)
                if (v.dir[i] != 0)
                    dir[i] = v.dir[i];
    for (int i = 0; i < LOOK_VIEW_COUNT; ++i) {
        const LookView& v = g_views[i];
        if (v.dir[0] == dir[0] && v.dir[1] == dir[1] && v.dir[2] == dir[2]) {
            g_currentView = i;
            break;
        }
    }
    persSetInternalView(1, 0, 0);
    postTutorial(code, value);
    return 1;
}

int lookToggleMouseLook(float value, int code)
{
    // A release must not count, or one press and release would toggle twice.
    if (value == 0.0f)
        return 0;
    g_mouseLook = !g_mouseLook;
    lookResetAngles();
    return postTutorial(code, value);
}

// Claims are tried in order: infantry input goes to the first-person system, a relative X or Y
// movement is then offered to the orbit camera, which ends the call if it takes it, and mouse look
// gets what is left.
int lookMouseAxis(float value, int code, int inputKind)
{
    OwnVehicleState* own = persGetOwnVehicle();
    if (!own)
        return 0;
    if (persIsVehicleCategory(2))
        return fpFPSControlInput(value, code, inputKind);
    // From outside, the mouse swings the orbit camera round the vehicle, mouse look or not.
    if (inputKind == LOOK_INPUT_RELATIVE && code != LOOK_CODE_MOUSE_Z) {
        const float t = imapMouseScale * 0.057295762f * 0.5f * value * 3.1415927f / 180.0f;
        if (persOrbitTurn(code == LOOK_CODE_MOUSE_X ? -t : 0.0f, code == LOOK_CODE_MOUSE_Y ? -t : 0.0f))
            return 0;
    }
    if (!g_mouseLook)
        return 0;
    // Kind 0 keeps the last known kind, on which lookResetAngles depends too.
    if (inputKind != 0)
        g_absoluteAxis = inputKind != LOOK_INPUT_RELATIVE;

    const float v = value;
    // With imapMouseScale at 1, a relative value of 100 turns by 100 * 0.0005 = 0.05 radians, just
    // under 3 degrees.
    const float turn = imapMouseScale * 0.057295762f * 0.5f * v * 3.1415927f / 180.0f;
    const float d = v * 0.025f / 3.1415927f;
    if (code == LOOK_CODE_MOUSE_X) {
        // An absolute axis sets the angle outright: 500 gives half of pi, and 1000 gives pi, which
        // the clamp cuts to 2.356.
        g_heading = g_absoluteAxis ? v / 1000.0f * 3.1415927f : g_heading + turn;
        g_heading = clampd(g_heading, -kHeadingLimit, kHeadingLimit);
        if (persIsVehicleCategory(1)) {
            double* angles = own->state.angles; // the free camera turns its own attitude
            angles[2] -= d;
            angles[0] = wrapAngle(angles[0]);
            angles[1] = wrapAngle(angles[1]);
            angles[2] = wrapAngle(angles[2]);
        }
    } else if (code == LOOK_CODE_MOUSE_Y) {
        g_pitch = g_absoluteAxis ? v / 1000.0f * 1.5707964f : g_pitch - turn;
        g_pitch = clampd(g_pitch, kPitchMin, kPitchMax);
        // Clamped rather than wrapped like the heading, so the free camera stops at straight up or
        // down.
        if (persIsVehicleCategory(1))
            own->state.angles[1] = clampd(own->state.angles[1] - d, -kHalfPiF, kHalfPiF);
    }
    return 0;
}

// Mouse look is shared out: the head turns first, up to 90 degrees sideways, 45 up or 22.5 down,
// and the torso takes the remainder. A heading of 2.0 gives head 1.571, torso 0.429 and a torso
// pitch limit of 0.785 - 0.429 = 0.356.
void lookGetViewAngles(Vec3d* head, Vec3d* torso)
{
    if (!g_mouseLook) {
        *head = g_views[g_currentView].head;
        *torso = g_views[g_currentView].torso;
        return;
    }
    double headHeading, torsoHeading, limit;
    const double h = g_heading;
    if (h > kHalfPiF) {
        headHeading = kHalfPiF;
        torsoHeading = h - kHalfPiF;
        limit = kQuarterPiF - (h - kHalfPiF);
    } else if (h < -kHalfPiF) {
        headHeading = -kHalfPiF;
        torsoHeading = h + kHalfPiF;
        limit = kQuarterPiF + (h + kHalfPiF);
    } else {
        headHeading = h;
        torsoHeading = 0.0;
        limit = kQuarterPiF;
    }
    double headPitch, torsoPitch;
    const double p = g_pitch;
    if (p > kQuarterPiF) {
        headPitch = kQuarterPiF;
        torsoPitch = p - kQuarterPiF;
    } else if (p < -kEighthPiF) {
        headPitch = -kEighthPiF;
        torsoPitch = p + kEighthPiF;
    } else {
        headPitch = p;
        torsoPitch = 0.0;
    }
    // The further the torso is turned, the less it may lean up; at full heading the limit is about
    // 0. Downward pitch is negative and passes unchanged.
    if (torsoPitch > limit)
        torsoPitch = limit;
    *head = {0.0, headPitch, headHeading};
    *torso = {0.0, torsoPitch, torsoHeading};
}

void lookResetAngles()
{
    // A relative axis has no position of its own, so zero is its centre; an absolute one keeps the
    // angle its last position set.
    if (!g_absoluteAxis) {
        g_heading = 0.0;
        g_pitch = 0.0;
    }
}

void lookSetMouseLook(int on) { g_mouseLook = on; }
int lookIsMouseLook() { return g_mouseLook; }
void lookSetAimSharesMouseLook(int flag) { g_aimSharesMouseLook = flag; }
int lookGetAimSharesMouseLook() { return g_aimSharesMouseLook; }
int lookGetCurrentView() { return g_currentView; }
const LookView* lookGetView(int index)
{
    return index >= 0 && index < LOOK_VIEW_COUNT ? &g_views[index] : nullptr;
}
double lookGetHeading() { return g_heading; }
double lookGetPitch() { return g_pitch; }

// Averages the acceleration, adds rotation terms and gravity, turns the sum into the eye's frame
// and lets it push a damped spring on each axis; the clamped spring position becomes the offsets.
// The sums in src are consumed, so a second call before new samples arrive uses src->accel
// instead.
int headMotionUpdate(Vec3d* o, Vec3d* a, HeadMotionSource* src, const Vec3d& r, const float* eye)
{
    if (!src)
        return 0;
    *o = {0.0, 0.0, 0.0};
    *a = {0.0, 0.0, 0.0};

    Vec3d g;
    if (src->accelSamples != 0) {
        const double n = src->accelSamples;
        g = {src->accelSum[0] / n, src->accelSum[1] / n, src->accelSum[2] / n};
    } else {
        g = {src->accel[0], src->accel[1], src->accel[2]};
    }
    src->accelSum[0] = src->accelSum[1] = src->accelSum[2] = 0.0;
    src->accelSamples = 0;
    Vec3d f = {-g.x, g.y, -g.z};

    // Rotation terms. An eye at the centre of gravity has no lever arm: its direction is taken
    // as zero rather than dividing by a zero radius.
    const double len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    const Vec3d rhat = len > 0.0 ? Vec3d{r.x / len, r.y / len, r.z / len} : Vec3d{0.0, 0.0, 0.0};
    auto addBody = [&](const Vec3d& term) {
        Vec3d t;
        matTransformPointd(&t, term, src->body);
        f = {f.x + t.x, f.y + t.y, f.z + t.z};
    };
    const Vec3d& w = src->angularVelocity;
    // A finite difference: r is rotated by a hundredth of the per-second rate and the change is
    // scaled back by 100, giving the eye's movement per second due to rotation. The angular
    // acceleration below is treated the same way.
    Vec3d r1;
    vecRotateEulerInvd(&r1, r, {w.x / 100, w.y / 100, w.z / 100});
    const Vec3d delta = {100 * (r1.x - r.x), 100 * (r1.y - r.y), 100 * (r1.z - r.z)};
    const Vec3d c = {delta.y * rhat.z - delta.z * rhat.y, delta.z * rhat.x - delta.x * rhat.z,
                     delta.x * rhat.y - delta.y * rhat.x};
    const double e2 = c.x * c.x + c.y * c.y + c.z * c.z;
    addBody({e2 * rhat.x, e2 * rhat.y, e2 * rhat.z});

    const Vec3d& al = src->angularAcceleration;
    Vec3d r2;
    vecRotateEulerInvd(&r2, r, {al.x / 100, al.y / 100, al.z / 100});
    addBody({(r2.x - r.x) * 100 * len, -((r2.y - r.y) * 100) * len, (r2.z - r.z) * 100 * len});

    // Gravity joins after the rotation terms have passed through body, so only body2 and the eye
    // matrix act on it.
    f.z += 9.8;
    matTransformPointd(&f, f, src->body2);
    // Into the eye's frame: rotation transposed, translation -t times that.
    float inv[16];
    matIdentity4x4f(inv);
    // Transposing inverts the rotation only while the 3x3 part of eye is orthonormal; a scaled
    // matrix would not be undone.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inv[4 * i + j] = eye[4 * j + i];
    for (int j = 0; j < 3; ++j)
        inv[12 + j] = -(eye[12] * inv[j] + eye[13] * inv[4 + j] + eye[14] * inv[8 + j]);
    matTransformPointd(&f, f, inv);

    float factor = 0.0f;
    persGetHeadMotionFactor(&factor, nullptr);
    // A factor of 0 gives k = 0.3 and 1 gives k = 1, so stiffness on the first two axes runs from
    // 90.65 to 245, while the vertical spring does not depend on it.
    const double k = factor * 0.7 + 0.3;
    const double stiffness[3] = {(k * 0.9 + 0.1) * 245.00000000000003,
                                 (k * 0.9 + 0.1) * 245.00000000000003, 2450.0};
    const double damping[3] = {20 * k, 20 * k, 20.0};
    const double force[3] = {f.x, f.y, f.z};

    const double now = gmlpFrameTime / 1000.0;
    const double gap = now - g_head.time;
    // After a long gap, or when the frame clock was set back, only the time moves; position and
    // velocity stay. This also bounds the loop below to about 10000 steps.
    if (gap > 10.0 || gap < 0.0) {
        g_head.time = now;
    } else {
        // Truncation may drop a step when the quotient falls just short of a whole number. The
        // remainder carries over to the next call, because g_head.time advances only by the steps
        // taken.
        const int steps = static_cast<int>(gap / 0.001);
        const double dt = 0.001;
        // v' = v + f dt - k p dt - d v dt and p' = p + (v + v') dt / 2 + f dt^2 / 2, with the
        // per-step constants taken out; the state stays in registers and the three axes' chains
        // run side by side.
        double p[3] = {g_head.p[0], g_head.p[1], g_head.p[2]}, v[3] = {g_head.v[0], g_head.v[1], g_head.v[2]};
        double keepV[3], pull[3], push[3], drift[3];
        for (int i = 0; i < 3; ++i) {
            keepV[i] = 1 - damping[i] * dt;
            pull[i] = stiffness[i] * dt;
            push[i] = force[i] * dt;
            drift[i] = force[i] * dt * dt / 2;
        }
        double t = g_head.time;
        for (int s = 0; s < steps; ++s) {
            for (int i = 0; i < 3; ++i) {
                // The new velocity comes from the old position, and the position needs both
                // velocities, so v is overwritten last.
                const double v2 = keepV[i] * v[i] - pull[i] * p[i] + push[i];
                p[i] += (v[i] + v2) * (dt / 2) + drift[i];
                v[i] = v2;
            }
            t += 0.001;
        }
        for (int i = 0; i < 3; ++i)
            g_head.p[i] = p[i], g_head.v[i] = v[i];
        g_head.time = t;
    }

    const double pz = g_head.p[2];
    // Under a steady 9.8 the vertical spring settles at 9.8 / 2450 = 0.004, where sag is 0.05 *
    // sqrt(0.08); the constant in o->z cancels it, so the head rests at 0. The square root
    // exaggerates small displacements, and fabs keeps it defined for negative ones.
    const double sag = 0.05 * std::sqrt(std::fabs(pz) / 0.05);
    o->x = clampd(-g_head.p[0], -0.04, 0.04);
    o->y = clampd(g_head.p[1], -0.04, 0.04);
    o->z = clampd(0.05 * std::sqrt(0.08) + (pz > 0.0 ? -sag : sag), -0.05, 0.05);
    // A full 0.04 offset tilts the head by 0.2618 radians, or 15 degrees.
    a->x = o->x * 0.26179938577115536 / 0.04;
    a->y = o->y * 0.26179938577115536 / 0.04;
    a->z = 0.0;
    return 0;
}

void headMotionReset() { g_head = {}; }
