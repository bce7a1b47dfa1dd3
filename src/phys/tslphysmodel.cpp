/*
 * Turns a skeletal model into jointed rigid bodies, steps and draws them, and can leave a corpse
 * in their place. In each step, preStep gathers world and own-body contacts before the bones use
 * them; postStep then either stops the model or has follow copy the body poses into the skeleton.
 * The active body counts left by one step decide whether the next one stops the model. Expiry is
 * acted on from the draw path, where render calls checkExpiry first. A model must be loaded before
 * bones are added, and bodies must be in place before they are jointed, because anchors and axes
 * are read from their current poses.
 */
#include "phys/tslphysics.h"
#include "phys/phys_local.h"
#include "app/gmlp.h"
#include "app/pi.h"
#include "character/tslanim.h"
#include "character/tslmodel.h"
#include "character/tsltps.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/world.h"
#include "fx/fxeffect.h"
#include "ml/tslphysics.h"
#include "render/scn.h"
#include "skeletal/tsn.h"
#include "sound/sndslot.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trncd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include <ode/ode.h>

namespace {
// createJoint takes degrees while ODE takes radians: a stop of 90 becomes about 1.5708.
constexpr float kDegrees = 0.017453292f;
constexpr uint32_t kImpactCategories = 0x8EFA; // ground, tree, water, building, bridge, cultural, vehicles, hulk
// bonePosition returns a pointer to this one buffer, so each call overwrites the result of the one
// before; copy it to keep it.
double g_bonePosition[3];
// Negative means not found yet, and the lookup is repeated on each call until it succeeds.
int g_forest = -1;
std::vector<tslPhysicsSoundRecord> g_sounds;

// createWorldObject installs this hook together with the owner pointer, which is what makes the
// static cast valid. The destructor clears both, so an object still waiting for release draws
// nothing.
bool drawHook(OBJECT* object)
{
    if (auto* m = static_cast<tslPhysicsModel*>(object ? object->owner : nullptr))
        m->render();
    return true;
}

// True: the object is skipped in this pass.
bool cullRagdollObject(OBJECT* object)
{
    if (object->viewDepth >= 1000)
        return true;
    // Pass 4 has a tighter limit than the others: at depth 50 the object is skipped here but drawn
    // elsewhere, and from 1000 on it is skipped everywhere.
    return scnIsRenderPass(4) && object->viewDepth > 20;
}

// Multiplies a direction by the three rotation rows and leaves the translation out. Axis (0, 1, 0)
// comes back as elements 4 to 6 of the frame.
void rotateAxis(const double frame[16], const float* axis, double out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = axis[0] * frame[c] + axis[1] * frame[4 + c] + axis[2] * frame[8 + c];
}

} // namespace

// Casts a segment from top to 50 units below it and returns the world height of the chosen hit, or
// NaN when nothing is hit. The hit test works in render space, hence the conversion on the way in
// and out.
double physGroundUnder(double x, double y, double top)
{
    Vec3f a, b;
    worldToRender(&a, Vec3d{x, y, top});
    worldToRender(&b, Vec3d{x, y, top - 50});
    const float s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
    trncdSegmentHit hits[TRNCD_RESERVE + 4];
    int places = TRNCD_RESERVE + 4;
    const int n = trncdCollectGroundHits(hits, &places, s, e);
    // Water over ground is passed through; a water tile with no ground under it is its own bed.
    int found = -1;
    // Kind 1 is water. For hits of kinds 1, 1, 0 the first is kept, the second is passed over and
    // the third replaces it, which ends the loop. If all are water, the first stays.
    for (int i = 0; i < n && (found < 0 || hits[found].kind == 1); i++)
        if (found < 0 || hits[i].kind != 1)
            found = i;
    if (found < 0)
        return std::nan("");
    Vec3d w;
    renderToWorld(&w, Vec3f{hits[found].point[0], hits[found].point[1], hits[found].point[2]});
    return w.z;
}

int32_t tslPhysicsClock() { return int32_t(gmlpFrameTime); }


const std::vector<tslPhysicsSoundRecord>& tslPhysicsSounds() { return g_sounds; }
void tslPhysicsClearSounds() { g_sounds.clear(); }

int tslPhysicsPlaySound(const char* name, float minDistance, float maxDistance, const double p[3])
{
    const int id = sndSlotPlay(name, minDistance, maxDistance, 1, p[0], p[1], p[2]);
    // Dropping the oldest entry before adding keeps the record at 256 entries at most.
    if (g_sounds.size() >= 256)
        g_sounds.erase(g_sounds.begin());
    g_sounds.push_back({name, {p[0], p[1], p[2]}, id});
    return id;
}

void tslPhysicsEffectAt(const char* name, const double p[3])
{
    // A failed spawn is ignored: the caller gets no effect and no error.
    if (TransformEffect* fx = fxSpawnEffect(name, Vec3f{0, 0, 1}, 0, nullptr)) {
        fxSetEffectState(fx, 1);
        fxSetEffectFlags(fx, 1);
        float m[16];
        matIdentity4x4f(m);
        // Render height runs opposite to physics height, so a point at z 12 is placed at -12.
        m[12] = float(p[0]), m[13] = float(p[1]), m[14] = float(-p[2]);
        fxSetEffectPosition(fx, m);
    }
}

// ---------------------------------------------------------------- construction

