// Tree culling over the sample tree types: the cell walk against a plain loop over every tree,
// the level-of-detail classification, the billboard streams and the change detector.
#include "app/cam.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/mtrand.h"
#include "core/world.h"
#include "platform/plat_window.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "core/pref.h"
#include "script/scenario.h"
#include "treekit/arbora_wind_model.h"
#include "vegetation/atf.h"
#include "vegetation/atf_cull.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "render/shadow.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"
#include "world/trnslot.h"
#include "../../../tests/fakes/gl_window.h"
#include "sample_trees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Fixture that gives a test a hidden GL window, the sample trees in a scratch directory and a
// 5-wide grid of terrain slots backed by its own cell arrays. A test then plants trees, sets the
// view, runs a cull or classifies a tree by hand, and reads the per-type lists and counters.
class Culling : public ::testing::Test {
protected:
    void SetUp() override
    {
        oglSetLegacyProfile(true);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("cull test", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        // A display that refuses the default attributes gets a second try with 16-bit colour and
        // depth and no alpha.
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        // The process id in the name keeps test processes running side by side out of each other's
        // files. The directory is cleared first because an earlier process may have had the same
        // id.
        dir_ = std::filesystem::temp_directory_path() / ("vy7cull_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(copySampleTrees(dir_));
        fsSetMode(0);
        fsSetLooseDataDir(dir_.string());
        worldSetOrigin(Vec3d{0, 0, 0});
        // The slots are global, so their contents are copied first for TearDown to put back. The
        // grid runs row by row around supercell (0, 0): slot 7 becomes (7 % 5 - 2, 7 / 5 - 2) =
        // (0, -1) and slot 12 becomes (0, 0), which is why later tests reach for slot 12.
        for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
            saved_[i] = *trnGetSlot(i);
            SupercellSlot* s = trnGetSlot(i);
            s->supercellX = static_cast<int16_t>(i % 5 - 2);
            s->supercellY = static_cast<int16_t>(i / 5 - 2);
            s->flags = TRN_SLOT_FILE_READ;
            // The slot only points into the fixture, so it must be restored before the fixture is
            // destroyed.
            s->forest = &cells_[i];
        }
        ASSERT_TRUE(atfLoadForest());
        ASSERT_GT(atfGetTreeCount(), 0);
        float fogEnd = 6000.0f;
        uint32_t bits;
        // The render state takes a 32-bit word holding the float's bit pattern. A plain conversion
        // would hand over the integer 6000 instead.
        std::memcpy(&bits, &fogEnd, sizeof bits);
        oglSetRenderState(oglRENDERSTATE_FOGEND, bits);
        scnSetRenderPass(SCN_PASS_NORMAL);
        View(Vec3f{0, 0, -30}, 0.3f, 45.0f);
    }

    // Googletest also calls this when an assertion in SetUp has failed, so the device and the
    // window are checked before they are released. The forest goes first, while the slots still
    // point at cells_ and the GL context still exists.
    void TearDown() override
    {
        atfKillForest();
        for (int i = 0; i < TRN_SLOT_COUNT; ++i)
            *trnGetSlot(i) = saved_[i];
        if (oglIsDeviceUp())
            oglKill();
        if (window_) {
            platGlDeleteContext(window_);
            platWindowDestroy(window_);
        }
        fsSetLooseDataDir("");
        std::filesystem::remove_all(dir_);
    }

    // The eye at a render-frame position looking horizontally along heading (radians from +y).
    void View(Vec3f eye, float heading, float fov)
    {
        // Render z grows downwards, so an eye at z = -30 is 30 up and the camera's y axis, (0, 0,
        // -1), points up. Heading 0 gives a z axis of (0, 1, 0) and an x axis of (1, 0, 0).
        CamViewPoint v{};
        v.eyeOffset = Vec3f{-eye.x, -eye.y, -eye.z};
        v.zAxis = Vec3f{std::sin(heading), std::cos(heading), 0};
        v.xAxis = Vec3f{std::cos(heading), -std::sin(heading), 0};
        v.yAxis = Vec3f{0, 0, -1};
        auto dot = [](Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        // Adding this to a point's dot products with the axes gives its view-space position. For
        // the eye (0, 0, -30) at heading 0 the offset is (0, 0, 30) and the translation (0, -30,
        // 0), so the eye itself lands on zero.
        v.viewTranslation = Vec3f{dot(v.eyeOffset, v.xAxis), dot(v.eyeOffset, v.yAxis), dot(v.eyeOffset, v.zAxis)};
        camSetViewPoint(v);
        // The camera and the projection are both set before the frustum and the tree frame are
        // refreshed; in the other order those would work from the previous view.
        oglSetPerspective(fov, 1.0f, 6000.0f);
        frustumUpdate(1);
        atfSetupTreeFrame();
    }

    // Takes world coordinates and hands the tree to the slot whose supercell contains them. A
    // supercell is 12800 wide, so (5000, -3000) falls in supercell (0, -1), slot 7. Returns null
    // when no slot covers the point, which callers have to check for.
    TreeInstance* Plant(double x, double y, double z, int type)
    {
        const double p[3] = {x, y, z};
        for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
            const SupercellSlot* s = trnGetSlot(i);
            if (s->supercellX == worldSupercellIndex(x) && s->supercellY == worldSupercellIndex(y))
                return atfAddTreeInstance(nullptr, type, s->forest, p, 1);
        }
        return nullptr;
    }

    // The lists of every type, each sorted, and the billboards as sorted groups of vertices.
    struct Snapshot {
        // Tree pointers can be compared directly because both runs being compared cull the same
        // planted instances.
        std::vector<std::vector<TreeInstance*>> lists;
        std::vector<std::vector<std::vector<float>>> billboards, horizontals;
        AtfCullCounters counters;
        // The sorted contents are compared, not the filing order, since the cell walk and the
        // plain loop may visit the trees in different orders.
        bool operator==(const Snapshot& o) const
        {
            return lists == o.lists && billboards == o.billboards && horizontals == o.horizontals &&
                   counters.trees == o.counters.trees && counters.billboards == o.counters.billboards &&
                   counters.horizontals == o.counters.horizontals;
        }
    };
    // Cuts a flat vertex stream into one group per billboard, four vertices each, and sorts the
    // groups. With 14 floats a vertex a group is 56 floats, so a stream of 112 gives two groups. A
    // remainder shorter than a group is dropped.
    static std::vector<std::vector<float>> Groups(const std::vector<float>& v, size_t floats)
    {
        std::vector<std::vector<float>> out;
        for (size_t i = 0; i + floats * 4 <= v.size(); i += floats * 4)
            out.emplace_back(v.begin() + static_cast<long>(i), v.begin() + static_cast<long>(i + floats * 4));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Copies everything out, because the next cull empties the lists it reads from. Sorting works
    // on the copy and leaves the live list in its filing order.
    Snapshot Take() const
    {
        Snapshot s;
        for (int t = 0; t < ATF_MAX_TYPES; ++t) {
            const AtfTypeCull& c = atfGetTypeCull(t);
            std::vector<TreeInstance*> l = c.normal;
            std::sort(l.begin(), l.end());
            s.lists.push_back(l);
            // An upright billboard vertex is 14 floats and a horizontal one 15; a wrong width here
            // would cut the groups in the middle of a vertex.
            s.billboards.push_back(Groups(c.billboardVertices, 14));
            s.horizontals.push_back(Groups(c.horizontalVertices, 15));
        }
        s.counters = atfGetCullCounters();
        return s;
    }

    // Every tree of every slot tested on its own: in range by its cell, in front, classified.
    void BruteForce()
    {
        // The range is remembered and put back straight after the emptying cull, so that the loop
        // below applies the same range as the walk it is compared with.
        const float range = atfGetCullingRange();
        atfSetCullingRange(-1.0f);
        atfCullTrees(); // empties the lists, files nothing
        atfSetCullingRange(range);
        const Vec3f eye = camEyePosition();
        const CamViewPoint& v = camGetViewPoint();
        for (int i = 0; i < TRN_SLOT_COUNT; ++i)
            for (int c = 0; c < 256; ++c)
                for (TreeInstance* t : cells_[i].cells[c].trees) {
                    // Centre of cell c: a supercell is 16 by 16 cells of 800, with the column in c
                    // % 16 and the row in c / 16. In supercell -1, cell 17 has its centre at
                    // -12800 + 800 + 400 = -11600 on x.
                    const double cx = trnGetSlot(i)->supercellX * 12800.0 + (c % 16) * 800 + 400;
                    const double cy = trnGetSlot(i)->supercellY * 12800.0 + (c / 16) * 800 + 400;
                    // Range is judged by the cell's centre, not the tree's own position, so a
                    // cell's trees pass or fail together. The centre is in world coordinates and
                    // the eye in render coordinates; they agree because SetUp puts the origin at
                    // zero.
                    if ((cx - eye.x) * (cx - eye.x) + (cy - eye.y) * (cy - eye.y) > double(range) * range)
                        continue;
                    const float p[3] = {float(t->position[0]), float(t->position[1]), float(t->position[2])};
                    const float depth = p[0] * v.zAxis.x + p[1] * v.zAxis.y + p[2] * v.zAxis.z + v.viewTranslation.z;
                    // atfClassifyTree has no depth argument, so the depth has to be stored in the
                    // tree before the call.
                    t->viewDepth = depth;
                    // The tree counts as a sphere of radius size and stays if part of it reaches
                    // into the depth range. With depth -5 and size 8 the sum is 3, so it is kept
                    // although its centre lies behind the eye.
                    if (depth + t->size < 0 || depth - t->size > frustumGetState().cullFar ||
                        !frustumTestSphere(p, t->size))
                        continue;
                    atfClassifyTree(t, false, false);
                }
    }

    // Null until SetUp has created the window; TearDown relies on that.
    PlatWindow* window_ = nullptr;
    std::filesystem::path dir_;
    // Googletest builds a new fixture for each test, so every test starts with its own empty
    // cells.
    AtfForestCells cells_[TRN_SLOT_COUNT];
    SupercellSlot saved_[TRN_SLOT_COUNT];
};

} // namespace

TEST_F(Culling, CellWalkEqualsAPlainLoopOverAHundredThousandTrees)
{
    // A fixed seed plants the same forest in each run, so a mismatch can be reproduced.
    mtSeed(7);
    const int types = atfGetTreeCount();
    for (int i = 0; i < 100000; ++i) {
        // Spans the five supercells from -25600 to 38400. The factor 0.999 stops at 38336, short
        // of the upper edge, where no slot would cover the point.
        const double x = -25600.0 + mtRandomFloat() * 5 * 12800 * 0.999;
        const double y = -25600.0 + mtRandomFloat() * 5 * 12800 * 0.999;
        Plant(x, y, -mtRandomFloat() * 40.0, static_cast<int>(mtRandom() % uint32_t(types)));
    }
    // Also catches a position for which Plant found no slot, since the loop ignores its null
    // result.
    ASSERT_EQ(atfGetTreeInstanceCount(), 100000);
    // The views differ in place, height, heading and field of view; the last one stands in
    // supercell (-2, 1), near a corner of the grid.
    for (const auto& [eye, heading, fov] :
         {std::tuple{Vec3f{0, 0, -30}, 0.3f, 45.0f}, std::tuple{Vec3f{5000, -3000, -400}, 2.5f, 60.0f},
          std::tuple{Vec3f{-20000, 15000, -5}, -1.2f, 22.5f}}) {
        View(eye, heading, fov);
        atfCullTrees();
        // Must be taken before BruteForce, which empties the lists and fills them again.
        const Snapshot walked = Take();
        BruteForce();
        const Snapshot plain = Take();
        // Two empty results would compare equal, so the walk has to have found both models and
        // billboards.
        EXPECT_GT(walked.counters.trees, 0);
        EXPECT_GT(walked.counters.billboards, 0);
        EXPECT_TRUE(walked == plain) << "eye " << eye.x << " " << eye.y << ": " << walked.counters.trees << " / "
                                     << plain.counters.trees << " trees, " << walked.counters.billboards << " / "
                                     << plain.counters.billboards << " billboards";
    }
}

TEST_F(Culling, LevelsBillboardsAndDistances)
{
    // A type with a horizontal billboard, its limits as trees.xml gives them.
    int type = -1;
    // Stops at the first type with a horizontal billboard. With no such type the index stays -1
    // and the next assertion ends the test.
    for (int i = 0; i < atfGetTreeCount() && type < 0; ++i)
        if (atfGetTree(i) && atfGetTree(i)->m_hasHorizontalBillboard)
            type = i;
    ASSERT_GE(type, 0);
    CTree* tree = atfGetTree(type);
    float nearD = 0, farD = 0;
    tree->GetLodLimits(nearD, farD);
    ASSERT_GT(farD, nearD);

    View(Vec3f{0, 0, -30}, 0.0f, 45.0f);
    EXPECT_EQ(atfGetDistanceScale(), 1.0f);
    EXPECT_EQ(atfGetViewFactor(), 0.5f);
    TreeInstance* t = Plant(0, 0, 0, type);
    ASSERT_NE(t, nullptr);
    // Empties the lists with a cull of negative range, then files the one tree at the given depth,
    // so the counters describe this tree alone. Depth is set apart from the position, which lets
    // distance and elevation be varied independently.
    auto classify = [&](float depth) {
        atfSetCullingRange(-1.0f);
        atfCullTrees();
        t->viewDepth = depth;
        atfClassifyTree(t, false, false);
    };
    // Straight below the eye: only a horizontal billboard; at the eye's height only an upright one.
    t->position[0] = 0;
    t->position[1] = 0;
    t->position[2] = 0;
    classify(farD + 10);
    EXPECT_EQ(atfGetCullCounters().trees, 0);
    EXPECT_EQ(atfGetCullCounters().billboards, 0);
    EXPECT_EQ(atfGetCullCounters().horizontals, 1);
    // Now the tree is level with the eye and off to the side, an elevation of 0 instead of 90
    // degrees, at the same depth as before.
    t->position[1] = farD + 10;
    t->position[2] = -30;
    classify(farD + 10);
    EXPECT_EQ(atfGetCullCounters().billboards, 1);
    EXPECT_EQ(atfGetCullCounters().horizontals, 0);
    const AtfTypeCull& c = atfGetTypeCull(type);
    // One billboard: 4 vertices of 14 floats.
    ASSERT_EQ(c.billboardVertices.size(), 56u);
    EXPECT_EQ(c.billboardVertices[1], float(farD + 10));
    // Float 6 of a vertex is the tree's yaw turned from degrees into radians, so 90 becomes about
    // 1.571.
    EXPECT_EQ(c.billboardVertices[6], t->yaw * 0.017453f);
    EXPECT_EQ(c.billboardVertices[7], 1.0f); // fully faded in beyond far
    // Float 3 of the second vertex, which starts 14 floats in, comes from the second billboard
    // record of the type.
    EXPECT_EQ(c.billboardVertices[14 + 3], tree->m_billboardRecords[1][3]);
    EXPECT_EQ(c.billboardIndices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));

