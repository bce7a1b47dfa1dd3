// World object record: lists, registry, walks, tags, vertices, bounds and copies.
#include "world/ob.h"
#include "world/ob_local.h"
#include "world/obpool.h"
#include "render/oglmaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Follows the object record from creation to deletion: the lists and registry that hold it, the
// walks over its parent, child, sibling and chain links, the search for tags in its comment, and
// its vertices, bounds and copies. The fixture opens the object module before a test and closes it
// after, and its helpers build named nodes and meshes for the tests to link. A derived fixture
// adds one fixed tree with two chains, shared by the walk, look-up and tagged-node tests. Tag
// finding and plane maths run on plain values without the module, and so does the last test, which
// takes walk marks from two threads.
class World : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(obmainInit()); }
    void TearDown() override { obmainKill(); }

    // A named world object, appended as the last child of parent when given.
    static OBJECT* node(const char* name, OBJECT* parent = nullptr)
    {
        OBJECT* o = obNewWorldObject();
        std::snprintf(o->name, sizeof o->name, "%s", name);
        o->flags = OBJECT_VISIBLE;
        if (parent) {
            o->parent = parent;
            // Walks with a pointer to the link itself, so an empty child list and the end of the
            // sibling list are one case and need no special treatment.
            OBJECT** link = &parent->child;
            while (*link)
                link = &(*link)->sibling;
            *link = o;
        }
        return o;
    }

    // The triangle count follows from the index list, three to a triangle. Without indices the
    // object is created with 0 triangles and gets vertices only.
    static OBJECT* mesh(const char* name, std::vector<std::array<float, 3>> points,
                        std::vector<uint16_t> indices = {})
    {
        OBJECT* o = obCreateMeshObject(name, int(points.size()), int(indices.size() / 3));
        for (size_t i = 0; i < points.size(); ++i)
            std::memcpy(o->baseVertices[i].pos, points[i].data(), sizeof(float) * 3);
        if (!indices.empty())
            std::memcpy(o->indices, indices.data(), indices.size() * sizeof(uint16_t));
        return o;
    }

    static std::vector<OBJECT*> worldList()
    {
        std::vector<OBJECT*> out;
        for (OBJECT* o = obWorldList(); o; o = o->listNext)
            out.push_back(o);
        return out;
    }
    static bool inList(OBJECT* head, OBJECT* o)
    {
        for (; head; head = head->listNext)
            if (head == o)
                return true;
        return false;
    }
};

// ---------------------------------------------------------------- lists and registry

struct FilingRow {
    uint32_t flags2;
    bool pool;
};

class Filing : public World, public ::testing::WithParamInterface<FilingRow> {};

// node has already filed the object in the world list, with flags2 still 0. A link call must
// therefore move it and not enter it a second time, which is why the two counts must still add up
// to 1.
TEST_P(Filing, LinkAndRelinkFileByThePoolBit)
{
    OBJECT* o = node("a");
    o->flags2 = GetParam().flags2;
    for (auto link : {obLinkObject, obRelinkObject}) {
        link(o);
        EXPECT_EQ(inList(obPoolList(), o), GetParam().pool);
        EXPECT_EQ(inList(obWorldList(), o), !GetParam().pool);
        EXPECT_EQ(obPoolCount() + obWorldCount(), 1);
    }
}

// The row with all bits set and the row with all but the pool bit show that this one bit decides
// and its neighbours don't.
INSTANTIATE_TEST_SUITE_P(Rows, Filing,
                         ::testing::Values(FilingRow{0, false}, FilingRow{OBJECT2_POOL, true},
                                           FilingRow{0xFFFFFFFFu, true}, FilingRow{~OBJECT2_POOL, false},
                                           FilingRow{OBJECT2_SHAREDVERTS | OBJECT2_NORMALMAP, false}));

TEST_F(World, NewObjectsAreZeroedRegisteredAndAppendedInOrder)
{
    OBJECT* a = obNewWorldObject();
    OBJECT* b = obNewWorldObject();
    EXPECT_EQ(worldList(), (std::vector<OBJECT*>{a, b}));
    EXPECT_EQ(obWorldCount(), 2);
    EXPECT_TRUE(obIsRegistered(a));
    EXPECT_EQ(a->flags | a->flags2 | a->flags3, 0u);
    // Material and texture are the exception to the zeroed record: they start at -1.
    EXPECT_EQ(a->materialIndex, -1);
    EXPECT_EQ(a->textureIndex, -1);
    EXPECT_EQ(a->child, nullptr);
    EXPECT_EQ(a->baseVertices, nullptr);
}

TEST_F(World, UnlinkAndInsertAfterKeepBothDirectionsConsistent)
{
    OBJECT* a = node("a");
    OBJECT* b = node("b");
    OBJECT* c = node("c");
    obUnlink(b);
    EXPECT_EQ(worldList(), (std::vector<OBJECT*>{a, c}));
    EXPECT_EQ(b->listNext, nullptr);
    EXPECT_EQ(b->listPrev, nullptr);
    obUnlink(b); // in no list: nothing
    obListInsertAfter(a, b);
    EXPECT_EQ(worldList(), (std::vector<OBJECT*>{a, b, c}));
    EXPECT_EQ(c->listPrev, b);
    // Inserting an object that is already listed moves it: a leaves the front and goes behind c,
    // and the count checked below stays 3.
    obListInsertAfter(c, a);
    EXPECT_EQ(worldList(), (std::vector<OBJECT*>{b, c, a}));
    // With null as the place to insert after, the object goes to the front of the list.
    obListInsertAfter(nullptr, a);
    EXPECT_EQ(worldList(), (std::vector<OBJECT*>{a, b, c}));
    EXPECT_EQ(obWorldCount(), 3);
    EXPECT_EQ(a->listPrev, nullptr);
}

