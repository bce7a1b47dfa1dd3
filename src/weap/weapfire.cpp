#include "weap/weap.h"

#include <cstring>

WeapFireStandIn& weapFireStandIn()
{
    static WeapFireStandIn record;
    return record;
}

int weapFire(void* result, const void* slot, const double position[3], void*, const float matrix[16], float elapsed,
             float clock, int, int, uint32_t flags, void*, void*, void*, Vehicle* vehicle)
{
    WeapFireStandIn& r = weapFireStandIn();
    ++r.calls;
    r.slot = slot;
    std::memcpy(r.position, position, sizeof r.position);
    std::memcpy(r.matrix, matrix, sizeof r.matrix);
    r.elapsed = elapsed;
    r.clock = clock;
    r.flags = flags;
    r.vehicle = vehicle;
    if (result)
        *static_cast<int*>(result) = r.result;
    return r.result;
}
