/*
 * Converts the vehicle and combat records between structs and a bit stream, with one function for
 * both directions: mode 1 packs and mode 0 unpacks. Each packer builds a Stream on the caller's
 * ACTION_OBJECT, calls its field methods in wire order and returns the end offset, negative after
 * a failure. The order of those calls is the wire format, so moving one changes the message for
 * both ends. Strategic events also have a direct reader, which must follow the same layout as
 * their packer. The machine identifier of a vehicle request is filled in separately, not by its
 * packer.
 */
#include "net/vehrec.h"

#include "net/netfields_local.h"
#include "net/spawnrec.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Adds two field kinds to NetFields; like the inherited ones, they read into or write from the
// reference they are given.
struct Stream : NetFields {
    void loadout(uint8_t& n) { step([&](int32_t o) { return morvPackLoadoutNumber(mode, a->buffer, o, &n); }); }
    // A size code s (2 bits), then the value in 16 x (s + 1) bits.
    void sized(uint64_t& v)
    {
        // When reading, the code comes from the stream. When packing, the smallest size that fits
        // is chosen: 65535 takes code 0 and 18 bits in all, 65536 takes code 1 and 34 bits.
        uint8_t code = 3;
        if (mode == 1)
            code = v < (1ull << 16) ? 0 : v < (1ull << 32) ? 1 : v < (1ull << 48) ? 2 : 3;
        u8(code, 2);
        u64(v, 16 * (code + 1));
    }
};

// Stores the error in the action's offset as well as returning it.
int32_t refuse(ACTION_OBJECT* a) { return a->bitOffset = -NURL_EINVAL; }

} // namespace

int32_t commPackVEHICLE_REQUEST(int mode, ACTION_OBJECT* a, VehicleRequest* request)
{
    if (!request)
        return refuse(a);
    // On the wire the order is country, side, station, the reverse of the struct's declarations.
    Stream s{mode, a};
    s.object(request->weaponSerial);
    s.u8(request->country, 0);
    s.u8(request->side, 0);
    s.u8(request->station, 0);
    s.u64(request->machineFirst, 0);
    s.u64(request->machineSecond, 0);
    s.loadout(request->optionalLoadout);
    return s.end();
}

const char* const COMM_MACHINE_APP_ID = "vy7.vehicle-request.machine";

void commFillMachineId(VehicleRequest* request)
{
    if (!request)
        return;
    // Cleared first, so that each early return below leaves both halves 0.
    request->machineFirst = 0;
    request->machineSecond = 0;
    const char* path = std::getenv("VY7_MACHINE_ID_FILE");
    // An empty variable counts as unset, and only the first line of the file is used.
    std::ifstream in(path && *path ? path : "/etc/machine-id");
    std::string id;
    if (!in || !std::getline(in, id))
        return;
    // getline has dropped the newline; a leftover CR or blank would change the key and so the
    // identifier.
    while (!id.empty() && (id.back() == '\r' || id.back() == ' ' || id.back() == '\t'))
        id.pop_back();
    // sodium_init returns 1 if the library is already initialised, so only a negative result is a
    // failure.
    if (id.empty() || sodium_init() < 0)
        return;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    // The multi-part form accepts a key of any length, while the one-shot call needs a fixed-size
    // key.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(id.data()), id.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(COMM_MACHINE_APP_ID),
                                  std::strlen(COMM_MACHINE_APP_ID));
    crypto_auth_hmacsha256_final(&state, mac);
    // Bytes 0 to 7 and 8 to 15 are shifted in high byte first, so 01 02 ... 08 becomes
    // 0x0102030405060708 on any host.
    for (int i = 0; i < 8; ++i) {
        request->machineFirst = (request->machineFirst << 8) | mac[i];
        request->machineSecond = (request->machineSecond << 8) | mac[8 + i];
    }
    sodium_memzero(mac, sizeof mac);
    sodium_memzero(id.data(), id.size());
}

int32_t commPackVEHICLE_REPLY(int mode, ACTION_OBJECT* a, VehicleReply* reply)
{
    if (!reply)
        return refuse(a);
    // persVehicleIndex and station go before rankNumber, unlike in the struct.
    Stream s{mode, a};
    s.u32(reply->hostIndex, 0);
    s.word(reply->weaponSpec);
    s.strat(reply->place);
    s.u8(reply->persVehicleIndex, 0);
    s.u8(reply->station, 0);
    s.u8(reply->rankNumber, 0);
    s.loadout(reply->optionalLoadout);
    return s.end();
}

