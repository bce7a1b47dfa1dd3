#pragma once
// Rigid bodies: one ODE body placed by a reference point (physicsBodyBase), groups of bodies
// stepped as one object (physicsModel), and the free colliding body of projectiles and loose
// vehicle parts (physicsBody). Main thread only; bodies need the world (physCreateWorld).
#include "phys/phys.h"
#include "phys/physspace.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <ode/mass.h>
#include <ode/contact.h>

struct OBJECT;
struct dxBody;
struct dxJointGroup;
struct physicsObjectCollider;

struct physBodyHolder {
    dxBody* body;
};

class physicsBodyBase : public physicsObject {
public:
    physicsBodyBase();
    ~physicsBodyBase() override;
    void preStep() override { applyForces(); }
    void postStep() override {}
    virtual void collideGeoms(dxGeom* a, dxGeom* b);
    virtual int32_t clearContacts();
    virtual void setDisabled(bool disabled);

    // Reference point p: the body's centre sits at p + R x centre offset.
    void setPosition(const double p[3], bool worldFrame);
    void setRotationMatrix(const double m[16]);
    void setRotationQuat(const double q[4]); // (x, y, z, w)
    void setLinearVel(const double v[3]);
    void setAngularVel(const double v[3]);
    // Module-level point, overwritten by the next call on any body.
    const double* getPosition(bool worldFrame);
    double* getWorldPosition(double out[3]);
    double* getCentreWorld(double out[3]);
    float* getRotationMatrix(float out[16]);
    double* getTransform(double out[16], bool worldFrame);
    float* getAngles(float out[3]);
    double* getLinearVel(double out[3]);
    double* getAngularVel(double out[3]);
    void applyForces();
    void addForce(const double f[3]);
    void addTorque(const double t[3]);
    dxBody* body() const { return body_ ? body_->body : nullptr; }

    double lastPosition[3] = {0, 0, 0};
    double cachedPosition[3] = {0, 0, 0};
    double centreOffset[3] = {0, 0, 0};
    double force[3] = {0, 0, 0};
    double torque[3] = {0, 0, 0};
    int32_t disabled = 0;
    physicsObject* contactOwner = nullptr;

protected:
    physBodyHolder* body_ = nullptr;
};

class physicsModel : public physicsObject {
public:
    ~physicsModel() override;
    void preStep() override;
    void postStep() override;
    virtual bool isActive() { return active_; }
    virtual void activate();
    virtual void deactivate();
    virtual bool reservedQuery() { return false; }
    virtual void markExpired() { removal_ = true; }
    bool expired() const { return removal_; }
    std::set<physicsObject*>& members() { return members_; }

protected:
    bool active_ = false;
    bool removal_ = false;
    std::set<physicsObject*> members_;
};

// A free body colliding with the static world through its own query.
class physicsBody : public physicsBodyBase {
public:
    physicsBody(uint32_t category, uint32_t collide);
    ~physicsBody() override;
    void preStep() override;
    void postStep() override;
    void collideGeoms(dxGeom* a, dxGeom* b) override;
    int32_t clearContacts() override;
    // A subclass may refuse a contact or change its surface.
    virtual bool acceptContact(struct dContact& contact);
    virtual void onDirectionFilterSet() {}

    void setMass(double mass, const double centre[3], double i11, double i22, double i33, double i12, double i13,
                 double i23, OBJECT* chain);
    void addCapsuleFromObjects(OBJECT* chain, float scale);
    void addObjectGeoms(OBJECT* object, const double offset[3]);
    void setMaxContacts(uint32_t n);
    void setPositionTracked(const double worldPosition[3]);
    // The damping of one post-step (public for its tables).
    void dampen();
    // Ray along the last step's path; the geom hit or null.
    dxGeom* sweepTest();

    colliderQuery* query() const { return query_.get(); }
    physicsObjectCollider* collider() const { return collider_.get(); }
    double normalSum[3] = {0, 0, 0};
    int32_t contactCount = 0;
    int32_t sweptCategories = 0;
    bool sweepOn = true;
    double velocity[3] = {0, 0, 0};
    double speed = 0;
    int32_t activeUntil = 0;
    dxGeom* lastHit = nullptr;
    dxGeom* previousHit = nullptr;
    size_t contactRecords() const;

protected:
    void addJoint(const struct dContact& c);
    std::unique_ptr<colliderQuery> query_;
    std::unique_ptr<physicsObjectCollider> collider_;
    std::vector<struct dContact>* contacts_;
    dxJointGroup* group_ = nullptr;
    uint32_t category_, collide_;
    dMass mass_;
};

// Bounds of an object and its chain members (render frame): min then max. Each member's local
// bounds are its box as the model loaders set it, else its local corners.
void physBoundsOfChain(const OBJECT* chain, float min[3], float max[3]);
