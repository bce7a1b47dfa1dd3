// Model trees with moving parts: DOF comments, positions and the matrix walk.
#include "world/dof.h"
#include "world/ob.h"
#include "world/scnutil.h"
#include "world/trncd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class Dof : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(obmainInit()); }
    void TearDown() override { obmainKill(); }

    static OBJECT* node(const char* name, OBJECT* parent = nullptr)
    {
        OBJECT* o = obNewWorldObject();
        std::snprintf(o->name, sizeof o->name, "%s", name);
        o->flags = OBJECT_VISIBLE;
        if (parent)
            obtreeAppendChild(parent, o);
        return o;
    }

    // A DOF node about origin o with the model axes, rotating about z over [-180, 180].
    OBJECT* dofNode(const char* name, const char* comment, OBJECT* parent = nullptr)
    {
        OBJECT* o = node(name, parent);
        o->flags |= OBJECT_DOF;
        o->dof = new DOF_NODE{};
        params_.push_back(std::make_unique<DOF_PARAMS>());
        DOF_PARAMS* p = params_.back().get();
        *p = {};
        setFrame(p, 1, 2, 3);
        o->dof->params = p;
        if (comment)
            obSetComment(o, comment);
        return o;
    }

    static void setFrame(DOF_PARAMS* p, float x, float y, float z)
    {
        const float o[3] = {x, y, z};
        for (int k = 0; k < 3; ++k) {
            p->origin[k] = o[k];
            p->xAxisPoint[k] = o[k] + (k == 0 ? 1.0f : 0.0f);
            p->xyPlanePoint[k] = o[k] + (k == 1 ? 1.0f : 0.0f);
        }
    }

    static DOF_PARAMS* params(OBJECT* o) { return const_cast<DOF_PARAMS*>(o->dof->params); }

    static void apply(OBJECT* root) { dofApplyAll(root, dofKindTable(), DOF_KIND_COUNT, DOF_KIND_STRIDE); }

    static void transform(const float m[16], const float p[3], float out[3])
    {
        for (int k = 0; k < 3; ++k)
            out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
    }

    std::vector<std::unique_ptr<DOF_PARAMS>> params_;
};

struct CommentRow {
    const char* comment;
    int kind;
    int instance;
};

TEST_F(Dof, CommentNamesGiveKindAndInstance)
{
    const int flap = dofKindId("flap");
    const int iklink1 = dofKindId("iklink1");
    ASSERT_EQ(flap, 47);
    ASSERT_GT(iklink1, 0);
    const CommentRow rows[] = {
        {"flap2\n-30,0,45", flap, 1},
        {"flap", flap, 0},
        {"flap12", flap, 11},
        {"flap112", 0, 11},     // three digits: only the last two are read, "flap1" is no kind
        {"iklink1", iklink1, 0}, // a whole table name, digit and all
        {"iklink12", 0, 11},    // "iklink" is no kind
        {"none", 0, 0},
        {"flap0", flap, 0},
        {"nosuchkind", 0, 0},
        {"", 0, 0},
        {"ttraverseconverge16_", dofKindId("ttraverseconverge16_"), 0},
    };
    for (const CommentRow& r : rows) {
        OBJECT* n = dofNode("n", r.comment);
        apply(n);
        EXPECT_EQ(n->dof->kindId, r.kind) << r.comment;
        EXPECT_EQ(n->dof->instanceId, r.instance) << r.comment;
    }
    OBJECT* n = dofNode("n", "flap2\n-30,0,45");
    apply(n);
    EXPECT_FLOAT_EQ(n->dof->inputLow, -30.0f);
    EXPECT_FLOAT_EQ(n->dof->inputNeutral, 0.0f);
    EXPECT_FLOAT_EQ(n->dof->inputHigh, 45.0f);
}

