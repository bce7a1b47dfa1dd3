#pragma once
// Trees. Main thread only.

// Per-frame lookup of the tree shaders.
void atfInitShaders();

// Loads the tree types; false stops the session start-up.
bool atfLoadForest();
void atfKillForest();
// Tells the vegetation whether the client is online.
void vegSetZoduve(int online);

// Forest blocks: the trees of one supercell slot, 256 per-cell containers (one per 800-unit
// cell). Blocks come from the terrain loader's pool; their trees are kept as records here.
struct AtfTreeRecord {
    int kind;
    double x, y, z; // world position, z negated height
};
struct AtfForestBlock;
AtfForestBlock* atfNewForestBlock();
void atfDeleteForestBlock(AtfForestBlock* block);
void atfClearForestBlock(AtfForestBlock* block);
void atfFreeForestTrees(AtfForestBlock* block);
// Adds one tree of the kind at the world position to the block; 1.
int atfAddTreeInstance(void*, int kind, AtfForestBlock* block, const double position[3], int);
int atfTreeCount(const AtfForestBlock* block);
const AtfTreeRecord* atfGetTree(const AtfForestBlock* block, int index);

// Tree shadows of the bound tile pass (alpha test on with reference 84, lighting and blending
// off, restored after); true when a tree was drawn. Least behaviour: no tree is drawn.
bool atfDrawTreeShadows();
// The visible trees (the single shadow map draws them). Least behaviour: nothing.
void atfDrawTrees();

// The registry of flagged world objects (entries keyed by the object; least behaviour: kept
// until removed, turned into nothing else). Adding a key again replaces its entry.
struct OBJECT;
void atfRegistryAdd(const char* name, const void* key, int value, void* data, OBJECT* object);
void atfRegistryRemove(const void* key);
bool atfRegistryHas(const void* key);
void atfRegistryClear();
