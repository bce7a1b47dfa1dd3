#include "phys/fptpsweapon.h"
#include "phys/fptpscolliders.h"
#include "phys/physspace.h"
#include "character/tslanim.h"
#include "character/tslmodel.h"
#include "character/tsltps.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/pref.h"
#include "core/world.h"
#include "skeletal/tsn.h"
#include "veh/veh.h"
#include "world/ob.h"

#include <cmath>
#include <cstring>
#include <set>

#include <ode/ode.h>

namespace {
constexpr double kPound = 0.45359237;
constexpr double kQuarterTurn = 1.5707963705062866;
std::set<fpTPSWeapon*> g_weapons;
// Set while every weapon goes with the ragdolls (shutdown, a world torn down): none leaves a copy,
// whose corpse set may be gone already.
bool g_deletingAll = false;

tslModel* heldModel(tslAnimTrooper* t)
{
    if (!t || t->row < 0 || t->row >= kTslAnimRows)
        return nullptr;
    return tslModelAltCurrentModel(&t->weaponSets[t->row]);
}

bool usable(const WeaponCapsule& c)
{
    const double values[] = {c.mass,    c.length,  c.diameter, c.rotateX, c.rotateY,
                             c.rotateZ, c.rotateW, c.offsetX,  c.offsetY, c.offsetZ};
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return c.mass > 0 && c.diameter > 0 && c.length >= 0;
}
} // namespace

size_t fpTPSWeaponCount() { return g_weapons.size(); }

void fpTPSDeleteWeapons()
{
    const std::set<fpTPSWeapon*> all = g_weapons;
    g_deletingAll = true;
    for (fpTPSWeapon* w : all)
        delete w;
    g_deletingAll = false;
}

fpTPSWeapon::fpTPSWeapon(tslAnimTrooper* t, const WeaponShapeSet* shapes) : tslPhysicsModel(-1)
{
    g_weapons.insert(this);
    if (!shapes && t && t->row >= 0 && t->row < kTslAnimRows)
        shapes = fpTPSFindWeaponShapes(t->weaponType, t->weapons[t->row]);
    tslModel* held = heldModel(t);
    if (held && tslGetModelName(held))
        loadModel(tslGetModelName(held));
    bool built = false;
    if (animatedModel) {
        const skeleton* s = tslGetSkeletonOwner(animatedModel)->skeleton;
        for (int i = 0; s && i < s->BoneCount; i++) {
            const char* name = s->Bones[i].Name;
            if (i == 0) {
                mainBody = addBone(name, 0, 0, 0, 0, 2, 0);
                built = buildWeaponShapes(shapes);
                if (built) {
                    mainBody->prepare();
                    if (dBodyIsEnabled(mainBody->body()))
                        dBodyDisable(mainBody->body());
                    mainBody->rampFriction(1000, 500, 500);
                    dBodySetMaxAngularSpeed(mainBody->body(), 100000);
                }
            } else if (tslStaticBone* st = addStaticBone(name)) {
                st->captureRelative();
            }
        }
    }
    if (!built)
        lifetime = 1;
    init(-1);
    if (!t || !t->vehicle)
        return;
    Vehicle* veh = t->vehicle;
    const double* pos = veh->ownControl ? veh->ownControl->position : veh->position;
    matIdentity4x4d(modelTransform);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            modelTransform[r * 4 + c] = veh->orientation[r * 3 + c];
    modelTransform[12] = pos[0], modelTransform[13] = pos[1], modelTransform[14] = pos[2];
    physicsModelInstance = animatedModel;
    createWorldObject(veh->trooperObject);
    setSimulated(true, lifetime);
    if (held)
        placeBodiesAtBones(held);
    syncBonesFromBodies();
    material = tslPhysicsMaterial((veh->flagWord & 0x80) != 0);
    // Where it starts its fall: wholly under a water's surface it never meets that surface.
    double low[3], top;
    if (built && capsuleExtent(low, &top))
        dbgPrintf("Dropped weapon leaves the hand: lowest point (%.2f, %.2f, %.2f), top %.2f", low[0], low[1], low[2],
                  top);
}

bool fpTPSWeapon::buildWeaponShapes(const WeaponShapeSet* set)
{
    if (!mainBody || !mainBody->body() || !set)
        return false;
    dMass total;
    dMassSetZero(&total);
    double root[3] = {0, 0, 0};
    if (const float* b = animatedModel ? tslGetModelBoneMatrix(animatedModel, mainBody->boneIndex) : nullptr)
        root[0] = b[12], root[1] = b[13], root[2] = b[14];
    for (const WeaponCapsule& c : set->capsules) {
        // A capsule the body could not carry (no mass, no size, not a number) is left out.
        if (!usable(c)) {
            dbgPrintf("Dropped weapon %d/%d: capsule without mass or size left out", set->type, set->weapon);
            continue;
        }
        const double r = c.diameter * 0.5;
        const double l = std::max(0.0, c.length - c.diameter);
        dMass m;
        dMassSetCapsuleTotal(&m, c.mass * kPound, 3, r, l);
        dMassAdd(&total, &m);
        // The capsule rides on the body at its offset (ODE's geometry offset: the body moves it).
        dGeomID capsule = mainBody->addGeom(dCreateCapsule(querySpace(), r, l), PHYS_CAT_WEAPON, 0xCEFA);
        if (c.rotateW != 0) {
            const double len = std::sqrt(c.rotateX * c.rotateX + c.rotateY * c.rotateY + c.rotateZ * c.rotateZ);
            double turn[16];
            matIdentity4x4d(turn);
            if (len > 0)
                matRotateAngleAxis4x4d(turn, kQuarterTurn, c.rotateX / len, c.rotateY / len, c.rotateZ / len);
            dMatrix3 o;
            physMatrixToOded(turn, o);
            dGeomSetOffsetRotation(capsule, o);
        }
        dGeomSetOffsetPosition(capsule, c.offsetX - root[0], c.offsetY - root[1], c.offsetZ - root[2]);
    }
    if (!(total.mass > 0))
        return false;
    // ODE wants the centre of mass at the body origin; the masses all sit there already.
    total.c[0] = total.c[1] = total.c[2] = 0;
    dBodySetMass(mainBody->body(), &total);
    mainBody->mass = total;
    damp = set->damp;
    return true;
}

