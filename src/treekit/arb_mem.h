#pragma once
// The tree kit's memory: every object, array and buffer of the kit goes through
// arbAllocAligned and arbFree, which count the bytes held and use the application's allocator
// when one is installed. Main thread only.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The application's allocator. Alloc answers null on failure; Free takes what Alloc gave.
// It is installed before the kit allocates and not changed while kit memory is held.
class CArboraAllocator {
public:
    virtual ~CArboraAllocator() = default;
    virtual void* Alloc(size_t size, size_t alignment) = 0;
    virtual void Free(void* block) = 0;
};

// size bytes aligned to 16; throws std::bad_alloc when no memory is given (or the size is
// impossible). Adds size to the allocated-bytes counter.
void* arbAllocAligned(size_t size);
// Releases a block of arbAllocAligned; null is ignored.
void arbFree(void* block);
// A copy of text in kit memory (release with arbFree); null for a null or empty text.
char* arbCopyString(const char* text);

// Builds a T in block, handing the block to release when the constructor throws.
template <class T, class... Args>
T* arbConstructIn(void* block, void (*release)(void*), Args&&... args)
{
    try {
        // Default-initialised without arguments: large records are not zeroed
        // first; every member has its own initialiser.
        if constexpr (sizeof...(Args) == 0)
            return new (block) T;
        else
            return new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        release(block);
        throw;
    }
}

// Objects in kit memory.
template <class T, class... Args>
T* arbNew(Args&&... args)
{
    return arbConstructIn<T>(arbAllocAligned(sizeof(T)), arbFree, std::forward<Args>(args)...);
}

// Destroys an object of arbNew (or, with arbFreeReusable, of arbNewReusable); null is ignored.
template <class T>
void arbDelete(T* object, void (*release)(void*) = arbFree)
{
    if (object) {
        object->~T();
        release(object);
    }
}

// Records made and dropped by the dozen with every tree (branch levels). With no application
// allocator installed, a released block is kept by the kit, up to a cap, for the next request of
// its size: handed to the heap it would go back to the system and be faulted in again by the
// next load. Kept blocks do not count as allocated; they return to the heap when an allocator
// is installed and at exit.
void* arbAllocReusable(size_t size);
void arbFreeReusable(void* block);

template <class T>
T* arbNewReusable()
{
    return arbConstructIn<T>(arbAllocReusable(sizeof(T)), arbFreeReusable);
}

// Counted arrays: an 8-byte element count in front of the first element. Only plain values.
void* arbAllocCounted(int64_t count, size_t elementSize);
void arbFreeCounted(void* elements);
int64_t arbCountOf(const void* elements);

template <class T>
T* arbNewArray(int64_t count)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    T* elements = static_cast<T*>(arbAllocCounted(count, sizeof(T)));
    for (int64_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

// Releases a counted array (for instance the buffer of CArboraRT::SaveTree); null is ignored.
template <class T>
void arbFreeArray(T* elements)
{
    arbFreeCounted(const_cast<void*>(static_cast<const void*>(elements)));
}

// Container storage from this size on is kept like the records above: growing streams double
// through the same sizes with every tree, and the heap would give each back to the system.
constexpr size_t kArbReusableArray = 4096;

// Standard containers over the kit's hooks.
template <class T>
struct ArbAllocator {
    using value_type = T;
    ArbAllocator() noexcept = default;
    template <class U>
    ArbAllocator(const ArbAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        return static_cast<T*>(bytes < kArbReusableArray ? arbAllocAligned(bytes) : arbAllocReusable(bytes));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n * sizeof(T) < kArbReusableArray)
            arbFree(p);
        else
            arbFreeReusable(p);
    }
    template <class U>
    bool operator==(const ArbAllocator<U>&) const noexcept
    {
        return true;
    }
};

using ArbString = std::basic_string<char, std::char_traits<char>, ArbAllocator<char>>;
template <class T>
using ArbVector = std::vector<T, ArbAllocator<T>>;

// The elements of a list, or null for an empty one.
template <class T>
const T* arbOrNull(const ArbVector<T>& values)
{
    return values.empty() ? nullptr : values.data();
}
