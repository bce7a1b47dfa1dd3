// The vehicle catalogue: any bytes as the catalogue, as a vehicle file and as its mass includes
// (which may include each other) load or fail cleanly, with every text field terminated.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "veh/vehtype.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char kCatalogue[] = "<vehicles><vehicle id='A' type='air' file='a\\a.xml'/>"
                                     "<vehicle id='B' type='ground' file='b.xml'/></vehicles>";
    const bool asCatalogue = size > 0 && data[0] == '<' && size % 2;
    if (!fuzzWriteDataFile("fuzz_vehcatalogue", "vehicles/vehicles.xml",
                           asCatalogue ? data : reinterpret_cast<const uint8_t*>(kCatalogue),
                           asCatalogue ? size : sizeof kCatalogue - 1))
        return 0;
    for (const char* n : {"vehicles/a/a.xml", "vehicles/b.xml", "vehicles/a/m.mass.xml", "vehicles/a/n.mass.xml"})
        fuzzWriteDataFile("fuzz_vehcatalogue", n, data, size);
    if (vehReadDefinitions() == 0) {
        for (int i = 0; i < vehTypeCount(); ++i) {
            const VehicleType* t = vehtypeGetByIndex(i);
            if (!std::memchr(t->Id, 0, sizeof t->Id) || !std::memchr(t->folder, 0, sizeof t->folder) ||
                !std::memchr(t->hitFile, 0, sizeof t->hitFile) || t->VehicleTypeNum != i)
                __builtin_trap();
            for (const VehicleMassEntry& m : t->massEntries)
                if (!std::memchr(m.name, 0, sizeof m.name))
                    __builtin_trap();
        }
    }
    vehtypeSetTable({});
    return 0;
}
