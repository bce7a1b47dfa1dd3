#include "nurl/nurl_pack.h"

#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "nurl/nurl_local.h"

#include <cstring>
#include <type_traits>

using namespace NurlPackInline;

constinit __attribute__((tls_model("initial-exec"))) thread_local Region NurlPackInline::regions[MaxRegions]{};
constinit __attribute__((tls_model("initial-exec"))) thread_local int NurlPackInline::regionCount = 0;

namespace {

// Bits available from buffer to the end of the newest region holding it; -1 when unbounded.
int64_t bitsAvailable(const uint8_t* buffer)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(buffer);
    for (int i = (regionCount < MaxRegions ? regionCount : MaxRegions) - 1; i >= 0; --i) {
        const Region& r = regions[i];
        if (p >= r.base && int64_t(p - r.base) * 8 <= r.limitBits)
            return r.limitBits - int64_t(p - r.base) * 8;
    }
    return -1;
}

int32_t refuse()
{
    nurlSetLastError(NURL_EINVAL);
    return -NURL_EINVAL;
}

// The checks every packer makes before touching anything; 0 when the field may be handled.
__attribute__((noinline)) int32_t checkFieldSlow(const uint8_t* buffer, int32_t offset, int64_t bits,
                                                 const void* variable)
{
    if (offset < 0) {
        NURL_LOG(DMS_ASSERT, "invalid bit offset or significantBits = %d", int(bits));
        return refuse();
    }
    if (!buffer || !variable) {
        NURL_LOG(DMS_ASSERT, "invalid buffer %p or data %p", static_cast<const void*>(buffer), variable);
        return refuse();
    }
    int64_t limit = bitsAvailable(buffer);
    if (int64_t(offset) + bits > (limit < 0 ? int64_t(INT32_MAX) : limit)) {
        NURL_LOG(DMS_ASSERT, "field of %lld bits at bit %d passes the end of its %lld-bit buffer", (long long)bits,
                 offset, (long long)limit);
        return refuse();
    }
    return 0;
}

inline int32_t checkField(const uint8_t* buffer, int32_t offset, int64_t bits, const void* variable)
{
    if (__builtin_expect(variable && bits <= INT32_MAX && fastFits(buffer, offset, int(bits)), 1))
        return 0;
    return checkFieldSlow(buffer, offset, bits, variable);
}

template <typename T>
__attribute__((noinline)) int32_t packIntegerChecked(int mode, uint8_t* buffer, int32_t offset, T* value, int bits)
{
    constexpr int full = int(sizeof(T) * 8);
    const int n = widthOf(bits, full);
    if (full == 8 && offset < 0) {
        NURL_LOG(DMS_ASSERT, "invalid toatalbits = %d or bitOffset = %d", offset + n, offset);
        return refuse();
    }
    if (int32_t err = checkFieldSlow(buffer, offset, n, value))
        return err;
    return moveInteger(mode, buffer, offset, value, n);
}

// count bytes from data to bit o (o mod 8 = s, not 0): each output byte joins the low s bits
// of one input byte and the high 8 - s of the next, eight at a time.
void packShifted(uint8_t* buffer, int32_t o, const uint8_t* data, int count)
{
    uint8_t* out = buffer + (size_t(o) >> 3);
    const int s = o & 7;
    // The s bits kept from the first byte play the part of the byte before the run.
    uint64_t carry = uint64_t(out[0] >> (8 - s));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t x = loadBE64(data + i);
        storeBE64(out + i, (x >> s) | (carry << (64 - s)));
        carry = data[i + 7];
    }
    for (; i < count; ++i) {
        out[i] = uint8_t((data[i] >> s) | (carry << (8 - s)));
        carry = data[i];
    }
    out[count] = uint8_t(carry << (8 - s));
}

void unpackShifted(const uint8_t* buffer, int32_t o, uint8_t* data, int count)
{
    const uint8_t* in = buffer + (size_t(o) >> 3);
    const int s = o & 7;
    int i = 0;
    for (; i + 8 <= count; i += 8)
        storeBE64(data + i, (loadBE64(in + i) << s) | (in[i + 8] >> (8 - s)));
    for (; i < count; ++i)
        data[i] = uint8_t((in[i] << s) | (in[i + 1] >> (8 - s)));
}

} // namespace

NurlBitRegion::NurlBitRegion(const uint8_t* base, int64_t limitBits)
{
    if (regionCount < MaxRegions)
        regions[regionCount] = Region{reinterpret_cast<uintptr_t>(base), limitBits < 0 ? 0 : limitBits};
    ++regionCount;
}

NurlBitRegion::~NurlBitRegion() { --regionCount; }

