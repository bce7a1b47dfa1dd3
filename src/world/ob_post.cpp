// Post-passes the model reader runs over a freshly read tree: shared vertices, merged faces,
// bounds, comment tags and the level-of-detail wrap of tree-model groups.
#include "world/ob.h"
#include "world/ob_local.h"
#include "world/ob_post.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// The weld hints of the running obMergeAndWeldHinted, null outside it.
struct HintSet {
    const OB_VERTEX* table = nullptr;
    size_t tableSize = 0;
    std::unordered_map<const OB_VERTEX*, ObWeldHint> byArray;
};
HintSet* g_hints = nullptr;

// A node's arrays are about to be freed: their hint goes (a later array could take the address).
void forgetHint(const OBJECT* o)
{
    if (g_hints && o->baseVertices)
        g_hints->byArray.erase(o->baseVertices);
}

// A hinted array is about to be read: it is written from the table, and its hint goes.
void fillHinted(const OB_VERTEX* v)
{
    if (!g_hints || !v)
        return;
    const auto it = g_hints->byArray.find(v);
    if (it == g_hints->byArray.end())
        return;
    const ObWeldHint h = it->second;
    g_hints->byArray.erase(it);
    OB_VERTEX* to = const_cast<OB_VERTEX*>(h.vertices);
    for (int i = 0; i < h.count; ++i)
        to[i] = h.ids[i] < g_hints->tableSize ? g_hints->table[h.ids[i]] : OB_VERTEX{};
}

const ObWeldHint* hintOf(const OB_VERTEX* v, int n)
{
    if (!g_hints || !v)
        return nullptr;
    const auto it = g_hints->byArray.find(v);
    return it != g_hints->byArray.end() && it->second.count == n ? &it->second : nullptr;
}

bool isMesh(const OBJECT* o) { return obIsMeshNode(o); }
bool isTriangleMesh(const OBJECT* o) { return obIsTriangleMeshNode(o); }

// Replaces a node's own base vertices and indices; false (nothing changed) when it doesn't own
// them or memory runs out.
bool replaceArrays(OBJECT* o, OB_VERTEX* verts, int vcount, uint16_t* idx, int tcount)
{
    if (o->flags2 & OBJECT2_SHAREDVERTS)
        return false;
    forgetHint(o);
    if (o->owned_ & OB_OWN_BASE)
        delete[] o->baseVertices;
    if (o->owned_ & OB_OWN_INDICES)
        delete[] o->indices;
    if (o->owned_ & OB_OWN_WRITABLE)
        delete[] o->vertices;
    if (o->owned_ & OB_OWN_FACES) {
        delete[] o->faceNormals;
        delete[] o->faceNormalsXf;
        delete[] o->faceRecords;
        delete[] o->faceRecordsXf;
        o->faceNormals = o->faceNormalsXf = o->faceRecords = o->faceRecordsXf = nullptr;
    }
    o->vertices = nullptr;
    o->baseVertices = verts;
    o->indices = idx;
    o->vertexCount = uint16_t(vcount);
    o->triangleCount = uint16_t(tcount);
    o->indexCount = tcount * 3;
    o->owned_ = (o->owned_ & ~(OB_OWN_WRITABLE | OB_OWN_FACES)) | OB_OWN_BASE | (idx ? uint32_t(OB_OWN_INDICES) : 0u);
    return true;
}

// Whether every index of the node's array names one of its vertices (then its triangle list
// is the array as it stands).
bool indicesInRange(const OBJECT* o)
{
    const size_t n = size_t(o->triangleCount) * 3;
    const uint16_t* p = o->indices;
    // Eight at a time (a loop the compiler leaves scalar at this optimisation level otherwise).
    typedef uint16_t Lanes __attribute__((vector_size(16)));
    typedef int16_t Mask __attribute__((vector_size(16)));
    const uint16_t limit = o->vertexCount;
    Mask over = {};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Lanes v;
        std::memcpy(&v, p + i, sizeof v);
        over |= v >= limit;
    }
    for (; i < n; ++i)
        if (p[i] >= limit)
            return false;
    for (int k = 0; k < 8; ++k)
        if (over[k])
            return false;
    return true;
}

