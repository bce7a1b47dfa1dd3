// Sight controls: the range, target and torpedo knobs and their keys, the tilt and alignment of
// the sight optics, the published set range, the bearing scale and the torpedo director.
#include "hud/gunsight.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/euler.h"
#include "core/mat.h"
#include "fps/fps.h"
#include "hud/bombsight.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "hud/readout.h"
#include "ml/mlmodel.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

GunsightControls g_ctl = {};
float g_convergence = 200;

constexpr float kCtlPi = 3.1415927f;
constexpr uint32_t kFirstPersonObject = 0x200000;

// Key codes of the sight functions.
enum : int {
    kKeyDepthInc = 0x14,
    kKeyDepthDec = 0x15,
    kKeyRangeDec = 0x500,
    kKeyRangeInc = 0x501,
    kKeySpeedDecB = 0x502,
    kKeySpeedIncB = 0x503,
    kKeyAltDecB = 0x504,
    kKeyAltIncB = 0x505,
    kKeyTargetSpeedInc = 0x506,
    kKeyTargetSpeedDec = 0x507,
    kKeyTargetAngleInc = 0x508,
    kKeyTargetAngleDec = 0x509,
    kKeyMarkBearing = 0x50A,
    kKeyCalcSolution = 0x50B,
    kKeyConvInc = 0x50C,
    kKeyConvDec = 0x50D,
};

int ctlInput(int value, int sign) { return value != 0 ? sign : 0; }

void ctlIdentity(float* m)
{
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1;
}

// Rebuilds current from the fixed alignment on each call, so the tilt does not accumulate. With
// setRangeMax - setRangeMin = 10 and range 0.5 the tilt is 5 degrees, turned into radians by
// 0.017453.
void ctlTilt(GUNSIGHT* r)
{
    if (!r->useTilt) {
        std::memcpy(r->current, r->alignment, sizeof r->current);
        return;
    }
    const GunsightPen& pen = persGunsightPen();
    float R[16];
    eulerToMatrix(R, EULER_ZYX_ROTATING, (pen.setRangeMax - pen.setRangeMin) * g_ctl.range * 0.017453f, 0, 0);
    matMultiply4x4f(r->current, R, r->alignment);
}

// Passes on the matrix last built by ctlTilt, so a knob change shows only after the controls have
// been updated. A null sight object, or one without dof, is left alone.
void ctlApply(GUNSIGHT* r)
{
    OBJECT* o = r->sightObject;
    if (!o)
        return;
    if (o->dof) {
        std::memcpy(o->dof->explicitLocal, r->current, sizeof r->current);
        o->dof->flags |= DOF_EXPLICIT;
    }
}

} // namespace

GunsightControls& persGunsightControls() { return g_ctl; }

void persGunsightUpdateControls()
{
    const uint32_t now = gmlpFrameTime;
    // The signed difference keeps dt right when the millisecond counter wraps. A lastUpdate of 0
    // means no earlier update and gives dt 0, which is why a frame time of 0 is stored as 1 below.
    const float dt = g_ctl.lastUpdate ? int32_t(now - g_ctl.lastUpdate) / 1000.0f : 0.0f;
    // Rates are fractions of travel per second: at 0.2 the range knob needs 5 s from end to end,
    // and the target angle 10 s because it spans -1 to 1.
    g_ctl.range = std::clamp(g_ctl.range + g_ctl.rangeInput * dt * 0.2f, 0.0f, 1.0f);
    g_ctl.targetSpeed = std::clamp(g_ctl.targetSpeed + g_ctl.speedInput * dt * 0.2f, 0.0f, 1.0f);
    g_ctl.targetAngle = std::clamp(g_ctl.targetAngle + g_ctl.angleInput * dt * 0.2f, -1.0f, 1.0f);
    g_ctl.torpedoDepth = std::clamp(g_ctl.torpedoDepth + g_ctl.depthInput * dt * 0.4f, 0.0f, 1.0f);
    weapSetTorpedoDepth(g_ctl.torpedoDepth * 9 + 1);
    ctlTilt(persGunsightRecord(0));
    ctlTilt(persGunsightRecord(1));
    if (g_ctl.published)
        readoutSetRange(g_ctl.publishedRange);
    g_ctl.lastUpdate = now ? now : 1;
}

