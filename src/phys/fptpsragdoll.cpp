/*
 * Keeps a pool of ready-built ragdolls and turns a dying trooper into one of them. The constructor
 * makes bodies, friction ramps and joints from the tables below, so a death only has to place the
 * bodies at the trooper's bones, give them his velocity and perhaps hang his weapon on the hand.
 * During the simulation the step hooks hold the ragdoll back until its delay is over, loosen the
 * weapon and play sounds on contact. At the end a corpse may take its place. Slot 0 belongs to the
 * player's own soldier and the other slots are used in turn.
 */
#include "phys/fptpsragdoll.h"
#include "phys/fptpscolliders.h"
#include "phys/fptpsweapon.h"
#include "app/gmlp.h"
#include "character/tslanim.h"
#include "character/tslmodel.h"
#include "character/tsltps.h"
#include "skeletal/tsn.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/world.h"
#include "core/pref.h"
#include "core/rand.h"
#include "hud/pers.h"
#include "sound/sndslot.h"
#include "veh/veh.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <ode/ode.h>

namespace {
// One slot for the own soldier and 25 that the others share.
constexpr int kPoolSize = 26;
std::vector<fpTPSRagdoll*> g_pool;
int g_cursor = 1;
// Points into the pool and owns nothing, so it must be cleared before the pool is deleted.
fpTPSRagdoll* g_own = nullptr;
// The skeleton is the same for the whole pool, so a missing bone is reported once only.
bool g_missingLogged = false;

// Uniform in [0, 1]: rand() spans 0 to RAND_MAX here, not 0 to 32767.
double rand01() { return double(rand()) / double(RAND_MAX); }

// axial chooses between addAxialBone and addCenterBone. The constructor's lengths and radii are
// matched to these rows by index, so a row moved here must move there as well.
struct BoneRow {
    const char* name;
    bool axial;
    double mass;
};
// Head, neck, spine and the limbs in the order the bodies are made.
const BoneRow kBones[fpTPSRagdoll::kBodyCount] = {
    {"Bip01 Head", true, 571.5263862},       {"Bip01 Neck", false, 571.5263862},
    {"Bip01 Spine2", false, 816.466266},     {"Bip01 Spine", false, 1306.3460256},
    {"Bip01 L UpperArm", true, 326.5865064}, {"Bip01 L Forearm", true, 244.9398798},
    {"Bip01 L Hand", true, 163.2932532},     {"Bip01 R UpperArm", true, 326.5865064},
    {"Bip01 R Forearm", true, 244.9398798},  {"Bip01 R Hand", true, 163.2932532},
    {"Bip01 L Thigh", true, 489.8797596},    {"Bip01 L Calf", true, 326.5865064},
    {"Bip01 L Foot", true, 653.1730128},     {"Bip01 R Thigh", true, 489.8797596},
    {"Bip01 R Calf", true, 408.233133},      {"Bip01 R Foot", true, 326.5865064},
};
// The ends of the measured distances. Finger11 has no body of its own and serves only to give the
// length of the hand.
const char* const kMeasured[] = {"Bip01 L Finger11", "Bip01 L Calf", "Bip01 L Foot"};

// A friction ramp from start to end over ms, set on one body or on a left and right pair; a null
// second name is skipped.
struct FrictionRow {
    const char* names[2];
    float start, end;
    int32_t ms;
};
const FrictionRow kFriction[] = {
    {{"Bip01 Head", nullptr}, 1000, 0, 200},
    {{"Bip01 Neck", nullptr}, 25000, 5000, 800},
    {{"Bip01 L Foot", "Bip01 R Foot"}, 20000, 1000, 1000},
    {{"Bip01 L Thigh", "Bip01 R Thigh"}, 25000, 3000, 800},
    {{"Bip01 L Calf", "Bip01 R Calf"}, 15000, 2000, 800},
    {{"Bip01 L UpperArm", "Bip01 R UpperArm"}, 15000, 800, 800},
    {{"Bip01 L Forearm", "Bip01 R Forearm"}, 8000, 300, 500},
    {{"Bip01 L Hand", "Bip01 R Hand"}, 2000, 800, 300},
    {{"Bip01 Spine2", "Bip01 Spine"}, 30000, 25000, 1000},
};

// The joint rows keep pointers to these arrays, and null stands for an axis that is not used.
const float kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};
// Body names come without the "Bip01 " prefix, which bodyNamed adds. limits[i] belongs to axis[i].
struct JointRow {
    const char* body;
    const char* parent;
    int kind;
    const float* axis[3];
    float limits[3][2];
};
// An ODE ball joint holds two bodies together but has no angle limits, so shoulders and spine get
// a second row with an angular motor that limits the three axes. The sideways range of the thighs
// is mirrored: -5 to 30 on the left, -30 to 5 on the right.
const JointRow kJoints[] = {
    {"Head", "Neck", TSL_JOINT_UNIVERSAL, {kZ, kY, nullptr}, {{-30, 10}, {-20, 20}, {0, 0}}},
    {"L UpperArm", "Neck", TSL_JOINT_BALL, {}, {}},
    {"R UpperArm", "Neck", TSL_JOINT_BALL, {}, {}},
    {"L UpperArm", "Neck", TSL_JOINT_AMOTOR, {kY, kZ, kX}, {{-70, 70}, {-10, 100}, {-80, 80}}},
    {"R UpperArm", "Neck", TSL_JOINT_AMOTOR, {kY, kZ, kX}, {{-70, 70}, {-10, 100}, {-80, 80}}},
    {"L Forearm", "L UpperArm", TSL_JOINT_HINGE, {kZ}, {{-120, 5}}},
    {"R Forearm", "R UpperArm", TSL_JOINT_HINGE, {kZ}, {{-120, 5}}},
    {"L Hand", "L Forearm", TSL_JOINT_HINGE, {kZ}, {{-30, 30}}},
    {"R Hand", "R Forearm", TSL_JOINT_HINGE, {kZ}, {{-30, 30}}},
    {"Spine2", "Neck", TSL_JOINT_BALL, {}, {}},
    {"Spine2", "Neck", TSL_JOINT_AMOTOR, {kX, kY, kZ}, {{-10, 10}, {0, 0}, {-10, 5}}},
    {"Spine", "Spine2", TSL_JOINT_BALL, {}, {}},
    {"Spine", "Spine2", TSL_JOINT_AMOTOR, {kX, kY, kZ}, {{-10, 10}, {0, 0}, {-20, 5}}},
    {"L Thigh", "Spine", TSL_JOINT_UNIVERSAL, {kZ, kY}, {{-5, 130}, {-5, 30}}},
    {"R Thigh", "Spine", TSL_JOINT_UNIVERSAL, {kZ, kY}, {{-5, 130}, {-30, 5}}},
    {"L Calf", "L Thigh", TSL_JOINT_HINGE, {kZ}, {{-120, 0}}},
    {"R Calf", "R Thigh", TSL_JOINT_HINGE, {kZ}, {{-120, 0}}},
    {"L Foot", "L Calf", TSL_JOINT_HINGE, {kZ}, {{-35, 15}}},
    {"R Foot", "R Calf", TSL_JOINT_HINGE, {kZ}, {{-35, 15}}},
};

