// Type definitions: sizes, defaults, pointer tests, byte reversal, comparison, lookup, iteration.
#include "skeletal/tsn_local.h"

// Answers questions about member lists that end in EndMember: how large an object is, whether it
// holds pointers, which byte-swap units it uses and whether two types match. The recursive helpers
// look up plain kinds in tsnMemberTypeTable and descend into inline types with a depth bound, and
// the public functions wrap them with null checks and 32-bit clamping. The iterator at the end
// steps through live objects using the same sizes. A change to a size in the table therefore
// shifts member offsets in all of these walks.
#define TSN_MODULE "tessel_data_type"

// Indexed directly by member kind, so the rows must keep the order of the enum. The numbers are
// the size with 32-bit pointers, the size with 64-bit pointers and the byte-swap unit. A reference
// to an array is a 4-byte count plus a pointer, hence 8 and 12; the variant form adds a type
// pointer, hence 12 and 20.
const tsnMemberTypeInfo tsnMemberTypeTable[tsnMemberTypeCount] = {
    {"EndMember", 0, 0, 0, "end"},
    {"InlineMember", 0, 0, 0, "inline"},
    {"ReferenceMember", 4, 8, 0, "reference"},
    {"ReferenceToArrayMember", 8, 12, 4, "reference to array"},
    {"ArrayOfReferencesMember", 8, 12, 4, "array of references"},
    {"VariantReferenceMember", 8, 16, 0, "variant reference"},
    {"__REMOVED", 0, 0, 0, "removed"},
    {"ReferenceToVariantArrayMember", 12, 20, 4, "reference to variant array"},
    {"StringMember", 4, 8, 4, "string"},
    {"TransformMember", 68, 68, 4, "transform"},
    {"Real32Member", 4, 4, 4, "real32"},
    {"Int8Member", 1, 1, 1, "int8"},
    {"UInt8Member", 1, 1, 1, "uint8"},
    {"BinormalInt8Member", 1, 1, 1, "binormal int8"},
    {"NormalUInt8Member", 1, 1, 1, "normal uint8"},
    {"Int16Member", 2, 2, 2, "int16"},
    {"UInt16Member", 2, 2, 2, "uint16"},
    {"BinormalInt16Member", 2, 2, 2, "binormal int16"},
    {"NormalUInt16Member", 2, 2, 2, "normal uint16"},
    {"Int32Member", 4, 4, 4, "int32"},
    {"UInt32Member", 4, 4, 4, "uint32"},
    {"Real16Member", 2, 2, 2, "real16"},
    {"EmptyReferenceMember", 4, 8, 0, "empty reference"},
};