    // Exactly at far: no 3-D entry; just inside it: one.
    t->position[2] = 0;
    classify(farD);
    EXPECT_EQ(atfGetCullCounters().trees, 0);
    classify(farD - 1);
    EXPECT_EQ(atfGetCullCounters().trees, 1);
    EXPECT_EQ(atfGetTypeCull(type).normal.size(), 1u);
    classify(nearD * 0.5f); // near: the full model, no billboard
    EXPECT_EQ(atfGetCullCounters().billboards + atfGetCullCounters().horizontals, 0);
    EXPECT_GE(t->branchLevel, 0);

    // Zooming in to 22.5 degrees doubles both distances: at 1.5 x far the tree is a model again.
    View(Vec3f{0, 0, -30}, 0.0f, 22.5f);
    EXPECT_EQ(atfGetDistanceScale(), 2.0f);
    classify(farD * 1.5f);
    EXPECT_EQ(atfGetCullCounters().trees, 1);
    // Widening the view does not shrink the distances: 45 / 90 would be 0.5, but the scale stays
    // at 1, so 1.5 x far is still beyond the models.
    View(Vec3f{0, 0, -30}, 0.0f, 90.0f);
    EXPECT_EQ(atfGetDistanceScale(), 1.0f);
    classify(farD * 1.5f);
    EXPECT_EQ(atfGetCullCounters().trees, 0);
    // SetUp does not set the culling range, so a test that made it negative puts 4500 back;
    // otherwise later tests could find their lists empty.
    atfSetCullingRange(4500.0f);
}

