// The sights' own flights of a projectile: the range table of a horizontal shot, the range of a
// shell fired at an elevation, the mortar and gun sight angles, and the bomb drop angle. None of
// them touches the real projectiles.
#include "hud/gunsight.h"

#include "veh/fmammo.h"
#include "veh/fmatmos.h"
#include "weap/weapammo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Seconds per integration step of the range table and the elevation flights; the gravity constant
// below is derived from it, so the two must change together. The bomb flight does not use it and
// runs on its own 0.1 s step.
constexpr double kBalStep = 0.008;
constexpr double kBalGravityStep = 0.0784; // 9.8 m/s^2 over one step
// Every flight ends within this many steps, whatever the drag table holds.
constexpr int kBalMaxSteps = 2000000;

// The drag factor k for a speed s: the deceleration of a velocity component v is k v.
double balDragFactor(const weapAmmoType* ammo, double s, double soundSpeed, double density)
{
    // A sound speed that is not positive gives Mach 0 instead of a division by zero. Since k
    // already contains s, the deceleration k v grows with the square of the speed, apart from the
    // drag table's own variation.
    const double mach = soundSpeed > 0 ? s / soundSpeed : 0.0;
    return weapDragCoefficient(mach) * density * s / (double(ammo->ballisticCoefficient) * 1790.0);
}

// Rejects what would make the drag factor divide by zero or spread non-finite numbers; each flight
// checks it before its first step.
bool balCanFly(const weapAmmoType* ammo)
{
    return ammo && ammo->ballisticCoefficient != 0 && std::isfinite(ammo->ballisticCoefficient) &&
           std::isfinite(ammo->velocity);
}

double balLength(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A range cache over consecutive whole-degree elevations.
struct BalElevationCache {
    // The key is the ammunition's address with first and count, not the ammunition's contents.
    // ranges[i] belongs to the elevation first + i.
    const weapAmmoType* ammo = nullptr;
    int first = 0, count = 0;
    float ranges[100] = {};
};
// Separate caches, so that the mortar sight and the elevation search do not evict each other's
// flights.
BalElevationCache g_balMortar;
BalElevationCache g_balReadout;

void balFill(BalElevationCache& c, const weapAmmoType* ammo, int first, int count)
{
    // Clamped before the comparison so that it matches the stored count. A negative span becomes
    // an empty cache, in which the search finds nothing.
    count = std::clamp(count, 0, 100);
    if (c.ammo == ammo && c.first == first && c.count == count)
        return;
    for (int i = 0; i < count; ++i)
        c.ranges[i] = persGunsightCalcRangeForElevation(ammo, float(first + i));
    c.ammo = ammo;
    c.first = first;
    c.count = count;
}

// The elevation (degrees) whose neighbouring pair of ranges brackets the range; false without.
bool balSearch(const BalElevationCache& c, float range, float* elevation)
{
    // Only a falling pair can match, so elevations at which range still grows are passed over.
    // With first 35, i 10, ranges 3000 and 2900 and a wanted 2975, the result is 45 + 25/100 =
    // 45.25 degrees.
    for (int i = 0; i + 1 < c.count; ++i) {
        const float r1 = c.ranges[i], r2 = c.ranges[i + 1];
        // A flight without a result has range 0; such a pair, or two equal ranges, ends the whole
        // search.
        if (r1 == r2 || !(r1 > 0) || !(r2 > 0))
            return false;
        if (r1 > range && range > r2) {
            *elevation = float(c.first + i) + (r1 - range) / (r1 - r2);
            return true;
        }
    }
    return false;
}

} // namespace

