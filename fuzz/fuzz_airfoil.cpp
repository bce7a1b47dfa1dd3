// The airfoil list with its polar, stall and compressibility files: the input is split at lines
// "====" into the list, a polar, a stall file and a compressibility file, which the list names
// as it likes. Names stay terminated, counts match, and a force from what was read is computed
// without reading past a table.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "veh/fmairfoil.h"
#include "veh/vehcmp.h"
#include "fuzz_common.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    static const char* const names[4] = {"vehicles/a/list.afl", "vehicles/a/p.plr", "vehicles/a/s.stl",
                                         "vehicles/a/c.cmp"};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = in.find("\n====\n", at);
        if (end == std::string::npos)
            end = in.size();
        const std::string part = at < in.size() ? in.substr(at, end - at) : std::string();
        if (!fuzzWriteDataFile("fuzz_airfoil", names[i], reinterpret_cast<const uint8_t*>(part.data()), part.size()))
            return 0;
        at = end + 6;
    }
    AirfoilList* list = nullptr;
    if (fmReadAirfoilList(&list, "list.afl", "vehicles\\a") == 0) {
        fuzzCheck(list->count >= 0);
        for (int i = 0; i < list->count; ++i) {
            const AirfoilType& t = list->types[i];
            fuzzCheck(std::memchr(t.name, 0, sizeof t.name) != nullptr);
            VehicleComponent k{};
            k.type = VEH_COMP_AIRFOIL;
            AirfoilData a{};
            a.liftMultiplier = 1;
            a.type = const_cast<AirfoilType*>(&t);
            a.area = 1;
            a.chord = 1;
            a.kind = AIRFOIL_AILERON;
            a.controlMax = 10;
            k.detail = &a;
            for (double angle : {-179.9, -90.0, 0.0, 17.0, 179.9}) {
                const double r = angle * 0.01745329238474369;
                const double flow[3] = {1, 100 * std::cos(r), 100 * std::sin(r)};
                double F[3], M[3], cp, B;
                fmAirfoilForces(F, M, &cp, &k, flow, 0, 20000, 1, 20, 0, 0, 0.5, &B, 0, "", "", nullptr, 0);
                double cl, cd, cm;
                fmPolarLookup(&cl, &cd, &cm, r, &t);
            }
        }
        fmDeleteAirfoilList(list);
    }
    return 0;
}
