/*
 * Creates, files, copies and deletes the OBJECT records of the world. A record is taken from a
 * slab's free list, marked live, registered and linked into the world or pool list. Deletion runs
 * those steps backwards, then parks the record in the dying and dead queues before its slot is
 * handed out again. The registry, lists, slabs and walk-mark counter share one Records instance,
 * while each record's owned_ bits say which arrays it must free. Records that lie outside the
 * slabs can be registered too and are tracked in a set by address. obmainInit has to run before
 * objects are used, and obmainKill invalidates every slab pointer.
 */
#include "world/ob.h"
#include "world/ob_local.h"
#include "world/light.h"
#include "world/obdshad.h"
#include "world/obpool.h"
#include "core/dbg.h"
#include "core/referenced.h"
#include "phys/phys.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "fx/fxmgr.h"
#include "sound/sndslot.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_set>

namespace {

// Records come from slabs so that a stale pointer can be checked against the registry without
// reading freed memory, and so that instancing a model costs no allocation per node.
constexpr int kSlabRecords = 256;

// An empty list has both ends null and a count of 0. Append, insert and unlink each have to keep
// all three in step.
struct ListHead {
    OBJECT* head;
    OBJECT* tail;
    int count;
};

// A slab record is in one of four states: live, dying, dead or free. The free list borrows
// listNext, which is available because a record leaves its object list before it is retired.
struct Records {
    std::vector<OBJECT*> slabs; // sorted by address
    OBJECT* free = nullptr;     // linked through listNext
    std::vector<OBJECT*> dying; // retired this frame
    std::vector<OBJECT*> dead;  // retired a frame ago: reusable at the next age step
    std::unordered_set<const OBJECT*> foreign; // registered records not from the slabs
    // Indexed directly by a record's list_ value, so list_ must name the list that really holds
    // the record.
    ListHead lists[3] = {};
    // The weapons' collision worker walks trees while the main thread does: each walk's mark is
    // its own only if no two threads take the same number.
    std::atomic<uint32_t> walkMark{0};
};

// Never destroyed: records may be looked at by statics torn down after this file's.
Records& rec()
{
    static Records* r = new Records;
    return *r;
}

// Tells whether p is exactly the start of a slab record, without dereferencing p. upper_bound
// finds the first slab above p, so the one before it is the only slab that can contain p. An
// address 5 * sizeof(OBJECT) past the base passes; the same address plus 4 fails the remainder
// test, as does anything at or past record 256.
bool inSlabs(const OBJECT* p)
{
    const auto& slabs = rec().slabs;
    auto it = std::upper_bound(slabs.begin(), slabs.end(), p, std::less<const OBJECT*>());
    if (it == slabs.begin())
        return false;
    const OBJECT* base = *(it - 1);
    auto offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base);
    return offset < sizeof(OBJECT) * kSlabRecords && offset % sizeof(OBJECT) == 0;
}

// Adds one slab and puts all its records on the free list. The vector must stay sorted because
// inSlabs does a binary search in it.
bool growSlabs()
{
    // The trailing parentheses zero the records, so their owned_ lacks OB_LIVE until obAllocRecord
    // hands them out.
    OBJECT* slab = new (std::nothrow) OBJECT[kSlabRecords]();
    if (!slab)
        return false;
    auto& slabs = rec().slabs;
    slabs.insert(std::upper_bound(slabs.begin(), slabs.end(), slab, std::less<const OBJECT*>()), slab);
    // Pushing from the last record to the first leaves slab[0] on top, so records are handed out
    // in rising address order.
    for (int i = kSlabRecords - 1; i >= 0; --i) {
        slab[i].listNext = rec().free;
        rec().free = &slab[i];
    }
    return true;
}

// Null means either nothing to copy or no memory; a caller that must tell them apart has to check
// the source and count first. The bytes are copied raw, so T must be trivially copyable.
template <typename T> T* copyArray(const T* src, size_t n)
{
    if (!src || n == 0)
        return nullptr;
    T* dst = new (std::nothrow) T[n];
    if (dst)
        std::memcpy(dst, src, n * sizeof(T));
    return dst;
}

