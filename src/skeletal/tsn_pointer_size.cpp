// Files written with 4-byte pointers (either byte order): the object graph is walked from the
// root by the file's own type definitions and rebuilt in 8-byte-pointer, little-endian layout,
// each section's objects sorted into streams of 32-bit, 16-bit and other data, then flattened
// with new fix-ups. Every read of the stored data is checked against its section.
#include "skeletal/tsn_local.h"

#include <algorithm>

#define TSN_MODULE "tessel_pointer_size"

#define TSN_CONVERSION_ERROR(...) \
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::DataType, TSN_MODULE, __LINE__, __VA_ARGS__)

namespace {

constexpr int32_t kSourcePointer = 4;
// The kind is at byte 0, the name pointer at 4, the type pointer at 8 and the width at 12; the
// rest of the record is not read.
constexpr int32_t kSourceRecord = 32;  // member definition with 4-byte pointers
constexpr int32_t kMaxMembers = 4096;
constexpr int kMaxDepth = 200;
constexpr uint32_t kMaxCount = 1u << 26;

// A place in the stored data or in the new data. In the stored data Stream is 0 and Offset counts
// from the section start; in the new data Offset counts from the start of the stream, and becomes
// a section offset only when the streams are flattened. Section -1 means no target.
struct Location {
    int32_t Section = -1;
    int32_t Stream = 0;
    uint32_t Offset = 0;
};

// Bytes between Size and Capacity are zero. Reserved space therefore starts out zeroed, which null
// pointers, alignment gaps and the type terminators rely on.
struct ByteBuffer {
    uint8_t* Data = nullptr;
    uint64_t Size = 0;
    uint64_t Capacity = 0;
};

// Ensures capacity only; the caller moves Size. Capacity doubles from 256, so a request for 600
// gives 1024. A growth replaces Data, and pointers into the old block become invalid.
bool grow(ByteBuffer& b, uint64_t size)
{
    if (size <= b.Capacity)
        return true;
    // The cap keeps stream offsets within the 32 bits of Location::Offset.
    if (size > 0x7ffff000u)
        return false;
    uint64_t capacity = b.Capacity ? b.Capacity : 256;
    while (capacity < size)
        capacity *= 2;
    auto* data = static_cast<uint8_t*>(TSN_ALLOCATE(8, capacity, TesselAllocationTemporary));
    if (!data)
        return false;
    std::memset(data, 0, size_t(capacity));
    if (b.Data) {
        std::memcpy(data, b.Data, size_t(b.Size));
        TSN_DEALLOCATE(b.Data);
    }
    b.Data = data;
    b.Capacity = capacity;
    return true;
}

struct Member {
    int32_t Kind;
    int32_t Width;
    Location NameTarget;  // source location of the name (Section -1 without)
    Location TypeTarget;  // source location of the referenced type (Section -1 without)
};

// One type definition decoded once, with its size in both layouts. Sizes are plain sums of the
// member sizes, without padding. It lives in the conversion's arena together with its Members
// array.
struct TypeInfo {
    Member* Members;
    int32_t Count;
    int64_t SourceSize;
    int64_t DestinationSize;
    // Bitwise OR of the marshalling units of the members, inline ones included; streamOf picks the
    // stream from it.
    uint32_t Units;
};

// A pointer still to be written, with both ends given as stream locations. It can't be resolved
// earlier, because the start of a stream within its section is known only after the streams before
// it have their final size.
struct Fixup {
    Location Slot;
    Location Target;
};

// State shared by the whole walk. Stored data is read through Entries and SourceFixups, copies go
// into Streams, and each copied pointer is noted in Fixups. Objects makes sharing and cycles work:
// a location already copied is answered from the map instead of being copied again.
struct tsnPlatformConversion {
    tsnFile* File;
    bool Reversed;  // stored data is big-endian
    const tsnFileSection* Entries;
    tsnPointerFixup** SourceFixups;  // per section, sorted by slot
    uint32_t* SourceFixupCounts;
    // Index 0 takes data made purely of 32-bit units, 1 purely of 16-bit units, 2 everything else,
    // along with strings and arrays of pointers.
    ByteBuffer (*Streams)[3];
    uint32_t* Alignment;
    // Tags are 1 for strings, 2 for type definitions, 3 for arrays and 4 for single objects, so
    // one stored location can have a separate copy in each role.
    tsnPointerHash* Objects;   // tagged source location → packed destination
    tsnPointerHash* Types;     // source location → TypeInfo*
    ArenaAllocator* Arena;
    ByteBuffer Fixups;         // Fixup records
    // Nesting of traverse calls, held here because the recursion passes through copySubObjects and
    // convertArray on its way back to traverse.
    int Depth = 0;
    int32_t Count = 0;         // sections
    void* Block = nullptr;     // the per-section arrays, one allocation
};

// The per-section state of a conversion of the file, zeroed; false when it cannot be had.
bool tsnNewPlatformConversion(tsnPlatformConversion* c, tsnFile* file)
{
    c->File = file;
    c->Reversed = file->IsByteReversed != 0;
    c->Entries = tsnGetFileSectionEntries(file);
    c->Count = file->SectionCount;
    tsnAggrAlloc plan;
    tsnAggrAllocBegin(&plan, TSN_MODULE, __LINE__);
    tsnAggrAllocSetAlignment(&plan, 8);
    // tsnFreePlatformConversion tests each array entry for null, so the entries must start at zero
    // for a conversion that stops halfway.
    tsnAggrAllocZeroFill(&plan);
    // Block goes first because its address is the one later given to TSN_DEALLOCATE for the whole
    // allocation; the four arrays have no free of their own.
    tsnAggrAllocPush(&plan, &c->Block, 8);
    tsnAggrAllocPush(&plan, &c->SourceFixups, uint64_t(c->Count) * sizeof(void*));
    tsnAggrAllocPush(&plan, &c->SourceFixupCounts, uint64_t(c->Count) * 4);
    tsnAggrAllocPush(&plan, &c->Streams, uint64_t(c->Count) * sizeof(ByteBuffer[3]));
    tsnAggrAllocPush(&plan, &c->Alignment, uint64_t(c->Count) * 4);
    tsnAggrAllocEnd(&plan, TSN_MODULE, __LINE__, TesselAllocationTemporary);
    return c->Block != nullptr;
}

// Everything a conversion holds besides the file.
void tsnFreePlatformConversion(tsnPlatformConversion* c)
{
    // Without Block the arrays below don't exist and can't be walked. Clearing it at the end makes
    // a second call do nothing.
    if (!c->Block)
        return;
    for (int32_t i = 0; i < c->Count; ++i) {
        if (c->SourceFixups[i])
            TSN_DEALLOCATE(c->SourceFixups[i]);
        for (int s = 0; s < 3; ++s)
            if (c->Streams[i][s].Data)
                TSN_DEALLOCATE(c->Streams[i][s].Data);
    }
    if (c->Fixups.Data)
        TSN_DEALLOCATE(c->Fixups.Data);
    // Both maps may still be null after an early failure, which tsnFreePointerHash accepts.
    tsnFreePointerHash(c->Objects);
    tsnFreePointerHash(c->Types);
    if (c->Arena)
        tsnFreeMemoryArena(c->Arena);
    TSN_DEALLOCATE(c->Block);
    c->Block = nullptr;
}

// -- stored data ---------------------------------------------------------------------------------

bool sourceRange(const tsnPlatformConversion& c, int32_t section, uint64_t offset, uint64_t length)
{
    // A section without loaded data is refused even for a length of 0, so sourceAt never starts
    // from a null base after this check.
    if (section < 0 || section >= c.File->SectionCount || !c.File->Sections[section])
        return false;
    uint64_t size = c.Entries[section].ExpandedDataSize;
    // Written as a subtraction so that a huge length can't wrap the sum. With size 100, offset 90
    // and length 20, the test is 20 <= 10 and fails.
    return offset <= size && length <= size - offset;
}

// Makes no check: the range must have passed sourceRange, or come from a fix-up target found by
// tsnFindSourcePointer.
const uint8_t* sourceAt(const tsnPlatformConversion& c, int32_t section, uint64_t offset)
{
    return static_cast<const uint8_t*>(c.File->Sections[section]) + offset;
}

uint32_t read32(const tsnPlatformConversion& c, const uint8_t* p)
{
    uint32_t v = tsnLoad<uint32_t>(p);
    return c.Reversed ? tsnReverse32(v) : v;
}

// Target of the fix-up whose slot is at (section, offset), checked to lie in a loaded section.
bool tsnFindSourcePointer(const tsnPlatformConversion& c, int32_t section, uint32_t offset, Location* target)
{
    // A missing fix-up is an ordinary result here and means a null pointer. Callers decide whether
    // that matters.
    if (section < 0 || section >= c.File->SectionCount || offset >= c.Entries[section].ExpandedDataSize)
        return false;
    const tsnPointerFixup* records = c.SourceFixups[section];
    uint32_t count = c.SourceFixupCounts[section];
    const tsnPointerFixup* end = records + count;
    // The binary search needs the records in FromOffset order, which
    // ReadRestOfFileFromReaderPointerSize sets up before the walk starts.
    const tsnPointerFixup* at = std::lower_bound(
        records, end, offset, [](const tsnPointerFixup& f, uint32_t o) { return f.FromOffset < o; });
    if (at == end || at->FromOffset != offset)
        return false;
    int32_t s = int32_t(at->To.SectionIndex);
    // Length 0 lets a target sit exactly at the end of its section. Whoever reads from the target
    // checks the length it needs.
    if (at->To.SectionIndex >= uint32_t(c.File->SectionCount) || !sourceRange(c, s, at->To.Offset, 0))
        return false;
    target->Section = s;
    target->Stream = 0;
    target->Offset = at->To.Offset;
    return true;
}

// Tag in the top four bits, section from bit 32, offset below. Tag 3, section 2, offset 0x40 gives
// 0x3000000200000040.
uint64_t locationKey(int tag, const Location& l)
{
    return uint64_t(tag) << 60 | uint64_t(uint32_t(l.Section)) << 32 | l.Offset;
}

// The section is left out because a copy stays in the section of its source; unpackDestination
// gets it back from the caller. Stream 2 at offset 0x10 packs to 0x200000010.
uint64_t packDestination(const Location& l)
{
    return uint64_t(uint32_t(l.Stream)) << 32 | l.Offset;
}

Location unpackDestination(int32_t section, uint64_t v)
{
    return Location{section, int32_t(v >> 32), uint32_t(v)};
}

// -- type infos ----------------------------------------------------------------------------------

const TypeInfo* typeInfo(tsnPlatformConversion& c, const Location& type, int depth = 0);
const TypeInfo* readTypeInfo(tsnPlatformConversion& c, const Location& type, int depth);

// Size of a whole member in the stored or the new layout, with all its repeats. A width of 0
// counts as 1. The flag behind ok is only ever cleared, so one flag can gather the result of
// several calls.
int64_t memberSize(tsnPlatformConversion& c, const Member& m, bool destination, int depth, bool* ok)
{
    int64_t count = m.Width > 0 ? m.Width : 1;
    if (m.Kind == InlineMember) {
        const TypeInfo* inner = typeInfo(c, m.TypeTarget, depth + 1);
        if (!inner) {
            *ok = false;
            return 0;
        }
        return count * (destination ? inner->DestinationSize : inner->SourceSize);
    }
    // These kinds are stored once whatever their width says. A ReferenceMember with width 5 still
    // takes one pointer, 4 bytes in the stored data and 8 in the new.
    bool single = m.Kind == ReferenceMember || m.Kind == ReferenceToArrayMember || m.Kind == ArrayOfReferencesMember ||
                  m.Kind == VariantReferenceMember || m.Kind == ReferenceToVariantArrayMember ||
                  m.Kind == StringMember || m.Kind == EmptyReferenceMember;
    if (single)
        count = 1;
    return count * tsnGetMemberSizeForPointerSize(m.Kind, destination ? 64 : 32);
}

const TypeInfo* typeInfo(tsnPlatformConversion& c, const Location& type, int depth)
{
    if (type.Section < 0 || depth > 32)
        return nullptr;
    // Each definition is read once: in progress (an inline cycle) and refused ones stay refused.
    constexpr uint64_t kInProgress = 1, kRefused = 2;
    uint64_t cached = 0;
    // Cached values up to kRefused are markers and larger ones are TypeInfo addresses. Finding
    // kInProgress means that a type contains itself inline, which has no finite size.
    if (tsnPointerHashFind(c.Types, locationKey(0, type), &cached))
        return cached <= kRefused ? nullptr : reinterpret_cast<const TypeInfo*>(uintptr_t(cached));
    if (!tsnPointerHashAdd(c.Types, locationKey(0, type), kInProgress))
        return nullptr;
    const TypeInfo* info = readTypeInfo(c, type, depth);
    // The key was added above, so this overwrites the marker in place and needs no new slot.
    tsnPointerHashSet(c.Types, locationKey(0, type), info ? uint64_t(reinterpret_cast<uintptr_t>(info)) : kRefused);
    return info;
}

const TypeInfo* readTypeInfo(tsnPlatformConversion& c, const Location& type, int depth)
{
    int32_t count = 0;
    for (;; ++count) {
        // The whole record, the terminator's included, must lie in the section before its kind is
        // read. The 64-bit sum keeps a large offset from wrapping.
        if (count >= kMaxMembers || !sourceRange(c, type.Section, type.Offset + uint64_t(count) * kSourceRecord, kSourceRecord))
            return nullptr;
        int32_t kind = int32_t(read32(c, sourceAt(c, type.Section, type.Offset + uint64_t(count) * kSourceRecord)));
        if (kind == EndMember)
            break;
        // The kind later indexes tsnMemberTypeTable, so an unknown one is refused before anything
        // is stored.
        if (kind < 0 || kind >= tsnMemberTypeCount)
            return nullptr;
    }
    auto* info = static_cast<TypeInfo*>(tsnArenaPush(c.Arena, sizeof(TypeInfo)));
    // The extra element keeps the request above zero bytes for a type without members.
    auto* members = static_cast<Member*>(tsnArenaPush(c.Arena, int64_t(sizeof(Member)) * (count + 1)));
    if (!info || !members)
        return nullptr;
    info->Members = members;
    info->Count = count;
    info->SourceSize = info->DestinationSize = 0;
    info->Units = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t at = type.Offset + uint32_t(i) * kSourceRecord;
        const uint8_t* record = sourceAt(c, type.Section, at);
        Member& m = members[i];
        m.Kind = int32_t(read32(c, record));
        m.Width = int32_t(read32(c, record + 4 + 2 * kSourcePointer));
        // The width multiplies member sizes and drives copy loops, so it is bounded here, once,
        // for all later users.
        if (m.Width < 0 || m.Width > (1 << 20))
            return nullptr;
        // Neither a missing name nor a missing type is an error at this point. Users of TypeTarget
        // test for Section -1 when they need the type.
        if (!tsnFindSourcePointer(c, type.Section, at + 4, &m.NameTarget))
            m.NameTarget.Section = -1;
        if (!tsnFindSourcePointer(c, type.Section, at + 4 + kSourcePointer, &m.TypeTarget))
            m.TypeTarget.Section = -1;
    }
    // Record before sizing inline members so that an inline cycle fails on depth, not recursion.
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        const Member& m = members[i];
        info->SourceSize += memberSize(c, m, false, depth, &ok);
        info->DestinationSize += memberSize(c, m, true, depth, &ok);
        if (m.Kind == InlineMember) {
            const TypeInfo* inner = ok ? typeInfo(c, m.TypeTarget, depth + 1) : nullptr;
            info->Units |= inner ? inner->Units : 0;
        } else {
            // Units are combined rather than counted: members of 4 and 4 stay 4, but 4 and 2 make
            // 6, which streamOf sends to the mixed stream.
            info->Units |= uint32_t(tsnMemberTypeTable[m.Kind].MarshallingUnit);
        }
        // Tested after each member so that the 64-bit sums can't overflow: at most 2^20 repeats of
        // an inner size below 2^31 are added to a sum below 2^31.
        if (info->SourceSize > 0x7fffffff || info->DestinationSize > 0x7fffffff)
            ok = false;
    }
    return ok ? info : nullptr;
}

