// Line colliders of the own vehicle: a sub-stepped spring and damper along the hit face's normal,
// friction in the second pass, and the crash of a fast hit.
#include "ml/mlcollide.h"

#include "core/dbg.h"
#include "core/mat.h"
#include "core/world.h"
#include "fx/visdam.h"
#include "ml/mlground.h"
#include "ml/mlloop.h"
#include "ml/mlmodel.h"
#include "ml/mlnear.h"
#include "veh/veh.h"
#include "veh/vehgear.h"
#include "veh/vehmodel.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/trncd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kMostHits = 32;
constexpr double kCrashSpeed = 30;
// The most that static friction may reach, as a share of the contact force.
constexpr double kStaticShare = 0.7;
// Sliding speed at which friction has passed wholly from static to sliding.
constexpr double kBlendSpeed = 0.2;
constexpr double kTiny = 1e-5;

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double len3(const double a[3]) { return std::sqrt(dot3(a, a)); }
void cross3(double o[3], const double a[3], const double b[3])
{
    // Built in a local first, so the output may be the same array as an input.
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(o, r, sizeof r);
}

int typeOf(const VehicleModelData* d) { return d->vehicle && d->vehicle->type ? d->vehicle->type->Type : 0; }

struct LineHit {
    float fraction;
    // The object's solid value, or 1 for ground and vehicles; a hit below 0.5 does not stop the
    // collider.
    float weight;
    OBJECT* object;
    int32_t triangle;
    bool water;     // a ground hit on water
    bool ground;    // from the loaded cells' ground
    float point[3]; // render frame
};

