/*
 * Packs and unpacks the spawn, crew and enemy-spotted records, with one pack method per record
 * serving both directions. Each method wraps the mode and the action object in a Stream, names its
 * fields in wire order and returns the stream's end(). The order of those calls is the wire
 * layout, so moving one changes sending and receiving together. Code branches on mode only where
 * the directions differ, as when a list is filled or absent fields are cleared.
 */
#include "net/spawnrec.h"

#include "net/netfields_local.h"
#include "nurl/dms.h"

#include <cstring>

namespace {

struct Stream : NetFields {
    void loadout(uint8_t& n) { step([&](int32_t o) { return morvPackLoadoutNumber(mode, a->buffer, o, &n); }); }
};

} // namespace

int32_t morvPackLoadoutNumber(int mode, uint8_t* buffer, int32_t offset, uint8_t* loadoutNumber)
{
    // Logged before the byte is packed, so an unpack shows the value held before the read. A null
    // pointer prints as 0.
    dmsLog(__FILE__, __LINE__, DMS_DEBUG, "[morvPack:morvPackLoadoutNumber] mode: %s loadoutNumber: %d nBits: %lu",
           mode == 1 ? "-PACK-" : mode == 0 ? "-UNPACK-" : "-other-", loadoutNumber ? int(*loadoutNumber) : 0,
           8ul);
    return nurlPackUInt8(mode == 1 ? 1 : 0, buffer, offset, loadoutNumber, 8);
}

int32_t FEPostRequest::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.strat(place);
    s.word(vehicleType);
    s.value(value);
    return s.end();
}

int32_t FEPostAccept::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.object(object);
    s.s16(value);
    s.flag(flagA);
    s.flag(flagB);
    return s.end();
}

int32_t FEPostDeny::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.word(vehicleType);
    s.value(value);
    s.flag(flag);
    return s.end();
}

int32_t FEObjectRecord::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.object(object);
    return s.end();
}

int32_t FEPostListResponse::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    // A negative count is compared as 0, so the cast can't turn it into a huge size. A count of 3
    // with 2 entries is refused before any field is written.
    if (mode == 1 && entries.size() < size_t(count > 0 ? count : 0))
        return a->bitOffset = -NURL_EINVAL; // would send entries it does not hold
    s.strat(place);
    s.s16(count);
    if (mode == 0)
        entries.clear();
    // The ok() test ends the loop at the first field that fails, so a large count in a short
    // message stops where the payload does. A negative count reads no entries.
    for (int i = 0; i < count && s.ok(); ++i) {
        Entry e = mode == 1 ? entries[size_t(i)] : Entry{};
        s.value(e.value);
        s.u64(e.name);
        s.object(e.object);
        // Only an entry whose three fields all read is kept; count still holds the number
        // received, which can be larger than entries after a failure.
        if (mode == 0 && s.ok())
            entries.push_back(e);
    }
    return s.end();
}

int32_t FEJoinAccept::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.object(object);
    s.s16(value);
    s.value(first);
    s.value(last);
    return s.end();
}

int32_t FEJoinPermRequest::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.value(playerId);
    s.u64(name);
    return s.end();
}

int32_t FECrewRequest::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.object(object);
    s.value(value);
    return s.end();
}

int32_t FETwoValues::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.value(first);
    s.value(second);
    return s.end();
}

int32_t FEClientSpawn::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.object(spawnPlace);
    s.u8(flag, 1);
    s.loadout(loadoutNumber);
    return s.end();
}

FESpawnNotify::FESpawnNotify(const NurlObjectId& place, uint8_t loadout, uint32_t present, const double pos[3],
                             const double orient[3], uint8_t b, const uint8_t f[3], int32_t v, uint32_t type)
    : spawnPlace(place), loadoutNumber(loadout), positionPresent(present), byte(b), value(v), vehicleType(type)
{
    // The sizes are those of the member arrays (24, 24 and 3 bytes), so the caller must pass three
    // elements in each.
    std::memcpy(position, pos, sizeof position);
    std::memcpy(orientation, orient, sizeof orientation);
    std::memcpy(flags, f, sizeof flags);
}

int32_t FESpawnNotify::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.value(positionPresent);
    // The value decides whether six doubles follow, so nothing after it can be placed once its
    // read has failed.
    if (!s.ok())
        return s.end();
    if (positionPresent) {
        for (double& d : position)
            s.real(d);
        for (double& d : orientation)
            s.real(d);
    } else if (mode == 0) {
        // Clears coordinates left by an earlier read into the same record.
        std::memset(position, 0, sizeof position);
        std::memset(orientation, 0, sizeof orientation);
    }
    s.u8(byte, 0);
    for (uint8_t& f : flags)
        s.u8(f, 1);
    // Sent as zeros and dropped on reading. With the byte and the three flags it fills 16 bits (8
    // + 3 + 5), which keeps the object id at its place.
    uint8_t reserved = 0;
    s.u8(reserved, 5);
    if (mode == 0)
        spawnPlace.second = 0;
    s.object(spawnPlace);
    s.loadout(loadoutNumber);
    s.s32(value);
    s.word(vehicleType);
    return s.end();
}

int32_t FEDirectSpawn::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.raw32(vehicleType);
    for (double& d : position)
        s.real(d);
    s.flag(present);
    return s.end();
}

int32_t FEBalanceStates::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    for (uint8_t& b : states)
        s.u8(b, 0);
    return s.end();
}

int32_t StratEnemySpotted::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.strat(place);
    s.object(object);
    for (uint32_t& v : values)
        s.value(v);
    return s.end();
}

int32_t stratPackEnemySpotted(int mode, ACTION_OBJECT* a, StratEnemySpotted* record)
{
    // Marks the stream as failed too, just as a failed field would.
    if (!record)
        return a->bitOffset = -NURL_EINVAL;
    return record->pack(mode, a);
}
