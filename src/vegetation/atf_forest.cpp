// The forest: the live-instance registry, the trees filed in the slots' cells, the trees of
// objects and of the scenario, and the wind model every type shares.
#include "vegetation/atf_forest.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "core/mat.h"
#include "core/mtrand.h"
#include "core/world.h"
#include "app/worldterrain.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "treekit/arbora_wind_model.h"
#include "vegetation/atf_trees.h"
#include "world/ob.h"
#include "world/trnent.h"
#include "world/trnslot.h"

#include <ode/ode.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

// State shared by the whole forest. The live set decides which pointers may be followed; owners
// and scenario only refer to trees and never keep one alive. A tree therefore has to leave live
// and owners when it dies, while scenario may keep dead references that are filtered by serial.
struct ForestState {
    std::unordered_set<TreeInstance*> live;
    int32_t count = 0;
    // Starts at 1 so that a default TreeRef, whose serial is 0, can never match a tree.
    uint64_t nextSerial = 1;
    std::unordered_multimap<OBJECT*, TreeInstance*> owners;
    std::vector<TreeRef> scenario;
    // The directly placed scenario trees, kept to stand again in a slot loaded anew.
    struct Placement {
        int32_t type;
        double world[3];
        float scale;
    };
    std::vector<Placement> placements;
    bool changed = false;
    std::unique_ptr<CArboraWind> wind;
};

ForestState& forest()
{
    // Built on the first call, so code that runs during static initialisation still finds a
    // constructed state.
    static ForestState s;
    return s;
}

// Truncates toward zero through 64 bits; a value no 64-bit integer holds counts as 0.
int64_t truncate64(double v)
{
    // NaN fails the comparison as well and gives 0. The limit lies just under 2^63, about
    // 9.223e18, beyond which the cast would be undefined.
    return std::fabs(v) < 9.2e18 ? static_cast<int64_t>(v) : 0;
}

// The full removal of one tree: out of its cell, out of the registry, freed, and the change
// flagged. A pointer that is no longer live is ignored, so callers may pass stale ones.
void deleteLive(TreeInstance* instance)
{
    if (!atfIsTreeInstanceLive(instance))
        return;
    // Has to come before the delete, because atfReleaseTreeInstance does not touch the cell and
    // its set would keep a dangling pointer.
    atfUnlinkTreeInstance(instance);
    atfDeleteTreeInstance(instance);
    forest().changed = true;
}

// The slot in use holding the world position, or null.
SupercellSlot* slotHolding(const double position[3])
{
    int32_t sx = 0, sy = 0, row = 0, column = 0;
    worldCellIndex(Vec3d{position[0], position[1], position[2]}, &sx, &sy, &row, &column);
    // Slots without a forest or without a supercell are passed over, so a match can take trees at
    // once. Row and column are not needed here; atfCellFor works them out again.
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* s = trnGetSlot(i);
        if (s && s->forest && s->supercellX != TRN_NO_SUPERCELL && s->supercellX == sx && s->supercellY == sy)
            return s;
    }
    return nullptr;
}

} // namespace

int AtfForestCells::treeCount() const
{
    int n = 0;
    for (const AtfCellSet& c : cells)
        n += static_cast<int>(c.trees.size());
    return n;
}

// ---------------------------------------------------------------- registry

TreeInstance* atfNewTreeInstance()
{
    ForestState& f = forest();
    TreeInstance* t = new TreeInstance;
    // A whole number from 0 to 1000. The drawing passes hand it on as the tree's offset uniform,
    // so that neighbours need not move in step.
    t->phase = static_cast<float>(mtRandom() % 1001u);
    t->serial = f.nextSerial++;
    f.live.insert(t);
    ++f.count;
    return t;
}

void atfDeleteTreeInstance(TreeInstance* instance)
{
    ForestState& f = forest();
    // Erasing from live doubles as the guard: null, an unknown pointer or a second delete finds
    // nothing to erase and returns before the memory is touched.
    if (!instance || !f.live.erase(instance))
        return;
    atfReleaseTreeInstance(instance);
    delete instance;
    if (f.count > 0)
        --f.count;
}