TEST_F(World, UnlinkTreeTakesChainAndSubtreeButNotSiblings)
{
    OBJECT* root = node("root");
    OBJECT* a = node("a", root);
    OBJECT* a1 = node("a1", a);
    OBJECT* b = node("b", root);
    OBJECT* member = node("member");
    OBJECT* childMember = node("childMember");
    OBJECT* outside = node("outside");
    ASSERT_EQ(obAttachChain(a, member), 1);
    ASSERT_EQ(obAttachChain(a1, childMember), 1);
    // Four objects leave the list: a, its chain member, its child a1 and the chain member of that
    // child. b is a's sibling, so it stays along with root.
    obUnlinkTree(a);
    EXPECT_EQ(worldList(), (std::vector<OBJECT*>{root, b, outside}));
    for (OBJECT* o : {a, a1, member, childMember})
        EXPECT_TRUE(obIsRegistered(o)) << o->name; // unlinked, not deleted
}

TEST_F(World, DeletedRecordsAreUnregisteredAndNotReusedWithinAFrame)
{
    OBJECT* a = node("a");
    obDeleteObject(a);
    EXPECT_FALSE(obIsRegistered(a));
    EXPECT_EQ(obWorldCount(), 0);
    std::vector<OBJECT*> fresh;
    for (int i = 0; i < 600; ++i) // more than a slab
        fresh.push_back(obNewWorldObject());
    // A deleted record is held back for a while, so a pointer still kept from this frame doesn't
    // come to name some new object.
    for (OBJECT* o : fresh)
        EXPECT_NE(o, a);
    EXPECT_FALSE(obIsRegistered(a));
    obpoolRunReleases(); // a's frame ends here
    obpoolRunReleases(); // reusable from now on
    bool reused = false;
    // Which free record is handed out first is not relied on; a just has to turn up again within
    // 600 new objects.
    for (int i = 0; i < 600 && !reused; ++i)
        reused = obNewWorldObject() == a;
    EXPECT_TRUE(reused);
    EXPECT_TRUE(obIsRegistered(a));
}

// The registry works on addresses and takes a record the module didn't create, such as the one on
// the stack here.
TEST_F(World, RegistryRefusesStrangersAndNull)
{
    OBJECT onStack{};
    EXPECT_FALSE(obIsRegistered(nullptr));
    EXPECT_FALSE(obIsRegistered(&onStack));
    obRegisterObject(&onStack);
    EXPECT_TRUE(obIsRegistered(&onStack));
    // Must happen before the test returns, or the registry would keep the address of a local that
    // is gone.
    obUnregisterObject(&onStack);
    EXPECT_FALSE(obIsRegistered(&onStack));
    OBJECT* a = node("a");
    obUnregisterObject(a);
    EXPECT_FALSE(obIsRegistered(a));
    obRegisterObject(a);
    EXPECT_TRUE(obIsRegistered(a));
}

TEST_F(World, DeleteLeavesTheParentsChildList)
{
    OBJECT* root = node("root");
    OBJECT* a = node("a", root);
    OBJECT* b = node("b", root);
    OBJECT* c = node("c", root);
    OBJECT* b1 = node("b1", b);
    obDeleteObject(b);
    EXPECT_EQ(root->child, a);
    // b was in the middle of the list, so a's sibling link has to skip to c. Deleting a further
    // down covers the other case, where root->child itself must change.
    EXPECT_EQ(a->sibling, c);
    // The child of a deleted object isn't deleted with it. It loses its parent link, which would
    // otherwise point at the dead record.
    EXPECT_EQ(b1->parent, nullptr);
    obDeleteObject(a);
    EXPECT_EQ(root->child, c);
}

// ---------------------------------------------------------------- chains

TEST_F(World, AttachChainSetsTheMemberBitAndRecomputesTheHeadsBounds)
{
    OBJECT* head = mesh("head", {{0, 0, 0}, {2, 2, 2}});
    OBJECT* m1 = mesh("m1", {{-4, 1, 1}, {-2, 1, 1}});
    OBJECT* m2 = mesh("m2", {{1, 1, 10}});
    ASSERT_EQ(obAttachChain(head, m1), 1);
    ASSERT_EQ(obAttachChain(head, m2), 1);
    EXPECT_EQ(head->chain, m2); // right behind the head
    EXPECT_EQ(m2->chain, m1);
    EXPECT_EQ(m1->chain, nullptr);
    EXPECT_TRUE(m1->flags & OBJECT_ATTACHED);
    EXPECT_TRUE(m2->flags & OBJECT_ATTACHED);
    EXPECT_FALSE(head->flags & OBJECT_ATTACHED);
    // The box spans the head and both members: x from m1's -4 to the head's 2, z from the head's 0
    // to m2's 10. The centre is halfway, so x is (-4 + 2) / 2 = -1.
    const float min[3] = {-4, 0, 0}, max[3] = {2, 2, 10}, centre[3] = {-1, 1, 5};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(head->boxMin[k], min[k]);
        EXPECT_FLOAT_EQ(head->boxMax[k], max[k]);
        EXPECT_FLOAT_EQ(head->boundsCentre[k], centre[k]);
    }
    // The members take over the centre of the whole chain. From its own two vertices m1 would have
    // (-3, 1, 1).
    ASSERT_EQ(obCopyCentreToChain(head), 1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(m1->boundsCentre[k], centre[k]);
        EXPECT_FLOAT_EQ(m2->boundsCentre[k], centre[k]);
    }
}

