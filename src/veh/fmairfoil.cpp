// Airfoils: the airfoil list with its polar, stall and compressibility files, the airfoil keys of
// a component section, and the per-tick force, moment and buffet of one airfoil.
#include "veh/fmairfoil.h"

#include "core/dbg.h"
#include "hud/gauges.h"
#include "ml/mlforces.h"
#include "ml/mlmodel.h"
#include "render/units.h"
#include "sound/sndslot.h"
#include "veh/fmatmos.h"
#include "veh/fmengine.h"
#include "veh/fmfile.h"
#include "veh/fmkeys.h"
#include "veh/fmline.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A hair below pi/180, so radToDeg of pi comes out just above 180 and wrap180 then turns it into
// an angle just above -180.
constexpr double kDegToRad = 0.01745329238474369;
constexpr double kPi = 3.14159265358979323846;

double radToDeg(double r) { return r / kDegToRad; }

// Into -180 .. 180 (180 itself stays).
double wrap180(double a)
{
    // An infinity would keep the loops below running for good, and a NaN would reach the table
    // index in lookup, so both become 0.
    if (!std::isfinite(a))
        return 0;
    while (a > 180)
        a -= 360;
    while (a < -180)
        a += 360;
    return a;
}

// A file of "key value" lines without sections (stall and compressibility data).
template <typename Set> bool readKeyFile(const char* folder, const char* file, const char* missing, Set set)
{
    char path[256];
    FmTextFile f;
    if (!fmJoinPath(path, folder, file) || !f.open(path)) {
        dbgMessage(DBG_VEHICLE, 1, missing, path[0] ? path : file);
        return false;
    }
    char line[256];
    while (f.next(line)) {
        // Comment lines are skipped. A name that set refuses is only reported; the lines after it
        // are still read, and the file counts as read.
        if (line[0] == '#')
            continue;
        char *name, *value;
        fmSplitNameValue(line, &name, &value);
        if (name && value && !set(name, std::atof(value)))
            dbgMessage(DBG_VEHICLE, 1, "Unidentified variable %s in file %s\n", name, file);
    }
    return true;
}

// Lift factor by Mach number in steps of 0.05, entry 20 being Mach 1. Mach 0.62 is position 12.4,
// between 1.27 and 1.28, giving 1.274.
const double kLiftFactor[21] = {1.0,   1.01, 1.02, 1.03,  1.04,  1.05, 1.07, 1.095, 1.12, 1.15, 1.2,
                                1.24, 1.27, 1.28, 1.275, 1.245, 1.2,  1.19, 1.2,   1.2,  1.2};
// Drag factor from the divergence Mach number (first entry) up towards Mach 1. The last entry
// equals the fixed 13.79 used above Mach 1, so drag does not jump there.
const double kDragFactor[21] = {1.0,  1.01, 1.02, 1.04, 1.07, 1.12, 1.28, 1.5,   1.72,  2.04, 2.45,
                                2.97, 3.6,  4.4,  5.36, 6.52, 7.91, 9.49, 10.22, 12.02, 13.79};

// Linear in a 21-entry table at position x (held at the ends).
double tableAt(const double (&t)[21], double x)
{
    // Written as a negated test so that a NaN position also gives the first entry instead of an
    // undefined integer conversion.
    if (!(x > 0))
        return t[0];
    if (x >= 20)
        return t[20];
    // x lies between 0 and 20 here, so truncation rounds down and i + 1 is at most 20.
    const int i = int(x);
    return t[i] + (x - i) * (t[i + 1] - t[i]);
}

// Blended coefficients at the angle (degrees) from the base polar and, with blend c, the deflected one.
void lookup(double out[3], const AirfoilPolar& base, const AirfoilPolar* deflected, double c, double angle)
{
    // Row i of a polar holds the angle i - 180, so rows run from -180 to 179 and 180 has to be
    // read as -180.
    angle = wrap180(angle);
    if (angle >= 180)
        angle -= 360;
    // Floor, not truncation, keeps the fraction positive for negative angles: -2.5 gives fi -3,
    // row 177, next row 178 and f 0.5.
    double fi = std::floor(angle);
    int i = int(fi) + 180;
    if (i < 0)
        i = 0;
    if (i > 359)
        i = 359;
    const int j = i == 359 ? 0 : i + 1; // 179 is followed by -180
    const double f = angle - fi;
    for (int k = 0; k < 3; ++k) {
        double vi = base.c[i][k], vj = base.c[j][k];
        // The blend is not held at 1: with c 1.5, a base value of 0.4 and a deflected one of 0.9
        // give 1.15, beyond the deflected polar.
        if (deflected && c != 0) {
            vi += c * (deflected->c[i][k] - vi);
            vj += c * (deflected->c[j][k] - vj);
        }
        out[k] = vi + f * (vj - vi);
    }
}

bool blankZoneEmpty(const AirfoilBlankZone& z)
{
    // A zone of zeros counts as unused. Without this test it would match flow from straight ahead,
    // where pitch and yaw are both 0, and blank the airfoil fully.
    for (int i = 0; i < 4; ++i)
        if (z.yaw[i] != 0 || z.pitch[i] != 0)
            return false;
    return true;
}

// Ramp value of x against a range (start, start-full, end-full, end); -1 outside the outer range.
double ramp(double x, double s, double sf, double ef, double e)
{
    // The caller has already dropped x outside s to e, so results stay within 0 to 1: with s 10
    // and sf 20, x 15 gives 0.5. Equal bounds give 0 instead of a division by zero.
    if (x < sf)
        return sf != s ? (x - s) / (sf - s) : 0;
    if (x > ef)
        return e != ef ? (e - x) / (e - ef) : 0;
    return 1;
}

