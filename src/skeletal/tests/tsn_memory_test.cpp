// Memory services: callbacks, the default pair, aggregate plans, fixed units, arenas, bytes,
// and the platform primitives under the default pair.
#include "skeletal/tsn.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Packed fields are copied before gtest takes references to them.
template <typename T>
T val(T v)
{
    return v;
}

// The game's callbacks as its model layer installs them: block start stored 8 bytes before.
int gGameFrees = 0;
void* gameAllocate(const char*, int32_t, uint64_t alignment, uint64_t size, tsnAllocationIntent)
{
    if (size == 0)
        return nullptr;
    // The extra bytes cover the worst move of the result, 8 for the stored pointer plus alignment
    // - 1 for rounding. calloc also makes the memory zero.
    auto* block = static_cast<uint8_t*>(std::calloc(1, size + alignment + 1032));
    // Adding 8 before rounding up keeps room for the stored pointer. A block at 0x1000 with
    // alignment 16 gives 0x1017, rounded down to 0x1010, and the slot is 0x1008. The alignment
    // must not be 0, since it is the divisor.
    uintptr_t result = (reinterpret_cast<uintptr_t>(block) + 8 + alignment - 1) / alignment * alignment;
    // memcpy is used because the slot may be aligned to only 4 bytes when the caller asks for 4.
    std::memcpy(reinterpret_cast<void*>(result - 8), &block, 8);
    return reinterpret_cast<void*>(result);
}
void gameFree(const char*, int32_t, void* address)
{
    if (!address)
        return;
    // Counted after the null check, so the tests see only releases of real blocks.
    ++gGameFrees;
    void* block;
    std::memcpy(&block, static_cast<uint8_t*>(address) - 8, 8);
    std::free(block);
}

// Puts the default pair back when a test ends, also when a failed ASSERT returns early. Without it
// later tests would allocate through callbacks of this one, and their live block counts would be
// wrong.
struct RestoreAllocator {
    ~RestoreAllocator() { tsnSetAllocator(tsnDefaultAllocate, tsnDefaultDeallocate); }
};

uint8_t gOdd[64];
void* misaligned(const char*, int32_t, uint64_t, uint64_t, tsnAllocationIntent)
{
    // Picks an address that is never a multiple of 16, wherever the linker puts gOdd: the second
    // byte, or the third if the second happens to be aligned. The memory is static, which is why
    // it is paired with ignoreFree.
    return gOdd + 1 + ((reinterpret_cast<uintptr_t>(gOdd) + 1) % 16 == 0 ? 1 : 0);
}
void* failing(const char*, int32_t, uint64_t, uint64_t, tsnAllocationIntent)
{
    return nullptr;
}
void ignoreFree(const char*, int32_t, void*) {}