// The triangle list of a node: its index array, or its vertices taken three at a time; any
// triangle naming a vertex past the end is dropped.
std::vector<uint16_t> triangles(const OBJECT* o)
{
    std::vector<uint16_t> ok;
    if (o->indices && indicesInRange(o)) {
        ok.assign(o->indices, o->indices + size_t(o->triangleCount) * 3);
        return ok;
    }
    const size_t n = o->indices ? size_t(o->triangleCount) : size_t(o->vertexCount / 3);
    ok.reserve(n * 3);
    for (size_t k = 0; k < n; ++k) {
        uint16_t t[3];
        for (int c = 0; c < 3; ++c)
            t[c] = o->indices ? o->indices[3 * k + size_t(c)] : uint16_t(3 * k + size_t(c));
        if (t[0] < o->vertexCount && t[1] < o->vertexCount && t[2] < o->vertexCount) {
            ok.push_back(t[0]);
            ok.push_back(t[1]);
            ok.push_back(t[2]);
        }
    }
    return ok;
}

// Appends a node's triangle list with its indices raised by offset.
void appendTriangles(std::vector<uint16_t>& to, const OBJECT* o, size_t offset)
{
    const size_t at = to.size();
    if (o->indices && indicesInRange(o)) {
        const size_t n = size_t(o->triangleCount) * 3;
        to.resize(at + n);
        // Eight at a time (left scalar by the compiler at this optimisation level otherwise).
        typedef uint16_t Lanes __attribute__((vector_size(16)));
        const uint16_t* from = o->indices;
        uint16_t* dst = to.data() + at;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            Lanes v;
            std::memcpy(&v, from + i, sizeof v);
            v += uint16_t(offset);
            std::memcpy(dst + i, &v, sizeof v);
        }
        for (; i < n; ++i)
            dst[i] = uint16_t(from[i] + offset);
        return;
    }
    const std::vector<uint16_t> t = triangles(o);
    to.resize(at + t.size());
    for (size_t i = 0; i < t.size(); ++i)
        to[at + i] = uint16_t(t[i] + offset);
}

// The length of a node's triangle list.
size_t triangleIndexCount(const OBJECT* o)
{
    if (o->indices && indicesInRange(o))
        return size_t(o->triangleCount) * 3;
    return triangles(o).size();
}

// The vertex as four 8-byte words and a 4-byte one (loaded one by one: copied as an array
// they went through the stack).
struct VertexWords {
    uint64_t w0, w1, w2, w3;
    uint32_t last;
    explicit VertexWords(const OB_VERTEX& v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        std::memcpy(&w0, p, 8);
        std::memcpy(&w1, p + 8, 8);
        std::memcpy(&w2, p + 16, 8);
        std::memcpy(&w3, p + 24, 8);
        std::memcpy(&last, p + 32, 4);
    }
};

inline bool sameVertex(const OB_VERTEX& a, const OB_VERTEX& b)
{
    const VertexWords x(a), y(b);
    return ((x.w0 ^ y.w0) | (x.w1 ^ y.w1) | (x.w2 ^ y.w2) | (x.w3 ^ y.w3) | uint64_t(x.last ^ y.last)) == 0;
}

// Working storage of one weld pass, kept from node to node.
//
// A node is welded a block of vertices at a time: the block's distinct vertices are found
// through a small table that stays in the nearest cache, and only those go through the table of
// the whole node. First-seen order is kept: a value's first appearance in the node is its first
// appearance in the earliest block holding it, and blocks hand their distinct vertices on in the
// order they first appear.
struct WeldScratch {
    static constexpr int kBlock = 2048;
    static constexpr uint32_t kLocalSlots = 4096;

