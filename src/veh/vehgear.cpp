/*
 * Finds where each gear meets the ground and turns that into forces, wheel spin and strut travel.
 * For each gear, vehGearContact places the contact point, calls vehGearProbe and leaves a penalty
 * force in the gear; vehGearFrictionForce then reads that force as the wheel load. The contact
 * pass has to be finished for all gears of the tick first, because friction divides by the summed
 * contactB. vehGearStrut takes a contact force and moves the strut. Last penetration, smoothed
 * spin, ground values and track sums live in the gear and carry over between ticks, so the results
 * depend on earlier passes.
 */
#include "veh/vehgear.h"

#include "core/euler.h"
#include "core/mat.h"
#include "core/world.h"
#include "ml/mlground.h"
#include "ml/mlloop.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/vehcmp.h"
#include "veh/vehmodel.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/trncd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

// Force per unit of depth, and below it force per unit of normal speed. Both act on a single gear
// and are scaled neither by vehicle mass nor by tick length.
constexpr double kPenaltyStiffness = 250000;
constexpr double kPenaltyDamping = 15000;
constexpr double kTwoPi = 6.283185307179586;

// Null selects the built-in probes. When set, it is used by vehGearProbe and vehGroundOnSegment;
// direct calls of vehNearGroundProbe and vehTerrainGroundProbe bypass it.
VehGroundProbeFn groundProbe = nullptr;

// The first draw of a generator seeded from the corner alone, so adjoining cells agree on the
// corners they share and the field is the same on every call. The result lies from -range/2 up to,
// but not including, range/2.
double cornerHeight(int x, int y, double range)
{
    std::mt19937 mt(vehBumpSeed(x, y));
    const double u = double(mt()) / 4294967296.0;
    return (u - 0.5) * range;
}

// A rolling factor of about 199 is the marker for water, not a real multiplier. Callers choose the
// tolerance.
bool isWater(double rolling, double within) { return std::fabs(rolling - 199.0) <= within; }

// Gives 0 when any link of the chain is null, so callers can compare types without checking the
// vehicle first.
int ownType(const VehicleModelData* d)
{
    return d && d->vehicle && d->vehicle->type ? d->vehicle->type->Type : 0;
}

// A render-frame hit into world values.
void worldHit(const trncdSegmentHit& h, double point[3], double normal[3])
{
    Vec3d w;
    renderToWorld(&w, Vec3f{h.point[0], h.point[1], h.point[2]});
    point[0] = w.x;
    point[1] = w.y;
    point[2] = w.z;
    // A normal is a direction, so it takes only the sign change of z and not the full point
    // conversion. A render normal (0, 0, -1) becomes (0, 0, 1).
    normal[0] = h.normal[0];
    normal[1] = h.normal[1];
    normal[2] = -h.normal[2];
    // The face seen from above: its normal points up.
    if (normal[2] < 0)
        for (int i = 0; i < 3; ++i)
            normal[i] = -normal[i];
}

} // namespace

void vehSetGroundProbe(VehGroundProbeFn probe) { groundProbe = probe; }

// On a miss, point and normal are left as they were and only object is cleared. A candidate hit
// wins over the loaded cells even if the cells' hit is nearer, since the search stops there.
bool vehNearGroundProbe(const VehicleModelData* d, const double start[3], const double end[3], double point[3],
                        double normal[3], OBJECT** object)
{
    Vec3f a, b;
    worldToRender(&a, Vec3d{start[0], start[1], start[2]});
    worldToRender(&b, Vec3d{end[0], end[1], end[2]});
    const float s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
    *object = nullptr;
    // The tick's candidate pairs first (at most 32 hits, nearest first): the first solid one.
    if (d && d->candidateCount > 0) {
        trncdSegmentHit hits[32];
        int left = 32;
        const int n = trncdCollideSegmentObjects(hits, &left, d->candidateObjects, d->candidateNodes, d->candidateCount,
                                                 s, e, TRNCD_ALL);
        for (int i = 0; i < n; ++i) {
            // Hits on things that are not solid are passed over, so the ray goes on to what lies
            // behind them.
            if (hits[i].solid < 0.5f)
                continue;
            worldHit(hits[i], point, normal);
            *object = hits[i].object;
            return true;
        }
    }
    // Then the ground of the loaded cells.
    trncdSegmentHit ground[TRNCD_RESERVE + 2];
    int places = TRNCD_RESERVE + 2;
    if (trncdCollectGroundHits(ground, &places, s, e) > 0) {
        worldHit(ground[0], point, normal);
        *object = ground[0].object;
        return true;
    }
    return false;
}