char* dupText(const char* text)
{
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// Falls back to three indices per triangle when indexCount isn't set: indexCount 0 with 12
// triangles gives 36.
size_t indexLength(const OBJECT* o) { return o->indexCount > 0 ? size_t(o->indexCount) : size_t(o->triangleCount) * 3; }

// Frees the arrays whose ownership bit is set, then nulls every pointer, borrowed ones included. A
// comment shared with a model has no OB_OWN_COMMENT bit and is therefore forgotten but not freed.
// OB_LIVE and OB_REGISTERED are left for the caller to clear.
void freeOwned(OBJECT* o)
{
    const uint32_t own = o->owned_;
    if (own & OB_OWN_COMMENT)
        std::free(const_cast<char*>(o->comment));
    if (own & OB_OWN_BASE)
        delete[] o->baseVertices;
    if (own & OB_OWN_WRITABLE)
        delete[] o->vertices;
    if (own & OB_OWN_INDICES)
        delete[] o->indices;
    if (own & OB_OWN_FACES) {
        delete[] o->faceNormals;
        delete[] o->faceNormalsXf;
        delete[] o->faceRecords;
        delete[] o->faceRecordsXf;
    }
    if (own & OB_OWN_OWNVERTS)
        delete[] o->ownVertices;
    if (own & OB_OWN_MESH)
        delete o->mesh;
    // The DOF record and the material reference have no ownership bit: a record that has them
    // always owns them.
    delete o->dof;
    refDrop(o->material);
    o->comment = nullptr;
    o->baseVertices = o->vertices = o->ownVertices = nullptr;
    o->indices = nullptr;
    o->faceNormals = o->faceNormalsXf = o->faceRecords = o->faceRecordsXf = nullptr;
    o->mesh = nullptr;
    o->dof = nullptr;
    o->material = nullptr;
    o->owned_ &= ~(OB_OWN_COMMENT | OB_OWN_BASE | OB_OWN_WRITABLE | OB_OWN_INDICES | OB_OWN_FACES |
                   OB_OWN_OWNVERTS | OB_OWN_MESH);
}

} // namespace

// ---------------------------------------------------------------- records

OBJECT* obAllocRecord()
{
    Records& r = rec();
    if (!r.free && !growSlabs())
        return nullptr;
    OBJECT* o = r.free;
    r.free = o->listNext;
    // A reused record still holds its former contents, including the free-list link, so that link
    // must be read before this clears it.
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    o->owned_ = OB_LIVE;
    return o;
}

// Gives up what the record owns at once but holds its slot back. A record outside the slabs is
// only dropped from the registry, since its memory isn't managed here.
void obRetireRecord(OBJECT* o)
{
    freeOwned(o);
    if (!inSlabs(o)) {
        rec().foreign.erase(o);
        o->owned_ &= ~(OB_LIVE | OB_REGISTERED);
        return;
    }
    o->owned_ &= ~(OB_LIVE | OB_REGISTERED);
    rec().dying.push_back(o);
}

// Moves retired records one stage on. A record retired before step 1 sits in dying, step 1 moves
// it to dead, and step 2 puts it on the free list.
void obAgeRetiredRecords()
{
    Records& r = rec();
    for (OBJECT* o : r.dead) {
        o->listNext = r.free;
        r.free = o;
    }
    // After the swap dying holds the records just put on the free list; clearing it keeps them
    // from being freed twice and retains the vector's capacity.
    r.dead.swap(r.dying);
    r.dying.clear();
}

void obFreeAllRecords()
{
    Records& r = rec();
    // Retired records gave up their arrays in obRetireRecord, so just the live ones are released
    // before the slabs go.
    for (OBJECT* slab : r.slabs)
        for (int i = 0; i < kSlabRecords; ++i)
            if (slab[i].owned_ & OB_LIVE)
                freeOwned(&slab[i]);
    for (OBJECT* slab : r.slabs)
        delete[] slab;
    r.slabs.clear();
    r.slabs.shrink_to_fit();
    r.free = nullptr;
    r.dying.clear();
    r.dead.clear();
    r.foreign.clear();
    for (ListHead& l : r.lists)
        l = {};
}

void obCollectRegistered(std::vector<OBJECT*>& out, bool unregisteredToo)
{
    Records& r = rec();
    // A record must have every bit in this mask. Dropping OB_REGISTERED from it lets in records
    // that are live but not registered; the records outside the slabs are added either way.
    const uint32_t want = unregisteredToo ? OB_LIVE : (OB_LIVE | OB_REGISTERED);
    for (OBJECT* slab : r.slabs)
        for (int i = 0; i < kSlabRecords; ++i)
            if ((slab[i].owned_ & want) == want)
                out.push_back(&slab[i]);
    for (const OBJECT* o : r.foreign)
        out.push_back(const_cast<OBJECT*>(o));
}