TEST_F(World, AttachChainRefusesWhatWouldLoopOrLoseMembers)
{
    OBJECT* head = node("head");
    OBJECT* member = node("member");
    OBJECT* other = node("other");
    OBJECT* otherMember = node("otherMember");
    ASSERT_EQ(obAttachChain(head, member), 1);
    ASSERT_EQ(obAttachChain(other, otherMember), 1);
    struct Row {
        OBJECT* head;
        OBJECT* member;
    } rows[] = {
        {nullptr, member}, {head, nullptr}, {head, head}, {head, member}, // twice
        {member, head},  // the head behind its own member: a loop
        {head, other},   // other heads a chain of its own
        {other, member}, // a member of another chain
    };
    for (const Row& r : rows)
        EXPECT_EQ(obAttachChain(r.head, r.member), 0);
    // Checked after the seven refusals, so a refused call must return 0 and also leave the links
    // as they were.
    EXPECT_EQ(head->chain, member);
    EXPECT_EQ(member->chain, nullptr);
    EXPECT_EQ(other->chain, otherMember);
}

// ---------------------------------------------------------------- walks and look-ups

struct TreeFixture {
    // root has the children a and b, and a has a1 and a2. rootSibling stands beside root,
    // chainMember hangs on root's chain and a1Member on a1's.
    OBJECT *root, *a, *a1, *a2, *b, *rootSibling, *chainMember, *a1Member;
};

class Walks : public World {
protected:
    TreeFixture t{};
    void SetUp() override
    {
        World::SetUp();
        t.root = node("root");
        t.a = node("a", t.root);
        t.a1 = node("a1", t.a);
        t.a2 = node("a2", t.a);
        t.b = node("b", t.root);
        t.rootSibling = node("rootSibling");
        // The start of a walk gets a sibling of its own, so the tests can tell walks that stay
        // below the start from those that go on beside it.
        t.root->sibling = t.rootSibling;
        t.chainMember = node("chainMember");
        t.a1Member = node("a1Member");
        obAttachChain(t.root, t.chainMember);
        obAttachChain(t.a1, t.a1Member);
    }
};

TEST_F(Walks, FlagSettersCoverObjectChainAndSubtreeButNotTheStartsSiblings)
{
    // The functions take a member pointer's worth of variety: a row pairs a setter and a clearer
    // with the flag word they work on, so one loop serves three words.
    struct Row {
        int (*set)(OBJECT*, uint32_t);
        int (*clear)(OBJECT*, uint32_t);
        uint32_t OBJECT::*word;
    } rows[] = {{obSetFlagsTree, obClearFlagsTree, &OBJECT::flags},
                {obSetFlags2Tree, obClearFlags2Tree, &OBJECT::flags2},
                {obSetFlags2Subtree, obClearFlags2Tree, &OBJECT::flags2},
                {obSetFlags3Tree, obClearFlags3Tree, &OBJECT::flags3}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.set(t.root, 0x40000), 1);
        for (OBJECT* o : {t.root, t.a, t.a1, t.a2, t.b, t.chainMember, t.a1Member})
            EXPECT_TRUE(o->*r.word & 0x40000) << o->name;
        EXPECT_FALSE(t.rootSibling->*r.word & 0x40000);
        // Starting at a, the walk must reach its child a2 but not its sibling b.
        EXPECT_EQ(r.set(t.a, 0x100), 1);
        EXPECT_FALSE(t.b->*r.word & 0x100); // a's sibling
        EXPECT_TRUE(t.a2->*r.word & 0x100);
        // Both bits go in one call. Two of the rows work on flags2, so the later one depends on
        // the earlier one leaving the word clear.
        EXPECT_EQ(r.clear(t.root, 0x40100), 1);
        for (OBJECT* o : {t.root, t.a, t.a1, t.a2, t.b, t.chainMember, t.a1Member})
            EXPECT_FALSE(o->*r.word & 0x40100) << o->name;
        EXPECT_EQ(r.set(nullptr, 1), 0);
    }
}

TEST_F(Walks, ForEachNodeTakesSiblingsChildrenFirstAndNoChains)
{
    std::vector<std::string> seen;
    obForEachNode(
        t.root, [](OBJECT* n, void* u) { static_cast<std::vector<std::string>*>(u)->push_back(n->name); }, &seen);
    // A node comes after its children: a1 and a2 before a, then b, then root. Unlike the flag
    // setters, this walk goes on to the start's sibling, and the two chain members don't appear.
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "a", "b", "root", "rootSibling"}));
}

TEST_F(Walks, CyclesEndTheWalk)
{
    t.a2->sibling = t.a; // loops back
    t.a1Member->chain = t.a1;
    int count = 0;
    obForEachNode(t.root, [](OBJECT*, void* u) { ++*static_cast<int*>(u); }, &count);
    // The tree has six nodes outside the chains. The bound is loose on purpose of the check, which
    // is that the walk ends, not how often it calls back.
    EXPECT_LT(count, 20);
    EXPECT_EQ(obSetFlagsTree(t.root, 0x4), 1);
    obUnlinkTree(t.root);
    EXPECT_EQ(obFindInTree(t.root, "nowhere"), nullptr);
    t.a->child = t.a; // a node is its own child
    EXPECT_EQ(obFindInTree(t.root, "nowhere"), nullptr);
    t.a->parent = t.a;
    // obFindRootObject climbs past a DOF node to its parent. With a as its own parent that climb
    // would never end, so it has to notice the loop and give null.
    t.a->flags = OBJECT_DOF;
    EXPECT_EQ(obFindRootObject(t.a), nullptr);
}

