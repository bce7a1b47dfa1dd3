#pragma once
// Loose vehicle parts and wreck hulks flying as rigid bodies: each carries one model node, moves
// it to the body's pose every frame, trails smoke, throws debris, dust and splashes when it hits
// something, and is removed 30 s after it was made (1 s after it goes into water). Main thread.
#include "phys/physbody.h"

#include <cstdint>

struct OBJECT;
struct Vehicle;
struct VehicleStateDef;
struct VehicleMassEntry;
class TransformEffect;
struct dContact;

class VisualDamageBody : public physicsBody {
public:
    static constexpr uint32_t kCategory = 0x10000;
    static constexpr uint32_t kCollide = 0x98080FE;
    static constexpr int32_t kLifetime = 30000;    // ms from creation
    static constexpr int32_t kWaterLifetime = 1000; // ms after the splash

    // Linked at the front of the vehicle's body list.
    VisualDamageBody(Vehicle* vehicle, OBJECT* node);
    // Leaves the stepped set at once; the caller has unlinked it.
    ~VisualDamageBody() override;
    // The contact test: effects and sounds of impacts; water lets the body through; a heavy
    // body's contacts are stiffened to its mass.
    bool acceptContact(dContact& contact) override;

    virtual void launch(const VehicleStateDef* def, const VehicleMassEntry* mass, int fatal);
    // Sets the pivot offset from the first node with one and moves the meshes so the body's
    // origin is the part's pivot.
    virtual void recentre(OBJECT* node);
    virtual void startPoint(double out[3]);
    virtual void startMotion(const VehicleStateDef* def, int fatal);
    // Moves the node to the body's pose (origin: the render origin).
    virtual void follow(const double origin[3]);
    virtual void impactEffect(const double point[3]);
    // A remote aircraft's part starts 3 m before what the aircraft flew into.
    virtual void groundSnap(double position[3]);

    VisualDamageBody* next = nullptr;
    VisualDamageBody* previous = nullptr;
    OBJECT* node = nullptr;
    Vehicle* vehicle = nullptr;
    int32_t expiry = 0;
    int32_t touched = 0;
    int32_t touchedToo = 0;
    int32_t lastImpactTime = 0;
    int32_t nextNudge = 0;
    double lastImpactPoint[3] = {0, 0, 0}; // world frame
    double pivot[3] = {0, 0, 0};           // the part's pivot in the model (render frame)
    uint8_t smokeOnLanding = 0;
    TransformEffect* trail = nullptr;

    // The log's account of the body: its part's name, when it was launched, when it first went
    // still (0 while it moves) and whether its rest has been said.
    char part[64] = {};
    int32_t launchTime = 0;
    int32_t stillSince = 0;
    bool saidRest = false;
    // Logs its launch; each frame after the follow: its rest, once it has lain still for a while.
    void logLaunch();
    void watchRest();
    void logGone();

protected:
    // The vehicle's velocity: the simulation's for the own vehicle.
    void vehicleVelocity(double out[3]) const;
    // Starts a trail effect on the node; smoke on landing once it runs.
    void startTrail(const char* name, int32_t lifetime);
    void place(const double* position, const double matrix[16]);
};

class WheelDamageBody : public VisualDamageBody {
public:
    using VisualDamageBody::VisualDamageBody;
    void startMotion(const VehicleStateDef* def, int fatal) override;
};

class WingDamageBody : public VisualDamageBody {
public:
    WingDamageBody(Vehicle* vehicle, OBJECT* node, uint8_t isWing) : VisualDamageBody(vehicle, node), wing(isWing) {}
    void startMotion(const VehicleStateDef* def, int fatal) override;
    uint8_t wing; // 1 a wing, 0 a stabiliser
};

class TurretDamageBody : public VisualDamageBody {
public:
    using VisualDamageBody::VisualDamageBody;
    void startPoint(double out[3]) override;
    void startMotion(const VehicleStateDef* def, int fatal) override;
};

class EngineDamageBody : public VisualDamageBody {
public:
    using VisualDamageBody::VisualDamageBody;
    void startMotion(const VehicleStateDef* def, int fatal) override;
};

class HulkDamageBody : public VisualDamageBody {
public:
    using VisualDamageBody::VisualDamageBody;
    void launch(const VehicleStateDef* def, const VehicleMassEntry* mass, int fatal) override;
    void startMotion(const VehicleStateDef* def, int fatal) override;
    void follow(const double origin[3]) override;
};

// The wreck's hulk body on the hulk node, made and launched; null without the physics world.
HulkDamageBody* visdamMakeHulkBody(Vehicle* vehicle, OBJECT* hulkNode);
// The vehicle's bodies, newest first.
VisualDamageBody* visdamFirstBody(const Vehicle* vehicle);
int visdamBodyCount(const Vehicle* vehicle);
