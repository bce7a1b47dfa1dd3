/*
 * Turns the lobby records into bits and back with one routine per record, so the order of the
 * field calls is the wire layout for both directions. Mode 1 writes and mode 0 reads. Nested
 * records continue at the same a->bitOffset, and branches test fields already handled, so both
 * ends take the same path. The codecs at the end take a record from a->userData and only write.
 */
#include "net/lobbyrec.h"

#include "net/netfields_local.h"
#include "nurl/dms.h"
#include "nurl/nurl_pack.h"

#include <algorithm>

namespace {

using Stream = NetFields;

} // namespace

int32_t PersonaSummary::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(personaId, 0);
    s.u32(lockedThrough, 0);
    s.unit(brigade);
    s.u32(lastUsed, 0);
    s.u32(country, 5);
    s.u32(branch, 3);
    s.u8(rank, 0);
    s.u8(rankPercent, 0);
    s.u32(availability, 8);
    return s.end();
}

int32_t PermissionRecord::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u64(mask);
    for (uint8_t& cap : rankCaps)
        s.u8(cap, 0);
    return s.end();
}

int32_t ActiveMission::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(missionId, 0);
    // A zero id ends the record in both directions. On unpack the other four fields then keep
    // their old values, so test missionId before using them.
    if (!s.ok() || missionId == 0)
        return s.end();
    s.u32(second, 0);
    s.u32(country, 4);
    s.u32(branch, 3);
    s.unit(brigade);
    return s.end();
}

int32_t PersonaList::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u8(status, 1);
    // The clamp comes before the count is written, so the number on the wire matches the summaries
    // that follow it.
    if (mode == 1)
        personaCount = std::min(personaCount, Capacity);
    s.u32(personaCount, 7);
    s.u64(handle);
    // A count past the record's room: every summary is read, the first twelve kept.
    PersonaSummary spare;
    // The surplus must still be read, or sideLocked would start in the middle of a summary. With a
    // count of 15, summaries 12 to 14 land in spare and the count then drops to 12.
    for (uint32_t i = 0; i < personaCount && s.ok(); ++i)
        s.record(i < Capacity ? personas[i] : spare);
    personaCount = std::min(personaCount, Capacity);
    s.u32(sideLocked, 4);
    s.record(activeMission);
    s.record(permissions);
    s.clock(permissionTime);
    return s.end();
}

int32_t PersonaSelect::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(kind, 8);
    s.u32(personaId, 0);
    s.u32(country, 5);
    s.u32(branch, 3);
    s.u8(rank, 0);
    s.u32(rankPercent, 16);
    s.u32(victoryPoints, 0);
    // kind was handled above, so it already decides here whether the permissions follow. For any
    // other kind an unpack leaves permissions and permissionTime untouched.
    if (s.ok() && kind == 2) {
        s.record(permissions);
        s.clock(permissionTime);
    }
    return s.end();
}

int32_t PlayerMetaData::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(playerId, 0);
    s.u64(name);
    return s.end();
}

int32_t PlayerMetaDataCollection::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u8(singleEntry, 1);
    s.u8(empty, 1);
    if (!s.ok())
        return s.end();
    // An empty block ends here. The reader gets the values of a complete block with no entries,
    // but the vector itself is not cleared.
    if (empty) {
        if (mode == 0) {
            singleEntry = 0;
            start = 0;
            count = 0;
            complete = 1;
        }
        return s.end();
    }
    s.u8(complete, 1);
    s.u32(start, 7);
    s.u32(count, 7);
    // The vector only grows. If it holds 5 entries and count is 3, the last two keep old contents,
    // so go by count and not by entries.size().
    if (mode == 0 && s.ok() && entries.size() < std::min(count, Capacity))
        entries.resize(std::min(count, Capacity));
    // When writing, count has already gone out unchanged, so entries must hold at least that many.
    uint32_t n = std::min<uint32_t>(count, uint32_t(entries.size()));
    for (uint32_t i = 0; i < n && s.ok(); ++i)
        s.record(entries[i]);
    return s.end();
}

int32_t BrigadeSummary::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.unit(unitID);
    s.u8(flag1, 1);
    s.u8(flag2, 1);
    s.u16(populationRank, 6);
    s.u16(missions, 6);
    s.u16(officers, 5);
    s.u16(mobileSpawns, 4);
    s.strat(objective);
    return s.end();
}