TEST(TsnMemory, MisalignedResultIsLoggedOnceAndReturned)
{
    RestoreAllocator restore;
    LogRecorder log;
    tsnSetAllocator(misaligned, ignoreFree);
    void* p = tsnAllocate("t", 1, 16, 8, TesselAllocationUnknown);
    // The callback gives the same address on each call, so calling it again yields the expected
    // value. The bad pointer is passed on to the caller and not replaced by null.
    EXPECT_EQ(p, misaligned(nullptr, 0, 0, 0, TesselAllocationUnknown));
    ASSERT_EQ(log.Messages.size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the text holds an address that changes
    // from run to run.
    EXPECT_EQ(log.Messages[0].Text.rfind("ALIGNMENT ERROR: Expected memory aligned to 16 bytes, got pointer ", 0), 0u);
    EXPECT_EQ(log.Messages[0].Origin, int32_t(tsnLogMessageOrigin::Memory));
    log.clear();
    tsnSetAllocator(failing, ignoreFree);
    // A null result counts as a failed allocation, not as a misaligned one, so it comes back
    // without an alignment message.
    EXPECT_EQ(tsnAllocate("t", 1, 4, 8, TesselAllocationUnknown), nullptr);
    EXPECT_TRUE(log.Messages.empty());
}

TEST(TsnMemory, DefaultPairAlignsTracksAndRefusesForeignBlocks)
{
    LogRecorder log;
    // Only differences from this count are checked, because blocks held elsewhere in the process
    // may still be live.
    int64_t live = tsnDefaultLiveBlockCount();
    for (uint64_t alignment : {1ull, 4ull, 16ull, 64ull, 4096ull}) {
        void* p = tsnDefaultAllocate("t", 2, alignment, 100, TesselAllocationTemporary);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        TrackedBlockHeader header;
        // The header fills the 64 bytes directly before the returned address, whatever the
        // alignment. It is copied out because with alignment 1 the address need not suit a direct
        // access.
        std::memcpy(&header, static_cast<uint8_t*>(p) - 64, 64);
        EXPECT_EQ(val(header.Magic), 0xCA5ECA5Eu);
        EXPECT_EQ(val(header.RequestedSize), 100u);
        // The total is the size plus the 64-byte header plus alignment - 1 bytes of slack: 164 for
        // alignment 1 and 4259 for alignment 4096.
        EXPECT_EQ(val(header.TotalSize), 100 + alignment + 63);
        std::memset(p, 0xAB, 100);
        EXPECT_EQ(tsnDefaultLiveBlockCount(), live + 1);
        tsnDefaultDeallocate("t", 3, p);
    }
    EXPECT_TRUE(log.Messages.empty());
    // Null is ignored without a message, so the two messages counted below come from the foreign
    // address and the second free.
    tsnDefaultDeallocate("t", 4, nullptr);
    int local = 0;
    tsnDefaultDeallocate("caller", 5, &local);  // never read in front of a foreign block
    void* p = tsnDefaultAllocate("t", 6, 4, 8, TesselAllocationUnknown);
    tsnDefaultDeallocate("t", 7, p);
    tsnDefaultDeallocate("again", 8, p);  // freed once only
    ASSERT_EQ(log.Messages.size(), 2u);
    EXPECT_EQ(log.Messages[0].Text.rfind("caller:5 Attempted to free 0x", 0), 0u);
    EXPECT_NE(log.Messages[0].Text.find("which was not allocated by this allocator."), std::string::npos);
    EXPECT_EQ(log.Messages[1].Text.rfind("again:8 Attempted to free", 0), 0u);
    EXPECT_EQ(tsnDefaultLiveBlockCount(), live);
}

TEST(TsnMemory, HeapFailureIsReported)
{
    LogRecorder log;
    // The size is 2^64 - 9. Adding the alignment 4 and the 63 further bytes would wrap round to
    // 58, a request the heap could easily meet, so the call has to end in null and a message.
    EXPECT_EQ(tsnDefaultAllocate("big", 9, 4, ~uint64_t(0) - 8, TesselAllocationUnknown), nullptr);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_NE(log.Messages[0].Text.find("requested by big:9)."), std::string::npos);
}

// The game installs its callbacks after the kit's first allocation; the earlier block still goes
// back to the default pair.
TEST(TsnMemory, BlocksOfTheDefaultPairOutliveTheGamesCallbacks)
{
    RestoreAllocator restore;
    LogRecorder log;
    int64_t live = tsnDefaultLiveBlockCount();
    // Taken before the callbacks are switched, so this block carries the default pair's header.
    void* early = tsnAllocate("kit", 1, 16, 250 * 80, TesselAllocationInstance);
    ASSERT_NE(early, nullptr);
    tsnSetAllocator(gameAllocate, gameFree);
    void* late = tsnAllocate("kit", 2, 4, 64, TesselAllocationFileData);
    ASSERT_NE(late, nullptr);
    // The counter is global and is not reset between tests, so it is cleared just before the
    // releases that are counted.
    gGameFrees = 0;
    // The release has to go by who made the block, not by which callbacks are installed now.
    // gameFree would take the 8 bytes before the address, here part of the default header, as a
    // pointer and free that.
    tsnDeallocate("kit", 3, early);
    EXPECT_EQ(gGameFrees, 0);
    EXPECT_EQ(tsnDefaultLiveBlockCount(), live);
    tsnDeallocate("kit", 4, late);
    EXPECT_EQ(gGameFrees, 1);
    tsnDeallocate("kit", 5, nullptr);
    EXPECT_TRUE(log.Messages.empty());
}

TEST(TsnMemory, FourThreadsLoseNoBlock)
{
    int64_t live = tsnDefaultLiveBlockCount();
    // One slot per thread, all made before the threads start. Each thread writes only its own slot
    // and the outer vector never grows, so the test needs no lock of its own.
    std::vector<std::vector<void*>> kept(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &kept] {
            std::vector<void*> mine;
            for (int i = 0; i < 2000; ++i) {
                mine.push_back(tsnDefaultAllocate("thread", t, 16, uint64_t(8 + i % 64), TesselAllocationUnknown));
                // At every third step the block from the step before is freed, so allocations and
                // releases of the four threads overlap. With 2000 steps a thread frees 666 blocks
                // and keeps 1334, which leaves 5336 in total.
                if (i % 3 == 2) {
                    tsnDefaultDeallocate("thread", t, mine[mine.size() - 2]);
                    mine.erase(mine.end() - 2);
                }
            }
            kept[size_t(t)] = mine;
        });
    // The lists may be read only after all threads have been joined.
    for (auto& th : threads)
        th.join();
    // A set drops duplicates, so its size matches the count only if no two of the kept blocks
    // share an allocation number.
    std::set<uint64_t> numbers;
    size_t count = 0;
    for (auto& list : kept)
        for (void* p : list) {
            TrackedBlockHeader h;
            std::memcpy(&h, static_cast<uint8_t*>(p) - 64, 64);
            numbers.insert(val(h.AllocationNumber));
            ++count;
        }
    EXPECT_EQ(numbers.size(), count);  // one number per block
    EXPECT_EQ(tsnDefaultLiveBlockCount(), live + int64_t(count));
    // Blocks are released here by a thread other than the one that allocated them, and the count
    // must still return to its start.
    for (auto& list : kept)
        for (void* p : list)
            tsnDefaultDeallocate("main", 0, p);
    EXPECT_EQ(tsnDefaultLiveBlockCount(), live);
}