TEST_F(Walks, FindInTreeSearchesPreOrderWithoutChainsOrStartSiblings)
{
    EXPECT_EQ(obFindInTree(t.root, "root"), t.root);
    EXPECT_EQ(obFindInTree(t.root, "a2"), t.a2);
    EXPECT_EQ(obFindInTree(t.root, "b"), t.b);
    EXPECT_EQ(obFindInTree(t.root, "chainMember"), nullptr);
    EXPECT_EQ(obFindInTree(t.a, "b"), nullptr);
    EXPECT_EQ(obFindInTree(t.root, "A2"), nullptr); // exact
    EXPECT_EQ(obFindInTree(nullptr, "a"), nullptr);
    EXPECT_EQ(obFindInTree(t.root, nullptr), nullptr);
}

TEST_F(Walks, FindRootObjectStopsBelowGroupingOrAtUnregisteredNodes)
{
    // The search climbs the parent links past grouping kinds and gives the first plain node, which
    // may be the start itself. a1 is visible and a group at once, and still counts as grouping.
    t.root->flags = OBJECT_VISIBLE;
    t.a->flags = OBJECT_DOF;
    t.a1->flags = OBJECT_GROUP | OBJECT_VISIBLE;
    struct Row {
        OBJECT* start;
        OBJECT* unregistered;
        OBJECT* want;
    } rows[] = {
        {t.a1, nullptr, t.root},      // group, DOF, then the plain root
        {t.a2, nullptr, t.a2},        // plain itself
        {t.a, nullptr, t.root},
        {t.a1, t.a, nullptr},         // an unregistered record on the way
        {t.a1, t.a1, nullptr},        // the start itself unregistered
        {t.a, t.root, nullptr},
        {nullptr, nullptr, nullptr},
    };
    // The registry is restored after each row, since the later rows need the full path again. An
    // unregistered node gives null wherever it lies: as the start, on the way, or as the root that
    // would have been the answer.
    for (const Row& r : rows) {
        if (r.unregistered)
            obUnregisterObject(r.unregistered);
        EXPECT_EQ(obFindRootObject(r.start), r.want);
        if (r.unregistered)
            obRegisterObject(r.unregistered);
    }
    t.root->flags = OBJECT_LOD; // the chain ends without a plain object
    EXPECT_EQ(obFindRootObject(t.a1), nullptr);
}

// Three records have the same name. The pool list is searched first, then the world list, and the
// visible one wins over the hidden one that was made earlier.
TEST_F(Walks, FindByNameTakesVisibleObjectsPoolListFirst)
{
    OBJECT* hidden = node("target");
    hidden->flags = 0;
    OBJECT* inWorld = node("target");
    OBJECT* inPool = node("target");
    inPool->flags2 |= OBJECT2_POOL;
    obLinkObject(inPool);
    EXPECT_EQ(obFindByName("target"), inPool);
    obUnlink(inPool);
    EXPECT_EQ(obFindByName("target"), inWorld);
    obUnlink(inWorld);
    // With both visible records unlinked, just the registry still knows them. Which of the two
    // comes first isn't fixed, so either is accepted, but not the hidden one.
    OBJECT* found = obFindByName("target"); // every registered record
    EXPECT_TRUE(found == inWorld || found == inPool);
    EXPECT_EQ(obFindByName("Target"), nullptr);
    EXPECT_EQ(obFindByName(nullptr), nullptr);
    // A record's name holds at most 63 characters, so a name of 70 can match nothing.
    EXPECT_EQ(obFindByName(std::string(70, 'x').c_str()), nullptr);
}

// Here letter case doesn't matter, unlike in obFindByName, but the whole name has to match: "barn"
// doesn't find "Barn_01".
TEST_F(Walks, FindPoolObjectIgnoresCase)
{
    OBJECT* m = node("Barn_01");
    m->flags2 |= OBJECT2_POOL;
    obLinkObject(m);
    EXPECT_EQ(obFindPoolObject("barn_01"), m);
    EXPECT_EQ(obFindPoolObject("BARN_01"), m);
    EXPECT_EQ(obFindPoolObject("barn"), nullptr);
    EXPECT_EQ(obFindPoolObject("root"), nullptr); // world list only
}

// ---------------------------------------------------------------- tags

struct TagRow {
    // An offset of -1 stands for rows in which no position is compared. Otherwise it counts bytes
    // from the start of the comment: in "x\r\ncapture 5" the tag's line begins at 3.
    const char* comment;
    const char* tag;
    bool line, start, text; // obFindTagLine, obFindTagStart, obFindTagText
    int offset;             // of the line found (obFindTagText), or of the rest (line finder)
};

class Tags : public ::testing::TestWithParam<TagRow> {};

TEST_P(Tags, Finders)
{
    const TagRow& r = GetParam();
    const char* out = nullptr;
    EXPECT_EQ(obFindTagLine(&out, r.comment, r.tag), r.line);
    EXPECT_EQ(obFindTagStart(&out, r.comment, r.tag), r.start);
    // Cleared so that a pointer left by the two finders above can't pass for the result of this
    // one.
    out = nullptr;
    EXPECT_EQ(obFindTagText(&out, r.comment, r.tag), r.text);
    if (r.text && r.offset >= 0) {
        EXPECT_EQ(out - r.comment, r.offset);
    }
}