TEST_F(Dof, LongCommentNamesMatchNoKind)
{
    // A 31-character table name followed by more characters must not match by truncation.
    char table[2][32] = {"none", "abcdefghijklmnopqrstuvwxyz01234"};
    ASSERT_EQ(std::strlen(table[1]), 31u);
    OBJECT* exact = dofNode("a", "abcdefghijklmnopqrstuvwxyz01234");
    OBJECT* longer = dofNode("b", "abcdefghijklmnopqrstuvwxyz01234xyz\n1,2,3");
    OBJECT* huge = dofNode("c", (std::string(5000, 'q') + "7\n1,2,3").c_str());
    for (OBJECT* o : {exact, longer, huge})
        dofApplyAll(o, table[0], 2, 32);
    EXPECT_EQ(exact->dof->kindId, 1);
    EXPECT_EQ(longer->dof->kindId, 0);
    EXPECT_EQ(huge->dof->kindId, 0);
}

TEST_F(Dof, DegenerateAndNonNumberFramesBecomeIdentity)
{
    OBJECT* flat = dofNode("flatnode", "flap");
    params(flat)->xAxisPoint[0] = params(flat)->origin[0]; // x axis of length 0
    OBJECT* nan = dofNode("nannode", "flap");
    params(nan)->origin[0] = std::numeric_limits<float>::quiet_NaN();
    testing::internal::CaptureStderr();
    apply(flat);
    apply(nan);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Invalid DOF data for object flatnode"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid DOF data for object flatnode, setting"), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid DOF data for object nannode, setting matrices to IdentityMatrix"), std::string::npos)
        << log;
    for (OBJECT* o : {flat, nan}) {
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(o->dof->toLocal[i], kIdentity[i]) << o->name << i;
            EXPECT_EQ(o->dof->fromLocal[i], kIdentity[i]) << o->name << i;
        }
    }
}

TEST_F(Dof, MotionBitsFollowTheRanges)
{
    OBJECT* n = dofNode("n", "flap");
    params(n)->rotMin[2] = -10;
    params(n)->rotMax[2] = 10;
    params(n)->transCurrent[0] = 1; // min differs from current
    apply(n);
    EXPECT_EQ(n->dof->flags, 0x8u | 0x100u | 0x10u | 0x200u);
    OBJECT* still = dofNode("s", "flap");
    params(still)->rotMax[1] = 0.0005f; // within 0.001: not free
    apply(still);
    EXPECT_EQ(still->dof->flags, 0u);
}

struct PositionRow {
    float low, neutral, high;
    float x;
    int wrap, mode;
    float t;
};

TEST_F(Dof, SetPositionMapsInputs)
{
    const PositionRow rows[] = {
        {0, 0, 90, 45, 0, 1, 0.5f},     // linear
        {10, 10, 10, 3, 0, 1, 0.0f},    // equal inputs
        {0, 0, 90, 180, 0, 1, 2.0f},    // linear mode is not clamped
        {-90, 0, 90, 45, 0, 0, 0.5f},
        {-90, 0, 90, -45, 0, 0, -0.5f},
        {-90, 0, 90, 0, 0, 0, 0.0f},    // neutral
        {-90, 0, 90, 400, 0, 0, 1.0f},  // clamped
        {-90, 0, 90, -400, 0, 0, -1.0f},
        {0, 0, 360, 450, 1, 0, 0.25f},  // wrapped for any vehicle
        {0, 0, 360, -90, 1, 0, 0.75f},
        {90, 30, -90, 30, 0, 0, 0.0f},  // falling: the neutral input gives 0
        {90, 30, -90, 90, 0, 0, -1.0f}, // falling: low input gives -1
        {90, 30, -90, -90, 0, 0, 1.0f}, // and high input +1
        {90, 0, -90, 500, 0, 0, -1.0f}, // clamped
        {90, 0, -90, 200, 1, 0, -0.2222222f}, // wrapped: 200 is 20
    };
    for (const PositionRow& r : rows) {
        OBJECT* n = dofNode("n", nullptr);
        n->dof->inputLow = r.low;
        n->dof->inputNeutral = r.neutral;
        n->dof->inputHigh = r.high;
        EXPECT_EQ(dofSetPosition(n, r.x, r.wrap, r.mode), 0);
        EXPECT_NEAR(n->dof->position, r.t, 1e-5f) << r.low << " " << r.neutral << " " << r.high << " x " << r.x;
        EXPECT_EQ((n->dof->flags & DOF_LINEAR) != 0, r.mode == 1);
    }
    EXPECT_EQ(dofSetPosition(nullptr, 1, 0, 0), 1);
    OBJECT* frozen = dofNode("f", nullptr);
    frozen->flags2 |= OBJECT2_NOCOLLIDE;
    frozen->dof->inputHigh = 10;
    frozen->dof->position = 0.25f;
    EXPECT_EQ(dofSetPosition(frozen, 10, 0, 1), 0);
    EXPECT_EQ(frozen->dof->position, 0.25f);
}