// Gives up what the tree holds but not the tree itself. Repeating it does no harm, since the lists
// are left empty and the owner null.
void atfReleaseTreeInstance(TreeInstance* instance)
{
    if (!instance)
        return;
    // These are transform geoms with cleanup off, so destroying them leaves the geom they wrap
    // alone; that one belongs to the type and is shared by its trees.
    for (dxGeom* g : instance->geoms)
        dGeomDestroy(g);
    instance->geoms.clear();
    atfDetachTreeOwner(instance);
    // Swapping with an empty vector also gives back the capacity, which clear() would keep.
    std::vector<dxGeom*>().swap(instance->geoms);
    std::vector<std::array<float, 16>>().swap(instance->inverseCollisionMatrices);
    std::vector<std::array<float, 16>>().swap(instance->collisionMatrices);
}

bool atfIsTreeInstanceLive(const TreeInstance* instance)
{
    // Looks up the address without reading through it, so a pointer to a freed tree may be asked
    // about.
    return instance && forest().live.count(const_cast<TreeInstance*>(instance)) != 0;
}

bool atfIsTreeInstanceLive(const TreeRef& ref)
{
    // The order matters: the serial may be read only once the address is known to be live. The
    // serial then tells the old tree from a new one that was allocated at the same address.
    return atfIsTreeInstanceLive(ref.instance) && ref.instance->serial == ref.serial;
}

TreeRef atfTreeRef(TreeInstance* instance)
{
    return instance ? TreeRef{instance, instance->serial} : TreeRef{};
}

int32_t atfGetTreeInstanceCount()
{
    return forest().count;
}

// With no types the count is 0 and any index ends as -1, so the caller has to cope with that
// value.
void atfClampTreeTypeIndex(int32_t& index)
{
    const int32_t count = atfGetTreeCount();
    if (index < 0)
        index = 0;
    if (index >= count)
        index = count - 1;
}

void atfGetTreeBounds(const CTree* tree, float box[6])
{
    float b[6] = {};
    if (tree)
        tree->GetBoundingBox(b);
    // Negating an axis swaps its ends, hence the minimum comes from the model's maximum: a model
    // range of -2 to 5 becomes -5 to 2. A null tree gives a box of no size at the origin.
    box[0] = -b[3];
    box[1] = -b[4];
    box[2] = -b[5];
    box[3] = -b[0];
    box[4] = -b[1];
    box[5] = -b[2];
}

void atfGrowBoundsBySphere(float box[6], const float sphere[4])
{
    const float r = sphere[3];
    // Written as a negated test so that a NaN radius is turned away along with negative ones.
    if (!(r >= 0.0f))
        return;
    for (int i = 0; i < 3; ++i) {
        box[i] = std::min(box[i], sphere[i] - r);
        box[i + 3] = std::max(box[i + 3], sphere[i] + r);
    }
}

// Solves m*t*t + bb*t + (f*f + g*g - radius*radius) = 0 in plan for the smaller root, the entry
// point. From (-5, 0) to (5, 0) past a trunk of radius 1 at (0, 0): m = 100, bb = -100, d = 400. A
// segment that starts inside the trunk counts as a miss, because its entry lies behind A.
int32_t atfSegmentHitsTrunk(const float a[3], const float b[3], const float c[3], float radius, float height,
                            bool limit, float* t, float point[3])
{
    const float f = a[0] - c[0], g = a[1] - c[1];
    float dx = b[0] - a[0], dy = b[1] - a[1];
    float m = dx * dx + dy * dy;
    // A vertical segment has no direction in plan and m would be a zero divisor, so the plan part
    // of the unit vector from A to C stands in.
    if (m == 0.0f) {
        Vec3f v{-f, -g, -(a[2] - c[2])};
        vecNormalizeFast(&v);
        dx = v.x;
        dy = v.y;
        m = dx * dx + dy * dy;
    }
    const float bb = 2.0f * (g * dy + f * dx);
    const float d = bb * bb - 4.0f * m * (f * f + g * g - radius * radius);
    if (!(d >= 0.0f))
        return -1;
    // The root by halving the exponent, as the trunk test always took it.
    int32_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Halves the exponent and mantissa bits about 1.0 for an approximate square root: 400 gives
    // 20.5 instead of 20, so t is 0.3975 rather than 0.4. The estimate is never below the true
    // root and at most about 6 percent above it, so a hit is reported slightly early.
    bits = ((bits - 0x3F800000) >> 1) + 0x3F800000;
    float root;
    std::memcpy(&root, &bits, sizeof root);
    const float tt = (-bb - root) / (2.0f * m);
    if (!(tt >= 0.0f && tt <= 1.0f))
        return -1;
    // t and point are written before the height test, so a miss by height leaves them changed.
    // Read them only when the result is 0.
    if (t)
        *t = tt;
    float p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = a[i] + tt * (b[i] - a[i]);
    if (point)
        std::memcpy(point, p, sizeof p);
    // Both ends count as hits: with C at z 10 and a height of 4, z from 6 to 10 is accepted.
    if (limit && !(p[2] >= c[2] - height && p[2] <= c[2]))
        return -1;
    return 0;
}

