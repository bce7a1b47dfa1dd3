#pragma once
// Tessel skeletal-model runtime: the one public header of its file side (memory, log, strings,
// type definitions, tsl files) and its frame services (formatter, aggregate allocations,
// platform primitives, member-wise conversion).
//
// Conventions of every operation here:
// - Nothing throws and nothing stops the process. A rejected argument is logged as the
//   parameter message ("Parameter check failed. (Verbose logging disabled)", type Error) and the
//   operation returns its failure value (null, false, 0 or nothing).
// - All memory goes through tsnAllocate / tsnDeallocate; a loaded or built object is one block.
// - Records that files hold (type definitions, file-info records) are packed without alignment:
//   their structs below have alignment 1 and are read field by field, never through a pointer
//   to a member.
// - Main thread only, except the default allocator pair and the platform primitives.
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Platform primitives (heap, spin lock word, yield)

void* tsnPlatformAllocate(uint64_t size);  // process heap, not cleared; null on failure
void tsnPlatformFree(void* block);         // null ignored
// Sequentially consistent: word == *expected → word = desired, true; else *expected = word, false.
bool tsnAtomicCompareExchange32(std::atomic<int32_t>* word, int32_t* expected, int32_t desired);
void tsnAtomicStore32(std::atomic<int32_t>* word, int32_t value);  // release store
void tsnYieldThread();

// ---------------------------------------------------------------------------------------------
// Log

enum class tsnLogMessageType : int32_t { Ignored = 0, Note = 1, Warning = 2, Error = 3 };

enum class tsnLogMessageOrigin : int32_t {
    NotImplemented, Application, Win32Subsystem, Win64Subsystem, WinXXSubsystem, MacOSSubsystem,
    ANSISubsystem, NACLSubsystem, GamecubeSubsystem, PS2Subsystem, PSPSubsystem, PS3Subsystem,
    XboxSubsystem, XenonSubsystem, N3DSSubsystem, WiiSubsystem, WiiUSubsystem, DurangoSubsystem,
    PS4Subsystem, SalsaSubsystem, StadiaSubsystem, ScarlettSubsystem, MAXSubsystem, MayaSubsystem,
    XSISubsystem, ModoSubsystem, LightwaveSubsystem, FbxSubsystem, FileWriting, FileReading,
    Exporter, Compressor, String, StringTable, VertexLayout, Mesh, Property, Skeleton, Animation,
    SetupGraph, Texture, BSpline, Hash, Linker, Instantiator, DataType, NameMap, Material, Model,
    StackAllocator, FixedAllocator, Scene, TrackMask, LocalPose, WorldPose, NameLibrary, Control,
    MeshBinding, Math, Version, Memory, Deformer, Voxel, Bitmap, IK, Curve, TrackGroup,
    ThreadSafety, Quantize, BlendDag, Assertion, ArenaAllocator, FileOperation, Camera, Profiler,
    BlendGraph
};

// (type, origin, source file, source line, message without the "file(line): " prefix, user data)
typedef void tsnLogFunction(int32_t type, int32_t origin, const char* sourceFile, int32_t sourceLine,
                            const char* message, void* userData);
struct LogCallback {
    tsnLogFunction* Function;
    void* UserData;
};
typedef LogCallback tsnLogCallback;

// Copies the record; null record or null function turns delivery off.
void tsnSetLogCallback(const LogCallback* callback);
void tsnGetLogCallback(LogCallback* result);
// Formats (with tsnFormatString) into a 1024-byte stack buffer and delivers; nothing is formatted
// without a callback or for type Ignored. Any thread.
void tsnLog(tsnLogMessageType type, tsnLogMessageOrigin origin, const char* sourceFile, int32_t sourceLine,
            const char* format, ...);
const char* tsnLogMessageTypeName(int32_t type);      // "UnknownMessageType" outside 0..3
const char* tsnLogMessageOriginName(int32_t origin);  // "UnknownMessageOrigin" outside 0..75

// ---------------------------------------------------------------------------------------------
// Formatter: printf-like over the runtime's own literal formats. Directives d i u x X o c s,
// l (i32 length then text), f (precision after '.'; 6 by default), n (consumes, writes nothing),
// "%%"; flags and widths skipped, '*' consumes one argument, I64 / I selects 64-bit integers.
// Writes at most capacity - 1 characters and a zero; returns the characters before the zero
// (nothing written and 0 for capacity 0).

uint32_t tsnFormatString(uint32_t capacity, char* buffer, const char* format, ...);
uint32_t tsnFormatStringList(uint32_t capacity, char* buffer, const char* format, va_list args);
inline constexpr auto tsnFormatText = tsnFormatString;
inline constexpr auto tsnFormatTextList = tsnFormatStringList;

extern const char tsnLowerDigits[];  // "0123456789abcdefghijklmnopqrstuvwxyz"
extern const char tsnUpperDigits[];  // "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
// Number writers: at most capacity characters, no terminator; return the characters written
// (most significant digits kept when cut). Bases 2 to 36.
uint32_t tsnWriteUnsigned(uint32_t capacity, char* buffer, uint64_t value, uint32_t base, const char* alphabet);
uint32_t tsnWriteSigned32(uint32_t capacity, char* buffer, int32_t value, uint32_t base, const char* alphabet);
uint32_t tsnWriteSigned64(uint32_t capacity, char* buffer, int64_t value, uint32_t base, const char* alphabet);
// Sign, integer digits, '.', precision fraction digits cut (not rounded) in single precision;
// "(infinity)", "(-infinity)", "(qnan)", "(snan)".
uint32_t tsnWriteReal(uint32_t capacity, char* buffer, double value, double base, uint32_t precision,
                      const char* alphabet);

// ---------------------------------------------------------------------------------------------
// Memory

enum tsnAllocationIntent : int32_t {
    TesselAllocationUnknown = 0,
    TesselAllocationTemporary = 1,
    TesselAllocationInstance = 2,
    TesselAllocationFileData = 3,
    TesselAllocationLongTerm = 4,
    TesselAllocationBuilder = 5,
};
typedef tsnAllocationIntent AllocationIntent;
const char* tsnAllocationIntentName(int32_t intent);  // "InvalidIntent" outside 0..5

// alignment > 0; the result must be a multiple of it. Null for failure.
typedef void* tsnAllocateCallback(const char* sourceFile, int32_t sourceLine, uint64_t alignment, uint64_t size,
                                  tsnAllocationIntent intent);
typedef void tsnDeallocateCallback(const char* sourceFile, int32_t sourceLine, void* address);

// Calls the installed allocate callback; a misaligned result is logged ("ALIGNMENT ERROR") and returned.
void* tsnAllocate(const char* sourceFile, int32_t sourceLine, uint64_t alignment, uint64_t size,
                  tsnAllocationIntent intent);
// Calls the installed free callback; a block the default pair still tracks goes to the default
// free, so blocks taken before the game installs its callbacks are released where they came from.
void tsnDeallocate(const char* sourceFile, int32_t sourceLine, void* address);
void tsnSetAllocator(tsnAllocateCallback* allocate, tsnDeallocateCallback* deallocate);
void tsnGetAllocator(tsnAllocateCallback** allocate, tsnDeallocateCallback** deallocate);
// The default pair: heap blocks with a 64-byte tracking header in front, on one list under a spin
// lock; any thread. The free looks a block up by address and refuses (logs) what it does not track.
void* tsnDefaultAllocate(const char* sourceFile, int32_t sourceLine, uint64_t alignment, uint64_t size,
                         tsnAllocationIntent intent);
void tsnDefaultDeallocate(const char* sourceFile, int32_t sourceLine, void* address);
int64_t tsnDefaultLiveBlockCount();  // blocks the default pair holds now (diagnostics)

// Written by the default allocate into the 64 bytes that end at the address it returns.
#pragma pack(push, 1)
struct TrackedBlockHeader {
    uint32_t Magic;  // 0xCA5ECA5E
    uint64_t RequestedSize;  // all ones once freed
    void* HeapAddress;
    uint64_t TotalSize;
    const char* SourceFile;
    int32_t SourceLine;
    TrackedBlockHeader* Next;      // older
    TrackedBlockHeader* Previous;  // newer, or the list head
    uint64_t AllocationNumber;
};
#pragma pack(pop)
static_assert(sizeof(TrackedBlockHeader) == 64);

// Smallest multiple of alignment (> 0) not below value; all ones when that overflows.
uint64_t tsnAlignUp(uint64_t value, uint64_t alignment);

