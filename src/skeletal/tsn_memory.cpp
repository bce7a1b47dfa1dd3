// Memory services: the allocator callbacks and their default pair, aggregate allocations,
// fixed-size units, arenas and byte operations.
#include "skeletal/tsn_local.h"

#include <atomic>

// Given in place of a source file name in the log calls and allocations made here.
#define TSN_MODULE "tessel_memory"

namespace {

constexpr uint32_t kTrackedMagic = 0xCA5ECA5Eu;
// Written over the requested size when a block is freed, so the header no longer passes for a live
// one.
constexpr uint64_t kFreedSize = ~uint64_t(0);

// Sentinel of the circular list of live default blocks. It points at itself when the list is
// empty, so linking and unlinking need no null cases.
TrackedBlockHeader gHead = {kTrackedMagic, 0, nullptr, 0, TSN_MODULE, 65, &gHead, &gHead, 0};
// Spin lock, 0 when free and 1 when held, guarding the list and gCounter. It is not recursive: a
// holder that calls back into the allocator would wait for itself.
std::atomic<int32_t> gLock{0};
uint64_t gCounter = 0;
// Changed under the lock, but atomic because tsnDeallocate and tsnDefaultLiveBlockCount read it
// without locking.
std::atomic<int64_t> gLiveBlocks{0};

std::atomic<tsnAllocateCallback*> gAllocate{tsnDefaultAllocate};
std::atomic<tsnDeallocateCallback*> gDeallocate{tsnDefaultDeallocate};

void lockList()
{
    int32_t expected = 0;
    // The exchange takes expected by address and may overwrite it with the value it found, so it
    // is set back to 0 before each retry. A leftover 1 would match a held lock and let two threads
    // in.
    while (!tsnAtomicCompareExchange32(&gLock, &expected, 1)) {
        tsnYieldThread();
        expected = 0;
    }
}

void unlockList()
{
    tsnAtomicStore32(&gLock, 0);
}

// Caller holds the lock. Found by address only: nothing before a foreign block is ever read.
TrackedBlockHeader* findTracked(const void* address)
{
    uintptr_t wanted = reinterpret_cast<uintptr_t>(address);
    // The header sits directly in front of the address handed out, so the comparison needs only
    // the header's own position. The walk is linear in the number of live blocks.
    for (TrackedBlockHeader* h = gHead.Next; h != &gHead; h = h->Next)
        if (reinterpret_cast<uintptr_t>(h) + sizeof(TrackedBlockHeader) == wanted)
            return h;
    return nullptr;
}

} // namespace

const char* tsnAllocationIntentName(int32_t intent)
{
    static const char* const names[] = {"TesselAllocationUnknown",  "TesselAllocationTemporary",
                                        "TesselAllocationInstance", "TesselAllocationFileData",
                                        "TesselAllocationLongTerm", "TesselAllocationBuilder"};
    return intent >= 0 && intent < 6 ? names[intent] : "InvalidIntent";
}

// Rounds up to a multiple of any alignment, not just powers of two: 13 with alignment 8 has rest
// 5, adds 3 and gives 16. A result that would wrap becomes all ones, which the aggregate code
// tests for as failure.
uint64_t tsnAlignUp(uint64_t value, uint64_t alignment)
{
    if (alignment == 0)
        return value;
    uint64_t rest = value % alignment;
    if (rest == 0)
        return value;
    uint64_t add = alignment - rest;
    return value > ~uint64_t(0) - add ? ~uint64_t(0) : value + add;
}

void* tsnAllocate(const char* sourceFile, int32_t sourceLine, uint64_t alignment, uint64_t size,
                  tsnAllocationIntent intent)
{
    if (alignment == 0) {
        TSN_PARAMETER_FAILED(Memory);
        return nullptr;
    }
    void* result = gAllocate.load(std::memory_order_acquire)(sourceFile, sourceLine, alignment, size, intent);
    // A misaligned result is only reported; the block is still returned to the caller.
    if (result && reinterpret_cast<uintptr_t>(result) % alignment != 0)
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Memory, TSN_MODULE, __LINE__,
               "ALIGNMENT ERROR: Expected memory aligned to %d bytes, got pointer %x\n", int32_t(alignment),
               tsnLowBits(result));
    return result;
}

