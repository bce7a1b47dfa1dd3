#include "weap/weapbody.h"

#include "core/rand.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"
#include "weap/weapfx.h"
#include "weap/weaplog.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kCategory = 4096;
constexpr uint32_t kCollide = 36858;
// Vehicles and the no-ragdoll layer: only contacts that push the body away from them hold.
constexpr uint32_t kOneSidedCategories = 3585;

} // namespace

bool weapIsThrownType(const weapAmmoType* t)
{
    return t && (t->kind == weapAT_GRENADE || t->kind == weapAT_MORTAR) && t->fuzeTime > 0;
}

double weapSeededUnit(uint32_t* state) { return double(mathRandLcgState(state)) * 4.656613e-10; }

ammoPhysicsBody::ammoPhysicsBody(weapAmmo* a) : physicsBody(kCategory, kCollide), ammo(a)
{
    if (dBodyID b = body())
        dBodySetData(b, a);
}

ammoPhysicsBody::~ammoPhysicsBody() { physForgetObject(this); }

bool ammoPhysicsBody::acceptContact(dContact& c)
{
    dBodyID own = body();
    // The other geom is the one that is not ours. A sweep's contact comes from its ray, which
    // belongs to no body either: what it met is the second geom, as for every contact.
    dxGeom* other = c.geom.g2;
    if (c.geom.g2 && dGeomGetBody(c.geom.g2) == own)
        other = c.geom.g1;
    // A body that met the water has ended with its splash: whatever it meets before its
    // projectile is returned (more steps in a long frame, or frames while the worker holds the
    // record) neither holds it nor splashes again.
    if (splashed)
        return false;
    if (!other)
        return true;
    const dReal* p = dBodyGetPosition(own);
    if (dGeomGetCategoryBits(other) & kOneSidedCategories) {
        double d[3] = {p[0], p[1], p[2]};
        if (dGeomGetClass(other) != dPlaneClass) {
            const dReal* q = dGeomGetPosition(other);
            for (int i = 0; i < 3; ++i)
                d[i] -= q[i];
        }
        // The sign alone decides: no need to normalise.
        if (d[0] * c.geom.normal[0] + d[1] * c.geom.normal[1] + d[2] * c.geom.normal[2] < 0)
            return false;
    }
    const dReal* v = dBodyGetLinearVel(own);
    const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    c.surface.mu = speed < 10 ? 2000 + 8000 * (10 - speed) / 10 : 2000;
    c.surface.bounce = restitution;
    if (other == lastContactGeom)
        return true;
    if (!lastContactGeom && ammo) {
        double at[3];
        getWorldPosition(at);
        WEAPLOG(2, ammo, "thrown body lands at (%.2f, %.2f, %.2f), %.2f s after the throw, at %.2f m/s (%.2f across)",
                at[0], at[1], at[2], weapNow() - ammo->launchTime, speed, std::hypot(v[0], v[1]));
    }
    lastContactGeom = other;
    if (weapIsWaterSurface(static_cast<const OBJECT*>(dGeomGetData(other)))) {
        double w[3];
        getWorldPosition(w);
        if (ammo) {
            const double* origin = physGetWorldOrigin();
            WEAPLOG(2, ammo, "thrown body splashes into water at (%.2f, %.2f, %.2f), the surface at %.2f m", w[0], w[1],
                    w[2], c.geom.pos[2] + origin[2]);
        }
        weapfxWaterSplash(w, ammo);
        splashed = true;
        if (ammo)
            ammo->state |= weapAS_DEAD;
        return false;
    }
    return true;
}

void ammoPhysicsBody::onDirectionFilterSet()
{
    dxGeom* g = lastContactGeom;
    if (!g || !(dGeomGetCategoryBits(g) & PHYS_CAT_BUILDING))
        return;
    const OBJECT* o = static_cast<const OBJECT*>(dGeomGetData(g));
    if (!o || !o->modelRoot || !o->modelRoot->model || std::strcmp(o->modelRoot->model->name, "office1c") != 0)
        return;
    const OBJECT* node = o->modelNode ? o->modelNode : o;
    if (std::strcmp(node->name, "walls2") != 0 || !node->materialName || std::strcmp(node->materialName, "interior") != 0)
        return;
    if (dBodyID b = body()) {
        dBodySetFiniteRotationMode(b, 1);
        dBodySetFiniteRotationAxis(b, 0, 0, -1);
    }
}

bool ammoPhysicsBody::meanContactNormal(double out[3]) const
{
    out[0] = out[1] = out[2] = 0;
    if (contacts_->empty())
        return false;
    for (const dContact& c : *contacts_)
        for (int i = 0; i < 3; ++i)
            out[i] += c.geom.normal[i];
    for (int i = 0; i < 3; ++i)
        out[i] /= double(contacts_->size());
    return true;
}