// Aggregate allocation: one block for a head and its arrays. Begin, pushes, one end (or the size
// query, which consumes the plan). Between push and end a pushed head's caller variable holds the
// head's offset, which later pushes pass as owner. At most 64 pieces: a 65th, or a size that
// overflows, logs the parameter message and makes the end return null.
enum { tsnAggrAllocMaxPieces = 64 };
struct tsnAggrAllocPiece {
    void* CallerVariable;   // address of a caller pointer variable, or null
    uint64_t PointerField;  // offset in the block of the pointer member to fill
    uint64_t Offset;
    int32_t Count;          // -1: no count
    uint64_t CountField;    // offset in the block of the i32 count member
};
struct tsnAggrAlloc {
    uint64_t Alignment;
    uint64_t Size;
    int32_t PieceCount;
    int32_t ZeroFill;
    int32_t Failed;
    tsnAggrAllocPiece Pieces[tsnAggrAllocMaxPieces];
};
typedef tsnAggrAlloc AggrAllocation;

void tsnAggrAllocBegin(tsnAggrAlloc* plan, const char* sourceFile, int32_t sourceLine);
void tsnAggrAllocSetAlignment(tsnAggrAlloc* plan, uint64_t alignment);  // 0 or sign bit: old one stays
void tsnAggrAllocZeroFill(tsnAggrAlloc* plan);
// variableAddress: address of a pointer variable of any type.
uint64_t tsnAggrAllocPush(tsnAggrAlloc* plan, void* variableAddress, uint64_t size);
uint64_t tsnAggrAllocPushMember(tsnAggrAlloc* plan, const void* owner, uint64_t pointerFieldOffset, uint64_t size);
uint64_t tsnAggrAllocPushCountedArray(tsnAggrAlloc* plan, const void* owner, uint64_t countFieldOffset,
                                      uint64_t pointerFieldOffset, int32_t count, uint64_t elementSize);
void* tsnAggrAllocEnd(tsnAggrAlloc* plan, const char* sourceFile, int32_t sourceLine, tsnAllocationIntent intent);
// Null without writing when the aligned start plus the size does not fit the capacity.
void* tsnAggrAllocEndInBuffer(tsnAggrAlloc* plan, const char* sourceFile, int32_t sourceLine, uint64_t capacity,
                              void* buffer);
void* tsnAggrAllocEndToBuffer(tsnAggrAlloc* plan, const char* sourceFile, int32_t sourceLine,
                              tsnAllocationIntent intent, uint64_t capacity, void* buffer);
void* tsnAggrAllocEndInPlace(tsnAggrAlloc* plan, const char* sourceFile, int32_t sourceLine, void* block);
inline constexpr auto tsnAggrAllocEndPlaced = tsnAggrAllocEndInPlace;
uint64_t tsnAggrAllocSize(tsnAggrAlloc* plan, const char* sourceFile, int32_t sourceLine);  // 0 after a failure

// Fixed-size allocator: units of one size from blocks of 64; a static record needs only UnitSize.
struct FixedAllocatorBlock {
    int32_t UnitsAllocated;
    uint8_t* Units;
    uint8_t* FirstFreeUnit;
    FixedAllocatorBlock* Next;
    FixedAllocatorBlock* Previous;
};
struct FixedAllocator {
    int32_t UnitSize;
    int32_t UnitsPerBlock;
    FixedAllocatorBlock Sentinel;
};
void* tsnFixedAllocate(FixedAllocator* allocator);
void tsnFixedDeallocate(FixedAllocator* allocator, void* unit);

// Memory arena: blocks freed all at once.
struct ArenaAllocator {
    uint64_t Word;  // alignment of new blocks in the arena node
    ArenaAllocator* Next;
};
ArenaAllocator* tsnNewMemoryArena();
void* tsnArenaPush(ArenaAllocator* arena, int64_t size);
void tsnFreeMemoryArena(ArenaAllocator* arena);

// Byte operations.
bool tsnBytesEqual(uint64_t length, const void* a, const void* b);
void tsnCopyOverlapping(uint64_t length, const void* source, void* destination);
void tsnReverse16Block(uint64_t length, void* block);  // whole 16-bit units only
uint32_t tsnReverse32(uint32_t value);
void tsnReverse32Block(uint64_t length, void* block);  // whole 32-bit words only
void tsnZeroPointers(int32_t count, void** array);

// ---------------------------------------------------------------------------------------------
// Strings (bytes compare as signed; case folding touches A-Z only; null texts allowed)

int32_t tsnStringLength(const char* text);
int32_t tsnStringCompare(const char* a, const char* b);
bool tsnStringsEqual(const char* a, const char* b);
bool tsnStringsEqualNoCase(const char* a, const char* b);
const char* tsnFindNoCase(const char* text, const char* name);
bool tsnIsMatchAll(const char* pattern);
// output must hold the text's length + 1 bytes.
bool tsnWildcardCapture(const char* text, const char* pattern, char* output);
int32_t tsnCopyStringCounted(const char* text, char* output);
int32_t tsnTextToInt32(const char* text);
int64_t tsnTextToInt64(const char* text);
double tsnTextToDouble(const char* text, bool allowFraction);
float tsnTextToFloat(const char* text, bool allowFraction);
bool tsnIsDigit(char c);
inline constexpr auto tsnStringCompareHooked = tsnStringCompare;
inline constexpr auto tsnStringsEqualHooked = tsnStringsEqual;
inline constexpr auto tsnFindSubstringNoCase = tsnFindNoCase;

struct NameSearchInterval {
    int32_t Start;
    int32_t Count;
};
void tsnSearchBegin(NameSearchInterval* interval, int32_t count);
bool tsnSearchNotEmpty(const NameSearchInterval* interval);
int32_t tsnSearchMiddle(const NameSearchInterval* interval);
void tsnSearchKeepBelow(NameSearchInterval* interval, int32_t middle);
void tsnSearchKeepAbove(NameSearchInterval* interval, int32_t middle);
// Bisection over names sorted by tsnStringCompare; -1 when absent.
int32_t tsnFindSortedName(int32_t count, const char* const* names, const char* wanted);

// ---------------------------------------------------------------------------------------------
// Matrix product kernels (16 floats row after row, row vectors, translation in row 3)

typedef void tsnMatrixKernel(float* result, const float* a, const float* b);
void tsnAffineMatrixProduct(float* result, const float* a, const float* b);            // A's 4th column not read
void tsnAffineMatrixProductTransposed(float* result, const float* a, const float* b);  // 3 rows of 4
void tsnMatrixProduct4x4(float* result, const float* a, const float* b);
inline constexpr auto tsnMultiplyMatrices = tsnAffineMatrixProduct;

// ---------------------------------------------------------------------------------------------
// Type definitions

enum tsnMemberType : int32_t {
    EndMember = 0,
    InlineMember = 1,
    ReferenceMember = 2,
    ReferenceToArrayMember = 3,
    ArrayOfReferencesMember = 4,
    VariantReferenceMember = 5,
    RemovedMember = 6,  // "__REMOVED": no longer supported, size 0
    ReferenceToVariantArrayMember = 7,
    StringMember = 8,
    TransformMember = 9,
    Real32Member = 10,
    Int8Member = 11,
    UInt8Member = 12,
    BinormalInt8Member = 13,
    NormalUInt8Member = 14,
    Int16Member = 15,
    UInt16Member = 16,
    BinormalInt16Member = 17,
    NormalUInt16Member = 18,
    Int32Member = 19,
    UInt32Member = 20,
    Real16Member = 21,
    EmptyReferenceMember = 22,
    tsnMemberTypeCount = 23,
};

struct tsnMemberTypeInfo {
    const char* EnumName;
    int32_t Size32;  // element size with 4-byte pointers (-1: from the referenced type)
    int32_t Size64;  // element size with 8-byte pointers
    int32_t MarshallingUnit;  // 0 none, 1 bytes, 2 16-bit words, 4 32-bit words
    const char* TypeName;
};
extern const tsnMemberTypeInfo tsnMemberTypeTable[tsnMemberTypeCount];

// One member of a type definition; 44 bytes packed, the form files store too. A definition is an
// array ending with an EndMember record.
#pragma pack(push, 1)
struct tsnMemberDefinition {
    int32_t Type;
    const char* Name;
    const tsnMemberDefinition* ReferenceType;
    int32_t ArrayWidth;
    int32_t Extra[3];
    uint64_t Reserved;
};
#pragma pack(pop)
static_assert(sizeof(tsnMemberDefinition) == 44);
static_assert(offsetof(tsnMemberDefinition, Name) == 4 && offsetof(tsnMemberDefinition, ReferenceType) == 12 &&
              offsetof(tsnMemberDefinition, ArrayWidth) == 20 && offsetof(tsnMemberDefinition, Reserved) == 36);

