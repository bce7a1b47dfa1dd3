#pragma once
// Entropy decoders and section codecs of the kit. Every decoder reads only inside the bytes it
// was given: a read past the end yields zeros and marks the decoder failed, and its users then
// fail the section or image.
#include <cstdint>

// Byte-oriented range decoder with 32-bit low and range.
struct RangeDecoder {
    uint32_t Low;
    uint32_t Range;
    uint32_t Unit;     // one frequency step, from a query to the remove that follows it
    uint32_t Carried;  // lowest bit of the last byte read
    const uint8_t* Data;
    uint64_t Size;     // bytes really present
    uint64_t Limit;    // bytes that may be read (beyond Size they read as zero)
    uint64_t Next;
    bool Failed;
};

void tsnRangeStart(RangeDecoder* decoder, const uint8_t* data, uint64_t size, uint64_t limit);
uint32_t tsnRangeGetFreqShift(RangeDecoder* decoder, uint32_t shift, uint32_t limit);
uint32_t tsnRangeGetFreq(RangeDecoder* decoder, uint32_t total);
void tsnRangeRemove(RangeDecoder* decoder, uint32_t start, uint32_t size, uint32_t total);
uint32_t tsnRangeDecodeUniform(RangeDecoder* decoder, uint32_t n);
uint32_t tsnRangeDecodeUniformShift(RangeDecoder* decoder, uint32_t shift, uint32_t n);

// Adaptive model that learns its alphabet through an escape. Arrays live in caller memory of
// tsnEscapeModelBytes(capacity) bytes; capacity is the largest escape limit the model may get.
struct EscapeModel {
    uint32_t Total;
    uint32_t NextRebuild;
    uint32_t IntervalLimit;
    uint32_t Interval;
    uint32_t RescaleLimit;
    uint32_t Top;
    uint32_t Mark;
    uint32_t EscapeLimit;
    uint32_t Capacity;
    uint16_t* Counts;      // Capacity + 1
    uint16_t* Symbols;     // Capacity + 1
    uint16_t* Cumulative;  // Capacity + 8
};
uint64_t tsnEscapeModelBytes(uint32_t capacity);
// False when the escape limit does not fit the capacity.
bool tsnEscapeModelInit(EscapeModel* model, void* memory, uint32_t capacity, uint32_t largestSymbol,
                        uint32_t escapeLimit);
// A known symbol (>= 0), or the negated slot of a new symbol, which the caller fills with
// tsnEscapeModelSetSymbol after decoding its value. Marks the decoder failed on a damaged stream.
int32_t tsnEscapeModelDecode(EscapeModel* model, RangeDecoder* decoder);
void tsnEscapeModelSetSymbol(EscapeModel* model, int32_t slot, uint32_t value);

// Arithmetic decoder with 31-bit registers over little-endian 32-bit words, bits lowest first.
struct ArithDecoder {
    uint32_t Low;
    uint32_t High;
    uint32_t Value;
    uint32_t Bits;
    uint32_t BitsLeft;
    const uint8_t* Data;
    uint64_t Size;
    uint64_t Next;  // byte position of the next word
    bool WordsReversed;
    bool Failed;
};
void tsnArithStart(ArithDecoder* decoder, const uint8_t* data, uint64_t size, bool wordsReversed);
uint32_t tsnArithGetFreq(ArithDecoder* decoder, uint32_t total);
void tsnArithRemove(ArithDecoder* decoder, uint32_t cumulativeLow, uint32_t frequency, uint32_t total);
uint32_t tsnArithDecodeUniform(ArithDecoder* decoder, uint32_t n);

// Adaptive model with cumulative counts in 15 buckets and a linear tail.
struct BucketModel {
    uint16_t Sums[16];
    uint32_t Top;
    uint32_t EscapeLimit;
    uint32_t Capacity;
    uint32_t Shift;
    uint32_t Bucketed;
    uint16_t* Counts;   // Capacity + 1
    uint16_t* Symbols;  // Capacity + 1
};
uint64_t tsnBucketModelBytes(uint32_t capacity);
bool tsnBucketModelInit(BucketModel* model, void* memory, uint32_t capacity, uint32_t largestSymbol,
                        uint32_t escapeLimit);
// Bucket width shift and bucketed slot count chosen for n slots.
void tsnBucketModelLayout(uint32_t slots, uint32_t* shift, uint32_t* bucketed);
int32_t tsnBucketModelDecode(BucketModel* model, ArithDecoder* decoder);
void tsnBucketModelSetSymbol(BucketModel* model, int32_t slot, uint32_t value);

// Compression types 1 and 2. A type 2 stream may end anywhere in its last 32-bit word: the
// missing bytes read as zero.
bool Squeeze0Decompress(bool byteReversed, uint32_t storedSize, const uint8_t* stored, uint32_t first16Bit,
                        uint32_t first8Bit, uint32_t expandedSize, void* destination);
bool Squeeze1Decompress(bool byteReversed, uint32_t storedSize, const uint8_t* stored, uint32_t first16Bit,
                        uint32_t first8Bit, uint32_t expandedSize, void* destination);

// Compression types 3 and 4: LZ77 with recent offsets, adaptive 15-bit models and two
// interleaved rANS states, in blocks of 64 KiB of output; decodable in one piece or in chunks.
// Lookup[j]: the largest symbol whose cum does not exceed j << (15 - LookupBits).
struct tsnPackedModel300 {
    uint16_t Cum[301];
    uint16_t Inc[300];
    uint16_t Lookup[512];
    int32_t Countdown;
};
struct tsnPackedModel40 {
    uint16_t Cum[41];
    uint16_t Inc[40];
    uint16_t Lookup[64];
    int32_t Countdown;
};
struct tsnPackedModel21 {
    uint16_t Cum[22];
    uint16_t Inc[21];
    uint16_t Lookup[64];
    int32_t Countdown;
};
struct tsnPackedSectionDecoder {
    uint8_t* OutputStart;
    uint8_t* Cursor;
    uint8_t* BlockEnd;
    uint8_t* OutputEnd;
    uint32_t Recent[8];
    uint32_t Order;  // eight 3-bit slot numbers, list position j at bits 3j
    uint32_t LastOffset;
    int32_t State;
    uint32_t Current;
    uint32_t Other;
    uint8_t Staging[32];
    uint32_t Staged;
    uint32_t LastLeft;  // bytes the last run left unconsumed
    uint64_t Consumed;
    tsnPackedModel300 Literal[4];
    tsnPackedModel40 Offset[4];
    tsnPackedModel21 OffsetBits;
};

void tsnPackedSectionInit(tsnPackedSectionDecoder* decoder, void* output, uint32_t outputSize);
bool tsnPackedSectionFeed(tsnPackedSectionDecoder* decoder, const uint8_t* chunk, uint32_t size);
int32_t tsnPackedSectionFinish(tsnPackedSectionDecoder* decoder);
int32_t tsnPackedSectionDecodeCounted(void* output, uint32_t outputSize, const uint8_t* input, uint32_t inputSize,
                                      uint32_t* consumed);
bool tsnDecodeSectionType3(uint32_t inputSize, const uint8_t* input, uint32_t first16Bit, uint32_t first8Bit,
                           uint32_t outputSize, void* output);

constexpr uint32_t tsnType4StreamMemory = 16167;
tsnPackedSectionDecoder* tsnType4StreamInit(void* memory, void* section, uint32_t size);
bool tsnType4StreamFeed(tsnPackedSectionDecoder* decoder, const uint8_t* chunk, uint32_t size);
bool tsnType4StreamFinish(tsnPackedSectionDecoder* decoder);