// Knob keys only record a direction; the movement happens in persGunsightUpdateControls. Changing
// a torpedo input also zeroes runTime, which hides the drawn solution until a new one is
// requested.
void persGunsightKeyHandler(int value, int code, const int* extra)
{
    switch (code) {
    case kKeyRangeInc:
    case kKeyRangeDec: {
        const OBJECT* o = persGetVehicleObject();
        if (o && (o->flags & kFirstPersonObject)) {
            fpFPSControlInput(float(value), code, extra ? extra[0] : 0);
            return;
        }
        g_ctl.runTime = 0;
        g_ctl.rangeInput = ctlInput(value, code == kKeyRangeInc ? 1 : -1);
        return;
    }
    case kKeyTargetSpeedInc:
    case kKeyTargetSpeedDec:
        g_ctl.runTime = 0;
        g_ctl.speedInput = ctlInput(value, code == kKeyTargetSpeedInc ? 1 : -1);
        return;
    case kKeyTargetAngleInc:
    case kKeyTargetAngleDec:
        g_ctl.runTime = 0;
        g_ctl.angleInput = ctlInput(value, code == kKeyTargetAngleInc ? 1 : -1);
        return;
    case kKeyDepthInc:
    case kKeyDepthDec:
        g_ctl.runTime = 0;
        g_ctl.depthInput = ctlInput(value, code == kKeyDepthInc ? 1 : -1);
        return;
    case kKeyMarkBearing:
        g_ctl.markedBearing = persGunsightCurrentBearing();
        g_ctl.runTime = 0;
        return;
    case kKeyCalcSolution:
        if (value != 0)
            g_ctl.computeRequest = 1;
        return;
    case kKeySpeedIncB: persBombsightSpeedInc(value, code, extra); return;
    case kKeySpeedDecB: persBombsightSpeedDec(value, code, extra); return;
    case kKeyAltIncB: persBombsightAltInc(value, code, extra); return;
    case kKeyAltDecB: persBombsightAltDec(value, code, extra); return;
    case kKeyConvInc:
    case kKeyConvDec:
        return; // accepted; the sight shows no convergence
    default: return;
    }
}

void persGunsightSetRangeFraction(float value) { g_ctl.range = std::clamp(value, 0.0f, 1.0f); }
float persGunsightGetRangeFraction() { return g_ctl.range; }

float persGunsightSetConvergence(float metres)
{
    // The negated test also sends NaN to 0, which a plain metres <= 0 would let through. 1000 is
    // stored and returned as 800.
    g_convergence = !(metres > 0) ? 0.0f : std::min(metres, 800.0f);
    return g_convergence;
}
float persGunsightGetConvergence() { return g_convergence; }
float persGunsightGetSetRange() { return g_ctl.publishedRange; }

// Builds the rotation that points turned at the spot lying distance ahead on the y axis of along.
// out is the identity whenever the result is false, so a caller can use it without checking.
bool persGunsightMatrix(float out[16], const OBJECT* turned, const OBJECT* along, float distance, float raise)
{
    ctlIdentity(out);
    if (!turned || !along || !(turned->flags & OBJECT_DOF) || !(along->flags & OBJECT_DOF))
        return false;
    const float* m = along->matrix;
    float y[3] = {m[4], m[5], m[6]};
    const float ly = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    if (ly > 0)
        for (float& c : y)
            c /= ly;
    const float world[3] = {m[12] + distance * y[0], m[13] + distance * y[1], m[14] + distance * y[2]};
    float inv[16];
    if (!matInvert4x4f(inv, turned->matrix))
        return false;
    float p[3];
    // Brings the aim point into the frame of turned, where y is forward, x sideways and z up. A
    // point 400 ahead and 4 up gives a first angle of about -0.01 rad, less raise.
    for (int i = 0; i < 3; ++i)
        p[i] = world[0] * inv[i] + world[1] * inv[4 + i] + world[2] * inv[8 + i] + inv[12 + i];
    const float f = p[1], side = p[0], up = p[2];
    eulerToMatrix(out, EULER_ZYX_ROTATING, -std::atan2(up, f) - raise, 0, std::atan2(side, f));
    return true;
}