int32_t commPackPLAYER_EXIT(int mode, ACTION_OBJECT* a, PlayerExit* exit)
{
    if (!exit)
        return refuse(a);
    Stream s{mode, a};
    s.u32(exit->exitWord, 0);
    s.u32(exit->destination, 0);
    s.strat(exit->place);
    return s.end();
}

int32_t VehicleHitMessage::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(vehicleIndex, 0);
    s.u32(identity, 0);
    // The count says how many entries follow, so it never exceeds what is sent.
    if (mode == 1)
        count = std::min(count, Capacity);
    s.u32(count, 8);
    // A received count can be as high as 255, so it is cut before it bounds the array index: 40
    // becomes 16, and the returned offset lies after the sixteenth entry.
    count = std::min(count, Capacity);
    for (uint32_t i = 0; i < count && s.ok(); ++i) {
        Entry& e = entries[i];
        s.u8(e.component, 7);
        // Any nonzero flag becomes 1 to fit its single bit; the entry is normalised too, even when
        // packing.
        uint8_t flag = e.flag ? 1 : 0;
        s.u8(flag, 1);
        e.flag = flag;
        s.u16(e.hits, 13);
        // Each of these three takes 18 to 66 bits, which makes an entry 75 to 219 bits long.
        s.sized(e.damage);
        s.sized(e.requested);
        s.sized(e.ammoCheck);
    }
    return s.end();
}

int32_t commPackBuildingHits(int mode, ACTION_OBJECT* a, BuildingHits* hits)
{
    if (!hits)
        return refuse(a);
    Stream s{mode, a};
    // Packing lowers the caller's own count too, as for vehicle hits.
    if (mode == 1)
        hits->count = std::min(hits->count, BuildingHits::Capacity);
    s.u32(hits->count, 8);
    hits->count = std::min(hits->count, BuildingHits::Capacity);
    for (uint32_t i = 0; i < hits->count && s.ok(); ++i) {
        BuildingHits::Entry& e = hits->entries[i];
        s.strat(e.building);
        s.s64(e.damage);
        s.s64(e.requested);
        s.u64(e.ammoCheck, 0);
        s.u32(e.count, 0);
    }
    return s.end();
}

int32_t CaptureState::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(stage, 2);
    s.u32(value, 16);
    s.s16(rate, 7);
    uint8_t bit = flag ? 1 : 0;
    s.u8(bit, 1);
    flag = bit;
    return s.end();
}

int32_t GameTimeUpdate::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(time, 0);
    for (uint8_t& b : bytes)
        s.u8(b, 0);
    return s.end();
}

int32_t RemoveList::pack(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(count, 8);
    // The minimum keeps the length within ids, at most 1020 bytes.
    s.bytes(ids, int(std::min<uint32_t>(count, 255)) * 4);
    // After a failed read, a count left standing would cover ids that never arrived.
    if (!s.ok() && mode == 0)
        count = 0;
    return s.end();
}