// The line finder asks whether the tag begins with the line's first word; the other two ask
// whether the line begins with the tag. So "cap 1" passes just the line finder, and "captured"
// passes just the other two.
INSTANTIATE_TEST_SUITE_P(
    Rows, Tags,
    ::testing::Values(
        TagRow{"capture", "capture", true, true, true, 0},
        TagRow{"x\r\ncapture 5", "capture", true, true, true, 3},
        // A lone LF doesn't split CR LF lines; any control character splits text lines.
        TagRow{"x\ncapture", "capture", false, false, true, 2},
        TagRow{"x\tcapture", "capture", false, false, true, 2},
        TagRow{"x\x01nofire", "nofire", false, false, true, 2},
        // The line finder compares over the word: a leading part of the tag matches.
        TagRow{"cap 1", "capture", true, false, false, -1},
        TagRow{"captured", "capture", false, true, true, 0},
        TagRow{"ode=box", "ode=", false, true, true, 0},
        // Empty lines, words and tags never match.
        TagRow{"", "capture", false, false, false, -1},
        TagRow{"\r\n\r\n", "capture", false, false, false, -1},
        TagRow{"   \r\nx", "capture", false, false, false, -1},
        TagRow{"\n\n\x02", "hitmap", false, false, false, -1},
        TagRow{"capture", "", false, false, false, -1},
        TagRow{"a\r\n\r\nhitmap", "hitmap", true, true, true, 5},
        TagRow{"\r", "x", false, false, false, -1}));

TEST(TagsRest, LineFinderGivesTheTextAfterTheWord)
{
    const char* rest = nullptr;
    // Blanks before the word and after it are skipped. The result points into the comment itself
    // and runs on past the end of the line, so the test takes five characters and no more.
    ASSERT_TRUE(obFindTagLine(&rest, "a b\r\n  capture \t 12 34\r\nz", "capture"));
    EXPECT_EQ(std::string(rest, 5), "12 34");
    ASSERT_TRUE(obFindTagLine(&rest, "capture", "capture"));
    // A tag with nothing after it still succeeds, and the rest is the empty end of the comment,
    // not null.
    EXPECT_EQ(*rest, '\0');
    EXPECT_FALSE(obFindTagLine(&rest, nullptr, "capture"));
    EXPECT_FALSE(obFindTagLine(&rest, "capture", nullptr));
}

TEST_F(Walks, TaggedNodesChildrenFirstThenNodeThenSiblings)
{
    obSetComment(t.root, "origin1\nother");
    obSetComment(t.a, "origin1 x");
    obSetComment(t.a2, "x\r\norigin12");
    obSetComment(t.rootSibling, "origin1");
    obSetComment(t.b, "\n\norig");
    // Starts at some other node, so the null expected after the failed search shows that the
    // search writes its output in that case too.
    OBJECT* out = t.b;
    // Children come first, so a2 is found before a and root although it lies deepest. Its line
    // "origin12" is enough, because a line just has to begin with the tag.
    EXPECT_EQ(obFindTaggedNode(&out, t.root, "origin1"), t.a2);
    EXPECT_EQ(out, t.a2);
    EXPECT_EQ(obFindTaggedNode(&out, t.root, "nothing"), nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(obFindTaggedNode(nullptr, t.root, ""), nullptr);

    std::vector<std::string> seen;
    // The callback gets the matching line and not the whole comment: a2's comment starts with x,
    // yet an o is expected.
    auto record = [](OBJECT* n, const char* line, void* u) {
        static_cast<std::vector<std::string>*>(u)->push_back(std::string(n->name) + ":" + line[0]);
    };
    // b is left out here, as its line "orig" is shorter than the tag.
    EXPECT_EQ(obForEachTagged(t.root, "origin1", &seen, record), 4);
    EXPECT_EQ(seen, (std::vector<std::string>{"a2:o", "a:o", "root:o", "rootSibling:o"}));
    // Simple form: the line's own length decides, so "orig" matches and "origin12" doesn't.
    seen.clear();
    // The comparison runs over the length of the line, so a's "origin1 x" is out as well: it is
    // longer than the tag.
    EXPECT_EQ(obForEachTaggedSimple(t.root, "origin1", &seen, record), 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"b:o", "root:o", "rootSibling:o"}));
    // Comments of nothing but line breaks match no tag in either form.
    obSetComment(t.root, "\r\n");
    EXPECT_EQ(obForEachTaggedSimple(t.root, "", nullptr, nullptr), 0);
}

// ---------------------------------------------------------------- vertices and geometry