fpTPSWeapon::~fpTPSWeapon()
{
    g_weapons.erase(this);
    unlink();
    // A weapon still moving when its time ran out did not come to rest.
    logRest("Dropped weapon", restHow());
    tslPhysicsModel::deactivate();
    const uint32_t c = stepCategories;
    if ((c & 0x8EEA) && !expired() && !(c & 0xE00) && !groundLeft && !g_deletingAll &&
        prefGetBool("app.corpses", true))
        if (Corpse* corpse = makeCorpse(nullptr, 0, 30000, -1))
            corpse->castsShadow = 0;
}

void fpTPSWeapon::preStep()
{
    if (active_)
        stepCategories = 0;
    tslPhysicsModel::preStep();
    stepStart_.clear();
    if (mainBody && mainBody->body())
        for (dGeomID g : mainBody->geoms) {
            const dReal* p = dGeomGetPosition(g);
            stepStart_.push_back({p[0], p[1], p[2]});
        }
}

namespace {
// The first surface of a category that a capsule's centre crossed between from and where it is
// now; null for another shape, no movement or nothing crossed. Valid until the next cast.
const colliderContact* capsulePathHit(dGeomID g, const double from[3], uint32_t category, bool facingOnly)
{
    if (dGeomGetClass(g) != dCapsuleClass)
        return nullptr;
    const dReal* to = dGeomGetPosition(g);
    double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 1e-9) || !std::isfinite(length))
        return nullptr;
    for (double& c : d)
        c /= length;
    const auto& hits = physRayCast(category, length, from, d, facingOnly);
    return hits.empty() ? nullptr : &hits.front();
}
} // namespace

void fpTPSWeapon::keepAboveGround()
{
    dBodyID body = mainBody ? mainBody->body() : nullptr;
    if (!body || !dBodyIsEnabled(body) || stepStart_.size() != mainBody->geoms.size())
        return;
    // The capsule whose centre crossed the ground furthest in this step sets it back.
    double lift[3] = {0, 0, 0}, most = 0;
    for (size_t i = 0; i < stepStart_.size(); i++) {
        dGeomID g = mainBody->geoms[i];
        const colliderContact* hit = capsulePathHit(g, stepStart_[i].data(), PHYS_CAT_GROUND, true);
        if (!hit)
            continue;
        const colliderContact& h = *hit;
        const dReal* to = dGeomGetPosition(g);
        dReal radius, axis;
        dGeomCapsuleGetParams(g, &radius, &axis);
        double n[3] = {h.normal[0], h.normal[1], h.normal[2]};
        const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(nl > 0))
            continue;
        for (double& c : n)
            c /= nl; // facing the ray: the side it came from
        // Back onto the face: the centre a radius in front of where it met the plane.
        double want[3], by = 0;
        for (int k = 0; k < 3; k++)
            want[k] = h.position[k] + n[k] * radius;
        for (int k = 0; k < 3; k++)
            by += (want[k] - to[k]) * n[k];
        if (by > most) {
            most = by;
            for (int k = 0; k < 3; k++)
                lift[k] = want[k] - to[k];
        }
    }
    if (!(most > 0))
        return;
    // Its speed stays: the contact of the next step takes the impact (and its rules) as any other.
    const dReal* p = dBodyGetPosition(body);
    dBodySetPosition(body, p[0] + lift[0], p[1] + lift[1], p[2] + lift[2]);
}

void fpTPSWeapon::meetCrossedWater()
{
    dBodyID body = mainBody ? mainBody->body() : nullptr;
    if (!body || !dBodyIsEnabled(body) || (mainBody->contactCategories & PHYS_CAT_WATER) ||
        stepStart_.size() != mainBody->geoms.size())
        return;
    for (size_t i = 0; i < stepStart_.size(); i++) {
        // Either face: a surface is water from above and below.
        const colliderContact* hit = capsulePathHit(mainBody->geoms[i], stepStart_[i].data(), PHYS_CAT_WATER, false);
        if (!hit)
            continue;
        const double at[3] = {hit->position[0], hit->position[1], hit->position[2]};
        mainBody->meetWater(at, PHYS_CAT_WATER);
        return;
    }
}

void fpTPSWeapon::postStep()
{
    keepAboveGround();
    meetCrossedWater();
    tslPhysicsModel::postStep();
    if (mainBody && mainBody->body() && damp) {
        const dReal* w = dBodyGetAngularVel(mainBody->body());
        const double s = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if (s > 1)
            dBodySetAngularVel(mainBody->body(), w[0] / s, w[1] / s, w[2] / s);
    }
    if (!joints.empty() && (tslPhysicsClock() - startTime >= 1500 || double(rand()) / double(RAND_MAX) < 0.001)) {
        for (dJointID j : joints)
            dJointDestroy(j);
        if (mainBody)
            mainBody->setJoint(nullptr);
        joints.clear();
    }
    if (isExpired()) {
        expireNow();
        setSimulated(false, 0);
    }
}
