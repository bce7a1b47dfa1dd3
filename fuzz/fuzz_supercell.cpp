// The whole one-call load of a supercell (file, mesh, textures, edit replay, objects) over
// arbitrary file bytes, copied into an exact-size buffer so a read past the end is caught.
// Whatever it accepts must keep its counts inside the slot's and objects' capacities. The tree
// layer files instances of 21 tree types (bare, no GL device) into the slot's cells; releasing
// the slot leaves none live.
// fuzz-libs: vy7_client
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "world/ob.h"
#include "world/trn.h"
#include "world/trnldr.h"
#include "world/trnmesh.h"
#include "world/trnstrat.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
int anyTexture(const char*, int, int) { return 1; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size)
        memcpy(copy.get(), data, size);
    obmainInit();
    trnldrSetHooks({nullptr, nullptr, nullptr, anyTexture, nullptr});
    SupercellSlot* slot = trnGetSlot(TRN_CENTER_SLOT);
    slot->mesh = obCreateMeshObject("fuzz_r12", TRN_MESH_VERTICES, TRN_MESH_TRIANGLES);
    slot->supercellX = 3;
    slot->supercellY = -2;
    trnldrPrepareSlot(TRN_CENTER_SLOT);
    for (int i = 0; i < 21; ++i)
        atfAdoptTreeType(new CTree);
    const int result = trnldrModifySupercellData(TRN_CENTER_SLOT, copy.get(), size);
    fuzzCheck(slot->pointCount <= TRN_GRID_POINTS && slot->normalCount <= TRN_GRID_POINTS);
    fuzzCheck(slot->textureCount >= 0 && slot->textureCount <= TRN_MAX_TEXTURES);
    fuzzCheck(slot->editCount >= 0 && slot->editCount <= TRN_MAX_EDITS);
    fuzzCheck(slot->objectCount >= 0 && slot->objectCount <= TRN_MAX_OBJECTS);
    for (int i = 0; i < slot->textureCount; ++i)
        fuzzCheck(strlen(slot->textureNames[i]) < 32);
    for (int i = 0; i < slot->objectCount; ++i)
        fuzzCheck(strlen(slot->objects[i].model) < 33);
    int fans = slot->mesh->triangleCount / 8;
    for (OBJECT* t : slot->textures) {
        if (!t)
            continue;
        fuzzCheck(t->triangleCount <= 8 * trnFanCapacity(t) && t->vertexCount <= 9 * trnFanCapacity(t));
        fans += t->triangleCount / 8;
    }
    fuzzCheck(fans == TRN_FANS); // every fan is somewhere, once
    if (result) {
        fuzzCheck(slot->stratLoaded == 1);
        if (slot->facilityTable)
            for (int i = 0; i < slot->facilityTable->count; ++i)
                fuzzCheck(slot->facilityTable->first[i].count <= STRAT_MAX_MEMBERS);
    }
    fuzzCheck(slot->forest && slot->forest->treeCount() == atfGetTreeInstanceCount());
    for (int c = 0; c < AtfForestCells::kCells; ++c)
        for (const TreeInstance* t : slot->forest->cells[c].trees)
            fuzzCheck(t->cell == &slot->forest->cells[c] && t->type() < 21 && (t->flags & TREE_TERRAIN_LAYER));
    trnldrKill(); // frees the slots' storage and the forest cells
    fuzzCheck(atfGetTreeInstanceCount() == 0);
    atfFreeTreeTypes();
    obmainKill();
    trnldrSetHooks({});
    return 0;
}
