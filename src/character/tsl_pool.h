#pragma once
// Typed pool of records: a free list taken from its back, the blocks it allocated, the count of
// records in use and its highest value. When the free list is empty it allocates one block of
// n + ((n x record size) mod 4096) / record size records (n the growth count), so blocks fill
// whole pages where a record fits. Records are constructed with their block and destroyed with
// it; a zero-filling pool resets a record to its value-initialised state on take. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

template <typename T> class TSL_POOL {
public:
    using Notify = void (*)(T* record, bool taken);

    TSL_POOL(int startCount, int growth, bool zeroFill, Notify notify = nullptr)
        : m_start(startCount), m_growth(growth), m_zeroFill(zeroFill), m_notify(notify)
    {
    }
    TSL_POOL(const TSL_POOL&) = delete;
    TSL_POOL& operator=(const TSL_POOL&) = delete;

    // The record released last, or a new one; null when no block can be had.
    T* take()
    {
        if (m_free.empty() && !grow(m_blocks.empty() ? m_start : m_growth))
            return nullptr;
        T* record = m_free.back();
        m_free.pop_back();
        if (m_zeroFill)
            *record = T{};
        if (++m_inUse > m_highest)
            m_highest = m_inUse;
        if (m_notify)
            m_notify(record, true);
        return record;
    }
    // Appends to the free list; nothing for null or before the pool allocated a block.
    void release(T* record)
    {
        if (!record || m_blocks.empty())
            return;
        if (m_notify)
            m_notify(record, false);
        m_free.push_back(record);
        --m_inUse;
    }
    // Drops every record and frees the blocks; the next take fills the pool again.
    void empty()
    {
        m_free.clear();
        m_blocks.clear();
        m_inUse = 0;
    }
    int inUse() const { return m_inUse; }
    int highest() const { return m_highest; }
    int blockCount() const { return int(m_blocks.size()); }
    size_t freeCount() const { return m_free.size(); }

    // Records in one block grown by n.
    static int blockRecords(int n)
    {
        size_t size = sizeof(T);
        return n + int((size_t(n) * size % 4096) / size);
    }

private:
    bool grow(int n)
    {
        if (n <= 0)
            return false;
        int count = blockRecords(n);
        std::unique_ptr<T[]> block(new (std::nothrow) T[size_t(count)]());
        if (!block)
            return false;
        m_free.reserve(m_free.size() + size_t(count));
        // Reversed, so records are handed out in block order.
        for (int i = count - 1; i >= 0; --i)
            m_free.push_back(&block[size_t(i)]);
        m_blocks.push_back(std::move(block));
        return true;
    }

    int m_start;
    int m_growth;
    bool m_zeroFill;
    Notify m_notify;
    std::vector<T*> m_free;
    std::vector<std::unique_ptr<T[]>> m_blocks;
    int m_inUse = 0;
    int m_highest = 0;
};
