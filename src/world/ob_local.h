#pragma once
// Shared inside the object modules: record allocation, ownership bits, walk helpers.
#include "world/ob.h"
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

// std::fmin and std::fmax without a library call where the answer is plain: distinct ordered
// values, or equal ones with the same bits. Zeros of either sign and NaN still go to the library,
// which decides those as it always has.
inline float obMinOf(float a, float b)
{
    if (a < b)
        return a;
    if (b < a)
        return b;
    if (a == b && std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b))
        return a;
    return std::fmin(a, b);
}
inline float obMaxOf(float a, float b)
{
    if (a > b)
        return a;
    if (b > a)
        return b;
    if (a == b && std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b))
        return a;
    return std::fmax(a, b);
}

// Box of vertex positions, grown vertex by vertex in order (the order decides between zeros of
// either sign).
struct ObBox {
    float min[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    float max[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    bool any = false;

    // Whether adding the point would change nothing: inside, or on a side with the very same
    // bits (the common case once the box has grown).
    bool holds(const float p[3]) const
    {
        bool inside = true;
        for (int k = 0; k < 3; ++k)
            inside &= (p[k] > min[k] || std::bit_cast<uint32_t>(p[k]) == std::bit_cast<uint32_t>(min[k])) &
                      (p[k] < max[k] || std::bit_cast<uint32_t>(p[k]) == std::bit_cast<uint32_t>(max[k]));
        return inside;
    }
    void add(const OB_VERTEX* v, int n)
    {
        for (int i = 0; i < n; ++i) {
            const float* p = v[i].pos;
            if (holds(p))
                continue;
            for (int k = 0; k < 3; ++k) {
                min[k] = obMinOf(min[k], v[i].pos[k]);
                max[k] = obMaxOf(max[k], v[i].pos[k]);
            }
        }
        any |= n > 0;
    }
};

// OBJECT::owned_: arrays the record frees (a copy made by instancing shares the model's).
enum : uint32_t {
    OB_OWN_COMMENT = 0x1,
    OB_OWN_BASE = 0x2,
    OB_OWN_WRITABLE = 0x4,
    OB_OWN_INDICES = 0x8,
    OB_OWN_FACES = 0x10,
    OB_OWN_OWNVERTS = 0x20,
    OB_OWN_MESH = 0x40,
    OB_MODEL_NODE = 0x8000,  // node of a pool model: instances share its arrays
    OB_REGISTERED = 0x10000, // in the registry
    OB_LIVE = 0x20000,       // allocated and not deleted
};

// OBJECT::list_
enum : uint8_t { OB_LIST_NONE = 0, OB_LIST_WORLD = 1, OB_LIST_POOL = 2 };

// A zeroed record from the record slabs (not linked, not registered); null when memory runs out.
OBJECT* obAllocRecord();
// Frees what the record owns and hands its memory back after a whole frame.
void obRetireRecord(OBJECT* object);
// Called by obpoolRunReleases once per frame: records retired a frame ago become reusable.
void obAgeRetiredRecords();
// Frees every record and slab (object manager shutdown).
void obFreeAllRecords();
// Live registered records (with unregisteredToo every live record), slab order then others.
void obCollectRegistered(std::vector<OBJECT*>& out, bool unregisteredToo = false);

// Appends to the end of the given list (object must be in none).
void obListAppend(OBJECT* object, uint8_t list);

// A fresh mark for one walk; a record carrying the walk's mark was seen before (a cycle).
uint32_t obNewWalkMark();

// Visits the node, its chain and its subtree (children with their siblings, chains), never the
// node's own siblings. false when a cycle ended the walk.
template <typename F> bool obWalkTreeMarked(OBJECT* node, uint32_t mark, F& f)
{
    for (OBJECT* c = node; c; c = c->chain) {
        if (c->walkMark_ == mark)
            return false;
        c->walkMark_ = mark;
        f(c);
    }
    for (OBJECT* k = node->child; k; k = k->sibling) {
        if (k->walkMark_ == mark)
            return false;
        if (!obWalkTreeMarked(k, mark, f))
            return false;
    }
    return true;
}
template <typename F> bool obWalkTree(OBJECT* node, F&& f)
{
    if (!node)
        return true;
    return obWalkTreeMarked(node, obNewWalkMark(), f);
}

// Children before their parent, the start's siblings included, no chains. f returns false to
// stop. Returns false when stopped or a cycle was met.
template <typename F> bool obWalkPostMarked(OBJECT* node, uint32_t mark, F& f)
{
    for (OBJECT* k = node; k;) {
        if (k->walkMark_ == mark)
            return false;
        k->walkMark_ = mark;
        if (k->child && !obWalkPostMarked(k->child, mark, f))
            return false;
        OBJECT* next = k->sibling;
        if (!f(k))
            return false;
        k = next;
    }
    return true;
}
template <typename F> bool obWalkPost(OBJECT* node, F&& f)
{
    if (!node)
        return true;
    return obWalkPostMarked(node, obNewWalkMark(), f);
}
