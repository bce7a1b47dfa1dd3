// Post-passes the model reader runs over a freshly read tree: shared vertices, merged faces,
// bounds, comment tags and the level-of-detail wrap of tree-model groups.
#include "world/ob.h"
#include "world/ob_local.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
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

// The triangle list of a node: its index array, or its vertices taken three at a time.
std::vector<uint16_t> triangles(const OBJECT* o)
{
    std::vector<uint16_t> t;
    if (o->indices) {
        t.assign(o->indices, o->indices + size_t(o->triangleCount) * 3);
    } else {
        for (int i = 0; i + 2 < o->vertexCount; i += 3)
            t.insert(t.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    }
    // Drop any triangle naming a vertex past the end.
    std::vector<uint16_t> ok;
    for (size_t k = 0; k + 2 < t.size(); k += 3)
        if (t[k] < o->vertexCount && t[k + 1] < o->vertexCount && t[k + 2] < o->vertexCount)
            ok.insert(ok.end(), {t[k], t[k + 1], t[k + 2]});
    return ok;
}

struct VertexKey {
    OB_VERTEX v;
    bool operator<(const VertexKey& o) const { return std::memcmp(&v, &o.v, sizeof v) < 0; }
};

int weldOne(OBJECT* o)
{
    if (!isTriangleMesh(o))
        return 0;
    std::vector<uint16_t> tris = triangles(o);
    std::map<VertexKey, uint16_t> seen;
    std::vector<OB_VERTEX> unique;
    std::vector<uint16_t> remap(o->vertexCount);
    for (int i = 0; i < o->vertexCount; ++i) {
        VertexKey k{o->baseVertices[i]};
        auto [it, fresh] = seen.emplace(k, uint16_t(unique.size()));
        if (fresh)
            unique.push_back(o->baseVertices[i]);
        remap[size_t(i)] = it->second;
    }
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

// Appends b's geometry to a; false when the result would pass 65535 vertices or triangles.
bool appendGeometry(OBJECT* a, const OBJECT* b)
{
    std::vector<uint16_t> ta = triangles(a), tb = triangles(b);
    size_t vcount = size_t(a->vertexCount) + b->vertexCount;
    size_t tcount = (ta.size() + tb.size()) / 3;
    if (vcount > 0xFFFF || tcount > 0xFFFF)
        return false;
    auto* verts = new (std::nothrow) OB_VERTEX[vcount];
    auto* idx = tcount ? new (std::nothrow) uint16_t[tcount * 3] : nullptr;
    if (!verts || (tcount && !idx)) {
        delete[] verts;
        delete[] idx;
        return false;
    }
    if (a->vertexCount)
        std::memcpy(verts, a->baseVertices, size_t(a->vertexCount) * sizeof(OB_VERTEX));
    if (b->vertexCount)
        std::memcpy(verts + a->vertexCount, b->baseVertices, size_t(b->vertexCount) * sizeof(OB_VERTEX));
    std::copy(ta.begin(), ta.end(), idx);
    for (size_t k = 0; k < tb.size(); ++k)
        idx[ta.size() + k] = uint16_t(tb[k] + a->vertexCount);
    if (!replaceArrays(a, verts, int(vcount), idx, int(tcount))) {
        delete[] verts;
        delete[] idx;
        return false;
    }
    return true;
}

std::vector<OBJECT*> treeNodes(OBJECT* root)
{
    std::vector<OBJECT*> nodes;
    obWalkTree(root, [&](OBJECT* n) { nodes.push_back(n); });
    return nodes;
}

} // namespace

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
        float centre[3], box[2][3], radii[2];
        if (obComputeChainBounds(head, centre, box, radii)) {
            std::memcpy(head->boundsCentre, centre, sizeof centre);
            std::memcpy(head->boxMin, box[0], sizeof box[0]);
            std::memcpy(head->boxMax, box[1], sizeof box[1]);
        }
    }
    return merged;
}

int obMergeCompatibleObjects(OBJECT* root)
{
    int merged = 0;
    for (OBJECT* n : treeNodes(root)) {
        if (!obIsRegistered(n))
            continue;
        merged += obMergeChainFaces(n);
        // Leaf mesh siblings that draw alike and sit in the same frame become one node.
        for (OBJECT* k = n->child; k; k = k->sibling) {
            if (!isTriangleMesh(k) || k->child || k->chain || k->comment)
                continue;
            OBJECT* prev = k;
            for (OBJECT* s = k->sibling; s;) {
                OBJECT* next = s->sibling;
                if (isMesh(s) && !s->child && !s->chain && !s->comment && sameMergeKey(k, s) &&
                    std::memcmp(k->matrix, s->matrix, sizeof k->matrix) == 0 && appendGeometry(k, s)) {
                    prev->sibling = next;
                    s->sibling = nullptr;
                    s->parent = nullptr;
                    obDeleteObject(s);
                    ++merged;
                } else {
                    prev = s;
                }
                s = next;
            }
        }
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
    std::vector<OBJECT*> seen;
    while (!stack.empty()) {
        OBJECT* o = stack.back();
        stack.pop_back();
        if (std::find(seen.begin(), seen.end(), o) != seen.end())
            continue;
        seen.push_back(o);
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