// ---------------------------------------------------------------------------------------------
// Aggregate plans

struct Head20 {
    int32_t Count;
    void* Items;
    void* More;
} __attribute__((packed));
// With natural padding Items would sit at offset 8 and the size would be 24. Packed, Items is at 4
// and More at 12, and the offsets passed to the plan rely on that.
static_assert(sizeof(Head20) == 20);

TEST(TsnAggregate, HeadThenAlignedArray)
{
    tsnAggrAlloc plan;
    Head20* head = nullptr;
    tsnAggrAllocBegin(&plan, "t", 1);
    // Until the plan is ended, head holds the planned offset and not an address, so it must not be
    // dereferenced.
    EXPECT_EQ(tsnAggrAllocPush(&plan, &head, sizeof(Head20)), 0u);
    tsnAggrAllocSetAlignment(&plan, 16);
    // The head ends at 20, and the next multiple of 16 is 32. The count and the pointer are named
    // by their offsets within the head, since the head has no memory yet.
    EXPECT_EQ(tsnAggrAllocPushCountedArray(&plan, head, offsetof(Head20, Count), offsetof(Head20, Items), 3, 64), 32u);
    // Asking for the size uses up a plan, so the query runs on a copy and the original can still
    // be ended. The size is 32 + 3 * 64 = 224.
    tsnAggrAlloc copy = plan;
    EXPECT_EQ(tsnAggrAllocSize(&copy, "t", 2), 224u);
    auto* block = static_cast<uint8_t*>(tsnAggrAllocEnd(&plan, "t", 3, TesselAllocationInstance));
    ASSERT_NE(block, nullptr);
    // Ending the plan turns the stored offsets into addresses: head becomes the block itself, and
    // Items the block plus 32.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(head), block);
    EXPECT_EQ(val(head->Count), 3);
    EXPECT_EQ(val(head->Items), block + 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    tsnDeallocate("t", 4, block);
}

TEST(TsnAggregate, OffsetsAndSizes)
{
    struct Entry {
        uint8_t Bytes[108];
    };
    tsnAggrAlloc plan;
    void* head = nullptr;
    tsnAggrAllocBegin(&plan, "t", 1);
    EXPECT_EQ(tsnAggrAllocPush(&plan, &head, 32), 0u);
    EXPECT_EQ(tsnAggrAllocPushMember(&plan, head, 8, 2 * sizeof(Entry)), 32u);
    // The head takes 32 bytes and the two entries 2 * 108 = 216, together 248.
    EXPECT_EQ(tsnAggrAllocSize(&plan, "t", 2), 248u);
    EXPECT_EQ(plan.PieceCount, 0);  // the size query consumes the plan

    // A world pose of 10 bones: 20-byte head, then two 16-aligned matrix arrays.
    struct WorldPoseHead {
        int32_t BoneCount;
        void* World;
        void* Composite;
    } __attribute__((packed));
    WorldPoseHead* pose = nullptr;
    tsnAggrAllocBegin(&plan, "t", 3);
    tsnAggrAllocPush(&plan, &pose, sizeof(WorldPoseHead));
    tsnAggrAllocSetAlignment(&plan, 16);
    // The first array starts at 20 rounded up to 32. Its 640 bytes end at 672, already a multiple
    // of 16, so the second follows without a gap and ends at 1312.
    EXPECT_EQ(tsnAggrAllocPushMember(&plan, pose, offsetof(WorldPoseHead, World), 10 * 64), 32u);
    EXPECT_EQ(tsnAggrAllocPushMember(&plan, pose, offsetof(WorldPoseHead, Composite), 10 * 64), 672u);
    EXPECT_EQ(tsnAggrAllocSize(&plan, "t", 4), 1312u);
}

TEST(TsnAggregate, CountedArrayOfZeroLeavesNullAndZero)
{
    tsnAggrAlloc plan;
    Head20* head = nullptr;
    tsnAggrAllocBegin(&plan, "t", 1);
    tsnAggrAllocPush(&plan, &head, sizeof(Head20));
    tsnAggrAllocPushCountedArray(&plan, head, offsetof(Head20, Count), offsetof(Head20, Items), 0, 64);
    tsnAggrAllocZeroFill(&plan);
    uint8_t buffer[64];
    // Filled with a nonzero pattern, so zeros found afterwards must have been written when the
    // plan was ended.
    std::memset(buffer, 0xEE, sizeof buffer);
    void* block = tsnAggrAllocEndInPlace(&plan, "t", 2, buffer);
    EXPECT_EQ(block, buffer);
    EXPECT_EQ(val(head->Count), 0);
    // An empty array gets null, not the address where its elements would have started.
    EXPECT_EQ(val(head->Items), nullptr);
    EXPECT_EQ(val(head->More), nullptr);  // zero fill
}

TEST(TsnAggregate, BufferOneByteShortGivesNullAndKeepsOffsets)
{
    alignas(16) uint8_t buffer[256];
    for (uint64_t shortBy : {1u, 0u}) {
        tsnAggrAlloc plan;
        Head20* head = nullptr;
        tsnAggrAllocBegin(&plan, "t", 1);
        tsnAggrAllocPush(&plan, &head, sizeof(Head20));
        tsnAggrAllocSetAlignment(&plan, 16);
        tsnAggrAllocPushCountedArray(&plan, head, offsetof(Head20, Count), offsetof(Head20, Items), 3, 64);
        // Start one byte in: the block begins 15 bytes later.
        void* block = tsnAggrAllocEndInBuffer(&plan, "t", 2, 15 + 224 - shortBy, buffer + 1);
        // Rounding buffer + 1 up to 16 costs 15 bytes, and the block needs 224, so 239 bytes are
        // just enough and 238 are refused.
        if (shortBy) {
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(head), 0u);  // still the planned offset
        } else {
            EXPECT_EQ(block, buffer + 16);
            // The block starts at buffer + 16 and the array 32 bytes into it, hence 48.
            EXPECT_EQ(val(head->Items), buffer + 48);
        }
    }
    tsnAggrAlloc plan;
    tsnAggrAllocBegin(&plan, "t", 3);
    void* head = nullptr;
    tsnAggrAllocPush(&plan, &head, 8);
    // The address lies 3 below the top of the address space, so rounding it up would wrap round to
    // 0. The capacity is the largest possible, so it cannot be what causes the refusal.
    EXPECT_EQ(tsnAggrAllocEndInBuffer(&plan, "t", 4, ~uint64_t(0), reinterpret_cast<void*>(~uintptr_t(0) - 2)),
              nullptr);  // the alignment would wrap
}