    // Slots: 16 bits of the hash over an index plus one (0: empty); indices fit in 16 bits (a
    // node has at most 65535 vertices, a block 2048).
    std::vector<uint32_t> slots; // the node's distinct vertices (indices into unique)
    std::vector<OB_VERTEX> unique;
    uint32_t mask = 0;
    std::vector<uint32_t> local;   // the block's (indices into firsts)
    std::vector<uint16_t> firsts;  // block position of each of the block's distinct vertices
    std::vector<uint32_t> firstHash;
    std::vector<uint16_t> firstIndex; // its index in unique
    std::vector<uint16_t> remap;

    static uint32_t hash(const OB_VERTEX& v)
    {
        const VertexWords w(v);
        uint64_t h = w.w0 * 0x9E3779B97F4A7C15ull + w.w1 * 0xC2B2AE3D27D4EB4Full + w.w2 * 0x165667B19E3779F9ull +
                     w.w3 * 0xD6E8FEB86659FD93ull + w.last * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return uint32_t(h >> 32);
    }
    void resize(size_t n)
    {
        slots.assign(n, 0);
        mask = uint32_t(n - 1);
        for (size_t u = 0; u < unique.size(); ++u) {
            const uint32_t h = hash(unique[u]);
            uint32_t i = h & mask;
            while (slots[i])
                i = (i + 1) & mask;
            slots[i] = (h & 0xFFFF0000u) | uint32_t(u + 1);
        }
    }
    // The index of v (hash h) in unique, added at the end when new.
    uint16_t find(const OB_VERTEX& v, uint32_t h)
    {
        const uint32_t tag = h & 0xFFFF0000u;
        uint32_t i = h & mask;
        for (;; i = (i + 1) & mask) {
            const uint32_t slot = slots[i];
            if (!slot)
                break;
            if ((slot & 0xFFFF0000u) == tag && sameVertex(unique[(slot & 0xFFFFu) - 1], v))
                return uint16_t((slot & 0xFFFFu) - 1);
        }
        const uint32_t u = uint32_t(unique.size());
        unique.push_back(v);
        slots[i] = tag | (u + 1);
        // At most half full: grown as distinct vertices come, so a mesh of few keeps a small table.
        if (unique.size() * 2 > slots.size())
            resize(slots.size() * 2);
        return uint16_t(u);
    }
    // The block's own index of v (at block position at; hash h) among block's distinct vertices.
    uint16_t findInBlock(const OB_VERTEX* block, int at, uint32_t h)
    {
        const uint32_t tag = h & 0xFFFF0000u;
        uint32_t i = h & (kLocalSlots - 1);
        for (;; i = (i + 1) & (kLocalSlots - 1)) {
            const uint32_t slot = local[i];
            if (!slot)
                break;
            const uint32_t f = (slot & 0xFFFFu) - 1;
            if ((slot & 0xFFFF0000u) == tag && sameVertex(block[firsts[f]], block[at]))
                return uint16_t(f);
        }
        const uint32_t f = uint32_t(firsts.size());
        firsts.push_back(uint16_t(at));
        firstHash.push_back(h);
        local[i] = tag | (f + 1);
        return uint16_t(f);
    }
    void start(size_t count)
    {
        unique.clear();
        unique.reserve(count);
        remap.resize(count);
        local.resize(kLocalSlots);
        firsts.reserve(kBlock);
        firstHash.reserve(kBlock);
        firstIndex.resize(kBlock);
        size_t n = 64;
        while (n < count * 2 && n < 4096)
            n <<= 1;
        resize(n);
    }
    // remap[i] for the vertices of the segments taken one after the other: their indices in
    // unique. (Blocks may end anywhere: the order found is the same.)
    struct Segment {
        const OB_VERTEX* v;
        int n;
    };
    // By the hints, when every segment has one: a vertex's entry id stands for its bytes.
    std::vector<uint32_t> entryMark, entryIndex;
    uint32_t mark = 0;
    bool weldHinted(const Segment* segments, size_t count)
    {
        const ObWeldHint* h[64];
        std::vector<const ObWeldHint*> more;
        const ObWeldHint** hints = h;
        if (count > 64) {
            more.resize(count);
            hints = more.data();
        }
        int total = 0;
        for (size_t g = 0; g < count; ++g) {
            hints[g] = hintOf(segments[g].v, segments[g].n);
            if (!hints[g])
                return false;
            total += segments[g].n;
        }
        const size_t entries = g_hints->tableSize;
        if (entryMark.size() < entries) {
            entryMark.assign(entries, 0);
            entryIndex.resize(entries);
            mark = 0;
        }
        if (++mark == 0) {
            std::fill(entryMark.begin(), entryMark.end(), 0u);
            mark = 1;
        }
        unique.resize(std::min<size_t>(size_t(total), entries));
        OB_VERTEX* to = unique.data();
        uint32_t found = 0;
        remap.resize(size_t(total));
        uint16_t* out = remap.data();
        const OB_VERTEX* table = g_hints->table;
        for (size_t g = 0; g < count; ++g) {
            const uint32_t* ids = hints[g]->ids;
            for (int i = 0, n = segments[g].n; i < n; ++i) {
                const uint32_t id = ids[i];
                if (id >= entries)
                    return false;
                if (entryMark[id] != mark) {
                    entryMark[id] = mark;
                    entryIndex[id] = found;
                    to[found++] = table[id];
                }
                *out++ = uint16_t(entryIndex[id]);
            }
        }
        unique.resize(found);
        return true;
    }
    void weld(const Segment* segments, size_t count)
    {
        if (g_hints) {
            if (weldHinted(segments, count))
                return;
            for (size_t g = 0; g < count; ++g)
                fillHinted(segments[g].v);
        }
        int total = 0;
        for (size_t g = 0; g < count; ++g)
            total += segments[g].n;
        start(size_t(total));
        uint16_t* out = remap.data();
        bool first = true;
        for (size_t g = 0; g < count; ++g) {
            const OB_VERTEX* v = segments[g].v;
            const int n = segments[g].n;
            for (int b = 0; b < n; b += kBlock) {
                const int len = std::min(kBlock, n - b);
                weldBlock(v + b, len, out, first ? total : 0);
                first = false;
                out += len;
            }
        }
    }
    void weldBlock(const OB_VERTEX* block, int len, uint16_t* r, int sizeFor)
    {
        std::fill(local.begin(), local.end(), 0u);
        firsts.clear();
        firstHash.clear();
        for (int i = 0; i < len; ++i) {
            // Polygons come as fans: a corner is often one three to five places back.
            if (i >= 3 && sameVertex(block[i], block[i - 3]))
                r[i] = r[i - 3];
            else if (i >= 4 && sameVertex(block[i], block[i - 4]))
                r[i] = r[i - 4];
            else if (i >= 5 && sameVertex(block[i], block[i - 5]))
                r[i] = r[i - 5];
            else
                r[i] = findInBlock(block, i, hash(block[i]));
        }
        if (sizeFor > len) {
            // Sized once for as many distinct vertices as the first block suggests.
            const size_t expect = firsts.size() * size_t(sizeFor) / size_t(len);
            size_t want = slots.size();
            while (want < expect * 2 && want < (size_t(1) << 17))
                want <<= 1;
            if (want > slots.size())
                resize(want);
        }
        for (size_t f = 0; f < firsts.size(); ++f)
            firstIndex[f] = find(block[firsts[f]], firstHash[f]);
        for (int i = 0; i < len; ++i)
            r[i] = firstIndex[r[i]];
    }
};