// One of twelve headings, 0 to 330, drawn from the position alone, so a tree stood again on the
// same spot faces the same way. At (100.7, 3.2) the sum is 100 * 7159 + 3 * 15137 = 761311, which
// leaves 7 modulo 12, hence 210 degrees.
uint16_t atfTreeYaw(double x, double y)
{
    // Wrapping 32-bit sum of the truncated coordinates, taken unsigned.
    const uint64_t sum = static_cast<uint64_t>(truncate64(x)) * 7159u + static_cast<uint64_t>(truncate64(y)) * 15137u;
    return static_cast<uint16_t>(30u * (static_cast<uint32_t>(sum) % 12u));
}

// ---------------------------------------------------------------- forest

AtfCellSet* atfCellFor(AtfForestCells* cells, const double position[3])
{
    if (!cells)
        return nullptr;
    int32_t sx = 0, sy = 0, row = 0, column = 0;
    worldCellIndex(Vec3d{position[0], position[1], position[2]}, &sx, &sy, &row, &column);
    // Row 3, column 5 gives cell 53. The cast to eight bits keeps the index within the 256 cells
    // whatever the row and column are.
    const uint8_t index = static_cast<uint8_t>(row * 16 + column);
    return &cells->cells[index];
}

// Makes a tree, files it in its cell and registers it with its owner, if it has one. A type out of
// range is clamped to the nearest one rather than refused. Null comes back when there are no
// cells, no position or no model, and nothing has been registered by then.
TreeInstance* atfAddTreeInstance(OBJECT* owner, int32_t type, AtfForestCells* cells, const double position[3],
                                 int terrainLayer)
{
    if (!cells || !position)
        return nullptr;
    atfClampTreeTypeIndex(type);
    const CTree* tree = atfGetTree(type);
    if (!tree)
        return nullptr; // no types, or this one's model failed: nothing to stand there
    TreeInstance* t = atfNewTreeInstance();
    float box[6];
    atfGetTreeBounds(tree, box);
    if (owner) {
        // The field and the map entry are made together and atfDetachTreeOwner undoes both; one
        // without the other would leave a dead tree in the owner's list.
        t->owner = owner;
        forest().owners.emplace(owner, t);
    }
    // The type shares the flag word with the marks set below and has six bits, so it can be 0 to
    // 63.
    t->flags = static_cast<uint16_t>(type & TREE_TYPE_MASK);
    if (tree->GetCollisionObjectCount() == 0)
        t->flags |= TREE_NO_COLLISION;
    if (terrainLayer)
        t->flags |= TREE_TERRAIN_LAYER;
    t->size = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    t->yaw = atfTreeYaw(position[0], position[1]);
    const float radians = t->yaw * 0.017453f;
    t->rotation[0] = std::sin(radians);
    t->rotation[1] = std::cos(radians);
    t->rotation[2] = -t->rotation[0];
    t->scale = 1.0f;
    // An owner whose bounds are not fixed takes over the tree's box and points back to the tree.
    // With several trees the last one added wins.
    if (owner && !(owner->flags3 & OBJECT3_BOUNDSFIXED)) {
        std::memcpy(owner->localMin, box, sizeof owner->localMin);
        std::memcpy(owner->localMax, box + 3, sizeof owner->localMax);
        owner->centreOffset[0] -= (box[0] + box[3]) * 0.5f;
        owner->centreOffset[1] -= (box[1] + box[4]) * 0.5f;
        owner->radius = t->size;
        owner->tree = t;
    }
    std::memcpy(t->position, position, sizeof t->position);
    t->cell = atfCellFor(cells, position);
    t->cell->trees.insert(t);
    // Comes last, as it reads the type from the flags and the sine and cosine set above.
    atfBuildCollisionMatrices(t);
    return t;
}

