#include "vegetation/atf.h"

#include "treekit/arbora.h"
#include "treekit/arbora_wind_model.h"
#include "vegetation/atf_trees.h"

#include <memory>

void atfInitShaders() {}

namespace {

std::unique_ptr<CArboraWind> g_wind;

} // namespace

// stand-in: "The forest" reads "ArboraWind.ini" into the wind model and files the placed trees.
bool atfLoadForest()
{
    atfFreeTreeTypes();
    g_wind = std::make_unique<CArboraWind>();
    atfInitTreeTypes("terrain/trees/", g_wind.get());
    CArboraRT::SetNumWindMatrices(4);
    for (int i = 0; i < atfGetTreeCount(); ++i)
        atfSelectTreeMaterials(atfGetTree(i));
    return true;
}

// stand-in: "The forest" also empties the forest cells.
void atfKillForest()
{
    atfFreeTreeTypes();
    atfReleaseTreeVertexBuffer();
    g_wind.reset();
}
void vegSetZoduve(int) {}

#include <cstddef>
#include <vector>

struct AtfForestBlock {
    std::vector<AtfTreeRecord> trees;
};

AtfForestBlock* atfNewForestBlock() { return new AtfForestBlock; }
void atfDeleteForestBlock(AtfForestBlock* block) { delete block; }
void atfClearForestBlock(AtfForestBlock* block)
{
    if (block)
        block->trees.clear();
}
void atfFreeForestTrees(AtfForestBlock* block) { atfClearForestBlock(block); }

int atfAddTreeInstance(void*, int kind, AtfForestBlock* block, const double position[3], int)
{
    if (block)
        block->trees.push_back({kind, position[0], position[1], position[2]});
    return 1;
}

int atfTreeCount(const AtfForestBlock* block) { return block ? int(block->trees.size()) : 0; }

const AtfTreeRecord* atfGetTree(const AtfForestBlock* block, int index)
{
    return block && index >= 0 && index < int(block->trees.size()) ? &block->trees[size_t(index)] : nullptr;
}

bool atfDrawTreeShadows() { return false; }
void atfDrawTrees() {}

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