// The crossed triangle's unit normal in the world frame (z up), turned to face the segment's
// start; up when the triangle can't be read.
void faceNormal(double n[3], const LineHit& h, const double dir[3])
{
    n[0] = 0, n[1] = 0, n[2] = 1;
    const OBJECT* o = h.object;
    if (!o || h.triangle < 0)
        return;
    ObStrided s{};
    const int count = obGetBasePositions(o, &s);
    // Without an index list the corners are consecutive vertices: triangle 4 uses 12, 13 and 14.
    // With one, those three places are looked up in it.
    int v[3] = {h.triangle * 3, h.triangle * 3 + 1, h.triangle * 3 + 2};
    if (o->indices && h.triangle * 3 + 2 < o->indexCount)
        for (int& k : v)
            k = o->indices[k];
    // All three corners are checked against the vertex count before any is read; a bad one leaves
    // the normal pointing up.
    for (int k : v)
        if (k < 0 || k >= count || !s.data)
            return;
    double w[3][3];
    for (int i = 0; i < 3; ++i) {
        const float* p = reinterpret_cast<const float*>(s.data + v[i] * s.stride);
        const float* m = o->matrix;
        const double r[3] = {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                             p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
        // Negating z turns the render frame into the z-up one. Only differences of corners are
        // used below, so an offset between the frames cancels out.
        w[i][0] = r[0], w[i][1] = r[1], w[i][2] = -r[2];
    }
    const double a[3] = {w[1][0] - w[0][0], w[1][1] - w[0][1], w[1][2] - w[0][2]};
    const double b[3] = {w[2][0] - w[0][0], w[2][1] - w[0][1], w[2][2] - w[0][2]};
    double c[3];
    cross3(c, a, b);
    const double l = len3(c);
    // A triangle without area has no normal; written this way the test also catches a length that
    // is not a number.
    if (!(l > 0))
        return;
    for (int i = 0; i < 3; ++i)
        n[i] = c[i] / l;
    // For a collider pointing down, (0, 0, -1), a normal of (0, 0, -1) gives a dot product of 1
    // and is turned to (0, 0, 1). The depth and the force direction in contactPass rely on this
    // sign.
    if (dot3(n, dir) > 0)
        for (int i = 0; i < 3; ++i)
            n[i] = -n[i];
}

std::vector<LineHit> collectHits(VehicleModelData* d, const float a[3], const float b[3], double dt)
{
    // Gathers from the candidate objects, then the ground, then, for aircraft, other vehicles. The
    // later sources are asked while fewer than 32 hits are held.
    std::vector<LineHit> hits;
    trncdSegmentHit found[kMostHits];
    int left = kMostHits;
    const int n =
        trncdCollideSegmentObjects(found, &left, d->candidateObjects, d->candidateNodes, d->candidateCount, a, b, TRNCD_ALL);
    for (int i = 0; i < n; ++i)
        hits.push_back({found[i].fraction, found[i].solid, found[i].object, found[i].triangle, false, false,
                        {found[i].point[0], found[i].point[1], found[i].point[2]}});
    if (int(hits.size()) < kMostHits) {
        trncdSegmentHit ground[TRNCD_RESERVE + 2];
        int places = TRNCD_RESERVE + 1;
        if (trncdCollectGroundHits(ground, &places, a, b) > 0) {
            // Measured by height along the segment.
            const float f = a[2] != b[2] ? (ground[0].point[2] - a[2]) / (b[2] - a[2]) : ground[0].fraction;
            hits.push_back({f, 1.0f, ground[0].object, ground[0].triangle, ground[0].kind == 1, true,
                            {ground[0].point[0], ground[0].point[1], ground[0].point[2]}});
        }
    }
    if (typeOf(d) == VEH_TYPE_AIR && int(hits.size()) < kMostHits) {
        weapHitRecord vehicles[kMostHits];
        weapHitRecord* cursor = vehicles;
        int places = kMostHits - int(hits.size());
        const double t0 = d->modelTime / 1000.0;
        weapCollideWithVehicles(&cursor, &places, a, b, t0, t0 + dt, 0, 0, 1, 0, 0);
        for (weapHitRecord* h = vehicles; h < cursor; ++h) {
            const Vehicle* other = static_cast<const Vehicle*>(h->vehicle);
            // Passes over the own vehicle and, when collisionSide is above 0, the vehicles of that
            // side.
            if (!other || other == d->vehicle || (d->collisionSide > 0 && other->side == d->collisionSide))
                continue;
            hits.push_back({h->fraction, 1.0f, h->object, h->triangle, false, false,
                            {h->point[0], h->point[1], h->point[2]}});
        }
    }
    // contactPass takes the first hit that is solid enough, so the nearest must come first; equal
    // fractions keep the order in which they were gathered.
    std::stable_sort(hits.begin(), hits.end(), [](const LineHit& x, const LineHit& y) { return x.fraction < y.fraction; });
    return hits;
}

const GroundType* rowOf(const LineHit& h)
{
    // An object that is no longer registered gives no row, and its surface name is not asked for.
    return h.object && obIsRegistered(h.object) ? mlGroundTypeForSurface(mlObjectSurfaceName(h.object)) : nullptr;
}

float rollingOf(const LineHit& h, bool sea)
{
    const GroundType* row = rowOf(h);
    // Water is known either from the ground hit itself or from a surface row with the water
    // rolling factor. For boats the result is a plain marker, 1 for water and 100 for anything
    // else, which contactPass tests.
    const bool water = h.water || (row && std::fabs(row->rollingFactor - ML_WATER_ROLLING) <= 0.001f);
    if (sea)
        return water ? 1.0f : 100.0f;
    if (water)
        return ML_WATER_ROLLING;
    return row ? row->rollingFactor : 1.0f;
}

void crash(VehicleModelData* d)
{
    // The flag holds back the message alone: the explosion and the wreck call run again on each
    // further fast hit.
    if (!d->crashed)
        dbgMessage(DBG_VEHICLE, 1, "Vehicle struck the ground");
    visdamSetPartStateByName(d->vehicle, "crashexplosion", 1);
    mlWreckOwnVehicle(d, 1);
    d->crashed = 1;
}

// The collider node's start point and unit axis in the model frame (z up): its DOF frame (origin
// at the start, x axis along the line) carried by the node's placed matrix. A DOF node's matrix
// is its parent's; read alone it put every collider at its parent's origin along its x axis, so
// an airframe's colliders all sat in its middle pointing sideways and a dive met nothing.
bool colliderGeometry(const VehicleModelData* d, const OBJECT* node, double p[3], double axis[3])
{
    const OBJECT* root = d->vehicle && d->vehicle->objectData ? d->vehicle->objectData->root : nullptr;
    // Without the vehicle's own root, the top of the node's parent chain serves as the model
    // frame.
    if (!root) {
        root = node;
        while (root->parent)
            root = root->parent;
    }
    float inv[16];
    // Multiplying by the root's inverse takes the node out of the render frame into the model's. A
    // matrix that can't be inverted means no contact for this collider.
    if (!matInvertAffine4x4f(inv, root->matrix))
        return false;
    float placed[16];
    const float* m = node->matrix;
    // A frame built from the node's parameters ends in 1; a bare one is left out.
    if (node->dof && node->dof->params && node->dof->fromLocal[15] == 1.0f)
        m = matMultiply4x4f(placed, node->dof->fromLocal, node->matrix);
    for (int i = 0; i < 3; ++i) {
        // The point takes the inverse's translation as well; the axis is a direction and must not.
        p[i] = m[12] * inv[i] + m[13] * inv[4 + i] + m[14] * inv[8 + i] + inv[12 + i];
        axis[i] = m[0] * inv[i] + m[1] * inv[4 + i] + m[2] * inv[8 + i];
    }
    p[2] = -p[2];
    axis[2] = -axis[2];
    // Any scale in the matrices is removed here, so the collider's length comes from
    // mlLineNodeLength alone.
    const double l = len3(axis);
    if (!(l > 0))
        return false;
    for (int i = 0; i < 3; ++i)
        axis[i] /= l;
    return true;
}

void toWorld(double out[3], const VehicleModelData* d, const double p[3], bool point)
{
    Vec3d w;
    // The matrix only rotates. Points need the model position added, while directions and
    // velocities must be passed with point false.
    matRotatePointd(&w, Vec3d{p[0], p[1], p[2]}, &d->bodyToWorld[0][0]);
    out[0] = w.x + (point ? d->modelPosition[0] : 0);
    out[1] = w.y + (point ? d->modelPosition[1] : 0);
    out[2] = w.z + (point ? d->modelPosition[2] : 0);
}

int contactPass(VehicleModelData* d, OBJECT* node, double force[3], double contact[3], LineColliderValues* v, double dt)
{
    // Casts the collider as a segment, picks the hit that stops it and works out the mean normal
    // force over dt. It also leaves the contact velocity, sliding friction and rolling factor in v
    // for the friction pass. An early return leaves the force and contact zeroed by the caller,
    // meaning no contact.
    v->penetration = 0;
    if (!node || !node->dof || (node->dof->kindId != 124 && node->dof->kindId != 139))
        return 0;
    const double length = mlLineNodeLength(node);
    double p[3], axisModel[3];
    if (!colliderGeometry(d, node, p, axisModel))
        return 0;
    double P[3], axis[3];
    toWorld(P, d, p, true);
    toWorld(axis, d, axisModel, false);
    double moved = 0;
    // The first call has no earlier start to compare with, so it counts as not having moved.
    if (v->started) {
        const double step[3] = {P[0] - v->prevStart[0], P[1] - v->prevStart[1], P[2] - v->prevStart[2]};
        moved = len3(step);
    }
    std::memcpy(v->prevStart, P, sizeof P);
    v->started = 1;
    double bump = 0;
    // The bump size and height are those stored in v by an earlier contact, because the surface
    // below is known only after the cast.
    vehGroundBump(&bump, P, v->bumpSize, v->bumpHeight);
    double P0[3], P1[3];
    for (int i = 0; i < 3; ++i) {
        // The start moves back by the bump while the end stays put: with length 2 and bump 0.1 the
        // segment runs from -0.1 to 2, which is 2.1 long. A bump therefore deepens the contact.
        P0[i] = P[i] - bump * axis[i];
        P1[i] = P0[i] + (length + bump) * axis[i];
    }
    Vec3f a, b;
    worldToRender(&a, Vec3d{P0[0], P0[1], P0[2]});
    worldToRender(&b, Vec3d{P1[0], P1[1], P1[2]});
    const float ra[3] = {a.x, a.y, a.z}, rb[3] = {b.x, b.y, b.z};
    const std::vector<LineHit> hits = collectHits(d, ra, rb, dt);
    if (hits.empty())
        return 0;
    const bool sea = typeOf(d) == VEH_TYPE_SEA;
    v->rollingFactor = rollingOf(hits[0], sea);
    const LineHit* use = nullptr;
    for (const LineHit& h : hits) {
        if (sea) {
            v->rollingFactor = rollingOf(h, true);
            // The marker 1 means water, so a boat passes through it to the first solid thing
            // behind, such as the bottom.
            if (v->rollingFactor == 1.0f)
                continue; // a boat floats on water
        }
        if (h.weight >= 0.5f) {
            use = &h;
            break;
        }
    }
    v->spare[0] = v->spare[1] = 0;
    if (!use)
        return 0;
    if (!use->object) {
        dbgMessage(128, 1, "mlCheckSpecificObjectForLineCollision1: Null collide object!");
        return 0;
    }
    if (sea) {
        v->bumpSize = 0.1f, v->bumpHeight = 0, v->slidingFriction = 0.2f;
    } else if (const GroundType* row = rowOf(*use)) {
        v->bumpSize = row->bumpSize, v->bumpHeight = row->bumpHeight, v->slidingFriction = row->slidingFriction;
    }
    if (v->fullFriction)
        v->slidingFriction = 1.0f;
    // The share of the segment beyond the hit: a hit at 0.75 leaves 0.25.
    double W = 1.0 - use->fraction;
    if (W < 0)
        return 0;
    // A shallow hit after a large move is made shallower still: with 0.5 moved, dt 0.01 and W
    // 0.002, the product is 0.005 and W becomes 0.0008.
    if (moved * dt > W)
        W = W * W / (moved * dt);
    double n[3];
    faceNormal(n, *use, axis);
    // Depth into the surface along its normal.
    const double depth = -dot3(n, axis) * W * (length + bump);
    v->penetration = depth;

    // The contact point's velocity: the body's plus the point's turn over a millisecond.
    const double r[3] = {p[0] - d->centreOfGravity[0], p[1] - d->centreOfGravity[1], p[2] - d->centreOfGravity[2]};
    const double* w = d->state.angularVelocity;
    double turn[3];
    const double wm[3] = {w[0] * 0.001, w[1] * 0.001, w[2] * 0.001};
    cross3(turn, wm, r);
    double tw[3];
    const double local[3] = {turn[0] * 1000, turn[1] * 1000, turn[2] * 1000};
    toWorld(tw, d, local, false);
    double cv[3];
    for (int i = 0; i < 3; ++i)
        cv[i] = tw[i] + d->worldState.velocity[i];
    // Only speed into the surface counts. A speed of 40 at 30 degrees to the ground closes at 20
    // and is no crash, while 35 straight down is. The contact force is worked out all the same.
    if (-dot3(n, cv) > kCrashSpeed)
        crash(d);
    std::memcpy(v->hitNormal, n, sizeof n);

    // The rotational response: the normal in the body frame against the lever, scaled by inertia.
    Vec3d nb;
    matRotatePointd(&nb, Vec3d{n[0], n[1], n[2]}, &d->worldToBody[0][0]);
    const double nbv[3] = {nb.x, nb.y, nb.z};
    const double R = len3(r);
    double k = 0;
    if (R > 0) {
        double c[3];
        cross3(c, nbv, r);
        c[0] = c[0] / R * d->inertia[1];
        c[1] = c[1] / R * d->inertia[0];
        c[2] = c[2] / R * d->inertia[2];
        k = len3(c);
    }
    // At the centre of gravity or without a lever the turn takes nothing: only the linear term.
    const double rotational = R > 0 && k > 0 ? R / k : 0.0;
    const double M = d->totalMass;
    // The steps below divide by the mass, so a mass that isn't positive yields no force.
    if (!(M > 0))
        return 0;
    double u = dot3(n, d->worldState.velocity); // negative while approaching
    // The contact is stepped a hundred times within dt, and stops early once the depth turns
    // negative. The sum is still divided by 100 afterwards, so a contact lasting 40 steps yields
    // its force averaged over the whole tick.
    const double h = dt / 100;
    double F = 0, s = depth;
    for (int step = 0; step < 100 && s >= 0; ++step) {
        double f = -10 * M * u;
        const double u2 = u + f * h / M + f * h * rotational;
        // The damper may stop the motion but not reverse it. If u would go from -1 to 0.5, the
        // force is scaled by 1 / 1.5 and u ends at 0.
        if ((u > 0 && u2 < 0) || (u < 0 && u2 > 0))
            f *= -u / (u2 - u);
        // When the damper alone exceeds one and a half times the weight, a fixed 1.5 weights is
        // added in place of the spring. Otherwise the spring adds 10 weights per unit of depth, so
        // it carries the vehicle's weight at a depth of 0.1.
        if (f > 1.5 * 9.8 * M)
            f += 1.5 * 9.8 * M;
        else
            f += 10 * 9.8 * M * s;
        F += f;
        u += f * h / M + f * h * rotational;
        s -= u * h;
    }
    v->spare[0] = v->spare[1] = 0;
    for (int i = 0; i < 3; ++i) {
        v->contactVelocity[i] = float(cv[i]);
        contact[i] = p[i];
        // F is positive out of the surface.
        force[i] = n[i] * F / 100;
    }
    // For vehicles other than boats and aircraft, a rolling factor of 199 cancels the contact. The
    // narrow band allows for float rounding.
    if (!sea && typeOf(d) != VEH_TYPE_AIR && v->rollingFactor > 198.999f && v->rollingFactor < 199.001f)
        force[0] = force[1] = force[2] = contact[0] = contact[1] = contact[2] = 0;
    return 0;
}

void frictionPass(const double A[3], const double B[3], LineColliderValues* v, double force[3])
{
    const double c[3] = {v->contactForce[0], v->contactForce[1], v->contactForce[2]};
    std::memcpy(force, c, sizeof c);
    double f[3];
    // This collider's part of A - B, in proportion to its part of B on that axis: 200 out of 800
    // with a difference of 100 gives 25. An axis where B is zero gets nothing.
    for (int i = 0; i < 3; ++i)
        f[i] = B[i] != 0 ? c[i] / B[i] * (A[i] - B[i]) : 0.0;
    std::memcpy(v->forceShare, f, sizeof f);
    double cf[3], g[3];
    cross3(cf, c, f);
    // The double cross product leaves the part of f at right angles to the contact force; g then
    // becomes the unit direction opposing it.
    cross3(g, cf, c);
    const double gl = len3(g);
    for (double& x : g)
        x = gl > kTiny ? -x / gl : 0.0;
    const double N = len3(c);
    // Static friction cancels the sideways part up to 0.7 of the contact force: with a force of
    // 1000, a pull of 300 is met in full and one of 900 by 700.
    const double S = std::clamp(dot3(f, g), -kStaticShare * N, kStaticShare * N);
    const double staticForce[3] = {-g[0] * S, -g[1] * S, -g[2] * S};
    const double cv[3] = {v->contactVelocity[0], v->contactVelocity[1], v->contactVelocity[2]};
    double t[3];
    // Taking away the part along the contact force leaves the sliding velocity; a zero force takes
    // nothing away.
    const double along = N > 0 ? dot3(cv, c) / (N * N) : 0.0;
    for (int i = 0; i < 3; ++i)
        t[i] = cv[i] - along * c[i];
    const double tl = len3(t);
    // Too slow to have a direction: the contact force copied at the start stands as the result.
    if (!(tl > kTiny))
        return;
    for (double& x : t)
        x /= tl;
    const double e = dot3(cv, t);
    for (int i = 0; i < 3; ++i)
        v->contactVelocity[i] = float(t[i] * e);
    const double sliding = e > 0 ? -v->slidingFriction * N : v->slidingFriction * N;
    // At a sliding speed of 0.05 the friction is a quarter sliding and three quarters static; from
    // 0.2 on it is all sliding.
    const double blend = std::min(1.0, std::fabs(e) / kBlendSpeed);
    for (int i = 0; i < 3; ++i)
        force[i] = c[i] + blend * sliding * t[i] + (1 - blend) * staticForce[i];
}

} // namespace

