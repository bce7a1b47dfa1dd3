// Section codec of compression types 3 and 4.
#include "skeletal/tsn_codec.h"

#include <bit>
#include <cstddef>
#include <type_traits>
#include <cstring>

static_assert(sizeof(tsnPackedSectionDecoder) + 63 <= tsnType4StreamMemory, "type 4 decoder must fit its area");

namespace {

enum : int32_t {
    kError = -1,
    kDone = 0,
    kMagic = 1,
    kBlockHeader = 2,
    kBlockFinished = 3,
    kStoredEven = 4,
    kStoredOdd = 5,
    kCompressedStart = 7,
    kCompressed = 8,
};

constexpr uint32_t kBlock = 65536;

// Slot shift of a lookup of L entries over the 15-bit range.
constexpr int lookupShift(int L)
{
    return L == 512 ? 6 : L == 1024 ? 5 : L == 64 ? 9 : -1;
}

template <int N, int L, typename E>
void buildLookup(const uint16_t (&cum)[N + 1], E (&lookup)[L])
{
    constexpr int shift = lookupShift(L);
    static_assert(shift >= 0 && N <= E(~E(0)) + 1, "lookup entries must hold every symbol");
    // Symbol by symbol: entry j belongs to the last symbol whose cum is at most j << shift (cum
    // never decreases), so symbol s - 1 takes the entries up to the first at or past cum[s].
    int j = 0;
    for (int s = 1; s < N; ++s) {
        int upto = (int(cum[s]) + (1 << shift) - 1) >> shift;
        if (upto > L)
            upto = L;
        for (; j < upto; ++j)
            lookup[j] = E(s - 1);
    }
    for (; j < L; ++j)
        lookup[j] = E(N - 1);
}

template <int N, int L, typename E>
void initModel(uint16_t (&cum)[N + 1], uint16_t (&inc)[N], E (&lookup)[L], int32_t& countdown)
{
    for (int i = 0; i <= N; ++i) {
        if (N == 300)
            cum[i] = uint16_t(i <= 264 ? i * 32732 / 264 : 32732 + (i - 264));
        else
            cum[i] = uint16_t(i * 32768 / N);
    }
    for (auto& v : inc)
        v = 1;
    countdown = 1024;
    buildLookup<N, L, E>(cum, lookup);
}

// Reads 16-bit little-endian words of the buffer the block loop runs on.
struct Input {
    const uint8_t* Data;
    uint32_t Size;
    uint32_t Pos;
    uint32_t word()
    {
        uint32_t w = Pos + 2 <= Size ? uint32_t(Data[Pos]) | uint32_t(Data[Pos + 1]) << 8 : 0;
        Pos += 2;
        return w;
    }
};

inline void swapStates(tsnPackedSectionDecoder* d)
{
    uint32_t t = d->Current;
    d->Current = d->Other;
    d->Other = t;
}

inline void refill(tsnPackedSectionDecoder* d, Input& in)
{
    if (d->Current < 65536)
        d->Current = (d->Current << 16) | in.word();
}

uint32_t rawBits(tsnPackedSectionDecoder* d, Input& in, uint32_t n)
{
    uint32_t v = d->Current & ((1u << n) - 1);
    d->Current >>= n;
    refill(d, in);
    swapStates(d);
    return v;
}

void setBlockEnd(tsnPackedSectionDecoder* d)
{
    uint64_t at = uint64_t(d->Cursor - d->OutputStart);
    uint64_t next = (at / kBlock + 1) * kBlock;
    uint64_t size = uint64_t(d->OutputEnd - d->OutputStart);
    d->BlockEnd = d->OutputStart + (next < size ? next : size);
}

void readHeader(tsnPackedSectionDecoder* d, Input& in)
{
    uint32_t h = in.word() << 16;
    h |= in.word();
    uint32_t k = h & 15, l = h >> 4, m;
    if (l < 65536)
        m = (l << 16) | in.word();
    else
        m = l;
    uint32_t a = m >> k;
    if (a < 65536)
        a = (a << 16) | in.word();
    uint32_t b = (1u << (16 + k)) + ((m & ((1u << k) - 1)) << 16) + in.word();
    d->Current = a;
    d->Other = b;
    if (d->Cursor == d->OutputStart && d->OutputEnd > d->OutputStart)
        *d->Cursor++ = uint8_t(rawBits(d, in, 8));
}

// The two rANS states and the read position, held in locals over a run of tokens: the output
// writes (bytes) would otherwise force every access back to memory. Reads are unchecked: the loop
// starts a token only with at least 16 bytes left, more than a token can take.
struct Fast {
    uint32_t Current;
    uint32_t Other;
    const uint8_t* At;
    static uint32_t load(const uint8_t* p)
    {
        if constexpr (std::endian::native == std::endian::little) {
            uint16_t w;
            std::memcpy(&w, p, 2);
            return w;
        } else {
            return uint32_t(p[0]) | uint32_t(p[1]) << 8;
        }
    }
    uint32_t word()
    {
        uint32_t w = load(At);
        At += 2;
        return w;
    }
    // Whether a state needs its word is close to a coin toss: taken without a branch (the word
    // is read either way, inside the margin).
    void next()
    {
        uint32_t x = Current;
        const uint32_t w = load(At);
#if defined(__x86_64__)
        // One compare for both the state and the read position, which the next word's read
        // waits on.
        uint32_t due = 0;
        asm("cmp $0xFFFF, %[x]\n\tsetbe %b[due]\n\tcmovbe %[refilled], %[x]"
            : [x] "+r"(x), [due] "+q"(due)
            : [refilled] "r"((x << 16) | w)
            : "cc");
        At += 2 * due;
#else
        const uint32_t low = 0u - uint32_t(x < 65536);  // all ones when the word is due
        x = (((x << 16) | w) & low) | (x & ~low);
        At += 2 & low;
#endif
        Current = Other;
        Other = x;
    }
    uint32_t raw(uint32_t n)
    {
        uint32_t v = Current & ((1u << n) - 1);
        Current >>= n;
        next();
        return v;
    }
    // One symbol of a model. Every field is reached from the model's own address, so a symbol
    // costs a handful of instructions besides its loads.
    template <typename M>
    uint32_t symbol(M& m)
    {
        constexpr int N = int(std::extent_v<decltype(M::Inc)>);
        constexpr int L = int(std::extent_v<decltype(M::Lookup)>);
        constexpr int shift = lookupShift(L);
        uint32_t x = Current;
        uint32_t t = x & 0x7FFF;
        uint32_t s = m.Lookup[t >> shift];
        uint32_t high = m.Cum[s + 1];
        if (high <= t) [[unlikely]] {
            do
                high = m.Cum[++s + 1];
            while (high <= t);
        }
        uint32_t low = m.Cum[s];
        Current = (high - low) * (x >> 15) + t - low;
        next();
        m.Inc[s] = uint16_t(m.Inc[s] + 31);
        if (--m.Countdown == 0) [[unlikely]]
            adapt<N, L>(m.Cum, m.Inc, m.Lookup, m.Countdown, s);
        return s;
    }
    template <int N, int L, typename E>
    [[gnu::noinline]] static void adapt(uint16_t (&cum)[N + 1], uint16_t (&inc)[N], E (&lookup)[L],
                                        int32_t& countdown, uint32_t s)
    {
        constexpr int shift = lookupShift(L);
        countdown = 1024;
        inc[s] = uint16_t(inc[s] + 1025 - N);
        // The new frequencies and the lookup in one pass: symbol i takes the entries up to the
        // first at or past its new upper cum (cum[N] stays 32768, so the last one fills the rest).
        int32_t sum = 0;
        int j = 0;
        for (int i = 0; i < N; ++i) {
            sum += inc[i];
            inc[i] = 1;
            int32_t c = cum[i + 1] + ((sum - int32_t(cum[i + 1])) >> 1);
            cum[i + 1] = uint16_t(c);
            int upto = (c + (1 << shift) - 1) >> shift;
            if (upto > L)
                upto = L;
            for (; j < upto; ++j)
                lookup[j] = E(i);
        }
    }
};

// Token state kept in locals with the coder over a run of tokens, the output bounds too: a byte
// written to the output might otherwise be any field of the decoder, reloaded after each write.
struct Tokens {
    uint8_t* Cursor;
    uint8_t* Start;
    uint8_t* End;
    uint32_t LastOffset;
    uint32_t Order;
    // The models by output position: one load gives the address every field is reached from,
    // where indexing the decoder's arrays costs a multiplication per field.
    tsnPackedModel300* Literal[4];
    tsnPackedModel40* Offset[4];
};

// One token of a compressed block; false on a damaged stream.
inline bool fastToken(tsnPackedSectionDecoder* d, Fast& f, Tokens& k)
{
    uint8_t* const cursor = k.Cursor;
    const uint32_t at = uint32_t(cursor - k.Start) & 3;
    uint32_t u = f.symbol(*k.Literal[at]);
    if (u < 256) {
        *cursor = uint8_t(cursor[-int64_t(k.LastOffset)] + u);
        k.Cursor = cursor + 1;
        return true;
    }
    uint32_t length;
    if (u <= 287) {
        length = u - 254;
    } else {
        uint32_t bits = u - 287;
        length = (1u << bits) + f.raw(bits) + 32;
    }
    uint32_t h = f.symbol(*k.Offset[at]);
    uint32_t offset;
    uint32_t order = k.Order;
    if (h <= 7) {
        uint32_t slot = (order >> (3 * h)) & 7;
        offset = d->Recent[slot];
        uint32_t below = order & ((1u << (3 * h)) - 1);
        uint32_t above = order & ~((1u << (3 * (h + 1))) - 1);
        k.Order = above | (below << 3) | slot;
    } else {
        uint32_t i = f.symbol(d->OffsetBits);
        uint32_t v;
        if (i <= 15) {
            v = f.raw(i);
        } else {
            uint32_t p = f.raw(i - 16);
            v = (p << 16) | f.word();
        }
        offset = 32 * ((1u << i) + v) + h - 39;
        uint32_t s6 = (order >> 18) & 7, s7 = (order >> 21) & 7;
        d->Recent[s7] = d->Recent[s6];
        d->Recent[s6] = offset;
    }
    uint64_t written = uint64_t(cursor - k.Start);
    uint64_t room = uint64_t(k.End - cursor);
    // offset - 1 >= written: also an offset of 0, which wraps.
    if (uint64_t(offset) - 1 >= written || room < ((uint64_t(length) + 7) & ~uint64_t(7)))
        return false;
    uint8_t* to = cursor;
    const uint8_t* from = to - offset;
    if (offset >= 16 && room >= 16) {
        // Most matches are short: one 16-byte piece with a single predictable test, whatever
        // the length; bytes written past the match lie in the output and are written again later.
        std::memcpy(to, from, 16);
        for (uint32_t n = 16; n < length; n += 16) {
            if (room - n < 16) {
                for (; n < length; n += 8)
                    std::memcpy(to + n, from + n, 8);
                break;
            }
            std::memcpy(to + n, from + n, 16);
        }
    } else if (offset >= 8) {
        // The room check leaves the length rounded up to 8 writable; 8-byte pieces never overlap
        // their own source at this distance.
        for (uint32_t n = 0; n < length; n += 8)
            std::memcpy(to + n, from + n, 8);
    } else if (offset == 1) {
        std::memset(to, from[0], length);
    } else {
        for (uint32_t n = 0; n < length; ++n)  // the source overlaps the bytes being written
            to[n] = from[n];
    }
    k.Cursor = to + length;
    k.LastOffset = offset;
    return true;
}

// The block loop over one buffer; work stops 16 bytes before its end so that no token or header
// (at most 12 bytes) reads past it. Returns the bytes consumed.
uint32_t run(tsnPackedSectionDecoder* d, const uint8_t* data, uint32_t size)
{
    Input in{data, size, 0};
    uint32_t limit = size > 16 ? size - 16 : 0;
    for (;;) {
        switch (d->State) {
        case kMagic:
            if (in.Pos > limit)
                return in.Pos;
            if (in.word() != 0x75B1) {
                d->State = kError;
                return in.Pos;
            }
            if (d->OutputEnd == d->OutputStart) {
                d->State = kDone;
                return in.Pos;
            }
            setBlockEnd(d);
            d->State = kBlockHeader;
            break;
        case kBlockHeader: {
            if (in.Pos > limit)
                return in.Pos;
            uint32_t at = in.Pos;
            if (in.word() != 0) {
                in.Pos = at;
                d->State = kCompressedStart;
            } else {
                d->State = kStoredEven;
            }
            break;
        }
        case kStoredEven:
        case kStoredOdd: {
            uint32_t want = uint32_t(d->BlockEnd - d->Cursor);
            uint32_t have = in.Pos < limit ? limit - in.Pos : 0;
            uint32_t n = want < have ? want : have;
            std::memcpy(d->Cursor, data + in.Pos, n);
            d->Cursor += n;
            in.Pos += n;
            if (n & 1)
                d->State = d->State == kStoredEven ? kStoredOdd : kStoredEven;
            if (d->Cursor < d->BlockEnd)
                return in.Pos;
            if (d->State == kStoredOdd)
                in.Pos++;  // pad byte
            d->State = kBlockFinished;
            break;
        }
        case kCompressedStart:
            if (in.Pos > limit)
                return in.Pos;
            readHeader(d, in);
            d->State = kCompressed;
            break;
        case kCompressed: {
            Fast f{d->Current, d->Other, data + in.Pos};
            Tokens k{d->Cursor,
                     d->OutputStart,
                     d->OutputEnd,
                     d->LastOffset,
                     d->Order,
                     {&d->Literal[0], &d->Literal[1], &d->Literal[2], &d->Literal[3]},
                     {&d->Offset[0], &d->Offset[1], &d->Offset[2], &d->Offset[3]}};
            uint8_t* const end = d->BlockEnd;
            // The last place a token may start; none when the buffer is shorter than the margin.
            const uint8_t* const last = data + limit;
            bool ok = true;
            if (size >= 16) {
                while (k.Cursor < end && f.At <= last && (ok = fastToken(d, f, k)))
                    ;
            }
            d->Current = f.Current;
            d->Other = f.Other;
            d->Cursor = k.Cursor;
            d->LastOffset = k.LastOffset;
            d->Order = k.Order;
            uint8_t* const cursor = k.Cursor;
            in.Pos = uint32_t(f.At - data);
            if (!ok) {
                d->State = kError;
                return in.Pos;
            }
            if (cursor < end)
                return in.Pos;
            d->State = kBlockFinished;
            break;
        }
        case kBlockFinished:
            if (d->Current != 65536 || d->Other != 65536) {
                d->State = kError;
                return in.Pos;
            }
            if (d->Cursor >= d->OutputEnd) {
                d->State = kDone;
                return in.Pos;
            }
            setBlockEnd(d);
            d->State = kBlockHeader;
            break;
        default:
            return in.Pos;
        }
    }
}

// Runs the loop on the chunk [data, data + size) when it is long enough; what it leaves goes to
// the staging buffer.
bool runDirect(tsnPackedSectionDecoder* d, const uint8_t* data, uint32_t size)
{
    uint32_t used = 0;
    if (size > 15) {
        used = run(d, data, size);
        d->Consumed += used;
        d->LastLeft = size - used;
        if (d->State == kError)
            return false;
        if (d->State == kDone)
            return true;  // a stream that ends inside the chunk leaves the rest alone
        if (size - used > 16) {
            d->State = kError;
            return false;
        }
    }
    if (size > used)
        std::memcpy(d->Staging, data + used, size - used);
    d->Staged = size - used;
    return true;
}

} // namespace

