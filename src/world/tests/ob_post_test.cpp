// Model post-passes: welding, the merge key, tree bounds, tree tags and the LOD wrap.
#include "world/ob.h"
#include "world/ob_local.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds meshes and small trees by hand, runs a post-pass over them and checks the arrays, counts
// and links it leaves behind. The fixtures open the object module before a test and close it
// after, so world counts and lists start empty. Small quads serve the cases whose numbers can be
// traced by hand, while two generators make the large vertex arrays for welding. Those large
// results are compared with a second way of getting them: a plain map-based weld, or the merge and
// the weld run one after the other on an identical tree. The min/max test at the end works on
// plain floats and needs no module.
class Post : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(obmainInit()); }
    void TearDown() override { obmainKill(); }

    // A quad as two unindexed triangles: 6 vertices, 4 distinct.
    static OBJECT* quad(const char* name, float x = 0)
    {
        OBJECT* o = obCreateMeshObject(name, 6, 0);
        o->flags = OBJECT_VISIBLE;
        // Corners 3 and 4 repeat corners 0 and 2, which leaves 4 distinct of the 6. Just x and y
        // are written, so nothing else in a vertex tells the repeats apart.
        const float v[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 6; ++i) {
            o->baseVertices[i].pos[0] = v[i][0] + x;
            o->baseVertices[i].pos[1] = v[i][1];
        }
        // Set by hand because the mesh was created with a triangle count of 0 and so has no index
        // array; its triangles are the vertices taken three at a time.
        o->triangleCount = 2;
        return o;
    }
};

