/*
 * Moves vehicle records between VehicleState and a bit stream, one routine per layout serving both
 * directions: mode 0 reads into the record and mode 1 writes from it. Lists run through slots,
 * head and identity, and the own state shares the same head, so a change to field order there
 * alters both messages. A negative bit offset carries a failure outwards through these layers.
 * Only commReadWorldUpdate passes a payload length down, which turns on the direct reads; the
 * other entry points pass none and go through the nurlPack calls. The update-mode table supplies
 * the count limits for that reader, and the delay ring keeps a running average.
 */
#include "net/vehstate.h"

#include "net/netfields_local.h"
#include "net/strat.h"
#include "nurl/dms.h"
#include "nurl/nurl_pack.h"

#include <cstring>

namespace {

// Field helpers on a local offset; once it is negative every later call leaves it so. With
// `bytes` set (>= 0) a read takes its fields straight from a payload of that many bytes.
struct Bits {
    int mode;
    uint8_t* buffer;
    int32_t offset;
    int64_t bytes = -1;
    bool ok() const { return offset >= 0; }
    bool fast() const { return mode == 0 && bytes >= 0 && offset >= 0; }
    template <typename F>
    __attribute__((noinline)) void step(F f)
    {
        // Whatever negative code the pack call returns becomes -NURL_EINVAL, so callers see one
        // failure value.
        if (offset >= 0) {
            int32_t r = f(offset);
            offset = r < 0 ? -NURL_EINVAL : r;
        }
    }
    // On the direct path a bit count of 0 or one above the type's size means the full size:
    // width(0, 32) is 32, width(24, 32) is 24.
    static int width(int bits, int full) { return bits >= 1 && bits <= full ? bits : full; }
    __attribute__((always_inline)) bool read(int n, uint32_t& v)
    {
        if (!netReadBits(buffer, bytes, offset, n, v))
            offset = -NURL_EINVAL;
        return offset >= 0;
    }
    __attribute__((always_inline)) void u8(uint8_t& v, int bits)
    {
        // The direct read decodes into a local, so a failed read leaves the caller's field as it
        // was.
        uint32_t w;
        if (!fast())
            step([&](int32_t o) { return nurlPackUInt8(mode, buffer, o, &v, bits); });
        else if (read(width(bits, 8), w))
            v = uint8_t(w);
    }
    __attribute__((always_inline)) void u16(uint16_t& v, int bits)
    {
        uint32_t w;
        if (!fast())
            step([&](int32_t o) { return nurlPackUInt16(mode, buffer, o, &v, bits); });
        else if (read(width(bits, 16), w))
            v = uint16_t(w);
    }
    __attribute__((always_inline)) void u32(uint32_t& v, int bits)
    {
        uint32_t w;
        if (!fast())
            step([&](int32_t o) { return nurlPackUInt32(mode, buffer, o, &v, bits); });
        else if (read(width(bits, 32), w))
            v = w;
    }
    __attribute__((always_inline)) void s32(int32_t& v, int bits)
    {
        int32_t w;
        if (!fast())
            step([&](int32_t o) { return nurlPackInt32(mode, buffer, o, &v, bits); });
        else if (!netReadSigned(buffer, bytes, offset, width(bits, 32), w))
            offset = -NURL_EINVAL;
        else
            v = w;
    }
    __attribute__((always_inline)) void u64(uint64_t& v)
    {
        uint32_t high, low;
        // The high word comes first in the stream. If it fails, the low word is not tried and v
        // keeps its value.
        if (!fast())
            step([&](int32_t o) { return nurlPackUInt64(mode, buffer, o, &v, 64); });
        else if (read(32, high) && read(32, low))
            v = uint64_t(high) << 32 | low;
    }
    // n whole bytes in memory order; up to 7 come from one 64-bit window of the payload.
    __attribute__((always_inline)) void bytes_(void* p, int n)
    {
        if (!fast()) {
            step([&](int32_t o) { return nurlPackBytes(mode, buffer, o, p, n); });
            return;
        }
        auto* out = static_cast<uint8_t*>(p);
        // Seven bytes starting 7 bits into a byte need 63 bits and still fit the window; eight
        // could need 71. The second test keeps the 8-byte load inside the payload, so fields near
        // its end take the byte loop below.
        if (n <= 7 && (int64_t(offset) >> 3) + 8 <= bytes) {
            uint64_t w;
            // The swap makes the first payload byte the most significant, so the left shift drops
            // the bits already consumed. At offset 12 the load starts at byte 1 and shifts by 4.
            std::memcpy(&w, buffer + (offset >> 3), 8);
            // Shifted into place, then back to memory order: the first n bytes are the field.
            w = __builtin_bswap64(__builtin_bswap64(w) << (offset & 7));
            std::memcpy(out, &w, size_t(n));
            offset += n * 8;
            return;
        }
        for (int i = 0; i < n && offset >= 0; ++i) {
            uint32_t w = 0;
            if (read(8, w))
                out[i] = uint8_t(w);
        }
    }
};

__attribute__((always_inline)) inline void packAux(Bits& b, VehicleState* r)
{
    // The groups travel in the order 1, 0, 2, 3 in both directions. Changing it would swap groups
    // with a peer that keeps this order.
    for (int group : {1, 0, 2, 3})
        b.bytes_(r->aux[group], 6);
}

__attribute__((always_inline)) inline void packTurrets(Bits& b, VehicleState* r)
{
    uint16_t mask = r->turretMask;
    b.u16(mask, 8);
    if (!b.ok())
        return;
    // Only slots whose bit is set are in the stream: mask 0x05 carries slots 0 and 2, 8 bytes in
    // all. On a read the other slots keep their earlier contents, so turretMask must be consulted
    // before using them.
    for (int j = 0; j < 8 && (mask >> j) != 0; ++j)
        if (mask & (1u << j))
            b.bytes_(r->turrets[j], 4);
    if (b.mode == 0)
        r->turretMask = mask;
}

__attribute__((always_inline)) inline int32_t identity(int mode, uint8_t* buffer, int32_t offset, VehicleState* r,
                                                      int64_t bytes)
{
    if (!r)
        return -NURL_EINVAL;
    Bits b{mode, buffer, offset, bytes};
    b.bytes_(r->vehicleType, 4);
    // Country and side are not fields of their own in the stream; both follow from the fourth type
    // byte.
    if (mode == 0 && b.ok()) {
        r->country = r->vehicleType[3];
        r->side = uint8_t(stratCountrySide(r->country));
    }
    // Mode 1 sends zero flags whatever the record holds, so byteE and byteD, which depend on bits
    // 0x8 and 0x100, are never written.
    uint16_t identityFlags = mode == 1 ? 0 : r->identityFlags;
    b.u16(identityFlags, 16);
    if (mode == 0)
        r->identityFlags = identityFlags;
    b.u8(r->valueF, 7);
    // Starts at 0, so a write sends a clear bit and no squad name. A read takes the name only
    // after a set bit and otherwise stores 0.
    uint8_t squad = 0;
    b.u8(squad, 1);
    uint64_t squadName = 0;
    if (squad)
        b.u64(squadName);
    if (mode == 0)
        r->squadName = squadName;
    b.u64(r->playerName);
    // A byte the flags leave out is cleared on a read, so a reused record does not keep an earlier
    // vehicle's value.
    if (mode == 0 && !(identityFlags & 0x8))
        r->byteE = 0;
    else if (identityFlags & 0x8)
        b.u8(r->byteE, 8);
    b.u32(r->unitId, 16);
    if (mode == 0 && !(identityFlags & 0x100))
        r->byteD = 0;
    else if (identityFlags & 0x100)
        b.u8(r->byteD, 8);
    return b.offset;
}

__attribute__((always_inline)) inline int32_t head(int mode, uint8_t* buffer, int32_t offset, VehicleState* r,
                                                  int flagWidth, int64_t bytes)
{
    if (!r)
        return -NURL_EINVAL;
    Bits b{mode, buffer, offset, bytes};
    b.u32(r->vehicleIndex, 0);
    // The list passes 16 bits here and the own state 24; reader and writer must agree on the
    // width, or every later field shifts.
    b.u32(r->flags, flagWidth);
    b.u32(r->stamp, 0);
    // These flags, just read or about to be sent, decide which fields follow. The order below is
    // the stream order, not the order of the bits. On a read, fields without their flag keep their
    // old values, apart from what identity clears.
    const uint32_t f = r->flags;
    if (f & VS_LINK) {
        b.u32(r->linkId, 0);
        b.u16(r->linkValue, 8);
    }
    if (f & VS_STATE_BYTES)
        b.bytes_(r->stateBytes, 7);
    if (f & VS_VALUE_A)
        b.u32(r->valueA, 0);
    if (f & VS_VALUE_B)
        b.u16(r->valueB, 0);
    if (f & VS_VALUE_C)
        b.u16(r->valueC, 0);
    if (f & VS_FIRE1)
        b.u8(r->firing[0], 0);
    if (f & VS_FIRE2)
        b.u8(r->firing[1], 0);
    // Without the ok test, a read that had already failed would still let identity clear fields of
    // the record.
    if ((f & VS_IDENTITY) && b.ok()) {
        int32_t next = identity(mode, buffer, b.offset, r, bytes);
        b.offset = next < 0 ? -NURL_EINVAL : next;
    }
    if (f & VS_TRAILER)
        b.u32(r->trailer, 0);
    return b.offset;
}

int32_t slots(int mode, uint8_t* buffer, int32_t offset, VehicleState* list, int count, const int32_t base[3],
              int64_t bytes)
{
    if (!list || count < 0 || count > WORLD_UPDATE_CAPACITY)
        return -NURL_EINVAL;
    for (int i = 0; i < count && offset >= 0; ++i) {
        VehicleState* r = &list[i];
        offset = head(mode, buffer, offset, r, 16, bytes);
        if (offset < 0) {
            dmsLog(__FILE__, __LINE__, DMS_ASSERT, "couldnt pack vehicle head for vehicle slot %d", i);
            break;
        }
        Bits b{mode, buffer, offset, bytes};
        if (r->flags & VS_POSITION) {
            // Each axis travels as a signed 24-bit difference from base: with base 1000 and offset
            // 1250, 250 is sent and the reader adds 1000 back. A write takes its value from
            // offset, not position; a read fills both.
            for (int axis = 0; axis < 3; ++axis) {
                // Base and offset wrap as 32-bit words: the peer's base may be any word.
                int32_t v = mode == 1 ? int32_t(uint32_t(r->offset[axis]) - uint32_t(base[axis])) : 0;
                b.s32(v, 24);
                if (mode == 0 && b.ok())
                    r->offset[axis] = r->position[axis] = int32_t(uint32_t(base[axis]) + uint32_t(v));
            }
            if (!b.ok()) {
                dmsLog(__FILE__, __LINE__, DMS_ASSERT, "couldnt pack position for vehicle slot %d", i);
                return b.offset;
            }
            packAux(b, r);
            if (!b.ok()) {
                dmsLog(__FILE__, __LINE__, DMS_ASSERT, "couldnt pack AUX_INFO for vehicle slot %d", i);
                return b.offset;
            }
        }
        if (r->flags & VS_TURRETS) {
            packTurrets(b, r);
            if (!b.ok()) {
                dmsLog(__FILE__, __LINE__, DMS_ASSERT, "couldnt pack turrets for vehicle slot %d", i);
                return b.offset;
            }
        }
        uint8_t listByte = r->listByte ? 1 : 0;
        b.u8(listByte, 0);
        if (mode == 0 && b.ok())
            r->listByte = listByte ? 1 : 0;
        // Handing the cursor back lets the loop condition stop the list if the last byte failed;
        // that case logs nothing.
        offset = b.offset;
    }
    return offset;
}

} // namespace