void weapCreateAmmoBody(weapAmmo* ammo, uint32_t seed)
{
    if (!ammo || !ammo->type || ammo->physicsBody || !physIsCreated())
        return;
    // Numbers from a server record beyond any world or throw would only upset the solver: such a
    // projectile flies ballistically.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(ammo->position[i]) < 1e7) || !(std::fabs(ammo->velocity[i]) < 1e4)) {
            WEAPLOG(1, ammo, "thrown body refused: position or velocity out of range");
            return;
        }
    const weapAmmoType* t = ammo->type;
    const float vx = float(ammo->velocity[0]), vy = float(ammo->velocity[1]), vz = float(ammo->velocity[2]);
    auto* body = new ammoPhysicsBody(ammo);
    ammo->physicsBody = body;

    uint32_t state = seed;
    double axis[3] = {vy, -vx, 0};
    const double l = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
    for (double& a : axis)
        a = l > 0 ? a / l * t->grenadeRotateRate : 0;
    const double r = weapSeededUnit(&state);
    for (double& a : axis)
        a += (r + 1) / 2 * t->grenadeRotateRate * 0.2;
    body->setAngularVel(axis);
    ammo->variableFuse = float((weapSeededUnit(&state) + 1) / 2 + t->fuzeTime);

    OBJECT* model = static_cast<OBJECT*>(t->attachedObject);
    // A model whose bounds have no extent gives no mass box nor capsule (ODE refuses both): its
    // body is the sphere of a type without one.
    if (model) {
        float mn[3], mx[3];
        physBoundsOfChain(model, mn, mx);
        for (int i = 0; i < 3 && model; ++i)
            if (!(mx[i] - mn[i] > 0.001f)) {
                WEAPLOG(2, ammo, "thrown body: model %s has no extent, a sphere instead", model->name);
                model = nullptr;
            }
    }
    body->setMass(t->weight > 0 ? t->weight : 1, t->modelCM, t->unitInertiaXX, t->unitInertiaYY, t->unitInertiaZZ,
                  t->unitInertiaXY, t->unitInertiaXZ, t->unitInertiaYZ, model);
    if (model)
        body->addCapsuleFromObjects(model, 2.5f);
    else {
        // A type without a model still rolls: a small sphere.
        dGeomID s = dCreateSphere(body->collider()->space, 0.05);
        body->collider()->addGeom(s);
        dGeomSetBody(s, body->body());
        body->query()->addGeom(s, kCategory, kCollide);
    }
    body->restitution = t->grenadeRestitution;
    body->setPositionTracked(ammo->position);
    const double v[3] = {vx, vy, vz};
    body->setLinearVel(v);
    physRegisterObject(body);
    WEAPLOG(2, ammo, "thrown body fuse %.3f", ammo->variableFuse);
}

void weapDestroyAmmoBody(weapAmmo* ammo)
{
    if (!ammo || !ammo->physicsBody)
        return;
    auto* body = static_cast<ammoPhysicsBody*>(ammo->physicsBody);
    ammo->physicsBody = nullptr;
    physUnregisterObject(body, true);
    delete body;
}

int weapFlyPhysicsBody(weapAmmo* ammo)
{
    auto* body = static_cast<ammoPhysicsBody*>(ammo->physicsBody);
    // Without the physics world the throw flies ballistically.
    if (!body)
        return weapFlyBallistic(ammo);
    if (ammo->state & weapAS_DEAD)
        return 1;
    if (ammo->flags & weapAF_SETTLED)
        return 0;
    body->getWorldPosition(ammo->position);
    float angles[3];
    body->getAngles(angles);
    for (int i = 0; i < 3; ++i)
        ammo->bodyOrientation[i] = angles[i];
    const double now = weapNow();
    if (now - ammo->launchTime <= ammo->variableFuse)
        return 0;
    double point[3] = {ammo->position[0], ammo->position[1], ammo->position[2]};
    double n[3];
    if (body->meanContactNormal(n))
        for (int i = 0; i < 3; ++i)
            point[i] += 0.05 * n[i];
    const weapAmmoType* t = ammo->type;
    WEAPLOG(1, ammo, "thrown body's fuse ran out at (%.2f, %.2f, %.2f), %.2f s after the throw", point[0], point[1],
            point[2], now - ammo->launchTime);
    if (t->isSmokeGrenade) {
        if (((ammo->flags & weapAF_GHOST) && !ammo->shooter) || weapfxSmokeGrenade(point, ammo))
            ammo->state |= weapAS_DEAD;
        else
            ammo->flags |= weapAF_SETTLED;
        if (t->isSmokeGrenade == 1)
            return 0;
    }
    weapQueueEffect(weapWET_AMMO_EXPLOSION, ammo, point, 0, nullptr);
    weapQueueExplosion(ammo, point, ammo->velocity, now, 1, 0);
    return 1;
}
