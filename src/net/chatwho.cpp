// The who list read straight from the payload: the list can hold hundreds of players and is
// read for every /who, so the fields come out of one 64-bit window each instead of a packer
// call per field. Same layout and the same refusals as the array envelope of Chat::Who.
#include "net/chat.h"
#include "net/envelope.h"

#include <cstring>

namespace {

using u128 = unsigned __int128;

// A record is read from at most two windows of 121 bits. Bits past the payload read as 0 and
// the position is checked against the end each time a window is used up, so a record cut
// anywhere is refused and nothing past the payload is touched.
struct Reader {
    const uint8_t* p;
    int64_t bytes;
    int64_t pos;
    u128 win = 0;
    int used = 0;

    void load()
    {
        const int64_t at = pos >> 3;
        uint64_t hi = 0, lo = 0;
        if (at + 16 <= bytes) {
            std::memcpy(&hi, p + at, 8);
            std::memcpy(&lo, p + at + 8, 8);
            hi = __builtin_bswap64(hi);
            lo = __builtin_bswap64(lo);
        } else {
            for (int64_t i = 0; i < 16 && at + i < bytes; ++i)
                (i < 8 ? hi : lo) |= uint64_t(p[at + i]) << (56 - 8 * (i & 7));
        }
        win = (u128(hi) << 64 | lo) << (pos & 7);
        used = 0;
    }
    // n bits (1..64) of the current window.
    // The window stays shifted to its next field, so each shift is by the field's fixed width.
    uint64_t take(int n)
    {
        const uint64_t v = uint64_t(win >> (128 - n));
        win <<= n;
        used += n;
        return v;
    }
    // Ends the window: false when it ran past the payload.
    bool commit()
    {
        pos += used;
        used = 0;
        return pos <= bytes * 8;
    }
};

bool readWho(Reader& r, Chat::Who& w, uint32_t now)
{
    r.load();
    w.name = r.take(64);
    const uint64_t head = r.take(5);
    w.flagA = uint8_t(head >> 4);
    w.flagB = uint8_t((head >> 3) & 1);
    w.v = uint8_t(head & 7);
    if (w.flagB) {
        const uint32_t age = uint32_t(r.take(8));
        w.lastSeen = age < 90 ? now - age * 86400 : now - (age * 30 - 2700) * 86400;
    }
    if (!w.flagA)
        return r.commit();
    const uint64_t flags = r.take(3);
    w.away = uint8_t(flags >> 2);
    w.highCommand = uint8_t((flags >> 1) & 1);
    w.inGame = uint8_t(flags & 1);
    if (w.flagB && w.v > 2)
        w.extra = uint8_t(r.take(1));
    w.rankLevel = uint8_t(r.take(6));
    if (!w.rankLevel)
        return r.commit();
    w.rankKey1 = uint8_t(r.take(4));
    if (!w.rankKey1)
        return r.commit();
    w.rankKey2 = uint8_t(r.take(3));
    if (!w.rankKey2)
        return r.commit();
    w.unit = uint16_t(r.take(16));
    if (!r.commit())
        return false;
    if (!w.unit || !(w.flagB || w.inGame))
        return true;
    r.load();
    w.values[0] = uint32_t(r.take(32));
    if (!w.values[0] || !w.inGame)
        return r.commit();
    w.values[1] = uint32_t(r.take(32));
    if (!w.values[1] || !w.inGame)
        return r.commit();
    const uint64_t two = r.take(2);
    w.missionLeader = uint8_t(two >> 1);
    w.hasPlace = uint8_t(two & 1);
    if (w.hasPlace) {
        w.place.tag = uint16_t(r.take(16));
        if (w.place.tag) {
            w.place.a = int16_t(uint16_t(r.take(16)));
            w.place.b = int16_t(uint16_t(r.take(16)));
        }
    }
    return r.commit();
}

} // namespace

int32_t chatReadWhoArray(const uint8_t* payload, int32_t size, int32_t offset, uint64_t* key,
                         std::vector<Chat::Who>* out)
{
    out->clear();
    if (!payload || size < 0 || offset < 0)
        return -NURL_EINVAL;
    Reader r{payload, size, offset};
    r.load();
    const uint32_t type = uint32_t(r.take(8));
    *key = r.take(64);
    r.take(32);
    if (!r.commit())
        return -NURL_EINVAL;
    if (type != 1 && type != 2)
        return int32_t(r.pos);
    r.load();
    uint32_t count = uint32_t(r.take(16));
    if (!r.commit())
        return -NURL_EINVAL;
    count &= ~uint32_t(NURL_ARRAY_LAST);
    // Every element takes at least one bit: a count past the payload is a lie.
    if (int64_t(count) > int64_t(size) * 8 - r.pos)
        return -NURL_EINVAL;
    out->resize(count);
    const uint32_t now = uint32_t(nurlClockSeconds);
    for (Chat::Who& w : *out) {
        if (!readWho(r, w, now)) {
            out->clear();
            return -NURL_EINVAL;
        }
    }
    return int32_t(r.pos);
}