// Zero is skipped because a fresh record's walkMark_ is 0 and would look visited already. When the
// counter wraps, 0xFFFFFFFF + 1 gives 0, the loop runs again and returns 1. Relaxed order is
// enough, as the numbers must merely differ.
uint32_t obNewWalkMark()
{
    std::atomic<uint32_t>& m = rec().walkMark;
    uint32_t mark;
    do
        mark = m.fetch_add(1, std::memory_order_relaxed) + 1;
    while (mark == 0);
    return mark;
}

void obRegisterObject(OBJECT* o)
{
    if (!o)
        return;
    if (inSlabs(o)) {
        // A retired record stays retired: registering through a stale pointer must not bring it
        // back.
        if (o->owned_ & OB_LIVE)
            o->owned_ |= OB_REGISTERED;
        return;
    }
    o->owned_ |= OB_REGISTERED;
    rec().foreign.insert(o);
}

void obUnregisterObject(OBJECT* o)
{
    if (!o)
        return;
    if (inSlabs(o)) {
        o->owned_ &= ~OB_REGISTERED;
        return;
    }
    // A pointer outside the slabs is dereferenced only once the set has confirmed it, because its
    // memory may be gone.
    if (rec().foreign.erase(o))
        o->owned_ &= ~OB_REGISTERED;
}

// Can be asked about a stale pointer. Slab memory stays readable until obFreeAllRecords, and any
// other pointer is looked up by address alone.
bool obIsRegistered(const OBJECT* o)
{
    if (!o)
        return false;
    if (inSlabs(o))
        return (o->owned_ & (OB_LIVE | OB_REGISTERED)) == (OB_LIVE | OB_REGISTERED);
    return rec().foreign.count(o) != 0;
}

// ---------------------------------------------------------------- lists

void obListAppend(OBJECT* o, uint8_t list)
{
    // The record must not be in a list already, since its old links are overwritten here without
    // being mended.
    ListHead& l = rec().lists[list];
    o->listPrev = l.tail;
    o->listNext = nullptr;
    if (l.tail)
        l.tail->listNext = o;
    else
        l.head = o;
    l.tail = o;
    ++l.count;
    o->list_ = list;
}

// Goes by list_ rather than by the flags, so OBJECT2_POOL may change while a record is filed.
// Clearing list_ makes a second call do nothing.
void obUnlink(OBJECT* o)
{
    if (!o || o->list_ == OB_LIST_NONE || o->list_ > OB_LIST_POOL)
        return;
    ListHead& l = rec().lists[o->list_];
    if (o->listPrev)
        o->listPrev->listNext = o->listNext;
    else
        l.head = o->listNext;
    if (o->listNext)
        o->listNext->listPrev = o->listPrev;
    else
        l.tail = o->listPrev;
    --l.count;
    o->listPrev = o->listNext = nullptr;
    o->list_ = OB_LIST_NONE;
}

void obListInsertAfter(OBJECT* after, OBJECT* node)
{
    if (!node || node == after)
        return;
    // Unlinking comes before after->listNext is read; otherwise moving the record that already
    // follows `after` would link it to itself.
    obUnlink(node);
    if (after && after->list_ != OB_LIST_NONE) {
        ListHead& l = rec().lists[after->list_];
        node->listPrev = after;
        node->listNext = after->listNext;
        if (after->listNext)
            after->listNext->listPrev = node;
        else
            l.tail = node;
        after->listNext = node;
        node->list_ = after->list_;
        ++l.count;
        return;
    }
    // An `after` that is in no list gives no position, so the node goes to the end of the world
    // list.
    if (after) {
        obListAppend(node, OB_LIST_WORLD);
        return;
    }
    ListHead& l = rec().lists[OB_LIST_WORLD];
    node->listPrev = nullptr;
    node->listNext = l.head;
    if (l.head)
        l.head->listPrev = node;
    else
        l.tail = node;
    l.head = node;
    node->list_ = OB_LIST_WORLD;
    ++l.count;
}

void obLinkObject(OBJECT* o)
{
    if (!o)
        return;
    obUnlink(o);
    obListAppend(o, (o->flags2 & OBJECT2_POOL) ? OB_LIST_POOL : OB_LIST_WORLD);
}

void obRelinkObject(OBJECT* o) { obLinkObject(o); }