TEST_F(World, StridedAccessorsUseThe36ByteLayout)
{
    // A vertex holds its position at 0, normal at 12, colour at 24 and texture coordinates at 28.
    // With 12 + 12 + 4 + 8 bytes that makes the stride of 36.
    OBJECT* o = mesh("m", {{1, 2, 3}, {4, 5, 6}});
    o->baseVertices[1].colour[0] = 0x11;
    o->baseVertices[1].uv[1] = 0.5f;
    uint8_t* base = reinterpret_cast<uint8_t*>(o->baseVertices);
    struct Row {
        int (*get)(const OBJECT*, ObStrided*);
        int offset;
    } rows[] = {{obGetBaseVertices, 0},  {obGetBasePositions, 0}, {obGetBaseNormals, 12},
                {obGetBaseColors, 24},   {obGetBaseTexCoords, 28}, {obGetBaseTexCoords2, 28},
                {obGetVertices, 0},      {obGetNormals, 12},       {obGetTexCoords, 28}};
    for (const Row& r : rows) {
        ObStrided s{};
        EXPECT_EQ(r.get(o, &s), 2);
        EXPECT_EQ(s.stride, 36);
        EXPECT_EQ(s.data, base + r.offset);
    }
    ObStrided s{};
    EXPECT_EQ(obGetBaseColors(o, &s), 2);
    // One stride on from the first colour lies the first colour byte of vertex 1, which was set to
    // 0x11 above.
    EXPECT_EQ(s.data[s.stride], 0x11);
    // No writable copy yet: the current vertices are the base ones.
    EXPECT_EQ(obGetVertexData(o), o->baseVertices);
    EXPECT_EQ(obResetWritableVertices(o), 0);
    // The first request for writable data makes the second array, whichever component is asked
    // for. The other writable accessors below then point into that same array.
    ASSERT_EQ(obGetWritableColors(o, &s), 2);
    ASSERT_NE(o->vertices, nullptr);
    EXPECT_EQ(s.data, reinterpret_cast<uint8_t*>(o->vertices) + 24);
    EXPECT_EQ(obGetVertexData(o), o->vertices);
    struct WRow {
        int (*get)(OBJECT*, ObStrided*);
        int offset;
    } wrows[] = {{obGetWritableVertices, 0}, {obGetWritableNormals, 12}, {obGetWritableTexCoords, 28}};
    for (const WRow& r : wrows) {
        EXPECT_EQ(r.get(o, &s), 2);
        EXPECT_EQ(s.data, reinterpret_cast<uint8_t*>(o->vertices) + r.offset);
    }
    // Writing to the copy must not reach the base vertices, because the reset below restores the
    // copy from them.
    o->vertices[0].pos[0] = 99;
    EXPECT_EQ(o->baseVertices[0].pos[0], 1);
    EXPECT_EQ(obResetWritableVertices(o), 1);
    EXPECT_EQ(o->vertices[0].pos[0], 1);
    ObVertexFormat f{};
    ASSERT_EQ(obGetVertexFormat(o, &f), 1);
    EXPECT_EQ(f.count, 2);
    // Once there is a writable copy, the format describes that copy and not the base vertices.
    EXPECT_EQ(f.texCoord.data, reinterpret_cast<uint8_t*>(o->vertices) + 28);
    OBJECT* empty = node("e");
    EXPECT_EQ(obGetVertices(empty, &s), 0);
    // s still held pointers from the calls above, so a call that finds no vertices has to clear
    // the pointer as well as return 0.
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(obGetWritableVertices(empty, &s), 0);
    EXPECT_EQ(obGetVertexFormat(empty, &f), 0);
}

TEST_F(World, AllocBaseVerticesOnlyWhenOwnAndMissing)
{
    OBJECT* o = node("o");
    o->vertexCount = 3;
    OB_VERTEX* v = obAllocBaseVertices(o);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[2].pos[2], 0.0f);
    // A second call gives back the array that is there, so vertices already written aren't lost.
    EXPECT_EQ(obAllocBaseVertices(o), v);
    OBJECT* shared = node("s");
    shared->vertexCount = 3;
    shared->flags2 = OBJECT2_SHAREDVERTS;
    // An object marked as sharing its vertices gets none of its own, even though it has a count
    // and no array yet.
    EXPECT_EQ(obAllocBaseVertices(shared), nullptr);

    EXPECT_EQ(obAllocIndices(o), nullptr); // no triangles
    o->triangleCount = 2;
    uint16_t* indices = obAllocIndices(o);
    ASSERT_NE(indices, nullptr);
    // Three indices for each of the two triangles. The call sets the count itself and hands the
    // array out zeroed.
    EXPECT_EQ(o->indexCount, 6);
    EXPECT_EQ(indices[5], 0);
    EXPECT_EQ(obAllocIndices(o), indices);
}

TEST_F(World, NameAndCommentAreTheRecordsOwnCopies)
{
    OBJECT* o = node("o");
    char text[] = "capture 5";
    ASSERT_EQ(obSetComment(o, text), 1);
    // Changing the caller's buffer must not show in the record, which proves that the text was
    // copied.
    text[0] = 'X';
    EXPECT_STREQ(o->comment, "capture 5");
    ASSERT_EQ(obSetComment(o, "nofire"), 1); // the first copy is freed (the leak check sees it)
    EXPECT_STREQ(o->comment, "nofire");
    ASSERT_EQ(obSetComment(o, nullptr), 1);
    EXPECT_EQ(o->comment, nullptr);
    ASSERT_EQ(obSetName(o, std::string(80, 'n').c_str()), 1);
    // 80 characters are cut to what fits with the terminator, and the call still succeeds.
    EXPECT_EQ(std::strlen(o->name), size_t(OB_NAME_LEN - 1));
    EXPECT_EQ(obSetName(nullptr, "x"), 0);
    EXPECT_EQ(obSetComment(nullptr, "x"), 0);
}

TEST_F(World, MeshCreationChecksItsCounts)
{
    OBJECT* o = nullptr;
    EXPECT_EQ(obCreateMesh(&o, "lod1", 0, 0), 1);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, "lod1");
    // 65536 is one more than a 16-bit number holds. o still points at the object made just before,
    // so the failed call has to set it to null.
    EXPECT_EQ(obCreateMesh(&o, "big", 65536, 1), 0);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(obCreateMeshObject("neg", -1, 0), nullptr);
    EXPECT_EQ(obCreateMesh(nullptr, "x", 1, 1), 0);
    OBJECT* m = obCreateMeshObject(std::string(100, 'n').c_str(), 4, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::strlen(m->name), 63u);
    EXPECT_EQ(m->vertexCount, 4);
    EXPECT_EQ(m->triangleCount, 2);
    EXPECT_EQ(m->indexCount, 6);
}