void tsnDeallocate(const char* sourceFile, int32_t sourceLine, void* address)
{
    tsnDeallocateCallback* free = gDeallocate.load(std::memory_order_acquire);
    // With another deallocator installed, a block may still date from the default pair, and it
    // must go back there. The live count is tested first so that the lock and the list walk are
    // skipped when no default block exists.
    if (address && free != tsnDefaultDeallocate && gLiveBlocks.load(std::memory_order_acquire) > 0) {
        lockList();
        bool tracked = findTracked(address) != nullptr;
        unlockList();
        if (tracked)
            free = tsnDefaultDeallocate;
    }
    free(sourceFile, sourceLine, address);
}

void tsnSetAllocator(tsnAllocateCallback* allocate, tsnDeallocateCallback* deallocate)
{
    gAllocate.store(allocate, std::memory_order_release);
    gDeallocate.store(deallocate, std::memory_order_release);
}

void tsnGetAllocator(tsnAllocateCallback** allocate, tsnDeallocateCallback** deallocate)
{
    if (allocate)
        *allocate = gAllocate.load(std::memory_order_acquire);
    if (deallocate)
        *deallocate = gDeallocate.load(std::memory_order_acquire);
}

void* tsnDefaultAllocate(const char* sourceFile, int32_t sourceLine, uint64_t alignment, uint64_t size,
                         tsnAllocationIntent)
{
    uint64_t total = 0;
    // A zero alignment or a sum that wraps leaves heap null, so both share the failure path of a
    // refused platform allocation.
    bool overflow = alignment == 0 || __builtin_add_overflow(size, alignment, &total) ||
                    __builtin_add_overflow(total, uint64_t(63), &total);
    uint8_t* heap = overflow ? nullptr : static_cast<uint8_t*>(tsnPlatformAllocate(total));
    if (!heap) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Memory, TSN_MODULE, __LINE__,
               "Unable to allocate %d bytes (%d requested by %s:%d).", int32_t(total), int32_t(size), sourceFile,
               sourceLine);
        return nullptr;
    }
    // Room for the header is skipped before rounding up, so the header can end exactly where the
    // result begins; findTracked relies on that.
    uintptr_t start = reinterpret_cast<uintptr_t>(heap) + sizeof(TrackedBlockHeader);
    uint8_t* result = heap + (tsnAlignUp(start, alignment) - reinterpret_cast<uintptr_t>(heap));
    auto* header = reinterpret_cast<TrackedBlockHeader*>(result - sizeof(TrackedBlockHeader));
    header->Magic = kTrackedMagic;
    header->RequestedSize = size;
    // The rounded result generally differs from the start of the heap block, and the platform has
    // to be given the original start when freeing.
    header->HeapAddress = heap;
    header->TotalSize = total;
    header->SourceFile = sourceFile;
    header->SourceLine = sourceLine;

    // The fields above need no lock because no other thread can reach the header until it is
    // linked here.
    lockList();
    // The mask keeps the number within 63 bits, so it wraps to 0 and the top bit stays clear.
    gCounter = (gCounter + 1) & 0x7FFFFFFFFFFFFFFFull;
    header->AllocationNumber = gCounter;
    // New blocks go to the front, so a search finds the most recent allocations first.
    header->Next = gHead.Next;
    header->Previous = &gHead;
    gHead.Next->Previous = header;
    gHead.Next = header;
    gLiveBlocks.fetch_add(1, std::memory_order_release);
    unlockList();
    return result;
}