namespace {

// Every stream starts with the same models: built once, copied at each init.
struct StartModels {
    tsnPackedModel300 Literal;
    tsnPackedModel40 Offset;
    tsnPackedModel21 OffsetBits;
    StartModels()
    {
        initModel<300, 512>(Literal.Cum, Literal.Inc, Literal.Lookup, Literal.Countdown);
        initModel<40, 1024>(Offset.Cum, Offset.Inc, Offset.Lookup, Offset.Countdown);
        initModel<21, 1024>(OffsetBits.Cum, OffsetBits.Inc, OffsetBits.Lookup, OffsetBits.Countdown);
    }
};

const StartModels& startModels()
{
    static const StartModels models;
    return models;
}

} // namespace

void tsnPackedSectionInit(tsnPackedSectionDecoder* d, void* output, uint32_t outputSize)
{
    // The models are overwritten whole below; only the fields in front of them are cleared.
    std::memset(d, 0, offsetof(tsnPackedSectionDecoder, Literal));
    d->OutputStart = static_cast<uint8_t*>(output);
    d->Cursor = d->OutputStart;
    d->OutputEnd = d->OutputStart + outputSize;
    d->BlockEnd = d->OutputStart;
    for (auto& r : d->Recent)
        r = 1;
    d->Order = 0;
    for (uint32_t j = 0; j < 8; ++j)
        d->Order |= j << (3 * j);
    d->LastOffset = 1;
    d->State = kMagic;
    d->Current = d->Other = 65536;
    const StartModels& start = startModels();
    for (auto& m : d->Literal)
        m = start.Literal;
    for (auto& m : d->Offset)
        m = start.Offset;
    d->OffsetBits = start.OffsetBits;
}

