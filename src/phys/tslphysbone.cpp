/*
 * Ties rigid ODE bodies to the bones of a model: bone matrices place the bodies, the simulation
 * moves them, and the result is written back as a pose. Activation puts a body at its bone and
 * restarts the clock its ramps and sleep thresholds run on. In a step, preStep turns the owner's
 * shared collision query into contact joints, and postStep advances the timed parameters.
 * writeBonePose then undoes the placement offsets. Static bones have no body; they follow their
 * parent by a stored offset, so the parent's matrix must be written before theirs.
 */
#include "phys/tslphysics.h"
#include "phys/phys_local.h"
#include "phys/phys.h"
#include "character/tslmodel.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "fx/fxeffect.h"
#include "skeletal/tsn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <ode/ode.h>

namespace {
constexpr uint32_t kBoneCategory = PHYS_CAT_CORPSE;
constexpr uint32_t kBoneCollide = 0x28EFA; // ground, tree, water, building, bridge, cultural, vehicles, hulk, weapon

bool isPoseValid(const double m[16])
{
    for (int i = 0; i < 16; i++)
        if (std::isnan(m[i]))
            return false;
    return true;
}

// A null name becomes an empty string, and a long one is cut to 255 characters plus the
// terminator.
void copyName(char out[256], const char* name)
{
    std::snprintf(out, 256, "%s", name ? name : "");
}

// The bone's current model-space matrix, or null.
float* boneMatrixOf(tslModel* model, int bone)
{
    if (!model || bone < 0 || uint32_t(bone) >= tslGetModelBoneCount(model))
        return nullptr;
    return tslGetModelBoneMatrix(model, bone);
}

// When the model or the bone can't be found, index is -1 and rest stays identity, so callers
// always get a usable matrix.
void readBone(tslPhysicsModel* owner, const char* name, int32_t* index, float rest[16])
{
    matIdentity4x4f(rest);
    tslModel* m = owner ? owner->poseModel() : nullptr;
    *index = m ? tslFindBoneIndex(m, name, 1) : -1;
    if (const float* b = boneMatrixOf(m, *index))
        std::memcpy(rest, b, sizeof(float) * 16);
}
} // namespace

// ---------------------------------------------------------------- contact filter and surface

bool tslPhysicsBody::acceptContact(dContact&, uint32_t) { return true; }
void tslPhysicsBody::adjustSurface(dContact&, uint32_t) {}

// The log line and the splash depend on the water bit not yet being in contactCategories, so they
// come once per activation. The owner is told on every call, and its true answer suppresses the
// splash.
void tslPhysicsBone::meetWater(const double at[3], uint32_t c)
{
    if (!(contactCategories & PHYS_CAT_WATER)) {
        // Where the body met the water's surface: the bed under it is where it comes to lie.
        const double* origin = physGetWorldOrigin();
        dbgPrintf("Bone body %s meets water at (%.2f, %.2f, %.2f)", boneName, at[0] + origin[0], at[1] + origin[1],
                  at[2] + origin[2]);
    }
    const bool handled = owner && owner->onContact(int32_t(PHYS_CAT_WATER), this);
    if (!handled && !(contactCategories & PHYS_CAT_WATER)) {
        double p[3];
        getWorldPosition(p);
        tslPhysicsEffectAt("deadtroopersplash", p);
    }
    // Recorded only after the tests above; setting the bits earlier would make the first touch
    // look like a repeat.
    contactCategories |= c;
    stepCategories |= c;
}

// The result decides whether preStep makes a joint. Water never does, so a body passes through its
// surface. A refused contact still has its category recorded, but the owner hears nothing of it.
bool tslPhysicsBone::acceptContact(dContact& contact, uint32_t c)
{
    bool accepted;
    if (c & PHYS_CAT_WATER) {
        meetWater(contact.geom.pos, c);
        return false;
    } else if ((c & PHYS_CAT_NORAGDOLL) && contact.geom.normal[2] < 0) {
        accepted = false;
    } else {
        if (owner)
            owner->onContact(int32_t(c), this);
        accepted = true;
    }
    contactCategories |= c;
    stepCategories |= c;
    return accepted;
}