// The welded arrays of a mesh of these vertices and this triangle list (made from the vertex
// order when empty): false when memory runs out.
bool weldedArrays(WeldScratch& w, const std::vector<uint16_t>& tris, size_t vcount, OB_VERTEX** verts,
                  uint16_t** idx, size_t* indexCount)
{
    const size_t count = w.unique.size();
    const uint16_t* remap = w.remap.data();
    *indexCount = tris.empty() ? vcount / 3 * 3 : tris.size();
    *verts = new (std::nothrow) OB_VERTEX[count];
    *idx = *indexCount == 0 ? nullptr : new (std::nothrow) uint16_t[*indexCount];
    if (!*verts || (*indexCount && !*idx)) {
        delete[] *verts;
        delete[] *idx;
        return false;
    }
    std::memcpy(static_cast<void*>(*verts), w.unique.data(), count * sizeof(OB_VERTEX));
    if (tris.empty())
        for (size_t k = 0; k < *indexCount; ++k)
            (*idx)[k] = remap[k];
    else
        for (size_t k = 0; k < *indexCount; ++k)
            (*idx)[k] = remap[tris[k]];
    return true;
}

int weldOne(OBJECT* o, WeldScratch& w)
{
    if (!isTriangleMesh(o))
        return 0;
    const int n = o->vertexCount;
    const WeldScratch::Segment all{o->baseVertices, n};
    w.weld(&all, 1);
    const uint16_t* remap = w.remap.data();
    const size_t count = w.unique.size();
    int removed = n - int(count);
    if (removed == 0 && o->indices) {
        fillHinted(o->baseVertices); // kept as they are
        return 0;
    }
    const bool plain = o->indices && indicesInRange(o);
    std::vector<uint16_t> tris;
    if (!plain)
        tris = triangles(o);
    const size_t indexCount = plain ? size_t(o->triangleCount) * 3 : tris.size();
    auto* verts = new (std::nothrow) OB_VERTEX[count];
    auto* idx = indexCount == 0 ? nullptr : new (std::nothrow) uint16_t[indexCount];
    if (!verts || (indexCount && !idx)) {
        delete[] verts;
        delete[] idx;
        return 0;
    }
    std::memcpy(static_cast<void*>(verts), w.unique.data(), count * sizeof(OB_VERTEX));
    if (plain)
        for (size_t k = 0; k < indexCount; ++k)
            idx[k] = remap[o->indices[k]];
    else
        for (size_t k = 0; k < indexCount; ++k)
            idx[k] = remap[tris[k]];
    if (!replaceArrays(o, verts, int(count), idx, int(indexCount / 3))) {
        delete[] verts;
        delete[] idx;
        return 0;
    }
    o->flags |= OBJECT_INDEXED;
    return removed;
}

