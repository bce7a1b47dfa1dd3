// Remote vehicle smoothing: sequences of received stamps, local times and states through
// vehApplyStateUpdate and vehAdvanceSmoothing. Nothing may trap; the blend never runs longer than
// its duration.
// Input: records of 13 bytes: stamp (u32 LE), local time step (i16 LE), position x (i16, cm),
// velocity x (i16, cm/s), kind byte (bit 0 air, bit 1 advance only), flag byte (bit 0 no late stop).
// fuzz-libs: vy7_client
#include "fuzz_common.h"

#include "veh/veh.h"
#include "veh/vehsmooth.h"
#include "veh/vehtype.h"

#include <cmath>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto v = std::make_unique<Vehicle>();
    VehicleType type{};
    v->type = &type;
    vehSmoothingReset(v.get());
    int32_t local = 1000;
    for (size_t at = 0; at + 13 <= size; at += 13) {
        const uint8_t* r = data + at;
        const uint32_t stamp = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
        local += int16_t(uint16_t(r[4] | r[5] << 8));
        v->motion.received.position[0] = int16_t(uint16_t(r[6] | r[7] << 8)) / 100.0;
        v->motion.received.velocity[0] = int16_t(uint16_t(r[8] | r[9] << 8)) / 100.0;
        type.Type = (r[10] & 1) ? VEH_TYPE_AIR : VEH_TYPE_GROUND;
        v->flagWord = (r[11] & 1) ? 0x10000000u : 0;
        if (r[10] & 2)
            vehAdvanceSmoothing(v.get(), local);
        else
            vehApplyStateUpdate(v.get(), stamp, local);
        const VehSmoothing* s = vehSmoothingOf(v.get());
        fuzzCheck(s->remaining <= s->duration);
    }
    vehSmoothingReset(v.get());
    return 0;
}