void tsnDefaultDeallocate(const char* sourceFile, int32_t sourceLine, void* address)
{
    if (!address)
        return;
    lockList();
    // The address is looked up, not dereferenced, so a foreign pointer, or one whose block has
    // already been unlinked, ends in the log message below.
    TrackedBlockHeader* header = findTracked(address);
    if (header && header->Magic == kTrackedMagic && header->RequestedSize != kFreedSize) {
        header->RequestedSize = kFreedSize;
        header->Next->Previous = header->Previous;
        header->Previous->Next = header->Next;
        gLiveBlocks.fetch_sub(1, std::memory_order_release);
        // Copied out before the block that holds the header is released. The platform call itself
        // runs after the unlock, which keeps the lock short.
        void* heap = header->HeapAddress;
        unlockList();
        tsnPlatformFree(heap);
        return;
    }
    // Released before logging, because the log callback may allocate or free and would otherwise
    // spin on this lock.
    unlockList();
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Memory, TSN_MODULE, __LINE__,
           "%s:%d Attempted to free 0x%x, which was not allocated by this allocator.", sourceFile, sourceLine,
           tsnLowBits(address));
}

int64_t tsnDefaultLiveBlockCount()
{
    return gLiveBlocks.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------------
// Aggregate allocation

namespace {

void aggrFail(tsnAggrAlloc* plan)
{
    // Only the first failure of a plan is reported; the flag stays set until tsnAggrAllocBegin,
    // and later pushes are refused quietly.
    if (!plan->Failed)
        TSN_PARAMETER_FAILED(Memory);
    plan->Failed = 1;
}

// Records one piece; ~0 when the plan cannot take it.
uint64_t aggrAddPiece(tsnAggrAlloc* plan, const tsnAggrAllocPiece& piece, uint64_t size)
{
    if (plan->Failed)
        return ~uint64_t(0);
    if (plan->PieceCount >= tsnAggrAllocMaxPieces) {
        aggrFail(plan);
        return ~uint64_t(0);
    }
    // With alignment 16, pieces of 10 and 8 bytes land at offsets 0 and 16 and leave Size at 24;
    // tsnAggrAllocEnd then rounds the block to 32.
    uint64_t offset = tsnAlignUp(plan->Size, plan->Alignment);
    uint64_t end = 0;
    // The limit on the end, together with the alignment top bit refused in
    // tsnAggrAllocSetAlignment, keeps the final rounding from wrapping.
    if (offset == ~uint64_t(0) || __builtin_add_overflow(offset, size, &end) || end > (uint64_t(1) << 62)) {
        aggrFail(plan);
        return ~uint64_t(0);
    }
    tsnAggrAllocPiece& p = plan->Pieces[plan->PieceCount++];
    p = piece;
    p.Offset = offset;
    plan->Size = end;
    return offset;
}

void aggrFill(tsnAggrAlloc* plan, uint8_t* block)
{
    int32_t count = plan->PieceCount < tsnAggrAllocMaxPieces ? plan->PieceCount : tsnAggrAllocMaxPieces;
    for (int32_t i = 0; i < count; ++i) {
        const tsnAggrAllocPiece& p = plan->Pieces[i];
        void* address = block ? block + p.Offset : nullptr;
        // Caller variables are written even without a block, so each recorded one becomes null on
        // failure and the caller can test it. Counted and member fields lie inside the block, so
        // without one there is nothing to write.
        if (p.CallerVariable) {
            tsnStore<void*>(p.CallerVariable, address);
            continue;
        }
        if (!block)
            continue;
        // A count of -1 marks a piece that has no count field. A count of 0 is stored with a null
        // pointer, because the piece has no bytes and its address would be that of whatever
        // follows.
        if (p.Count != -1) {
            tsnStore<int32_t>(block + p.CountField, p.Count);
            if (p.Count == 0)
                address = nullptr;
        }
        tsnStore<void*>(block + p.PointerField, address);
    }
}

} // namespace

void tsnAggrAllocBegin(tsnAggrAlloc* plan, const char*, int32_t)
{
    plan->Alignment = 4;
    plan->Size = 0;
    plan->PieceCount = 0;
    plan->ZeroFill = 0;
    plan->Failed = 0;
}

void tsnAggrAllocSetAlignment(tsnAggrAlloc* plan, uint64_t alignment)
{
    if (alignment == 0 || (alignment >> 63) != 0) {
        TSN_PARAMETER_FAILED(Memory);
        return;
    }
    // Applies to pieces pushed from here on, while the block's own alignment and final size use
    // the last value set. A rejected value leaves the previous one in force.
    plan->Alignment = alignment;
}

void tsnAggrAllocZeroFill(tsnAggrAlloc* plan)
{
    plan->ZeroFill = 1;
}

uint64_t tsnAggrAllocPush(tsnAggrAlloc* plan, void* variableAddress, uint64_t size)
{
    tsnAggrAllocPiece piece{variableAddress, 0, 0, -1, 0};
    uint64_t offset = aggrAddPiece(plan, piece, size);
    // Until the plan ends, the variable holds the piece's offset in place of an address. That lets
    // the caller pass it as the owner in later member pushes; after a failure it holds null.
    if (variableAddress)
        tsnStore<void*>(variableAddress, reinterpret_cast<void*>(uintptr_t(plan->Failed ? 0 : offset)));
    return offset;
}

uint64_t tsnAggrAllocPushMember(tsnAggrAlloc* plan, const void* owner, uint64_t pointerFieldOffset, uint64_t size)
{
    // The owner is the offset left by tsnAggrAllocPush, so the owner must be pushed first. An
    // owner at 16 with its pointer field at 24 gives position 40 from the start of the block.
    tsnAggrAllocPiece piece{nullptr, uint64_t(reinterpret_cast<uintptr_t>(owner)) + pointerFieldOffset, 0, -1, 0};
    return aggrAddPiece(plan, piece, size);
}

uint64_t tsnAggrAllocPushCountedArray(tsnAggrAlloc* plan, const void* owner, uint64_t countFieldOffset,
                                      uint64_t pointerFieldOffset, int32_t count, uint64_t elementSize)
{
    uint64_t size = 0;
    // A negative count or a product that wraps fails the whole plan. A count of 0 is accepted and
    // still recorded, so that the count field gets written.
    if (count < 0 || __builtin_mul_overflow(uint64_t(count), elementSize, &size)) {
        aggrFail(plan);
        return ~uint64_t(0);
    }
    uint64_t base = uint64_t(reinterpret_cast<uintptr_t>(owner));
    tsnAggrAllocPiece piece{nullptr, base + pointerFieldOffset, 0, count, base + countFieldOffset};
    return aggrAddPiece(plan, piece, size);
}

void* tsnAggrAllocEnd(tsnAggrAlloc* plan, const char* sourceFile, int32_t sourceLine, tsnAllocationIntent intent)
{
    uint8_t* block = nullptr;
    if (!plan->Failed) {
        plan->Size = tsnAlignUp(plan->Size, plan->Alignment);
        block = static_cast<uint8_t*>(tsnAllocate(sourceFile, sourceLine, plan->Alignment, plan->Size, intent));
        if (block && plan->ZeroFill)
            std::memset(block, 0, size_t(plan->Size));
    }
    // Runs on failure too, with a null block, to replace the offsets held in the caller variables.
    aggrFill(plan, block);
    return block;
}

void* tsnAggrAllocEndInBuffer(tsnAggrAlloc* plan, const char*, int32_t, uint64_t capacity, void* buffer)
{
    // This and the returns below leave before aggrFill, so the caller variables are not turned
    // into addresses; the caller has to go by the return value.
    if (plan->Failed || !buffer)
        return nullptr;
    uintptr_t raw = reinterpret_cast<uintptr_t>(buffer);
    uint64_t start = tsnAlignUp(raw, plan->Alignment);
    if (start == ~uint64_t(0))
        return nullptr;
    uint64_t pad = start - raw;
    // The padding is compared first so that the subtraction cannot wrap. A buffer at 0x1004 with
    // alignment 16 starts at 0x1010, which costs 12 bytes and leaves 88 of a capacity of 100.
    if (pad > capacity || plan->Size > capacity - pad)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(buffer) + pad;
    if (plan->ZeroFill)
        std::memset(block, 0, size_t(plan->Size));
    aggrFill(plan, block);
    return block;
}

void* tsnAggrAllocEndToBuffer(tsnAggrAlloc* plan, const char* sourceFile, int32_t sourceLine,
                              tsnAllocationIntent intent, uint64_t capacity, void* buffer)
{
    // Only a null buffer leads to an allocation; a buffer that is too small gives null and not a
    // fallback to the heap.
    if (buffer)
        return tsnAggrAllocEndInBuffer(plan, sourceFile, sourceLine, capacity, buffer);
    return tsnAggrAllocEnd(plan, sourceFile, sourceLine, intent);
}

// Neither size nor alignment of the block is checked here, so the caller must provide both as the
// plan requires.
void* tsnAggrAllocEndInPlace(tsnAggrAlloc* plan, const char*, int32_t, void* block)
{
    if (plan->Failed)
        block = nullptr;
    if (block && plan->ZeroFill)
        std::memset(block, 0, size_t(plan->Size));
    aggrFill(plan, static_cast<uint8_t*>(block));
    return block;
}

uint64_t tsnAggrAllocSize(tsnAggrAlloc* plan, const char*, int32_t)
{
    uint64_t size = plan->Failed ? 0 : tsnAlignUp(plan->Size, plan->Alignment);
    // Measuring uses up the plan: alignment and pieces are cleared, so tsnAggrAllocBegin and the
    // pushes must run again before a block can be laid out. A failed plan measures 0.
    std::memset(static_cast<void*>(plan), 0, sizeof *plan);
    return size;
}

// ---------------------------------------------------------------------------------------------
// Fixed-size units

void* tsnFixedAllocate(FixedAllocator* allocator)
{
    if (!allocator || allocator->UnitSize <= 0) {
        TSN_PARAMETER_FAILED(FixedAllocator);
        return nullptr;
    }
    FixedAllocatorBlock* head = &allocator->Sentinel;
    // First use sets up the ring and the unit count. Units grow to at least 8 bytes because a free
    // unit stores the pointer to the next free one in its own memory.
    if (allocator->UnitsPerBlock == 0 || !head->Next) {
        if (allocator->UnitSize < 8)
            allocator->UnitSize = 8;
        allocator->UnitsPerBlock = 64;
        head->Next = head;
        head->Previous = head;
    }
    FixedAllocatorBlock* block = nullptr;
    for (FixedAllocatorBlock* b = head->Next; b != head; b = b->Next) {
        if (b->FirstFreeUnit || b->UnitsAllocated < allocator->UnitsPerBlock) {
            block = b;
            break;
        }
    }
    if (!block) {
        tsnAggrAlloc plan;
        tsnAggrAllocBegin(&plan, TSN_MODULE, __LINE__);
        tsnAggrAllocSetAlignment(&plan, 16);
        tsnAggrAllocPush(&plan, &block, sizeof(FixedAllocatorBlock));
        // The push above left this block's offset in the variable, so it serves as owner here, and
        // tsnAggrAllocEnd replaces it with the real address. Header and units share one allocation
        // and are freed together.
        tsnAggrAllocPushMember(&plan, block, offsetof(FixedAllocatorBlock, Units),
                               uint64_t(allocator->UnitsPerBlock) * uint64_t(allocator->UnitSize));
        tsnAggrAllocEnd(&plan, TSN_MODULE, __LINE__, TesselAllocationUnknown);
        if (!block)
            return nullptr;
        block->UnitsAllocated = 0;
        block->FirstFreeUnit = nullptr;
        // Linked at the tail, so the search above tries older blocks first.
        block->Next = head;
        block->Previous = head->Previous;
        head->Previous->Next = block;
        head->Previous = block;
    }
    uint8_t* unit;
    if (block->FirstFreeUnit) {
        unit = block->FirstFreeUnit;
        block->FirstFreeUnit = tsnLoad<uint8_t*>(unit);
    } else {
        // With an empty free list, the units in use are exactly the ones taken from the front, so
        // their number is the index of the next fresh unit: 3 units of 16 bytes put it at offset
        // 48.
        unit = block->Units + size_t(block->UnitsAllocated) * size_t(allocator->UnitSize);
    }
    ++block->UnitsAllocated;
    return unit;
}

void tsnFixedDeallocate(FixedAllocator* allocator, void* unit)
{
    if (!unit || !allocator)
        return;
    FixedAllocatorBlock* head = &allocator->Sentinel;
    auto* u = static_cast<uint8_t*>(unit);
    if (head->Next) {
        size_t span = size_t(allocator->UnitsPerBlock) * size_t(allocator->UnitSize);
        for (FixedAllocatorBlock* b = head->Next; b != head; b = b->Next) {
            // The owning block is found by address range, so the cost grows with the number of
            // blocks.
            if (u < b->Units || u >= b->Units + span)
                continue;
            // The last unit to come back releases the block along with its free list; otherwise
            // the unit becomes the new head of that list and is the next one handed out from this
            // block.
            if (--b->UnitsAllocated == 0) {
                b->Previous->Next = b->Next;
                b->Next->Previous = b->Previous;
                TSN_DEALLOCATE(b);
            } else {
                tsnStore<uint8_t*>(u, b->FirstFreeUnit);
                b->FirstFreeUnit = u;
            }
            return;
        }
    }
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::FixedAllocator, TSN_MODULE, __LINE__,
           "Memory block 0x%x was not allocated by this allocator.", tsnLowBits(unit));
}

