#include "net/sto.h"
#include "net/netjournal.h"

#include "nurl/nurl.h"

#include <cstring>

void stoMakeCallback(int) {}

void stoRemoveAll() {}

int32_t stoPackPosition(int mode, ACTION_OBJECT* a, double position[3])
{
    int32_t at = a->bitOffset;
    for (int i = 0; i < 2; ++i) {
        uint64_t raw = 0;
        std::memcpy(&raw, &position[i], sizeof raw);
        at = nurlPackUInt64(mode, a->buffer, at, &raw, 64);
        if (mode == 0 && at >= 0)
            std::memcpy(&position[i], &raw, sizeof raw);
    }
    float z = float(position[2]);
    at = nurlPackFloat32(mode, a->buffer, at, &z);
    if (mode == 0 && at >= 0)
        position[2] = double(z);
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}

int32_t stoPackVector3(int mode, ACTION_OBJECT* a, float vector[3])
{
    int32_t at = a->bitOffset;
    for (int i = 0; i < 3; ++i)
        at = nurlPackFloat32(mode, a->buffer, at, &vector[i]);
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}

void stoUpdateAirRaidSiren(trnObjectEntry*, int shownModel) { netJournal("stoUpdateAirRaidSiren %d", shownModel); }

void stoShowCountryFlag(OBJECT*, int country) { netJournal("stoShowCountryFlag %d", country); }