tslPhysicsModel::tslPhysicsModel(int32_t lifetime)
{
    // The matrices have no initial value in the class, so they must be set before anything
    // multiplies by them.
    matIdentity4x4d(modelTransform);
    matIdentity4x4f(objectMatrix);
    // Called from a constructor, this reaches the init of this class and not an override in a
    // derived one.
    init(lifetime);
}

void tslPhysicsModel::init(int32_t lifetime)
{
    // The query is made once and kept, so init can be called again to reuse the model without
    // losing the space its bodies are in.
    if (!query) {
        query = new colliderQuery(nullptr, true);
        query->setMaxContacts(5);
        // With cleanup off, destroying the space does not destroy the geoms in it; they have to be
        // freed by their own owner.
        dSpaceSetCleanup(query->space(), 0);
    }
    const int32_t now = tslPhysicsClock();
    groundLeft = false;
    // Zero means no expiry. A lifetime of 30000 at clock 5000 gives 35000, while 0 or a negative
    // lifetime gives 0.
    expiry = lifetime <= 0 ? 0 : now + lifetime;
    everCategories = stepCategories = 0;
    startTime = lastContactTime = now;
}

// The order matters: joints go before the bodies they hold, and the query goes after the bones
// because its space is where their geoms collide.
tslPhysicsModel::~tslPhysicsModel()
{
    physForgetObject(this);
    unlink(); // the partner must not keep a pointer to a deleted model
    for (dJointID j : joints)
        dJointDestroy(j);
    joints.clear();
    for (tslPhysicsBone* b : bodies) {
        b->contactOwner = nullptr;
        b->setDisabled(true);
        delete b;
    }
    for (tslStaticBone* s : staticBones)
        delete s;
    // The inherited member set holds the same pointers as bodies, now deleted, so it is emptied
    // before the base destructor runs.
    members_.clear();
    bodies.clear();
    staticBones.clear();
    delete query;
    query = nullptr;
    // Models carried from a trooper are the trooper's to release, but for his kit.
    tslDetachAttachedModels(animatedModel);
    if (physicsModelInstance)
        tslReleaseModel(physicsModelInstance);
    // Both pointers may name one instance, which must be released only once.
    if (animatedModel && animatedModel != physicsModelInstance)
        tslReleaseModel(animatedModel);
    // The release is queued, not immediate, so the object can outlive this model for a while. Its
    // owner and callbacks are cleared first so that none of them reaches freed memory.
    if (worldObject && obIsRegistered(worldObject)) {
        worldObject->owner = nullptr;
        worldObject->drawHook = nullptr;
        worldObject->testCallback = nullptr;
        obpoolQueueRelease(worldObject);
    }
}

// Has to succeed before any bone is added, since the add functions look names up in animatedModel.
// A failed load leaves that pointer as it was.
bool tslPhysicsModel::loadModel(const char* path)
{
    tslModel* m = tslLoadModelEx(path, nullptr, nullptr, 1, -1, 1);
    if (!m)
        return false;
    animatedModel = m;
    tslUpdateModel(m, 0, 1);
    return true;
}

void tslPhysicsModel::setPhysicsModel(tslModel* m)
{
    // The previous drawn instance is released only if it is really being replaced and is not also
    // the animated model, which is still in use.
    if (physicsModelInstance && physicsModelInstance != m && physicsModelInstance != animatedModel)
        tslReleaseModel(physicsModelInstance);
    physicsModelInstance = m;
    if (m)
        tslUpdateMeshCopyFlags(m);
    if (animatedModel)
        tslUpdateModel(animatedModel, 1, 1);
    if (m)
        tslUpdateModel(m, 1, 1);
    // Back to unset, so render falls back to the outdoor material until a slot is assigned.
    material = -1;
}

// ---------------------------------------------------------------- bodies and joints

void tslPhysicsModel::registerBody(tslPhysicsBone* body)
{
    // Each body goes into both containers: this vector keeps the order and is what the destructor
    // deletes through, while the inherited set makes the body a member of the model.
    bodies.push_back(body);
    members_.insert(body);
    // A massless body gets no ramp. For the others friction goes from 30000 to 10000 over the
    // first second after activation.
    if (body->mass.mass != 0)
        body->rampFriction(30000, 10000, 1000);
}

// Returns null and creates nothing when there is no model or it lacks the bone. Otherwise the
// model owns the result. A null body may be passed on to createJoint, which then returns null as
// well.
tslPhysicsBone* tslPhysicsModel::addBone(const char* name, double m, double len, double r, double angle, int axis,
                                         int kind)
{
    if (!animatedModel || tslFindBoneIndex(animatedModel, name, 1) < 0)
        return nullptr;
    auto* b = new tslPhysicsBone(this, name, kind, m, len, r, angle, axis);
    registerBody(b);
    return b;
}

tslPhysicsBone* tslPhysicsModel::addCenterBone(const char* name, double m, double len, double r)
{
    if (!animatedModel || tslFindBoneIndex(animatedModel, name, 1) < 0)
        return nullptr;
    auto* b = new tslCenterBone(this, name, m, len, r);
    registerBody(b);
    return b;
}

// The axial class brings its own kind and its quarter turn about y; a bone that needs another
// offset has to go through addBone.
tslPhysicsBone* tslPhysicsModel::addAxialBone(const char* name, double m, double len, double r)
{
    if (!animatedModel || tslFindBoneIndex(animatedModel, name, 1) < 0)
        return nullptr;
    auto* b = new tslAxialBone(this, name, m, len, r);
    registerBody(b);
    return b;
}