void obUnlinkTree(OBJECT* o)
{
    // Only the list links change here; the child, sibling and chain links the walk follows stay
    // intact.
    obWalkTree(o, [](OBJECT* n) { obUnlink(n); });
}

OBJECT* obWorldList() { return rec().lists[OB_LIST_WORLD].head; }
int obWorldCount() { return rec().lists[OB_LIST_WORLD].count; }
OBJECT* obPoolList() { return rec().lists[OB_LIST_POOL].head; }
int obPoolCount() { return rec().lists[OB_LIST_POOL].count; }

int obAttachChain(OBJECT* head, OBJECT* member)
{
    if (!head || !member || head == member)
        return 0;
    // A member already in a chain, or heading one, would close a loop or drop its own members.
    if ((member->flags & OBJECT_ATTACHED) || member->chain)
        return 0;
    // The newest member comes first: attaching A and then B gives head, B, A.
    member->flags |= OBJECT_ATTACHED;
    member->chain = head->chain;
    head->chain = member;
    float centre[3], box[2][3], radii[2];
    // When no member has vertices the head keeps the bounds it had.
    if (obComputeChainBounds(head, centre, box, radii)) {
        std::memcpy(head->boundsCentre, centre, sizeof centre);
        std::memcpy(head->boxMin, box[0], sizeof box[0]);
        std::memcpy(head->boxMax, box[1], sizeof box[1]);
    }
    return 1;
}

// ---------------------------------------------------------------- life cycle

OBJECT* obNewWorldObject()
{
    OBJECT* o = obAllocRecord();
    if (!o)
        return nullptr;
    o->materialIndex = -1;
    o->textureIndex = -1;
    o->owned_ |= OB_REGISTERED;
    obListAppend(o, OB_LIST_WORLD);
    return o;
}

// Both limits come from the 16-bit count fields. The index count is wider: 65535 triangles need
// 196605 indices.
OBJECT* obCreateMeshObject(const char* name, int vertexCount, int triangleCount)
{
    if (vertexCount < 0 || vertexCount > 0xFFFF || triangleCount < 0 || triangleCount > 0xFFFF)
        return nullptr;
    OBJECT* o = obNewWorldObject();
    if (!o)
        return nullptr;
    obSetName(o, name);
    o->vertexCount = uint16_t(vertexCount);
    o->triangleCount = uint16_t(triangleCount);
    o->indexCount = triangleCount * 3;
    if (vertexCount) {
        o->baseVertices = new (std::nothrow) OB_VERTEX[vertexCount]();
        o->owned_ |= OB_OWN_BASE;
    }
    if (triangleCount) {
        o->indices = new (std::nothrow) uint16_t[size_t(triangleCount) * 3]();
        o->owned_ |= OB_OWN_INDICES;
    }
    // The ownership bits are set even when an allocation failed, which is harmless because
    // deleting null does nothing. Deleting the object then frees whichever array did succeed and
    // takes the record out of the world list.
    if ((vertexCount && !o->baseVertices) || (triangleCount && !o->indices)) {
        obDeleteObject(o);
        return nullptr;
    }
    return o;
}

// The capacities become the record's actual counts, not room to grow into.
int obCreateMesh(OBJECT** out, const char* name, int vertexCapacity, int triangleCapacity)
{
    if (!out)
        return 0;
    *out = obCreateMeshObject(name, vertexCapacity, triangleCapacity);
    return *out ? 1 : 0;
}

// The copy starts after the links, which stay the copy's own.
static_assert(offsetof(OBJECT, sibling) < offsetof(OBJECT, flags) && offsetof(OBJECT, flags) < offsetof(OBJECT, dof) &&
              offsetof(OBJECT, dof) < offsetof(OBJECT, name));