// Returns 0 and changes nothing when the record or its first range table is absent. An
// alignmentRange of 0 or less keeps the identity, and one up to 0.001 stands for 400. The new
// alignment reaches current at the next ctlTilt.
int persGunsightSetObject(int kind, OBJECT* mount, OBJECT* sight, float alignmentRange)
{
    GUNSIGHT* r = persGunsightRecord(kind);
    if (!r || !r->firstRangeTable)
        return 0;
    float m0[16];
    ctlIdentity(m0);
    if (alignmentRange > 0)
        persGunsightMatrix(m0, sight, mount, alignmentRange > 0.001f ? alignmentRange : 400.0f, 0);
    std::memcpy(r->alignment, m0, sizeof m0);
    // Only the pointer is kept, so persGunsightClearObjects must run before the object is freed.
    r->sightObject = sight;
    return 1;
}

void persGunsightApplyMainMatrix()
{
    persTrace("persGunsightApplyMainMatrix");
    ctlApply(persGunsightRecord(0));
}

void persGunsightApplyInstrumentMatrix()
{
    persTrace("persGunsightApplyInstrumentMatrix");
    ctlApply(persGunsightRecord(1));
}

void persGunsightClearObjects()
{
    persGunsightRecord(0)->sightObject = nullptr;
    persGunsightRecord(1)->sightObject = nullptr;
}

float persGunsightCurrentBearing()
{
    const OwnVehicleState* own = persGetOwnVehicle();
    if (!own)
        return 0;
    const Vec3f view = camViewAxis();
    // The vehicle's forward axis in the world.
    const float fx = own->bodyToWorld[1][0], fy = own->bodyToWorld[1][1], fz = own->bodyToWorld[1][2];
    const float lv = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
    const float lf = std::sqrt(fx * fx + fy * fy + fz * fz);
    if (!(lv > 0) || !(lf > 0))
        return 0;
    const float dot = std::clamp((view.x * fx + view.y * fy + view.z * fz) / (lv * lf), -1.0f, 1.0f);
    const float a = std::acos(dot);
    // The sign comes from the horizontal cross product: forward (0,1,0) with view (1,0,0) gives
    // +pi/2, and view (-1,0,0) gives -pi/2. The angle itself is taken in three dimensions, so
    // pitch counts too.
    return view.x * fy - view.y * fx < 0 ? -a : a;
}

void persGunsightDrawSetRangeReadout()
{
    const GunsightPen& pen = persGunsightPen();
    if (!pen.rangeTable)
        return;
    const float limit = (pen.setRangeMax - pen.setRangeMin) * g_ctl.range;
    g_ctl.publishedRange = 0;
    // Takes the first entry above the tilt, one entry per 10 units of range: a hit at index 37
    // publishes 370. If no entry exceeds the tilt, 0 stays published.
    for (int i = 0; i < RANGE_TABLE_ENTRIES; ++i)
        if (pen.rangeTable->angle[i] > limit) {
            g_ctl.publishedRange = float(10 * i);
            break;
        }
    g_ctl.published = 1;
}