int32_t BrigadeSummaryCollection::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u8(empty, 1);
    if (!s.ok())
        return s.end();
    // Same scheme as the player collection: an empty block reads as the last one, with no entries,
    // and leaves the vector alone.
    if (empty) {
        if (mode == 0) {
            lastBlock = 1;
            start = 0;
            count = 0;
        }
        return s.end();
    }
    s.u8(lastBlock, 1);
    s.u32(start, 7);
    s.u32(count, 7);
    if (mode == 0 && s.ok() && entries.size() < std::min(count, Capacity))
        entries.resize(std::min(count, Capacity));
    // Bounds the loop by the entries that exist; a sender has to fill at least count of them.
    uint32_t n = std::min<uint32_t>(count, uint32_t(entries.size()));
    for (uint32_t i = 0; i < n && s.ok(); ++i)
        s.record(entries[i]);
    return s.end();
}

int32_t BrigadeDetail::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    // The class-qualified calls bypass virtual dispatch. A plain pack(mode, a) would come back to
    // this override and recurse without end.
    if (s.ok())
        HCUnit::pack(mode, a);
    if (s.ok())
        BrigadeSummary::pack(mode, a);
    s.ctext(motd, 400);
    s.ctext(motto, 40);
    // officers was set by the summary just above. Its 5 bits can say up to 31 while the arrays
    // hold 12, so 20 officers still means 12 pairs on the wire.
    for (int i = 0; i < officers && i < Officers && s.ok(); ++i) {
        s.u64(officerNames[i]);
        s.u8(officerRanks[i], 0);
    }
    return s.end();
}

int32_t BrigadeSelection::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    // Both branches below dereference detail, so a selection whose detail was moved away or reset
    // fails here before any field is handled.
    if (!detail)
        return a->bitOffset = -NURL_EINVAL;
    s.u32(kind, 8);
    if (!s.ok())
        return s.end();
    if (kind == Query || kind == Select)
        s.record(*detail);
    else
        s.unit(detail->unitID);
    return s.end();
}

int32_t MissionSummary::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(missionId, 0);
    s.u32(squadId, 0);
    s.u8(current, 1);
    s.u8(mobileSpawn, 1);
    s.u8(open, 1);
    s.u8(canMobileSpawn, 1);
    // Copied as raw memory, so the value only survives between machines of the same byte order.
    s.bytes(&type, 4);
    s.s8(subtype, 4);
    s.u8(population, 4);
    s.strat(origin);
    s.strat(target);
    s.unit(brigade);
    s.u32(missionValue, 4);
    s.bytes(missionBytes, 3);
    s.u64(poster);
    return s.end();
}

int32_t MissionListRecord::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(kind, 2);
    if (!s.ok())
        return s.end();
    // Only kind 0 carries missions; canPostMission and the active mission follow for every kind.
    if (kind == 0) {
        if (mode == 1)
            missionCount = std::min(missionCount, Capacity);
        s.u8(missionCount, 6);
        // A count past the record's room: every mission is read, the first 38 kept.
        MissionSummary spare;
        // With a count of 40, missions 38 and 39 go to spare, which keeps the flags after them at
        // the right bit.
        for (uint8_t i = 0; i < missionCount && s.ok(); ++i)
            s.record(i < Capacity ? missions[i] : spare);
        missionCount = std::min(missionCount, Capacity);
        s.u8(replace, 1);
        s.u8(second, 1);
    } else if (mode == 0) {
        // Without a list on the wire the reader sets these itself, so no count from an earlier
        // message remains.
        replace = 1;
        second = 1;
        missionCount = 0;
    }
    s.u8(canPostMission, 1);
    s.record(activeMission);
    return s.end();
}

namespace {
// The cast from userData is unchecked: the sender must have stored a pointer to exactly R. Packing
// may change the record, since the list types clamp their counts.
template <typename R>
int32_t packUserData(ACTION_OBJECT* a)
{
    if (!a)
        return -NURL_EINVAL;
    auto* record = static_cast<R*>(a->userData);
    if (!record) {
        dmsLog(__FILE__, __LINE__, DMS_ASSERT, "passed in a null object!");
        return a->bitOffset = -NURL_EINVAL;
    }
    return record->pack(1, a);
}
} // namespace

// Each codec fixes the record type for its message, so a codec and the record sent with it have to
// be changed together.
int32_t personaListPack(ACTION_OBJECT* a) { return packUserData<PersonaList>(a); }
int32_t personaSelectPack(ACTION_OBJECT* a) { return packUserData<PersonaSelect>(a); }
int32_t playerMetaDataCollectionPack(ACTION_OBJECT* a) { return packUserData<PlayerMetaDataCollection>(a); }
int32_t brigadeSummaryCollectionPack(ACTION_OBJECT* a) { return packUserData<BrigadeSummaryCollection>(a); }
int32_t brigadeSelectionPack(ACTION_OBJECT* a) { return packUserData<BrigadeSelection>(a); }
int32_t missionListPack(ACTION_OBJECT* a) { return packUserData<MissionListRecord>(a); }
