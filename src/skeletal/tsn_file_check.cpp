// Bounds checks of loaded tsl data: nothing a file says is used before it is found to lie inside
// the file's own sections.
#include "skeletal/tsn_local.h"

#include <algorithm>

// Validates type definitions first and object data second, both against a sorted table of address
// ranges built from the loaded sections. tsnFileCheckBegin must run before any other check and
// tsnFileCheckEnd after the last. tsnFileCheckType measures a type and the types it references,
// keeping the results in a hash table shared by later checks. tsnFileCheckTree then follows the
// pointers inside an object, using those results to test range and alignment, and works through an
// explicit stack with a set of visited pairs so that shared or cyclic data ends.
#define TSN_MODULE "tessel_file_check"

namespace {

// Bounds the recursion between checkOne and checkMembers. Only inline nesting counts towards it:
// referenced types are queued and start again at depth 0.
constexpr int kMaxInlineDepth = 48;
// Limits members counted with nested types expanded, since the walk descends into an inline type
// at each place it occurs. If each type holds two inline members of the one before, starting from
// a single scalar, the costs run 1, 4, 10, 22 and pass this limit at the 19th level, well within
// the depth limit.
constexpr int64_t kMaxWalkCost = int64_t(1) << 20;

// Slot of an open-addressed table keyed by Type. Slots are never removed singly, so a null Type
// reliably ends a probe.
struct MemoSlot {
    const tsnMemberDefinition* Type;  // null: free
    int64_t Size;                     // -1 while being checked
    int64_t Cost;
    int32_t HasPointers;
    int32_t Align;  // of the type's objects: files place them on their widest scalar, at most 4 bytes
};

uint64_t hashPointer(const void* p)
{
    // Multiplying by an odd number leaves the low zero bits of an aligned pointer at zero. The
    // shift folds high bits down into them, because the table mask keeps only the low bits.
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}

MemoSlot* memoFind(tsnFileCheck* c, const tsnMemberDefinition* type)
{
    if (!c->MemoCapacity)
        return nullptr;
    auto* slots = static_cast<MemoSlot*>(c->Memo);
    // The mask works because the capacity is a power of two, 64 and then doubled. The loop ends
    // because memoInsert keeps at least half of the slots free.
    for (uint64_t s = hashPointer(type) & (c->MemoCapacity - 1);; s = (s + 1) & (c->MemoCapacity - 1)) {
        if (slots[s].Type == type)
            return &slots[s];
        if (!slots[s].Type)
            return nullptr;
    }
}

// The caller must have found the type absent, as duplicates are not looked for. Growing frees the
// old table, so slot pointers obtained before this call may dangle afterwards.
MemoSlot* memoInsert(tsnFileCheck* c, const tsnMemberDefinition* type)
{
    // Grows before the table would be more than half full: with 64 slots the 32nd entry still
    // fits, and the 33rd gives 66 > 64 and doubles the capacity to 128.
    if ((c->MemoUsed + 1) * 2 > c->MemoCapacity) {
        uint64_t capacity = c->MemoCapacity ? c->MemoCapacity * 2 : 64;
        auto* slots = static_cast<MemoSlot*>(TSN_ALLOCATE(8, capacity * sizeof(MemoSlot), TesselAllocationTemporary));
        if (!slots)
            return nullptr;
        std::memset(static_cast<void*>(slots), 0, size_t(capacity * sizeof(MemoSlot)));
        auto* old = static_cast<MemoSlot*>(c->Memo);
        for (uint64_t i = 0; i < c->MemoCapacity; ++i) {
            if (!old[i].Type)
                continue;
            // Every entry is placed anew, since its slot depends on the capacity mask.
            uint64_t s = hashPointer(old[i].Type) & (capacity - 1);
            while (slots[s].Type)
                s = (s + 1) & (capacity - 1);
            slots[s] = old[i];
        }
        TSN_DEALLOCATE(c->Memo);
        c->Memo = slots;
        c->MemoCapacity = capacity;
    }
    auto* slots = static_cast<MemoSlot*>(c->Memo);
    uint64_t s = hashPointer(type) & (c->MemoCapacity - 1);
    while (slots[s].Type)
        s = (s + 1) & (c->MemoCapacity - 1);
    slots[s].Type = type;
    ++c->MemoUsed;
    return &slots[s];
}

// Index of the loaded section holding address, as a range [start, end); false when none does.
bool findRange(const tsnFileCheck* c, uintptr_t address, uint64_t* start, uint64_t* end)
{
    // Finds the first range that starts after address; the one before it is the only candidate.
    // With [100, 200) and [300, 400), address 250 gives lo = 1, and the candidate [100, 200) is
    // then rejected because 250 is past its end.
    int32_t lo = 0, hi = c->RangeCount;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (c->Ranges[2 * mid] <= address)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return false;
    *start = c->Ranges[2 * (lo - 1)];
    *end = c->Ranges[2 * (lo - 1) + 1];
    // An empty section contains no byte, yet its own start address is accepted, so that
    // zero-length data there can pass.
    return address < *end || (address == *end && *start == *end);
}

// Always returns false, so a caller can log and fail in one return statement or at the end of an
// || chain.
bool refuse(const char* what)
{
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::FileReading, TSN_MODULE, __LINE__,
           "File data is damaged: %s", what);
    return false;
}