// With near equal to far the fade has no width, and dividing by far - near would give infinity or
// NaN. The test expects a clean switch instead: a model at 299, a billboard at 301, and no NaN in
// the vertices.
TEST_F(Culling, NoFadeRangeIsAStepAtNear)
{
    CTree* tree = atfGetTree(0);
    ASSERT_NE(tree, nullptr);
    tree->SetLodLimits(300.0f, 300.0f);
    View(Vec3f{0, 0, -30}, 0.0f, 45.0f);
    TreeInstance* t = Plant(0, 200, -30, 0);
    ASSERT_NE(t, nullptr);
    atfSetCullingRange(-1.0f);
    for (float depth : {100.0f, 299.0f, 301.0f, 2000.0f}) {
        atfCullTrees();
        t->viewDepth = depth;
        atfClassifyTree(t, false, false);
        EXPECT_EQ(atfGetCullCounters().trees, depth < 300.0f ? 1 : 0) << depth;
        EXPECT_EQ(atfGetCullCounters().billboards, depth > 300.0f ? 1 : 0) << depth;
        for (float v : atfGetTypeCull(0).billboardVertices)
            EXPECT_FALSE(std::isnan(v));
    }
    atfSetCullingRange(4500.0f);
}

// 20000 billboards have 80000 vertices, more than a 16-bit index can address, so this fails if
// indices are narrowed or wrap around.
TEST_F(Culling, ManyBillboardsOfOneTypeIndexEveryVertex)
{
    View(Vec3f{0, 0, -30}, 0.0f, 45.0f);
    TreeInstance* t = Plant(0, 3000, -30, 0);
    ASSERT_NE(t, nullptr);
    atfSetCullingRange(-1.0f);
    atfCullTrees();
    // There is no cull between the calls, so the same tree is appended 20000 times and one
    // instance is enough.
    for (int i = 0; i < 20000; ++i) {
        t->viewDepth = 3000.0f;
        atfClassifyTree(t, false, false);
    }
    const AtfTypeCull& c = atfGetTypeCull(0);
    ASSERT_EQ(atfGetCullCounters().billboards, 20000);
    ASSERT_EQ(c.billboardIndices.size(), 120000u);
    ASSERT_EQ(c.billboardVertices.size(), 20000u * 56u);
    for (uint32_t b = 0; b < 20000; ++b) {
        // Each billboard has six indices, 0 1 2 0 2 3 raised by four times its number. Billboard
        // 16384 is the first to start at 65536, just past the 16-bit range.
        const uint32_t* q = &c.billboardIndices[b * 6];
        ASSERT_EQ(q[0], 4 * b);
        ASSERT_EQ(q[2], 4 * b + 2);
        ASSERT_EQ(q[5], 4 * b + 3);
    }
    atfSetCullingRange(4500.0f);
}