double blanking(const AirfoilData& a, const double v[3])
{
    // Turns the flow into pitch and yaw in degrees and returns how deep that direction lies in the
    // blanking zones, from 0 for outside to 1 for fully inside.
    double pitch = radToDeg(std::atan2(v[2], v[1]));
    double yaw = -radToDeg(std::atan2(v[0], std::sqrt(v[1] * v[1] + v[2] * v[2])));
    // Flow from behind is folded to a pitch within -90 to 90 with the yaw mirrored past 90, so
    // zones can describe the rear by yaw: pitch 170, yaw 10 becomes pitch -10, yaw 170.
    if (pitch > 90) {
        pitch -= 180;
        yaw = (yaw < 0 ? -180 : 180) - yaw;
    } else if (pitch < -90) {
        pitch += 180;
        yaw = (yaw < 0 ? -180 : 180) - yaw;
    }
    double X = 0;
    for (const AirfoilBlankZone& z0 : a.blank) {
        if (blankZoneEmpty(z0))
            continue;
        // Works on a copy put in ascending order. Negated yaw values arrive reversed: 10 20 30 40
        // in the file is stored as -10 -20 -30 -40 and becomes -40 -30 -20 -10 here.
        AirfoilBlankZone z = z0;
        for (double* r : {z.yaw, z.pitch})
            if (r[0] > r[3]) {
                std::swap(r[0], r[3]);
                std::swap(r[1], r[2]);
            }
        const bool pitchFull = pitch >= z.pitch[1] && pitch <= z.pitch[2];
        const bool yawFull = yaw >= z.yaw[1] && yaw <= z.yaw[2];
        if (pitchFull && yawFull) {
            X = 1;
            continue;
        }
        // On or inside the outer bounds the ramps below apply; outside them this zone adds
        // nothing.
        if (pitch < z.pitch[0] || pitch > z.pitch[3] || yaw < z.yaw[0] || yaw > z.yaw[3])
            continue;
        // A slope counts only while the other angle is in its inner range. Zones do not add up:
        // the strongest one wins.
        if (pitch > z.pitch[1] && pitch < z.pitch[2])
            X = std::max(X, ramp(yaw, z.yaw[0], z.yaw[1], z.yaw[2], z.yaw[3]));
        if (yaw > z.yaw[1] && yaw < z.yaw[2])
            X = std::max(X, ramp(pitch, z.pitch[0], z.pitch[1], z.pitch[2], z.pitch[3]));
    }
    return X;
}

double lastLiftOf(const VehicleComponent* c)
{
    // The type must be checked before the cast, because detail holds a different structure for
    // other component types.
    if (!c || c->type != VEH_COMP_AIRFOIL || !c->detail)
        return 0;
    // This is the coefficient stored by that component's latest fmAirfoilForces call, so it is
    // from this tick or the one before, depending on the order of the calls.
    return static_cast<const AirfoilData*>(c->detail)->lastLift;
}

double areaOf(const VehicleComponent* c)
{
    // Empty places in the induced drag list give area 0 and so drop out of the weighted mean.
    if (!c || c->type != VEH_COMP_AIRFOIL || !c->detail)
        return 0;
    return static_cast<const AirfoilData*>(c->detail)->area;
}

bool isVortexKind(int k)
{
    // Only these kinds get induced drag and the vortex flags in fmAirfoilForces.
    return k == AIRFOIL_VORTEXPOINT || k == AIRFOIL_VORTEXPOINT_AILERON || k == AIRFOIL_VORTEXPOINT_ELEVATOR ||
           k == AIRFOIL_VORTEXPOINT_RUDDER;
}

// Moves the slot and plays its sound when it reaches an end.
void moveSlot(AirfoilData& a, VehicleComponent* k, double angle, const double flow[3], int stepMs,
              const char* leftSound, const char* rightSound, OBJECT* model)
{
    // Separate opening and closing angles keep the slot from chattering: with opening at 12 and
    // closing at 8, an open slot stays open at 10 and a closed one stays closed.
    if (a.slotDeployed) {
        if (angle >= a.slotDeployMaxAoa || angle <= a.slotCloseAoa)
            a.slotDeployed = 0;
    } else if (angle > a.slotDeployMinAoa && angle < a.slotDeployMaxAoa) {
        a.slotDeployed = 1;
    }
    const double v = std::sqrt(flow[0] * flow[0] + flow[1] * flow[1] + flow[2] * flow[2]);
    // Travel time falls with the square of speed. Below 3 the factor is held at 772.84 / 9, which
    // keeps the time finite when the air stands still.
    const double T = (a.slotTimeConstant != 0 ? a.slotTimeConstant : 0.1) *
                     (v >= 3 ? 772.84 / (v * v) : 85.87111111111112);
    const double C = 1 / (T * T);
    const double dt = stepMs / 1000.0;
    const double p0 = a.slotPosition;
    double p;
    // Position grows with the square of time, so the time already spent is recovered from the
    // position and dt is added. With T 1, position 0.25 and dt 0.1, s is 0.6 and p is 0.36.
    // Closing runs the same curve from the other end.
    if (a.slotDeployed) {
        const double s = std::sqrt(std::max(0.0, p0) / C) + dt;
        p = C * s * s;
    } else {
        const double s = std::sqrt(std::max(0.0, 1 - p0) / C) + dt;
        p = 1 - C * s * s;
    }
    // A result that is not finite keeps the old position; otherwise it would stay in the airfoil
    // and spoil every later tick.
    p = std::clamp(std::isfinite(p) ? p : p0, 0.0, 1.0);
    a.slotPosition = p;
    // Both tests compare with the old position, so the sound starts only on the tick that reaches
    // an end, not while the slot rests there.
    const bool closed = p <= 0.001 && p0 > 0.001;
    const bool opened = p >= 0.999 && p0 < 0.999;
    if (!closed && !opened)
        return;
    const int side = k->position[0] < 0 ? 0 : 1;
    const char* name = side == 0 ? leftSound : rightSound;
    // Silent below speed 25 and full above 50, with a square law between: 37.5 gives 0.25.
    const double volume = v > 50 ? 1 : v < 25 ? 0 : ((v - 25) / 25) * ((v - 25) / 25);
    if (!name || !*name || !model || volume <= 0)
        return;
    // The handle is about to be overwritten, so the sound it names is stopped first; after that
    // nothing here could reach it.
    fmStopSound(&a.slotSound[side]);
    FmSound s{name, 6, SND_KIND_ONCE, float(volume), 1, k->position, model, SND_MODE_OBJECT, 20, 100,
              fmSoundEnded, &a.slotSound[side], 0};
    a.slotSound[side] = fmStartSound(s);
}

} // namespace

