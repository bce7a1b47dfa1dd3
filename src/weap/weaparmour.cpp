// Armour: a round that strikes a hit box or a soldier penetrates, stops or glances off by one
// power law of speed, angle and thickness; fuses start and spall flies inside the vehicle.
#include "weap/weapammo.h"

#include "character/tslweapon.h"
#include "core/euler.h"
#include "hud/persweap.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/vehcomm.h"
#include "veh/vehweapon.h"
#include "weap/weapfx.h"
#include "weap/weapint.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Radians to degrees, used only in log lines; the angles this code computes stay in radians.
constexpr double kDeg = 57.29578;
constexpr double kPi = 3.14159265358979323846;
} // namespace

namespace weapint {

// Angle between the flight path and the surface normal, 0 for a square hit up to pi/2 for a
// grazing one. The absolute value makes the side the normal points to irrelevant. A segment or
// normal without length gives 0, and the cap at 1.0 keeps rounding from pushing acos out of its
// domain.
double impactAngle(const float start[3], const float end[3], const float normal[3])
{
    const double d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    const double n[3] = {normal[0], normal[1], normal[2]};
    const double dn = weapmath::length(d) * weapmath::length(n);
    if (!(dn > 0))
        return 0;
    return std::acos(std::min(1.0, std::fabs(weapmath::dot(d, n)) / dn));
}

// Hit normals come in the render frame, whose z runs opposite to the world's, so z is negated
// before the normal is compared with world velocities. The result has unit length, except that a
// zero normal stays zero.
void worldNormal(double out[3], const float normal[3])
{
    out[0] = normal[0];
    out[1] = normal[1];
    out[2] = -normal[2];
    const double l = weapmath::length(out);
    if (l > 0)
        for (int i = 0; i < 3; ++i)
            out[i] /= l;
}

// Mirrors v about the plane of unit normal n, then scatters it at random while keeping its speed.
// Since the mirroring subtracts twice the normal component, the sign of n does not matter.
void reflectAndDeflect(double v[3], const double n[3])
{
    const double vn = weapmath::dot(v, n);
    double r[3], twice[3];
    for (int i = 0; i < 3; ++i) {
        twice[i] = 2 * vn * n[i];
        r[i] = v[i] - twice[i];
    }
    // w is perpendicular to both the mirrored path and the normal. When the two are parallel, as
    // in a head-on hit, w has no length and the plain mirror image is kept.
    double w[3] = {r[1] * twice[2] - r[2] * twice[1], r[2] * twice[0] - r[0] * twice[2],
                   r[0] * twice[1] - r[1] * twice[0]};
    const double rl = weapmath::length(r);
    if (rl > 0) {
        const double ru[3] = {r[0] / rl, r[1] / rl, r[2] / rl};
        double w2[3];
        // A turn of 90 to 270 degrees about the path leaves w as an axis that bends the round
        // sideways or away from the plate, never back into it.
        weapmath::rotateAbout(w2, w, ru, kPi / 2 + weapmath::unit() * kPi);
        const double wl = weapmath::length(w2);
        if (wl > 0) {
            for (int i = 0; i < 3; ++i)
                w[i] = w2[i] / wl;
            // The sum of three draws lies within about -1..1 and favours small values, so the
            // deflection is usually slight and at most 0.375 rad, about 21 degrees.
            const double r1 = -0.333 + weapmath::unit() * 0.666, r2 = -0.334 + weapmath::unit() * 0.667,
                         r3 = -0.333 + weapmath::unit() * 0.667;
            double out[3];
            weapmath::rotateAbout(out, r, w, std::fabs((r1 + r2 + r3) * 0.375));
            std::memcpy(r, out, sizeof r);
        }
    }
    std::memcpy(v, r, sizeof r);
}

// True when the round had flown for less than its arming time at t. It has then already been
// marked dead, so a caller must leave without queueing damage or an explosion. A flight time
// exactly equal to the arming time counts as armed.
bool notArmed(weapAmmo* ammo, double t, bool shake)
{
    const weapAmmoType* type = ammo->type;
    if (!(ammo->flags & weapAF_REMOTE))
        WEAPLOG(2, ammo, "Flight Time: %lf s, Arming Time: %lf s", t - ammo->launchTime, double(type->armingTime));
    if (!(t - ammo->launchTime < type->armingTime))
        return false;
    if (shake)
        persHeadShake(type->kind == weapAT_BOMB ? "common.headshake.notarmed.bomb" : "common.headshake.notarmed");
    // Marked dead, never returned here: the step that called ends it once.
    weapMarkAmmoDead(ammo);
    return true;
}

// Interpolates the segment at fraction f in render coordinates and converts only the result to the
// world frame.
void crossingWorld(double out[3], const float start[3], const float end[3], double f)
{
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = float(start[i] + (end[i] - start[i]) * f);
    weapmath::worldOf(out, r);
}

} // namespace weapint

