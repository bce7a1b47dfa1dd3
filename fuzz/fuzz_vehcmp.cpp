// Component files: any bytes read as a full table and as a summary, with the hit-map slots inside
// 0 to 128, crew positions inside 0 to 15, and the iterators visiting live components only.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "ml/mlmodel.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Applied to the tables of both the full and the summary reader. The hit-map bound is inclusive:
// 128, one past the last index of the 128 names set up below, is accepted too.
void checkTable(const VehicleComponentTable* t)
{
    for (int i = 0; i < t->count; ++i) {
        const VehicleComponent& c = t->components[i];
        fuzzCheck(std::memchr(c.name, 0, sizeof c.name) != nullptr);
        fuzzCheck(c.crewPosition >= 0 && c.crewPosition < 16);
        for (int s : c.hitMap)
            fuzzCheck(s >= 0 && s <= 128);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_vehcmp", "vehicles/v/v.cmp", data, size))
        return 0;
    // The type table is installed once and kept for the inputs that follow in the same process.
    static bool ready = false;
    if (!ready) {
        std::vector<VehicleType> types(1);
        for (int i = 0; i < 128; ++i)
            std::snprintf(types[0].componentNames[i], 32, "h%d", i);
        types[0].componentCount = 128;
        std::strcpy(types[0].folder, "v");
        std::strcpy(types[0].vehFile, "v.veh");
        vehtypeSetTable(std::move(types));
        ready = true;
    }
    VehicleModelData model{};
    model.physicsVersion = size % 2;
    // Starts null because the table is freed below whether or not the read succeeded.
    VehicleComponentTable* t = nullptr;
    if (vehReadComponentFile(&t, "v.cmp", "vehicles\\v", nullptr, nullptr, 0, &model) == 0) {
        checkTable(t);
        VehicleComponentIterator it;
        int n = 0;
        for (vehComponentFirst(t, &it); it.current; vehComponentNext(&it)) {
            // The count rises only for live components, and passing the table's count fails the
            // check, so an iterator that revisits entries cannot loop forever.
            fuzzCheck(it.current->state == VEH_COMP_LIVE && ++n <= t->count);
        }
    }
    vehFreeComponentTable(t);
    // Cleared so that a summary read that fails without storing a table does not leave the freed
    // pointer to be freed again.
    t = nullptr;
    if (vehReadComponentSummary(&t, "v.cmp", "vehicles\\v", 0, nullptr) == 0)
        checkTable(t);
    vehFreeComponentTable(t);
    vehReadComponentFiles();
    return 0;
}