bool tsnPackedSectionFeed(tsnPackedSectionDecoder* d, const uint8_t* chunk, uint32_t size)
{
    if (d->State == kError)
        return false;
    if (d->State == kDone || size == 0)
        return true;
    if (d->Staged == 0)
        return runDirect(d, chunk, size);
    uint32_t take = 32 - d->Staged < size ? 32 - d->Staged : size;
    std::memcpy(d->Staging + d->Staged, chunk, take);
    d->Staged += take;
    if (d->Staged < 16)
        return true;
    uint32_t used = run(d, d->Staging, d->Staged);
    d->Consumed += used;
    uint32_t left = d->Staged - used;
    d->LastLeft = left;
    if (d->State == kError)
        return false;
    if (d->State == kDone) {
        d->Staged = 0;
        return true;
    }
    if (take < size) {
        if (left > take) {  // staged bytes of an earlier chunk are still unread
            d->State = kError;
            return false;
        }
        d->Staged = 0;
        return runDirect(d, chunk + (take - left), size - (take - left));
    }
    std::memmove(d->Staging, d->Staging + used, left);
    d->Staged = left;
    return true;
}

int32_t tsnPackedSectionFinish(tsnPackedSectionDecoder* d)
{
    if (d->State == kDone)
        return 0;
    if (d->State == kError)
        return -1;
    static const uint8_t zeros[16] = {};
    tsnPackedSectionFeed(d, zeros, 16);
    if (d->State == kDone && d->LastLeft > 15)
        return 0;
    d->State = kError;
    return -1;
}

