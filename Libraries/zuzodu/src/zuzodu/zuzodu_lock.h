#pragma once
// A reader/writer lock for tables that many threads read and one thread seldom changes (the
// user table: every voice packet and talk state looks a user up). Readers take one of several
// shards, each on its own cache line, chosen once per thread, so readers on different cores
// don't pass one counter's line between them; a writer takes every shard.
#include <atomic>
#include <shared_mutex>

namespace zuzodu {

class ReadMostlyLock {
public:
    void lock()
    {
        for (Shard& s : shards_)
            s.lock.lock();
    }
    bool try_lock()
    {
        for (int i = 0; i < kShards; ++i) {
            if (!shards_[i].lock.try_lock()) {
                while (i-- > 0)
                    shards_[i].lock.unlock();
                return false;
            }
        }
        return true;
    }
    void unlock()
    {
        for (int i = kShards - 1; i >= 0; --i)
            shards_[i].lock.unlock();
    }
    void lock_shared() { shards_[shard()].lock.lock_shared(); }
    bool try_lock_shared() { return shards_[shard()].lock.try_lock_shared(); }
    void unlock_shared() { shards_[shard()].lock.unlock_shared(); }

private:
    static constexpr int kShards = 16;
    struct alignas(64) Shard {
        std::shared_mutex lock;
    };
    // A thread keeps its shard, so its unlock finds the shard it locked.
    static int shard()
    {
        static std::atomic<unsigned> next{0};
        thread_local const int mine = int(next.fetch_add(1, std::memory_order_relaxed) % kShards);
        return mine;
    }
    Shard shards_[kShards];
};

} // namespace zuzodu
