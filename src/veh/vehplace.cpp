// The own vehicle's model placement and bounds, the near test for hit boxes, the damage-state
// reset and the type's part look-ups.
#include "fx/visdam.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"

#include "app/gmlp.h"
#include "core/euler.h"
#include "core/world.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "ml/vehupdate.h"
#include "net/netjournal.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "script/scenario.h"
#include "veh/fmmotion.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"
#include "world/ob.h"

#include <ode/ode.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace {

void copy3(double* to, const double* from) { std::memcpy(to, from, 3 * sizeof(double)); }

// Whether node is group or lies below it.
bool below(const OBJECT* node, const OBJECT* group)
{
    // The walk goes up the parent links, so its cost is the node's depth and not the size of the
    // group. The cap of 4096 steps ends it should the links ever form a ring, and a null node or
    // group gives false.
    for (int depth = 0; node && group && depth < 4096; node = node->parent, ++depth)
        if (node == group)
            return true;
    return false;
}

// The world state as drawn this frame: the model origin, moved on by the time since the last
// modelling tick unless the vehicle rides a carrier.
VehicleDynamicsState frameState(const Vehicle* v)
{
    // Starts from a copy of the last tick's whole state, so a field not stepped below, such as the
    // angles, stays as that tick left it.
    const VehicleModelData* d = v->modelData;
    VehicleDynamicsState f = d->worldState;
    copy3(f.position, d->modelPosition);
    // Read as a signed number of milliseconds: a frame at 1016 with a model time of 1000 gives 16,
    // a step of 0.016 s. A model time ahead of the frame gives a negative number, and the step is
    // left out.
    const int32_t since = int32_t(gmlpFrameTime - d->modelTime);
    if (!v->carrierId && d->modelTime != 0 && since > 0) {
        MotionState m;
        fmMotionInit(&m, 0);
        copy3(m.acceleration, f.acceleration);
        copy3(m.velocity, f.velocity);
        copy3(m.position, f.position);
        copy3(m.angularAcceleration, f.angularAcceleration);
        copy3(m.angularVelocity, f.angularVelocity);
        fmMotionSetAttitude(&m, f.angles);
        fmMotionStep(&m, nullptr, nullptr, since / 1000.0);
        // Position and velocity alone come back from the step; the drawn angles stay those of the
        // last tick.
        copy3(f.position, m.position);
        copy3(f.velocity, m.velocity);
    }
    return f;
}

} // namespace

// Settles on one state for the frame, then gives that same state to frameState, the orientation,
// the model's root and the bounds, so drawing and hit tests agree. The result is 0 even when a
// missing part made it do nothing.
int vehPlaceOwnModel(Vehicle* v)
{
    VehicleModelData* d = v ? v->modelData : nullptr;
    VehicleObjectData* o = v ? v->objectData : nullptr;
    if (!d || !o || !o->root)
        return 0;
    VehicleDynamicsState placed;
    // Until a first record has come in (lastStamp still 0), a gunner's vehicle is placed from the
    // local model too.
    if (d->controlMode > 1 && v->motion.lastStamp != 0) {
        // A gunner: the host drives, the received state is where the vehicle is.
        const VehicleDynamicsState& r = v->motion.received;
        // The record replaces just the four vectors copied below; the accelerations and other
        // fields carry over from worldState.
        placed = d->worldState;
        copy3(placed.position, r.position);
        copy3(placed.angles, r.angles);
        copy3(placed.velocity, r.velocity);
        copy3(placed.angularVelocity, r.angularVelocity);
        // The local model is moved along as well. frameState reads modelPosition and worldState,
        // so it starts from the host's place if a later frame takes the other branch.
        copy3(d->state.position, r.position);
        copy3(d->state.velocity, r.velocity);
        copy3(d->modelPosition, r.position);
        d->worldState = placed;
        eulerToMatrixSwapped(&d->bodyToWorld[0][0], 0, Vec3d{r.angles[0], r.angles[1], r.angles[2]});
        // A rotation's inverse is its transpose, so the 3x3 part is swapped ([0][1] takes [1][0])
        // while the fourth row and column are copied straight.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                d->worldToBody[i][j] = i < 3 && j < 3 ? d->bodyToWorld[j][i] : d->bodyToWorld[i][j];
    } else {
        placed = frameState(v);
        // Here received is written, while the gunner's branch reads it: for a locally driven
        // vehicle it holds the vehicle's own drawn state.
        v->motion.display = placed;
        v->motion.received = placed;
    }
    d->frameState = placed;
    // The hit boxes, muzzles and death camera turn with the vehicle as drawn. Not the soldier's:
    // his body faces its -y and his first-person fire point its +y; turned by his body's turn,
    // his throws went behind him.
    if (!v->type || v->type->Type != VEH_TYPE_PERSON)
        vehupdateOrientationFromAngles(v->orientation, placed.angles);
    objSetWorldPosition(o->root, placed.position, placed.angles);
    // Starts below the root, so the root's own box and its siblings are not measured; the 1 begins
    // a new box.
    vehComputeModelBounds(o, o->root->child, 1);
    return 0;
}

