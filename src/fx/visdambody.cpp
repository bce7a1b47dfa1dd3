// Loose parts and hulks as flying bodies: making, launching, following, the contact test and
// expiry. The vehicle's bodies form a list from VehicleVisualState::damageBodies, newest first.
#include "fx/visdambody.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "core/rand.h"
#include "core/world.h"
#include "fx/fxeffect.h"
#include "fx/visdam.h"
#include "fx/visdam_local.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "sound/sndslot.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/dof.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

using namespace visdam;

namespace {

constexpr double kQuietGround = 3;  // m/s: slower contacts make no impact
constexpr double kQuietWater = 1;   // m/s: slower bodies float
constexpr double kHardImpact = 10;  // m/s: raises shock dust
constexpr double kNewPoint = 0.33;  // m between impact effects
constexpr int32_t kSoundGap = 200;  // ms between impact sounds
constexpr double kStill = 0.05;     // m/s and rad/s: below both the body lies still
constexpr int32_t kRestAfter = 500; // ms still before it counts as at rest
// The shared contact softness (ERP 0.2, CFM 0.0008 at 12.5 ms steps) holds the lightest part,
// 100 kg, some 5 cm deep; a heavier body gets contacts stiffer in proportion to its mass, so a
// 500 kg hulk lies on the ground, not a quarter of a metre into it.
constexpr double kSoftMass = 100;

double rnd() { return double(persRandomUnit()); }

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// v normalised; false (v unchanged) when its squared length is at most 0.001.
bool normalise(double v[3])
{
    // The limit of 0.001 is on the squared length, so a vector shorter than about 0.032 is
    // refused: length 0.03 gives 0.0009 and fails, 0.04 gives 0.0016 and passes. Callers put a
    // fixed direction in its place on false.
    const double l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l2 <= 0.001)
        return false;
    const double l = std::sqrt(l2);
    for (int i = 0; i < 3; ++i)
        v[i] /= l;
    return true;
}

void cross(const double a[3], const double b[3], double out[3])
{
    // The result is built apart and copied last, so out may be the same array as a or b.
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}

// ODE rotation (rows of four) times v.
void rotateOde(const dReal* R, const double v[3], double out[3])
{
    // ODE keeps a rotation as three rows of four numbers with the fourth unused, hence the step of
    // 4 from row to row.
    for (int i = 0; i < 3; ++i)
        out[i] = R[i * 4] * v[0] + R[i * 4 + 1] * v[1] + R[i * 4 + 2] * v[2];
}

// Starts an effect that stands at a world point and is tied to no node, so it stays where the
// impact was while the body moves on. Null when the effect can't be made.
TransformEffect* effectAt(const char* name, const double world[3], const Vec3f& direction)
{
    TransformEffect* g = fxSpawnEffect(name, direction, 0, nullptr);
    if (!g)
        return nullptr;
    fxSetEffectState(g, 1);
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, world[0], world[1], world[2], 1};
    fxSetEffectPosition(g, m);
    return g;
}

// Starts an effect on the body's node for lifetime ms. Unlike effectAt it gets no position of its
// own, since the node carries it.
TransformEffect* effectOn(OBJECT* node, const char* name, int32_t lifetime, const Vec3f& direction = Vec3f{0, 0, 1})
{
    TransformEffect* g = fxSpawnEffect(name, direction, lifetime, node);
    if (g)
        fxSetEffectState(g, 1);
    return g;
}

void soundAt(const char* name, const double world[3])
{
    // The sound is fire and forget: the slot id isn't kept, so nothing here can stop it later.
    // Without a free slot the impact is simply silent.
    const int id = sndSlotAlloc();
    if (id < 0)
        return;
    sndSlotSetName(id, name);
    sndSlotInitPitch(id, 1);
    sndSlotInitVolume(id, 1);
    sndSlotSetPriority(id, 1);
    sndSlotSetKind(id, SND_KIND_ONCE);
    sndSlotSetMode(id, SND_MODE_WORLD);
    sndSlotSetPosition(id, world[0], world[1], world[2]);
    sndSlotInitMinDistance(id, 10);
    sndSlotInitMaxDistance(id, 100);
    sndSlotStart(id);
}

bool isAircraft(const Vehicle* v) { return category(v) == VEH_TYPE_AIR; }

// The placed position: where the vehicle is drawn.
const double* placed(const Vehicle* v) { return v->position; }