// Only a pure unit qualifies for stream 0 or 1. The start of these streams is later recorded as
// the end of 32-bit and of 16-bit data, so mixed data must stay out of them.
int32_t streamOf(uint32_t units)
{
    return units == 4 ? 0 : units == 2 ? 1 : 2;
}

// -- destination streams ---------------------------------------------------------------------------

bool reserve(tsnPlatformConversion& c, int32_t section, int32_t stream, uint64_t size, bool align, Location* at)
{
    ByteBuffer& b = c.Streams[section][stream];
    // With Size 10 and alignment 4 the block starts at 12, and the two skipped bytes stay zero. A
    // request for 0 bytes still yields a valid location.
    uint64_t start = align ? tsnAlignUp(b.Size, c.Alignment[section]) : b.Size;
    if (!grow(b, start + size))
        return false;
    b.Size = start + size;
    *at = Location{section, stream, uint32_t(start)};
    return true;
}

// The pointer lasts only until the next reserve on the same stream, since grow may move Data. Keep
// the Location and call this again instead of holding the pointer.
uint8_t* destinationAt(tsnPlatformConversion& c, const Location& l)
{
    return c.Streams[l.Section][l.Stream].Data + l.Offset;
}

// Only notes the pointer; the slot itself stays zero in the stream until the flattened sections
// exist and the fix-ups are applied.
bool addFixup(tsnPlatformConversion& c, const Location& slot, const Location& target)
{
    uint64_t at = c.Fixups.Size;
    if (!grow(c.Fixups, at + sizeof(Fixup)))
        return false;
    tsnStore(c.Fixups.Data + at, Fixup{slot, target});
    c.Fixups.Size = at + sizeof(Fixup);
    return true;
}