// Grows the box around the drawn nodes of first, its siblings and what lies below them. Pass
// firstFlag 1 for the first tree and 0 for further ones to join several. When a new box meets no
// drawn node it stays inside out, FLT_MAX to -FLT_MAX.
int vehComputeModelBounds(VehicleObjectData* d, OBJECT* first, int firstFlag)
{
    if (!d)
        return 0;
    bool start = firstFlag != 0;
    if (start) {
        for (int i = 0; i < 3; ++i) {
            d->boundsMin[i] = FLT_MAX;
            d->boundsMax[i] = -FLT_MAX;
        }
    }
    auto grow = [&](const OBJECT* m) {
        // Bit k of c picks the upper or lower limit on axis k: c = 5 (binary 101) is max x, min y,
        // max z. A turned box can have its extreme at any corner, so the eight are all
        // transformed.
        for (int c = 0; c < 8; ++c) {
            float p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = ((c >> k) & 1 ? m->localMax[k] : m->localMin[k]) + m->offsetPoint[k];
            float w[3];
            for (int k = 0; k < 3; ++k)
                w[k] = p[0] * m->matrix[k] + p[1] * m->matrix[4 + k] + p[2] * m->matrix[8 + k] + m->matrix[12 + k];
            for (int k = 0; k < 3; ++k) {
                if (start) {
                    d->boundsMin[k] = d->boundsMax[k] = w[k];
                } else {
                    d->boundsMin[k] = std::min(d->boundsMin[k], w[k]);
                    d->boundsMax[k] = std::max(d->boundsMax[k], w[k]);
                }
            }
            start = false;
        }
    };
    struct Walk {
        static void run(OBJECT* n, const decltype(grow)& g)
        {
            for (; n; n = n->sibling) {
                // Hiding a node leaves out its own chain but not its children, which are visited
                // below whatever these flags say.
                const bool drawn = (n->flags & OBJECT_VISIBLE) && !(n->flags & OBJECT_SKIPDRAWING);
                if (drawn && !(n->flags2 & OBJECT2_HIDDEN)) {
                    for (const OBJECT* m = n; m; m = m->chain)
                        if (m->flags < OBJECT_GROUPING)
                            g(m);
                }
                run(n->child, g);
            }
        }
    };
    Walk::run(first, grow);
    return 0;
}

// Works in squared distances, as the level ranges are stored. Height counts half, and the field of
// view scales the result: d = (30, 40, 20) gives 900 + 1600 + 100 = 2600 at 90 degrees and 1300 at
// 45, so a narrow view reaches further.
bool vehHitBoxesNear(const float lodRangeOut[8], const double d[3], float fieldOfViewDegrees)
{
    float far = 0;
    for (int i = 0; i < 8; ++i)
        far = std::max(far, lodRangeOut[i]);
    const double distance = (d[0] * d[0] + d[1] * d[1] + (d[2] / 2) * (d[2] / 2)) * (fieldOfViewDegrees / 90.0);
    return far > distance;
}

int vehRefreshHitBoxesIfNear(Vehicle* v)
{
    if (!v || !v->objectData || !v->objectData->root || (v->type && v->type->Type == VEH_TYPE_PERSON))
        return 0;
    Vec3d origin;
    worldGetOrigin(&origin);
    const double* p = vehPosition(v);
    const double d[3] = {p[0] - origin.x, p[1] - origin.y, p[2] - origin.z};
    if (vehHitBoxesNear(v->objectData->lodRangeOut, d, persGetFieldOfView())) {
        netJournal("weapRefreshVehicleHitBoxes %d", v->vehicleId);
        weapRefreshVehicleHitBoxes(v);
    }
    return 0;
}

// Mode 0 clears the damage record, mode 1 sets one status bit and leaves the rest alone; other
// modes do nothing.
void vehResetDamageState(Vehicle* v, int mode)
{
    if (!v)
        return;
    if (mode == 0) {
        if (const VehicleType* t = v->type) {
            for (int i = 0; i < t->stateCount && i < VEH_MAX_STATES; ++i)
                if (t->states[i].StateType >= 2 && t->states[i].StateType <= 4)
                    v->stateValue[i] = 0;
        }
        v->carrierPosition = 0;
        v->damaged = 0;
        v->endedTime = 0;
        v->trooperKey = 0;
        std::memset(v->groupFlags, 0, sizeof v->groupFlags);
        std::memset(v->slotFlags, 0, sizeof v->slotFlags);
        // Comes after the clearing, so the visible damage is worked out from the zeroed values.
        visdamUpdate(v);
        return;
    }
    if (mode == 1)
        v->status |= 1u << 30;
}

