// A vehicle type's control file: any bytes read cleanly, enable only the 0/1 flags of positions
// 1 to 17, and a file the reader calls unread leaves every control disabled.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "fx/visdam_control.h"
#include "veh/vehtype.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_vehcontrol", "vehicles/f/t.control", data, size))
        return 0;
    static VehicleType type;
    std::snprintf(type.folder, sizeof type.folder, "f");
    std::snprintf(type.controlFile, sizeof type.controlFile, "t.control");
    const int result = visdamLoadControlFile(&type);
    fuzzCheck(result == 0 || result == 1);
    for (const VehicleControlDef* r = visdamControlTable(); r->code != 0; ++r)
        for (int32_t e : r->enables)
            fuzzCheck(e == 0 || (e == 1 && result == 0));
    return 0;
}