TEST_F(World, BoundsAgainstHandWorkedValues)
{
    OBJECT* o = mesh("box", {{-1, 0, 2}, {3, 4, 2}, {1, 2, 6}});
    ASSERT_EQ(obComputeBounds(o), 1);
    const float min[3] = {-1, 0, 2}, max[3] = {3, 4, 6}, c[3] = {1, 2, 4};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(o->boxMin[k], min[k]);
        EXPECT_FLOAT_EQ(o->boxMax[k], max[k]);
        EXPECT_FLOAT_EQ(o->boundsCentre[k], c[k]);
        EXPECT_FLOAT_EQ(o->sphereCentre[k], c[k]);
        // The offsets are the box corners seen from the centre: on x, -1 - 1 = -2 and 3 - 1 = 2.
        EXPECT_FLOAT_EQ(o->boxOffsetMin[k], min[k] - c[k]);
        EXPECT_FLOAT_EQ(o->boxOffsetMax[k], max[k] - c[k]);
    }
    EXPECT_FLOAT_EQ(o->radiusSq, 12.0f); // (2,2,2) away: the first two corners
    EXPECT_EQ(obComputeBounds(node("empty")), 0);

    float centre[3], box[2][3], radii[2];
    OBJECT* member = mesh("m", {{1, 2, 14}});
    ASSERT_EQ(obAttachChain(o, member), 1);
    ASSERT_EQ(obComputeChainBounds(o, centre, box, radii), 1);
    // The member at z = 14 stretches the box to 2..14, so the centre moves from 4 to 8.
    EXPECT_FLOAT_EQ(centre[2], 8.0f);
    EXPECT_FLOAT_EQ(box[1][2], 14.0f);
    // radii[1] is the squared radius and radii[0] its root. The farthest vertices lie (2, 2, 6)
    // from the new centre, which gives 4 + 4 + 36 = 44.
    EXPECT_FLOAT_EQ(radii[1], 4 + 4 + 36);
    EXPECT_FLOAT_EQ(radii[0], std::sqrt(44.0f));
    EXPECT_EQ(obComputeChainBounds(node("none"), centre, box, radii), 0);
}

TEST_F(World, FaceNormalsAndOutwardEdgesAgainstHandWorkedValues)
{
    OBJECT* o = mesh("tri", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 5}}, {0, 1, 2, 0, 3, 1});
    ASSERT_EQ(obComputeFaceNormals(o), 1);
    // The first triangle lies in the xy plane and faces +z. The second has the edges (0, 0, 5) and
    // (2, 0, 0) from its first corner, whose cross product (0, 10, 0) gives +y, so the order of
    // the corners decides the sign.
    const float n0[3] = {0, 0, 1}, n1[3] = {0, 1, 0};
    // Three unit vectors for the first face, one to an edge, lying in its plane and pointing away
    // from it. For the edge (2, 0, 0) the cross product with the normal (0, 0, 1) is (0, -2, 0),
    // which becomes (0, -1, 0).
    const float e0[9] = {0, -1, 0, 0.70710677f, 0.70710677f, 0, -1, 0, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(o->faceNormals[k], n0[k], 1e-6);
        EXPECT_NEAR(o->faceNormals[3 + k], n1[k], 1e-6);
        // The Xf arrays start out with the same values as the plain ones.
        EXPECT_NEAR(o->faceNormalsXf[k], n0[k], 1e-6);
    }
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(o->faceRecords[k], e0[k], 1e-6);
        EXPECT_NEAR(o->faceRecordsXf[k], e0[k], 1e-6);
    }
    // An index past the vertices is refused; a collinear triangle gets a zero normal, not NaN.
    o->indices[5] = 4;
    EXPECT_EQ(obComputeFaceNormals(o), 0);
    OBJECT* flat = mesh("flat", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 1, 2});
    ASSERT_EQ(obComputeFaceNormals(flat), 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(flat->faceNormals[k], 0.0f);
    EXPECT_EQ(obComputeFaceNormals(node("none")), 0);
}

TEST(Planes, FromPoints)
{
    // A plane is a unit normal and a distance d, with normal · p + d = 0 for points on it. The
    // normal is (p1 - p0) × (p2 - p0): in the second row (0, 1, 0) × (1, 0, 0) = (0, 0, -1), and
    // at z = 3 that makes d = 3.
    struct Row {
        float p0[3], p1[3], p2[3];
        float plane[4];
        int result;
    } rows[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}, 1},
        {{0, 0, 3}, {0, 1, 3}, {1, 0, 3}, {0, 0, -1, 3}, 1},
        {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 0, 0, -1}, 1},
        {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 0, 0, 0}, 0},
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0, 0}, 0},
    };
    for (const Row& r : rows) {
        // Filled with nines so that the zeros expected for points on one line must have been
        // written by the call.
        float plane[4] = {9, 9, 9, 9};
        EXPECT_EQ(obPlaneFromPoints(r.p0, r.p1, r.p2, plane), r.result);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(plane[k], r.plane[k], 1e-6);
    }
}

