#pragma once
// Fast forms of the entropy decoders and their models for the section codecs of types 1 and 2.
// They decode exactly as the plain forms of tsn_codec.h (same values, same model states, same
// failures); what differs is how: registers in one record the compiler keeps in locals, bits and
// bytes taken several at a time, and symbols found through a Fenwick tree (bucket models) or a
// lookup rebuilt with the cumulative table (escape models) instead of linear scans and halving.
#include "skeletal/tsn_codec.h"

#include <cstring>

namespace tsnfast {

inline uint32_t load32(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline uint32_t reverseBits32(uint32_t x)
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
    Reciprocals()
    {
        Of[0] = Of[1] = 0;
        for (uint32_t t = 2; t < kReciprocals; ++t)
            Of[t] = ~uint64_t(0) / t + 1;
    }
};
inline const Reciprocals& reciprocals()
{
    static const Reciprocals table;
    return table;
}
inline uint64_t mulHigh(uint64_t a, uint64_t b)
{
    return uint64_t((unsigned __int128)a * b >> 64);
}

// ---------------------------------------------------------------------------------------------
// Bit arithmetic decoder (type 1). The stream's bits sit in a 64-bit buffer with the next bit at
// the top, so n bits enter the value in one shift. Renormalisation counts the equal top bits of
// low and high and then the straddling bits, and shifts by each count at once.
struct Arith {
    uint32_t Low;
    uint32_t High;
    uint32_t Value;
    uint32_t Avail;  // bits in Buffer
    uint64_t Buffer;
    const uint8_t* Data;
    uint64_t Size;
    uint64_t Next;       // byte position of the next word
    uint64_t Consumed;   // stream bits taken
    uint64_t Available;  // bits the stream holds (a trailing partial word counts whole)
    bool Reversed;
    bool Broken;  // a damaged state met; reading past the end is Consumed > Available

    bool failed() const { return Broken || Consumed > Available; }

    uint32_t word()
    {
        uint64_t at = Next;
        Next += 4;
        if (at + 4 <= Size) {
            uint32_t w = load32(Data + at);
            return Reversed ? __builtin_bswap32(w) : w;
        }
        uint32_t w = 0;  // a trailing partial word is never reversed; past the end reads zeros
        for (uint64_t i = at; i < Size; ++i)
            w |= uint32_t(Data[i]) << (8 * (i - at));
        return w;
    }
    void refill()
    {
        Buffer |= uint64_t(reverseBits32(word())) << (32 - Avail);
        Avail += 32;
    }
    // n in 0..32.
    uint32_t take(uint32_t n)
    {
        if (Avail < n)
            refill();
        uint32_t v = uint32_t((Buffer >> 1) >> (63 - n));
        Buffer <<= n;
        Avail -= n;
        Consumed += n;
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
        Consumed = 0;
        refill();
        Value = take(31);
        Low = 0;
        High = 0x7FFFFFFF;
    }

    __attribute__((always_inline)) void renormalise()
    {
        constexpr uint32_t M = 0x7FFFFFFFu;
        uint32_t lo = Low, hi = High, v = Value;
        uint32_t x = (lo ^ hi) << 1;
        uint32_t n = x ? uint32_t(__builtin_clz(x)) : 31;  // equal top bits
        if (n) {
            lo = uint32_t(uint64_t(lo) << n) & M;
            hi = uint32_t((uint64_t(hi) << n) | ((uint64_t(1) << n) - 1)) & M;
            v = uint32_t((uint64_t(v) << n) | take(n)) & M;
        }
        // Straddling: low 01..., high 10... Each step is x -> 2 (x - 2^29) modulo 2^31 (plus one
        // for high, plus a bit for the value), so k steps add 2^30 to x << k.
        uint32_t k = uint32_t(__builtin_clz(~((lo & ~hi) << 2)));
        if (k) {
            lo = ((lo << k) + 0x40000000u) & M;
            hi = ((hi << k) + 0x40000000u + ((1u << k) - 1)) & M;
            v = ((v << k) + 0x40000000u + take(k)) & M;
        }
        Low = lo;
        High = hi;
        Value = v;
    }