// Fills both lists in capsule order, so entry j of each belongs to capsule j. It appends, so the
// lists have to be empty on entry. Types without branches or collision objects get no matrices.
void atfBuildCollisionMatrices(TreeInstance* instance)
{
    const CTree* tree = instance ? atfGetTree(instance->type()) : nullptr;
    if (!tree || !tree->m_hasBranches || tree->GetCollisionObjectCount() == 0)
        return;
    const float s = instance->rotation[0], c = instance->rotation[1];
    float yaw[16];
    matIdentity4x4f(yaw);
    yaw[0] = c;
    yaw[1] = -s;
    yaw[4] = s;
    yaw[5] = c;
    // A negative count would turn into a huge size_t, hence the floor of 0.
    const size_t capsules = static_cast<size_t>(std::max(0, tree->GetCapsuleCount()));
    instance->collisionMatrices.reserve(capsules);
    instance->inverseCollisionMatrices.reserve(capsules);
    for (const std::array<float, 16>& capsule : tree->m_capsuleMatrices) {
        std::array<float, 16> m, inv;
        matMultiply4x4f(m.data(), capsule.data(), yaw);
        matInvertAffine4x4f(inv.data(), m.data());
        instance->collisionMatrices.push_back(m);
        instance->inverseCollisionMatrices.push_back(inv);
    }
}