// Takes a body out of its vehicle's list. The head pointer moves on only when the body is the
// head, and both links are cleared. The destructor doesn't do this, so it must come before every
// delete, or the list would keep a dangling pointer.
void unlink(VisualDamageBody* b)
{
    Vehicle* v = b->vehicle;
    if (b->previous)
        b->previous->next = b->next;
    else if (v && v->vis.damageBodies == b)
        v->vis.damageBodies = b->next;
    if (b->next)
        b->next->previous = b->previous;
    b->next = b->previous = nullptr;
}

// Every node of the walk: the node, its child trees and chains, and its following siblings.
template <class F> void walkNodes(OBJECT* node, std::set<OBJECT*>& seen, F&& f)
{
    // The set is shared by the whole walk: a node met a second time ends that sibling run, so a
    // looped or shared link can neither hang the walk nor have a node's vertices shifted twice.
    for (OBJECT* n = node; n && seen.insert(n).second; n = n->sibling) {
        f(n);
        walkNodes(n->child, seen, f);
        walkNodes(n->chain, seen, f);
    }
}

// The bottom of the body's geoms (world frame) and the middle of their box across.
bool lowestPoint(const physicsBody& b, double out[3])
{
    const physicsObjectCollider* c = b.collider();
    if (!c)
        return false;
    // The box starts inside out, so the first geom sets both ends. If no geom counts, the
    // infinities remain and the finite test below returns false.
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const auto& e : c->geoms) {
        if (!e.geom)
            continue;
        dReal box[6];
        dGeomGetAABB(e.geom, box);
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], double(box[2 * i]));
            hi[i] = std::max(hi[i], double(box[2 * i + 1]));
        }
    }
    if (!std::isfinite(lo[2]) || !std::isfinite(hi[2]))
        return false;
    const double local[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, lo[2]};
    physToWorldPosition(out, local);
    return true;
}

int vehicleIndex(const Vehicle* v) { return v ? int(v->vehicleId) : -1; }

} // namespace

// ---------------------------------------------------------------- the base body

VisualDamageBody::VisualDamageBody(Vehicle* v, OBJECT* n) : physicsBody(kCategory, kCollide), node(n), vehicle(v)
{
    // A new body goes to the head of the vehicle's list, before it has a mass, a place or a name.
    // The list owns it from here on. The expiry set now may be replaced when the body meets water.
    expiry = now() + kLifetime;
    if (v) {
        next = v->vis.damageBodies;
        if (next)
            next->previous = this;
        v->vis.damageBodies = this;
    }
}

// Leaves only the physics registry; the vehicle's list must have been left already through unlink.
VisualDamageBody::~VisualDamageBody() { physForgetObject(this); }

// Called once launch is done. It also sets launchTime, from which the later log lines count the
// body's age.
void VisualDamageBody::logLaunch()
{
    launchTime = now();
    double p[3], v[3], low[3] = {0, 0, 0};
    getWorldPosition(p);
    getLinearVel(v);
    lowestPoint(*this, low);
    dbgPrintf("Damage body %s of vehicle index %d launched at (%.2f, %.2f, %.2f), %.2f m/s, %d geoms, its bottom at %.2f",
              part, vehicleIndex(vehicle), p[0], p[1], p[2], length3(v), collider() ? int(collider()->geoms.size()) : 0,
              low[2]);
}

// Logs once where the body came to lie. Runs each frame after follow and changes nothing in the
// motion.
void VisualDamageBody::watchRest()
{
    if (saidRest || !body())
        return;
    double v[3], w[3];
    getLinearVel(v);
    getAngularVel(w);
    const int32_t t = now();
    // A body that has touched nothing may be slow for a moment at the top of its flight, so it
    // doesn't count as still. Any faster frame starts the 500 ms over; a stillSince of 0 means not
    // still.
    if (touched == 0 || length3(v) >= kStill || length3(w) >= kStill) {
        stillSince = 0;
        return;
    }
    if (stillSince == 0)
        stillSince = t;
    if (t - stillSince < kRestAfter)
        return;
    // Set before the lowest point is looked up, so a body without geoms isn't tried again on every
    // frame.
    saidRest = true;
    double low[3];
    if (!lowestPoint(*this, low))
        return;
    dbgPrintf("Damage body %s of vehicle index %d at rest: lowest point (%.2f, %.2f, %.2f), ground %.2f, touched 0x%x, "
              "%d ms after its launch, %d ms before its end",
              part, vehicleIndex(vehicle), low[0], low[1], low[2], physGroundUnder(low[0], low[1], low[2] + 20),
              unsigned(touched), int(stillSince - launchTime), int(expiry - t));
}