int32_t commPackVehicleIdentity(int mode, uint8_t* buffer, int32_t offset, VehicleState* r)
{
    return identity(mode, buffer, offset, r, -1);
}

int32_t commPackVehicleHead(int mode, uint8_t* buffer, int32_t offset, VehicleState* r, int flagWidth)
{
    return head(mode, buffer, offset, r, flagWidth, -1);
}

int32_t commPackVehicleSlots(int mode, uint8_t* buffer, int32_t offset, VehicleState* list, int count,
                             const int32_t base[3])
{
    return slots(mode, buffer, offset, list, count, base, -1);
}

int32_t commPackVehicleState(int mode, uint8_t* buffer, int32_t offset, VehicleState* r)
{
    if (!r)
        return -NURL_EINVAL;
    Bits b{mode, buffer, commPackVehicleHead(mode, buffer, offset, r, 24)};
    if (!b.ok())
        return -NURL_EINVAL;
    if (r->flags & VS_POSITION) {
        // Unlike the list, the own position is sent as 12 raw bytes with no base subtracted.
        // Writers must fill offset, since position is only set on a read.
        b.bytes_(r->offset, 12);
        if (mode == 0 && b.ok())
            std::memcpy(r->position, r->offset, sizeof r->position);
        packAux(b, r);
    }
    if ((r->flags & VS_TURRETS) && b.ok())
        packTurrets(b, r);
    b.u32(r->ownValues[0], 0);
    b.u32(r->ownValues[1], 0);
    // One presence bit stands for extraValue. When the value is 0 neither it nor extraFlag is
    // sent, and a reader clears extraValue but leaves extraFlag alone.
    uint8_t extra = r->extraValue != 0 ? 1 : 0;
    b.u8(extra, 1);
    if (extra && b.ok()) {
        b.u16(r->extraValue, 0);
        b.u8(r->extraFlag, 1);
    } else if (mode == 0) {
        r->extraValue = 0;
    }
    return b.offset;
}