// One node set again and again, as the vehicles do every frame: the mode flag follows each call
// and a result that differs from the held one only in its sign is still written.
TEST_F(Dof, SetPositionAgainTakesEachCallsModeAndSign)
{
    OBJECT* n = dofNode("n", nullptr);
    n->dof->inputLow = -90;
    n->dof->inputNeutral = 0;
    n->dof->inputHigh = 90;
    ASSERT_EQ(dofSetPosition(n, 45, 0, 1), 0);
    EXPECT_NEAR(n->dof->position, 0.75f, 1e-6f);
    EXPECT_TRUE(n->dof->flags & DOF_LINEAR);
    n->dof->flags |= DOF_ROTATES;
    const uint32_t others = n->dof->flags & ~uint32_t(DOF_LINEAR);
    ASSERT_EQ(dofSetPosition(n, 45, 0, 0), 0);
    EXPECT_NEAR(n->dof->position, 0.5f, 1e-6f);
    EXPECT_EQ(n->dof->flags, others);
    ASSERT_EQ(dofSetPosition(n, 45, 0, 0), 0);
    EXPECT_NEAR(n->dof->position, 0.5f, 1e-6f);
    EXPECT_EQ(n->dof->flags, others);
    ASSERT_EQ(dofSetPosition(n, 0.0f, 0, 0), 0);
    EXPECT_EQ(n->dof->position, 0.0f);
    EXPECT_FALSE(std::signbit(n->dof->position));
    ASSERT_EQ(dofSetPosition(n, -0.0f, 0, 0), 0);
    EXPECT_EQ(n->dof->position, 0.0f);
    EXPECT_TRUE(std::signbit(n->dof->position));
    ASSERT_EQ(dofSetPosition(n, 90, 0, 1), 0);
    EXPECT_NEAR(n->dof->position, 1.0f, 1e-6f);
    EXPECT_EQ(n->dof->flags, others | DOF_LINEAR);
}