int persGunsightBuildRangeTable(RANGE_TABLE* table, const weapAmmoType* ammo, float maxRange)
{
    if (!table)
        return 0;
    if (maxRange < 0)
        return 1;
    std::memset(table, 0, sizeof *table);
    if (!balCanFly(ammo) || !std::isfinite(maxRange))
        return 0;
    // Sampled once at sea level and kept for the whole flight, unlike the elevation and bomb
    // flights, which sample the air at each step's height.
    double c0 = 0, rho0 = 0;
    fmSpeedOfSound(0, &c0);
    fmAirDensity(0, &rho0);
    double p[3] = {0, 0, 0}, v[3] = {0, double(ammo->velocity), 0};
    double pv[3] = {0, 0, 0}, pa[3] = {0, 0, 0};
    double t = 0, prevDistance = 0, L = 0;
    // L is the next slant range to record and index its entry, so L = 10 index throughout.
    int index = 0;
    for (int step = 0; step < kBalMaxSteps && L <= maxRange; ++step) {
        const double t0 = t, z0 = p[2];
        t += kBalStep;
        const double k = balDragFactor(ammo, balLength(v), c0, rho0);
        if (!std::isfinite(k)) {
            std::memset(table, 0, sizeof *table);
            return 0;
        }
        double abar[3];
        for (int i = 0; i < 3; ++i) {
            const double a = k * v[i];
            // Averages this step's drag with the previous step's; pa starts at zero, so the first
            // step applies half its drag.
            abar[i] = (a + pa[i]) / 2;
            pa[i] = a;
            v[i] -= kBalStep * abar[i];
        }
        v[2] -= kBalGravityStep;
        // pv is the velocity after the previous step. Once the shot slows, the position advances
        // from pv with a second-order term; the first step, where pv is still zero, takes the new
        // velocity instead.
        if (std::fabs(pv[0]) > std::fabs(v[0]) || std::fabs(pv[1]) > std::fabs(v[1])) {
            for (int i = 0; i < 3; ++i)
                p[i] += kBalStep * pv[i] + abar[i] * 0.5 * kBalStep * kBalStep;
        } else {
            for (int i = 0; i < 3; ++i)
                p[i] += kBalStep * v[i];
        }
        std::memcpy(pv, v, sizeof pv);
        const double d = balLength(p);
        if (d > L) {
            // Skips the crossing of L = 0 on the first step, so entry 0 stays zero.
            if (prevDistance >= 1e-5) {
                // Interpolates within the step that crossed L. At 800 m/s, ignoring drag, d goes
                // from 6.4 to 12.8 m, so for L = 10 f is 0.5625 and the time 0.008 + 0.0045 =
                // 0.0125 s.
                const double f = (L - prevDistance) / (d - prevDistance);
                const double drop = -(z0 + f * (p[2] - z0));
                table->time[index] = float(t0 + f * kBalStep);
                table->drop[index] = float(drop);
                table->angle[index] = float(std::atan2(drop, d) * 57.29578);
            }
            if (++index >= RANGE_TABLE_ENTRIES)
                break;
            L += 10;
        }
        prevDistance = d;
    }
    return 1;
}

float persGunsightCalcRangeForElevation(const weapAmmoType* ammo, float elevation)
{
    // The negated comparisons also turn away a NaN elevation.
    if (!(elevation > 0) || !(elevation < 90) || !balCanFly(ammo))
        return 0;
    const double th = elevation * 3.1415927 / 180;
    double v[3] = {0, ammo->velocity * std::cos(th), ammo->velocity * std::sin(th)};
    double h = 0, x = 0, pa[3] = {0, 0, 0};
    const double s2 = 0.5 * kBalStep * kBalStep;
    for (int step = 0; step < kBalMaxSteps; ++step) {
        double c = 0, rho = 0;
        fmSpeedOfSound(h, &c);
        fmAirDensity(h, &rho);
        const double k = balDragFactor(ammo, balLength(v), c, rho);
        if (!std::isfinite(k))
            return 0;
        double a[3], abar[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = -k * v[i];
            abar[i] = (a[i] + pa[i]) / 2;
        }
        // Height and distance move with the velocity from before this step, so they must be
        // updated ahead of v. Here a is signed against the motion and is therefore added.
        h += abar[2] * s2 + v[2] * kBalStep;
        x += abar[1] * s2 + v[1] * kBalStep;
        v[1] += abar[1] * kBalStep;
        v[2] += abar[2] * kBalStep - kBalGravityStep;
        v[0] += abar[0] * kBalStep;
        std::memcpy(pa, a, sizeof pa);
        // The landing point is not interpolated: x may lie up to one step past the ground, about
        // 1.6 m at 200 m/s forward.
        if (h < 0)
            return float(x);
    }
    return 0;
}