int fmReadPolarFile(AirfoilPolar* polar, const char* file, const char* folder)
{
    char path[256];
    FmTextFile f;
    if (!polar || !fmJoinPath(path, folder, file) || !f.open(path)) {
        dbgMessage(DBG_VEHICLE, 1, "Can't open polar file %s\n", path[0] ? path : file ? file : "");
        return 1;
    }
    char line[256];
    while (f.next(line)) {
        // Comments and lines without four numbers are passed over, and the call still returns 0;
        // only a file that can't be opened, or a null polar, gives 1.
        if (line[0] == '#')
            continue;
        double a, cl, cd, cm;
        if (std::sscanf(line, "%lf %lf %lf %lf", &a, &cl, &cd, &cm) != 4)
            continue;
        // An angle outside the table (or not a number) names no slot.
        if (!(a >= -180 && a <= 179))
            continue;
        // Fractions are cut towards zero, so 10.2 and 10.7 both land in row 190 and the later line
        // wins. Rows the file does not name keep their earlier values.
        float* slot = polar->c[int(std::trunc(a)) + 180];
        slot[0] = float(cl);
        slot[1] = float(cd);
        slot[2] = float(cm);
    }
    return 0;
}

int fmReadAirfoilList(AirfoilList** out, const char* file, const char* folder)
{
    // The output is cleared before anything can fail, so a caller that gets 1 with a valid out
    // also has a null list.
    if (!out)
        return 1;
    *out = nullptr;
    char path[256];
    FmTextFile f;
    if (!fmJoinPath(path, folder, file) || !f.open(path)) {
        if (file && *file)
            dbgMessage(DBG_VEHICLE, 1, "Can't find airfoil list filename %s\n", path[0] ? path : file);
        return 1;
    }
    // The callback gets one key of the current section at a time. Polar, stall and compressibility
    // files are read on the spot from the same folder, and one that fails to open does not stop
    // the list.
    AirfoilList* list = fmReadSectionList<AirfoilList, AirfoilType>(f, 32, [&](AirfoilType& t, char* name, char* value) {
        switch (fmKeyword(name, kFmAirfoilListKeys)) {
        case 1: fmReadPolarFile(&t.base, value, folder); break;
        case 2: fmReadPolarFile(&t.up, value, folder); break;
        case 3: fmReadPolarFile(&t.down, value, folder); break;
        case 4:
            // Stall angles are in degrees, since they are compared with alpha in degrees.
            // Returning false makes readKeyFile report the key.
            readKeyFile(folder, value, "Can't open stall file %s\n", [&](const char* k, double d) {
                switch (fmKeyword(k, kFmStallKeys)) {
                case 1: t.stallPosStart = d; return true;
                case 2: t.stallPosFull = d; return true;
                case 3: t.stallNegStart = d; return true;
                case 4: t.stallNegFull = d; return true;
                case 5: t.clMovement = d; return true;
                default: return false;
                }
            });
            break;
        case 5:
            // The divergence values are Mach numbers at zero angle and at 10 degrees either way;
            // fmAirfoilForces draws a line between them.
            readKeyFile(folder, value, "Can't open Compressibility file %s\n", [&](const char* k, double d) {
                switch (fmKeyword(k, kFmCompressibilityKeys)) {
                case 1: t.mdivNeutral = d; return true;
                case 2: t.mdivPos10 = d; return true;
                case 3: t.mdivNeg10 = d; return true;
                case 4: t.compressClMovement = d; return true;
                default: return false;
                }
            });
            break;
        default: dbgMessage(DBG_VEHICLE, 1, "Unidentified variable %s in file %s\n", name, file); break;
        }
    });
    if (!list)
        return 1;
    *out = list;
    return 0;
}

void fmFreeAirfoilList(AirfoilList* list)
{
    if (!list)
        return;
    // Airfoils keep pointers to their type and slot type in this array, so it must outlive them.
    // The list itself stays and can be freed again, as the pointer is cleared.
    std::free(list->types);
    list->types = nullptr;
    list->count = 0;
}

void fmDeleteAirfoilList(AirfoilList* list)
{
    // Contents go first, because the array can only be reached through the list. A null list
    // passes through both calls.
    fmFreeAirfoilList(list);
    std::free(list);
}