// A static bone is not a member of the physics model and has no step of its own;
// syncBonesFromBodies moves it after the bodies have written their poses.
tslStaticBone* tslPhysicsModel::addStaticBone(const char* name)
{
    if (!animatedModel || tslFindBoneIndex(animatedModel, name, 1) < 0)
        return nullptr;
    auto* s = new tslStaticBone(this, name);
    staticBones.push_back(s);
    return s;
}

// Joins body to parent at the origin of the body's bone, or to the static world when parent is
// null. ODE takes the pose at this moment as the zero of the joint's angles, so both bodies must
// already stand in their reference pose or the stops will be measured from the wrong place.
dxJoint* tslPhysicsModel::createJoint(tslPhysicsBone* body, tslPhysicsBone* parent, int kind, const float* axis1,
                                      float low1, float high1, const float* axis2, float low2, float high2,
                                      const float* axis3, float low3, float high3)
{
    dWorldID w = physGetWorldId();
    if (!w || !body)
        return nullptr;
    dJointID j = nullptr;
    switch (kind) {
    case TSL_JOINT_BALL: j = dJointCreateBall(w, nullptr); break;
    case TSL_JOINT_HINGE: j = dJointCreateHinge(w, nullptr); break;
    case TSL_JOINT_SLIDER: j = dJointCreateSlider(w, nullptr); break;
    case TSL_JOINT_UNIVERSAL: j = dJointCreateUniversal(w, nullptr); break;
    case TSL_JOINT_HINGE2: j = dJointCreateHinge2(w, nullptr); break;
    case TSL_JOINT_FIXED: j = dJointCreateFixed(w, nullptr); break;
    case TSL_JOINT_AMOTOR: j = dJointCreateAMotor(w, nullptr); break;
    // An unknown kind leaves before the body or the joint list is changed.
    default: return nullptr;
    }
    body->joint = j;
    // The joint was created outside any joint group, so it lives until the destructor destroys it
    // from this list.
    joints.push_back(j);
    // Attaching comes before anchors and axes, because ODE stores those relative to the attached
    // bodies.
    dJointAttach(j, body->body(), parent ? parent->body() : nullptr);

    double frame[16];
    body->getTransform(frame, false);
    // The body's centre can be offset from its bone; converting to the bone frame puts the anchor
    // at the bone's origin and makes the given axes relative to the bone.
    body->toBoneFrame(frame);
    const double* a = frame + 12;
    // An axis that is not given falls back to the matching world axis.
    double d1[3] = {1, 0, 0}, d2[3] = {0, 1, 0}, d3[3] = {0, 0, 1};
    if (axis1)
        rotateAxis(frame, axis1, d1);
    if (axis2)
        rotateAxis(frame, axis2, d2);
    if (axis3)
        rotateAxis(frame, axis3, d3);
    switch (kind) {
    case TSL_JOINT_BALL:
        dJointSetBallAnchor(j, a[0], a[1], a[2]);
        break;
    case TSL_JOINT_HINGE:
        dJointSetHingeAnchor(j, a[0], a[1], a[2]);
        dJointSetHingeAxis(j, d1[0], d1[1], d1[2]);
        dJointSetHingeParam(j, dParamLoStop, low1 * kDegrees);
        dJointSetHingeParam(j, dParamHiStop, high1 * kDegrees);
        break;
    case TSL_JOINT_UNIVERSAL:
        dJointSetUniversalAnchor(j, a[0], a[1], a[2]);
        dJointSetUniversalAxis1(j, d1[0], d1[1], d1[2]);
        dJointSetUniversalAxis2(j, d2[0], d2[1], d2[2]);
        dJointSetUniversalParam(j, dParamLoStop, low1 * kDegrees);
        dJointSetUniversalParam(j, dParamHiStop, high1 * kDegrees);
        dJointSetUniversalParam(j, dParamLoStop2, low2 * kDegrees);
        dJointSetUniversalParam(j, dParamHiStop2, high2 * kDegrees);
        break;
    case TSL_JOINT_HINGE2:
        dJointSetHinge2Anchor(j, a[0], a[1], a[2]);
        dJointSetHinge2Axes(j, d1, d2);
        dJointSetHinge2Param(j, dParamLoStop, low1 * kDegrees);
        dJointSetHinge2Param(j, dParamHiStop, high1 * kDegrees);
        dJointSetHinge2Param(j, dParamLoStop2, low2 * kDegrees);
        dJointSetHinge2Param(j, dParamHiStop2, high2 * kDegrees);
        break;
    case TSL_JOINT_FIXED:
        // Freezes the relative pose the two bodies have now, so it only works after the attach
        // above.
        dJointSetFixed(j);
        break;
    case TSL_JOINT_AMOTOR:
        dJointSetAMotorMode(j, dAMotorEuler);
        if (axis1) {
            // In Euler mode ODE derives the middle axis itself. Axis 0 is tied to the first body
            // and axis 2 to the second, so axis2 is not used here. Without axis1 the motor gets
            // neither axes nor stops.
            dJointSetAMotorAxis(j, 0, 1, d1[0], d1[1], d1[2]);
            dJointSetAMotorAxis(j, 2, 2, d3[0], d3[1], d3[2]);
            dJointSetAMotorParam(j, dParamLoStop, low1 * kDegrees);
            dJointSetAMotorParam(j, dParamHiStop, high1 * kDegrees);
            dJointSetAMotorParam(j, dParamLoStop2, low2 * kDegrees);
            dJointSetAMotorParam(j, dParamHiStop2, high2 * kDegrees);
            dJointSetAMotorParam(j, dParamLoStop3, low3 * kDegrees);
            dJointSetAMotorParam(j, dParamHiStop3, high3 * kDegrees);
            body->setJointParams(0, 0.2, -1, -1, -1, -1);
        }
        break;
    default:
        break;
    }
    if (kind == TSL_JOINT_HINGE || kind == TSL_JOINT_UNIVERSAL || kind == TSL_JOINT_HINGE2) {
        // Only the fudge factor is set; the four negative values leave the other parameters alone.
        body->setJointParams(0, 0.2, -1, -1, -1, -1);
        // The motor force starts at 5000 and falls to 100 within half a second of activation.
        body->rampMotorForce(5000, 100, 500);
    }
    return j;
}