// A check that reports a change also takes the current state as its new reference, so asking again
// without a further change gives false. The order of the calls below matters for that reason.
TEST_F(Culling, TheChangeDetector)
{
    View(Vec3f{0, 0, -30}, 0.0f, 45.0f);
    atfResetCullingView();
    EXPECT_TRUE(atfCullingChanged()); // the first check
    // Lets reports still pending from the set-up run out. The limit of ten makes a detector that
    // stays true fail on the next line instead of hanging the test.
    for (int i = 0; i < 10 && atfCullingChanged(); ++i) {
    }
    EXPECT_FALSE(atfCullingChanged()); // a static view
    View(Vec3f{1, 0, -30}, 0.0f, 45.0f); // moved by exactly 1
    EXPECT_FALSE(atfCullingChanged());
    // At least 1.001 from the earlier eye positions, so just over the distance of 1 that was still
    // ignored above.
    View(Vec3f{0, 0, -31.001f}, 0.0f, 45.0f);
    EXPECT_TRUE(atfCullingChanged());
    EXPECT_FALSE(atfCullingChanged());
    // From here one thing changes at a time: first the field of view, then the heading.
    View(Vec3f{0, 0, -31.001f}, 0.0f, 40.0f);
    EXPECT_TRUE(atfCullingChanged());
    View(Vec3f{0, 0, -31.001f}, 0.2f, 40.0f);
    EXPECT_TRUE(atfCullingChanged());
    EXPECT_FALSE(atfCullingChanged());
    Plant(0, 100, 0, 0); // a plain addition waits for a view change
    EXPECT_FALSE(atfCullingChanged());
    // A turn up or down alone counts too.
    CamViewPoint v = camGetViewPoint();
    v.zAxis.y += 0.05f;
    // The view point is set directly, without View, so neither the frustum nor the tree frame is
    // refreshed. The detector has to notice the change from the camera itself.
    camSetViewPoint(v);
    EXPECT_TRUE(atfCullingChanged());
    v.zAxis.z += 0.05f;
    camSetViewPoint(v);
    EXPECT_TRUE(atfCullingChanged());
    // Releasing trees counts as a change even with a still view, unlike the addition above,
    // because the lists hold pointers to trees.
    atfReleaseTerrainLayerTrees(trnGetSlot(12)->forest);
    EXPECT_TRUE(atfCullingChanged());
    // atfUpdateCulling culls only on a change.
    View(Vec3f{0, 0, -30}, 0.0f, 45.0f);
    // Uses up the change made by the View call above, so that the move to -40 is the only one left
    // for atfUpdateCulling.
    for (int i = 0; i < 10 && atfCullingChanged(); ++i) {
    }
    Plant(0, 300, -30, 0);
    View(Vec3f{0, 0, -40}, 0.0f, 45.0f); // one change: the eye moved
    atfUpdateCulling();
    const AtfCullCounters seen = atfGetCullCounters();
    EXPECT_EQ(seen.trees, 1) << seen.billboards << " " << cells_[12].treeCount();
    atfReleaseSlotTrees(trnGetSlot(12)->forest);
    // Takes the notice that the release left behind. Without this the next update would see a
    // change and cull again.
    atfTakeInstancesChanged();
    atfUpdateCulling(); // nothing changed in its view: the lists stay
    EXPECT_EQ(atfGetCullCounters().trees, 1);
}