void tslPhysicsBone::adjustSurface(dContact& contact, uint32_t c)
{
    // Assigned, not or-ed: this drops the soft ERP and CFM flags preStep set, so bone contacts use
    // the world's own values.
    contact.surface.mode = dContactBounce;
    contact.surface.mu = frictionScale * friction;
    // Bodies slide over corpses almost freely: friction 5 at scale 1 gives mu 5 on the ground but
    // 0.05 here.
    if (c & PHYS_CAT_CORPSE)
        contact.surface.mu *= 0.01;
}

// ---------------------------------------------------------------- construction

tslPhysicsBone::tslPhysicsBone(tslPhysicsModel* model, const char* name, int k, double m, double len, double r,
                               double angle, int axis)
{
    owner = model;
    length = float(len);
    radius = float(r);
    kind = k;
    matIdentity4x4f(parentRelative);
    readBone(model, name, &boneIndex, restMatrix);
    contactOwner = model;
    copyName(boneName, name);
    dBodyID b = body();
    if (!b)
        return;
    dBodySetAutoDisableFlag(b, 1);
    dBodySetAutoDisableLinearThreshold(b, 0);
    dBodySetAutoDisableAngularThreshold(b, 0);
    dBodySetAutoDisableSteps(b, 0);
    dBodySetAutoDisableTime(b, 0);
    dMassSetZero(&mass);
    // With a mass of 0 the body keeps the mass and geoms it already has, and no offset turn is
    // set.
    if (m != 0) {
        offsetAxis = axis;
        offsetAngle = angle;
        // ODE wants the length of the cylinder without its caps, while len covers the whole
        // capsule. Length 10 and radius 2 give 6; length 3 and radius 2 would give -1, so 0.01 is
        // used.
        const double capsule = std::max(0.01, double(length) - 2.0 * double(radius));
        // Direction 3 is the body's z axis, the one dCreateCapsule also uses, so mass and shape
        // agree. The offset angle is what turns that axis relative to the bone.
        dMassSetCapsuleTotal(&mass, m, 3, double(radius), capsule);
        dBodySetMass(b, &mass);
        dGeomID g = dCreateCapsule(owner ? owner->querySpace() : nullptr, double(radius), capsule);
        for (dGeomID old : geoms)
            dGeomDestroy(old);
        geoms.clear();
        addGeom(g, kBoneCategory, kBoneCollide);
    }
    // The body rests until activate() has placed it at its bone and enabled it.
    if (dBodyIsEnabled(b))
        dBodyDisable(b);
}

tslPhysicsBone::~tslPhysicsBone()
{
    for (dGeomID g : geoms)
        dGeomDestroy(g);
    geoms.clear();
    if (contactGroup)
        dJointGroupDestroy(contactGroup);
    ramps.clear();
}

// A geom added here belongs to the bone from then on: it moves with the body and the destructor
// destroys it. Null is passed back without being listed.
dxGeom* tslPhysicsBone::addGeom(dxGeom* g, uint32_t category, uint32_t collide)
{
    if (!g)
        return nullptr;
    physSetCollideBits(g, category, collide);
    if (body())
        dGeomSetBody(g, body());
    geoms.push_back(g);
    return g;
}

// Adds corpses to what the geoms collide with and keeps their other bits, so limbs can meet other
// bone bodies.
void tslPhysicsBone::enableBoneCollisions()
{
    for (dGeomID g : geoms)
        physSetCollideBits(g, uint32_t(dGeomGetCategoryBits(g)), uint32_t(dGeomGetCollideBits(g)) | PHYS_CAT_CORPSE);
}

// Body and geoms switch together, so a disabled bone neither moves nor offers its geoms for
// collision. The flag also makes preStep stop early.
void tslPhysicsBone::setDisabled(bool d)
{
    disabled = d;
    if (dBodyID b = body()) {
        if (d)
            dBodyDisable(b);
        else
            dBodyEnable(b);
    }
    for (dGeomID g : geoms) {
        if (d)
            dGeomDisable(g);
        else
            dGeomEnable(g);
    }
}

// Nothing is pushed to ODE here: the friction scale acts on the next contact, the motor scale when
// postStep next advances the motor ramp. activate() sets both back to 1.
void tslPhysicsBone::setParamScales(float motorScale, float fricScale)
{
    motorForceScale = motorScale;
    frictionScale = fricScale;
}

