/*
 * Places, collides and damps rigid bodies around one ODE body each. Forces and torques gather in
 * the body's own sums and reach ODE in applyForces, which preStep calls, so what postStep adds
 * through dampen acts in the next step. For a free body, preStep drops the previous step's joints,
 * turns query contacts into new ones, and casts a ray along the path travelled when nothing was
 * touched. ODE keeps a body at its centre of mass, while callers place it by a reference point, so
 * setMass and the rotation come before setPosition. The contact record and the getPosition result
 * are single shared buffers.
 */
#include "phys/physbody.h"
#include "phys/phys_local.h"
#include "phys/physcollider.h"
#include "core/euler.h"
#include "core/mat.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

double g_position[3];
dContact g_contact;

// The one contact record every joint is made from (bounce, soft ERP and CFM).
dContact& makeContact(const colliderContact& c)
{
    // Each call overwrites the one shared record, so a caller has to store it or make its joint
    // before the next call.
    std::memset(&g_contact, 0, sizeof g_contact);
    g_contact.surface.mode = dContactBounce | dContactSoftERP | dContactSoftCFM;
    // Without an approximation flag in mode, ODE takes mu as a limit on the friction force, not as
    // a coefficient.
    g_contact.surface.mu = 10000.0f;
    g_contact.surface.bounce = 0.2f;
    g_contact.surface.bounce_vel = 0.1f;
    g_contact.surface.soft_erp = 0.2f;
    g_contact.surface.soft_cfm = 0.0008f;
    for (int i = 0; i < 3; i++) {
        g_contact.geom.pos[i] = c.position[i];
        g_contact.geom.normal[i] = c.normal[i];
    }
    g_contact.geom.depth = c.depth;
    g_contact.geom.g1 = c.geom1;
    g_contact.geom.g2 = c.geom2;
    g_contact.geom.side2 = c.side;
    return g_contact;
}

// p = R v (ODE rotation, rows of four).
void rotate(const dReal* R, const double v[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = R[i * 4] * v[0] + R[i * 4 + 1] * v[1] + R[i * 4 + 2] * v[2];
}

double len3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

} // namespace

// ---------------------------------------------------------------- physicsBodyBase

physicsBodyBase::physicsBodyBase()
{
    dWorldID w = physGetWorldId();
    // With no world, body_ stays null and body() returns null; the methods that test body() then
    // do nothing to ODE.
    if (!w)
        return;
    body_ = new physBodyHolder{dBodyCreate(w)};
    dBodySetFiniteRotationMode(body_->body, 1);
    // The pointer is stored as a physicsBodyBase, so whoever reads the data back has to cast it to
    // that type first.
    dBodySetData(body_->body, this);
    dBodySetAutoDisableFlag(body_->body, 1);
    dBodySetAutoDisableLinearThreshold(body_->body, 0.2);
    dBodySetAutoDisableAngularThreshold(body_->body, 0.2);
}

// Destroying an ODE world destroys its bodies too, so this has to run while the world still
// exists.
physicsBodyBase::~physicsBodyBase()
{
    if (body_) {
        if (body_->body) {
            dBodyDisable(body_->body);
            dBodyDestroy(body_->body);
        }
        delete body_;
    }
}

void physicsBodyBase::collideGeoms(dxGeom*, dxGeom*) {}
int32_t physicsBodyBase::clearContacts() { return 0; }

void physicsBodyBase::setDisabled(bool d)
{
    // The flag records the request even without a body. ODE's auto-disable does not touch it, so
    // it can be 0 while the body sleeps.
    disabled = d;
    if (dBodyID b = body())
        d ? dBodyDisable(b) : dBodyEnable(b);
}

void physicsBodyBase::setPosition(const double p[3], bool worldFrame)
{
    dBodyID b = body();
    double off[3];
    // The offset is turned by the present rotation, so the rotation has to be set first. With no
    // rotation, offset (0, 0, 2) and p (10, 0, 5) put the centre at (10, 0, 7).
    rotate(dBodyGetRotation(b), centreOffset, off);
    double c[3] = {p[0] + off[0], p[1] + off[1], p[2] + off[2]};
    if (worldFrame) {
        const double* o = physGetWorldOrigin();
        c[0] -= o[0], c[1] -= o[1], c[2] -= o[2];
    }
    dBodySetPosition(b, c[0], c[1], c[2]);
    // cachedPosition holds the centre in the physics frame, not the reference point.
    const dReal* q = dBodyGetPosition(b);
    cachedPosition[0] = q[0], cachedPosition[1] = q[1], cachedPosition[2] = q[2];
}