TEST_F(Culling, ScenarioReflectionListAndTheBillboardsOfEveryElevation)
{
    int type = -1;
    for (int i = 0; i < atfGetTreeCount() && type < 0; ++i)
        if (atfGetTree(i) && atfGetTree(i)->m_hasHorizontalBillboard)
            type = i;
    ASSERT_GE(type, 0);
    float nearD = 0, farD = 0;
    atfGetTree(type)->GetLodLimits(nearD, farD);
    // The depth of 250 used below must lie within the far limit, or the tree would be a billboard
    // rather than a model.
    ASSERT_GT(farD, 250.0f);
    View(Vec3f{0, 0, -30}, 0.0f, 45.0f);
    TreeInstance* t = Plant(0, 100, -30, type);
    ASSERT_NE(t, nullptr);
    atfSetCullingRange(-1.0f);
    auto classify = [&](float depth, bool reflection) {
        atfCullTrees();
        t->viewDepth = depth;
        atfClassifyTree(t, reflection, false);
    };
    // Outside scenario mode the reflection flag is ignored.
    classify(150, true);
    EXPECT_EQ(atfGetTypeCull(type).normal.size(), 1u);
    ScenarioManager::GetInstance()->SetActive(true);
    prefAppWaterreflections = 1; // the culling run empties the reflection lists
    // At 150 the tree goes into the reflection list instead of the normal one; at 250 it goes into
    // neither. The limit for reflected trees lies between the two.
    classify(150, true);
    EXPECT_EQ(atfGetTypeCull(type).reflection.size(), 1u);
    EXPECT_TRUE(atfGetTypeCull(type).normal.empty());
    classify(250, true); // counted as a 3-D tree, yet not listed, and no billboard
    EXPECT_TRUE(atfGetTypeCull(type).reflection.empty());
    EXPECT_EQ(atfGetCullCounters().trees, 1);
    EXPECT_EQ(atfGetCullCounters().billboards + atfGetCullCounters().horizontals, 0);
    prefAppWaterreflections = 0;
    ScenarioManager::GetInstance()->SetActive(false);

    // Between 30 and 60 degrees of elevation a distant tree has both billboards.
    const struct {
        float down; // the tree this far below the eye, 1000 away horizontally
        int upright, horizontal;
    } rows[] = {{0, 1, 0}, {1000, 1, 1}, {400, 1, 0}, {2500, 0, 1}};
    for (auto r : rows) {
        t->position[1] = 1000;
        // Adding to z moves the tree down, since render z grows downwards. The depth passed to
        // classify stays the same, so only the elevation differs between rows.
        t->position[2] = -30 + r.down;
        classify(farD + 10, false);
        EXPECT_EQ(atfGetCullCounters().billboards, r.upright) << r.down;
        EXPECT_EQ(atfGetCullCounters().horizontals, r.horizontal) << r.down;
    }
    atfSetCullingRange(4500.0f);
}

