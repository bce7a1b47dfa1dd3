#pragma once
// Fast forms of the entropy decoders and their models for the section codecs of types 1 and 2.
// They decode exactly as the plain forms of tsn_codec.h (same values, same model states, same
// failures); what differs is how: registers in one record the compiler keeps in locals, bits and
// bytes taken several at a time, and symbols found in tables of running sums compared eight at a
// time (bucket models) or through a lookup rebuilt with the cumulative table (escape models)
// instead of linear scans and halving.
#include "skeletal/tsn_codec.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tsnfast {

inline uint32_t load32(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

__attribute__((always_inline)) inline uint32_t reverseBits32(uint32_t x)
{
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    return __builtin_bswap32(x);
}

// floor(2^64 / t) + 1 (t >= 2): for x below 2^46 and t below 2^18 the high word of x times it is
// exactly floor(x / t), as the error x (m - 2^64 / t) / 2^64 < 2^-18 stays below the 1 / t a
// quotient's fraction is away from the next integer.
constexpr uint32_t kReciprocals = 0x4010;
struct Reciprocals {
    uint64_t Of[kReciprocals];
    constexpr Reciprocals() : Of()
    {
        for (uint32_t t = 2; t < kReciprocals; ++t)
            Of[t] = ~uint64_t(0) / t + 1;
    }
};
inline constexpr Reciprocals kReciprocalTable{};  // made at compile time: no guard on every use
inline const Reciprocals& reciprocals()
{
    return kReciprocalTable;
}
inline uint64_t mulHigh(uint64_t a, uint64_t b)
{
    return uint64_t((unsigned __int128)a * b >> 64);
}

// ---------------------------------------------------------------------------------------------
// Bit arithmetic decoder (type 1). The stream's bits sit in a 64-bit buffer with the next bit at
// the top, kept at 32 bits or more by a refill after every renormalisation that needs no branch
// while whole words remain. Renormalisation counts the equal top bits of low and high and the
// straddling bits after them, and shifts by their sum at once. The value is kept as its distance
// above low (modulo 2^31), what a target needs first.
struct Arith {
    uint32_t Low;
    uint32_t High;
    uint32_t Offset;  // value - low modulo 2^31
    uint32_t Avail;  // bits in Buffer
    uint64_t Buffer;
    const uint8_t* Data;
    uint64_t Size;
    uint64_t Next;       // byte position of the next word
    uint64_t Available;  // bits the stream holds (a trailing partial word counts whole)
    bool Reversed;
    bool Broken;  // a damaged state met

    // Every word loaded went into the buffer, so the bits taken are those loaded less those left.
    uint64_t consumed() const { return Next * 8 - Avail; }
    uint32_t value() const { return (Low + Offset) & 0x7FFFFFFFu; }
    bool failed() const { return Broken || consumed() > Available; }

    struct Fill {
        uint64_t Buffer;
        uint64_t Next;
        uint32_t Avail;
    };
    // By value, so that the decoder's fields need not live in memory around the call.
    static __attribute__((noinline)) Fill slowFill(const uint8_t* data, uint64_t size, bool reversed, Fill f)
    {
        while (f.Avail < 32) {
            uint64_t at = f.Next;
            f.Next += 4;
            uint32_t w = 0;
            if (at + 4 <= size) {
                w = load32(data + at);
                w = reversed ? __builtin_bswap32(w) : w;
            } else {  // a trailing partial word is never reversed; past the end reads zeros
                for (uint64_t i = at; i < size; ++i)
                    w |= uint32_t(data[i]) << (8 * (i - at));
            }
            f.Buffer |= uint64_t(reverseBits32(w)) << (32 - f.Avail);
            f.Avail += 32;
        }
        return f;
    }
    __attribute__((always_inline)) void slowRefill()
    {
        Fill f = slowFill(Data, Size, Reversed, Fill{Buffer, Next, Avail});
        Buffer = f.Buffer;
        Next = f.Next;
        Avail = f.Avail;
    }
    // Brings the buffer to 32 bits or more.
    __attribute__((always_inline)) void refill()
    {
        uint64_t at = Next;
        if (__builtin_expect(at + 4 <= Size, 1)) {
            uint32_t w = load32(Data + at);
            w = reverseBits32(Reversed ? __builtin_bswap32(w) : w);
            // Masks rather than a condition, which the compiler would turn into a branch that
            // goes either way about once in every few symbols.
            uint64_t due = 0 - uint64_t(Avail < 32);
            Buffer |= (uint64_t(w) << ((32 - Avail) & 63)) & due;
            Next = at + (4 & due);
            Avail += 32 & uint32_t(due);
            return;
        }
        slowRefill();
    }
    // n in 0..32, with at least n bits in the buffer.
    __attribute__((always_inline)) uint32_t take(uint32_t n)
    {
        uint32_t v = uint32_t((Buffer >> 1) >> (63 - n));
        Buffer <<= n;
        Avail -= n;
        return v;
    }

    void start(const uint8_t* data, uint64_t size, bool reversed)
    {
        Data = data;
        Size = size;
        Next = 0;
        Reversed = reversed;
        Broken = false;
        Available = (size + 3) / 4 * 32;
        Buffer = 0;
        Avail = 0;
        slowRefill();
        Offset = take(31);
        slowRefill();
        Low = 0;
        High = 0x7FFFFFFF;
    }

    // n equal top bits shift out as single steps would; then k straddling steps (low 01..., high
    // 10...), each x -> 2 (x - 2^29) modulo 2^31 (plus one for high, plus a bit for the value), so
    // together they add 2^30 to x << k. Both at once: x << (n + k), plus 2^30 when k > 0. After a
    // remove the width is at least that of a symbol over a total below 2^22 out of more than 2^29,
    // so n + k stays below 32; the buffer holds 32 bits or more.
    __attribute__((always_inline)) void renormalise()
    {
        constexpr uint32_t M = 0x7FFFFFFFu;
        uint32_t lo = Low, hi = High, v = Offset;
        uint32_t n = uint32_t(__builtin_clz(((lo ^ hi) << 1) | 1));  // 31 when low equals high
        uint32_t straddle = uint32_t(uint64_t(lo & ~hi) << (n + 2));  // its lowest n + 2 bits are 0
        uint32_t k = uint32_t(__builtin_clz(~straddle));
        uint32_t s = n + k;
        uint32_t carry = uint32_t(k != 0) << 30;
        uint64_t ones = (uint64_t(1) << s) - 1;
        uint32_t bits;
        if (__builtin_expect(s <= 32, 1)) {
            bits = take(s);
        } else {  // never met (see above); only the last 32 bits stay in the value
            take(s - 32);
            slowRefill();
            bits = take(32);
        }
        lo = (uint32_t(uint64_t(lo) << s) + carry) & M;
        hi = (uint32_t((uint64_t(hi) << s) | ones) + carry) & M;
        v = uint32_t((uint64_t(v) << s) | bits) & M;  // value and low gain the same carry
        Low = lo;
        High = hi;
        Offset = v;
        refill();
    }

    // A value inside [low, high] gives a target below the total: (value - low + 1) total - 1 is
    // below width x total. The value lies outside exactly when its offset (value - low modulo
    // 2^31) exceeds high - low: below low, the offset is 2^31 + value - low, above high - low as
    // high is below 2^31.
    __attribute__((always_inline)) uint32_t freq(uint32_t total)
    {
        if (__builtin_expect(total == 0 || Offset > High - Low, 0)) {
            Broken = true;
            return 0;
        }
        uint64_t width = uint64_t(High) - Low + 1;
        return uint32_t((uint64_t(Offset) * total + (total - 1)) / width);
    }
    // Everything here is inline: a call taking the decoder would keep its fields in memory.
    __attribute__((always_inline)) void remove(uint32_t cumLow, uint32_t frequency, uint32_t total)
    {
        if (__builtin_expect(total == 0 || frequency == 0 || uint64_t(cumLow) + frequency > total, 0)) {
            Broken = true;
            return;
        }
        uint64_t width = uint64_t(High) - Low + 1;
        uint32_t lo = Low, rise = uint32_t((uint64_t(cumLow) * width) / total);
        High = uint32_t(lo - 1 + (uint64_t(cumLow + frequency) * width) / total);
        Low = lo + rise;
        Offset = (Offset - rise) & 0x7FFFFFFFu;
        renormalise();
    }
    // remove() for a model total below kReciprocals, with its reciprocal.
    __attribute__((always_inline)) void removeModel(uint32_t cumLow, uint32_t frequency, uint32_t total, uint64_t reciprocal)
    {
        if (__builtin_expect(total < 2 || frequency == 0 || uint64_t(cumLow) + frequency > total, 0)) {
            remove(cumLow, frequency, total);
            return;
        }
        // mulHigh(c width, reciprocal) as c times the 128-bit width x reciprocal, which does not
        // wait for c: the high word of c x (high 2^64 + low) is c high + the high word of c low.
        uint64_t width = uint64_t(High) - Low + 1;
        unsigned __int128 scale = (unsigned __int128)width * reciprocal;
        uint64_t scaleHigh = uint64_t(scale >> 64), scaleLow = uint64_t(scale);
        uint32_t lo = Low;
        uint64_t upper = cumLow + frequency;
        uint32_t rise = uint32_t(cumLow * scaleHigh + mulHigh(cumLow, scaleLow));
        High = uint32_t(lo - 1 + upper * scaleHigh + mulHigh(upper, scaleLow));
        Low = lo + rise;
        Offset = (Offset - rise) & 0x7FFFFFFFu;
        renormalise();
    }
    __attribute__((always_inline)) uint32_t uniform(uint32_t n)
    {
        if (__builtin_expect(n - 1 >= kReciprocals - 2, 0)) {  // 0, 1 and beyond the table
            if (n == 0) {
                Broken = true;
                return 0;
            }
            uint32_t v = freq(n);
            remove(v, 1, n);
            return v;
        }
        uint32_t v = freq(n);
        removeModel(v, 1, n, reciprocals().Of[n]);
        return v;
    }
};

// The halving walk both kinds of model share: slots 1..top with a count below 2 give way to the
// top slot, the rest halve. Returns the first slot of the largest halved count (0 if none).
inline uint32_t halveSlots(uint16_t* c, uint16_t* symbols, uint32_t& top)
{
    uint32_t largest = 0, largestCount = 0;
    for (uint32_t i = 1; i <= top; ++i) {
        while (c[i] < 2) {
            if (i >= top) {
                c[i] = 0;
                top--;
                return largest;
            }
            c[i] = c[top];
            symbols[i] = symbols[top];
            c[top] = 0;
            top--;
        }
        c[i] = uint16_t(c[i] / 2);
        if (c[i] > largestCount) {
            largestCount = c[i];
            largest = i;
        }
    }
    return largest;
}

// The count walk of a rescale, on counts and symbols alone (as tsnBucketModelDecode's); returns
// the new top. The caller rebuilds its sums.
inline uint32_t rescaleSlots(uint16_t* c, uint16_t* symbols, uint32_t top, uint32_t escapeLimit)
{
    uint32_t shift, bucketed;
    tsnBucketModelLayout(top + 1, &shift, &bucketed);
    c[0] = uint16_t(c[0] / 2);
    uint32_t largest = halveSlots(c, symbols, top);
    if (largest != 0) {
        uint32_t e = top >= bucketed ? bucketed : (top >> shift) << shift;
        if (e == 0)
            e = 1;
        if (e != largest) {
            uint16_t t = c[largest];
            c[largest] = c[e];
            c[e] = t;
            t = symbols[largest];
            symbols[largest] = symbols[e];
            symbols[e] = t;
        }
    }
    if (top != escapeLimit && c[0] == 0)
        c[0] = 2;
    return top;
}

#if defined(__SSE2__)
inline __m128i load8(const uint16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// Adds d to the entries of a table of running sums (groups of eight) above entry `after`, from
// after's group on: a new slot or the escape's removal.
inline void addAbove(uint16_t* table, uint32_t groups, uint32_t after, int32_t d)
{
#if defined(__SSE2__)
    __m128i at = _mm_set1_epi16(int16_t(after));
    __m128i step = _mm_set1_epi16(int16_t(d));
    uint32_t first = after / 8;
    __m128i index = _mm_add_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(int16_t(8 * first)));
    for (uint32_t g = first; g < groups; ++g) {
        auto* p = reinterpret_cast<__m128i*>(table + 8 * g);
        _mm_storeu_si128(p, _mm_add_epi16(_mm_loadu_si128(p), _mm_and_si128(_mm_cmpgt_epi16(index, at), step)));
        index = _mm_add_epi16(index, _mm_set1_epi16(8));
    }
#else
    for (uint32_t s = after + 1; s < 8 * groups; ++s)
        table[s] = uint16_t(table[s] + d);
#endif
}

// Tables of running sums in groups of eight entries. kGroups: a group count known when compiled
// (the loop is unrolled), or 0 to take `groups`.

// The number of entries above 0 at most the target (sums below 2^15: signed compares serve).
template <uint32_t kGroups = 0>
__attribute__((always_inline)) inline uint32_t countAtMost(const uint16_t* table, uint32_t groups, uint32_t target)
{
    static_assert(kGroups % 2 == 0, "unrolled in pairs");
    if (kGroups)
        groups = kGroups;
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi16(int16_t(target));
    __m128i above = _mm_setzero_si128(), above1 = above;  // minus the number above, per lane
    if (kGroups) {
#pragma GCC unroll 8
        for (uint32_t g = 0; g < kGroups; g += 2) {
            above = _mm_add_epi16(above, _mm_cmpgt_epi16(load8(table + 8 * g), t));
            above1 = _mm_add_epi16(above1, _mm_cmpgt_epi16(load8(table + 8 * g + 8), t));
        }
        above = _mm_add_epi16(above, above1);
    } else {
        for (uint32_t g = 0; g < groups; ++g)
            above = _mm_add_epi16(above, _mm_cmpgt_epi16(load8(table + 8 * g), t));
    }
    __m128i n = _mm_sad_epu8(_mm_sub_epi16(_mm_setzero_si128(), above), _mm_setzero_si128());
    n = _mm_add_epi64(n, _mm_unpackhi_epi64(n, n));
    return 8 * groups - 1 - uint32_t(_mm_cvtsi128_si32(n));
#else
    uint32_t n = 0;
    for (uint32_t s = 1; s < 8 * groups; ++s)
        n += table[s] <= target;
    return n;
#endif
}

// Adds one to every entry above `after`.
template <uint32_t kGroups = 0>
__attribute__((always_inline)) inline void raiseAbove(uint16_t* table, uint32_t groups, uint32_t after)
{
    if (kGroups)
        groups = kGroups;
#if defined(__SSE2__)
    const __m128i at = _mm_set1_epi16(int16_t(after));
    __m128i index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    auto raise = [&](uint32_t g) {
        auto* p = reinterpret_cast<__m128i*>(table + 8 * g);
        _mm_storeu_si128(p, _mm_sub_epi16(_mm_loadu_si128(p), _mm_cmpgt_epi16(index, at)));
        index = _mm_add_epi16(index, _mm_set1_epi16(8));
    };
    if (kGroups) {
#pragma GCC unroll 8
        for (uint32_t g = 0; g < kGroups; ++g)
            raise(g);
    } else {
        for (uint32_t g = 0; g < groups; ++g)
            raise(g);
    }
#else
    for (uint32_t s = after + 1; s < 8 * groups; ++s)
        table[s]++;
#endif
}

// ---------------------------------------------------------------------------------------------
// Bucket model (type 1) over a table of running sums, searched and counted eight slots at a time
// up to the group holding the model's top (most length models hold a dozen symbols or so).
template <uint32_t kGroups>
struct TableBucket {
    static constexpr uint32_t kSlots = 8 * kGroups;
    static constexpr uint32_t kCapacity = kSlots - 1;
    uint16_t* Counts;   // kSlots
    uint16_t* Symbols;  // kSlots
    uint16_t* Below;    // kSlots: the counts of the slots under each; the total above Top
    uint32_t Total;
    uint32_t Top;
    uint32_t Groups;  // groups of Below kept: those up to Top's
    uint32_t EscapeLimit;
    uint32_t Capacity;

    static uint64_t bytes(uint32_t) { return 3 * kSlots * 2; }
    bool init(void* memory, uint32_t capacity, uint32_t escapeLimit)
    {
        if (escapeLimit == 0 || escapeLimit > capacity || capacity > kCapacity)
            return false;
        auto* words = static_cast<uint16_t*>(memory);
        Counts = words;
        Symbols = words + kSlots;
        Below = words + 2 * kSlots;
        Capacity = capacity;
        EscapeLimit = escapeLimit;
        Top = 0;
        Groups = 1;
        Counts[0] = 3;
        Total = 3;
        Below[0] = 0;
        for (uint32_t s = 1; s < 8 * Groups; ++s)
            Below[s] = 3;
        return true;
    }
    // Rare (escapes only): one slot's count changes by d.
    void add(uint32_t slot, int32_t d)
    {
        Counts[slot] = uint16_t(Counts[slot] + d);
        Total = uint32_t(int32_t(Total) + d);
        addAbove(Below, Groups, slot, d);
    }
    __attribute__((noinline)) void rescale()
    {
        Top = rescaleSlots(Counts, Symbols, Top, EscapeLimit);
        Groups = Top / 8 + 1;
        uint32_t total = 0;
        for (uint32_t s = 0; s <= Top; ++s) {
            Below[s] = uint16_t(total);
            total += Counts[s];
        }
        for (uint32_t s = Top + 1; s < 8 * Groups; ++s)
            Below[s] = uint16_t(total);
        Total = total;
    }
    // The slot holding the target: the number of slots above 0 whose running sum is at most the
    // target. Sums stay below 2^15 (a decode rescales from 2^14), so signed compares serve.
    __attribute__((always_inline)) uint32_t find(uint32_t target) const { return countAtMost(Below, Groups, target); }
    // One more for the slot: every running sum above it rises by one.
    __attribute__((always_inline)) void count(uint32_t slot)
    {
        Counts[slot]++;
        Total++;
        raiseAbove(Below, Groups, slot);
    }
    // As tsnBucketModelDecode.
    __attribute__((always_inline)) int32_t decode(Arith& d)
    {
        if (__builtin_expect(Total >= 0x4000, 0))
            rescale();
        uint32_t total = Total;
        uint64_t reciprocal = reciprocals().Of[total];
        uint32_t target = d.freq(total);
        if (__builtin_expect(d.failed(), 0))
            return 0;
        uint32_t slot = find(target);
        if (__builtin_expect(slot > Top || Counts[slot] == 0, 0)) {  // never with a sound table
            d.Broken = true;
            return 0;
        }
        d.removeModel(Below[slot], Counts[slot], total, reciprocal);
        count(slot);
        if (__builtin_expect(slot > 0, 1))
            return Symbols[slot];
        int32_t made = escaped();
        d.Broken |= made == 0;
        return made;
    }
    // The new slot as a negative number, or 0 when the model is full (a damaged stream). Takes no
    // decoder, which would then have to live in memory.
    __attribute__((noinline)) int32_t escaped()
    {
        if (Top >= EscapeLimit || Top >= Capacity)
            return 0;
        Top++;
        if (Top >= 8 * Groups) {  // a new group, above Top throughout
            for (uint32_t s = 8 * Groups; s < 8 * Groups + 8; ++s)
                Below[s] = uint16_t(Total);
            Groups++;
        }
        Counts[Top] = 0;
        add(Top, 2);
        if (Top == EscapeLimit)
            add(0, -int32_t(Counts[0]));
        return -int32_t(Top);
    }
};
// Lengths (65 slots) and low offsets; literals (256).
using SmallBucket = TableBucket<9>;
using LiteralBucket = TableBucket<33>;

// ---------------------------------------------------------------------------------------------
// Bucket model (type 1) for large alphabets (high offsets, up to 65535 slots): running sums in two
// levels, blocks of 64 slots and the slots within each block, both searched eight at a time. Two
// short searches where a tree walk takes one step per doubling of the alphabet.
struct BlockBucket {
    static constexpr uint32_t kBlock = 64;
    uint16_t* Counts;      // Capacity + 1
    uint16_t* Symbols;     // Capacity + 1
    uint16_t* Within;      // whole blocks: the counts of the slots under each in its block
    uint16_t* BlockBelow;  // whole groups of blocks: the counts of the blocks under each; the total above Top's
    uint32_t Total;
    uint32_t Top;
    uint32_t Groups;  // groups of eight blocks kept, up to Top's block
    uint32_t EscapeLimit;
    uint32_t Capacity;

    static uint32_t blocksFor(uint32_t capacity) { return capacity / kBlock + 1; }
    static uint32_t groupsFor(uint32_t capacity) { return blocksFor(capacity) / 8 + 1; }
    static uint64_t bytes(uint32_t capacity)
    {
        return (uint64_t(capacity) + 1) * 4 + uint64_t(blocksFor(capacity)) * kBlock * 2 +
               uint64_t(groupsFor(capacity)) * 16;
    }
    bool init(void* memory, uint32_t capacity, uint32_t escapeLimit)
    {
        if (escapeLimit == 0 || escapeLimit > capacity || escapeLimit > 0xFFFF)
            return false;
        auto* words = static_cast<uint16_t*>(memory);
        Counts = words;
        Symbols = words + capacity + 1;
        Within = words + 2 * (capacity + 1);
        BlockBelow = Within + blocksFor(capacity) * kBlock;
        Capacity = capacity;
        EscapeLimit = escapeLimit;
        Top = 0;
        Groups = 1;
        Counts[0] = 3;
        Total = 3;
        Within[0] = 0;
        for (uint32_t s = 1; s < kBlock; ++s)
            Within[s] = 3;
        BlockBelow[0] = 0;
        for (uint32_t b = 1; b < 8; ++b)
            BlockBelow[b] = 3;
        return true;
    }
    // Rare (escapes only): one slot's count changes by d.
    void add(uint32_t slot, int32_t d)
    {
        Counts[slot] = uint16_t(Counts[slot] + d);
        Total = uint32_t(int32_t(Total) + d);
        uint32_t block = slot / kBlock;
        addAbove(Within + block * kBlock, kBlock / 8, slot % kBlock, d);
        addAbove(BlockBelow, Groups, block, d);
    }
    void build()
    {
        Groups = Top / kBlock / 8 + 1;
        uint32_t total = 0, last = Top / kBlock;
        for (uint32_t b = 0; b <= last; ++b) {
            BlockBelow[b] = uint16_t(total);
            uint32_t within = 0;
            for (uint32_t s = b * kBlock; s < (b + 1) * kBlock; ++s) {
                Within[s] = uint16_t(within);
                within += s <= Top ? Counts[s] : 0;
            }
            total += within;
        }
        for (uint32_t b = last + 1; b < 8 * Groups; ++b)
            BlockBelow[b] = uint16_t(total);
        Total = total;
    }
    __attribute__((noinline)) void rescale()
    {
        Top = rescaleSlots(Counts, Symbols, Top, EscapeLimit);
        build();
    }
    // As tsnBucketModelDecode.
    __attribute__((always_inline)) int32_t decode(Arith& d)
    {
        if (__builtin_expect(Total >= 0x4000, 0))
            rescale();
        uint32_t total = Total;
        uint64_t reciprocal = reciprocals().Of[total];
        uint32_t target = d.freq(total);
        if (__builtin_expect(d.failed(), 0))
            return 0;
        // The escape first: large alphabets escape on nearly every other decode.
        uint32_t slot = 0, cumLow = 0;
        if (target >= Counts[0]) {
            uint32_t block = countAtMost(BlockBelow, Groups, target);
            uint32_t below = BlockBelow[block];
            const uint16_t* within = Within + block * kBlock;
            uint32_t at = countAtMost<kBlock / 8>(within, 0, target - below);
            slot = block * kBlock + at;
            cumLow = below + within[at];
        }
        if (__builtin_expect(slot > Top || Counts[slot] == 0, 0)) {  // never with sound tables
            d.Broken = true;
            return 0;
        }
        d.removeModel(cumLow, Counts[slot], total, reciprocal);
        Counts[slot]++;
        Total++;
        uint32_t block = slot / kBlock;
        raiseAbove<kBlock / 8>(Within + block * kBlock, 0, slot % kBlock);
        raiseAbove(BlockBelow, Groups, block);
        if (__builtin_expect(slot > 0, 1))
            return Symbols[slot];
        int32_t made = escaped();
        d.Broken |= made == 0;
        return made;
    }
    // As TableBucket::escaped.
    __attribute__((noinline)) int32_t escaped()
    {
        if (Top >= EscapeLimit || Top >= Capacity)
            return 0;
        Top++;
        if (Top % kBlock == 0) {  // a new block, empty so far
            for (uint32_t s = Top; s < Top + kBlock; ++s)
                Within[s] = 0;
            uint32_t block = Top / kBlock;
            if (block >= 8 * Groups) {  // and a new group of blocks, above Top's throughout
                for (uint32_t b = 8 * Groups; b < 8 * Groups + 8; ++b)
                    BlockBelow[b] = uint16_t(Total);
                Groups++;
            }
        }
        Counts[Top] = 0;
        add(Top, 2);
        if (Top == EscapeLimit)
            add(0, -int32_t(Counts[0]));
        return -int32_t(Top);
    }
};

// x <= y ? a : b and x >= y ? a : b (unsigned) as conditional moves: where the outcome is close to
// a coin toss, a branch costs more in mispredictions than it saves in waiting.
inline uint32_t pickIfAtMost(uint32_t x, uint32_t y, uint32_t a, uint32_t b)
{
#if defined(__x86_64__)
    asm("cmp %2, %1\n\tcmovbe %3, %0" : "+r"(b) : "r"(x), "ri"(y), "rm"(a) : "cc");
    return b;
#else
    return x <= y ? a : b;
#endif
}
inline uint32_t pickIfAtLeast(uint32_t x, uint32_t y, uint32_t a, uint32_t b)
{
#if defined(__x86_64__)
    asm("cmp %2, %1\n\tcmovae %3, %0" : "+r"(b) : "r"(x), "ri"(y), "rm"(a) : "cc");
    return b;
#else
    return x >= y ? a : b;
#endif
}

// ---------------------------------------------------------------------------------------------
// Range decoder (type 2). Byte i enters shifted by one bit, its top seven bits behind the lowest
// bit of byte i - 1, so the carried bit is read back from the stream instead of kept.
struct Range {
    uint32_t Low;
    uint32_t Range_;
    uint32_t Unit;
    const uint8_t* Data;
    uint64_t Size;
    uint64_t Limit;
    uint64_t Next;
    bool Failed;

    __attribute__((always_inline)) uint32_t slowByte()
    {
        uint64_t at = Next++;
        if (at >= Limit)
            Failed = true;
        uint32_t previous = at - 1 < Size && at - 1 < Limit ? Data[at - 1] : 0;
        uint32_t current = at < Size && at < Limit ? Data[at] : 0;
        return ((previous << 8 | current) >> 1) & 0xFF;
    }
    uint32_t byte()
    {
        uint64_t at = Next;
        if (__builtin_expect(at < Size, 1)) {
            Next = at + 1;
            return ((uint32_t(Data[at - 1]) << 8 | Data[at]) >> 1) & 0xFF;
        }
        return slowByte();
    }
    __attribute__((always_inline)) void slowNormalise()
    {
        while (Range_ <= 0x800000u) {
            Low = (Low << 8) | byte();
            Range_ <<= 8;
        }
    }
    // Past the first bytes a range is at least 2^9 (a unit of a range above 2^23 over at most
    // 2^14), so two steps always do; they run without branches, as whether a step is due is close
    // to a coin toss.
    __attribute__((always_inline)) void normalise()
    {
        uint64_t at = Next;
        if (__builtin_expect(at + 2 < Size && Range_ >= 0x200u, 1)) {
            const uint8_t* p = Data + at;
            uint32_t b0 = ((uint32_t(p[-1]) << 8 | p[0]) >> 1) & 0xFF;
            uint32_t b01 = ((uint32_t(p[-1]) << 16 | uint32_t(p[0]) << 8 | p[1]) >> 1) & 0xFFFF;
            uint32_t low = Low, range = Range_;
            at += (range <= 0x800000u) + (range <= 0x8000u);
            // Both outcomes are made ahead, so Low and Range wait on one comparison each step.
            uint32_t low1 = (low << 8) | b0, low2 = (low << 16) | b01;
            uint32_t range1 = range << 8, range2 = range << 16;
            if (range <= 0x800000u) {
                if (range <= 0x8000u) {
                    low = low2;
                    range = range2;
                } else {
                    low = low1;
                    range = range1;
                }
            }
            Low = low;
            Range_ = range;
            Next = at;
            return;
        }
        slowNormalise();
    }
    // As tsnRangeStart; `size` is already at most `limit`.
    void start(const uint8_t* data, uint64_t size, uint64_t limit)
    {
        Data = data;
        Size = size < limit ? size : limit;
        Limit = limit;
        Failed = false;
        Unit = 1;
        uint32_t b0 = 0;
        if (limit == 0)
            Failed = true;
        else if (Size > 0)
            b0 = data[0];
        Next = 1;
        Low = b0 >> 1;
        Range_ = 0x80;
    }
    // tsnRangeGetFreqShift(14, 0x4000) before its clamp. Low stays below Range whatever the bytes
    // (every step keeps it so), so the quotient is at most 0x4000 + 31 (Unit > 2^9): the escape
    // model's lookup has an entry for that overshoot instead of a clamp on the way.
    __attribute__((always_inline)) uint32_t quotient14()
    {
        normalise();
        Unit = Range_ >> 14;
        return Low / Unit;
    }
    // tsnRangeRemove(start, end - start, 0x4000) after quotient14(); an end of 0x4000 or more is
    // the last interval.
    __attribute__((always_inline)) void removeEnds(uint32_t start, uint32_t end)
    {
        uint32_t base = start * Unit;
        uint32_t range = pickIfAtMost(end, 0x3FFF, (end - start) * Unit, Range_ - base);
        Low -= base;
        Range_ = range;
        if (__builtin_expect(range == 0, 0)) {
            Failed = true;
            Range_ = 0x80000000u;
        }
    }
    __attribute__((always_inline)) uint32_t uniform(uint32_t n)
    {
        if (n == 0) {
            Failed = true;
            return 0;
        }
        normalise();
        // The alphabets of the section codecs are far below the table's end.
        uint32_t unit = n >= 2 && n < kReciprocals ? uint32_t(mulHigh(Range_, reciprocals().Of[n])) : Range_ / n;
        uint32_t v = Low / unit;
        v = pickIfAtMost(n - 1, v, n - 1, v);
        Low -= v * unit;
        Range_ = v + 1 < n ? unit : Range_ - v * unit;
        return v;
    }
    // tsnRangeDecodeUniformShift(1, 2): one even decision, a comparison instead of a division.
    __attribute__((always_inline)) uint32_t decision()
    {
        normalise();
        uint32_t unit = Range_ >> 1;
        uint32_t v = Low >= unit;
        Low -= v ? unit : 0;
        Range_ = v ? Range_ - unit : unit;
        return v;
    }
};

// ---------------------------------------------------------------------------------------------
// Escape model (type 2). The cumulative table only changes at a rebuild, so a rebuild also fills a
// lookup from the quotient's top bits (about four pieces per slot, at most 256) to the slot at the
// piece's start with its own bounds and the next slot's end: a decode takes its slot, start and end
// from one entry and a comparison, and walks the table only when a piece spans three slots.
struct EscapePiece {
    uint16_t Start;  // the slot's cumulative value (less 0x8000)
    uint16_t Split;  // the next slot's value: quotients from here on belong to the next slot
    uint16_t End;    // the value after the next slot
    uint16_t Slot;
};

struct Escape {
    uint16_t* Counts;      // Capacity + 1
    uint16_t* Symbols;     // Capacity + 1
    uint16_t* Cumulative;  // Capacity + 8
    EscapePiece* Lookup;   // kPieces + 4: entry Pieces takes quotients of 0x4000 and over, the rest is room
    uint32_t Total;
    uint32_t NextRebuild;
    uint32_t IntervalLimit;
    uint32_t Interval;
    uint32_t RescaleLimit;
    uint32_t Top;
    uint32_t Mark;
    uint32_t EscapeLimit;
    uint32_t Capacity;
    uint32_t LookupShift;  // quotient bits below the lookup index
    uint32_t Pieces;

    static constexpr uint32_t kPieces = 256;
    static uint64_t lookupOffset(uint32_t capacity) { return (tsnEscapeModelBytes(capacity) + 7) & ~uint64_t(7); }
    static uint64_t bytes(uint32_t capacity) { return lookupOffset(capacity) + (kPieces + 4) * sizeof(EscapePiece); }
    // As tsnEscapeModelInit (memory 8-byte aligned). Slots above Top are cleared as they come into use.
    bool init(void* memory, uint32_t capacity, uint32_t a, uint32_t b)
    {
        if (b == 0 || b > capacity || b > 16383)
            return false;
        auto* words = static_cast<uint16_t*>(memory);
        Capacity = capacity;
        Counts = words;
        Symbols = words + capacity + 1;
        Cumulative = words + 2 * (capacity + 1);
        Lookup = reinterpret_cast<EscapePiece*>(static_cast<uint8_t*>(memory) + lookupOffset(capacity));
        uint64_t rescale = 32 * uint64_t(a);
        rescale = rescale < 256 ? 256 : rescale > 15160 ? 15160 : rescale;
        RescaleLimit = uint32_t(rescale);
        uint64_t interval = 2 * uint64_t(a);
        if (interval < 128)
            interval = 128;
        else if (interval > rescale / 2 - 32)
            interval = rescale / 2 - 32;
        IntervalLimit = uint32_t(interval);
        Total = 4;
        NextRebuild = 8;
        Interval = 4;
        Top = 0;
        Mark = 0;
        EscapeLimit = b;
        Counts[0] = 4;
        Cumulative[0] = 0x8000;
        for (int i = 1; i <= 5; ++i)
            Cumulative[i] = 0xC000;
        fillLookup();
        return true;
    }
    void rescale()
    {
        uint16_t* c = Counts;
        c[0] = uint16_t(c[0] / 2);
        uint32_t largest = halveSlots(c, Symbols, Top);
        Total = 0;
        for (uint32_t i = 0; i <= Top; ++i)
            Total += c[i];
        if (largest != 0 && Top > 0 && largest != Top) {
            uint16_t t = c[largest];
            c[largest] = c[Top];
            c[Top] = t;
            t = Symbols[largest];
            Symbols[largest] = Symbols[Top];
            Symbols[Top] = t;
        }
        if (Top != EscapeLimit && c[0] == 0) {
            c[0] = 1;
            Total += 1;
        }
    }
    // The entries of slots 0..Mark rise (each scaled count is at most its share of 0x4000, and a
    // slot's count is at least 1), entry Mark + 1 and the padding after it are 0xC000. Piece j
    // starts at the last slot whose value is at most j << LookupShift.
    void fillLookup()
    {
        const uint16_t* cum = Cumulative;
        uint32_t bits = 0;
        if (Mark >= 1) {
            bits = 3;
            while (bits < 8 && (1u << bits) < 4 * (Mark + 1))
                bits++;
        }
        LookupShift = 14 - bits;
        Pieces = 1u << bits;
        // Each slot writes four entries whatever its width (the next slot writes over what is not
        // its own), and only wider slots loop: the loop's end is then mostly known ahead.
        uint32_t j = 0;
        for (uint32_t s = 0; s <= Mark; ++s) {
            uint32_t upto = (uint32_t(cum[s + 1]) - 0x8000 + (1u << LookupShift) - 1) >> LookupShift;
            if (upto > Pieces)
                upto = Pieces;
            EscapePiece e = {uint16_t(cum[s] - 0x8000), uint16_t(cum[s + 1] - 0x8000), uint16_t(cum[s + 2] - 0x8000),
                             uint16_t(s)};
            Lookup[j] = e;
            Lookup[j + 1] = e;
            Lookup[j + 2] = e;
            Lookup[j + 3] = e;
            for (uint32_t k = j + 4; k < upto; ++k)
                Lookup[k] = e;
            j = upto > j ? upto : j;
        }
        // Quotients of 0x4000 and over are clamped to the last slot, which takes the rest of the range.
        Lookup[Pieces] = {uint16_t(cum[Mark] - 0x8000), 0x7FFF, 0x7FFF, uint16_t(Mark)};
    }
    __attribute__((noinline)) bool rebuild()
    {
        if (NextRebuild >= RescaleLimit)
            rescale();
        if (Total == 0)
            return false;
        uint32_t unit = 0x20000u / Total;
        uint16_t* cum = Cumulative;
        cum[0] = 0x8000;
        uint32_t running = 0x8000 + (unit * Counts[0]) / 8;
        for (uint32_t s = 1; s <= Top; ++s) {
            cum[s] = uint16_t(running);
            running += (unit * Counts[s]) / 8;
        }
        for (uint32_t s = Top + 1; s <= Top + 6; ++s)
            cum[s] = 0xC000;
        if (2 * Interval <= IntervalLimit) {
            Interval *= 2;
            NextRebuild = Total + Interval;
        } else {
            NextRebuild = Total + IntervalLimit;
        }
        Mark = Top;
        fillLookup();
        return true;
    }
    // A piece spanning more than two slots: the slot is found in the table.
    __attribute__((noinline)) static uint32_t walk(const uint16_t* cum, uint32_t s, uint32_t q)
    {
        while (uint32_t(cum[s + 1]) - 0x8000 <= q)
            s++;
        return s;
    }
    // As tsnEscapeModelDecode.
    __attribute__((always_inline)) int32_t decode(Range& d)
    {
        if (__builtin_expect(Total >= NextRebuild, 0) && !rebuild()) {
            d.Failed = true;
            return 0;
        }
        uint32_t q = d.quotient14();
        uint32_t j = q >> LookupShift;
        if (__builtin_expect(j > Pieces, 0)) {  // Low at or above Range: never, whatever the bytes
            d.Failed = true;
            return 0;
        }
        const EscapePiece* e = Lookup + j;
        uint32_t split = e->Split;
        uint32_t s = e->Slot + (q >= split);
        uint32_t start = pickIfAtLeast(q, split, split, e->Start);
        uint32_t end = pickIfAtLeast(q, split, e->End, split);
        if (__builtin_expect(q >= end, 0)) {
            s = walk(Cumulative, s, q);
            start = uint32_t(Cumulative[s]) - 0x8000;
            end = uint32_t(Cumulative[s + 1]) - 0x8000;
        }
        d.removeEnds(start, end);
        Counts[s]++;
        Total++;
        if (__builtin_expect(s > 0, 1))
            return Symbols[s];
        return escaped(d);
    }
    __attribute__((always_inline)) int32_t escaped(Range& d)
    {
        if (Mark != Top && d.decision() == 1) {
            uint32_t k = d.uniform(Top - Mark);
            uint32_t slot = Mark + 1 + k;
            Counts[slot] += 2;
            Total += 2;
            return Symbols[slot];
        }
        if (Top >= EscapeLimit || Top >= Capacity) {
            d.Failed = true;
            return 0;
        }
        Top++;
        Counts[Top] = 2;
        Total += 2;
        if (Top == EscapeLimit) {
            Total -= Counts[0];
            Counts[0] = 0;
        }
        return -int32_t(Top);
    }
};

} // namespace tsnfast