// ODE turns the body about its centre, so with a non-zero centreOffset the reference point moves;
// call setPosition afterwards to put it back.
void physicsBodyBase::setRotationMatrix(const double m[16])
{
    dMatrix3 r = {0};
    physMatrixToOded(m, r);
    dBodySetRotation(body(), r);
}

void physicsBodyBase::setRotationQuat(const double q[4])
{
    dQuaternion o;
    physQuatToOde(o, q);
    dBodySetQuaternion(body(), o);
    const dReal* p = dBodyGetPosition(body());
    cachedPosition[0] = p[0], cachedPosition[1] = p[1], cachedPosition[2] = p[2];
}

void physicsBodyBase::setLinearVel(const double v[3]) { dBodySetLinearVel(body(), v[0], v[1], v[2]); }
void physicsBodyBase::setAngularVel(const double v[3]) { dBodySetAngularVel(body(), v[0], v[1], v[2]); }

const double* physicsBodyBase::getPosition(bool worldFrame)
{
    double out[3];
    if (worldFrame)
        getWorldPosition(out);
    else {
        const dReal* c = dBodyGetPosition(body());
        double off[3];
        rotate(dBodyGetRotation(body()), centreOffset, off);
        out[0] = c[0] - off[0], out[1] = c[1] - off[1], out[2] = c[2] - off[2];
    }
    return physVecCopy(g_position, out);
}

// Undoes setPosition with worldFrame set: takes the turned offset off the centre, then adds the
// world origin.
double* physicsBodyBase::getWorldPosition(double out[3])
{
    const dReal* c = dBodyGetPosition(body());
    double off[3];
    rotate(dBodyGetRotation(body()), centreOffset, off);
    const double* o = physGetWorldOrigin();
    for (int i = 0; i < 3; i++)
        out[i] = c[i] - off[i] + o[i];
    return out;
}

double* physicsBodyBase::getCentreWorld(double out[3])
{
    const dReal* c = dBodyGetPosition(body());
    const double* o = physGetWorldOrigin();
    for (int i = 0; i < 3; i++)
        out[i] = c[i] + o[i];
    return out;
}

float* physicsBodyBase::getRotationMatrix(float out[16])
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // physRotationFromOde fills only the 3 x 3 part, so the remaining elements have to come from
    // the identity.
    std::memcpy(out, identity, sizeof identity);
    physRotationFromOde(dBodyGetRotation(body()), out);
    return out;
}

double* physicsBodyBase::getTransform(double out[16], bool worldFrame)
{
    const dReal* R = dBodyGetRotation(body());
    for (int i = 0; i < 16; i++)
        out[i] = (i % 5 == 0) ? 1 : 0;
    // Transposes ODE's rotation into the row-vector form; the translation in 12 to 14 is the
    // reference point, not the centre.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[j * 4 + i] = R[i * 4 + j];
    const double* p = getPosition(worldFrame);
    out[12] = p[0], out[13] = p[1], out[14] = p[2];
    return out;
}

float* physicsBodyBase::getAngles(float out[3])
{
    float m[16];
    getRotationMatrix(m);
    Vec3f a{};
    eulerFromMatrix(&a, m, 21);
    out[0] = a.y, out[1] = a.x, out[2] = -a.z;
    return out;
}

double* physicsBodyBase::getLinearVel(double out[3])
{
    const dReal* v = dBodyGetLinearVel(body());
    out[0] = v[0], out[1] = v[1], out[2] = v[2];
    return out;
}

double* physicsBodyBase::getAngularVel(double out[3])
{
    const dReal* v = dBodyGetAngularVel(body());
    out[0] = v[0], out[1] = v[1], out[2] = v[2];
    return out;
}

