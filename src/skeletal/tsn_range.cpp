// Range decoder and escape models.
#include "skeletal/tsn_codec.h"

#include <cstring>

namespace {

// Positions from Size up to Limit read as zeros, so a short stream does not fail at once. At Limit
// the flag goes up and decoding carries on with zeros until a caller tests it.
inline uint32_t nextByte(RangeDecoder* d)
{
    if (d->Next >= d->Limit) {
        d->Failed = true;
        return 0;
    }
    uint64_t at = d->Next++;
    return at < d->Size ? d->Data[at] : 0;
}

// The window lies one bit off the byte grid: a byte's low bit waits in Carried and tops the next
// seven. From the starting Range of 0x80 the first call reads three bytes and stops at 0x80000000.
// A Range of 0 would loop here forever.
inline void normalise(RangeDecoder* d)
{
    while (d->Range <= 0x800000u) {
        uint32_t x = nextByte(d);
        d->Low = (d->Low << 8) | (d->Carried << 7) | (x >> 1);
        d->Carried = x & 1;
        d->Range <<= 8;
    }
}

} // namespace

void tsnRangeStart(RangeDecoder* d, const uint8_t* data, uint64_t size, uint64_t limit)
{
    d->Data = data;
    d->Size = size < limit ? size : limit;
    d->Limit = limit;
    d->Next = 0;
    d->Failed = false;
    d->Unit = 1;
    uint32_t b0 = nextByte(d);
    d->Low = b0 >> 1;
    d->Range = 0x80;
    d->Carried = b0 & 1;
}

// The Unit set here is needed by the tsnRangeRemove that must follow with the chosen interval. The
// clamp gives what the shift rounds away to the last value.
uint32_t tsnRangeGetFreqShift(RangeDecoder* d, uint32_t shift, uint32_t limit)
{
    normalise(d);
    d->Unit = d->Range >> shift;
    uint32_t v = d->Low / d->Unit;
    return v < limit ? v : limit - 1;
}

uint32_t tsnRangeGetFreq(RangeDecoder* d, uint32_t total)
{
    normalise(d);
    d->Unit = d->Range / total;
    uint32_t v = d->Low / d->Unit;
    return v < total ? v : total - 1;
}

void tsnRangeRemove(RangeDecoder* d, uint32_t start, uint32_t size, uint32_t total)
{
    uint32_t base = start * d->Unit;
    d->Low -= base;
    if (start + size < total)
        d->Range = size * d->Unit;
    else
        d->Range -= base;
    if (d->Range == 0) {  // only a damaged stream gets here; keep the arithmetic defined
        d->Failed = true;
        d->Range = 0x80000000u;
    }
}

// With Range 0x80000000 and n 3, unit is 715827882; a Low of 2147483647 divides to 3 and is
// clamped to 2, and Range becomes 715827884, keeping the remainder.
uint32_t tsnRangeDecodeUniform(RangeDecoder* d, uint32_t n)
{
    if (n == 0) {
        d->Failed = true;
        return 0;
    }
    normalise(d);
    uint32_t unit = d->Range / n;
    uint32_t v = d->Low / unit;
    if (v > n - 1)
        v = n - 1;
    d->Low -= v * unit;
    d->Range = v + 1 < n ? unit : d->Range - v * unit;
    return v;
}

uint32_t tsnRangeDecodeUniformShift(RangeDecoder* d, uint32_t shift, uint32_t n)
{
    normalise(d);
    uint32_t unit = d->Range >> shift;
    uint32_t v = d->Low / unit;
    if (v > n - 1)
        v = n - 1;
    d->Low -= v * unit;
    d->Range = v + 1 < n ? unit : d->Range - v * unit;
    return v;
}

// ---------------------------------------------------------------------------------------------

uint64_t tsnEscapeModelBytes(uint32_t capacity)
{
    // Counts and symbols take capacity + 1 entries each, slot 0 being the escape. The cumulative
    // table is longer because rebuild writes up to entry Top + 6.
    return (uint64_t(capacity) + 1) * 4 + (uint64_t(capacity) + 8) * 2;
}

bool tsnEscapeModelInit(EscapeModel* m, void* memory, uint32_t capacity, uint32_t a, uint32_t b)
{
    if (b == 0 || b > capacity || b > 16383)
        return false;
    return tsnEscapeModelInitSlots(m, memory, capacity, a, b);
}

bool tsnEscapeModelInitSlots(EscapeModel* m, void* memory, uint32_t capacity, uint32_t a, uint32_t b)
{
    if (b == 0 || capacity == 0 || b > 65536)
        return false;
    auto* words = static_cast<uint16_t*>(memory);
    m->Capacity = capacity;
    m->Counts = words;
    m->Symbols = words + capacity + 1;
    m->Cumulative = words + 2 * (capacity + 1);
    std::memset(memory, 0, size_t(tsnEscapeModelBytes(capacity)));
    // An a of 255 gives a rescale limit of 8160 and an interval limit of 510; 64-bit arithmetic
    // keeps a huge a from wrapping before the clamp.
    uint64_t rescale = 32 * uint64_t(a);
    rescale = rescale < 256 ? 256 : rescale > 15160 ? 15160 : rescale;
    m->RescaleLimit = uint32_t(rescale);
    uint64_t interval = 2 * uint64_t(a);
    if (interval < 128)
        interval = 128;
    else if (interval > rescale / 2 - 32)
        interval = rescale / 2 - 32;
    m->IntervalLimit = uint32_t(interval);
    m->Total = 4;
    m->NextRebuild = 8;
    m->Interval = 4;
    m->Top = 0;
    m->Mark = 0;
    m->EscapeLimit = b;
    m->Counts[0] = 4;
    // Slot 0 owns the whole table at first, so the first decode must be an escape.
    m->Cumulative[0] = 0x8000;
    for (int i = 1; i <= 5; ++i)
        m->Cumulative[i] = 0xC000;
    return true;
}