// The weld returns the number of vertices it took out, here 6 - 4 = 2. The triangle count stays as
// it was, since corners are redirected and none are dropped.
TEST_F(Post, WeldSharesIdenticalVerticesThroughAnIndexArray)
{
    OBJECT* q = quad("q");
    EXPECT_EQ(obWeldVertices(q), 2);
    EXPECT_EQ(q->vertexCount, 4);
    EXPECT_EQ(q->triangleCount, 2);
    ASSERT_NE(q->indices, nullptr);
    EXPECT_TRUE(q->flags & OBJECT_INDEXED);
    // New numbers follow first-seen order: vertices 0, 1 and 2 are new, 3 maps back to 0, 4 maps
    // back to 2, and 5 is the fourth distinct one and becomes 3.
    const uint16_t expect[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(0, std::memcmp(q->indices, expect, sizeof expect));
    EXPECT_EQ(obWeldVertices(q), 0); // nothing left to share
    // A vertex differing only in its colour is another vertex.
    OBJECT* r = quad("r");
    // Vertex 3 was the repeat of vertex 0. With another colour it stays, and just vertex 4 is
    // still shared with 2, so 6 becomes 5.
    r->baseVertices[3].colour[0] = 1;
    EXPECT_EQ(obWeldVertices(r), 1);
    EXPECT_EQ(r->vertexCount, 5);
}

// One way for a chain member to differ from its head. change runs after the member is attached and
// before the merge, and merges tells whether the head should still absorb it. name becomes part of
// the test's name, where GoogleTest takes letters, digits and underscores.
struct KeyRow {
    const char* name;
    void (*change)(OBJECT*);
    bool merges;
};

class MergeKey : public Post, public ::testing::WithParamInterface<KeyRow> {};

// Head and member start with equal material and texture, so a refused merge can be due to nothing
// but the row's own change.
TEST_P(MergeKey, DecidesWhetherAChainMemberMerges)
{
    OBJECT* head = quad("head");
    OBJECT* m = quad("member", 5);
    head->materialIndex = m->materialIndex = 2;
    head->textureIndex = m->textureIndex = 3;
    ASSERT_EQ(obAttachChain(head, m), 1);
    GetParam().change(m);
    // Counted after change has run, because the has_children row makes another world object and
    // would upset the comparison below.
    int worldBefore = obWorldCount();
    EXPECT_EQ(obMergeChainFaces(head), GetParam().merges ? 1 : 0);
    if (GetParam().merges) {
        EXPECT_EQ(head->chain, nullptr);
        EXPECT_EQ(head->vertexCount, 12);
        EXPECT_EQ(head->triangleCount, 4);
        // Neither quad has an index array, so corner 9 is the member's vertex 3 moved up by the
        // head's 6 vertices. Merging alone shares nothing: the joined mesh keeps 6 + 6 = 12
        // vertices until it is welded.
        EXPECT_EQ(head->indices[9], 9); // the member's triangles point at its own vertices
        EXPECT_EQ(head->baseVertices[6].pos[0], 5.0f);
        // The member was built at x = 5 and is one unit wide, so the head's box has to reach 6.
        EXPECT_EQ(head->boxMax[0], 6.0f);
        EXPECT_EQ(obWorldCount(), worldBefore - 1);
    } else {
        EXPECT_EQ(head->chain, m);
        EXPECT_EQ(head->vertexCount, 6);
    }
}

// A refusing row changes a single thing on the member: an index, a code, a flag bit, or a child
// hung below it. The two merging rows show the other side, an untouched member and one whose
// normal map and popup bits differ without mattering.
INSTANTIATE_TEST_SUITE_P(
    Rows, MergeKey,
    ::testing::Values(KeyRow{"same", [](OBJECT*) {}, true},
                      KeyRow{"material", [](OBJECT* o) { o->materialIndex = 4; }, false},
                      KeyRow{"texture", [](OBJECT* o) { o->textureIndex = -1; }, false},
                      KeyRow{"blended", [](OBJECT* o) { o->flags2 |= OBJECT2_BLENDED; }, false},
                      KeyRow{"hidden", [](OBJECT* o) { o->flags2 |= OBJECT2_HIDDEN; }, false},
                      KeyRow{"surface", [](OBJECT* o) { o->surfaceCode = 8; }, false},
                      KeyRow{"indexed", [](OBJECT* o) { o->flags |= OBJECT_INDEXED; }, false},
                      KeyRow{"other_bits_ignored", [](OBJECT* o) { o->flags2 |= OBJECT2_NORMALMAP; o->flags3 |= OBJECT3_POPUP; }, true},
                      KeyRow{"has_children", [](OBJECT* o) { o->child = obNewWorldObject(); o->child->parent = o; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Indices are 16 bits wide, and 40000 + 30000 = 70000 vertices are more than they can address. The
// merge returns 0 and the head keeps its own count.
TEST_F(Post, MergeStopsBeforeTheVertexLimit)
{
    OBJECT* head = obCreateMeshObject("big", 40000, 0);
    head->flags = OBJECT_VISIBLE;
    OBJECT* m = obCreateMeshObject("big2", 30000, 0);
    m->flags = OBJECT_VISIBLE;
    obAttachChain(head, m);
    EXPECT_EQ(obMergeChainFaces(head), 0);
    EXPECT_EQ(head->vertexCount, 40000);
}

TEST_F(Post, MembersPastTheLimitStayAndLaterOnesStillMerge)
{
    // Head and big together would have 6 + 65530 = 65536 vertices, one past the largest 16-bit
    // number, so big is passed over. The walk goes on behind it, and a and b still fit: 6 + 6 + 6
    // = 18.
    OBJECT* head = quad("head");
    OBJECT* big = obCreateMeshObject("big", 65530, 0);
    big->flags = OBJECT_VISIBLE;
    OBJECT* a = quad("a", 5);
    OBJECT* b = quad("b", 9);
    // Chain order head, big, a, b: each attach goes right behind the member before it.
    ASSERT_EQ(obAttachChain(head, big), 1);
    ASSERT_EQ(obAttachChain(big, a), 1);
    ASSERT_EQ(obAttachChain(a, b), 1);
    EXPECT_EQ(obMergeChainFaces(head), 2);
    // The chain is closed up around the absorbed members: big now follows the head directly, and
    // nothing follows big.
    EXPECT_EQ(head->chain, big);
    EXPECT_EQ(big->chain, nullptr);
    EXPECT_EQ(head->vertexCount, 18);
    EXPECT_EQ(head->triangleCount, 6);
    EXPECT_EQ(head->baseVertices[6].pos[0], 5.0f);  // a's vertices, then b's
    EXPECT_EQ(head->baseVertices[12].pos[0], 9.0f);
    // The vertices of b start at 12, behind those of the head and a, so corner 15 is b's own
    // vertex 3.
    EXPECT_EQ(head->indices[15], 15);
}

TEST_F(Post, CompatibleLeafSiblingsMerge)
{
    OBJECT* root = obNewWorldObject();
    root->flags = OBJECT_GROUP;
    OBJECT* a = quad("a");
    OBJECT* b = quad("b", 2);
    OBJECT* c = quad("c", 4);
    c->textureIndex = 7;
    a->parent = b->parent = c->parent = root;
    root->child = a;
    a->sibling = b;
    b->sibling = c;
    // The result counts the siblings absorbed. b joins a, while c has another texture and stays,
    // so a's sibling link must now skip to c.
    EXPECT_EQ(obMergeCompatibleObjects(root), 1);
    EXPECT_EQ(a->sibling, c);
    EXPECT_EQ(a->vertexCount, 12);
}

TEST_F(Post, TreeBoundsSkipArboraSubtrees)
{
    OBJECT* root = obNewWorldObject();
    root->flags = OBJECT_GROUP;
    OBJECT* a = quad("a", 3);
    OBJECT* tree = obNewWorldObject();
    tree->flags = OBJECT_GROUP;
    obSetComment(tree, "arbora oak");
    OBJECT* leaf = quad("leaf", 9);
    a->parent = tree->parent = root;
    root->child = a;
    a->sibling = tree;
    tree->child = leaf;
    leaf->parent = tree;
    // Counts the meshes whose bounds were computed, which is a alone. The comment on the middle
    // node keeps the walk out of its subtree.
    EXPECT_EQ(obComputeTreeBounds(root), 1);
    EXPECT_EQ(a->boxMax[0], 4.0f);
    // A computed box would reach 9 + 1 = 10 here, so the 0 shows that the leaf was not visited.
    EXPECT_EQ(leaf->boxMax[0], 0.0f); // untouched
}

// A comment and the exact flag words it should leave on the commented node and on the node below
// it.
struct TagRow {
    const char* comment;
    uint32_t flags, flags2, flags3;
};

class TreeTags : public Post, public ::testing::WithParamInterface<TagRow> {};

// The tree is root over tagged and beside, with below under tagged. A tag works downwards from its
// node, so the parent and the sibling must come out with no bits.
TEST_P(TreeTags, SetTheirBitsOverTheTaggedTree)
{
    OBJECT* root = obNewWorldObject();
    OBJECT* tagged = obNewWorldObject();
    OBJECT* below = obNewWorldObject();
    OBJECT* beside = obNewWorldObject();
    root->child = tagged;
    tagged->parent = root;
    tagged->sibling = beside;
    beside->parent = root;
    tagged->child = below;
    below->parent = tagged;
    obSetComment(tagged, GetParam().comment);
    obApplyTreeTags(root);
    for (OBJECT* o : {tagged, below}) {
        // New records start with their flag words at zero, so comparing whole words also proves
        // that no further bit was set.
        EXPECT_EQ(o->flags, GetParam().flags);
        EXPECT_EQ(o->flags2, GetParam().flags2);
        EXPECT_EQ(o->flags3, GetParam().flags3);
    }
    EXPECT_EQ(root->flags | root->flags2 | root->flags3, 0u);
    EXPECT_EQ(beside->flags | beside->flags2 | beside->flags3, 0u);
}

// A tag has to begin its line. It is found on a second line after CR LF or a lone LF, and two tags
// in one comment add up. A blank inside the word or in front of it leaves the flags alone.
INSTANTIATE_TEST_SUITE_P(Rows, TreeTags,
                         ::testing::Values(TagRow{"nofiltering", OBJECT_NOFILTER, 0, 0},
                                           TagRow{"x=1\r\nblendadditive", 0, 4096, 0},
                                           TagRow{"capture\nnofire", 0, 0, OBJECT3_CAPTURE | OBJECT3_NOFIRE},
                                           TagRow{"no filtering", 0, 0, 0}, TagRow{"", 0, 0, 0},
                                           TagRow{" nofiltering", 0, 0, 0}));

TEST_F(Post, ArboraGroupsGetALevelOfDetailNode)
{
    OBJECT* g = obNewWorldObject();
    obSetName(g, "oak");
    g->flags = OBJECT_GROUP;
    // This bit selects the group. The plain group below also has OBJECT_GROUP and a child but
    // lacks the bit, and it gets no new node.
    g->flags2 = OBJECT2_TREES;
    OBJECT* k1 = obNewWorldObject();
    OBJECT* k2 = obNewWorldObject();
    g->child = k1;
    k1->sibling = k2;
    k1->parent = k2->parent = g;
    OBJECT* plain = obNewWorldObject();
    plain->flags = OBJECT_GROUP;
    plain->child = obNewWorldObject();
    plain->child->parent = plain;
    // The new node goes between the group and its children, giving oak, then oak_lod, then k1 and
    // k2. The parent link of both children has to change, not just that of the first.
    EXPECT_EQ(obWrapArboraGroups(g), 1);
    ASSERT_NE(g->child, nullptr);
    EXPECT_STREQ(g->child->name, "oak_lod");
    EXPECT_EQ(g->child->flags, OBJECT_LOD);
    EXPECT_EQ(g->child->child, k1);
    EXPECT_EQ(k1->parent, g->child);
    EXPECT_EQ(k2->parent, g->child);
    EXPECT_EQ(obWrapArboraGroups(g), 0); // already wrapped
    EXPECT_EQ(obWrapArboraGroups(plain), 0);
}

} // namespace

// ---------------------------------------------------------------- welding and merging against
// plain reference passes written here

namespace {

// Vertices of quads as the model reader writes them (fans: 0 2 1, 0 3 2), row by row over a
// grid, so that neighbours share corners across faces and rows.
std::vector<OB_VERTEX> fanGrid(int faces, int columns)
{
    std::vector<OB_VERTEX> out;
    // A corner depends on x and y alone, so faces meeting at a grid point write the same bytes
    // there and can be shared. At (2, 3) z is -1, since 6 % 5 = 1; at (5, 1) it is -0.0.
    auto corner = [&](int x, int y) {
        OB_VERTEX v{};
        v.pos[0] = float(x);
        v.pos[1] = float(y);
        v.pos[2] = (x * y) % 5 ? -float((x * y) % 5) : -0.0f;
        v.normal[2] = 1;
        v.colour[3] = 255;
        v.uv[0] = float(x) / 7;
        return v;
    };
    for (int f = 0; f < faces; ++f) {
        const int x = f % columns, y = f / columns;
        const OB_VERTEX w[4] = {corner(x, y), corner(x + 1, y), corner(x + 1, y + 1), corner(x, y + 1)};
        for (int i : {0, 2, 1, 0, 3, 2})
            out.push_back(w[i]);
    }
    return out;
}

// Vertices drawn from a small pool in a scattered order: duplicates far apart, zeros of both
// signs and NaNs that differ only in their payload.
std::vector<OB_VERTEX> scattered(int count, int pool, unsigned seed)
{
    std::vector<OB_VERTEX> kinds(static_cast<size_t>(pool));
    for (int k = 0; k < pool; ++k) {
        OB_VERTEX& v = kinds[size_t(k)];
        v = OB_VERTEX{};
        // Three successive kinds have the same y and differ in x: kinds 0 and 1 hold 0.0 and -0.0,
        // equal as floats but not as bytes, and kind 2 holds 2. Thus no two kinds have the same
        // bytes, whatever the pool size.
        v.pos[0] = k % 3 == 0 ? 0.0f : k % 3 == 1 ? -0.0f : float(k);
        v.pos[1] = float(k / 3);
        uint32_t nan = 0x7FC00000u | uint32_t(k % 4);
        // A NaN is unequal even to itself, so a weld that compared floats would share none of
        // these vertices. Copying the bits in keeps the payload.
        std::memcpy(&v.normal[1], &nan, 4);
        v.colour[0] = uint8_t(k);
    }
    std::vector<OB_VERTEX> out;
    unsigned s = seed;
    for (int i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps, so one seed gives the same order in each run. The shift drops
        // the low bits, which repeat after short periods in a generator of this kind.
        s = s * 1103515245u + 12345u;
        out.push_back(kinds[(s >> 8) % unsigned(pool)]);
    }
    return out;
}

// Welding as its contract states it: distinct vertices (byte for byte) in first-seen order,
// triangles taken from the index array (or the vertices three at a time) through them.
void referenceWeld(const std::vector<OB_VERTEX>& v, const std::vector<uint16_t>& tris, std::vector<OB_VERTEX>& unique,
                   std::vector<uint16_t>& indices)
{
    std::map<std::string, uint16_t> seen;
    std::vector<uint16_t> remap;
    for (const OB_VERTEX& x : v) {
        // The length is given because a vertex contains zero bytes. As a byte string the key keeps
        // 0.0 and -0.0 apart and lets identical NaNs match.
        const std::string key(reinterpret_cast<const char*>(&x), sizeof x);
        auto it = seen.find(key);
        if (it == seen.end()) {
            // The new number is the size of unique before the vertex is added, so this has to come
            // before the push_back.
            it = seen.emplace(key, uint16_t(unique.size())).first;
            unique.push_back(x);
        }
        remap.push_back(it->second);
    }
    indices.clear();
    // One or two vertices left over at the end form no triangle: 20000 vertices give 6666
    // triangles. The last two were still welded above and stay in the vertex array.
    if (tris.empty())
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            indices.insert(indices.end(), {remap[i], remap[i + 1], remap[i + 2]});
    for (uint16_t t : tris)
        indices.push_back(remap[t]);
}

OBJECT* meshOf(const char* name, const std::vector<OB_VERTEX>& v, bool indexed)
{
    OBJECT* o = obCreateMeshObject(name, int(v.size()), indexed ? int(v.size() / 3) : 0);
    o->flags = OBJECT_VISIBLE;
    std::memcpy(o->baseVertices, v.data(), v.size() * sizeof(OB_VERTEX));
    // The index array simply counts 0, 1, 2 and so on, rounded down to whole triangles, so both
    // forms describe the same triangles and must weld to the same result.
    if (indexed)
        for (size_t i = 0; i < v.size() / 3 * 3; ++i)
            o->indices[i] = uint16_t(i);
    else
        o->triangleCount = uint16_t(v.size() / 3);
    return o;
}

// make is a plain function pointer, so the lambdas in the rows capture nothing and the vertices
// are generated when the test runs, not when the rows are listed.
struct WeldRow {
    const char* name;
    std::vector<OB_VERTEX> (*make)();
    bool indexed;
};

class Weld : public ::testing::TestWithParam<WeldRow> {
protected:
    void SetUp() override { ASSERT_TRUE(obmainInit()); }
    void TearDown() override { obmainKill(); }
};

} // namespace

// Blocks of the weld end at 2048 vertices: rows on both sides of that, with duplicates near and
// far, all within one block and spread over many.
TEST_P(Weld, GivesTheReferenceArrays)
{
    const std::vector<OB_VERTEX> v = GetParam().make();
    std::vector<uint16_t> tris;
    if (GetParam().indexed)
        for (size_t i = 0; i < v.size() / 3 * 3; ++i)
            tris.push_back(uint16_t(i));
    std::vector<OB_VERTEX> unique;
    std::vector<uint16_t> indices;
    referenceWeld(v, tris, unique, indices);
    OBJECT* o = meshOf("w", v, GetParam().indexed);
    obWeldVertices(o);
    // Asserted rather than expected, because the memcmp that follows would read past the shorter
    // array if the sizes differed.
    ASSERT_EQ(o->vertexCount, unique.size());
    EXPECT_EQ(0, std::memcmp(o->baseVertices, unique.data(), unique.size() * sizeof(OB_VERTEX)));
    ASSERT_EQ(size_t(o->triangleCount) * 3, indices.size());
    ASSERT_NE(o->indices, nullptr);
    EXPECT_EQ(0, std::memcmp(o->indices, indices.data(), indices.size() * sizeof(uint16_t)));
    EXPECT_TRUE(o->flags & OBJECT_INDEXED);
}

// The grid of 10922 faces has 65532 vertices; one more face would make 65538, too many for 16-bit
// indices. scattered_few draws 9000 vertices from 40 kinds and so shares nearly all of them, while
// the last row draws 5000 from 60000 kinds and shares few.
INSTANTIATE_TEST_SUITE_P(
    Rows, Weld,
    ::testing::Values(WeldRow{"one_quad", [] { return fanGrid(1, 1); }, true},
                      WeldRow{"block_less_one", [] { auto v = fanGrid(400, 17); v.resize(2047); return v; }, true},
                      WeldRow{"block_and_one", [] { auto v = fanGrid(400, 17); v.resize(2049); return v; }, false},
                      WeldRow{"grid_rows", [] { return fanGrid(2500, 50); }, true},
                      WeldRow{"grid_unindexed", [] { return fanGrid(1200, 31); }, false},
                      WeldRow{"most_vertices", [] { return fanGrid(10922, 100); }, true},
                      WeldRow{"scattered_few", [] { return scattered(9000, 40, 1); }, true},
                      WeldRow{"scattered_many", [] { return scattered(20000, 9000, 7); }, false},
                      WeldRow{"all_distinct", [] { return scattered(5000, 60000, 3); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Joining siblings and welding them in one pass gives the tree of the two passes one after the
// other: siblings of several keys and frames, with and without index arrays, past the vertex
// limit, chained, and a node without triangles.
TEST_F(Post, MergeAndWeldGivesTheTreeOfTheTwoPasses)
{
    // Run twice, because the passes change a tree in place. The generators are deterministic, so
    // both trees start out equal.
    auto build = [](std::vector<OBJECT*>& made) {
        OBJECT* root = obNewWorldObject();
        root->flags = OBJECT_GROUP;
        made.push_back(root);
        OBJECT* last = nullptr;
        auto add = [&](OBJECT* o) {
            // The first node goes into root->child and later ones into the previous node's sibling
            // link, so the list keeps the order of adding.
            o->parent = root;
            (last ? last->sibling : root->child) = o;
            last = o;
            made.push_back(o);
        };
        // The properties change at different periods: scattered vertices at 3, 8 and 13, no index
        // array at 1, 4, 7, 10 and 13, texture 5 at 2, 6 and 10. Neighbours therefore differ in
        // changing combinations.
        for (int i = 0; i < 14; ++i) {
            std::vector<OB_VERTEX> v = i % 5 == 3 ? scattered(900, 50, unsigned(i)) : fanGrid(300 + 97 * i, 13);
            if (i == 9)
                v = fanGrid(6000, 40); // past what the head can still take
            OBJECT* o = meshOf("s", v, i % 3 != 1);
            o->textureIndex = int16_t(i % 4 == 2 ? 5 : -1);
            if (i == 6)
                o->matrix[12] = 3.0f; // another frame
            add(o);
        }
        OBJECT* two = meshOf("two", fanGrid(1, 1), false);
        two->vertexCount = 2; // no whole triangle
        add(two);
        OBJECT* chained = meshOf("c", fanGrid(50, 9), true);
        OBJECT* member = meshOf("m", fanGrid(20, 9), true);
        obAttachChain(chained, member);
        made.push_back(member);
        add(chained);
        add(meshOf("tail", fanGrid(70, 9), false));
        return root;
    };
    std::vector<OBJECT*> a, b;
    OBJECT* one = build(a);
    OBJECT* two = build(b);
    // The one-pass form returns the merge count, so the second tree's lambda hands back what the
    // merge gave and drops the weld's own result. The weld is called on the group and works
    // through the meshes below it.
    EXPECT_EQ(obMergeAndWeld(one), [&] {
        const int merged = obMergeCompatibleObjects(two);
        obWeldVertices(two);
        return merged;
    }());
    // Both trees are flattened in link order, siblings with their chains behind them, so a node
    // that ends up in another place shows as a mismatch at its index.
    std::vector<const OBJECT*> x, y;
    for (const OBJECT* o = one->child; o; o = o->sibling)
        for (const OBJECT* m = o; m; m = m->chain)
            x.push_back(m);
    for (const OBJECT* o = two->child; o; o = o->sibling)
        for (const OBJECT* m = o; m; m = m->chain)
            y.push_back(m);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(x[i]->flags, y[i]->flags);
        EXPECT_EQ(x[i]->owned_, y[i]->owned_);
        ASSERT_EQ(x[i]->vertexCount, y[i]->vertexCount);
        ASSERT_EQ(x[i]->triangleCount, y[i]->triangleCount);
        EXPECT_EQ(x[i]->indexCount, y[i]->indexCount);
        EXPECT_EQ(0, std::memcmp(x[i]->baseVertices, y[i]->baseVertices, sizeof(OB_VERTEX) * x[i]->vertexCount));
        ASSERT_EQ(x[i]->indices == nullptr, y[i]->indices == nullptr);
        if (x[i]->indices) {
            EXPECT_EQ(0, std::memcmp(x[i]->indices, y[i]->indices, sizeof(uint16_t) * 3 * x[i]->triangleCount));
        }
    }
    // 18 meshes went in: 14 from the loop, three more siblings and one chain member. Without this
    // check, passes that both did nothing would satisfy the comparisons above.
    EXPECT_LT(x.size(), 14u); // something was joined
}

// The comparisons that skip the library give what it gives, zeros and NaNs included, and a box
// grown through them is the box grown through the library.
TEST(ObMinMax, MatchTheLibrary)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 3.5f, nan, -nan, 1e-40f, -1e-40f,
                            std::numeric_limits<float>::infinity(), -3.4028235e38f};
    // Comparing bits tells 0.0 from -0.0 and lets equal NaNs match; a float comparison would miss
    // the first difference and fail on the second.
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    for (float a : values)
        for (float b : values) {
            EXPECT_EQ(bits(obMinOf(a, b)), bits(std::fmin(a, b))) << a << " " << b;
            EXPECT_EQ(bits(obMaxOf(a, b)), bits(std::fmax(a, b))) << a << " " << b;
        }
    ObBox box;
    // An inverted box of the largest finite floats, so the first ordinary coordinate replaces both
    // ends.
    float lo[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, hi[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    std::vector<OB_VERTEX> v = scattered(400, 30, 5);
    // The z values cycle through the 11 entries of the table, which puts NaNs, infinity and tiny
    // numbers in the path of the growing box.
    for (size_t i = 0; i < v.size(); ++i)
        v[i].pos[2] = values[i % (sizeof values / sizeof values[0])];
    box.add(v.data(), int(v.size()));
    for (const OB_VERTEX& p : v)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], p.pos[k]);
            hi[k] = std::fmax(hi[k], p.pos[k]);
        }
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bits(box.min[k]), bits(lo[k]));
        EXPECT_EQ(bits(box.max[k]), bits(hi[k]));
    }
}