namespace {

// The receive side of the strategic events straight from the payload (a->size bytes): the
// largest list the cell host sends, read without a packer call per field.
int32_t readStratEvents(Strat::EventPacket& p, ACTION_OBJECT* a)
{
    const int64_t bytes = a->size;
    int32_t o = a->bitOffset;
    uint32_t n = 0;
    if (!netReadBits(a->buffer, bytes, o, 16, n) || n > Strat::EventPacket::Capacity) {
        p.count = 0;
        return refuse(a);
    }
    // Starting at cell 0, 0 lets the first entry use the same-cell bit, as the packer does.
    int16_t x = 0, y = 0;
    // Loads 8 bytes from the byte holding bit at and moves that bit to the top. Up to 7 bits are
    // shifted out, so 57 are left.
    auto window = [&](int64_t at) {
        uint64_t w;
        std::memcpy(&w, a->buffer + (at >> 3), 8);
        return __builtin_bswap64(w) << (at & 7);
    };
    for (uint32_t i = 0; i < n; ++i) {
        Strat::EventPacket::Entry& e = p.entries[i];
        uint32_t same = 0, id = 0, country = 0, wide = 0, value = 0;
        int32_t cx = 0, cy = 0;
        // The second load starts at most 41 bits on (36 + 5), so this check covers both loads.
        // With o = 16 the payload needs 15 bytes.
        if (((int64_t(o) + 41) >> 3) + 8 <= bytes) {
            const uint64_t w = window(o);
            same = uint32_t(w >> 63);
            id = uint32_t(w >> 48) & 0x7FFF;
            cx = int32_t(int64_t(w << 16) >> 54);
            cy = int32_t(int64_t(w << 26) >> 54);
            // The same-cell bit and id take 16 bits, and a new cell adds 20. For a repeated cell,
            // cx and cy hold unrelated bits here and are ignored below.
            const int at = same ? 16 : 36;
            country = uint32_t((w << at) >> 60);
            wide = uint32_t((w << (at + 4)) >> 63);
            // A wide value ends at bit 52 in a repeated cell but at bit 72 after a new one.
            const int width = wide ? 31 : 3;
            // The window holds at least 57 bits; only a wide value after a new cell passes them.
            if (at + 5 + width <= 57)
                value = uint32_t((w << (at + 5)) >> (64 - width));
            else
                value = uint32_t(window(o + at + 5) >> (64 - width));
            o += at + 5 + width;
        } else {
            // Near the end of the payload each field is read with its own bounds check, in the
            // same order.
            bool ok = netReadBits(a->buffer, bytes, o, 1, same) && netReadBits(a->buffer, bytes, o, 15, id);
            if (ok && !same)
                ok = netReadSigned(a->buffer, bytes, o, 10, cx) && netReadSigned(a->buffer, bytes, o, 10, cy);
            ok = ok && netReadBits(a->buffer, bytes, o, 4, country) && netReadBits(a->buffer, bytes, o, 1, wide) &&
                 netReadBits(a->buffer, bytes, o, wide ? 31 : 3, value);
            if (!ok) {
                p.count = 0;
                return refuse(a);
            }
        }
        // Ten signed bits times 16 span -8192 to 8176, which fits int16_t.
        if (!same) {
            x = int16_t(cx * 16);
            y = int16_t(cy * 16);
        }
        e.id = uint16_t(id);
        e.cellX = x;
        e.cellY = y;
        e.country = uint8_t(country);
        e.wide = uint8_t(wide);
        e.value = value;
    }
    p.count = n;
    return a->bitOffset = o;
}

} // namespace

int32_t Strat::EventPacket::pack(int mode, ACTION_OBJECT* a)
{
    // Packing, or reading with a negative size, goes through the Stream code below.
    if (mode == 0 && a->size >= 0 && a->buffer)
        return readStratEvents(*this, a);
    Stream s{mode, a};
    // Too many events are refused here, not cut short as the hit lists are.
    if (mode == 1 && count > Capacity)
        return refuse(a);
    uint32_t n = count;
    s.u32(n, 16);
    if (!s.ok() || n > Capacity) {
        if (mode == 0)
            count = 0;
        return refuse(a);
    }
    int16_t x = 0, y = 0; // the cell of the previous entry
    for (uint32_t i = 0; i < n && s.ok(); ++i) {
        Entry& e = entries[i];
        uint8_t same = mode == 1 && i > 0 && e.cellX == x && e.cellY == y ? 1 : 0;
        if (mode == 1 && i == 0 && e.cellX == 0 && e.cellY == 0)
            same = 1;
        s.u8(same, 1);
        s.u16(e.id, 15);
        if (!same) {
            // Division drops the remainder toward zero: 20 is sent as 1 and arrives as 16. x keeps
            // the 16, so a following entry at 20 sends its cell again.
            int16_t cx = int16_t(e.cellX / 16), cy = int16_t(e.cellY / 16);
            s.s16(cx, 10);
            s.s16(cy, 10);
            x = int16_t(cx * 16);
            y = int16_t(cy * 16);
        }
        if (mode == 0) {
            e.cellX = x;
            e.cellY = y;
        }
        s.u8(e.country, 4);
        uint8_t wide = e.wide ? 1 : 0;
        // Three bits hold at most 7, so 8 forces the 31-bit form; a wide flag already set is kept
        // for small values.
        if (mode == 1 && e.value > 7)
            wide = 1;
        s.u8(wide, 1);
        e.wide = wide;
        s.u32(e.value, wide ? 31 : 3);
    }
    if (!s.ok()) {
        if (mode == 0)
            count = 0;
        return s.end();
    }
    count = n;
    return s.end();
}