// For these kinds ArrayWidth does not multiply the member's size; checkMembers counts them once.
bool isSingleKind(int32_t kind)
{
    return kind == ReferenceMember || kind == ReferenceToArrayMember || kind == ArrayOfReferencesMember ||
           kind == VariantReferenceMember || kind == ReferenceToVariantArrayMember || kind == StringMember ||
           kind == EmptyReferenceMember;
}

bool checkOne(tsnFileCheck* c, const tsnMemberDefinition* type, int depth, MemoSlot* out);

// Reads records up to EndMember, adding up size and cost. Inline types are checked at once because
// their size is needed here, while referenced types only go to Pending, which lets types refer to
// each other in cycles. The outputs are meaningful only when it returns true.
bool checkMembers(tsnFileCheck* c, const tsnMemberDefinition* type, int depth, int64_t* size, int64_t* cost,
                  int32_t* hasPointers, int32_t* align)
{
    uint64_t start, end;
    uintptr_t at = reinterpret_cast<uintptr_t>(type);
    if (!findRange(c, at, &start, &end))
        return refuse("type definition outside the sections");
    *size = 0;
    *cost = 0;
    *hasPointers = 0;
    *align = 1;
    for (const tsnMemberDefinition* m = type;; ++m) {
        uintptr_t record = reinterpret_cast<uintptr_t>(m);
        // The whole record must fit before any of its fields is read; a list without an EndMember
        // is stopped here at the section's end.
        if (record + sizeof(tsnMemberDefinition) > end)
            return refuse("type definition runs past its section");
        int32_t kind = m->Type;
        // The kind is used below as an index into tsnMemberTypeTable, so it has to be in range
        // first.
        if (kind < 0 || kind >= tsnMemberTypeCount)
            return refuse("unknown member kind");
        if (kind == EndMember) {
            // Keeps the address range of the definition, including its end record. The memo table
            // makes this happen once per type.
            auto* extent = static_cast<uint64_t*>(tsnScratchPush(&c->TypeExtents));
            if (!extent)
                return false;
            extent[0] = at;
            extent[1] = record + sizeof(tsnMemberDefinition);
            return true;
        }
        if (m->ArrayWidth < 0)
            return refuse("negative array width");
        if (m->Name && !tsnFileCheckString(c, m->Name))
            return refuse("member name outside the sections");
        // A width of 0 means a plain member, counted as one element.
        int64_t count = isSingleKind(kind) || m->ArrayWidth == 0 ? 1 : m->ArrayWidth;
        int64_t element;
        ++*cost;
        if (kind == InlineMember) {
            if (!m->ReferenceType)
                return refuse("inline member without a type");
            MemoSlot nested;
            if (!checkOne(c, m->ReferenceType, depth + 1, &nested))
                return false;
            if (nested.Size == 0)
                return refuse("inline member of an empty type");
            element = nested.Size;
            *cost += nested.Cost;
            *hasPointers |= nested.HasPointers;
            *align = std::max(*align, nested.Align);
        } else {
            element = tsnMemberTypeTable[kind].Size64;
            *align = std::max(*align, std::min(std::max(tsnMemberTypeTable[kind].Size32, 1), 4));
            if (m->ReferenceType) {
                auto* pending = static_cast<const tsnMemberDefinition**>(tsnScratchPush(&c->Pending));
                if (!pending)
                    return false;
                *pending = m->ReferenceType;
            }
            // Tells the tree walk that objects of this type have to be visited. Variants and
            // strings count even without a ReferenceType, because what they lead to is given by
            // the object's own data.
            if (kind == VariantReferenceMember || kind == ReferenceToVariantArrayMember || kind == StringMember ||
                ((kind == ReferenceMember || kind == ReferenceToArrayMember || kind == ArrayOfReferencesMember) &&
                 m->ReferenceType))
                *hasPointers = 1;
        }
        *size += element * count;
        // Testing after each member keeps the sums small: an inline element size and a count are
        // each below 2^31, so their product plus the running size cannot overflow 64 bits.
        if (*size > INT32_MAX || *cost > kMaxWalkCost)
            return refuse("type too large");
    }
}