void physicsBodyBase::addForce(const double f[3])
{
    for (int i = 0; i < 3; i++)
        force[i] += f[i];
}

void physicsBodyBase::addTorque(const double t[3])
{
    for (int i = 0; i < 3; i++)
        torque[i] += t[i];
}

void physicsBodyBase::applyForces()
{
    if (dBodyID b = body()) {
        dBodyAddForce(b, force[0], force[1], force[2]);
        dBodyAddTorque(b, torque[0], torque[1], torque[2]);
    }
    // Cleared because the sums have been handed over; kept, they would be applied again in every
    // step.
    force[0] = force[1] = force[2] = 0;
    torque[0] = torque[1] = torque[2] = 0;
}

// ---------------------------------------------------------------- physicsModel

physicsModel::~physicsModel() = default;

void physicsModel::preStep()
{
    // A member must not change members_ from its own preStep or postStep, since the set is being
    // walked.
    for (physicsObject* m : members_)
        m->preStep();
}

void physicsModel::postStep()
{
    for (physicsObject* m : members_)
        m->postStep();
}

void physicsModel::activate()
{
    active_ = true;
    physRegisterObject(this);
}

void physicsModel::deactivate()
{
    active_ = false;
    // The removal is only queued, so isActive() is already false while the model may still be
    // stepped once more.
    physUnregisterObject(this, false);
}

// ---------------------------------------------------------------- physicsBody

physicsBody::physicsBody(uint32_t category, uint32_t collide)
    : contacts_(new std::vector<dContact>()), category_(category), collide_(collide)
{
    query_ = std::make_unique<colliderQuery>(nullptr, true);
    query_->setMaxContacts(3);
    query_->setBits(category, collide);
    // A space normally destroys its geoms along with itself. With cleanup off it only lets them
    // go, which matters because the destructor drops the query before the collider.
    dSpaceSetCleanup(query_->space(), 0);
    if (dBodyID b = body())
        dBodySetMaxAngularSpeed(b, 25);
    collider_ = std::make_unique<physicsObjectCollider>(query_->space(), category, collide);
    dMassSetZero(&mass_);
}

physicsBody::~physicsBody()
{
    // The base destructor destroys the body after this one, so the joints go while the body they
    // hold still exists.
    if (group_) {
        dJointGroupEmpty(group_);
        dJointGroupDestroy(group_);
    }
    query_.reset();
    collider_.reset();
    delete contacts_;
}

size_t physicsBody::contactRecords() const { return contacts_->size(); }

bool physicsBody::acceptContact(dContact&) { return true; }

int32_t physicsBody::clearContacts()
{
    // A sleeping body keeps its records, and the 0 returned tells the caller so.
    if (body() && dBodyIsEnabled(body())) {
        contacts_->clear();
        return 1;
    }
    return 0;
}

void physicsBody::addJoint(const dContact& c)
{
    if (!group_)
        group_ = dJointGroupCreate(0);
    dJointID j = dJointCreateContact(physGetWorldId(), group_, &c);
    // The null second body stands for the static surroundings: the joint pushes this body alone,
    // whatever the other geom belongs to.
    dJointAttach(j, body(), nullptr);
}