// The row index is the header's updateMode. With the back channel up each row allows 15 vehicles;
// with it down the limit climbs from 20 to 48, still below WORLD_UPDATE_CAPACITY.
const UpdateModeRow commUpdateModes[5] = {
    {100, 20, 90, 15, 88, 2, "um:0 88 Limit 20/Update 100ms"},
    {100, 28, 78, 15, 112, 2, "um:1 112 Limit 28/Update 100ms"},
    {100, 32, 66, 15, 128, 2, "um:2 128 Limit 32/Update 100ms"},
    {100, 36, 53, 15, 146, 2, "um:3 146 Limit 36/Update 100ms"},
    {100, 48, 40, 15, 184, 2, "um:4 184 Limit 48/Update 100ms"},
};

void DelayRing::add(uint64_t clockMs, uint64_t stampMs)
{
    // The comparison comes first because an unsigned subtraction would wrap when the stamp is
    // ahead. A clock of 5000 and a stamp of 4900 give 50.
    uint64_t d = clockMs > stampMs ? (clockMs - stampMs) / 2 : 0;
    if (d == 0)
        d = 1;
    if (d > UINT32_MAX)
        d = UINT32_MAX;
    last = uint32_t(d);
    // Once the ring is full, index points at the oldest entry. Taking it out before the overwrite
    // keeps sum equal to the stored entries without adding them up again.
    if (count == Size)
        sum -= ring[index];
    else
        ++count;
    ring[index] = last;
    sum += last;
    index = (index + 1) % Size;
    average = uint32_t(sum / uint64_t(count));
}