bool tsnConvertString(tsnPlatformConversion& c, const Location& source, Location* destination)
{
    uint64_t mapped = 0;
    // A string used from several places is copied once and shared by all of them.
    if (tsnPointerHashFind(c.Objects, locationKey(1, source), &mapped)) {
        *destination = unpackDestination(source.Section, mapped);
        return true;
    }
    uint64_t size = c.Entries[source.Section].ExpandedDataSize;
    const uint8_t* start = sourceAt(c, source.Section, source.Offset);
    // The search stops at the section end, so a string that has no terminator before it is
    // refused.
    const void* zero = std::memchr(start, 0, size_t(size - source.Offset));
    if (!zero)
        return false;
    uint64_t length = uint64_t(static_cast<const uint8_t*>(zero) - start) + 1;
    // Single bytes need neither alignment nor swapping, so strings are packed end to end in stream
    // 2. The length includes the terminating zero.
    if (!reserve(c, source.Section, 2, length, false, destination))
        return false;
    std::memcpy(destinationAt(c, *destination), start, size_t(length));
    return tsnPointerHashAdd(c.Objects, locationKey(1, source), packDestination(*destination));
}

bool tsnConvertTypeDefinition(tsnPlatformConversion& c, const Location& type, Location* destination, int depth = 0)
{
    uint64_t mapped = 0;
    if (tsnPointerHashFind(c.Objects, locationKey(2, type), &mapped)) {
        *destination = unpackDestination(type.Section, mapped);
        return true;
    }
    const TypeInfo* info = typeInfo(c, type);
    if (!info || depth > kMaxDepth)
        return false;
    // One record more than there are members: the last stays zeroed and ends the definition.
    if (!reserve(c, type.Section, 0, uint64_t(info->Count + 1) * sizeof(tsnMemberDefinition), true, destination))
        return false;
    const Location at = *destination;
    // Recorded before the members are followed, so a type that refers to itself, like a list node
    // with a pointer to the next node, finds this entry and the recursion ends.
    if (!tsnPointerHashAdd(c.Objects, locationKey(2, type), packDestination(at)))
        return false;
    for (int32_t i = 0; i < info->Count; ++i) {
        const Member& m = info->Members[i];
        Location record{at.Section, 0, uint32_t(at.Offset + i * sizeof(tsnMemberDefinition))};
        // Kind and width are carried over. The two pointers start as null and are filled by the
        // fix-ups added below.
        tsnMemberDefinition d{m.Kind, nullptr, nullptr, m.Width, {0, 0, 0}, 0};
        tsnStore(destinationAt(c, record), d);
        Location name, referenced;
        if (m.NameTarget.Section >= 0) {
            if (!tsnConvertString(c, m.NameTarget, &name) ||
                !addFixup(c, Location{record.Section, 0, record.Offset + uint32_t(offsetof(tsnMemberDefinition, Name))},
                          name))
                return false;
        }
        // The comparison relies on the order of the member kinds: those from InlineMember to
        // ArrayOfReferencesMember name a type in the definition itself, while variant kinds keep
        // theirs in the object.
        if (m.Kind >= InlineMember && m.Kind <= ArrayOfReferencesMember && m.TypeTarget.Section >= 0) {
            if (!tsnConvertTypeDefinition(c, m.TypeTarget, &referenced, depth + 1) ||
                !addFixup(c,
                          Location{record.Section, 0,
                                   record.Offset + uint32_t(offsetof(tsnMemberDefinition, ReferenceType))},
                          referenced))
                return false;
        }
    }
    return true;
}