TEST_F(Culling, PositionsAreTakenFromTheWorldOrigin)
{
    worldSetOrigin(Vec3d{12800, 12800, 0});
    View(Vec3f{0, 0, -30}, 0.0f, 45.0f);
    // Planted by world position, in supercell (1, 1). The vertices below must come out relative to
    // the origin: 12810 - 12800 = 10 and 15800 - 12800 = 3000.
    TreeInstance* t = Plant(12800 + 10, 12800 + 3000, -30, 0);
    ASSERT_NE(t, nullptr);
    atfSetCullingRange(-1.0f);
    atfCullTrees();
    t->viewDepth = 3000.0f;
    atfClassifyTree(t, false, false);
    const AtfTypeCull& c = atfGetTypeCull(0);
    ASSERT_EQ(c.billboardVertices.size(), 56u);
    EXPECT_EQ(c.billboardVertices[0], 10.0f);
    EXPECT_EQ(c.billboardVertices[1], 3000.0f);
    // A type index past the end is clamped: 99 yields the very same entry as the last type.
    EXPECT_EQ(&atfGetTypeCull(99), &atfGetTypeCull(ATF_MAX_TYPES - 1));
    // The kit's camera is the eye.
    float position[3], direction[3];
    CArboraRT::GetCamera(position, direction);
    EXPECT_FLOAT_EQ(position[2], -30.0f);
    worldSetOrigin(Vec3d{0, 0, 0});
    atfSetCullingRange(4500.0f);
}

TEST_F(Culling, ReflectionPlanesInScenarioMode)
{
    ScenarioManager::GetInstance()->SetActive(true);
    prefAppWaterreflections = 1;
    // The hook stands in for the scene's steps: it answers 1 when asked whether the water
    // reflection is visible and 0 to the rest.
    scnSetStepHook([](const char* step, int) { return std::strcmp(step, "waterIsReflectionVisible") == 0 ? 1 : 0; });
    View(Vec3f{0, 0, -30}, 0.0f, 45.0f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetViewMatrix(identity);
    oglSetReflectionPlane(0.0f);
    atfCullTrees();
    // 63 is six set bits, one for each plane, and the 24 doubles are six planes of four
    // coefficients.
    EXPECT_EQ(atfGetReflectionMask(), 63u);
    ASSERT_EQ(atfGetReflectionPlanes().size(), 24u);
    for (int k = 0; k < 6; ++k) {
        const double* p = &atfGetReflectionPlanes()[static_cast<size_t>(4 * k)];
        // With a unit normal the plane equation gives a true distance, which can be compared
        // directly with a tree's size.
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0, 1e-9) << k;
    }
    scnSetStepHook(nullptr);
    prefAppWaterreflections = 0;
    ScenarioManager::GetInstance()->SetActive(false);
}

TEST_F(Culling, ReflectionPlanesRejectTreesWhollyOutsideTheMirroredView)
{
    ScenarioManager::GetInstance()->SetActive(true);
    prefAppWaterreflections = 1;
    scnSetStepHook([](const char* step, int) { return std::strcmp(step, "waterIsReflectionVisible") == 0 ? 1 : 0; });
    View(Vec3f{0, 0, -30}, 0.0f, 45.0f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetViewMatrix(identity);
    oglSetReflectionPlane(0.0f); // the mirrored eye looks along -z, seeing 1 to 100 units deep
    const int type = 0;
    // Later only the position is rewritten. The tree stays filed in the cell it was planted in, so
    // the cell walk keeps reaching it while the planes test the moved position.
    TreeInstance* probe = Plant(0, 0, -50, type);
    ASSERT_NE(probe, nullptr);
    const float s = probe->size;
    ASSERT_GT(s, 0.0f);
    // Half of the 45-degree field of view. f is about 2.414, so at depth 50 the view reaches 50 /
    // f, about 20.7, to either side.
    const float f = 1.0f / std::tan(22.5f * 0.017453292f);
    // Used as the x step that moves a tree 1 unit away from a slanted side plane, about 1.082.
    // Multiplying by it turns a wanted distance such as s + 5 into an x offset.
    const float slope = std::sqrt(f * f + 1.0f) / f; // a side plane's distance per unit of x
    // Every tree stands at y = 0, so its depth in the main view (0) lets it into the list.
    const struct {
        // A tree is rejected only when its whole sphere lies outside a plane. Rows half a size out
        // must stay listed, and rows a full size plus 5 out must not.
        float x, z;
        bool listed;
        const char* what;
    } rows[] = {
        {0, -50, true, "in front"},
        {0, -(100 + 0.5f * s), true, "beyond the far plane by half its size"},
        {0, -(100 + s + 5), false, "wholly beyond the far plane"},
        {0, 0.5f * s - 1.0f, true, "behind the near plane by half its size"},
        {0, s + 5, false, "wholly behind the eye"},
        {-(50 / f + (s + 5) * slope), -50, false, "wholly outside a side plane"},
        {50 / f + (s + 5) * slope, -50, false, "wholly outside the other side plane"},
        {50 / f + 0.5f * s * slope, -50, true, "half its size outside a side plane"},
    };
    probe->position[0] = 5000; // out of the way
    for (const auto& r : rows) {
        probe->position[0] = r.x;
        probe->position[2] = r.z;
        atfCullTrees();
        EXPECT_EQ(atfGetReflectionMask(), 63u);
        const std::vector<TreeInstance*>& listed = atfGetTypeCull(type).reflection;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), probe), r.listed ? 1 : 0) << r.what;
    }
    // Without reflections no tree is tested against the planes, and the list is kept as it was.
    prefAppWaterreflections = 0;
    atfCullTrees();
    EXPECT_TRUE(atfGetTypeCull(type).reflection.size() <= 1u);
    scnSetStepHook(nullptr);
    ScenarioManager::GetInstance()->SetActive(false);
}