// The table ends at its first empty name or at VEH_MAX_STATES. The result points into the type's
// own table, so subtracting type->states from it gives the state's index.
const VehicleStateDef* vehTypeFindPart(const VehicleType* type, const char* name)
{
    if (!type || !name)
        return nullptr;
    for (int i = 0; i < VEH_MAX_STATES && type->states[i].name[0]; ++i)
        if (std::strcmp(type->states[i].name, name) == 0)
            return &type->states[i];
    return nullptr;
}

// A miss returns a shared empty entry and not null, so callers can read the result unchecked; its
// empty name marks the miss.
const VehicleMassEntry* vehTypeFindDamageBody(const VehicleType* type, const char* name)
{
    static const VehicleMassEntry empty{};
    if (!type || !name)
        return &empty;
    for (const VehicleMassEntry& e : type->massEntries)
        if (std::strcmp(e.name, name) == 0)
            return &e;
    return &empty;
}

// One bit for each kind of vehicle; an unknown kind gets the four together, 256 + 512 + 1024 +
// 2048 = 3840 (0xF00), the mask moveColliders tests.
uint32_t vehCollisionCategory(int category)
{
    switch (category) {
    case VEH_TYPE_PERSON: return 256;
    case VEH_TYPE_AIR: return 1024;
    case VEH_TYPE_GROUND: return 512;
    case VEH_TYPE_SEA: return 2048;
    default: return 3840;
    }
}

void vehSetupCollision(Vehicle* v)
{
    VehicleObjectData* d = v ? v->objectData : nullptr;
    if (!d || !d->root || !physIsCreated())
        return;
    const uint32_t bits = vehCollisionCategory(v->type ? v->type->Type : 0);
    if (!v->physicsGeom)
        v->physicsGeom = physAttachTreeColliders(nullptr, physGetVehicleSpace(), bits, 0, false, false, true, v);
    if (d->outside)
        physAttachTreeColliders(d->outside, v->physicsGeom, bits, 0, false, false, false, nullptr);
    if (d->inside)
        physAttachTreeColliders(d->inside, v->physicsGeom, bits, 0, false, false, false, nullptr);
    // The walk tree carries one more bit, 0x200000, which sets its colliders apart from the
    // outside and inside ones.
    if (d->walk)
        physAttachTreeColliders(d->walk, v->physicsGeom, bits | 0x200000, 0, false, false, false, nullptr);
    // In a scenario the own ground vehicle's hit box also meets what the scenario placed, through
    // a query of its own (the hit box carries no other colliders).
    if (!v->query && v->modelData && v->type && v->type->Type == VEH_TYPE_GROUND && d->hitBox &&
        !below(d->hitBox, d->hitMap) && ScenarioManager::GetInstance()->IsActive()) {
        // Made once and kept until vehDestroyCollision. A hit box inside the hit map gets none:
        // the trees attached above may hold its colliders, and vehRunContactQuery would destroy
        // those.
        v->query = new colliderQuery(nullptr, false);
        v->query->setBits(PHYS_CAT_BLOCK, PHYS_CAT_BLOCK);
        v->query->addTestGeom(reinterpret_cast<dxGeom*>(physGetStaticSpace()));
    }
}

// The result is the number of contacts. The list is emptied first, so an early return leaves no
// contacts from an earlier call; out may be null when the count is enough.
int vehRunContactQuery(Vehicle* v, std::vector<colliderContact>* out)
{
    if (out)
        out->clear();
    VehicleObjectData* d = v ? v->objectData : nullptr;
    if (!v || !v->query || !d || !d->hitBox || !physIsCreated())
        return 0;
    // Built where the model is now: the colliders keep the matrices they are built with.
    physDestroyTreeColliders(d->hitBox, false);
    physAttachTreeColliders(d->hitBox, v->query->space(), PHYS_CAT_BLOCK, PHYS_CAT_BLOCK, false, false, false,
                            nullptr);
    v->query->markDirty();
    v->query->run(true);
    const std::vector<colliderContact>& found = v->query->contacts(false);
    // A copy, so the caller's list does not depend on the query's own.
    if (out)
        *out = found;
    return int(found.size());
}

// Colliders are taken off the nodes before the space holding them goes, or the nodes would keep
// pointers to freed ones. Both handles end null, so a second call does nothing and
// vehSetupCollision can build anew.
void vehDestroyCollision(Vehicle* v)
{
    if (!v)
        return;
    VehicleObjectData* d = v->objectData;
    if (v->query) {
        // Its colliders live in the query's space, which goes with it.
        if (d && d->hitBox)
            physDestroyTreeColliders(d->hitBox, false);
        delete v->query;
        v->query = nullptr;
    }
    if (!v->physicsGeom)
        return;
    if (d) {
        for (OBJECT* tree : {d->outside, d->inside, d->walk})
            if (tree)
                physDestroyTreeColliders(tree, false);
    }
    // With the physics already shut down there is no space left to destroy, and the handle is just
    // dropped.
    if (physIsCreated())
        dSpaceDestroy(reinterpret_cast<dSpaceID>(v->physicsGeom));
    v->physicsGeom = nullptr;
}