// ---------------------------------------------------------------------------------------------
// Arenas

ArenaAllocator* tsnNewMemoryArena()
{
    // Nodes hold a pointer: aligned for it.
    auto* arena = static_cast<ArenaAllocator*>(TSN_ALLOCATE(8, sizeof(ArenaAllocator), TesselAllocationUnknown));
    if (arena) {
        // In the head this word is the alignment that tsnArenaPush reads; the nodes behind it
        // store 0.
        arena->Word = 4;
        arena->Next = nullptr;
    }
    return arena;
}

void* tsnArenaPush(ArenaAllocator* arena, int64_t size)
{
    if (!arena || size < 0) {
        TSN_PARAMETER_FAILED(ArenaAllocator);
        return nullptr;
    }
    // An empty request yields null without a report, unlike a negative one.
    if (size == 0)
        return nullptr;
    ArenaAllocator* node = nullptr;
    void* data = nullptr;
    tsnAggrAlloc plan;
    tsnAggrAllocBegin(&plan, TSN_MODULE, __LINE__);
    // Never below 8, because the node placed in front of the data holds a pointer.
    tsnAggrAllocSetAlignment(&plan, arena->Word > 8 ? arena->Word : 8);
    // Node and data form one block, so freeing the node frees the data as well.
    tsnAggrAllocPush(&plan, &node, sizeof(ArenaAllocator));
    tsnAggrAllocPush(&plan, &data, uint64_t(size));
    tsnAggrAllocEnd(&plan, TSN_MODULE, __LINE__, TesselAllocationUnknown);
    if (!node)
        return nullptr;
    node->Word = 0;
    // Inserted right behind the head, so the caller's arena pointer stays the same however many
    // pushes follow.
    node->Next = arena->Next;
    arena->Next = node;
    return data;
}