int fmReadAirfoilKind(int32_t* kind, const char* value)
{
    // Only a null pointer is an error here; an unknown word still returns 0 and stores whatever
    // fmKeyword gives for it.
    if (!kind || !value)
        return 1;
    *kind = int32_t(fmKeyword(value, kFmAirfoilKinds));
    return 0;
}

int fmReadAirfoilKey(AirfoilData* a, const char* key, const char* value, const AirfoilList* list,
                     VehicleComponentTable* table, const char* componentName, VehicleModelData* vehicle)
{
    // Handles one key per call. An unknown key or a type that can't be found is reported but still
    // returns 0, so reading of the section goes on.
    if (!a || !key || !value || !list)
        return 1;
    const char* who = componentName ? componentName : "";
    const double d = std::atof(value);
    auto component = [&](VehicleComponent** out) {
        *out = nullptr;
        // The pointer was cleared just before, so a lookup that writes nothing does not leave an
        // earlier component in place.
        vehFindComponent(out, table, value);
    };
    auto type = [&](AirfoilType** out, const char* missing) {
        *out = fmFindByPrefix(list->types, list->count, value);
        if (!*out)
            dbgMessage(DBG_VEHICLE, 1, missing, value, who);
    };
    const uint32_t k = fmKeyword(key, kFmAirfoilKeys);
    switch (k) {
    case 1:
        fmCopyName(a->typeName, 36, value);
        type(&a->type, "Airfoil type %s for component %s not found");
        break;
    case 2: a->area = d; break;
    case 3: a->chord = d; break;
    case 4: a->innerChord = d; break;
    case 5: a->outerChord = d; break;
    case 6: a->aspectRatio = d; break;
    case 7: a->span = d; break;
    case 8: a->controlMin = d; break;
    case 9: a->controlMax = d; break;
    case 10: a->dragArea = d; break;
    case 11: a->dragK = d; break;
    case 12: a->usesDownwash = std::atoi(value); break;
    case 13: a->downwashMinAoa = d; break;
    case 14: a->downwashMaxAoa = d; break;
    case 15: component(&a->downwashComponent); break;
    case 16: a->downwashPercent = d; break;
    case 17: component(&a->washComponent); break;
    case 18: a->washAxialShare = d; break;
    case 19: a->washSwirlShare = d; break;
    case 20: a->usesSlots = std::atoi(value); break;
    case 21: type(&a->slotType, "Airfoil slot deployed type %s for component %s not found"); break;
    case 22: a->slotDeployMinAoa = d; break;
    case 23: a->slotCloseAoa = d; break;
    case 24: a->slotDeployMaxAoa = d; break;
    case 25: a->slotTimeConstant = d / 3.6; break;
    case 26: a->wingTwist = d; break;
    case 27: a->diveBrakeArea = d; break;
    case 28: a->diveBrakeAngle = d; break;
    case 29: component(&a->inducedDragComponent); break;
    case 68: a->stallSound = std::atoi(value); break;
    // Eight places for the components whose lift drives the induced drag. fmAirfoilForces looks at
    // the first place to choose this method, so a list that leaves it empty is not used.
    case 69: case 70: case 71: case 72: case 73: case 74: case 75: case 76:
        component(&a->inducedDrag[k - 69]);
        break;
    case 77: a->inducedDragMult = d; break;
    case 78: a->downwashMult = d; break;
    case 79: case 80: case 81: {
        // The file counts positions from 1 and the index from 0: "3" gives 2. Anything outside 1
        // to 16 falls back to 0.
        const int i = std::atoi(value) - 1;
        a->positionIndex = i >= 0 && i <= 15 ? i : 0;
        break;
    }
    case 82: a->maxDamageSpeed = unitsParseValue(value); break;
    case 83: a->beginMaxG = unitsParseValue(value); break;
    case 84: a->endMaxG = unitsParseValue(value); break;
    case 85: a->beginMaxNegG = unitsParseValue(value); break;
    case 86: a->endMaxNegG = unitsParseValue(value); break;
    case 87: a->beginGDamage = unitsParseValue(value); break;
    case 88: a->endGDamage = unitsParseValue(value); break;
    case 89: case 90: {
        const double s = unitsParseValue(value);
        if (!vehicle)
            break;
        // These speeds go to the vehicle, not the airfoil. The kind must already be set, and for a
        // canopy the position key must come before this one, as both choose the target.
        FmModelState& m = vehicle->fm;
        const bool open = k == 89;
        if (a->kind == AIRFOIL_GEAR)
            (open ? m.gearOpenSpeed : m.gearCloseSpeed) = s;
        else if (a->kind == AIRFOIL_CANOPY)
            (open ? m.canopyOpenSpeed : m.canopyCloseSpeed)[a->positionIndex] = s;
        else if (a->kind == AIRFOIL_DEPLOY)
            (open ? m.deployOpenSpeed : m.deployCloseSpeed) = s;
        break;
    }
    default:
        // Key 43 is 13 past the start, so it sets zone 1, i 5, which is pitch[1]. Negating the yaw
        // values reverses their order, and blanking puts them right.
        if (k >= 30 && k <= 53) {
            // Blanking: three zones of four yaw values (stored negated) and four pitch values.
            const int zone = int(k - 30) / 8, i = int(k - 30) % 8;
            if (i < 4)
                a->blank[zone].yaw[i] = -d;
            else
                a->blank[zone].pitch[i - 4] = d;
        } else if (k >= 54 && k <= 65) {
            // Each flap step has three keys: key 58 gives pos 2 and i 1, so flapCd[2]. Entry 0,
            // flaps up, has no key.
            const int pos = int(k - 54) / 3 + 1, i = int(k - 54) % 3;
            (i == 0 ? a->flapCl : i == 1 ? a->flapCd : a->flapCm)[pos] = d;
        } else if (k == 66) {
            a->trimUp = d;
        } else if (k == 67) {
            a->trimDown = d;
        } else {
            dbgMessage(DBG_VEHICLE, 1, "Unidentified variable %s in component %s\n", key, who);
        }
        break;
    }
    return 0;
}