TEST_F(Culling, ScenarioShadowListHoldsTheTreesInsideTheLightVolume)
{
    ShadowMap* shadow = ShadowMap::instance();
    // The shadow map is a shared instance, so the fields changed here are saved and written back
    // at the end.
    const uint8_t savedValid = shadow->singleValid;
    float savedView[16], savedProjection[16];
    std::memcpy(savedView, shadow->lightView, sizeof savedView);
    std::memcpy(savedProjection, shadow->lightProjection, sizeof savedProjection);
    // The light's volume: the box from -500 to 500 on every axis.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(shadow->lightView, identity, sizeof identity);
    std::memcpy(shadow->lightProjection, identity, sizeof identity);
    // Scales 500 to 500 * 0.002 = 1, the edge of the clip box. The volume is built from these
    // matrices, so buildLightVolume has to follow each change to them, including the final
    // restore.
    shadow->lightProjection[0] = shadow->lightProjection[5] = shadow->lightProjection[10] = 0.002f;
    shadow->buildLightVolume();
    shadow->singleValid = 1;
    ScenarioManager::GetInstance()->SetActive(true);
    View(Vec3f{0, 0, -30}, 0.0f, 45.0f);

    int solid = -1, bare = -1; // a type with collision objects and one without
    for (int i = 0; i < atfGetTreeCount(); ++i)
        if (const CTree* t = atfGetTree(i)) {
            if (t->GetCollisionObjectCount() > 0 && solid < 0)
                solid = i;
            if (t->GetCollisionObjectCount() == 0 && bare < 0)
                bare = i;
        }
    ASSERT_GE(solid, 0);
    ASSERT_GE(bare, 0);
    TreeInstance* inside = Plant(20, 300, -30, solid);
    TreeInstance* outside = Plant(1500, 300, -30, solid);
    TreeInstance* light = Plant(-300, 300, -30, bare);
    ASSERT_TRUE(inside && outside && light);
    // At x = 1500 the tree's centre is 1000 beyond the volume's side at 500. A size under 900
    // makes sure its sphere does not reach in.
    ASSERT_LT(outside->size, 900.0f);
    auto listed = [](int type, const TreeInstance* t) {
        const std::vector<TreeInstance*>& l = atfGetTypeCull(type).shadow;
        return std::count(l.begin(), l.end(), t);
    };

    prefAppShadowreceivers = 0; // no shadow receivers: no shadow list
    atfCullTrees();
    EXPECT_EQ(listed(solid, inside), 0);

    prefAppShadowreceivers = 1;
    atfCullTrees();
    EXPECT_EQ(listed(solid, inside), 1);
    EXPECT_EQ(listed(solid, outside), 0);
    EXPECT_EQ(listed(bare, light), 1);
    // The main view's list is filled beside it.
    EXPECT_EQ(std::count(atfGetTypeCull(solid).normal.begin(), atfGetTypeCull(solid).normal.end(), inside), 1);
    atfCullTrees(); // rebuilt, not appended to
    EXPECT_EQ(listed(solid, inside), 1);

    // The shadow-map pass leaves out the trees whose type has no collision objects.
    scnSetRenderPass(SCN_PASS_SHADOW);
    atfCullTrees();
    EXPECT_EQ(listed(solid, inside), 1);
    EXPECT_EQ(listed(bare, light), 0);
    scnSetRenderPass(SCN_PASS_NORMAL);

    shadow->singleValid = 0; // no valid single map this frame
    atfCullTrees();
    EXPECT_EQ(listed(solid, inside), 0);

    prefAppShadowreceivers = 0;
    ScenarioManager::GetInstance()->SetActive(false);
    shadow->singleValid = savedValid;
    std::memcpy(shadow->lightView, savedView, sizeof savedView);
    std::memcpy(shadow->lightProjection, savedProjection, sizeof savedProjection);
    shadow->buildLightVolume();
}