// Motor-force ramps set on both sides once that pair's joints exist (after the joint row).
struct MotorRow {
    // Counts rows of kJoints from 1: 5 is the motor row of the right upper arm, 19 the right foot.
    // A joint row put in or taken out shifts these numbers.
    int afterJoint;
    const char* names[2];
    float start, end;
    int32_t ms;
};
const MotorRow kMotors[] = {
    {5, {"Bip01 L UpperArm", "Bip01 R UpperArm"}, 10000, 100, 500},
    {7, {"Bip01 L Forearm", "Bip01 R Forearm"}, 5000, 100, 500},
    {15, {"Bip01 L Thigh", "Bip01 R Thigh"}, 5000, 100, 1000},
    {17, {"Bip01 L Calf", "Bip01 R Calf"}, 5000, 100, 1000},
    {19, {"Bip01 L Foot", "Bip01 R Foot"}, 3000, 100, 1000},
};

const char* const kKicks[] = {"Bip01 Spine",     "Bip01 Spine2",    "Bip01 Head",   "Bip01 Neck",
                              "Bip01 L UpperArm", "Bip01 L ForeArm", "Bip01 L Hand", "Bip01 R UpperArm",
                              "Bip01 R ForeArm", "Bip01 R Hand",    "Bip01 L Thigh", "Bip01 L Calf",
                              "Bip01 L Foot",    "Bip01 R Thigh",   "Bip01 R Calf", "Bip01 R Foot"};