// The 68-byte transform: flags (1 position, 2 orientation, 4 scale/shear), position, quaternion
// (x, y, z, w), 3x3 scale/shear row by row.
struct tessel_transform {
    uint32_t Flags;
    float Position[3];
    float Orientation[4];
    float ScaleShear[3][3];
};
static_assert(sizeof(tessel_transform) == 68);
typedef tessel_transform tsnTransform;
extern const tessel_transform tsnIdentityTransform;

int32_t tsnGetMemberArrayCount(const tsnMemberDefinition* member);
int32_t tsnGetMemberElementSize(const tsnMemberDefinition* member);
int32_t tsnGetMemberSize(const tsnMemberDefinition* member);
int32_t tsnGetTypeSize(const tsnMemberDefinition* type);  // 0 for null
int32_t tsnGetMemberSizeForPointerSize(int32_t kind, int32_t pointerBits);
uint32_t tsnGetMemberMarshalling(const tsnMemberDefinition* member);
uint32_t tsnGetTypeMarshalling(const tsnMemberDefinition* type);
bool tsnIsMixedMarshalling(uint32_t marshalling);
int32_t tsnMakeDefaultMember(const tsnMemberDefinition* member, void* destination);  // bytes covered
bool tsnMemberHasPointers(const tsnMemberDefinition* member);
bool tsnTypeHasPointers(const tsnMemberDefinition* type);
void tsnReverseTypeBytes(const tsnMemberDefinition* type, int32_t objectCount, void* objects);
bool tsnTypesEqual(const tsnMemberDefinition* a, const tsnMemberDefinition* b);
bool tsnTypesEqualWithNames(const tsnMemberDefinition* a, const tsnMemberDefinition* b);
bool tsnTypesEqualExcept(const tsnMemberDefinition* a, const tsnMemberDefinition* b,
                         const tsnMemberDefinition* excluded);
// Position in a just past the members it shares with b, or null (see allowPartial).
const tsnMemberDefinition* tsnTypesMatchPrefix(const tsnMemberDefinition* a, const tsnMemberDefinition* b,
                                               bool allowPartial);
inline constexpr auto tsnTypesMatch = tsnTypesEqualWithNames;
inline constexpr auto tsnLayoutsEqual = tsnTypesEqual;
inline constexpr auto tsnLayoutSkipPrefix = tsnTypesMatchPrefix;
inline constexpr auto tsnLayoutSize = tsnGetTypeSize;

struct tsnMemberLookup {
    const tsnMemberDefinition* Member;
    void* Address;
};
bool tsnFindMemberByName(const tsnMemberDefinition* type, void* object, const char* name, tsnMemberLookup* result);

// Cursor over the members of an object (mode 1), an array of objects (2) or of object pointers (0).
struct tsnMemberIterator {
    int32_t Mode;
    const tsnMemberDefinition* Definition;
    uint8_t* Data;
    int32_t Remaining;
    int32_t Kind;  // 23 until positioned on a member
    int32_t Step;
    const void* TypeLocation;    // where the referenced-type pointer lives (data or LocalType)
    const void* CountLocation;   // i32 count (data or LocalCount)
    const void* ObjectLocation;  // object pointer (data or LocalObject)
    const void* ArrayLocation;   // array pointer (data or null)
    const tsnMemberDefinition* LocalType;
    int32_t LocalCount;
    void* LocalObject;
};
tsnMemberIterator tsnBeginObjectIteration(const tsnMemberDefinition* type, void* object);
tsnMemberIterator IterateOverSubMembers(const tsnMemberIterator* iterator);
tsnMemberIterator tsnGetIteratorElement(const tsnMemberIterator* iterator);
void tsnAdvanceMemberIterator(tsnMemberIterator* iterator);
bool tsnMemberIteratorValid(const tsnMemberIterator* iterator);
// Reads of the locations above (unaligned-safe).
const tsnMemberDefinition* tsnIteratorType(const tsnMemberIterator* iterator);
int32_t tsnIteratorCount(const tsnMemberIterator* iterator);
void* tsnIteratorObject(const tsnMemberIterator* iterator);
void* tsnIteratorArray(const tsnMemberIterator* iterator);

// ---------------------------------------------------------------------------------------------
// Member-wise conversion

// (source member, source element, destination member, destination element) → true when done.
typedef bool tsnMemberCallback(const tsnMemberDefinition* sourceMember, const void* source,
                               const tsnMemberDefinition* destinationMember, void* destination);

struct tsnConversionContext {
    void* ObjectMap;   // pointer hashes of tree conversion (owned by it)
    void* VisitedSet;
    void* RemapSet;
    int32_t Defaults;  // default every destination member before matching
    int32_t Writing;   // clear in a counting pass: nothing written, reservations not real
    int32_t RunningSize;
    uint8_t* Base;     // reservation buffer of the writing pass
    tsnMemberCallback* MemberCallback;
};

// Fills the destination object member by member from the source, names matched without case;
// unmatched members keep their defaults; stops at the built-in curve tail ("CurveData").
// Member kinds outside 0..22 are left alone and inline nesting stops at a fixed depth.
void tsnConvertObjectMembers(tsnConversionContext* context, const tsnMemberDefinition* sourceType,
                             const void* source, const tsnMemberDefinition* destinationType, void* destination);
// One matched member: callback, same-kind copy, scalar conversion, scalar to text.
void tsnConvertMember(tsnConversionContext* context, const tsnMemberDefinition* sourceMember, const void* source,
                      const tsnMemberDefinition* destinationMember, void* destination);
// Reserves n bytes of the conversion buffer: base + running size when writing, 1 when counting.
uint8_t* tsnConversionReserve(tsnConversionContext* context, int32_t size);
int32_t tsnReadMemberAsInteger(int32_t kind, const void* element);
float tsnReadMemberAsReal(int32_t kind, const void* element);  // UInt32Member: its unsigned value
inline constexpr auto tsnReadScalarAsInt = tsnReadMemberAsInteger;
inline constexpr auto tsnReadScalarAsReal = tsnReadMemberAsReal;
int32_t tsnGetSqueeze1TailSize();  // 8

// Normal and tangent members between three floats and a 10:10:10 word.
bool tsnConvertPackedNormal(const tsnMemberDefinition* sourceMember, const void* source,
                            const tsnMemberDefinition* destinationMember, void* destination);
inline constexpr auto tsnVertexMemberCallback = tsnConvertPackedNormal;
uint32_t tsnPackNormal101010(float x, float y, float z);
void tsnUnpackNormal101010(uint32_t word, float* xyz);
void tsnHalfToFloat(uint32_t half, float* destination);
uint16_t tsnFloatToHalf(float value);

// ---------------------------------------------------------------------------------------------
// tsl files

// tsl file layout (every u32 in the file's byte order, given by the magic):
//   0    magic block: 16 magic bytes, u32 header size, u32 header format (0), 8 reserved
//   32   header (72 bytes, tsnFileHeader; older files are shorter, the reader moves their
//        section array to 72), then the section array: 44-byte tsnFileSection entries
//   header size ...  section data, then per section its 12-byte pointer fix-ups
//        (tsnPointerFixup) and 16-byte marshalling records (tsnMixedMarshallingFixup), at the
//        offsets the entries give. A section's expanded data is its 32-bit part, then its
//        16-bit part from First16Bit, then its bytes from First8Bit. Pointer slots are stored
//        as 0 and filled from the fix-ups.
struct tsnReference {
    uint32_t SectionIndex;
    uint32_t Offset;
};

// Header as read and normalised (72 bytes; the section array follows at SectionArrayOffset).
struct tsnFileHeader {
    uint32_t Version;
    uint32_t TotalSize;
    uint32_t CRC;
    uint32_t SectionArrayOffset;
    uint32_t SectionArrayCount;
    tsnReference RootObjectTypeDefinition;
    tsnReference RootObject;
    uint32_t TypeTag;
    uint32_t ExtraTags[4];
    uint32_t StringDatabaseCRC;
    uint32_t ReservedUnused[3];
};
static_assert(sizeof(tsnFileHeader) == 72);

struct tsnFileSection {
    uint32_t Format;  // compression type
    uint32_t DataOffset;
    uint32_t DataSize;
    uint32_t ExpandedDataSize;
    uint32_t InternalAlignment;
    uint32_t First16Bit;
    uint32_t First8Bit;
    uint32_t PointerFixupArrayOffset;
    uint32_t PointerFixupArrayCount;
    uint32_t MixedMarshallingFixupArrayOffset;
    uint32_t MixedMarshallingFixupArrayCount;
};
static_assert(sizeof(tsnFileSection) == 44);

