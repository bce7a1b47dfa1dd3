// stand-in: the vehicle damage, atmosphere and model-part code replaces this file.
#include "veh/vehweapon.h"

#include "net/netjournal.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "core/mat.h"
#include "core/world.h"
#include "world/ob.h"

#include <map>
#include <utility>

namespace {
struct Parts {
    OBJECT* part[11] = {};
    std::map<int, double> armour;
    uint32_t clock = 0;
};
std::map<const Vehicle*, Parts>& parts()
{
    static std::map<const Vehicle*, Parts> p;
    return p;
}
} // namespace


// stand-in: the vehicle type's component table replaces this.
int vehGetComponentArmour(double* out, const Vehicle* vehicle, int component)
{
    if (!out)
        return 0;
    *out = 0;
    if (!vehicle)
        return 0;
    if (vehCheckModelFlag(vehicle)) {
        *out = 1000000.0;
        return 0;
    }
    auto it = parts().find(vehicle);
    if (it != parts().end()) {
        auto a = it->second.armour.find(component);
        if (a != it->second.armour.end()) {
            *out = a->second;
            return 0;
        }
    }
    if (vehicle->type && component >= 1 && component <= vehicle->type->componentCount && component <= VEH_MAX_HITLIST)
        *out = vehicle->type->componentArmour[component - 1];
    return 0;
}
void vehSetComponentArmourStandIn(const Vehicle* vehicle, int component, double metres)
{
    parts()[vehicle].armour[component] = metres;
}


// stand-in: the vehicle model's found parts replace this registry.
OBJECT* vehModelPart(const Vehicle* vehicle, int part)
{
    if (!vehicle || part < 0 || part > 10)
        return nullptr;
    auto it = parts().find(vehicle);
    if (it != parts().end() && it->second.part[part])
        return it->second.part[part];
    if (part == 7 && vehicle->objectData)
        return vehicle->objectData->root;
    return nullptr;
}
void vehSetModelPartStandIn(const Vehicle* vehicle, int part, OBJECT* node)
{
    if (part >= 0 && part <= 10)
        parts()[vehicle].part[part] = node;
}
uint32_t* vehHitBoxClock(const Vehicle* vehicle) { return &parts()[vehicle].clock; }
void vehForgetWeaponStandIn(const Vehicle* vehicle) { parts().erase(vehicle); }

namespace {
void placeTree(OBJECT* n, const float pose[16], int depth)
{
    for (; n && depth < 64; n = n->sibling) {
        float local[16] = {};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                local[r * 4 + c] = n->localRotation[r * 3 + c];
        local[12] = n->localTranslation[0];
        local[13] = n->localTranslation[1];
        local[14] = n->localTranslation[2];
        local[15] = 1;
        matMultiply4x4f(n->matrix, local, pose);
        placeTree(n->child, pose, depth + 1);
    }
}
} // namespace

// stand-in: the model placement of the scene passes replaces this; only the parts registered
// here are placed.
void vehPlaceModelPart(const Vehicle* vehicle, int part)
{
    auto it = parts().find(vehicle);
    if (it == parts().end() || part < 0 || part > 10 || !it->second.part[part])
        return;
    // The orientation's rows are the vehicle's axes in the world; the render frame flips z.
    float pose[16] = {};
    const double s[3] = {1, 1, -1};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose[r * 4 + c] = float(s[r] * s[c] * vehicle->orientation[r * 3 + c]);
    Vec3f t;
    const double* p = vehPosition(vehicle);
    worldToRender(&t, Vec3d{p[0], p[1], p[2]});
    pose[12] = t.x;
    pose[13] = t.y;
    pose[14] = t.z;
    pose[15] = 1;
    OBJECT* root = it->second.part[part];
    OBJECT* sibling = root->sibling;
    root->sibling = nullptr; // one part tree, not its neighbours
    placeTree(root, pose, 0);
    root->sibling = sibling;
}