// The constructor uses the result without a null check; that holds because each short name in the
// tables has a row in kBones.
tslPhysicsBone* bodyNamed(tslPhysicsModel* m, const char* shortName)
{
    char full[64];
    std::snprintf(full, sizeof full, "Bip01 %s", shortName);
    return m->findBodyByName(full);
}

void fillPool()
{
    // Leaves the pool empty while there is no physics world or no skeleton path. A later start
    // tries again.
    if (!physIsCreated() || tslTPSGetData().skeletonPath.empty())
        return;
    for (int i = 0; i < kPoolSize; i++) {
        auto* r = new fpTPSRagdoll();
        // The ragdolls are built from the same skeleton, so one failure ends the filling. The pool
        // can then be shorter than kPoolSize, and users go by its size.
        if (!r->built()) {
            delete r;
            break;
        }
        g_pool.push_back(r);
    }
    g_cursor = 1;
}

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

} // namespace

FpTpsRagdollStandIn& fpTpsRagdollStandIn()
{
    static FpTpsRagdollStandIn s;
    return s;
}

// ---------------------------------------------------------------- construction

fpTPSRagdoll::fpTPSRagdoll() : tslPhysicsModel(-1)
{
    // Each early return leaves built_ unset, by which fillPool knows that the object is not usable
    // and deletes it.
    if (!loadModel(tslTPSGetData().skeletonPath.c_str()))
        return;
    // The names are checked before a body is made, since the code below looks bodies up and uses
    // them unchecked.
    for (const BoneRow& b : kBones)
        if (tslFindBoneIndex(animatedModel, b.name, 1) < 0) {
            if (!g_missingLogged)
                dbgPrintf("Ragdoll: the base skeleton has no bone \"%s\"; no ragdolls", b.name);
            g_missingLogged = true;
            return;
        }
    for (const char* n : kMeasured)
        if (tslFindBoneIndex(animatedModel, n, 1) < 0) {
            if (!g_missingLogged)
                dbgPrintf("Ragdoll: the base skeleton has no bone \"%s\"; no ragdolls", n);
            g_missingLogged = true;
            return;
        }
    // The distance between the upper arms also serves as the length of the neck and spine bodies.
    const double shoulders = boneDistance("Bip01 L UpperArm", "Bip01 R UpperArm");
    // In the order of kBones. The right limbs are measured on the left ones, so both sides come
    // out equal; head and feet have fixed lengths.
    const double lengths[kBodyCount] = {
        0.2032,
        shoulders,
        boneDistance("Bip01 Spine", "Bip01 Neck") - 0.0508,
        shoulders,
        boneDistance("Bip01 L UpperArm", "Bip01 L Forearm"),
        boneDistance("Bip01 L Forearm", "Bip01 L Hand"),
        boneDistance("Bip01 L Hand", "Bip01 L Finger11"),
        boneDistance("Bip01 L UpperArm", "Bip01 L Forearm"),
        boneDistance("Bip01 L Forearm", "Bip01 L Hand"),
        boneDistance("Bip01 L Hand", "Bip01 L Finger11"),
        boneDistance("Bip01 L Thigh", "Bip01 L Calf"),
        boneDistance("Bip01 L Calf", "Bip01 L Foot"),
        0.11176,
        boneDistance("Bip01 L Thigh", "Bip01 L Calf"),
        boneDistance("Bip01 L Calf", "Bip01 L Foot"),
        0.11176,
    };
    const double radii[kBodyCount] = {0.0762, 0.1016, 0.1143, 0.1143, 0.0762, 0.0635, 0.0381, 0.0762,
                                      0.0635, 0.0381, 0.1016, 0.0762, 0.0508, 0.1016, 0.0762, 0.0508};
    for (int i = 0; i < kBodyCount; i++) {
        const BoneRow& b = kBones[i];
        if (b.axial)
            addAxialBone(b.name, b.mass, lengths[i], radii[i]);
        else
            addCenterBone(b.name, b.mass, lengths[i], radii[i]);
    }
    // A hand or foot on the ground trembles a little about its place: judged by its speed in one
    // step it never sleeps, nor does the body it belongs to; averaged over a fifth of a second the
    // trembling cancels out, while a limb that still slides or rolls keeps its speed.
    for (tslPhysicsBone* b : bodies)
        b->sleepSamples = 16;
    // Turns bone collisions on for the outer limbs only, eight bodies in all.
    for (const char* side : {"L", "R"})
        for (const char* limb : {"Forearm", "Hand", "Calf", "Foot"}) {
            char n[32];
            std::snprintf(n, sizeof n, "%s %s", side, limb);
            bodyNamed(this, n)->enableBoneCollisions();
        }
    const struct {
        const char* name;
        double distance;
    } offsets[] = {{"Head", 0.1016}, {"Neck", -0.0254}, {"Spine2", -0.1016}, {"Spine", -0.0254}};
    for (const auto& o : offsets)
        bodyNamed(this, o.name)->offsetDistance = o.distance;
    tslPhysicsBone* spine = bodyNamed(this, "Spine");
    const skeleton* s = tslGetSkeletonOwner(animatedModel)->skeleton;
    // Skeleton bones without a body become static bones, so this has to follow the making of the
    // bodies. The pelvis is hung on the spine's bone and so goes with the main body.
    for (int i = 0; s && i < s->BoneCount; i++) {
        const char* n = s->Bones[i].Name;
        if (!n || findBodyByName(n))
            continue;
        if (tslStaticBone* st = addStaticBone(n))
            if (strcasecmp(n, "Bip01 Pelvis") == 0)
                st->parentIndex = spine->boneIndex;
    }
    tslPhysicsModel::prepare();
    for (const FrictionRow& f : kFriction)
        for (const char* n : f.names)
            if (n)
                findBodyByName(n)->rampFriction(f.start, f.end, f.ms);
    // Counts the joints made so far, to be compared with afterJoint.
    int made = 0;
    for (const JointRow& j : kJoints) {
        const auto& l = j.limits;
        // Rows with fewer than three axes pass null axes and zero limits for the rest.
        createJoint(bodyNamed(this, j.body), bodyNamed(this, j.parent), j.kind, j.axis[0], l[0][0], l[0][1],
                    j.axis[1], l[1][0], l[1][1], j.axis[2], l[2][0], l[2][1]);
        ++made;
        for (const MotorRow& m : kMotors)
            if (m.afterJoint == made)
                for (const char* n : m.names)
                    findBodyByName(n)->rampMotorForce(m.start, m.end, m.ms);
    }
    // The death camera takes this body's position as the place of the whole ragdoll.
    mainBody = spine;
    // Built at the animated pose; nothing moves until a death starts it.
    for (tslPhysicsBone* b : bodies)
        b->setDisabled(true);
    // Set last, so it vouches for the complete set of bodies and joints.
    built_ = true;
}