void fmPolarLookup(double* lift, double* drag, double* moment, double angle, const AirfoilType* type)
{
    // Takes radians and reads the base polar alone, without deflection or slots. A null type gives
    // zeros, and null outputs are skipped.
    double c[3] = {};
    if (type)
        lookup(c, type->base, nullptr, 0, radToDeg(angle));
    if (lift)
        *lift = c[0];
    if (drag)
        *drag = c[1];
    if (moment)
        *moment = c[2];
}

double fmGroundFactor(double span, double h)
{
    // Goes from 0 on the ground to 1 at a height of one span: span 10 and height 2 give x 0.8 and
    // a factor of 0.6. A tiny span or negative height means no ground effect.
    if (span > 0.001 && h >= 0 && h < span) {
        const double x = (span - h) / span;
        return std::sqrt(1 - x * x);
    }
    return 1;
}

double fmWingLiftMultiplier(const VehicleComponent* k)
{
    // The detail is cast without a look at the component type, so the caller must pass an airfoil,
    // as fmAirfoilForces does.
    const AirfoilData* a = k && k->detail ? static_cast<const AirfoilData*>(k->detail) : nullptr;
    if (!a)
        return 1;
    // Half the width of this section, from its area and chord.
    const double w = a->chord > 0.001 ? a->area / a->chord / 2 : 0;
    double result = -1;
    if (a->chord > 0.001 && a->span > 0.001 && a->aspectRatio > 0.001 && a->innerChord > 0.001 && w > 0.001) {
        const double at = std::fabs(k->position[0]);
        // The section's strip of the half-span, cut off at the centre line and the tip. The
        // distance has no sign, so left and right sections get the same result.
        const double lo = std::max(0.0, at - w), hi = std::min(a->span / 2, at + w);
        if (hi > lo) {
            int n = int(std::lround((hi - lo) / 0.01));
            if (n < 1)
                n = 1;
            const double step = (a->outerChord - a->innerChord) / n;
            // Centre chord of an elliptical wing with the same span and area. Span 10 and aspect
            // ratio 5 mean area 20 and a chord of about 2.55.
            const double e = a->span * a->span / a->aspectRatio * 4 / kPi / a->span;
            double sum = 0;
            int counted = 0;
            for (int i = 0; i < n; ++i) {
                const double s = lo + i * 0.01;
                const double c = a->innerChord + i * step;
                const double x = 2 * s / a->span;
                if (c <= 0)
                    continue;
                // Each sample is the mean of 1 and the elliptical chord over the real one, so a
                // spot narrower than the ellipse counts above 1. The max guards the root against
                // rounding past the tip.
                sum += (std::sqrt(std::max(0.0, 1 - x * x)) * e / c + 1) / 2;
                ++counted;
            }
            if (counted > 0)
                result = sum / counted;
        }
    }
    // The starting -1 marks that nothing was computed. The negated test also catches a NaN, and
    // both fall back to a neutral 1.
    if (!(result > 0) || !std::isfinite(result)) {
        dbgMessage(DBG_VEHICLE, 1, "Unable to compute CLMult for wing section %s", k->name);
        return 1;
    }
    dbgMessage(DBG_VEHICLE, 1, "Component %s CLMult = %lf", k->name, result);
    return result;
}