// No flags set, zero position, a quaternion with 1 in its last component and a unit scale-shear
// matrix. Its 4 + 12 + 16 + 36 bytes make up the 68 that the table gives for a transform.
const tessel_transform tsnIdentityTransform = {0, {0, 0, 0}, {0, 0, 0, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

namespace {

// Inline nesting deeper than this is refused (sizes 0, walks stop); files are checked to stay below.
constexpr int kMaxInlineDepth = 64;

// Guards the table lookups against kinds read from a definition that lie outside the table.
bool validKind(int32_t kind)
{
    return kind >= 0 && kind < tsnMemberTypeCount;
}

// Kinds that occur once per member and take no array width.
bool isSingleKind(int32_t kind)
{
    switch (kind) {
    case ReferenceMember:
    case ReferenceToArrayMember:
    case ArrayOfReferencesMember:
    case VariantReferenceMember:
    case ReferenceToVariantArrayMember:
    case StringMember:
    case EmptyReferenceMember:
        return true;
    default:
        return false;
    }
}

int64_t typeSize(const tsnMemberDefinition* type, int depth);

// A width of 0 means a single value, so widths 0, 1 and 3 give 1, 1 and 3, and a negative width
// gives 0. For the single kinds a nonzero width is reported and the count is still 1.
int64_t arrayCount(const tsnMemberDefinition* m)
{
    int32_t width = m->ArrayWidth;
    if (isSingleKind(m->Type)) {
        if (width != 0)
            TSN_PARAMETER_FAILED(DataType);
        return 1;
    }
    if (width < 0)
        return 0;
    return width == 0 ? 1 : width;
}

int64_t elementSize(const tsnMemberDefinition* m, int depth)
{
    int32_t kind = m->Type;
    if (!validKind(kind))
        return 0;
    // The table holds 0 for inline members, as their size depends on the type they embed. An
    // inline member without a type is reported and takes no space.
    if (kind == InlineMember) {
        if (!m->ReferenceType) {
            TSN_PARAMETER_FAILED(DataType);
            return 0;
        }
        return typeSize(m->ReferenceType, depth + 1);
    }
    return tsnMemberTypeTable[kind].Size64;
}

int64_t memberSize(const tsnMemberDefinition* m, int depth)
{
    // Cannot overflow 64 bits: typeSize stops at INT32_MAX and the width is 32-bit, so the product
    // stays below 2 to the power 62.
    return elementSize(m, depth) * arrayCount(m);
}

int64_t typeSize(const tsnMemberDefinition* type, int depth)
{
    if (!type || depth > kMaxInlineDepth)
        return 0;
    int64_t total = 0;
    for (const tsnMemberDefinition* m = type; m->Type != EndMember; ++m) {
        total += memberSize(m, depth);
        // Stops at the cap instead of adding on, which keeps the sum within 64 bits however long
        // the list is. An oversized type thus reports INT32_MAX, not a wrapped value.
        if (total > INT32_MAX)
            return INT32_MAX;
    }
    return total;
}

int32_t clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < 0 ? 0 : int32_t(v);
}

uint32_t typeMarshalling(const tsnMemberDefinition* type, int depth);

uint32_t memberMarshalling(const tsnMemberDefinition* m, int depth)
{
    if (!validKind(m->Type))
        return 0;
    if (m->Type == InlineMember)
        return typeMarshalling(m->ReferenceType, depth + 1);
    return uint32_t(tsnMemberTypeTable[m->Type].MarshallingUnit);
}

// Combines the units of all members with OR. The units are 1, 2 and 4, so each has its own bit: an
// int16 beside a real32 gives 2 | 4 = 6.
uint32_t typeMarshalling(const tsnMemberDefinition* type, int depth)
{
    uint32_t all = 0;
    if (!type || depth > kMaxInlineDepth)
        return 0;
    for (const tsnMemberDefinition* m = type; m->Type != EndMember; ++m)
        all |= memberMarshalling(m, depth);
    return all;
}

int64_t makeDefault(const tsnMemberDefinition* m, uint8_t* destination, int depth);

// The running total is also the offset of the next member, so it has to advance by exactly what
// makeDefault reports as covered.
int64_t defaultObject(const tsnMemberDefinition* type, uint8_t* destination, int depth)
{
    int64_t covered = 0;
    if (!type || depth > kMaxInlineDepth)
        return 0;
    for (const tsnMemberDefinition* m = type; m->Type != EndMember; ++m)
        covered += makeDefault(m, destination + covered, depth);
    return covered;
}

// Writes one member's default and returns the bytes covered. Inline members are built element by
// element so that nested transforms become identity; transforms are copied from
// tsnIdentityTransform, and other kinds are zeroed, which leaves references null.
int64_t makeDefault(const tsnMemberDefinition* m, uint8_t* destination, int depth)
{
    int64_t count = arrayCount(m);
    if (m->Type == InlineMember) {
        int64_t covered = 0;
        for (int64_t i = 0; i < count; ++i)
            covered += defaultObject(m->ReferenceType, destination + covered, depth + 1);
        return covered;
    }
    int64_t size = memberSize(m, depth);
    if (m->Type == TransformMember) {
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(destination + i * 68, &tsnIdentityTransform, 68);
        return size;
    }
    if (size > 0)
        std::memset(destination, 0, size_t(size));
    return size;
}

bool memberHasPointers(const tsnMemberDefinition* m, int depth);

bool typeHasPointers(const tsnMemberDefinition* type, int depth)
{
    if (!type || depth > kMaxInlineDepth)
        return false;
    for (const tsnMemberDefinition* m = type; m->Type != EndMember; ++m)
        if (memberHasPointers(m, depth))
            return true;
    return false;
}

// Variants and strings count as pointers without looking further. A typed reference counts only if
// it names a type, and an empty reference does not count.
bool memberHasPointers(const tsnMemberDefinition* m, int depth)
{
    switch (m->Type) {
    case InlineMember:
        return typeHasPointers(m->ReferenceType, depth + 1);
    case VariantReferenceMember:
    case ReferenceToVariantArrayMember:
    case StringMember:
        return true;
    case ReferenceMember:
    case ReferenceToArrayMember:
    case ArrayOfReferencesMember:
        return m->ReferenceType != nullptr;
    default:
        return false;
    }
}

// Swaps the objects in place and returns the address just past them. An inline member hands that
// address back to the outer walk, which continues from there.
uint8_t* reverseObjects(const tsnMemberDefinition* type, int64_t count, uint8_t* data, int depth)
{
    if (!type || depth > kMaxInlineDepth)
        return data;
    for (int64_t i = 0; i < count; ++i) {
        for (const tsnMemberDefinition* m = type; m->Type != EndMember; ++m) {
            if (m->Type == InlineMember) {
                data = reverseObjects(m->ReferenceType, arrayCount(m), data, depth + 1);
                continue;
            }
            int64_t size = memberSize(m, depth);
            int unit = validKind(m->Type) ? tsnMemberTypeTable[m->Type].MarshallingUnit : 0;
            // Units 0 and 1 need no swapping but are still stepped over. For unit 4 the whole
            // member is treated as 32-bit words, so a 68-byte transform is swapped as 17 words.
            if (unit == 2)
                tsnReverse16Block(uint64_t(size), data);
            else if (unit == 4)
                tsnReverse32Block(uint64_t(size), data);
            data += size;
        }
    }
    return data;
}

// The type pairs now being compared, linked through the stack frames of equalWalk, so nothing is
// allocated.
struct PairChain {
    const tsnMemberDefinition* A;
    const tsnMemberDefinition* B;
    const PairChain* Up;
};

enum class Names { Ignore, Exact };

// Depth bound: a chain of distinct types this long compares unequal rather than exhausting the stack.
constexpr int kMaxCompareDepth = 256;

bool equalWalk(const tsnMemberDefinition* a, const tsnMemberDefinition* b, Names names,
               const tsnMemberDefinition* excluded, const PairChain* chain, int depth)
{
    // Tested before identity, so even the very same definition on both sides is unequal when it is
    // the excluded one.
    if (excluded && b == excluded)
        return false;
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // Meeting a pair again while it is still being compared means the types are recursive. It is
    // taken as equal here, and a real difference is still found by the outer comparison. Without
    // this a node type that refers to itself would recurse until the depth limit and compare
    // unequal.
    for (const PairChain* c = chain; c; c = c->Up)
        if ((c->A == a && c->B == b) || (c->A == b && c->B == a))
            return true;
    if (depth > kMaxCompareDepth)
        return false;
    // Records the starts of both lists before the loop moves a and b. Nested references name a
    // type by its start, so later positions would never match.
    PairChain here{a, b, chain};
    for (; a->Type != EndMember && b->Type != EndMember; ++a, ++b) {
        if (a->Type != b->Type || a->ArrayWidth != b->ArrayWidth)
            return false;
        if (names == Names::Exact && tsnStringCompare(a->Name, b->Name) != 0)
            return false;
        if (a->Type == RemovedMember) {
            tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::DataType, TSN_MODULE, __LINE__,
                   "Switchable types no longer supported in Tessel");
            continue;
        }
        if (!equalWalk(a->ReferenceType, b->ReferenceType, names, excluded, &here, depth + 1))
            return false;
    }
    // Both lists must end together; a type that is merely a prefix of the other is not equal.
    return a->Type == EndMember && b->Type == EndMember;
}

} // namespace