// ---------------------------------------------------------------- the pool

void fpTPSRagdollPoolInit()
{
    // Calling this again keeps the ragdolls there are and only reads the shapes anew.
    if (g_pool.empty())
        fillPool();
    fpTPSReadColliders();
}

void fpTPSFreeRagdolls()
{
    ++fpTpsRagdollStandIn().freed;
    fpTPSRagdollPoolKill();
}

void fpTPSRagdollPoolKill()
{
    // Cleared first, so that the death camera cannot reach a deleted ragdoll.
    g_own = nullptr;
    // Weapons first: each lets go of its ragdoll's hand while both still exist.
    fpTPSDeleteWeapons();
    for (fpTPSRagdoll* r : g_pool) {
        delete r;
    }
    g_pool.clear();
    g_cursor = 1;
    // The shapes go last, after the weapons that were made from them.
    fpTPSClearWeaponShapes();
}

fpTPSRagdoll* fpTPSOwnRagdoll() { return g_own; }
void fpTPSSetOwnRagdoll(fpTPSRagdoll* r) { g_own = r; }
const std::vector<fpTPSRagdoll*>& fpTPSRagdollPool() { return g_pool; }

fpTPSRagdoll* fpTPSStartRagdoll(tslAnimTrooper* t, int32_t lifetime, int32_t delay, bool withVelocity)
{
    // Counted before the checks, so starts that end in null are included.
    ++fpTpsRagdollStandIn().started;
    fpTpsRagdollStandIn().keepPose = withVelocity;
    if (!t || !t->vehicle || !physIsCreated())
        return nullptr;
    // Fills the pool at the first death if it was not done before, or if the skeleton was not
    // known then.
    if (g_pool.empty()) {
        fillPool();
        fpTPSReadColliders();
    }
    if (g_pool.empty())
        return nullptr;
    // The player's soldier takes the first ragdoll, which the death camera follows.
    const bool own = t->vehicle->ownControl != nullptr || t->vehicle == persGetPlayerVehicle();
    fpTPSRagdoll* r = nullptr;
    if (own) {
        r = g_pool[0];
    } else {
        // Walks through slots 1 to 25 and back to 1: slot 25 moves the cursor to 26, which is past
        // the end and becomes 1. In a pool of one there is no slot for others, and r stays null.
        if (g_cursor >= int(g_pool.size()))
            g_cursor = 1;
        r = g_cursor < int(g_pool.size()) ? g_pool[size_t(g_cursor)] : nullptr;
        if (++g_cursor >= int(g_pool.size()))
            g_cursor = 1;
    }
    // A ragdoll still in motion is not taken from its trooper. The cursor has already moved on, so
    // the next death tries the next slot.
    if (!r || r->isActive())
        return nullptr;
    double v[3] = {0, 0, 0};
    // Copied, so that the scaling below works on our own numbers.
    if (const double* push = physExplosionPush(t->vehicle->position, false))
        std::memcpy(v, push, sizeof v);
    if (v[0] != 0 || v[1] != 0 || v[2] != 0) {
        const double scale = t->pose == 1 ? 0.75 : t->pose == 2 ? 0.25 : 1.0;
        for (double& c : v)
            c *= scale;
    }
    // Without velocity the push is dropped; in pose 4 a fixed downward vector takes its place.
    if (!withVelocity)
        v[0] = v[1] = v[2] = 0;
    else if (t->pose == 4)
        v[0] = 0, v[1] = 0, v[2] = -8;
    // Must come before the blended animations are removed, because the bodies are placed at the
    // bones of the trooper's current pose.
    r->startFromTrooper(t, v, lifetime, delay);
    if (t->skeletonModel)
        tslRemoveAllBlendedAnimations(t->skeletonModel, -1.0f, nullptr);
    // Picks one of ten cries. The cast drops the fraction: 0.97 gives 9.2 and so 9, while 0.03
    // gives -0.2 and so 0. The clamp keeps the index inside the array at either end.
    const int cry = std::clamp(int(persRandomUnit() * 10 - 0.5f), 0, 9);
    const tslAnimDeathCry& d = t->deathCries[cry];
    tslAnimPlaySound(d.name, t->vehicle->trooperObject, d.minDistance, d.maxDistance);
    t->ragdoll = 1;
    // One millisecond back, so the update below is not skipped as already done this clock.
    t->lastTick = int32_t(gmlpFrameTime) - 1;
    if (t->vehicle->trooperObject)
        tslAnimUpdateObject(t->vehicle->trooperObject, (t->vehicle->trooperObject->flags & 0x200000) != 0);
    t->active = 0; // the trooper animation stops; the ragdoll is drawn in its place
    if (t->damageModel)
        tslSetModelVisible(t->damageModel, 0);
    // Set only after a successful start, so a failed one leaves the pointer as it was.
    if (own)
        g_own = r;
    return r;
}