int fmAirfoilForces(double force[3], double moment[3], double* centreOffset, VehicleComponent* k,
                    const double flow[3], double altitude, double height, double flap, int stepMs, double elevator,
                    double rudder, double aileron, double* buffet, double trim, const char* leftSlotSound,
                    const char* rightSlotSound, OBJECT* model, int diveBrake)
{
    // Axis 0 is sideways, 1 along the chord and 2 normal to it. Lift, moment and slot position are
    // stored in the airfoil for later calls, so call it once per tick.
    AirfoilData* a = k && k->type == VEH_COMP_AIRFOIL ? static_cast<AirfoilData*>(k->detail) : nullptr;
    if (!a || !flow) {
        for (int i = 0; i < 3; ++i) {
            if (force)
                force[i] = 0;
            if (moment)
                moment[i] = 0;
        }
        if (centreOffset)
            *centreOffset = 0;
        if (buffet)
            *buffet = 0;
        return 1;
    }
    // Without a type the outputs are left as the caller set them, although the result is 0.
    if (!a->type)
        return 0;
    // Computed on the first call only, so the geometry keys must be read before it; a later change
    // needs liftMultiplierDone back at 0.
    if (!a->liftMultiplierDone) {
        a->liftMultiplier = fmWingLiftMultiplier(k);
        a->liftMultiplierDone = 1;
    }

    // Damage of this tick's hits; enough of it jams the surface or fails it a second way.
    int hits = 0;
    for (int i = 0; i < 4; ++i)
        hits += k->slotHits[i];
    if (hits > 0) {
        for (int i = 0; i < 4; ++i)
            k->damage += k->slotDamage[i];
        // Past the third level each hit has a 10 percent chance of a failure, split evenly between
        // the two. The loop does not stop at the first, so several hits in one tick can set both.
        if (k->damage > k->damageLevels[2] && !a->jammed && !a->secondFailure)
            for (int i = 0; i < hits; ++i)
                if (fmRandUnit() < 0.1)
                    (fmRandUnit() < 0.5 ? a->jammed : a->secondFailure) = 1;
    }
    // Damage share from 0 to 1; a level of about zero switches its effects off and avoids the
    // division.
    const double L = k->damageLevels[3] < 0.0001 ? 0 : std::min(1.0, k->damage / k->damageLevels[3]);

    double rho = 0, sound = 340;
    fmAirDensity(altitude, &rho);
    fmSpeedOfSound(altitude, &sound);
    const double G = fmGroundFactor(a->span, height);

    // Wash is added to a copy. The caller's flow stays as it was, and moveSlot still gets it
    // without the wash.
    double v[3] = {flow[0], flow[1], flow[2]};
    if (a->washComponent && a->washComponent->type == VEH_COMP_ENGINE && a->washComponent->detail) {
        const auto* w = static_cast<const EngineData*>(a->washComponent->detail);
        v[1] += w->washAxial * a->washAxialShare;
        v[2] += w->washSwirl * a->washSwirlShare;
    }
    // phi stays the true flow direction and later turns lift and drag into the airfoil's axes;
    // twist, trim and the dive brake change only alpha.
    const double phi = std::atan2(v[2], v[1]);
    double alpha = radToDeg(phi);
    // Twist uses the moment of the previous call, because this tick's moment depends on the angle
    // being worked out.
    if (a->wingTwist != 0)
        alpha += a->wingTwist * a->lastMoment;
    alpha -= trim * (trim > 0 ? a->trimUp : a->trimDown);
    if (diveBrake)
        alpha += a->diveBrakeAngle;
    alpha = wrap180(alpha);

    double t = 0;
    // Control drops to 0.7 as soon as the second level is passed and fades to 0 at the last. With
    // levels 20 and 100 and damage 60, t is 0.5 and 0.35 remains.
    if (k->damage > k->damageLevels[1]) {
        const double span = k->damageLevels[3] - k->damageLevels[1];
        t = span > 0 ? std::min(1.0, (k->damage - k->damageLevels[1]) / span) : 1;
        elevator *= 0.7 - 0.7 * t;
        rudder *= 0.7 - 0.7 * t;
        aileron *= 0.7 - 0.7 * t;
    }

    // Coefficients.
    const double angle = alpha * (G + (1 - G) * a->liftMultiplier);
    // This choice affects the polar lookup only; stall and compressibility limits below still come
    // from a->type, even with the slot open.
    const AirfoilType* type = a->type;
    if (a->usesSlots) {
        moveSlot(*a, k, angle, flow, stepMs, leftSlotSound, rightSlotSound, model);
        if (a->slotPosition > 0.001 && a->slotType)
            type = a->slotType;
    }
    const AirfoilPolar* deflected = nullptr;
    double blend = 0;
    if (a->kind == AIRFOIL_AILERON || a->kind == AIRFOIL_ELEVATOR || a->kind == AIRFOIL_RUDDER) {
        // The sign of the deflection comes from the limit, as the input enters without its sign.
        // Elevator -0.5 with controlMin -20 gives -10, which picks the up polar with blend 1.
        const double x = a->kind == AIRFOIL_AILERON ? -aileron : a->kind == AIRFOIL_ELEVATOR ? elevator : -rudder;
        const double delta = std::fabs(x) * (x < 0 ? a->controlMin : a->controlMax);
        deflected = delta > 0 ? &type->down : &type->up;
        blend = std::fabs(delta) / 10;
    }
    double c[3];
    lookup(c, type->base, deflected, blend, angle);
    double CL = c[0], CD = c[1], CM = c[2];

    // Flaps, fading out through the stall.
    {
        const double p = std::clamp(flap, 0.0, 4.0);
        // Capped at 3 so that i + 1 stays in the five entries: full flap 4 becomes i 3 with f 1,
        // and 2.25 becomes i 2 with f 0.25.
        const int i = std::min(3, int(p));
        const double f = p - i;
        const double dcl = a->flapCl[i] + f * (a->flapCl[i + 1] - a->flapCl[i]);
        const double dcd = a->flapCd[i] + f * (a->flapCd[i + 1] - a->flapCd[i]);
        const double dcm = a->flapCm[i] + f * (a->flapCm[i + 1] - a->flapCm[i]);
        const AirfoilType& st = *a->type;
        // Full flap effect between the two stall starts, none past full stall. With start 14 and
        // full 18, alpha 15 gives 0.75.
        double w = 0;
        if (alpha > st.stallNegStart && alpha < st.stallPosStart)
            w = 1;
        else if (alpha > st.stallNegFull && alpha <= st.stallNegStart)
            w = (alpha - st.stallNegFull) / (st.stallNegStart - st.stallNegFull);
        else if (alpha >= st.stallPosStart && alpha < st.stallPosFull)
            w = (alpha - st.stallPosFull) / (st.stallPosStart - st.stallPosFull);
        const double kk = 1 - 0.7 * t;
        // Flap drag is not faded: it stays in full through the stall, unlike the lift and moment.
        CD += 0.2 * t + dcd;
        CL += w * kk * dcl;
        CM += w * kk * dcm;
    }

    // Stall buffet.
    double s = 0, d = 0;
    if (std::fabs(alpha) < 90) {
        const double ps = a->type->stallPosStart, pf = a->type->stallPosFull;
        const double ns = a->type->stallNegStart, nf = a->type->stallNegFull;
        // Between stall start and full stall the shaking grows evenly from 0 to 1.
        if (alpha > ps && alpha <= pf) {
            s = std::max(-1.0, (alpha - ps) / (pf - ps));
            d = fmRandSigned() * s;
        } else if (alpha > pf && alpha > 0) {
            // Past full stall the jolts have full size. With start 14 and full 18, s is held at -1
            // just above 18, is 0 at 26 and 0.5 at 34.
            s = std::max(-1.0, 1 - 2 * (pf - ps) / (alpha - pf));
            d = fmRandSigned();
        } else if (alpha < ns && alpha >= nf) {
            s = std::max(-1.0, (alpha - ns) / (nf - ns));
            d = fmRandSigned() * s;
        } else if (alpha < nf && alpha < 0) {
            s = std::max(-1.0, 1 - 2 * (nf - ns) / (alpha - nf));
            d = fmRandSigned();
        }
    }
    // Buffet strength without its sign, reported to the caller and also used below to weaken the
    // induced drag.
    const double B = std::min(1.0, std::fabs(s));
    CL += 0.25 * d;
    CD += 0.05 * d;
    CM += 0.002 * d;
    double cp = 0;
    {
        const double pf = a->type->stallPosFull, nf = a->type->stallNegFull;
        // Past the stall the centre of pressure moves back, reaching a quarter chord at 90
        // degrees: with full stall at 18, alpha 54 gives an eighth. The tests against 90 avoid a
        // zero divisor.
        if (std::fabs(alpha) > 90)
            cp = a->chord * 0.25;
        else if (alpha > pf && pf != 90)
            cp = a->chord * 0.25 * (1 - (90 - alpha) / (90 - pf));
        else if (alpha < nf && nf != -90)
            cp = a->chord * 0.25 * (1 - (-90 - alpha) / (-90 - nf));
        cp += 0.025 * d;
    }

    if (a->usesSlots)
        (k->position[0] < 0 ? gaugeSetLeftSlat : gaugeSetRightSlat)(a->slotPosition);

    // Compressibility.
    double shift = 0;
    {
        // Only the flow along the chord counts for the Mach number, wash included.
        const double m = std::fabs(v[1]) / sound;
        CL *= m <= 1 ? tableAt(kLiftFactor, m / 0.05) : 1.2;
        const AirfoilType& at = *a->type;
        // Min and max put the limits in order, since std::clamp needs the lower one first.
        const double ca = std::clamp(alpha, std::min(at.stallNegStart, at.stallPosStart),
                                     std::max(at.stallNegStart, at.stallPosStart));
        // Linear in the angle: 0.8 at zero and 0.6 at 10 degrees give 0.7 at 5.
        const double M = at.mdivNeutral + ((ca >= 0 ? at.mdivPos10 : at.mdivNeg10) - at.mdivNeutral) / 10 * std::fabs(ca);
        if (m > 1) {
            CD *= 13.79;
            shift = at.compressClMovement * a->chord;
        } else if (m > M) {
            // Here m is above M and at most 1, so the divisor is positive. Mach 0.85 with M 0.7
            // gives u 0.5, position 10.5 and a drag factor of 2.71.
            const double u = (m - M) / (1 - M);
            CD *= tableAt(kDragFactor, 21 * u);
            shift = u * at.compressClMovement * a->chord;
        }
    }
    const double centre = cp + shift - a->chord * 0.25 * L;

    if (L > 0) {
        const double r1 = fmRandSigned(), r2 = fmRandSigned();
        // Fresh random parts every tick make a damaged surface shake. At half damage with r1 0,
        // 0.65 of the lift and half the moment remain.
        CL *= 1 - (0.7 + 0.2 * r1) * L;
        CM *= 1 - L;
        CD += (0.05 + 0.1 * r2) * L;
    }
    const double X = blanking(*a, v);
    const double brake = diveBrake ? std::fabs(std::cos(alpha * kDegToRad) * a->diveBrakeArea * 1.11) : 0;

    // Sideways flow is left out of the speed that makes lift.
    const double V = std::sqrt(v[1] * v[1] + v[2] * v[2]);
    const double q = rho * 0.5 * V * V;
    double lift = q * CL * a->area;
    const double M = CM * q * a->area * a->chord;
    // Kept for the wing twist of the next call.
    a->lastMoment = M;
    double drag = q * CD * a->area + q * brake;
    const double spanDrag = rho * 0.5 * v[0] * v[0] * CD * a->area;

    if (isVortexKind(a->kind) && a->aspectRatio != 0) {
        double u, D;
        // The listed components are averaged by area: areas 4 and 2 with lift 1.0 and 0.4 give
        // 0.8. The limits on area and pressure avoid a zero divisor and nearly still air.
        if (a->inducedDrag[0]) {
            double sumA = 0, sumAL = 0;
            for (const VehicleComponent* c8 : a->inducedDrag) {
                sumA += areaOf(c8);
                sumAL += areaOf(c8) * lastLiftOf(c8);
            }
            if (sumA > 0.00001 && q > 10) {
                u = sumAL / sumA;
                D = a->dragK / a->aspectRatio * q * u * u * a->dragArea;
            } else {
                u = 0;
                D = spanDrag;
            }
        } else {
            u = a->inducedDragComponent ? lastLiftOf(a->inducedDragComponent) : CL;
            D = a->dragK / a->aspectRatio * q * u * u * a->dragArea;
        }
        D *= a->inducedDragMult;
        const double Q = u * q * a->dragArea;
        const double w = 1 - B;
        // The lift keeps its length but leans back: Q 100 and D 60 leave 80 upright, so 20 is
        // lost. The test keeps the root real, and for negative Q the loss also goes towards zero.
        if (std::fabs(D) <= std::fabs(Q)) {
            const double root = std::sqrt(Q * Q - D * D);
            lift -= w * G * (Q >= 0 ? Q - root : Q + root);
        }
        drag += D * w * G;
        if (std::fabs(v[1] * u * 0.5 * rho) > 60) {
            a->vortexShown = 1;
            a->vortexSide = k->position[0] < 0 ? 1 : 2;
        } else {
            a->vortexShown = 0;
        }
    }
    // Stored after the induced drag step, so an airfoil that names itself as a source reads its
    // value from the previous call.
    a->lastLift = CL;

    // Lift is across the flow and drag along it; turning by phi gives the normal and chordwise
    // parts. At phi 0 they are lift and drag unchanged.
    const double normal = std::cos(phi) * lift + std::sin(phi) * drag;
    const double chordwise = -std::sin(phi) * lift + std::cos(phi) * drag;
    double F[3] = {spanDrag, chordwise, normal};
    a->blanked = X > 0;
    if (X > 0)
        for (double& f : F)
            f *= 0.5 + 0.3 * X;

    // No aspect ratio: no downwash (and no division by it).
    double dw = a->aspectRatio != 0 ? CL * V / kPi / a->aspectRatio * G : 0;
    // Negative lift and a NaN both mean no downwash.
    if (!(dw > 0))
        dw = 0;
    a->downwashOut = dw;
    // Speed left once the downwash part is taken out: V 50 and dw 30 give 40 away from the ground.
    // The test keeps the root real.
    a->remainingSpeedOut = V >= dw ? G * std::sqrt(V * V - dw * dw) : 0;

    if (force)
        std::memcpy(force, F, sizeof F);
    if (moment) {
        moment[0] = 0;
        moment[1] = M;
        moment[2] = 0;
    }
    if (centreOffset)
        *centreOffset = centre;
    if (buffet)
        *buffet = B;
    return 0;
}

