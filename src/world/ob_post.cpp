// Post-passes the model reader runs over a freshly read tree: shared vertices, merged faces,
// bounds, comment tags and the level-of-detail wrap of tree-model groups.
#include "world/ob.h"
#include "world/ob_local.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool isMesh(const OBJECT* o) { return o->flags < OBJECT_GROUPING && o->vertexCount > 0 && o->baseVertices; }
// Line strips keep their vertex order: welding or joining them would make other lines.
bool isTriangleMesh(const OBJECT* o) { return isMesh(o) && !(o->flags & (OBJECT_FACE_BIT6 | OBJECT_FACE_BIT7)); }

// Replaces a node's own base vertices and indices; false (nothing changed) when it doesn't own
// them or memory runs out.
bool replaceArrays(OBJECT* o, OB_VERTEX* verts, int vcount, uint16_t* idx, int tcount)
{
    if (o->flags2 & OBJECT2_SHAREDVERTS)
        return false;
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

// The triangle list of a node: its index array, or its vertices taken three at a time; any
// triangle naming a vertex past the end is dropped.
std::vector<uint16_t> triangles(const OBJECT* o)
{
    std::vector<uint16_t> ok;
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

// First-seen order of the distinct vertices (compared byte for byte) through an open-addressed
// table: a tree search over 36-byte keys made welding the slowest step of a large model.
struct VertexTable {
    std::vector<int32_t> slots; // index into the unique list, -1 when empty
    size_t mask = 0;

    explicit VertexTable(size_t count)
    {
        size_t n = 16;
        while (n < count * 2)
            n <<= 1;
        slots.assign(n, -1);
        mask = n - 1;
    }
    static size_t hash(const OB_VERTEX& v)
    {
        uint64_t w[4];
        uint32_t last;
        std::memcpy(w, &v, sizeof w);
        std::memcpy(&last, reinterpret_cast<const uint8_t*>(&v) + sizeof w, sizeof last);
        uint64_t h = (w[0] ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ w[1] ^ (h >> 31)) * 0x94D049BB133111EBull;
        h = (h ^ w[2] ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ w[3] ^ (h >> 32)) * 0x94D049BB133111EBull;
        h = (h ^ last ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
        return size_t(h ^ (h >> 32));
    }
    // The index of v in unique, added at the end when new.
    uint16_t find(const OB_VERTEX& v, std::vector<OB_VERTEX>& unique)
    {
        for (size_t i = hash(v) & mask;; i = (i + 1) & mask) {
            const int32_t at = slots[i];
            if (at < 0) {
                slots[i] = int32_t(unique.size());
                unique.push_back(v);
                return uint16_t(unique.size() - 1);
            }
            if (std::memcmp(&unique[size_t(at)], &v, sizeof v) == 0)
                return uint16_t(at);
        }
    }
};

int weldOne(OBJECT* o)
{
    if (!isTriangleMesh(o))
        return 0;
    std::vector<uint16_t> tris = triangles(o);
    VertexTable table(o->vertexCount);
    std::vector<OB_VERTEX> unique;
    unique.reserve(o->vertexCount);
    std::vector<uint16_t> remap(o->vertexCount);
    for (int i = 0; i < o->vertexCount; ++i)
        remap[size_t(i)] = table.find(o->baseVertices[i], unique);
    int removed = o->vertexCount - int(unique.size());
    if (removed == 0 && o->indices)
        return 0;
    auto* verts = new (std::nothrow) OB_VERTEX[unique.size()];
    auto* idx = tris.empty() ? nullptr : new (std::nothrow) uint16_t[tris.size()];
    if (!verts || (!tris.empty() && !idx)) {
        delete[] verts;
        delete[] idx;
        return 0;
    }
    std::memcpy(verts, unique.data(), unique.size() * sizeof(OB_VERTEX));
    for (size_t k = 0; k < tris.size(); ++k)
        idx[k] = remap[tris[k]];
    if (!replaceArrays(o, verts, int(unique.size()), idx, int(tris.size() / 3))) {
        delete[] verts;
        delete[] idx;
        return 0;
    }
    o->flags |= OBJECT_INDEXED;
    return removed;
}

bool sameMergeKey(const OBJECT* a, const OBJECT* b)
{
    return a->materialIndex == b->materialIndex && a->textureIndex == b->textureIndex &&
           (a->flags2 & (OBJECT2_BLENDED | OBJECT2_HIDDEN)) == (b->flags2 & (OBJECT2_BLENDED | OBJECT2_HIDDEN)) &&
           a->surfaceCode == b->surfaceCode && (a->flags & OBJECT_INDEXED) == (b->flags & OBJECT_INDEXED);
}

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
    for (OBJECT* n : treeNodes(root))
        removed += weldOne(n);
    return removed;
}

int obMergeChainFaces(OBJECT* head)
{
    if (!head || !isTriangleMesh(head) || (head->flags2 & OBJECT2_SHAREDVERTS))
        return 0;
    // The members that fit are gathered first and joined in one copy: appending them one by one
    // copies the growing head for each, which is quadratic in a long chain.
    std::vector<uint16_t> tris = triangles(head);
    size_t vcount = head->vertexCount;
    std::vector<OBJECT*> taken;
    for (OBJECT* m = head->chain; m; m = m->chain) {
        if (!isTriangleMesh(m) || m->child || !sameMergeKey(head, m))
            continue;
        const std::vector<uint16_t> tm = triangles(m);
        if (vcount + m->vertexCount > 0xFFFF || (tris.size() + tm.size()) / 3 > 0xFFFF)
            continue;
        for (uint16_t i : tm)
            tris.push_back(uint16_t(i + vcount));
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
int mergeSiblingsInto(OBJECT* k)
{
    if (k->flags2 & OBJECT2_SHAREDVERTS)
        return 0; // its arrays can't be replaced: no append succeeds
    std::vector<uint16_t> tris = triangles(k);
    size_t vcount = k->vertexCount;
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
        const std::vector<uint16_t> ts = triangles(s);
        if (vcount + s->vertexCount > 0xFFFF || (now.size() + ts.size()) / 3 > 0xFFFF)
            continue;
        if (sequential)
            tris = view;
        for (uint16_t i : ts)
            tris.push_back(uint16_t(i + vcount));
        vcount += s->vertexCount;
        sequential = tris.empty();
        taken.push_back(s);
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
    OB_VERTEX* at = verts;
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
    size_t next = 0;
    OBJECT* prev = k;
    for (OBJECT* s = k->sibling; s && next < taken.size();) {
        OBJECT* after = s->sibling;
        if (s == taken[next]) {
            prev->sibling = after;
            s->sibling = nullptr;
            s->parent = nullptr;
            obDeleteObject(s);
            ++next;
        } else {
            prev = s;
        }
        s = after;
    }
    return int(taken.size());
}

} // namespace

int obMergeCompatibleObjects(OBJECT* root)
{
    int merged = 0;
    for (OBJECT* n : treeNodes(root)) {
        if (!obIsRegistered(n))
            continue;
        merged += obMergeChainFaces(n);
        // Leaf mesh siblings that draw alike and sit in the same frame become one node.
        for (OBJECT* k = n->child; k; k = k->sibling)
            if (isTriangleMesh(k) && !k->child && !k->chain && !k->comment)
                merged += mergeSiblingsInto(k);
    }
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