// V is the inverse of P, as 0.625 = 1 / 1.6: at speed V the round gets through exactly the given
// thickness. Doubling the speed gives about 3 times the penetration, while a 60 degree hit cuts it
// to 0.35 of the square value. The angle must lie in 0..pi/2, or the power of a negative cosine is
// not a number. Without a usable factor, V becomes so large that nothing penetrates.
weapPenetration weapPenetrationLaw(double speed, double angle, double thickness, double K)
{
    weapPenetration r;
    r.a = std::pow(std::cos(angle), 1.5) * std::max(1e-7, K);
    r.P = r.a * std::pow(speed, 1.6);
    r.V = r.a > 0 ? std::pow(thickness / r.a, 0.625) : 1e300;
    return r;
}

// Slides the hit point along the flight path until it stands one radius (at least 1 cm) off the
// polygon, on the side its normal faces. With a 0.1 m diameter and u.n = -0.5 that is 0.05 / 0.5 =
// 0.1 m back along the path. A path almost parallel to the plate would need an endless slide, so
// the point then moves along the normal. The path is read from the projectile's two positions, so
// call this before overwriting them.
void weapCollideMoved(double out[3], const weapAmmo* ammo, const weapHitRecord* hit)
{
    float s[3], e[3];
    weapmath::renderOf(s, ammo->previousPosition);
    weapmath::renderOf(e, ammo->position);
    double u[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    double l = weapmath::length(u);
    if (!(l > 0))
        l = 1;
    for (double& c : u)
        c /= l;
    double n[3] = {hit->normal[0], hit->normal[1], hit->normal[2]};
    const double nl = weapmath::length(n);
    if (nl > 0)
        for (double& c : n)
            c /= nl;
    const double k = std::max(0.01, double(ammo->type->diameter) / 2.0);
    const double un = weapmath::dot(u, n);
    float moved[3];
    for (int i = 0; i < 3; ++i)
        moved[i] = float(hit->point[i] + (std::fabs(un) > 1e-9 ? u[i] * k / un : n[i] * k));
    WEAPLOG(2, ammo, "CollideMoved From %.3lf %.3lf %.3lf to %.3lf %.3lf %.3lf ", double(hit->local[0]),
            double(hit->local[1]), double(hit->local[2]), double(moved[0]), double(moved[1]), double(moved[2]));
    const double behind = (moved[0] - hit->point[0]) * n[0] + (moved[1] - hit->point[1]) * n[1] +
                          (moved[2] - hit->point[2]) * n[2];
    if (behind < 0)
        WEAPLOG(2, ammo, "Behind Poly");
    weapmath::worldOf(out, moved);
}

// Settles one hit out of a step's list. Returns 0 when the round carries on to whatever lies
// behind, and 1 when it ends here: stopped, detonated, unarmed, or replaced by a ricochet copy.
// Along the way E becomes the energy given to the target and d the speed left over, and both feed
// the effects, damage and spall below.
int weapPenetrateArmour(weapAmmo* ammo, const weapHitRecord* hit, const weapHitRecord* first, const float start[3],
                        const float end[3], double stepLength, double now)
{
    const weapAmmoType* t = ammo->type;
    Vehicle* owner = static_cast<Vehicle*>(hit->vehicle);
    const double f = hit->fraction;
    // Moment of the crossing inside the step: with now = 10 s, a 0.02 s step and f = 0.25 it is
    // 9.985 s.
    const double ti = now - (1.0 - f) * stepLength;
    const double B = weapmath::length(ammo->velocity);
    double u[3] = {0, 0, 0};
    if (B > 0)
        for (int i = 0; i < 3; ++i)
            u[i] = ammo->velocity[i] / B;
    const double m = t->weight;
    const bool body = hit->flags & weapHK_BODY_PART;
    const bool internal = hit->flags & weapHK_INTERNAL;
    // These hits leave no mark on the projectile: smoke grenades, surfaces less than half solid,
    // and the shooter's own vehicle when it is to be skipped.
    if (t->isSmokeGrenade == 1 || hit->solid < 0.5f || ((ammo->flags & weapAF_SKIP_SHOOTER) && owner == ammo->shooter))
        return 0;
    ammo->flags |= weapAF_STRUCK_VEHICLE;
    if (owner == ammo->shooter && t->ghostRoundsTo && (ammo->state & weapAS_UNSTEPPED))
        return 0;
    const char* nodeName = hit->object ? hit->object->name : "null";
    double E, d, P = 0, T = 0, angle = 0;
    bool stopped = false, ricochet = false, penetrated = false;
    // A remote round that is not a ghost gets no armour calculation. It stops at the first hit
    // that counts, with P and T left at 0, which also keeps it from spalling.
    const bool visual = (ammo->flags & weapAF_REMOTE) && !(ammo->flags & weapAF_GHOST);
    int part = hit->triangle;
    if (visual) {
        E = 0.5 * m * B * B;
        d = 0;
        stopped = true;
    } else {
        // Soldiers and internal parts keep angle 0 and so count as struck squarely.
        if (!body && !internal)
            angle = weapint::impactAngle(start, end, hit->normal);
        double K = t->penetrationConstant;
        if (body) {
            // Part numbers outside 0..37 fall back to part 0.
            if (part > 37 || part < 0)
                part = 0;
            T = tslAnimGetPartArmour(part);
            // Soldiers use this fixed constant instead of the round's own: at 800 m/s it gets
            // through about 6.5 mm.
            K = 1.463e-7;
        } else {
            vehGetComponentArmour(&T, owner, hit->object ? int(hit->object->component) : 0);
        }
        // A ricochetAngle of 0 means the round never glances. Past the angle the plate counts as
        // 30 percent thicker, so 100 mm resists like 130 mm, and failing to penetrate becomes a
        // ricochet instead of a stop.
        const bool glancing = t->ricochetAngle != 0 && angle > t->ricochetAngle;
        if (glancing)
            T *= 1.3;
        // A jet is judged by thickness alone, without speed or energy, and leaves before any
        // effect, damage or spall is queued here.
        if (ammo->flags & weapAF_JET) {
            const bool passes = T < t->shapedChargePenetration;
            if (!body)
                WEAPLOG(2, ammo, "%s %s(%d), thickness %.2lf mm at %.0lf deg, t = %lf s",
                        passes ? "penetrating" : "stopped in", nodeName, hit->triangle, T * 1000.0, angle * kDeg, ti);
            return passes ? 0 : 1;
        }
        const weapPenetration law = weapPenetrationLaw(B, angle, T, K);
        P = law.P;
        const double V = law.V;
        E = 0.5 * m * B * B;
        const double F = 0.5 * m * V * V;
        if (body)
            WEAPLOG(2, ammo, "striking part %d of %s(%s) at %.0lf m/s, KE %.0lf J, t = %lf s", part,
                    owner && owner->type ? owner->type->description : "", owner ? owner->handle : "", B, E, ti);
        else
            WEAPLOG(2, ammo, "striking %s %s(%d) of %s(%s) at %.0lf m/s, KE %.0lf J, %.2lf mm at %.0lf deg, t = %lf s",
                    internal ? "internal" : "external", nodeName, hit->triangle,
                    owner && owner->type ? owner->type->description : "", owner ? owner->handle : "", B, E,
                    T * 1000.0, angle * kDeg, ti);
        // Comparing energies amounts to comparing B with the threshold speed V. A tie does not
        // penetrate.
        if (!(E > F)) {
            if (glancing) {
                double moved[3];
                weapCollideMoved(moved, ammo, hit);
                std::memcpy(ammo->position, moved, sizeof moved);
                // H is the speed lost in the bounce. P is no greater than T here, so the bracket
                // runs from 2 for a hopeless hit to 1 for a near penetration. At 75 degrees, 800
                // m/s and P = T / 2, H = 0.259 x 800 x 1.5 = 311 m/s, leaving 489. Below 60
                // degrees H can exceed B, hence the clamp on d.
                const double H = std::cos(angle) * B * (2.0 - P / std::max(T, 1e-4));
                E = 0.5 * m * H * H;
                double n[3];
                weapint::worldNormal(n, hit->normal);
                weapint::reflectAndDeflect(ammo->velocity, n);
                ammo->trailStarted = 0;
                d = std::max(0.0, B - H);
                ricochet = true;
            } else {
                d = 0;
                stopped = true;
            }
            if (t->explosive > 0 && weapint::notArmed(ammo, ti, true))
                return 1;
        } else {
            // The plate absorbs the threshold energy and the rest stays with the round: 800 m/s
            // against a threshold of 600 leaves 529 m/s. E is then cut to F, so damage reflects
            // only what the plate took.
            d = std::sqrt(2.0 * (E - F) / m);
            E = F;
            penetrated = true;
            // A fuseStart of 0 means not yet running, so only the first plate that costs enough
            // speed starts the timer and later ones do not restart it.
            if (ammo->fuseStart == 0 && t->explosive > 0 && B - d > t->fuzeStartSpeedLoss) {
                if (weapint::notArmed(ammo, ti, true))
                    return 1;
                ammo->fuseStart = ti;
                WEAPLOG(2, ammo, "fuse started, timer = %.4lf s, t = %lf s", double(t->fuzeTime), ti);
            }
        }
    }
    const Vehicle* player = playerGetVehicle();
    double at[3];
    weapint::crossingWorld(at, start, end, f);
    if (E > 0) {
        weapQueueEffect(weapWET_AMMO_HIT, ammo, at, penetrated ? 1 : 0, hit);
        if (ricochet && t->kind == weapAT_ROCKET)
            weapQueueEffect(weapWET_RICOCHET, ammo, at, 0, hit, "manysparks");
    }
    if ((ammo->flags & weapAF_APPLIES_DAMAGE) && (!(ammo->flags & weapAF_PLAYER_ONLY_DAMAGE) || owner == player))
        weapQueueDamage(0, owner, body ? part + 1 : (hit->object ? int(hit->object->component) : 0), E, ammo);
    // Spall needs no full penetration: a 100 mm plate throws it once P exceeds 90 mm, even if the
    // round stops or glances. A round at least twice as wide as the plate is thick raises the
    // piece count, for instance by 5.68 for 120 mm.
    if ((hit->flags & weapHK_EXTERNAL) && !body && t->modelSpall && P > 0.9 * T) {
        const double c = t->diameter >= 2.0 * T ? std::max(1.0, t->diameter * 1000.0 * 0.0461329 + 0.1484) : 1.0;
        weapSpall(ammo, B, d, c, hit, end, start);
    }
    if (!visual) {
        if (ricochet) {
            double n[3];
            weapint::worldNormal(n, hit->normal);
            const double vl = weapmath::length(ammo->velocity);
            const double out = vl > 0 ? std::acos(std::min(1.0, std::fabs(weapmath::dot(ammo->velocity, n)) / vl)) : 0;
            WEAPLOG(2, ammo, "richocheting off %s(%d) with a thickness of %.2lf mm from %.0lf deg to %.0lf deg, t = %lf s",
                    nodeName, hit->triangle, T * 1000.0, angle * kDeg, out * kDeg, ti);
        } else {
            WEAPLOG(2, ammo, "%s %s(%d) %.2lf mm, lost %.0lf m/s, speed now %.0lf m/s, t = %lf s",
                    stopped ? "stopped in" : "penetrated", nodeName, hit->triangle, (stopped ? P : T) * 1000.0, B - d,
                    d, ti);
        }
    }
    // Only now does the velocity take the remaining speed d; a ricochet has so far changed
    // direction alone. B and u still hold the values from before the hit, which the fuze distance
    // below relies on.
    if (B > 1e-4) {
        const double vl = weapmath::length(ammo->velocity);
        const double scale = (stopped || !(vl > 0)) ? 0.0 : d / vl;
        for (double& c : ammo->velocity)
            c *= scale;
    }
    // Bursts at once when a started fuse has no delay or when an explosive round is stopped. A
    // ricochet never bursts here.
    if (t->explosive > 0 && t->numShrapnelPieces != 0 && !ricochet &&
        ((ammo->fuseStart != 0 && t->fuzeTime == 0) || stopped)) {
        double p1[3], p2[3], point[3];
        weapint::crossingWorld(p1, start, end, first->fraction);
        std::memcpy(p2, at, sizeof p2);
        if (hit == first) {
            WEAPLOG(2, ammo, "fuze detonates with first collision");
            weapCollideMoved(point, ammo, hit);
        } else {
            // s is how far the round would fly before the timer ran out. At 800 m/s and 0.001 s it
            // is 0.8 m: if this hit lies 0.5 m past the first, the burst is here; if 1.2 m past,
            // it is 0.8 m beyond the first hit.
            const double s = t->fuzeTime * B;
            const double L = std::sqrt((p2[0] - p1[0]) * (p2[0] - p1[0]) + (p2[1] - p1[1]) * (p2[1] - p1[1]) +
                                       (p2[2] - p1[2]) * (p2[2] - p1[2]));
            WEAPLOG(2, ammo,
                    "distance between first (%lf,%lf,%lf) (at %lf s) and last collision (%lf,%lf,%lf) (at %lf s) was "
                    "%lf but would have travelled %f and resulted in distance Vect of (%lf,%lf,%lf)",
                    p1[0], p1[1], p1[2], double(first->fraction), p2[0], p2[1], p2[2], f, L, s, p2[0] - p1[0],
                    p2[1] - p1[1], p2[2] - p1[2]);
            if (s > L) {
                WEAPLOG(2, ammo, "fuze detonates (subsequent collision before fuzetimer expires)");
                weapCollideMoved(point, ammo, hit);
            } else {
                WEAPLOG(2, ammo, "fuze detonates after first collision and travelled %lf mm", s * 1000.0);
                for (int i = 0; i < 3; ++i)
                    point[i] = p1[i] + s * u[i];
            }
        }
        weapQueueEffect(weapWET_AMMO_EXPLOSION, ammo, point, stopped ? 0 : 1, hit);
        // A stopped round's velocity is already zero, so the direction from before the hit is
        // passed instead.
        weapQueueExplosion(ammo, point, stopped ? u : ammo->velocity, ti, 1, hit->flags);
        ammo->flags |= weapAF_DETONATED;
        ammo->lastVehicleStruck = owner;
        return 1;
    }
    ammo->lastVehicleStruck = owner;
    if (!ricochet)
        return stopped ? 1 : 0;
    // The copy must come last, as it takes over the position moved off the plate and the
    // reflected, slowed velocity. With the pool empty no copy flies on, yet this round ends all
    // the same.
    weapCopyForRicochet(ammo, ti);
    return 1;
}

// Turns a tenth of the kinetic energy lost in the plate into fragments and flies each one at once
// through weapMoveAmmo.
int weapSpall(weapAmmo* ammo, double before, double after, double factor, const weapHitRecord* hit, const float end[3],
              const float start[3])
{
    if (!(ammo->flags & weapAF_APPLIES_DAMAGE) || (ammo->flags & weapAF_REMOTE))
        return 0;
    const weapAmmoType* t = ammo->type;
    const double W = (before * before - after * after) * (t->weight * 0.05);
    if (!(W > 0))
        return 0;
    // A 4 kg round slowed from 800 to 529 m/s gives W of about 72000 J, and so 84 pieces at factor
    // 1.
    const int N = int((std::pow(W, 0.333333) + 0.5) * 2.0 * factor);
    if (N <= 0)
        return 0;
    WEAPLOG(2, ammo, "spalling %d pieces of %s w/ %f overmatch", N, hit->object ? hit->object->name : "null", factor);
    // Mean masses chosen so that N pieces at the lost speed (mr) or the remaining speed (md) would
    // carry W between them. Each piece draws 0 to 2 times its mean.
    const double mr = before != after ? 2.0 * W / N / ((before - after) * (before - after)) : 0.0;
    const double md = after != 0 ? 2.0 * W / N / (after * after) : 0.0;
    double n[3];
    weapint::worldNormal(n, hit->normal);
    float R[16];
    eulerToMatrix(R, EULER_XYZ_STATIC, float(std::atan2(std::sqrt(n[0] * n[0] + n[1] * n[1]), n[2])), 0.0f,
                  float(std::atan2(n[1], n[0])));
    double hitPoint[3];
    weapmath::worldOf(hitPoint, hit->point);
    double p[3] = {end[0] - start[0], end[1] - start[1], -(end[2] - start[2])};
    const double pl = weapmath::length(p);
    if (pl > 0)
        for (double& c : p)
            c /= pl;
    const double z[3] = {0, 0, 1};
    double rz[3];
    weapmath::xformDir(rz, R, z);
    // The sign tells whether the flight runs with or against the rotated z axis; the loop uses it
    // to send direct pieces onward and reverse pieces back.
    const double side = weapmath::dot(p, rz);
    const double yAxis[3] = {R[4], R[5], R[6]};
    const double now = weapNow();
    // Fields not set below stay zero, modelSpall and explosive among them, so a fragment cannot
    // spall or burst in turn.
    weapAmmoType spall{};
    std::snprintf(spall.name, sizeof spall.name, "%s", "spall");
    spall.diameter = 0.001f;
    spall.ricochetAngle = 89.9999f;
    const double baseK = std::max(double(t->penetrationConstant) * 0.1, 1e-8);
    for (int i = 0; i < N; ++i) {
        double local[3], velocity[3], mass;
        // The share of reverse pieces equals the share of energy lost: 800 to 529 m/s gives about
        // 56 percent. A stopped round throws practically nothing forward.
        const bool reverse = after * after / (before * before) < weapmath::unit();
        local[0] = (2 * weapmath::unit() - 1) * 300;
        local[1] = (2 * weapmath::unit() - 1) * 300;
        local[2] = weapmath::unit() * 300;
        if (reverse) {
            const double a = 2 * kPi * weapmath::unit(), r = weapmath::unit() * (before - after);
            local[0] += r * std::sin(a);
            local[1] += r * std::cos(a);
            weapmath::xformDir(velocity, R, local);
            if (!(side < 0))
                for (double& c : velocity)
                    c = -c;
            mass = weapmath::unit() * 2 * mr;
        } else {
            weapmath::xformDir(velocity, R, local);
            if (side < 0)
                for (double& c : velocity)
                    c = -c;
            const double push = 2 * weapmath::unit() * after;
            for (int k = 0; k < 3; ++k)
                velocity[k] += p[k] * push;
            mass = weapmath::unit() * 2 * md;
        }
        spall.weight = float(mass);
        spall.penetrationConstant = t->weight <= 1e-7 ? 1e-10f : float(mass * baseK / t->weight);
        // The piece and its type live on the stack, outside the pool, and are gone after this one
        // 0.01 s move, so nothing may keep a pointer to them. At 300 m/s a piece reaches 3 m.
        weapAmmo piece{};
        piece.id = uint32_t(i);
        piece.type = &spall;
        piece.flags = weapAF_APPLIES_DAMAGE | ((ammo->flags & weapAF_IN_WORKER) ? weapAF_IN_WORKER
                                                                                : (weapAF_NO_EFFECTS | weapAF_NO_GROUND));
        piece.shooter = ammo->shooter;
        for (int k = 0; k < 3; ++k) {
            piece.velocity[k] = velocity[k];
            piece.previousPosition[k] = hitPoint[k] + 0.001 * yAxis[k];
            piece.position[k] = piece.previousPosition[k] + velocity[k] * 0.01;
        }
        piece.launchTime = piece.updateTime = piece.stepTime = now;
        if (weapMoveAmmo(&piece, piece.previousPosition, 0.01, now) == 0)
            WEAPLOG(2, ammo, "%s", reverse ? "no hit" : "direct spall");
        else
            WEAPLOG(2, ammo, "%s", reverse ? "reverse spall" : "direct spall");
    }
    return 0;
}