void physicsBody::preStep()
{
    // Records and normal sum are cleared before the sleep test, so a disabled body loses them but
    // keeps its joints and any unapplied force.
    contacts_->clear();
    normalSum[0] = normalSum[1] = normalSum[2] = 0;
    dBodyID b = body();
    if (!b || !dBodyIsEnabled(b))
        return;
    getLinearVel(velocity);
    speed = len3(velocity);
    if (sweepOn) {
        // The filter points against the motion, and is left alone while the same geom was hit in
        // two steps running. At zero speed a zero vector avoids the division.
        if (query_ && (!lastHit || lastHit != previousHit)) {
            if (speed > 0)
                query_->setDirectionFilter(-velocity[0] / speed, -velocity[1] / speed, -velocity[2] / speed);
            else
                query_->setDirectionFilter(0, 0, 0);
            onDirectionFilterSet();
        }
        previousHit = lastHit;
    }
    lastHit = nullptr;
    if (group_)
        dJointGroupEmpty(group_);
    if (query_ && query_->run(false)) {
        for (const colliderContact& cc : query_->contacts(true)) {
            dContact& c = makeContact(cc);
            if (!acceptContact(c))
                continue;
            contacts_->push_back(c);
            for (int i = 0; i < 3; i++)
                normalSum[i] += cc.normal[i];
            addJoint(c);
            contactCount++;
            if (!lastHit)
                lastHit = cc.geom2;
        }
    }
    bool skipTrack = false;
    if (sweepOn) {
        if (contactCount != 0)
            skipTrack = true;
        else if (sweptCategories == 0)
            lastHit = sweepTest();
    }
    // lastPosition advances only in steps without contact, so it stays at the last free centre,
    // where the next sweep starts.
    if (!skipTrack && contactCount == 0) {
        const dReal* p = dBodyGetPosition(b);
        lastPosition[0] = p[0], lastPosition[1] = p[1], lastPosition[2] = p[2];
    }
    applyForces();
    const dReal* p = dBodyGetPosition(b);
    cachedPosition[0] = p[0], cachedPosition[1] = p[1], cachedPosition[2] = p[2];
    activeUntil = physGetFrameTime() + 100;
}

void physicsBody::postStep()
{
    dBodyID b = body();
    if (!b || !dBodyIsEnabled(b))
        return;
    if (query_)
        query_->markDirty();
    // dampen scales with contactCount, so the count is reset only after it.
    dampen();
    contactCount = 0;
}

dxGeom* physicsBody::sweepTest()
{
    dBodyID b = body();
    const dReal* p = dBodyGetPosition(b);
    double d[3] = {p[0] - lastPosition[0], p[1] - lastPosition[1], p[2] - lastPosition[2]};
    double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Written as a negation so that a NaN distance leaves here as well as a zero one, before the
    // division.
    if (!(l2 > 0))
        return nullptr;
    double l = std::sqrt(l2);
    double dir[3] = {d[0] / l, d[1] / l, d[2] / l};
    const auto& hits = physRayCast(0x8FFA, l, lastPosition, dir, true);
    if (hits.empty())
        return nullptr;
    colliderContact hit = hits.front();
    dContact& c = makeContact(hit);
    if (!acceptContact(c))
        return nullptr;
    for (int i = 0; i < 3; i++)
        normalSum[i] += hit.normal[i];
    // -dir turned by pi about the normal: dir mirrored at the surface.
    const double* n = hit.normal;
    double r[16];
    matRotateAxis4x4d(r, M_PI, Vec3d{n[0], n[1], n[2]});
    const double v[3] = {-dir[0], -dir[1], -dir[2]};
    double m[3]; // a direction: the rotation's 3 x 3 part alone
    for (int i = 0; i < 3; i++)
        m[i] = v[0] * r[i] + v[1] * r[4 + i] + v[2] * r[8 + i];
    // A fifth of the speed is kept. Direction (0.6, 0, -0.8) on normal (0, 0, 1) mirrors to (0.6,
    // 0, 0.8); at speed 50 the new velocity is (6, 0, 8).
    dBodySetLinearVel(b, m[0] * speed * 0.2, m[1] * speed * 0.2, m[2] * speed * 0.2);
    // p points into the ODE body, so the position reached is copied before dBodySetPosition moves
    // the body back.
    for (int i = 0; i < 3; i++)
        c.geom.pos[i] = p[i];
    dBodySetPosition(b, lastPosition[0], lastPosition[1], lastPosition[2]);
    contacts_->push_back(c);
    addJoint(c);
    contactCount++;
    sweptCategories |= (int32_t)dGeomGetCategoryBits(hit.geom2);
    return hit.geom2;
}