void tslPhysicsModel::prepare()
{
    for (tslPhysicsBone* b : bodies)
        b->prepare();
    for (tslStaticBone* s : staticBones)
        s->captureRelative();
}

// ---------------------------------------------------------------- simulation

void tslPhysicsModel::setSimulated(bool on, int32_t lifetime)
{
    if (on) {
        // Minus one means not counted yet. A zero left from the last run would make the next
        // postStep stop the model before its bodies were counted.
        activeBodyCount = -1;
        lastActiveBodyCount = 0;
        for (tslPhysicsBone* b : bodies)
            b->activate();
        expiry = lifetime < 1 ? 0 : tslPhysicsClock() + lifetime;
        activate();
    } else {
        // Bodies are disabled here because deactivate does not do it; each caller of deactivate in
        // this code does the same first.
        for (tslPhysicsBone* b : bodies)
            b->setDisabled(true);
        deactivate();
    }
}

bool tslPhysicsModel::capsuleExtent(double low[3], double* top)
{
    const double* origin = physGetWorldOrigin();
    low[0] = low[1] = 0, low[2] = HUGE_VAL;
    double high = -HUGE_VAL;
    for (tslPhysicsBone* b : bodies)
        for (dGeomID g : b->geoms) {
            if (!b->body() || dGeomGetClass(g) != dCapsuleClass)
                continue;
            dReal radius, length;
            dGeomCapsuleGetParams(g, &radius, &length);
            const dReal* p = dGeomGetPosition(g);
            const dReal* R = dGeomGetRotation(g);
            for (double side : {-0.5, 0.5}) {
                // A capsule is two spheres joined along its local z axis, whose world direction is
                // R[2], R[6], R[10]. Upright at z 1 with length 0.4 and radius 0.1, the sphere
                // centres lie at 0.8 and 1.2, giving a lowest point of 0.7 and a top of 1.3.
                const double z = p[2] + side * length * R[10];
                if (z - radius < low[2])
                    low[0] = p[0] + side * length * R[2], low[1] = p[1] + side * length * R[6], low[2] = z - radius;
                high = std::max(high, z + radius);
            }
        }
    // Without a capsule both values are still infinite. On this return low has been overwritten
    // but top has not.
    if (!std::isfinite(low[2]) || !std::isfinite(high))
        return false;
    // ODE positions are relative to the physics origin, which is added back to give world
    // coordinates.
    for (int k = 0; k < 3; k++)
        low[k] += origin[k];
    *top = high + origin[2];
    return true;
}

void tslPhysicsModel::logRest(const char* what, const char* how)
{
    // The lowest point of its capsules and the ground under it: where the body came to lie. The
    // top tells whether all of it lies under a surface that the lowest point is under.
    double low[3], top;
    if (!capsuleExtent(low, &top))
        return;
    // The ground search starts 20 above the lowest point so that a body that sank below the
    // surface still finds it. For a lowest point at 100 it covers 120 down to 70; with no ground
    // there the log shows NaN.
    dbgPrintf("%s %s: lowest point (%.2f, %.2f, %.2f), ground %.2f, touched 0x%x, top %.2f", what, how, low[0], low[1],
              low[2], physGroundUnder(low[0], low[1], low[2] + 20), contactCategoryUnion(), top);
}

void tslPhysicsModel::deactivate()
{
    // Attached models are let go before the base class marks the model as stopped.
    if (tslModel* m = animatedModel)
        tslReleaseAttachedModels(m);
    physicsModel::deactivate();
}

namespace {
// Pairs of the model's own bodies whose bits let them touch (the limbs): the query tests the own
// space against the world only. Bodies a joint holds together are left to the joint.
void ownPairCallback(void* data, dGeomID a, dGeomID b)
{
    auto* model = static_cast<tslPhysicsModel*>(data);
    dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
    // Contact joints are excluded from the connection test; otherwise two limbs already touching
    // would count as connected and lose their contacts.
    if (!ba || !bb || ba == bb || dAreConnectedExcluding(ba, bb, dJointTypeContact))
        return;
    // Two resting bodies need no contact. If only the second is enabled the geoms are swapped
    // before the collision test, so that geom1 is the enabled one and the normal matches that
    // order.
    if (!dBodyIsEnabled(ba)) {
        if (!dBodyIsEnabled(bb))
            return;
        std::swap(a, b);
    }
    dContactGeom found[5];
    const int n = dCollide(a, b, 5, found, sizeof(dContactGeom));
    for (int i = 0; i < n; i++) {
        const dContactGeom& g = found[i];
        // A NaN or infinite depth would spread through the solver into the poses, so the contact
        // is dropped.
        if (!std::isfinite(g.depth))
            continue;
        model->ownContacts.push_back(colliderContact{{g.pos[0], g.pos[1], g.pos[2]},
                                                     {g.normal[0], g.normal[1], g.normal[2]},
                                                     g.depth,
                                                     0,
                                                     a,
                                                     b});
    }
}
} // namespace