int32_t tsnGetMemberArrayCount(const tsnMemberDefinition* member)
{
    return member ? clamp32(arrayCount(member)) : 0;
}

int32_t tsnGetMemberElementSize(const tsnMemberDefinition* member)
{
    return member ? clamp32(elementSize(member, 0)) : 0;
}

int32_t tsnGetMemberSize(const tsnMemberDefinition* member)
{
    return member ? clamp32(memberSize(member, 0)) : 0;
}

int32_t tsnGetTypeSize(const tsnMemberDefinition* type)
{
    return clamp32(typeSize(type, 0));
}

// Takes a kind instead of a member, so an inline member, whose size depends on its type, is
// reported and gives 0. A reference to an array gives 8 for 32 bits and 12 for 64; other pointer
// widths give 0.
int32_t tsnGetMemberSizeForPointerSize(int32_t kind, int32_t pointerBits)
{
    if (kind == InlineMember) {
        TSN_PARAMETER_FAILED(DataType);
        return 0;
    }
    if (!validKind(kind))
        return 0;
    if (pointerBits == 32)
        return tsnMemberTypeTable[kind].Size32;
    if (pointerBits == 64)
        return tsnMemberTypeTable[kind].Size64;
    return 0;
}

uint32_t tsnGetMemberMarshalling(const tsnMemberDefinition* member)
{
    return member ? memberMarshalling(member, 0) : 0;
}