void tsnFreeMemoryArena(ArenaAllocator* arena)
{
    while (arena) {
        // Read before the node is released. The head goes first, so the arena pointer is dead
        // after this call.
        ArenaAllocator* next = arena->Next;
        TSN_DEALLOCATE(arena);
        arena = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Byte operations

bool tsnBytesEqual(uint64_t length, const void* a, const void* b)
{
    // The length is tested first so that null pointers never reach memcmp for an empty range.
    return length == 0 || std::memcmp(a, b, size_t(length)) == 0;
}

void tsnCopyOverlapping(uint64_t length, const void* source, void* destination)
{
    if (length)
        std::memmove(destination, source, size_t(length));
}

void tsnReverse16Block(uint64_t length, void* block)
{
    auto* p = static_cast<uint8_t*>(block);
    // The length counts bytes, and an odd last byte stays as it is: a length of 5 swaps two pairs
    // and leaves the fifth byte.
    for (uint64_t i = 0; i + 2 <= length; i += 2) {
        uint8_t t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

uint32_t tsnReverse32(uint32_t value)
{
    return __builtin_bswap32(value);
}

void tsnReverse32Block(uint64_t length, void* block)
{
    auto* p = static_cast<uint8_t*>(block);
    // One to three bytes left over at the end are not touched.
    for (uint64_t i = 0; i + 4 <= length; i += 4)
        tsnStore<uint32_t>(p + i, __builtin_bswap32(tsnLoad<uint32_t>(p + i)));
}

void tsnZeroPointers(int32_t count, void** array)
{
    if (!array) {
        TSN_PARAMETER_FAILED(Memory);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        array[i] = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Scratch containers of the runtime's own walks

namespace {
uint64_t mixPair(uint64_t a, uint64_t b)
{
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    // Folds high bits into low ones, because the table picks a slot from the low bits alone.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}
} // namespace

void tsnPairSetInit(tsnPairSet* set)
{
    set->Keys = nullptr;
    set->Capacity = 0;
    set->Used = 0;
}

void tsnPairSetFree(tsnPairSet* set)
{
    TSN_DEALLOCATE(set->Keys);
    tsnPairSetInit(set);
}

// Returns 1 for a new pair, 0 for one already present and -1 when growing fails, in which case the
// set is unchanged.
int tsnPairSetInsert(tsnPairSet* set, uint64_t a, uint64_t b)
{
    if (a == 0 && b == 0)
        b = 1;  // (0, 0) marks a free slot; no caller inserts it
    // At most half the slots are ever used, so a probe always meets a free one and ends. A table
    // of 64 holding 32 pairs doubles to 128 on the next call.
    if ((set->Used + 1) * 2 > set->Capacity) {
        uint64_t capacity = set->Capacity ? set->Capacity * 2 : 64;
        auto* keys = static_cast<uint64_t*>(
            TSN_ALLOCATE(8, capacity * 2 * sizeof(uint64_t), TesselAllocationTemporary));
        if (!keys)
            return -1;
        std::memset(keys, 0, size_t(capacity * 2 * sizeof(uint64_t)));
        for (uint64_t i = 0; i < set->Capacity; ++i) {
            uint64_t ka = set->Keys[2 * i], kb = set->Keys[2 * i + 1];
            if (ka == 0 && kb == 0)
                continue;
            // Capacity starts at 64 and doubles, so it stays a power of two and the mask can stand
            // for a modulo. Each pair is placed anew because a wider mask changes its slot; the
            // pairs are already distinct, so no comparison is needed.
            uint64_t s = mixPair(ka, kb) & (capacity - 1);
            while (keys[2 * s] || keys[2 * s + 1])
                s = (s + 1) & (capacity - 1);
            keys[2 * s] = ka;
            keys[2 * s + 1] = kb;
        }
        TSN_DEALLOCATE(set->Keys);
        set->Keys = keys;
        set->Capacity = capacity;
    }
    uint64_t s = mixPair(a, b) & (set->Capacity - 1);
    while (set->Keys[2 * s] || set->Keys[2 * s + 1]) {
        if (set->Keys[2 * s] == a && set->Keys[2 * s + 1] == b)
            return 0;
        s = (s + 1) & (set->Capacity - 1);
    }
    set->Keys[2 * s] = a;
    set->Keys[2 * s + 1] = b;
    ++set->Used;
    return 1;
}

void tsnScratchInit(tsnScratchArray* array, uint64_t elementSize)
{
    array->Data = nullptr;
    array->Count = 0;
    array->Capacity = 0;
    array->ElementSize = elementSize;
}

void tsnScratchFree(tsnScratchArray* array)
{
    TSN_DEALLOCATE(array->Data);
    // The element size survives, so the array can be pushed to again.
    tsnScratchInit(array, array->ElementSize);
}

void* tsnScratchPush(tsnScratchArray* array)
{
    // Growth moves the elements, so pointers from earlier pushes become invalid. If it fails, null
    // is returned and the old contents remain.
    if (array->Count == array->Capacity) {
        uint64_t capacity = array->Capacity ? array->Capacity * 2 : 32;
        auto* data = static_cast<uint8_t*>(
            TSN_ALLOCATE(8, capacity * array->ElementSize, TesselAllocationTemporary));
        if (!data)
            return nullptr;
        if (array->Count)
            std::memcpy(data, array->Data, size_t(array->Count * array->ElementSize));
        TSN_DEALLOCATE(array->Data);
        array->Data = data;
        array->Capacity = capacity;
    }
    // The new element is not cleared; the caller has to fill it.
    return array->Data + (array->Count++) * array->ElementSize;
}
