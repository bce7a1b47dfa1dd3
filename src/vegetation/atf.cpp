#include "vegetation/atf.h"

#include "core/world.h"
#include "treekit/arbora.h"
#include "treekit/arbora_wind_model.h"
#include "vegetation/atf_collide.h"
#include "vegetation/atf_cull.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "vegetation/grass.h"
#include "world/ob.h"
#include "world/trnslot.h"

namespace {

void releaseLoadedSlots()
{
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* s = trnGetSlot(i);
        if (s && s->forest)
            atfReleaseSlotTrees(s->forest);
    }
    // The scenario's trees stood in the slots and went with them.
    atfPlaceScenarioTree(-1, nullptr, false, 1.0f);
}

} // namespace

bool atfLoadForest()
{
    atfSetCullingRange(4500.0f);
    releaseLoadedSlots();
    atfFreeTreeTypes();
    // The wind model exists before the file is read: the types and every frame need one.
    CArboraWind* wind = atfGetWind();
    atfLoadWind("terrain/trees/");
    atfInitTreeTypes("terrain/trees/", wind);
    CArboraRT::SetNumWindMatrices(4);
    for (int i = 0; i < atfGetTreeCount(); ++i)
        if (CTree* tree = atfGetTree(i))
            atfSelectTreeMaterials(tree);
    atfMarkShadersForSetup();
    return true;
}

void atfKillForest()
{
    releaseLoadedSlots();
    atfFreeTreeTypes();
    atfReleaseTreeVertexBuffer();
    atfDestroyTreeRayQuery();
}

void vegSetZoduve(int) {}


// Flagged world objects ask for grass: a request keyed by the object, carried by its first
// real node; removal drops the request and the patch.
void atfRegistryAdd(const char* name, const void* key, int value, void* data, OBJECT* object)
{
    if (!key || !name)
        return;
    Vec3d o{};
    worldGetOrigin(&o);
    double at[3] = {o.x, o.y, o.z};
    if (object) {
        at[0] += object->matrix[12];
        at[1] += object->matrix[13];
        at[2] = object->matrix[14];
    }
    grassQueueRequest(at, name, uint64_t(reinterpret_cast<uintptr_t>(key)), float(value),
                      static_cast<trnObjectEntry*>(data), object);
}
void atfRegistryRemove(const void* key) { grassRemovePatch(uint32_t(reinterpret_cast<uintptr_t>(key))); }
bool atfRegistryHas(const void* key)
{
    const uint64_t k = uint64_t(reinterpret_cast<uintptr_t>(key));
    if (grassRequests().count(k))
        return true;
    ArboraGrassDeprecated* r = grassGetRenderer();
    return r && r->findPatch(uint32_t(k));
}
void atfRegistryClear() { grassClearRequests(); }