TEST_F(World, SegmentTestLeavesTheEndAloneWithoutAHit)
{
    OBJECT* o = mesh("wall", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    o->flags = OBJECT_VISIBLE | OBJECT_COLLISION;
    const float start[3] = {5, 5, 1}; // beside the triangle
    float end[3] = {5, 5, -1};
    EXPECT_FALSE(obSegmentTest(nullptr, start, end));
    EXPECT_EQ(end[2], -1.0f);
    EXPECT_FALSE(obSegmentTest(o, nullptr, end));
}

// ---------------------------------------------------------------- copies

TEST_F(World, DuplicateCopiesFieldsAndOwnsItsArrays)
{
    OBJECT* src = mesh("src", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    ASSERT_EQ(obComputeFaceNormals(src), 1);
    OBJECT* after = node("after");
    src->flags = OBJECT_VISIBLE | OBJECT_DOF;
    // The first two bits tell of arrays and a record that belong elsewhere. The copy gets its own
    // arrays and no mesh record, so just the blended bit may carry over.
    src->flags2 = OBJECT2_SHAREDVERTS | OBJECT2_MESHRECORD | OBJECT2_BLENDED;
    src->flags3 = OBJECT3_WATER;
    char comment[] = "hitmap";
    src->comment = comment; // not the record's own: the copy still takes its own
    src->textureIndex = 7;
    src->heading = 1.5f;
    static DOF_PARAMS params{};
    DOF_NODE dof{};
    dof.params = &params;
    dof.kindId = 47;
    src->dof = new DOF_NODE(dof);
    auto* material = new oglMaterial();
    // Takes the reference that src holds, so the count is 1 before the copy is made, 2 while both
    // exist and 1 again after the copy is deleted.
    material->ref();
    src->material = material;
    int fakeCollider = 0;
    src->collider = reinterpret_cast<physicsCollider*>(&fakeCollider);
    ObMeshRecord record{};
    src->mesh = &record;
    src->parent = after;
    src->chain = after;
    // Tree links are the copy's own too; set only for the copy and cleared before teardown.
    src->child = src->sibling = after;

    OBJECT* copy = obDuplicateObject(src);
    src->child = src->sibling = nullptr;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->child, nullptr);
    EXPECT_EQ(copy->sibling, nullptr);
    // The copy is listed right behind its source and not at the end, so it comes before after.
    EXPECT_EQ(worldList(), (std::vector<OBJECT*>{src, copy, after}));
    EXPECT_TRUE(obIsRegistered(copy));
    EXPECT_STREQ(copy->name, "src");
    EXPECT_EQ(copy->flags, OBJECT_VISIBLE | OBJECT_DOF | OBJECT_DUPLICATE);
    EXPECT_EQ(copy->flags2, OBJECT2_BLENDED);
    EXPECT_EQ(copy->flags3, OBJECT3_WATER);
    EXPECT_EQ(copy->textureIndex, 7);
    EXPECT_FLOAT_EQ(copy->heading, 1.5f);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->chain, nullptr);
    EXPECT_NE(copy->comment, src->comment);
    EXPECT_STREQ(copy->comment, "hitmap");
    EXPECT_NE(copy->baseVertices, src->baseVertices);
    EXPECT_EQ(std::memcmp(copy->baseVertices, src->baseVertices, 3 * sizeof(OB_VERTEX)), 0);
    EXPECT_NE(copy->indices, src->indices);
    EXPECT_NE(copy->faceNormals, src->faceNormals);
    EXPECT_NE(copy->faceRecordsXf, src->faceRecordsXf);
    EXPECT_FLOAT_EQ(copy->faceNormals[2], 1.0f);
    ASSERT_NE(copy->dof, nullptr);
    EXPECT_NE(copy->dof, src->dof);
    // The DOF node is the copy's own, but both nodes point to the same parameters, which is why
    // params has to outlive both.
    EXPECT_EQ(copy->dof->params, &params);
    EXPECT_EQ(copy->dof->kindId, 47);
    // The node's flags were 0 in the source; in the copy they are exactly DOF_COPY.
    EXPECT_EQ(copy->dof->flags, uint32_t(DOF_COPY));
    EXPECT_EQ(copy->material, material);
    EXPECT_EQ(material->referenceCount(), 2);
    EXPECT_EQ(copy->collider, nullptr);
    EXPECT_EQ(copy->mesh, nullptr);

    obDeleteObject(copy);
    EXPECT_EQ(material->referenceCount(), 1);
    // These three pointed at locals of this test. They are cleared before teardown, so that
    // deleting src can't try to free or use them.
    src->comment = nullptr;
    src->collider = nullptr;
    src->mesh = nullptr;
    EXPECT_EQ(obDuplicateObject(nullptr), nullptr);
}

// The copy follows its source: with no list position to go behind it enters no list, but it is
// registered like any other object.
TEST_F(World, DuplicateOfAnUnlistedObjectStaysUnlisted)
{
    OBJECT* src = node("src");
    obUnlink(src);
    OBJECT* copy = obDuplicateObject(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(obWorldCount(), 0);
    EXPECT_TRUE(obIsRegistered(copy));
}

} // namespace

// The weapons' collision worker walks trees beside the main thread: two threads taking marks at
// once never get the same one (a shared mark made one walk take the other's nodes for a cycle).
TEST(WalkMarks, TwoThreadsNeverTakeTheSameMark)
{
    constexpr int kEach = 200000;
    // Both arrays have their full size before the thread starts, and a thread writes to just one
    // of them, so the test itself needs no lock.
    std::vector<uint32_t> a(kEach), b(kEach);
    std::thread other([&] {
        for (uint32_t& m : b)
            m = obNewWalkMark();
    });
    for (uint32_t& m : a)
        m = obNewWalkMark();
    // b may be read only after the other thread has finished writing it.
    other.join();
    std::vector<uint32_t> all(a);
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    // After sorting, equal marks lie next to each other, so the absence of an equal pair proves
    // the 400000 marks distinct.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), 0u), 0);
}