// ---------------------------------------------------------------- a death

void fpTPSRagdoll::startFromTrooper(tslAnimTrooper* t, const double* v, int32_t lifetime, int32_t delay)
{
    Vehicle* veh = t->vehicle;
    // The delay is added so that it does not eat into the lifetime: 20000 ms with a delay of 500
    // makes 20500. A negative value in either leaves the lifetime as given.
    const int32_t life = lifetime >= 0 && delay >= 0 ? lifetime + delay : lifetime;
    init(life);
    const double* pos = veh->ownControl ? veh->ownControl->position : veh->position;
    // The rotation fills the upper 3x3 of the matrix and the position elements 12 to 14.
    matIdentity4x4d(modelTransform);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            modelTransform[r * 4 + c] = veh->orientation[r * 3 + c];
    modelTransform[12] = pos[0], modelTransform[13] = pos[1], modelTransform[14] = pos[2];
    std::memcpy(carriedVelocity, veh->velocity, sizeof carriedVelocity);
    // A NaN or infinite component would pass into the bodies through setLinearVel and spread from
    // there through the joints.
    for (double& c : carriedVelocity)
        if (!std::isfinite(c))
            c = 0;
    // The trooper's current body model is loaded onto this ragdoll's skeleton and becomes the one
    // shown. If the load fails, the model set before stays.
    if (tslModel* m = tslModelAltCurrentModel(&t->bodySet)) {
        if (tslModel* shown = tslLoadModelEx(tslGetModelName(m), animatedModel, nullptr, 1, -1, 1))
            setPhysicsModel(shown);
        // A null name becomes an empty string, since a std::string must not be made from null.
        attachmentPath = tslGetModelName(m) ? tslGetModelName(m) : "";
    } else {
        attachmentPath.clear();
    }
    country = veh->country;
    // The low byte is kept; its 0x80 bit chooses the contact material below.
    flagByte = int32_t(veh->flagWord & 0xFF);
    name = veh->name;
    createWorldObject(veh->trooperObject);
    if (worldObject) {
        // The vehicle's placement in the render frame (z negated).
        float* m = worldObject->matrix;
        matIdentity4x4f(m);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                m[r * 4 + c] = float(veh->orientation[r * 3 + c]);
        // The origin is taken off in double precision before the cast, as a float would lose fine
        // detail in large world coordinates.
        Vec3d p;
        worldMinusOriginD(&p, Vec3d{pos[0], pos[1], pos[2]});
        m[12] = float(p.x), m[13] = float(p.y), m[14] = float(-p.z);
        std::memcpy(objectMatrix, m, sizeof objectMatrix);
    }
    setSimulated(true, life);
    if (t->skeletonModel) {
        // The order matters: the bones are brought up to date, then the bodies are placed at them,
        // and only then do the attached models move over to the ragdoll's skeleton.
        tslUpdateModel(t->skeletonModel, 1, 0);
        placeBodiesAtBones(t->skeletonModel);
        tslReattachModels(t->skeletonModel, animatedModel);
    }
    // Reading ends the life of earlier shape pointers, so the lookup comes after it. The row is
    // checked against its range before it indexes the weapon arrays.
    fpTPSReadColliders();
    // The weapon in hand falls as a body of its own (not while swimming).
    if (t->pose != 4 && t->row >= 0 && t->row < kTslAnimRows && prefGetBool("app.ragdollweapons", true))
        if (const WeaponShapeSet* shapes = fpTPSFindWeaponShapes(t->weaponType, t->weapons[t->row]))
            if (tslModelAltCurrentModel(&t->weaponSets[t->row]))
                link(new fpTPSWeapon(t, shapes));
    // Brings the drawn bones in line with the bodies just placed, before the first step.
    syncBonesFromBodies();
    applyDeathImpulses(v);
    const int32_t now = tslPhysicsClock();
    // 0 means at once. With the clock at 10000 and a delay of 500 the start is 10500, and the
    // ragdoll runs from 10501 on.
    ragdollStart = delay > 0 ? now + delay : 0;
    nextImpactSound = nextFallSound = now;
    material = tslPhysicsMaterial((flagByte & 0x80) != 0);
}