    __attribute__((always_inline)) uint32_t freq(uint32_t total)
    {
        if (total == 0 || Value < Low || Value > High) {
            Broken = true;
            return 0;
        }
        uint64_t width = uint64_t(High) - Low + 1;
        uint64_t t = ((uint64_t(Value) - Low + 1) * total - 1) / width;
        return uint32_t(t < total ? t : total - 1);
    }
    __attribute__((noinline)) void remove(uint32_t cumLow, uint32_t frequency, uint32_t total)
    {
        if (total == 0 || frequency == 0 || uint64_t(cumLow) + frequency > total) {
            Broken = true;
            return;
        }
        uint64_t width = uint64_t(High) - Low + 1;
        uint32_t lo = Low;
        High = uint32_t(lo - 1 + (uint64_t(cumLow + frequency) * width) / total);
        Low = uint32_t(lo + (uint64_t(cumLow) * width) / total);
        renormalise();
    }
    // remove() for a model total below kReciprocals, with its reciprocal.
    __attribute__((always_inline)) void removeModel(uint32_t cumLow, uint32_t frequency, uint32_t total, uint64_t reciprocal)
    {
        if (total < 2 || frequency == 0 || uint64_t(cumLow) + frequency > total) {
            remove(cumLow, frequency, total);
            return;
        }
        uint64_t width = uint64_t(High) - Low + 1;
        uint32_t lo = Low;
        High = uint32_t(lo - 1 + mulHigh(uint64_t(cumLow + frequency) * width, reciprocal));
        Low = uint32_t(lo + mulHigh(uint64_t(cumLow) * width, reciprocal));
        renormalise();
    }
    __attribute__((noinline)) uint32_t uniform(uint32_t n)
    {
        if (n == 0) {
            Broken = true;
            return 0;
        }
        uint32_t v = freq(n);
        remove(v, 1, n);
        return v;
    }
};

// ---------------------------------------------------------------------------------------------
// Bucket model (type 1) over a Fenwick tree of the counts: a decode finds its slot in log2 steps
// whatever the alphabet, where the buckets leave a scan over up to a whole bucket or the tail.
// The buckets themselves only matter to a rescale (which slot the most frequent one goes to).
struct Bucket {
    uint16_t* Counts;   // Capacity + 1
    uint16_t* Symbols;  // Capacity + 1
    uint16_t* Tree;     // Fenwick tree over slots 0..Span-1, entries 1..Span
    uint32_t Total;
    uint32_t Top;
    uint32_t EscapeLimit;
    uint32_t Capacity;
    uint32_t Span;    // power of two above Top
    uint32_t Levels;  // log2(Span) + 1