// A loaded file: one block; sections are blocks of their own. SectionMemory[i] is null for an
// empty, freed or unloaded section.
struct tsnFile {
    int32_t IsByteReversed;
    tsnFileHeader* Header;
    uint8_t* SourceMagicValue;  // 32 bytes, magic normalised
    int32_t SectionCount;
    void** Sections;
    uint8_t* Marshalled;
    uint8_t* IsUserMemory;
    void* ConvertedRoot;
    uint64_t ConvertedRootSize;
    int32_t RootChecked;  // 1 once the root tree has passed its bounds walk, -1 when refused
};

enum : uint32_t { tsnCurrentFileVersion = 7, tsnCurrentTypeTag = 0x80000039u };

// Reads a whole tsl file from memory; the block may be freed afterwards. Null for anything
// damaged (logged, origin FileReading), never a read outside the block.
tsnFile* tsnReadFileFromMemory(int32_t size, const void* data);
void tsnFreeFileSection(tsnFile* file, int32_t sectionIndex);
void tsnFreeFile(tsnFile* file);
const tsnFileSection* tsnGetFileSectionEntries(const tsnFile* file);
const char* tsnGetStandardSectionName(int32_t sectionIndex);

// Magic block.
extern const uint8_t tsnFileMagicTable[4][16];  // 32 LE, 32 BE, 64 LE (ours), 64 BE
extern const uint8_t tsnOldFileMagic[16];       // older 32-bit little-endian value
bool tsnMatchFileMagic(const uint8_t* magic, int32_t* pointerSize, bool* littleEndian);
void tsnGetPlatformFormat(int32_t* pointerSize, bool* littleEndian);
bool tsnDecodeMagicBlock(const uint8_t* magicBlock, uint32_t* headerSize, bool* byteReversed,
                         bool* pointerSizeDiffers);
void tsnNormalizeFileMagic(uint8_t* magicBlock);

// Section transforms (the reader checks every record before it calls these).
struct tsnPointerFixup {
    uint32_t FromOffset;
    tsnReference To;
};
static_assert(sizeof(tsnPointerFixup) == 12);
struct tsnMixedMarshallingFixup {
    uint32_t Count;
    uint32_t Offset;
    tsnReference Type;
};
static_assert(sizeof(tsnMixedMarshallingFixup) == 16);
void* tsnResolveReference(void* const* sections, tsnReference reference);
void tsnReverseSectionBytes(uint32_t first16Bit, uint32_t first8Bit, void* section);
void tsnApplyPointerFixups(int32_t count, const tsnPointerFixup* fixups, void* const* sections, void* section);
void tsnApplyMixedMarshalling(int32_t count, const tsnMixedMarshallingFixup* records, void* const* sections,
                              void* section);

// Reader record: sources of a file's bytes.
struct tsnFileReader;
typedef void tsnFileReaderClose(tsnFileReader* reader);
typedef int32_t tsnFileReaderRead(tsnFileReader* reader, int32_t position, int32_t length, void* destination);
typedef bool tsnFileReaderSize(tsnFileReader* reader, int32_t* size);
struct tsnFileReader {
    tsnFileReaderClose* Close;
    tsnFileReaderRead* Read;
    tsnFileReaderSize* Size;
};
bool tsnInitFileReader(tsnFileReaderClose* close, tsnFileReaderRead* read, tsnFileReaderSize* size,
                       tsnFileReader* reader);
tsnFileReader* tsnCreateMemoryReader(int32_t size, const void* data);
void tsnCloseFileReader(tsnFileReader* reader);
tsnFile* ReadEntireFileFromReader(tsnFileReader* reader);
// The header checked and no section loaded; then sections one by one (buffer: caller's memory of
// the expanded size, kept by the caller; null to allocate). A loaded section is left alone.
tsnFile* ReadPartialFileFromReader(tsnFileReader* reader);
bool tsnReadFileSection(tsnFileReader* reader, tsnFile* file, int32_t sectionIndex, void* buffer);
bool tsnStreamDecompress(tsnFileReader* reader, int32_t fileOffset, bool byteReversed, int32_t compressionType,
                         uint32_t storedSize, uint32_t expandedSize, void* destination);

// Runtime-side stand-ins of the animation side that file memory release calls.
// Removes cached animation bindings that point into [start, start + size).
void FlushBindingsInMemoryRange(const void* start, uint64_t size);

// ---------------------------------------------------------------------------------------------
// File info contents (8-byte pointers, packed; the offsets of files and converted trees)

struct texture;
struct skeleton;
struct vertex_data;
struct tri_topology;
struct mesh;
struct material;
struct model;
struct animation;
struct track_group;

#pragma pack(push, 1)
// One pointer of a pointer array in file data: arrays are only 4-aligned, so slots read unaligned.
template <typename T>
struct tsnPointerSlot {
    T Value;
    operator T() const { return Value; }
    T operator->() const { return Value; }
};
static_assert(sizeof(tsnPointerSlot<void*>) == 8 && alignof(tsnPointerSlot<void*>) == 1);

struct tessel_curve2 {  // "CurveData": variant type definition, then curve data (format byte first)
    const tsnMemberDefinition* CurveDataType;
    uint8_t* CurveData;
};
typedef tessel_curve2 curve2;