void VisualDamageBody::logGone()
{
    double p[3] = {0, 0, 0};
    if (body())
        getWorldPosition(p);
    dbgPrintf("Damage body %s of vehicle index %d ends at (%.2f, %.2f, %.2f), %d ms after its launch", part,
              vehicleIndex(vehicle), p[0], p[1], p[2], int(now() - launchTime));
}

// The own vehicle's velocity comes from its simulation, any other's from the vehicle record. The
// launch code reads it here so that both kinds of vehicle work alike.
void VisualDamageBody::vehicleVelocity(double out[3]) const
{
    const double* s = isOwn(vehicle) ? vehicle->modelData->state.velocity : vehicle->velocity;
    std::memcpy(out, s, 3 * sizeof(double));
}

// Remembers the trail and asks for smoke on landing, whatever launch set before. acceptContact
// later swaps this trail for hulk smoke. If the effect can't be made, both fields stay as they
// were.
void VisualDamageBody::startTrail(const char* name, int32_t lifetime)
{
    if (TransformEffect* g = effectOn(node, name, lifetime)) {
        trail = g;
        smokeOnLanding = 1;
    }
}

// Puts the body at the vehicle's pose plus the part's pivot. The rotation must be set first,
// because the pivot is turned by the body's own rotation: upright, a pivot of (0, 0, 2) puts the
// part 2 m above the vehicle's position. The ground correction acts on the vehicle's position,
// before the pivot is added.
void VisualDamageBody::place(const double* position, const double matrix[16])
{
    setRotationMatrix(matrix);
    double p[3] = {position[0], position[1], position[2]};
    groundSnap(p);
    double off[3];
    rotateOde(dBodyGetRotation(body()), pivot, off);
    for (int i = 0; i < 3; ++i)
        p[i] += off[i];
    setPositionTracked(p);
}

namespace {
// What the mass box is measured on: the part's first child (its mesh); null (a sphere) when that
// has no extent, as a box of no size has no valid inertia.
OBJECT* shapeOf(OBJECT* node)
{
    OBJECT* shape = node && node->child ? node->child : node;
    if (!shape)
        return nullptr;
    float mn[3], mx[3];
    physBoundsOfChain(shape, mn, mx);
    // Written as a negated test so that an extent that is not a number also falls back to the
    // sphere. One flat side is enough: a plate of 2 by 3 by 0 gives null.
    for (int i = 0; i < 3; ++i)
        if (!(mx[i] - mn[i] > 0.001f))
            return nullptr;
    return shape;
}

// The vehicle's pose matrix: the simulation's for the own vehicle, else the drawn one.
void poseMatrix(const Vehicle* v, double m[16])
{
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, identity, sizeof identity);
    if (isOwn(v)) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r * 4 + c] = v->modelData->state.rotation[r][c];
    } else if (OBJECT* r = root(v)) {
        // The drawn matrix stands in the render frame (z down): mirrored in z it is the world's,
        // as the simulation's is. Taken straight, only a heading turn would come out right.
        for (int i = 0; i < 16; ++i)
            m[i] = r->matrix[i];
        // Mirroring z on both sides of a rotation flips just the four terms that mix z with x or
        // y; the z-z term changes sign twice and stays.
        m[2] = -m[2], m[6] = -m[6], m[8] = -m[8], m[9] = -m[9];
    }
    // A model not placed yet has no rotation: the body starts upright.
    double sum = 0;
    // Sums the nine rotation terms alone, so the translation and the corner 1 can't hide an empty
    // rotation.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        sum += std::fabs(m[i]);
    if (!(sum > 0.001))
        std::memcpy(m, identity, sizeof identity);
}
} // namespace