// Replaces an object by trees, one attempt at each of its base vertices, then fits the object's
// bounds around the collidable ones and unlinks it.
void atfPlantTreesAtObjectVertices(OBJECT* object, trnTreeRecord* record)
{
    if (!object || !record || record->typeCount <= 0 || !record->types)
        return;
    Vec3d origin{};
    worldGetOrigin(&origin);
    float at[3];
    for (int i = 0; i < 3; ++i)
        at[i] = object->centreOffset[i] + object->matrix[12 + i];
    SupercellSlot* slot = trnGetSlot(object->slot);
    object->groundHeight = trnGetHeightAt(slot, at[0] + origin.x, at[1] + origin.y) + static_cast<float>(origin.z);
    // Starts inside out so that the first sphere sets all six values. If no collidable tree is
    // placed it stays that way, and the test after the loop leaves the object's bounds alone.
    float box[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    AtfForestCells* cells = slot ? slot->forest : record->block;
    for (int v = 0; object->baseVertices && v < object->vertexCount; ++v) {
        const float* p = object->baseVertices[v].pos;
        float w[3];
        // The vertex is taken as a row vector: matrix elements 0 to 10 hold the axes and 12 to 14
        // the translation.
        for (int k = 0; k < 3; ++k)
            w[k] = p[0] * object->matrix[k] + p[1] * object->matrix[4 + k] + p[2] * object->matrix[8 + k] +
                   object->matrix[12 + k];
        trnTreeRecord r;
        trnobjInitTreeRecord(&r, record->types, record->typeCount, object, w, cells);
        TreeInstance* made = nullptr;
        if (trnobjPlaceTrees(&r, &made) <= 0 || !made || (made->flags & TREE_NO_COLLISION))
            continue;
        // The sphere is relative to the world origin, and its z has the opposite sign to the
        // tree's stored z.
        const float sphere[4] = {static_cast<float>(made->position[0] - origin.x),
                                 static_cast<float>(made->position[1] - origin.y),
                                 -static_cast<float>(made->position[2] - origin.z), made->size};
        atfGrowBoundsBySphere(box, sphere);
    }
    if (box[3] >= box[0] && box[4] >= box[1] && box[5] >= box[2]) {
        float half2 = 0.0f;
        for (int k = 0; k < 3; ++k) {
            // Bounds are kept as half extents about a centre given relative to the object's
            // translation. A box from 10 to 30 with a translation of 15 gives -10 to 10 and an
            // offset of 5.
            const float centre = (box[k] + box[k + 3]) * 0.5f, half = (box[k + 3] - box[k]) * 0.5f;
            object->localMin[k] = -half;
            object->localMax[k] = half;
            object->centreOffset[k] = centre - object->matrix[12 + k];
            half2 += half * half;
        }
        object->radiusSqPair[0] = object->radiusSqPair[1] = half2;
    }
    obUnlink(object); // its trees stand in for it
}

namespace {
void placeScenarioTree(SupercellSlot* slot, int32_t type, const float position[3], const double world[3], bool direct,
                       float scale);
} // namespace

// Type -1 removes all scenario trees and forgets the placements; other types out of range are
// ignored. The position is relative to the world origin in x and y.
void atfPlaceScenarioTree(int32_t type, const float position[3], bool direct, float scale)
{
    ForestState& f = forest();
    f.changed = true;
    if (type == -1) {
        // Some of these trees may have gone with their slot already, so each reference is checked
        // before its pointer is used.
        for (const TreeRef& ref : f.scenario)
            if (atfIsTreeInstanceLive(ref))
                deleteLive(ref.instance);
        f.scenario.clear();
        f.placements.clear();
        return;
    }
    if (type < 0 || type >= atfGetTreeCount() || !position)
        return;
    Vec3d origin{};
    worldGetOrigin(&origin);
    const double world[3] = {position[0] + origin.x, position[1] + origin.y, position[2]};
    SupercellSlot* slot = slotHolding(world);
    if (!slot)
        dbgPrintf("Scenario tree of type %d at %.1f %.1f left out: no loaded supercell holds it", int(type), world[0],
                  world[1]);
    // Recorded even when no slot holds the spot, so that atfRestoreScenarioTrees can stand the
    // tree once that supercell is loaded.
    if (direct)
        f.placements.push_back({type, {world[0], world[1], world[2]}, scale});
    placeScenarioTree(slot, type, position, world, direct, scale);
}

void atfRestoreScenarioTrees(SupercellSlot* slot)
{
    ForestState& f = forest();
    if (!slot || !slot->forest || f.placements.empty())
        return;
    // Drops the references to trees released with the slot; otherwise the list would grow with
    // each reload.
    std::erase_if(f.scenario, [](const TreeRef& ref) { return !atfIsTreeInstanceLive(ref); });
    int n = 0;
    for (const ForestState::Placement& p : f.placements)
        if (slotHolding(p.world) == slot) {
            // The null position is fine, because a direct placement reads only the world
            // coordinates. The slot's old trees must be gone by now, or they would stand twice.
            placeScenarioTree(slot, p.type, nullptr, p.world, true, p.scale);
            ++n;
        }
    if (n) {
        f.changed = true;
        dbgPrintf("Supercell (%d, %d) loaded anew: %d scenario trees stand again", slot->supercellX, slot->supercellY,
                  n);
    }
}

namespace {
// Stands one tree, either exactly at the world position or through a tree record, then gives it
// physics geoms from its type's collision objects. With a null slot neither branch makes a tree
// and the rest does nothing.
void placeScenarioTree(SupercellSlot* slot, int32_t type, const float position[3], const double world[3], bool direct,
                       float scale)
{
    ForestState& f = forest();
    std::vector<TreeInstance*> made;
    if (direct) {
        if (TreeInstance* t = atfAddTreeInstance(nullptr, type, slot ? slot->forest : nullptr, world, 0))
            made.push_back(t);
    } else if (slot) {
        const int types[1] = {type};
        const float at[3] = {position[0], position[1], position[2]};
        trnTreeRecord r;
        trnobjInitTreeRecord(&r, types, 1, nullptr, at, slot->forest);
        TreeInstance* t = nullptr;
        if (trnobjPlaceTrees(&r, &t) > 0 && t)
            made.push_back(t);
    }
    const CTree* tree = atfGetTree(type);
    for (TreeInstance* t : made) {
        f.scenario.push_back(atfTreeRef(t));
        const int32_t objects = tree ? tree->GetCollisionObjectCount() : 0;
        if (tree && !tree->m_geoms.empty() && objects > 0) {
            const float s = t->rotation[0], c = t->rotation[1];
            float yaw[16], half[16], turn[16];
            matIdentity4x4f(yaw);
            yaw[0] = c;
            yaw[1] = -s;
            yaw[4] = s;
            yaw[5] = c;
            matRotationFromAxis(half, static_cast<float>(M_PI), 0.0f, 0.0f, -1.0f);
            matMultiply4x4f(turn, yaw, half);
            // The second bound matters for a type without branches, which has collision objects
            // but no matrices.
            for (int32_t j = 0; j < objects && static_cast<size_t>(j) < t->collisionMatrices.size(); ++j) {
                int32_t kind = -1;
                float p[3] = {}, d[3] = {}, angles[3] = {};
                tree->GetCollisionObject(static_cast<uint32_t>(j), kind, p, d, angles);
                dGeomID g = dCreateGeomTransform(reinterpret_cast<dSpaceID>(physGetTreeSpace()));
                // Cleanup stays off because the wrapped geom is the type's own; destroying this
                // transform must not destroy it for the other trees.
                dGeomTransformSetCleanup(g, 0);
                // Makes contacts name the transform geom, which belongs to this tree, instead of
                // the shared geom inside it.
                dGeomTransformSetInfo(g, 1);
                dGeomTransformSetGeom(g, tree->m_geoms[0]);
                physSetCollideBits(g, 8, static_cast<uint32_t>(dGeomGetCollideBits(g)));
                double local[3];
                physToLocalPosition(local, t->position);
                const std::array<float, 16>& m = t->collisionMatrices[static_cast<size_t>(j)];
                // (0, 0, -1) through the capsule's matrix, times half its length.
                const float axis[3] = {-m[8], -m[9], -m[10]};
                // Tree position, plus the object's offset with x mirrored and turned by the yaw,
                // plus half the capsule's length along its axis; z is negated for the physics
                // space. At yaw 0 an offset of (2, 1) moves the geom by (-2, +1) before the axis
                // part.
                double q[3] = {local[0] + (c * -p[0] + s * p[1]) + 0.5 * d[1] * axis[0],
                               local[1] + (-s * -p[0] + c * p[1]) + 0.5 * d[1] * axis[1],
                               -(local[2] + -p[2] + 0.5 * d[1] * axis[2])};
                dGeomSetPosition(g, q[0], q[1], q[2]);
                std::array<float, 16> r;
                // The product goes to a separate array because m refers to the list entry that is
                // overwritten next. The axis had to be read before that too.
                matMultiply4x4f(r.data(), m.data(), turn);
                t->collisionMatrices[static_cast<size_t>(j)] = r;
                double ode[12];
                physMatrixToOde(r.data(), ode);
                dGeomSetRotation(g, ode);
                t->geoms.push_back(g);
            }
        }
        // A collidable tree outside the terrain layer stays at scale 1, as the geoms above are
        // built without any scale.
        t->scale = (t->flags & (TREE_TERRAIN_LAYER | TREE_NO_COLLISION)) ? scale : 1.0f;
    }
}
} // namespace

int atfCountObjectTrees(const OBJECT* object)
{
    return object ? static_cast<int>(forest().owners.count(const_cast<OBJECT*>(object))) : 0;
}

void atfRemoveObjectTrees(OBJECT* object)
{
    ForestState& f = forest();
    if (f.owners.empty() || !object)
        return;
    // Copied first, since deleting a tree erases its entry from owners and would invalidate the
    // range being walked.
    std::vector<TreeInstance*> owned;
    auto range = f.owners.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        owned.push_back(it->second);
    for (TreeInstance* t : owned)
        deleteLive(t);
    object->flags2 &= ~static_cast<uint32_t>(OBJECT2_TREES);
    object->flags3 &= ~static_cast<uint32_t>(OBJECT3_BOUNDSFIXED);
    f.changed = true;
}

void atfReleaseTerrainLayerTrees(AtfForestCells* cells)
{
    if (!cells)
        return;
    // Gathered before deleting, because deleteLive erases from the very sets this loop walks.
    std::vector<TreeInstance*> layer;
    for (int i = AtfForestCells::kCells - 1; i >= 0; --i)
        for (TreeInstance* t : cells->cells[i].trees)
            if (t->flags & TREE_TERRAIN_LAYER)
                layer.push_back(t);
    for (TreeInstance* t : layer)
        deleteLive(t);
}

// Empties the cells in one go and then deletes the trees, which saves an erase per tree. Scenario
// trees in the slot go as well; their references go dead and their placements remain.
void atfReleaseSlotTrees(AtfForestCells* cells)
{
    if (!cells)
        return;
    std::vector<TreeInstance*> all;
    for (AtfCellSet& c : cells->cells) {
        all.insert(all.end(), c.trees.begin(), c.trees.end());
        c.trees.clear();
    }
    for (TreeInstance* t : all) {
        t->cell = nullptr; // its set is already empty
        deleteLive(t);
    }
}

void atfUnlinkTreeInstance(TreeInstance* instance)
{
    // Calling it again is harmless, since the cell is null after the first time.
    if (instance && instance->cell && !instance->cell->trees.empty())
        instance->cell->trees.erase(instance);
    if (instance)
        instance->cell = nullptr;
}

void atfDetachTreeOwner(TreeInstance* instance)
{
    if (!instance || !instance->owner)
        return;
    ForestState& f = forest();
    auto range = f.owners.equal_range(instance->owner);
    // An object may own many trees, so the one entry for this tree is searched for; erasing by key
    // would drop its siblings as well. The loop stops there because the iterator is no longer
    // valid.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == instance) {
            f.owners.erase(it);
            break;
        }
    if (instance->owner->tree == instance)
        instance->owner->tree = nullptr;
    instance->owner = nullptr;
}