int32_t NurlPackInline::packChecked(int m, uint8_t* b, int32_t o, uint8_t* v, int n) { return packIntegerChecked(m, b, o, v, n); }
int32_t NurlPackInline::packChecked(int m, uint8_t* b, int32_t o, int8_t* v, int n) { return packIntegerChecked(m, b, o, v, n); }
int32_t NurlPackInline::packChecked(int m, uint8_t* b, int32_t o, uint16_t* v, int n) { return packIntegerChecked(m, b, o, v, n); }
int32_t NurlPackInline::packChecked(int m, uint8_t* b, int32_t o, int16_t* v, int n) { return packIntegerChecked(m, b, o, v, n); }
int32_t NurlPackInline::packChecked(int m, uint8_t* b, int32_t o, uint32_t* v, int n) { return packIntegerChecked(m, b, o, v, n); }
int32_t NurlPackInline::packChecked(int m, uint8_t* b, int32_t o, int32_t* v, int n) { return packIntegerChecked(m, b, o, v, n); }
int32_t NurlPackInline::packChecked(int m, uint8_t* b, int32_t o, uint64_t* v, int n) { return packIntegerChecked(m, b, o, v, n); }
int32_t NurlPackInline::packChecked(int m, uint8_t* b, int32_t o, int64_t* v, int n) { return packIntegerChecked(m, b, o, v, n); }

int32_t nurlPackFloat32(int mode, uint8_t* buffer, int32_t offset, float* value)
{
    uint32_t word = 0;
    if (value && mode)
        memcpy(&word, value, sizeof word);
    int32_t next = packInteger(mode, buffer, offset, value ? &word : nullptr, 32);
    if (next >= 0 && !mode)
        memcpy(value, &word, sizeof word);
    return next;
}

int32_t nurlPackClockTime(int mode, uint8_t* buffer, int32_t offset, uint32_t* seconds, int bits)
{
    if (!seconds)
        return checkField(buffer, offset, 0, nullptr);
    const int64_t now = nurlClockSeconds;
    uint32_t field = 0;
    if (mode) {
        int64_t t = *seconds;
        field = t >= now ? uint32_t(t - now + 1) : 0;
    }
    int32_t next = nurlPackUInt32(mode, buffer, offset, &field, bits);
    if (next >= 0 && !mode)
        *seconds = field == 0 ? 0 : uint32_t(int64_t(field) + now - 1);
    return next;
}

int32_t nurlPackTimeMs(uint8_t* buffer, int32_t offset, uint64_t instantMs, int width)
{
    int64_t d = (int64_t(instantMs) - int64_t(nurlClock64)) / 20;
    if (width != 0)
        return nurlPackInt64(1, buffer, offset, &d, width);
    uint8_t shortForm = d >= -4194304 && d <= 4194303 ? 1 : 0;
    offset = nurlPackUInt8(1, buffer, offset, &shortForm, 1);
    return nurlPackInt64(1, buffer, offset, &d, shortForm ? 23 : 39);
}

int32_t nurlUnpackTimeMs(uint8_t* buffer, int32_t offset, uint64_t* instantMs, int width)
{
    int64_t d = 0;
    int bits = width;
    if (width == 0) {
        uint8_t shortForm = 0;
        offset = nurlPackUInt8(0, buffer, offset, &shortForm, 1);
        bits = shortForm ? 23 : 39;
    }
    offset = nurlPackInt64(0, buffer, offset, &d, bits);
    if (offset >= 0 && instantMs)
        *instantMs = uint64_t(int64_t(nurlClock64) + 20 * d);
    return offset;
}

int32_t nurlPackBytes(int mode, uint8_t* buffer, int32_t offset, void* bytes, int count)
{
    if (offset < 0 || count < 0) {
        NURL_LOG(DMS_ASSERT, "%s invalid bit offset = %d or totalBits = %d", mode ? "PACK" : "UNPACK", offset,
                 int(int64_t(offset) + 8 * int64_t(count)));
        return refuse();
    }
    if (count == 0)
        return offset;
    if (int32_t err = checkField(buffer, offset, 8 * int64_t(count), bytes))
        return err;
    auto* data = static_cast<uint8_t*>(bytes);
    if ((offset & 7) == 0) {
        if (mode)
            memcpy(buffer + (offset >> 3), data, size_t(count));
        else
            memcpy(data, buffer + (offset >> 3), size_t(count));
    } else if (mode) {
        packShifted(buffer, offset, data, count);
    } else {
        unpackShifted(buffer, offset, data, count);
    }
    return offset + 8 * count;
}