// Builds the body in a fixed order: recentre finds the pivot and moves the mesh, the mass is
// measured on the moved mesh, then come the pose, the geoms, the registration and the start
// velocity. startMotion is last because it reads the placed position and is where the kinds
// differ.
void VisualDamageBody::launch(const VehicleStateDef* def, const VehicleMassEntry* mass, int fatal)
{
    smokeOnLanding = fatal == 1;
    recentre(node ? node->child : nullptr);
    setMaxContacts(10);
    const double* u = mass->unitInertia[0];
    // The mass is at least 100 kg, so an entry of 40 becomes 100. That keeps kSoftMass the
    // lightest mass the contact softness has to serve.
    setMass(std::max(100.0, mass->massValue), mass->centreOfMass, mass->unitInertia[0][0], mass->unitInertia[1][1],
            mass->unitInertia[2][2], u[1], u[2], mass->unitInertia[1][2], shapeOf(node));
    double m[16];
    poseMatrix(vehicle, m);
    // The model's z points down and the world's up. The sign changes only after recentre has used
    // the pivot on the model's vertices and before place adds it in the world: (1, 0, -2) becomes
    // (1, 0, 2).
    pivot[2] = -pivot[2];
    place(isOwn(vehicle) ? vehicle->modelData->state.position : placed(vehicle), m);
    // An ODE body's origin is its centre of mass, so the geoms are moved back by the centre offset
    // to stay in line with the mesh.
    const double geomOffset[3] = {-centreOffset[0], -centreOffset[1], -centreOffset[2]};
    addObjectGeoms(node, geomOffset);
    physRegisterObject(this);
    startMotion(def, fatal);
}

// Moves the part's meshes so that their pivot lies at the node's origin, about which the body
// turns them. The first non-zero pivot of the walk serves for all nodes, so the part's pieces keep
// their places relative to each other.
void VisualDamageBody::recentre(OBJECT* first)
{
    std::set<OBJECT*> seen;
    walkNodes(first, seen, [&](OBJECT* n) {
        if (pivot[0] == 0 && pivot[1] == 0 && pivot[2] == 0 && (n->pivot[0] != 0 || n->pivot[1] != 0 || n->pivot[2] != 0))
            for (int i = 0; i < 3; ++i)
                pivot[i] = n->pivot[i];
        // The nodes' own translations are cleared, since from now on the body alone says where the
        // part is.
        n->matrix[12] = n->matrix[13] = n->matrix[14] = 0;
        for (float& t : n->localTranslation)
            t = 0;
        // A vehicle's node shares its pool model's base array with every other vehicle of the
        // type: only its own copy moves.
        ObStrided own{};
        if (n->flags2 & OBJECT2_SHAREDVERTS)
            obGetWritableVertices(n, &own);
        OB_VERTEX* base = (n->flags2 & OBJECT2_SHAREDVERTS) ? nullptr : n->baseVertices;
        // When the drawn vertices are the base array itself the second entry is null, or the same
        // vertices would be shifted twice.
        for (OB_VERTEX* list : {base, n->vertices == n->baseVertices ? nullptr : n->vertices})
            if (list)
                for (int k = 0; k < n->vertexCount; ++k)
                    for (int i = 0; i < 3; ++i)
                        list[k].pos[i] -= float(pivot[i]);
    });
}

// The point from which startMotion takes the direction of the throw; the turret gives another one.
void VisualDamageBody::startPoint(double out[3]) { getWorldPosition(out); }

void VisualDamageBody::startMotion(const VehicleStateDef* def, int fatal)
{
    double v[3];
    vehicleVelocity(v);
    double p[3];
    startPoint(p);
    // The throw is the larger of the part's launch speed and, when fatal, 0.7 of the vehicle's
    // speed, capped at 10 plus up to 5 m/s. A launch speed of 4 on a fatal hit at 20 m/s gives 14,
    // cut to 12.5 by a draw of 0.5. It must be worked out before the next step clears the
    // velocity.
    const double speed = std::min(10 + 5 * rnd(), std::max(def ? def->launchSpeed : 0.0, fatal ? 0.7 * length3(v) : 0.0));
    // Parts of a destroyed ground vehicle don't inherit its motion, which then counts only through
    // the speed above. Aircraft parts keep it in full.
    if (fatal && !isAircraft(vehicle))
        v[0] = v[1] = v[2] = 0;
    const double* at = placed(vehicle);
    double d[3] = {p[0] - at[0], p[1] - at[1], p[2] - at[2]};
    double e;
    // A part that starts practically at the vehicle's position has no direction away from it and
    // is thrown straight up.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= 0.001) {
        d[0] = d[1] = 0, d[2] = 1;
        e = std::max(1.0, speed);
    } else {
        // Parts are thrown outward and never downward, and the flatter the direction, the weaker
        // the throw: with d (0.6, 0, 0.8) and a speed of 5 the strength is 4.
        d[2] = std::fabs(d[2]);
        normalise(d);
        e = std::max(1.0, speed) * d[2];
    }
    double r[3] = {2 * rnd() - 1, 2 * rnd() - 1, 2 * rnd() - 1};
    if (!normalise(r))
        r[0] = r[1] = 0, r[2] = 1;
    // The sideways share is at most half the strength. As rd is at right angles to d, it bends the
    // path without changing the speed along d.
    const double h = rnd() * e * 0.5;
    double rd[3];
    cross(r, d, rd);
    const double up[3] = {e * d[0] + h * rd[0], e * d[1] + h * rd[1], e * d[2] + h * rd[2]};
    double axis[3];
    // The spin axis is at right angles to both the direction and the bent throw, so the part
    // tumbles along its path. With almost no sideways share the two are parallel, the product
    // vanishes and the z axis is used.
    cross(d, up, axis);
    if (!normalise(axis))
        axis[0] = axis[1] = 0, axis[2] = 1;
    const double turn = 2 * rnd() * 3.14;
    const double spin[3] = {axis[0] * turn, axis[1] * turn, axis[2] * turn};
    const double lin[3] = {v[0] + up[0], v[1] + up[1], v[2] + up[2]};
    setLinearVel(lin);
    setAngularVel(spin);
}