uint32_t tsnGetTypeMarshalling(const tsnMemberDefinition* type)
{
    return typeMarshalling(type, 0);
}

bool tsnIsMixedMarshalling(uint32_t marshalling)
{
    // True when more than one bit is set: 6 & 5 = 4 means mixed, while 4 & 3 = 0 means one unit.
    // Zero gives false.
    return (marshalling & (marshalling - 1)) != 0;
}

// Returns the number of bytes written, so a caller can step to the next member. The destination
// must have room for the member's full size.
int32_t tsnMakeDefaultMember(const tsnMemberDefinition* member, void* destination)
{
    if (!member || !destination)
        return 0;
    return clamp32(makeDefault(member, static_cast<uint8_t*>(destination), 0));
}

bool tsnMemberHasPointers(const tsnMemberDefinition* member)
{
    return member && memberHasPointers(member, 0);
}

bool tsnTypeHasPointers(const tsnMemberDefinition* type)
{
    return typeHasPointers(type, 0);
}

void tsnReverseTypeBytes(const tsnMemberDefinition* type, int32_t objectCount, void* objects)
{
    if (objects && objectCount > 0)
        reverseObjects(type, objectCount, static_cast<uint8_t*>(objects), 0);
}

bool tsnTypesEqual(const tsnMemberDefinition* a, const tsnMemberDefinition* b)
{
    return equalWalk(a, b, Names::Ignore, nullptr, nullptr, 0);
}

bool tsnTypesEqualWithNames(const tsnMemberDefinition* a, const tsnMemberDefinition* b)
{
    return equalWalk(a, b, Names::Exact, nullptr, nullptr, 0);
}

bool tsnTypesEqualExcept(const tsnMemberDefinition* a, const tsnMemberDefinition* b,
                         const tsnMemberDefinition* excluded)
{
    return equalWalk(a, b, Names::Ignore, excluded, nullptr, 0);
}

// Compares kinds, widths and referenced types but not names, and returns the position reached in
// a. For a with members x, y, z and b with x, y it returns a's z. With the two swapped it returns
// null, or a's end marker if allowPartial is set.
const tsnMemberDefinition* tsnTypesMatchPrefix(const tsnMemberDefinition* a, const tsnMemberDefinition* b,
                                               bool allowPartial)
{
    if (!a || !b)
        return nullptr;
    for (; a->Type != EndMember && b->Type != EndMember; ++a, ++b) {
        if (a->Type != b->Type || a->ArrayWidth != b->ArrayWidth)
            return nullptr;
        if (a->Type == RemovedMember) {
            tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::DataType, TSN_MODULE, __LINE__,
                   "Switchable types no longer supported in Tessel");
            continue;
        }
        if (a->ReferenceType != b->ReferenceType &&
            (!a->ReferenceType || !b->ReferenceType || !tsnTypesEqual(a->ReferenceType, b->ReferenceType)))
            return nullptr;
    }
    if (allowPartial || b->Type == EndMember)
        return a;
    return nullptr;
}