// Member data of one object (source range already checked) written at destination.
bool tsnConvertObjectData(tsnPlatformConversion& c, const TypeInfo* info, const uint8_t* from, uint32_t fromOffset,
                       int32_t fromSection, uint8_t* to, int depth)
{
    // This pass writes values only and reserves nothing, so the raw pointer to stays valid
    // throughout. Pointers are the work of copySubObjects, which walks the same members
    // afterwards.
    if (depth > kMaxDepth)
        return false;
    for (int32_t i = 0; i < info->Count; ++i) {
        const Member& m = info->Members[i];
        const int64_t width = m.Width > 0 ? m.Width : 1;
        switch (m.Kind) {
        case InlineMember: {
            const TypeInfo* inner = typeInfo(c, m.TypeTarget);
            if (!inner)
                return false;
            for (int64_t k = 0; k < width; ++k) {
                if (!tsnConvertObjectData(c, inner, from, fromOffset, fromSection, to, depth + 1))
                    return false;
                from += inner->SourceSize;
                // fromOffset must move in step with from, because the fix-up lookup for strings
                // goes by section offset, not by address.
                fromOffset += uint32_t(inner->SourceSize);
                to += inner->DestinationSize;
            }
            // The loop has already moved past all repeats, so the common advance at the end must
            // be skipped.
            continue;
        }
        case ReferenceToArrayMember:
        case ArrayOfReferencesMember:
            // The count leads in both layouts and the pointer follows directly at byte 4, without
            // padding.
            tsnStore<uint32_t>(to, read32(c, from));
            break;
        case ReferenceToVariantArrayMember:
            // The count sits behind the type pointer, so it moves from byte 4 to byte 8 as that
            // pointer widens.
            tsnStore<uint32_t>(to + 8, read32(c, from + kSourcePointer));
            break;
        case StringMember: {
            Location ignored;
            if (!tsnFindSourcePointer(c, fromSection, fromOffset, &ignored))
                tsnStore<uint64_t>(to, read32(c, from));  // a raw value, widened
            break;
        }
        case TransformMember:
        case Real32Member:
        case Int32Member:
        case UInt32Member:
            // A transform is handled as 17 words of 32 bits, so a width of 2 copies 34 words.
            for (int64_t k = 0; k < width * (m.Kind == TransformMember ? 17 : 1); ++k)
                tsnStore<uint32_t>(to + 4 * k, read32(c, from + 4 * k));
            break;
        case Int8Member:
        case UInt8Member:
        case BinormalInt8Member:
        case NormalUInt8Member:
            std::memcpy(to, from, size_t(width));
            break;
        case Int16Member:
        case UInt16Member:
        case BinormalInt16Member:
        case NormalUInt16Member:
        case Real16Member:
            for (int64_t k = 0; k < width; ++k) {
                uint16_t v = tsnLoad<uint16_t>(from + 2 * k);
                // Swapped one value at a time: stored bytes 12 34 load as 0x3412 on a
                // little-endian machine and become 0x1234.
                tsnStore<uint16_t>(to + 2 * k, c.Reversed ? uint16_t(v >> 8 | v << 8) : v);
            }
            break;
        default:
            break;  // pointers stay zero until their fix-ups
        }
        bool ok = true;
        // Inline members never get here, and the other kinds can't clear ok, so the flag needs no
        // test.
        int64_t sourceSize = memberSize(c, m, false, 0, &ok);
        int64_t destinationSize = memberSize(c, m, true, 0, &ok);
        from += sourceSize;
        fromOffset += uint32_t(sourceSize);
        to += destinationSize;
    }
    return true;
}