// ---------------------------------------------------------------- activation

void tslPhysicsBone::prepare() { activate(); }

void tslAxialBone::prepare()
{
    // Half the length puts the body's centre at the middle of the bone. It must be set before
    // activate(), which uses it for placement; a nonzero distance chosen earlier is kept.
    if (offsetDistance == 0)
        offsetDistance = double(length) / 2;
    activate();
}

void tslPhysicsBone::activate()
{
    placeAtBone(nullptr);
    dBodyID b = body();
    if (b && !geoms.empty()) {
        // Keeps the body from falling asleep before it has moved; the first preStep switches
        // auto-disable on again.
        dBodySetAutoDisableFlag(b, 0);
        dBodySetAutoDisableLinearThreshold(b, 0);
        dBodySetAutoDisableAngularThreshold(b, 0);
        // Switching auto-disable off above gave the body the world's defaults, so this comes after it.
        dBodySetAutoDisableAverageSamplesCount(b, sleepSamples);
        setDisabled(false);
        // Brings ramped parameters back to their start, so a reused bone doesn't begin with values
        // left from its last run.
        for (auto& [target, ramp] : ramps)
            if (ramp.duration != 0)
                *target = ramp.start;
        frictionScale = motorForceScale = 1.0f;
    }
    // Time zero for the ramps and for the sleep thresholds in postStep.
    activationTime = tslPhysicsClock();
    // Forgetting past contacts lets the first touch of water count as new again.
    contactCategories = stepCategories = 0;
    if (b && owner)
        setLinearVel(owner->carriedVelocity);
}

// ---------------------------------------------------------------- ramps

void tslPhysicsBone::setRamp(float* parameter, float start, float end, int32_t ms)
{
    // A duration of 0 leaves the parameter alone, and advanceRamp then ignores the entry.
    if (ms != 0)
        *parameter = start;
    // Keyed by the parameter's address, so a new ramp replaces the old one. Progress counts from
    // activation, not from this call.
    ramps[parameter] = ParamRamp{parameter, start, end, ms};
}

// True only when a new value was written, which tells postStep whether the joint needs updating.
bool tslPhysicsBone::advanceRamp(float* parameter)
{
    auto it = ramps.find(parameter);
    if (it == ramps.end())
        return false;
    const ParamRamp& r = it->second;
    if (r.duration == 0 || r.start == r.end)
        return false;
    const int32_t elapsed = tslPhysicsClock() - activationTime;
    if (elapsed >= r.duration)
        return false;
    // Linear in time: from 10 to 2 over 4000 ms, 1000 ms after activation gives 10 + 0.25 * -8 =
    // 8. The clamp below works for rising and falling ramps alike.
    float v = r.start + (float(elapsed) / float(r.duration)) * (r.end - r.start);
    v = r.end > r.start ? std::min(v, r.end) : std::max(v, r.end);
    *parameter = v;
    return true;
}

void tslPhysicsBone::rampFriction(float start, float end, int32_t ms) { setRamp(&friction, start, end, ms); }

// Gives the joint its starting force at once instead of waiting for postStep; the -1 arguments
// leave the other settings as they are.
void tslPhysicsBone::rampMotorForce(float start, float end, int32_t ms)
{
    setRamp(&motorForce, start, end, ms);
    setJointParams(0, -1, motorForce, -1, -1, -1);
}

