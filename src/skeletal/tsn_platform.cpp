// Platform primitives under the default allocator: heap, spin lock word, yield.
#include "skeletal/tsn.h"

#include <cstdlib>
#include <thread>

void* tsnPlatformAllocate(uint64_t size)
{
    // Zero bytes yields null rather than whatever malloc gives for zero, and sizes beyond
    // PTRDIFF_MAX are refused before the cast to size_t.
    if (size == 0 || size > uint64_t(PTRDIFF_MAX))
        return nullptr;
    return std::malloc(size_t(size));
}

void tsnPlatformFree(void* block)
{
    std::free(block);
}

bool tsnAtomicCompareExchange32(std::atomic<int32_t>* word, int32_t* expected, int32_t desired)
{
    // On failure the value found in word is written back through expected, ready for a retry.
    return word->compare_exchange_strong(*expected, desired, std::memory_order_seq_cst);
}

void tsnAtomicStore32(std::atomic<int32_t>* word, int32_t value)
{
    word->store(value, std::memory_order_release);
}

void tsnYieldThread()
{
    std::this_thread::yield();
}