bool traverse(tsnPlatformConversion& c, const Location& object, const Location& type, Location* destination);

bool copySubObjects(tsnPlatformConversion& c, const TypeInfo* info, Location from, Location to, int depth);

// count elements of the element type at the target, converted in the target's section.
bool convertArray(tsnPlatformConversion& c, const Location& array, const Location& elementType, uint32_t count,
                  Location* destination)
{
    uint64_t mapped = 0;
    // A repeated or cyclic reference to the array gets the existing copy.
    if (tsnPointerHashFind(c.Objects, locationKey(3, array), &mapped)) {
        *destination = unpackDestination(array.Section, mapped);
        return true;
    }
    const TypeInfo* element = typeInfo(c, elementType);
    // With count at most 2^26 and sizes below 2^31, the byte totals stay below 2^57 and can't
    // overflow. The range check comes before reserve, so a false count doesn't cause an
    // allocation.
    if (!element || count > kMaxCount ||
        !sourceRange(c, array.Section, array.Offset, uint64_t(count) * uint64_t(element->SourceSize)))
        return false;
    const int32_t stream = streamOf(element->Units);
    if (!reserve(c, array.Section, stream, uint64_t(count) * uint64_t(element->DestinationSize), true, destination))
        return false;
    // Must come before the elements are followed: an element that leads back to this array then
    // finds it instead of copying it again.
    if (!tsnPointerHashAdd(c.Objects, locationKey(3, array), packDestination(*destination)))
        return false;
    // Elements of no size hold no data and no pointers: one stands for them all, however many a
    // file claims (the range check can't bound a count of empty elements).
    const uint32_t steps = element->SourceSize == 0 ? (count > 0 ? 1 : 0) : count;
    for (uint32_t k = 0; k < steps; ++k) {
        // Stored and new elements advance by different strides. With sizes 12 and 20, element 2 is
        // read at +24 and written at +40.
        Location from{array.Section, 0, uint32_t(array.Offset + uint64_t(k) * element->SourceSize)};
        Location to{destination->Section, stream, uint32_t(destination->Offset + uint64_t(k) * element->DestinationSize)};
        // The destination address is taken anew for each element, since the sub-objects of the one
        // before may have grown the stream and moved it.
        if (!tsnConvertObjectData(c, element, sourceAt(c, from.Section, from.Offset), from.Offset, from.Section,
                               destinationAt(c, to), 0)) {
            TSN_CONVERSION_ERROR("PlatformConversion::CopySubObjects: Failed to copy ReferenceToArrayMember object data");
            return false;
        }
        if (!copySubObjects(c, element, from, to, c.Depth)) {
            TSN_CONVERSION_ERROR("PlatformConversion::CopySubObjects: Failed to copy ReferenceToArrayMember SubObjects");
            return false;
        }
    }
    return true;
}