namespace {

// Halves the counts and drops slots with a count of 1 or less by moving the top slot into the gap.
// Slot numbers change, so the cumulative table has to be rebuilt straight after.
void rescale(EscapeModel* m)
{
    uint16_t* c = m->Counts;
    c[0] = uint16_t(c[0] / 2);
    m->Total = c[0];
    uint32_t largest = 0, largestCount = 0;
    for (uint32_t i = 1; i <= m->Top; ++i) {
        bool ended = false;
        while (c[i] <= 1) {
            if (i >= m->Top) {
                c[i] = 0;
                m->Top--;
                ended = true;
                break;
            }
            c[i] = c[m->Top];
            m->Symbols[i] = m->Symbols[m->Top];
            c[m->Top] = 0;
            m->Top--;
        }
        if (ended)
            break;
        c[i] = uint16_t(c[i] / 2);
        m->Total += c[i];
        if (c[i] > largestCount) {
            largestCount = c[i];
            largest = i;
        }
    }
    if (largest != 0 && m->Top > 0 && largest != m->Top) {
        uint16_t t = c[largest];
        c[largest] = c[m->Top];
        c[m->Top] = t;
        t = m->Symbols[largest];
        m->Symbols[largest] = m->Symbols[m->Top];
        m->Symbols[m->Top] = t;
    }
    // While symbols are still unknown the escape needs a count, or no new one could be coded.
    if (m->Top != m->EscapeLimit && c[0] == 0) {
        c[0] = 1;
        m->Total += 1;
    }
}

bool rebuild(EscapeModel* m)
{
    if (m->NextRebuild >= m->RescaleLimit)
        rescale(m);
    if (m->Total == 0)
        return false;
    // With counts 6 and 4, Total is 10 and unit 13107: the escape gets 9830 of the 0x4000 and slot
    // 1 the remaining 6554. A unit of 8 or more, that is a Total up to 16384, leaves even a count
    // of 1 some width.
    uint32_t unit = 0x20000u / m->Total;
    uint16_t* cum = m->Cumulative;
    cum[0] = 0x8000;
    uint32_t running = 0x8000 + (unit * m->Counts[0]) / 8;
    for (uint32_t s = 1; s <= m->Top + 1; ++s) {
        cum[s] = uint16_t(running);
        if (s <= m->Top)
            running += (unit * m->Counts[s]) / 8;
    }
    cum[m->Top + 1] = 0xC000;
    if (2 * m->Interval <= m->IntervalLimit) {
        m->Interval *= 2;
        m->NextRebuild = m->Total + m->Interval;
    } else {
        m->NextRebuild = m->Total + m->IntervalLimit;
    }
    m->Mark = m->Top;
    for (uint32_t s = m->Top + 2; s <= m->Top + 6; ++s)
        cum[s] = 0xC000;
    return true;
}

} // namespace

// Returns a symbol, or minus the number of a fresh slot, which the caller must fill through
// tsnEscapeModelSetSymbol. Failure returns 0, also a valid symbol, so Failed has to be tested.
int32_t tsnEscapeModelDecode(EscapeModel* m, RangeDecoder* d)
{
    if (m->Total >= m->NextRebuild && !rebuild(m)) {
        d->Failed = true;
        return 0;
    }
    uint32_t target = tsnRangeGetFreqShift(d, 14, 0x4000) + 0x8000;
    // Largest slot in 0..Mark whose entry does not exceed the target; entry 0 is 0x8000.
    // The entries only rise, so halving with conditional moves finds it without branching on data.
    const uint16_t* cum = m->Cumulative;
    const uint16_t* at = cum;
    for (uint32_t n = m->Mark + 1; n > 1;) {
        uint32_t half = n / 2;
        at += (at[half] <= target) * half;
        n -= half;
    }
    auto s = uint32_t(at - cum);
    uint32_t start = cum[s] - 0x8000u, size = uint32_t(cum[s + 1]) - cum[s];
    if (size == 0 || cum[s + 1] < cum[s]) {
        d->Failed = true;
        return 0;
    }
    tsnRangeRemove(d, start, size, 0x4000);
    m->Counts[s]++;
    m->Total++;
    if (s > 0)
        return m->Symbols[s];
    // Slots above Mark were added since the last rebuild and have no width in the table; one bit
    // after the escape tells such a slot from a brand new symbol.
    if (m->Mark != m->Top && tsnRangeDecodeUniformShift(d, 1, 2) == 1) {
        uint32_t k = tsnRangeDecodeUniform(d, m->Top - m->Mark);
        uint32_t slot = m->Mark + 1 + k;
        m->Counts[slot] += 2;
        m->Total += 2;
        return m->Symbols[slot];
    }
    if (m->Top >= m->EscapeLimit || m->Top >= m->Capacity) {  // every symbol is known, or no room
        d->Failed = true;
        return 0;
    }
    m->Top++;
    m->Counts[m->Top] += 2;
    m->Total += 2;
    if (m->Top == m->EscapeLimit) {
        m->Total -= m->Counts[0];
        m->Counts[0] = 0;
    }
    return -int32_t(m->Top);
}

void tsnEscapeModelSetSymbol(EscapeModel* m, int32_t slot, uint32_t value)
{
    m->Symbols[slot] = uint16_t(value);
}
