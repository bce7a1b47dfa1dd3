#pragma once
// Helpers shared by the runtime's own modules only.
#include "skeletal/tsn.h"

#include <cstring>

// Each module defines TSN_MODULE (its diagnostic name, such as "tessel_memory") before use.
#define TSN_PARAMETER_FAILED(origin)                                                                     \
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::origin, TSN_MODULE, __LINE__,                  \
           "Parameter check failed. (Verbose logging disabled)")
#define TSN_ALLOCATE(alignment, size, intent) tsnAllocate(TSN_MODULE, __LINE__, (alignment), (size), (intent))
#define TSN_DEALLOCATE(address) tsnDeallocate(TSN_MODULE, __LINE__, (address))

// Packed data: every field of an object or a file record is read and written through these.
template <typename T>
inline T tsnLoad(const void* address)
{
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}
template <typename T>
inline void tsnStore(void* address, T value)
{
    std::memcpy(address, &value, sizeof value);
}
inline uint32_t tsnLowBits(const void* pointer)
{
    return uint32_t(reinterpret_cast<uintptr_t>(pointer));
}

// Built-in curve definition test: the members from here on are exactly one VariantReferenceMember
// named "CurveData" (exact name, no width, no type of its own), then the end.
bool tsnIsCurveTail(const tsnMemberDefinition* member);

// Pointer-pair set of the runtime's own (through tsnAllocate), for walks over untrusted trees.
struct tsnPairSet {
    uint64_t* Keys;  // two words per slot; slot free when both are 0
    uint64_t Capacity;
    uint64_t Used;
};
void tsnPairSetInit(tsnPairSet* set);
void tsnPairSetFree(tsnPairSet* set);
// 1 inserted, 0 already present, -1 out of memory.
int tsnPairSetInsert(tsnPairSet* set, uint64_t a, uint64_t b);

// Scratch growable array of the runtime's own.
struct tsnScratchArray {
    uint8_t* Data;
    uint64_t Count;
    uint64_t Capacity;
    uint64_t ElementSize;
};
void tsnScratchInit(tsnScratchArray* array, uint64_t elementSize);
void tsnScratchFree(tsnScratchArray* array);
void* tsnScratchPush(tsnScratchArray* array);  // null when out of memory

// Section codecs. Type 0 is plain; the codecs of types 1 to 4 plug in here, and until they do
// their sections are refused (tsnReportSectionCodec logs why, origin Compressor).
bool tsnSectionCodecAvailable(int32_t compressionType);
void tsnReportSectionCodec(int32_t compressionType);
bool tsnDecompressSection(int32_t compressionType, bool byteReversed, uint32_t storedSize, const uint8_t* stored,
                          uint32_t first16Bit, uint32_t first8Bit, uint32_t expandedSize, void* destination);

// ---------------------------------------------------------------------------------------------
// Checks of a loaded file's untrusted contents against its own sections.

struct tsnFileCheck {
    const tsnFile* File;
    uint64_t* Ranges;  // sorted pairs (start, end) of the loaded sections
    int32_t RangeCount;
    void* Memo;        // type definition → checked size, walk cost, pointer flag
    uint64_t MemoCapacity;
    uint64_t MemoUsed;
    tsnScratchArray TypeExtents;  // (start, end) of every checked type definition
    tsnScratchArray Pending;      // referenced types still to check
};
bool tsnFileCheckBegin(tsnFileCheck* check, const tsnFile* file);
void tsnFileCheckEnd(tsnFileCheck* check);
// [address, address + length) lies inside one loaded section.
bool tsnFileCheckRange(const tsnFileCheck* check, const void* address, uint64_t length);
// NUL-terminated inside one loaded section.
bool tsnFileCheckString(const tsnFileCheck* check, const char* text);
// The definition and everything it references: records inside sections, kinds 0..22, names
// terminated, no inline cycle, bounded size and nesting. Logs and fails otherwise.
bool tsnFileCheckType(tsnFileCheck* check, const tsnMemberDefinition* type, int64_t* size);
// Every object, array and string reachable from the root lies inside the sections.
bool tsnFileCheckTree(tsnFileCheck* check, const tsnMemberDefinition* type, const void* object);

// Every range the binding cache is asked to flush is recorded, so the file side's releases can be seen.
void tsnRecordFlushedRange(const void* start, uint64_t size);
int32_t tsnFlushedRangeCount();
void tsnFlushedRange(int32_t index, const void** start, uint64_t* size);
void tsnClearFlushedRanges();

// ---------------------------------------------------------------------------------------------
// Files written with other pointer sizes.

// Loads one section as stored (no byte reversal), owned by the runtime.
bool tsnLoadSectionInFileOrder(tsnFileReader* reader, tsnFile* file, int32_t index);
// Reads a section's fix-up (marshalling false) or marshalling records in the platform's order.
bool tsnReadSectionRecords(tsnFileReader* reader, const tsnFile* file, int32_t index, bool marshalling, void** array);
// Loads and rebuilds the file in the platform's pointer size and byte order; frees it and gives
// null on failure.
tsnFile* ReadRestOfFileFromReaderPointerSize(tsnFileReader* reader, tsnFile* file);

// ---------------------------------------------------------------------------------------------
// tsnAccumulateLocalTransform at weight 1 into an entry the pass has not touched, the transform
// already written into the entry (sampled there rather than copied).
void tsnSetLocalTransformInPlace(tsnLocalPose* pose, int32_t entryIndex, int32_t boneIndex, const skeleton* s,
                                 int32_t quaternionMode);

// Animation bindings: diagnostics for tests and benchmarks.

int32_t tsnGetAnimationBindingCacheCount();  // bindings alive in the cache
int64_t tsnBoundTrackSampleCount();          // tracks sampled through curves since start
// Empties the cache of idle bindings whatever the limit (bindings in use stay).
void tsnFlushIdleAnimationBindings();

// ---------------------------------------------------------------------------------------------
// Skinning kernels of the built-in deformer rows 0 to 12, in row order.
struct tsnDeformKernelPair {
    tsnDirectDeformKernel* Direct;
    tsnIndexedDeformKernel* Indexed;
};
enum { tsnBuiltInDeformKernelCount = 13 };
extern const tsnDeformKernelPair tsnDeformKernelPairs[tsnBuiltInDeformKernelCount];