// Second pass over an object whose values are already written: it follows each pointer, converts
// what it leads to and adds the fix-up. from and to are private copies that step through the two
// layouts side by side.
bool copySubObjects(tsnPlatformConversion& c, const TypeInfo* info, Location from, Location to, int depth)
{
    if (depth > kMaxDepth)
        return false;
    for (int32_t i = 0; i < info->Count; ++i) {
        const Member& m = info->Members[i];
        bool ok = true;
        // For an inline member these sizes cover all repeats, so the advance after the switch is
        // right for every kind.
        const int64_t sourceSize = memberSize(c, m, false, 0, &ok);
        const int64_t destinationSize = memberSize(c, m, true, 0, &ok);
        if (!ok)
            return false;
        Location target, typeTarget, converted, convertedType;
        switch (m.Kind) {
        case InlineMember: {
            const TypeInfo* inner = typeInfo(c, m.TypeTarget);
            const int64_t width = m.Width > 0 ? m.Width : 1;
            // Each repeat is entered at its own offset, with from and to left in place; the step
            // past the member is made after the switch.
            for (int64_t k = 0; inner && k < width; ++k)
                if (!copySubObjects(c, inner, Location{from.Section, 0, uint32_t(from.Offset + k * inner->SourceSize)},
                                    Location{to.Section, to.Stream, uint32_t(to.Offset + k * inner->DestinationSize)},
                                    depth + 1))
                    return false;
            if (!inner)
                return false;
            break;
        }
        case ReferenceMember:
            // No fix-up means a null reference, and the destination slot simply stays zero. A
            // reference that is set but has no type fails the conversion.
            if (tsnFindSourcePointer(c, from.Section, from.Offset, &target)) {
                if (m.TypeTarget.Section < 0 || !traverse(c, target, m.TypeTarget, &converted) || !addFixup(c, to, converted))
                    return false;
            }
            break;
        case ReferenceToArrayMember:
        case ReferenceToVariantArrayMember: {
            const bool variant = m.Kind == ReferenceToVariantArrayMember;
            // Stored layout: a plain array has its count at 0 and pointer at 4; a variant one has
            // its type at 0, count at 4 and pointer at 8. In the new layout the pointers are at 4
            // and 12.
            const uint32_t countAt = variant ? kSourcePointer : 0;
            const uint32_t count = read32(c, sourceAt(c, from.Section, from.Offset + countAt));
            const uint32_t pointerAt = countAt + 4;
            if (variant) {
                // Without a type the elements can't be read, so the array pointer stays null. The
                // break leaves only the switch, and the walk goes on with the next member.
                if (!tsnFindSourcePointer(c, from.Section, from.Offset, &typeTarget))
                    break;
                if (!tsnConvertTypeDefinition(c, typeTarget, &convertedType) || !addFixup(c, to, convertedType))
                    return false;
            } else {
                typeTarget = m.TypeTarget;
            }
            if (tsnFindSourcePointer(c, from.Section, from.Offset + pointerAt, &target)) {
                if (typeTarget.Section < 0 || !convertArray(c, target, typeTarget, count, &converted) ||
                    !addFixup(c, Location{to.Section, to.Stream, to.Offset + (variant ? 12u : 4u)}, converted))
                    return false;
            }
            break;
        }
        case ArrayOfReferencesMember: {
            const uint32_t count = read32(c, sourceAt(c, from.Section, from.Offset));
            if (!tsnFindSourcePointer(c, from.Section, from.Offset + 4, &target))
                break;
            // Checks the stored pointer array as a whole, so the loop below can form each slot's
            // offset without a check of its own.
            if (count > kMaxCount || m.TypeTarget.Section < 0 ||
                !sourceRange(c, target.Section, target.Offset, uint64_t(count) * kSourcePointer))
                return false;
            Location slots;
            // Three stored pointers take 12 bytes and become 24 here. The slot array is not
            // entered in Objects, so each member gets its own, while the elements it points to are
            // still shared through traverse.
            if (!reserve(c, target.Section, 2, uint64_t(count) * 8, true, &slots) ||
                !addFixup(c, Location{to.Section, to.Stream, to.Offset + 4}, slots))
                return false;
            for (uint32_t k = 0; k < count; ++k) {
                Location element;
                // A null entry keeps its place: its 8 bytes stay zero and the later elements keep
                // their index.
                if (!tsnFindSourcePointer(c, target.Section, target.Offset + k * kSourcePointer, &element))
                    continue;
                if (!traverse(c, element, m.TypeTarget, &converted) ||
                    !addFixup(c, Location{slots.Section, 2, slots.Offset + 8 * k}, converted))
                    return false;
            }
            break;
        }
        case VariantReferenceMember:
            // Both the type and the object pointer must be present; with only one of them, both
            // destination slots stay null.
            if (tsnFindSourcePointer(c, from.Section, from.Offset, &typeTarget) &&
                tsnFindSourcePointer(c, from.Section, from.Offset + kSourcePointer, &target)) {
                if (!traverse(c, target, typeTarget, &converted) || !tsnConvertTypeDefinition(c, typeTarget, &convertedType) ||
                    !addFixup(c, to, convertedType) ||
                    !addFixup(c, Location{to.Section, to.Stream, to.Offset + 8}, converted))
                    return false;
            }
            break;
        case StringMember:
            // Without a fix-up the member holds a raw value, which tsnConvertObjectData has
            // already written.
            if (tsnFindSourcePointer(c, from.Section, from.Offset, &target)) {
                if (!tsnConvertString(c, target, &converted) || !addFixup(c, to, converted))
                    return false;
            }
            break;
        default:
            break;
        }
        from.Offset += uint32_t(sourceSize);
        to.Offset += uint32_t(destinationSize);
    }
    return true;
}

