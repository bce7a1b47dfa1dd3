// Section decompressors of compression types 1 and 2: literals and back-references coded in three
// parts, each with its own parameter block and fresh models, under one entropy decoder.
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_codec_fast.h"
#include "skeletal/tsn_local.h"

#include <cstring>
#include <new>

#define TSN_MODULE "tessel_compression"

namespace {

// Bounds the scratch block is sized for; streams asking for more are damaged.
constexpr uint32_t kLiteralLimit = 256;
// Length symbols run from 0 to 64: 0 is a literal, the rest are matches. The previous symbol picks
// the context, hence 65 of those as well.
constexpr uint32_t kLengthLimit = 65;
constexpr uint32_t kLengthContexts = 65;
constexpr uint32_t kHighLimit0 = 65535;
constexpr uint32_t kHighLimit1 = 256;
// Shifted right by 10 this bound gives 255, so the high part of a type 2 distance stays within the
// 256 middle models.
constexpr uint32_t kOffsetBound1 = 0x3FFFF;
constexpr uint32_t kMiddleModels = 256;
constexpr uint32_t kMiddleLimit = 256;

const uint32_t kMatchLengths[4] = {128, 192, 256, 512};

// Symbols 1 to 60 give lengths 2 to 61, and 61 to 64 pick 128, 192, 256 or 512 from the table. The
// caller must have ruled out symbols above 64, which would index past it.
inline uint32_t matchLength(uint32_t symbol)
{
    return symbol <= 60 ? symbol + 1 : kMatchLengths[symbol - 61];
}

// One part's parameter block, unpacked from 12 bytes. LiteralSize and Bound set the alphabets that
// new symbols are drawn from; the limits cap how many different symbols a model may learn.
struct Params {
    uint32_t LiteralSize;
    uint32_t Bound;
    uint32_t LiteralLimit;
    uint32_t HighLimit;
    uint32_t LengthLimit[4];
};

uint32_t readWord(const uint8_t* p, bool reversed)
{
    uint32_t w = tsnLoad<uint32_t>(p);
    return reversed ? __builtin_bswap32(w) : w;
}

// Word 0 packs 9 bits of LiteralSize under 23 bits of Bound. Word 2 holds four length limits from
// its top byte down: 0x41302010 gives 65, 48, 32 and 16. Fields can exceed what the scratch block
// holds, so each coder's begin checks them.
Params readParams(const uint8_t* p, bool reversed, bool type2)
{
    uint32_t w0 = readWord(p, reversed), w1 = readWord(p + 4, reversed), w2 = readWord(p + 8, reversed);
    Params r;
    r.LiteralSize = w0 & 0x1FF;
    r.Bound = w0 >> 9;
    r.LiteralLimit = w1 & 0x1FF;
    // Type 2 takes 13 bits and adds 1, so its limit is at least 1; type 1 takes 23 bits as they
    // stand and may give 0.
    r.HighLimit = type2 ? (w1 >> 19) + 1 : w1 >> 9;
    r.LengthLimit[0] = w2 >> 24;
    r.LengthLimit[1] = (w2 >> 16) & 0xFF;
    r.LengthLimit[2] = (w2 >> 8) & 0xFF;
    r.LengthLimit[3] = w2 & 0xFF;
    return r;
}

// Contexts 48 to 63 already fall in group 3; context 64 would divide to 4, past the four limits,
// and joins them.
inline uint32_t lengthGroup(uint32_t context)
{
    return context >= 64 ? 3 : context / 16;
}

// Carves model arrays out of the one scratch block.
struct Carver {
    uint8_t* Next;
    // Rounds each piece up to 8 bytes to keep the next one aligned. It does not know where the
    // block ends, so each carve must take just the sizes its scratchBytes added up.
    void* take(uint64_t bytes)
    {
        void* p = Next;
        Next += (bytes + 7) & ~uint64_t(7);
        return p;
    }
};

void reportDamage(const char* codec)
{
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Compressor, TSN_MODULE, __LINE__,
           "%s found a damaged stream", codec);
}

