// The model parts the weapons code tests rounds against, found by the model setup in each
// vehicle's own instance, and the component armour of the type's table.
#include "veh/vehweapon.h"

#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "core/mat.h"
#include "core/world.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "world/ob.h"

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
    // Components count from 1; the table from 0.
    if (vehicle->type && component >= 1 && component <= vehicle->type->componentCount && component <= VEH_MAX_HITLIST)
        *out = vehicle->type->componentArmour[component - 1];
    return 0;
}

OBJECT* vehModelPart(const Vehicle* vehicle, int part)
{
    const VehicleObjectData* d = vehicle ? vehicle->objectData : nullptr;
    if (!d)
        return nullptr;
    switch (part) {
    case 7:
        return d->root;
    case 8:
        return d->outside;
    case 9:
        return d->inside;
    case 10:
        return d->walk;
    default:
        return nullptr;
    }
}

uint32_t* vehHitBoxClock(const Vehicle* vehicle)
{
    return vehicle && vehicle->objectData ? &vehicle->objectData->hitBoxClock : nullptr;
}

namespace {
void placeTree(OBJECT* n, const float pose[16], int depth)
{
    for (; n && depth < 64; n = n->sibling) {
        float local[16] = {};
        // A node read from a model file has no turn of its own (none stored): it rides in its
        // parent's frame, as the drawn model does. Without this every loaded hit map collapsed.
        bool turned = false;
        for (float x : n->localRotation)
            turned = turned || x != 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                local[r * 4 + c] = turned ? n->localRotation[r * 3 + c] : (r == c ? 1.0f : 0.0f);
        local[12] = n->localTranslation[0];
        local[13] = n->localTranslation[1];
        local[14] = n->localTranslation[2];
        local[15] = 1;
        matMultiply4x4f(n->matrix, local, pose);
        placeTree(n->child, n->matrix, depth + 1); // children ride on their parent
    }
}

void moveColliders(OBJECT* n, int depth)
{
    for (; n && depth < 64; n = n->sibling) {
        // Vehicles' colliders only (troops, ground, air and sea), as the model walk moves them.
        if (n->collider && physMaskTest(n->collider->category, 0xF00))
            n->collider->setTransform(n->matrix);
        moveColliders(n->child, depth + 1);
    }
}
} // namespace

void vehPlaceModelPart(const Vehicle* vehicle, int part)
{
    OBJECT* root = vehModelPart(vehicle, part);
    if (!root)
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
    OBJECT* sibling = root->sibling;
    root->sibling = nullptr; // one part tree, not its neighbours
    placeTree(root, pose, 0);
    root->sibling = sibling;
}

void vehPlaceHitMapColliders(const Vehicle* vehicle)
{
    for (int part : {8, 9, 10}) {
        OBJECT* top = vehModelPart(vehicle, part);
        if (!top || !top->child)
            continue;
        placeTree(top->child, top->matrix, 0);
        moveColliders(top->child, 0);
    }
}