TEST(TsnAggregate, BadAlignmentKeepsTheOldOne)
{
    LogRecorder log;
    tsnAggrAlloc plan;
    tsnAggrAllocBegin(&plan, "t", 1);
    tsnAggrAllocSetAlignment(&plan, 8);
    tsnAggrAllocSetAlignment(&plan, 0);
    // This is a power of two, so it is turned down for its size and not for its form. Each of the
    // two refusals logs once and leaves 8 in place.
    tsnAggrAllocSetAlignment(&plan, uint64_t(1) << 63);
    EXPECT_EQ(plan.Alignment, 8u);
    EXPECT_EQ(log.Messages.size(), 2u);
}

TEST(TsnAggregate, SixtyFifthPieceAndOverflowGiveNull)
{
    LogRecorder log;
    tsnAggrAlloc plan;
    void* head = nullptr;
    tsnAggrAllocBegin(&plan, "t", 1);
    tsnAggrAllocPush(&plan, &head, 8);
    // The head is the first piece, and 63 members bring the plan to its limit of 64.
    for (int i = 1; i < 64; ++i)
        tsnAggrAllocPushMember(&plan, head, 0, 4);
    EXPECT_TRUE(log.Messages.empty());
    tsnAggrAllocPushMember(&plan, head, 0, 4);  // the 65th
    EXPECT_EQ(plan.PieceCount, 64);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(log.Messages[0].Text, "Parameter check failed. (Verbose logging disabled)");
    // The failed push spoils the whole plan. It cannot be ended with the 64 pieces that did fit,
    // so one check at the end is enough for the caller.
    EXPECT_EQ(tsnAggrAllocEnd(&plan, "t", 2, TesselAllocationUnknown), nullptr);
    EXPECT_EQ(head, nullptr);

    tsnAggrAllocBegin(&plan, "t", 3);
    tsnAggrAllocPush(&plan, &head, 8);
    // The count times the element size does not fit in 64 bits. The push itself is not checked;
    // the failure shows when the plan is ended.
    tsnAggrAllocPushCountedArray(&plan, head, 0, 4, INT32_MAX, ~uint64_t(0) / 4);
    EXPECT_EQ(tsnAggrAllocEnd(&plan, "t", 4, TesselAllocationUnknown), nullptr);
    tsnAggrAllocBegin(&plan, "t", 5);
    tsnAggrAllocPush(&plan, &head, ~uint64_t(0) - 2);
    // The size query has no pointer to return, so it reports failure as 0.
    EXPECT_EQ(tsnAggrAllocSize(&plan, "t", 6), 0u);
}