// Carries the body's pose over to the drawn node. The position is taken relative to the world
// origin handed in by visdamUpdateBodies, with z mirrored for the render frame.
void VisualDamageBody::follow(const double origin[3])
{
    if (!node || !node->child)
        return;
    double p[3];
    getWorldPosition(p);
    const float at[3] = {float(p[0] - origin[0]), float(p[1] - origin[1]), float(-(p[2] - origin[2]))};
    // The body's rotation as angles (order 21) with the first two negated, placed as the node's
    // transform, is the rotation with z mirrored: taken straight, without the angles' trigonometry.
    float m[16];
    getRotationMatrix(m);
    m[2] = -m[2], m[6] = -m[6], m[8] = -m[8], m[9] = -m[9];
    m[12] = at[0], m[13] = at[1], m[14] = at[2];
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The chain matrix is reset so that nothing of the part's former place on the vehicle is added
    // to the body's pose.
    std::memcpy(node->chainMatrix, identity, sizeof identity);
    obtreeUpdateMatrices(node, m, identity, m, 0);
    // Aircraft parts flutter in free flight: at 10 m/s or more they get a sideways push of up to 5
    // m/s on x and y, then none for 100 to 300 ms. The first contact of any kind ends this.
    if (isAircraft(vehicle) && touched == 0 && now() >= nextNudge) {
        double v[3];
        getLinearVel(v);
        if (length3(v) >= 10) {
            v[0] += 10 * rnd() - 5;
            v[1] += 10 * rnd() - 5;
            setLinearVel(v);
            nextNudge = now() + 100 + int32_t(200 * rnd());
        }
    }
}

// Dust rises at the first touch only. This works because acceptContact adds the new contact's
// categories to touched after calling here.
void VisualDamageBody::impactEffect(const double point[3])
{
    if (touched == 0)
        effectAt("shockdust", point, Vec3f{0, 0, 1});
}

// Keeps parts of other players' or computer aircraft from starting below the surface, as their
// drawn position may already be past it. The own vehicle and ground vehicles are left as they are.
void VisualDamageBody::groundSnap(double position[3])
{
    if (!isAircraft(vehicle) || isOwn(vehicle))
        return;
    double dir[3];
    vehicleVelocity(dir);
    if (!normalise(dir))
        dir[0] = dir[1] = 0, dir[2] = -1;
    // The ray starts 100 m back along the flight path and ends at the position. A hit moves the
    // start to 3 m before the surface: at a depth of 90 the part starts 87 m along the ray, 13 m
    // short of the given position. Without a velocity the ray runs straight down from 100 m above.
    double start[3] = {position[0] - 100 * dir[0], position[1] - 100 * dir[1], position[2] - 100 * dir[2]};
    double local[3];
    physToLocalPosition(local, start);
    const float t = physRayDepth(PHYS_CAT_GROUND | PHYS_CAT_WATER, 100, local, dir, true);
    if (t > 0)
        for (int i = 0; i < 3; ++i)
            position[i] = start[i] + (double(t) - 3) * dir[i];
}