void tslPhysicsModel::collideOwnBodies()
{
    // The entries hold raw geom handles and are valid for this step only.
    ownContacts.clear();
    if (dSpaceID s = querySpace())
        dSpaceCollide(s, this, ownPairCallback);
}

// The query and the own pairs must be complete before the bones run, since their contact pass
// works on those results.
void tslPhysicsModel::preStep()
{
    if (query) {
        query->run(false);
        query->sortContacts(false);
    }
    collideOwnBodies();
    for (tslPhysicsBone* b : bodies)
        b->preStep();
}

void tslPhysicsModel::postStep()
{
    for (tslPhysicsBone* b : bodies)
        b->postStep();
    // The bodies have moved, so the query's results no longer match them.
    if (query)
        query->markDirty();
    const int32_t now = tslPhysicsClock();
    if (stepCategories != 0)
        lastContactTime = now;
    // Three reasons to stop: the model is inactive, the last sync found no enabled body, or it has
    // touched something and then gone five seconds without a contact. With the last contact at
    // 12000 it stops at 17000. A model that has touched nothing yet is not stopped by the third
    // test, so a long fall goes on.
    if (!active_ || activeBodyCount == 0 || (everCategories != 0 && now - lastContactTime >= 5000)) {
        for (tslPhysicsBone* b : bodies)
            b->setDisabled(true);
        deactivate();
    } else {
        follow();
    }
}

// Returns true only for a hard first impact, which also expires the model. A contact from
// something other than a bone with a body merely adds its category bits.
bool tslPhysicsModel::onContact(int32_t categories, physicsObject* other)
{
    const uint32_t c = uint32_t(categories);
    auto* b = dynamic_cast<tslPhysicsBone*>(other);
    bool result = false;
    if (b && b->body()) {
        double p[3];
        b->getWorldPosition(p);
        // everCategories is updated at the end of the method, so here it still tells whether this
        // is the first touch of water.
        if ((c & PHYS_CAT_WATER) && !(everCategories & PHYS_CAT_WATER))
            tslPhysicsPlaySound("sounds/grenadesplash.wav", 5.0f, 100.0f, p);
        const dReal* v = dBodyGetLinearVel(b->body());
        // 900 is a speed of 30 squared. Only the first contact with one of these categories can
        // count as an impact: a slow first touch sets the bits, and a faster hit later no longer
        // qualifies.
        if ((c & kImpactCategories) && !(everCategories & kImpactCategories) &&
            v[0] * v[0] + v[1] * v[1] + v[2] * v[2] >= 900) {
            const bool water = c & PHYS_CAT_WATER;
            // The water case has already played the splash above on this first touch of water.
            if (!water)
                tslPhysicsPlaySound("sounds/troop/body/impact.wav", 10.0f, 100.0f, p);
            tslPhysicsEffectAt(water ? "waterhit" : "shockdust", p);
            markExpired();
            // Expiry is set to the present, so the next checkExpiry stops the model; nothing is
            // stopped in the middle of the contact pass.
            expiry = tslPhysicsClock();
            result = true;
        }
    }
    everCategories |= c;
    stepCategories |= c;
    return result;
}

void tslPhysicsModel::follow()
{
    if (activeBodyCount != 0) {
        const int32_t now = tslPhysicsClock();
        // The timer limits damping to once every 20 ms, so a higher step rate does not slow the
        // body faster. Zero means it has not been damped yet.
        if (mainBody && mainBody->body() && (dampUntil == 0 || now >= dampUntil)) {
            dampUntil = now + 20;
            double v[3];
            mainBody->getLinearVel(v);
            // Horizontal speed loses a fifth each time, 10 becoming 8 and then 6.4, while vertical
            // speed is left to gravity.
            v[0] *= 0.8, v[1] *= 0.8;
            // Below a speed of about 0.32 the main body is stopped outright, spin included, so
            // that it can come to rest.
            if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 0.1) {
                v[0] = v[1] = v[2] = 0;
                const double zero[3] = {0, 0, 0};
                mainBody->setAngularVel(zero);
            }
            // Kept for poseBodiesFromAnimation, which gives this velocity to all the bodies.
            std::memcpy(carriedVelocity, v, sizeof v);
            mainBody->setLinearVel(v);
        }
        syncBonesFromBodies();
        if (mainBody && mainBody->body()) {
            double p[3];
            mainBody->getWorldPosition(p);
            // An all-zero last position means there is no earlier sample, so the first pass only
            // records one. Later passes move the object by the difference, with z subtracted
            // because its matrix has z reversed.
            if (worldObject && (lastMainPosition[0] != 0 || lastMainPosition[1] != 0 || lastMainPosition[2] != 0)) {
                worldObject->matrix[12] += float(p[0] - lastMainPosition[0]);
                worldObject->matrix[13] += float(p[1] - lastMainPosition[1]);
                worldObject->matrix[14] -= float(p[2] - lastMainPosition[2]);
            }
            std::memcpy(lastMainPosition, p, sizeof p);
        }
        if (animatedModel)
            for (tslModel* a : animatedModel->attachments)
                tslUpdateModel(a, 0, 0);
    } else if (lastActiveBodyCount != 0) {
        // Runs once after the active count has dropped to zero; clearing the last count turns
        // later calls into no-ops.
        for (tslPhysicsBone* b : bodies)
            b->setDisabled(true);
        lastActiveBodyCount = 0;
    }
}