bool traverse(tsnPlatformConversion& c, const Location& object, const Location& type, Location* destination)
{
    Location convertedType;
    // Done before the lookup below, so the type is converted even when the object itself was
    // reached earlier.
    if (!tsnConvertTypeDefinition(c, type, &convertedType)) {
        TSN_CONVERSION_ERROR("PlatformConversion::TraverseTree: Failed to copy type");
        return false;
    }
    uint64_t mapped = 0;
    // Shared objects are copied once, and a cycle ends here with the location of the copy under
    // way.
    if (tsnPointerHashFind(c.Objects, locationKey(4, object), &mapped)) {
        *destination = unpackDestination(object.Section, mapped);
        return true;
    }
    const TypeInfo* info = typeInfo(c, type);
    // The order matters: the stored range is proved first, then space is reserved, and only then
    // is the destination address taken, because reserve may move the stream.
    if (!info || !sourceRange(c, object.Section, object.Offset, uint64_t(info->SourceSize)) ||
        !reserve(c, object.Section, streamOf(info->Units), uint64_t(info->DestinationSize), true, destination) ||
        !tsnConvertObjectData(c, info, sourceAt(c, object.Section, object.Offset), object.Offset, object.Section,
                           destinationAt(c, *destination), 0)) {
        TSN_CONVERSION_ERROR("PlatformConversion::TraverseTree: Failed to ObjectData");
        return false;
    }
    // Entered before the sub-objects are followed, so that a child pointing back to its parent
    // finds the parent's copy.
    if (!tsnPointerHashAdd(c.Objects, locationKey(4, object), packDestination(*destination)))
        return false;
    // Limits the recursion through long chains of references, such as linked lists, which would
    // otherwise use up the stack. The counter is restored on both ways out.
    if (++c.Depth > kMaxDepth) {
        --c.Depth;
        return false;
    }
    bool ok = copySubObjects(c, info, object, *destination, c.Depth);
    --c.Depth;
    if (!ok)
        TSN_CONVERSION_ERROR("PlatformConversion::TraverseTree: Failed to CopySubObjects");
    return ok;
}

} // namespace