CArboraWind* atfGetWind()
{
    ForestState& f = forest();
    if (!f.wind)
        f.wind = std::make_unique<CArboraWind>();
    return f.wind.get();
}

bool atfLoadWind(const char* folder)
{
    // The folder is joined as it is, so it has to end in a separator.
    const std::string path = std::string(folder ? folder : "") + "ArboraWind.ini";
    const int64_t size = fsFileSize(path.c_str());
    // Refuses a missing or empty file and one above 1 MiB.
    if (size <= 0 || size > (1 << 20))
        return false;
    const int64_t handle = fsOpen(path.c_str(), true);
    if (handle < 0)
        return false;
    std::string text(static_cast<size_t>(size), '\0');
    const int64_t got = fsRead(handle, text.data(), static_cast<uint64_t>(size));
    fsClose(handle);
    if (got != size)
        return false;
    CArboraWind* wind = atfGetWind();
    if (!wind->Load(text.data(), static_cast<uint32_t>(text.size()))) {
        dbgMessage(1, 1, "%s: the wind definition was not read", path.c_str());
        return false;
    }
    wind->SetStrengthAndDirection(0.005f, 1.0f, 0.0f, 0.0f);
    return true;
}

std::vector<TreeInstance*> atfGetObjectTrees(OBJECT* object)
{
    std::vector<TreeInstance*> out;
    // A null object yields an empty list, as only trees with an owner are entered. The result is a
    // copy, so the caller may delete trees while walking it.
    auto range = forest().owners.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second);
    return out;
}

const std::vector<TreeRef>& atfGetScenarioTrees()
{
    // May hold references to trees that have since died; test each with atfIsTreeInstanceLive
    // before following it.
    return forest().scenario;
}

// The flag goes to whichever caller takes it first. Use atfInstancesChanged to look without
// clearing.
bool atfTakeInstancesChanged()
{
    const bool was = forest().changed;
    forest().changed = false;
    return was;
}

bool atfInstancesChanged()
{
    return forest().changed;
}
