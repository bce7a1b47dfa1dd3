/*
 * Moves each mission record between memory and a message's bit stream, with one pack body serving
 * both directions: mode 1 writes, mode 0 reads. pack wraps the message in a Stream, visits the
 * fields in wire order and returns end(), so the order of the calls is the format, whatever the
 * order of the struct members. Counts, kinds and status codes come before the parts they govern.
 * Launch times travel relative to nurlClockSeconds, so writer and reader each work from their own
 * clock.
 */
#include "net/missionrec.h"

#include "net/netfields_local.h"
#include "nurl/nurl_pack.h"
#include "nurl/nurl_names.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Stream : NetFields {
    // Four bytes as the word they make in memory.
    void vehicle(VehicleTypeBytes& t)
    {
        uint32_t word = 0;
        std::memcpy(&word, &t, 4);
        raw32(word);
        if (mode == 0 && ok())
            std::memcpy(static_cast<void*>(&t), &word, 4);
    }
    // A time from now: time - now + 1 when after now, else 0; read back as now + value.
    void fromNow(uint32_t& t, int bits)
    {
        // With the clock at 1000, a time of 1060 travels as 61, and a reader also at 1000 stores
        // 1061. A time of 1000 or earlier travels as 0 and becomes the reader's own now.
        const int64_t now = nurlClockSeconds;
        uint32_t field = mode && int64_t(t) > now ? uint32_t(int64_t(t) - now + 1) : 0;
        u32(field, bits);
        if (mode == 0 && ok())
            t = uint32_t(now + field);
    }
};

static_assert(sizeof(VehicleTypeBytes) == 4, "a vehicle type is four bytes");

} // namespace

int32_t MissionPostRequest::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.strat(origin);
    s.strat(target);
    s.s16(descriptionLength);
    s.ctext(description, 480);
    s.s8(type, 4);
    s.s8(subtype, 4);
    s.u32(squadId, 0);
    s.u32(missionId, 0);
    return s.end();
}

int32_t MissionPostReply::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.s32(posted);
    s.u32(missionId, 0);
    s.s8(reasonCode, 0);
    return s.end();
}

int32_t WeaponListRequest::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.strat(place);
    s.u32(first, 1);
    s.u32(second, 1);
    return s.end();
}

int32_t MissionRoomList::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(count, 8);
    // The sender stops at the room's 63 entries whatever the count says.
    uint32_t n = std::min(count, Capacity);
    // Writer and reader apply the same limit, so a count of 70 is followed by 63 entries on both
    // sides and the reader stores 63.
    for (uint32_t i = 0; i < n && s.ok(); ++i) {
        Entry& e = entries[i];
        s.u32(e.kind, 3);
        s.u16(e.flags, 5);
        s.u64(e.callsign);
        // The weapon must be packed before the serial: its type byte, just taken from the wire
        // when reading, decides whether a serial follows.
        s.vehicle(e.weapon);
        if (e.weapon.type != 0)
            s.u32(e.serial, 0);
        else if (mode == 0)
            e.serial = 0;
        s.u8(e.rank, 0);
    }
    if (mode == 0 && s.ok())
        count = n;
    return s.end();
}

int32_t MissionLaunchUpdate::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(missionId, 0);
    s.fromNow(launchTime, 16);
    s.u32(state, 4);
    s.u8(mobileSpawn, 1);
    s.u8(canMobileSpawn, 1);
    return s.end();
}

int32_t MissionDetail::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(detailStatus, 8);
    s.u8(leaderFlag, 1);
    // A status of 9 or above carries nothing more, and a read then leaves the summary, time and
    // text as they were. A newly constructed record has status 9.
    if (!s.ok() || detailStatus >= 9)
        return s.end();
    s.record(summary);
    s.fromNow(launchTime, 16);
    s.ctext(description, 480);
    s.unit(summary.brigade);
    return s.end();
}

uint32_t missionSecondsToLaunch(const MissionDetail& detail)
{
    const int64_t now = nurlClockSeconds;
    // Adds no extra second as fromNow does: a launch at 1060 with the clock at 1000 gives 60.
    return int64_t(detail.launchTime) > now ? uint32_t(int64_t(detail.launchTime) - now) : 0;
}