bool checkCall(const char* codec, uint32_t storedSize, const uint8_t* stored, uint32_t first16Bit,
               uint32_t first8Bit, uint32_t expandedSize, void* destination)
{
    // Three parameter blocks of 12 bytes make the 36, and the callers subtract it from storedSize,
    // which must not wrap. The part ends have to rise, since the output is filled front to back. A
    // null destination passes when there is nothing to write.
    if (!stored || (!destination && expandedSize > 0) || storedSize < 36 || first16Bit > first8Bit ||
        first8Bit > expandedSize) {
        reportDamage(codec);
        return false;
    }
    return true;
}

// Shared token loop over a decoder/model family.
template <typename Coder>
bool decodeParts(const char* codec, Coder& coder, const uint8_t* stored, bool reversed, uint32_t first16Bit,
                 uint32_t first8Bit, uint32_t expandedSize, uint8_t* out)
{
    // The output position and the decoder state run on across the parts, so a match may reach back
    // into an earlier one. A part of no bytes still has its parameters checked by begin.
    const uint32_t ends[3] = {first16Bit, first8Bit, expandedSize};
    // The decoder lives in a local over the whole loop, so its registers need not go back to
    // memory around every byte written.
    auto d = coder.Decoder;
    uint32_t p = 0;
    for (int part = 0; part < 3; ++part) {
        Params params = coder.readParams(stored + 12 * part, reversed);
        if (!coder.begin(params)) {
            reportDamage(codec);
            return false;
        }
        // produced counts from the start of the part, unlike p, and narrows the range of new
        // distance values.
        uint32_t produced = 0, previous = 0;
        while (p < ends[part]) {
            uint32_t symbol = coder.length(d, previous);
            // The upper check also protects the next turn, where this symbol indexes the 65 length
            // contexts.
            if (coder.failed(d) || symbol > 64)
                break;
            previous = symbol;
            if (symbol == 0) {
                uint32_t byte = coder.literal(d, p);
                if (coder.failed(d) || byte > 255)
                    break;
                out[p++] = uint8_t(byte);
                produced++;
                continue;
            }
            uint32_t n = matchLength(symbol);
            uint32_t distance = coder.distance(d, produced);
            // A match may neither cross the end of its part nor start before the output.
            // Subtracting p from the end avoids the overflow that p + n could have.
            if (coder.failed(d) || n > ends[part] - p || distance == 0 || distance > p)
                break;
            produced += n;
            const uint8_t* from = out + (p - distance);
            // With n 13 two pieces write 16 bytes, 3 past the match; the 8 bytes of slack cover
            // the worst case of 7. Shorter distances need the byte loop: distance 1 repeats the
            // last byte n times.
            if (distance >= 8 && expandedSize - p >= n + 8) {
                // 8-byte pieces never reach bytes of their own piece at this distance; what they
                // write past the match lies inside the destination and is written again later.
                for (uint32_t i = 0; i < n; i += 8)
                    std::memcpy(out + p + i, from + i, 8);
            } else {
                for (uint32_t i = 0; i < n; ++i)  // overlapping copies repeat the bytes just written
                    out[p + i] = from[i];
            }
            p += n;
        }
        // Each break above leaves p short of the part's end, so this one test catches every early
        // exit.
        if (p < ends[part] || coder.failed(d)) {
            reportDamage(codec);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Type 1: bucket models over the arithmetic decoder.

struct Squeeze0 {
    // A coder supplies readParams, begin, length, literal, distance and failed to decodeParts. The
    // memory pointers are set once by carve; begin lays new models over the same memory for each
    // part.
    ArithDecoder Decoder;
    BucketModel Literal;
    BucketModel Length[kLengthContexts];
    BucketModel Low;
    BucketModel High;
    void* LiteralMemory;
    void* LengthMemory[kLengthContexts];
    void* LowMemory;
    void* HighMemory;
    Params P;

    static uint64_t scratchBytes()
    {
        auto r = [](uint64_t b) { return (b + 7) & ~uint64_t(7); };
        return r(tsnBucketModelBytes(kLiteralLimit)) + kLengthContexts * r(tsnBucketModelBytes(kLengthLimit)) +
               r(tsnBucketModelBytes(4)) + r(tsnBucketModelBytes(kHighLimit0));
    }
    void carve(void* scratch)
    {
        Carver c{static_cast<uint8_t*>(scratch)};
        LiteralMemory = c.take(tsnBucketModelBytes(kLiteralLimit));
        for (auto& m : LengthMemory)
            m = c.take(tsnBucketModelBytes(kLengthLimit));
        LowMemory = c.take(tsnBucketModelBytes(4));
        HighMemory = c.take(tsnBucketModelBytes(kHighLimit0));
    }
    Params readParams(const uint8_t* p, bool reversed) { return ::readParams(p, reversed, false); }
    bool begin(const Params& p)
    {
        P = p;
        if (p.LiteralSize > 256 || p.LiteralLimit > kLiteralLimit || p.HighLimit > kHighLimit0)
            return false;
        // An escape limit of 0 leaves a context that can never hold a symbol: fine while unused.
        auto init = [](BucketModel* m, void* mem, uint32_t cap, uint32_t largest, uint32_t limit) {
            return tsnBucketModelInit(m, mem, cap, largest, limit > 0 ? limit : 1);
        };
        bool ok = init(&Literal, LiteralMemory, kLiteralLimit, p.LiteralSize - 1, p.LiteralLimit);
        for (uint32_t i = 0; i < kLengthContexts; ++i) {
            uint32_t limit = p.LengthLimit[lengthGroup(i)];
            // A limit byte can be up to 255 while the memory holds 65, so it is checked first;
            // after a failure the && chain skips the remaining models.
            ok = ok && limit <= kLengthLimit && init(&Length[i], LengthMemory[i], kLengthLimit, 64, limit);
        }
        // A Bound of 3 leaves low values 0 to 2, that is distances 1 to 3. From 4 up the low part
        // has its full four values.
        uint32_t lowSize = p.Bound < 4 ? p.Bound : 4;
        ok = ok && init(&Low, LowMemory, 4, lowSize - 1, lowSize);
        ok = ok && init(&High, HighMemory, kHighLimit0, (p.Bound >> 2), p.HighLimit);
        return ok;
    }
    static bool failed(const ArithDecoder& d) { return d.Failed; }
    // A negative result means the model opened slot -v for a symbol it does not know yet. The
    // value follows as a plain uniform number below n and has to be stored before the model is
    // used again, or the slot would give a stale symbol.
    uint32_t symbol(ArithDecoder& d, BucketModel* m, uint32_t n)
    {
        int32_t v = tsnBucketModelDecode(m, &d);
        if (v >= 0)
            return uint32_t(v);
        uint32_t value = tsnArithDecodeUniform(&d, n);
        tsnBucketModelSetSymbol(m, -v, value);
        return value;
    }
    uint32_t length(ArithDecoder& d, uint32_t previous) { return symbol(d, &Length[previous], 65); }
    uint32_t literal(ArithDecoder& d, uint32_t) { return symbol(d, &Literal, P.LiteralSize); }
    // The low two bits come first, then the rest. With produced 9 and Bound 100, bound is 9 and a
    // new high value is one of 0 to 2, so less range is spent while the part is young. High 2 and
    // low 3 give 8 + 3 + 1 = 12; the caller still compares that with p.
    uint32_t distance(ArithDecoder& d, uint32_t produced)
    {
        uint32_t low = symbol(d, &Low, P.Bound < 4 ? P.Bound : 4);
        uint32_t bound = produced < P.Bound ? produced : P.Bound;
        uint32_t high = symbol(d, &High, (bound >> 2) + 1);
        return high * 4 + low + 1;
    }
};


// The same over the fast decoder: running-sum tables searched eight slots at a time, in two levels
// for the high offsets, whose alphabet can be large.
struct FastSqueeze0 {
    tsnfast::Arith Decoder;
    tsnfast::LiteralBucket Literal;
    tsnfast::SmallBucket Length[kLengthContexts];
    tsnfast::SmallBucket Low;
    tsnfast::BlockBucket High;
    void* LiteralMemory;
    void* LengthMemory[kLengthContexts];
    void* LowMemory;
    void* HighMemory;
    Params P;

    static uint64_t scratchBytes()
    {
        auto r = [](uint64_t b) { return (b + 7) & ~uint64_t(7); };
        using B = tsnfast::BlockBucket;
        using S = tsnfast::SmallBucket;
        return r(tsnfast::LiteralBucket::bytes(kLiteralLimit)) + kLengthContexts * r(S::bytes(kLengthLimit)) +
               r(S::bytes(4)) + r(B::bytes(kHighLimit0));
    }
    void carve(void* scratch)
    {
        using B = tsnfast::BlockBucket;
        using S = tsnfast::SmallBucket;
        Carver c{static_cast<uint8_t*>(scratch)};
        LiteralMemory = c.take(tsnfast::LiteralBucket::bytes(kLiteralLimit));
        for (auto& m : LengthMemory)
            m = c.take(S::bytes(kLengthLimit));
        LowMemory = c.take(S::bytes(4));
        HighMemory = c.take(B::bytes(kHighLimit0));
    }
    Params readParams(const uint8_t* p, bool reversed) { return ::readParams(p, reversed, false); }
    bool begin(const Params& p)
    {
        P = p;
        // These limits repeat those of Squeeze0; both read type 1, so a change here belongs there
        // too.
        if (p.LiteralSize > 256 || p.LiteralLimit > kLiteralLimit || p.HighLimit > kHighLimit0)
            return false;
        auto init = [](auto* m, void* mem, uint32_t cap, uint32_t limit) {
            return m->init(mem, cap, limit > 0 ? limit : 1);
        };
        bool ok = init(&Literal, LiteralMemory, kLiteralLimit, p.LiteralLimit);
        for (uint32_t i = 0; i < kLengthContexts; ++i) {
            uint32_t limit = p.LengthLimit[lengthGroup(i)];
            ok = ok && limit <= kLengthLimit && init(&Length[i], LengthMemory[i], kLengthLimit, limit);
        }
        uint32_t lowSize = p.Bound < 4 ? p.Bound : 4;
        ok = ok && init(&Low, LowMemory, 4, lowSize);
        ok = ok && init(&High, HighMemory, kHighLimit0, p.HighLimit);
        return ok;
    }
    static bool failed(const tsnfast::Arith& d) { return d.failed(); }
    template <typename Model>
    __attribute__((always_inline)) uint32_t symbol(tsnfast::Arith& d, Model* m, uint32_t n)
    {
        int32_t v = m->decode(d);
        if (v >= 0)
            return uint32_t(v);
        uint32_t value = d.uniform(n);
        m->Symbols[-v] = uint16_t(value);
        return value;
    }
    __attribute__((always_inline)) uint32_t length(tsnfast::Arith& d, uint32_t previous) { return symbol(d, &Length[previous], 65); }
    __attribute__((always_inline)) uint32_t literal(tsnfast::Arith& d, uint32_t) { return symbol(d, &Literal, P.LiteralSize); }
    __attribute__((always_inline)) uint32_t distance(tsnfast::Arith& d, uint32_t produced)
    {
        uint32_t low = symbol(d, &Low, P.Bound < 4 ? P.Bound : 4);
        uint32_t bound = produced < P.Bound ? produced : P.Bound;
        uint32_t high = symbol(d, &High, (bound >> 2) + 1);
        return high * 4 + low + 1;
    }
};

// ---------------------------------------------------------------------------------------------
// Type 2: escape models over the range decoder.

// Type 2's models and their setup, for either form of the escape model.
inline uint64_t escapeBytes(const EscapeModel*, uint32_t capacity) { return tsnEscapeModelBytes(capacity); }
inline uint64_t escapeBytes(const tsnfast::Escape*, uint32_t capacity) { return tsnfast::Escape::bytes(capacity); }
inline bool escapeInit(EscapeModel* m, void* memory, uint32_t capacity, uint32_t largest, uint32_t limit)
{
    return tsnEscapeModelInit(m, memory, capacity, largest, limit);
}
inline bool escapeInit(tsnfast::Escape* m, void* memory, uint32_t capacity, uint32_t largest, uint32_t limit)
{
    return m->init(memory, capacity, largest, limit);
}

// Holds what both type 2 coders share. They differ in the decoder and in when the middle models
// are set up, so those are left to the derived types.
template <typename Model>
struct Type2Models {
    Model Literal[4];
    Model Length[kLengthContexts];
    Model Low;
    Model High;
    Model Middle[kMiddleModels];
    void* LiteralMemory[4];
    void* LengthMemory[kLengthContexts];
    void* LowMemory;
    void* HighMemory;
    void* MiddleMemory[kMiddleModels];
    Params P;
    uint32_t MiddleSize;

    // The null pointer is not read; its type picks the overload of escapeBytes.
    static uint64_t bytes(uint32_t capacity) { return escapeBytes(static_cast<const Model*>(nullptr), capacity); }
    static uint64_t scratchBytes()
    {
        auto r = [](uint64_t b) { return (b + 7) & ~uint64_t(7); };
        return 4 * r(bytes(kLiteralLimit)) + kLengthContexts * r(bytes(kLengthLimit)) + r(bytes(4)) +
               r(bytes(kHighLimit1)) + kMiddleModels * r(bytes(kMiddleLimit));
    }
    void carve(void* scratch)
    {
        Carver c{static_cast<uint8_t*>(scratch)};
        for (auto& m : LiteralMemory)
            m = c.take(bytes(kLiteralLimit));
        for (auto& m : LengthMemory)
            m = c.take(bytes(kLengthLimit));
        LowMemory = c.take(bytes(4));
        HighMemory = c.take(bytes(kHighLimit1));
        for (auto& m : MiddleMemory)
            m = c.take(bytes(kMiddleLimit));
    }
    Params readParams(const uint8_t* p, bool reversed) { return ::readParams(p, reversed, true); }
    // tsnEscapeModelInit refuses a limit of 0, which would fail the whole part over a model the
    // stream may not use, so 0 is raised to 1.
    static bool init(Model* m, void* memory, uint32_t capacity, uint32_t largest, uint32_t limit)
    {
        return escapeInit(m, memory, capacity, largest, limit > 0 ? limit : 1);
    }
    // Every model but the middle ones, which each form makes its own way; false on parameters
    // beyond the format's limits.
    bool beginModels(const Params& p)
    {
        P = p;
        if (p.LiteralSize > 256 || p.LiteralLimit > kLiteralLimit || p.Bound > kOffsetBound1 ||
            p.HighLimit > kHighLimit1)
            return false;
        bool ok = true;
        for (int i = 0; i < 4; ++i)
            ok = ok && init(&Literal[i], LiteralMemory[i], kLiteralLimit, p.LiteralSize - 1, p.LiteralLimit);
        for (uint32_t i = 0; i < kLengthContexts; ++i) {
            uint32_t limit = p.LengthLimit[lengthGroup(i)];
            ok = ok && limit <= kLengthLimit && init(&Length[i], LengthMemory[i], kLengthLimit, 64, limit);
        }
        // Here Bound itself is a valid value, unlike in type 1: a Bound of 3 gives four low values
        // and distances 1 to 4.
        uint32_t lowSize = p.Bound + 1 < 4 ? p.Bound + 1 : 4;
        ok = ok && init(&Low, LowMemory, 4, lowSize - 1, lowSize);
        ok = ok && init(&High, HighMemory, kHighLimit1, p.Bound >> 10, p.HighLimit);
        // Middle covers the eight bits above low. A Bound of 600 needs 151 values; from 1020 up
        // all 256 are used.
        MiddleSize = (p.Bound >> 2) + 1 < 256 ? (p.Bound >> 2) + 1 : 256;
        return ok;
    }
};

struct Squeeze1 : Type2Models<EscapeModel> {
    RangeDecoder Decoder;

    bool begin(const Params& p)
    {
        if (!beginModels(p))
            return false;
        bool ok = true;
        for (uint32_t i = 0; ok && i < kMiddleModels; ++i)
            ok = init(&Middle[i], MiddleMemory[i], kMiddleLimit, MiddleSize - 1, MiddleSize);
        return ok;
    }
    static bool failed(const RangeDecoder& d) { return d.Failed; }
    uint32_t symbol(RangeDecoder& d, EscapeModel* m, uint32_t n)
    {
        int32_t v = tsnEscapeModelDecode(m, &d);
        if (v >= 0)
            return uint32_t(v);
        uint32_t value = tsnRangeDecodeUniform(&d, n);
        tsnEscapeModelSetSymbol(m, -v, value);
        return value;
    }
    uint32_t length(RangeDecoder& d, uint32_t previous) { return symbol(d, &Length[previous], 65); }
    // The output position modulo 4 picks the model, so bytes in the same place of a 32-bit word
    // share statistics. p counts from the start of the whole output, not of the part.
    uint32_t literal(RangeDecoder& d, uint32_t p) { return symbol(d, &Literal[p % 4], P.LiteralSize); }
    // The distance is split three ways and read in the order low, high, middle, because high picks
    // the middle model. High 2, middle 7 and low 3 give 2048 + 28 + 3 + 1 = 2080.
    uint32_t distance(RangeDecoder& d, uint32_t produced)
    {
        uint32_t low = symbol(d, &Low, P.Bound + 1 < 4 ? P.Bound + 1 : 4);
        uint32_t bound = produced < P.Bound ? produced : P.Bound;
        uint32_t high = symbol(d, &High, (bound >> 10) + 1);
        if (high >= kMiddleModels) {
            d.Failed = true;
            return 0;
        }
        // Below 1024 bound limits the middle value itself: 40 leaves 11 choices. From 1024 up a
        // new value can be any of 256.
        uint32_t middle = symbol(d, &Middle[high], bound < 1024 ? (bound >> 2) + 1 : 256);
        return high * 1024 + middle * 4 + low + 1;
    }
};


// The same over the fast decoder and models. A part's middle models are made when their high value
// first comes up: most parts use few of the 256.
struct FastSqueeze1 : Type2Models<tsnfast::Escape> {
    tsnfast::Range Decoder;
    // Tells which middle models belong to the current part. A flag left over from the part before
    // would keep that part's counts alive.
    bool MiddleReady[kMiddleModels];

    bool begin(const Params& p)
    {
        // Every middle model takes the same parameters, within the limits: made on first use.
        for (bool& ready : MiddleReady)
            ready = false;
        return beginModels(p);
    }
    static bool failed(const tsnfast::Range& d) { return d.Failed; }
    __attribute__((always_inline)) uint32_t symbol(tsnfast::Range& d, tsnfast::Escape* m, uint32_t n)
    {
        int32_t v = m->decode(d);
        if (__builtin_expect(v >= 0, 1))
            return uint32_t(v);
        uint32_t value = d.uniform(n);
        m->Symbols[-v] = uint16_t(value);
        return value;
    }
    __attribute__((always_inline)) uint32_t length(tsnfast::Range& d, uint32_t previous) { return symbol(d, &Length[previous], 65); }
    __attribute__((always_inline)) uint32_t literal(tsnfast::Range& d, uint32_t p) { return symbol(d, &Literal[p % 4], P.LiteralSize); }
    __attribute__((always_inline)) uint32_t distance(tsnfast::Range& d, uint32_t produced)
    {
        uint32_t low = symbol(d, &Low, P.Bound + 1 < 4 ? P.Bound + 1 : 4);
        uint32_t bound = produced < P.Bound ? produced : P.Bound;
        uint32_t high = symbol(d, &High, (bound >> 10) + 1);
        if (high >= kMiddleModels) {
            d.Failed = true;
            return 0;
        }
        if (!MiddleReady[high]) {
            // MiddleSize lies between 1 and 256, so it fits the model's capacity whatever Bound
            // is. Setup reads nothing from the stream, so doing it late leaves the decoding the
            // same.
            init(&Middle[high], MiddleMemory[high], kMiddleLimit, MiddleSize - 1, MiddleSize);
            MiddleReady[high] = true;
        }
        uint32_t middle = symbol(d, &Middle[high], bound < 1024 ? (bound >> 2) + 1 : 256);
        return high * 1024 + middle * 4 + low + 1;
    }
};

// Order matters: placement new starts the record, carve hands out the model memory, start sets up
// the decoder, and then decodeParts copies that decoder and initialises the models part by part.
template <typename Coder, typename Start>
bool runSqueeze(const char* codec, const uint8_t* stored, bool reversed, uint32_t first16Bit, uint32_t first8Bit,
                uint32_t expandedSize, void* destination, Start start)
{
    // The coder record and all its models share one scratch block, reused part after part.
    uint64_t head = (sizeof(Coder) + 7) & ~uint64_t(7);
    uint64_t bytes = head + Coder::scratchBytes();
    void* scratch = TSN_ALLOCATE(8, bytes, TesselAllocationTemporary);
    if (!scratch) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Compressor, TSN_MODULE, __LINE__,
               "%s unable to alloc %d bytes", codec, int32_t(bytes));
        return false;
    }
    auto* coder = new (scratch) Coder;
    coder->carve(static_cast<uint8_t*>(scratch) + head);
    start(coder);
    bool ok = decodeParts(codec, *coder, stored, reversed, first16Bit, first8Bit, expandedSize,
                          static_cast<uint8_t*>(destination));
    TSN_DEALLOCATE(scratch);
    return ok;
}

} // namespace

