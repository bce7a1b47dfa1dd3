#include "vegetation/atf.h"

#include "treekit/arbora.h"
#include "treekit/arbora_wind_model.h"
#include "vegetation/atf_collide.h"
#include "vegetation/atf_cull.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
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


#include <string>
#include <unordered_map>

namespace {

struct RegistryEntry {
    std::string name;
    int value;
    void* data;
    OBJECT* object;
};
std::unordered_map<const void*, RegistryEntry> g_registry;

} // namespace

void atfRegistryAdd(const char* name, const void* key, int value, void* data, OBJECT* object)
{
    if (key)
        g_registry[key] = {name ? name : "", value, data, object};
}
void atfRegistryRemove(const void* key) { g_registry.erase(key); }
bool atfRegistryHas(const void* key) { return g_registry.count(key) != 0; }
void atfRegistryClear() { g_registry.clear(); }