// object may be null to look up just the definition, in which case the address stays null. Names
// match regardless of case, and a failed search clears the result.
bool tsnFindMemberByName(const tsnMemberDefinition* type, void* object, const char* name, tsnMemberLookup* result)
{
    auto* address = static_cast<uint8_t*>(object);
    if (type) {
        for (const tsnMemberDefinition* m = type; m->Type != EndMember; ++m) {
            if (tsnStringsEqualNoCase(m->Name, name)) {
                if (result) {
                    result->Member = m;
                    result->Address = address;
                }
                return true;
            }
            int64_t size = memberSize(m, 0);
            if (address)
                address += size;
        }
    }
    if (result) {
        result->Member = nullptr;
        result->Address = nullptr;
    }
    return false;
}

bool tsnIsCurveTail(const tsnMemberDefinition* member)
{
    // The kind is checked first, so member[1] is read only when member[0] is not itself the end
    // marker.
    return member && member[0].Type == VariantReferenceMember && member[0].ArrayWidth == 0 &&
           !member[0].ReferenceType && tsnStringsEqual(member[0].Name, "CurveData") && member[1].Type == EndMember;
}

// ---------------------------------------------------------------------------------------------
// Member iterator. Locations are null where the value lives in the iterator itself, so iterators
// copy freely.

namespace {

tsnMemberIterator emptyIterator()
{
    tsnMemberIterator it;
    std::memset(&it, 0, sizeof it);
    return it;
}

// Derives the iterator's state from Definition and Data and must run after either changes in mode
// 1. Locations are cleared first, so none survives from the previous member. They point into the
// object, so the accessors read its current type, count and pointer.
void positionMember(tsnMemberIterator* it)
{
    const tsnMemberDefinition* m = it->Definition;
    it->TypeLocation = it->CountLocation = it->ObjectLocation = it->ArrayLocation = nullptr;
    it->LocalObject = nullptr;
    if (!m || m->Type == EndMember) {
        it->Kind = EndMember;
        it->Step = 0;
        return;
    }
    it->Kind = m->Type;
    // Covers the whole member including its array width, so one step reaches the next member.
    it->Step = int32_t(memberSize(m, 0));
    it->LocalType = m->ReferenceType;
    it->LocalCount = int32_t(arrayCount(m));
    uint8_t* d = it->Data;
    switch (m->Type) {
    case ReferenceMember:
    case StringMember:
    case EmptyReferenceMember:
        it->ObjectLocation = d;
        break;
    case ReferenceToArrayMember:
    case ArrayOfReferencesMember:
        it->CountLocation = d;
        it->ArrayLocation = d + 4;
        break;
    case VariantReferenceMember:
        it->TypeLocation = d;
        it->ObjectLocation = d + 8;
        break;
    case ReferenceToVariantArrayMember:
        it->TypeLocation = d;
        it->CountLocation = d + 8;
        it->ArrayLocation = d + 12;
        break;
    default:
        break;
    }
}

// Mode 2 steps over objects stored one after another; mode 0 steps over 8-byte pointer slots,
// where ObjectLocation is the current slot.
tsnMemberIterator elementsIterator(int32_t mode, const tsnMemberDefinition* type, void* data, int32_t count)
{
    tsnMemberIterator it = emptyIterator();
    it.Mode = mode;
    it.Definition = type;
    it.Data = static_cast<uint8_t*>(data);
    it.Remaining = count;
    it.Kind = mode == 0 ? ReferenceMember : InlineMember;
    it.Step = mode == 0 ? 8 : tsnGetTypeSize(type);
    it.LocalType = type;
    it.LocalCount = count;
    if (mode == 0)
        it.ObjectLocation = data;
    return it;
}

} // namespace

const tsnMemberDefinition* tsnIteratorType(const tsnMemberIterator* it)
{
    return it->TypeLocation ? tsnLoad<const tsnMemberDefinition*>(it->TypeLocation) : it->LocalType;
}