// ---------------------------------------------------------------------------------------------
// Fixed-size units and arenas

TEST(TsnFixedAllocator, BlocksOf64ReuseAndRelease)
{
    int64_t live = tsnDefaultLiveBlockCount();
    FixedAllocator pool{};
    // Smaller than a pointer on purpose, to show that the size is raised on first use.
    pool.UnitSize = 4;
    std::vector<void*> units;
    for (int i = 0; i < 65; ++i)
        units.push_back(tsnFixedAllocate(&pool));
    EXPECT_EQ(pool.UnitSize, 8);  // raised to hold the free-list link
    EXPECT_EQ(pool.UnitsPerBlock, 64);
    EXPECT_EQ(tsnDefaultLiveBlockCount(), live + 2);  // the 65th came from a second block
    EXPECT_EQ(static_cast<uint8_t*>(units[1]) - static_cast<uint8_t*>(units[0]), 8);
    tsnFixedDeallocate(&pool, units[10]);
    // A released unit is the next one handed out.
    EXPECT_EQ(tsnFixedAllocate(&pool), units[10]);
    // This is the only unit of the second block, so releasing it gives the whole block back and
    // units[64] no longer points at live memory.
    tsnFixedDeallocate(&pool, units[64]);
    EXPECT_EQ(tsnDefaultLiveBlockCount(), live + 1);  // the second block lost its last unit
    // All 64 units of the first block are in use again, so this request needs a new block.
    EXPECT_NE(tsnFixedAllocate(&pool), nullptr);
    EXPECT_EQ(tsnDefaultLiveBlockCount(), live + 2);
    tsnFixedDeallocate(&pool, nullptr);
    LogRecorder log;
    int foreign = 0;
    // The address lies in none of the pool's blocks. It is reported and not linked into the free
    // list.
    tsnFixedDeallocate(&pool, &foreign);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(log.Messages[0].Origin, int32_t(tsnLogMessageOrigin::FixedAllocator));
    FixedAllocator bad{};
    // A unit size of 0 cannot be served, so the result is null.
    EXPECT_EQ(tsnFixedAllocate(&bad), nullptr);
    for (void*& u : units)
        if (u != units[64])
            tsnFixedDeallocate(&pool, u);
    // The unit handed out again after the second block went is released last.
}

