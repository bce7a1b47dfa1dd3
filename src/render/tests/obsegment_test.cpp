// Segment tests on hand-built faces: planes, back faces, on-plane starts and list order.
#include "render/obsegment.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using P3 = std::array<float, 3>;

class Segment : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(obmainInit()); }
    void TearDown() override { obmainKill(); }

    // A collidable square at height z, facing +z (counter-clockwise seen from above), or -z.
    static OBJECT* square(float z, bool facingUp = true, float half = 1.0f)
    {
        std::vector<P3> pts = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
        std::vector<uint16_t> idx = facingUp ? std::vector<uint16_t>{0, 1, 2, 0, 2, 3}
                                             : std::vector<uint16_t>{0, 2, 1, 0, 3, 2};
        return make(pts, idx);
    }
    static OBJECT* make(const std::vector<P3>& pts, const std::vector<uint16_t>& idx)
    {
        OBJECT* o = obCreateMeshObject("face", int(pts.size()), int(idx.size() / 3));
        for (size_t i = 0; i < pts.size(); ++i)
            std::memcpy(o->baseVertices[i].pos, pts[i].data(), sizeof(float) * 3);
        std::memcpy(o->indices, idx.data(), idx.size() * sizeof(uint16_t));
        o->flags = OBJECT_VISIBLE | OBJECT_COLLISION;
        EXPECT_EQ(obComputeFaceNormals(o), 1);
        EXPECT_EQ(obComputeBounds(o), 1);
        return o;
    }
    static SegmentHit query(P3 s, P3 e, OBJECT* only = nullptr)
    {
        SegmentHit q{};
        q.onlyObject = only;
        std::memcpy(q.start, s.data(), sizeof q.start);
        std::memcpy(q.end, e.data(), sizeof q.end);
        q.hitFace = -1;
        return q;
    }
};

TEST_F(Segment, CrossingsOfOneFace)
{
    OBJECT* up = square(0.0f);
    // world: what the world walk says; a flat face wholly level with the start is passed over
    // by its quick rejection (nothing of it lies ahead), while the face test itself hits.
    struct Row {
        const char* what;
        P3 start, end;
        bool hit, world;
        P3 point;
    } rows[] = {
        {"straight down through the middle", {0.25f, 0.5f, 2}, {0.25f, 0.5f, -2}, true, true, {0.25f, 0.5f, 0}},
        {"slanted through", {-0.5f, 0, 1}, {0.5f, 0, -1}, true, true, {0, 0, 0}},
        {"end exactly on the plane", {0.5f, -0.5f, 1}, {0.5f, -0.5f, 0}, true, true, {0.5f, -0.5f, 0}},
        {"start on the plane, leading behind", {0.3f, 0.3f, 0}, {0.3f, 0.3f, -5}, true, false, {0.3f, 0.3f, 0}},
        {"start on the plane, leading away", {0.3f, 0.3f, 0}, {0.3f, 0.3f, 5}, false, false, {}},
        {"stops short", {0, 0, 2}, {0, 0, 0.5f}, false, false, {}},
        {"beside the face", {1.5f, 0, 1}, {1.5f, 0, -1}, false, false, {}},
        {"from behind: back faces never", {0, 0, -1}, {0, 0, 1}, false, false, {}},
        {"parallel above", {-2, 0, 0.5f}, {2, 0, 0.5f}, false, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SegmentHit world = query(r.start, r.end);
        EXPECT_EQ(obSegmentHitWorld(&world), r.world);
        SegmentHit q = query(r.start, r.end);
        ASSERT_EQ(obSegmentHitObject(up, &q), r.hit);
        if (r.world) {
            EXPECT_EQ(world.hitFace, q.hitFace);
        }
        if (!r.hit)
            continue;
        EXPECT_EQ(q.hitObject, up);
        EXPECT_GE(q.hitFace, 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(q.hitPoint[k], r.point[k], 1e-5);
            EXPECT_NEAR(q.hitNormal[k], k == 2 ? 1.0f : 0.0f, 1e-6);
        }
        EXPECT_LT(q.hitCosine, 0.0f);
    }
    // Zero length hits nothing, even lying on the face.
    SegmentHit zero = query({0, 0, 0}, {0, 0, 0});
    EXPECT_FALSE(obSegmentHitWorld(&zero));
    // The start on the plane of a solid's face, leading inside, hits there through the world.
    OBJECT* wedge = make({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 0, -1}}, {0, 1, 2, 0, 3, 1});
    up->flags = 0;
    SegmentHit in = query({0.5f, -0.2f, 0}, {0.5f, -0.2f, -3});
    ASSERT_TRUE(obSegmentHitWorld(&in));
    EXPECT_EQ(in.hitObject, wedge);
    EXPECT_EQ(in.hitFace, 0);
    EXPECT_NEAR(in.hitPoint[2], 0.0f, 1e-6);
}