void physicsBody::dampen()
{
    dBodyID b = body();
    double w[3], v[3];
    getAngularVel(w);
    getLinearVel(v);
    const double maxW = 31.41592788696289;
    double wl = len3(w);
    // The limit is about five turns a second; scaling all three components keeps the axis.
    if (wl > maxW) {
        for (double& x : w)
            x *= maxW / wl;
        dBodySetAngularVel(b, w[0], w[1], w[2]);
    }
    if (normalSum[0] != 0 || normalSum[1] != 0 || normalSum[2] != 0) {
        // The normals are summed, not averaged: three upright ones give z = 3, which acos cannot
        // take without the clamp.
        double c = std::clamp(normalSum[2], -1.0, 1.0);
        if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] >= 1.0) {
            double a = std::acos(c) * 57.295780181884766;
            if (a <= 25) {
                // Spin drag fades from full on level ground to none at 25 degrees. Two contacts at
                // 10 degrees give k = 0.6 and a factor of 2 * 0.6 * 0.025 = 0.03.
                double k = 1 - a / 25;
                if (k > 0 && k <= 1)
                    for (int i = 0; i < 3; i++)
                        torque[i] += -(contactCount * k * 0.025) * w[i];
            }
        }
    }
    // Drag is 0.1 in free flight and 0.3 per contact, so 0.9 with three. It is a force, so lighter
    // bodies slow faster.
    double s = contactCount != 0 ? contactCount * 0.3f : 0.1f;
    for (int i = 0; i < 3; i++)
        force[i] += -s * v[i];
}

void physicsBody::collideGeoms(dxGeom* a, dxGeom* b)
{
    dBodyID body = this->body();
    if (!body || !dBodyIsEnabled(body))
        return;
    dContact cs[8];
    std::memset(cs, 0, sizeof cs);
    // The stride is that of dContact, because each geom part sits inside a larger record.
    int n = dCollide(a, b, 8, &cs[0].geom, sizeof cs[0]);
    for (int i = 0; i < n; i++) {
        dContactGeom& g = cs[i].geom;
        if (g.depth < 0.000001)
            continue;
        if (!acceptContact(cs[i]))
            continue;
        if (sweepOn) {
            // Drops surfaces the body was already behind. For a floor with normal z = 1, pos z = 0
            // and depth 0.1, a last height of 1 gives e = -0.9 and is kept; -1 gives 1.1 and is
            // skipped.
            double e = 0;
            for (int k = 0; k < 3; k++)
                e += (g.pos[k] + g.normal[k] * g.depth - lastPosition[k]) * g.normal[k];
            if (e > 0)
                continue;
        }
        contacts_->push_back(cs[i]);
    }
    contactCount += n;
    double w[3];
    getAngularVel(w);
    for (int i = 0; i < 3; i++)
        torque[i] += -0.01 * w[i];
}

void physBoundsOfChain(const OBJECT* chain, float mn[3], float mx[3])
{
    // The bounds start inside out, and an empty chain returns them that way.
    for (int i = 0; i < 3; i++)
        mn[i] = 20000, mx[i] = -20000;
    // The counter ends the walk if the chain loops back on itself.
    int guard = 0;
    for (const OBJECT* o = chain; o && guard < 65536; o = o->chain, guard++) {
        // A node's local bounds are the box the model loaders give it from its vertices; an
        // object that has none keeps the corners set on it directly.
        bool boxed = false;
        for (int i = 0; i < 3; i++)
            boxed = boxed || o->boxMin[i] != 0 || o->boxMax[i] != 0;
        const float* lo = boxed ? o->boxMin : o->localMin;
        const float* hi = boxed ? o->boxMax : o->localMax;
        for (int i = 0; i < 3; i++) {
            mn[i] = std::min(mn[i], o->position[i] + lo[i]);
            mx[i] = std::max(mx[i], o->position[i] + hi[i]);
        }
    }
}

void physicsBody::setMass(double mass, const double centre[3], double i11, double i22, double i33, double i12,
                          double i13, double i23, OBJECT* chain)
{
    if (i11 != 0 || i22 != 0 || i33 != 0) {
        // The inertia is given per unit mass and dMassAdjust scales it: i11 = 0.5 with mass 100
        // becomes 50. The centre passed is zero, as ODE requires; the real one goes to
        // centreOffset.
        dMassSetParameters(&mass_, 1, 0, 0, 0, i11, i22, i33, i12, i13, i23);
        dMassAdjust(&mass_, mass);
        physVecCopy(centreOffset, centre);
        if (!dMassCheck(&mass_))
            dMassSetSphereTotal(&mass_, mass, 1);
    } else if (chain) {
        float mn[3], mx[3];
        physBoundsOfChain(chain, mn, mx);
        dMassSetBoxTotal(&mass_, mass, mx[0] - mn[0], mx[1] - mn[1], mx[2] - mn[2]);
        centreOffset[0] = (mn[0] + mx[0]) / 2;
        centreOffset[1] = (mn[1] + mx[1]) / 2;
        // Object bounds have z down and the body z up, hence the sign: z from -1 to 3 gives -1.
        centreOffset[2] = -(mn[2] + mx[2]) / 2;
    } else {
        dMassSetSphereTotal(&mass_, mass, 1);
        centreOffset[0] = centreOffset[1] = centreOffset[2] = 0;
    }
    for (double& c : centreOffset)
        if (std::fabs(c) < 0.001)
            c = 0;
    if (dBodyID b = body())
        dBodySetMass(b, &mass_);
}