// Axis 0 means all axes of the joint, and a negative value means leave that setting alone. Joint
// types not listed are returned unchanged; the result is null only when there is no joint.
dxJoint* tslPhysicsBone::setJointParams(int axis, double fudge, double fmax, double cfm, double stopErp,
                                        double stopCfm)
{
    if (!joint)
        return nullptr;
    int axes = 0;
    void (*set)(dJointID, int, dReal) = nullptr;
    switch (dJointGetType(joint)) {
    case dJointTypeHinge:
        axes = 1, set = dJointSetHingeParam;
        break;
    case dJointTypeUniversal:
        axes = 2, set = dJointSetUniversalParam;
        break;
    case dJointTypeAMotor:
        axes = 3, set = dJointSetAMotorParam;
        break;
    default:
        return joint;
    }
    for (int a = 1; a <= axes; a++) {
        if (axis != 0 && axis != a)
            continue;
        // ODE numbers the parameters of further axes in blocks of dParamGroup, so axis 1 starts at
        // 0 and axis 2 at dParamGroup.
        const int group = (a - 1) * dParamGroup;
        // A target speed of 0 makes the motor a brake that resists turning with up to fmax.
        if (fmax >= 0) {
            set(joint, group + dParamFMax, fmax);
            set(joint, group + dParamVel, 0);
        }
        if (fudge >= 0)
            set(joint, group + dParamFudgeFactor, fudge);
        if (cfm >= 0)
            set(joint, group + dParamCFM, cfm);
        if (stopErp >= 0)
            set(joint, group + dParamStopERP, stopErp);
        if (stopCfm >= 0)
            set(joint, group + dParamStopCFM, stopCfm);
    }
    return joint;
}

// ---------------------------------------------------------------- the step

void tslPhysicsBone::preStep()
{
    dBodyID b = body();
    // Emptied even while resting: a contact with another body of the model would keep waking it.
    if (contactGroup)
        dJointGroupEmpty(contactGroup);
    if (disabled || !b || !dBodyIsEnabled(b))
        return;
    // Holds the categories of this step only, while contactCategories gathers them since
    // activation. A resting body returned above and keeps its last set.
    stepCategories = 0;
    if (!dBodyGetAutoDisableFlag(b))
        dBodySetAutoDisableFlag(b, 1);
    if (owner && owner->query) {
        std::vector<colliderContact>& list = owner->contacts;
        // The list is scratch space shared by the model's bodies, so it's valid only during this
        // call.
        list.clear();
        // The model sorted the query's contacts once this step: each body's share keeps that order.
        for (dGeomID g : geoms)
            owner->query->contactsOf(g, list, false);
        for (const colliderContact& cc : list) {
            // ODE's contact normal points into the first geom's body, so only contacts with our
            // geom first can be used as they are.
            if (std::find(geoms.begin(), geoms.end(), cc.geom1) == geoms.end())
                continue;
            // Bodies already linked by a joint would fight it if they also collided. Static geoms
            // have no body and pass this test.
            dBodyID other = dGeomGetBody(cc.geom2);
            if ((other && dAreConnected(b, other)) || cc.geom1 == cc.geom2)
                continue;
            dContact c;
            std::memset(&c, 0, sizeof c);
            c.surface.mode = dContactBounce | dContactSoftERP | dContactSoftCFM;
            c.surface.mu = dInfinity;
            c.surface.bounce = 0.1;
            c.surface.bounce_vel = 0.1;
            c.surface.soft_erp = physGetContactErp();
            c.surface.soft_cfm = physGetContactCfm();
            for (int i = 0; i < 3; i++) {
                c.geom.pos[i] = cc.position[i];
                c.geom.normal[i] = cc.normal[i];
            }
            c.geom.depth = cc.depth;
            c.geom.g1 = cc.geom1;
            c.geom.g2 = cc.geom2;
            const uint32_t cat = uint32_t(dGeomGetCategoryBits(cc.geom2));
            // Asked before any joint is made, since it also records the touch and informs the
            // owner.
            if (!acceptContact(c, cat))
                continue;
            if (!contactGroup)
                contactGroup = dJointGroupCreate(0);
            adjustSurface(c, cat);
            dJointID j = dJointCreateContact(physGetWorldId(), contactGroup, &c);
            // Attached to the world on the other side, so this joint pushes only our body and
            // never the one it met.
            dJointAttach(j, b, nullptr);
        }
        // A limb against another body of the same model: one joint moves both.
        for (const colliderContact& cc : owner->ownContacts) {
            if (std::find(geoms.begin(), geoms.end(), cc.geom1) == geoms.end())
                continue;
            dContact c;
            // No surface defaults follow here as they do above: mode and mu come from
            // adjustSurface alone, and bounce stays 0.
            std::memset(&c, 0, sizeof c);
            for (int i = 0; i < 3; i++) {
                c.geom.pos[i] = cc.position[i];
                c.geom.normal[i] = cc.normal[i];
            }
            c.geom.depth = cc.depth;
            c.geom.g1 = cc.geom1;
            c.geom.g2 = cc.geom2;
            const uint32_t cat = uint32_t(dGeomGetCategoryBits(cc.geom2));
            if (!acceptContact(c, cat))
                continue;
            if (!contactGroup)
                contactGroup = dJointGroupCreate(0);
            adjustSurface(c, cat);
            dJointID j = dJointCreateContact(physGetWorldId(), contactGroup, &c);
            dJointAttach(j, b, dGeomGetBody(cc.geom2));
        }
    }
    // Runs for awake bodies even when the owner has no collision query.
    applyForces();
}