TEST(TsnArena, PushesAndFreesAtOnce)
{
    LogRecorder log;
    int64_t live = tsnDefaultLiveBlockCount();
    ArenaAllocator* arena = tsnNewMemoryArena();
    ASSERT_NE(arena, nullptr);
    // An empty push is allowed and silent, while a negative size is logged; both give null and
    // take no memory.
    EXPECT_EQ(tsnArenaPush(arena, 0), nullptr);
    EXPECT_TRUE(log.Messages.empty());
    EXPECT_EQ(tsnArenaPush(arena, -1), nullptr);
    EXPECT_EQ(log.Messages.size(), 1u);
    for (int i = 1; i <= 5; ++i) {
        auto* p = static_cast<uint8_t*>(tsnArenaPush(arena, i * 10));
        ASSERT_NE(p, nullptr);
        std::memset(p, i, size_t(i * 10));
    }
    // Six blocks: the arena itself and one for each of the five pushes. Freeing the arena must
    // release them together.
    EXPECT_EQ(tsnDefaultLiveBlockCount(), live + 6);
    tsnFreeMemoryArena(arena);
    tsnFreeMemoryArena(nullptr);
    EXPECT_EQ(tsnDefaultLiveBlockCount(), live);
}

TEST(TsnBytes, Operations)
{
    uint8_t b[] = {1, 2, 3, 4, 5, 6, 7};
    // Only whole pairs within the first 5 bytes are swapped, so the fifth byte stays, as do the
    // two beyond the count.
    tsnReverse16Block(5, b);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 7), (std::vector<uint8_t>{2, 1, 4, 3, 5, 6, 7}));
    uint8_t w[] = {1, 2, 3, 4, 5, 6, 7};
    tsnReverse32Block(7, w);
    EXPECT_EQ(std::vector<uint8_t>(w, w + 7), (std::vector<uint8_t>{4, 3, 2, 1, 5, 6, 7}));
    // Three bytes hold no whole word, so nothing changes.
    tsnReverse32Block(3, w);
    EXPECT_EQ(w[0], 4);
    EXPECT_EQ(tsnReverse32(0x11223344u), 0x44332211u);
    char s[] = "abcdef";
    // The arguments are size, source, destination. A plain forward copy would read bytes it had
    // already overwritten and give "ababab"; the next call overlaps the other way.
    tsnCopyOverlapping(4, s, s + 2);
    EXPECT_STREQ(s, "ababcd");
    tsnCopyOverlapping(4, s + 2, s);
    EXPECT_STREQ(s, "abcdcd");
    EXPECT_TRUE(tsnBytesEqual(2, "ab", "ac") == false);
    EXPECT_TRUE(tsnBytesEqual(1, "ab", "ac"));
    void* ptrs[2] = {s, s};
    tsnZeroPointers(2, ptrs);
    EXPECT_EQ(ptrs[1], nullptr);
    LogRecorder log;
    tsnZeroPointers(2, nullptr);
    EXPECT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(tsnAlignUp(13, 4), 16u);
    EXPECT_EQ(tsnAlignUp(16, 16), 16u);
    // Rounding up would pass 2^64, so the result stops at the largest value and does not wrap to a
    // small one.
    EXPECT_EQ(tsnAlignUp(~uint64_t(0) - 1, 4), ~uint64_t(0));
}

// ---------------------------------------------------------------------------------------------
// Platform primitives

TEST(TsnPlatform, CompareExchangeReportsTheWord)
{
    std::atomic<int32_t> word{1};
    int32_t expected = 0;
    EXPECT_FALSE(tsnAtomicCompareExchange32(&word, &expected, 1));
    // A failed exchange writes the value it found into expected, which is why the next call
    // succeeds without setting it again.
    EXPECT_EQ(expected, 1);
    EXPECT_TRUE(tsnAtomicCompareExchange32(&word, &expected, 2));
    EXPECT_EQ(word.load(), 2);
    tsnAtomicStore32(&word, 0);
    EXPECT_EQ(word.load(), 0);
    void* p = tsnPlatformAllocate(16);
    ASSERT_NE(p, nullptr);
    tsnPlatformFree(p);
    tsnPlatformFree(nullptr);
    EXPECT_EQ(tsnPlatformAllocate(0), nullptr);
}

TEST(TsnPlatform, SpinLockKeepsACounterExact)
{
    std::atomic<int32_t> lock{0};
    int64_t counter = 0;  // guarded by the lock only
    constexpr int kThreads = 8, kRounds = 100000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                int32_t expected = 0;
                while (!tsnAtomicCompareExchange32(&lock, &expected, 1)) {
                    tsnYieldThread();
                    // The failed exchange has put 1 into expected. Left there, the next try would
                    // compare 1 with 1 and succeed while another thread holds the lock.
                    expected = 0;
                }
                // A plain increment, so two threads inside the lock at once could lose an update
                // and the total would fall short of 800000.
                ++counter;
                tsnAtomicStore32(&lock, 0);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(counter, int64_t(kThreads) * kRounds);
}

} // namespace