void physicsBody::addCapsuleFromObjects(OBJECT* chain, float scale)
{
    float mn[3], mx[3];
    physBoundsOfChain(chain, mn, mx);
    if (scale != 1)
        for (int i = 0; i < 3; i++)
            mn[i] *= scale, mx[i] *= scale;
    // The radius is the mean of the half widths, and ODE's length leaves out the round caps. A 0.4
    // x 0.6 x 3 box gives r = 0.25 and l = 2.5.
    float r = ((mx[1] - mn[1]) + (mx[0] - mn[0])) * 0.25f;
    float l = (mx[2] - mn[2]) - 2 * r;
    if (l < 0.1f)
        l = 0.01f;
    dGeomID cap = dCreateCapsule(collider_->space, r, l);
    collider_->addGeom(cap);
    physSetCollideBits(cap, collider_->category, collider_->collide);
    // ODE allows a geom offset only on a geom with a body, so attaching comes first. The offset is
    // measured from the mass centre, so setMass has to run before this method.
    collider_->attachToBody(body());
    for (auto& e : collider_->geoms) {
        dGeomSetOffsetPosition(e.geom, (mn[0] + mx[0]) / 2 - centreOffset[0], (mn[1] + mx[1]) / 2 - centreOffset[1],
                               -(mn[2] + mx[2]) / 2 - centreOffset[2]);
    }
    query_->addGeom(cap, collider_->category, collider_->collide);
}

void physicsBody::addObjectGeoms(OBJECT* object, const double offset[3])
{
    // Turns off the path ray, the direction filter and the behind-surface test of collideGeoms.
    sweepOn = false;
    std::vector<OBJECT*> order;
    std::set<OBJECT*> seen;
    std::vector<OBJECT*> stack{object};
    // Object, chain (each with its chain and children), children with their siblings.
    auto visit = [&](auto&& self, OBJECT* o) -> void {
        // The seen set keeps shared or looping links from adding an object twice or recursing
        // without end.
        if (!o || !seen.insert(o).second)
            return;
        order.push_back(o);
        self(self, o->chain);
        for (OBJECT* c = o->child; c && !seen.count(c); c = c->sibling)
            self(self, c);
    };
    visit(visit, object);
    collider_->bodyFrame = true;
    for (OBJECT* o : order) {
        // Grouping nodes get no geom, but their children were already collected in order and still
        // do.
        if (o->flags >= OBJECT_GROUPING)
            continue;
        int i = collider_->build(o, nullptr);
        if (i >= 0 && query_)
            query_->addGeom(collider_->geoms[i].geom, collider_->category, collider_->collide);
    }
    collider_->attachToBody(body());
    if (offset)
        for (auto& e : collider_->geoms)
            dGeomSetOffsetPosition(e.geom, offset[0], offset[1], offset[2]);
}

void physicsBody::setMaxContacts(uint32_t n)
{
    // Values outside 1 to 32 are ignored and the earlier limit stays.
    if (n >= 1 && n <= 32)
        query_->setMaxContacts((int)n);
}

void physicsBody::setPositionTracked(const double p[3])
{
    setPosition(p, true);
    // Moving lastPosition along keeps the next sweep from casting a ray across the jump.
    const dReal* q = dBodyGetPosition(body());
    lastPosition[0] = q[0], lastPosition[1] = q[1], lastPosition[2] = q[2];
}
