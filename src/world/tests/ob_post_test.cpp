// Model post-passes: welding, the merge key, tree bounds, tree tags and the LOD wrap.
#include "world/ob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class Post : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(obmainInit()); }
    void TearDown() override { obmainKill(); }

    // A quad as two unindexed triangles: 6 vertices, 4 distinct.
    static OBJECT* quad(const char* name, float x = 0)
    {
        OBJECT* o = obCreateMeshObject(name, 6, 0);
        o->flags = OBJECT_VISIBLE;
        const float v[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 6; ++i) {
            o->baseVertices[i].pos[0] = v[i][0] + x;
            o->baseVertices[i].pos[1] = v[i][1];
        }
        o->triangleCount = 2;
        return o;
    }
};

TEST_F(Post, WeldSharesIdenticalVerticesThroughAnIndexArray)
{
    OBJECT* q = quad("q");
    EXPECT_EQ(obWeldVertices(q), 2);
    EXPECT_EQ(q->vertexCount, 4);
    EXPECT_EQ(q->triangleCount, 2);
    ASSERT_NE(q->indices, nullptr);
    EXPECT_TRUE(q->flags & OBJECT_INDEXED);
    const uint16_t expect[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(0, std::memcmp(q->indices, expect, sizeof expect));
    EXPECT_EQ(obWeldVertices(q), 0); // nothing left to share
    // A vertex differing only in its colour is another vertex.
    OBJECT* r = quad("r");
    r->baseVertices[3].colour[0] = 1;
    EXPECT_EQ(obWeldVertices(r), 1);
    EXPECT_EQ(r->vertexCount, 5);
}

struct KeyRow {
    const char* name;
    void (*change)(OBJECT*);
    bool merges;
};

class MergeKey : public Post, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(MergeKey, DecidesWhetherAChainMemberMerges)
{
    OBJECT* head = quad("head");
    OBJECT* m = quad("member", 5);
    head->materialIndex = m->materialIndex = 2;
    head->textureIndex = m->textureIndex = 3;
    ASSERT_EQ(obAttachChain(head, m), 1);
    GetParam().change(m);
    int worldBefore = obWorldCount();
    EXPECT_EQ(obMergeChainFaces(head), GetParam().merges ? 1 : 0);
    if (GetParam().merges) {
        EXPECT_EQ(head->chain, nullptr);
        EXPECT_EQ(head->vertexCount, 12);
        EXPECT_EQ(head->triangleCount, 4);
        EXPECT_EQ(head->indices[9], 9); // the member's triangles point at its own vertices
        EXPECT_EQ(head->baseVertices[6].pos[0], 5.0f);
        EXPECT_EQ(head->boxMax[0], 6.0f);
        EXPECT_EQ(obWorldCount(), worldBefore - 1);
    } else {
        EXPECT_EQ(head->chain, m);
        EXPECT_EQ(head->vertexCount, 6);
    }
}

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
    EXPECT_EQ(head->chain, big);
    EXPECT_EQ(big->chain, nullptr);
    EXPECT_EQ(head->vertexCount, 18);
    EXPECT_EQ(head->triangleCount, 6);
    EXPECT_EQ(head->baseVertices[6].pos[0], 5.0f);  // a's vertices, then b's
    EXPECT_EQ(head->baseVertices[12].pos[0], 9.0f);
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
    EXPECT_EQ(obComputeTreeBounds(root), 1);
    EXPECT_EQ(a->boxMax[0], 4.0f);
    EXPECT_EQ(leaf->boxMax[0], 0.0f); // untouched
}

struct TagRow {
    const char* comment;
    uint32_t flags, flags2, flags3;
};

class TreeTags : public Post, public ::testing::WithParamInterface<TagRow> {};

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
        EXPECT_EQ(o->flags, GetParam().flags);
        EXPECT_EQ(o->flags2, GetParam().flags2);
        EXPECT_EQ(o->flags3, GetParam().flags3);
    }
    EXPECT_EQ(root->flags | root->flags2 | root->flags3, 0u);
    EXPECT_EQ(beside->flags | beside->flags2 | beside->flags3, 0u);
}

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