int persGunsightCalcMortarSightAngle(float* out, const char* ammoName, float range)
{
    weapAmmoType* ammo = nullptr;
    if (!ammoName || !out)
        return 0;
    fmFindAmmoType(&ammo, ammoName);
    if (!ammo)
        return 0;
    if (ammo->kind == 9) {
        // 54 whole degrees, 35 to 88. The flights are computed only when the ammunition changes.
        balFill(g_balMortar, ammo, 35, 54);
        // Out of reach the sight rests at its lowest elevation, still a valid setting.
        float angle = 35;
        balSearch(g_balMortar, range, &angle);
        *out = float(angle * 0.017453);
        return 1;
    }
    // The cap plus the 100 m margin below ends at 20000 m, the table's last entry. The margin also
    // fills the entry after the range, which the interpolation reads.
    range = std::min(range, 19900.0f);
    // Static to keep some 24 KB off the stack; it is rebuilt on every call and holds no result
    // between calls.
    static RANGE_TABLE s_table;
    if (!persGunsightBuildRangeTable(&s_table, ammo, range + 100))
        return 0;
    const float angle = persGunsightRangeTableAngle(&s_table, range);
    if (std::fabs(angle) < 1e-7f)
        return 0;
    *out = float(angle * 0.017453);
    return 1;
}

float persGunsightCalcElevationForRange(const weapAmmoType* ammo, float range, int first, int last)
{
    if (!ammo)
        return float(first);
    // last is inclusive, hence the + 1.
    balFill(g_balReadout, ammo, first, last - first + 1);
    float e = float(first);
    balSearch(g_balReadout, range, &e);
    return e;
}

float persBombDropAngle(float altitude, float speed, const weapAmmoType* ammo)
{
    if (!balCanFly(ammo) || !std::isfinite(altitude) || !std::isfinite(speed))
        return 0;
    // z is measured from the release point, so the ground lies at z = -H and H + z is the bomb's
    // current altitude.
    const double H = altitude, dt = 0.1;
    double y = 0, z = 0, v[3] = {0, double(speed), 0}, pa[3] = {0, 0, 0};
    double py = 0, pz = 0;
    for (int step = 0; z > -H; ++step) {
        if (step >= kBalMaxSteps)
            return 0;
        double c = 0, rho = 0;
        fmSpeedOfSound(H + z, &c);
        fmAirDensity(H + z, &rho);
        const double k = balDragFactor(ammo, balLength(v), c, rho);
        if (!std::isfinite(k))
            return 0;
        double pv[3], abar[3];
        std::memcpy(pv, v, sizeof pv);
        for (int i = 0; i < 3; ++i) {
            const double a = k * v[i];
            abar[i] = (a + pa[i]) / 2;
            pa[i] = a;
            v[i] -= dt * abar[i];
        }
        // Gravity over one 0.1 s step; the 0.01 below is dt squared. Both follow dt by hand.
        v[2] -= 0.98;
        py = y;
        pz = z;
        if (std::fabs(pv[1]) > std::fabs(v[1])) {
            y += dt * pv[1] + abar[1] * 0.5 * 0.01;
            z += dt * pv[2] + abar[2] * 0.5 * 0.01;
        } else {
            y += dt * v[1];
            z += dt * v[2];
        }
    }
    // Interpolates the forward distance at ground level: for H 1000 with z passing from -990 to
    // -1010, f is 0.5. z equals pz when the loop never ran, as at altitude 0.
    const double f = z != pz ? (-H - pz) / (z - pz) : 0.0;
    const double impact = py + f * (y - py);
    // The angle is that of the straight line from release to impact, not of the bomb's path: 1000
    // m down and 2000 m forward give about -0.464.
    return float(std::atan2(-H, impact));
}