    static uint32_t spanFor(uint32_t slots)
    {
        uint32_t p = 1;
        while (p < slots)
            p <<= 1;
        return p;
    }
    static uint64_t bytes(uint32_t capacity)
    {
        return (uint64_t(capacity) + 1) * 4 + (uint64_t(spanFor(capacity + 1)) + 1) * 2;
    }
    // Nothing is cleared up front: slots above Top and tree entries above Span are cleared as they
    // come into use (a part starts fresh models over a large area).
    bool init(void* memory, uint32_t capacity, uint32_t escapeLimit)
    {
        if (escapeLimit == 0 || escapeLimit > capacity || escapeLimit > 0xFFFF)
            return false;
        auto* words = static_cast<uint16_t*>(memory);
        Counts = words;
        Symbols = words + capacity + 1;
        Tree = words + 2 * (capacity + 1);
        Capacity = capacity;
        EscapeLimit = escapeLimit;
        Top = 0;
        Total = 0;
        Span = 1;
        Levels = 1;
        Counts[0] = 0;
        Tree[1] = 0;
        add(0, 3);
        return true;
    }
    void add(uint32_t slot, int32_t d)
    {
        Counts[slot] = uint16_t(Counts[slot] + d);
        Total = uint32_t(int32_t(Total) + d);
        for (uint32_t i = slot + 1; i <= Span; i += i & (0u - i))
            Tree[i] = uint16_t(Tree[i] + d);
    }
    // add(slot, 1) in a fixed number of steps (one per tree level), so the loop's end is known
    // ahead; steps past the span land on entry 0, which the tree never reads.
    __attribute__((always_inline)) void count(uint32_t slot)
    {
        Counts[slot]++;
        Total++;
        uint32_t i = slot + 1;
        for (uint32_t level = 0; level < Levels; ++level) {
            uint32_t at = i <= Span ? i : 0;
            Tree[at]++;
            i += i & (0u - i);
        }
    }
    static uint32_t levelsOf(uint32_t span) { return uint32_t(__builtin_ctz(span)) + 1; }
    void build()
    {
        uint32_t old = Span;
        Span = spanFor(Top + 1);
        Levels = levelsOf(Span);
        std::memset(Tree + 1, 0, size_t(old) * 2);  // the new span is never the larger
        uint32_t total = 0;
        for (uint32_t s = 0; s <= Top; ++s) {
            Tree[s + 1] = Counts[s];
            total += Counts[s];
        }
        for (uint32_t i = 1; i <= Span; ++i) {
            uint32_t j = i + (i & (0u - i));
            if (j <= Span)
                Tree[j] = uint16_t(Tree[j] + Tree[i]);
        }
        Total = total;
    }
    __attribute__((noinline)) void rescale()
    {
        uint32_t shift, bucketed;
        tsnBucketModelLayout(Top + 1, &shift, &bucketed);
        uint16_t* c = Counts;
        c[0] = uint16_t(c[0] / 2);
        uint32_t largest = 0, largestCount = 0;
        for (uint32_t i = 1; i <= Top; ++i) {
            bool ended = false;
            while (c[i] < 2) {
                if (i >= Top) {
                    c[i] = 0;
                    Top--;
                    ended = true;
                    break;
                }
                c[i] = c[Top];
                Symbols[i] = Symbols[Top];
                c[Top] = 0;
                Top--;
            }
            if (ended)
                break;
            c[i] = uint16_t(c[i] / 2);
            if (c[i] > largestCount) {
                largestCount = c[i];
                largest = i;
            }
        }
        if (largest != 0) {
            uint32_t e = Top >= bucketed ? bucketed : (Top >> shift) << shift;
            if (e == 0)
                e = 1;
            if (e != largest) {
                uint16_t t = c[largest];
                c[largest] = c[e];
                c[e] = t;
                t = Symbols[largest];
                Symbols[largest] = Symbols[e];
                Symbols[e] = t;
            }
        }
        if (Top != EscapeLimit && c[0] == 0)
            c[0] = 2;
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
        // Smallest slot whose inclusive prefix sum exceeds the target. The escape (slot 0) is
        // tested first: large alphabets escape on nearly every other decode.
        uint32_t pos = 0, rem = target;
        for (uint32_t step = target < Counts[0] ? 0 : Span >> 1; step; step >>= 1) {
            uint32_t t = Tree[pos + step];
            uint32_t mask = 0u - uint32_t(t <= rem);  // no branch: the outcome is a coin toss
            rem -= t & mask;
            pos += step & mask;
        }
        uint32_t slot = pos;
        if (__builtin_expect(slot > Top || Counts[slot] == 0, 0)) {
            d.Broken = true;
            return 0;
        }
        d.removeModel(target - rem, Counts[slot], total, reciprocal);
        count(slot);
        if (__builtin_expect(slot > 0, 1))
            return Symbols[slot];
        return escaped(d);
    }
    __attribute__((noinline)) int32_t escaped(Arith& d)
    {
        if (Top >= EscapeLimit || Top >= Capacity) {
            d.Broken = true;
            return 0;
        }
        Top++;
        if (Top >= Span) {  // the tree doubles: the new half holds nothing yet
            std::memset(Tree + Span + 1, 0, size_t(Span - 1) * 2);
            Tree[2 * Span] = uint16_t(Total);
            Span *= 2;
            Levels++;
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
        Total = c[0];
        uint32_t largest = 0, largestCount = 0;
        for (uint32_t i = 1; i <= Top; ++i) {
            bool ended = false;
            while (c[i] <= 1) {
                if (i >= Top) {
                    c[i] = 0;
                    Top--;
                    ended = true;
                    break;
                }
                c[i] = c[Top];
                Symbols[i] = Symbols[Top];
                c[Top] = 0;
                Top--;
            }
            if (ended)
                break;
            c[i] = uint16_t(c[i] / 2);
            Total += c[i];
            if (c[i] > largestCount) {
                largestCount = c[i];
                largest = i;
            }
        }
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