void fpTPSRagdoll::applyDeathImpulses(const double* v)
{
    // Uses carriedVelocity, which must have been set for this death already, and so must the link
    // to the weapon.
    const double speed = length3(carriedVelocity);
    if (v && (v[0] != 0 || v[1] != 0 || v[2] != 0)) {
        for (const char* n : kKicks) {
            tslPhysicsBone* b = findBodyByName(n);
            if (!b || !b->hasGeoms())
                continue;
            // Compares pointers, not text, which works because n comes from kKicks itself. Only
            // the two spine bodies of a trooper at 1 m/s or slower are set spinning, by up to 200
            // per axis.
            if (speed <= 1 && (n == kKicks[0] || n == kKicks[1])) {
                const double w[3] = {rand01() * 400 - 200, rand01() * 400 - 200, rand01() * 400 - 200};
                b->setAngularVel(w);
            }
        }
    }
    // In four deaths out of five the weapon stays fixed to the hand at first. Otherwise it falls
    // free from the start.
    if (partner && rand01() < 0.8) {
        tslPhysicsBone* hand = findBodyByName("Bip01 R Hand");
        tslPhysicsBone* held = partner->findBody(0);
        if (hand && held && hand->body() && held->body()) {
            handJoint = dJointCreateFixed(physGetWorldId(), nullptr);
            // The joint must be attached before dJointSetFixed, which records the current relative
            // placement of the two bodies as the one to hold.
            dJointAttach(handJoint, hand->body(), held->body());
            dJointSetFixed(handJoint);
        }
    }
    // Faster than 6 m/s the scale would turn negative: no negative friction or motor force.
    const float j = std::max(0.0f, 1.0f - float(speed) / 6.0f);
    // The bodies start with the same velocity, so the corpse moves on as a whole. At 3 m/s j is
    // 0.5; from 6 m/s up it is 0.
    for (tslPhysicsBone* b : bodies)
        if (b->hasGeoms()) {
            b->setParamScales(j, j);
            b->setLinearVel(carriedVelocity);
        }
    // Each of the four limbs goes limp with a chance of one in five, and in the fifth case none
    // does. This has to follow the loop above, which would overwrite the lower scale.
    const double r = rand01();
    const char* limp = r < 0.2 ? "Bip01 L Forearm" : r < 0.4 ? "Bip01 R Forearm" : r < 0.6 ? "Bip01 L Calf"
                       : r < 0.8 ? "Bip01 R Calf" : nullptr;
    if (tslPhysicsBone* b = limp ? findBodyByName(limp) : nullptr)
        b->setParamScales(float(rand01() * 0.5) * j, j);
}

