#pragma once
// The soldier's posture colliders and the collision pass that turns their contacts into a push
// out of walls, the ground contact, the water depth, area entries and trigger volumes. Main
// thread only; the colliders exist between fpFPSRegisterColliders and fpFPSReleaseColliders and
// need the physics world.
#include "phys/physspace.h"

#include <cstdint>
#include <vector>

struct OBJECT;
struct VehicleModelData;

// What a geometry of a posture query is for, by its collide bits.
enum : uint32_t {
    FPS_COLLIDE_WATER = 0x10,
    FPS_COLLIDE_GROUND = 0x8C8FE2,
    FPS_COLLIDE_PUSH = 0x18808FEA,
    FPS_COLLIDE_TRACKED = 0x2000000,
    FPS_COLLIDER_CATEGORY = 0x2000,
};

// A posture query: rays, spheres and a box around the soldier's origin (x sideways, y forward,
// z up, metres), moved together by place.
class FPSCollider : public colliderQuery {
public:
    struct Shape {
        dxGeom* geom;
        double offset[3];
        double direction[3]; // rays only
        bool ray;
        uint32_t collide;
    };
    FPSCollider();
    ~FPSCollider() override = default;
    // World position (metres) and orientation (row-vector 4 x 4, body axes in its rows).
    void place(const double position[3], const float orientation[16]);
    const Shape* shapeOf(const dxGeom* geom) const;
    const std::vector<Shape>& shapes() const { return shapes_; }

protected:
    void addRay(double length, double x, double y, double z, double dx, double dy, double dz, uint32_t collide);
    void addSphere(double radius, double x, double y, double z, uint32_t collide);
    void addBox(double size, uint32_t collide);
    // The rays and box every posture has; the ground ray and world rays start at rayHeight.
    void addCommon(double rayHeight);

private:
    std::vector<Shape> shapes_;
};

class FPSStandCollider : public FPSCollider {
public:
    FPSStandCollider();
};
class FPSKneelCollider : public FPSCollider {
public:
    FPSKneelCollider();
};
class FPSProneCollider : public FPSCollider {
public:
    FPSProneCollider();
};

// The soldier's collision record.
struct FPSColliderData {
    virtual ~FPSColliderData() = default;
    FPSCollider* query;
    double position[2];
    double groundHeight;
    OBJECT* groundObject;
    dxGeom* groundGeom;
    uint32_t groundFound; // 0 once a ground contact is found
    int skipCount;
    double proneClimbNormal = 0.5;
    double swimExitNormal = 0.8;
    bool ready; // a pass completed since the models were loaded
};

FPSColliderData* fpFPSGetColliderQuery();

// Once per soldier (a second call does nothing): builds the three queries, tests them against
// the root space and selects the one of poseTarget. Without a physics world: nothing.
void fpFPSRegisterColliders();
// Frees the queries (before the physics world goes); the next registration builds them anew.
void fpFPSReleaseColliders();
// The query of poseTarget (0 stand, 1 kneel, anything else prone) / of the given posture.
void fpFPSSelectPostureCollider();
void fpFPSSelectPostureColliderFor(int posture);
// The query of a posture without selecting it; null before registration.
FPSCollider* fpFPSPostureCollider(int posture);

// The collision pass over the own soldier (dt seconds); force runs it outside the in-game state.
void fpFPSCollide(void* unused, double dt, bool force);

// Hooks of the collision pass's neighbours, replaceable by tests: the strategic object a touched
// area geometry belongs to, the facility owner test, the scenario trigger call and the
// interface event.
namespace StratDB {
class StratObject;
}
struct FPSCollideHooks {
    StratDB::StratObject* (*stratOfGeom)(dxGeom* geom);
    bool (*enemyFacility)(StratDB::StratObject* facility);
    void (*trigger)(const char* name, const char* what);
    void (*gameEvent)(int code);
    // The ground of the terrain under a vertical segment (world frame): point, upward normal.
    bool (*terrainProbe)(const VehicleModelData* d, const double start[3], const double end[3], double point[3],
                         double normal[3], OBJECT** object);
};
FPSCollideHooks& fpFPSCollideHooks();
// The strategic object the terrain object showing this node stands for, or null.
StratDB::StratObject* fpFPSStratOfObject(const OBJECT* object);
