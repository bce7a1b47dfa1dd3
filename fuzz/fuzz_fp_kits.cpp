// The soldier-kit file over arbitrary bytes: the loader never stops the program or expands
// entities, and every reference in the tables points at an entry of the table it belongs to.
// fuzz-libs: vy7_client
#include "character/fpkits.h"
#include "fuzz_datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_fp_kits", "vehicles/ground/groundman/kits.xml", data, size))
        return 0;
    fpKitLoad(true);
    const fpKitTables& k = fpKitGetTables();
    auto inModels = [&](const fpKitModel* m) {
        for (const auto& [name, entry] : k.models)
            if (&entry == m)
                return true;
        return false;
    };
    for (const auto& [name, object] : k.objects)
        for (const fpKitModel* m : object)
            fuzzCheck(inModels(m) && !m->files.empty());
    for (const auto& [name, kit] : k.kits)
        for (const fpKitObject* o : kit) {
            bool found = false;
            for (const auto& [n, entry] : k.objects)
                found = found || &entry == o;
            fuzzCheck(found);
        }
    for (const auto& [id, trooper] : k.troopers)
        for (const fpKit* kit : trooper) {
            bool found = false;
            for (const auto& [n, entry] : k.kits)
                found = found || &entry == kit;
            fuzzCheck(found);
        }
    fpKitClear();
    return 0;
}