void tslPhysicsModel::syncBonesFromBodies()
{
    activeBodyCount = 0;
    tslModel* m = poseModel();
    for (tslPhysicsBone* b : bodies) {
        // Only enabled bodies with geoms count, so a body without any cannot keep the model
        // running. Poses are written for all of them, counted or not.
        if (b->hasGeoms() && b->body() && dBodyIsEnabled(b->body()))
            ++activeBodyCount;
        b->writeBonePose(m);
    }
    // The last count allows one more pass after the bodies have come to rest, so static bones also
    // take up the final pose.
    if (activeBodyCount != 0 || lastActiveBodyCount != 0)
        for (tslStaticBone* s : staticBones)
            s->followParent(m);
    // Composites are derived from the world pose, so they are rebuilt only after the bodies and
    // static bones have written theirs.
    if (animatedModel && animatedModel->worldPose && animatedModel->skeleton)
        tsnBuildCompositeMatrices(animatedModel->skeleton, 0, animatedModel->skeleton->BoneCount, animatedModel->worldPose);
    // Zero is not stored: counts of 5, 3 and 0 leave 3 here, which tells follow that the bodies
    // have just come to rest.
    if (activeBodyCount != lastActiveBodyCount && activeBodyCount != 0)
        lastActiveBodyCount = activeBodyCount;
}

void tslPhysicsModel::placeBodiesAtBones(tslModel* model)
{
    for (tslPhysicsBone* b : bodies)
        b->placeAtBone(model);
}

void tslPhysicsModel::poseBodiesFromAnimation(tslModel* model)
{
    for (tslPhysicsBone* b : bodies) {
        const float* composite = tslGetModelCompositeMatrix(model, b->boneIndex);
        if (!composite || !b->body())
            continue;
        double bd[16], cd[16];
        b->getTransform(bd, false);
        for (int i = 0; i < 16; i++)
            cd[i] = composite[i];
        physFlipZ(cd); // the animation's render frame into the physics world's
        float bf[16], w[16], c[16];
        for (int i = 0; i < 16; i++)
            bf[i] = float(bd[i]), c[i] = float(cd[i]);
        // Applies the composite to the pose the body has now, then the model transform. A second
        // call would start from the result of the first and apply both again.
        matMultiply4x4f(w, bf, c);
        float t[16];
        for (int i = 0; i < 16; i++)
            t[i] = float(modelTransform[i]);
        matMultiply4x4f(w, w, t);
        bool ok = true;
        for (float e : w)
            ok = ok && !std::isnan(e);
        // A pose with a NaN is thrown away and the body stays where it was, though it still
        // receives the carried velocity below.
        if (ok) {
            double wd[16];
            for (int i = 0; i < 16; i++)
                wd[i] = w[i];
            b->setRotationMatrix(wd);
            const double p[3] = {wd[12], wd[13], wd[14]};
            b->setPosition(p, true); // the model transform is absolute, like placeAtBone's
        }
        b->setLinearVel(carriedVelocity);
    }
}

bool tslPhysicsModel::isExpired() { return expiry != 0 && tslPhysicsClock() >= expiry; }
// Only sets the time; the bodies keep moving until checkExpiry sees it.
void tslPhysicsModel::expireNow() { expiry = tslPhysicsClock(); }

tslPhysicsBone* tslPhysicsModel::findBody(int index)
{
    for (tslPhysicsBone* b : bodies)
        if (b->boneIndex == index)
            return b;
    return nullptr;
}

// Ignores case and returns the first match; a null name matches nothing.
tslPhysicsBone* tslPhysicsModel::findBodyByName(const char* name)
{
    for (tslPhysicsBone* b : bodies)
        if (name && strcasecmp(b->boneName, name) == 0)
            return b;
    return nullptr;
}

tslStaticBone* tslPhysicsModel::findStaticBone(const char* name)
{
    for (tslStaticBone* s : staticBones)
        if (name && strcasecmp(s->boneName, name) == 0)
            return s;
    return nullptr;
}

uint32_t tslPhysicsModel::contactCategoryUnion()
{
    uint32_t c = 0;
    for (tslPhysicsBone* b : bodies)
        c |= b->contactCategories;
    return c;
}

// ---------------------------------------------------------------- partners

void tslPhysicsModel::link(tslPhysicsModel* m)
{
    // The old partner is released first, or it would keep pointing at this model after the new
    // link is made.
    unlink();
    if (m) {
        partner = m;
        m->adoptPartner(this);
        adoptPartner(m);
    }
}

void tslPhysicsModel::adoptPartner(tslPhysicsModel* m)
{
    // An existing partner is not replaced, so after link's own assignment the second adopt call
    // changes nothing in this base version.
    if (!partner)
        partner = m;
}

void tslPhysicsModel::unlink()
{
    tslPhysicsModel* p = partner;
    // The partner drops its pointer before this side does, while p is still known. With no partner
    // the call below has no effect.
    if (p)
        p->dropPartner(this);
    dropPartner(p);
}

void tslPhysicsModel::dropPartner(tslPhysicsModel* m)
{
    // Ignores a request from a model that is not the current partner, which protects a newer link.
    if (partner == m)
        partner = nullptr;
}

