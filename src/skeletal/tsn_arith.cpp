// Bit arithmetic decoder and bucket models.
#include "skeletal/tsn_codec.h"

#include <cstring>

namespace {

// Decodes an arithmetic-coded bit stream and keeps adaptive symbol counts to drive it. The decoder
// holds a 31-bit interval and the stream value inside it; a caller first asks where the value
// falls among total counts, then removes the slice it chose, which narrows the interval and pulls
// in new bits. A bucket model runs that pair itself, and answers with a known symbol or with the
// negative number of a new slot that the caller must fill. Errors raise the decoder's Failed flag,
// which stays set until the next start, so it must be checked before results are used.
struct Reversed8 {
    uint8_t Table[256];
    constexpr Reversed8() : Table()
    {
        for (int i = 0; i < 256; ++i) {
            // Mirrors the bits, so 0x06 becomes 0x60. The bit buffer hands out its lowest bit
            // first, while the decoder's value takes the earliest bit highest.
            int r = 0;
            for (int b = 0; b < 8; ++b)
                r |= ((i >> b) & 1) << (7 - b);
            Table[i] = uint8_t(r);
        }
    }
    constexpr uint8_t operator[](uint32_t i) const { return Table[i]; }
};
constexpr Reversed8 kReversed8;

// Reading past the end sets Failed and returns 0. With 6 bytes, the first call takes four, the
// second takes the last two as the low 16 bits, and the third fails.
uint32_t nextWord(ArithDecoder* d)
{
    if (d->Next >= d->Size) {
        d->Failed = true;
        return 0;
    }
    const uint8_t* p = d->Data + d->Next;
    uint64_t left = d->Size - d->Next;
    d->Next += 4;
    if (left < 4) {  // a trailing partial word: its missing bytes are zero, and it is never reversed
        uint32_t w = 0;
        for (uint64_t i = 0; i < left; ++i)
            w |= uint32_t(p[i]) << (8 * i);
        return w;
    }
    if (d->WordsReversed)
        return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t nextBit(ArithDecoder* d)
{
    if (d->BitsLeft == 0) {
        d->Bits = nextWord(d);
        d->BitsLeft = 32;
    }
    uint32_t bit = d->Bits & 1;
    d->Bits >>= 1;
    d->BitsLeft--;
    return bit;
}

} // namespace

// Puts the first 31 bits into Value, the earliest one highest: a first word of 1 gives 0x40000000.
// The word's last bit stays in the buffer for the first refill.
void tsnArithStart(ArithDecoder* d, const uint8_t* data, uint64_t size, bool wordsReversed)
{
    d->Data = data;
    d->Size = size;
    d->Next = 0;
    d->WordsReversed = wordsReversed;
    d->Failed = false;
    uint32_t first = nextWord(d);
    uint32_t value = 0;
    for (int i = 0; i < 31; ++i)
        value = (value << 1) | ((first >> i) & 1);
    d->Value = value;
    d->Bits = first >> 31;
    d->BitsLeft = 1;
    d->Low = 0;
    d->High = 0x7FFFFFFF;
}

// Maps the value to a count from 0 to total - 1 without using up bits; tsnArithRemove must follow
// with the same total. Over the full interval, total 4 and Value 0x40000000 give 2.
uint32_t tsnArithGetFreq(ArithDecoder* d, uint32_t total)
{
    if (total == 0 || d->Value < d->Low || d->Value > d->High) {  // a damaged stream only
        d->Failed = true;
        return 0;
    }
    uint64_t width = uint64_t(d->High) - d->Low + 1;
    uint64_t target = ((uint64_t(d->Value) - d->Low + 1) * total - 1) / width;
    return uint32_t(target < total ? target : total - 1);
}

void tsnArithRemove(ArithDecoder* d, uint32_t cumLow, uint32_t frequency, uint32_t total)
{
    if (total == 0 || frequency == 0 || uint64_t(cumLow) + frequency > total) {
        d->Failed = true;
        return;
    }
    uint64_t width = uint64_t(d->High) - d->Low + 1;
    uint32_t low = d->Low;
    // The subtraction may wrap when low is 0, and the cast to 32 bits undoes it. From the full
    // interval, cumLow 2, frequency 1 and total 4 give 0x40000000 to 0x5FFFFFFF, and the loop then
    // shifts in two bits.
    d->High = uint32_t(low - 1 + (uint64_t(cumLow + frequency) * width) / total);
    d->Low = uint32_t(low + (uint64_t(cumLow) * width) / total);
    uint32_t lo = d->Low, hi = d->High, v = d->Value;
    for (;;) {
        // Eight equal top bits at once when the buffer holds them (same effect as single steps).
        if (((lo ^ hi) & 0x7F800000u) == 0 && d->BitsLeft >= 8) {
            hi = ((hi << 8) | 0xFF) & 0x7FFFFFFFu;
            lo = (lo << 8) & 0x7FFFFFFFu;
            v = ((v << 8) | kReversed8[d->Bits & 0xFF]) & 0x7FFFFFFFu;
            d->Bits >>= 8;
            d->BitsLeft -= 8;
            continue;
        }
        if (((lo ^ hi) & 0x40000000u) == 0) {
            hi = (hi << 1) | 1;
            lo <<= 1;
            v = (v << 1) | nextBit(d);
        } else if ((lo & 0x20000000u) && !(hi & 0x20000000u)) {
            // The ends straddle the middle closely, so their top bits differ and cannot be shifted
            // out. Dropping the second bit widens the interval instead: 0x3FFFFFFF to 0x40000000
            // becomes 0x3FFFFFFE to 0x40000001.
            lo = (lo & 0x1FFFFFFFu) << 1;
            hi = (hi << 1) | 0x40000001u;
            v = ((v ^ 0x20000000u) << 1) | nextBit(d);
        } else {
            break;
        }
        lo &= 0x7FFFFFFFu;
        hi &= 0x7FFFFFFFu;
        v &= 0x7FFFFFFFu;
    }
    d->Low = lo;
    d->High = hi;
    d->Value = v;
}

uint32_t tsnArithDecodeUniform(ArithDecoder* d, uint32_t n)
{
    if (n == 0) {
        d->Failed = true;
        return 0;
    }
    uint32_t v = tsnArithGetFreq(d, n);
    tsnArithRemove(d, v, 1, n);
    return v;
}

// ---------------------------------------------------------------------------------------------

uint64_t tsnBucketModelBytes(uint32_t capacity)
{
    return (uint64_t(capacity) + 1) * 4;
}

// Picks the bucket width that leaves the shortest longest search: 15 equal buckets, then a tail.
// For n = 100, widths 1, 2, 4, 8 and 16 give 85, 70, 40, 8 and 16, so the shift is 3 and Bucketed
// is 120. Below 6 slots everything is in the tail.
void tsnBucketModelLayout(uint32_t n, uint32_t* shiftOut, uint32_t* bucketedOut)
{
    *shiftOut = 0;
    *bucketedOut = 0;
    if (n < 6)
        return;
    uint32_t bestTail = 0xFFFFFFFFu, bestShift = 0;
    for (uint32_t shift = 0; shift <= 15; ++shift) {
        uint32_t w = 1u << shift;
        uint32_t k = (n + w - 1) / w;
        if (k > 16)
            k = 16;
        int64_t tail = int64_t(n) - int64_t(w) * (k - 1);
        if (tail < int64_t(w))
            tail = w;
        if (uint64_t(tail) < bestTail) {
            bestTail = uint32_t(tail);
            bestShift = shift;
        }
        if (w > n)
            break;
    }
    *shiftOut = bestShift;
    *bucketedOut = 15u << bestShift;
}

namespace {

inline uint32_t bucketOf(const BucketModel* m, uint32_t slot)
{
    return slot < m->Bucketed ? slot >> m->Shift : 15;
}

// Sums[j] is the count of buckets 0 to j together, so a change reaches the slot's bucket and those
// after it.
void addToSlot(BucketModel* m, uint32_t slot, int32_t d)
{
    m->Counts[slot] = uint16_t(m->Counts[slot] + d);
    for (uint32_t j = bucketOf(m, slot); j <= 15; ++j)
        m->Sums[j] = uint16_t(m->Sums[j] + d);
}

// Halves the counts and drops slots that would fall to zero, filling each gap with the last slot,
// which is then tested in turn. Symbols therefore change slots here, and a dropped one must come
// in again through the escape, slot 0.
void rescale(BucketModel* m)
{
    tsnBucketModelLayout(m->Top + 1, &m->Shift, &m->Bucketed);
    uint16_t* c = m->Counts;
    uint32_t r[16] = {};
    c[0] = uint16_t(c[0] / 2);
    r[bucketOf(m, 0)] += c[0];
    uint32_t largest = 0, largestCount = 0;
    for (uint32_t i = 1; i <= m->Top; ++i) {
        bool ended = false;
        while (c[i] < 2) {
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
        r[bucketOf(m, i)] += c[i];
        if (c[i] > largestCount) {
            largestCount = c[i];
            largest = i;
        }
    }
    if (largest != 0) {
        // The largest count moves to the start of the last bucket in use, where the search tests
        // it first. With Shift 3 and Top 99 that is slot 96; slot 0 is kept for the escape.
        uint32_t e = m->Top >= m->Bucketed ? m->Bucketed : (m->Top >> m->Shift) << m->Shift;
        if (e == 0)
            e = 1;
        if (e != largest) {
            r[bucketOf(m, largest)] += c[e];
            r[bucketOf(m, largest)] -= c[largest];
            r[bucketOf(m, e)] += c[largest];
            r[bucketOf(m, e)] -= c[e];
            uint16_t t = c[largest];
            c[largest] = c[e];
            c[e] = t;
            t = m->Symbols[largest];
            m->Symbols[largest] = m->Symbols[e];
            m->Symbols[e] = t;
        }
    }
    // While symbols can still be added the escape must stay codable, also when the pruning above
    // has just made room again.
    if (m->Top != m->EscapeLimit && c[0] == 0) {
        c[0] = 2;
        r[bucketOf(m, 0)] += 2;
    }
    uint32_t sum = 0;
    for (int j = 0; j < 16; ++j) {
        sum += r[j];
        m->Sums[j] = uint16_t(sum);
    }
}

} // namespace

bool tsnBucketModelInit(BucketModel* m, void* memory, uint32_t capacity, uint32_t a, uint32_t b)
{
    if (b == 0 || b > capacity || b > 0xFFFF)
        return false;
    return tsnBucketModelInitSlots(m, memory, capacity, a, b);
}

// The caller owns memory, which must hold tsnBucketModelBytes(capacity) bytes. Slot 0 starts with
// count 3 and is alone, so the first decode is an escape that uses no bits and returns -1.
bool tsnBucketModelInitSlots(BucketModel* m, void* memory, uint32_t capacity, uint32_t, uint32_t b)
{
    if (b == 0 || capacity == 0 || b > 65536)
        return false;
    auto* words = static_cast<uint16_t*>(memory);
    std::memset(memory, 0, size_t(tsnBucketModelBytes(capacity)));
    std::memset(m->Sums, 0, sizeof m->Sums);
    m->Capacity = capacity;
    m->Counts = words;
    m->Symbols = words + capacity + 1;
    m->Top = 0;
    m->EscapeLimit = b;
    tsnBucketModelLayout(b + 1, &m->Shift, &m->Bucketed);
    addToSlot(m, 0, 3);
    return true;
}

// A return of 0 can be a symbol or a failure, and Failed tells them apart.
int32_t tsnBucketModelDecode(BucketModel* m, ArithDecoder* d)
{
    if (m->Sums[15] >= 0x4000)
        rescale(m);
    uint32_t total = m->Sums[15];
    uint32_t target = tsnArithGetFreq(d, total);
    if (d->Failed)
        return 0;
    uint32_t b = 15;
    for (uint32_t j = 0; j < 15; ++j) {
        if (target < m->Sums[j]) {
            b = j;
            break;
        }
    }
    uint32_t slot = b == 15 ? m->Bucketed : b << m->Shift;
    uint32_t running = b == 0 ? 0 : m->Sums[b - 1];
    if (b == 15 && m->Bucketed > m->Top)
        slot = m->Top + 1;  // no tail in use: only a damaged model state gets here
    while (slot <= m->Top && target >= running + m->Counts[slot]) {
        running += m->Counts[slot];
        slot++;
    }
    if (slot > m->Top || m->Counts[slot] == 0) {
        d->Failed = true;
        return 0;
    }
    // The sums may rise now because total and running were saved, but the slot's own count must
    // wait until tsnArithRemove has used the old one.
    for (uint32_t j = b; j <= 15; ++j)
        m->Sums[j]++;
    tsnArithRemove(d, running, m->Counts[slot], total);
    m->Counts[slot]++;
    if (slot > 0)
        return m->Symbols[slot];
    if (m->Top >= m->EscapeLimit || m->Top >= m->Capacity) {
        d->Failed = true;
        return 0;
    }
    m->Top++;
    addToSlot(m, m->Top, 2);
    // With the last allowed slot taken, the escape loses its whole count and no longer takes up
    // part of the interval.
    if (m->Top == m->EscapeLimit)
        addToSlot(m, 0, -int32_t(m->Counts[0]));
    return -int32_t(m->Top);
}

// Takes the positive slot, so a decode result of -5 is filled as slot 5. Call it before the next
// decode, whose rescale may move slots.
void tsnBucketModelSetSymbol(BucketModel* m, int32_t slot, uint32_t value)
{
    m->Symbols[slot] = uint16_t(value);
}