struct art_tool_info {
    const char* FromArtToolName;
    int32_t ArtToolMajorRevision;
    int32_t ArtToolMinorRevision;
    int32_t ArtToolPointerSize;
    float UnitsPerMeter;
    float Origin[3];
    float RightVector[3];
    float UpVector[3];
    float BackVector[3];
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
struct exporter_info {
    const char* ExporterName;
    int32_t ExporterMajorRevision;
    int32_t ExporterMinorRevision;
    int32_t ExporterCustomization;
    int32_t ExporterBuildNumber;
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
struct material_map {
    const char* Usage;
    material* Map;
};
struct material {
    const char* Name;
    int32_t MapCount;
    material_map* Maps;
    texture* Texture;
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
struct model_mesh_binding {
    mesh* Mesh;
};
struct model {
    const char* Name;
    skeleton* Skeleton;
    tessel_transform InitialPlacement;
    int32_t MeshBindingCount;
    model_mesh_binding* MeshBindings;
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
struct periodic_loop {
    float Radius;
    float dAngle;
    float dZ;
    float BasisX[3];
    float BasisY[3];
    float Axis[3];
};
struct vector_track {
    const char* Name;
    uint32_t TrackKey;
    int32_t Dimension;
    tessel_curve2 ValueCurve;
};
struct transform_track {
    const char* Name;
    int32_t Flags;
    tessel_curve2 OrientationCurve;
    tessel_curve2 PositionCurve;
    tessel_curve2 ScaleShearCurve;
};
struct text_track_entry {
    float TimeStamp;
    const char* Text;
};
struct text_track {
    const char* Name;
    int32_t EntryCount;
    text_track_entry* Entries;
};
struct track_group {
    const char* Name;
    int32_t VectorTrackCount;
    vector_track* VectorTracks;
    int32_t TransformTrackCount;
    transform_track* TransformTracks;
    int32_t TransformLODErrorCount;
    float* TransformLODErrors;
    int32_t TextTrackCount;
    text_track* TextTracks;
    tessel_transform InitialPlacement;
    int32_t AccumulationFlags;
    float LoopTranslation[3];
    periodic_loop* PeriodicLoop;
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
struct animation {
    const char* Name;
    float Duration;
    float TimeStep;
    float Oversampling;
    int32_t TrackGroupCount;
    tsnPointerSlot<track_group*>* TrackGroups;
    int32_t DefaultLoopCount;
    int32_t Flags;
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
struct tsnFileRoot {
    art_tool_info* ArtToolInfo;
    exporter_info* ExporterInfo;
    const char* FromFileName;
    int32_t TextureCount;
    tsnPointerSlot<texture*>* Textures;
    int32_t MaterialCount;
    tsnPointerSlot<material*>* Materials;
    int32_t SkeletonCount;
    tsnPointerSlot<skeleton*>* Skeletons;
    int32_t VertexDataCount;
    tsnPointerSlot<vertex_data*>* VertexDatas;
    int32_t TriTopologyCount;
    tsnPointerSlot<tri_topology*>* TriTopologies;
    int32_t MeshCount;
    tsnPointerSlot<mesh*>* Meshes;
    int32_t ModelCount;
    tsnPointerSlot<model*>* Models;
    int32_t TrackGroupCount;
    tsnPointerSlot<track_group*>* TrackGroups;
    int32_t AnimationCount;
    tsnPointerSlot<animation*>* Animations;
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
#pragma pack(pop)
static_assert(sizeof(tessel_curve2) == 16 && sizeof(art_tool_info) == 88 && sizeof(exporter_info) == 40);
static_assert(sizeof(material) == 44 && sizeof(material_map) == 16 && sizeof(model) == 112);
static_assert(offsetof(model, MeshBindingCount) == 84 && offsetof(model, ExtendedDataType) == 96);
static_assert(sizeof(animation) == 56 && offsetof(animation, DefaultLoopCount) == 32);
static_assert(sizeof(track_group) == 164 && offsetof(track_group, InitialPlacement) == 56 &&
              offsetof(track_group, AccumulationFlags) == 124 && offsetof(track_group, PeriodicLoop) == 140);
static_assert(sizeof(vector_track) == 32 && sizeof(transform_track) == 60 && sizeof(text_track) == 20);
static_assert(sizeof(text_track_entry) == 12 && sizeof(periodic_loop) == 48);
static_assert(sizeof(tsnFileRoot) == 148 && offsetof(tsnFileRoot, Models) == 100 &&
              offsetof(tsnFileRoot, ExtendedDataType) == 132);

// Built-in definitions of the records above (meshes, skeletons, textures, vertex data and
// topologies are defined with the model data below).
extern const tsnMemberDefinition tsnCurve2Type[];
extern const tsnMemberDefinition tsnFileRootType[];
extern const tsnMemberDefinition tsnArtToolInfoType[];
extern const tsnMemberDefinition tsnExporterInfoType[];
extern const tsnMemberDefinition tsnMaterialType[];
extern const tsnMemberDefinition tsnMaterialMapType[];
extern const tsnMemberDefinition tsnModelType[];
extern const tsnMemberDefinition tsnModelMeshBindingType[];
extern const tsnMemberDefinition tsnAnimationType[];
extern const tsnMemberDefinition tsnTrackGroupType[];
extern const tsnMemberDefinition tsnVectorTrackType[];
extern const tsnMemberDefinition tsnTransformTrackType[];
extern const tsnMemberDefinition tsnTextTrackType[];
extern const tsnMemberDefinition tsnTextTrackEntryType[];
extern const tsnMemberDefinition tsnPeriodicLoopType[];
extern const tsnMemberDefinition tsnStringElementType[];  // "strings": one StringMember "String"
extern const tsnMemberDefinition tsnInt32ElementType[];
extern const tsnMemberDefinition tsnInt16ElementType[];
extern const tsnMemberDefinition tsnUInt8ElementType[];
extern const tsnMemberDefinition tsnReal32ElementType[];

// The file-info root in this runtime's layout, or null (logged) when the file is damaged or its
// root needs a conversion this build cannot make. Pointers, arrays and strings of the tree have
// been checked once to lie inside the file's loaded sections.
tsnFileRoot* tsnGetFileRoot(tsnFile* file);
struct tsnRootReferences {
    const tsnMemberDefinition* Type;
    void* Object;
};
bool tsnGetFileRootReferences(const tsnFile* file, tsnRootReferences* result);
void tsnPeriodicLoopTranslation(const periodic_loop* loop, float t, float* result);
void tsnPeriodicLoopRotation(const periodic_loop* loop, float t, float* result);
bool tsnTransformTrackHasKeyframes(const transform_track* track);
// Curve keyframe test (format 0, or format 1 with no knots but controls); the rest of the curve
// operations are in tsn_curve.h.
bool tsnCurveIsKeyframed(const tessel_curve2* curve);

// =============================================================================================
// Model data: vertex layouts, meshes, skeletons, textures, pixel layouts, transform kernels and
// the entry points the game calls. Records are file data (packed, 8-byte pointers) read through
// the structs below; they stay valid while their file (or its converted root) is loaded.

#pragma pack(push, 1)
struct vertex_annotation_set {
    const char* Name;
    const tsnMemberDefinition* VertexAnnotationsType;
    int32_t VertexAnnotationCount;
    void* VertexAnnotations;
    int32_t IndicesMapFromVertexToAnnotation;
    int32_t VertexAnnotationIndexCount;
    int32_t* VertexAnnotationIndices;
};
struct vertex_data {
    const tsnMemberDefinition* VertexType;  // "Vertices": layout, count, first vertex
    int32_t VertexCount;
    void* Vertices;
    int32_t VertexComponentNameCount;
    tsnPointerSlot<const char*>* VertexComponentNames;
    int32_t VertexAnnotationSetCount;
    vertex_annotation_set* VertexAnnotationSets;
};
struct morph_target {
    const char* ScalarName;
    vertex_data* VertexData;
    int32_t DataIsDeltas;
};
struct material_binding {
    material* Material;
};
struct bone_binding {
    const char* BoneName;
    float OBBMin[3];
    float OBBMax[3];
    int32_t TriangleIndexCount;
    int32_t* TriangleIndices;
};
struct tri_material_group {
    int32_t MaterialIndex;
    int32_t TriFirst;
    int32_t TriCount;
};
struct tri_annotation_set {
    const char* Name;
    const tsnMemberDefinition* TriAnnotationsType;
    int32_t TriAnnotationCount;
    void* TriAnnotations;
    int32_t IndicesMapFromTriToAnnotation;
    int32_t TriAnnotationIndexCount;
    int32_t* TriAnnotationIndices;
};
struct tri_topology {
    int32_t GroupCount;
    tri_material_group* Groups;
    int32_t IndexCount;
    int32_t* Indices;
    int32_t Index16Count;
    uint16_t* Indices16;
    int32_t VertexToVertexCount;
    int32_t* VertexToVertexMap;
    int32_t VertexToTriangleCount;
    int32_t* VertexToTriangleMap;
    int32_t SideToNeighborCount;
    int32_t* SideToNeighborMap;
    int32_t PolygonIndexStartCount;
    int32_t* PolygonIndexStarts;
    int32_t PolygonIndexCount;
    int32_t* PolygonIndices;
    int32_t BonesForTriangleCount;
    int32_t* BonesForTriangle;
    int32_t TriangleToBoneCount;
    int32_t* TriangleToBoneIndices;
    int32_t TriAnnotationSetCount;
    tri_annotation_set* TriAnnotationSets;
};
struct mesh {
    const char* Name;
    vertex_data* PrimaryVertexData;
    int32_t MorphTargetCount;
    morph_target* MorphTargets;
    tri_topology* PrimaryTopology;
    int32_t MaterialBindingCount;
    material_binding* MaterialBindings;
    int32_t BoneBindingCount;
    bone_binding* BoneBindings;
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
struct bone {
    const char* Name;
    int32_t ParentIndex;  // -1 for a root; parents precede their children
    tessel_transform Transform;
    float InverseWorldTransform[16];
    float LODError;
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
struct skeleton {
    const char* Name;
    int32_t BoneCount;
    bone* Bones;
    int32_t LODType;
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
// Component k (0 red, 1 green, 2 blue, 3 alpha) holds Bits[k] bits from bit Shift[k] of a
// little-endian pixel of BytesPerPixel bytes.
struct pixel_layout {
    int32_t BytesPerPixel;
    int32_t ShiftForComponent[4];
    int32_t BitsForComponent[4];
};
struct texture_mip_level {
    int32_t Stride;
    int32_t PixelByteCount;
    uint8_t* PixelBytes;
};
struct texture_image {
    int32_t MIPLevelCount;
    texture_mip_level* MIPLevels;
};
struct texture {
    const char* FromFileName;
    int32_t TextureType;  // 0 colour map, 1 cube map
    int32_t Width;
    int32_t Height;
    int32_t Encoding;   // tsnTextureEncoding
    int32_t SubFormat;  // S3TC: 0/1 DXT1, 2 DXT3, 3 DXT5; wavelet: the codec's flag word
    pixel_layout Layout;
    int32_t ImageCount;
    texture_image* Images;
    const tsnMemberDefinition* ExtendedDataType;
    void* ExtendedData;
};
// Written by tsnClipSegmentToBox.
struct tsnBoxHit {
    float EntryT;
    float EntryNormal[3];
    float ExitT;
    float ExitNormal[3];
};
#pragma pack(pop)
static_assert(sizeof(vertex_data) == 44 && offsetof(vertex_data, VertexCount) == 8 &&
              offsetof(vertex_data, Vertices) == 12 && offsetof(vertex_data, VertexAnnotationSetCount) == 32);
static_assert(sizeof(vertex_annotation_set) == 44 && sizeof(morph_target) == 20 && sizeof(material_binding) == 8);
static_assert(sizeof(bone_binding) == 44 && offsetof(bone_binding, TriangleIndexCount) == 32);
static_assert(sizeof(tri_material_group) == 12 && sizeof(tri_annotation_set) == 44);
static_assert(sizeof(tri_topology) == 132 && offsetof(tri_topology, Index16Count) == 24 &&
              offsetof(tri_topology, TriAnnotationSetCount) == 120);
static_assert(sizeof(mesh) == 76 && offsetof(mesh, PrimaryTopology) == 28 && offsetof(mesh, BoneBindingCount) == 48 &&
              offsetof(mesh, ExtendedDataType) == 60);
static_assert(sizeof(bone) == 164 && offsetof(bone, Transform) == 12 && offsetof(bone, InverseWorldTransform) == 80 &&
              offsetof(bone, LODError) == 144);
static_assert(sizeof(skeleton) == 40 && offsetof(skeleton, LODType) == 20);
static_assert(sizeof(pixel_layout) == 36 && sizeof(texture_mip_level) == 16 && sizeof(texture_image) == 12);
static_assert(sizeof(texture) == 92 && offsetof(texture, Layout) == 28 && offsetof(texture, ImageCount) == 64 &&
              offsetof(texture, ExtendedDataType) == 76);
static_assert(sizeof(tsnBoxHit) == 32);

// Built-in definitions of the records above.
extern const tsnMemberDefinition tsnVertexDataType[];
extern const tsnMemberDefinition tsnVertexAnnotationSetType[];
extern const tsnMemberDefinition tsnMeshType[];
extern const tsnMemberDefinition tsnMorphTargetType[];
extern const tsnMemberDefinition tsnMaterialBindingType[];
extern const tsnMemberDefinition tsnBoneBindingType[];
extern const tsnMemberDefinition tsnTriTopologyType[];
extern const tsnMemberDefinition tsnTriMaterialGroupType[];
extern const tsnMemberDefinition tsnTriAnnotationSetType[];
extern const tsnMemberDefinition tsnSkeletonType[];
extern const tsnMemberDefinition tsnBoneType[];
extern const tsnMemberDefinition tsnPixelLayoutType[];
extern const tsnMemberDefinition tsnTextureType[];
extern const tsnMemberDefinition tsnTextureImageType[];
extern const tsnMemberDefinition tsnTextureMipLevelType[];

// ---------------------------------------------------------------------------------------------
// Vertex layouts: type definitions of scalar members; a vertex is one packed object of its layout.

// The 31 built-in layouts, index 0 to 30 (tsnVertexLayouts[4] is tsnLayoutPosNormTanUV,
// [7] tsnLayoutPosNormUV).
enum { tsnBuiltInVertexLayoutCount = 31 };
extern const tsnMemberDefinition* const tsnVertexLayouts[tsnBuiltInVertexLayoutCount];
extern const tsnMemberDefinition tsnLayoutPosNormTanUV[];  // 44 bytes
extern const tsnMemberDefinition tsnLayoutPosNormUV[];     // 32 bytes

// A run copies ByteCount bytes from SourceOffset of the source vertex, then the destination
// cursor moves by DestinationSize (a run of 0 bytes only skips).
struct tsnVertexCopyRun {
    int32_t SourceOffset;
    int32_t ByteCount;
    int32_t DestinationSize;
};
enum { tsnVertexCopyPlanCapacity = 32 };
struct tsnVertexCopyPlan {
    tsnVertexCopyRun Runs[tsnVertexCopyPlanCapacity];
    int32_t RunCount;
    bool Identical;
};
// True when every destination member is scalar, finds a same-kind namesake or none, and fits in
// capacity runs. identical: the whole vertex can be copied as one block.
bool tsnBuildVertexCopyPlan(const tsnMemberDefinition* destinationLayout, const tsnMemberDefinition* sourceLayout,
                            tsnVertexCopyRun* runs, int32_t capacity, int32_t* runCount, bool* identical);
// count vertices of the source layout into the destination layout; destination members without a
// namesake are zero. The caller gives non-null layouts and buffers of count × layout size.
void tsnCopyVerticesToLayout(int32_t count, const tsnMemberDefinition* sourceLayout, const void* source,
                             const tsnMemberDefinition* destinationLayout, void* destination);
// One object converted member by member into an existing destination (defaults first); references
// are not followed and scalars meeting a string member leave it at its default.
void tsnConvertTreeVisit(const tsnMemberDefinition* sourceType, const void* source,
                         const tsnMemberDefinition* destinationType, void* destination, tsnMemberCallback* callback);

// ---------------------------------------------------------------------------------------------
// Meshes and skeletons (mesh pointers must be valid; the queries answer 0 / null without data)

const tsnMemberDefinition* tsnGetMeshVertexType(const mesh* m);
int32_t tsnGetMeshVertexCount(const mesh* m);
void* tsnGetMeshVertices(const mesh* m);
void tsnCopyMeshVertices(const mesh* m, const tsnMemberDefinition* layout, void* destination);
int32_t tsnGetMeshIndexCount(const mesh* m);
void tsnCopyMeshIndices(const mesh* m, int32_t bytesPerIndex, void* destination);
int32_t tsnGetMeshTriangleGroupCount(const mesh* m);
tri_material_group* tsnGetMeshTriangleGroups(const mesh* m);
bool tsnMeshIsRigid(const mesh* m);
// Index widths 1, 2 or 4; narrowing keeps the low bytes, widening zero-extends.
void tsnRepackIndices(int32_t count, int32_t fromBytes, const void* source, int32_t toBytes, void* destination);
int32_t tsnGetBoneCountForLOD(const skeleton* s, float allowedError);
// Ray origin + t·direction (unbounded t) against the box [minimum, maximum] in the space of a
// matrix whose rows 0-2 are the box axes and row 3 its origin.
bool tsnClipSegmentToBox(const float* boxMatrix, const float* minimum, const float* maximum, const float* origin,
                         const float* direction, tsnBoxHit* hit);
// Index of the first bone of that name; false leaves the index at the bone count (unchanged for
// a null skeleton).
bool tsnFindBoneByName(const skeleton* s, const char* name, int32_t* index);
bool tsnFindBoneByNameNoCase(const skeleton* s, const char* name, int32_t* index);
// Each bone's transform relative to the skeleton root, parents first; source and destination may
// be the same array. Strides in bytes.
void tsnBuildBoneChainTransforms(int32_t sourceStride, const tessel_transform* source, int32_t parentStride,
                                 const int32_t* parentIndices, int32_t boneCount, int32_t destinationStride,
                                 tessel_transform* destination);
// Level-of-detail cut: fraction × error of the allowed error (0.8 unless set; clamped to [0, 1]).
float tsnGetAllowedErrorFadeFraction();
void tsnSetAllowedErrorFadeFraction(float fraction);

// ---------------------------------------------------------------------------------------------
// Textures and pixel layouts

enum tsnTextureEncoding : int32_t {
    tsnTextureUserDefined = 0,
    tsnTextureRaw = 1,
    tsnTextureS3TC = 2,
    tsnTextureWavelet = 3,
    tsnTextureLumaChroma = 4,
};
enum { tsnBuiltInPixelLayoutCount = 13 };
extern const pixel_layout tsnPixelLayouts[tsnBuiltInPixelLayoutCount];
extern const pixel_layout& tsnPixelRGBA8;  // bytes R, G, B, A
extern const pixel_layout& tsnPixelBGR8;   // bytes B, G, R
extern const pixel_layout& tsnPixelBGRA8;  // bytes B, G, R, A

// Decodes image i, level m into width × height pixels of the layout, rows stride bytes apart.
// False (nothing written) for a bad index, a size other than the level's, a layout over 4 bytes a
// pixel, stored bytes too short for the level, or an encoding it cannot read.
bool tsnCopyTextureImage(const texture* t, int32_t image, int32_t level, const pixel_layout* layout, int32_t width,
                         int32_t height, int32_t stride, void* destination);
// S3TC into BGRA8 pixels (rows width pixels apart); whole 4×4 blocks only, floor(w/4) per row.
void tsnDecodeDXT1(void* destination, const void* blocks, int32_t width, int32_t height);
void tsnDecodeDXT3(void* destination, const void* blocks, int32_t width, int32_t height);
void tsnDecodeDXT5(void* destination, const void* blocks, int32_t width, int32_t height);
// The kit's wavelet codec; until it exists the destination rows receive zeros. True when written.
bool tsnDecodeWaveletTexture(int32_t width, int32_t height, uint32_t flags, int32_t dataSize, const void* data,
                             const pixel_layout* layout, int32_t stride, void* destination);
// Both layouts at most 4 bytes a pixel (callers check).
void tsnConvertPixels(int32_t width, int32_t height, const pixel_layout* sourceLayout, int32_t sourceStride,
                      const void* source, const pixel_layout* destinationLayout, int32_t destinationStride,
                      void* destination);
bool tsnPixelLayoutHasAlpha(const pixel_layout* layout);

// ---------------------------------------------------------------------------------------------
// Transforms and composition kernels (matrices as in the matrix product kernels)

// C placed under P (P applied after C); result may alias either.
void tsnComposeTransforms(tessel_transform* result, const tessel_transform* parent, const tessel_transform* child);
void tsnComposeTransformInPlace(tessel_transform* child, const tessel_transform* parent);
// Rows 0-2: (rotation × scale/shear when flag 4) for row vectors, 4th column 0; row 3 position, 1.
void tsnTransformToMatrix4(const tessel_transform* transform, float* matrix);
inline constexpr auto tsnTransformToMatrix4x4 = tsnTransformToMatrix4;

void tsnComposeIdentity(const float* parent, float* result);
void tsnComposePosition(const float* position, const float* parent, float* result);
void tsnComposePositionOrientation(const float* position, const float* orientation, const float* parent,
                                   float* result);
void tsnComposeTransform(const tessel_transform* local, const float* parent, float* result);
void tsnAffineProductResultLast(const float* a, const float* b, float* result);
void tsnAffineProductTransposedResultLast(const float* a, const float* b, float* result);

typedef void tsnComposeIdentityKernel(const float* parent, float* result);
typedef void tsnComposePositionKernel(const float* position, const float* parent, float* result);
typedef void tsnComposePositionOrientationKernel(const float* position, const float* orientation,
                                                 const float* parent, float* result);
typedef void tsnComposeTransformKernel(const tessel_transform* local, const float* parent, float* result);
typedef void tsnProductResultLastKernel(const float* a, const float* b, float* result);

// The runtime's kernel table: the three matrix products (installers until the first product
// stores the implementations) followed by the composition kernels, which never change.
struct tsnKernelTable {
    std::atomic<tsnMatrixKernel*> AffineProduct;
    std::atomic<tsnMatrixKernel*> AffineProductTransposed;
    std::atomic<tsnMatrixKernel*> Product4x4;
    tsnComposeIdentityKernel* const ComposeIdentity;
    tsnComposePositionKernel* const ComposePosition;
    tsnComposePositionOrientationKernel* const ComposePositionOrientation;
    tsnComposeTransformKernel* const ComposeTransform;
    tsnProductResultLastKernel* const AffineProductResultLast;
    tsnProductResultLastKernel* const AffineProductTransposedResultLast;
};
extern tsnKernelTable tsnKernels;

// A bone's world matrix from its local transform and its parent's world matrix, through the
// table entry specialised for the parts the transform has (flags 1 position, 2 orientation, 4 scale).
void tsnComposeLocalTransform(const tessel_transform* local, const float* parent, float* result);

// ---------------------------------------------------------------------------------------------
// Entry helpers of their own

int32_t tsnMatrixBufferSize(int32_t count);  // count × 64
float tsnHalfAngleTangentScale(float a, int32_t n, float angle, float c);

// ---------------------------------------------------------------------------------------------
// Animation-side entries the game calls. Until the animation side lands these keep least
// behaviour: instances and poses are real records, sampling gives the rest pose, world poses and
// bindings are computed, controls only store their settings, no deformer is available.

struct tsnModelInstance;
struct tsnControl;
struct tsnControlledAnimationBuilder;
struct tsnLocalPose;
struct tsnWorldPose;
struct tsnTrackMask;
struct tsnMeshBinding;
struct tsnMeshDeformer;

tsnModelInstance* tsnInstantiateModel(const model* m);  // null (logged) without a skeleton
void tsnFreeModelInstance(tsnModelInstance* instance);
skeleton* tsnGetInstanceSkeleton(const tsnModelInstance* instance);
void tsnSetModelClock(tsnModelInstance* instance, float clock);
void tsnFreeCompletedModelControls(tsnModelInstance* instance);
void tsnSampleModelAnimations(tsnModelInstance* instance, int32_t firstBone, int32_t boneCount, tsnLocalPose* pose);
void tsnSampleModelAnimationsLOD(tsnModelInstance* instance, int32_t firstBone, int32_t boneCount,
                                 tsnLocalPose* pose, float allowedError);

tsnControlledAnimationBuilder* tsnBeginControlledAnimation(float startClock, const animation* a);
void tsnSetTrackGroupTarget(tsnControlledAnimationBuilder* builder, int32_t trackGroup, tsnModelInstance* instance);
void tsnSetTrackGroupTrackMask(tsnControlledAnimationBuilder* builder, int32_t trackGroup, tsnTrackMask* mask);
tsnControl* tsnEndControlledAnimation(tsnControlledAnimationBuilder* builder);
void tsnFreeControl(tsnControl* control);
int32_t tsnGetControlActive(const tsnControl* control);
void tsnSetControlCompleteClock(tsnControl* control, float clock);
void tsnSetControlLoopCount(tsnControl* control, int32_t count);
void tsnSetControlLoopIndex(tsnControl* control, int32_t index);
void tsnSetControlRawLocalClock(tsnControl* control, float clock);
void tsnSetControlSpeed(tsnControl* control, float speed);
void tsnSetControlWeight(tsnControl* control, float weight);
float tsnGetControlLocalClock(tsnControl* control);
float tsnGetControlClampedClock(tsnControl* control);
float tsnGetControlLocalDuration(const tsnControl* control);
float tsnGetControlDurationLeft(tsnControl* control);
float tsnGetControlSpeed(const tsnControl* control);
float tsnGetControlEaseCurveMultiplier(const tsnControl* control);
float tsnEaseControlIn(tsnControl* control, float duration, bool fromCurrent);
float tsnEaseControlOut(tsnControl* control, float duration);
void tsnSetControlEaseIn(tsnControl* control, bool on);
void tsnSetControlEaseOut(tsnControl* control, bool on);
void tsnSetControlEaseInCurve(tsnControl* control, float startClock, float endClock, float a, float b, float c,
                              float d);
void tsnSetControlEaseOutCurve(tsnControl* control, float startClock, float endClock, float a, float b, float c,
                               float d);

tsnLocalPose* tsnNewLocalPose(int32_t boneCount);
void tsnFreeLocalPose(tsnLocalPose* pose);
tessel_transform* tsnGetLocalPoseTransform(tsnLocalPose* pose, int32_t bone);
tsnWorldPose* tsnNewWorldPose(int32_t boneCount);
void tsnFreeWorldPose(tsnWorldPose* pose);
void tsnBuildWorldPose(const skeleton* s, int32_t firstBone, int32_t boneCount, const tsnLocalPose* local,
                       const float* offset, tsnWorldPose* world);
void tsnBuildWorldPoseRange(const skeleton* s, int32_t firstBone, int32_t boneCount, int32_t firstLocalBone,
                            int32_t localBoneCount, const tsnLocalPose* local, const float* offset, tsnWorldPose* world);
void tsnBuildWorldPoseNoComposite(const skeleton* s, int32_t firstBone, int32_t boneCount, int32_t firstLocalBone,
                                  int32_t localBoneCount, const tsnLocalPose* local, const float* offset,
                                  tsnWorldPose* world);
void tsnBuildCompositeMatrices(const skeleton* s, int32_t firstBone, int32_t boneCount, tsnWorldPose* world);
float* tsnGetWorldPoseBoneMatrix(tsnWorldPose* pose, int32_t bone);
float* tsnGetWorldPoseMatrices(tsnWorldPose* pose);
float* tsnGetWorldPoseCompositeMatrix(tsnWorldPose* pose, int32_t bone);
float* tsnGetWorldPoseCompositeMatrices(tsnWorldPose* pose);
void tsnComputeBoneWorldMatrix(const skeleton* s, int32_t bone, const tsnLocalPose* local, const float* offset,
                               float* result, int32_t ignored, const int32_t* sparseBoneTable);
bool tsnSolveTwoBoneIK(int32_t endBone, const float* target, const float* bendAxis, const skeleton* s,
                       const float* offset, tsnLocalPose* local, tsnWorldPose* world, float tolerance1,
                       float tolerance2);
tsnTrackMask* tsnNewTrackMask(float defaultWeight, int32_t boneCount);
void tsnFreeTrackMask(tsnTrackMask* mask);
void tsnSetTrackMaskBoneWeight(tsnTrackMask* mask, int32_t bone, float weight);

tsnMeshBinding* tsnNewMeshBinding(const mesh* m, const skeleton* from, const skeleton* to);
void tsnFreeMeshBinding(tsnMeshBinding* binding);
int32_t tsnGetMeshBindingBoneCount(const tsnMeshBinding* binding);
const int32_t* tsnGetMeshBindingToBoneIndices(const tsnMeshBinding* binding);
void tsnBuildMeshBindingMatrices(const tsnMeshBinding* binding, const tsnWorldPose* world, int32_t first,
                                 int32_t count, float* matrices);
tsnMeshDeformer* tsnNewMeshDeformer(const tsnMemberDefinition* sourceLayout, const tsnMemberDefinition* destinationLayout,
                                    int32_t kind, int32_t variant);
void tsnFreeMeshDeformer(tsnMeshDeformer* deformer);
void tsnDeformVertices(const tsnMeshDeformer* deformer, const int32_t* boneIndices, const float* matrices,
                       int32_t vertexCount, const void* source, void* destination);

// ---------------------------------------------------------------------------------------------
// Pointer hash: 64-bit keys to 64-bit values, for walks over object graphs. One owner, no lock.

struct tsnPointerHash;
tsnPointerHash* tsnNewPointerHash();  // null when memory runs out
void tsnFreePointerHash(tsnPointerHash* map);  // null ignored
// Inserts without looking for the key (a key added twice is stored twice). False, logged
// ("Out of space in pointer hash table"), map unchanged, when no room can be had.
bool tsnPointerHashAdd(tsnPointerHash* map, uint64_t key, uint64_t value);
bool tsnPointerHashSet(tsnPointerHash* map, uint64_t key, uint64_t value);  // replaces or inserts
bool tsnPointerHashFind(const tsnPointerHash* map, uint64_t key, uint64_t* value);  // 0 when absent
bool tsnPointerHashContains(const tsnPointerHash* map, uint64_t key);
void tsnPointerHashRemove(tsnPointerHash* map, uint64_t key);

// ---------------------------------------------------------------------------------------------
// Tree conversion: an object tree stored under other type definitions rebuilt in ours, members
// matched by name; subtrees whose stored type equals ours are shared with the source, which must
// stay in place while the result is used.

// One block (free with tsnDeallocate) holding the converted root at its start; null on failure.
void* ConvertTree(const tsnMemberDefinition* sourceType, const void* sourceRoot,
                  const tsnMemberDefinition* destinationType, uint64_t* size);
int64_t GetConvertedTreeSize(const tsnMemberDefinition* sourceType, const void* sourceRoot,
                             const tsnMemberDefinition* destinationType);  // -1 on failure
void* ConvertTreeInPlace(const tsnMemberDefinition* sourceType, const void* sourceRoot,
                         const tsnMemberDefinition* destinationType, void* buffer);
extern const tsnMemberDefinition tsnOldCurveType[];  // Degree, Knots, Controls (28 bytes)

// =============================================================================================
// Mesh bindings and processor skinning. Skinning matrices are 4x4 floats in the row-vector
// convention (rows 0-2 linear, row 3 translation); kernels read columns 0-2 only.

// A mesh's bone bindings resolved by name into bone indices of one skeleton (the index array is
// shared) or of two (the mesh was built against FromSkeleton's rest pose and follows
// ToSkeleton's pose). One block; never changes after creation; the mesh and skeletons must
// outlive it. A name a skeleton lacks is logged and takes index 0.
struct tsnMeshBinding {
    const mesh* Mesh;
    int32_t BoneCount;
    const skeleton* FromSkeleton;
    int32_t* FromBoneIndices;  // null when BoneCount is 0
    const skeleton* ToSkeleton;
    int32_t* ToBoneIndices;    // == FromBoneIndices with one skeleton
};

// Null when the block cannot be had, or (logged) for a null mesh or a size that does not fit
// 32 bits. Missing bones never fail the creation.
tsnMeshBinding* tsnNewMeshBinding(const mesh* m, const skeleton* from, const skeleton* to);
inline constexpr auto NewMeshBinding = tsnNewMeshBinding;
// Writes count matrices for binding bones [first, first + count): inverse rest world of the
// from-bone times the pose's world matrix of the to-bone. A to-bone the pose does not hold, or a
// from-bone its skeleton lacks, gives the identity. An invalid range is logged, nothing written.
void tsnBuildMeshBindingMatrices(const tsnMeshBinding* binding, const tsnWorldPose* world, int32_t first,
                                 int32_t count, float* matrices);

enum tsnDeformationKind : int32_t {
    TSN_DEFORM_POSITION = 1,
    TSN_DEFORM_POSITION_NORMAL = 2,
    TSN_DEFORM_POSITION_NORMAL_TANGENT = 3,
    TSN_DEFORM_POSITION_NORMAL_TANGENT_BINORMAL = 4,
};
// How source and destination tails after the kernel's prefixes must relate; other values act as
// TSN_TAIL_EXACT.
enum tsnTailPolicy : int32_t {
    TSN_TAIL_EXACT = 0,           // same size (copied whole)
    TSN_TAIL_ALLOW_UNCOPIED = 1,  // sizes may differ; copied only while the destination tail leads the source's
    TSN_TAIL_ALLOW_PARTIAL = 2,   // sizes may differ; copied only while the tails agree up to the shorter
};

typedef void tsnDirectDeformKernel(int32_t count, const void* source, void* destination, const float* matrices,
                                   int32_t tailWords, int32_t sourceStride, int32_t destinationStride);
typedef void tsnIndexedDeformKernel(int32_t count, const void* source, void* destination, const int32_t* boneIndices,
                                    const float* matrices, int32_t tailWords, int32_t sourceStride,
                                    int32_t destinationStride);
typedef void tsnDeformPostStep(int32_t count, void* destination, int32_t destinationStride);

// One row of the deformer table: a kernel pair specialised for a source and destination prefix.
struct tsnDeformerEntry {
    int32_t Kind;
    tsnDirectDeformKernel* DirectKernel;
    tsnIndexedDeformKernel* IndexedKernel;
    tsnDeformPostStep* PostStep;  // null for none
    const tsnMemberDefinition* SourcePrefix;
    const tsnMemberDefinition* DestinationPrefix;
    int32_t AllowsTail;          // 0: both layouts must equal the prefixes
    int32_t AllowsTailMismatch;  // 1: policies 1 and 2 may accept tails of different sizes
    int32_t Reserved;
};

enum { tsnDeformerTableCapacity = 64 };
struct tsnDeformerTableRecord {
    int32_t RowCount;
    tsnDeformerEntry Rows[tsnDeformerTableCapacity];
};
// Process-wide, filled by the first deformer request (main thread); rows are never removed.
extern tsnDeformerTableRecord tsnDeformerTable;

struct tsnMeshDeformer {
    tsnDeformerEntry Entry;
    int32_t TailWordCount;
    int32_t SourceVertexSize;       // source stride in bytes
    int32_t DestinationVertexSize;  // destination stride in bytes
};

// Appends the built-in rows (15) when the table is empty.
void tsnFillDeformerTable();
// False (logged) once the table holds its capacity.
bool tsnAddDeformer(const tsnDeformerEntry* row);
bool tsnAddDeformers(int32_t count, const tsnDeformerEntry* rows);  // stops at the first refused
// First row serving the layouts, kind and policy, with its tail word count; null when none fits.
// Fills an empty table first.
const tsnDeformerEntry* tsnFindDeformer(const tsnMemberDefinition* sourceLayout,
                                        const tsnMemberDefinition* destinationLayout, int32_t kind, int32_t policy,
                                        int32_t* tailWordCount);
// Post step of the tangent-last rows: floats 6-10 of each vertex a b c d e become d e a b c.
void tsnMoveTexCoordsBeforeTangent(int32_t count, void* destination, int32_t destinationStride);
// Null (not logged) when no row fits or no memory; fills the table on first use.
tsnMeshDeformer* tsnNewMeshDeformer(const tsnMemberDefinition* sourceLayout, const tsnMemberDefinition* destinationLayout,
                                    int32_t kind, int32_t policy);
// count vertices by the deformer's strides; without bone indices the direct kernel runs; a count
// of 0 or below writes nothing. Every index a vertex uses (through the table when given) must name
// one of the matrices given.
void tsnDeformVertices(const tsnMeshDeformer* deformer, const int32_t* boneIndices, const float* matrices,
                       int32_t vertexCount, const void* source, void* destination);

// ---------------------------------------------------------------------------------------------
// Level-of-detail error scale: tan(angle / 2) × a × c × 2 / n, in single precision in that order.
float tsnHalfAngleTangentScale(float a, int32_t n, float angle, float c);
