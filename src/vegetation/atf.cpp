#include "vegetation/atf.h"

void atfInitShaders() {}

bool atfLoadForest() { return true; }
void atfKillForest() {}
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