void tslPhysicsBone::postStep()
{
    dBodyID b = body();
    if (!b)
        return;
    const dReal* v = dBodyGetLinearVel(b);
    // Friction waits until the speed is below 1: (0.6, 0.6, 0) gives 0.72 and passes, (0.8, 0.8,
    // 0) gives 1.28 and doesn't. It then takes the value for the time since activation, not for
    // the time spent slow.
    if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 1.0)
        advanceRamp(&friction);
    if (motorForce != 0 && joint && advanceRamp(&motorForce))
        setJointParams(0, -1, motorForceScale * motorForce, -1, -1, -1);
    // The longer a body has been active, the faster it may move and still fall asleep. With a
    // sleepRampTime of 4000, the threshold is 0.5 after 2000 ms and 2 after 8000; it has no upper
    // limit.
    const float t = float(tslPhysicsClock() - activationTime) / float(sleepRampTime);
    dBodySetAutoDisableLinearThreshold(b, t);
    dBodySetAutoDisableAngularThreshold(b, t);
}

// ---------------------------------------------------------------- frames

void tslPhysicsBone::applyOffset(double m[16], const double p[3], double a, int axis)
{
    const bool moved = p[0] != 0 || p[1] != 0 || p[2] != 0;
    if (!moved && a == 0)
        return;
    double x[16];
    matIdentity4x4d(x);
    if (a != 0 && axis >= 1 && axis <= 3)
        matRotateAngleAxis4x4d(x, a, axis == 1, axis == 2, axis == 3);
    // Written after the turn, because the rotation call fills the whole matrix, translation
    // included.
    if (moved)
        x[12] = p[0], x[13] = p[1], x[14] = p[2];
    // Vectors are rows here, so the offset on the left acts in m's own axes, before m itself.
    matMultiply4x4d(m, x, m);
}

// Moves along the bone's x axis and turns by the offset angle; an axial bone of length 10 gets its
// body 5 along.
void tslPhysicsBone::toBodyFrame(double m[16])
{
    const double p[3] = {offsetDistance, 0, 0};
    applyOffset(m, p, offsetAngle, offsetAxis);
}

void tslPhysicsBone::toBoneFrame(double m[16])
{
    // Undo the move first, then the turn: the exact inverse of toBodyFrame.
    double inverse[16];
    // Built from toBodyFrame itself, so a change to the offset there is undone here without a
    // second edit.
    matIdentity4x4d(inverse);
    toBodyFrame(inverse);
    matInvertAffine4x4d(inverse, inverse);
    matMultiply4x4d(m, inverse, m);
}

void tslAxialBone::toBoneFrame(double m[16]) { tslPhysicsBone::toBoneFrame(m); }

// Without an owner, or when its transform can't be inverted, the result stays in world space.
void tslPhysicsBone::bodyMatrixInModel(double out[16])
{
    double inv[16];
    getTransform(out, true);
    if (owner && matInvert4x4d(inv, owner->modelTransform))
        matMultiply4x4d(out, out, inv);
}

void tslPhysicsBone::worldPointToModel(double point[3])
{
    double inv[16];
    if (owner && matInvert4x4d(inv, owner->modelTransform)) {
        double q[4];
        for (int c = 0; c < 4; c++)
            q[c] = point[0] * inv[c] + point[1] * inv[4 + c] + point[2] * inv[8 + c] + inv[12 + c];
        // Stays 1 for an affine transform; the test only avoids dividing by zero.
        const double w = q[3] != 0 ? q[3] : 1.0;
        for (int c = 0; c < 3; c++)
            point[c] = q[c] / w;
    }
    // This quarter turn about z applies even when there was no owner transform to undo.
    double turn[16];
    matRotateAngleAxis4x4d(turn, -1.5707963267948966, 0, 0, 1);
    const double p[3] = {point[0], point[1], point[2]};
    for (int c = 0; c < 3; c++)
        point[c] = p[0] * turn[c] + p[1] * turn[4 + c] + p[2] * turn[8 + c] + turn[12 + c];
}