// Checks a type once and answers from the memo table afterwards. A type whose check fails keeps
// Size -1, so asking for it again is refused too.
bool checkOne(tsnFileCheck* c, const tsnMemberDefinition* type, int depth, MemoSlot* out)
{
    if (MemoSlot* known = memoFind(c, type)) {
        if (known->Size < 0)
            return refuse("inline members form a cycle");
        *out = *known;
        return true;
    }
    if (depth > kMaxInlineDepth)
        return refuse("inline members nest too deeply");
    MemoSlot* slot = memoInsert(c, type);
    if (!slot)
        return false;
    // Marks the type as in progress. If A holds B inline and B holds A inline, the second visit to
    // A finds -1 and stops instead of recursing forever.
    slot->Size = -1;
    int64_t size, cost;
    int32_t hasPointers, align;
    if (!checkMembers(c, type, depth, &size, &cost, &hasPointers, &align))
        return false;
    slot = memoFind(c, type);  // the table may have grown
    slot->Size = size;
    slot->Cost = cost;
    slot->HasPointers = hasPointers;
    slot->Align = align;
    *out = *slot;
    return true;
}

} // namespace

bool tsnFileCheckBegin(tsnFileCheck* c, const tsnFile* file)
{
    // Zeroing also gives an empty memo table: with capacity 0, memoFind returns null and the first
    // memoInsert allocates.
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->File = file;
    tsnScratchInit(&c->TypeExtents, 2 * sizeof(uint64_t));
    tsnScratchInit(&c->Pending, sizeof(void*));
    int32_t count = 0;
    const tsnFileSection* entries = tsnGetFileSectionEntries(file);
    for (int32_t i = 0; i < file->SectionCount; ++i)
        count += file->Sections[i] ? 1 : 0;
    // Each range takes 16 bytes, a start and an end; sections that are not loaded get none.
    if (count) {
        c->Ranges = static_cast<uint64_t*>(TSN_ALLOCATE(8, uint64_t(count) * 16, TesselAllocationTemporary));
        if (!c->Ranges)
            return false;
    }
    for (int32_t i = 0; i < file->SectionCount; ++i) {
        if (!file->Sections[i])
            continue;
        uint64_t start = reinterpret_cast<uintptr_t>(file->Sections[i]);
        uint64_t end = start + entries[i].ExpandedDataSize;
        // Insertion sort by start address, which the binary search in findRange relies on. With
        // starts 300 and then 100, the pair for 300 moves up one place and 100 goes in front.
        int32_t j = c->RangeCount++;
        while (j > 0 && c->Ranges[2 * (j - 1)] > start) {
            c->Ranges[2 * j] = c->Ranges[2 * (j - 1)];
            c->Ranges[2 * j + 1] = c->Ranges[2 * (j - 1) + 1];
            --j;
        }
        c->Ranges[2 * j] = start;
        c->Ranges[2 * j + 1] = end;
    }
    return true;
}

