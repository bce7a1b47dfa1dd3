#pragma once
// Reference counts of the toolkit's shared objects (filters, script elements, periodicals).
//
// A new object starts at 0. ref() adds one; unref() subtracts one and deletes the object when
// the count falls to 0 or below, so an object that nobody ever referenced can be dropped with
// one unref(). Main thread only: counts are not atomic.
#include <cstdint>
#include <utility>

namespace Trel {

class Referenced {
public:
    Referenced() = default;
    Referenced(const Referenced&) : count_(0) {}
    Referenced& operator=(const Referenced&) { return *this; }
    virtual ~Referenced() = default;

    void ref() const { ++count_; }
    void unref() const
    {
        if (--count_ <= 0)
            delete this;
    }
    int32_t referenceCount() const { return count_; }

private:
    mutable int32_t count_ = 0;
};

// Owning pointer: holds one reference for as long as it points at the object.
template <class T>
class ref_ptr {
public:
    ref_ptr() = default;
    ref_ptr(T* p) : p_(p) // NOLINT: implicit on purpose, as a raw pointer converts
    {
        if (p_)
            p_->ref();
    }
    ref_ptr(const ref_ptr& o) : ref_ptr(o.p_) {}
    ref_ptr(ref_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    ref_ptr(const ref_ptr<U>& o) : ref_ptr(o.get())
    {
    }
    ~ref_ptr()
    {
        if (p_)
            p_->unref();
    }
    ref_ptr& operator=(const ref_ptr& o)
    {
        reset(o.p_);
        return *this;
    }
    ref_ptr& operator=(ref_ptr&& o) noexcept
    {
        if (this != &o) {
            T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
            if (old)
                old->unref();
        }
        return *this;
    }
    ref_ptr& operator=(T* p)
    {
        reset(p);
        return *this;
    }

    // Takes the new reference before dropping the old one, so resetting to the same object
    // never deletes it.
    void reset(T* p = nullptr)
    {
        if (p)
            p->ref();
        T* old = std::exchange(p_, p);
        if (old)
            old->unref();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const T* p) const { return p_ == p; }

private:
    T* p_ = nullptr;
};

} // namespace Trel
