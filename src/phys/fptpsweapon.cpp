#include "phys/fptpsweapon.h"
#include "phys/fptpscolliders.h"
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
    for (fpTPSWeapon* w : all)
        delete w;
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
    if ((c & 0x8EEA) && !expired() && !(c & 0xE00) && !groundLeft && prefGetBool("app.corpses", true))
        if (Corpse* corpse = makeCorpse(nullptr, 0, 30000, -1))
            corpse->castsShadow = 0;
}

void fpTPSWeapon::preStep()
{
    if (active_)
        stepCategories = 0;
    tslPhysicsModel::preStep();
}

void fpTPSWeapon::postStep()
{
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