// A turret that turns about z through (1, 2, 3) with a barrel, and a hatch beside it.
TEST_F(Dof, TurretWalkMatchesHandProducts)
{
    OBJECT* root = node("hull");
    OBJECT* turret = dofNode("turret", "ttraverse\n-180,0,180", root);
    params(turret)->rotMin[2] = -180;
    params(turret)->rotMax[2] = 180;
    OBJECT* barrel = node("barrel", turret);
    OBJECT* hatch = dofNode("hatch", "hatch", root);
    params(hatch)->rotMax[0] = 90;
    OBJECT* handle = node("handle", hatch);
    OBJECT* dead = dofNode("dead", "none", root);
    params(dead)->rotMax[0] = 90;
    OBJECT* inside = node("inside", dead);
    apply(root);
    ASSERT_EQ(turret->dof->kindId, dofKindId("ttraverse"));
    dofSetPosition(turret, 90, 0, 0); // t 0.5: 90 degrees
    ASSERT_FLOAT_EQ(turret->dof->position, 0.5f);

    const float position[3] = {10, 0, 0};
    const float angles[3] = {0, 0, 0};
    dofSetTransform(root, position, angles);
    // (1, 0, 0) off the turret's origin (render frame (1, 2, -3)) turns by -90 degrees about z
    // to (0, 1, 0) off it, then the placement moves it by 10 in x.
    const float p[3] = {2, 2, -3};
    float out[3];
    transform(barrel->matrix, p, out);
    EXPECT_NEAR(out[0], 11.0f, 1e-5f);
    EXPECT_NEAR(out[1], 3.0f, 1e-5f);
    EXPECT_NEAR(out[2], -3.0f, 1e-5f);
    // The DOF node carries no geometry of its own: it keeps the parent's matrix.
    EXPECT_EQ(std::memcmp(turret->matrix, root->matrix, sizeof root->matrix), 0);
    // Inactive kind: children keep exactly the parent's matrix.
    EXPECT_EQ(std::memcmp(inside->matrix, root->matrix, sizeof root->matrix), 0);
    // The hatch at t 0 (its current value) does not move.
    transform(handle->matrix, p, out);
    EXPECT_NEAR(out[0], 12.0f, 1e-5f);
    EXPECT_NEAR(out[1], 2.0f, 1e-5f);

    // Own geometry moves with the node only with second-word bit 0x2000.
    turret->flags2 |= OBJECT2_DOFGEOMETRY;
    dofSetTransform(root, position, angles);
    EXPECT_EQ(std::memcmp(turret->matrix, barrel->matrix, sizeof barrel->matrix), 0);

    // Hatch opened fully: the handle follows toLocal x Rx x fromLocal x P.
    hatch->dof->position = 1.0f;
    dofSetTransform(root, position, angles);
    float X[16];
    ASSERT_TRUE(dofLocalTransform(hatch, X));
    const float q[3] = {1, 3, -3};
    transform(handle->matrix, q, out);
    float expect[3];
    transform(X, q, expect);
    EXPECT_NEAR(out[0], expect[0] + 10.0f, 1e-5f);
    EXPECT_NEAR(out[1], expect[1], 1e-5f);
    EXPECT_NEAR(out[2], expect[2], 1e-5f);
    // -(90 degrees) about x takes local (0, 1, 0) to (0, 0, 1), render-frame z negated.
    EXPECT_NEAR(expect[0], 1.0f, 1e-5f);
    EXPECT_NEAR(expect[1], 2.0f, 1e-5f);
    EXPECT_NEAR(expect[2], -4.0f, 1e-5f);
}

TEST_F(Dof, FindersSearchTheSubtreeOnly)
{
    OBJECT* root = node("root");
    OBJECT* a = node("a", root);
    OBJECT* b = dofNode("b", "flap3", a);
    OBJECT* sibling = node("sib");
    root->sibling = sibling;
    OBJECT* chained = node("chained");
    obAttachChain(a, chained);
    apply(root);
    OBJECT* found = reinterpret_cast<OBJECT*>(1);
    obtreeFindByName(&found, root, "chained");
    EXPECT_EQ(found, nullptr);
    obtreeFindByName(&found, root, "sib");
    EXPECT_EQ(found, nullptr);
    obtreeFindByName(&found, root, "b");
    EXPECT_EQ(found, b);
    obtreeFindByName(&found, root, "ax");
    EXPECT_EQ(found, nullptr) << "a shares only the first letter";
    obtreeFindDofById(&found, root, 47);
    EXPECT_EQ(found, b);
    obtreeFindDofByIds(&found, root, 47, 2);
    EXPECT_EQ(found, b);
    obtreeFindDofByIds(&found, root, 47, 0);
    EXPECT_EQ(found, nullptr);
    OBJECT* untouched = a;
    obtreeFindByName(&untouched, nullptr, "b");
    EXPECT_EQ(untouched, a);
}