// Copies the plain fields in one block, then replaces the owned pointers one by one. The links
// before `flags` and the bookkeeping from owned_ on stay the new record's own.
OBJECT* obDuplicateObject(const OBJECT* src)
{
    if (!src)
        return nullptr;
    OBJECT* o = obAllocRecord();
    if (!o)
        return nullptr;
    constexpr size_t from = offsetof(OBJECT, flags), to = offsetof(OBJECT, owned_);
    std::memcpy(reinterpret_cast<char*>(o) + from, reinterpret_cast<const char*>(src) + from, to - from);
    o->flags |= OBJECT_DUPLICATE;
    o->flags2 &= ~(OBJECT2_SHAREDVERTS | OBJECT2_MESHRECORD);
    // Pointers the copy doesn't own are dropped or copied, never shared.
    o->mesh = nullptr;
    o->collider = o->transformCollider = nullptr;
    o->tree = nullptr;
    o->comment = nullptr;
    // The block copy left the source's pointers here. They must be cleared before anything can
    // fail, or clean-up and later edits would reach the source's arrays.
    o->baseVertices = o->vertices = o->ownVertices = nullptr;
    o->indices = nullptr;
    o->faceNormals = o->faceNormalsXf = o->faceRecords = o->faceRecordsXf = nullptr;
    o->dof = nullptr;
    o->material = nullptr;

    bool ok = true;
    if (src->comment) {
        o->comment = dupText(src->comment);
        o->owned_ |= OB_OWN_COMMENT;
        ok &= o->comment != nullptr;
    }
    // Copies one array and records its ownership. An absent or empty source leaves the field null
    // without counting as a failure; a failed copy clears ok, and the remaining copies still run.
    auto take = [&](auto*& field, auto* from, size_t n, uint32_t bit) {
        if (!from || !n)
            return;
        field = copyArray(from, n);
        o->owned_ |= bit;
        ok &= field != nullptr;
    };
    take(o->baseVertices, src->baseVertices, src->vertexCount, OB_OWN_BASE);
    take(o->vertices, src->vertices, src->vertexCount, OB_OWN_WRITABLE);
    // A negative count would become a huge size_t, so it is raised to 0 first.
    take(o->ownVertices, src->ownVertices, size_t(std::max(src->ownVertexCount, 0)), OB_OWN_OWNVERTS);
    take(o->indices, src->indices, indexLength(src), OB_OWN_INDICES);
    // Normals take 3 floats per triangle and edge records 9, so 10 triangles copy 30 and 90
    // floats. The four arrays share one ownership bit and are freed together.
    const size_t t = src->triangleCount;
    take(o->faceNormals, src->faceNormals, t * 3, OB_OWN_FACES);
    take(o->faceNormalsXf, src->faceNormalsXf, t * 3, OB_OWN_FACES);
    take(o->faceRecords, src->faceRecords, t * 9, OB_OWN_FACES);
    take(o->faceRecordsXf, src->faceRecordsXf, t * 9, OB_OWN_FACES);
    if (src->dof) {
        // The node is copied by value, so its params pointer still refers to the same DOF_PARAMS
        // as the source's.
        o->dof = new (std::nothrow) DOF_NODE(*src->dof);
        if (o->dof)
            o->dof->flags |= DOF_COPY;
        ok &= o->dof != nullptr;
    }
    if (src->material) {
        o->material = src->material;
        // freeOwned drops one reference per record, so the copy needs one of its own.
        refTake(o->material);
    }
    o->owned_ |= OB_REGISTERED;
    if (!ok) {
        freeOwned(o);
        obRetireRecord(o);
        return nullptr;
    }
    // A source that is in no list gives a copy that is in no list either, though it is registered.
    if (src->list_ != OB_LIST_NONE)
        obListInsertAfter(const_cast<OBJECT*>(src), o);
    return o;
}

// The release callback runs first, while the record is still whole, linked and registered. Leaving
// the scene, sound, effects and physics follows, and the arrays are freed last.
void obDeleteObject(OBJECT* o)
{
    if (!o)
        return;
    if (inSlabs(o) && !(o->owned_ & OB_LIVE))
        return; // deleted already
    if (o->releaseCallback)
        o->releaseCallback(o);
    if (o->flags2 & OBJECT2_FLAGGED)
        scnReleaseFlaggedObject(o);
    // Sounds and effects are looked for only under this flag, so whatever attaches them to an
    // object must have it set.
    if (o->flags2 & OBJECT2_ATTACHMENTS) {
        sndSlotRemoveObject(o);
        fxRemoveObjectEffects(o); // decals, scorch marks and effect instances go with it
    }
    physDestroyObjectCollider(o);
    obUnregisterObject(o);
    obUnlink(o);
    if (OBJECT* p = o->parent) {
        // Leave the parent's child list; a looping sibling list is cut where it loops.
        uint32_t mark = obNewWalkMark();
        // Holding the address of the link, not the node, lets the first child and later siblings
        // be removed in the same way.
        OBJECT** link = &p->child;
        while (*link && (*link)->walkMark_ != mark) {
            if (*link == o) {
                *link = o->sibling;
                break;
            }
            (*link)->walkMark_ = mark;
            link = &(*link)->sibling;
        }
    }
    // A fresh mark is needed so that marks left by the sibling walk above can't end this one
    // early.
    uint32_t mark = obNewWalkMark();
    for (OBJECT* c = o->child; c && c->walkMark_ != mark; c = c->sibling) {
        c->walkMark_ = mark;
        // A child that has since been given another parent keeps it.
        if (c->parent == o)
            c->parent = nullptr;
    }
    obRetireRecord(o);
}