// ---------------------------------------------------------------- the step

bool fpTPSRagdoll::running() const { return tslPhysicsClock() > ragdollStart; }

// While the delay runs, this hook and the two after it return at once, so the base class's work
// for the step is skipped too.
void fpTPSRagdoll::preStep()
{
    if (!running())
        return;
    // Starts the contact categories afresh for the coming step.
    if (active_)
        stepCategories = 0;
    tslPhysicsModel::preStep();
}

void fpTPSRagdoll::postStep()
{
    if (!running())
        return;
    tslPhysicsModel::postStep();
    // The hand lets go with a chance of 1 in 20 per step, so after 20 steps on average.
    if (handJoint && rand01() < 0.05) {
        if (partner)
            if (tslPhysicsBone* held = partner->findBody(0))
                if (dBodyID b = held->body()) {
                    const dReal* v = dBodyGetLinearVel(b);
                    const double sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                    // A weapon faster than 3 m/s is slowed to 3 as it comes loose, with its
                    // direction kept: at 6 m/s sq is 36 and k is 0.5.
                    if (sq > 9) {
                        const double k = 3 / std::sqrt(sq);
                        dBodySetLinearVel(b, v[0] * k, v[1] * k, v[2] * k);
                    }
                }
        // Let go even if the weapon or its body is gone. The null keeps the joint from being
        // destroyed a second time.
        dJointDestroy(handJoint);
        handJoint = nullptr;
    }
}