bool sameMergeKey(const OBJECT* a, const OBJECT* b) { return obMergeKeysMatch(a, b); }

std::vector<OBJECT*> treeNodes(OBJECT* root)
{
    std::vector<OBJECT*> nodes;
    obWalkTree(root, [&](OBJECT* n) { nodes.push_back(n); });
    return nodes;
}

} // namespace

bool obIsMergeableMesh(const OBJECT* o) { return o && isTriangleMesh(o); }
bool obSameMergeKey(const OBJECT* a, const OBJECT* b) { return a && b && sameMergeKey(a, b); }
bool obReplaceMeshArrays(OBJECT* head, OB_VERTEX* vertices, int vertexCount, uint16_t* indices, int triangleCount)
{
    return head && replaceArrays(head, vertices, vertexCount, indices, triangleCount);
}

int obWeldVertices(OBJECT* root)
{
    int removed = 0;
    WeldScratch scratch;
    for (OBJECT* n : treeNodes(root))
        removed += weldOne(n, scratch);
    return removed;
}

int obMergeChainFaces(OBJECT* head)
{
    if (!head || !head->chain || !isTriangleMesh(head) || (head->flags2 & OBJECT2_SHAREDVERTS))
        return 0;
    // The members that fit are gathered first and joined in one copy: appending them one by one
    // copies the growing head for each, which is quadratic in a long chain.
    std::vector<uint16_t> tris = triangles(head);
    size_t vcount = head->vertexCount;
    std::vector<OBJECT*> taken;
    for (OBJECT* m = head->chain; m; m = m->chain) {
        if (!isTriangleMesh(m) || m->child || !sameMergeKey(head, m))
            continue;
        if (vcount + m->vertexCount > 0xFFFF || (tris.size() + triangleIndexCount(m)) / 3 > 0xFFFF)
            continue;
        appendTriangles(tris, m, vcount);
        vcount += m->vertexCount;
        taken.push_back(m);
    }
    if (taken.empty())
        return 0;
    auto* verts = new (std::nothrow) OB_VERTEX[vcount];
    auto* idx = tris.empty() ? nullptr : new (std::nothrow) uint16_t[tris.size()];
    if (!verts || (!tris.empty() && !idx)) {
        delete[] verts;
        delete[] idx;
        return 0;
    }
    fillHinted(head->baseVertices);
    for (const OBJECT* m : taken)
        fillHinted(m->baseVertices);
    OB_VERTEX* at = verts;
    if (head->vertexCount) {
        std::memcpy(at, head->baseVertices, size_t(head->vertexCount) * sizeof(OB_VERTEX));
        at += head->vertexCount;
    }
    for (const OBJECT* m : taken) {
        std::memcpy(at, m->baseVertices, size_t(m->vertexCount) * sizeof(OB_VERTEX));
        at += m->vertexCount;
    }
    std::copy(tris.begin(), tris.end(), idx);
    if (!replaceArrays(head, verts, int(vcount), idx, int(tris.size() / 3))) {
        delete[] verts;
        delete[] idx;
        return 0;
    }
    int merged = 0;
    size_t next = 0;
    OBJECT* prev = head;
    for (OBJECT* m = head->chain; m && next < taken.size();) {
        OBJECT* after = m->chain;
        if (m == taken[next]) {
            prev->chain = after;
            m->chain = nullptr;
            forgetHint(m);
            obDeleteObject(m);
            ++merged;
            ++next;
        } else {
            prev = m;
        }
        m = after;
    }
    if (merged) {
        float centre[3], box[2][3];
        if (obComputeChainBounds(head, centre, box, nullptr)) {
            std::memcpy(head->boundsCentre, centre, sizeof centre);
            std::memcpy(head->boxMin, box[0], sizeof box[0]);
            std::memcpy(head->boxMax, box[1], sizeof box[1]);
        }
    }
    return merged;
}