TEST_F(Dof, OneWalkFindsEachInstanceAsTheSingleFinderDoes)
{
    // Pre-order: root, a, a's child c, then b and its child d; c and b are both flap1, the
    // first in the walk wins; a gear1 node never fills a flap slot.
    OBJECT* root = node("root");
    OBJECT* a = dofNode("a", "flap2", root);
    OBJECT* c = dofNode("c", "flap1", a);
    OBJECT* b = dofNode("b", "flap1", root);
    OBJECT* d = dofNode("d", "flap3", b);
    dofNode("g", "gear1", root);
    apply(root);
    OBJECT* all[4] = {a, a, a, a};
    obtreeFindDofsByIds(all, 4, root, 47);
    const OBJECT* expected[4] = {c, a, d, nullptr};
    for (int i = 0; i < 4; ++i) {
        OBJECT* one = nullptr;
        obtreeFindDofByIds(&one, root, 47, i);
        EXPECT_EQ(all[i], expected[i]) << i;
        EXPECT_EQ(all[i], one) << i;
    }
    // The start node counts; its siblings don't.
    OBJECT* two[2] = {};
    obtreeFindDofsByIds(two, 2, b, 47);
    EXPECT_EQ(two[0], b);
    EXPECT_EQ(two[1], nullptr);
    OBJECT* untouched[1] = {a};
    obtreeFindDofsByIds(untouched, 1, nullptr, 47);
    EXPECT_EQ(untouched[0], a);
}

TEST_F(Dof, ShowHideAndBounds)
{
    OBJECT* root = node("root");
    OBJECT* child = node("child", root);
    OBJECT* part = node("part");
    obAttachChain(child, part);
    obtreeHide(root);
    for (OBJECT* o : {root, child, part})
        EXPECT_EQ(o->flags & OBJECT_VISIBLE, 0u) << o->name;
    obtreeShow(root);
    for (OBJECT* o : {root, child, part})
        EXPECT_NE(o->flags & OBJECT_VISIBLE, 0u) << o->name;

    OBJECT* mesh = obCreateMeshObject("m", 2, 0);
    const float pts[2][3] = {{-5, 1, 2}, {-3, -4, 8}};
    for (int i = 0; i < 2; ++i)
        std::memcpy(mesh->baseVertices[i].pos, pts[i], sizeof pts[i]);
    obtreeAppendChild(root, mesh);
    float bounds[6];
    obtreeBounds(bounds, mesh, 1);
    EXPECT_FLOAT_EQ(bounds[0], -5);
    EXPECT_FLOAT_EQ(bounds[3], -3); // a model wholly at negative x keeps a negative maximum
    obtreeBounds(bounds, root, 0);
    EXPECT_FLOAT_EQ(bounds[4], 1);
    EXPECT_FLOAT_EQ(bounds[5], 8);
}

