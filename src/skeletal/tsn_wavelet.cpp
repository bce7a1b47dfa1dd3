// Wavelet texture codec: coefficient decoding, fixed-point 9/7 synthesis and pixel output.
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_local.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

// Decodes wavelet-compressed images into 16-bit coefficient planes, inverts four levels of
// transform and writes 8-bit pixels. Each plane is a section with two streams, one entropy coded
// and one of plain bits, which are read in step, so the order of reads is part of the format. The
// coarsest low band comes first, then three high bands per level from coarse to fine; synthesis
// runs in the same order, each level's output being the next one's low band. Two interchangeable
// coders plug into the same templates. One scratch block serves first as model memory and then as
// row storage.
#define TSN_MODULE "tessel_wavelet"

namespace {

// Bounds the stack buffers in the row synthesis, so raising it raises stack use there.
constexpr int32_t kLargestSide = 16384;
// These match the raw fields that feed the two models: 6 bits give 64 values and 8 bits give 256.
constexpr uint32_t kRunCountSlots = 64, kZeroRunSlots = 256;

// Assembles the bytes as little-endian, whatever the host order or the pointer's alignment.
inline uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Keeps consecutive models in one memory block at 8-byte steps; 13 becomes 16.
inline uint64_t round8(uint64_t n)
{
    return (n + 7) & ~uint64_t(7);
}

// Number of significant bits: 0 gives 0, 1 gives 1, 40 gives 6.
inline uint32_t bitLength(uint32_t x)
{
    return x ? 32 - uint32_t(std::countl_zero(x)) : 0;
}

// The two entropy back ends behind one face.
struct CoderV1 {
    using Decoder = RangeDecoder;
    using Model = EscapeModel;
    static constexpr uint32_t kContextModels = 17;  // a context index never exceeds 16
    static void start(Decoder* d, const uint8_t* p, uint64_t n) { tsnRangeStart(d, p, n, n); }
    static uint64_t bytes(uint32_t slots) { return round8(tsnEscapeModelBytes(slots)); }
    static bool init(Model* m, void* memory, uint32_t slots, uint32_t largest)
    {
        return tsnEscapeModelInitSlots(m, memory, slots, largest, largest + 1);
    }
    static int32_t decode(Model* m, Decoder* d) { return tsnEscapeModelDecode(m, d); }
    static void set(Model* m, int32_t slot, uint32_t v) { tsnEscapeModelSetSymbol(m, slot, v); }
    static uint32_t uniform(Decoder* d, uint32_t n) { return tsnRangeDecodeUniform(d, n); }
    static uint32_t freq(Decoder* d, uint32_t total) { return tsnRangeGetFreq(d, total); }
    static void remove(Decoder* d, uint32_t s, uint32_t f, uint32_t t) { tsnRangeRemove(d, s, f, t); }
    static bool failed(const Decoder* d) { return d->Failed; }
    // The product of step and largest symbol bounds a coefficient, and a context is a weighted
    // mean of neighbours, so it can't need more bits than that product. A product of 40 has 6 bits
    // and gives 7 contexts, 0 to 6.
    static uint32_t contexts(uint32_t qm) { return 1 + bitLength(qm); }
    // The weights of the neighbour sum add up to 4, so the shift makes it a mean: a sum of 20
    // becomes 5, which is context 3.
    static uint32_t context(uint32_t c) { return bitLength(c >> 2); }
};

struct CoderV0 {
    using Decoder = ArithDecoder;
    using Model = BucketModel;
    static constexpr uint32_t kContextModels = 16;
    static void start(Decoder* d, const uint8_t* p, uint64_t n) { tsnArithStart(d, p, n, false); }
    static uint64_t bytes(uint32_t slots) { return round8(tsnBucketModelBytes(slots)); }
    static bool init(Model* m, void* memory, uint32_t slots, uint32_t largest)
    {
        return tsnBucketModelInitSlots(m, memory, slots, largest, largest + 1);
    }
    static int32_t decode(Model* m, Decoder* d) { return tsnBucketModelDecode(m, d); }
    static void set(Model* m, int32_t slot, uint32_t v) { tsnBucketModelSetSymbol(m, slot, v); }
    static uint32_t uniform(Decoder* d, uint32_t n) { return tsnArithDecodeUniform(d, n); }
    static uint32_t freq(Decoder* d, uint32_t total) { return tsnArithGetFreq(d, total); }
    static void remove(Decoder* d, uint32_t s, uint32_t f, uint32_t t) { tsnArithRemove(d, s, f, t); }
    static bool failed(const Decoder* d) { return d->Failed; }
    // Capped at 16 here, so the widest magnitudes share context 15.
    static uint32_t contexts(uint32_t qm) { return std::min<uint32_t>(1 + bitLength(qm), 16); }
    static uint32_t context(uint32_t c) { return std::min<uint32_t>(bitLength(c >> 2), 15); }
};

// A symbol from a model; a new one takes its value from `fresh` and is remembered.
template <class C, class Fresh>
inline uint32_t symbol(typename C::Decoder* d, typename C::Model* m, Fresh fresh)
{
    // A negative result is the negated slot of a value not met before. Its value has to be read at
    // once, since it sits next in the stream, and stored in that slot so later decodes can return
    // it directly.
    int32_t v = C::decode(m, d);
    if (v >= 0)
        return uint32_t(v);
    uint32_t value = fresh();
    C::set(m, -v, value);
    return value;
}

// Slots a band's model can ever fill: no more than its alphabet, no more than its samples.
inline uint32_t slotsFor(uint32_t largest, uint64_t samples)
{
    // Widened before adding 1 so that the largest 32-bit value can't wrap. A largest symbol of 300
    // over 64 samples needs 64 slots; a largest symbol of 9 needs 10.
    uint64_t n = std::min<uint64_t>(uint64_t(largest) + 1, samples);
    return uint32_t(n ? n : 1);
}

// Decodes the coarsest band by prediction: the first sample is raw, the rest of the first row adds
// a residual to its left neighbour, and later rows predict from above and left. Spacing counts
// samples, not bytes, between rows. An empty band succeeds without reading anything.
template <class C>
bool lowBand(typename C::Decoder* d, tsnWaveletBitReader* bits, int16_t* band, int64_t spacing, int32_t w,
             int32_t h, void* memory, uint64_t memoryBytes)
{
    if (w <= 0 || h <= 0)
        return true;
    // A set bit means the whole band is one value, stored in 16 bits, and no model is needed.
    if (tsnWaveletReadBits(bits, 1)) {
        auto v = int16_t(tsnWaveletReadBits(bits, 16));
        for (int32_t y = 0; y < h; ++y)
            std::fill_n(band + y * spacing, w, v);
        return !bits->Failed;
    }
    // The largest residual magnitude sizes both the model and the uniform range for new values.
    uint32_t m = tsnWaveletReadBits(bits, 16);
    uint32_t slots = slotsFor(m, uint64_t(w) * uint64_t(h));
    typename C::Model model;
    if (C::bytes(slots) > memoryBytes || !C::init(&model, memory, slots, m))
        return false;
    // The magnitude comes from the entropy stream and the sign from the plain bits. Zero has no
    // sign bit, so reading one for it would shift all later plain reads.
    auto residual = [&]() -> int32_t {
        int32_t s = int32_t(symbol<C>(d, &model, [&] { return C::uniform(d, m + 1); }));
        return s != 0 && tsnWaveletReadBits(bits, 1) ? -s : s;
    };
    band[0] = int16_t(tsnWaveletReadBits(bits, 16));
    for (int32_t x = 1; x < w; ++x)
        band[x] = int16_t(band[x - 1] + residual());
    for (int32_t y = 1; y < h; ++y) {
        // The readers keep returning values after a failure, so testing once per row is enough to
        // stop early.
        if (C::failed(d) || bits->Failed)
            return false;
        int16_t* row = band + y * spacing;
        const int16_t* above = row - spacing;
        // There is no left neighbour in the first column, so the sample above is the whole
        // prediction.
        row[0] = int16_t(above[0] + residual());
        // With 10 to the left, 13 above and a residual of -2, the prediction is 23 / 2 = 11 and
        // the sample is 9.
        for (int32_t x = 1; x < w; ++x)
            row[x] = int16_t(residual() + (row[x - 1] + above[x]) / 2);
    }
    return !C::failed(d) && !bits->Failed;
}

// Decodes a high band as alternating runs of coded coefficients and runs of zeros, in row order.
// Each coded coefficient picks its model by the size of neighbours already decoded, so those must
// be in the band before it. The models live in the caller's memory and are rebuilt for every band.
template <class C>
bool highBand(typename C::Decoder* d, tsnWaveletBitReader* bits, int16_t* band, int64_t spacing, int32_t w,
              int32_t h, void* memory, uint64_t memoryBytes)
{
    if (w <= 0 || h <= 0)
        return true;
    // Every stored value is multiplied by this step to give the coefficient.
    const uint32_t q = tsnWaveletReadBits(bits, 16);
    if (tsnWaveletReadBits(bits, 1)) {
        auto v = int16_t(tsnWaveletReadBits(bits, 16));
        // A step of 8 and a stored -3 give -24; the product is unsigned and then cut to 16 bits.
        auto value = int16_t(q * uint32_t(int32_t(v)));
        for (int32_t y = 0; y < h; ++y)
            std::fill_n(band + y * spacing, w, value);
        return !bits->Failed;
    }
    const uint32_t m = tsnWaveletReadBits(bits, 16);
    const uint64_t n = uint64_t(w) * uint64_t(h);
    const uint32_t contexts = C::contexts(q * m);
    const uint32_t built = std::min(contexts, C::kContextModels);
    const uint32_t slots = slotsFor(m, n);
    // Layout of the memory: the context models one after another, then the run-length model, then
    // the zero-run model. The check must come before any model is set up.
    uint64_t need = built * C::bytes(slots) + C::bytes(kRunCountSlots) + C::bytes(kZeroRunSlots);
    if (need > memoryBytes)
        return false;
    // The first `built` context models are the ones initialised; the lookup below must stay within
    // them.
    typename C::Model models[C::kContextModels], runs, zeros;
    auto* at = static_cast<uint8_t*>(memory);
    for (uint32_t k = 0; k < built; ++k, at += C::bytes(slots))
        if (!C::init(&models[k], at, slots, m))
            return false;
    if (!C::init(&runs, at, kRunCountSlots, kRunCountSlots - 1) ||
        !C::init(&zeros, at + C::bytes(kRunCountSlots), kZeroRunSlots, kZeroRunSlots - 1))
        return false;

    auto fresh = [&] { return C::uniform(d, m + 1); };
    auto coefficient = [&](uint32_t s) -> int16_t {
        // As in the low band, a sign bit is present for nonzero magnitudes alone.
        uint32_t v = s != 0 && tsnWaveletReadBits(bits, 1) ? 0u - s : s;
        return int16_t(q * v);
    };
    // The first coefficient has no neighbours, so it is read as a plain uniform value and enters
    // no model.
    band[0] = coefficient(fresh());
    int16_t* row = band;
    int32_t x = 1, y = 0;
    // In a band one sample wide the first coefficient already ends its row.
    if (x == w) {
        x = 0;
        y = 1;
        row += spacing;
    }
    // Each useful pair advances `done` by at least one, so a valid band can't take more than n
    // rounds.
    uint64_t done = 1, rounds = 0;
    while (done < n) {
        if (C::failed(d) || bits->Failed || ++rounds > n)  // a pair that writes nothing only loops
            return false;
        // Counts below 60 stand for themselves; 60, 61, 62 and 63 mean 128, 256, 512 and 1024.
        uint32_t count = symbol<C>(d, &runs, [&] { return tsnWaveletReadBits(bits, 6); });
        if (count >= 60)
            count = 128u << (count - 60);
        uint32_t zrun = symbol<C>(d, &zeros, [&] { return tsnWaveletReadBits(bits, 8); });
        static constexpr uint32_t kLongZeros[4] = {514, 1026, 2050, 3074};
        // 1 to 251 mean 3 to 253 zeros and 252 to 255 use the table, so 252 is 514. A run of one
        // or two zeros has no code and must be sent as coded coefficients.
        zrun = zrun == 0 ? 0 : zrun <= 251 ? zrun + 2 : kLongZeros[(zrun - 252) & 3];
        for (uint32_t i = 0; i < count && done < n; ++i, ++done) {
            uint32_t c;
            if (y == 0) {
                // The first row has just left neighbours, with column 0 repeated beyond the edge.
                // At x = 1 after a coefficient of -5 the sum is 5 + 5 + 10 = 20, so the weights
                // still total 4.
                auto s = [&](int32_t i2) { return uint32_t(std::abs(int32_t(row[i2 < 0 ? 0 : i2]))); };
                c = s(x - 3) + s(x - 2) + 2 * s(x - 1);
            } else {
                const int16_t* above = row - spacing;
                uint32_t a = uint32_t(std::abs(int32_t(above[x])));
                // Missing neighbours are replaced so that four terms remain: at the left edge by
                // the sample above, at the right edge by the left one. That is why `l` is computed
                // before `ar`.
                uint32_t al = x > 0 ? uint32_t(std::abs(int32_t(above[x - 1]))) : a;
                uint32_t l = x > 0 ? uint32_t(std::abs(int32_t(row[x - 1]))) : a;
                uint32_t ar = x < w - 1 ? uint32_t(std::abs(int32_t(above[x + 1]))) : l;
                c = al + a + ar + l;
            }
            uint32_t k = C::context(c);
            // Keeps the index among the models set up for this band.
            if (k >= contexts)
                return false;
            row[x] = coefficient(symbol<C>(d, &models[k], fresh));
            if (++x == w) {
                x = 0;
                ++y;
                row += spacing;
            }
        }
        // Clipped to the samples left, so a long final run can't write beyond the band.
        uint64_t zeroes = std::min<uint64_t>(zrun, n - done);
        done += zeroes;
        while (zeroes > 0) {
            // Filled row by row, because the samples between two rows of this band belong to other
            // bands.
            uint32_t span = uint32_t(std::min<uint64_t>(zeroes, uint64_t(w - x)));
            std::fill_n(row + x, span, int16_t(0));
            zeroes -= span;
            x += int32_t(span);
            if (x == w) {
                x = 0;
                ++y;
                row += spacing;
            }
        }
    }
    return !C::failed(d) && !bits->Failed;
}

// Decodes one plane section: two 32-bit lengths, the entropy-coded bytes, then the plain bits. It
// returns the bytes consumed, which is at least 8, so 0 is free to mean failure. The coefficients
// are left in the interleaved arrangement that the inverse levels expect.
template <class C>
uint64_t decodePlane(const uint8_t* section, uint64_t size, int16_t* plane, int32_t wp, int32_t hp,
                     uint8_t* rowFlags, void* work, uint64_t workBytes)
{
    // Four halvings need both sides to be multiples of 16.
    if (!section || size < 8 || wp <= 0 || hp <= 0 || wp % 16 || hp % 16)
        return 0;
    // Held in 64 bits so that the sum of two 32-bit lengths can't wrap past the size check.
    uint64_t a = load32(section), b = load32(section + 4);
    if (a + b > size - 8)
        return 0;
    typename C::Decoder d;
    C::start(&d, section + 8, a);
    tsnWaveletBitReader bits;
    tsnWaveletBitsStart(&bits, section + 8 + a, b);

    // The low band takes every 16th row of the plane and the first sixteenth of its width.
    if (!lowBand<C>(&d, &bits, plane, 16 * int64_t(wp), wp / 16, hp / 16, work, workBytes))
        return 0;
    for (int level = 4; level >= 1; --level) {
        const int32_t bw = wp >> level, bh = hp >> level;
        // Bands of a level sit side by side horizontally but alternate by row vertically. For wp =
        // 64 at level 4, bw is 4 and spacing is 1024 samples: low rows start at 0 and 1024, and
        // the vertical high rows at 512 and 1536.
        const int64_t spacing = int64_t(wp) << level, half = (int64_t(wp) << level) / 2;
        int16_t* const starts[3] = {plane + bw, plane + half, plane + half + bw};
        for (int16_t* start : starts)
            if (!highBand<C>(&d, &bits, start, spacing, bw, bh, work, workBytes))
                return 0;
    }
    // The flags end the entropy stream, so a caller that passes null can leave them unread; the
    // next plane is found from the section lengths.
    if (rowFlags) {
        const auto total = uint32_t(hp);
        // The number of zero flags sets one fixed probability for all rows. With 64 rows and a
        // count of 16, values 0 to 15 give flag 0 and the range (0, 16), others give 1 and (16,
        // 48). Each frequency read must be followed by its matching remove.
        uint32_t zeroRows = C::uniform(&d, total + 1);
        for (int32_t r = 0; r < hp; ++r) {
            uint32_t t = C::freq(&d, total);
            if (t < zeroRows) {
                rowFlags[r] = 0;
                C::remove(&d, 0, zeroRows, total);
            } else {
                rowFlags[r] = 1;
                C::remove(&d, zeroRows, total - zeroRows, total);
            }
        }
    }
    if (C::failed(&d) || bits.Failed)
        return 0;
    return 8 + a + b;
}

// Bytes of scratch an image of wp × hp can use: its row flags, then the larger of a level's
// intermediate rows and the biggest set of models a band can build.
uint64_t scratchBound(int32_t wp, int32_t hp)
{
    uint64_t samples = uint64_t(wp) * uint64_t(hp);
    // The largest band is a quarter of the plane, so 64 × 64 samples need at most 1024 slots for
    // each model, even with a 16-bit alphabet.
    uint32_t slots = slotsFor(0xFFFF, samples / 4);
    uint64_t models = CoderV1::kContextModels * CoderV1::bytes(slots) + CoderV1::bytes(kRunCountSlots) +
                      CoderV1::bytes(kZeroRunSlots);
    return round8(uint64_t(hp)) + std::max(2 * samples, models);
}

// The least that synthesis needs: a flag per row and the finest level's rows at two bytes a
// sample.
uint64_t scratchFloor(int32_t wp, int32_t hp)
{
    return round8(uint64_t(hp)) + 2 * uint64_t(wp) * uint64_t(hp);
}

uint64_t scratchSize(const uint8_t* stream, uint64_t size, int32_t wp, int32_t hp, uint64_t extra)
{
    if (!stream || size < 4 || wp <= 0 || hp <= 0)
        return 0;
    // The stream's first word states its scratch need. Clamping it keeps a tiny value from
    // starving synthesis and a huge one from causing a huge allocation. The result 0 is kept for
    // unusable input.
    uint64_t asked = uint64_t(load32(stream)) + extra;
    return std::clamp(asked, scratchFloor(wp, hp), scratchBound(wp, hp));
}

// Decodes and inverts the planes one after another. `wanted` comes from the scratch size
// functions, and its being nonzero also guarantees a stream of at least 4 bytes, which the offset
// arithmetic below relies on.
template <class C>
bool decodePlanes(int16_t* const* planes, int32_t count, const uint8_t* stream, uint64_t size, int32_t wp, int32_t hp,
                  void* scratch, uint64_t scratchBytes, uint64_t wanted)
{
    if (!planes || count < 0 || count > 4 || wanted == 0)
        return false;
    void* own = nullptr;
    bool flags = true;
    // Scratch that is absent or too small is replaced by a temporary block. Row flags are then
    // neither read nor used, and each row is synthesised with its highs.
    if (!scratch || scratchBytes < wanted) {
        own = TSN_ALLOCATE(8, wanted, TesselAllocationTemporary);
        if (!own)
            return false;
        scratch = own;
        scratchBytes = wanted;
        flags = false;
    }
    auto* rowFlags = static_cast<uint8_t*>(scratch);
    // The flags sit at the front and must survive the decoding, so models and intermediate rows
    // share just the part behind them.
    uint8_t* work = rowFlags + round8(uint64_t(hp));
    uint64_t workBytes = scratchBytes - round8(uint64_t(hp));
    auto* rows = reinterpret_cast<int16_t*>(work);
    // Skips the leading scratch size word.
    uint64_t at = 4;
    bool ok = true;
    for (int32_t p = 0; ok && p < count; ++p) {
        uint64_t used = decodePlane<C>(stream + at, size - at, planes[p], wp, hp, flags ? rowFlags : nullptr, work,
                                       workBytes);
        ok = used != 0;
        if (!ok)
            break;
        // A section can't consume more than it was given, so `at` stays within `size`.
        at += used;
        int16_t* plane = planes[p];
        // From coarsest to finest, since each level writes the lows the next one reads. The flags
        // have one entry per full-resolution row and so fit level 1 alone. All bands are decoded
        // by now, so the rows may overwrite the model memory.
        for (int level = 4; level >= 1; --level)
            tsnWaveletInverseLevel(plane, int64_t(wp) * int64_t(sizeof(int16_t)) << (level - 1), wp >> (level - 1),
                                   hp >> (level - 1),
                                   level == 1 && flags ? rowFlags : nullptr, rows);
    }
    if (own)
        TSN_DEALLOCATE(own);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Synthesis. Products wrap in 32 bits as the fixed-point filter defines them.

inline int16_t roundTap(uint32_t v)
{
    // Drops 16 fraction bits, rounding to nearest with exact halves going down: 32768 gives 0 and
    // 32769 gives 1. The cast back to signed makes the shift keep the sign.
    return int16_t(int32_t(v + 32767u) >> 16);
}

inline int16_t twoTap(int32_t v)
{
    return int16_t(v >= 0 ? (v + 1) / 2 : (v - 2) / 2);
}

// Whole-sample symmetric extension of L0 H0 L1 H1 ... around both ends.
inline int32_t lowIndex(int32_t i, int32_t n)
{
    // With lows at even and highs at odd positions, the signal mirrors around its first and last
    // sample without repeating them. For n = 8, low -1 maps to 1 and low 8 to 7.
    return i < 0 ? -i : i >= n ? 2 * n - 1 - i : i;
}
inline int32_t highIndex(int32_t i, int32_t n)
{
    // Highs sit at odd positions, so the same mirror gives other indices: for n = 8, -1 maps to 0,
    // 8 to 6 and 9 to 5. The far end needs n of at least 3.
    return i < 0 ? -1 - i : i >= n ? 2 * n - 2 - i : i;
}

inline uint32_t u(int32_t v)
{
    // The multiplications must be unsigned, because signed overflow would be undefined where
    // wrapping is wanted.
    return uint32_t(v);
}

// One pair from taps on extended lows L[-1..] and highs H[-2..] (pointers at index n).
inline void pair97(const int32_t* L, const int32_t* H, int16_t* out)
{
    // Constant lows with zero highs give equal output at even and odd positions, as both sets of
    // low taps sum to 46340: lows of 100 give 71 for each.
    uint32_t even = 51674u * u(L[0]) - 2667u * u(L[-1] + L[1]) + 24733u * u(H[-1] + H[0]) - 1563u * u(H[-2] + H[1]);
    uint32_t odd = 27400u * u(L[0] + L[1]) - 4230u * u(L[-1] + L[2]) - 55882u * u(H[0]) + 7250u * u(H[-1] + H[1]) -
                   2479u * u(H[-2] + H[2]);
    out[0] = roundTap(even);
    out[1] = roundTap(odd);
}

// The same taps with all highs taken as zero, for rows flagged as having no highs to add.
inline void pairLow97(const int32_t* L, int16_t* out)
{
    out[0] = roundTap(51674u * u(L[0]) - 2667u * u(L[-1] + L[1]));
    out[1] = roundTap(27400u * u(L[0] + L[1]) - 4230u * u(L[-1] + L[2]));
}

} // namespace

// ---------------------------------------------------------------------------------------------

int32_t tsnWaveletPadDimension(int32_t size)
{
    // Rounds up to a multiple of 16, so 17 becomes 32. Sizes of 0 or less give 0, which the
    // scratch size functions then refuse.
    return size <= 0 ? 0 : int32_t((int64_t(size) + 15) & ~int64_t(15));
}

// Adds 4096 bytes to the amount the stream states, which the V1 function doesn't, so each coder's
// scratch must be sized by its own function.
uint64_t tsnWaveletScratchSizeV0(const uint8_t* stream, uint64_t size, int32_t wp, int32_t hp)
{
    return scratchSize(stream, size, wp, hp, 4096);
}

uint64_t tsnWaveletScratchSizeV1(const uint8_t* stream, uint64_t size, int32_t wp, int32_t hp)
{
    return scratchSize(stream, size, wp, hp, 0);
}

// The reader keeps the pointer without copying, so the data must outlive it.
void tsnWaveletBitsStart(tsnWaveletBitReader* r, const uint8_t* data, uint64_t size)
{
    r->Data = data;
    r->Size = size;
    r->Next = 0;
    r->Bits = 0;
    r->Left = 0;
    r->Failed = false;
}

// Takes bits from the lowest upward and refills 32 at a time. After a first byte of 5, reading 1
// bit gives 1 and then 6 bits give 2. The count must stay below 32 for the mask; this code uses up
// to 16. Reading past the end sets a lasting failure flag and supplies zeros, so callers can check
// later.
uint32_t tsnWaveletReadBits(tsnWaveletBitReader* r, uint32_t count)
{
    if (r->Left < count) {
        uint32_t word = 0;
        if (r->Next + 4 <= r->Size) {
            word = load32(r->Data + r->Next);
        } else if (r->Next < r->Size) {  // a short last word: its missing bytes read as zero
            for (uint64_t i = r->Next; i < r->Size; ++i)
                word |= uint32_t(r->Data[i]) << (8 * (i - r->Next));
        } else {
            r->Failed = true;
        }
        r->Next += 4;
        r->Bits |= uint64_t(word) << r->Left;
        r->Left += 32;
    }
    auto v = uint32_t(r->Bits & ((1u << count) - 1));
    r->Bits >>= count;
    r->Left -= count;
    return v;
}

// Decoder and bit reader carry on from the previous band, so bands must be decoded in stream
// order.
bool tsnWaveletDecodeLowBandV0(ArithDecoder* d, tsnWaveletBitReader* bits, int16_t* band, int64_t spacing,
                               int32_t width, int32_t height, void* models, uint64_t modelBytes)
{
    return lowBand<CoderV0>(d, bits, band, spacing, width, height, models, modelBytes);
}

bool tsnWaveletDecodeLowBandV1(RangeDecoder* d, tsnWaveletBitReader* bits, int16_t* band, int64_t spacing,
                               int32_t width, int32_t height, void* models, uint64_t modelBytes)
{
    return lowBand<CoderV1>(d, bits, band, spacing, width, height, models, modelBytes);
}

bool tsnWaveletDecodeHighBandV0(ArithDecoder* d, tsnWaveletBitReader* bits, int16_t* band, int64_t spacing,
                                int32_t width, int32_t height, void* models, uint64_t modelBytes)
{
    return highBand<CoderV0>(d, bits, band, spacing, width, height, models, modelBytes);
}

bool tsnWaveletDecodeHighBandV1(RangeDecoder* d, tsnWaveletBitReader* bits, int16_t* band, int64_t spacing,
                                int32_t width, int32_t height, void* models, uint64_t modelBytes)
{
    return highBand<CoderV1>(d, bits, band, spacing, width, height, models, modelBytes);
}

uint64_t tsnWaveletDecodePlaneV0(const uint8_t* section, uint64_t size, int16_t* plane, int32_t wp, int32_t hp,
                                 uint8_t* rowFlags, void* work, uint64_t workBytes)
{
    return decodePlane<CoderV0>(section, size, plane, wp, hp, rowFlags, work, workBytes);
}

uint64_t tsnWaveletDecodePlaneV1(const uint8_t* section, uint64_t size, int16_t* plane, int32_t wp, int32_t hp,
                                 uint8_t* rowFlags, void* work, uint64_t workBytes)
{
    return decodePlane<CoderV1>(section, size, plane, wp, hp, rowFlags, work, workBytes);
}

// Turns rows holding n lows followed by n highs into interleaved samples, packed wk apart in
// scratch. The row number addresses both input and output, so separate ranges of rows don't touch
// each other's output. The extension reads need n of at least 3.
void tsnWaveletSynthRows97(const int16_t* plane, int64_t spacing, int32_t wk, int32_t firstRow, int32_t rows,
                           const uint8_t* rowFlags, int16_t* scratch)
{
    const int32_t n = wk / 2;
    // Lows at [2, n + 4), highs at [2, n + 4): two extension slots each side.
    int32_t low[kLargestSide / 2 + 4], high[kLargestSide / 2 + 4];
    for (int32_t r = firstRow; r < firstRow + rows; ++r) {
        const int16_t* in = plane + r * spacing;
        int16_t* out = scratch + int64_t(r) * wk;
        // Flag 0 skips loading the highs and takes the shorter filter.
        const bool lowsOnly = rowFlags && rowFlags[r] == 0;
        for (int32_t i = -2; i < n + 2; ++i)
            low[i + 2] = in[lowIndex(i, n)];
        if (lowsOnly) {
            for (int32_t i = 0; i < n; ++i)
                pairLow97(low + 2 + i, out + 2 * i);
            continue;
        }
        for (int32_t i = -2; i < n + 2; ++i)
            high[i + 2] = in[n + highIndex(i, n)];
        for (int32_t i = 0; i < n; ++i)
            pair97(low + 2 + i, high + 2 + i, out + 2 * i);
    }
}

// The short filter uses one low and one high for each pair, so it needs no extension and suits the
// narrow coarse levels.
void tsnWaveletSynthRows2(const int16_t* plane, int64_t spacing, int32_t wk, int32_t firstRow, int32_t rows,
                          int16_t* scratch)
{
    const int32_t n = wk / 2;
    for (int32_t r = firstRow; r < firstRow + rows; ++r) {
        const int16_t* in = plane + r * spacing;
        int16_t* out = scratch + int64_t(r) * wk;
        for (int32_t i = 0; i < n; ++i) {
            int32_t l2 = 2 * int32_t(in[i]), h = in[n + i];
            // A low of 10 and a high of 4 give 24 and 16 before halving, so 12 and 8.
            out[2 * i] = twoTap(l2 + h);
            out[2 * i + 1] = twoTap(l2 - h);
        }
    }
}

// Even scratch rows hold vertical lows and odd ones highs. It works on whole rows through
// pointers, walking along memory instead of down each column. The plane can be overwritten freely,
// because all the input is in scratch.
void tsnWaveletSynthColumns97(const int16_t* scratch, int32_t wk, int32_t hk, int16_t* plane, int64_t spacing)
{
    const int32_t n = hk / 2;
    for (int32_t i = 0; i < n; ++i) {
        const int16_t* L[4];  // L[i-1], L[i], L[i+1], L[i+2]
        const int16_t* H[5];  // H[i-2] .. H[i+2]
        // The mirrored rows are chosen once for each output pair. At i = 0 with hk = 16, L[0] is
        // scratch row 2 and H[0] is row 3.
        for (int32_t j = 0; j < 4; ++j)
            L[j] = scratch + int64_t(2 * lowIndex(i - 1 + j, n)) * wk;
        for (int32_t j = 0; j < 5; ++j)
            H[j] = scratch + int64_t(2 * highIndex(i - 2 + j, n) + 1) * wk;
        int16_t* even = plane + int64_t(2 * i) * spacing;
        int16_t* odd = even + spacing;
        for (int32_t x = 0; x < wk; ++x) {
            int32_t lm = L[0][x], l0 = L[1][x], l1 = L[2][x], l2 = L[3][x];
            int32_t hm2 = H[0][x], hm = H[1][x], h0 = H[2][x], h1 = H[3][x], h2 = H[4][x];
            uint32_t e = 51674u * u(l0) - 2667u * u(lm + l1) + 24733u * u(hm + h0) - 1563u * u(hm2 + h1);
            uint32_t o = 27400u * u(l0 + l1) - 4230u * u(lm + l2) - 55882u * u(h0) + 7250u * u(hm + h1) -
                         2479u * u(hm2 + h2);
            even[x] = roundTap(e);
            odd[x] = roundTap(o);
        }
    }
}

void tsnWaveletSynthColumns2(const int16_t* scratch, int32_t wk, int32_t hk, int16_t* plane, int64_t spacing)
{
    const int32_t n = hk / 2;
    for (int32_t i = 0; i < n; ++i) {
        const int16_t* lo = scratch + int64_t(2 * i) * wk;
        const int16_t* hi = lo + wk;
        int16_t* even = plane + int64_t(2 * i) * spacing;
        int16_t* odd = even + spacing;
        for (int32_t x = 0; x < wk; ++x) {
            int32_t l2 = 2 * int32_t(lo[x]), h = hi[x];
            even[x] = twoTap(l2 + h);
            odd[x] = twoTap(l2 - h);
        }
    }
}

// Inverts one level in place: rows go from the plane to scratch, then columns go back. Scratch
// must hold wk × hk samples. Arguments that don't fit make it return silently with the plane
// unchanged.
void tsnWaveletInverseLevel(int16_t* plane, int64_t spacingBytes, int32_t wk, int32_t hk, const uint8_t* rowFlags,
                            int16_t* scratch)
{
    // The grid's rows are whole samples apart and hold at least the level's width.
    const int64_t spacing = spacingBytes / int64_t(sizeof(int16_t));
    if (!plane || !scratch || wk < 2 || hk < 2 || wk > kLargestSide || wk % 2 || hk % 2 ||
        spacingBytes % int64_t(sizeof(int16_t)) != 0 || spacing < wk)
        return;
    // Each direction picks its filter by its own length. For a plane 16 wide, the levels have
    // widths 2, 4, 8 and 16, so the rows get the long filter at the last one alone.
    if (wk >= 12)
        tsnWaveletSynthRows97(plane, spacing, wk, 0, hk, rowFlags, scratch);
    else
        tsnWaveletSynthRows2(plane, spacing, wk, 0, hk, scratch);
    if (hk >= 10)
        tsnWaveletSynthColumns97(scratch, wk, hk, plane, spacing);
    else
        tsnWaveletSynthColumns2(scratch, wk, hk, plane, spacing);
}

bool tsnWaveletDecodePlanesV0(int16_t* const* planes, int32_t count, const uint8_t* stream, uint64_t size, int32_t wp,
                              int32_t hp, void* scratch, uint64_t scratchBytes)
{
    return decodePlanes<CoderV0>(planes, count, stream, size, wp, hp, scratch, scratchBytes,
                                 tsnWaveletScratchSizeV0(stream, size, wp, hp));
}

bool tsnWaveletDecodePlanesV1(int16_t* const* planes, int32_t count, const uint8_t* stream, uint64_t size, int32_t wp,
                              int32_t hp, void* scratch, uint64_t scratchBytes)
{
    return decodePlanes<CoderV1>(planes, count, stream, size, wp, hp, scratch, scratchBytes,
                                 tsnWaveletScratchSizeV1(stream, size, wp, hp));
}

namespace {
// Synthesis can overshoot the range of a byte, and a plain cast would wrap.
inline uint8_t clampByte(int32_t v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
} // namespace

namespace {

// Planes (rows planePitch samples apart) to w × h RGBA8 pixels (rows pitch bytes apart).
void planesToRGBA(uint8_t* image, int64_t pitch, const int16_t* const* p, int64_t planePitch, int32_t w, int32_t h,
                  bool direct)
{
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* out = image + y * pitch;
        const int64_t row = y * planePitch;
        const int16_t *p0 = p[0] + row, *p1 = p[1] + row, *p2 = p[2] + row, *p3 = p[3] + row;
        if (direct) {
            for (int32_t x = 0; x < w; ++x) {
                // Direct planes carry two fraction bits, so 1020 becomes 255.
                out[4 * x] = clampByte(p0[x] >> 2);
                out[4 * x + 1] = clampByte(p1[x] >> 2);
                out[4 * x + 2] = clampByte(p2[x] >> 2);
                out[4 * x + 3] = clampByte(p3[x] >> 2);
            }
        } else {
            for (int32_t x = 0; x < w; ++x) {
                int32_t u = p1[x], v = p2[x];
                // Undoes the colour transform. With 100, 20 and -8 in the first three planes, g is
                // 100 - 12 / 4 = 97 and the pixel is 117, 97, 89. Alpha is taken without scaling
                // here.
                int32_t g = p0[x] - (u + v) / 4;
                out[4 * x] = clampByte(u + g);
                out[4 * x + 1] = clampByte(g);
                out[4 * x + 2] = clampByte(v + g);
                out[4 * x + 3] = clampByte(p3[x]);
            }
        }
    }
}

bool sameLayout(const pixel_layout* a, const pixel_layout* b)
{
    // Compares every byte of the two structures; a mismatch just means the route through an image.
    return std::memcmp(a, b, sizeof *a) == 0;
}

} // namespace

// Writes the full padded size, so the image needs room for wp × hp pixels and not just the visible
// part.
void tsnWaveletPlanesToRGBA(uint8_t* image, const int16_t* py, const int16_t* pu, const int16_t* pv, const int16_t* pa,
                            int32_t pitch, int32_t wp, int32_t hp)
{
    const int16_t* planes[4] = {py, pu, pv, pa};
    planesToRGBA(image, pitch, planes, wp, wp, hp, false);
}

void tsnWaveletDirectPlanesToRGBA(uint8_t* image, const int16_t* pr, const int16_t* pg, const int16_t* pb,
                                  const int16_t* pa, int32_t pitch, int32_t wp, int32_t hp)
{
    const int16_t* planes[4] = {pr, pg, pb, pa};
    planesToRGBA(image, pitch, planes, wp, wp, hp, true);
}

// Decodes a texture into any pixel layout of 1 to 4 bytes. An empty image succeeds even without
// data, tiny ones are stored raw, and the rest go through the codec at padded size and are cropped
// on output.
bool tsnDecodeWaveletTexture(int32_t width, int32_t height, uint32_t flags, int32_t dataSize, const void* data,
                             const pixel_layout* layout, int32_t stride, void* destination)
{
    if (!layout || !destination || width < 0 || height < 0 || dataSize < 0 || layout->BytesPerPixel < 1 ||
        layout->BytesPerPixel > 4) {
        TSN_PARAMETER_FAILED(Texture);
        return false;
    }
    const int32_t planeCount = flags & WaveletTexAlpha ? 4 : 3;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels == 0)
        return true;
    if (!bytes)
        return false;
    // Up to 256 pixels are stored uncompressed: 16 × 16 takes 1024 bytes with alpha and 768
    // without, while 17 × 16 is coded.
    if (pixels <= 256) {
        if (uint64_t(dataSize) < pixels * uint64_t(planeCount))
            return false;
        const pixel_layout* from = planeCount == 4 ? &tsnPixelRGBA8 : &tsnPixelLayouts[4];
        tsnConvertPixels(width, height, from, width * planeCount, bytes, layout, stride, destination);
        return true;
    }
    // The limit is itself a multiple of 16, so padding can't push a side beyond it.
    if (width > kLargestSide || height > kLargestSide)
        return false;
    const int32_t wp = tsnWaveletPadDimension(width), hp = tsnWaveletPadDimension(height);
    const bool v1 = (flags & WaveletTexCoderV1) != 0;
    const uint64_t size = uint64_t(dataSize);
    const uint64_t scratchBytes =
        v1 ? tsnWaveletScratchSizeV1(bytes, size, wp, hp) : tsnWaveletScratchSizeV0(bytes, size, wp, hp);
    if (scratchBytes == 0)
        return false;
    const uint64_t samples = uint64_t(wp) * uint64_t(hp);
    // Pixels in the built-in layout go straight to the destination; others through an image.
    const bool straight = sameLayout(layout, &tsnPixelRGBA8);
    void* scratch = TSN_ALLOCATE(8, scratchBytes, TesselAllocationTemporary);
    auto* image = straight ? nullptr : static_cast<uint8_t*>(TSN_ALLOCATE(4, samples * 4, TesselAllocationTemporary));
    // Room for four planes of 16-bit samples, including the alpha plane even when the stream has
    // none.
    auto* planeMemory = static_cast<int16_t*>(TSN_ALLOCATE(4, samples * 8, TesselAllocationTemporary));
    bool ok = scratch && (image || straight) && planeMemory;
    if (ok) {
        int16_t* planes[4] = {planeMemory, planeMemory + samples, planeMemory + 2 * samples,
                              planeMemory + 3 * samples};
        if (planeCount == 3)  // no alpha plane: alpha 0, as a small image without alpha gets
            std::fill_n(planes[3], samples, int16_t(0));
        // Scratch has exactly the size the plane decoder asks for, so it allocates none of its own
        // and uses the row flags.
        ok = v1 ? tsnWaveletDecodePlanesV1(planes, planeCount, bytes, size, wp, hp, scratch, scratchBytes)
                : tsnWaveletDecodePlanesV0(planes, planeCount, bytes, size, wp, hp, scratch, scratchBytes);
        const bool direct = (flags & WaveletTexDirectRGB) != 0;
        if (ok && straight) {
            // Writes the visible width and height alone, since the destination has no room for the
            // padding.
            planesToRGBA(static_cast<uint8_t*>(destination), stride, planes, wp, width, height, direct);
        } else if (ok) {
            // A whole decoded image in the built-in layout, then converted.
            if (direct)
                tsnWaveletDirectPlanesToRGBA(image, planes[0], planes[1], planes[2], planes[3], wp * 4, wp, hp);
            else
                tsnWaveletPlanesToRGBA(image, planes[0], planes[1], planes[2], planes[3], wp * 4, wp, hp);
            // The source stride is the padded width, while the visible size limits what is
            // converted.
            tsnConvertPixels(width, height, &tsnPixelRGBA8, wp * 4, image, layout, stride, destination);
        }
    }
    // Success and failure both come through here, so each block is released on its own test: an
    // allocation may have failed, and the straight route has no image.
    if (planeMemory)
        TSN_DEALLOCATE(planeMemory);
    if (image)
        TSN_DEALLOCATE(image);
    if (scratch)
        TSN_DEALLOCATE(scratch);
    return ok;
}