// The checks come first, so a refused call writes nothing. Damage found later returns false with
// the bytes decoded up to then left in destination.
bool Squeeze0Decompress(bool byteReversed, uint32_t storedSize, const uint8_t* stored, uint32_t first16Bit,
                        uint32_t first8Bit, uint32_t expandedSize, void* destination)
{
    if (!checkCall("Squeeze0Decompress", storedSize, stored, first16Bit, first8Bit, expandedSize, destination))
        return false;
    return runSqueeze<FastSqueeze0>("Squeeze0Decompress", stored, byteReversed, first16Bit, first8Bit, expandedSize,
                                    destination, [&](FastSqueeze0* c) {
                                        // The coded data follows the three parameter blocks. Type
                                        // 1 passes the byte order on to the decoder; type 2 uses
                                        // it for the parameter blocks alone.
                                        c->Decoder.start(stored + 36, storedSize - 36, byteReversed);
                                    });
}

bool Squeeze1Decompress(bool byteReversed, uint32_t storedSize, const uint8_t* stored, uint32_t first16Bit,
                        uint32_t first8Bit, uint32_t expandedSize, void* destination)
{
    if (!checkCall("Squeeze1Decompress", storedSize, stored, first16Bit, first8Bit, expandedSize, destination))
        return false;
    // The stream reads as if padded with zeros to a whole 32-bit word.
    uint64_t padded = (uint64_t(storedSize) + 3) & ~uint64_t(3);
    // For a storedSize of 37, padded is 40: one real byte, then zeros up to a limit of 4. The
    // 64-bit sum keeps sizes near the 32-bit maximum from wrapping.
    return runSqueeze<FastSqueeze1>("Squeeze1Decompress", stored, byteReversed, first16Bit, first8Bit, expandedSize,
                                    destination, [&](FastSqueeze1* c) {
                                        c->Decoder.start(stored + 36, storedSize - 36, padded - 36);
                                    });
}

// Decodes with the plain coders, through the same checks and token loop as the entry points above.
// A type other than 1 is handled as type 2.
bool tsnSqueezeDecompressPlain(int32_t type, bool byteReversed, uint32_t storedSize, const uint8_t* stored,
                               uint32_t first16Bit, uint32_t first8Bit, uint32_t expandedSize, void* destination)
{
    const char* codec = type == 1 ? "Squeeze0Decompress" : "Squeeze1Decompress";
    if (!checkCall(codec, storedSize, stored, first16Bit, first8Bit, expandedSize, destination))
        return false;
    if (type == 1)
        return runSqueeze<Squeeze0>(codec, stored, byteReversed, first16Bit, first8Bit, expandedSize, destination,
                                    [&](Squeeze0* c) {
                                        tsnArithStart(&c->Decoder, stored + 36, storedSize - 36, byteReversed);
                                    });
    uint64_t padded = (uint64_t(storedSize) + 3) & ~uint64_t(3);
    return runSqueeze<Squeeze1>(codec, stored, byteReversed, first16Bit, first8Bit, expandedSize, destination,
                                [&](Squeeze1* c) {
                                    tsnRangeStart(&c->Decoder, stored + 36, storedSize - 36, padded - 36);
                                });
}