TEST_F(Dof, FrameAndMatrixHelpers)
{
    OBJECT* root = node("root");
    OBJECT* turret = dofNode("turret", "ttraverse", root);
    apply(root);
    const float position[3] = {10, 0, 0}, angles[3] = {0, 0, 0};
    dofSetTransformSwapped(root, position, angles);
    float where[3], turn[3];
    ASSERT_EQ(dofGetWorldFrame(turret, nullptr, where, turn), 0);
    EXPECT_FLOAT_EQ(where[0], 11); // DOF origin (1, 2, 3): render (1, 2, -3), then placed
    EXPECT_FLOAT_EQ(where[1], 2);
    EXPECT_FLOAT_EQ(where[2], -3);
    const float offset[3] = {0, 1, 0};
    ASSERT_EQ(dofGetWorldFrame(turret, offset, where, nullptr), 0);
    EXPECT_FLOAT_EQ(where[1], 3);
    EXPECT_EQ(dofGetWorldFrame(root, nullptr, where, turn), -1);
    EXPECT_EQ(dofGetWorldFrame(nullptr, nullptr, where, turn), -1);

    float m[16];
    std::memcpy(m, kIdentity, sizeof m);
    m[2] = 0.5f;
    m[12] = 2;
    m[13] = 4;
    m[14] = -6;
    double at[3];
    obtreeMatrixPosition(at, m);
    EXPECT_DOUBLE_EQ(at[0], 2);
    EXPECT_DOUBLE_EQ(at[2], 6);
    float flipped[16];
    matFlipZ(flipped, m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(flipped[i], (i == 2 || i == 6 || i == 10 || i == 14) ? -m[i] : m[i]) << i;
    float p[3], a[3];
    matToPositionAngles(m, p, a);
    EXPECT_FLOAT_EQ(p[2], -6);

    const double world[3] = {1, 2, 3};
    float pose[16];
    matFromWorldPose(pose, world, nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(pose[i], kIdentity[i]) << i;
    EXPECT_FLOAT_EQ(pose[12], 1);
    EXPECT_FLOAT_EQ(pose[13], 2);
    EXPECT_FLOAT_EQ(pose[14], -3); // render frame: z negated

    // Marking reaches children and their chains, never the node's siblings.
    OBJECT* other = node("other");
    root->sibling = other;
    OBJECT* part = node("part");
    obAttachChain(turret, part);
    obtreeMarkSubtree(root);
    for (OBJECT* o : {root, turret, part})
        EXPECT_NE(o->flags2 & OBJECT2_NEAR, 0u) << o->name;
    EXPECT_EQ(other->flags2 & OBJECT2_NEAR, 0u);
    root->sibling = nullptr;
}

struct SphereRow {
    float start[3], end[3];
    int hit;
};

TEST(SceneUtil, SegmentSphereIntersect)
{
    const float centre[3] = {0, 0, 0};
    const SphereRow rows[] = {
        {{-5, 0, 0}, {5, 0, 0}, 1},          // through
        {{-0.5f, 0, 0}, {0.5f, 0, 0}, 1},    // both ends inside
        {{-5, 0, 0}, {-1.01f, 0, 0}, 0},     // ends just short
        {{-5, 0, 0}, {-1, 0, 0}, 1},         // touches
        {{-5, 2, 0}, {5, 2, 0}, 0},          // passes beside
        {{0.5f, 0, 0}, {0.5f, 0, 0}, 1},     // a point inside
        {{1, 0, 0}, {1, 0, 0}, 1},           // a point on the sphere
        {{1.5f, 0, 0}, {1.5f, 0, 0}, 0},     // a point outside
    };
    for (const SphereRow& r : rows) {
        int hit = -1;
        EXPECT_EQ(segmentSphereIntersect(&hit, centre, r.start, r.end, 1.0f), 0);
        EXPECT_EQ(hit, r.hit) << r.start[0] << "," << r.start[1] << " -> " << r.end[0];
    }
}

struct KeyRow {
    const char* text;
    const char* key;
    const char* value;
};

TEST(SceneUtil, ParseKeyValue)
{
    const KeyRow rows[] = {
        {"speed=12\n", "speed", "12"},
        {"speed = 12\nnext", "speed", "= 12"},
        {"==  name value with spaces\r", "name", "value with spaces\r"},
        {"", nullptr, nullptr},
        {"   ", nullptr, nullptr},
        {"alone", "alone", ""},
    };
    for (const KeyRow& r : rows) {
        std::vector<char> text(r.text, r.text + std::strlen(r.text) + 1);
        char* key = reinterpret_cast<char*>(1);
        char* value = reinterpret_cast<char*>(1);
        parseKeyValue(&key, &value, text.data());
        if (!r.key) {
            EXPECT_EQ(key, nullptr) << r.text;
            EXPECT_EQ(value, nullptr) << r.text;
            continue;
        }
        ASSERT_NE(key, nullptr) << r.text;
        EXPECT_STREQ(key, r.key);
        EXPECT_STREQ(value, r.value);
    }
}

TEST(SceneUtil, SortItemsAscendingByKey)
{
    trncdHitRecord r[4] = {};
    const float keys[4] = {3, 1, 2, 0.5f};
    for (int i = 0; i < 4; ++i)
        r[i].key = keys[i];
    scnSortItems(r, 0);
    EXPECT_EQ(r[0].key, 3);
    scnSortItems(r, 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_LE(r[i - 1].key, r[i].key);
    double v;
    mathLerp(&v, 2, 6, 0.25);
    EXPECT_DOUBLE_EQ(v, 3);
}

} // namespace
