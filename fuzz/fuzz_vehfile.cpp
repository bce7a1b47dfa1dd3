// The own vehicle's model file, its crew position file and the spawn file: any bytes read as each,
// with every text field terminated, mounts numbered within the table and spawn values finite.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "ml/mlspawn.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"
#include "fuzz_common.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {
// N is deduced from the array itself, so the search covers the whole field and cannot run beyond
// it.
template <size_t N> bool terminated(const char (&text)[N]) { return std::memchr(text, 0, N) != nullptr; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_vehfile", "vehicles/v/v.veh", data, size) ||
        !fuzzWriteDataFile("fuzz_vehfile", "vehicles/v/v.pos", data, size))
        return 0;
    static VehicleType type;
    std::strcpy(type.folder, "v");
    // The input length alone steers the setup: 9 bytes give a sea type with a loadout, 10 bytes an
    // air type without one.
    type.Type = size % 2 ? VEH_TYPE_SEA : VEH_TYPE_AIR;
    type.hasLoadout = size % 3 == 0;
    std::strcpy(type.nonloadoutFilename, "v");
    Vehicle v;
    v.type = &type;
    v.m_optionalLoadout = uint8_t(size);
    v.modelData = new VehicleModelData();
    mlInitModelData(v.modelData);
    // Linked back after mlInitModelData, so nothing that call writes can undo it.
    v.modelData->vehicle = &v;
    VehicleModelData& d = *v.modelData;
    if (mlReadVehicleFile(&v, "v.veh", "vehicles\\v", 0) == 0) {
        fuzzCheck(terminated(d.vehicleName) && terminated(d.vehicleObjectName));
        for (const auto& s : d.sounds)
            fuzzCheck(terminated(s));
        // Without a component table the only mount count accepted is zero.
        fuzzCheck(d.mountCount >= 0 && d.mountCount <= (d.components ? d.components->count : 0));
    }
    // This reader must return 0 for any bytes, and it works on the same model data even when the
    // vehicle file was refused.
    fuzzCheck(mlReadPositionFile(&d, "v.pos", "vehicles\\v") == 0);
    for (int p = 0; p < 16; ++p) {
        fuzzCheck(terminated(d.crew.canopySound[p]) && terminated(d.crew.undeploySound[p]));
        for (const auto& m : d.crew.groupMessages[p])
            fuzzCheck(terminated(m));
    }
    mlFreeModelData(v.modelData);
    // Leaves no dangling pointer in the vehicle for the rest of the function.
    v.modelData = nullptr;

    // The copy adds the terminating zero that the raw input lacks; a zero byte inside the input
    // ends the parsed text early.
    const std::string text(reinterpret_cast<const char*>(data), size);
    double offset[3] = {0, 0, 0}, pitch = 0;
    if (mlParseSpawnFile(text.c_str(), offset, &pitch))
        fuzzCheck(std::isfinite(offset[0]) && std::isfinite(offset[1]) && std::isfinite(offset[2]) &&
                  std::isfinite(pitch));
    return 0;
}
