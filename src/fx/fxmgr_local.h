#pragma once
// What the effects manager's sub-managers share: the 32-byte lit vertex, colour packing, the
// start-up failure switch of the tests and the two intrusive lists every table keeps.
#include "fx/fxmgr.h"
#include "fx/fxutil.h"

#include <cstdint>

namespace fxm {

// Position, a reserved float, colour (red byte first), opaque black, u, v.
using Vertex = FxGridVertex;
static_assert(sizeof(Vertex) == 32);

inline uint32_t packColour(const float c[4])
{
    auto b = [](float v) {
        const float s = v * 255.0f;
        return uint32_t(s <= 0 ? 0 : s >= 255 ? 255 : int(s));
    };
    return b(c[3]) << 24 | b(c[2]) << 16 | b(c[1]) << 8 | b(c[0]);
}
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// One indexed draw of lit 32-byte vertices (position, colour, uv) on either GL path.
void drawTriangles(const Vertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);

// The start-up step the tests make fail (fxMgrFailForTest); true when step n must fail.
bool failStep(int step);

// The light colour every sub-manager reads until the manager hands its own.
const float* defaultLightColour();

// Intrusive doubly linked list with two sentinels: push at the head, the tail's prev is the
// oldest. T has next and prev.
template <typename T> struct List {
    T head{}, tail{};
    void reset()
    {
        head.next = &tail;
        head.prev = nullptr;
        tail.prev = &head;
        tail.next = nullptr;
    }
    bool empty() const { return head.next == &tail; }
    T* first() { return empty() ? nullptr : head.next; }
    T* last() { return empty() ? nullptr : tail.prev; }
    static void unlink(T* r)
    {
        if (r->prev)
            r->prev->next = r->next;
        if (r->next)
            r->next->prev = r->prev;
        r->next = r->prev = nullptr;
    }
    void pushFront(T* r)
    {
        r->next = head.next;
        r->prev = &head;
        head.next->prev = r;
        head.next = r;
    }
    void pushBack(T* r)
    {
        r->prev = tail.prev;
        r->next = &tail;
        tail.prev->next = r;
        tail.prev = r;
    }
    template <typename F> void forEach(F f)
    {
        for (T* r = head.next; r && r != &tail;) {
            T* n = r->next;
            f(r);
            r = n;
        }
    }
};

// Zeroes a record except its slot number.
template <typename T> void clearKeepSlot(T* r)
{
    const int32_t slot = r->slot;
    *r = T{};
    r->slot = slot;
}

} // namespace fxm