bool vehTerrainGroundProbe(const double start[3], const double end[3], double point[3], double normal[3])
{
    Vec3f a, b;
    worldToRender(&a, Vec3d{start[0], start[1], start[2]});
    worldToRender(&b, Vec3d{end[0], end[1], end[2]});
    const float s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
    // The nearer of the terrain objects' first hit and the ground's.
    trncdHitRecord object[1];
    const bool onObject = trncdSegmentHits(object, 1, s, e) > 0;
    trncdSegmentHit ground[TRNCD_RESERVE + 2];
    int places = TRNCD_RESERVE + 2;
    const bool onGround = trncdCollectGroundHits(ground, &places, s, e) > 0;
    if (!onObject && !onGround)
        return false;
    // Both fractions run along the same segment from s to e, so they compare directly; a tie goes
    // to the object.
    if (onObject && (!onGround || object[0].fraction <= ground[0].fraction)) {
        // Only point and normal are filled in because worldHit reads nothing else.
        trncdSegmentHit h{};
        std::memcpy(h.point, object[0].point, sizeof h.point);
        std::memcpy(h.normal, object[0].normal, sizeof h.normal);
        worldHit(h, point, normal);
    } else {
        worldHit(ground[0], point, normal);
    }
    return true;
}

bool vehGroundOnSegment(const double start[3], const double end[3])
{
    double point[3], normal[3];
    OBJECT* object = nullptr;
    return groundProbe ? groundProbe(start, end, point, normal, &object)
                       : vehTerrainGroundProbe(start, end, point, normal);
}

// Corners with the same x + y share a seed and so a height: (3, 5) and (4, 4) both give 2048.
unsigned vehBumpSeed(int cornerX, int cornerY)
{
    // Wrapping unsigned arithmetic: the sum and product of far corners overflow an int.
    return (unsigned(cornerX) + unsigned(cornerY)) * 256u;
}

// Blends the four edges of the grid cell around the point, each weighted by the inverse of its
// distance. The grid lies in the render frame. A cell size or range below 0.0001 means flat
// ground, height 0.
int vehGroundBump(double* height, const double p[3], double cellSize, double range)
{
    *height = 0;
    if (cellSize < 0.0001 || range < 0.0001)
        return 0;
    Vec3f r;
    worldToRender(&r, Vec3d{p[0], p[1], p[2]});
    const double gx = r.x / cellSize, gy = r.y / cellSize;
    // Keeps the casts to int below defined: 2e9 is under the int limit of 2147483647, which also
    // leaves room for x0 + 1 and y0 + 1.
    if (!std::isfinite(gx) || !std::isfinite(gy) || std::fabs(gx) > 2e9 || std::fabs(gy) > 2e9)
        return 0;
    const int x0 = int(std::floor(gx)), y0 = int(std::floor(gy));
    const double fx = gx - x0, fy = gy - y0;
    const double h00 = cornerHeight(x0, y0, range), h10 = cornerHeight(x0 + 1, y0, range);
    const double h01 = cornerHeight(x0, y0 + 1, range), h11 = cornerHeight(x0 + 1, y0 + 1, range);
    // The four edges, each interpolated along its length.
    const double south = h00 + (h10 - h00) * fx, north = h01 + (h11 - h01) * fx;
    const double west = h00 + (h01 - h00) * fy, east = h10 + (h11 - h10) * fy;
    const double ds = fy, dn = 1 - fy, dw = fx, de = 1 - fx;
    // On an edge the inverse distance would divide by zero, so that edge's height is taken
    // directly. A distance to the far edge can also be 0: for a tiny negative gy, floor gives -1
    // and gy + 1 rounds to 1.
    if (ds == 0)
        *height = south;
    else if (dn == 0)
        *height = north;
    else if (dw == 0)
        *height = west;
    else if (de == 0)
        *height = east;
    else {
        // With corners h00 = h01 = 0 and h10 = h11 = 1 at fx 0.25, fy 0.5, the edges are 0.25,
        // 0.25, 0 and 1, the weights 2, 2, 4 and 1.33, and the height 2.33 / 9.33 = 0.25.
        const double ws = 1 / ds, wn = 1 / dn, ww = 1 / dw, we = 1 / de;
        *height = (south * ws + north * wn + west * ww + east * we) / (ws + wn + ww + we);
    }
    return 0;
}