int32_t ClientWeaponList::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    // Writing shortens the record's own count, which keeps the entry loop and the rank bytes
    // inside the arrays.
    if (mode == 1)
        count = std::min(count, Capacity);
    s.u32(kind, 8);
    s.strat(place);
    s.u16(count, 0);
    s.u16(value, 8);
    if (!s.ok())
        return s.end();
    // A count past the room: every entry is read, the first 256 kept.
    VehicleTypeBytes spareType;
    Counter spare;
    // Entries without room must still be consumed, or the rank bytes behind them would be read
    // from the wrong offset. With a count of 300, entries 256 to 299 land in the spares.
    for (uint32_t i = 0; i < count && s.ok(); ++i) {
        VehicleTypeBytes& t = i < Capacity ? vehicleTypes[i] : spareType;
        Counter& c = i < Capacity ? counters[i] : spare;
        s.vehicle(t);
        s.u32(c.victoryCost, 0);
        // A value above 999 goes as 999; the record keeps its own.
        uint16_t capacity = mode == 1 ? std::min<uint16_t>(c.capacity, 999) : 0;
        uint16_t current = mode == 1 ? std::min<uint16_t>(c.current, 999) : 0;
        s.u16(capacity, 10);
        s.u16(current, 10);
        if (mode == 0 && s.ok()) {
            c.capacity = capacity;
            c.current = current;
        }
        s.u8(c.sideLocked, 1);
        s.u8(c.spawnState, 3);
    }
    if (count <= Capacity) {
        s.bytes(minimumRanks, count);
    } else {
        // Reached only when reading, since writing has limited count to 256. The buffer takes all
        // the ranks so that the field after them is found.
        std::vector<uint8_t> ranks(count);
        s.bytes(ranks.data(), count);
        std::memcpy(minimumRanks, ranks.data(), Capacity);
    }
    if (mode == 0)
        count = std::min(count, Capacity);
    if (kind <= 6)
        s.u16(last, 0);
    else if (mode == 0)
        last = 0;
    return s.end();
}

int32_t MissionUpdateAction::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(missionId, 0);
    s.u32(value, 0);
    s.strat(origin);
    s.strat(target);
    s.u8(flagA, 1);
    s.u8(targetChange, 1);
    s.u8(flagB, 1);
    s.s8(small, 3);
    s.s8(small2, 4);
    s.step([&](int32_t o) { return nurlPackRelativeTime(mode, a->buffer, o, &time, 15); });
    s.bytes(name, 13);
    // The 13 raw bytes may hold no terminator, so the fourteenth supplies it.
    if (mode == 0)
        name[13] = 0;
    return s.end();
}

int32_t MissionResults::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    if (mode == 1) {
        numhits = std::min(numhits, Capacity);
        numkills = std::min(numkills, Capacity);
    }
    s.u64(handle);
    s.u32(missionid, 0);
    s.u32(elapsedtime, 24);
    s.u16(numkills, 0);
    s.u16(numhits, 0);
    // Counts past the room: every entry is read, the first 100 kept.
    Hit spareHit;
    // The lists come in the opposite order to their counts: numkills precedes numhits, but hits
    // precede kills. With 120 hits, entries 100 to 119 go to spareHit, which leaves the offset at
    // the first kill.
    for (uint32_t i = 0; i < numhits && s.ok(); ++i) {
        Hit& h = i < Capacity ? hits[i] : spareHit;
        s.vehicle(h.type);
        s.u16(h.numhit, 12);
        s.u16(h.numkilled, 12);
    }
    Kill spareKill;
    for (uint32_t i = 0; i < numkills && s.ok(); ++i) {
        Kill& k = i < Capacity ? kills[i] : spareKill;
        s.vehicle(k.type);
        s.u64(k.callsign);
    }
    // The limits can be applied only after both loops, which need the counts from the wire.
    numhits = std::min(numhits, Capacity);
    numkills = std::min(numkills, Capacity);
    if (mode == 0)
        hitcount = numhits;
    s.u32(missionsuccess, 1);
    s.u32(promoted, 1);
    s.u32(missioninvalid, 1);
    s.u32(value2, 2);
    s.u32(rtbcode, 3);
    s.strat(rtbfac);
    s.step([&](int32_t o) { return nurlPackObjectId(mode, a->buffer, o, &reservedweapon); });
    s.u8(rank, 0);
    s.u16(numcapevents, 12);
    // The order of this list is wire order.
    for (uint32_t* v : {&mobilespawnees, &aishit, &bridgeshit, &bridgesrepaired, &airepairs, &ppokills})
        s.u32(*v, 12);
    s.u32(factorieshit, 16);
    s.u32(firebaseshit, 12);
    s.u32(value1, 1);
    s.u32(pointsscored, 20);
    s.u32(pointsaccumulated, 20);
    s.u32(pointsnextrank, 20);
    s.u8(nextrank, 0);
    s.u32(resupplies, 16);
    s.u32(scoredresupplies, 16);
    s.u16(numcapassists, 12);
    s.u16(guardingkills, 12);
    s.u16(capperkills, 12);
    // A killedby of 0 costs one bit instead of 65.
    uint8_t present = killedby != 0 ? 1 : 0;
    s.u8(present, 1);
    if (present)
        s.u64(killedby);
    else if (mode == 0)
        killedby = 0;
    s.u16(guardingpoints, 16);
    s.u8(bytesA[0], 0);
    s.u8(bytesA[1], 0);
    s.step([&](int32_t o) { return nurlPackRelativeTime(mode, a->buffer, o, &time, 24); });
    s.u32(valueA, 0);
    s.u32(victorypoints, 0);
    s.u64(value64);
    for (uint8_t& b : bytesB)
        s.u8(b, 0);
    return s.end();
}