// ---------------------------------------------------------------- bones

bool tslPhysicsModel::boneMatrixByIndex(int index, float out[16])
{
    tslModel* m = animatedModel;
    // The negative test comes before the unsigned comparison, and the caller gets a copy that
    // later pose updates do not change.
    if (!out || !m || index < 0 || uint32_t(index) >= tslGetModelBoneCount(m))
        return false;
    const float* b = tslGetModelBoneMatrix(m, index);
    if (!b)
        return false;
    std::memcpy(out, b, sizeof(float) * 16);
    return true;
}

bool tslPhysicsModel::boneMatrixByName(const char* name, float out[16])
{
    if (!out || !animatedModel)
        return false;
    const float* b = tslGetBoneTransform(animatedModel, name);
    if (!b)
        return false;
    std::memcpy(out, b, sizeof(float) * 16);
    return true;
}

bool tslPhysicsModel::boneWorldMatrix(const char* name, double out[16])
{
    float f[16];
    if (!boneMatrixByName(name, f))
        return false;
    for (int i = 0; i < 16; i++)
        out[i] = f[i];
    // Bone matrices are in the model's frame; the model transform takes them to world coordinates.
    matMultiply4x4d(out, out, modelTransform);
    return true;
}

bool tslPhysicsModel::addBonePosition(const char* name, double point[3], const double* offset)
{
    double w[16];
    if (!boneWorldMatrix(name, w))
        return false;
    // Adds to the point instead of setting it, so callers start from zero or from a base of their
    // own. From (1, 0, 0), a bone at (10, 5, 2) gives (11, 5, 2). The offset is in world axes, and
    // an unknown bone leaves the point unchanged.
    for (int i = 0; i < 3; i++)
        point[i] += w[12 + i] + (offset ? offset[i] : 0);
    return true;
}

const double* tslPhysicsModel::bonePosition(const char* name)
{
    g_bonePosition[0] = g_bonePosition[1] = g_bonePosition[2] = 0;
    // An unknown bone yields (0, 0, 0), the same as a bone at the origin.
    addBonePosition(name, g_bonePosition, nullptr);
    return g_bonePosition;
}

double tslPhysicsModel::boneDistance(const char* a, const char* b)
{
    // Separate locals are needed because two bonePosition calls would share one buffer and always
    // give zero. An unknown bone counts as lying at the origin.
    double pa[3] = {0, 0, 0}, pb[3] = {0, 0, 0};
    addBonePosition(a, pa, nullptr);
    addBonePosition(b, pb, nullptr);
    return std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1]) +
                     (pa[2] - pb[2]) * (pa[2] - pb[2]));
}

// ---------------------------------------------------------------- world object, drawing, expiry

int tslPhysicsMaterial(bool interior)
{
    if (interior)
        return piFindTextureByName("interior");
    // Kept once found: every ragdoll and weapon draws with it.
    if (g_forest < 0)
        g_forest = piFindTextureByName("forest1");
    return g_forest;
}

void tslPhysicsModel::createWorldObject(OBJECT* templ)
{
    // The object is made once; later calls only place it again and reset the tracking.
    if (!worldObject) {
        OBJECT* o = obCreateMeshObject("ragdollObject", 0, 0);
        if (!o)
            return;
        o->flags = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 9) | (1u << 16) | (1u << 28);
        o->flags2 |= (1u << 2) | (1u << 10);
        o->flags3 |= 1u << 1;
        o->drawHook = drawHook;
        o->testCallback = cullRagdollObject;
        // The bounds are fixed and do not follow the limbs, so they have to be wide enough for a
        // sprawled body.
        for (int i = 0; i < 3; i++)
            o->boxMin[i] = -3, o->boxMax[i] = 3;
        o->radius = 4.0f;
        if (OBJECT* lod = obCreateMeshObject("lod1", 0, 0)) {
            lod->flags = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 9) | (1u << 28) | (1u << 30);
            o->child = lod;
            lod->parent = o;
        }
        o->owner = this;
        worldObject = o;
    }
    if (templ) {
        std::memcpy(worldObject->matrix, templ->matrix, sizeof(float) * 16);
        std::memcpy(worldObject->centreOffset, templ->centreOffset, sizeof(float) * 3);
        // Bit 0 is only ever added from the template, while bit 1, set at creation, is removed if
        // the template lacks it.
        if (templ->flags3 & 1u)
            worldObject->flags3 |= 1u;
        if (!(templ->flags3 & 2u))
            worldObject->flags3 &= ~2u;
    } else {
        matIdentity4x4f(worldObject->matrix);
        std::memset(worldObject->centreOffset, 0, sizeof(float) * 3);
    }
    // A fixed copy of the starting frame. The object's own matrix moves on with the main body,
    // while render and makeCorpse need the frame the bone poses are relative to.
    std::memcpy(objectMatrix, worldObject->matrix, sizeof objectMatrix);
    // Marks the position as not sampled, so follow does not apply a jump left from an earlier use.
    lastMainPosition[0] = lastMainPosition[1] = lastMainPosition[2] = 0;
}

int tslPhysicsModel::checkExpiry()
{
    if (!isExpired())
        return 0;
    if (active_) {
        for (tslPhysicsBone* b : bodies)
            b->setDisabled(true);
        deactivate();
    }
    int state = 1;
    // A derived class may change the state here, for example to 2 to have render unregister the
    // model. By default it stays 1, which only stops the drawing.
    adjustExpiry(&state);
    return state;
}

