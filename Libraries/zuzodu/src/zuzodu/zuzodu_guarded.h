#pragma once
// A value that one thread replaces while others read it: each read is a copy taken under the
// value's own lock, each write a swap under it (the old value is released after the lock, so a
// shared reference dropped there may run its destructor without the lock held). The lock is a
// leaf: nothing else is taken under it.
#include <mutex>
#include <utility>

namespace zuzodu {

template <typename T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T get() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return value_;
    }
    void set(T value)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            std::swap(value_, value);
        }
        // `value` now holds the old value and goes here, outside the lock.
    }
    // The old value, handed to the caller (an engine slot emptied by the stopping thread).
    T take()
    {
        T out{};
        std::lock_guard<std::mutex> hold(lock_);
        std::swap(out, value_);
        return out;
    }
    operator T() const { return get(); }
    Guarded& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

private:
    mutable std::mutex lock_;
    T value_{};
};

} // namespace zuzodu
