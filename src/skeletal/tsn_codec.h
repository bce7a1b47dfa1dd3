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
// The same with room for only `capacity` slots while the escape limit may be larger (up to 65536),
// for users that know no more symbols can come than there is room for; a new symbol beyond the
// room fails the decoder.
bool tsnEscapeModelInitSlots(EscapeModel* model, void* memory, uint32_t capacity, uint32_t largestSymbol,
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
bool tsnBucketModelInitSlots(BucketModel* model, void* memory, uint32_t capacity, uint32_t largestSymbol,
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
// Type 1 or 2 through the plain decoders and models, one symbol at a time: the reference the fast
// forms above are checked against.
bool tsnSqueezeDecompressPlain(int32_t type, bool byteReversed, uint32_t storedSize, const uint8_t* stored,
                               uint32_t first16Bit, uint32_t first8Bit, uint32_t expandedSize, void* destination);

// Compression types 3 and 4: LZ77 with recent offsets, adaptive 15-bit models and two
// interleaved rANS states, in blocks of 64 KiB of output; decodable in one piece or in chunks.
// Lookup[j]: the largest symbol whose cum does not exceed j << (15 - LookupBits).
struct tsnPackedModel300 {
    uint16_t Cum[301];
    uint16_t Inc[300];
    uint16_t Lookup[512];
    int32_t Countdown;
};
// The small models get fine byte lookups: their symbols are spread evenly enough that coarse
// buckets would nearly all need a walk.
struct tsnPackedModel40 {
    uint16_t Cum[41];
    uint16_t Inc[40];
    uint8_t Lookup[1024];
    int32_t Countdown;
};
struct tsnPackedModel21 {
    uint16_t Cum[22];
    uint16_t Inc[21];
    uint8_t Lookup[1024];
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

// ---------------------------------------------------------------------------------------------
// Wavelet textures: planes of 16-bit samples, four levels of 9/7 (or two-tap) synthesis, bands
// entropy-coded with either coder version. Every function reads only inside the bytes it is given.
enum : uint32_t {
    WaveletTexAlpha = 1,
    WaveletTexDirectRGB = 2,
    WaveletTexCoderV1 = 4,
};
using tsnWaveletTextureFlags = uint32_t;

// Padded size (next multiple of 16).
int32_t tsnWaveletPadDimension(int32_t size);
// Scratch bytes a version allocates for a stream: its first word (plus 4096 for version 0), but
// never more than an image of Wp × Hp can use. 0 when the stream is too short for the word.
uint64_t tsnWaveletScratchSizeV0(const uint8_t* stream, uint64_t size, int32_t wp, int32_t hp);
uint64_t tsnWaveletScratchSizeV1(const uint8_t* stream, uint64_t size, int32_t wp, int32_t hp);

// Raw-bit reader over little-endian 32-bit words, bits lowest first. Reading past the end yields
// zeros and marks it failed.
struct tsnWaveletBitReader {
    const uint8_t* Data;
    uint64_t Size;
    uint64_t Next;
    uint64_t Bits;
    uint32_t Left;
    bool Failed;
};
void tsnWaveletBitsStart(tsnWaveletBitReader* reader, const uint8_t* data, uint64_t size);
uint32_t tsnWaveletReadBits(tsnWaveletBitReader* reader, uint32_t count);  // count 1..16

// Decode of one band into the plane (start, row spacing in samples). `models`/`modelBytes` is the
// working area the band's models are built in. False on a damaged band (models that do not fit,
// a failed decoder, inconsistent symbols); the band may then be partly written.
bool tsnWaveletDecodeLowBandV0(ArithDecoder* decoder, tsnWaveletBitReader* bits, int16_t* band, int64_t spacing,
                               int32_t width, int32_t height, void* models, uint64_t modelBytes);
bool tsnWaveletDecodeLowBandV1(RangeDecoder* decoder, tsnWaveletBitReader* bits, int16_t* band, int64_t spacing,
                               int32_t width, int32_t height, void* models, uint64_t modelBytes);
bool tsnWaveletDecodeHighBandV0(ArithDecoder* decoder, tsnWaveletBitReader* bits, int16_t* band, int64_t spacing,
                                int32_t width, int32_t height, void* models, uint64_t modelBytes);
bool tsnWaveletDecodeHighBandV1(RangeDecoder* decoder, tsnWaveletBitReader* bits, int16_t* band, int64_t spacing,
                                int32_t width, int32_t height, void* models, uint64_t modelBytes);

// One plane section: the 13 bands into the plane (Wp × Hp, pitch Wp), then the row flags when
// rowFlags is given (Hp bytes). Returns the section's length 8 + A + B, or 0 when the section
// does not fit `size` or fails to decode.
uint64_t tsnWaveletDecodePlaneV0(const uint8_t* section, uint64_t size, int16_t* plane, int32_t wp, int32_t hp,
                                 uint8_t* rowFlags, void* work, uint64_t workBytes);
uint64_t tsnWaveletDecodePlaneV1(const uint8_t* section, uint64_t size, int16_t* plane, int32_t wp, int32_t hp,
                                 uint8_t* rowFlags, void* work, uint64_t workBytes);

// Synthesis of one level in place: grid rows `spacing` samples apart, output wk × hk, row flags
// (level 1) or null; scratch holds wk × hk samples.
void tsnWaveletSynthRows97(const int16_t* plane, int64_t spacing, int32_t wk, int32_t firstRow, int32_t rows,
                           const uint8_t* rowFlags, int16_t* scratch);
void tsnWaveletSynthRows2(const int16_t* plane, int64_t spacing, int32_t wk, int32_t firstRow, int32_t rows,
                          int16_t* scratch);
void tsnWaveletSynthColumns97(const int16_t* scratch, int32_t wk, int32_t hk, int16_t* plane, int64_t spacing);
void tsnWaveletSynthColumns2(const int16_t* scratch, int32_t wk, int32_t hk, int16_t* plane, int64_t spacing);
// One level in place; spacingBytes is the grid's row spacing in bytes (2 x Wp << (level - 1)).
// Nothing for an odd spacing or one shorter than a row of wk samples.
void tsnWaveletInverseLevel(int16_t* plane, int64_t spacingBytes, int32_t wk, int32_t hk, const uint8_t* rowFlags,
                            int16_t* scratch);

// Plane drivers: skip the stream's first word, decode and synthesise each plane. Without a scratch
// of the stream's size they allocate their own and synthesise every row in full. False on a
// damaged stream (planes then partly written).
bool tsnWaveletDecodePlanesV0(int16_t* const* planes, int32_t planeCount, const uint8_t* stream, uint64_t size,
                              int32_t wp, int32_t hp, void* scratch, uint64_t scratchSize);
bool tsnWaveletDecodePlanesV1(int16_t* const* planes, int32_t planeCount, const uint8_t* stream, uint64_t size,
                              int32_t wp, int32_t hp, void* scratch, uint64_t scratchSize);

// Planes to R, G, B, A bytes (pitch in bytes), clamped to 0..255.
void tsnWaveletPlanesToRGBA(uint8_t* image, const int16_t* y, const int16_t* u, const int16_t* v, const int16_t* a,
                            int32_t pitch, int32_t wp, int32_t hp);
void tsnWaveletDirectPlanesToRGBA(uint8_t* image, const int16_t* r, const int16_t* g, const int16_t* b,
                                  const int16_t* a, int32_t pitch, int32_t wp, int32_t hp);