int32_t tsnIteratorCount(const tsnMemberIterator* it)
{
    return it->CountLocation ? tsnLoad<int32_t>(it->CountLocation) : it->LocalCount;
}

void* tsnIteratorObject(const tsnMemberIterator* it)
{
    return it->ObjectLocation ? tsnLoad<void*>(it->ObjectLocation) : it->LocalObject;
}

void* tsnIteratorArray(const tsnMemberIterator* it)
{
    return it->ArrayLocation ? tsnLoad<void*>(it->ArrayLocation) : nullptr;
}

tsnMemberIterator tsnBeginObjectIteration(const tsnMemberDefinition* type, void* object)
{
    tsnMemberIterator it = emptyIterator();
    it.Mode = 1;
    it.Definition = type;
    it.Data = static_cast<uint8_t*>(object);
    it.Remaining = 1;
    // Lies outside the member kinds. It remains only if type or object is null, and such an
    // iterator is not valid.
    it.Kind = tsnMemberTypeCount;  // the object as a whole, until positioned
    if (type && object)
        positionMember(&it);
    return it;
}

// Descends into what the current member holds. An array yields an iterator over elements, which
// needs tsnGetIteratorElement before members can be visited; a single object yields its members
// directly. Plain values and element iterators are logged and give an invalid iterator.
tsnMemberIterator IterateOverSubMembers(const tsnMemberIterator* it)
{
    if (it->Mode == 1) {
        switch (it->Kind) {
        case InlineMember: {
            const tsnMemberDefinition* type = it->Definition->ReferenceType;
            if (it->LocalCount != 1)
                return elementsIterator(2, type, it->Data, it->LocalCount);
            return tsnBeginObjectIteration(type, it->Data);
        }
        case ReferenceToArrayMember:
        case ReferenceToVariantArrayMember:
            return elementsIterator(2, tsnIteratorType(it), tsnIteratorArray(it), tsnIteratorCount(it));
        case ArrayOfReferencesMember:
            return elementsIterator(0, tsnIteratorType(it), tsnIteratorArray(it), tsnIteratorCount(it));
        case ReferenceMember:
        case VariantReferenceMember:
        case StringMember:
        case EmptyReferenceMember:
            return tsnBeginObjectIteration(tsnIteratorType(it), tsnIteratorObject(it));
        default:
            break;
        }
    }
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::DataType, TSN_MODULE, __LINE__,
           "Illegal iterator type (%d) in IterateOverSubMembers", it->Mode == 1 ? it->Kind : it->Mode);
    return emptyIterator();
}

tsnMemberIterator tsnGetIteratorElement(const tsnMemberIterator* it)
{
    // The elements lie in place, so Data is the object itself. In mode 0 Data is a slot holding a
    // pointer, and a null slot gives an iterator that is not valid.
    if (it->Mode == 2)
        return tsnBeginObjectIteration(it->Definition, it->Data);
    if (it->Mode == 0 && it->Data)
        return tsnBeginObjectIteration(it->Definition, tsnLoad<void*>(it->Data));
    return emptyIterator();
}

void tsnAdvanceMemberIterator(tsnMemberIterator* it)
{
    // Makes advancing a finished iterator harmless, and keeps mode 1 from stepping Definition past
    // the end marker.
    if (!tsnMemberIteratorValid(it))
        return;
    if (it->Mode == 1) {
        it->Data += it->Step;
        ++it->Definition;
        positionMember(it);
    } else {
        // The location has to move along with Data in mode 0, or tsnIteratorObject would keep
        // reading the first slot.
        it->Data += it->Mode == 0 ? 8 : it->Step;
        if (it->Mode == 0)
            it->ObjectLocation = it->Data;
        --it->Remaining;
    }
}

bool tsnMemberIteratorValid(const tsnMemberIterator* it)
{
    // Mode 1 ends when Kind becomes EndMember, as its Remaining stays 1. The other modes end when
    // Remaining reaches 0.
    return it->Definition && it->Kind != EndMember && it->Data && it->Remaining != 0;
}
