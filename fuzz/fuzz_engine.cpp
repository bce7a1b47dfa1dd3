// The engine file: any bytes read as engine types with names terminated and counts matching; a
// component's engine type found by prefix among them; one engine tick on each type.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "veh/fmengine.h"
#include "veh/vehcmp.h"
#include "fuzz_common.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_engine", "vehicles/e/e.eng", data, size))
        return 0;
    EngineTypeList* list = nullptr;
    if (fmReadEngineTypes(&list, "e.eng", "vehicles\\e") != 0)
        return 0;
    fuzzCheck(list->count >= 0);
    for (int i = 0; i < list->count; ++i) {
        EngineType& t = list->types[i];
        fuzzCheck(std::memchr(t.name, 0, sizeof t.name) != nullptr);
        VehicleComponent c[2] = {};
        EngineData engine{}, prop{};
        c[0].type = c[1].type = VEH_COMP_ENGINE;
        c[0].detail = &engine;
        c[1].detail = &prop;
        std::snprintf(c[1].name, 32, "prop");
        VehicleComponentTable table{2, c};
        engine.kind = ENGINE_ENGINE;
        prop.kind = ENGINE_PROPELLER;
        if (t.name[0])
            fmReadEngineComponents(&engine, "enginetype", t.name, list, &table, "engine", nullptr, nullptr);
        fmReadEngineComponents(&engine, "propellercomponent", "prop", list, &table, "engine", nullptr, nullptr);
        engine.type = &t;
        double F[3], M[3];
        const double flow[3] = {0, 50, 0}, w[3] = {};
        FmEngineInputs in{1, 0, 0, 0, 0, 0, 0, 0, 1};
        for (int k = 0; k < 2; ++k)
            fmUpdateEngineSystems(F, M, &c[k], flow, 1000, 20, w, in, nullptr, &table, nullptr, 1000, 1);
    }
    fmDeleteEngineTypeList(list);
    return 0;
}