// Decides for one contact whether ODE may use it, and makes the effects, sounds and state changes
// of an impact on the way. False lets the body pass through at that point.
bool VisualDamageBody::acceptContact(dContact& c)
{
    dBodyID b = body();
    if (!b || c.geom.depth <= 0.000001)
        return false;
    const dReal* centre = dBodyGetPosition(b);
    const dReal* n = c.geom.normal;
    double beyond = 0;
    // Measures how far the surface lies past the body's centre along the normal. With normal (0,
    // 0, 1) and the centre at 1 m, a contact at 0 with depth 0.2 gives -0.8 and stays; one at 0.9
    // with depth 0.3 gives 0.2 and is refused, as it would push from the wrong side of the centre.
    for (int i = 0; i < 3; ++i)
        beyond += (c.geom.pos[i] + n[i] * c.geom.depth - centre[i]) * n[i];
    if (beyond > 0)
        return false;
    dxGeom* other = (c.geom.g1 && dGeomGetBody(c.geom.g1) == b) ? c.geom.g2 : c.geom.g1;
    if (!other)
        other = c.geom.g2;
    const int32_t categories = other ? int32_t(dGeomGetCategoryBits(other)) : 0;
    double point[3];
    const double local[3] = {c.geom.pos[0], c.geom.pos[1], c.geom.pos[2]};
    physToWorldPosition(point, local);
    double v[3];
    getLinearVel(v);
    const double speed = length3(v);
    const double moved[3] = {point[0] - lastImpactPoint[0], point[1] - lastImpactPoint[1], point[2] - lastImpactPoint[2]};
    const double distance = length3(moved);
    const int32_t t = now();
    bool keep = true;
    bool impact = false;
    double at[3];
    getWorldPosition(at);
    if (categories & PHYS_CAT_WATER) {
        // A body faster than 1 m/s breaks through the surface, so its contact is refused; a slower
        // one keeps the contact and floats.
        if (speed > kQuietWater) {
            if (t - lastImpactTime > kSoundGap) {
                // Meeting the water replaces the remaining life with the water lifetime, counted
                // from this moment.
                expiry = t + kWaterLifetime;
                soundAt("sounds/grenadesplash.wav", at);
                dbgPrintf("Damage body %s of vehicle index %d meets water at (%.2f, %.2f, %.2f), %.2f m/s, "
                          "%d ms after its launch, its end %d ms on",
                          part, vehicleIndex(vehicle), point[0], point[1], point[2], speed, int(t - launchTime),
                          int(expiry - t));
            }
            if (distance > kNewPoint)
                effectAt("deadtroopersplash", point, Vec3f{0, 0, 1});
            keep = false;
            impact = true;
        }
    } else if (speed > kQuietGround) {
        if (distance > kNewPoint)
            effectAt("debrishit", point, Vec3f{float(n[0]), float(n[1]), float(-n[2])});
        if (t - lastImpactTime > kSoundGap)
            soundAt("sounds/macair394.wav", at);
        if (speed >= kHardImpact)
            impactEffect(point);
        impact = true;
    }
    if (impact) {
        // Time and point move on with every impact, even one without sound or effect. The gaps are
        // therefore measured from the last contact: impacts at 0, 150 and 300 ms sound once, and a
        // slide in steps below 0.33 m makes no new effects.
        lastImpactTime = t;
        std::memcpy(lastImpactPoint, point, sizeof point);
    }
    // Needs no minimum speed: the first contact that gets this far swaps the trail for smoke, and
    // the cleared pointer keeps it from happening again.
    if (smokeOnLanding && trail) {
        trail = nullptr; // left to run out by its own duration
        effectOn(node, "hulksmoke", 30000);
    }
    if (keep) {
        dMass m;
        dBodyGetMass(b, &m);
        // The softness belongs to this one contact, so scaling it leaves other bodies alone. A 500
        // kg body gets a fifth of it, 0.0008 becoming 0.00016.
        if (m.mass > kSoftMass)
            c.surface.soft_cfm *= kSoftMass / m.mass;
    }
    touched |= categories;
    touchedToo |= categories;
    return keep;
}

// ---------------------------------------------------------------- the kinds

void WheelDamageBody::startMotion(const VehicleStateDef* def, int fatal)
{
    // The base motion must come first, because the sparks below fly along the velocity it sets.
    VisualDamageBody::startMotion(def, fatal);
    if (fatal) {
        effectOn(node, "hulksmoke", 30000);
        return;
    }
    double v[3], p[3];
    getLinearVel(v);
    getWorldPosition(p);
    if (!normalise(v))
        v[0] = v[1] = 0, v[2] = 1;
    for (int k = 0; k < 3; ++k) {
        const Vec3f dir{float(v[0] + 0.2 * rnd() - 0.1), float(v[1] + 0.2 * rnd() - 0.1), float(v[2] + 0.2 * rnd() - 0.1)};
        effectAt("metalbullethit", p, dir);
    }
}