// The memo counters keep their values while the tables are gone, so c needs tsnFileCheckBegin
// before it is used again.
void tsnFileCheckEnd(tsnFileCheck* c)
{
    TSN_DEALLOCATE(c->Ranges);
    TSN_DEALLOCATE(c->Memo);
    tsnScratchFree(&c->TypeExtents);
    tsnScratchFree(&c->Pending);
    c->Ranges = nullptr;
    c->Memo = nullptr;
}

bool tsnFileCheckRange(const tsnFileCheck* c, const void* address, uint64_t length)
{
    uint64_t start, end;
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    if (!findRange(c, at, &start, &end))
        return false;
    // Subtracting avoids the wraparound that at + length could have with a huge length. For a
    // section [100, 200) and address 180, length 20 passes and 21 fails.
    return length <= end - at;
}

bool tsnFileCheckString(const tsnFileCheck* c, const char* text)
{
    uint64_t start, end;
    uintptr_t at = reinterpret_cast<uintptr_t>(text);
    // An address equal to the end gets through findRange only for an empty section, which has no
    // byte to hold a terminator.
    if (!findRange(c, at, &start, &end) || at == end)
        return false;
    // The terminator must lie in the same section, so reading the string up to it never leaves the
    // section.
    return std::memchr(text, 0, size_t(end - at)) != nullptr;
}

// Checks the type and everything reachable from it through ReferenceType. The type must not be
// null, since null marks free memo slots. The size is stored before the referenced types are
// checked, so it may be set even when the result is false.
bool tsnFileCheckType(tsnFileCheck* c, const tsnMemberDefinition* type, int64_t* size)
{
    MemoSlot root;
    if (!checkOne(c, type, 0, &root))
        return false;
    if (size)
        *size = root.Size;
    while (c->Pending.Count) {
        // Fetched again on each round because checkOne can push to Pending and so move its data.
        // The loop ends because a type already in the memo table queues nothing more.
        auto* list = reinterpret_cast<const tsnMemberDefinition**>(c->Pending.Data);
        const tsnMemberDefinition* next = list[--c->Pending.Count];
        MemoSlot ignored;
        if (!checkOne(c, next, 0, &ignored))
            return false;
    }
    return true;
}