// The order is flip, bone offset, then model to world; writeBonePose relies on it when going back.
// On false the body hasn't been moved.
bool tslPhysicsBone::placeAtBone(tslModel* model)
{
    tslModel* m = model ? model : (owner ? owner->poseModel() : nullptr);
    const float* bone = boneMatrixOf(m, boneIndex);
    if (!bone || !body())
        return false;
    double w[16];
    for (int i = 0; i < 16; i++)
        w[i] = bone[i];
    physFlipZ(w); // from the animated model's render frame
    toBodyFrame(w);
    if (owner)
        matMultiply4x4d(w, w, owner->modelTransform);
    // Checked before the body is touched, since one NaN in ODE would spread through joints to the
    // other bodies.
    if (!isPoseValid(w))
        return false;
    setRotationMatrix(w);
    const double p[3] = {w[12], w[13], w[14]};
    setPosition(p, true);
    return true;
}

bool tslPhysicsBone::writeBonePose(tslModel* model)
{
    tslModel* m = model ? model : (owner ? owner->poseModel() : nullptr);
    float* bone = boneMatrixOf(m, boneIndex);
    if (!bone || !body())
        return false;
    double w[16];
    bodyMatrixInModel(w);
    toBoneFrame(w);
    if (!isPoseValid(w))
        return false;
    // Only the first three columns are written; the fourth element of each row keeps the model's
    // value. The pose isn't flipped back, so it's left z up.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 3; c++)
            bone[r * 4 + c] = float(w[r * 4 + c]);
    return true;
}

// ---------------------------------------------------------------- static bones

tslStaticBone::tslStaticBone(tslPhysicsModel* model, const char* name) : owner(model)
{
    matIdentity4x4f(relative);
    readBone(model, name, &boneIndex, restMatrix);
    copyName(boneName, name);
}

void tslStaticBone::captureRelative()
{
    tslModel* m = owner ? owner->poseModel() : nullptr;
    // Looked up only while unset. A root bone keeps a negative parent, and followParent then
    // leaves it alone.
    if (parentIndex < 0 && m && boneIndex >= 0) {
        const skeleton* s = tslGetSkeletonOwner(m)->skeleton;
        if (s && boneIndex < s->BoneCount)
            parentIndex = s->Bones[boneIndex].ParentIndex;
    }
    if (parentIndex >= 0) {
        if (const float* parent = boneMatrixOf(m, parentIndex)) {
            float inv[16];
            if (matInvert4x4f(inv, parent)) {
                // Chosen so that relative times parent gives the rest matrix: a bone at x 7 under
                // a parent at x 5 gets 2 before the flip. The rest matrix dates from construction
                // but the parent is read now, so both must show the same pose.
                matMultiply4x4f(relative, restMatrix, inv);
                physFlipZ(relative); // the rest pose is the model file's; the parent it follows is written z up
            }
        }
    }
    captureTime = tslPhysicsClock();
}

// Reads the parent's matrix as it stands, so chains of static bones must be updated from the root
// outwards.
void tslStaticBone::followParent(tslModel* model)
{
    tslModel* m = model ? model : (owner ? owner->poseModel() : nullptr);
    if (parentIndex < 0)
        return;
    const float* parent = boneMatrixOf(m, parentIndex);
    float* bone = boneMatrixOf(m, boneIndex);
    if (!parent || !bone)
        return;
    // A broken parent leaves this bone in its previous pose instead of passing the NaN on to its
    // children.
    for (int i = 0; i < 16; i++)
        if (std::isnan(parent[i]))
            return;
    float w[16];
    matMultiply4x4f(w, relative, parent);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 3; c++)
            bone[r * 4 + c] = w[r * 4 + c];
}
