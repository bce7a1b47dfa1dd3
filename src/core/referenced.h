#pragma once
// Intrusive reference count shared by the rendering-side objects (textures, images, frame
// buffers, shaders, materials, vertex buffers, shadow map, filters, terrain scenario).
//
// A new object has count 0 and no holder; its creator takes the first reference. The holder whose
// drop brings the count to 0 or below deletes the object at once through its virtual destructor.
// Destroying an object whose count is still above 0 logs a warning and goes on. The count is a
// plain integer: take and drop only on the main thread.
#include <cstdint>
#include <utility>

class Referenced {
public:
    Referenced() = default;
    // A copy is a new object: nobody holds it yet.
    Referenced(const Referenced&) : m_refCount(0), m_spare(nullptr) {}
    Referenced& operator=(const Referenced&) { return *this; }
    virtual ~Referenced();

    void ref() { ++m_refCount; }
    // Deletes this object when the count reaches 0 or below.
    void unref()
    {
        if (--m_refCount <= 0)
            delete this;
    }
    // Lowers the count without deleting, to hand a factory's object over with count 0.
    void unrefNoDelete() { --m_refCount; }
    int32_t referenceCount() const { return m_refCount; }

private:
    int32_t m_refCount = 0;
    void* m_spare = nullptr; // kept for layout; nothing reads it
};

// Null-tolerant take, drop and hand-over.
inline void refTake(Referenced* object)
{
    if (object)
        object->ref();
}
inline void refDrop(Referenced* object)
{
    if (object)
        object->unref();
}
inline void refUnrefNoDelete(Referenced* object)
{
    if (object)
        object->unrefNoDelete();
}

// The process-wide deferred-delete handler slot: nothing installs one, so it stays null.
using RefDeleteHandler = void (*)(Referenced*);
RefDeleteHandler refGetDeleteHandler();

// Holding pointer: takes a reference to what it stores (before dropping the old object), copies
// take another, clearing or destruction drops.
template <typename T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* object) : m_object(object) { refTake(m_object); }
    RefPtr(const RefPtr& other) : RefPtr(other.m_object) {}
    RefPtr(RefPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~RefPtr() { refDrop(m_object); }

    RefPtr& operator=(T* object)
    {
        T* old = m_object;
        m_object = object;
        refTake(m_object);
        refDrop(old);
        return *this;
    }
    RefPtr& operator=(const RefPtr& other) { return *this = other.m_object; }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_object, std::exchange(other.m_object, nullptr));
            refDrop(old);
        }
        return *this;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Lets go of the object without dropping its reference; the caller now holds it.
    T* release() { return std::exchange(m_object, nullptr); }

private:
    T* m_object = nullptr;
};