void persGunsightDrawBearingLadder(float y)
{
    persGunsightAddLine(-300, y, 300, y);
    const float b = persGunsightCurrentBearing() * 57.29578f;
    // Truncation goes towards zero: 47 gives 40 and -47 gives -40. The scale runs from base - 30
    // to base + 30. At 47 the first tick lies at -37 * 17.777779, which puts tick 37, the one for
    // 47 degrees, at x = 0.
    const int base = 10 * int(std::trunc(b / 10));
    float x = -(b - float(base) + 30) * 17.777779f;
    for (int i = 0; i <= 60; ++i) {
        const float length = i % 10 == 0 ? 20.0f : i % 5 == 0 ? 10.0f : 5.0f;
        persGunsightAddLine(x, y + length, x, y);
        if (i % 10 == 0) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", std::abs(base - 30 + i));
            char16_t wide[16];
            int n = 0;
            for (; text[n]; ++n)
                wide[n] = char16_t(text[n]);
            wide[n] = 0;
            persGunsightDrawText(x, y - 10, 10, 0, wide);
        }
        x += 17.777779f;
    }
}

void persGunsightSolveTorpedo(float B, float A, float R, float Vt, float Vp, float* runTime, float* lead)
{
    *runTime = -1;
    const double C = kCtlPi - std::fabs(B) - std::fabs(A);
    const double sinC = std::sin(C);
    const double q = double(Vp) * Vp - double(Vt) * Vt;
    // Without a triangle or with a target as fast as the torpedo there is no solution.
    if (std::fabs(sinC) < 1e-9 || q == 0 || Vp == 0)
        return;
    const double r = std::fabs(R * std::sin(B) / sinC);
    const double s = std::fabs(R * std::sin(A) / sinC);
    const double t = (r - s * std::cos(C)) * 2 * Vt;
    const double w = t * t + 4 * q * double(R) * R;
    double g = 0;
    if (w > 0) {
        const double g1 = (-t - std::sqrt(w)) / (2 * q), g2 = (std::sqrt(w) - t) / (2 * q);
        g = g1 < 0 ? g2 : g2 < 0 ? g1 : std::min(g1, g2);
    }
    if (!(g > 0) || !std::isfinite(g))
        return;
    const double arg = std::clamp(sinC * (r - g * Vt) / (g * Vp), -1.0, 1.0);
    double l = std::fabs(B) - std::asin(arg);
    if (B * A < 0)
        l = -l;
    *runTime = float(g);
    *lead = float(l);
}

void persGunsightDrawTorpedoSolution(float y)
{
    persGunsightAddLine(-300, y, 300, y);
    const float D = g_ctl.torpedoDepth * 9 + 1;
    const float A = g_ctl.targetAngle * kCtlPi;
    const float R = g_ctl.range * 20000;
    const float Vt = g_ctl.targetSpeed * 20.577759f;
    const float B = g_ctl.markedBearing;
    // Solved once per request and kept in g_ctl, so later draws reuse the result until an input
    // key zeroes runTime. 20.6 serves as the speed when no ammo is named or found.
    if (g_ctl.computeRequest) {
        float Vp = 20.6f;
        if (g_ctl.ammoName[0]) {
            weapAmmoType* ammo = nullptr;
            fmFindAmmoType(&ammo, g_ctl.ammoName);
            if (ammo)
                Vp = ammo->torpedoRunSpeed;
        }
        persGunsightSolveTorpedo(B, A, R, Vt, Vp, &g_ctl.runTime, &g_ctl.lead);
        g_ctl.computeRequest = 0;
    }
    const float G = B > 0 ? B + g_ctl.lead : B - g_ctl.lead;
    readoutSetTorpedo(B, A, R, Vt, D, G, g_ctl.lead, g_ctl.runTime, 1);
    // Both 0 (inputs changed) and -1 (no solution) leave the lines out. 1018.5916 per radian is
    // 17.777779 per degree times 57.29578, the scale of the bearing ladder.
    if (g_ctl.runTime > 0) {
        const float x1 = (G - persGunsightCurrentBearing()) * 1018.5916f;
        const float x2 = -g_ctl.lead * 1018.5916f;
        persGunsightAddLine(x1, -100, x1, 100);
        persGunsightAddLine(x2, -100, x2, 100);
    }
}