int32_t commReadWorldUpdate(const uint8_t* payload, int32_t sizeBytes, bool backchannelUp, WorldUpdateHeader* header,
                            VehicleState* list, uint64_t* stamp, const char** reason)
{
    // Gives reason somewhere to point when the caller passes null, so later code can set it
    // unchecked. "short" is preset and stands for every failure that sets nothing else.
    const char* ignored = nullptr;
    if (!reason)
        reason = &ignored;
    *reason = "short";
    if (!payload || !header || !list || !stamp || sizeBytes < 18)
        return -NURL_EINVAL;
    // Raw bytes in the host's order: three base words, then six bytes.
    std::memcpy(header->base, payload, 12);
    header->byte0 = payload[12];
    header->world = payload[13];
    header->updateMode = payload[14];
    header->vehicleCount = payload[15];
    header->spare[0] = payload[16];
    header->spare[1] = payload[17];
    if (header->vehicleCount > WORLD_UPDATE_CAPACITY) {
        *reason = "badNV";
        return -NURL_EINVAL;
    }
    // A mode outside the host's table has no limit to hold the count to: refused as one over it.
    if (header->updateMode >= 5) {
        *reason = "badNVF";
        return -NURL_EINVAL;
    }
    const UpdateModeRow& row = commUpdateModes[header->updateMode];
    // A count of 18 in mode 0 passes with the back channel down, where the limit is 20, but is
    // refused with it up, where it is 15.
    if (header->vehicleCount > (backchannelUp ? row.limitUp : row.limitDown)) {
        *reason = "badNVF";
        return -NURL_EINVAL;
    }
    uint8_t* buffer = const_cast<uint8_t*>(payload); // read only: mode 0
    NurlBitRegion bound(payload, int64_t(sizeBytes) * 8);
    // Bit 144 is the end of the 18 header bytes. Passing sizeBytes selects the direct reads.
    int32_t offset = slots(0, buffer, 144, list, header->vehicleCount, header->base, sizeBytes);
    // The header and the records before the failing one are already overwritten here, so a caller
    // must not use them after a negative result.
    if (offset < 0)
        return -NURL_EINVAL;
    // The division loses nothing, because list records fill whole bytes: the 7-bit and 1-bit
    // identity fields add up to 8. A new field must keep this, or the stamp is read from the wrong
    // place. One record without flags takes 88 bits, so the list ends at 232, the stamp starts at
    // byte 29 and the payload needs 37 bytes.
    int32_t byte = offset / 8;
    if (byte + 8 > sizeBytes)
        return -NURL_EINVAL;
    std::memcpy(stamp, payload + byte, 8);
    *reason = nullptr;
    // The result is the bit offset just past the stamp, 296 in that example; bytes after it are
    // accepted and left to the caller.
    return offset + 64;
}