namespace {

int lengthWidth(int maximum) { return maximum >= 1 && maximum <= 255 ? 8 : maximum >= 256 && maximum <= 65535 ? 16 : 32; }

// Packs a text's length field and bytes, checking the whole run first so nothing is half written.
int32_t packText(uint8_t* buffer, int32_t offset, const char* text, uint32_t length, int maximum)
{
    int width = lengthWidth(maximum);
    if (int32_t err = checkField(buffer, offset, width + 8 * int64_t(length), text))
        return err;
    offset = nurlPackUInt32(1, buffer, offset, &length, width);
    return nurlPackBytes(1, buffer, offset, const_cast<char*>(text), int(length));
}

// Reads a length field and checks it against the maximum and the bits left.
int32_t unpackLength(uint8_t* buffer, int32_t offset, int maximum, uint32_t* length, int overlong)
{
    offset = nurlPackUInt32(0, buffer, offset, length, lengthWidth(maximum));
    if (offset < 0)
        return offset;
    if (*length > uint32_t(maximum))
        return overlong;
    int64_t limit = bitsAvailable(buffer);
    if (limit >= 0 && int64_t(offset) + 8 * int64_t(*length) > limit) {
        NURL_LOG(DMS_ASSERT, "text of %u bytes at bit %d passes the end of its %lld-bit buffer", *length, offset,
                 (long long)limit);
        return refuse();
    }
    return offset;
}

} // namespace

int32_t nurlPackString(int mode, uint8_t* buffer, int32_t offset, std::string* text, int maximum)
{
    if (offset < 0 || maximum < 0 || !text)
        return refuse();
    if (mode) {
        uint32_t length = uint32_t(text->size() < size_t(maximum) ? text->size() : size_t(maximum));
        return packText(buffer, offset, text->data(), length, maximum);
    }
    text->clear();
    uint32_t length = 0;
    offset = unpackLength(buffer, offset, maximum, &length, -NURL_EILSEQ);
    if (offset < 0)
        return offset;
    text->resize(length);
    offset = nurlPackBytes(0, buffer, offset, text->data(), int(length));
    if (offset < 0)
        text->clear();
    return offset;
}

int32_t nurlPackCString(int mode, uint8_t* buffer, int32_t offset, char* text, int maximum)
{
    if (offset < 0 || !text)
        return refuse();
    if (mode)
        return packText(buffer, offset, text, uint32_t(strnlen(text, size_t(maximum < 0 ? 0 : maximum))), maximum);
    text[0] = 0;
    uint32_t length = 0;
    offset = unpackLength(buffer, offset, maximum, &length, -NURL_EINVAL);
    if (offset < 0)
        return offset;
    offset = nurlPackBytes(0, buffer, offset, text, int(length));
    text[offset < 0 ? 0 : length] = 0;
    return offset;
}

int32_t nurlPackTaggedId(int mode, uint8_t* buffer, int32_t offset, NurlTaggedId* id)
{
    if (!id)
        return checkField(buffer, offset, 0, nullptr);
    offset = nurlPackUInt16(mode, buffer, offset, &id->tag, 16);
    if (id->tag != 0) {
        offset = nurlPackInt16(mode, buffer, offset, &id->a, 16);
        offset = nurlPackInt16(mode, buffer, offset, &id->b, 16);
    } else if (!mode) {
        id->a = id->b = 0;
    }
    if (!mode)
        id->spare = 0;
    return offset;
}

int32_t nurlPackObjectId(int mode, uint8_t* buffer, int32_t offset, NurlObjectId* id)
{
    if (!id)
        return checkField(buffer, offset, 0, nullptr);
    offset = nurlPackUInt32(mode, buffer, offset, &id->id, 32);
    offset = nurlPackTaggedId(mode, buffer, offset, &id->tagged);
    return nurlPackUInt32(mode, buffer, offset, &id->second, 32);
}

int32_t nurlStreamPack32(ACTION_OBJECT* a, uint32_t word)
{
    return a->bitOffset = nurlPackWord32(1, a->buffer, a->bitOffset, &word);
}

int32_t nurlStreamUnpack32(ACTION_OBJECT* a, uint32_t* word)
{
    return a->bitOffset = nurlPackWord32(0, a->buffer, a->bitOffset, word);
}

int32_t nurlPackClockTime(ACTION_OBJECT* a, int mode, uint32_t* seconds, int bits)
{
    return a->bitOffset = nurlPackClockTime(mode, a->buffer, a->bitOffset, seconds, bits);
}

int32_t nurlPackTimeMs(ACTION_OBJECT* a, uint64_t instantMs, int width)
{
    return a->bitOffset = nurlPackTimeMs(a->buffer, a->bitOffset, instantMs, width);
}

int32_t nurlUnpackTimeMs(ACTION_OBJECT* a, uint64_t* instantMs, int width)
{
    return a->bitOffset = nurlUnpackTimeMs(a->buffer, a->bitOffset, instantMs, width);
}