void tslPhysicsModel::render()
{
    const int state = checkExpiry();
    if (state == 0) {
        if (!physicsModelInstance)
            return;
        const int slot = material == -1 ? tslPhysicsMaterial(false) : material;
        if (slot >= 0)
            piSetMaterial(slot);
        float m[16];
        std::memcpy(m, objectMatrix, sizeof m);
        // Reverses the model's z axis, since the bodies write poses with z opposite to the render
        // frame. This is done on a copy, so objectMatrix keeps its value for the next frame.
        for (int i = 8; i < 12; i++)
            m[i] = -m[i];
        piSetWorldMatrix(m);
        piSetRenderState(22, 2304);
        tslRenderModelWithParent(physicsModelInstance, 0, 1);
        piSetRenderState(22, 2305);
        float identity[16];
        // Resets the world matrix so that the next draw does not inherit this one.
        piSetWorldMatrix(matIdentity4x4f(identity));
    } else if (state == 2) {
        if (active_) {
            for (tslPhysicsBone* b : bodies)
                b->setDisabled(true);
            deactivate();
        }
        physUnregisterObject(this, false);
    }
}

Corpse* tslPhysicsModel::makeCorpse(const char* boneName, int decal, int32_t lifetime, int mat)
{
    tslModel* source = poseModel();
    if (!worldObject || !source)
        return nullptr;
    // The pose the bodies wrote is relative to the frame the object had when it was made, so the
    // corpse is placed by that matrix, not by the one that followed the main body.
    float moved[16];
    std::memcpy(moved, worldObject->matrix, sizeof moved);
    std::memcpy(worldObject->matrix, objectMatrix, sizeof objectMatrix);
    Corpse* c = tslAnimCreateCorpse(worldObject, source, attachmentPath.empty() ? nullptr : attachmentPath.c_str(),
                                    nullptr, decal, lifetime, mat);
    // Restored before the result is checked, so a failed corpse also leaves the object where it
    // was.
    std::memcpy(worldObject->matrix, moved, sizeof moved);
    if (!c)
        return nullptr;
    if (boneName && c->model) {
        float bone[16];
        // The corpse is centred on the named bone, with z negated for the render frame; if the
        // bone is missing, the centre stays as created.
        if (tslFindBoneIndex(c->model, boneName, 1) >= 0 && tslGetBonePosition(c->model, boneName, bone)) {
            c->centreOffset[0] = bone[12];
            c->centreOffset[1] = bone[13];
            c->centreOffset[2] = -bone[14];
        }
    }
    // A material the corpse already has takes precedence over the model's.
    if (c->material == -1)
        c->material = material;
    // The body's kit stays on the corpse.
    tslReattachModels(source, c->model);
    return c;
}

// ---------------------------------------------------------------- selection

bool isRagdollOrDropped(physicsObject* object, void*)
{
    auto* m = dynamic_cast<tslPhysicsModel*>(object);
    // Decided by the category bits gathered on the bodies and not by class, so a model whose
    // bodies have gathered none is not selected.
    return m && (m->contactCategoryUnion() & (PHYS_CAT_CORPSE | PHYS_CAT_WEAPON));
}

bool isDropped(physicsObject* object, void*)
{
    auto* m = dynamic_cast<tslPhysicsModel*>(object);
    return m && (m->contactCategoryUnion() & PHYS_CAT_WEAPON);
}

namespace {
bool anyModel(physicsObject* object, void*) { return dynamic_cast<tslPhysicsModel*>(object) != nullptr; }
} // namespace

// Pooled ragdolls are never deleted here: they stop and wait for the next death.
void tslPhysicsKillAll()
{
    std::set<physicsObject*> found;
    // The models are collected into a separate set first, so stopping them cannot disturb a list
    // being walked.
    physCollectObjects(found, anyModel, nullptr);
    for (physicsObject* o : found)
        if (auto* m = dynamic_cast<tslPhysicsModel*>(o)) {
            for (tslPhysicsBone* b : m->bodies)
                b->setDisabled(true);
            m->deactivate();
        }
}

int tslPhysicsStopOver(double x0, double y0, double x1, double y1)
{
    std::set<physicsObject*> found;
    physCollectObjects(found, anyModel, nullptr);
    int stopped = 0;
    for (physicsObject* o : found) {
        auto* m = dynamic_cast<tslPhysicsModel*>(o);
        if (!m || !m->isActive())
            continue;
        tslPhysicsBone* b = m->mainBody;
        // Without a usable main body the first bone that has a body stands for the model's
        // position; if there is none the model is skipped and not counted.
        for (size_t i = 0; (!b || !b->body()) && i < m->bodies.size(); i++)
            b = m->bodies[i];
        if (!b || !b->body())
            continue;
        double p[3];
        b->getWorldPosition(p);
        // The rectangle includes its lower edges but not its upper ones, so a body at x 100
        // belongs to the cell from 100 to 200 and not to the one from 0 to 100.
        if (p[0] < x0 || p[0] >= x1 || p[1] < y0 || p[1] >= y1)
            continue;
        // Set before deactivate so that restHow gives the right reason if it is asked during the
        // stop.
        m->groundLeft = true;
        for (tslPhysicsBone* body : m->bodies)
            body->setDisabled(true);
        m->deactivate();
        ++stopped;
    }
    return stopped;
}