// The nodes are gathered before any is deleted, because obDeleteObject rewrites child links and
// walk marks. A slab node that a release callback has already deleted is skipped by the live check
// there.
void obDeleteTree(OBJECT* o)
{
    std::vector<OBJECT*> nodes;
    obWalkTree(o, [&](OBJECT* n) { nodes.push_back(n); });
    for (OBJECT* n : nodes)
        obDeleteObject(n);
}

int obSetName(OBJECT* o, const char* name)
{
    if (!o)
        return 0;
    // A null name is stored as an empty one.
    std::snprintf(o->name, sizeof o->name, "%s", name ? name : "");
    return 1;
}

int obSetComment(OBJECT* o, const char* comment)
{
    if (!o)
        return 0;
    // The new text is copied before the old is freed, so the argument may point into the current
    // comment, and a failed allocation leaves that comment in place.
    char* copy = comment ? dupText(comment) : nullptr;
    if (comment && !copy)
        return 0;
    if (o->owned_ & OB_OWN_COMMENT)
        std::free(const_cast<char*>(o->comment));
    o->comment = copy;
    o->owned_ = copy ? (o->owned_ | OB_OWN_COMMENT) : (o->owned_ & ~OB_OWN_COMMENT);
    return 1;
}

// ---------------------------------------------------------------- object manager

int obUpdateObjects()
{
    // Kept from frame to frame so the frames don't allocate; a callback that runs the update
    // again gets a list of its own.
    static std::vector<OBJECT*> kept;
    static bool busy = false;
    std::vector<OBJECT*> own;
    // The due objects are listed before any callback runs, since callbacks may create, delete or
    // relink objects. Objects created during the pass wait for the next update.
    std::vector<OBJECT*>& due = busy ? own : kept;
    const bool outer = !busy;
    busy = true;
    due.clear();
    for (OBJECT* o = obWorldList(); o; o = o->listNext)
        if (o->frameCallback)
            due.push_back(o);
    for (OBJECT* o : due)
        if (obIsRegistered(o) && o->frameCallback && !o->frameCallback(o))
            obpoolQueueRelease(o);
    // A nested call leaves the flag set, because the outer loop is still going through the kept
    // list.
    if (outer)
        busy = false;
    return scnUpdateDropShadows();
}

void obRenderStatsBeginFrame() {}
void obRenderStatsEndFrame() {}
void obUpdateMarkedObjects() {}
void obFreeNamedTables() {}

bool obmainInit()
{
    lightClearTable();
    scnInit();
    obdshadInit();
    dbgMessage(DBG_OLD, 2, "[obmainInit]");
    return true;
}

void obmainKill()
{
    // Objects go before the models they were made from, and before the scene that lists them.
    obpoolDropQueue();
    std::vector<OBJECT*> all;
    // Taking a separate list matters, as each deletion may erase from the registry. Passing true
    // includes live records that were never registered or have been unregistered.
    obCollectRegistered(all, true);
    for (OBJECT* o : all)
        obDeleteObject(o);
    obpoolKill();
    obFreeAllRecords();
    lightClearTable();
    scnKill();
    dbgMessage(DBG_OLD, 2, "[obmainKill]");
}

// ---------------------------------------------------------------- render statistics

namespace {
ObRenderStats* g_stats;
}

// The record starts with all counters at 0 and is kept until obFreeRenderStats.
ObRenderStats* obGetRenderStats()
{
    if (!g_stats)
        g_stats = new ObRenderStats{};
    return g_stats;
}

void obCountRenderCall(ObRenderStats* stats, int counter)
{
    if (stats && counter >= 0 && counter < OB_RC_COUNT)
        ++stats->counters[counter];
}

// Pointers handed out earlier by obGetRenderStats are invalid after this. Clearing the pointer
// lets the next request start from zeroed counters.
void obFreeRenderStats()
{
    delete g_stats;
    g_stats = nullptr;
}