int32_t tsnPackedSectionDecodeCounted(void* output, uint32_t outputSize, const uint8_t* input, uint32_t inputSize,
                                      uint32_t* consumed)
{
    tsnPackedSectionDecoder d;
    tsnPackedSectionInit(&d, output, outputSize);
    tsnPackedSectionFeed(&d, input, inputSize);
    int32_t r = tsnPackedSectionFinish(&d);
    if (consumed)
        *consumed = r == 0 ? uint32_t(d.Consumed) : 0;
    return r;
}

bool tsnDecodeSectionType3(uint32_t inputSize, const uint8_t* input, uint32_t first16Bit, uint32_t first8Bit,
                           uint32_t outputSize, void* output)
{
    if (first16Bit > first8Bit || first8Bit > outputSize)
        return false;
    const uint32_t ends[3] = {first16Bit, first8Bit, outputSize};
    uint32_t from = 0, used = 0;
    for (uint32_t end : ends) {
        uint32_t consumed = 0;
        if (tsnPackedSectionDecodeCounted(static_cast<uint8_t*>(output) + from, end - from, input + used,
                                          inputSize - used, &consumed) != 0)
            return false;
        used += consumed;
        from = end;
    }
    return true;
}

tsnPackedSectionDecoder* tsnType4StreamInit(void* memory, void* section, uint32_t size)
{
    auto at = (reinterpret_cast<uintptr_t>(memory) + 63) & ~uintptr_t(63);
    auto* d = reinterpret_cast<tsnPackedSectionDecoder*>(at);
    tsnPackedSectionInit(d, section, size);
    return d;
}

bool tsnType4StreamFeed(tsnPackedSectionDecoder* d, const uint8_t* chunk, uint32_t size)
{
    return tsnPackedSectionFeed(d, chunk, size);
}

bool tsnType4StreamFinish(tsnPackedSectionDecoder* d)
{
    return tsnPackedSectionFinish(d) == 0;
}