namespace {

struct WalkItem {
    const tsnMemberDefinition* Type;
    const uint8_t* Object;
};

// Queues an object unless this pair was queued before, which is what ends cycles in the data. The
// type is part of the key because an object and its first inline member share an address but need
// separate walks.
bool push(tsnScratchArray* stack, tsnPairSet* seen, const tsnMemberDefinition* type, const uint8_t* object)
{
    int fresh = tsnPairSetInsert(seen, reinterpret_cast<uintptr_t>(type), reinterpret_cast<uintptr_t>(object));
    // A result of 0 is taken as already present and counts as success; a negative one is a
    // failure.
    if (fresh <= 0)
        return fresh == 0;
    auto* item = static_cast<WalkItem*>(tsnScratchPush(stack));
    if (!item)
        return false;
    *item = {type, object};
    return true;
}

// Checks the referenced data of one member and queues the objects it leads to.
bool walkMember(tsnFileCheck* c, tsnScratchArray* stack, tsnPairSet* seen, const tsnMemberDefinition* m,
                const uint8_t* at, int depth);

// The type must already be checked, as records are read up to EndMember without bounds tests. The
// member sizes stepped over here have to add up to the size checkMembers computed, because the
// object's range was tested with that size.
bool walkObject(tsnFileCheck* c, tsnScratchArray* stack, tsnPairSet* seen, const tsnMemberDefinition* type,
                const uint8_t* object, int depth)
{
    for (const tsnMemberDefinition* m = type; m->Type != EndMember; ++m) {
        if (!walkMember(c, stack, seen, m, object, depth))
            return false;
        object += tsnGetMemberSize(m);
    }
    return true;
}

bool typeInfo(tsnFileCheck* c, const tsnMemberDefinition* type, int64_t* size, int32_t* hasPointers)
{
    if (!tsnFileCheckType(c, type, size))
        return false;
    *hasPointers = memoFind(c, type)->HasPointers;
    return true;
}

// The readers use a file's objects in place, through their members' own types: an object off its
// members' alignment would be read through misaligned pointers.
bool aligned(tsnFileCheck* c, const tsnMemberDefinition* type, const void* object)
{
    const MemoSlot* info = memoFind(c, type);
    return !info || reinterpret_cast<uintptr_t>(object) % uintptr_t(info->Align) == 0;
}

bool walkArray(tsnFileCheck* c, tsnScratchArray* stack, tsnPairSet* seen, const tsnMemberDefinition* type,
               int32_t count, const uint8_t* array)
{
    if (count < 0 || (count > 0 && (!array || !type)))
        return refuse("array without elements");
    if (count == 0 || !array)
        return true;
    int64_t size;
    int32_t hasPointers;
    if (!typeInfo(c, type, &size, &hasPointers))
        return false;
    // Size and count are both below 2^31, so the product cannot wrap in 64 bits.
    if (!tsnFileCheckRange(c, array, uint64_t(size) * uint64_t(count)))
        return refuse("array outside the sections");
    if (!aligned(c, type, array))
        return refuse("array off its members' alignment");
    // Elements without pointers need no visit: the range and alignment tests already cover them.
    if (!hasPointers)
        return true;
    // Elements of size zero all share one address, so a single push covers them.
    int32_t steps = size == 0 ? 1 : count;
    for (int32_t k = 0; k < steps; ++k)
        if (!push(stack, seen, type, array + int64_t(k) * size))
            return false;
    return true;
}

bool walkMember(tsnFileCheck* c, tsnScratchArray* stack, tsnPairSet* seen, const tsnMemberDefinition* m,
                const uint8_t* at, int depth)
{
    switch (m->Type) {
    case InlineMember: {
        // The walk needs its own limit, as checkOne answers for a known type before testing depth.
        // A chain of 40 inline types ending in an already checked chain of 40 passes there, but
        // nests 80 deep here.
        if (depth > kMaxInlineDepth + 2)
            return refuse("inline members nest too deeply");
        int64_t size = tsnGetMemberElementSize(m);
        int32_t count = tsnGetMemberArrayCount(m);
        MemoSlot* info = memoFind(c, m->ReferenceType);
        if (info && !info->HasPointers)
            return true;
        for (int32_t k = 0; k < count; ++k)
            if (!walkObject(c, stack, seen, m->ReferenceType, at + int64_t(k) * size, depth + 1))
                return false;
        return true;
    }
    case ReferenceMember: {
        auto* object = tsnLoad<const uint8_t*>(at);
        if (!object || !m->ReferenceType)
            return true;
        int64_t size;
        int32_t hasPointers;
        if (!typeInfo(c, m->ReferenceType, &size, &hasPointers))
            return false;
        if (!tsnFileCheckRange(c, object, uint64_t(size)))
            return refuse("reference outside the sections");
        if (!aligned(c, m->ReferenceType, object))
            return refuse("reference off its members' alignment");
        return push(stack, seen, m->ReferenceType, object);
    }
    case ReferenceToArrayMember:
        // The count takes the first 4 bytes and the pointer follows directly at offset 4, without
        // padding.
        return walkArray(c, stack, seen, m->ReferenceType, tsnLoad<int32_t>(at), tsnLoad<const uint8_t*>(at + 4));
    case ArrayOfReferencesMember: {
        int32_t count = tsnLoad<int32_t>(at);
        auto* slots = tsnLoad<const uint8_t*>(at + 4);
        if (count < 0 || (count > 0 && !slots))
            return refuse("array without elements");
        if (count == 0 || !slots)
            return true;
        if (!tsnFileCheckRange(c, slots, uint64_t(count) * 8))
            return refuse("pointer array outside the sections");
        // Slots hold 8-byte pointers but need only 4-byte alignment, matching the cap on
        // MemoSlot's Align.
        if (reinterpret_cast<uintptr_t>(slots) % 4 != 0)
            return refuse("pointer array off its alignment");
        if (!m->ReferenceType)
            return true;
        int64_t size;
        int32_t hasPointers;
        if (!typeInfo(c, m->ReferenceType, &size, &hasPointers))
            return false;
        for (int32_t k = 0; k < count; ++k) {
            auto* object = tsnLoad<const uint8_t*>(slots + int64_t(k) * 8);
            if (!object)
                continue;
            if (!tsnFileCheckRange(c, object, uint64_t(size)))
                return refuse("reference outside the sections");
            if (!aligned(c, m->ReferenceType, object))
                return refuse("reference off its members' alignment");
            if (!push(stack, seen, m->ReferenceType, object))
                return false;
        }
        return true;
    }
    case VariantReferenceMember: {
        // A variant names its type in the object data, so the type is unknown until the walk
        // reaches it and is checked here, even when the object is null.
        auto* type = tsnLoad<const tsnMemberDefinition*>(at);
        auto* object = tsnLoad<const uint8_t*>(at + 8);
        if (!type)
            return !object || refuse("variant without a type");
        int64_t size;
        int32_t hasPointers;
        if (!typeInfo(c, type, &size, &hasPointers))
            return false;
        if (!object)
            return true;
        if (!tsnFileCheckRange(c, object, uint64_t(size)))
            return refuse("variant outside the sections");
        if (!aligned(c, type, object))
            return refuse("variant off its members' alignment");
        return push(stack, seen, type, object);
    }
    case ReferenceToVariantArrayMember: {
        auto* type = tsnLoad<const tsnMemberDefinition*>(at);
        // The layout is the type at 0, the count at 8 and the array pointer at 12.
        return walkArray(c, stack, seen, type, tsnLoad<int32_t>(at + 8), tsnLoad<const uint8_t*>(at + 12));
    }
    case StringMember: {
        auto* text = tsnLoad<const char*>(at);
        return !text || tsnFileCheckString(c, text) || refuse("string outside the sections");
    }
    default:
        return true;
    }
}

} // namespace