// The base startMotion calls this for its direction. The body's height is kept, but x and y are
// drawn anew within 1 m of the vehicle, so the turret goes up with a random lean.
void TurretDamageBody::startPoint(double out[3])
{
    getWorldPosition(out);
    const double* at = placed(vehicle);
    out[0] = at[0] + 2 * rnd() - 1;
    out[1] = at[1] + 2 * rnd() - 1;
}

void TurretDamageBody::startMotion(const VehicleStateDef* def, int fatal)
{
    VisualDamageBody::startMotion(def, fatal);
    startTrail("groundvisdamage", 30000);
}

void EngineDamageBody::startMotion(const VehicleStateDef* def, int fatal)
{
    VisualDamageBody::startMotion(def, fatal);
    startTrail("airvisdamage", 3000 + int32_t(4000 * rnd()));
}

// Doesn't use the base motion: wings and stabilisers aren't thrown upward but fly on with the
// aircraft, roll about the flight direction at up to 2 rad/s and drift outward.
void WingDamageBody::startMotion(const VehicleStateDef*, int fatal)
{
    double v[3];
    vehicleVelocity(v);
    double axis[3] = {v[0], v[1], v[2]};
    if (!(axis[0] != 0 || axis[1] != 0 || axis[2] != 0))
        axis[0] = 0, axis[1] = 1, axis[2] = 0;
    else {
        const double l = length3(axis);
        for (double& x : axis)
            x /= l;
    }
    const double turn = 4 * rnd() - 2;
    const double spin[3] = {axis[0] * turn, axis[1] * turn, axis[2] * turn};
    double p[3];
    getWorldPosition(p);
    const double* at = placed(vehicle);
    double o[3] = {p[0] - at[0], p[1] - at[1], p[2] - at[2]};
    const double ol = length3(o);
    for (double& x : o)
        x = ol > 0 ? x / ol : 0;
    const double a = 5 * rnd();
    double lin[3];
    // A wing, or any such part of a fatal hit, is slowed to 0.2 to 0.7 of the aircraft's speed,
    // trails smoke and drifts out at up to 12.5 m/s. At 100 m/s a draw of 0.4 leaves 40. Other
    // parts keep the full speed, with at most 5 m/s outward.
    if (fatal || wing) {
        startTrail("airvisdamage", 6000 + int32_t(8000 * rnd()));
        const double k = 0.2 + 0.5 * rnd();
        for (int i = 0; i < 3; ++i)
            lin[i] = v[i] * k + o[i] * a * 2.5;
    } else {
        for (int i = 0; i < 3; ++i)
            lin[i] = v[i] + o[i] * a;
    }
    setLinearVel(lin);
    setAngularVel(spin);
}

// The hulk has no mass entry, and both pointers may be null. Its pivot is zero and its mesh isn't
// recentred, because the whole vehicle turns about its own position.
void HulkDamageBody::launch(const VehicleStateDef* def, const VehicleMassEntry*, int fatal)
{
    pivot[0] = pivot[1] = pivot[2] = 0;
    setMaxContacts(10);
    const double centre[3] = {0, 0, 0};
    setMass(500, centre, 0, 0, 0, 0, 0, 0, shapeOf(node));
    double m[16];
    poseMatrix(vehicle, m);
    place(placed(vehicle), m);
    const double geomOffset[3] = {-centreOffset[0], -centreOffset[1], -centreOffset[2]};
    addObjectGeoms(node, geomOffset);
    physRegisterObject(this);
    startMotion(def, fatal);
}

void HulkDamageBody::startMotion(const VehicleStateDef*, int)
{
    double v[3];
    vehicleVelocity(v);
    if (isAircraft(vehicle)) {
        const double k = 0.2 + 0.3 * rnd();
        for (double& x : v)
            x *= k;
    }
    // The random spin and the hop of a standing vehicle happen offline only. Online the hulk
    // starts with just the velocity worked out above.
    if (!rnmainOnline) {
        if (v[0] == 0 && v[1] == 0 && v[2] == 0) {
            v[0] = 10 * rnd() - 5;
            v[1] = 10 * rnd() - 5;
            v[2] = 4 * rnd() + 1;
        }
        const double spin[3] = {4 * rnd() - 2, 4 * rnd() - 2, 4 * rnd() - 2};
        setAngularVel(spin);
    }
    setLinearVel(v);
}