double mlLineNodeLength(const OBJECT* node)
{
    const DOF_PARAMS* p = node && node->dof ? node->dof->params : nullptr;
    if (!p)
        return 1.0;
    const double d[3] = {double(p->xAxisPoint[0]) - p->origin[0], double(p->xAxisPoint[1]) - p->origin[1],
                         double(p->xAxisPoint[2]) - p->origin[2]};
    const double l = len3(d);
    // Falls back to 1 when the two points coincide, as it does without parameters, so a segment
    // never has zero length.
    return l > 0 ? l : 1.0;
}

int mlCheckSpecificObjectForLineCollision1(VehicleModelData* d, OBJECT* node, double force[3], double contact[3],
                                           const double A[3], const double B[3], LineColliderValues* v, int pass,
                                           double dt)
{
    // The outputs are cleared ahead of every check, so an early return reads as no force. The
    // second pass fills the force alone and needs both A and B.
    if (force)
        force[0] = force[1] = force[2] = 0;
    if (contact)
        contact[0] = contact[1] = contact[2] = 0;
    if (!d || !v || !force || !contact)
        return 0;
    if (pass == 0)
        return contactPass(d, node, force, contact, v, dt);
    if (A && B)
        frictionPass(A, B, v, force);
    return 0;
}

int mlCheckObjectCollisions(VehicleModelData* d, int index, const double A[3], double B[3], int pass, double dt)
{
    const VehicleObjectData* o = d && d->vehicle ? d->vehicle->objectData : nullptr;
    if (!o || index < 0 || index >= int(o->lineColliderCount) || index >= ML_LINE_COLLIDERS || !o->lineColliderPoints)
        return 0;
    LineColliderValues& v = d->fm.mount.colliders[index];
    double f[3], c[3];
    mlCheckSpecificObjectForLineCollision1(d, o->lineColliderPoints[index].node, f, c, A, B, &v, pass, dt);
    // The friction pass reads this stored force as its input and then replaces it with its own
    // result, so pass 0 has to run again before the next friction pass.
    for (int i = 0; i < 3; ++i)
        v.contactForce[i] = float(f[i]);
    if (pass == 0) {
        for (int i = 0; i < 3; ++i) {
            // Kept relative to the centre of gravity, as the lever for the force applied in the
            // friction pass. Pass 0 applies nothing to the body; it only adds to B.
            v.contactPoint[i] = float(c[i] - d->centreOfGravity[i]);
            if (B)
                B[i] += f[i];
        }
        return 0;
    }
    const double* w = d->worldState.velocity;
    // The limit is a squared speed, so aircraft faster than 10 do get a force from water. Slower
    // ones and land vehicles get none, and boats are not affected by this test.
    const bool fastAir = typeOf(d) == VEH_TYPE_AIR && dot3(w, w) > 100;
    const bool water = std::fabs(v.rollingFactor - ML_WATER_ROLLING) <= 0.001f;
    if (typeOf(d) != VEH_TYPE_SEA && !fastAir && water)
        return 0;
    const double r[3] = {v.contactPoint[0], v.contactPoint[1], v.contactPoint[2]};
    mlAddWorldForceAtPoint(d, r, f);
    return 0;
}

void mlCheckLineColliders(VehicleModelData* d, const double A[3], double B[3], int pass)
{
    const VehicleObjectData* o = d && d->vehicle ? d->vehicle->objectData : nullptr;
    if (!o)
        return;
    // Pass 0 must cover all colliders before the friction pass starts, because friction shares out
    // the difference by each one's part of the finished sum in B.
    for (int i = 0; i < int(o->lineColliderCount) && i < ML_LINE_COLLIDERS; ++i)
        mlCheckObjectCollisions(d, i, A, B, pass, ML_TICK_MS / 1000.0);
}