// Checks everything reachable from a root object. A null object passes whatever the type is; a
// null type with an object is refused.
bool tsnFileCheckTree(tsnFileCheck* c, const tsnMemberDefinition* type, const void* object)
{
    if (!object)
        return true;
    int64_t size;
    int32_t hasPointers;
    if (!type || !typeInfo(c, type, &size, &hasPointers))
        return type ? false : refuse("root without a type");
    if (!tsnFileCheckRange(c, object, uint64_t(size)))
        return refuse("root outside the sections");
    if (!aligned(c, type, object))
        return refuse("root off its members' alignment");
    // References wait on this stack instead of recursing, so a long linked list in the data does
    // not deepen the call stack; only inline members recurse.
    tsnScratchArray stack;
    tsnScratchInit(&stack, sizeof(WalkItem));
    tsnPairSet seen;
    tsnPairSetInit(&seen);
    bool ok = push(&stack, &seen, type, static_cast<const uint8_t*>(object));
    while (ok && stack.Count) {
        // The item is copied out because walkObject may push to the stack and overwrite or move
        // the entry.
        WalkItem item = reinterpret_cast<WalkItem*>(stack.Data)[--stack.Count];
        ok = walkObject(c, &stack, &seen, item.Type, item.Object, 0);
    }
    // Failures inside the loop only clear ok, so both containers are released on every path that
    // initialised them.
    tsnScratchFree(&stack);
    tsnPairSetFree(&seen);
    return ok;
}