TEST_F(Segment, CosineAndFaceIndex)
{
    OBJECT* o = square(0.0f);
    SegmentHit q = query({0.5f, -0.5f, 1}, {0.5f, -0.5f, -1}); // first triangle (0,1,2)
    ASSERT_TRUE(obSegmentHitWorld(&q));
    EXPECT_EQ(q.hitFace, 0);
    EXPECT_NEAR(q.hitCosine, -1.0f, 1e-6);
    q = query({-0.5f, 0.5f, 1}, {-0.5f, 0.5f, -1}); // second triangle (0,2,3)
    ASSERT_TRUE(obSegmentHitObject(o, &q));
    EXPECT_EQ(q.hitFace, 1);
    q = query({-1, 0.5f, 1}, {1, 0.5f, -1}); // 45 degrees
    ASSERT_TRUE(obSegmentHitObject(o, &q));
    EXPECT_NEAR(q.hitCosine, -0.70710678f, 1e-5);
}

TEST_F(Segment, LeavingABoxFromInsideHitsNothing)
{
    // A closed cube with outward faces: from the centre every face is seen from behind.
    std::vector<P3> pts;
    for (int c = 0; c < 8; ++c)
        pts.push_back({c & 1 ? 1.f : -1.f, c & 2 ? 1.f : -1.f, c & 4 ? 1.f : -1.f});
    OBJECT* cube = make(pts, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
    SegmentHit q = query({0, 0, 0}, {0, 0, 5});
    EXPECT_FALSE(obSegmentHitWorld(&q));
    q = query({0, 0, 5}, {0, 0, 0}); // from outside: the top face
    ASSERT_TRUE(obSegmentHitWorld(&q));
    EXPECT_EQ(q.hitObject, cube);
    EXPECT_NEAR(q.hitPoint[2], 1.0f, 1e-5);
    EXPECT_NEAR(q.hitNormal[2], 1.0f, 1e-5);
}

TEST_F(Segment, ListOrderBeatsDistanceAndFlagsChoose)
{
    OBJECT* far = square(-3.0f); // earlier in the list, further from the start
    OBJECT* near = square(0.0f);
    SegmentHit q = query({0, 0, 5}, {0, 0, -5});
    ASSERT_TRUE(obSegmentHitWorld(&q));
    EXPECT_EQ(q.hitObject, far);
    EXPECT_NEAR(q.hitPoint[2], -3.0f, 1e-5);

    q = query({0, 0, 5}, {0, 0, -5}, near);
    ASSERT_TRUE(obSegmentHitWorld(&q));
    EXPECT_EQ(q.hitObject, near);

    struct Row {
        uint32_t flags;
        bool counts;
    } rows[] = {
        {OBJECT_VISIBLE, false},
        {OBJECT_COLLISION | OBJECT_TERRAIN, false},
        {OBJECT_COLLISION, true},
    };
    for (const Row& r : rows) {
        far->flags = r.flags;
        q = query({0, 0, 5}, {0, 0, -5});
        ASSERT_TRUE(obSegmentHitWorld(&q));
        EXPECT_EQ(q.hitObject, r.counts ? far : near) << std::hex << r.flags;
    }
    // A child is not a top-level object.
    far->parent = near;
    q = query({0, 0, 5}, {0, 0, -5}, far);
    EXPECT_FALSE(obSegmentHitWorld(&q));
    far->parent = nullptr;
}

TEST_F(Segment, QuickRejectionsKeepWhatTheFacesWouldHit)
{
    // A large ground (more than 8 vertices: box corners used) wholly behind the start is skipped,
    // and the segment's extent must meet the box.
    std::vector<P3> pts;
    std::vector<uint16_t> idx;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            pts.push_back({float(x) - 1, float(y) - 1, 0});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            uint16_t a = uint16_t(y * 3 + x), b = uint16_t(a + 1), c = uint16_t(a + 4), d = uint16_t(a + 3);
            idx.insert(idx.end(), {a, b, c, a, c, d});
        }
    make(pts, idx);
    SegmentHit q = query({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1});
    ASSERT_TRUE(obSegmentHitWorld(&q));
    EXPECT_NEAR(q.hitPoint[2], 0.0f, 1e-6);
    q = query({5, 5, 1}, {5, 5, -1}); // outside the box in x and y
    EXPECT_FALSE(obSegmentHitWorld(&q));
    q = query({0.2f, 0.2f, 3}, {0.2f, 0.2f, 1}); // the whole object ahead but not reached
    EXPECT_FALSE(obSegmentHitWorld(&q));
}

TEST_F(Segment, SegmentTestMovesTheEndToTheHit)
{
    OBJECT* o = square(0.0f);
    const float start[3] = {0.1f, 0.2f, 4};
    float end[3] = {0.1f, 0.2f, -4};
    ASSERT_TRUE(obSegmentTest(nullptr, start, end));
    EXPECT_NEAR(end[2], 0.0f, 1e-5);
    EXPECT_NEAR(end[0], 0.1f, 1e-5);
    float away[3] = {0.1f, 0.2f, 8};
    EXPECT_FALSE(obSegmentTest(o, start, away));
    EXPECT_EQ(away[2], 8.0f);
}

TEST_F(Segment, BrokenObjectsAreSkipped)
{
    OBJECT* o = obCreateMeshObject("nofaces", 3, 1); // no face normals computed
    o->flags = OBJECT_COLLISION;
    o->indices[0] = 0, o->indices[1] = 1, o->indices[2] = 2;
    SegmentHit q = query({0, 0, 1}, {0, 0, -1});
    EXPECT_FALSE(obSegmentHitObject(o, &q));
    EXPECT_FALSE(obSegmentHitObject(nullptr, &q));
    EXPECT_FALSE(obSegmentHitWorld(nullptr));
}

} // namespace