TEST_F(Culling, PlantingAtAnObjectsVerticesFilesOwnedTreesAndGrowsItsBox)
{
    ASSERT_TRUE(obmainInit());
    trncdInit();
    // The ground: one level quad at render z = -3 (3 up) over (-100, -100) to (100, 100).
    OBJECT* ground = obCreateMeshObject("ground", 4, 2);
    ground->flags = OBJECT_VISIBLE;
    const float g[4][3] = {{-100, -100, -3}, {100, -100, -3}, {100, 100, -3}, {-100, 100, -3}};
    for (int i = 0; i < 4; ++i)
        std::memcpy(ground->baseVertices[i].pos, g[i], sizeof g[i]);
    const uint16_t faces[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(ground->indices, faces, sizeof faces);
    ground->matrix[0] = ground->matrix[5] = ground->matrix[10] = ground->matrix[15] = 1.0f;
    // Registers the quad as terrain, which is what gives the planted trees their height further
    // down.
    trncdAddTerrainObject(ground, 0, 0, 1, 0);

    int solid = -1, bare = -1;
    for (int i = 0; i < atfGetTreeCount(); ++i)
        if (const CTree* t = atfGetTree(i)) {
            if (t->GetCollisionObjectCount() > 0 && solid < 0)
                solid = i;
            if (t->GetCollisionObjectCount() == 0 && bare < 0)
                bare = i;
        }
    ASSERT_GE(solid, 0);
    ASSERT_GE(bare, 0);

    // Three vertices, the object moved by (10, 20, 0): trees at (10, 20), (40, 20) and (10, 60).
    auto carrier = [](const char* name) {
        // The matrix is the identity with a translation in elements 12 and 13, so a vertex's world
        // position is simply its own plus (10, 20).
        OBJECT* o = obCreateMeshObject(name, 3, 1);
        const float v[3][3] = {{0, 0, 0}, {30, 0, 0}, {0, 40, 0}};
        for (int i = 0; i < 3; ++i)
            std::memcpy(o->baseVertices[i].pos, v[i], sizeof v[i]);
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1.0f;
        o->matrix[12] = 10;
        o->matrix[13] = 20;
        o->slot = TRN_CENTER_SLOT;
        o->flags3 = OBJECT3_BOUNDSFIXED;
        return o;
    };
    OBJECT* holder = carrier("holder");
    int types[1] = {solid};
    trnTreeRecord record{};
    // The record only points at the types array, so writing types[0] later changes the type it
    // plants.
    record.types = types;
    record.typeCount = 1;
    AtfForestCells& centre = cells_[TRN_CENTER_SLOT];
    atfPlantTreesAtObjectVertices(holder, &record);
    ASSERT_EQ(centre.treeCount(), 3);
    float size = 0;
    const double want[3][2] = {{10, 20}, {40, 20}, {10, 60}};
    for (const auto& w : want) {
        const double at[3] = {w[0], w[1], 0};
        const AtfCellSet* cell = atfCellFor(&centre, at);
        const auto it = std::find_if(cell->trees.begin(), cell->trees.end(), [&](const TreeInstance* t) {
            return t->position[0] == w[0] && t->position[1] == w[1];
        });
        ASSERT_NE(it, cell->trees.end()) << w[0] << " " << w[1];
        EXPECT_EQ((*it)->owner, holder);
        // The vertices have z = 0, so a height of 3 shows that it was taken from the ground and
        // not from the object.
        EXPECT_FLOAT_EQ(static_cast<float>((*it)->position[2]), 3.0f); // on the ground, 3 up in the world
        EXPECT_EQ((*it)->type(), solid);
        size = (*it)->size;
    }
    EXPECT_EQ(holder->tree, nullptr); // fixed bounds: no single tree stands for it
    // The box of the three spheres, centred: x from 10 - size to 40 + size, y from 20 - size to 60 + size.
    EXPECT_FLOAT_EQ(holder->localMax[0], 15 + size);
    EXPECT_FLOAT_EQ(holder->localMin[0], -(15 + size));
    EXPECT_FLOAT_EQ(holder->localMax[1], 20 + size);
    EXPECT_FLOAT_EQ(holder->localMax[2], size);
    // The trees span x from 10 to 40, with the middle at 25, and the offset is measured from the
    // object's own x of 10. On y the middle of 20 and 60 is 40, less 20.
    EXPECT_FLOAT_EQ(holder->centreOffset[0], 25 - 10);
    EXPECT_FLOAT_EQ(holder->centreOffset[1], 40 - 20);
    const float r2 = (15 + size) * (15 + size) + (20 + size) * (20 + size) + size * size;
    // The squared radius is that of the box's half diagonal; the tolerance is relative because the
    // value grows with the square of the tree size.
    EXPECT_NEAR(holder->radiusSqPair[0], r2, r2 * 1e-5f);
    EXPECT_EQ(holder->radiusSqPair[1], holder->radiusSqPair[0]);

    // Trees without collision objects stand there too, but leave the box as it was.
    OBJECT* light = carrier("light");
    // A marker value: if the box were recomputed for these trees, the 7 would be overwritten.
    light->localMax[0] = 7;
    types[0] = bare;
    atfPlantTreesAtObjectVertices(light, &record);
    EXPECT_EQ(centre.treeCount(), 6);
    EXPECT_EQ(light->localMax[0], 7.0f);
    // Outside the ground no tree is planted.
    OBJECT* off = carrier("off");
    // Moves the vertices to x = 500 and beyond, far off the ground quad that ends at 100.
    off->matrix[12] = 500;
    types[0] = solid;
    atfPlantTreesAtObjectVertices(off, &record);
    EXPECT_EQ(centre.treeCount(), 6);

    // Trees are removed by owner, so the count returns to zero while the objects still exist; the
    // objects are deleted only afterwards.
    atfRemoveObjectTrees(holder);
    atfRemoveObjectTrees(light);
    EXPECT_EQ(centre.treeCount(), 0);
    for (OBJECT* o : {holder, light, off})
        obDeleteTree(o);
    trncdKill();
    obmainKill();
}