double fmWingBreak(VehicleComponent* k, double gLoad, double stepSeconds, VehicleModelData* vehicle)
{
    AirfoilData* a = k && k->type == VEH_COMP_AIRFOIL ? static_cast<AirfoilData*>(k->detail) : nullptr;
    // A first limit of 0 means the wing can't be overloaded, and a broken wing takes no more
    // damage here.
    if (!a || a->beginMaxG == 0 || a->broken)
        return 0;
    double n = gLoad;
    // A heavier vehicle loads the wing more at the same g: 10 percent over the base mass turns 5
    // into 5.5. A zero mass on either side leaves the load as given.
    if (vehicle && vehicle->maxGBaseMass != 0 && vehicle->totalMass / vehicle->maxGBaseMass != 0)
        n = gLoad * (vehicle->totalMass / vehicle->maxGBaseMass);
    // Equal limits: any load past them is full overload.
    auto fraction = [](double x, double begin, double end) {
        return end != begin ? (x - begin) / (end - begin) : 1.0;
    };
    // Works for both signs: negative limits -3 and -5 with n -4 give 0.5.
    double f = 0;
    if (n >= a->beginMaxG)
        f = std::clamp(fraction(n, a->beginMaxG, a->endMaxG), 0.0, 1.0);
    else if (n <= a->beginMaxNegG)
        f = std::clamp(fraction(n, a->beginMaxNegG, a->endMaxNegG), 0.0, 1.0);
    const double b = gLoad >= 0 ? a->beginMaxG : a->beginMaxNegG;
    if (vehicle && b != 0) {
        // Stress starts at three quarters of the first limit and is full at it: with limit 8, a
        // load of 7 gives 0.5. Only a higher value replaces the stored one, so the most stressed
        // wing counts.
        const double stress = std::clamp((n - 0.75 * b) / (0.25 * b), 0.0, 1.0);
        vehicle->fm.stressLevel = std::max(vehicle->fm.stressLevel, stress);
    }
    if (f != 0) {
        // The breaking load varies by chance: at r 0.5 it is 1.125 times the end limit. Adding one
        // more than the fail level makes the test below succeed at once.
        double r = fmRandUnit();
        if (n <= (0.95 + 0.35 * r) * a->endMaxNegG)
            k->slotDamage[0] += k->damageLevelFail + 1;
        r = fmRandUnit();
        if (n >= (0.95 + 0.35 * r) * a->endMaxG)
            k->slotDamage[0] += k->damageLevelFail + 1;
        // Damage is per second, so it does not depend on the tick length. With f 0.5, limits 10
        // and 50 and r 0.5, it is 20 per second. r is the second draw from above.
        k->slotDamage[0] += (a->beginGDamage + f * f * (a->endGDamage - a->beginGDamage)) * (r + 0.5) * stepSeconds;
    }
    // Once set, broken makes later calls return at the top, so the sound plays only once.
    if (k->slotDamage[0] > k->damageLevelFail) {
        a->broken = 1;
        mlPlayObjectSound(vehicle && vehicle->vehicle ? vehicle->vehicle->modelRoot : nullptr,
                          "sounds\\wingbrokesound.wav");
    }
    return f * f;
}