namespace {

// Joins into k every later sibling that appending one by one would join, in one copy: the
// appends grow k each time, which is quadratic over a long row of siblings. The same rules
// decide: each sibling is tried against the total reached so far.
// With weld, the joined node is welded at once (its arrays then are what welding the joined
// arrays gives, and *welded is set): the joined vertices are never copied out. Nothing changes
// the node between its join and the weld pass, so the pass would find it as left here.
int mergeSiblingsInto(OBJECT* k, WeldScratch* weld, bool* welded)
{
    if (k->flags2 & OBJECT2_SHAREDVERTS)
        return 0; // its arrays can't be replaced: no append succeeds
    std::vector<uint16_t> tris = triangles(k);
    size_t vcount = k->vertexCount;
    {
        // Room for the joined list, as far as the limit lets it grow.
        size_t most = tris.size();
        for (const OBJECT* s = k->sibling; s && most < 3 * 0xFFFF; s = s->sibling)
            most += size_t(s->indices ? s->triangleCount : s->vertexCount / 3) * 3;
        tris.reserve(std::min<size_t>(most, 3 * 0xFFFF));
    }
    // A join that leaves no triangles drops the index array; the next one then reads the
    // vertices three at a time.
    bool sequential = false;
    std::vector<OBJECT*> taken;
    for (OBJECT* s = k->sibling; s; s = s->sibling) {
        if (!isMesh(s) || s->child || s->chain || s->comment || !sameMergeKey(k, s) ||
            std::memcmp(k->matrix, s->matrix, sizeof k->matrix) != 0)
            continue;
        std::vector<uint16_t> view;
        if (sequential)
            for (size_t i = 0; i + 2 < vcount; i += 3)
                view.insert(view.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
        const std::vector<uint16_t>& now = sequential ? view : tris;
        if (vcount + s->vertexCount > 0xFFFF || (now.size() + triangleIndexCount(s)) / 3 > 0xFFFF)
            continue;
        if (sequential)
            tris = view;
        appendTriangles(tris, s, vcount);
        vcount += s->vertexCount;
        sequential = tris.empty();
        taken.push_back(s);
    }
    if (taken.empty())
        return 0;
    OB_VERTEX* verts = nullptr;
    uint16_t* idx = nullptr;
    bool done = false;
    if (weld) {
        std::vector<WeldScratch::Segment> parts{{k->baseVertices, k->vertexCount}};
        for (const OBJECT* m : taken)
            parts.push_back({m->baseVertices, m->vertexCount});
        weld->weld(parts.data(), parts.size());
        // A weld that finds nothing to share keeps the joined arrays: those are made below.
        if (weld->unique.size() < vcount || tris.empty()) {
            size_t indexCount = 0;
            if (!weldedArrays(*weld, tris, vcount, &verts, &idx, &indexCount))
                return 0;
            if (!replaceArrays(k, verts, int(weld->unique.size()), idx, int(indexCount / 3))) {
                delete[] verts;
                delete[] idx;
                return 0;
            }
            k->flags |= OBJECT_INDEXED;
            *welded = done = true;
        }
    }
    if (!done) {
        verts = new (std::nothrow) OB_VERTEX[vcount];
        idx = tris.empty() ? nullptr : new (std::nothrow) uint16_t[tris.size()];
        if (!verts || (!tris.empty() && !idx)) {
            delete[] verts;
            delete[] idx;
            return 0;
        }
    }
    OB_VERTEX* at = done ? nullptr : verts;
    if (!done) {
        fillHinted(k->baseVertices);
        for (const OBJECT* s : taken)
            fillHinted(s->baseVertices);
        if (k->vertexCount) {
            std::memcpy(at, k->baseVertices, size_t(k->vertexCount) * sizeof(OB_VERTEX));
            at += k->vertexCount;
        }
        for (const OBJECT* s : taken) {
            std::memcpy(at, s->baseVertices, size_t(s->vertexCount) * sizeof(OB_VERTEX));
            at += s->vertexCount;
        }
        std::copy(tris.begin(), tris.end(), idx);
        if (!replaceArrays(k, verts, int(vcount), idx, int(tris.size() / 3))) {
            delete[] verts;
            delete[] idx;
            return 0;
        }
    }
    size_t next = 0;
    OBJECT* prev = k;
    for (OBJECT* s = k->sibling; s && next < taken.size();) {
        OBJECT* after = s->sibling;
        if (s == taken[next]) {
            prev->sibling = after;
            s->sibling = nullptr;
            s->parent = nullptr;
            forgetHint(s);
            obDeleteObject(s);
            ++next;
        } else {
            prev = s;
        }
        s = after;
    }
    return int(taken.size());
}

// Chain faces, then leaf mesh siblings that draw alike and sit in the same frame become one
// node. With scratch, joined nodes are welded as they are joined and listed in *welded.
int mergeTree(OBJECT* root, WeldScratch* scratch, std::vector<OBJECT*>* welded)
{
    int merged = 0;
    for (OBJECT* n : treeNodes(root)) {
        if (!obIsRegistered(n))
            continue;
        merged += obMergeChainFaces(n);
        for (OBJECT* k = n->child; k; k = k->sibling)
            if (isTriangleMesh(k) && !k->child && !k->chain && !k->comment) {
                // A node that is also a chain's member is left to the weld pass: the chain's merge
                // could still take its arrays.
                bool done = false;
                merged += mergeSiblingsInto(k, (k->flags & OBJECT_ATTACHED) ? nullptr : scratch, &done);
                if (done)
                    welded->push_back(k);
            }
    }
    return merged;
}

} // namespace

int obMergeCompatibleObjects(OBJECT* root)
{
    return mergeTree(root, nullptr, nullptr);
}

int obMergeAndWeld(OBJECT* root)
{
    WeldScratch scratch;
    std::vector<OBJECT*> welded;
    const int merged = mergeTree(root, &scratch, &welded);
    std::sort(welded.begin(), welded.end());
    for (OBJECT* n : treeNodes(root))
        if (!std::binary_search(welded.begin(), welded.end(), n))
            weldOne(n, scratch);
    return merged;
}

int obMergeAndWeldHinted(OBJECT* root, const OB_VERTEX* table, size_t tableSize, const ObWeldHint* hints,
                         size_t hintCount)
{
    HintSet set;
    set.table = table;
    set.tableSize = tableSize;
    set.byArray.reserve(hintCount);
    for (size_t i = 0; i < hintCount; ++i)
        if (hints[i].vertices && hints[i].count > 0)
            set.byArray[hints[i].vertices] = hints[i];
    g_hints = &set;
    const int merged = obMergeAndWeld(root);
    // Arrays kept as the reader made them are written now.
    while (!set.byArray.empty())
        fillHinted(set.byArray.begin()->first);
    g_hints = nullptr;
    return merged;
}

int obComputeTreeBounds(OBJECT* root)
{
    if (!root)
        return 0;
    int n = 0;
    // Own walk: a node whose comment names "arbora" keeps its subtree out.
    std::vector<OBJECT*> stack{root};
    const uint32_t mark = obNewWalkMark();
    while (!stack.empty()) {
        OBJECT* o = stack.back();
        stack.pop_back();
        if (o->walkMark_ == mark)
            continue;
        o->walkMark_ = mark;
        if (o->comment && std::strstr(o->comment, "arbora"))
            continue;
        for (OBJECT* c = o; c; c = c->chain)
            if (isMesh(c) && obComputeBounds(c))
                ++n;
        for (OBJECT* k = o->child; k; k = k->sibling)
            stack.push_back(k);
    }
    return n;
}

namespace {
struct TreeTag {
    const char* tag;
    int word; // 1, 2 or 3
    uint32_t bits;
};
const TreeTag kTreeTags[] = {
    {"nofiltering", 1, OBJECT_NOFILTER},
    {"blendadditive", 2, OBJECT2_ADDITIVE},
    {"capture", 3, OBJECT3_CAPTURE},
    {"nofire", 3, OBJECT3_NOFIRE},
};
} // namespace

int obApplyTreeTags(OBJECT* node)
{
    int applied = 0;
    for (OBJECT* n : treeNodes(node)) {
        if (!n->comment)
            continue;
        for (const TreeTag& t : kTreeTags) {
            const char* line = nullptr;
            if (!obFindTagText(&line, n->comment, t.tag))
                continue;
            if (t.word == 1)
                obSetFlagsTree(n, t.bits);
            else if (t.word == 2)
                obSetFlags2Tree(n, t.bits);
            else
                obSetFlags3Tree(n, t.bits);
            ++applied;
        }
    }
    return applied;
}

int obWrapArboraGroups(OBJECT* node)
{
    int wrapped = 0;
    for (OBJECT* g : treeNodes(node)) {
        if (!(g->flags & OBJECT_GROUP) || !(g->flags2 & OBJECT2_TREES) || !g->child || (g->child->flags & OBJECT_LOD))
            continue;
        OBJECT* lod = obNewWorldObject();
        if (!lod)
            break;
        std::snprintf(lod->name, sizeof lod->name, "%.58s_lod", g->name);
        lod->flags = OBJECT_LOD;
        lod->flags2 = g->flags2 & OBJECT2_TREES;
        std::memcpy(lod->matrix, g->matrix, sizeof lod->matrix);
        lod->parent = g;
        lod->child = g->child;
        for (OBJECT* k = lod->child; k; k = k->sibling)
            k->parent = lod;
        g->child = lod;
        ++wrapped;
    }
    return wrapped;
}
