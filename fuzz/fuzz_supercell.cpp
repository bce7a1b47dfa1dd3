// The supercell file reader over arbitrary bytes, copied into an exact-size buffer so a read past
// the end is caught. Whatever it accepts must hold its counts inside the slot's capacities.
// fuzz-libs: vy7_client
#include "vegetation/atf.h"
#include "world/trn.h"
#include "world/trnldr.h"
#include "world/trnstrat.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
void check(bool ok)
{
    if (!ok)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size)
        memcpy(copy.get(), data, size);
    SupercellSlot* slot = trnGetSlot(TRN_CENTER_SLOT);
    slot->supercellX = 3;
    slot->supercellY = -2;
    trnldrPrepareSlot(TRN_CENTER_SLOT);
    const int result = trnldrReadSupercellData(slot, copy.get(), size, "fuzz.sdm");
    check(slot->pointCount <= TRN_GRID_POINTS && slot->normalCount <= TRN_GRID_POINTS);
    check(slot->textureCount >= 0 && slot->textureCount <= TRN_MAX_TEXTURES);
    check(slot->editCount >= 0 && slot->editCount <= TRN_MAX_EDITS);
    check(slot->objectCount >= 0 && slot->objectCount <= TRN_MAX_OBJECTS);
    for (int i = 0; i < slot->textureCount; ++i)
        check(strlen(slot->textureNames[i]) < 32);
    for (int i = 0; i < slot->objectCount; ++i)
        check(strlen(slot->objects[i].model) < 33);
    if (result) {
        check(slot->stratLoaded == 1);
        if (slot->facilityTable)
            for (int i = 0; i < slot->facilityTable->count; ++i)
                check(slot->facilityTable->first[i].count <= STRAT_MAX_MEMBERS);
    }
    trnldrKill(); // frees the slots' storage and the forest blocks
    return 0;
}