// For the own vehicle the link also runs backwards: the hulk's position and angles are written to
// the simulation and the vehicle record, so the player's vehicle stays with its wreck.
void HulkDamageBody::follow(const double origin[3])
{
    VisualDamageBody::follow(origin);
    if (!isOwn(vehicle))
        return;
    double p[3];
    getWorldPosition(p);
    float a[3];
    getAngles(a);
    for (double* to : {vehicle->modelData->state.position, vehicle->position})
        std::memcpy(to, p, sizeof p);
    for (int i = 0; i < 3; ++i)
        vehicle->modelData->state.angles[i] = vehicle->motion.display.angles[i] = a[i];
}

// ---------------------------------------------------------------- the vehicle's list

void visdamCreateDamageBodies(Vehicle* v, OBJECT* node, const char* name, int fatal, int number)
{
    if (!v || !v->type || !node || !name || !physIsCreated())
        return;
    const int index = visdamFindPart(v, name);
    if (index < 0)
        return;
    const VehicleStateDef& def = v->type->states[index];
    char part[64];
    // A number other than 0 is appended, so "wheel" with 3 looks up "wheel_3". The length limit is
    // there because a name filling its array need not end in a zero.
    if (number != 0)
        std::snprintf(part, sizeof part, "%.*s_%d", int(sizeof def.partName), def.partName, number);
    else
        std::snprintf(part, sizeof part, "%.*s", int(sizeof def.partName), def.partName);
    const VehicleMassEntry* mass = vehTypeFindDamageBody(v->type, part);
    // Without a mass entry under exactly this name no body is made.
    if (!mass || !mass->name[0])
        return;
    VisualDamageBody* b;
    // The first match decides, so the order matters: a name holding both "wing" and "engine"
    // becomes a wing. A name that matches nothing gets the plain body.
    if (std::strstr(part, "wheel")) {
        b = new WheelDamageBody(v, node);
    } else if (std::strstr(part, "wing") || std::strstr(part, "stab")) {
        const bool wing = std::strstr(part, "wing") != nullptr;
        if (wing && isOwn(v))
            v->modelData->fireFlag = 1;
        b = new WingDamageBody(v, node, wing ? 1 : 0);
    } else if (std::strstr(part, "turret")) {
        if (isOwn(v))
            v->modelData->fireFlag = 1;
        b = new TurretDamageBody(v, node);
    } else if (std::strstr(part, "engine") || std::strstr(part, "mass_eng")) {
        b = new EngineDamageBody(v, node);
    } else {
        b = new VisualDamageBody(v, node);
    }
    std::snprintf(b->part, sizeof b->part, "%s", part);
    b->launch(&def, mass, fatal);
    b->logLaunch();
}

// The vehicle's list owns the returned body. It is deleted at its expiry or by visdamFreeBodies,
// so a caller must not delete it or hold the pointer beyond that.
HulkDamageBody* visdamMakeHulkBody(Vehicle* v, OBJECT* hulkNode)
{
    if (!v || !hulkNode || !physIsCreated())
        return nullptr;
    auto* b = new HulkDamageBody(v, hulkNode);
    std::snprintf(b->part, sizeof b->part, "hulk");
    b->launch(nullptr, nullptr, 1);
    b->logLaunch();
    return b;
}

VisualDamageBody* visdamFirstBody(const Vehicle* v) { return v ? v->vis.damageBodies : nullptr; }

int visdamBodyCount(const Vehicle* v)
{
    int n = 0;
    for (VisualDamageBody* b = visdamFirstBody(v); b; b = b->next)
        ++n;
    return n;
}

// Once a frame, moves every vehicle's live bodies and removes the expired ones. The world origin
// is read once, so all nodes of a frame are placed against the same one.
void visdamUpdateBodies()
{
    Vec3d o{};
    worldGetOrigin(&o);
    const double origin[3] = {o.x, o.y, o.z};
    const int32_t t = now();
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        for (VisualDamageBody* b = v->vis.damageBodies; b;) {
            VisualDamageBody* following = b->next; // b may go below
            if (t < b->expiry) {
                b->follow(origin);
                b->watchRest();
            } else {
                b->logGone();
                unlink(b);
                // The node belongs to the vehicle's model, not to the body, so it is hidden and
                // not freed.
                if (b->node)
                    obtreeHide(b->node);
                delete b;
            }
            b = following;
        }
}

void visdamFreeBodies(Vehicle* v)
{
    if (!v)
        return;
    // Each pass takes the head off, which moves the head on and ends the loop. The nodes aren't
    // hidden and nothing is logged, unlike at expiry.
    while (VisualDamageBody* b = v->vis.damageBodies) {
        unlink(b);
        delete b;
    }
}
