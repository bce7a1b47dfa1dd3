#pragma once
// Typed pool of records (TSL_POOL): chunks of records that never move, a free list whose back is
// taken and released (the record released last is taken first), and counts of the records made,
// in use and at most in use. Growing by n makes one chunk of n + ((n x record size) mod 4096) /
// record size records, so chunks fill whole pages where a record fits. Plain records are
// value-initialised when taken; others keep what their owner's reset left. Every record carries
// an in-use mark: a record released twice, or one the pool never made, is refused and logged.
// Main thread only.
#include "core/dbg.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

template <typename T> class TSL_POOL {
public:
    // firstRequest: records made at once by the constructor (0: none until the first take).
    TSL_POOL(uint32_t firstRequest, uint32_t growBy, bool plainRecords)
        : m_growBy(growBy), m_plainRecords(plainRecords)
    {
        if (firstRequest)
            grow(firstRequest);
    }
    virtual ~TSL_POOL() { drain(); }
    TSL_POOL(const TSL_POOL&) = delete;
    TSL_POOL& operator=(const TSL_POOL&) = delete;

    // Adds one chunk of at least n records (see chunkRecords); nothing when it cannot be had.
    void grow(uint32_t n)
    {
        if (n == 0)
            return;
        const uint32_t count = chunkRecords(n);
        Chunk chunk;
        chunk.records.reset(new (std::nothrow) T[count]());
        chunk.inUse.reset(new (std::nothrow) bool[count]());
        if (!chunk.records || !chunk.inUse)
            return;
        chunk.count = count;
        // Room for every record made, so releasing never allocates (a frame's take and release
        // pairs would otherwise make and free storage at the list's end).
        m_freeList.reserve(size_t(m_created) + count);
        for (uint32_t i = 0; i < count; ++i)
            m_freeList.push_back(&chunk.records[i]);
        m_created += int32_t(count);
        m_chunks.push_back(std::move(chunk));
    }
    // The record released last, or the last of a new chunk; null when none can be had.
    T* take()
    {
        if (m_freeList.empty())
            grow(m_growBy);
        if (m_freeList.empty())
            return nullptr;
        T* record = m_freeList.back();
        m_freeList.pop_back();
        if (m_plainRecords)
            *record = T{};
        *mark(record) = true;
        if (++m_inUse > m_maxInUse)
            m_maxInUse = m_inUse;
        return record;
    }
    // Null, and anything after a drain, is ignored; a record not in use is refused (false).
    bool release(T* record)
    {
        if (!record || m_chunks.empty())
            return false;
        bool* used = mark(record);
        if (!used || !*used) {
            dbgMessage(DBG_FPS, 2, "TSL_POOL: record %p released %s; refused", static_cast<void*>(record),
                       used ? "twice" : "into a pool that did not make it");
            return false;
        }
        *used = false;
        m_freeList.push_back(record);
        --m_inUse;
        return true;
    }
    // Forgets the free records and frees every chunk (records' destructors run); made and in-use
    // counts keep their values. The next take grows by growBy.
    void drain()
    {
        m_freeList.clear();
        m_chunks.clear();
    }
    // Whether the record is one of this pool's and taken now.
    bool isTaken(const T* record) const
    {
        const bool* used = const_cast<TSL_POOL*>(this)->mark(const_cast<T*>(record));
        return used && *used;
    }

    uint32_t inUse() const { return m_inUse; }
    uint32_t maxInUse() const { return m_maxInUse; }
    int32_t created() const { return m_created; }
    uint32_t growBy() const { return m_growBy; }
    bool plainRecords() const { return m_plainRecords; }
    size_t chunkCount() const { return m_chunks.size(); }
    size_t freeCount() const { return m_freeList.size(); }

    // Records in one chunk grown by n.
    static uint32_t chunkRecords(uint32_t n)
    {
        const uint64_t size = sizeof(T);
        return n + uint32_t((uint64_t(n) * size % 4096) / size);
    }

private:
    struct Chunk {
        std::unique_ptr<T[]> records;
        std::unique_ptr<bool[]> inUse;
        uint32_t count = 0;
    };
    // The in-use mark of a record of this pool, or null.
    bool* mark(T* record)
    {
        const auto at = reinterpret_cast<uintptr_t>(record);
        for (Chunk& c : m_chunks) {
            const auto first = reinterpret_cast<uintptr_t>(c.records.get());
            if (at >= first && at < first + uintptr_t(c.count) * sizeof(T) && (at - first) % sizeof(T) == 0)
                return &c.inUse[(at - first) / sizeof(T)];
        }
        return nullptr;
    }

    uint32_t m_maxInUse = 0;
    uint32_t m_inUse = 0;
    int32_t m_created = 0;
    uint32_t m_growBy;
    bool m_plainRecords;
    std::vector<T*> m_freeList;
    std::vector<Chunk> m_chunks;
};