void fpTPSRagdoll::follow()
{
    if (!running())
        return;
    // Elbows and knees get a steady torque in each step. The type is tested first, since ODE's
    // hinge call is valid for hinge joints only.
    for (const char* n : {"Bip01 L Forearm", "Bip01 R Forearm", "Bip01 L Calf", "Bip01 R Calf"})
        if (tslPhysicsBone* b = findBodyByName(n))
            if (b->joint && dJointGetType(b->joint) == dJointTypeHinge)
                dJointAddHingeTorque(b->joint, 50);
    tslPhysicsModel::follow();
}

bool fpTPSRagdoll::onContact(int32_t categories, physicsObject* other)
{
    // Sounds are made only for a bone of this ragdoll that has a body. The cast gives null for
    // other kinds of object, and those go straight to the base class.
    auto* b = dynamic_cast<tslPhysicsBone*>(other);
    if (b && b->owner == this && b->body()) {
        const int32_t now = tslPhysicsClock();
        double v[3], p[3];
        b->getLinearVel(v);
        b->getWorldPosition(p);
        const double speed = length3(v);
        // The wait of 1200 ms starts only with a hard enough hit, so slow contacts do not delay
        // the next impact sound.
        if (now >= nextImpactSound && speed >= 3.2) {
            const int id = tslPhysicsPlaySound("sounds/troop/body/impact.wav", 0, 15, p);
            if (id > 0)
                sndSlotInitVolume(id, 0.8f);
            nextImpactSound = now + 1200;
        }
        // Here the wait starts in either case, so a slow contact or a lost toss also uses up the
        // 500 ms. One of five sounds is chosen, fall0 to fall4.
        if (now >= nextFallSound) {
            if (speed >= 0.25 && rand01() < 0.5) {
                char fall[50];
                std::snprintf(fall, sizeof fall, "sounds/troop/body/fall%d.wav", rand() % 5);
                tslPhysicsPlaySound(fall, 0, 20, p);
            }
            nextFallSound = now + 500;
        }
    }
    return tslPhysicsModel::onContact(categories, other);
}

void fpTPSRagdoll::deactivate()
{
    // The camera then has no ragdoll to follow and stays with the last body position it stored.
    if (g_own == this)
        g_own = nullptr;
    // Gathered before the base class is deactivated, since the choice of a corpse below depends on
    // it.
    const uint32_t c = contactCategoryUnion();
    stepCategories = c;
    logRest("Ragdoll", restHow());
    // Where its ground left, no corpse is left lying on nothing.
    if ((c & 0x8EEA) && !expired() && !(c & 0xE00) && !groundLeft) {
        // No corpse if a bit of 0xE00 is set, although 0x8EEA contains those bits: 0x20 alone
        // gives one, 0x220 does not. The lifetime passed on is 0 with the corpses preference on
        // and 20000 with it off.
        const int32_t life = prefGetBool("app.corpses", true) ? 0 : 20000;
        if (Corpse* corpse = makeCorpse("Bip01 Spine", 1, life, -1))
            if (c & 0x60)
                tslAnimPlaceCorpse(corpse);
    }
    // The corpse is made first, while the ragdoll still has its final pose. The weapon is unlinked
    // last.
    tslPhysicsModel::deactivate();
    expireNow();
    unlink();
}

void fpTPSRagdoll::dropPartner(tslPhysicsModel* m)
{
    // The joint holds on to the partner's body, so it has to go before the partner does. With the
    // pointer null, postStep leaves it alone afterwards.
    if (handJoint) {
        dJointDestroy(handJoint);
        handJoint = nullptr;
    }
    tslPhysicsModel::dropPartner(m);
}