// Tests from the highest threshold down, so the thresholds must ascend. Damage equal to a
// threshold still counts as the level below; a null gear counts as undamaged.
int vehGearDamageLevel(const VehicleComponent* k)
{
    if (!k)
        return 0;
    const double x = k->damage;
    return x > k->damageLevels[2] ? 3 : x > k->damageLevels[1] ? 2 : x > k->damageLevels[0] ? 1 : 0;
}

// Casts a ray from above the contact point to just below it and measures how far the hit lies
// above the ray's lower end. k, its detail and d must not be null. The bump is computed with the
// ground values of an earlier probe, since this one's are read after the hit.
double vehGearProbe(VehicleComponent* k, VehicleModelData* d, double normal[3])
{
    auto* g = static_cast<VehicleGear*>(k->detail);
    double bump = 0;
    vehGroundBump(&bump, g->worldContact, g->bumpSize, g->bumpHeight);
    double up = g->collideLength > 0.01 ? g->collideLength : g->wheelRadius;
    const int type = ownType(d);
    const bool sea = type == VEH_TYPE_SEA;
    // Starting well above the contact point lets the ray still cross the surface when the gear has
    // sunk deep within one tick.
    if (!sea && up < 1)
        up = 1;
    // A positive bump lengthens the ray and so raises the felt ground. The extra 0.05 counts as
    // penetration: with no bump, a contact point exactly on the surface gives -0.05.
    const double down = bump + 0.05;
    // The body's up axis in the world: the third row of the body-to-world rotation.
    const double axis[3] = {d->bodyToWorld[2][0], d->bodyToWorld[2][1], d->bodyToWorld[2][2]};
    double top[3], bottom[3], hit[3];
    for (int i = 0; i < 3; ++i) {
        top[i] = g->worldContact[i] + axis[i] * up;
        bottom[i] = g->worldContact[i] - axis[i] * down;
    }
    OBJECT* object = nullptr;
    const bool found = groundProbe ? groundProbe(top, bottom, hit, normal, &object)
                                   : vehNearGroundProbe(d, top, bottom, hit, normal, &object);
    if (!found)
        return 1;
    // Water found by the last probe carries no ground vehicle (nor one without own vehicle).
    if (g->onWater && (!d->vehicle || type == VEH_TYPE_GROUND))
        return 1;
    // A sea gear whose strut is nearly fully pressed in reports no contact.
    if (sea && g->strutPosition > 0.9)
        return 1;
    if (object) {
        // Works on copies so that the gear keeps its old ground values when the lookup does not
        // return 0.
        float bs = g->bumpSize, bh = g->bumpHeight, f = g->friction, sf = g->slidingFriction, rf = g->rollingFactor;
        OBJECT water{};
        if (mlGetGroundProperties(&bs, &bh, &f, &sf, &rf, nullptr, mlContactSurfaceOf(object, &water), 1) == 0) {
            g->bumpSize = bs;
            g->bumpHeight = bh;
            g->friction = f;
            g->slidingFriction = sf;
            g->rollingFactor = rf;
        }
    }
    g->onWater = isWater(g->rollingFactor, 0.01) ? 1 : 0;
    const double dx = hit[0] - bottom[0], dy = hit[1] - bottom[1], dz = hit[2] - bottom[2];
    return -std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Order matters here: damage is added before the level is taken, and the contact point is placed
// before the probe uses it. A null gear, detail or record does nothing.
int vehGearContact(VehicleComponent* k, VehicleModelData* d, int tickMs, double contactB[3])
{
    auto* g = k ? static_cast<VehicleGear*>(k->detail) : nullptr;
    if (!g || !d)
        return 0;
    const int type = ownType(d);
    // The slot counters are read but not cleared here, so another pass with the same counters adds
    // the damage again.
    if (k->slotHits[0] + k->slotHits[1] + k->slotHits[2] + k->slotHits[3] > 0)
        k->damage += k->slotDamage[0] + k->slotDamage[1] + k->slotDamage[2] + k->slotDamage[3];
    // Time 0 means no collapse has begun, so a start at model time 0 is stored as 1. Once set, the
    // start is kept, and vehGearStrut weakens the spring from it.
    if (type == VEH_TYPE_SEA && k->damage > k->damageLevels[3] && d->gearCollapseTime == 0)
        d->gearCollapseTime = d->modelTime ? d->modelTime : 1;
    const int level = vehGearDamageLevel(k);

    // The contact point: the wheel object's place in the model, else the component's.
    if (g->wheel && d->vehicle && d->vehicle->objectData && d->vehicle->objectData->root && obIsRegistered(g->wheel)) {
        const OBJECT* root = d->vehicle->objectData->root;
        float inv[16];
        // The inverse root matrix takes the wheel's place into the model's own frame, with z
        // negated. If the root cannot be inverted, the contact point of the last pass stays in
        // use.
        if (matInvertAffine4x4f(inv, root->matrix)) {
            const float* m = g->wheel->matrix;
            const float w[3] = {m[12], m[13], m[14]};
            float q[3];
            for (int i = 0; i < 3; ++i)
                q[i] = w[0] * inv[i] + w[1] * inv[4 + i] + w[2] * inv[8 + i] + inv[12 + i];
            g->modelContact[0] = q[0];
            g->modelContact[1] = q[1];
            g->modelContact[2] = -q[2];
            // With overridePosition set, the component keeps its own position, and the world
            // contact point below follows that rather than the wheel.
            if (!k->overridePosition)
                std::memcpy(k->position, g->modelContact, sizeof g->modelContact);
        }
    } else {
        std::memcpy(g->modelContact, k->position, sizeof g->modelContact);
    }
    Vec3d local{k->position[0], k->position[1], k->position[2]}, turned;
    matTransformPointd(&turned, local, &d->bodyToWorld[0][0]);
    g->worldContact[0] = d->modelPosition[0] + turned.x;
    g->worldContact[1] = d->modelPosition[1] + turned.y;
    g->worldContact[2] = d->modelPosition[2] + turned.z;
    // On the first pass there is no previous point, so the current one stands in and no jump
    // appears.
    if (!g->contactSeen) {
        std::memcpy(g->prevWorldContact, g->worldContact, sizeof g->worldContact);
        g->contactSeen = 1;
    }
    // Its velocity: the body's, plus the point's turn over a thousandth of a second.
    const double* v = d->state.velocity;
    const double* a = d->state.angles;
    const double* w = d->state.angularVelocity;
    const double r[3] = {k->position[0] - d->centreOfGravity[0], k->position[1] - d->centreOfGravity[1],
                         k->position[2] - d->centreOfGravity[2]};
    float later[16];
    // Advances the angles by 0.001 s; the point's shift times 1000 is its speed. At 1 radian per
    // second and an arm of 2, the shift is about 0.002 and the speed 2. The sign changes match
    // state to world axes, and bodyToWorld must come from the same current angles, or the
    // difference would contain a false turn.
    eulerToMatrixSwapped(later, 0, Vec3d{a[0] + w[0] * 0.001, -(a[1] + w[1] * 0.001), -(a[2] + w[2] * 0.001)});
    Vec3d now, then;
    matTransformPointd(&now, Vec3d{r[0], r[1], r[2]}, &d->bodyToWorld[0][0]);
    matTransformPointd(&then, Vec3d{r[0], r[1], r[2]}, later);
    g->contactVelocity[0] = -v[0] + (then.x - now.x) * 1000;
    g->contactVelocity[1] = v[1] + (then.y - now.y) * 1000;
    g->contactVelocity[2] = -v[2] + (then.z - now.z) * 1000;

    // Cleared before any early return, so a gear without contact hands the friction pass a load of
    // 0.
    for (double& f : g->penaltyForce)
        f = 0;
    double normal[3] = {g->contactNormal[0], g->contactNormal[1], g->contactNormal[2]};
    double penetration = vehGearProbe(k, d, normal);
    // vehGearProbe lets the first hit on water through, because onWater is set only at its end.
    // This test keeps that hit from pushing the gear up.
    if (penetration <= 0 && type != VEH_TYPE_SEA && isWater(g->rollingFactor, 0.001)) {
        g->lastPenetration = 0; // standing on water: no force
        return 0;
    }
    // A damaged wheel of these subtypes sits lower and wobbles as it turns. The added amount runs
    // from 0.125 to 0.275 of the radius: at radius 0.4, a penetration of -0.2 becomes something
    // between -0.15 and -0.09. A shallow contact may turn positive and then counts as out of the
    // ground.
    if (penetration <= 0 && (g->subtype == 1 || g->subtype == 4) && type != VEH_TYPE_SEA && level >= 1) {
        g->wobbleAngle = std::fmod(g->wobbleAngle + tickMs * g->spin / 1000, kTwoPi);
        penetration += 0.2 * g->wheelRadius + 0.075 * g->wheelRadius * std::cos(g->wobbleAngle);
    }
    // Averaging with the last pass softens touchdown and lift-off. A first touch at -0.04 gives
    // depth -0.02, the next at the same place -0.04, and the first pass out of the ground still
    // -0.02.
    double depth;
    if (penetration > 0) {
        // Out of the ground: counts as 0 and keeps the last normal.
        depth = (0 + g->lastPenetration) / 2;
        penetration = 0;
    } else {
        depth = (penetration + g->lastPenetration) / 2;
        std::memcpy(g->contactNormal, normal, sizeof normal);
    }
    g->lastPenetration = penetration;
    if (depth < 0) {
        const double* n = g->contactNormal;
        const double vn = g->contactVelocity[0] * n[0] + g->contactVelocity[1] * n[1] + g->contactVelocity[2] * n[2];
        for (int i = 0; i < 3; ++i)
            g->normalVelocity[i] = n[i] * vn;
        // Moving into the ground makes vn negative and so adds force: depth -0.02 with vn -0.1
        // gives 5000 + 1500 = 6500.
        const double size = kPenaltyStiffness * std::fabs(depth) - kPenaltyDamping * vn;
        for (int i = 0; i < 3; ++i)
            g->penaltyForce[i] = n[i] * size;
        if (contactB)
            for (int i = 0; i < 3; ++i)
                contactB[i] += g->penaltyForce[i];
    }
    std::memcpy(g->prevWorldContact, g->worldContact, sizeof g->worldContact);
    return 0;
}

// Halving the bits halves the exponent, and the constant restores its bias. 4 gives exactly 2,
// while 2 gives 1.5 instead of 1.414. An input of 0 gives a tiny positive number, not 0.
float vehApproxSqrt(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = (bits >> 1) + 0x1FC00000u;
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

namespace {

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(double out[3], const double a[3], const double b[3])
{
    // Computed into a local first, so out may be the same array as a or b.
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}
// A vector shorter than least becomes zero, which makes forces built on it vanish instead of
// dividing by almost nothing.
bool normalise(double v[3], double least)
{
    const double n = std::sqrt(dot(v, v));
    if (n < least) {
        v[0] = v[1] = v[2] = 0;
        return false;
    }
    for (int i = 0; i < 3; ++i)
        v[i] /= n;
    return true;
}
// The first 0.3 of travel is a dead zone and the rest is stretched to the full range: 0.65 gives
// 0.5, and 1 gives 1.
double brakeInput(double b) { return b > 0.3 ? (b - 0.3) / 0.7 : 0.0; }

} // namespace

// Spin is relaxed in small steps against ground speed, load and other forces held fixed for the
// tick, and the forces of the steps are averaged. Needs the penaltyForce and contactVelocity left
// by vehGearContact.
int vehGearFrictionForce(VehicleComponent* k, VehicleModelData* d, int tickMs, const double contactA[3],
                         const double contactB[3], const double brakes[3])
{
    auto* g = k ? static_cast<VehicleGear*>(k->detail) : nullptr;
    if (!g || !d)
        return 0;
    for (double& f : g->frictionForce)
        f = 0;
    const int type = ownType(d);
    const int level = vehGearDamageLevel(k);
    const double* P = g->penaltyForce;
    const double N = std::sqrt(dot(P, P));
    if (d->hooked) {
        g->spin = 0;
        return 0;
    }
    g->load = N;
    // Without load the wheel keeps its spin. The return also protects the division by N further
    // down.
    if (N <= 0)
        return 0;
    // A track road wheel with a drive wheel rolls with the drive wheel's values.
    VehicleGear* drive = g->subtype == 3 && g->driveWheel ? static_cast<VehicleGear*>(g->driveWheel->detail) : nullptr;
    const VehicleGear* rolls = drive ? drive : g;

    // The share of the tick's other forces that falls on this contact, and its part along the ground.
    double share[3];
    for (int i = 0; i < 3; ++i)
        share[i] = contactB[i] != 0 ? (contactA[i] - contactB[i]) * (P[i] / contactB[i]) : 0.0;
    double along[3], sp[3];
    // The double cross product leaves the part of share that lies along the ground, pointing the
    // opposite way. With share (100, 0, -5000) and P (0, 0, 5000), along is (-1, 0, 0), staticSize
    // is -100 and the static force is (-100, 0, 0), which holds the wheel in place.
    cross(sp, share, P);
    cross(along, sp, P);
    normalise(along, 0.00001);
    double staticSize = dot(share, along);
    // Static friction can hold no more than the friction coefficient times the load.
    const double limit = g->friction * N;
    staticSize = staticSize > limit ? limit : staticSize < -limit ? -limit : staticSize;
    const double staticForce[3] = {-along[0] * staticSize, -along[1] * staticSize, -along[2] * staticSize};

    // Rolling resistance and brakes.
    double roll = rolls->rollCoefficient != 0 ? rolls->rollCoefficient : 0.02;
    // Moves linearly from the standing coefficient to the at-speed one: from 0.02 to 0.04 at speed
    // 50, a rim speed of 25 gives 0.03. Above that speed the line simply continues.
    if (rolls->atSpeedSpeed > 0.001)
        roll += std::fabs(rolls->spin * rolls->wheelRadius) / rolls->atSpeedSpeed * (rolls->atSpeedRollCoefficient - roll);
    // A wheel on the left or right brake takes the larger of its own input and the common one.
    // Brake types other than 1, 2 and 3 do not brake.
    const double left = brakeInput(brakes[0]), right = brakeInput(brakes[1]), both = brakeInput(brakes[2]);
    double fraction = 0;
    if (g->brakeType == 1)
        fraction = left > both ? left : both;
    else if (g->brakeType == 2)
        fraction = right > both ? right : both;
    else if (g->brakeType == 3)
        fraction = both;
    double brake = fraction * g->brakeStrength;
    if (type == VEH_TYPE_SEA || level <= 2) {
        if (g->rollingFactor > 0.0001)
            roll *= g->rollingFactor;
    } else {
        // A broken gear drags.
        roll = 2;
        // The full brake strength applies here whatever the brake inputs are.
        brake = d->totalMass * 0.25 + g->brakeStrength;
    }
    // A subtype 4 wheel also turns the road wheels that have added their inertia to it. Zero is
    // replaced because the spin step divides by this.
    double inertia = g->wheelRotationalInertia + (g->subtype == 4 ? g->trackInertiaShare : 0);
    if (inertia == 0)
        inertia = 1;
    const double resistance = roll * N + brake + inertia * 0.1;

    // The wheel's frame on the ground: normal, forward (the body's forward laid on the ground), side.
    const double n[3] = {P[0] / N, P[1] / N, P[2] / N};
    const double bodyForward[3] = {d->bodyToWorld[1][0], d->bodyToWorld[1][1], d->bodyToWorld[1][2]};
    double side[3], forward[3];
    // If the body's forward axis is parallel to the normal, side and forward both become zero and
    // only the normal load remains.
    cross(side, bodyForward, n);
    normalise(side, 1e-9);
    cross(forward, n, side);
    const double vLong = dot(g->contactVelocity, forward), vLat = dot(g->contactVelocity, side);
    const double sLong = dot(staticForce, forward), sLat = dot(staticForce, side);

    const double step = tickMs * 0.001 / 15;
    const double radius = drive ? drive->wheelRadius : g->wheelRadius;
    double sumLong = 0, sumLat = 0, sumSpin = 0, sumNet = 0;
    g->rimTorque = 0;
    for (int i = 0; i < 15; ++i) {
        const double rim = drive ? drive->spin * drive->wheelRadius : g->spin * g->wheelRadius;
        const float slip = vehApproxSqrt(float((vLong - rim) * (vLong - rim) + vLat * vLat));
        const double s = slip;
        // Below a slip of 0.2, sliding and static friction are blended: a slip of 0.1 takes half
        // of each. This avoids a jump as the wheel comes to rest on the ground.
        const double q = s < 0.2 ? 5 * s : 1.0;
        const double dirLong = s > 0 ? (vLong - rim) / s : 0, dirLat = s > 0 ? vLat / s : 0;
        const double fLong = -g->slidingFriction * q * dirLong * N + (1 - q) * sLong;
        const double fLat = -g->slidingFriction * q * dirLat * N + (1 - q) * sLat;
        double rimForce = (g->subtype == 4 ? -g->trackLoadSum : 0) + (radius != 0 ? g->driveTorque / radius : 0);
        // The ground's push on the tyre acts back on the rim: a wheel turning slower than the
        // ground passes gets a negative fLong and is spun up.
        rimForce -= fLong;
        double net;
        // Resistance opposes the turning direction. Near standstill, when it outweighs the rim
        // force, the net force shrinks with the spin so the wheel settles instead of swinging
        // through zero: spin 0.5, rim force 100 and resistance 300 give -200 * 0.5 = -100.
        if (g->spin > 0) {
            net = rimForce - resistance;
            if (g->spin <= 1 && std::fabs(rimForce) <= resistance)
                net *= g->spin;
        } else {
            net = rimForce + resistance;
            if (g->spin >= -1 && std::fabs(rimForce) <= resistance)
                net *= -g->spin;
        }
        double spin = g->spin + net * g->wheelRadius / inertia * step;
        if (drive) {
            // Averages the wheel's own result with the spin that matches the drive wheel's rim
            // speed, then smooths it: a smoothed spin of 10 and a new value of 31 give 231 / 21 =
            // 11.
            spin = (20 * g->smoothedSpin + (drive->spin * drive->wheelRadius / g->wheelRadius + spin) / 2) / 21;
            g->smoothedSpin = spin;
        } else {
            g->rimTorque += net * g->wheelRadius;
            if (g->subtype != 1) {
                spin = (20 * g->smoothedSpin + spin) / 21;
                g->smoothedSpin = spin;
            }
        }
        g->spin = spin;
        sumLong += fLong;
        sumLat += fLat;
        sumSpin += g->spin;
        sumNet += net;
    }
    g->rimTorque /= 15;
    const double fLong = sumLong / 15;
    double fLat = sumLat / 15;
    // A castoring wheel swivels freely, so it gives no side force unless the tail lock holds it.
    if (g->castorRotationalInertia > 0.001 && !d->tailLock)
        fLat = 0;
    if (drive) {
        // Hands the mean net rim force to the drive wheel. The sign is turned here and again where
        // trackLoadSum is used, so a road wheel's net of -200 slows the drive wheel by 200.
        drive->trackLoadSum += -sumNet / 15;
        drive->trackInertiaShare += g->wheelRotationalInertia;
    } else {
        g->spin = sumSpin / 15;
    }
    // The sums have been used, so they restart from zero. Road wheels handled after their drive
    // wheel therefore count in its next loaded pass.
    if (g->subtype == 4) {
        g->prevTrackLoadSum = g->trackLoadSum;
        g->trackLoadSum = 0;
        g->trackInertiaShare = 0;
    }
    for (int i = 0; i < 3; ++i)
        g->frictionForce[i] = side[i] * fLat + forward[i] * fLong + n[i] * N;
    return 0;
}

// Solves a damped spring along the body's up axis, with position 0 extended and 1 fully pressed
// in. k may be null, in which case the spring keeps its full strength.
int vehGearStrut(VehicleGear* g, double mass, const double force[3], int tickMs, const VehicleModelData* d,
                 const VehicleComponent* k)
{
    if (!g || !d)
        return 0;
    double factor = 1;
    if (ownType(d) == VEH_TYPE_SEA && k) {
        const double level4 = k->damageLevels[3];
        // Only the spring weakens, not the damping: damage at half of the fourth threshold halves
        // it, and damage at the threshold removes it.
        factor = level4 > 0.001 ? std::max(0.0, 1 - k->damage / level4) : 1.0;
        if (d->gearCollapseTime) {
            // After a collapse begins, the remaining spring strength fades to nothing over 60
            // seconds; at 30 seconds half is left.
            const double since = int32_t(d->modelTime - d->gearCollapseTime) / 1000.0;
            factor *= std::max(0.0, 1 - since / 60);
        }
    }
    // The load along the strut: the body's up axis.
    const double axis[3] = {d->bodyToWorld[2][0], d->bodyToWorld[2][1], d->bodyToWorld[2][2]};
    g->strutLoad = force[0] * axis[0] + force[1] * axis[1] + force[2] * axis[2];
    const double step = tickMs / 1000.0 / 50;
    double accel = 0;
    for (int i = 0; i < 50; ++i) {
        const bool first = i == 0;
        // Pressing in and springing back have separate damping strengths.
        const double damping = g->strutVelocity > 0 ? g->strutShockStrength : g->strutShockReturnStrength;
        const double a = mass != 0 ? (g->strutLoad - g->strutSpringStrength * g->strutPosition * factor -
                                      damping * g->strutVelocity) / mass
                                   : 0.0;
        // Uses the mean of this step's and the previous step's acceleration; the first step has no
        // predecessor and uses its own.
        const double mean = first ? a : (a + accel) / 2;
        accel = a;
        g->strutPosition += g->strutVelocity * step + mean / 2 * step * step;
        // The 0.99 applies per step and not per unit of time: fifty steps keep about 0.6 of the
        // speed on each call, whatever tickMs is.
        g->strutVelocity = (mean * step + g->strutVelocity) * 0.99;
        // Stopping the speed at the ends keeps it from building up against the stop and delaying
        // the return.
        if (g->strutPosition < 0 || g->strutPosition > 1) {
            g->strutPosition = g->strutPosition < 0 ? 0 : 1;
            g->strutVelocity = 0;
        }
    }
    if (g->strut && obIsRegistered(g->strut))
        dofSetPosition(g->strut, float(g->strutPosition), 0, 1);
    return 0;
}

void vehGearResetVisuals(VehicleGear* g)
{
    if (!g)
        return;
    g->turnValue = 0;
    // The dof check is needed because the start of the range is read from it.
    if (g->turn && obIsRegistered(g->turn) && g->turn->dof)
        dofSetPosition(g->turn, g->turn->dof->inputLow, 0, 1);
}