// Takes over the file: on failure it is freed here and null is returned, so the caller must use
// only the result. On success the same file comes back with its sections replaced.
tsnFile* ReadRestOfFileFromReaderPointerSize(tsnFileReader* reader, tsnFile* file)
{
    if (!reader || !file) {
        TSN_PARAMETER_FAILED(FileReading);
        tsnFreeFile(file);
        return nullptr;
    }
    const int32_t count = file->SectionCount;
    auto* entries = const_cast<tsnFileSection*>(tsnGetFileSectionEntries(file));
    // All sections are loaded before the walk, because a pointer in one may lead into any other.
    for (int32_t i = 0; i < count; ++i)
        if (!tsnLoadSectionInFileOrder(reader, file, i)) {
            tsnFreeFile(file);
            return nullptr;
        }
    // One block of per-section state, freed on every path.
    tsnPlatformConversion c{};
    if (!tsnNewPlatformConversion(&c, file)) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::FileReading, TSN_MODULE, __LINE__,
               "ReadRestOfFileFromReaderPointerSize: unable to allocate fixup arrays");
        tsnFreeFile(file);
        return nullptr;
    }
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        void* records = nullptr;
        ok = tsnReadSectionRecords(reader, file, i, false, &records);
        // Stored before ok is looked at, so that tsnFreePlatformConversion releases records even
        // after a failed read.
        c.SourceFixups[i] = static_cast<tsnPointerFixup*>(records);
        c.SourceFixupCounts[i] = records ? entries[i].PointerFixupArrayCount : 0;
        if (records)
            std::sort(c.SourceFixups[i], c.SourceFixups[i] + c.SourceFixupCounts[i],
                      [](const tsnPointerFixup& a, const tsnPointerFixup& b) { return a.FromOffset < b.FromOffset; });
        // At least 4, so that 32-bit data and the starts of the streams are aligned even if the
        // section asks for less.
        c.Alignment[i] = entries[i].InternalAlignment >= 4 ? entries[i].InternalAlignment : 4;
    }
    c.Objects = ok ? tsnNewPointerHash() : nullptr;
    c.Types = ok ? tsnNewPointerHash() : nullptr;
    c.Arena = ok ? tsnNewMemoryArena() : nullptr;
    if (ok && (!c.Objects || !c.Types || !c.Arena)) {
        TSN_CONVERSION_ERROR("PlatformConversion unable to initialize conversion state");
        ok = false;
    }
    Location rootObject, rootType;
    if (ok) {
        const tsnFileHeader* h = file->Header;
        Location type{int32_t(h->RootObjectTypeDefinition.SectionIndex), 0, h->RootObjectTypeDefinition.Offset};
        Location object{int32_t(h->RootObject.SectionIndex), 0, h->RootObject.Offset};
        // The index is compared as unsigned first, so that a value too large for int32_t is
        // refused. A type whose first kind is 0 has no members to convert by.
        bool typed = h->RootObjectTypeDefinition.SectionIndex < uint32_t(count) &&
                     sourceRange(c, type.Section, type.Offset, 4) && read32(c, sourceAt(c, type.Section, type.Offset)) != 0 &&
                     h->RootObject.SectionIndex < uint32_t(count);
        if (!typed) {
            TSN_CONVERSION_ERROR(
                "PlatformConversion: Cannot convert Raw File types (empty type as root object type detected)");
            ok = false;
        } else if (!traverse(c, object, type, &rootObject) || !tsnConvertTypeDefinition(c, type, &rootType)) {
            TSN_CONVERSION_ERROR("PlatformConversion: Initial tree traversal failed");
            ok = false;
        }
    }
    // Flatten: the three streams of each section one after another, then the new fix-ups.
    void** flat = nullptr;
    uint32_t(*starts)[3] = nullptr;
    tsnPointerFixup** newFixups = nullptr;
    uint32_t* newCounts = nullptr;
    void* flatBlock = nullptr;
    if (ok) {
        tsnAggrAlloc plan;
        tsnAggrAllocBegin(&plan, TSN_MODULE, __LINE__);
        tsnAggrAllocSetAlignment(&plan, 8);
        // The cleanup at the end tests flat and newFixups for null, so they must be zero before
        // the first buffer is allocated.
        tsnAggrAllocZeroFill(&plan);
        tsnAggrAllocPush(&plan, &flatBlock, 8);
        tsnAggrAllocPush(&plan, &flat, uint64_t(count) * sizeof(void*));
        tsnAggrAllocPush(&plan, &starts, uint64_t(count) * sizeof(uint32_t[3]));
        tsnAggrAllocPush(&plan, &newFixups, uint64_t(count) * sizeof(void*));
        tsnAggrAllocPush(&plan, &newCounts, uint64_t(count) * 4);
        tsnAggrAllocEnd(&plan, TSN_MODULE, __LINE__, TesselAllocationTemporary);
        ok = flatBlock != nullptr;
    }
    const uint64_t fixupCount = c.Fixups.Size / sizeof(Fixup);
    // Counts the fix-ups by the section that holds the slot, to size each section's record array
    // exactly.
    for (uint64_t k = 0; ok && k < fixupCount; ++k)
        ++newCounts[tsnLoad<Fixup>(c.Fixups.Data + k * sizeof(Fixup)).Slot.Section];
    for (int32_t i = 0; ok && i < count; ++i) {
        uint64_t size = 0;
        for (int s = 0; s < 3; ++s) {
            // With alignment 4 and stream sizes 10, 6 and 3, the starts are 0, 12 and 20, and the
            // section size is 24.
            starts[i][s] = uint32_t(size);
            size = tsnAlignUp(size + c.Streams[i][s].Size, c.Alignment[i]);
        }
        if (size > 0x7fffffffu) {
            ok = false;
            break;
        }
        // The buffer ends in a zeroed tail of two squeeze tails that the recorded size leaves out.
        const uint64_t tail = 2 * uint64_t(tsnGetSqueeze1TailSize());
        // A section that received no data keeps a null buffer and a size of 0.
        flat[i] = size ? TSN_ALLOCATE(c.Alignment[i], size + tail, TesselAllocationFileData) : nullptr;
        if (size && !flat[i]) {
            TSN_CONVERSION_ERROR("WriteFixupsAndFlattenSections: Failed to create flattened array (attempting: %d",
                                 int32_t(size + tail));
            ok = false;
            break;
        }
        if (flat[i]) {
            std::memset(flat[i], 0, size_t(size + tail));
            for (int s = 0; s < 3; ++s)
                if (c.Streams[i][s].Size)
                    std::memcpy(static_cast<uint8_t*>(flat[i]) + starts[i][s], c.Streams[i][s].Data,
                                size_t(c.Streams[i][s].Size));
        }
        // Overwrites the stored size that sourceRange checks against, so no stored data may be
        // read through it from here on.
        entries[i].ExpandedDataSize = uint32_t(size);
        newFixups[i] = newCounts[i] ? static_cast<tsnPointerFixup*>(TSN_ALLOCATE(
                                          4, uint64_t(newCounts[i]) * sizeof(tsnPointerFixup), TesselAllocationTemporary))
                                    : nullptr;
        ok = !newCounts[i] || newFixups[i];
    }
    if (ok) {
        // The counts are reused as write positions and are back at their totals once all the
        // records are placed.
        std::memset(newCounts, 0, size_t(count) * 4);
        for (uint64_t k = 0; k < fixupCount; ++k) {
            Fixup f = tsnLoad<Fixup>(c.Fixups.Data + k * sizeof(Fixup));
            // Turns stream offsets into section offsets. With starts 0, 12 and 20, a slot at
            // offset 4 of stream 1 lands at 16.
            tsnPointerFixup record{starts[f.Slot.Section][f.Slot.Stream] + f.Slot.Offset,
                                   {uint32_t(f.Target.Section), starts[f.Target.Section][f.Target.Stream] + f.Target.Offset}};
            tsnStore(&newFixups[f.Slot.Section][newCounts[f.Slot.Section]++], record);
        }
        for (int32_t i = 0; i < count; ++i) {
            if (file->Sections[i])
                TSN_DEALLOCATE(file->Sections[i]);
            file->Sections[i] = flat[i];
            // The file owns the buffer now; clearing the entry keeps the cleanup below from
            // freeing it.
            flat[i] = nullptr;
            file->Marshalled[i] = 1;
            file->IsUserMemory[i] = 0;
            // The starts of streams 1 and 2 mark where 16-bit data and other data begin in the
            // section.
            entries[i].First16Bit = starts[i][1];
            entries[i].First8Bit = starts[i][2];
            entries[i].PointerFixupArrayCount = newCounts[i];
            // The values were already put in the new byte order during the copy, so no such
            // records are left to apply.
            entries[i].MixedMarshallingFixupArrayCount = 0;
        }
        // A separate loop, because a fix-up may point into any section: all the new buffers must
        // be in place before the first address is written.
        for (int32_t i = 0; i < count; ++i)
            tsnApplyPointerFixups(int32_t(newCounts[i]), newFixups[i], file->Sections, file->Sections[i]);
        // Header references are moved to the new layout in the same way as the fix-ups, by adding
        // the start of the stream.
        file->Header->RootObject = {uint32_t(rootObject.Section), starts[rootObject.Section][rootObject.Stream] + rootObject.Offset};
        file->Header->RootObjectTypeDefinition = {uint32_t(rootType.Section),
                                                  starts[rootType.Section][rootType.Stream] + rootType.Offset};
        file->IsByteReversed = 0;
    }
    // Runs after success and failure alike. After success the flat entries are null and only the
    // fix-up records and the block itself remain to be freed.
    if (flatBlock) {
        for (int32_t i = 0; i < count; ++i) {
            if (flat[i])
                TSN_DEALLOCATE(flat[i]);
            if (newFixups[i])
                TSN_DEALLOCATE(newFixups[i]);
        }
        TSN_DEALLOCATE(flatBlock);
    }
    // Comes after the last use of Fixups and Streams, whose contents are in the flattened sections
    // by now.
    tsnFreePlatformConversion(&c);
    if (!ok) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::FileReading, TSN_MODULE, __LINE__,
               "ReadRestOfFileFromReaderPointerSize: PlatformConversion failed");
        tsnFreeFile(file);
        return nullptr;
    }
    return file;
}
